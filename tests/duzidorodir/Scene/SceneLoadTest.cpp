// Scene objects written by the cluster writer load, link and work: a node
// hierarchy with its world matrices, an entity with its components, and a
// camera; in both byte orders, in place and converted.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scene/ZodivWorldMatrixUpdate.h"
#include "SceneTestSupport.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "TestSupport.h"
#include "ZodivClusterWriter.h"
#include "ZodivPreprocessRingBuffer.h"
#include "ZodivThreadPool.h"

namespace scenetest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PSerialization;
using namespace Zodiv::PSerialization::PBinary;
using PScene::PNode;
using zodivtools::PClusterWriter;
using ClusterPtr = std::unique_ptr<PCluster>;

// A class whose stored layout differs from the program's: a file holding it
// loads converted as a whole.
struct PLoadMarker : PBase {
    ZODIV_CLASS(PLoadMarker);
    // Four bytes wide here and two in PLoadMarkerOld, so the stored bytes cannot serve as a
    // PLoadMarker where they lie.
    uint32_t m_id = 0;
};
ZODIV_CONCRETE_CLASS(PLoadMarker, PBase) { ZODIV_MEMBER(m_id); }
// The stored side of PLoadMarker. The tests write a list of this struct and rename it to
// "PLoadMarker" with setStoredName, so the loader meets an m_id of another width and an m_extra
// that the program's class lacks.
struct PLoadMarkerOld : PBase {
    ZODIV_CLASS(PLoadMarkerOld);
    int16_t m_id = 0;
    uint32_t m_extra = 0;
};
ZODIV_CONCRETE_CLASS(PLoadMarkerOld, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_extra);
}

// Calls the scene start-up each time, but runs the serialization set-up below only on the first
// call, through the initializer of a function static. Later suites can therefore call it again at
// no cost.
void StartLoading() {
    StartSceneClasses();
    static const bool s_done = [] {
        // Static, because a plain local would be destroyed when the lambda returns, while the
        // tests that load clusters still come after it.
        static PUtilitySerialization s_module;
        s_module.initialize();
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PClusterHeaderBase>(), GetTypeDescriptor<PClusterHeaderD3D11>(),
              GetTypeDescriptor<PClusterHeader>(), GetTypeDescriptor<PSerialization::PBinary::PInternal::PInstanceListHeader>(),
              GetTypeDescriptor<PAssetReference>(), GetTypeDescriptor<PAssetReferenceImport>(),
              GetTypeDescriptor<PLoadMarker>(), GetTypeDescriptor<PLoadMarkerOld>()})
            c->ensureImagesBuilt();
        return true;
    }();
    (void)s_done;
}

// Loads and finishes the file (the after-load steps run in the finish).
PResult LoadAndFinish(const std::vector<uint8_t>& file, ClusterPtr& cluster) {
    // The caller's pointer is replaced before anything can fail, so it holds a cluster even after
    // a refused load. Callers have to go by the result, not by whether the pointer is set.
    cluster = std::make_unique<PCluster>();
    PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    PResult result = LoadCluster(stream, *cluster);
    stream.close();
    // The finish runs only over a cluster that loaded. A failure of either step comes back through
    // the same result, so a caller cannot tell from it which step refused.
    if (result != PE_NOERR) return result;
    return PFramework::ResolveLoadedClusters(reinterpret_cast<PCluster* const*>(&cluster), 1);
}

// Walks the instance lists and gives the first object of the first list whose class is exactly T.
// Descriptors are compared by address, so a list of a derived class does not match. The result is
// null without such a list, and count is then left as it was, which is why callers start it at 0.
template <class T>
T* FirstOf(PCluster& cluster, uint32_t* count = nullptr) {
    for (PInstanceList* l = cluster.firstInstanceList(); l; l = cluster.nextInstanceList(l))
        if (l->m_classDescriptor == GetTypeDescriptor<T>()) {
            if (count) *count = l->m_count;
            // The stored address is taken as that of the PBase part, and the cast down to T
            // applies any offset between the two. writeScene hands the camera to the writer as a
            // PBase for the same reason.
            return static_cast<T*>(static_cast<PBase*>(l->m_firstObject));
        }
    return nullptr;
}

// Three unlike placements, so that a product taken in the wrong order, or one that skips a level,
// misses the expected world matrix.
const Matrix4 kLocals[3] = {
    Placement(0.3f, Vector3(0, 1, 0), Vector3(1, 1, 1), Vector3(1, 2, 3)),
    Placement(-0.7f, Vector3(1, 0, 1), Vector3(2, 1, 0.5f), Vector3(0, -4, 1)),
    Placement(1.1f, Vector3(0, 0, 1), Vector3(1, 3, 1), Vector3(5, 0, 0)),
};

// One way of writing the test files. The first flag goes to the writer's constructor; the second
// adds a PLoadMarkerOld list, which makes the loader convert the whole file.
struct LoadMode {
    bool m_otherByteOrder;
    bool m_converting;
};

// Each test runs once per LoadMode. SetUp starts a world and gives the shared ring buffer its
// memory, and TearDown undoes both. Most tests then load the file from writeScene and look its
// objects up with FirstOf.
class SceneLoad : public ::testing::TestWithParam<LoadMode> {
protected:
    static void SetUpTestSuite() { StartLoading(); }
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no body meets a world or a
        // ring buffer that did not start.
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(m_ring, sizeof(m_ring)), PE_NOERR);
    }
    void TearDown() override {
        // The ring buffer is one instance shared by the tests, so each test takes its memory back
        // before the next SetUp sets it again.
        PPreprocessRingBuffer::GetInstance()->clearMemory();
        EXPECT_EQ(m_world.terminate(), PE_NOERR);
    }

    // Nodes 0 > 1 > 2, each placed by world matrix i; entity placed by world
    // matrix 1 with an instances and a name component (a second name component
    // unattached); a perspective camera placed by world matrix 2.
    std::vector<uint8_t> writeScene() {
        // Written as constructed, without the nodes' products. The right values that
        // NodesUpdateTheirLoadedWorldMatrices finds can then only come from the update after
        // loading.
        PWorldMatrix matrices[3];
        PNode nodes[3];
        for (int i = 0; i < 3; ++i) nodes[i].setLocalMatrix(kLocals[i]);
        PEntity entity;
        PInstancesComponent instances;
        PCameraPerspective camera;
        camera.m_FOV = 1.0f;
        camera.m_aspect = 2.0f;
        camera.m_nearPlane = 1.0f;
        camera.m_farPlane = 100.0f;
        // The four fields above are set directly, which leaves the projection matrix behind, so it
        // has to be rebuilt before the camera is written.
        camera.updateProjectionMatrix();
        // Kept in the fixture because the camera itself is gone when this method returns. The
        // camera test compares the loaded matrix with it.
        m_writtenProjection = camera.m_projectionMatrix;

        PClusterWriter writer(GetParam().m_otherByteOrder);
        if (GetParam().m_converting) {
            PLoadMarkerOld old;
            writer.addInstanceList(GetTypeDescriptor<PLoadMarkerOld>(), &old, 1);
            // Under this name the loader pairs the stored layout with the program's PLoadMarker
            // and finds that the two differ.
            writer.setStoredName(GetTypeDescriptor<PLoadMarkerOld>(), "PLoadMarker");
        }
        // The number returned for a list is how the addPointer calls below name it, together with
        // an object's index in that list.
        const uint32_t matrixList = writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), &matrices[0], 3);
        const uint32_t nodeList = writer.addInstanceList(GetTypeDescriptor<PNode>(), &nodes[0], 3);
        const uint32_t entityList = writer.addInstanceList(GetTypeDescriptor<PEntity>(), &entity, 1);
        const uint32_t instancesList =
            writer.addInstanceList(GetTypeDescriptor<PInstancesComponent>(), &instances, 1);
        // Name components have no default constructor: their bytes come from a raw block.
        alignas(PNameComponent) uint8_t nameBlock[2][sizeof(PNameComponent)] = {};
        // All-zero bytes hold no name and no component type. When the tests find the right type on
        // both loaded components, the load has set it.
        const uint32_t nameList = writer.addInstanceList(GetTypeDescriptor<PNameComponent>(), nameBlock, 2);
        const uint32_t cameraList =
            writer.addInstanceList(GetTypeDescriptor<PCameraPerspective>(), static_cast<PBase*>(&camera), 1);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(writer.addPointer(nodeList, i, "m_worldMatrix", matrixList, i), PE_NOERR);
        // The links are written by hand, so both directions are needed. A node naming a parent
        // whose child list lacks it is refused at load, as kLinkCases shows.
        EXPECT_EQ(writer.addPointer(nodeList, 0, "m_firstChild", nodeList, 1), PE_NOERR);
        EXPECT_EQ(writer.addPointer(nodeList, 1, "m_parent", nodeList, 0), PE_NOERR);
        EXPECT_EQ(writer.addPointer(nodeList, 1, "m_firstChild", nodeList, 2), PE_NOERR);
        EXPECT_EQ(writer.addPointer(nodeList, 2, "m_parent", nodeList, 1), PE_NOERR);
        EXPECT_EQ(writer.addPointer(entityList, 0, "m_worldMatrix", matrixList, 1), PE_NOERR);
        // The entity's list runs from the instances component to name component 0. Each of the two
        // also has to name the entity, or the load refuses the cluster.
        EXPECT_EQ(writer.addPointer(entityList, 0, "m_firstComponent", instancesList, 0), PE_NOERR);
        EXPECT_EQ(writer.addPointer(instancesList, 0, "m_entity", entityList, 0), PE_NOERR);
        EXPECT_EQ(writer.addPointer(instancesList, 0, "m_next", nameList, 0), PE_NOERR);
        EXPECT_EQ(writer.addPointer(nameList, 0, "m_entity", entityList, 0), PE_NOERR);
        EXPECT_EQ(writer.addPointer(cameraList, 0, "m_localToWorldMatrix", matrixList, 2), PE_NOERR);
        std::vector<uint8_t> file;
        EXPECT_EQ(writer.write(file), PE_NOERR);
        return file;
    }

    // Static storage, so the block outlives each fixture object and one block serves the tests in
    // turn.
    alignas(16) static inline uint8_t m_ring[4096];
    PWorld m_world;
    Matrix4 m_writtenProjection;
};

TEST_P(SceneLoad, NodesUpdateTheirLoadedWorldMatrices) {
    const std::vector<uint8_t> file = writeScene();
    // Holds back what the loader prints; the text shows up only in the message of a failed
    // assertion.
    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    ASSERT_EQ(LoadAndFinish(file, cluster), PE_NOERR) << output.take();
    // Only an in-place load keeps the file's bytes in one block of the cluster.
    EXPECT_EQ(cluster->m_memoryBlocks != nullptr, !GetParam().m_converting);
    uint32_t count = 0;
    PNode* nodes = FirstOf<PNode>(*cluster, &count);
    PWorldMatrix* matrices = FirstOf<PWorldMatrix>(*cluster);
    ASSERT_TRUE(nodes && matrices);
    ASSERT_EQ(count, 3u);
    // Members for which writeScene added no pointer come back null: node 0's parent, node 2's
    // sibling and the name.
    EXPECT_EQ(nodes[0].getParent(), nullptr);
    EXPECT_EQ(nodes[0].getFirstChild(), &nodes[1]);
    EXPECT_EQ(nodes[1].getParent(), &nodes[0]);
    EXPECT_EQ(nodes[2].getParent(), &nodes[1]);
    EXPECT_EQ(nodes[2].getNextSibling(), nullptr);
    EXPECT_EQ(nodes[2].getName().text(), nullptr);
    EXPECT_EQ(PNode::FindNodeForWorldMatrix(cluster.get(), &matrices[2]), &nodes[2]);

    // The update below is given the world and not the cluster, so the cluster has to be in the
    // world first.
    m_world.addCluster(cluster.get());
    PThreadPoolImmediate pool;
    ASSERT_EQ(pool.initialize(), PE_NOERR);
    UpdateWorldMatrices(m_world, &pool);
    // The parent stands on the left: matrix 0 is L0, matrix 1 is L0 * L1 and matrix 2 is L0 * L1 *
    // L2. The product is carried from node to node instead of being rebuilt.
    Matrix4 product = Matrix4::identity();
    for (int i = 0; i < 3; ++i) {
        product = product * kLocals[i];
        ExpectMatrixNear(matrices[i].getMatrix4(), product, 1e-4f, "world");
    }

    // The loaded hierarchy edits like a built one.
    nodes[0].addChild(&nodes[2]);
    EXPECT_EQ(nodes[1].getFirstChild(), nullptr);
    EXPECT_EQ(nodes[0].getFirstChild(), &nodes[2]);
    EXPECT_EQ(nodes[2].getNextSibling(), &nodes[1]);
    // The cluster is destroyed when the body ends, before TearDown terminates the world, so the
    // world must let go of it here.
    m_world.removeCluster(cluster.get());
}

TEST_P(SceneLoad, EntitiesAreFiledAndComponentsTyped) {
    const std::vector<uint8_t> file = writeScene();
    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    ASSERT_EQ(LoadAndFinish(file, cluster), PE_NOERR) << output.take();
    PWorldMatrix* matrices = FirstOf<PWorldMatrix>(*cluster);
    PEntity* entity = FirstOf<PEntity>(*cluster);
    PInstancesComponent* instances = FirstOf<PInstancesComponent>(*cluster);
    uint32_t nameCount = 0;
    PNameComponent* names = FirstOf<PNameComponent>(*cluster, &nameCount);
    ASSERT_TRUE(matrices && entity && instances && names);
    ASSERT_EQ(nameCount, 2u);

    // Only matrix 1 was linked to the entity, so matrix 0 finds none although a node uses it.
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&matrices[1]), entity);
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(&matrices[0]), nullptr);
    EXPECT_EQ(instances->getComponentType(), GetTypeDescriptor<PInstancesComponent>());
    EXPECT_EQ(names[0].getComponentType(), GetTypeDescriptor<PNameComponent>());
    EXPECT_EQ(names[1].getComponentType(), GetTypeDescriptor<PNameComponent>());
    // A look-up by PNameComponent passes over the instances component at the front of the list. A
    // look-up by the base PComponent takes that first one and still reports its real class.
    const PTypedObject named = entity->getComponent(GetTypeDescriptor<PNameComponent>());
    EXPECT_EQ(named.m_object, &names[0]);
    EXPECT_EQ(named.m_classDescriptor, GetTypeDescriptor<PNameComponent>());
    const PTypedObject any = entity->getComponent(GetTypeDescriptor<PComponent>());
    EXPECT_EQ(any.m_object, instances);
    EXPECT_EQ(any.m_classDescriptor, GetTypeDescriptor<PInstancesComponent>());
    EXPECT_EQ(instances->getInstanceCount(), 0u);

    // The loaded types take part in the clash check; the second name component is free.
    PInstancesComponent another;
    // The entity already holds a component of this class, so a second one is refused. The name
    // component is refused in the same way until names[0] is removed two lines below.
    EXPECT_EQ(entity->addComponent(&another), PE_DUPLICATE);
    EXPECT_EQ(entity->addComponent(&names[1]), PE_DUPLICATE);
    EXPECT_EQ(entity->removeComponent(&names[0]), PE_NOERR);
    EXPECT_EQ(entity->addComponent(&names[1]), PE_NOERR);

    // Loaded name components joined the ring in list order: the last is in front.
    EXPECT_EQ(PNameComponent::FindFirstWithName(nullptr), &names[1]);
    ASSERT_EQ(names[0].setName("loaded"), PE_NOERR);
    EXPECT_EQ(PNameComponent::FindFirstWithName("loaded"), &names[0]);

    // Unloading unfiles the entity and leaves the ring clean.
    const PWorldMatrix* placed = &matrices[1];
    const PNameComponent* loadedNames[2] = {&names[0], &names[1]};
    cluster.reset();
    EXPECT_EQ(PEntity::FindEntityForWorldMatrix(placed), nullptr);
    const PNameComponent* first = PNameComponent::FindFirstWithName(nullptr);
    // Some other unnamed component may be in the ring, so the check is not for null but that
    // neither unloaded address is found.
    EXPECT_TRUE(first != loadedNames[0] && first != loadedNames[1]);
    EXPECT_EQ(PNameComponent::FindFirstWithName("loaded"), nullptr);
    // The refused addComponent must have left this component without an entity, so it does not
    // point at the unloaded one.
    EXPECT_EQ(another.getEntity(), nullptr);
}

// A cluster can go before its finish (a load failing at its resource step, a
// package dropping its unfinished clusters): its name components, not yet in
// the ring, leave it untouched.
PResult FailResources(PD3D11LoadContext&, PStreamReader&, PCluster&) { return PE_UNKNOWN_ERROR; }

TEST_P(SceneLoad, NameComponentsOfAClusterGoneBeforeItsFinishLeaveTheRingAlone) {
    const std::vector<uint8_t> file = writeScene();
    PNameComponent mine;
    ASSERT_EQ(mine.setName("kept"), PE_NOERR);
    // On the first pass the load succeeds and the cluster is dropped without
    // ResolveLoadedClusters. On the second the load itself fails.
    for (const bool resourcesFail : {false, true}) {
        SCOPED_TRACE(resourcesFail ? "the resource step fails" : "never finished");
        const PClusterResourceLoader resources = GetClusterResourceLoader();
        if (resourcesFail) SetClusterResourceLoader(FailResources);
        testsupport::CapturedOutput output;
        auto cluster = std::make_unique<PCluster>();
        PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        const PResult result = LoadCluster(stream, *cluster);
        stream.close();
        // The former loader is put back right after the load and before any check, on both passes,
        // so the failing one cannot reach a later load.
        SetClusterResourceLoader(resources);
        EXPECT_EQ(result, resourcesFail ? PE_UNKNOWN_ERROR : PE_NOERR) << output.take();
        // Destroys name components that never joined the ring. If their teardown unlinked them all
        // the same, it could damage the ring that holds `mine`, and the look-up below would miss
        // it.
        cluster.reset();
        EXPECT_EQ(PNameComponent::FindFirstWithName("kept"), &mine);
    }
}

// A finished cluster absorbed into one not yet finished has its name
// components finished a second time: they stay in the ring once each.
TEST_P(SceneLoad, NameComponentsFinishedTwiceThroughAnAbsorbStayInTheRingOnce) {
    // The same file is loaded twice, into a cluster that is finished and one that is not, so four
    // loaded name components are in play besides `mine`.
    const std::vector<uint8_t> file = writeScene();
    PNameComponent mine;
    ASSERT_EQ(mine.setName("kept"), PE_NOERR);
    testsupport::CapturedOutput output;
    ClusterPtr finished;
    ASSERT_EQ(LoadAndFinish(file, finished), PE_NOERR) << output.take();
    auto open = std::make_unique<PCluster>();
    PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(LoadCluster(stream, *open), PE_NOERR) << output.take();
    stream.close();
    open->absorb(finished.get());
    // Only the absorbing cluster is handed to the finish; the components of the absorbed one are
    // reached through it.
    PCluster* chain = open.get();
    ASSERT_EQ(PFramework::ResolveLoadedClusters(&chain, 1), PE_NOERR) << output.take();
    uint32_t ring = 0;
    // Each pass finds an unnamed component and names it "seen", so the next look-up moves on to
    // another. Two files with two components each give 4, and `mine` has a name and is not
    // counted. The limit of 16 ends the loop if a look-up keeps giving unnamed components. The
    // count relies on no other test leaving an unnamed component in the ring.
    for (PNameComponent* c = PNameComponent::FindFirstWithName(nullptr); c && ring < 16;
         c = PNameComponent::FindFirstWithName(nullptr)) {
        ASSERT_EQ(c->setName("seen"), PE_NOERR);
        ++ring;
    }
    EXPECT_EQ(ring, 4u);
    open.reset();
    finished.reset();
    // With both clusters gone, the ring must still lead to `mine` and to none of the four
    // components renamed above.
    EXPECT_EQ(PNameComponent::FindFirstWithName("kept"), &mine);
    EXPECT_EQ(PNameComponent::FindFirstWithName("seen"), nullptr);
}

TEST_P(SceneLoad, ALoadedCameraProjectsAndFollowsItsPlacement) {
    const std::vector<uint8_t> file = writeScene();
    testsupport::CapturedOutput output;
    ClusterPtr cluster;
    ASSERT_EQ(LoadAndFinish(file, cluster), PE_NOERR) << output.take();
    PWorldMatrix* matrices = FirstOf<PWorldMatrix>(*cluster);
    PCameraPerspective* camera = FirstOf<PCameraPerspective>(*cluster);
    ASSERT_TRUE(matrices && camera);
    EXPECT_EQ(camera->getLocalToWorldMatrix(), &matrices[2]);
    EXPECT_EQ(camera->m_FOV, 1.0f);
    EXPECT_EQ(camera->m_aspect, 2.0f);
    // Compared with no tolerance, since this matrix was only stored and loaded and not computed
    // again.
    ExpectMatrixNear(camera->m_projectionMatrix, m_writtenProjection, 0.0f, "loaded projection");

    // The projection is rebuilt through the loaded object's own operation.
    camera->setNearPlane(2.0f);
    PCameraPerspective fresh;
    fresh.m_FOV = 1.0f;
    fresh.m_aspect = 2.0f;
    fresh.m_nearPlane = 2.0f;
    fresh.m_farPlane = 100.0f;
    fresh.updateProjectionMatrix();
    ExpectMatrixNear(camera->m_projectionMatrix, fresh.m_projectionMatrix, 0.0f, "rebuilt projection");

    const Matrix4 placement = Placement(0.4f, Vector3(0, 1, 0), Vector3(1, 1, 1), Vector3(3, 1, -2));
    // The change goes through the matrix object, not the camera. The view can follow it only if
    // the camera's loaded pointer really leads to matrices[2].
    matrices[2].setMatrix(placement);
    camera->updateViewMatrices();
    ExpectMatrixNear(camera->m_viewMatrix.toMatrix4(), affineInverse(placement), 1e-5f, "view");
}

// Links of nodes and components as a case lays them, between three nodes, two
// entities and two components; -1 is no link, kImported a link that an import
// fills from another cluster.
constexpr int kImported = 9;
// Each array is indexed by the object that holds the link, and each value is the index of its
// target. With parent[1] = 0, node 1 names node 0 as its parent.
struct LinkCase {
    const char* what;
    int parent[3];
    int firstChild[3];
    int next[3];
    int firstComponent[2];
    int componentNext[2];
    int entity[2];
    // Otherwise a piece of the text the load must print. A part of the message is enough, as "run
    // in a loop" shows.
    const char* refusal;  // null: the cluster loads
};

// The numbers of a row stand in the order parent, firstChild, next, firstComponent, componentNext,
// entity. In the sound row, node 0 lists node 1, node 1 is followed by node 2, and both name node
// 0 as parent; entity 0 lists component 0, then 1, and both name entity 0.
const LinkCase kLinkCases[] = {
    {"a sound hierarchy and entity", {-1, 0, 0}, {1, -1, -1}, {-1, 2, -1}, {0, -1}, {1, -1}, {0, 0}, nullptr},
    {"two nodes naming each other as parent", {1, 0, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
     "PNode 0: its parents run in a loop"},
    {"a node that is its own first child", {-1, -1, -1}, {0, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
     "PNode 0: a child of its list does not name it as parent"},
    {"a node that is its own first child and parent", {0, -1, -1}, {0, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1},
     {-1, -1}, "PNode 0: its parents run in a loop"},
    {"children whose siblings loop", {-1, 0, 0}, {1, -1, -1}, {-1, 2, 1}, {-1, -1}, {-1, -1}, {-1, -1},
     "PNode 0: its siblings or children run in a loop"},
    {"a child naming another parent", {-1, 2, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
     "PNode 0: a child of its list does not name it as parent"},
    {"a node naming a parent that does not list it", {-1, 0, 0}, {1, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1},
     {-1, -1}, "PNode 2: its parent's children do not include it"},
    {"a parent from another cluster", {-1, kImported, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
     "PNode 1: its parents run in a loop or leave the cluster"},
    {"a component that follows itself", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1}, {0, -1}, {-1, -1},
     "PInstancesComponent 0: the components after it run in a loop"},
    {"an entity whose components loop", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {0, -1}, {1, 0}, {0, 0},
     "run in a loop"},
    {"a component naming another entity", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {0, -1}, {-1, -1}, {1, -1},
     "PEntity 0: a component of its list names another entity"},
    {"a component naming an entity that does not list it", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {0, -1},
     {-1, -1}, {0, 0}, "PInstancesComponent 1: its entity's components do not include it"},
    {"an entity from another cluster", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1}, {-1, -1}, {kImported, -1},
     "PInstancesComponent 0: its entity is none of the cluster's"},
    {"a component list from another cluster", {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {kImported, -1}, {-1, -1},
     {-1, -1}, "PEntity 0: its components run in a loop or leave the cluster"},
};

// Writes the objects as constructed and lays the links by member name through the writer. A case
// can therefore hold loops that addChild would refuse to build.
std::vector<uint8_t> WriteLinks(const LinkCase& c, const LoadMode& mode) {
    PClusterWriter writer(mode.m_otherByteOrder);
    if (mode.m_converting) {
        PLoadMarkerOld old;
        writer.addInstanceList(GetTypeDescriptor<PLoadMarkerOld>(), &old, 1);
        writer.setStoredName(GetTypeDescriptor<PLoadMarkerOld>(), "PLoadMarker");
    }
    // One import per class a link wants: a node, an entity, a component.
    PAssetReferenceImport import[3];
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import[0], 3);
    const char id[] = "elsewhere";
    PClassDescriptor* const importedClass[3] = {GetTypeDescriptor<PNode>(), GetTypeDescriptor<PEntity>(),
                                                GetTypeDescriptor<PComponent>()};
    for (uint32_t i = 0; i < 3; ++i) {
        // sizeof(id) counts the closing zero, so 10 bytes are stored for the 9 letters.
        EXPECT_EQ(writer.addArray(imports, i, "m_id.m_buffer", id, sizeof(id), sizeof(id)), PE_NOERR);
        EXPECT_EQ(writer.addUserFixupPointer(imports, i, "m_targetAssetType", importedClass[i]), PE_NOERR);
    }
    PNode nodes[3];
    PEntity entities[2];
    PInstancesComponent components[2];
    const uint32_t nodeList = writer.addInstanceList(GetTypeDescriptor<PNode>(), &nodes[0], 3);
    const uint32_t entityList = writer.addInstanceList(GetTypeDescriptor<PEntity>(), &entities[0], 2);
    const uint32_t componentList =
        writer.addInstanceList(GetTypeDescriptor<PInstancesComponent>(), &components[0], 2);
    // Lays one link of a case. For -1 it writes nothing, and the member stays as constructed.
    // kImported must be tested first: its value, 9, would otherwise pass the test for 0 and above
    // and be taken as an object's index.
    const auto link = [&](uint32_t list, uint32_t object, const char* member, uint32_t targetList, int target) {
        if (target == kImported) {
            const uint32_t kind = targetList == nodeList ? 0 : targetList == entityList ? 1 : 2;
            EXPECT_EQ(writer.addImportPointer(list, object, member, kind), PE_NOERR);
        } else if (target >= 0) {
            EXPECT_EQ(writer.addPointer(list, object, member, targetList, uint32_t(target)), PE_NOERR);
        }
    };
    for (uint32_t i = 0; i < 3; ++i) {
        link(nodeList, i, "m_parent", nodeList, c.parent[i]);
        link(nodeList, i, "m_firstChild", nodeList, c.firstChild[i]);
        link(nodeList, i, "m_next", nodeList, c.next[i]);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        link(entityList, i, "m_firstComponent", componentList, c.firstComponent[i]);
        link(componentList, i, "m_next", componentList, c.componentNext[i]);
        link(componentList, i, "m_entity", entityList, c.entity[i]);
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// A hierarchy or component list whose links loop or leave the cluster would
// send the walks over it (world matrices, name look-ups, cloning, component
// look-ups, teardown) round for ever or into another cluster's objects: the
// load refuses it whole, naming the object and what is wrong.
TEST_P(SceneLoad, LinksThatDoNotHoldTogetherAreRefused) {
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.what);
        testsupport::CapturedOutput output;
        ClusterPtr cluster;
        // The file is a temporary that is gone once this call ends, so the loaded cluster must not
        // depend on its bytes afterwards.
        const PResult result = LoadAndFinish(WriteLinks(c, GetParam()), cluster);
        const std::string printed = output.take();
        if (!c.refusal) {
            ASSERT_EQ(result, PE_NOERR) << printed;
            PNode* nodes = FirstOf<PNode>(*cluster);
            ASSERT_NE(nodes, nullptr);
            // No node has a name, so the search has to visit the whole subtree. That it returns
            // shows that the accepted links come to an end, as do the walks to the root and over
            // the components below.
            EXPECT_EQ(nodes[0].findChildNodeWithName("none"), nullptr);
            Matrix4 world;
            PNode::CalculateWorldMatrix(&nodes[2], &world);
            EXPECT_NE(FirstOf<PEntity>(*cluster)->getComponent(GetTypeDescriptor<PInstancesComponent>()).m_object, nullptr);
            continue;
        }
        EXPECT_EQ(result, PE_CORRUPT);
        // Two texts are checked: the general one, which shows that the link check refused the
        // cluster, and the one naming the object at fault in this case.
        EXPECT_NE(printed.find("Scene links of the cluster do not hold together"), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.refusal), std::string::npos) << printed;
    }
}

// The pairs are {m_otherByteOrder, m_converting}, and the four cover every combination, not just
// the two byte orders of the name.
INSTANTIATE_TEST_SUITE_P(BothByteOrders, SceneLoad,
                         ::testing::Values(LoadMode{false, false}, LoadMode{true, false}, LoadMode{false, true},
                                           LoadMode{true, true}));

}  // namespace
}  // namespace scenetest
