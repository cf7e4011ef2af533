// Catch links of the entity, and the catch rule of the hit pass.
#include "CatchLink.h"

#include <cstring>
#include <utility>

#include "AcnManager.h"
#include "NameHash.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TActor.h"

namespace {

// A cell read as a number: its float when the text has a point, else its
// integer.
float CatchCellNumber(const uint8_t* row, int32_t cell) {
    char text[32];
    AcnCellText(row, cell, text);
    if (std::strchr(text, '.') != nullptr) return AcnCellFloat(row, cell);
    return static_cast<float>(AcnCellInt(row, cell));
}

// The pass's catch rows wait here until every table ran.
struct QueuedCatch {
    CCharaHandle m_attacker;
    CCharaHandle m_defender;
    const uint8_t* m_row;
};
constexpr int32_t kCatchQueueSize = 64;
QueuedCatch s_catchQueue[kCatchQueueSize];
int32_t s_catchQueued = 0;

void CatchSendBuiltIn(TAcrEntity* entity, const char* name) {
    TActor* actor = entity != nullptr ? entity->GetActor() : nullptr;
    if (actor == nullptr) return;
    const CHash key(name);
    actor->SendAction(&key, false, false, 1.0f, false);
}

}  // namespace

bool CCatchRecord::KeepsCollision() const {
    return AcnCellInt(m_row, m_first) != 0;
}

bool CCatchRecord::ScalesJoint() const {
    return AcnCellInt(m_row, m_first + 1) == 1;
}

float CCatchRecord::GetJointScale() const {
    return CatchCellNumber(m_row, m_first + 2);
}

int32_t CCatchRecord::GetSide() const {
    return AcnCellInt(m_row, m_first + 3);
}

bool CCatchRecord::KeepsMainModel() const {
    return AcnCellInt(m_row, m_first + 4) != 0;
}

// --- the entity's links ---------------------------------------------------------

void TAcrEntity::SetCatch(TAcrCoreChara* partner, const CCatchRecord& record, int32_t side) {
    m_catchPartner.Set(partner);
    m_holdRecord = record;
    m_holdSide = side;
    if (!record.IsSet()) return;
    if (!record.KeepsCollision()) {
        ExitCollision();
        if (m_state != nullptr) m_state->SetPushable(false);
    }
    if (record.ScalesJoint()) {
        const float s = record.GetJointScale();
        const float scale[3] = {s, s, s};
        SetJointScale(scale, "ido");
    }
}

bool TAcrEntity::TakeHeldLink(TAcrCoreChara* partner, TAcrCoreChara* owner, const CCatchRecord& record) {
    // A link whose partner is gone is free again.
    if (m_heldLink != nullptr || partner == nullptr) return false;
    m_heldLink = partner;
    if (owner != nullptr) SetCatch(owner, record, CATCH_SIDE_HELD);
    return true;
}

bool TAcrEntity::TakeHolderLink(TAcrCoreChara* partner, TAcrCoreChara* owner, const CCatchRecord& record) {
    if (m_holderLink != nullptr || partner == nullptr) return false;
    m_holderLink = partner;
    if (owner != nullptr) SetCatch(owner, record, CATCH_SIDE_HOLDER);
    return true;
}

void TAcrEntity::LetGoOfHoldRecord(int32_t side) {
    // Only the release of the link that brought the record undoes it: the
    // other link's release would leave this entity out of the hit lists.
    if (!m_holdRecord.IsSet() || m_holdSide != side) return;
    const CCatchRecord record = m_holdRecord;
    if (!record.KeepsCollision() && record.GetSide() == side) {
        EntryCollision();
        if (m_state != nullptr) m_state->SetPushable(true);
    }
    if (record.ScalesJoint()) ResetJointScale("ido");
    if (!record.KeepsMainModel()) CatchSendBuiltIn(this, "ATN_ENABLE_MAIN_MODEL");
    m_catchPartner.Set(nullptr);
    m_holdRecord = CCatchRecord();
    m_holdSide = 0;
}

void TAcrEntity::ReleaseHolderLink() {
    TAcrCoreChara* partner = m_holderLink;
    m_holderLink = nullptr;
    // The partner lets go only of a held link that names this entity, not
    // of a catch by someone else.
    if (partner != nullptr && partner->GetHeldLink() == this) partner->ReleaseHeldLink();
    LetGoOfHoldRecord(CATCH_SIDE_HOLDER);
}

void TAcrEntity::ReleaseHeldLink() {
    TAcrCoreChara* partner = m_heldLink;
    m_heldLink = nullptr;
    if (partner != nullptr && partner->GetHolderLink() == this) partner->ReleaseHolderLink();
    LetGoOfHoldRecord(CATCH_SIDE_HELD);
}

void TAcrEntity::ReleaseCatch() {
    ReleaseHolderLink();
    ReleaseHeldLink();
}

void TAcrEntity::UnlinkCatch() {
    TAcrCoreChara* holding = m_holderLink;
    TAcrCoreChara* holder = m_heldLink;
    m_holderLink = nullptr;
    m_heldLink = nullptr;
    m_catchPartner.Set(nullptr);
    m_holdRecord = CCatchRecord();
    m_holdSide = 0;
    // A partner left behind would stay out of the hit lists (or without its
    // main model) for good: it lets go of its side, without turning back to
    // this entity, which is half gone.
    if (TAcrEntity* other = holding) {
        other->m_heldLink = nullptr;
        other->LetGoOfHoldRecord(CATCH_SIDE_HELD);
    }
    if (TAcrEntity* other = holder) {
        other->m_holderLink = nullptr;
        other->LetGoOfHoldRecord(CATCH_SIDE_HOLDER);
    }
}

// --- catch rows -------------------------------------------------------------------

int32_t TakeCatchLinks(TAcrCoreChara* holder, TAcrCoreChara* held, const uint8_t* row) {
    if (holder == nullptr || held == nullptr || holder == held || row == nullptr) return 0;
    const CCatchRecord heldRecord(row, CATCH_HELD_CELL);
    const CCatchRecord holderRecord(row, CATCH_HOLDER_CELL);
    const bool tookHeld =
        held->TakeHeldLink(holder, heldRecord.GetSide() == CATCH_SIDE_HELD ? holder : nullptr, heldRecord);
    const bool tookHolder =
        holder->TakeHolderLink(held, holderRecord.GetSide() == CATCH_SIDE_HOLDER ? held : nullptr, holderRecord);
    if (tookHolder && !tookHeld) {
        holder->ReleaseHolderLink();
        return 0;
    }
    if (tookHeld && !tookHolder) {
        held->ReleaseHeldLink();
        return 0;
    }
    return tookHeld && tookHolder ? CATCH_TOOK_HELD | CATCH_TOOK_HOLDER : 0;
}

void ApplyHitCatch(TAcrCoreChara* attacker, TAcrCoreChara* defender, const uint8_t* row) {
    if (attacker == nullptr || row == nullptr) return;
    if (AcnCellInt(row, 0) != 1) {
        attacker->ReleaseCatch();
        return;
    }
    TAcrCoreChara* holder = attacker;
    TAcrCoreChara* held = defender;
    if (AcnCellInt(row, 1) == 1) std::swap(holder, held);
    if (TakeCatchLinks(holder, held, row) == 0) return;
    if (TAcrCtrl* ctrl = held->GetCtrl()) ctrl->SetTarget(nullptr);
}

void QueueHitCatch(TAcrCoreChara* attacker, TAcrCoreChara* defender, const uint8_t* row) {
    if (s_catchQueued >= kCatchQueueSize || row == nullptr) return;
    QueuedCatch& q = s_catchQueue[s_catchQueued++];
    q.m_attacker.Set(attacker);
    q.m_defender.Set(defender);
    q.m_row = row;
}

void ApplyQueuedHitCatches() {
    const int32_t count = s_catchQueued;
    s_catchQueued = 0;
    for (int32_t i = 0; i < count; ++i) {
        QueuedCatch& q = s_catchQueue[i];
        TAcrCoreChara* attacker = q.m_attacker.Get();
        TAcrCoreChara* defender = q.m_defender.Get();
        // A catch needs both still there; letting go needs the attacker.
        if (attacker != nullptr && (defender != nullptr || AcnCellInt(q.m_row, 0) != 1))
            ApplyHitCatch(attacker, defender, q.m_row);
        q.m_attacker.Set(nullptr);
        q.m_defender.Set(nullptr);
    }
}
