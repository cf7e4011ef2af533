#pragma once
// A heroine's skills: stateless skill objects picked by number from one
// table, and her three skill slots; slot 0 is the skill her skill states
// test and use.
#include <cstddef>
#include <cstdint>

#include "ZodivMemory.h"

class TAcrCoreChara;
class TAcrEntity;
struct AcnRunContext;

enum : int32_t {
    HEROINE_SKILL_COUNT = 18,
    HEROINE_SKILL_SLOTS = 3,
};

class CAcrSkill : public Zodiv::PMemoryBase {
public:
    virtual ~CAcrSkill() = default;
    // No skill: while the state has more HP than the cost.
    virtual bool CanUse(TAcrEntity* entity) const;
    // Counts for the mission (not for a mirage clone), then Apply.
    virtual bool Use(AcnRunContext* context) const;
    // No skill: the cost in HP, never the last point.
    virtual void PayCost(TAcrEntity* entity) const;
    virtual void Apply(TAcrCoreChara*) const {}
    virtual float GetCost() const { return 0.0f; }
};

// The heroines' skills: usable from ecstasy level 1, used up with the gauge.
class CAcrEcstasySkill : public CAcrSkill {
public:
    bool CanUse(TAcrEntity* entity) const override;
    bool Use(AcnRunContext* context) const override;
    void PayCost(TAcrEntity*) const override {}
};

class CSkillHinata : public CAcrEcstasySkill {};
class CSkillKaede : public CAcrEcstasySkill {};
class CSkillEna : public CAcrEcstasySkill {};
class CSkillMiyu : public CAcrEcstasySkill {};

// The skill of a number 0..17; numbers outside give no skill.
const CAcrSkill* GetSkill(int32_t number);
// The cost operation of skill n for the entity.
void PaySkillCost(int32_t number, TAcrEntity* entity);
// A used skill in a skill-use mission ("$mission_clear_type" 5):
// "$mission_counts" + 1.
void CountSkillUse();

class CSkillSlot : public Zodiv::PMemoryBase {
public:
    virtual ~CSkillSlot() = default;
    virtual const char* GetClassName() const { return "CSkillSlot"; }
    virtual size_t GetSize() const { return sizeof(CSkillSlot); }

    const CAcrSkill* m_skill = GetSkill(0);
    int32_t m_skillNo = 0;
};

class CPlayerSkills : public Zodiv::PMemoryBase {
public:
    virtual ~CPlayerSkills() = default;
    virtual const char* GetClassName() const { return "CPlayerSkills"; }
    virtual size_t GetSize() const { return sizeof(CPlayerSkills); }

    bool SetSlot(int32_t number, int32_t slot);
    int32_t GetSkillNo(int32_t slot) const { return m_slots[slot].m_skillNo; }
    // The selected skill goes to slot 0 when it changed; true then.
    bool Update(int32_t selected);
    // Slot 0 holds skill n, the entity has no ability n and the skill can
    // be used.
    bool CanUse(int32_t number, TAcrEntity* entity) const;
    bool UseSelected(AcnRunContext* context) const;

private:
    CSkillSlot m_slots[HEROINE_SKILL_SLOTS];
    int32_t m_lastSelected = 0;
};
