#pragma once
// A successful counter: a short slow-motion camera zoom while the heroine
// refuses every hit. Started by her state as its child; it lives as long as
// the zoom runs in or holds.
#include <cstdint>

#include "TAcrCore.h"

class TAcrEntity;
class TAcrState;

class TCounterSlow : public TZodivMemory {
public:
    // Raises the state's refuse-all bit and asks the camera for the zoom
    // (only for the controlled heroine).
    explicit TCounterSlow(TAcrEntity* entity);
    ~TCounterSlow() override;
    virtual const char* GetClassName() const { return "TCounterSlow"; }
    // Stays while the zoom runs; else posts 0 to its parent and ends.
    int32_t Update() override;
    TAcrEntity* GetEntity() const { return m_entity; }

private:
    TAcrEntity* m_entity;
    TAcrState* m_state;  // the entity's state at the start; it outlives its children
};
