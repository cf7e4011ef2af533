#pragma once
// The tasks a field slot holds beside its field, as the field manager
// reaches them. The placement and the light controller are built above the
// actors, which this library sits below; they derive from these bases, and
// the manager calls nothing else of them.
#include <cstdint>

#include "ZodivTask.h"

// The stage placement running on a field (TPlacementCtrl).
class FieldPlacementTask : public vor::zodiv::ZodivTask {
public:
    // The field was shown or hidden: its breakable objects and statues follow.
    virtual void ShowStageObjects(bool show);
    // A trigger of the placement (the field's show sends kind 0, parameter -1).
    virtual void Trigger(int32_t kind, int32_t parameter);
    // The catalogue name of the enemy its enemy control knows under the other
    // name; null when none.
    virtual const char* FindEnemyByOtherName(const char* name);
    // The summon pass of its enemy placement.
    virtual void SummonEnemies();
};

// The light controller of a field (TLightCtrl).
class FieldLightTask : public vor::zodiv::ZodivTask {
public:
    // Its lights, field parameters and filter take effect (the field is shown).
    virtual void Activate();
    // The light name it was made with.
    virtual const char* GetLightName() const;
};
