// Checks of a loaded cluster's node hierarchies and component lists. Every
// walk over them (world matrices, name look-ups, cloning, component look-ups,
// teardown) trusts the links to end and each list to be its owner's alone.
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivSceneRegistration.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivLoadedLinks.h"
#include "Serialization/ZodivSerializationBinary.h"

namespace Zodiv {

namespace {

using PScene::PNode;
using PSerialization::PBinary::LoadedObject;
using PSerialization::PBinary::PLinkedChains;

PResult Refuse(const PInstanceList* list, uint32_t index, const char* what) {
    return PSerialization::PBinary::RefuseLinkedObject("Scene", list, index, what);
}

const auto ParentLink = [](const PNode* node, PClassDescriptor*) { return &node->m_parent; };
const auto SiblingLink = [](const PNode* node, PClassDescriptor*) { return &node->m_next; };
const auto ComponentLink = [](const PComponent* component, PClassDescriptor*) { return &component->m_next; };

// A child that does not name its parent would stay linked in a list after it
// goes, and the walks that climb back up would leave the subtree; a node
// missing from its parent's list would keep naming it after it goes.
PResult CheckLoadedNodes(PInstanceList* list) {
    PCluster* cluster = list->m_cluster;
    PLinkedChains parents(cluster, GetTypeDescriptor<PNode>());
    PLinkedChains siblings(cluster, GetTypeDescriptor<PNode>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PNode* node = LoadedObject<PNode>(list, i);
        if (!node) continue;
        if (!parents.ends(node, ParentLink)) return Refuse(list, i, "its parents run in a loop or leave the cluster");
        if (!siblings.ends(node, SiblingLink) || !siblings.endsAt(&node->m_firstChild, SiblingLink))
            return Refuse(list, i, "its siblings or children run in a loop or leave the cluster");
        for (const PNode* child = node->m_firstChild; child; child = child->m_next)
            if (child->m_parent != node) return Refuse(list, i, "a child of its list does not name it as parent");
        if (node->m_parent && !siblings.holdsIn(&node->m_parent->m_firstChild, node, SiblingLink))
            return Refuse(list, i, "its parent's children do not include it");
    }
    return PE_NOERR;
}

// Components likewise: each in the list of the entity it names, if any, and
// listed there (the entity's teardown unlinks only what its list holds).
PResult CheckLoadedComponents(PInstanceList* list) {
    PCluster* cluster = list->m_cluster;
    PLinkedChains chains(cluster, GetTypeDescriptor<PComponent>());
    const PLinkedChains entities(cluster, GetTypeDescriptor<PEntity>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PComponent* component = LoadedObject<PComponent>(list, i);
        if (!component) continue;
        if (!chains.ends(component, ComponentLink))
            return Refuse(list, i, "the components after it run in a loop or leave the cluster");
        if (!entities.holds(&component->m_entity)) return Refuse(list, i, "its entity is none of the cluster's");
        if (component->m_entity && !chains.holdsIn(&component->m_entity->m_firstComponent, component, ComponentLink))
            return Refuse(list, i, "its entity's components do not include it");
    }
    return PE_NOERR;
}

PResult CheckLoadedEntities(PInstanceList* list) {
    PLinkedChains chains(list->m_cluster, GetTypeDescriptor<PComponent>());
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const PEntity* entity = LoadedObject<PEntity>(list, i);
        if (!entity) continue;
        if (!chains.endsAt(&entity->m_firstComponent, ComponentLink))
            return Refuse(list, i, "its components run in a loop or leave the cluster");
        for (const PComponent* c = entity->m_firstComponent; c; c = c->m_next)
            if (c->m_entity != entity) return Refuse(list, i, "a component of its list names another entity");
    }
    return PE_NOERR;
}

// A name component's stored ring links mean nothing (it joins the ring at the
// finish): it comes alive unlinked, so a cluster torn down before its finish
// leaves the ring alone.
void UnlinkLoadedName(void* base) {
    PSimpleDoubleListElement<PNameComponent>* link = static_cast<PNameComponent*>(static_cast<PBase*>(base));
    link->m_next = link->m_prev = link;
}

}  // namespace

void RegisterSceneLoadChecks() {
    using PSerialization::PBinary::RegisterLoadCheck;
    RegisterLoadCheck(GetTypeDescriptor<PNode>(), CheckLoadedNodes);
    RegisterLoadCheck(GetTypeDescriptor<PComponent>(), CheckLoadedComponents);
    RegisterLoadCheck(GetTypeDescriptor<PEntity>(), CheckLoadedEntities);
    PSerialization::PBinary::RegisterLoadReset(GetTypeDescriptor<PNameComponent>(), UnlinkLoadedName);
}

}  // namespace Zodiv
