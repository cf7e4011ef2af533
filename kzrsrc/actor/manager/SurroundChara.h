#pragma once
// Whether a character is surrounded by enemies: the enemies within 500 of it
// on the ground plane mark the quarter and the twelfth of the circle they
// stand in; all four quarters, or three neighbouring twelfths, surround it.
#include <cstdint>

#include "TAcrTreeManager.h"

class TActor;

class CSurroundChara : public CActorSelect {
public:
    // Judges at once, over every live actor of the actor manager.
    explicit CSurroundChara(TActor* subject);
    // Clears the marks and walks the live actors; true when surrounded.
    bool Run() override;
    bool Visit(TActor* actor) override;
    bool IsSurrounded() const;

private:
    TActor* m_subject;
    bool m_quarters[4] = {};
    bool m_sectors[12] = {};
};
