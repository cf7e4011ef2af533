/*
 * Launches bullets, carries them through their flight and takes them down again. FireBullet and
 * LaunchSubBullet prepare a pooled bullet, and InitBullet places it by its launch row and starts
 * the command program of its record; Update then steps that program and moves what the bullet
 * carries. Effects, models, traces, blood drops and hit records come from shared pools and sit in
 * the bullet's own lists until they are detached or Stop returns them. Bullets fired by a
 * character enter the active list, while sub-bullets hang on their parent, which stops and returns
 * them.
 */
#include "Bullet.h"

#include <cmath>
#include <cstring>

#include "AcnData.h"
#include "ActionEffect.h"
#include "AttackHit.h"
#include "BloodStains.h"
#include "BulletCommand.h"
#include "EntityKinds.h"
#include "ScreenEffects.h"
#include "SoundRequest.h"
#include "TAcrPhysics.h"
#include "TAtMdl.h"
#include "win32/Win32Crt.h"

CBullet::CBullet() {
    m_hitBlock.m_bullet = this;
    m_effectList.Init();
    m_bloodDropList.Init();
    m_modelList.Init();
    m_hitRecords.Init();
    m_traceList.Init();
}

// The square and the sound must be let go before the fields are overwritten: once m_attachSquare
// is -1, EndBulletAttachSquare no longer ends the ground effect.
void CBullet::Clear() {
    CHierarchyObject::Clear();
    // Cleared while it still flew (the stage's pool reset): nothing it
    // started may outlive it.
    LetGoOfSquareAndSound();
    // From the record to the end of the wobble state.
    m_record = nullptr;
    m_launchRow = nullptr;
    m_homingTarget.Set(nullptr);
    m_homingHash = 0;
    m_sharedHitRecords = nullptr;
    m_commandCount = 0;
    m_programCounter = 0;
    m_commandRow = nullptr;
    m_followTarget.Set(nullptr);
    m_remaining = 0.0f;
    m_wobble = CBulletWobble{};
    m_launchKind = 0;
    m_launcher = nullptr;
    m_target = nullptr;
    m_owner = nullptr;
    m_shooterFlags = 0;
    m_soundSlot = -1;
    m_attachSquare = -1;
}

// The name hash is taken together with the handle, so that Update can tell when the handle leads
// to an actor of another name. A null target gives hash 0.
void CBullet::SetHomingTarget(TAcrCoreChara* chara) {
    m_homingTarget.Set(chara);
    m_homingHash = chara != nullptr ? chara->GetNameHash() : 0;
}

namespace {

// Only unlinks the objects and gives nothing back to a free list; ReturnBulletList does that.
void EmptyBulletList(CPoolList& list) {
    while (list.m_head != nullptr) list.Remove(list.m_head->m_object);
    list.m_cursor = nullptr;
}

// Every object of the list, stopped when it is a hierarchy object, back in
// its free list.
void ReturnBulletList(CPoolList& list, CPoolList& free, bool stop) {
    // Remove takes the head out, so the head is read anew on each pass, and the object pointer is
    // saved before its link goes.
    while (list.m_head != nullptr) {
        void* object = list.m_head->m_object;
        // Holds only for lists of hierarchy objects. Hit records and blood drop slots are plain
        // data, and Stop passes false for them.
        if (stop) static_cast<CHierarchyObject*>(object)->Stop();
        list.Remove(object);
        free.Add(object);
    }
    list.m_cursor = nullptr;
}

void UpdateBulletList(CPoolList& list, float dt, const float matrix[16]) {
    for (CPoolLink* link = list.m_head; link != nullptr; link = link->m_next)
        static_cast<CHierarchyObject*>(link->m_object)->Update(dt, matrix);
}

}  // namespace

// PrepareBullet runs this on a bullet just taken from the pool, before the lists get their
// storages. Attachments still listed are dropped, not returned, so a bullet in flight needs Stop
// first.
void CBullet::Reset() {
    CHierarchyObject::Reset();
    EmptyBulletList(m_effectList);
    EmptyBulletList(m_bloodDropList);
    EmptyBulletList(m_modelList);
    EmptyBulletList(m_hitRecords);
    EmptyBulletList(m_traceList);
    Clear();
}

void CBullet::Update(float dt, const float*) {
    if (!IsAlive()) return;
    if (m_homingHash != 0 || (!m_homingTarget.IsEmpty() && m_homingTarget.Get() != nullptr)) {
        // A target that left, died or whose name went to another actor is
        // dropped; the motions then fly straight on.
        const TAcrCoreChara* homing = m_homingTarget.Get();
        if (homing == nullptr || homing->GetNameHash() != m_homingHash || homing->IsDead()) {
            m_homingTarget.Set(nullptr);
            m_homingHash = 0;
        }
    }
    // The result is acted on only after the carried attachments have had their step for this
    // frame.
    const bool done = StepBulletProgram(this, dt);
    // Most bullets carry nothing: one test, and the attachments' steps out of line.
    if (m_carrying != 0 || m_attachSquare >= 0 || m_soundSlot >= 0) UpdateCarried(dt);
    if (done) AdvanceBullet(this, m_launchKind, m_launcher, m_target, m_owner);
    // The program may have ended in the step or in the advance; Stop then gives back whatever the
    // bullet still carries.
    if (!IsAlive()) Stop();
}

// Moves the attachments with the bullet. Effects and models follow GetMatrix2, traces a matrix
// composed with the spin angle, and the ground square plain GetMatrix; blood drops are not moved,
// only checked for their end.
void CBullet::UpdateCarried(float dt) {
    float matrix[16];
    if (m_effectList.m_head != nullptr || m_modelList.m_head != nullptr) {
        GetMatrix2(matrix, nullptr);
        UpdateBulletList(m_effectList, dt, matrix);
        UpdateBulletList(m_modelList, dt, matrix);
    }
    if (m_traceList.m_head != nullptr) {
        float turned[16];
        ComposeMatrix(turned, nullptr, m_spinAngle);
        UpdateBulletList(m_traceList, dt, turned);
    }
    if (m_attachSquare >= 0) {
        GetMatrix(matrix, nullptr);
        MoveBulletAttachSquare(this, matrix);
    }
    if (m_bloodDropList.m_head != nullptr) {
        CBulletPools& pools = GetBulletPools();
        for (CPoolLink* link = m_bloodDropList.m_head; link != nullptr;) {
            // Read before Remove, which takes the current link out of the list.
            CPoolLink* next = link->m_next;
            auto* slot = static_cast<int32_t*>(link->m_object);
            // The slot holds the stain's id, written by AttachBulletBloodDrop; once that stain is
            // no longer active the slot can serve another bullet.
            if (!vor::zodiv::IsBloodStainActive(*slot)) {
                m_bloodDropList.Remove(slot);
                pools.m_freeBloodDrops.Add(slot);
            }
            link = next;
        }
    }
    if (m_soundSlot >= 0) UpdateSound3D(m_soundSlot, m_position, m_direction, nullptr);
    // Worked out after finished drops have left, so a bullet whose last attachment ended goes back
    // to the short path in Update. The square and the sound are left out because Update tests
    // their slots itself.
    m_carrying = m_effectList.m_head != nullptr || m_modelList.m_head != nullptr || m_traceList.m_head != nullptr ||
                 m_bloodDropList.m_head != nullptr;
}

// Gives back all the bullet holds and ends its program. The bullet itself stays in the list that
// holds it; only its sub-bullets are moved to the free list here.
void CBullet::Stop() {
    CBulletPools& pools = GetBulletPools();
    ReturnBulletList(m_effectList, pools.m_freeEffects, true);
    ReturnBulletList(m_hitRecords, pools.m_freeHitRecords, false);
    ReturnBulletList(m_traceList, pools.m_freeTraces, true);
    ReturnBulletList(m_modelList, pools.m_freeModels, true);
    ReturnBulletList(m_bloodDropList, pools.m_freeBloodDrops, false);  // the drops fall on
    while (m_children.m_head != nullptr) {
        auto* child = static_cast<CBullet*>(m_children.m_head->m_object);
        // Stopping the child first empties its own lists and, through the same loop, its
        // sub-bullets, so a whole tree is returned from the leaves up.
        child->Stop();
        m_children.Remove(child);
        pools.m_freeBullets.Add(child);
    }
    m_children.m_cursor = nullptr;
    ClearAttackEntries(&m_hitBlock);
    // Must come before LetGoOfSquareAndSound, which sets the slot to -1 and would leave the sound
    // playing.
    if (m_soundSlot >= 0) StopSoundSlot(m_soundSlot);
    LetGoOfSquareAndSound();
    // Puts the program past its last command, so no further command is due.
    m_programCounter = m_commandCount;
}

// Stop and Clear both call this, often one after the other. The second call finds the square at -1
// and leaves alone a ground effect that another bullet may have started since.
void CBullet::LetGoOfSquareAndSound() {
    // Only one whip ground effect runs at a time: left behind, it would stay
    // drawn and probing, and every later whip would be refused its own.
    if (m_attachSquare >= 0) EndBulletAttachSquare(this);
    // A request not yet played would write its slot into this bullet after
    // the pool handed it to another.
    ForgetSlotOut(&m_soundSlot);
    m_soundSlot = -1;
}

void GetBulletPosition(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_position[i];
}

void GetBulletDirection(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_direction[i];
}

// The inherited factors, multiplied by launch cells 10 to 12 when cell 18 is set. With a factor of
// 2 and a cell of 1.5 the result is 3; with cell 18 at 0, or without a launch row, it stays 2.
void GetBulletScale(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_scaleFactors[i];
    const uint8_t* row = bullet->m_launchRow;
    if (row == nullptr || AcnCellInt(row, 18) == 0) return;
    for (int32_t i = 0; i < 3; ++i) out[i] *= AcnCellFloat(row, 10 + i);
}

void GetBulletAxes(const CBullet* bullet, float out[9]) {
    // The rotation of the bullet's matrix as it is drawn (basis, spins and
    // extra rotations included), without its scale.
    float matrix[16];
    bullet->GetMatrix2(matrix, nullptr);
    for (int32_t j = 0; j < 3; ++j) {
        const float* column = matrix + 4 * j;
        const float length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
        // A column of zero length gives a zero axis instead of a division by zero.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        for (int32_t i = 0; i < 3; ++i) out[3 * j + i] = column[i] * inverse;
    }
}

// The same cell is the key by which LaunchSubBullet finds the bullet's record; 0 stands for a
// bullet without a launch row.
int32_t GetBulletLaunchValue(const CBullet* bullet) {
    return bullet->m_launchRow != nullptr ? AcnCellInt(bullet->m_launchRow, 1) : 0;
}

// Looks up what a hit does to the bullet: cell 26 of the current command picks a row of type 49,
// and that row's cell 0 the reaction. 1 stops the bullet, 2 moves the program on after any hit, 5
// only after a hit on the followed target; other values let it fly on.
void OnBulletHit(CBullet* bullet, const CBulletHitBlock*, TAcrCoreChara* struck) {
    if (bullet == nullptr || !bullet->IsAlive() || bullet->m_commandRow == nullptr) return;
    const uint8_t* reaction = AcnFindRecordRow(bullet->m_record, 49, AcnCellInt(bullet->m_commandRow, 26));
    if (reaction == nullptr) return;
    switch (AcnCellInt(reaction, 0)) {
    case 1:
        bullet->Stop();
        return;
    case 2:
        break;
    case 5:
        // The null test is needed because an empty follow target also gives null and would count
        // as a match.
        if (struck == nullptr || struck != bullet->m_followTarget.Get()) return;
        break;
    default:
        return;
    }
    AdvanceBullet(bullet, bullet->m_launchKind, bullet->m_launcher, bullet->m_target, bullet->m_owner);
    // An ended program leaves no attack behind, even on a sub-bullet that
    // waits for its parent to return it.
    if (!bullet->IsAlive()) bullet->Stop();
}

// A negative result means the effect was refused; the strike, move and end functions then do
// nothing for this bullet.
void StartBulletAttachSquare(CBullet* bullet, const float matrix[16]) {
    bullet->m_attachSquare = vor::zodiv::CreateAttachSquare(matrix);
}

// The ground effect is one for all whips: a bullet refused it touches only its
// own, never the one another whip holds or left fading.
void StrikeBulletAttachSquare(CBullet* bullet) {
    if (bullet->m_attachSquare >= 0) vor::zodiv::StrikeAttachSquare();
}

// The index becomes -1 in either case, so ending twice is harmless.
void EndBulletAttachSquare(CBullet* bullet) {
    if (bullet->m_attachSquare >= 0) vor::zodiv::EndAttachSquare();
    bullet->m_attachSquare = -1;
}

void MoveBulletAttachSquare(CBullet* bullet, const float matrix[16]) {
    if (bullet->m_attachSquare >= 0) vor::zodiv::MoveAttachSquare(matrix);
}

// --- placement ------------------------------------------------------------------------

namespace {

// Turned by the character's rotation and added to its point in placement mode 6.
constexpr float kBulletMode6Offset[3] = {0.0f, 1100.0f, -150.0f};

// Where a launch row keeps its bone, offset, rotation and scale.
struct BulletLaunchLayout {
    int32_t m_bone;  // -1: no bone
    int32_t m_offset;
    int32_t m_rotation;
    int32_t m_scale;
};

// Each number is the first cell of its group. Types 41, 94 and 95 thus keep the offset in cells 4
// to 6, the rotation in 7 to 9 and the scale in 10 to 12. Another type gets -1 throughout, which
// makes ReadLaunchCells use its fallback.
BulletLaunchLayout LaunchLayoutOf(const uint8_t* row) {
    switch (AcnRowType(row)) {
    case 41:
    case 94:
    case 95: return {3, 4, 7, 10};
    case 42: return {1, 2, 5, 8};
    default: return {-1, -1, -1, -1};
    }
}

// The fallback has to suit the use: 0 for offsets and rotations, 1 for scales, so that a row
// without these cells changes nothing.
void ReadLaunchCells(const uint8_t* row, int32_t first, float fallback, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = first >= 0 ? AcnCellFloat(row, first + i) : fallback;
}

// The angles whose EulerToMatrix gives these axes, taken through the
// rotation's quaternion; a NaN angle is 0.
void AnglesOfAxes(const float axes[9], float out[3]) {
    // The quaternion of the rotation whose columns are the axis images.
    const Vectormath::Aos::Matrix4 rotation(Vectormath::Aos::Vector4(axes[0], axes[1], axes[2], 0.0f),
                                            Vectormath::Aos::Vector4(axes[3], axes[4], axes[5], 0.0f),
                                            Vectormath::Aos::Vector4(axes[6], axes[7], axes[8], 0.0f),
                                            Vectormath::Aos::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    float q[4];  // x, y, z, w
    MatrixToQuaternion(q, rotation);
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    float sinY = 2.0f * (w * y - z * x);
    // Rounding can carry the sine just past 1, as for a quarter turn about y, where w and y are
    // both about 0.7071; asin would then give NaN.
    sinY = sinY > 1.0f ? 1.0f : sinY < -1.0f ? -1.0f : sinY;
    out[0] = std::atan2(2.0f * (w * x + y * z), 1.0f - 2.0f * (x * x + y * y));
    out[1] = std::asin(sinY);
    out[2] = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (y * y + z * z));
    for (int32_t i = 0; i < 3; ++i)
        if (std::isnan(out[i])) out[i] = 0.0f;
}

// The direction is the z axis turned by m_orientation, so this must run again after each change of
// the orientation. The fourth component is 0 because a direction takes no translation.
void SetDirectionFromOrientation(CBullet* bullet) {
    const float forward[3] = {0.0f, 0.0f, 1.0f};
    TurnByAngles(bullet->m_orientation, forward, bullet->m_direction);
    bullet->m_direction[3] = 0.0f;
}

// Places the bullet relative to a column-major frame whose translation is in elements 12 to 14.
// With a z column of (1, 0, 0) and a translation of (5, 0, 0), an offset of (0, 0, 10) gives the
// position (15, 0, 0).
void PlaceInFrame(CBullet* bullet, const float frame[16], const float offset[3], const float rotation[3]) {
    for (int32_t i = 0; i < 3; ++i)
        bullet->m_position[i] = frame[i] * offset[0] + frame[4 + i] * offset[1] + frame[8 + i] * offset[2] + frame[12 + i];
    float axes[9];
    for (int32_t j = 0; j < 3; ++j) {
        const float* column = frame + 4 * j;
        const float length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
        // The axes are brought to unit length so that a scaled frame stretches the offset above
        // but does not distort the orientation.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        for (int32_t i = 0; i < 3; ++i) axes[3 * j + i] = column[i] * inverse;
    }
    float row[9], combined[9];
    EulerToMatrix(rotation[0], rotation[1], rotation[2], row);
    // The row's rotation first, then the frame's.
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i)
            combined[3 * j + i] = axes[i] * row[3 * j] + axes[3 + i] * row[3 * j + 1] + axes[6 + i] * row[3 * j + 2];
    AnglesOfAxes(combined, bullet->m_orientation);
    SetDirectionFromOrientation(bullet);
}

// Prefers the bone's matrix and falls back to the character's world matrix when no bone is named
// or found. On false the output is not written. The character must not be null.
bool CharaFrame(const TAcrCoreChara* chara, const char* bone, float out[16]) {
    Vectormath::Aos::Matrix4 matrix;
    if (bone != nullptr && chara->GetBoneMatrix(bone, &matrix)) {
        std::memcpy(out, matrix.m_elements, sizeof(float) * 16);
        return true;
    }
    if (!chara->GetWorldMatrix(&matrix)) return false;
    std::memcpy(out, matrix.m_elements, sizeof(float) * 16);
    return true;
}

// The hit groups a bullet of the owner homes in on: its rows 85 (cell 0 the
// group) of its second Param record.
uint32_t HomingGroupMask(const TAcrCoreChara* owner) {
    const uint8_t* record = owner != nullptr ? owner->GetParamRecord2() : nullptr;
    uint32_t mask = 0;
    const int32_t rows = AcnCountRecordRows(record, HIT_ROW_TARGET_GROUP);
    // Each row sets one bit, so a group of 3 adds 8 to the mask. The & 31 keeps the shift within
    // the 32 bits; a shift by 32 or more would be undefined.
    for (int32_t r = 0; r < rows; ++r) mask |= 1u << (AcnCellInt(AcnFindRecordRow(record, HIT_ROW_TARGET_GROUP, r), 0) & 31);
    return mask;
}

// Sets the whole starting pose from the launch row: the scale first, then the homing target, then
// position and orientation by the mode in cell 2, and last a random shift on the ground plane.
void PlaceBullet(CBullet* b, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner,
                 const uint8_t* row, float angle) {
    for (int32_t i = 0; i < 3; ++i) {
        b->m_reference[i] = 0.0f;
        b->m_spin[i] = 0.0f;
        // A pooled bullet keeps nothing of its last flight's extra turns.
        b->m_rotationB[i] = 0.0f;
        b->m_rotationC[i] = 0.0f;
        b->m_scaleFactors[i] = 1.0f;
    }
    b->m_rotationC[3] = 0.0f;
    b->m_spinAngle = 0.0f;
    // A sub-bullet starts with the scale its parent has reached, including the parent's launch
    // cells, so scales multiply down the tree.
    if (kind == BULLET_LAUNCHED_BY_BULLET && launcher != nullptr) {
        float inherited[3];
        GetBulletScale(static_cast<const CBullet*>(launcher), inherited);
        for (int32_t i = 0; i < 3; ++i) b->m_scaleFactors[i] = inherited[i];
    }
    const BulletLaunchLayout layout = LaunchLayoutOf(row);
    float offset[3], rotation[3];
    ReadLaunchCells(row, layout.m_offset, 0.0f, offset);
    ReadLaunchCells(row, layout.m_rotation, 0.0f, rotation);
    ReadLaunchCells(row, layout.m_scale, 1.0f, b->m_scale);
    char boneName[32] = {};
    const char* bone = nullptr;
    // A cell of 0 means no bone is named; its text is read only when there is one.
    if (layout.m_bone >= 0 && AcnCellInt(row, layout.m_bone) != 0) {
        AcnCellText(row, layout.m_bone, boneName);
        bone = boneName;
    }

    const int32_t type = AcnRowType(row);
    // Cell 13 turns homing on. A target given by the caller is taken as it is and the volley's
    // shared records are dropped; otherwise a search within the radius in cell 14 picks one, using
    // the hit records to spread the bullets of a volley over several targets.
    if ((type == 41 || type == 94 || type == 95) && AcnCellInt(row, 13) != 0) {
        if (target != nullptr) {
            b->SetHomingTarget(target);
            b->m_sharedHitRecords = nullptr;
        } else {
            b->SetHomingTarget(SearchBulletTarget(b->GetHitRecordList(), owner, AcnCellFloat(row, 14),
                                                  HomingGroupMask(owner)));
        }
    }

    int32_t mode = AcnCellInt(row, 2);
    // Mode 2 starts from the target and the other character modes from the owner. Without that
    // character the mode becomes 0, which reads offset and rotation as world values; the cases
    // below can then use the reference without a null test.
    if (mode == 2 && target == nullptr) mode = 0;
    const TAcrCoreChara* reference = mode == 2 ? target : owner;
    if ((mode == 4 || mode == 6 || mode == 7) && reference == nullptr) mode = 0;
    float frame[16];
    switch (mode) {
    case 1: {
        bool framed = false;
        // What the launcher points to depends on the kind, so the kind must be tested before
        // either cast.
        if (kind == BULLET_LAUNCHED_BY_BULLET && launcher != nullptr) {
            static_cast<const CBullet*>(launcher)->GetMatrix(frame, nullptr);
            framed = true;
        } else if (kind == BULLET_LAUNCHED_BY_ACTOR && launcher != nullptr) {
            framed = CharaFrame(static_cast<const TAcrCoreChara*>(launcher), bone, frame);
        }
        // Without a frame, mode 1 falls through to the world placement below.
        if (framed) {
            PlaceInFrame(b, frame, offset, rotation);
            break;
        }
        [[fallthrough]];
    }
    default:
        for (int32_t i = 0; i < 3; ++i) {
            b->m_position[i] = offset[i];
            b->m_orientation[i] = rotation[i];
        }
        SetDirectionFromOrientation(b);
        break;
    case 2:
    case 4:
    case 6:
    case 7: {
        const float* turn = BulletCharaRotation(reference);
        // Angles are added to the character's rotation, and the sum about x then changes sign: a
        // turn of 0.2 and a row value of 0.1 end as -0.3. Only mode 7 adds the caller's angle,
        // about y.
        for (int32_t i = 0; i < 3; ++i) b->m_orientation[i] = turn[i] + rotation[i];
        b->m_orientation[0] = -b->m_orientation[0];
        if (mode == 7) b->m_orientation[1] += angle;
        float base[3];
        if (mode == 6) {
            // In mode 6 the row's bone only serves as a switch: the point read is the one named
            // "offset", and the row's own offset cells are not used. Without a bone the bullet
            // starts at the character's world position.
            if (bone != nullptr && GetBulletCharaPoint(reference, "offset", base)) {
                float raised[3];
                TurnByAngles(turn, kBulletMode6Offset, raised);
                for (int32_t i = 0; i < 3; ++i) b->m_position[i] = base[i] + raised[i];
            } else {
                GetBulletCharaPoint(reference, nullptr, b->m_position);
            }
        } else {
            GetBulletCharaPoint(reference, bone, base);
            float turned[3];
            // Uses the final orientation, with x negated and the angle of mode 7 added, so the
            // offset swings round with the bullet's direction.
            TurnByAngles(b->m_orientation, offset, turned);
            for (int32_t i = 0; i < 3; ++i) b->m_position[i] = base[i] + turned[i];
        }
        SetDirectionFromOrientation(b);
        break;
    }
    }

    const int32_t nearest = AcnCellInt(row, 16), farthest = AcnCellInt(row, 17);
    // Both bounds must be set for the shift to happen. With 100 and 300 the span is 200 and the
    // distance lies between 100 and 299, as the far bound itself is not reached.
    if (nearest != 0 && farthest != 0) {
        // A spread of nothing (equal or crossed bounds) stays at the nearest;
        // bounds at the ends of the 32-bit range neither overflow.
        const int64_t span = int64_t{farthest} - nearest;
        const int64_t distance = nearest + (span > 0 ? (platform::win32::rand() >> 8) % span : 0);
        const float x = static_cast<float>((platform::win32::rand() >> 8) % 360 - 180 + 1);
        const float z = static_cast<float>((platform::win32::rand() >> 8) % 360 - 180 + 1);
        // x and z only give a direction. Dividing by their length makes the shift exactly the
        // chosen distance, and if both are 0 the bullet stays where it is. The height is not
        // changed.
        const float length = std::sqrt(x * x + z * z);
        if (length > 0.0f) {
            b->m_position[0] += x / length * static_cast<float>(distance);
            b->m_position[2] += z / length * static_cast<float>(distance);
        }
    }
    // Taken last, so that the start includes the random shift.
    for (int32_t i = 0; i < 3; ++i) b->m_startPosition[i] = b->m_position[i];
}

// Null when the pool has no bullet to give. Reset has to come before the storages are given, since
// it empties the lists; InitBullet then takes the bullet off the free list.
CBullet* PrepareBullet() {
    CBullet* bullet = TakeBullet();
    if (bullet == nullptr) return nullptr;
    bullet->Reset();
    GiveBulletListStorages(bullet);
    return bullet;
}

// Finds only bullets entered by FireBullet; a sub-bullet is not in this list. The pointer is
// compared and not followed.
bool IsInActiveList(const CBullet* bullet) {
    for (const CPoolLink* link = GetBulletPools().m_activeBullets.m_head; link != nullptr; link = link->m_next)
        if (link->m_object == bullet) return true;
    return false;
}

// Passes the new target and owner down to every sub-bullet. Below the top, the launcher is the
// parent bullet, so the kind changes to match it.
void RebindBulletTree(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner) {
    bullet->m_launchKind = kind;
    bullet->m_launcher = launcher;
    bullet->m_target = target;
    bullet->m_owner = owner;
    for (CPoolLink* link = bullet->m_children.m_head; link != nullptr; link = link->m_next)
        RebindBulletTree(static_cast<CBullet*>(link->m_object), BULLET_LAUNCHED_BY_BULLET, bullet, target, owner);
}

// Stops and returns every attachment of the list started by that row.
template <typename T>
void DetachByRow(CPoolList& list, CPoolList& free, const uint8_t* row) {
    for (CPoolLink* link = list.m_head; link != nullptr;) {
        CPoolLink* next = link->m_next;
        auto* object = static_cast<T*>(link->m_object);
        // Rows are compared by address, so the caller must pass the very row the attachment was
        // started with; two rows of equal content are different here.
        if (object->GetRow() == row) {
            object->Stop();
            list.Remove(object);
            free.Add(object);
        }
        link = next;
    }
}

}  // namespace

// Moves a launched bullet into a new frame using its launch row again. Unlike PlaceBullet it
// leaves spins, inherited factors and the start position alone, and adds no random shift.
void PlaceBulletInFrame(CBullet* bullet, const float frame[16]) {
    if (bullet == nullptr || frame == nullptr) return;
    const uint8_t* row = bullet->m_launchRow;
    const BulletLaunchLayout layout = LaunchLayoutOf(row);
    float offset[3], rotation[3];
    ReadLaunchCells(row, layout.m_offset, 0.0f, offset);
    ReadLaunchCells(row, layout.m_rotation, 0.0f, rotation);
    ReadLaunchCells(row, layout.m_scale, 1.0f, bullet->m_scale);
    PlaceInFrame(bullet, frame, offset, rotation);
}

// An empty name counts as no bone, and a bone that is not found falls back to the world position,
// so true does not prove that the bone exists. For a null character the point is zero.
bool GetBulletCharaPoint(const TAcrCoreChara* chara, const char* bone, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (chara == nullptr) return false;
    float point[4];
    if (bone != nullptr && bone[0] != '\0' && chara->GetBonePoint(bone, point)) {
        for (int32_t i = 0; i < 3; ++i) out[i] = point[i];
        return true;
    }
    return chara->GetWorldPosition(out);
}

// --- targets ----------------------------------------------------------------------------

bool CountTarget(CPoolList* records, TAcrCoreChara* target, int32_t* limit) {
    // Finds the highest count in the records and whether all counts are equal. If they are, the
    // pass goes one higher, because every recorded target has had its turn: counts of 1 and 1 give
    // pass 2, while 2 and 1 also give 2.
    int32_t pass = 0;
    bool equal = true, first = true;
    CBulletHitRecord* found = nullptr;
    for (CPoolLink* link = records != nullptr ? records->m_head : nullptr; link != nullptr; link = link->m_next) {
        auto* record = static_cast<CBulletHitRecord*>(link->m_object);
        if (!first && record->m_count != pass) equal = false;
        if (first || record->m_count > pass) pass = record->m_count;
        first = false;
        if (record->m_target == target && found == nullptr) found = record;
    }
    if (equal) ++pass;  // an empty list gives 1
    if (found != nullptr) {
        // A refusal hands the pass back through the limit for a second try. With both counts at 1,
        // limit 0 is refused and becomes 2; asked again with 2, the target is accepted and its
        // count rises to 2. Next time the other target, still at 1, gets its turn.
        if (found->m_count >= *limit) {
            *limit = pass;
            return false;
        }
        ++found->m_count;
        return true;
    }
    // A target without a record is accepted whatever the limit. Without a record list it is
    // accepted but not counted.
    CBulletHitRecord* record = records != nullptr ? TakeHitRecord() : nullptr;
    if (record != nullptr) {
        // A full pool still accepts the target, only unrecorded.
        GetBulletPools().m_freeHitRecords.Remove(record);
        *record = CBulletHitRecord{target, 1};
        records->Add(record);
    }
    return true;
}

// Returns the first acceptable living character in group order, not the nearest one. Null when the
// owner has no position, the mask is empty or nobody is within the radius.
TAcrCoreChara* SearchBulletTarget(CPoolList* records, const TAcrCoreChara* owner, float radius, uint32_t groupMask) {
    float centre[3];
    if (!GetBulletCharaPoint(owner, nullptr, centre) || groupMask == 0) return nullptr;
    // Distances are compared as squares, which saves the root; a character exactly at the radius
    // is out of reach.
    const float reach = radius * radius;
    int32_t largestPass = 0;
    for (int32_t round = 0; round < 2; ++round) {
        for (int32_t group = 0; group < HIT_GROUPS; ++group) {
            if ((groupMask & (1u << group)) == 0) continue;
            TAcrEntity* listed[HIT_TABLES];
            const int32_t count = ListEntitiesInGroup(group, listed, HIT_TABLES);
            for (int32_t e = 0; e < count; ++e) {
                if (!listed[e]->IsChara()) continue;
                auto* chara = static_cast<TAcrCoreChara*>(listed[e]);
                float at[3];
                if (chara->IsDead() || !chara->GetWorldPosition(at)) continue;
                const float dx = at[0] - centre[0], dy = at[1] - centre[1], dz = at[2] - centre[2];
                if (dx * dx + dy * dy + dz * dz >= reach) continue;
                // First round: only targets not chosen yet in the volley;
                // second: those chosen less often than the most.
                int32_t limit = round == 0 ? 0 : largestPass;
                // This call also counts the target when it accepts it, so it must come after the
                // other tests and the result must be used.
                if (CountTarget(records, chara, &limit)) return chara;
                if (round == 0 && limit > largestPass) largestPass = limit;
            }
        }
    }
    return nullptr;
}

// --- launching ----------------------------------------------------------------------------

bool InitBullet(CBullet* bullet, int32_t kind, void* launcher, TAcrCoreChara* target, TAcrCoreChara* owner,
                const uint8_t* record, const uint8_t* launchRow, float angle) {
    // Checked before the bullet is touched, so a refused launch leaves it on the free list.
    if (bullet == nullptr || record == nullptr || launchRow == nullptr) return false;
    bullet->m_record = record;
    bullet->m_launchRow = launchRow;
    // Must precede PlaceBullet, which searches with the hit records and clears this pointer when
    // it homes on a given target; set later, it would undo that.
    if (kind == BULLET_LAUNCHED_BY_BULLET && launcher != nullptr)
        bullet->m_sharedHitRecords = static_cast<CBullet*>(launcher)->GetHitRecordList();
    PlaceBullet(bullet, kind, launcher, target, owner, launchRow, angle);
    // The count must be known before the program starts.
    bullet->m_commandCount = AcnCountRecordRows(record, 43);
    GetBulletPools().m_freeBullets.Remove(bullet);
    // Takes the launch context as arguments, because the bullet's own fields for it are filled
    // only below.
    StartBulletProgram(bullet, kind, launcher, target, owner);
    bullet->m_owner = owner;
    bullet->m_launchKind = kind;
    bullet->m_launcher = launcher;
    bullet->m_target = target;
    return true;
}

// The character is both launcher and owner. Only a bullet that was fully set up enters the active
// list.
CBullet* FireBullet(TAcrCoreChara* chara, TAcrCoreChara* target, const uint8_t* record, const uint8_t* launchRow,
                    float angle) {
    if (record == nullptr || launchRow == nullptr) return nullptr;
    CBullet* bullet = PrepareBullet();
    if (bullet == nullptr || !InitBullet(bullet, BULLET_LAUNCHED_BY_ACTOR, chara, target, chara, record, launchRow, angle))
        return nullptr;
    GetBulletPools().m_activeBullets.Add(bullet);
    return bullet;
}

// The record comes from the owner's data by the key in the launch row, so an owner is required
// here, unlike in FireBullet. The child shares the parent's hit records and takes over its shooter
// flags.
CBullet* LaunchSubBullet(CBullet* parent, const uint8_t* launchRow, TAcrCoreChara* target, TAcrCoreChara* owner) {
    if (parent == nullptr || launchRow == nullptr || owner == nullptr) return nullptr;
    const uint8_t* record = owner->FindBulletRecordByKey(AcnCellInt(launchRow, 1));
    if (record == nullptr) return nullptr;
    CBullet* child = PrepareBullet();
    if (child == nullptr || !InitBullet(child, BULLET_LAUNCHED_BY_BULLET, parent, target, owner, record, launchRow, 0.0f))
        return nullptr;
    *child->GetShooterFlags() = *parent->GetShooterFlags();
    // This link is what lets the parent's Stop end the child and return it to the pool.
    parent->AddChild(child);
    return child;
}

// --- after the launch -------------------------------------------------------------------------

bool IsBulletActive(const CBullet* bullet) {
    return bullet != nullptr && bullet->IsAlive() && IsInActiveList(bullet);
}

// Does not ask whether the bullet is alive, so one whose program has ended but which is still
// listed is stopped too. It stays in the active list.
void StopBullet(CBullet* bullet) {
    if (bullet != nullptr && IsInActiveList(bullet)) bullet->Stop();
}

// The character becomes launcher and owner of the bullet, and owner of all bullets below it.
void RebindBullet(CBullet* bullet, TAcrCoreChara* chara, TAcrCoreChara* target) {
    if (!IsBulletActive(bullet)) return;
    RebindBulletTree(bullet, BULLET_LAUNCHED_BY_ACTOR, chara, target, chara);
}

// True while the current command is 4, 29 or 31, or is 1 with exactly 0 in cell 11.
// AdvanceWaitingBullet moves the program on only in these cases.
bool IsBulletWaitingOpen(const CBullet* bullet) {
    const uint8_t* row = bullet != nullptr && bullet->IsAlive() ? bullet->m_commandRow : nullptr;
    if (row == nullptr) return false;
    switch (AcnCellInt(row, 0)) {
    case 1: return AcnCellFloat(row, 11) == 0.0f;
    case 4:
    case 29:
    case 31: return true;
    default: return false;
    }
}

void AdvanceWaitingBullet(CBullet* bullet, TAcrCoreChara* chara) {
    if (!IsBulletActive(bullet) || !IsBulletWaitingOpen(bullet)) return;
    AdvanceBullet(bullet, BULLET_LAUNCHED_BY_ACTOR, chara, bullet->m_target, chara);
}

// --- attachments ------------------------------------------------------------------------------

bool AttachBulletEffect(CBullet* bullet, const uint8_t* effectRow) {
    CActionEffect* effect = bullet != nullptr && effectRow != nullptr ? TakeActionEffect() : nullptr;
    if (effect == nullptr) return false;
    float matrix[16];
    bullet->GetMatrix2(matrix, nullptr);
    // The effect leaves the free list only after a successful start; a failed one returns before
    // either list is changed.
    if (!effect->Start(effectRow, matrix, bullet->m_owner)) return false;
    GetBulletPools().m_freeEffects.Remove(effect);
    bullet->Effects().Add(effect);
    return true;
}

void DetachBulletEffects(CBullet* bullet, const uint8_t* effectRow) {
    if (bullet != nullptr) DetachByRow<CActionEffect>(bullet->Effects(), GetBulletPools().m_freeEffects, effectRow);
}

// Works like AttachBulletEffect, but the owner comes from the caller instead of the bullet's
// m_owner.
bool AttachBulletModel(CBullet* bullet, const uint8_t* modelRow, TAcrCoreChara* owner) {
    CActionModelEffect* model = bullet != nullptr && modelRow != nullptr ? TakeActionModelEffect() : nullptr;
    if (model == nullptr) return false;
    float matrix[16];
    bullet->GetMatrix2(matrix, nullptr);
    if (!model->Start(modelRow, matrix, owner)) return false;
    GetBulletPools().m_freeModels.Remove(model);
    bullet->Models().Add(model);
    return true;
}

void DetachBulletModels(CBullet* bullet, const uint8_t* modelRow) {
    if (bullet != nullptr) DetachByRow<CActionModelEffect>(bullet->Models(), GetBulletPools().m_freeModels, modelRow);
}

bool AttachBulletTrace(CBullet* bullet, const uint8_t* traceRow) {
    CActionTrace* trace = bullet != nullptr && traceRow != nullptr ? TakeActionTrace() : nullptr;
    if (trace == nullptr) return false;
    float matrix[16];
    // A trace starts from GetMatrix, where effects and models start from GetMatrix2; UpdateCarried
    // later gives it the matrix with the spin angle.
    bullet->GetMatrix(matrix, nullptr);
    if (!trace->Start(traceRow, matrix)) return false;
    GetBulletPools().m_freeTraces.Remove(trace);
    bullet->Traces().Add(trace);
    return true;
}

void DetachBulletTraces(CBullet* bullet, const uint8_t* traceRow) {
    if (bullet != nullptr) DetachByRow<CActionTrace>(bullet->Traces(), GetBulletPools().m_freeTraces, traceRow);
}

// Takes a slot to remember the id of a drop that is already running; negative ids are refused.
// UpdateCarried frees the slot when the drop ends, and Stop frees it without ending the drop.
bool AttachBulletBloodDrop(CBullet* bullet, int32_t dropId) {
    int32_t* slot = bullet != nullptr && dropId >= 0 ? TakeBloodDropSlot() : nullptr;
    if (slot == nullptr) return false;
    *slot = dropId;
    GetBulletPools().m_freeBloodDrops.Remove(slot);
    bullet->BloodDrops().Add(slot);
    return true;
}

bool EntryBulletAttack(CBullet* bullet, TAcrCoreChara* owner, const uint8_t* attackRow) {
    if (bullet == nullptr || owner == nullptr || attackRow == nullptr) return false;
    // The attack is entered under the bullet's own hit block, which is the key by which Stop and
    // ClearBulletAttacks remove it again.
    return owner->EntryAttack(attackRow, bullet->GetHitBlock(), nullptr);
}

void ClearBulletAttacks(CBullet* bullet) {
    if (bullet != nullptr) ClearAttackEntries(bullet->GetHitBlock());
}
