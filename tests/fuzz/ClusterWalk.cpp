// The walk of a loaded cluster (ClusterWalk.h). Nothing here bounds a walk:
// a loop must hang, and the fuzzer's time-out names it.
#include "ClusterWalk.h"

#include <cstdint>

#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivTypedObject.h"

namespace fuzzsupport {

using namespace Zodiv;

namespace {

// Results are stored here because a write to a volatile must be carried out, so the compiler
// cannot drop a lookup as unused; the value itself is never read back.
volatile uintptr_t g_kept;

// Runs each node query in turn on one node. The caller passes as first the earliest node it met in
// the cluster, so on that node's own visit both arguments are the same object.
void WalkNode(PCluster& cluster, PScene::PNode* node, PScene::PNode* first) {
    Vectormath::Aos::Matrix4 world;
    PScene::PNode::CalculateWorldMatrix(node, &world);
    node->updateWorldMatrix();
    const char* name = node->getName().text();
    // A node without a name gives a null text, which is replaced by an empty string before the
    // search.
    g_kept = reinterpret_cast<uintptr_t>(node->findChildNodeWithName(name ? name : ""));
    // Asked in both directions, so each of the two nodes is tried as parent and as child; on the
    // first node's visit this asks whether it can take itself.
    g_kept = first->canTakeChild(node) + node->canTakeChild(first);
    g_kept = reinterpret_cast<uintptr_t>(PScene::PNode::FindNodeForWorldMatrix(&cluster, node->getLocalToWorldMatrix()));
    // The set is new for each node, so nothing gathered from an earlier node's subtree carries
    // over.
    PCloning::PHierarchyCloneSet set;
    g_kept = uintptr_t(PCloning::GatherHierarchyObjects(node, &cluster, &set));
}

// Looks up a component by the base class first, then once per chained component by that
// component's own type, skipping those that report none.
void WalkEntity(PEntity* entity) {
    g_kept = reinterpret_cast<uintptr_t>(entity->getComponent(GetTypeDescriptor<PComponent>()).m_object);
    for (PComponent* c = entity->m_firstComponent; c; c = c->m_next)
        if (PClassDescriptor* type = c->getComponentType())
            g_kept = reinterpret_cast<uintptr_t>(entity->getComponent(type).m_object);
    g_kept = reinterpret_cast<uintptr_t>(PEntity::FindEntityForWorldMatrix(entity->getWorldMatrix()));
}

}  // namespace

void WalkCluster(PCluster& cluster) {
    PClassDescriptor* const nodeClass = GetTypeDescriptor<PScene::PNode>();
    PClassDescriptor* const entityClass = GetTypeDescriptor<PEntity>();
    PClassDescriptor* const matrixClass = GetTypeDescriptor<PWorldMatrix>();
    PScene::PNode* first = nullptr;
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l)) {
        const PClassDescriptor* c = l->m_classDescriptor;
        if (!c) continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            void* object = l->objectAtIndex(i);
            if (!object) continue;
            // objectAtIndex gives an untyped address that is taken as the PBase part; the casts
            // below go down from PBase so that the compiler can adjust the pointer if the base
            // does not lie at the object's start.
            PBase* base = static_cast<PBase*>(object);
            if (c->isTypeOf(nodeClass)) {
                PScene::PNode* node = static_cast<PScene::PNode*>(base);
                if (!first) first = node;
                WalkNode(cluster, node, first);
            } else if (c->isTypeOf(entityClass)) {
                WalkEntity(static_cast<PEntity*>(base));
            } else if (c->isTypeOf(matrixClass)) {
                const PWorldMatrix* matrix = static_cast<PWorldMatrix*>(base);
                g_kept = reinterpret_cast<uintptr_t>(PScene::PNode::FindNodeForWorldMatrix(&cluster, matrix));
                g_kept = reinterpret_cast<uintptr_t>(PEntity::FindEntityForWorldMatrix(matrix));
            }
        }
    }
}

}  // namespace fuzzsupport
