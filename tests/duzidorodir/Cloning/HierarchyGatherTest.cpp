// The gather pass: node clones in visiting order with their names, local
// matrices and child order; one new world matrix per placed node shared by
// its objects' records; LOD groups with matrices of their own; objects of
// derived classes gathered, mesh instances of LOD levels left to their group.
#include <pthread.h>

#include <functional>
#include <vector>

#include "Cloning/ZodivCloneHistory.h"
#include "Cloning/ZodivHierarchyCloneSet.h"
#include "Cloning/ZodivMeshInstanceCloning.h"
#include "CloningTestSupport.h"
#include "Geometry/ZodivMesh.h"
#include "Gameplay/ZodivLocator.h"
#include "LOD/ZodivLODGroup.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace gathertest {

// A light of a class of its own: it belongs to nodes as its base class does.
class GatherTestLight : public Zodiv::PRendering::PLight {
    ZODIV_CLASS(GatherTestLight);
};

// Names PLight as the base class. The test of objects sharing a matrix relies on this link to see
// a GatherTestLight land in the light lists beside a plain PLight.
ZODIV_CONCRETE_CLASS(GatherTestLight, Zodiv::PRendering::PLight) {}

}  // namespace gathertest

namespace {

using namespace Zodiv;
using namespace Zodiv::PCloning;
using PRendering::PLight;
using PRendering::PMeshInstance;
using PScene::PNode;
using cloningtest::Make;
using cloningtest::MakeNode;

using HierarchyGather = cloningtest::CloningTest;

// Checks relinking, not copying: b has to leave its old parent's list, take the new parent and sit
// between two existing siblings. Siblings form a linked list headed by m_firstChild, so the order
// is read through m_next.
TEST_F(HierarchyGather, InsertChildAfterMovesTheChildBehindItsPreviousSibling) {
    PCluster cluster;
    PNode* parent = MakeNode(cluster, "parent", nullptr, false);
    PNode* other = MakeNode(cluster, "other", nullptr, false);
    PNode* a = MakeNode(cluster, "a", parent, false);
    PNode* c = MakeNode(cluster, "c", parent, false);
    PNode* b = MakeNode(cluster, "b", other, false);
    // Before the call parent holds a, c and other holds b; afterwards parent holds a, b, c. The
    // null m_firstChild of other shows that b was taken out of its former list.
    parent->insertChildAfter(b, a);
    EXPECT_EQ(other->m_firstChild, nullptr);
    EXPECT_EQ(b->m_parent, parent);
    EXPECT_EQ(a->m_next, b);
    EXPECT_EQ(b->m_next, c);
    parent->insertChildAfter(b, b);  // the same node: nothing happens
    EXPECT_EQ(a->m_next, b);
    EXPECT_EQ(b->m_next, c);
}

// The smallest hierarchy: the result arrays hold one entry each, for the node itself, and a node
// without a world matrix gets a clone without one.
TEST_F(HierarchyGather, RootWithoutMatrixOrChildrenGivesOneBareClone) {
    PCluster cluster;
    PNode* root = MakeNode(cluster, "root", nullptr, false);
    Make<PLight>(cluster)->m_localToWorldMatrix = nullptr;  // a null matrix belongs to no node
    PHierarchyCloneSet set;
    // The third argument is the destination cluster and the fourth the source. Here they are the
    // same cluster, so the clone is added to the cluster being read. A null context and a null
    // history are both accepted.
    ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &cluster, &cluster, &set, nullptr), PE_NOERR);
    ASSERT_EQ(set.m_clonedNodes.getCount(), 1u);
    EXPECT_EQ(set.m_sourceNodes.getCount(), 1u);
    EXPECT_EQ(set.m_sourceObjects.getCount(), 1u);
    EXPECT_EQ(set.m_clonedObjects.getCount(), 1u);
    PNode* clone = set.m_clonedNodes[0];
    EXPECT_NE(clone, root);
    EXPECT_EQ(clone->m_worldMatrix, nullptr);
    EXPECT_EQ(set.m_sourceObjects[0].m_object, root);
    EXPECT_EQ(set.m_sourceObjects[0].m_classDescriptor, GetTypeDescriptor<PNode>());
    EXPECT_EQ(set.m_clonedObjects[0], clone);
    // Counts are unsigned, so a sum of zero checks both arrays at once. The light and the root
    // both have a null matrix, which a plain pointer comparison would take for a match.
    EXPECT_EQ(set.m_lightRecords.getCount() + set.m_sourceLights.getCount(), 0u);
}

// Clones a tree of the shape root(a(a1), b(unnamed), c) and checks it twice: through the parallel
// arrays of the set, and through the links between the clones themselves.
TEST_F(HierarchyGather, NodesKeepNamesLocalMatricesAndChildOrder) {
    PCluster cluster;
    PNode* root = MakeNode(cluster, "root", nullptr);
    PNode* a = MakeNode(cluster, "a", root);
    PNode* b = MakeNode(cluster, "b", root, false);
    PNode* c = MakeNode(cluster, "c", root);
    PNode* a1 = MakeNode(cluster, "a1", a);
    // A node without a name, so that the null text is carried through cloning too. It hangs under
    // b, which has no world matrix, and still has to be visited and given a matrix of its own.
    MakeNode(cluster, nullptr, b);
    a->setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(4, 5, 6)));
    // A translation that is not the default, so that copied contents would show as 7 further down
    // instead of 0.
    root->m_worldMatrix->setMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(7, 7, 7)));
    PCloneHistory history;
    PHierarchyCloneSet set;
    ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &cluster, &cluster, &set, &history), PE_NOERR);
    // Visiting order: parent before children, children in list order.
    const std::vector<PNode*> order = {root, a, a1, b, b->m_firstChild, c};
    // Source and clone arrays run in parallel, so index i means the same node in both. A
    // breadth-first walk would put b at index 2, where a1 is expected.
    ASSERT_EQ(set.m_sourceNodes.getCount(), order.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(set.m_sourceNodes[i], order[i]);
        // The history has to map each source node to the very clone stored at the same index, or
        // later lookups by source would reach a different object.
        EXPECT_EQ(history.findClone(order[i]), set.m_clonedNodes[i]);
        const char* name = order[i]->m_name.text();
        const char* cloned = set.m_clonedNodes[i]->m_name.text();
        if (name) {
            EXPECT_STREQ(cloned, name);
            // The text is equal but lies at another address, so the clone does not share the
            // source's string.
            EXPECT_NE(cloned, name);
        } else {
            EXPECT_EQ(cloned, nullptr);
        }
        // Presence of a matrix is mirrored: b has none, so its clone has none, while the other
        // five clones have one.
        EXPECT_EQ(set.m_clonedNodes[i]->m_worldMatrix == nullptr, order[i]->m_worldMatrix == nullptr);
        // Where the source has a matrix, the clone's must be a different object. Where it has
        // none, both are null and a plain comparison would fail, so the clone's null is held
        // against the address 1, which it cannot equal.
        EXPECT_NE(set.m_clonedNodes[i]->m_worldMatrix, order[i]->m_worldMatrix == nullptr ? (PWorldMatrix*)1
                                                                                            : order[i]->m_worldMatrix);
    }
    PNode* rootClone = set.m_clonedNodes[0];
    // A new matrix of default contents, not a copy of the source's.
    EXPECT_EQ(rootClone->m_worldMatrix->getMatrix4().getTranslation()[0], 0.0f);
    std::vector<const char*> children;
    // Follows the clones' own links rather than the array, since a correct array would not prove
    // that the clones were joined to each other in the right order.
    for (PNode* child = rootClone->m_firstChild; child; child = child->m_next) {
        children.push_back(child->m_name.text());
        EXPECT_EQ(child->m_parent, rootClone);
    }
    ASSERT_EQ(children.size(), 3u);
    EXPECT_STREQ(children[0], "a");
    EXPECT_STREQ(children[1], "b");
    EXPECT_STREQ(children[2], "c");
    // Index 1 is the clone of a, whose local translation is (4, 5, 6), so element 1 is 5. Local
    // matrices are copied, unlike the contents of world matrices.
    EXPECT_EQ(set.m_clonedNodes[1]->m_localMatrix.getTranslation()[1], 5.0f);
    EXPECT_EQ(rootClone->m_parent, nullptr);
    EXPECT_EQ(root->m_firstChild, a);  // the source tree is untouched
}

TEST_F(HierarchyGather, ObjectsOfANodeShareTheCloneMatrixAndDerivedClassesBelong) {
    PCluster cluster;
    PNode* root = MakeNode(cluster, "root", nullptr);
    PNode* other = MakeNode(cluster, "elsewhere", nullptr);
    PWorldMatrix* w = root->m_worldMatrix;
    auto* light = Make<PLight>(cluster);
    auto* derived = Make<gathertest::GatherTestLight>(cluster);
    auto* elsewhere = Make<PLight>(cluster);
    auto* locator = Make<PGameplay::PLocator>(cluster);
    auto* camera = Make<PCameraPerspective>(cluster);
    // An object belongs to a node when its matrix pointer is the node's world matrix. Four objects
    // of four classes are tied to the root this way, with no other link to it.
    light->m_localToWorldMatrix = derived->m_localToWorldMatrix = w;
    locator->m_localToWorldMatrix = camera->m_localToWorldMatrix = w;
    // Same class and same cluster as the light that is gathered, but on the matrix of a node
    // outside the root's tree, so the light count below must stay at 2.
    elsewhere->m_localToWorldMatrix = other->m_worldMatrix;
    PHierarchyCloneSet set;
    ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &cluster, &cluster, &set, nullptr), PE_NOERR);
    PWorldMatrix* shared = set.m_clonedNodes[0]->m_worldMatrix;
    ASSERT_NE(shared, nullptr);
    // The plain light and the derived one end up in one list, the plain one first.
    ASSERT_EQ(set.m_sourceLights.getCount(), 2u);
    EXPECT_EQ(set.m_sourceLights[0], light);
    EXPECT_EQ(set.m_sourceLights[1], derived);
    ASSERT_EQ(set.m_lightRecords.getCount(), 2u);
    for (const PObjectCloneRecord& record : set.m_lightRecords) {
        // Both lights moved with one matrix before, so their clones must share one too. That
        // matrix is the one already given to the node's clone.
        EXPECT_EQ(record.m_cloneWorldMatrix, shared);
        // At this stage a record holds just the destination matrix: the light has not been cloned,
        // so the clone and the source matrix are still null.
        EXPECT_EQ(record.m_clone, nullptr);
        EXPECT_EQ(record.m_sourceWorldMatrix, nullptr);
    }
    ASSERT_EQ(set.m_locatorRecords.getCount(), 1u);
    EXPECT_EQ(set.m_locatorRecords[0].m_cloneWorldMatrix, shared);
    // The two camera classes have separate lists, and a perspective camera must not show up in the
    // orthographic one.
    ASSERT_EQ(set.m_sourcePerspectiveCameras.getCount(), 1u);
    EXPECT_EQ(set.m_sourceOrthographicCameras.getCount(), 0u);
    // Only the node is in the result arrays after the gather pass.
    EXPECT_EQ(set.m_sourceObjects.getCount(), 1u);
}

// Puts two LOD groups, a separate mesh instance and a light on one node matrix, to show which of
// the new matrices each of them ends up with.
TEST_F(HierarchyGather, LODGroupsGetMatricesOfTheirOwnAndKeepTheirInstances) {
    PCluster cluster;
    PNode* root = MakeNode(cluster, "root", nullptr);
    PWorldMatrix* w = root->m_worldMatrix;
    PGeometry::PMesh mesh;
    auto* inGroup = new (cluster.allocateObject(GetTypeDescriptor<PWorldMatrix>(), 1)) PWorldMatrix;
    (void)inGroup;
    PLOD::PLODGroup* groups[2];
    PMeshInstance* levelInstances[2];
    for (int g = 0; g < 2; ++g) {
        groups[g] = PLOD::CreateLODGroup(&cluster, 2);
        ASSERT_NE(groups[g], nullptr);
        PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
        // PMeshInstance is constructed from a mesh, so it is built in place in a slot of a list
        // allocated for it.
        levelInstances[g] = new (list->slot(0)) PMeshInstance(&mesh);
        levelInstances[g]->m_localToWorldMatrix = w;
        // The link runs both ways: the instance points to its level and the level lists the
        // instance. Level 1 is used and level 0 stays empty in both groups.
        levelInstances[g]->m_lodLevel = &groups[g]->m_levels[1];
        // The first level is empty: membership reads the first instance found.
        ASSERT_EQ(groups[g]->m_levels[1].m_meshInstances.append(levelInstances[g]), PE_NOERR);
    }
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    auto* plain = new (list->slot(0)) PMeshInstance(&mesh);
    // On the same matrix as the groups' instances but with no level set, so it has to be gathered
    // in its own right.
    plain->m_localToWorldMatrix = w;
    auto* light = Make<PLight>(cluster);
    light->m_localToWorldMatrix = w;
    PHierarchyCloneSet set;
    ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &cluster, &cluster, &set, nullptr), PE_NOERR);
    ASSERT_EQ(set.m_sourceLODGroups.getCount(), 2u);
    EXPECT_EQ(set.m_sourceLODGroups[0], groups[0]);
    EXPECT_EQ(set.m_sourceLODGroups[1], groups[1]);
    PWorldMatrix* first = set.m_lodGroupRecords[0].m_cloneWorldMatrix;
    PWorldMatrix* last = set.m_lodGroupRecords[1].m_cloneWorldMatrix;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    // Both groups sit on the same source matrix, yet each is given a new one.
    EXPECT_NE(first, last);
    // Only the instance outside the groups is gathered by itself, with bounds made for it.
    ASSERT_EQ(set.m_sourceMeshInstances.getCount(), 1u);
    EXPECT_EQ(set.m_sourceMeshInstances[0], plain);
    // With two groups the second one's matrix wins: the separate instance, the light and the
    // node's clone all use it, while the first group's matrix belongs to none of these three.
    EXPECT_EQ(set.m_meshInstanceRecords[0].m_cloneWorldMatrix, last);
    EXPECT_NE(set.m_meshInstanceRecords[0].m_bounds, nullptr);
    EXPECT_EQ(set.m_lightRecords[0].m_cloneWorldMatrix, last);
    EXPECT_EQ(set.m_clonedNodes[0]->m_worldMatrix, last);
}

// The source cluster decides where objects are looked for, while nodes come from following the
// root's links. The root therefore yields a clone even when the source is another cluster or null.
TEST_F(HierarchyGather, NothingIsGatheredFromAnotherClusterOrWithoutOne) {
    PCluster cluster, elsewhere;
    PNode* root = MakeNode(cluster, "root", nullptr);
    // This light lives in a different cluster from the matrix it points to. It must be found when
    // that cluster is searched and ignored when the node's own cluster is.
    Make<PLight>(elsewhere)->m_localToWorldMatrix = root->m_worldMatrix;
    Make<PLight>(cluster)->m_localToWorldMatrix = root->m_worldMatrix;
    PCluster destination;
    // Each of the two clusters holds one light on the root's matrix, so a source gives 1 and not
    // 2; null gives 0 and is still no error.
    for (PCluster* source : {&cluster, &elsewhere, static_cast<PCluster*>(nullptr)}) {
        PHierarchyCloneSet set;
        ASSERT_EQ(CloneNodeHierarchy(nullptr, root, &destination, source, &set, nullptr), PE_NOERR);
        EXPECT_EQ(set.m_sourceLights.getCount(), source ? 1u : 0u);
        // Everything made is the destination's.
        EXPECT_NE(set.m_clonedNodes[0]->m_worldMatrix, nullptr);
    }
}

// Runs the work on a thread of a small stack: a walk that recursed once per
// level would overflow it long before the depth below.
void OnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 256 KiB is 262144 bytes. Spread over the 20000 levels used below, that leaves about 13 bytes
    // a level, less than a call frame needs.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and receives
    // the work through its argument.
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    // Waiting here is required: the thread uses work by address, and the caller reads the results
    // as soon as this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A loaded hierarchy is finite, not shallow: a chain of nodes, each the only
// child of the one before, as deep as a file makes it. The walks of cloning
// go down it with stacks of their own, not the thread's.
TEST_F(HierarchyGather, AChainAsDeepAsAFileMakesItIsWalkedWithoutRecursion) {
    constexpr uint32_t kDepth = 20000;
    std::vector<uint8_t> file;
    {
        // The nodes stay alive until the writer has produced the bytes, since the writer was given
        // their address. After the block just the file contents remain.
        std::vector<PNode> nodes(kDepth);
        zodivtools::PClusterWriter writer;
        const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PNode>(), nodes.data(), kDepth);
        // Each step links node i and node i + 1 in both directions, so the loop stops one short:
        // 19999 pairs for 20000 nodes, leaving the last node without a child and the first without
        // a parent.
        for (uint32_t i = 0; i + 1 < kDepth; ++i) {
            ASSERT_EQ(writer.addPointer(list, i, "m_firstChild", list, i + 1), PE_NOERR);
            ASSERT_EQ(writer.addPointer(list, i + 1, "m_parent", list, i), PE_NOERR);
        }
        ASSERT_EQ(writer.write(file), PE_NOERR);
    }
    PCluster source;
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, source), PE_NOERR);
    PCluster* loaded = &source;
    // The function takes an array of cluster pointers, so one cluster is passed as the address of
    // a single pointer with a count of 1. This has to come before the walks, which follow the
    // nodes' links.
    ASSERT_EQ(PFramework::ResolveLoadedClusters(&loaded, 1), PE_NOERR);
    PNode* root = static_cast<PNode*>(static_cast<PBase*>(source.firstInstanceList()->objectAtIndex(0)));
    ASSERT_EQ(root->m_parent, nullptr);

    PCluster destination;
    PHierarchyCloneSet dependents, set;
    PMeshInstanceCloneRecord record;
    // Preset to an error, so that a thread that fails to start cannot pass for three successful
    // walks. The results are carried out and checked on the test's own thread.
    PResult gathered = PE_UNKNOWN_ERROR, cloned = PE_UNKNOWN_ERROR, occluders = PE_UNKNOWN_ERROR;
    OnSmallStack([&] {
        gathered = GatherHierarchyObjects(root, &source, &dependents);
        cloned = CloneNodeHierarchy(nullptr, root, &destination, &source, &set, nullptr);
        occluders = CloneOccludersOfSubtree(nullptr, root, &source, &destination, &record, nullptr);
    });
    EXPECT_EQ(gathered, PE_NOERR);
    EXPECT_EQ(occluders, PE_NOERR);
    ASSERT_EQ(cloned, PE_NOERR);
    ASSERT_EQ(set.m_clonedNodes.getCount(), kDepth);
    uint32_t depth = 0;
    for (const PNode* at = set.m_clonedNodes[0]; at; at = at->m_firstChild) {
        EXPECT_EQ(at, set.m_clonedNodes[depth]);
        // Stops at the first wrong node or at any sibling, as the rest could otherwise fail
        // thousands of times. Depth then falls short of kDepth, so the final check fails for
        // anything but one unbranched chain.
        if (at != set.m_clonedNodes[depth] || (at->m_firstChild && at->m_firstChild->m_next)) break;
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
}

}  // namespace
