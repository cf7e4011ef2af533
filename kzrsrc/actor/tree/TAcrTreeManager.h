#pragma once
// The task that owns every actor (each a child with task id 1) and drives
// them through a fixed order of phases once per frame, with the
// character-to-character collision pass on a worker beside the main thread.
// The first child of the actor manager.
#include <cstdint>

#include "NameHash.h"
#include "TAcrCore.h"

class CActorSelect;
class CCharaCollisionThread;
class CHash;
class TActor;
class TAcrEntity;
struct CActorEntryParam;

enum : int32_t {
    CHARA_COLLISION_LIMIT = 150,
    ACTOR_EVALUATION_SLOTS = 16,
};
// The participants' circles as columns, rounded up to a group of sixteen.
enum : int32_t { CHARA_PAIR_ROWS = (CHARA_COLLISION_LIMIT + 15) & ~15 };
class TAcrModel;

// Judges actors one by one for the actor manager's select walk.
class CActorSelect {
public:
    virtual ~CActorSelect() = default;
    // Resets, then lets the actor manager offer every live actor.
    virtual bool Run();
    // True stops the walk.
    virtual bool Visit(TActor* actor) = 0;
};

// What a frame's phases call, for tests and tools that follow the driver.
class CActorPhaseTrace {
public:
    virtual ~CActorPhaseTrace() = default;
    virtual void OnPhase(int32_t phase, TActor* actor) = 0;
};

enum : int32_t {
    PHASE_PUSH = 1,
    PHASE_PRUNE,
    PHASE_START_COLLISION,
    PHASE_LOGIC,
    PHASE_FIRST_EVALUATION,
    PHASE_SECOND_EVALUATION,
    PHASE_WAIT_COLLISION,
    PHASE_LAST_PASS,
    PHASE_PULL,
};

class TAcrTreeManager : public TZodivMemory {
public:
    // The collision worker is made here; its thread on the first frame.
    TAcrTreeManager();
    // Stops the worker's thread, then deletes the worker.
    ~TAcrTreeManager() override;

    // The frame's phases; ends by posting 0 to itself.
    int32_t Update() override;
    // Pulls every live actor's transforms back from its entity.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Counts the live actors of the name into the record, then makes count
    // actors from it, each appended with id 1; the first one made.
    TActor* EntryActors(const CHash& name, CActorEntryParam& param);

    // The n-th live actor (from 0, in child order) bearing the name hash.
    TActor* FindActor(NameHash hash, int32_t n) const;
    int32_t CountActors(NameHash hash) const;
    TActor* FindActorBySpawnRecord(const void* record) const;
    // f(entity, user) on each live actor until it answers true.
    bool ForEachActor(bool (*f)(TAcrEntity* entity, void* user), void* user) const;
    bool SelectActor(CActorSelect& selector) const;
    void RefreshActorModels() const;

    // On the main thread before the worker starts: the participating live
    // actors, at most 150, in child order, with their models and horizontal
    // places and pair circles. The answers read fields the logic writes
    // while the worker runs (an AI warp moves a character), so the worker
    // takes them from here.
    void GatherCharaCollision();
    // The worker's job: each gathered participant tested against every one
    // gathered before it.
    void CollideCharaToChara();

    CCharaCollisionThread* GetCollisionThread() const { return m_collision; }
    // Tests the driver's order; null for none.
    void SetPhaseTrace(CActorPhaseTrace* trace) { m_trace = trace; }

private:
    void Trace(int32_t phase, TActor* actor) const;

    CCharaCollisionThread* m_collision;
    CActorPhaseTrace* m_trace = nullptr;
    TAcrEntity* m_joined[CHARA_COLLISION_LIMIT] = {};
    TAcrModel* m_joinedModels[CHARA_COLLISION_LIMIT] = {};
    int32_t m_joinedCount = 0;
    // Per participant: its place (x, z) and its pair-circle radius, below 0
    // when every pair with it is asked; the rows past the last are 0.
    alignas(64) float m_xs[CHARA_PAIR_ROWS] = {};
    alignas(64) float m_zs[CHARA_PAIR_ROWS] = {};
    alignas(64) float m_radii[CHARA_PAIR_ROWS] = {};
};
