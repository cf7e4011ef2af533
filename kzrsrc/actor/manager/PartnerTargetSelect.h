#pragma once
// The target of a heroine fighting as a partner: the enemy she targets
// already, as long as it is alive; else the alive enemy nearest to her among
// those within the radius of the heroine she follows.
#include <cfloat>

#include "TAcrTreeManager.h"

class TAcrEntity;

class CPartnerTargetSelect : public CActorSelect {
public:
    CPartnerTargetSelect(TActor* partner, TActor* leader, TActor* preferred, float radius)
        : m_partner(partner), m_leader(leader), m_preferred(preferred), m_radiusSquared(radius * radius) {}

    bool Run() override;
    bool Visit(TActor* actor) override;
    TAcrEntity* GetChosen() const { return m_chosen; }

private:
    TActor* m_partner;
    TActor* m_leader;
    TActor* m_preferred;
    TAcrEntity* m_chosen = nullptr;
    float m_best = FLT_MAX;
    float m_radiusSquared;
};
