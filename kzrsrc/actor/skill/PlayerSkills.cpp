/*
 * Turns skill numbers into shared, stateless skill objects and runs the check, the use and the
 * cost through them. CPlayerSkills::Update copies the selected number into slot 0, and CanUse and
 * UseSelected look at that slot alone. Use does not repeat the CanUse test, so the caller has to
 * ask first.
 */
#include "PlayerSkills.h"

#include "EntityKinds.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrState.h"
#include "TAcrStrategy.h"

namespace {

const CAcrSkill s_noSkill;
const CSkillHinata s_hinata[3];
const CSkillKaede s_kaede[3];
const CSkillEna s_ena[3];
const CSkillMiyu s_miyu[3];

// Indexed by skill number, which does not follow the array order: 1 gives s_kaede[2], 11 gives
// s_kaede[0]. Numbers 0 and 6 to 10 share s_noSkill, so a lookup never yields null.
const CAcrSkill* const kSkills[HEROINE_SKILL_COUNT] = {
    &s_noSkill, &s_kaede[2], &s_hinata[0], &s_kaede[1], &s_hinata[2], &s_hinata[1],
    &s_noSkill, &s_noSkill,  &s_noSkill,   &s_noSkill,  &s_noSkill,   &s_kaede[0],
    &s_ena[0],  &s_ena[1],   &s_ena[2],    &s_miyu[0],  &s_miyu[1],   &s_miyu[2],
};

TAcrEntity* ContextEntity(const AcnRunContext* context) {
    return context != nullptr ? context->m_entity : nullptr;
}

// A mirage clone's skill counts for nobody.
bool IsMirageUser(const TAcrEntity* entity) {
    // Without an entity or a strategy the user is no mirage, and the use counts.
    const TAcrStrategy* strategy = entity != nullptr ? entity->GetStrategy() : nullptr;
    return strategy != nullptr && strategy->IsMirage();
}

}  // namespace

const CAcrSkill* GetSkill(int32_t number) {
    return number >= 0 && number < HEROINE_SKILL_COUNT ? kSkills[number] : &s_noSkill;
}

void PaySkillCost(int32_t number, TAcrEntity* entity) {
    GetSkill(number)->PayCost(entity);
}

void CountSkillUse() {
    static const VariableHandle type("$mission_clear_type");
    static const VariableHandle counts("$mission_counts");
    if (type.Get() == 5) counts.Set(counts.Get() + 1);
}

bool CAcrSkill::CanUse(TAcrEntity* entity) const {
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    return state != nullptr && state->IsHpAbove(GetCost());
}

bool CAcrSkill::Use(AcnRunContext* context) const {
    TAcrEntity* entity = ContextEntity(context);
    if (!IsMirageUser(entity)) CountSkillUse();
    // IsChara guards the downcast. The false returned below says nothing about whether Apply ran.
    if (entity != nullptr && entity->IsChara()) Apply(static_cast<TAcrCoreChara*>(entity));
    return false;
}

void CAcrSkill::PayCost(TAcrEntity* entity) const {
    if (TAcrState* state = entity != nullptr ? entity->GetState() : nullptr) state->DamageNonLethal(GetCost());
}

bool CAcrEcstasySkill::CanUse(TAcrEntity* entity) const {
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    return state != nullptr && state->HasEcstasyLevel(1);
}

// Empties the gauge without testing its level and never calls Apply; the state is null-checked,
// but the mission count goes up even without one.
bool CAcrEcstasySkill::Use(AcnRunContext* context) const {
    TAcrEntity* entity = ContextEntity(context);
    if (!IsMirageUser(entity)) CountSkillUse();
    TAcrState* state = entity != nullptr ? entity->GetState() : nullptr;
    if (state != nullptr) {
        state->ClearEcstasy();
        // Kind 2 advances progress 14, kind 3 progress 13.
        AddQuestProgress(state->GetKindId() < 3 ? 14 : 13, 1);
    }
    return false;
}

bool CPlayerSkills::SetSlot(int32_t number, int32_t slot) {
    if (slot < 0 || slot >= HEROINE_SKILL_SLOTS) return false;
    // The number is stored unchecked: 20 stays 20 here while the skill beside it becomes
    // s_noSkill.
    m_slots[slot].m_skillNo = number;
    m_slots[slot].m_skill = GetSkill(number);
    return true;
}

bool CPlayerSkills::Update(int32_t selected) {
    // Both m_lastSelected and the slots start at 0, so a first selection of 0 needs no work. A
    // direct SetSlot on slot 0 goes unnoticed here and stays until the selection changes.
    if (selected == m_lastSelected) return false;
    SetSlot(selected, 0);
    m_lastSelected = selected;
    return true;
}

bool CPlayerSkills::CanUse(int32_t number, TAcrEntity* entity) const {
    if (m_slots[0].m_skillNo != number) return false;
    // A null entity passes this line and is refused by the skill's own CanUse.
    if (entity != nullptr && entity->HasAbility(number)) return false;
    return m_slots[0].m_skill->CanUse(entity);
}

bool CPlayerSkills::UseSelected(AcnRunContext* context) const {
    return m_slots[0].m_skill->Use(context);
}
