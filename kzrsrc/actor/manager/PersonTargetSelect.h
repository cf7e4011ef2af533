#pragma once
// The lock-on candidates of the player's pad controller: the live enemies
// with a spawn record in the player's front cone and line of sight (or near
// and in view), scored by distance, angle, nearness and being a boss; the
// five best are kept, best first.
#include <cstdint>

#include "TAcrTreeManager.h"

class TAcrEntity;
class TAcrCoreChara;

class CPersonTargetSelect : public CActorSelect {
public:
    enum : int32_t { CANDIDATE_SLOTS = 5 };

    explicit CPersonTargetSelect(TAcrCoreChara* chooser) : m_chooser(chooser) {}

    bool Visit(TActor* actor) override;
    // Slot i modulo the count; null while there is none.
    TAcrEntity* GetCandidate(int32_t i) const;
    float GetScore(int32_t i) const;
    int32_t GetCount() const { return m_count; }
    // Enemies nearer than this and in view are candidates even outside the
    // cone or line of sight (the pad controller sets 1000 before each run).
    void SetNearRange(float range) { m_nearRange = range; }

private:
    struct Slot {
        TAcrEntity* m_entity = nullptr;
        float m_score = 0.0f;
    };
    void Insert(TAcrEntity* entity, float score);

    Slot m_slots[CANDIDATE_SLOTS];
    TAcrCoreChara* m_chooser;
    float m_nearRange = 0.0f;
    int32_t m_count = 0;
};
