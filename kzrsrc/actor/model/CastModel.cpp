// The character model: brake, approach, the movement step with its probes,
// jumps, pushes between characters, body capsules, the look-at joint and
// fixed bone overrides.
#include <algorithm>
#include <cmath>

#include "AcnData.h"
#include "AcnManager.h"
#include "AcrMark.h"
#include "AtAnimList.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "EntityKinds.h"
#include "FieldParam.h"
#include "GameMath.h"
#include "GroupChara.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "SegmentTests.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "Task.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

namespace {

// PushApart asks both models for indices 0 to 6, which covers the highest index in the table
// below. A row with index 7 would not be found by that loop.
constexpr int32_t CAST_CAPSULE_SLOTS = 7;
// State flags the movement step reads and writes.
constexpr int32_t CAST_FLAG_AIRBORNE = 0;
constexpr int32_t CAST_FLAG_WALL_JUMP = 1;
// Landing clears this flag, except for a player whose state reports the hold flag.
constexpr int32_t CAST_FLAG_AIR_JUMP = 2;
// While set, the horizontal walk velocity is zeroed. MovementStep clears it on every pass through
// its landing section, landed or not, so it has to be set again for each frame that needs it.
constexpr int32_t CAST_FLAG_NO_WALK = 3;
// Root motion keeps its length but follows the action's stick angle instead of the facing.
constexpr int32_t CAST_FLAG_FIXED_DIRECTION = 18;
constexpr int32_t CAST_FLAG_LAUNCHED = 25;
// A kind with this bit offers no push strength against a given opponent, unless both are bosses.
constexpr uint32_t CAST_KIND_NO_PUSH = 32;
constexpr uint32_t CAST_KIND_WIND = 8192;
// Takes effect only when both characters of a pair carry it; one alone still pushes and is pushed.
constexpr uint32_t CAST_KIND_NO_PAIR_PUSH = 0x80000;

// The downcast is valid only because IsChara is asked first. Null and non-character entities both
// give null, so callers need a single check.
TAcrCoreChara* CastChara(TAcrEntity* entity) {
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

bool CastIsCurrentPlayer(TAcrEntity* entity) {
    TAcrCoreChara* chara = CastChara(entity);
    return chara != nullptr && CGroupChara(chara).IsCurrentPlayer();
}

bool CastIsBoss(TAcrEntity* entity) {
    TAcrCoreChara* chara = CastChara(entity);
    return chara != nullptr && chara->IsBoss();
}

bool CastHasKindFlag(const TAcrCore* component, uint32_t mask) {
    const TAcrState* state = component != nullptr ? component->GetState() : nullptr;
    return state != nullptr && state->HasKindFlag(mask);
}

// (side, forward) turned by a yaw of cosine c and sine s into the world's x and z.
void CastTurn(float out[3], float side, float forward, float y, float c, float s) {
    // With a yaw of 90 degrees, c is 0 and s is 1: forward 10 becomes x = 10, and side 10 becomes
    // z = -10. Yaw 0 therefore faces along positive z.
    out[0] = side * c + forward * s;
    out[1] = y;
    out[2] = -side * s + forward * c;
}

// The horizontal unit vector from a toward b; (1, 0, 0) when they share x and z.
Vector3 CastHorizontalUnit(const Vector4& a, const Vector4& b) {
    const float x = b.getX() - a.getX(), z = b.getZ() - a.getZ();
    const float length = std::sqrt(x * x + z * z);
    // Written as a negated comparison so that a NaN length also takes the fallback instead of
    // spreading through the push.
    if (!(length > 0.0f)) return Vector3(1.0f, 0.0f, 0.0f);
    return Vector3(x / length, 0.0f, z / length);
}

Vector4 CastMoved(const Vector4& v, const float* offset) {
    if (offset == nullptr) return v;
    return Vector4(v.getX() + offset[0], v.getY() + offset[1], v.getZ() + offset[2], v.getW());
}

bool CastFinite(float x) {
    return std::isfinite(x);
}

// One body capsule of the table: from a joint (or the midpoint of two) to a
// joint (or midpoint), each end raised by its value; a part that, lost,
// removes the capsule; or the standing capsule.
struct CastCapsuleRow {
    int32_t m_kind;
    // Unique within a kind; the lookup in GetBodyCapsule relies on that.
    int32_t m_index;
    const char* m_from;
    const char* m_from2;
    float m_fromRaise;
    const char* m_to;
    const char* m_to2;
    float m_toRaise;
    float m_radius;
    // Slot number passed to IsPartSlotBroken.
    int32_t m_part;  // -1: none
    bool m_standing;
};

// A kind listed here uses only its own rows; a kind not listed gets the standing capsule. Equal
// ends without a raise make a sphere, as for kind 80 index 0 with radius 180. Kind 11 index 1
// raises the same elbow by 50 and -50, giving a vertical axis 100 long. Each pair of kind and
// index must appear once.
constexpr CastCapsuleRow kCastCapsules[] = {
    {11, 0, "ido", nullptr, 0, "head", nullptr, 0, 45, -1, false},
    {11, 1, "elbow_R", nullptr, 50, "elbow_R", nullptr, -50, 20, -1, false},
    {21, 0, "jaw", nullptr, 0, "tail_00", nullptr, 0, 150, -1, false},
    {22, 0, "head", nullptr, 0, "joint2", nullptr, 0, 150, -1, false},
    {22, 1, "joint2", nullptr, 0, "joint5", nullptr, 0, 150, -1, false},
    {22, 2, "joint5", nullptr, 0, "joint7", nullptr, 0, 150, -1, false},
    {22, 3, "joint7", nullptr, 0, "joint9", nullptr, 0, 150, -1, false},
    {22, 4, "joint9", nullptr, 0, "joint11", nullptr, 0, 150, -1, false},
    {22, 5, "joint11", nullptr, 0, "joint13", nullptr, 0, 150, -1, false},
    {22, 6, "joint13", nullptr, 0, "joint15", nullptr, 0, 150, -1, false},
    {23, 0, "L_wheel_02r", "R_wheel_02r", 0, "L_wheel_08r", "R_wheel_08r", 0, 270, -1, false},
    {24, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, -1, true},
    {24, 1, "elbow_3_R", nullptr, 0, "finger_3_R_B02", nullptr, 0, 125, 2, false},
    {24, 2, "elbow_3_L", nullptr, 0, "finger_3_L_B02", nullptr, 0, 125, 1, false},
    {24, 3, "knee_R", nullptr, 0, "toe_R", nullptr, 0, 125, -1, false},
    {24, 4, "knee_L", nullptr, 0, "toe_L", nullptr, 0, 125, -1, false},
    {31, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, -1, true},
    {31, 1, "elbow_3_R", nullptr, 0, "finger_3_R_B02", nullptr, 0, 125, 2, false},
    {31, 2, "elbow_3_L", nullptr, 0, "finger_3_L_B02", nullptr, 0, 125, 1, false},
    {31, 3, "knee_R", nullptr, 0, "toe_R", nullptr, 0, 125, -1, false},
    {31, 4, "knee_L", nullptr, 0, "toe_L", nullptr, 0, 125, -1, false},
    {75, 0, "tail", nullptr, 0, "head", nullptr, 0, 80, -1, false},
    {78, 0, "maeashi_R04", nullptr, 0, "maeashi_R05", nullptr, 0, 60, 3, false},
    {78, 1, "maeashi_L04", nullptr, 0, "maeashi_L05", nullptr, 0, 60, 3, false},
    {78, 2, "ushiroashi_R04", nullptr, 0, "ushiroashi_R05", nullptr, 0, 60, -1, false},
    {78, 3, "ushiroashi_L04", nullptr, 0, "ushiroashi_L05", nullptr, 0, 60, -1, false},
    {78, 4, "ushiroashi_R00", nullptr, 0, "ushiroashi_R03", nullptr, 0, 60, -1, false},
    {78, 5, "ushiroashi_L00", nullptr, 0, "ushiroashi_L03", nullptr, 0, 60, -1, false},
    {78, 6, "ido", nullptr, 0, "ido", nullptr, 300, 200, -1, false},
    {80, 0, "ago", nullptr, 0, "ago", nullptr, 0, 180, -1, false},
    {80, 1, "shippo00", nullptr, 0, "shippo04", nullptr, 0, 50, 3, false},
    {80, 2, "ido", nullptr, 0, "ago", nullptr, 0, 200, 3, false},
    {80, 3, "elbow_R", nullptr, 0, "hand_R", nullptr, 0, 50, 3, false},
    {80, 4, "shoulder_R", nullptr, 0, "elbow_R", nullptr, 0, 70, 3, false},
    {80, 5, "elbow_L", nullptr, 0, "hand_L", nullptr, 0, 50, 3, false},
    {80, 6, "shoulder_L", nullptr, 0, "elbow_L", nullptr, 0, 70, 3, false},
    {91, 0, "thorax_4", nullptr, 0, "head", nullptr, 0, 200, -1, false},
    {91, 1, "elbow_3_R", nullptr, 0, "finger_3_R_B02", nullptr, 0, 125, -1, false},
    {91, 2, "elbow_3_L", nullptr, 0, "finger_3_L_B02", nullptr, 0, 125, -1, false},
    {92, 0, "knee_R", nullptr, 0, "toe_R", nullptr, 0, 125, -1, false},
    {92, 1, "knee_L", nullptr, 0, "toe_L", nullptr, 0, 125, -1, false},
    {92, 2, "groin_R", nullptr, 0, "knee_R", nullptr, 0, 125, -1, false},
    {92, 3, "groin_L", nullptr, 0, "knee_L", nullptr, 0, 125, -1, false},
    {92, 4, "hips", nullptr, 0, "groin_L", nullptr, 0, 125, -1, false},
    {92, 5, "hips", nullptr, 0, "groin_R", nullptr, 0, 125, -1, false},
};

bool CastKindHasTable(int32_t kind) {
    for (const CastCapsuleRow& row : kCastCapsules)
        if (row.m_kind == kind) return true;
    return false;
}

}  // namespace

// One count shared by whichever character is the current player, so changing the controlled
// character does not restore jump height.
int32_t TActorCast::s_globalJumpCount = 0;

TActorCast::TActorCast(TActor* actor) : TActorAnim(actor) {}

TActorCast::~TActorCast() {
    // The rigid is owned here; Build also deletes it before making a new one.
    delete m_rigid;
}

TAtMdl* TActorCast::CreateAtModel(const CActorEntryParam& param) {
    return new TAtCastMdl(param);
}

int32_t TActorCast::Update() {
    // Only the camera fade runs here. Animation and movement go through UpdateMotionAndBounds.
    RunCameraFade();
    return vor::TASK_RUNNING;
}

void TActorCast::UpdateMotionAndBounds() {
    if ((GetFlags() & FLAG_MOTION_UPDATE) == 0) return;
    UpdateMotion(vor::GetFrameTime());
    RefreshBoundsRadius();
}

bool TActorCast::Build(const CActorEntryParam& param) {
    const bool built = TAcrModel::Build(param);
    Zodiv::PCluster* cluster = GetCluster();
    // Without a cluster nothing below runs: an existing rigid, the radius and the probe setup stay
    // as they were.
    if (cluster == nullptr) return built;
    delete m_rigid;
    m_rigid = nullptr;
    const uint8_t* row = nullptr;
    CAcnManager* data = nullptr;
    // The row stays null when there is no action data, and the rigid is then constructed from that
    // null row.
    if (GetActData(&data) && data != nullptr) row = AcnFindRecordRow(data->GetParamRecord(0), 87, 0);
    auto* rigid = new CRigidOff(cluster, row);
    m_rigid = rigid;
    if (rigid != nullptr) {
        m_radius = rigid->GetRadius();
        m_centreHeight = rigid->GetCentreHeight();
    }
    // Has to follow the rigid's creation, because the probe takes the radius and centre height
    // just read from it.
    m_probe.Setup(m_radius, m_centreHeight);
    return built;
}

void TActorCast::SetBodyActive(bool on) {
    if (m_rigid == nullptr) return;
    if (on)
        m_rigid->Activate();
    else
        m_rigid->Deactivate();
}

// Brake.

bool TActorCast::StartBrake() {
    // The brake timer starts in both cases, but the result is true only when the ground effect was
    // started as well. In the air the timer is 1 second instead of 0.5 and the caller gets false
    // although the brake is running.
    TAcrState* state = GetState();
    if (state == nullptr || state->IsOnGround()) {
        m_brakeTimer = 0.5f;
        TAcrAcnEffect* effect = GetEffect();
        if (effect == nullptr) return false;
        effect->StartBrake();
        return true;
    }
    m_brakeTimer = 1.0f;
    return false;
}

void TActorCast::StopBrake() {
    // Both eased velocities are dropped at once; otherwise the next step would keep sliding from
    // their old values.
    for (int i = 0; i < 3; ++i) m_rootVelocity[i] = m_walkVelocity[i] = 0.0f;
    if (TAcrAcnEffect* effect = GetEffect()) effect->EndBrake();
    m_brakeTimer = -1.0f;
    // A negative timer means no approach is running. StepBrake runs before StepApproach, so a
    // brake that ends also cancels the approach in the same frame.
    m_approachTimer = -1.0f;
    StopJumpGrace();
}

float TActorCast::GetMoveBlend() const {
    return MoveBlend(GetState());
}

float TActorCast::MoveBlend(const TAcrState* state) const {
    if (!IsBraking()) return 1.0f;
    // The fraction of the gap to the target velocity that is closed per step. With velocity 100
    // and target 0, one step leaves 92.5 on the ground and 98 in the air, while an unbraked
    // character reaches the target immediately. It is applied per step and is not scaled by frame
    // time.
    return state == nullptr || state->IsOnGround() ? 0.075f : 0.02f;
}

void TActorCast::StepBrake() {
    if (!IsBraking()) return;
    m_brakeTimer -= GetActorTimeScale(this) * vor::GetFrameTime();
    if (m_brakeTimer < 0.0f) StopBrake();
    TAcrState* state = GetState();
    TAcrEntity* entity = GetEntity();
    TAcrPhysics* physics = GetPhysics();
    const bool onGround = state == nullptr || state->IsOnGround();
    // Leaving the ground ends the effect but not the brake itself; the timer keeps running.
    if (!onGround)
        if (TAcrAcnEffect* effect = GetEffect()) effect->EndBrake();
    // Enemies stop as soon as they stand on the ground or touch a wall, without waiting for the
    // timer. Other characters slide until it runs out.
    if (entity != nullptr && entity->IsEnemy() && (onGround || (physics != nullptr && physics->IsTouchingWall())))
        StopBrake();
}

// Pushes and wind.

float TActorCast::GetBodyWeight() const {
    TAcrState* state = GetState();
    return state != nullptr ? state->GetWeight() : 1.0f;
}

// This is the strength with which the character itself gets moved: ApplyPush asks it of the one
// being pushed, so zero means it stays put. A null opponent skips the kind check and gives the
// plain strength, which RunPlayerPush relies on.
float TActorCast::GetPushStrength(TAcrEntity* other) const {
    if (IsPushImmune()) return 0.0f;
    if (other != nullptr && !(CastIsBoss(GetEntity()) && CastIsBoss(other)) && CastHasKindFlag(this, CAST_KIND_NO_PUSH))
        return 0.0f;
    return m_pushStrength;
}

void TActorCast::AccumulateWindTime() {
    if (!CastHasKindFlag(this, CAST_KIND_WIND) || !IsModeZeroOrHeld(this)) return;
    TAcrState* state = GetState();
    if (state != nullptr && state->IsOnGround()) return;
    // GetPush multiplies the stage wind by this time, so the wind's push grows the longer the
    // character stays in the air.
    m_windTime += vor::GetFrameTime();
}

// RootMotionDisplacement calls this just before GetPush, so a character that landed or touched a
// wall in the previous step gets no more wind displacement.
void TActorCast::CheckWindTime() {
    if (!(m_windTime > 0.0f)) return;
    TAcrState* state = GetState();
    TAcrPhysics* physics = GetPhysics();
    const bool onGround = state == nullptr || state->IsOnGround();
    const bool wall = physics != nullptr && (physics->GetSurfaceBits() & SURFACE_WALL) != 0;
    if (onGround || wall || !IsModeZeroOrHeld(this)) m_windTime = 0.0f;
}

// Pushes add up as displacements for the coming step, not as velocities. UpdateMotion clears the
// sum at its end, so whatever is added afterwards waits for the next step.
void TActorCast::AddPush(const float* push) {
    for (int i = 0; i < 3; ++i) m_push[i] += push[i];
}

void TActorCast::ClearPush() {
    m_push[0] = m_push[1] = m_push[2] = 0.0f;
}

void TActorCast::GetPush(float out[3]) const {
    const float* wind = StageWindVector();
    // Wind of 10 on one axis after 0.5 seconds in the air adds 5 to this step's push.
    for (int i = 0; i < 3; ++i) out[i] = m_push[i] + (wind != nullptr ? wind[i] * m_windTime : 0.0f);
}

void TActorCast::SetApproachVector(const float* v) {
    for (int i = 0; i < 3; ++i) m_approach[i] = v[i];
}

void TActorCast::GetApproachVector(float out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m_approach[i];
}

void TActorCast::GetLastMove(float out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m_lastMove[i];
}

float TActorCast::PushShare(const TAcrModel* m, const TAcrModel* x) {
    const float a = m->GetBodyWeight(), b = x->GetBodyWeight();
    // A weight of zero or less cannot be compared and would divide by zero, so the full share is
    // given.
    if (a <= 0.0f || b <= 0.0f) return 1.0f;
    // Equals a² / (a² + b²). With weights 2 and 1 the heavier one's share is 2 / (0.5 + 2) = 0.8
    // and the lighter one's is 0.2; equal weights give 0.5 each.
    return (a / b) / (b / a + a / b);
}

// Takes the first overlapping pair of body capsules and lets each side push the other out of it;
// later pairs are not tried. The offsets shift the capsules before the test, for a position not
// yet reached, and null means no shift.
void TActorCast::PushApart(TAcrEntity* other, const float* ownOffset, const float* otherOffset) {
    TAcrModel* theirs = other != nullptr ? other->GetModel() : nullptr;
    if (theirs == nullptr) return;
    if (CastHasKindFlag(this, CAST_KIND_NO_PAIR_PUSH) && CastHasKindFlag(other, CAST_KIND_NO_PAIR_PUSH)) return;
    CCapsule own, their;
    Vector4 a, b;
    float distance = 0.0f;
    bool found = false;
    // Testing found in both loop conditions stops before another capsule is fetched, so own and
    // their still hold the overlapping pair after the loops.
    for (int32_t i = 0; i < CAST_CAPSULE_SLOTS && !found; ++i) {
        if (!GetBodyCapsule(i, &own)) continue;
        own.m_start = CastMoved(own.m_start, ownOffset);
        own.m_end = CastMoved(own.m_end, ownOffset);
        for (int32_t j = 0; j < CAST_CAPSULE_SLOTS && !found; ++j) {
            if (!theirs->GetBodyCapsule(j, &their)) continue;
            their.m_start = CastMoved(their.m_start, otherOffset);
            their.m_end = CastMoved(their.m_end, otherOffset);
            found = CapsuleDistanceTest(own, their, &a, &b, nullptr, nullptr, &distance);
        }
    }
    if (!found) return;
    const float r1 = own.m_radius, r2 = their.m_radius;
    const Vector3 n = CastHorizontalUnit(a, b);
    const float hx = b.getX() - a.getX(), hz = b.getZ() - a.getZ();
    const float h = std::sqrt(hx * hx + hz * hz);
    // The overlap is measured horizontally only. With radii 50 and 40 and 70 between the points, o
    // is 20 and the contact lies 50 - 10 = 40 from the own point.
    const float o = r1 + r2 - h;
    // The middle of the overlap, at the own closest point's height.
    const float c1[3] = {a.getX() + n.getX() * (r1 - o * 0.5f), a.getY(), a.getZ() + n.getZ() * (r1 - o * 0.5f)};
    float c2[3] = {c1[0], c1[1], c1[2]};
    if (!(r1 < distance)) {
        // When the test's distance is within the own radius, the second contact is measured from
        // the other capsule's start instead. With r1 = 100, r2 = 30 and h = 90, o is 40 and k is
        // 30 - 40 = -10; with h = 50, o is 80 and k is 40.
        const float k = r1 * 0.5f > o ? r2 - o : o * 0.5f;
        c2[0] = their.m_start.getX() + n.getX() * k;
        c2[1] = their.m_start.getY();
        c2[2] = their.m_start.getZ() + n.getZ() * k;
    }
    // The other model pushes this one out of its capsule first, then the roles are swapped. Each
    // side decides by its own push strength how far it gives way.
    theirs->ApplyPush(this, c1, &their, r2);
    ApplyPush(theirs, c2, &own, r1);
}

// Pushes the other model horizontally, away from the nearest point of the segment and toward its
// own position. The segment belongs to the pushing side and reach is that capsule's radius.
void TActorCast::ApplyPush(TAcrModel* other, const float* contact, const CCapsule* segment, float reach) {
    if (other == nullptr || contact == nullptr || segment == nullptr) return;
    const float strength = other->GetPushStrength(GetEntity());
    if (strength <= 0.0f) return;
    const Vector4 c(contact[0], contact[1], contact[2], 1.0f);
    Vector4 q;
    ClosestPointOnSegment(q, segment->m_start, segment->m_end, c);
    // Stays at the world origin if the other model has no physics component.
    float where[3] = {};
    if (TAcrPhysics* physics = other->GetPhysics()) physics->GetWorldPosition(where);
    const Vector3 n = CastHorizontalUnit(q, Vector4(where[0], where[1], where[2], 1.0f));
    const float along = n.getX() * (c.getX() - q.getX()) + n.getZ() * (c.getZ() - q.getZ());
    // How far the contact lies from the capsule's surface along the push direction: reach 50 and a
    // contact 30 out give 20. The combined factor below is capped at 1, so a single push does not
    // exceed this distance.
    const float w = std::fabs(reach - along);
    const float amount =
        std::min(strength * other->GetPushScale() * GetPushScale() * PushShare(this, other), 1.0f) * w;
    const float push[3] = {n.getX() * amount, 0.0f, n.getZ() * amount};
    other->AddPush(push);
}

// Capsules.

bool TActorCast::StandingCapsule(CCapsule* out) const {
    float p[3] = {};
    if (TAcrPhysics* physics = GetPhysics()) physics->GetWorldPosition(p);
    const float r = GetPushRadius();
    // Raising the axis by the radius puts the bottom of the capsule at the character's position.
    // With y = 0, radius 45 and centre height 80, the axis runs from 45 to 125 and the capsule
    // covers 0 to 170.
    out->m_start = Vector4(p[0], p[1] + r, p[2], 0.0f);
    out->m_end = Vector4(p[0], p[1] + m_centreHeight + r, p[2], 0.0f);
    out->m_radius = r;
    return true;
}

// Answers false for an index without a row, a broken part or a joint that is not found. The output
// may be half written by then, so it may be used only after a true result.
bool TActorCast::GetBodyCapsule(int32_t index, CCapsule* out) const {
    if (out == nullptr) return false;
    TAcrCoreChara* chara = CastChara(GetEntity());
    const int32_t kind = chara != nullptr ? chara->GetKindId() : 0;
    if (!CastKindHasTable(kind)) return index == 0 && StandingCapsule(out);
    const CastCapsuleRow* row = nullptr;
    // The scan does not stop at a match, so with duplicate rows the last would win.
    for (const CastCapsuleRow& candidate : kCastCapsules)
        if (candidate.m_kind == kind && candidate.m_index == index) row = &candidate;
    if (row == nullptr) return false;
    if (row->m_standing) return StandingCapsule(out);
    TAcrState* state = GetState();
    // Losing a part can remove several capsules: for kind 80, part 3 takes six of the seven and
    // leaves only index 0.
    if (row->m_part >= 0 && state != nullptr && state->IsPartSlotBroken(row->m_part)) return false;
    auto joint = [this](const char* name, Vector3* at) {
        Matrix4 m;
        if (!GetBoneMatrix(&m, name)) return false;
        *at = m.getTranslation();
        return true;
    };
    // Works out one end: the joint, or the midpoint of two joints, raised along world y.
    auto end = [&](const char* name, const char* name2, float raise, Vector4* at) {
        Vector3 p, p2;
        if (!joint(name, &p)) return false;
        if (name2 != nullptr) {
            if (!joint(name2, &p2)) return false;
            p = (p + p2) * 0.5f;
        }
        *at = Vector4(p.getX(), p.getY() + raise, p.getZ(), 1.0f);
        return true;
    };
    if (!end(row->m_from, row->m_from2, row->m_fromRaise, &out->m_start)) return false;
    if (!end(row->m_to, row->m_to2, row->m_toRaise, &out->m_end)) return false;
    out->m_radius = row->m_radius;
    return true;
}

// Jumps.

float TActorCast::JumpDecay(float speed) {
    int32_t n = m_jumpCount;
    // The current player's decay is read from the shared count, while the own count still advances
    // below.
    if (CastIsCurrentPlayer(GetEntity())) n = s_globalJumpCount++;
    ++m_jumpCount;
    // Counts up to 20 lose nothing, and from 80 on nothing is left. At a count of 50, (50 - 20) /
    // 60 = 0.5, so a speed of 1000 becomes 500.
    const float lost = std::clamp((static_cast<float>(n) - 20.0f) / 60.0f, 0.0f, 1.0f);
    return speed * (1.0f - lost);
}

void TActorCast::Jump(float speed) {
    speed = JumpDecay(speed);
    if (TAcrState* state = GetState()) state->SetAirborne();
    if (TAcrPhysics* physics = GetPhysics()) physics->SetVerticalVelocity(speed);
}

void TActorCast::ResetJumpDecay() {
    TAcrEntity* entity = GetEntity();
    // Only the current player may reset the shared count; an enemy that lands restores just its
    // own. MovementStep calls this on landing, so the decay builds up over jumps made without
    // touching ground.
    if (entity != nullptr && entity->IsPlayer() && CastIsCurrentPlayer(entity)) s_globalJumpCount = 0;
    m_jumpCount = 0;
}

// Control modes.

void TActorCast::SetFreeControl() {
    // Leaving demo control passes through the frozen state first, which fixes the rigid at the
    // current position and clears vertical speed and swing, so none of it carries over into the
    // new mode.
    if ((GetFlags() & FLAG_DEMO_CONTROL) != 0) SetFrozenControl();
    EnterFreeControl();
}

void TActorCast::SetFreeControlAlt() {
    SetFreeControl();
}

void TActorCast::SetStandbyControl() {
    if ((GetFlags() & FLAG_DEMO_CONTROL) != 0) SetFrozenControl();
    TAcrModel::SetStandbyControl();
}

void TActorCast::SetQuickTimeControl() {
    // The reverse of SetFreeControl's check: the AI free mode is entered only when demo control is
    // not already active.
    if ((GetFlags() & FLAG_DEMO_CONTROL) == 0) SetAiFreeControl();
    TAcrModel::SetQuickTimeControl();
}

void TActorCast::SetScriptedControl() {
    if ((GetFlags() & FLAG_DEMO_CONTROL) == 0) SetAiFreeControl();
    TAcrModel::SetScriptedControl();
}

void TActorCast::SetFrozenControl() {
    EnterDemoControl();
    TAcrPhysics* physics = GetPhysics();
    if (m_rigid != nullptr && physics != nullptr) m_rigid->Freeze(physics->GetPosition());
    if (physics != nullptr) physics->SetVerticalVelocity(0.0f);
    ResetSwing();
}

// Brings everything that follows the physics component back in line with it: the rigid's position,
// the animation offset and the control's angles. Vertical speed and swing are cleared.
void TActorCast::ResetMotionState() {
    TAcrPhysics* physics = GetPhysics();
    if (m_rigid != nullptr && physics != nullptr) m_rigid->SetPosition(physics->GetPosition());
    if (physics != nullptr) physics->SetVerticalVelocity(0.0f);
    ResetSwing();
    if (TAtMdl* model = GetAtModel())
        if (CAtOfsAnim* offset = model->GetOffsetAnim()) offset->Reset();
    if (TAcrCtrl* ctrl = GetCtrl(); ctrl != nullptr && physics != nullptr) ctrl->FaceAllTo(physics->GetRotY());
    // Side probes still queued would otherwise be applied to the next step.
    m_probe.CancelSideProbes();
}

// The per-frame passes.

void TActorCast::UpdateAnimList() {
    // Everything up to the base call gathers displacement in the push sum, which
    // RootMotionDisplacement reads later in UpdateMotion. Running it after UpdateMotion would
    // delay these moves by one step.
    if (TAcrEntity* entity = GetEntity()) entity->ApplyPull();
    // Moves handed to the model for this frame travel with the pushes.
    const float* pending = GetPendingMove();
    if (pending[0] != 0.0f || pending[1] != 0.0f || pending[2] != 0.0f) {
        AddPush(pending);
        ClearPendingMove();
    }
    StepBrake();
    StepApproach();
    TAcrModel::UpdateAnimList();
}

void TActorCast::StepApproach() {
    if (m_approachTimer < 0.0f) return;
    TAcrState* state = GetState();
    // The approach exists only in the air; touching ground ends it together with the jump grace.
    if (state == nullptr || state->IsOnGround()) {
        m_approachTimer = -1.0f;
        StopJumpGrace();
        return;
    }
    const float dt = vor::GetFrameTime();
    float a = m_approach[0], b = m_approach[2];
    TAcrEntity* entity = GetEntity();
    TAcrCoreChara* chara = CastChara(entity);
    CAcrMark* mark = GetMark();
    TAcrCoreChara* latched = mark != nullptr ? mark->GetLatched() : nullptr;
    // The latched character is followed if it is still the mark's target, or in any case once less
    // than one second remains. Otherwise the stored approach vector gives the direction.
    if (latched != nullptr && chara != nullptr && (latched == mark->GetTarget() || m_approachTimer < 1.0f)) {
        float aim[3];
        latched->GetAimPoint(aim);
        // The cosine of a right angle is about zero, so the point only has to lie in the front
        // half.
        if (chara->IsInViewCone(aim, std::cos(1.5707964f), 100000.0f)) {
            float own[3] = {};
            chara->GetWorldPosition(own);
            a = aim[0] - own[0];
            b = aim[2] - own[2];
        }
    }
    const float e = std::sqrt(a * a + b * b);
    const bool partner = chara != nullptr && CGroupChara(chara).IsPartner();
    // A partner stops 150 short of the target. Others are treated as at least 300 away, so their
    // speed does not fade as they close in.
    const float f = partner ? std::max(e - 150.0f, 0.0f) : std::max(e, 300.0f);
    const float ua = a / e, ub = b / e;
    // A zero distance makes both quotients NaN, and the push is then skipped for this frame.
    if (CastFinite(ua) && CastFinite(ub)) {
        // Speed is 4.2 times the distance, capped at 2500, and the sine eases it out as the timer
        // nears zero. At distance 500 with the timer at 1 and a frame of 1/60 second, the step is
        // about 2100 / 60 = 35.
        const float step = std::sin(m_approachTimer * 1.57f) * dt * std::min(4.2f * f, 2500.0f);
        const float s[3] = {ua * step, 0.0f, ub * step};
        // Storing the step keeps its direction for later frames, should the latched target drop
        // out. While the target is carried, the earlier vector is kept.
        if (latched == nullptr || !latched->IsCarried()) SetApproachVector(s);
        AddPush(s);
    }
    const float scaled = GetActorTimeScale(this) * dt;
    m_approachTimer -= scaled;
    m_jumpGraceTimer -= scaled;
}

// Demo control plays the animation in full and skips MovementStep, so no probes, gravity or pushes
// apply. Requests and pushes are cleared either way; those gathered during a demo are dropped, not
// saved up.
void TActorCast::UpdateMotion(float dt) {
    TAtMdl* model = GetAtModel();
    if ((GetFlags() & FLAG_DEMO_CONTROL) != 0) {
        if (model != nullptr) model->UpdateMotionFull(dt);
        SyncParentBones();
    } else {
        // The probe set is read back early in the step; ask for it while the clips advance.
        m_probe.Prefetch();
        if (model != nullptr) model->UpdateMotion(dt);
        MovementStep(dt);
    }
    ClearMoveRequests();
    ClearPush();
    // Comes last because the overrides build on the joint matrices that this frame's animation
    // left.
    if (m_overrideCount >= 1) ApplyBoneOverrides();
}

void TActorCast::RootMotionDisplacement(float out[3], float dt) {
    out[0] = out[1] = out[2] = 0.0f;
    // Without this flag the result is zero and the gathered pushes and wind are left out too.
    if ((GetFlags() & FLAG_ROOT_MOTION) == 0) return;
    // The components once, through the entity (what the component getters answer).
    TAcrEntity* entity = GetEntity();
    TAcrCtrl* ctrl = entity != nullptr ? entity->GetCtrl() : nullptr;
    TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    const float yaw = ctrl != nullptr ? ctrl->GetFacingAngle() : (physics != nullptr ? physics->GetRotY() : 0.0f);
    const float blend = MoveBlend(state);
    const float cosine = std::cos(yaw), sine = std::sin(yaw);

    float target[3];
    CastTurn(target, GetSideMove() * m_moveSpeedScale, GetForwardMove() * m_moveSpeedScale, 0.0f, cosine, sine);
    // Eases toward the requested velocity by the brake's blend; without a brake the blend is 1 and
    // the target is reached at once.
    for (int i = 0; i < 3; ++i) m_walkVelocity[i] += (target[i] - m_walkVelocity[i]) * blend;
    if (state != nullptr && state->CheckFlag(CAST_FLAG_NO_WALK)) m_walkVelocity[0] = m_walkVelocity[2] = 0.0f;

    TAtMdl* model = GetAtModel();
    CAtOfsAnim* offset = model != nullptr ? model->GetOffsetAnim() : nullptr;
    float move[3] = {};
    if (offset != nullptr) offset->GetMove(move);
    if (physics != nullptr)
        for (int i = 0; i < 3; ++i) move[i] *= physics->GetScale()[i];
    float root[3];
    TAcrAction* action = entity != nullptr ? entity->GetAction() : nullptr;
    if (state != nullptr && state->CheckFlag(CAST_FLAG_FIXED_DIRECTION) && action != nullptr &&
        action->HasCurrentStickAngle()) [[unlikely]] {
        // The length includes the vertical part, which is then flattened into the heading: a move
        // of (0, 3, 4) travels 5 along the stick angle with no rise.
        const float length = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
        const float angle = action->GetCurrentStickAngle();
        root[0] = length * std::sin(angle);
        root[1] = 0.0f;
        root[2] = length * std::cos(angle);
    } else {
        CastTurn(root, move[0], move[2], move[1], cosine, sine);
    }
    // A non-finite value would stay in the eased velocity for good, so such a frame keeps the
    // previous one.
    if (CastFinite(root[0]) && CastFinite(root[1]) && CastFinite(root[2])) {
        m_rootVelocity[0] += (root[0] - m_rootVelocity[0]) * blend;
        m_rootVelocity[2] += (root[2] - m_rootVelocity[2]) * blend;
        // Height is taken over unblended, so a brake does not smear the motion's rise and fall.
        m_rootVelocity[1] = root[1];
    }
    // The walk velocity is per second and needs dt, while the root motion is already this frame's
    // displacement. Walking at 600 for 1/60 second with a root move of 3 gives 13.
    for (int i = 0; i < 3; ++i) out[i] = m_walkVelocity[i] * dt + m_rootVelocity[i];

    // Must come before GetPush: the push that the opponent returns lands in this model's sum and
    // is then part of the same step.
    if (entity != nullptr && entity->IsPlayer()) RunPlayerPush(out);

    CheckWindTime();
    float push[3];
    GetPush(push);
    if (TActor* carrier = state != nullptr ? state->GetCarriedActor() : nullptr) [[unlikely]] {
        TAcrEntity* carrierEntity = carrier->GetEntity();
        if (TAcrModel* carrierModel = carrierEntity != nullptr ? carrierEntity->GetModel() : nullptr)
            carrierModel->AddPush(push);
    }
    for (int i = 0; i < 3; ++i) out[i] += push[i];
}

// Keeps the current player from moving into the opponent in front, or into the attack target while
// attacking in the air. The own capsules are shifted by this step's displacement, so the overlap
// is tested where the player is about to be.
void TActorCast::RunPlayerPush(const float own[3]) {
    TAcrCtrl* ctrl = GetCtrl();
    TAcrEntity* entity = GetEntity();
    if (ctrl == nullptr || entity == nullptr) return;
    TAcrEntity* other = ctrl->GetFrontTarget();
    if (other == nullptr) {
        TAcrState* state = GetState();
        TAcrAction* action = GetAction();
        const bool inAir = state != nullptr && !state->IsOnGround();
        if (inAir && action != nullptr && action->IsAttacking()) other = ctrl->GetTarget();
    }
    if (other == nullptr || other == entity || !other->JoinsCharaCollision()) return;
    if (!CastIsCurrentPlayer(entity) || other->IsCarried()) return;
    TAcrModel* theirs = other->GetModel();
    if (theirs == nullptr) return;
    const float share = PushShare(theirs, this) * m_pushScale;
    if (share == 0.0f) return;
    const float kept = m_pushStrength;
    // ApplyPush multiplies by the same weight share and push scale, so dividing here cancels them
    // and the player is pushed back regardless of weight. With a share of 0.9, strength 1 becomes
    // about 1.11 and returns to 1. The zero check above protects this division.
    SetPushStrength(GetPushStrength(nullptr) / share);
    float mine[3] = {}, their[3] = {};
    TAcrCoreChara* chara = CastChara(entity);
    TAcrCoreChara* otherChara = CastChara(other);
    if (chara != nullptr) chara->GetWorldPosition(mine);
    if (otherChara != nullptr) otherChara->GetWorldPosition(their);
    // The other's capsules are taken at this character's height.
    const float otherOffset[3] = {0.0f, mine[1] - their[1], 0.0f};
    PushApart(other, own, otherOffset);
    // The raised strength is meant for this one call; leaving it would make the division pile up
    // every frame.
    m_pushStrength = kept;
}

// Runs one frame of movement in a fixed order: turn, displacement, walls, ceiling, then fall and
// ground. Each stage works on the position left by the one before, and the physics component
// receives the new position only at the end.
void TActorCast::MovementStep(float dt) {
    // The components once, through the entity (what the component getters answer).
    TAcrEntity* entity = GetEntity();
    TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
    if (physics == nullptr) return;
    TAcrCtrl* ctrl = entity->GetCtrl();
    TAcrState* state = entity->GetState();
    TAtMdl* model = GetAtModel();
    CAtOfsAnim* offset = model != nullptr ? model->GetOffsetAnim() : nullptr;

    // 1. The motion's turn of this frame.
    const float turn = offset != nullptr ? offset->GetTurn() : 0.0f;
    float yaw;
    if (ctrl != nullptr) {
        yaw = WrapAngle(ctrl->GetFacingAngle() + turn);
        ctrl->SetFacingAngle(yaw);
        // The target angle turns by the same amount, so the motion's turn is not undone by the
        // control steering back to an old target.
        ctrl->SetTargetAngle(WrapAngle(ctrl->GetTargetAngle() + turn));
    } else {
        yaw = WrapAngle(physics->GetRotY() + turn);
    }
    physics->SetRotY(yaw);

    // 2-5. The displacement, the side probes' push and a carrier's move.
    const float factor = state != nullptr ? state->GetMoveFactor() : 1.0f;
    float d[3];
    RootMotionDisplacement(d, dt);
    const float* velocity = physics->GetVelocity();
    for (int i = 0; i < 3; ++i) d[i] += velocity[i] * dt * factor;
    Vector3 move(d[0], d[1], d[2]);
    m_probe.ApplySideProbes(move);
    d[0] = move.getX();
    d[1] = move.getY();
    d[2] = move.getZ();
    // May rewrite the displacement; a true result also keeps the ground check below from counting
    // as a landing.
    const bool carried = entity != nullptr && entity->AdjustMove(d);
    // Recorded before walls, ceiling and ground are resolved, so it is the intended move and not
    // the distance actually covered.
    for (int i = 0; i < 3; ++i) m_lastMove[i] = d[i];

    // 6-8. Walls, ceiling and the side probes around the stop position.
    const float horizontal = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    // A vector one radius long in the direction of travel, or along the facing when standing
    // still. A move of (3, 4) in x and z with radius 50 gives (30, 40).
    Vector3 reach = horizontal > 0.0f ? Vector3(d[0] / horizontal * m_radius, 0.0f, d[2] / horizontal * m_radius)
                                      : Vector3(m_radius * std::sin(yaw), 0.0f, m_radius * std::cos(yaw));
    const bool player = entity != nullptr && entity->IsPlayer();
    const bool onGround = state == nullptr || state->IsOnGround();
    const float gravityScale = physics->GetGravityScale();
    m_probe.m_attributeMask = player ? CGroundProbe::PLAYER_MASK : CGroundProbe::OTHER_MASK;
    // Only the queued bit survives from the previous frame; it tells of probes still pending. The
    // others are rebuilt from the current state.
    m_probe.m_options = static_cast<uint8_t>((m_probe.m_options & CGroundProbe::OPTION_SIDE_PROBES_QUEUED) |
                                             (onGround ? CGroundProbe::OPTION_ON_GROUND : 0) |
                                             (gravityScale > 0.0f ? CGroundProbe::OPTION_GRAVITY : 0) |
                                             (player ? CGroundProbe::OPTION_PLAYER : 0));
    const float* from = physics->GetPosition();
    const Vector3 start(from[0], from[1], from[2]);
    // Only the horizontal move goes into the wall test. The end point is raised by the radius,
    // which the ground step takes off again; the vertical part is handled by the two rays below.
    const Vector3 to(from[0] + d[0], from[1] + m_radius, from[2] + d[2]);
    m_probe.ResolveMove(start, to, reach);
    Vector3 p = m_probe.m_stopPosition;
    uint32_t surface = m_probe.m_wallBits;
    Zodiv::PPhysics::PRaycastResult hit;

    // 9. Rising: under whatever is above.
    if (d[1] > 0.0f) [[unlikely]] {
        // The clearance kept below a ceiling. With radius 40 it is 100: a free ray ends at p.y + d
        // + 100, so taking off 100 gives the full rise, while a hit leaves the position 100 below
        // the contact.
        const float lift = m_radius * 0.5f + 40.0f + 40.0f;
        const Vector3 rayFrom(p.getX(), p.getY() + m_radius, p.getZ());
        const Vector3 rayTo(p.getX(), p.getY() + d[1] + lift, p.getZ());
        float top = rayTo.getY();
        if (GameRayTest(rayFrom, rayTo, &hit, 0)) {
            top = hit.m_contactPoint.getY();
            surface |= GetHitAttributes(hit);
        }
        p.setY(top - lift);
        // The rise is already in p; leaving it here would add it a second time to targetY.
        d[1] = 0.0f;
    }

    // 10-13. The fall of this frame and the ground below.
    const float t = physics->GetFallTime();
    // The difference of two squares makes the frames add up to the same fall at any frame rate.
    // From 0.5 to 0.6 seconds the factor is 0.36 - 0.25 = 0.11. Negative gravity makes fall
    // positive, which lowers targetY.
    const float fall = ((t + dt) * (t + dt) - t * t) * -(factor * gravityScale * GetGravity());
    const float targetY = p.getY() + d[1] - (fall + m_radius);
    const Vector3 rayFrom(p.getX(), p.getY() + m_probe.m_heightList[2], p.getZ());
    // Reaching below the target height finds ground that is near but not yet touched, which the
    // cases below treat differently from having no ground at all.
    const Vector3 rayTo(p.getX(), targetY - GROUND_RAY_REACH, p.getZ());
    float y = targetY;
    bool groundBelow = false;
    bool landed = false;
    if (GameRayTest(rayFrom, rayTo, &hit, 0)) {
        const float g = hit.m_contactPoint.getY();
        const uint32_t attributes = GetHitAttributes(hit);
        if ((IsJumpGraceActive() || carried) && (attributes & SURFACE_GROUND) != 0) [[unlikely]] {
            // During jump grace or a carried move the ground only holds the character up. No
            // landing takes place, so the jump count and the air flags are kept.
            y = std::max(g, targetY);
        } else if (targetY <= g) {
            // The fall would reach or pass the ground, so the character is set exactly onto it:
            // target 98 with ground at 100 gives 100.
            y = g;
            landed = true;
            if (entity != nullptr) entity->OnLand();
            physics->Land();
            if (state != nullptr) {
                state->SetFlag(CAST_FLAG_AIRBORNE, false);
                state->SetFlag(CAST_FLAG_NO_WALK, false);
                state->SetFlag(CAST_FLAG_WALL_JUMP, false);
                if (!(player && state->IsHoldFlag())) state->SetFlag(CAST_FLAG_AIR_JUMP, false);
                state->SetFlag(CAST_FLAG_LAUNCHED, false);
                state->OnLand();
            }
            ResetJumpDecay();
            surface |= attributes;
        } else {
            // Ground within the ray's reach but still below the feet; the check further down uses
            // it to avoid a switch to airborne on small drops.
            groundBelow = true;
        }
    } else if (state != nullptr) {
        state->SetAirborne();
    }
    if (!landed) {
        if (state != nullptr) {
            state->SetFlag(CAST_FLAG_NO_WALK, false);
            // A grounded character stays grounded while there is ground close below and it is not
            // moving upward, for example when walking down a slope. Otherwise it becomes airborne
            // here.
            if (!state->CheckFlag(CAST_FLAG_AIRBORNE) && !(groundBelow && physics->GetVerticalVelocity() <= 0.0f))
                state->SetAirborne();
        }
        physics->AdvanceFallTime();
    }

    // 15-16. Never lost below the stage; the new position.
    float x = p.getX(), z = p.getZ();
    // Below the limit the character is put back at the actor's return position; without an actor
    // the computed position stands.
    if (y < FLOOR_LIMIT) [[unlikely]] {
        if (TActor* actor = GetActor()) {
            const float* back = actor->GetReturnPosition();
            x = back[0];
            y = back[1];
            z = back[2];
        }
    }
    const float placed[3] = {x, y, z};
    if (m_rigid != nullptr) m_rigid->SetPosition(placed);
    physics->SetPosition(x, y, z);
    physics->SetSurfaceBits(surface);
    // Touching a wall triggers the entity's landing reaction too. It is asked after the new
    // position and surface bits are stored.
    if (physics->IsTouchingWall() && entity != nullptr) entity->OnLand();

    // 17. The motion's root joint and the shake.
    if (offset != nullptr) physics->SetRootMatrix(offset->GetRootMatrix().m_elements);
    if (model != nullptr) model->ApplyVibration();
}

// Joints.

void TActorCast::SetBoneOverrides(int32_t count, const char* const* names, const Matrix4* matrices) {
    // Only the pointers are kept, so both arrays must outlive their use: ApplyBoneOverrides reads
    // them again on each UpdateMotion until the count is set below 1.
    m_overrideCount = count;
    m_overrideNames = names;
    m_overrideMatrices = matrices;
}

void TActorCast::ApplyBoneOverrides() {
    CAtMesh* mesh = GetMesh();
    if (m_overrideCount < 1 || mesh == nullptr || m_overrideNames == nullptr || m_overrideMatrices == nullptr) return;
    for (int32_t i = 0; i < m_overrideCount; ++i) {
        Matrix4 joint;
        // A missing name or unknown joint skips that entry alone; the rest still apply.
        if (m_overrideNames[i] == nullptr || !mesh->GetJointPaletteMatrix(m_overrideNames[i], &joint)) continue;
        Matrix4 product;
        AffineMultiply(&joint, &product, &m_overrideMatrices[i]);
        mesh->SetJointPaletteMatrix(m_overrideNames[i], product);
    }
}

bool TActorCast::SetLookAt(const CLookAtRecord* record) {
    // The record is not copied and must stay valid while set. Null turns the look-at off.
    m_lookAt = record;
    return true;
}

void TActorCast::UpdateLookAt() {
    if (m_lookAt == nullptr || m_lookAt->m_joint == nullptr) return;
    CAtMesh* mesh = GetMesh();
    if (mesh == nullptr || mesh->GetSkinnedInstance() == nullptr || mesh->FindJoint(m_lookAt->m_joint) < 0) return;
    const char* name = m_lookAt->m_joint;
    // These stay zero when there is no target or it is not in front, so the head eases back to
    // straight ahead instead of stopping at its last angle.
    float e = 0.0f, f = 0.0f;
    TAcrCtrl* ctrl = GetCtrl();
    TAcrCoreChara* target = ctrl != nullptr ? ctrl->GetAimTarget() : nullptr;
    if (target != nullptr) {
        float aim[3];
        target->GetAimPoint(aim);
        // Brings the joints up to date before the world matrix is read, so the direction starts
        // from the joint's present place.
        mesh->RecomputeJoints();
        Matrix4 world;
        mesh->GetJointWorldMatrix(name, &world);
        const Vector3 to = Vector3(aim[0], aim[1], aim[2]) - world.getTranslation();
        const float length = Vectormath::Aos::length(to);
        const Vector3 dir = to / length;
        Matrix4 palette;
        // A target exactly at the joint gives a zero length and a non-finite direction, which is
        // treated like having no target.
        if (CastFinite(dir.getX()) && CastFinite(dir.getY()) && CastFinite(dir.getZ()) &&
            mesh->GetJointPaletteMatrix(name, &palette)) {
            Matrix4 inverse;
            AffineInverseCopy(&inverse, &palette);
            Vector3 local;
            AffineRotateVector(&inverse, &local, &dir);
            const float l = Vectormath::Aos::length(local);
            // Only targets in the joint's front half count. The results are components of a unit
            // vector, not angles, and so are the limits applied to them.
            if (l > 0.0f && local.getZ() / l > 0.0f) {
                e = local.getX() / l;
                f = local.getY() / l;
            }
        }
    }
    CAtAnimList* list = GetAtModel() != nullptr ? GetAtModel()->GetAnimList() : nullptr;
    const float weight = list != nullptr ? list->GetBlendWeight(0) : 0.0f;
    // Closes a fixed part of the gap per call: from 0 toward 0.4 at a rate of 0.1 gives 0.04.
    m_lookYaw += (e - m_lookYaw) * m_lookAt->m_yawRate;
    // The limits shrink with the blend weight, and at weight 0 the look is forced to zero. The max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    m_lookYaw = std::clamp(m_lookYaw, weight * m_lookAt->m_yawLower, std::max(weight * m_lookAt->m_yawLower,
                                                                              weight * m_lookAt->m_yawUpper));
    m_lookPitch += (f - m_lookPitch) * m_lookAt->m_pitchRate;
    m_lookPitch = std::clamp(m_lookPitch, weight * m_lookAt->m_pitchLower,
                             std::max(weight * m_lookAt->m_pitchLower, weight * m_lookAt->m_pitchUpper));

    // Builds three perpendicular axes around the look direction. The fixed 1 in z keeps it from
    // being zero or parallel to the up axis, so the cross products can be normalized. With yaw and
    // pitch at 0 the axes are x, y and z and the joint is not turned.
    const Vector3 c = Vectormath::Aos::normalize(Vector3(m_lookYaw, m_lookPitch, 1.0f));
    const Vector3 a = Vectormath::Aos::normalize(Vectormath::Aos::cross(Vector3(0.0f, 1.0f, 0.0f), c));
    const Vector3 b = Vectormath::Aos::normalize(Vectormath::Aos::cross(c, a));
    // Rows a, b and c.
    const Matrix4 rotation(Vector4(a.getX(), b.getX(), c.getX(), 0.0f), Vector4(a.getY(), b.getY(), c.getY(), 0.0f),
                           Vector4(a.getZ(), b.getZ(), c.getZ(), 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    Matrix4 joint;
    if (!mesh->GetJointPaletteMatrix(name, &joint)) return;
    Matrix4 turned;
    AffineMultiply(&joint, &turned, &rotation);
    mesh->SetJointPaletteMatrix(name, turned);
}

// The character model of players and enemies.

bool TAcrModelInter::Build(const CActorEntryParam& param) {
    const bool built = TActorCast::Build(param);
    TAcrEntity* entity = GetEntity();
    float radius = 0.0f;
    // An entity that gives no body radius leaves the collision radius at its previous value.
    if (entity != nullptr && entity->GetBodyRadius(&radius)) m_collisionRadius = radius;
    return built;
}

bool TAcrModelInter::GetPairCircle(float* x, float* z, float* radius) const {
    const TAcrPhysics* mine = GetPhysics();
    // The outputs are left untouched when false is returned.
    if (mine == nullptr) return false;
    *x = mine->GetPosition()[0];
    *z = mine->GetPosition()[2];
    *radius = GetCollisionRadius();
    return true;
}

// Separates two characters as circles on the ground plane. It uses the x and z passed in rather
// than reading the current positions, and it moves nothing directly: both sides only receive a
// collision push.
void TAcrModelInter::CollideChara(TAcrEntity* other, const float mine[2], const float theirs[2]) {
    TAcrModel* otherModel = other != nullptr ? other->GetModel() : nullptr;
    if (otherModel == nullptr || GetPhysics() == nullptr || other->GetPhysics() == nullptr) return;
    // Kinds that never push each other (their kind flags are read only here,
    // so the collision worker may ask them).
    if (CastHasKindFlag(this, CAST_KIND_NO_PAIR_PUSH) && CastHasKindFlag(other, CAST_KIND_NO_PAIR_PUSH)) return;
    const float reach = GetCollisionRadius() + otherModel->GetCollisionRadius();
    float dx = mine[0] - theirs[0];
    float dz = mine[1] - theirs[1];
    const float distance = std::sqrt(dx * dx + dz * dz);
    // Touching exactly is not an overlap. Two zero radii also end here.
    if (reach <= 0.0f || distance >= reach) return;
    if (distance > 0.0f) {
        dx /= distance;
        dz /= distance;
    } else {
        dx = 1.0f;  // on the same spot: apart along x
        dz = 0.0f;
    }
    // Each side takes half of the overlap whatever its weight: with reach 100 and distance 70,
    // both move 15 in opposite directions.
    const float half = (reach - distance) * 0.5f;
    AddCollisionPush(dx * half, dz * half);
    otherModel->AddCollisionPush(-dx * half, -dz * half);
}
