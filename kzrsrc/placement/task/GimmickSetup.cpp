// Binding a gimmick record to its loaded packages: the looks, the actor
// asset and the one field actor of the gimmick's name. Here rather than
// beside the rest of the record because it needs the actor manager.
#include <cstring>

#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "EntityKinds.h"
#include "Gimmick.h"
#include "NameHash.h"
#include "TAcrManager.h"
#include "TActor.h"

namespace {

constexpr int32_t GIMMICK_CLUSTER_TYPE = 1;

Zodiv::PCluster* FindGimmickLook(CCatAsset* package, const char* name) {
    const int32_t first = CCatAssetManager::GetFirstIndex(package, GIMMICK_CLUSTER_TYPE);
    const int32_t count = CCatAssetManager::GetCount(package, GIMMICK_CLUSTER_TYPE);
    if (first < 0 || count <= 0) return nullptr;
    return CCatAssetManager::FindCluster(package, name, 0, first, count);
}

}  // namespace

CGimmick::CGimmick(const char* name, CCatAssetManager* container, int32_t slot, int32_t actSlot) {
    m_container = nullptr;
    m_touchOff = m_touchOn = nullptr;
    Clear();
    Setup(name, container, slot, actSlot);
}

void CGimmick::Setup(const char* name, CCatAssetManager* container, int32_t slot, int32_t actSlot) {
    Clear();
    if (name != nullptr) std::strncpy(m_name, name, sizeof(m_name) - 1);
    m_state = m_requested = STATE_IDLE;
    Bind(container, slot, actSlot);
}

void CGimmick::Attach(CCatAssetManager* container, int32_t slot, int32_t actSlot) {
    Bind(container, slot, actSlot);
    m_attached = 1;
}

void CGimmick::Bind(CCatAssetManager* container, int32_t slot, int32_t actSlot) {
    Unbind();
    m_container = container;
    m_slot = slot;
    m_actSlot = actSlot;
    m_touchOff = m_touchOn = nullptr;
    CCatAsset* package = container != nullptr ? container->GetAsset(slot) : nullptr;
    // A package refused when it was finished is left out, as a missing one.
    if (CCatAssetManager::GetRefusal(package) != Zodiv::PE_NOERR) package = nullptr;
    if (package == nullptr || m_name[0] == '\0' || !IsActorManagerAlive()) return;

    // A "_fix" look replaces its plain one and keeps the collision in place.
    bool fixed = false;
    m_touchOff = FindGimmickLook(package, "touch_off");
    m_touchOn = FindGimmickLook(package, "touch_on");
    if (Zodiv::PCluster* off = FindGimmickLook(package, "touch_off_fix")) {
        m_touchOff = off;
        fixed = true;
    }
    if (Zodiv::PCluster* on = FindGimmickLook(package, "touch_on_fix")) {
        m_touchOn = on;
        fixed = true;
    }

    TAcrManager* manager = GetActorManager();
    const CHash name(m_name);
    CAcrAsset* asset = manager->FindAsset(name);
    if (asset == nullptr) asset = manager->EntryAssetFromPackage(name, container, slot, 0);
    if (asset != nullptr) {
        if (fixed) asset->SetFixedCollision(true);
        asset->SetPhysicsCluster(m_touchOff);
        asset->AddChildAsset(container, slot);
        if (actSlot >= 0 && CCatAssetManager::GetRefusal(container->GetAsset(actSlot)) == Zodiv::PE_NOERR)
            asset->LoadActBin(container, actSlot, 0);
        if (TActor* actor = manager->EntryField(name, name, 1, -1)) HoldModel(actor);
    }

    const int32_t first = CCatAssetManager::GetFirstIndex(package, GIMMICK_CLUSTER_TYPE);
    const CatEntryName* entry = first >= 0 ? CCatAssetManager::GetEntryName(package, first) : nullptr;
    if (entry != nullptr) {
        char text[sizeof(entry->m_name) + 1] = {};
        std::memcpy(text, entry->m_name, sizeof(entry->m_name));
        int32_t number = -1;
        ParseGimmickOrder(text, &m_order, &number);
        if (number > 0) m_number = number;
    }
}
