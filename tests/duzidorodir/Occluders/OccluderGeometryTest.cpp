// Occluders built from closed convex triangle meshes, and the unit cube the
// module publishes at start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivShape.h"
#include "Occluders/ZodivOccluderGeometry.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClusterWriter.h"
#include "ZodivDataMember.h"
#include "ZodivVectormathReflect.h"

namespace {

using namespace Zodiv;
using POccluderGeometry::BuildOccluder;
using POccluderGeometry::POccluderGeometryObject;

// Two triangles per face, wound so that the normal points outwards: for 0, 1, 2 the cross product
// of the edges from corner 0 is +y. The top face must stay in the first six indices, because
// buildCubeWithTopCentreAt cuts exactly those off.
const std::vector<uint32_t> kCubeIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 7, 6, 1, 7, 1, 0,
                                            6, 5, 2, 6, 2, 1, 3, 2, 5, 3, 5, 4, 4, 7, 0, 4, 0, 3};
const std::vector<float> kCubeCorners = {-0.5f, 0.5f,  0.5f,  0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  -0.5f,
                                         -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, -0.5f,
                                         0.5f,  -0.5f, 0.5f,  -0.5f, -0.5f, 0.5f};

class OccluderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    // The lists in the test's cluster are destroyed first, while the engine is still running, and
    // only then is the engine shut down.
    void TearDown() override {
        m_cluster.destroyAllInstanceLists();
        TerminateEngine();
    }

    // Returns null when the mesh is refused. The shape is gone on return, while the occluder lives
    // on in m_cluster until TearDown destroys its lists, so tests do not free it.
    POccluderGeometryObject* build(const std::vector<uint32_t>& indices, const std::vector<float>& positions) {
        PGeometry::PShape shape;
        EXPECT_EQ(shape.setIndices(indices.data(), uint32_t(indices.size())), PE_NOERR);
        EXPECT_EQ(shape.setVertices(positions.data(), uint32_t(positions.size() / 3), PGeometry::PSHAPE_FORMAT_FLOAT3),
                  PE_NOERR);
        return BuildOccluder(&shape, &m_cluster, 0.00001f);
    }
    // The cube with its top face (y = 0.5) made a fan round a centre vertex at height y.
    POccluderGeometryObject* buildCubeWithTopCentreAt(float y) {
        // Skips the two top triangles and adds four that join the top corners to vertex 8, the
        // centre appended behind the eight corners. They keep the outward winding, so the mesh
        // stays closed with 10 + 4 = 14 triangles.
        std::vector<uint32_t> indices(kCubeIndices.begin() + 6, kCubeIndices.end());
        for (uint32_t t : {0u, 1u, 8u, 1u, 2u, 8u, 2u, 3u, 8u, 3u, 0u, 8u}) indices.push_back(t);
        std::vector<float> positions = kCubeCorners;
        for (float c : {0.0f, y, 0.0f}) positions.push_back(c);
        return build(indices, positions);
    }
    // Lets a test see whether a build left an instance list in the cluster.
    size_t listCount() const {
        size_t count = 0;
        for (PInstanceList* list = m_cluster.firstInstanceList(); list; list = m_cluster.nextInstanceList(list))
            ++count;
        return count;
    }

    PCluster m_cluster;
};

std::vector<float> Floats(const float* data, size_t count) { return std::vector<float>(data, data + count); }

TEST_F(OccluderTest, StartUpPublishesTheUnitCube) {
    PAssetReference* reference = PAssetReference::Find("Occluder Cube");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->getAssetType(), GetTypeDescriptor<POccluderGeometryObject>());
    const POccluderGeometryObject* cube = static_cast<const POccluderGeometryObject*>(reference->getAsset().m_object);
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->m_planeCount, 6u);
    ASSERT_EQ(cube->m_vertexCount, 8u);
    ASSERT_EQ(cube->m_edgeCount, 12u);
    // Planes +y, +z, +x, -x | -z, -y and two zero planes whose w is -0.
    const float* blocks = cube->planeBlocks();
    // A block holds four planes by component: four x, four y, four z, then four w. The first plane
    // is read down the column as 0, 1, 0, 0.5, the +y face. A corner on a face has a dot product
    // of 0.5 with its normal, equal to w.
    EXPECT_EQ(Floats(blocks, 16), (std::vector<float>{0, 0, 1, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Floats(blocks + 16, 16), (std::vector<float>{0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0.5f, 0.5f, 0, 0}));
    // The comparison above cannot see the sign, as -0 equals 0, so the sign bits of the two
    // padding planes are checked separately.
    EXPECT_TRUE(std::signbit(blocks[16 + 14]) && std::signbit(blocks[16 + 15]));
    // The corners in index order, each with a zero fourth float.
    for (uint32_t v = 0; v < 8; ++v)
        EXPECT_EQ(Floats(cube->vertices() + 4 * v, 4),
                  (std::vector<float>{kCubeCorners[3 * v], kCubeCorners[3 * v + 1], kCubeCorners[3 * v + 2], 0}))
            << v;
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(cube->m_minBounds.m_elements[c], -0.5f);
        EXPECT_EQ(cube->m_maxBounds.m_elements[c], 0.5f);
    }
    // Edge i owns bytes 2i and 2i + 1 in both tables: the two planes that meet there and its two
    // corners. Edge 0 joins planes 0 and 1, +y and +z, along corners 0 and 1. The corners run in
    // the winding order of the first plane named, so the order within a pair matters.
    const std::vector<uint8_t> planes = {0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 1, 3, 2, 4, 4, 3, 5, 4, 5, 2, 5, 3, 5, 1};
    const std::vector<uint8_t> vertices = {0, 1, 1, 2, 3, 0, 2, 3, 6, 1, 0, 7, 5, 2, 4, 3, 4, 5, 5, 6, 7, 4, 6, 7};
    EXPECT_EQ(std::vector<uint8_t>(cube->edgePlanes(), cube->edgePlanes() + 24), planes);
    EXPECT_EQ(std::vector<uint8_t>(cube->edgeVertices(), cube->edgeVertices() + 24), vertices);
}

TEST_F(OccluderTest, ShutDownTakesTheCubeOutAndStartUpPublishesItAgain) {
    TerminateEngine();
    EXPECT_EQ(PAssetReference::Find("Occluder Cube"), nullptr);
    // Besides testing the second start, this leaves a running engine for TearDown to shut down.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_NE(PAssetReference::Find("Occluder Cube"), nullptr);
}

TEST_F(OccluderTest, FlatFaceVertexIsDroppedAndItsTrianglesShareThePlane) {
    // At height 0.5 the centre lies in the top face. The four fan triangles merge into one plane,
    // no edge between different planes reaches the centre, and from 14 triangles and 9 vertices
    // the plain cube's 6, 8 and 12 remain.
    POccluderGeometryObject* occluder = buildCubeWithTopCentreAt(0.5f);
    ASSERT_NE(occluder, nullptr);
    EXPECT_EQ(occluder->m_planeCount, 6u);
    EXPECT_EQ(occluder->m_vertexCount, 8u);
    EXPECT_EQ(occluder->m_edgeCount, 12u);
}

TEST_F(OccluderTest, OpenConcaveOrInsideOutMeshesBuildNothing) {
    std::vector<uint32_t> reversed = kCubeIndices;
    // Swapping two corners of a triangle turns its normal round, so the cube stays closed but
    // faces inwards.
    for (size_t t = 0; t < reversed.size(); t += 3) std::swap(reversed[t + 1], reversed[t + 2]);
    std::vector<uint32_t> outOfRange = kCubeIndices;
    // The cube has corners 0 to 7, so 8 is the first index out of range.
    outOfRange[0] = 8;
    // Dropping the last triangle leaves a hole whose edges belong to a single triangle.
    const std::vector<uint32_t> open(kCubeIndices.begin(), kCubeIndices.end() - 3);
    const std::vector<uint32_t> triangle = {0, 1, 2};
    EXPECT_EQ(build(triangle, kCubeCorners), nullptr);
    EXPECT_EQ(build(open, kCubeCorners), nullptr);
    EXPECT_EQ(build(reversed, kCubeCorners), nullptr);
    EXPECT_EQ(build(outOfRange, kCubeCorners), nullptr);
    EXPECT_EQ(build({}, kCubeCorners), nullptr);
    // A dent in the top face: concave at its edges.
    EXPECT_EQ(buildCubeWithTopCentreAt(0.2f), nullptr);
    PGeometry::PShape noPositions;
    EXPECT_EQ(noPositions.setIndices(kCubeIndices.data(), 36), PE_NOERR);
    EXPECT_EQ(BuildOccluder(&noPositions, &m_cluster, 0.00001f), nullptr);
    // A refused mesh must leave nothing behind: after all the failures above the cluster still has
    // no instance list.
    EXPECT_EQ(listCount(), 0u);
    // The cube itself still builds into the test's cluster.
    EXPECT_NE(build(kCubeIndices, kCubeCorners), nullptr);
    EXPECT_EQ(listCount(), 1u);
}

TEST_F(OccluderTest, AllocationRefusesByteIndicesThatOverflow) {
    // Edges name their planes and vertices by single bytes. A count of 255 is accepted below,
    // while 256 is refused for either.
    EXPECT_EQ(POccluderGeometry::AllocateOccluder(&m_cluster, 256, 4, 0), nullptr);
    EXPECT_EQ(POccluderGeometry::AllocateOccluder(&m_cluster, 4, 256, 0), nullptr);
    POccluderGeometryObject* occluder = POccluderGeometry::AllocateOccluder(&m_cluster, 5, 255, 3);
    ASSERT_NE(occluder, nullptr);
    // Planes are stored in blocks of four, so five planes need two blocks.
    EXPECT_EQ(occluder->getPlaneBlockCount(), 2u);
    // Two bytes for each of three edges past the vertex table is the end of the object: a 48-byte
    // header, two plane blocks of 64, 255 vertices of 16 bytes, then 6 bytes of edge planes and 6
    // of edge vertices, 4268 in total.
    EXPECT_EQ(occluder->edgeVertices() + 6 - reinterpret_cast<uint8_t*>(occluder), 48 + 128 + 16 * 255 + 12);
}

TEST_F(OccluderTest, ObjectReflectsAsAHeaderClassWithItsCounts) {
    PClassDescriptor* descriptor = GetTypeDescriptor<POccluderGeometryObject>();
    EXPECT_STREQ(descriptor->m_name, "POccluderGeometryObject");
    EXPECT_EQ(descriptor->m_flags & 0x1Eu, 0x14u);
    // Only the header's members are reflected, in this order. The planes, vertices and edges
    // behind it are not, so a writer has to be given them separately.
    const char* expected[] = {"m_planeCount", "m_vertexCount", "m_edgeCount", "m_minBounds", "m_maxBounds"};
    PClassDataMember* member = descriptor->firstDataMember();
    for (const char* name : expected) {
        ASSERT_NE(member, nullptr) << name;
        EXPECT_STREQ(member->getName(), name);
        member = descriptor->nextDataMember(member);
    }
    EXPECT_EQ(member, nullptr);
}

// An occluder and an instance placing it, written in this machine's byte
// order and the other, load back with every plane, vertex and edge byte
// (the data behind the header) and the instance pointing at the loaded one.
TEST_F(OccluderTest, OccludersAndTheirInstancesLoadInEitherByteOrder) {
    using POccluderGeometry::POccluderGeometryInstance;
    POccluderGeometryObject* built = buildCubeWithTopCentreAt(0.5f);
    ASSERT_NE(built, nullptr);
    const uint32_t dataSize =
        POccluderGeometryObject::DataSize(built->m_planeCount, built->m_vertexCount, built->m_edgeCount);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(built->planeBlocks());
    for (const bool otherByteOrder : {false, true}) {
        SCOPED_TRACE(otherByteOrder);
        POccluderGeometryInstance placed(built);
        zodivtools::PClusterWriter writer(otherByteOrder);
        const uint32_t objects = writer.addInstanceList(GetTypeDescriptor<POccluderGeometryObject>(), built, 1);
        // The block behind the header is described in the order it is stored, so that each part
        // can be swapped by its own element type: one Matrix4 per plane block, one Point3 per
        // vertex, and four single bytes per edge, which have no byte order.
        ASSERT_EQ(writer.setHeaderChildren(objects, data, dataSize,
                                           {{GetTypeDescriptor<Vectormath::Aos::Matrix4>(), 0, built->getPlaneBlockCount()},
                                            {GetTypeDescriptor<Vectormath::Aos::Point3>(), 0, built->m_vertexCount},
                                            {GetTypeDescriptor<uint8_t>(), 0, 4 * built->m_edgeCount}}),
                  PE_NOERR);
        const uint32_t instances =
            writer.addInstanceList(GetTypeDescriptor<POccluderGeometryInstance>(), static_cast<PBase*>(&placed), 1);
        // Ties m_occluder of the first instance to object 0 of the occluder list. The address held
        // in memory means nothing to a loader, so the file has to carry the reference itself.
        ASSERT_EQ(writer.addPointer(instances, 0, "m_occluder", objects, 0), PE_NOERR);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);

        PCluster loaded;
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, loaded), PE_NOERR);
        stream.close();
        const POccluderGeometryObject* occluder = nullptr;
        const POccluderGeometryInstance* instance = nullptr;
        // The lists are picked out by class, so the check does not depend on the order in which
        // they were loaded.
        for (PInstanceList* list = loaded.firstInstanceList(); list; list = loaded.nextInstanceList(list)) {
            if (list->m_classDescriptor == GetTypeDescriptor<POccluderGeometryObject>())
                occluder = static_cast<const POccluderGeometryObject*>(list->objectAtIndex(0));
            if (list->m_classDescriptor == GetTypeDescriptor<POccluderGeometryInstance>())
                instance = static_cast<const POccluderGeometryInstance*>(list->objectAtIndex(0));
        }
        ASSERT_TRUE(occluder && instance);
        // The pointer must lead to the copy in the loaded cluster; the original would still be
        // alive here and would hide a reference that was not resolved.
        EXPECT_EQ(instance->m_occluder, occluder);
        EXPECT_EQ(instance->m_localToWorldMatrix, nullptr);
        EXPECT_EQ(occluder->m_planeCount, built->m_planeCount);
        EXPECT_EQ(occluder->m_vertexCount, built->m_vertexCount);
        EXPECT_EQ(occluder->m_edgeCount, built->m_edgeCount);
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(occluder->m_minBounds.m_elements[c], built->m_minBounds.m_elements[c]);
            EXPECT_EQ(occluder->m_maxBounds.m_elements[c], built->m_maxBounds.m_elements[c]);
        }
        EXPECT_EQ(Floats(occluder->planeBlocks(), 16 * occluder->getPlaneBlockCount()),
                  Floats(built->planeBlocks(), 16 * built->getPlaneBlockCount()));
        EXPECT_EQ(Floats(occluder->vertices(), 4 * occluder->m_vertexCount),
                  Floats(built->vertices(), 4 * built->m_vertexCount));
        // Reading 4 bytes per edge from edgePlanes takes in the edge vertices too, as that table
        // follows directly behind.
        EXPECT_EQ(std::vector<uint8_t>(occluder->edgePlanes(), occluder->edgePlanes() + 4 * occluder->m_edgeCount),
                  std::vector<uint8_t>(built->edgePlanes(), built->edgePlanes() + 4 * built->m_edgeCount));
        // Each pass loads into its own cluster, which is emptied before it goes out of scope.
        loaded.destroyAllInstanceLists();
    }
}

// Placed occluders: made with their occluder and no placement; the default
// one places the default occluder; scripts read the placement.
TEST_F(OccluderTest, InstancesPlaceAnOccluderAndTellScriptsWhere) {
    using POccluderGeometry::POccluderGeometryInstance;
    PClassDescriptor* descriptor = GetTypeDescriptor<POccluderGeometryInstance>();
    // The class cannot be made without an occluder, yet it has a default instance. That one is
    // built round the default occluder, which the pointer comparison below confirms.
    EXPECT_NE(descriptor->m_flags & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    const auto* byDefault = static_cast<const POccluderGeometryInstance*>(descriptor->getDefaultInstance());
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->m_occluder, GetTypeDescriptor<POccluderGeometryObject>()->getDefaultInstance());
    EXPECT_EQ(byDefault->m_localToWorldMatrix, nullptr);

    POccluderGeometryInstance placed(build(kCubeIndices, kCubeCorners));
    PWorldMatrix placement;
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    // Runs a chunk and returns its result as text, setting both globals again on each call. An
    // object is pushed by the address of its base part, hence the added m_offsetToBase. Load and
    // run errors come back as text too, so a failing script shows its message in the comparison.
    auto eval = [&](const char* chunk) {
        PScripting::PushObject(state, reinterpret_cast<uint8_t*>(&placed) + descriptor->m_offsetToBase, descriptor);
        lua_setglobal(state, "occluder");
        PScripting::PushObject(state, reinterpret_cast<uint8_t*>(&placement) +
                                          GetTypeDescriptor<PWorldMatrix>()->m_offsetToBase,
                               GetTypeDescriptor<PWorldMatrix>());
        lua_setglobal(state, "placement");
        if (luaL_loadstring(state, chunk) != LUA_OK || lua_pcall(state, 0, 1, 0) != LUA_OK)
            return std::string("error: ") + lua_tostring(state, -1);
        // luaL_tolstring also converts nil and booleans, giving "nil" and "true". The text is
        // copied into a std::string before lua_settop clears the stack that holds it.
        std::string text = luaL_tolstring(state, -1, nullptr);
        lua_settop(state, 0);
        return text;
    };
    EXPECT_EQ(eval("return occluder:getLocalToWorldMatrix()"), "nil");
    // With a placement set, the script must see the same object it knows as the global, so the
    // comparison inside the script yields true.
    placed.m_localToWorldMatrix = &placement;
    EXPECT_EQ(eval("return occluder:getLocalToWorldMatrix() == placement"), "true");
    // The context is destroyed while both objects pushed into it are still alive.
    PScripting::DestroyScriptContext(state);
}

}  // namespace
