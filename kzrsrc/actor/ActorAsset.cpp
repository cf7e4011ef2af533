/*
 * Manages the actor list and the owned action data of an asset. The list holds plain pointers with
 * null gaps, so each walk tests an entry before using it. Destruction retires the actors first,
 * then detaches those left, and frees the action data last.
 */
#include "ActorAsset.h"

#include <new>

#include "AcnData.h"
#include "TActor.h"

CAcrAsset::CAcrAsset(const CAssetEntryParam& param)
    : m_name(param.m_name != nullptr ? static_cast<const HashStr&>(*param.m_name) : HashStr{nullptr, 0}),
      m_copyFlags(param.m_copyFlags) {}

CAcrAsset::~CAcrAsset() {
    for (TActor* actor : m_actors)
        if (actor != nullptr && !actor->IsReleasable()) actor->Destroy();
    // Destroy released them; a releasable one that remains still points here.
    for (TActor* actor : m_actors)
        if (actor != nullptr) actor->ForgetAsset();
    delete m_actionData;
}

bool CAcrAsset::SetActionData(const void* bytes, int32_t length) {
    // The old data goes before the new bytes are read, so a refusal loses it too, and pointers
    // from GetActionData dangle.
    delete m_actionData;
    m_actionData = new (std::nothrow) CAcnManager;
    if (m_actionData != nullptr && m_actionData->ReadChunks(bytes, length)) return true;
    delete m_actionData;
    m_actionData = nullptr;
    return false;
}

bool CAcrAsset::GetActionData(CAcnManager** out) const {
    if (m_actionData == nullptr) return false;
    *out = m_actionData;
    return true;
}

void CAcrAsset::AddActor(TActor* actor) {
    for (TActor*& entry : m_actors) {
        if (entry == nullptr) {
            entry = actor;
            return;
        }
    }
    m_actors.push_back(actor);
}

void CAcrAsset::RemoveActor(TActor* actor) {
    // Nulls instead of erasing, so a walk over the list stays valid.
    for (TActor*& entry : m_actors)
        if (entry == actor) entry = nullptr;
}

void CAcrAsset::KillActors() {
    for (TActor* actor : m_actors)
        if (actor != nullptr && actor->IsReady()) actor->Kill();
}

void CAcrAsset::HideActors() {
    CHash hide("ATN_HIDE");
    for (TActor* actor : m_actors)
        if (actor != nullptr && actor->IsReady()) actor->SendAction(&hide, false, true, 1.0f, true);
}
