/*
 * Connects the field items to the actor manager and to the actors' looks through a table of
 * function pointers. The asset and model functions fetch the live manager on each call and report
 * failure without one, while the functions that act on an actor use the pointer directly. An item
 * can ask IsLiveActor about an actor it has kept before it calls those.
 */
#include "ItemActors.h"

#include <cstring>

#include "EntityKinds.h"
#include "GameControl.h"
#include "Item.h"
#include "TAcrManager.h"
#include "TActor.h"

namespace {

bool HasItemAsset(const char* name) {
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr && manager->HasAsset(CHash(name));
}

bool RegisterItemAsset(const char* name, CCatAssetManager* packages, int32_t slot) {
    TAcrManager* manager = GetLiveActorManager();
    // Success means the manager gave back an asset entry; a missing manager and a failed entry
    // look the same to the caller.
    return manager != nullptr && manager->EntryAssetFromPackage(CHash(name), packages, slot, 1) != nullptr;
}

void ReleaseItemAsset(const char* name) {
    // Without a live manager there is nothing to release, and the call does nothing.
    if (TAcrManager* manager = GetLiveActorManager()) manager->ReleaseAsset(vor::CalcNameHash(name));
}

TActor* MakeItemModel(const char* actorName, const char* assetName) {
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr ? manager->EntryModel(CHash(actorName), CHash(assetName), 1, -1) : nullptr;
}

TActor* FindItemActor(const char* actorName) {
    TAcrManager* manager = GetLiveActorManager();
    // Index 0 asks for the first actor of that name; later ones with the same name are not reached
    // from here.
    return manager != nullptr ? manager->FindActor(CHash(actorName), 0) : nullptr;
}

bool IsLiveActor(const TActor* actor) {
    TAcrManager* manager = GetLiveActorManager();
    // Without a live manager no actor counts as live, so a kept pointer is reported as dead after
    // the manager is gone.
    return manager != nullptr && manager->HoldsActor(actor);
}

// From here on the actor is used without a null check, so the caller must pass one that exists.
void SendItemAction(TActor* actor, const char* action) {
    const CHash key(action);
    actor->SendAction(&key, false, false, 1.0f, false);
}

void SetItemBaseMatrix(TActor* actor, const float matrix[16]) { actor->SetBaseMatrix(matrix); }

void GetActorPosition(const TActor* actor, float out[3]) { std::memcpy(out, actor->GetPosition(), 3 * sizeof(float)); }

void SetActorMaterialColour(TActor* actor, const float colour[4]) { actor->SetMaterialColour(colour); }
void ResetActorMaterialColour(TActor* actor) { actor->ResetMaterialColour(); }
void SetActorGlowColour(TActor* actor, const float colour[4]) { actor->SetGlowColour(colour); }
void SetActorGlowRate(TActor* actor, float rate) { actor->SetGlowRate(rate); }
// Colour and rate are set by separate hooks but reset together, so an item cannot give back just
// one of them.
void ResetActorGlow(TActor* actor) {
    actor->ResetGlowColour();
    actor->ResetGlowRate();
}

// A heroine blinking through a twin combination owns her material colour.
bool RefusesItemGlow(const TActor* actor) {
    const TAcrEntity* entity = actor->GetEntity();
    // IsPlayer must come first, as it is what permits the cast. A blink time of 0 does not refuse
    // the glow.
    return entity != nullptr && entity->IsPlayer() && static_cast<const TAcrCorePlayer*>(entity)->GetBlinkTime() > 0.0f;
}

}  // namespace

void InstallItemActorHooks() {
    // The braces start each hook as null, so one that is not assigned below stays null.
    ItemActorHooks hooks{};
    hooks.m_playerActor = &CGameControl::GetPlayerActor;
    hooks.m_hasAsset = &HasItemAsset;
    hooks.m_registerAsset = &RegisterItemAsset;
    hooks.m_releaseAsset = &ReleaseItemAsset;
    hooks.m_makeModel = &MakeItemModel;
    hooks.m_findActor = &FindItemActor;
    hooks.m_isLive = &IsLiveActor;
    hooks.m_sendAction = &SendItemAction;
    hooks.m_setBaseMatrix = &SetItemBaseMatrix;
    hooks.m_getPosition = &GetActorPosition;
    hooks.m_setMaterialColour = &SetActorMaterialColour;
    hooks.m_resetMaterialColour = &ResetActorMaterialColour;
    hooks.m_setGlowColour = &SetActorGlowColour;
    hooks.m_setGlowRate = &SetActorGlowRate;
    hooks.m_resetGlow = &ResetActorGlow;
    hooks.m_refusesGlow = &RefusesItemGlow;
    SetItemActorHooks(hooks);
}
