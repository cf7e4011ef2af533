/*
 * Runs a bullet's command program, a sequence of rows in its record: some rows act at once and the
 * program moves on, others wait while a motion carries the bullet frame by frame.
 * StartBulletProgram clears the old motion state and runs row 0, and AdvanceBullet then runs rows
 * until one has to wait. RunBulletCommand stores the row and sets up shared fields such as
 * m_remaining, m_speed and m_direction, which the matching Move function reads each frame, so the
 * two must agree on units. StepBulletProgram runs that motion, adds the spin and reports when it
 * is done; advancing the program afterwards is left to its caller. Most motions shift the position
 * first and then test the way travelled against the stage.
 */
#include "BulletCommand.h"

#include <cmath>
#include <cstring>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActionEffect.h"
#include "Bullet.h"
#include "BloodStains.h"
#include "EntityKinds.h"
#include "DrawingUtility.h"
#include "RayTest.h"
#include "SoundRequest.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Vector3;

constexpr float kPi = 3.1415927f;
// The turning motions keep their degrees in this precision.
constexpr float kTurnDegrees = 3.1415f / 180.0f;

// A command's cells (0 to 31, all in its row's reach), read in place: the
// motions read several every frame.
int32_t CmdInt(const uint8_t* row, int32_t cell) {
    // A missing row reads as 0, so callers can pass on the result of a failed lookup without a
    // test of their own.
    if (row == nullptr) return 0;
    int32_t value;
    // The value is copied out by bytes because a row is raw data with no promise of alignment or
    // of a float or int type at that place.
    std::memcpy(&value, row + 4 + ACN_CELL_STRIDE * cell, 4);
    return value;
}

float CmdFloat(const uint8_t* row, int32_t cell) {
    if (row == nullptr) return 0.0f;
    float value;
    std::memcpy(&value, row + 4 + ACN_CELL_STRIDE * cell, 4);
    return value;
}

void CmdVector(const uint8_t* row, int32_t cell, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = AcnCellFloat(row, cell + i);
}

float Length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Built in a local array first, so out may be the same array as a or b.
void Cross3(const float a[3], const float b[3], float out[3]) {
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, r, sizeof(r));
}

// Divides by the length; false (v untouched) for a zero or broken length.
bool Normalize3(float v[3]) {
    const float length = Length3(v);
    // Written as "not greater than" so that a NaN length fails here too; the second test catches
    // an infinite one.
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
    return true;
}

// A positive angle turns +z toward +x: (0, 0, 1) by a quarter turn gives (1, 0, 0). The result
// goes through a local array, because MoveSweep and MoveTurning pass the same vector as input and
// output.
void TurnAboutY(float angle, const float v[3], float out[3]) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float r[3] = {v[0] * c + v[2] * s, v[1], v[2] * c - v[0] * s};
    std::memcpy(out, r, sizeof(r));
}

// The unit vector a turned toward the unit vector b by the angle (radians),
// in the plane of both.
void TurnToward(float a[3], const float b[3], float angle) {
    // d is the cosine between the two; taking a's share out of b leaves the part of b at right
    // angles to a, which is the way to turn. The angle is not limited here, so a caller that must
    // not overshoot has to cap it first.
    const float d = Dot3(a, b);
    float side[3] = {b[0] - a[0] * d, b[1] - a[1] * d, b[2] - a[2] * d};
    // No sideways part is left when the vectors are parallel or opposed. When they are opposed any
    // perpendicular will do to start the turn.
    if (!Normalize3(side)) {
        if (d > 0.0f) return;  // already there
        const float up[3] = {0.0f, 1.0f, 0.0f}, ahead[3] = {0.0f, 0.0f, 1.0f};
        // The helper axis changes for a steep a, since a cross product with a nearly parallel axis
        // would vanish. For a = (0, 0, 1) and b = (0, 0, -1) the side becomes (-1, 0, 0).
        Cross3(a, std::fabs(a[1]) < 0.9f ? up : ahead, side);
        if (!Normalize3(side)) return;
    }
    const float c = std::cos(angle), s = std::sin(angle);
    // With a = (0, 0, 1), b = (1, 0, 0) and an angle of 0.1 this gives about (0.0998, 0, 0.995).
    // Normalizing afterwards keeps rounding from adding up over many frames.
    for (int32_t i = 0; i < 3; ++i) a[i] = a[i] * c + side[i] * s;
    Normalize3(a);
}

float AngleBetween(const float a[3], const float b[3]) {
    float d = Dot3(a, b);
    // Rounding can push the product of two unit vectors slightly past 1, and acos would then
    // return NaN.
    d = d > 1.0f ? 1.0f : (d < -1.0f ? -1.0f : d);
    return std::acos(d);
}

// A bullet flying on along last frame's forward keeps last frame's basis.
// Any other is built at the end of the frame's update (or when read first).
inline void SetBasisFrom(CBullet* bullet, const float direction[3]) {
    // A basis still waiting to be built has to be settled first, or the forward row read below
    // would be an older one.
    bullet->SettleBasis();
    const float* forward = bullet->m_basis + 6;
    // An exact comparison is enough: a bullet whose direction was not touched has the same floats,
    // and the smallest change has to rebuild the basis.
    const bool same = forward[0] == direction[0] && forward[1] == direction[1] && forward[2] == direction[2];
    // An all-zero forward row means there is no usable basis to keep, even if the direction is
    // zero as well.
    if (same && (forward[0] != 0.0f || forward[1] != 0.0f || forward[2] != 0.0f))
        bullet->m_useBasis = 1;
    else
        bullet->DeferBasis(direction);
}

// The launcher is an untyped pointer whose type depends on the kind. This and LauncherBullet
// return null for the other kind, so the cast cannot be made to the wrong class; callers try one
// and then the other.
TAcrCoreChara* LauncherChara(int32_t kind, void* launcher) {
    return kind == BULLET_LAUNCHED_BY_ACTOR ? static_cast<TAcrCoreChara*>(launcher) : nullptr;
}

CBullet* LauncherBullet(int32_t kind, void* launcher) {
    return kind == BULLET_LAUNCHED_BY_BULLET ? static_cast<CBullet*>(launcher) : nullptr;
}

// Index 1 is the angle about y. Without a character it is 0, from the zero rotation
// BulletCharaRotation returns.
float YawOf(const TAcrCoreChara* chara) { return BulletCharaRotation(chara)[1]; }

// The row's bone (cell 14 with its text) of the character, else its world
// position; false without character.
bool CharaPointOfRow(const TAcrCoreChara* chara, const uint8_t* row, float out[3]) {
    // The buffer stays empty when the cell is 0, and an empty name is passed on as null, which
    // asks for the world position.
    char bone[32] = {};
    if (row != nullptr && CmdInt(row, BULLET_CELL_BONE) != 0) AcnCellText(row, BULLET_CELL_BONE, bone);
    return GetBulletCharaPoint(chara, bone[0] != '\0' ? bone : nullptr, out);
}

// Half the body height of Param row 87 (cell 1).
float HalfHeightOf(const TAcrCoreChara* chara) {
    // Every missing link (character, action data, row 87) gives 0, so callers can add the result
    // to a height unchecked. A cell value of 180 gives 90.
    CAcnManager* data = nullptr;
    if (chara == nullptr || !chara->GetActData(&data) || data == nullptr) return 0.0f;
    const uint8_t* row = AcnFindRecordRow(data->GetParamRecord(0), 87, 0);
    return row != nullptr ? static_cast<float>(AcnCellInt(row, 1)) * 0.5f : 0.0f;
}

// An aim point one step ahead along the travel direction. Motions use it when they have nobody to
// aim at: normalizing the way to it gives back a unit direction, so the bullet keeps its course.
void StraightOn(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_position[i] + bullet->m_direction[i];
}

// rand() mod 32767 / 32767 x (high - low) + low.
float BulletRandom(float low, float high) {
    // The remainder runs from 0 to 32766, so low can come up but the fraction stays just below 1:
    // for 90 and 180 the result lies from 90 to a little under 180.
    return static_cast<float>(platform::win32::rand() % 32767) / 32767.0f * (high - low) + low;
}

// --- probes -------------------------------------------------------------------------

// The segment from the previous position to the bullet's: the bullet ends
// one unit short of a surface of its mask. True on a hit.
bool SegmentTestIn(Zodiv::PPhysics::PPhysicsWorld* world, CBullet* bullet, const float from[3]) {
    // The position must already hold the end of the move when this is called.
    const float* to = bullet->m_position;
    if (!IsFinite3(from) || !IsFinite3(to)) return false;
    if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2]) return false;  // no way to test
    Vector3 start(from[0], from[1], from[2]);
    const Vector3 end(to[0], to[1], to[2]);
    // The position is written back from out below whether or not something was hit, so out starts
    // as the full move.
    Vector3 out = end;
    const bool hit = RayTestAttributes(out, start, end, world, GetBulletSurfaceMask(bullet));
    bullet->m_position[0] = out.getX();
    bullet->m_position[1] = out.getY();
    bullet->m_position[2] = out.getZ();
    return hit;
}

// Without a world (no stage) the test is skipped where the motion runs.
inline bool SegmentTest(CBullet* bullet, const float from[3]) {
    // Besides answering, this can pull the bullet back to the surface. Where a caller combines it
    // with a cell test, it has to stand on the left of the && so that it runs whatever the cell
    // says.
    Zodiv::PPhysics::PPhysicsWorld* world = GetBulletRayWorld();
    return world != nullptr && SegmentTestIn(world, bullet, from);
}

// A ground surface along the vertical from the position (negative reach:
// down); the surface's point, raised by 1, in out.
bool ProbeVertical(const CBullet* bullet, float reach, float out[3]) {
    // No world, no reach or a broken position counts as no ground, so callers simply leave the
    // bullet where it is.
    Zodiv::PPhysics::PPhysicsWorld* world = GetBulletRayWorld();
    const float* p = bullet->m_position;
    if (world == nullptr || reach == 0.0f || !IsFinite3(p) || !std::isfinite(reach)) return false;
    Vector3 from(p[0], p[1], p[2]);
    const Vector3 to(p[0], p[1] + reach, p[2]);
    Vector3 hit = to;
    // Looks for ground alone, whatever surfaces the bullet's own mask names.
    if (!RayTestAttributes(hit, from, to, world, COLL_ATTR_GROUND)) return false;
    // The test answers a unit short of the surface, toward the start.
    const float surface = hit.getY() + (reach < 0.0f ? -1.0f : 1.0f);
    out[0] = hit.getX();
    // For ground at y = 50 probed from above, the test answers 51, the surface comes out as 50 and
    // the point as 51. Probed from below, the answer is 49 and the point is again 51, so both
    // directions rest the bullet at the same height.
    out[1] = surface + 1.0f;
    out[2] = hit.getZ();
    return true;
}

// Onto the ground within depth below, else within 100 above; unchanged
// when neither has ground. Only with ground following on (cell 25 = 1).
void FollowGround(CBullet* bullet, const uint8_t* row, float depth) {
    // The probe downward goes first, so ground below wins over ground above; the second one lifts
    // a bullet that has sunk under the floor.
    if (CmdInt(row, BULLET_CELL_GROUND) != 1) return;
    float point[3];
    if (ProbeVertical(bullet, -depth, point) || ProbeVertical(bullet, 100.0f, point))
        std::memcpy(bullet->m_position, point, sizeof(point));
}

// Stops the bullet: its program ends and everything it carries goes back.
void StopFromMotion(CBullet* bullet) { bullet->Stop(); }

// --- set-ups ------------------------------------------------------------------------------

// (cell 1, 2, 3) turned by the bullet's orientation.
void DirectionFromOrientation(CBullet* bullet, const uint8_t* row) {
    // Uses the orientation as it stands now, so anything that changes it has to come before. The
    // vector is not normalized here, and the motions multiply m_direction by their step, so the
    // row's vector is expected to have length 1.
    float v[3];
    CmdVector(row, BULLET_CELL_VECTOR, v);
    TurnByAngles(bullet->m_orientation, v, bullet->m_direction);
}

// Command 1's direction by aim mode.
void AimStraight(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, const uint8_t* row) {
    // Modes without their own case, and mode 2 without a target, fall through to the row's vector
    // turned by the bullet's orientation.
    switch (CmdInt(row, BULLET_CELL_AIM)) {
    case 1:
        if (const CBullet* parent = LauncherBullet(kind, launcher)) {
            std::memcpy(bullet->m_direction, parent->m_direction, sizeof(float) * 3);
        } else {
            // For a firing character just its yaw turns the vector, so a leaning or tilted shooter
            // still fires level with the row's vector.
            float v[3];
            CmdVector(row, BULLET_CELL_VECTOR, v);
            TurnAboutY(YawOf(LauncherChara(kind, launcher)), v, bullet->m_direction);
        }
        return;
    case 2:
        if (target != nullptr) {
            float aim[3];
            target->GetAimPoint(aim);
            float to[3] = {aim[0] - bullet->m_position[0], aim[1] - bullet->m_position[1], aim[2] - bullet->m_position[2]};
            // A target exactly at the bullet's position gives no direction, and the current one is
            // kept.
            if (Normalize3(to)) std::memcpy(bullet->m_direction, to, sizeof(to));
            return;
        }
        break;
    // Keeps the direction the bullet already has, from its placement or an earlier command.
    case 4:
        return;
    default:
        break;
    }
    DirectionFromOrientation(bullet, row);
}

// Cell 10 holds the angle to go round; the centre is the launcher where the
// orbit starts (a parent bullet's position, or the firing actor's).
void SetUpOrbit(CBullet* bullet, int32_t kind, void* launcher) {
    // Here m_remaining counts degrees, not distance or frames, and MoveOrbit uses it up in
    // degrees.
    bullet->m_remaining = CmdFloat(bullet->m_commandRow, BULLET_CELL_ANGLE);
    // The bullet's own position is the fallback centre. Without a launcher the arm is then zero
    // and the bullet stays in place until the angle is used up.
    std::memcpy(bullet->m_centre, bullet->m_position, sizeof(bullet->m_centre));
    if (const CBullet* parent = LauncherBullet(kind, launcher))
        std::memcpy(bullet->m_centre, parent->m_position, sizeof(bullet->m_centre));
    else if (const TAcrCoreChara* chara = LauncherChara(kind, launcher))
        chara->GetWorldPosition(bullet->m_centre);
}

void SetUpBallistic(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner,
                    const uint8_t* row) {
    // m_remaining is the level distance to cover. The cell that other commands use as a probe
    // length or an arc height is the starting vertical speed here.
    bullet->m_remaining = CmdFloat(row, BULLET_CELL_LENGTH);
    bullet->m_verticalSpeed = CmdFloat(row, BULLET_CELL_PROBE);
    bullet->m_speed = CmdFloat(row, BULLET_CELL_SPEED);
    const int32_t aim = CmdInt(row, BULLET_CELL_AIM);
    if (aim == 1) {
        AimStraight(bullet, kind, launcher, target, row);
        return;
    }
    if (aim == 2 && target != nullptr) {
        float point[3];
        CharaPointOfRow(target, row, point);
        float offset[3];
        CmdVector(row, BULLET_CELL_AIM_OFFSET, offset);
        for (int32_t i = 0; i < 3; ++i) point[i] += offset[i];
        const float vs = bullet->m_verticalSpeed;
        const float* p = bullet->m_position;
        // The divisor is what MoveBallistic takes off the vertical speed in a frame of 1/60 second
        // (100 / 60), and 0.8333333 below is half of it. The three numbers have to change
        // together.
        const float n = vs / 1.6666666f;  // frames to the top
        // Frames from the top down to the target's height. With vs = 20, n is 12 and the rise is
        // 240 - 120 = 120; for a target level with the bullet the fall is sqrt(120 / 0.8333333) =
        // 12 frames. The absolute value keeps the root real for a target above the top of the
        // path.
        const float fall = std::sqrt(std::fabs(n * vs + p[1] - 0.8333333f * n * n - point[1]) / 0.8333333f);
        const float dx = point[0] - p[0], dz = point[2] - p[2];
        const float d = std::sqrt(dx * dx + dz * dz);
        if (!std::isnan(d)) bullet->m_remaining = d;
        // A target straight above or below leaves the direction as it was and avoids a division by
        // zero.
        if (d > 0.0f) {
            bullet->m_direction[0] = dx / d;
            bullet->m_direction[1] = 0.0f;
            bullet->m_direction[2] = dz / d;
        }
        if (vs > 0.0f) {
            // The speed spreads the level distance over rise and fall: 600 units in 12 + 12 frames
            // give 25 a frame. Equal rise and fall leave the distance at 600; a longer fall adds
            // its extra frames' worth of travel. Without a starting rise the row's own speed and
            // the plain distance stay.
            bullet->m_speed = d / (fall + n);
            bullet->m_remaining = d + (fall - n) * bullet->m_speed;
        }
        return;
    }
    // The owner's rotation has to be in place before the next line, which turns the row's vector
    // by it.
    if (aim == 4 && owner != nullptr) std::memcpy(bullet->m_orientation, BulletCharaRotation(owner), sizeof(bullet->m_orientation));
    DirectionFromOrientation(bullet, row);
}

// Prepares MoveWobble. The axis starts as the current direction, so an earlier command or the
// placement must have set that; from then on the axis homes on the target while the direction
// sways around it.
void SetUpWobble(CBullet* bullet, const uint8_t* row) {
    CBulletWobble& w = bullet->m_wobble;
    bullet->m_remaining = CmdFloat(row, BULLET_CELL_LENGTH);
    w.m_elapsed = 0.0f;
    w.m_turnIn = BulletRandom(90.0f, 180.0f);
    w.m_ramp = 60.0f;
    w.m_startSpeed = 15.0f;
    w.m_endSpeed = 50.0f;
    w.m_phase = BulletRandom(0.0f, 64.0f);
    // The periods are divided by later; their lower bound of 16 keeps them away from zero.
    w.m_period[0] = BulletRandom(16.0f, 64.0f);
    w.m_period[1] = BulletRandom(16.0f, 64.0f);
    w.m_wave[0] = kPi;
    // The random sign makes the sideways sway start to the left or to the right, so bullets of one
    // volley spread out.
    w.m_wave[1] = (platform::win32::rand() & 1) != 0 ? -2.0f * kPi : 2.0f * kPi;
    std::memcpy(w.m_axis, bullet->m_direction, sizeof(w.m_axis));
}

// The sum over the duration's frames of the speed (not below 0), which
// falls by speed / duration a frame for a start above 20.
float SweepDivisor(float speed, float duration, bool slowing) {
    // A result of 0 tells GrowTurn to leave the angle alone.
    if (!(duration > 0.0f) || !(speed > 0.0f)) return 0.0f;
    const double frames = std::ceil(std::fmin(static_cast<double>(duration), 1.0e7));
    if (!slowing) return static_cast<float>(frames * speed);
    const double drop = static_cast<double>(speed) / duration;
    // Closed form of the falling sum. Speed 40 over 10 frames drops by 4 a frame: 40 + 36 + ... +
    // 4 = 400 - 180 = 220. Without slowing it would be 400.
    return static_cast<float>(frames * speed - drop * frames * (frames - 1.0) * 0.5);
}

void SetUpSweep(CBullet* bullet, const uint8_t* row) {
    for (int32_t i = 0; i < 3; ++i) bullet->m_rotationB[i] = CmdFloat(row, BULLET_CELL_ROTATION + i) * kTurnDegrees;
    CBulletTurn& turn = bullet->m_turn;
    turn.m_limit = CmdFloat(row, BULLET_CELL_ANGLE);
    // The turn starts at minus the limit and GrowTurn brings it up to plus the limit, so the path
    // swings through twice the limit: a limit of 45 goes from -45 to +45 degrees.
    turn.m_angle = -turn.m_limit * kTurnDegrees;
    turn.m_rate = CmdFloat(row, 21);
    const float start = CmdFloat(row, BULLET_CELL_SPEED);
    bullet->m_speed = start + 10.0f;
    const float duration = CmdFloat(row, BULLET_CELL_LENGTH);
    // Takes the raised speed, because that is the one MoveSweep starts with. The threshold of 20
    // on the row's speed is tested again there to decide on slowing, so both places must keep the
    // same test.
    turn.m_divisor = SweepDivisor(bullet->m_speed, duration, start > 20.0f);
    // Counted in frames; MoveSweep takes 60 x dt off it.
    bullet->m_remaining = duration;
    if (CmdInt(row, BULLET_CELL_AIM) != 4) DirectionFromOrientation(bullet, row);
}

void SetUpTurn(CBullet* bullet, const uint8_t* row) {
    bullet->m_speed = 1.0f;
    // The limit, like the divisor and the rate, is what an earlier sweep command of the same
    // program left behind. StartBulletProgram zeroes them, so a program without a sweep before
    // this gets no sideways turn.
    bullet->m_turn.m_angle = -bullet->m_turn.m_limit * kTurnDegrees;
    bullet->m_remaining = CmdFloat(row, BULLET_CELL_LENGTH);
    if (CmdInt(row, BULLET_CELL_AIM) != 4) DirectionFromOrientation(bullet, row);
}

// Gives MoveFall its velocity, either at the target's middle or along the current direction.
// Owners of kind 80 take the second way even with a target.
void SetUpFall(CBullet* bullet, TAcrCoreChara* target, TAcrCoreChara* owner, const uint8_t* row) {
    const float speed = CmdFloat(row, BULLET_CELL_SPEED);
    float v[3];
    float t[3];
    if (target != nullptr && target->GetWorldPosition(t) && (owner == nullptr || owner->GetKindId() != 80)) {
        const float to[3] = {t[0] - bullet->m_position[0], t[1] + HalfHeightOf(target) - bullet->m_position[1],
                             t[2] - bullet->m_position[2]};
        // The aim is turned about y by the launch row's cell 8, so bullets launched by different
        // rows can fan out around the same target.
        TurnAboutY(AcnCellFloat(bullet->m_launchRow, 8), to, v);
    } else {
        for (int32_t i = 0; i < 3; ++i) v[i] = bullet->m_direction[i] * speed;
        // Cell 2 sets how steep the path is, not how fast: the vector is normalized and scaled
        // below. Direction (0, 0, 1), speed 30 and cell 2 = 40 give (0, 40, 30), which ends as (0,
        // 24, 18).
        v[1] = CmdFloat(row, 2);
    }
    if (!Normalize3(v)) v[0] = v[1] = v[2] = 0.0f;
    for (int32_t i = 0; i < 3; ++i) bullet->m_velocity[i] = v[i] * speed;
}

// Prepares MoveArc, which computes each position from the start point, the arc vector and the
// height rather than from the previous frame.
void SetUpArc(CBullet* bullet, TAcrCoreChara* target, TAcrCoreChara* owner, const uint8_t* row) {
    const uint8_t* launch = bullet->m_launchRow;
    float angles[3] = {0.0f, 0.0f, 0.0f};
    // The launch row's three angles are added to the owner's rotation and turn the row's offset,
    // so the landing point shifts with the way the owner faces.
    for (int32_t i = 0; i < 3; ++i) angles[i] = BulletCharaRotation(owner)[i] + AcnCellFloat(launch, 7 + i);
    float offset[3];
    CmdVector(launch, 4, offset);
    TurnByAngles(angles, offset, offset);
    // The arc starts where the bullet is when it is set up.
    std::memcpy(bullet->m_startPosition, bullet->m_position, sizeof(bullet->m_startPosition));
    bullet->m_turn.m_arcTime = 0.0f;
    bullet->m_arcHeight = CmdFloat(row, BULLET_CELL_PROBE) + bullet->m_startPosition[1];
    // Without a target the arc comes down at the offset from where it starts.
    float end[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    if (target != nullptr) target->GetWorldPosition(end);
    float* v = bullet->m_arcVector;
    for (int32_t i = 0; i < 3; ++i) v[i] = offset[i] + end[i] - bullet->m_position[i];
    // The height is added here because MoveArc subtracts it times g squared. At g = 1 the two
    // cancel and the bullet is exactly at the end point plus the offset.
    v[1] = offset[1] + end[1] + bullet->m_arcHeight - bullet->m_position[1];
    // Farther targets take longer: a vector of length 1000 and a cell value of 10 give 60 on the
    // arc's clock.
    bullet->m_arcDuration = Length3(v) * 0.05f + CmdFloat(row, BULLET_CELL_SPEED);
}

// --- instant commands ---------------------------------------------------------------------

const uint8_t* AttachedRow(const CBullet* bullet, int32_t type, const uint8_t* row) {
    // The command holds just a key; the data is in another row of the same record. A missing row
    // comes back as null, which most commands pass straight on to the attach and detach functions.
    return AcnFindRecordRow(bullet->m_record, type, CmdInt(row, BULLET_CELL_ROW));
}

// Starts a named action on the actors of the models the bullet already carries; nothing new is
// attached. Carried models that have no actor are passed over.
void PostToModels(CBullet* bullet, const uint8_t* modelRow) {
    char name[32];
    AcnCellText(modelRow, 1, name);
    const CHash action(name);
    for (CPoolLink* link = bullet->Models().m_head; link != nullptr; link = link->m_next) {
        TActor* actor = static_cast<CActionModelEffect*>(link->m_object)->GetActor();
        if (actor != nullptr) actor->PostAction(&action, false, false, 1.0f);
    }
}

void SpawnDrops(CBullet* bullet, bool second) {
    const float* d = bullet->m_direction;
    const float* p = bullet->m_position;
    // The drops start 100 units ahead of the bullet along its direction.
    const float from[4] = {p[0] + d[0] * 100.0f, p[1] + d[1] * 100.0f, p[2] + d[2] * 100.0f, 1.0f};
    const float direction[4] = {d[0], d[1], d[2], 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const int32_t id = second ? vor::zodiv::SpawnBloodDropsB(from, direction, 0.0f, white)
                              : vor::zodiv::SpawnBloodDropsA(from, direction, 0.0f, white);
    // A negative id means nothing was spawned, so there is nothing for the bullet to keep.
    if (id >= 0) AttachBulletBloodDrop(bullet, id);
}

void PlaySound(CBullet* bullet, const uint8_t* soundRow) {
    char cue[32];
    AcnCellText(soundRow, 1, cue);
    float player[3];
    vor::zodiv::GetPlayerPosition(player);
    const float d[3] = {bullet->m_position[0] - player[0], bullet->m_position[1] - player[1], bullet->m_position[2] - player[2]};
    const float distance = Length3(d);
    // With a non-zero cell 4 the request gets the address of the bullet's slot field, the one the
    // end-sound command reads to stop the sound. Otherwise the sound is not tied to the bullet.
    int32_t* slot = AcnCellInt(soundRow, 4) != 0 ? &bullet->m_soundSlot : nullptr;
    RequestSe(cue, 1.0f, bullet->m_position, bullet->m_direction, distance, slot);
}

// Moves on those sub-bullets that wait in an open command. The bullet passes itself as the
// launcher, so their next commands aim from it; children in a motion with an end of its own are
// left to finish it.
void ReleaseWaitingChildren(CBullet* bullet, TAcrCoreChara* target, TAcrCoreChara* owner) {
    for (CPoolLink* link = bullet->m_children.m_head; link != nullptr;) {
        CPoolLink* next = link->m_next;  // a child's advance may end it, never unlink it
        auto* child = static_cast<CBullet*>(link->m_object);
        if (child->IsAlive() && IsBulletWaitingOpen(child))
            AdvanceBullet(child, BULLET_LAUNCHED_BY_BULLET, bullet, target, owner);
        link = next;
    }
}

// --- motions ------------------------------------------------------------------------------

bool MoveStraight(CBullet* bullet, const uint8_t* row, float dt) {
    // A length of 0 makes the move open: it then ends through the ground probe or a surface, or
    // when something else advances the program.
    const float length = CmdFloat(row, BULLET_CELL_LENGTH);
    // Speeds are units per frame of 1/60 second: a speed of 20 gives a step of 20 at 60 frames a
    // second and 40 at 30.
    float step = CmdFloat(row, BULLET_CELL_SPEED) * 60.0f * dt;
    // An open move (no length) goes on at its speed.
    if (length > 0.0f && bullet->m_remaining < step) step = bullet->m_remaining;
    float* p = bullet->m_position;
    const float* d = bullet->m_direction;
    const float from[3] = {p[0], p[1], p[2]};
    p[0] = from[0] + d[0] * step;
    p[1] = from[1] + d[1] * step;
    p[2] = from[2] + d[2] * step;
    bullet->m_remaining -= step;
    // In an open move m_remaining simply runs below zero, so the length has to be tested as well.
    bool done = bullet->m_remaining <= 0.0f && length > 0.0f;
    const float probe = CmdFloat(row, BULLET_CELL_PROBE);
    float ground[3];
    // Ends the move as soon as ground lies within the probe length below. The point found is not
    // used; the bullet is not set down on it.
    if (probe > 0.0f && ProbeVertical(bullet, -probe, ground)) done = true;
    // The segment test comes first so that the bullet is held at the surface even when the row
    // does not end the move there.
    if (SegmentTest(bullet, from) && CmdInt(row, BULLET_CELL_HIT) == BULLET_HIT_END) done = true;
    SetBasisFrom(bullet, bullet->m_direction);
    return done;
}

bool MoveOrbit(CBullet* bullet, const uint8_t* row, float dt) {
    // The step is in degrees. A speed of 3 and an angle of 90 take 30 frames of 1/60 second.
    float step = CmdFloat(row, BULLET_CELL_SPEED) * 60.0f * dt;
    if (bullet->m_remaining < step) step = bullet->m_remaining;
    bullet->m_remaining -= step;
    const float* c = bullet->m_centre;
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    // The radius is not stored: it is the distance from the centre at the start of each frame, so
    // a frame cut short by a surface also changes the circle that follows.
    const float arm[3] = {from[0] - c[0], from[1] - c[1], from[2] - c[2]};
    float turned[3];
    TurnAboutY(step * kPi / 180.0f, arm, turned);
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] = c[i] + turned[i];
    // The direction is taken from the level way just covered. A bullet sitting on its centre does
    // not move and keeps the old one.
    float move[3] = {bullet->m_position[0] - from[0], 0.0f, bullet->m_position[2] - from[2]};
    if (Normalize3(move)) std::memcpy(bullet->m_direction, move, sizeof(move));
    bool done = bullet->m_remaining <= 0.0f;
    if (SegmentTest(bullet, from) && CmdInt(row, BULLET_CELL_HIT) == BULLET_HIT_END) done = true;
    SetBasisFrom(bullet, bullet->m_direction);
    return done;
}

bool MoveHoming(CBullet* bullet, const uint8_t* row, float dt) {
    float aim[3];
    GetBulletAimPoint(bullet, row, aim);
    float to[3] = {aim[0] - bullet->m_position[0], aim[1] - bullet->m_position[1], aim[2] - bullet->m_position[2]};
    const float distance = Length3(to);
    // Already at the aim point, so there is no way left to turn into and the homing is over.
    if (!Normalize3(to)) return true;
    // The cell is the share of the remaining angle turned per call, so the turn eases out: 0.25 of
    // 1.2 radians is 0.3, then 0.225, and so on. A value of 1 points at the target at once.
    TurnToward(bullet->m_direction, to, CmdFloat(row, BULLET_CELL_TURN) * AngleBetween(bullet->m_direction, to));
    float step = CmdFloat(row, BULLET_CELL_SPEED) * 60.0f * dt;
    bool done = false;
    // With a length the bullet flies until that distance is used up, even past its target. Without
    // one it ends on reaching the aim point, with the last step cut to land there if it faces it.
    if (CmdFloat(row, BULLET_CELL_LENGTH) != 0.0f) {
        bullet->m_remaining -= step;
        done = bullet->m_remaining < 0.0f;
    } else if (distance < step) {
        step = distance;
        done = true;
    }
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] += bullet->m_direction[i] * step;
    // Any surface of its mask ends the homing; the row's hit response is not asked.
    if (SegmentTest(bullet, from)) done = true;
    FollowGround(bullet, row, 100.0f);
    SetBasisFrom(bullet, bullet->m_direction);
    return done;
}

// The target's bone (cell 14), else kinds 24 and 31 by their "offset" bone
// raised by 800, else its position raised by half its height.
bool FollowTargetPoint(const TAcrCoreChara* target, const uint8_t* row, float out[3]) {
    // Out is left alone here, and MoveFollow relies on that: it has filled the aim with the point
    // straight ahead beforehand.
    if (target == nullptr) return false;
    char bone[32] = {};
    if (CmdInt(row, BULLET_CELL_BONE) != 0) AcnCellText(row, BULLET_CELL_BONE, bone);
    float point[4];
    // A named bone the character does not have falls through to the choices below.
    if (bone[0] != '\0' && target->GetBonePoint(bone, point)) {
        std::memcpy(out, point, sizeof(float) * 3);
        return true;
    }
    const int32_t kind = target->GetKindId();
    if ((kind == 24 || kind == 31) && target->GetBonePoint("offset", point)) {
        std::memcpy(out, point, sizeof(float) * 3);
        out[1] += 800.0f;
        return true;
    }
    if (!target->GetWorldPosition(out)) return false;
    out[1] += HalfHeightOf(target);
    return true;
}

// Placed again by the launch row in the parent's frame.
void ReplaceOnParent(CBullet* bullet, const CBullet* parent) {
    // The parent's matrix as it is now is used, so the bullet lands where a fresh launch from the
    // parent would put it.
    float frame[16];
    parent->GetMatrix(frame, nullptr);
    PlaceBulletInFrame(bullet, frame);
}

bool MoveFollow(CBullet* bullet, const uint8_t* row, float dt) {
    float aim[3];
    // The default aim, so a mode that finds no parent or target keeps the bullet facing as before.
    StraightOn(bullet, aim);
    CBullet* parent = LauncherBullet(bullet->m_launchKind, bullet->m_launcher);
    switch (CmdInt(row, BULLET_CELL_AIM)) {
    case 5:
        if (parent != nullptr) {
            ReplaceOnParent(bullet, parent);
            // The placement moved the bullet, so the point ahead has to be taken again from the
            // new position; it stays the aim if there is no target.
            StraightOn(bullet, aim);
        }
        FollowTargetPoint(bullet->m_target, row, aim);
        break;
    case 2:
        FollowTargetPoint(bullet->m_target, row, aim);
        break;
    case 1:
        if (parent != nullptr) {
            ReplaceOnParent(bullet, parent);
            // The bullet is placed anew each frame, so its spin must not add up. StepBulletProgram
            // adds this frame's share afterwards, which leaves one frame's worth.
            std::memset(bullet->m_spin, 0, sizeof(bullet->m_spin));
            StraightOn(bullet, aim);
        }
        break;
    case 4:
        // The bone point is written straight into the bullet's position: in this mode it sits on
        // its owner.
        if (bullet->m_launchKind == BULLET_LAUNCHED_BY_ACTOR && CharaPointOfRow(bullet->m_owner, row, bullet->m_position))
            StraightOn(bullet, aim);
        break;
    default:
        break;
    }
    float to[3] = {aim[0] - bullet->m_position[0], aim[1] - bullet->m_position[1], aim[2] - bullet->m_position[2]};
    if (Normalize3(to)) std::memcpy(bullet->m_direction, to, sizeof(to));
    SetBasisFrom(bullet, bullet->m_direction);
    bool done = false;
    // The length counts frames here, so 90 means one and a half seconds. With 0 the bullet follows
    // until something else advances its program.
    if (CmdFloat(row, BULLET_CELL_LENGTH) != 0.0f) {
        bullet->m_remaining -= 60.0f * dt;
        done = bullet->m_remaining < 0.0f;
    }
    FollowGround(bullet, row, 1000.0f);
    return done;
}

bool MoveBallistic(CBullet* bullet, const uint8_t* row, float dt) {
    // m_speed may come from the aiming in SetUpBallistic, so it is read from the bullet and not
    // from the row.
    float step = bullet->m_speed * 60.0f * dt;
    if (bullet->m_remaining < step) step = bullet->m_remaining;
    bullet->m_remaining -= step;
    float* p = bullet->m_position;
    const float* d = bullet->m_direction;
    const float from[3] = {p[0], p[1], p[2]};
    p[0] = from[0] + d[0] * step;
    p[2] = from[2] + d[2] * step;
    p[1] = from[1] + (d[1] * step + bullet->m_verticalSpeed);
    // Gravity, 100 / 60 = 1.6667 per frame of 1/60 second; SetUpBallistic computes its flight time
    // with the same value.
    bullet->m_verticalSpeed -= 100.0f * dt;
    // The basis follows the real move with its rise and fall, while m_direction keeps the course
    // that drives the next frame.
    const float move[3] = {p[0] - from[0], p[1] - from[1], p[2] - from[2]};
    SetBasisFrom(bullet, move);
    if (SegmentTest(bullet, from)) {
        switch (CmdInt(row, BULLET_CELL_HIT)) {
        case BULLET_HIT_STOP:
            StopFromMotion(bullet);
            // Stopping has already ended the program, so the motion is not reported as done as
            // well.
            return false;
        case BULLET_HIT_END:
            // Uses up the distance, so the return below reports the end.
            bullet->m_remaining = 0.0f;
            break;
        case BULLET_HIT_BOUNCE:
            // Turns the fall into a rise scaled by the row: a speed of -12 and a factor of 0.5
            // give 6.
            bullet->m_verticalSpeed = -CmdFloat(row, BULLET_CELL_BOUNCE) * bullet->m_verticalSpeed;
            break;
        default:
            break;
        }
    }
    return bullet->m_remaining <= 0.0f;
}

// The bullet sits on its parent, launcher or owner with the same orientation and serves as a base
// for its sub-bullets.
bool MoveRide(CBullet* bullet, const uint8_t* row) {
    const int32_t aim = CmdInt(row, BULLET_CELL_AIM);
    const TAcrCoreChara* carrier = nullptr;
    if (aim == 1) {
        if (const CBullet* parent = LauncherBullet(bullet->m_launchKind, bullet->m_launcher)) {
            std::memcpy(bullet->m_position, parent->m_position, sizeof(float) * 3);
            std::memcpy(bullet->m_orientation, parent->m_orientation, sizeof(bullet->m_orientation));
        } else {
            carrier = LauncherChara(bullet->m_launchKind, bullet->m_launcher);
        }
    } else if (aim == 4) {
        carrier = bullet->m_owner;
    }
    if (carrier != nullptr && carrier->GetWorldPosition(bullet->m_position))
        std::memcpy(bullet->m_orientation, BulletCharaRotation(carrier), sizeof(bullet->m_orientation));
    // Goes on while at least one sub-bullet is alive. Without sub-bullets the motion is done in
    // its first frame, so they have to be launched before it.
    for (CPoolLink* link = bullet->m_children.m_head; link != nullptr; link = link->m_next)
        if (static_cast<CBullet*>(link->m_object)->IsAlive()) return false;
    return true;
}

bool MoveWobble(CBullet* bullet, float dt) {
    CBulletWobble& w = bullet->m_wobble;
    float aim[3];
    TAcrCoreChara* aimed = bullet->GetHomingTarget();
    if (aimed == nullptr) aimed = bullet->m_target;
    if (aimed != nullptr) {
        aimed->GetAimPoint(aim);
    } else {
        // One unit more than the distance of 100 at which the motion ends below, so a bullet
        // without a target does not count as arrived.
        const float ahead[3] = {0.0f, 0.0f, 101.0f};
        TurnAboutY(bullet->m_orientation[1], ahead, aim);
        for (int32_t i = 0; i < 3; ++i) aim[i] += bullet->m_position[i];
    }
    // How far the turn-in has come, from 0 to 1. It scales both turn limits below, so the bullet
    // leaves straight and steers harder with time.
    float a = w.m_turnIn > 0.0f ? w.m_elapsed / w.m_turnIn : 1.0f;
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    // A hump over the turn-in: 0 at a = 0, 1 near a = 0.22 and back to 0 at a = 1. The sway
    // therefore fades in and out, and the bullet ends up flying along the axis.
    const float b = std::sin(std::sin(std::sin(a * 1.5707964f) * 1.5707964f) * 3.1415927f);
    float f = w.m_ramp > 0.0f ? w.m_elapsed / w.m_ramp : 1.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    // Cubed, so the speed picks up late: halfway through the ramp it is 0.125, a speed of 15 + 35
    // x 0.125, about 19.4.
    f = f * f * f;
    float to[3] = {aim[0] - bullet->m_position[0], aim[1] - bullet->m_position[1], aim[2] - bullet->m_position[2]};
    if (Length3(to) < 100.0f) return true;
    Normalize3(to);
    const float toward = AngleBetween(w.m_axis, to);
    // Capped at the angle still left, so the axis cannot swing past the target.
    TurnToward(w.m_axis, to, toward < 0.15f * a ? toward : 0.15f * a);
    // The tenth power confines the sway to the top of the hump: at b = 1 it is about 0.197, at b =
    // 0.5 about 0.0002.
    const float u = std::pow(0.85f * b, 10.0f);
    const float p1 = w.m_period[0], p2 = w.m_period[1];
    const float x = std::sin(std::fmod(w.m_phase + w.m_elapsed, p1 + 1.0f) / p1 * w.m_wave[1]) * u;
    // Before scaling by u this runs from -0.05 to 0.45, so the sway leans mostly upward.
    const float y = ((std::sin(std::fmod(w.m_phase + w.m_elapsed, p2 + 1.0f) / p2 * w.m_wave[0]) + 1.0f) * 0.5f - 0.1f) * 0.5f * u;
    // Stays at 0.15 or more, so the wanted direction keeps pointing forward along the axis.
    const float z = 1.0f - 0.85f * b;
    float frame[9];
    float wanted[3];
    if (BasisFromDirection(w.m_axis, frame)) {
        for (int32_t i = 0; i < 3; ++i) wanted[i] = x * frame[i] + y * frame[3 + i] + z * frame[6 + i];
        if (Normalize3(wanted)) {
            const float angle = AngleBetween(bullet->m_direction, wanted);
            // The flight direction may turn faster than the axis (0.2 against 0.15), so it can
            // keep up with the sway on top of the homing.
            TurnToward(bullet->m_direction, wanted, angle < 0.2f * a ? angle : 0.2f * a);
        }
    }
    Normalize3(bullet->m_direction);
    w.m_elapsed += 60.0f * dt;
    float speed = w.m_startSpeed + (w.m_endSpeed - w.m_startSpeed) * f;
    // The last step is cut to the distance left, so m_remaining ends at exactly 0.
    if (speed > bullet->m_remaining) speed = bullet->m_remaining;
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] += bullet->m_direction[i] * speed;
    bullet->m_remaining -= speed;
    const bool hit = SegmentTest(bullet, from);
    return bullet->m_remaining <= 0.0f || hit;
}

// The turn so far grows by the speed's share of the sweep, up to its limit.
void GrowTurn(CBullet* bullet, float s, float dt) {
    // At 60 frames a second the steps add up to twice the limit when the speeds add up to the
    // divisor. Limit 45, divisor 220 and speed 40 turn 90 / 220 x 40, about 16.4 degrees, in one
    // frame.
    CBulletTurn& turn = bullet->m_turn;
    if (turn.m_divisor > 0.0f)
        turn.m_angle += turn.m_limit * 2.0f / turn.m_divisor * (s * dt * 60.0f) * kTurnDegrees * (60.0f * dt);
    const float most = turn.m_limit * kTurnDegrees;
    if (turn.m_angle > most) turn.m_angle = most;
}

void SpinRotationC(CBullet* bullet, float dt) {
    // Half a radian per frame of 1/60 second. Taking off a full turn past 3.14 keeps the angle
    // small, so it does not lose precision on a long flight.
    bullet->m_rotationC[2] += 30.0f * dt;
    if (bullet->m_rotationC[2] > 3.14f) bullet->m_rotationC[2] -= 6.28f;
}

bool MoveSweep(CBullet* bullet, const uint8_t* row, float dt) {
    const float s = bullet->m_speed > 0.0f ? bullet->m_speed : 0.0f;
    float step = s * 60.0f * dt;
    if (step > bullet->m_remaining) step = bullet->m_remaining;
    float move[3] = {bullet->m_direction[0] * step, bullet->m_direction[1] * step, bullet->m_direction[2] * step};
    // Just this step is bent; m_direction stays the middle line of the swing, and the angle is
    // measured from it each frame.
    TurnAboutY(bullet->m_turn.m_angle, move, move);
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] += move[i];
    bullet->m_remaining -= 60.0f * dt;
    const bool hit = SegmentTest(bullet, from);
    // Grown after the move, so the first frame flies at the full negative limit. It uses the speed
    // from before the slowing below.
    GrowTurn(bullet, s, dt);
    const float start = CmdFloat(row, BULLET_CELL_SPEED);
    const float duration = CmdFloat(row, BULLET_CELL_LENGTH);
    if (duration > 0.0f) {
        if (start > 20.0f) {
            bullet->m_speed -= start / duration * 60.0f * dt;
            if (bullet->m_speed < 1.0f) bullet->m_speed = 1.0f;
        }
        // Unwinds the rotation toward 0 by the rate spread over the duration: a rate of 90 over 30
        // frames takes off 3 degrees a frame.
        bullet->m_rotationB[2] -= bullet->m_turn.m_rate / duration * 60.0f * dt * kTurnDegrees;
        if (bullet->m_rotationB[2] < 0.0f) bullet->m_rotationB[2] = 0.0f;
    }
    SpinRotationC(bullet, dt);
    return bullet->m_remaining <= 0.0f || hit;
}

// Homing like MoveHoming with the sweep's bend laid over each step. It ends on arrival or at a
// surface; the m_remaining its set-up stores is not read here.
bool MoveTurning(CBullet* bullet, const uint8_t* row, float dt) {
    float aim[3];
    GetBulletAimPoint(bullet, row, aim);
    float to[3] = {aim[0] - bullet->m_position[0], aim[1] - bullet->m_position[1], aim[2] - bullet->m_position[2]};
    const float distance = Length3(to);
    if (Normalize3(to))
        TurnToward(bullet->m_direction, to, CmdFloat(row, BULLET_CELL_TURN) * AngleBetween(bullet->m_direction, to));
    const float s = bullet->m_speed > 0.0f ? bullet->m_speed : 0.0f;
    const float full = s * 60.0f * dt;
    // Decided by the distance from before the move. The last step is cut to that distance but
    // still bent, so with an angle left the bullet ends beside the aim point.
    const bool arrives = distance < full;
    const float step = arrives ? distance : full;
    float move[3] = {bullet->m_direction[0] * step, bullet->m_direction[1] * step, bullet->m_direction[2] * step};
    TurnAboutY(bullet->m_turn.m_angle, move, move);
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] += move[i];
    const bool hit = SegmentTest(bullet, from);
    FollowGround(bullet, row, 100.0f);
    GrowTurn(bullet, s, dt);
    const float top = CmdFloat(row, BULLET_CELL_SPEED);
    const float duration = CmdFloat(row, BULLET_CELL_LENGTH);
    if (duration > 0.0f) {
        if (top > 20.0f) {
            // From the starting speed of 1 toward the row's speed: a row speed of 40 over 10
            // frames adds 4 a call and reaches the top in ten. Row speeds of 20 or less leave it
            // at 1.
            bullet->m_speed += top / duration;
            if (bullet->m_speed > top) bullet->m_speed = top;
            if (bullet->m_speed < 1.0f) bullet->m_speed = 1.0f;
        }
        const float rate = bullet->m_turn.m_rate;
        // The reverse of the sweep: the rotation winds up from where it is to the full rate and
        // stays there.
        bullet->m_rotationB[2] += rate / duration * 60.0f * dt * kTurnDegrees;
        if (bullet->m_rotationB[2] > rate * kTurnDegrees) bullet->m_rotationB[2] = rate * kTurnDegrees;
    }
    SpinRotationC(bullet, dt);
    return arrives || hit;
}

void WrapSpinAngle(CBullet* bullet) {
    bullet->m_spinAngle += 0.5f;
    // Wraps back once it reaches 3.14, so 3.0 becomes 3.5 and then -2.74.
    if (bullet->m_spinAngle >= 3.14f) bullet->m_spinAngle -= 6.24f;
}

// A surface met on the way: response 1 stops the bullet (stopped is set), 2 ends the motion.
bool SurfaceEndsMotion(CBullet* bullet, const uint8_t* row, const float from[3], bool& stopped) {
    if (!SegmentTest(bullet, from)) return false;
    const int32_t response = CmdInt(row, BULLET_CELL_HIT);
    if (response == BULLET_HIT_STOP) {
        StopFromMotion(bullet);
        stopped = true;
        // Callers must look at stopped before the result: false alone also means that the bullet
        // flies on.
        return false;
    }
    return response == BULLET_HIT_END;
}

bool MoveFall(CBullet* bullet, const uint8_t* row, float dt) {
    float* v = bullet->m_velocity;
    // Gravity is switched on by a positive cell 2, the cell SetUpFall also uses for the steepness.
    // The downward speed is then held at 1.5.
    if (CmdFloat(row, 2) > 0.0f) {
        v[1] -= 0.8166667f * 60.0f * dt;
        if (v[1] < -1.5f) v[1] = -1.5f;
    }
    const float speed = Length3(v);
    // Works against the damping below: a slowed bullet is brought back to a speed of 10 and does
    // not creep to a halt. A zero velocity stays zero, which also avoids the division.
    if (speed < 10.0f && speed > 0.0f)
        for (int32_t i = 0; i < 3; ++i) v[i] *= 10.0f / speed;
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] += v[i];
    SetBasisFrom(bullet, v);
    for (int32_t i = 0; i < 3; ++i) v[i] *= 0.85f;
    bool stopped = false;
    const bool done = SurfaceEndsMotion(bullet, row, from, stopped);
    // A stopped bullet has given everything back, so its spin is left alone.
    if (stopped) return false;
    WrapSpinAngle(bullet);
    return done;
}

bool MoveChase(CBullet* bullet, const uint8_t* row, float dt) {
    float aim[3];
    // The handle may have lost its character since the command was set up; the bullet then flies
    // straight on.
    if (TAcrCoreChara* followed = bullet->m_followTarget.Get())
        followed->GetAimPoint(aim);
    else
        StraightOn(bullet, aim);
    const float step = CmdFloat(row, BULLET_CELL_SPEED) * 60.0f * dt;
    float to[3] = {aim[0] - bullet->m_position[0], aim[1] - bullet->m_position[1], aim[2] - bullet->m_position[2]};
    // Points at the target at once, without the gradual turn of MoveHoming.
    if (Normalize3(to)) std::memcpy(bullet->m_direction, to, sizeof(to));
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    for (int32_t i = 0; i < 3; ++i) bullet->m_position[i] += bullet->m_direction[i] * step;
    // Done before the surface test, so the segment runs to the position already corrected to the
    // ground.
    FollowGround(bullet, row, 100.0f);
    bool done = SegmentTest(bullet, from) && CmdInt(row, BULLET_CELL_HIT) == BULLET_HIT_END;
    SetBasisFrom(bullet, bullet->m_direction);
    if (CmdInt(row, BULLET_CELL_ID) == BULLET_CMD_CHASE_FOR) {
        // Takes off no more than is left, so the distance stops at 0. The plain chase skips this
        // and has no end of its own except a surface.
        bullet->m_remaining -= bullet->m_remaining < step ? bullet->m_remaining : step;
        if (CmdFloat(row, BULLET_CELL_LENGTH) > 0.0f && bullet->m_remaining <= 0.0f) done = true;
    }
    return done;
}

bool MoveArc(CBullet* bullet, const uint8_t* row, float dt) {
    bullet->m_turn.m_arcTime += 60.0f * 2.5f * dt;
    // The share of the arc covered, 1 at the end point. A zero duration goes there at once.
    const float g = bullet->m_arcDuration != 0.0f ? bullet->m_turn.m_arcTime / bullet->m_arcDuration : 1.0f;
    const float* v = bullet->m_arcVector;
    const float* start = bullet->m_startPosition;
    const float from[3] = {bullet->m_position[0], bullet->m_position[1], bullet->m_position[2]};
    // With start and end at height 0 and an arc height of 500, v[1] is 500: the bullet is at 125
    // when g = 0.5 and back at 0 when g = 1.
    bullet->m_position[1] = -bullet->m_arcHeight * g * g + v[1] * g + start[1];
    bullet->m_position[0] = v[0] * g + start[0];
    bullet->m_position[2] = v[2] * g + start[2];
    float move[3] = {bullet->m_position[0] - from[0], bullet->m_position[1] - from[1], bullet->m_position[2] - from[2]};
    if (Normalize3(move)) std::memcpy(bullet->m_direction, move, sizeof(move));
    SetBasisFrom(bullet, bullet->m_direction);
    bool stopped = false;
    const bool done = SurfaceEndsMotion(bullet, row, from, stopped);
    if (stopped) return false;
    WrapSpinAngle(bullet);
    // Reaching g = 1 does not end the arc. The bullet falls on along the same curve until a
    // surface ends it or it is 3000 below its start, so it cannot fall for ever off the stage.
    return done || bullet->m_position[1] < start[1] - 3000.0f;
}

// The current command's motion; false for commands without one.
bool RunMotion(CBullet* bullet, const uint8_t* row, float dt, bool* moved) {
    *moved = true;
    switch (CmdInt(row, BULLET_CELL_ID)) {
    case BULLET_CMD_STRAIGHT: return MoveStraight(bullet, row, dt);
    case BULLET_CMD_ORBIT: return MoveOrbit(bullet, row, dt);
    case BULLET_CMD_HOMING: return MoveHoming(bullet, row, dt);
    case BULLET_CMD_FOLLOW: return MoveFollow(bullet, row, dt);
    case BULLET_CMD_BALLISTIC: return MoveBallistic(bullet, row, dt);
    case BULLET_CMD_RIDE: return MoveRide(bullet, row);
    case BULLET_CMD_WOBBLE: return MoveWobble(bullet, dt);
    case BULLET_CMD_SWEEP: return MoveSweep(bullet, row, dt);
    case BULLET_CMD_TURN: return MoveTurning(bullet, row, dt);
    case BULLET_CMD_FALL: return MoveFall(bullet, row, dt);
    case BULLET_CMD_CHASE:
    case BULLET_CMD_CHASE_FOR: return MoveChase(bullet, row, dt);
    case BULLET_CMD_ARC: return MoveArc(bullet, row, dt);
    default:
        *moved = false;
        // A command without a motion is not done either: the bullet waits in it, and the cleared
        // flag keeps its spin still.
        return false;
    }
}

}  // namespace

bool IsInstantBulletCommand(int32_t id) {
    // The last test takes in a whole range of ids, so a new command numbered inside it becomes
    // instant. An instant command must not need frames, as AdvanceBullet goes straight on to the
    // next row.
    return id == BULLET_CMD_NONE || id == BULLET_CMD_ATTACK || id == BULLET_CMD_EFFECT || id == BULLET_CMD_SUB_BULLET ||
           (id >= BULLET_CMD_CLEAR_ATTACK && id <= BULLET_CMD_BLOOD_B);
}

const uint8_t* GetBulletCommandRow(const uint8_t* record, int32_t index) {
    // Rows are found by their key, which is the program counter, so a program has to number its
    // commands from 0 without gaps.
    return AcnFindRecordRow(record, BULLET_ROW_COMMAND, index);
}

uint32_t GetBulletSurfaceMask(const CBullet* bullet) {
    // The launch row picks the surfaces for the whole flight, whatever command is running. Other
    // values name no surface at all.
    switch (AcnCellInt(bullet->m_launchRow, 15)) {
    case 1: return COLL_ATTR_WALL;
    case 2: return COLL_ATTR_GROUND;
    case 3: return COLL_ATTR_GROUND | COLL_ATTR_WALL;
    case 4: return COLL_ATTR_GROUND | COLL_ATTR_WALL | COLL_ATTR_ROOF;
    case 5: return COLL_ATTR_CAM;
    case 6: return COLL_ATTR_CAM | COLL_ATTR_BARRIER;
    default: return 0;
    }
}

void GetBulletAimPoint(const CBullet* bullet, const uint8_t* row, float out[3]) {
    const TAcrCoreChara* chara = nullptr;
    switch (CmdInt(row, BULLET_CELL_AIM)) {
    case 1:
        if (const CBullet* parent = LauncherBullet(bullet->m_launchKind, bullet->m_launcher)) {
            std::memcpy(out, parent->m_position, sizeof(float) * 3);
            return;
        }
        chara = LauncherChara(bullet->m_launchKind, bullet->m_launcher);
        break;
    case 2:
        // The homing target has precedence; the target given at launch steps in when there is none
        // or it is gone.
        chara = bullet->GetHomingTarget();
        if (chara == nullptr) chara = bullet->m_target;
        break;
    case 4:
        chara = bullet->m_owner;
        break;
    default:
        break;
    }
    // Without a character the aim is straight ahead, so a homing bullet with nobody to chase flies
    // on.
    if (!CharaPointOfRow(chara, row, out)) StraightOn(bullet, out);
}

void RunBulletCommand(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner,
                      const uint8_t* row) {
    // Stored before the set-ups run, since SetUpOrbit and later the motions read the row from the
    // bullet. The launcher, target and owner come as arguments because a caller advancing someone
    // else's bullet can pass others than those it holds.
    bullet->m_commandRow = row;
    switch (CmdInt(row, BULLET_CELL_ID)) {
    case BULLET_CMD_STRAIGHT:
        bullet->m_remaining = CmdFloat(row, BULLET_CELL_LENGTH);
        for (int32_t i = 0; i < 3; ++i) bullet->m_rotationB[i] = CmdFloat(row, BULLET_CELL_ROTATION + i);
        AimStraight(bullet, kind, launcher, target, row);
        break;
    case BULLET_CMD_ORBIT:
        SetUpOrbit(bullet, kind, launcher);
        break;
    case BULLET_CMD_HOMING:
    case BULLET_CMD_FOLLOW:
        bullet->m_remaining = CmdFloat(row, BULLET_CELL_LENGTH);
        break;
    case BULLET_CMD_ATTACK:
        EntryBulletAttack(bullet, owner, AttachedRow(bullet, BULLET_ROW_ATTACK, row));
        break;
    case BULLET_CMD_EFFECT:
        AttachBulletEffect(bullet, AttachedRow(bullet, BULLET_ROW_EFFECT, row));
        break;
    case BULLET_CMD_BALLISTIC:
        SetUpBallistic(bullet, kind, launcher, target, owner, row);
        break;
    case BULLET_CMD_SUB_BULLET:
        LaunchSubBullet(bullet, AttachedRow(bullet, BULLET_ROW_LAUNCH, row), target, owner);
        break;
    case BULLET_CMD_CLEAR_ATTACK:
        ClearBulletAttacks(bullet);
        break;
    case BULLET_CMD_END_EFFECT:
        DetachBulletEffects(bullet, AttachedRow(bullet, BULLET_ROW_EFFECT, row));
        break;
    case BULLET_CMD_MODEL:
        if (const uint8_t* model = AttachedRow(bullet, BULLET_ROW_MODEL, row)) {
            // Cell 0 decides between two uses of the same row type: not 0 attaches a new model, 0
            // posts the action named in the row to the models already carried.
            if (AcnCellInt(model, 0) != 0)
                AttachBulletModel(bullet, model, owner);
            else
                PostToModels(bullet, model);
        }
        break;
    case BULLET_CMD_END_MODEL:
        DetachBulletModels(bullet, AttachedRow(bullet, BULLET_ROW_MODEL, row));
        break;
    case BULLET_CMD_SQUARE_START: {
        float matrix[16];
        bullet->GetMatrix(matrix, nullptr);
        StartBulletAttachSquare(bullet, matrix);
        break;
    }
    case BULLET_CMD_SQUARE_STRIKE:
        StrikeBulletAttachSquare(bullet);
        break;
    case BULLET_CMD_SQUARE_END:
        EndBulletAttachSquare(bullet);
        break;
    case BULLET_CMD_BLOOD:
    case BULLET_CMD_BLOOD_B:
        SpawnDrops(bullet, CmdInt(row, BULLET_CELL_ID) == BULLET_CMD_BLOOD_B);
        break;
    case BULLET_CMD_RELEASE_CHILDREN:
        ReleaseWaitingChildren(bullet, target, owner);
        break;
    case BULLET_CMD_SOUND:
        if (const uint8_t* sound = AttachedRow(bullet, BULLET_ROW_SOUND, row)) PlaySound(bullet, sound);
        break;
    case BULLET_CMD_END_SOUND:
        // The row has to exist, but its contents are not compared: whichever sound holds the slot
        // is stopped.
        if (AttachedRow(bullet, BULLET_ROW_SOUND, row) != nullptr) {
            if (bullet->m_soundSlot >= 0) StopSoundSlot(bullet->m_soundSlot);
            bullet->m_soundSlot = -1;
        }
        break;
    case BULLET_CMD_TRACE:
        AttachBulletTrace(bullet, AttachedRow(bullet, BULLET_ROW_TRACE, row));
        break;
    case BULLET_CMD_END_TRACE:
        DetachBulletTraces(bullet, AttachedRow(bullet, BULLET_ROW_TRACE, row));
        break;
    case BULLET_CMD_WOBBLE:
        SetUpWobble(bullet, row);
        break;
    case BULLET_CMD_SWEEP:
        SetUpSweep(bullet, row);
        break;
    case BULLET_CMD_TURN:
        SetUpTurn(bullet, row);
        break;
    case BULLET_CMD_FALL:
        SetUpFall(bullet, target, owner, row);
        break;
    case BULLET_CMD_CHASE:
        // The target is fixed at this moment; a later change of the bullet's own target does not
        // redirect the chase.
        bullet->m_followTarget.Set(target);
        break;
    case BULLET_CMD_ARC:
        SetUpArc(bullet, target, owner, row);
        break;
    case BULLET_CMD_CHASE_FOR:
        bullet->m_remaining = CmdFloat(row, BULLET_CELL_LENGTH);
        bullet->m_followTarget.Set(target);
        break;
    default:
        break;  // 0 and 18 do nothing; other ids wait without a motion
    }
}

void StartBulletProgram(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner) {
    // A pooled bullet keeps nothing of its last flight's motions (a turn
    // reads the limit a sweep left, the orbit its centre).
    std::memset(bullet->m_centre, 0, sizeof(bullet->m_centre));
    std::memset(bullet->m_velocity, 0, sizeof(bullet->m_velocity));
    std::memset(bullet->m_arcVector, 0, sizeof(bullet->m_arcVector));
    bullet->m_arcDuration = 0.0f;
    bullet->m_arcHeight = 0.0f;
    bullet->m_verticalSpeed = 0.0f;
    bullet->m_speed = 0.0f;
    bullet->m_turn = CBulletTurn{};
    bullet->m_programCounter = 0;
    const uint8_t* row = GetBulletCommandRow(bullet->m_record, 0);
    // Setting the counter to the count makes IsAlive false, so a bullet without commands counts as
    // finished at once.
    if (row == nullptr || bullet->m_commandCount <= 0) {
        bullet->m_commandRow = nullptr;
        bullet->m_programCounter = bullet->m_commandCount;
        return;
    }
    RunBulletCommand(bullet, kind, launcher, target, owner, row);
    // Goes on past instant commands right away, so after the launch the bullet already stands in
    // its first command that waits.
    if (IsInstantBulletCommand(CmdInt(row, BULLET_CELL_ID))) AdvanceBullet(bullet, kind, launcher, target, owner);
}

// True means that there was nothing left to run. If a command ran and the program then ended, the
// result is false, so callers who need to know must also ask IsAlive. With three rows and the
// counter at 0, an effect in row 1 and a homing in row 2 both run in one call, which returns
// false; the next call finds no row and returns true.
bool AdvanceBullet(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner) {
    bool ran = false;
    for (;;) {
        // A command may stop the bullet (its counter is then past the end).
        if (bullet->m_programCounter >= bullet->m_commandCount) return !ran;
        ++bullet->m_programCounter;
        const uint8_t* row = bullet->m_programCounter < bullet->m_commandCount
                                 ? GetBulletCommandRow(bullet->m_record, bullet->m_programCounter)
                                 : nullptr;
        if (row == nullptr) {
            // A gap in the row numbers ends the program just as its last row does.
            bullet->m_programCounter = bullet->m_commandCount;
            return !ran;
        }
        RunBulletCommand(bullet, kind, launcher, target, owner, row);
        ran = true;
        if (!IsInstantBulletCommand(CmdInt(row, BULLET_CELL_ID))) return false;
    }
}

bool StepBulletProgram(CBullet* bullet, float dt) {
    // A basis put off last frame must be built before the flag is cleared and the motion changes
    // the direction it depends on.
    bullet->SettleBasis();
    bullet->m_useBasis = 0;
    const uint8_t* row = bullet->m_commandRow;
    if (row == nullptr || !bullet->IsAlive()) return false;
    switch (CmdInt(row, BULLET_CELL_ID)) {
    // These commands have no motion, so the program is moved on before this frame's move.
    case BULLET_CMD_ATTACK:
    case BULLET_CMD_EFFECT:
    case BULLET_CMD_SUB_BULLET:
    case BULLET_CMD_CLEAR_ATTACK:
    case BULLET_CMD_END_EFFECT:
        if (AdvanceBullet(bullet, bullet->m_launchKind, bullet->m_launcher, bullet->m_target, bullet->m_owner)) return false;
        // Advancing has replaced the current row, and the motion has to run on the new one.
        row = bullet->m_commandRow;
        if (!bullet->IsAlive()) return false;
        break;
    default:
        break;
    }
    bool moved = false;
    const bool done = RunMotion(bullet, row, dt, &moved);
    // Added after the motion, which may have reset the spin. The cells are angles per frame of
    // 1/60 second, and a command without a motion adds none.
    if (moved) {
        float* spin = bullet->m_spin;
        spin[0] += CmdFloat(row, BULLET_CELL_SPIN) * 60.0f * dt;
        spin[1] += CmdFloat(row, BULLET_CELL_SPIN + 1) * 60.0f * dt;
        spin[2] += CmdFloat(row, BULLET_CELL_SPIN + 2) * 60.0f * dt;
    }
    return done;
}

const float* BulletCharaRotation(const TAcrCoreChara* chara) {
    // Callers read and copy the result without a null test, so a missing character or physics gets
    // zeros instead. Some copy as many bytes as m_orientation has, so that array must not grow
    // past these three floats.
    static const float kNone[3] = {0.0f, 0.0f, 0.0f};
    const TAcrPhysics* physics = chara != nullptr ? chara->GetPhysics() : nullptr;
    return physics != nullptr ? physics->GetRotation() : kNone;
}
