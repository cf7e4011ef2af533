// Attack, defence and bullet lines.
#include "AttackLines.h"

#include "AcnData.h"
#include "AcnLineAccess.h"
#include "AcnManager.h"
#include "AttackHit.h"
#include "EntityKinds.h"
#include "TAcrLogic.h"

// --- attack row queries -----------------------------------------------------------

int32_t AcnAttackRowGetWeaponValue(const uint8_t* row) {
    // A null row gets type -1, which matches neither attack layout, so it takes the default like
    // any other row. The two layouts keep the same value in different cells: 10 for type 1, 3 for
    // type 35.
    const int32_t type = row != nullptr ? AcnRowType(row) : -1;
    if (type == 1) return AcnCellInt(row, 10);
    if (type == 35) return AcnCellInt(row, 3);
    return 1;
}

bool AcnAttackRowGetWindow(const uint8_t* row, float* start, float* end) {
    const int32_t type = row != nullptr ? AcnRowType(row) : -1;
    // On false neither output is written, so the caller must test the answer before using them. On
    // true the cells come through as they stand: an end of -1 stays -1 and is not resolved to the
    // end frame.
    if (type != 1 && type != 35) return false;
    *start = static_cast<float>(AcnCellInt(row, 0));
    *end = static_cast<float>(AcnCellInt(row, 1));
    return true;
}

int32_t AcnAttackRowGetDamageKind(const uint8_t* row) {
    const int32_t type = row != nullptr ? AcnRowType(row) : -1;
    // The cell passes through the reaction-kind map before it is answered: a type 1 row with 27 in
    // cell 15 gives 8, one with 5 gives 5.
    if (type == 1) return AcnMapReactionKind(AcnCellInt(row, 15));
    if (type == 35) return AcnMapReactionKind(AcnCellInt(row, 8));
    return 0;
}

bool AcnAttackRowGetSourceFlag(const uint8_t* row) {
    const int32_t type = row != nullptr ? AcnRowType(row) : -1;
    if (type == 1) return AcnCellInt(row, 26) != 0;
    if (type == 35) return AcnCellInt(row, 20) != 0;
    return false;
}

namespace {

TAcrCoreChara* AttackerOf(const AcnRunContext* context) {
    // The cast is sound only after IsChara, so an entity that is no character answers null, and
    // the hooks below then do nothing.
    TAcrEntity* entity = AcnContextEntity(context);
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

// A mark crossed in this advance; a negative mark is the action's end frame.
bool MarkCrossed(const AcnRunContext* context, float mark) {
    // The mark is resolved first: -1 in an action that ends at frame 40 is tested as 40. Tested
    // raw, it would stand for a frame before the start.
    return context->IsCrossed(context->ResolveEnd(mark));
}

}  // namespace

// --- attack -----------------------------------------------------------------------

CAcnLineAttack::CAcnLineAttack(const CAcnLineData& data)
    : CAcnLineAttackBase(data.GetRow()), m_start(AcnNumber(data, 0)), m_end(AcnNumber(data, 1)) {}

bool CAcnLineAttack::IsWholeAction() const {
    // Reads the cells as written, so the -1 is still a marker here and not yet an end frame.
    // OnBegin and OnFrame both ask this, which leaves each row to just one of them for
    // registration.
    return AcnCellInt(m_row, 0) == 0 && AcnCellInt(m_row, 1) == -1;
}

bool CAcnLineAttack::OnBegin(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrCoreChara* attacker = AttackerOf(context);
    // Only whole-action rows are registered here; OnFrame skips the same rows, so an attack is not
    // entered twice. A dead attacker enters nothing.
    if (attacker != nullptr && IsWholeAction() && !attacker->IsDead())
        attacker->EntryAttack(record->m_raw, nullptr, m_row);
    return false;
}

bool CAcnLineAttack::OnFrame(AcnActionRecord* record, AcnRunContext* context) const {
    TAcrCoreChara* attacker = AttackerOf(context);
    if (attacker == nullptr || IsWholeAction()) return false;
    // Removal is tested only when registration was not: an advance that
    // crosses both marks leaves the attack registered.
    if (MarkCrossed(context, m_start) && !attacker->IsDead())
        attacker->EntryAttack(record->m_raw, nullptr, m_row);
    else if (MarkCrossed(context, m_end))
        RemoveAttackLine(attacker, record->m_raw, m_row);
    return false;
}

void CAcnLineAttack::OnEnd(AcnActionRecord* record, AcnRunContext* context) const {
    // Removes the attack whether or not its end mark was crossed. This closes whole-action rows,
    // windows cut short by an early end, and those whose two marks fell in one advance.
    if (TAcrCoreChara* attacker = AttackerOf(context)) RemoveAttackLine(attacker, record->m_raw, m_row);
}

// --- invincibility ----------------------------------------------------------------

CAcnLineInvincible::CAcnLineInvincible(const CAcnLineData& data)
    : CAcnLineAttackBase(data.GetRow()), m_start(data.GetValueAsFloat(0)), m_end(data.GetValueAsFloat(1)) {}

bool CAcnLineInvincible::OnBegin(AcnActionRecord*, AcnRunContext* context) const {
    if (TAcrState* state = AcnContextState(context)) state->SetFlag(STATE_FLAG_COUNTER_READY, false);
    return false;
}

bool CAcnLineInvincible::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrState* state = AcnContextState(context);
    // Past this point the state is set on each call, to true or false, so leaving the window
    // clears it without any test of the end mark.
    if (state == nullptr) return false;
    // The end frame first: a ring widens [0, -1] around the action's end, not around -1.
    float start = m_start, end = context->ResolveEnd(m_end);
    // The ring changes local copies. The line is shared by all actors of the kind, so writing to
    // m_start or m_end would widen the window for the others too.
    state->ApplyRingModifier3(&start, &end);
    state->SetInvincible(context->IsInWindow(start, end));
    return false;
}

void CAcnLineInvincible::OnEnd(AcnActionRecord*, AcnRunContext* context) const {
    // An action that ends inside its window gets no further OnFrame to clear the state, so it is
    // cleared here.
    if (TAcrState* state = AcnContextState(context)) state->SetInvincible(false);
}

// --- barrier and death --------------------------------------------------------------

CAcnLineBarrier::CAcnLineBarrier(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_mark(data.GetValueAsFloat(0)), m_kind(data.GetValue(1)) {}

bool CAcnLineBarrier::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrCoreChara* chara = AttackerOf(context);
    if (chara != nullptr && MarkCrossed(context, m_mark)) chara->StartBarrierEffect(m_kind, 1.0f);
    return false;
}

CAcnLineDamage::CAcnLineDamage(const CAcnLineData& data) : CAcnLine(data.GetRow()), m_mark(data.GetValueAsFloat(0)) {}

bool CAcnLineDamage::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrState* state = AcnContextState(context);
    if (state != nullptr && MarkCrossed(context, m_mark)) state->KillInstant(true);
    return false;
}

// --- bullets --------------------------------------------------------------------

CAcnLineBullet2::CAcnLineBullet2(const CAcnLineData& data)
    : CAcnLine(data.GetRow()), m_mark(AcnNumber(data, 0)), m_kind(data.GetValue(1)) {}

bool CAcnLineBullet2::Fire(AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    // The mark is tested before the strategy is asked. Nothing remembers a refusal, so a bullet
    // refused in the advance that crosses its mark is not tried again in the next one.
    if (entity == nullptr || !MarkCrossed(context, m_mark)) return false;
    const TAcrStrategy* strategy = entity->GetStrategy();
    // An entity without a strategy is not held back; only a strategy that refuses the kind stops
    // the shot.
    if (strategy != nullptr && !strategy->CanFireBullet(m_kind)) return false;
    if (!entity->ShootBullet(m_row)) return false;
    // Reported only after ShootBullet succeeds, so a failed shot is not counted as a bullet of
    // that kind.
    entity->NotifyBulletKind(m_kind);
    return true;
}

bool CAcnLineBullet2::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    Fire(context);
    return false;
}

bool CAcnLineBefTransformBullet2::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    // The proxy is looked at in the same advance as the mark. With a line of the other class at
    // the same mark, just one of the two fires, depending on which form the actor has then.
    if (entity != nullptr && !entity->IsProxyActive()) Fire(context);
    return false;
}

bool CAcnLineAftTransformBullet2::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    if (entity != nullptr && entity->IsProxyActive()) Fire(context);
    return false;
}

CAcnLineBulletNext::CAcnLineBulletNext(const CAcnLineData& data) : CAcnLine(data.GetRow()), m_mark(AcnNumber(data, 0)) {}

bool CAcnLineBulletNext::OnFrame(AcnActionRecord*, AcnRunContext* context) const {
    TAcrEntity* entity = AcnContextEntity(context);
    if (entity != nullptr && MarkCrossed(context, m_mark)) entity->ReleaseBullets();
    return false;
}
