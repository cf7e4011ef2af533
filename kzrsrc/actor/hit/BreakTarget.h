#pragma once
// What a breakable stage object offers the hit that breaks it. The object
// itself lives with the stage's placement, above the actors; the entity it
// stands for keeps this pointer (TAcrEntity::SetBreakObject).
class CBreakTarget {
public:
    // The hit's position and direction.
    virtual void Break(const float hitPosition[3], const float hitDirection[3]) = 0;

protected:
    ~CBreakTarget() = default;
};
