/*
 * Runs the life of a pooled bullet: keeps its attachments moving with it, reacts to hits, ends it
 * and answers where it is and how large. A bullet lives while its program counter is below its
 * command count, so both Stop and a hit reaction end it by raising the counter to the count.
 * Attachments pass between the bullet's lists and the free lists of the shared pools. Stop hands
 * them back while Reset merely unlinks them, so Stop must come first if the pools are to get the
 * objects again.
 */
#include "Bullet.h"

#include <cmath>

#include "AcnData.h"
#include "ActionEffect.h"
#include "AttackHit.h"
#include "BloodStains.h"
#include "EntityKinds.h"
#include "ScreenEffects.h"
#include "SoundRequest.h"

CBullet::CBullet() {
    // The block points back at the bullet that contains it, so the pointer holds as long as the
    // bullet stays at this address.
    m_hitBlock.m_bullet = this;
    m_effects.Init();
    m_bloodDrops.Init();
    m_models.Init();
    m_hitRecords.Init();
    m_traces.Init();
}

void CBullet::Clear() {
    CHierarchyObject::Clear();
    // From the record to the end of the wobble state.
    m_record = nullptr;
    m_launchRow = nullptr;
    m_homingTarget.Set(nullptr);
    m_homingHash = 0;
    m_sharedHitRecords = nullptr;
    // Count and counter both at 0 make IsAlive false (0 < 0), so a cleared bullet does nothing
    // until a program is set.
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
    // Slot 0 is valid, as the tests for >= 0 show, so "none" has to be -1. The sound itself is not
    // stopped here; Stop does that while the slot is still known.
    m_soundSlot = -1;
    m_attachSquare = -1;
}

void CBullet::SetHomingTarget(TAcrCoreChara* chara) {
    m_homingTarget.Set(chara);
    m_homingHash = chara != nullptr ? chara->GetNameHash() : 0;
}

namespace {

// Unlinks the objects without adding them to a free list. The cursor is dropped too, so that it
// cannot point at a removed link.
void EmptyBulletList(CPoolList& list) {
    while (list.m_head != nullptr) list.Remove(list.m_head->m_object);
    list.m_cursor = nullptr;
}

// Every object of the list, stopped when it is a hierarchy object, back in
// its free list.
void ReturnBulletList(CPoolList& list, CPoolList& free, bool stop) {
    while (list.m_head != nullptr) {
        // The object is read before Remove, since the link that names it leaves the list there.
        void* object = list.m_head->m_object;
        if (stop) static_cast<CHierarchyObject*>(object)->Stop();
        list.Remove(object);
        free.Add(object);
    }
    list.m_cursor = nullptr;
}

void UpdateBulletList(CPoolList& list, float dt, const float matrix[16]) {
    // The next link is read after the object's Update, so that Update must not unlink its own
    // object from this list.
    for (CPoolLink* link = list.m_head; link != nullptr; link = link->m_next)
        static_cast<CHierarchyObject*>(link->m_object)->Update(dt, matrix);
}

}  // namespace

void CBullet::Reset() {
    CHierarchyObject::Reset();
    EmptyBulletList(m_effects);
    EmptyBulletList(m_bloodDrops);
    EmptyBulletList(m_models);
    EmptyBulletList(m_hitRecords);
    EmptyBulletList(m_traces);
    Clear();
}

void CBullet::Update(float dt, const float*) {
    // After a hit reaction has ended the program, the attachments stay where they are until Stop
    // collects them.
    if (!IsAlive()) return;
    m_useBasis = 0;
    // The program's step (its motions and commands) joins here.
    float matrix[16];
    GetMatrix2(matrix, nullptr);
    UpdateBulletList(m_effects, dt, matrix);
    UpdateBulletList(m_models, dt, matrix);
    float turned[16];
    // Trails get their own matrix with the spin angle in it; effects and models above use the one
    // without it.
    ComposeMatrix(turned, nullptr, m_spinAngle);
    UpdateBulletList(m_traces, dt, turned);
    if (m_attachSquare >= 0) {
        GetMatrix(matrix, nullptr);
        MoveBulletAttachSquare(this, matrix);
    }
    CBulletPools& pools = GetBulletPools();
    for (CPoolLink* link = m_bloodDrops.m_head; link != nullptr;) {
        // The next link is saved first because the current one may be removed below.
        CPoolLink* next = link->m_next;
        auto* slot = static_cast<int32_t*>(link->m_object);
        if (!vor::zodiv::IsBloodStainActive(*slot)) {
            m_bloodDrops.Remove(slot);
            pools.m_freeBloodDrops.Add(slot);
        }
        link = next;
    }
    if (m_soundSlot >= 0) UpdateSound3D(m_soundSlot, m_position, m_direction, nullptr);
}

void CBullet::Stop() {
    CBulletPools& pools = GetBulletPools();
    ReturnBulletList(m_effects, pools.m_freeEffects, true);
    ReturnBulletList(m_hitRecords, pools.m_freeHitRecords, false);
    ReturnBulletList(m_traces, pools.m_freeTraces, true);
    ReturnBulletList(m_models, pools.m_freeModels, true);
    ReturnBulletList(m_bloodDrops, pools.m_freeBloodDrops, false);  // the drops fall on
    // Each child is stopped before it goes back to the pool, and its Stop does the same for its
    // own children, so a whole tree of bullets is returned from the leaves up.
    while (m_children.m_head != nullptr) {
        auto* child = static_cast<CBullet*>(m_children.m_head->m_object);
        child->Stop();
        m_children.Remove(child);
        pools.m_freeBullets.Add(child);
    }
    m_children.m_cursor = nullptr;
    // Attack entries are found by the address of the hit block, so they must be cleared before
    // this bullet is used again.
    ClearAttackEntries(&m_hitBlock);
    if (m_soundSlot >= 0) StopSoundSlot(m_soundSlot);
    m_programCounter = m_commandCount;
    m_soundSlot = -1;
}

void GetBulletPosition(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_position[i];
}

void GetBulletDirection(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_direction[i];
}

void GetBulletScale(const CBullet* bullet, float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = bullet->m_scaleFactors[i];
    const uint8_t* row = bullet->m_launchRow;
    // Without a launch row, or with cell 18 at 0, the plain factors stand. Otherwise a factor of 2
    // with 1.5 in cell 10 gives 3 on x.
    if (row == nullptr || AcnCellInt(row, 18) == 0) return;
    for (int32_t i = 0; i < 3; ++i) out[i] *= AcnCellFloat(row, 10 + i);
}

void GetBulletAxes(const CBullet* bullet, float out[9]) {
    const float x = bullet->m_orientation[0], y = bullet->m_orientation[1], z = bullet->m_orientation[2];
    const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    // Rotation about x is applied first, then y, then z. With y at 90 degrees and the others at 0,
    // the last row becomes (1, 0, 0), so forward points along +x.
    const float rows[9] = {cz * cy, sz * cy, -sy,
                           cz * sy * sx - sz * cx, cz * cx + sz * sy * sx, cy * sx,
                           cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx};
    for (int32_t i = 0; i < 9; ++i) out[i] = rows[i];
}

int32_t GetBulletLaunchValue(const CBullet* bullet) {
    return bullet->m_launchRow != nullptr ? AcnCellInt(bullet->m_launchRow, 1) : 0;
}

void OnBulletHit(CBullet* bullet, const CBulletHitBlock*, TAcrCoreChara* struck) {
    if (bullet->m_commandRow == nullptr || bullet->m_record == nullptr) return;
    // Cell 26 of the running command selects the reaction among the rows of type 49; without such
    // a row the hit leaves the program alone.
    const uint8_t* reaction = AcnFindRecordRow(bullet->m_record, 49, AcnCellInt(bullet->m_commandRow, 26));
    if (reaction == nullptr) return;
    switch (AcnCellInt(reaction, 0)) {
    case 1:
        // With 3 commands the counter becomes 3, and 3 < 3 ends the bullet.
        bullet->m_programCounter = bullet->m_commandCount;
        break;
    case 2:
        ++bullet->m_programCounter;
        break;
    case 5:
        if (struck != nullptr && struck == bullet->m_followTarget.Get()) ++bullet->m_programCounter;
        break;
    default:
        break;
    }
}

void StartBulletAttachSquare(CBullet* bullet, const float matrix[16]) {
    bullet->m_attachSquare = vor::zodiv::CreateAttachSquare(matrix);
}

void StrikeBulletAttachSquare(CBullet*) { vor::zodiv::StrikeAttachSquare(); }

void EndBulletAttachSquare(CBullet* bullet) {
    vor::zodiv::EndAttachSquare();
    bullet->m_attachSquare = -1;
}

void MoveBulletAttachSquare(CBullet* bullet, const float matrix[16]) {
    // Update makes the same test to spare itself the matrix; this one covers direct callers.
    if (bullet->m_attachSquare >= 0) vor::zodiv::MoveAttachSquare(matrix);
}
