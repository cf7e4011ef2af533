#pragma once
// The base of every component of an actor: the entity and the components it
// owns. A component knows only its actor; through it any component reaches
// the actor's asset, its action data and every sibling component.
#include <cstdint>

#include "ZodivTask.h"

class CAcnManager;
class CAcrAsset;
class CAcrMark;
class TActor;
class TAcrAction;
class TAcrAcnEffect;
class TAcrCtrl;
class TAcrEntity;
class TAcrModel;
class TAcrPhysics;
class TAcrState;
class TAcrStrategy;

// The game's task base: runs on (Init and Update return 1), keeps its state
// on events, draws nothing.
class TZodivMemory : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override { return vor::TASK_RUNNING; }
    int32_t Update() override { return vor::TASK_RUNNING; }
};

class TAcrCore : public TZodivMemory {
public:
    explicit TAcrCore(TActor* actor) : m_actor(actor) {}

    virtual CAcrAsset* GetAsset() const;
    // The asset's parsed action data into out; false (out untouched) when the
    // asset has none.
    virtual bool GetActData(CAcnManager** out) const;
    // Each asks the entity, which answers with the component it holds.
    virtual TAcrModel* GetModel() const;
    virtual TAcrPhysics* GetPhysics() const;
    virtual TAcrCtrl* GetCtrl() const;
    virtual TAcrAction* GetAction() const;
    virtual TAcrState* GetState() const;
    virtual TAcrAcnEffect* GetEffect() const;
    virtual TAcrStrategy* GetStrategy() const;
    virtual CAcrMark* GetMark() const;

    TAcrEntity* GetEntity() const;
    TActor* GetActor() const { return m_actor; }

private:
    TActor* m_actor;
};

// Groups components so that the task walk runs them in insertion order.
class TActorSequence : public TZodivMemory {};
