#pragma once
// The lock-on candidates of the player's pad controller: the live enemies
// with a spawn record in the player's front cone and line of sight (or near
// and in view), scored by distance, angle, nearness and being a boss; the
// five best are kept, best first.
#include <cstdint>
#include <vector>

#include "TAcrTreeManager.h"

class TAcrEntity;
class TAcrCoreChara;

class CPersonTargetSelect : public CActorSelect {
public:
    enum : int32_t { CANDIDATE_SLOTS = 5 };

    explicit CPersonTargetSelect(TAcrCoreChara* chooser) : m_chooser(chooser) {}

    // Scores the enemy; its line of sight is tested only once it is known
    // to matter for the five best (when any of the accessors below asks).
    bool Visit(TActor* actor) override;
    // Slot i modulo the count; null while there is none.
    TAcrEntity* GetCandidate(int32_t i) const;
    float GetScore(int32_t i) const;
    int32_t GetCount() const {
        Resolve();
        return m_count;
    }
    // Enemies nearer than this and in view are candidates even outside the
    // cone or line of sight (the pad controller sets 1000 before each run).
    void SetNearRange(float range) { m_nearRange = range; }

private:
    struct Slot {
        TAcrEntity* m_entity = nullptr;
        float m_score = 0.0f;
    };
    // A scored enemy waiting for its line of sight (when it needs one).
    struct Pending {
        TAcrCoreChara* m_enemy;
        float m_score;
        bool m_needsLine;
    };
    // True when Insert would place the score in a slot.
    bool WouldInsert(float score) const;
    void Insert(TAcrEntity* entity, float score) const;
    // Takes the pending enemies into the slots as visiting each in turn
    // would: best score first (ties in visit order), so that only the lines
    // of sight that can change the slots are tested.
    void Resolve() const;

    mutable Slot m_slots[CANDIDATE_SLOTS];
    mutable std::vector<Pending> m_pending;
    TAcrCoreChara* m_chooser;
    float m_nearRange = 0.0f;
    mutable int32_t m_count = 0;
};
