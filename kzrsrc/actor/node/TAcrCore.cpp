/*
 * Answers a component's questions about its actor by following pointers afresh on each call: the
 * asset and the entity come from the actor, and the sibling components come from that entity.
 * Nothing is cached here, so once the actor drops its entity or asset the next question already
 * gets null or false. Callers must therefore test each answer and not keep it across frames.
 */
#include "TAcrCore.h"

#include "ActorAsset.h"
#include "TAcrEntity.h"
#include "TActor.h"

CAcrAsset* TAcrCore::GetAsset() const {
    return m_actor != nullptr ? m_actor->GetAsset() : nullptr;
}

bool TAcrCore::GetActData(CAcnManager** out) const {
    CAcrAsset* asset = GetAsset();
    return asset != nullptr && asset->GetActionData(out);
}

TAcrEntity* TAcrCore::GetEntity() const {
    return m_actor != nullptr ? m_actor->GetEntity() : nullptr;
}

TAcrModel* TAcrCore::GetModel() const {
    // GetEntity already covers a null actor, so this one test serves both a component without an
    // actor and an actor whose entity is gone.
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetModel() : nullptr;
}

TAcrPhysics* TAcrCore::GetPhysics() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetPhysics() : nullptr;
}

TAcrCtrl* TAcrCore::GetCtrl() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetCtrl() : nullptr;
}

TAcrAction* TAcrCore::GetAction() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetAction() : nullptr;
}

TAcrState* TAcrCore::GetState() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetState() : nullptr;
}

TAcrAcnEffect* TAcrCore::GetEffect() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetEffect() : nullptr;
}

TAcrStrategy* TAcrCore::GetStrategy() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetStrategy() : nullptr;
}

CAcrMark* TAcrCore::GetMark() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? entity->GetMark() : nullptr;
}
