// Meshes and their segments: loaded from clusters the mesh writer makes (in
// both byte orders), copied deeply, emptied by their owners, matrices found
// by name, streams found by render data type.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMesh.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"
#include "ZodivMeshWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;

// The fixture runs the engine around each test and holds the cluster that load fills and meshes
// searches. One group of tests writes a box and a skinned strip with the mesh writer, loads them
// back and checks the values, a deep copy and clear. The other tests build meshes and segments by
// hand to check name lookup, clearing, stream lookup, script access and the order of reflected
// members. Loaded meshes belong to the cluster, so their pointers are good only until the next
// load or TearDown, which releases the cluster before the engine ends.
class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void TearDown() override {
        m_cluster.reset();
        TerminateEngine();
    }

    PResult load(const std::vector<uint8_t>& file) {
        // A new cluster for each load; replacing the old one destroys it, along with whatever
        // meshes were found in it.
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        return PSerialization::PBinary::LoadCluster(stream, *m_cluster);
    }
    // Walks the cluster's instance lists and takes the ones whose class is exactly PMesh; a
    // derived class would be passed over. The test relies on the result following the order of the
    // addMesh calls, box first.
    std::vector<PMesh*> meshes() const {
        std::vector<PMesh*> found;
        for (PInstanceList* list = m_cluster->firstInstanceList(); list; list = m_cluster->nextInstanceList(list))
            if (list->m_classDescriptor == GetTypeDescriptor<PMesh>())
                for (uint32_t i = 0; i < list->m_count; ++i) found.push_back(static_cast<PMesh*>(list->objectAtIndex(i)));
        return found;
    }

    std::unique_ptr<PCluster> m_cluster;
};

// A mesh built at run time with owned names.
void SetNames(PMesh& mesh, const std::vector<const char*>& names) {
    ASSERT_EQ(mesh.m_matrixNames.resize(uint32_t(names.size())), PE_NOERR);
    // A null name leaves its slot as a default string without text, so later names keep their
    // index: in {"Root", nullptr, "Arm", "Arm"} the first "Arm" is at 2.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i]) mesh.m_matrixNames[uint32_t(i)] = PString(names[i]);
}

// The parameter goes straight to the writer's constructor and picks the byte order of the file;
// what is expected after loading is the same for both.
class MeshFromCluster : public MeshTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MeshFromCluster, BoxAndSkinnedStripLoadWithTheirSegmentsHierarchyAndSkeleton) {
    zodivtools::PMeshClusterWriter writer(GetParam());
    ASSERT_EQ(writer.addMesh(zodivtools::MakeBox(0.5f)), PE_NOERR);
    ASSERT_EQ(writer.addMesh(zodivtools::MakeSkinnedStrip(2.0f, 4)), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    ASSERT_EQ(load(file), PE_NOERR);
    std::vector<PMesh*> loaded = meshes();
    ASSERT_EQ(loaded.size(), 2u);

    const PMesh& box = *loaded[0];
    ASSERT_EQ(box.m_meshSegments.getCount(), 1u);
    // Loaded arrays lie in the cluster's memory, so the mesh must not free them.
    EXPECT_FALSE(box.m_meshSegments.isOwned());
    const PMeshSegment& face = box.m_meshSegments[0];
    EXPECT_EQ(face.m_primitiveType, PPRIMITIVE_TRIANGLES);
    EXPECT_EQ(face.m_matrixIndex, 0);
    // Six faces of two triangles make 36 indices. Each face has four corners of its own, giving 24
    // vertices and a largest index of 23, which fits 16 bits.
    EXPECT_EQ(face.m_indexData.m_elementCount, 36u);
    EXPECT_EQ(face.m_indexData.m_type, PINDEX_TYPE_16);
    EXPECT_EQ(face.m_indexData.m_maximumIndex, 23u);
    ASSERT_EQ(face.m_vertexData.getCount(), 1u);
    EXPECT_EQ(face.m_vertexData[0].m_stride, 32u);
    EXPECT_EQ(face.m_vertexData[0].m_elementCount, 24u);
    PDataBlockD3D11* block = nullptr;
    // On success the second argument receives the block that holds the stream, here the first and
    // only one.
    const PVertexStream* normal = face.findVertexStream(PRenderDataType::FindObject("Normal"), block);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(block, &face.m_vertexData[0]);
    // The normal follows a position of three floats, 12 bytes.
    EXPECT_EQ(normal->m_offset, 12u);
    EXPECT_EQ(normal->m_type, 2);
    EXPECT_FALSE(face.hasVertexStream(PRenderDataType::FindObject("SkinnableVertex")));
    EXPECT_EQ(box.findMatrix("Root"), 0);
    ASSERT_EQ(box.m_skeletonBounds.getCount(), 1u);
    // The box was made with 0.5, and its size along y is the full extent of 1.0.
    EXPECT_EQ(box.m_skeletonBounds[0].m_size[1], 1.0f);

    const PMesh& strip = *loaded[1];
    ASSERT_EQ(strip.m_meshSegments.getCount(), 1u);
    const PMeshSegment& skin = strip.m_meshSegments[0];
    EXPECT_TRUE(skin.hasVertexStream(PRenderDataType::FindObject("SkinnableVertex")));
    EXPECT_TRUE(skin.hasVertexStream(PRenderDataType::FindObject("SkinWeights")));
    EXPECT_EQ(skin.m_vertexData[0].m_stride, 40u);
    ASSERT_EQ(skin.m_skinBones.getCount(), 2u);
    EXPECT_EQ(skin.m_skinBones[1].m_hierarchyMatrixIndex, 1);
    EXPECT_EQ(skin.m_skinBones[1].m_skeletonMatrixIndex, 1);
    ASSERT_EQ(strip.m_matrixNames.getCount(), 2u);
    EXPECT_EQ(strip.findMatrix("Tip"), 1);
    // Names are compared with case, so "tip" is not "Tip".
    EXPECT_EQ(strip.findMatrix("tip"), -1);
    ASSERT_EQ(strip.m_matrixParents.getCount(), 2u);
    // A parent of -1 marks the root; the second joint hangs below joint 0.
    EXPECT_EQ(strip.m_matrixParents[0], -1);
    EXPECT_EQ(strip.m_matrixParents[1], 0);
    ASSERT_EQ(strip.m_defaultPose.getCount(), 2u);
    EXPECT_EQ(strip.m_defaultPose[1].m_elements[13], 1.0f);  // translation y, column 3
    ASSERT_EQ(strip.m_skeletonMatrices.getCount(), 2u);
    // The opposite of the pose's translation: a point at y = 1 moves to 0, which takes it into the
    // second joint's own space.
    EXPECT_EQ(strip.m_skeletonMatrices[1].m_elements[13], -1.0f);
    EXPECT_EQ(strip.m_skeletonBounds[1].m_hierarchyMatrixIndex, 1u);

    // A deep copy owns everything; the loaded mesh is left as it was.
    PMesh copy = strip;
    EXPECT_TRUE(copy.m_meshSegments.isOwned());
    EXPECT_NE(copy.m_meshSegments.getData(), strip.m_meshSegments.getData());
    // The text itself is copied as well. Sharing the pointer would leave the copy's names hanging
    // on the cluster's memory.
    EXPECT_NE(copy.m_matrixNames[1].text(), strip.m_matrixNames[1].text());
    EXPECT_TRUE(copy.m_matrixNames[1].isOwned());
    EXPECT_EQ(copy.findMatrix("Tip"), 1);
    EXPECT_NE(copy.m_meshSegments[0].m_skinBones.getData(), skin.m_skinBones.getData());
    EXPECT_EQ(copy.m_meshSegments[0].m_skinBones[1].m_skeletonMatrixIndex, 1);
    EXPECT_EQ(copy.m_meshSegments[0].m_vertexData[0].m_elementCount, 10u);
    EXPECT_EQ(copy.m_defaultPose[1].m_elements[13], 1.0f);

    // Emptying a loaded mesh frees nothing and keeps the joint bounds.
    loaded[1]->clear();
    EXPECT_EQ(loaded[1]->m_meshSegments.getCount(), 0u);
    EXPECT_EQ(loaded[1]->m_matrixNames.getCount(), 0u);
    EXPECT_EQ(loaded[1]->m_defaultPose.getCount(), 0u);
    EXPECT_EQ(loaded[1]->m_skeletonBounds.getCount(), 2u);
    EXPECT_EQ(loaded[1]->findMatrix("Tip"), -1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MeshFromCluster, ::testing::Bool());

TEST_F(MeshTest, FindMatrixTakesTheFirstExactNameAndSkipsEntriesWithoutText) {
    PMesh mesh;
    EXPECT_EQ(mesh.findMatrix("Root"), -1);
    SetNames(mesh, {"Root", nullptr, "Arm", "Arm"});
    EXPECT_EQ(mesh.findMatrix(nullptr), -1);
    EXPECT_EQ(mesh.findMatrix("Arm"), 2);
    EXPECT_EQ(mesh.findMatrix("ARM"), -1);
    // Slot 1 has no text, and an empty search string must not match it.
    EXPECT_EQ(mesh.findMatrix(""), -1);
    EXPECT_EQ(mesh.findMatrix("Leg"), -1);

    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    // The script gets this very mesh, so the state is destroyed before the mesh is emptied.
    PScripting::PushObject(state, &mesh, GetTypeDescriptor<PMesh>());
    lua_setglobal(state, "mesh");
    ASSERT_EQ(luaL_loadstring(state, "return mesh:findMatrix('Arm'), mesh:findMatrix('Leg')"), LUA_OK);
    ASSERT_EQ(lua_pcall(state, 0, 2, 0), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_tointeger(state, 1), 2);
    EXPECT_EQ(lua_tointeger(state, 2), -1);
    PScripting::DestroyScriptContext(state);
    mesh.clear();
}

TEST_F(MeshTest, ClearEmptiesWhatTheOwnerBuiltAndDestructionFreesTheRest) {
    PMesh mesh;
    ASSERT_EQ(mesh.m_meshSegments.resize(2), PE_NOERR);
    // Arrays inside a segment have to go together with the segment array. No check below looks at
    // them; a leak would show only under a memory checker.
    ASSERT_EQ(mesh.m_meshSegments[1].m_skinBones.resize(3), PE_NOERR);
    ASSERT_EQ(mesh.m_meshSegments[1].m_vertexData.resize(2), PE_NOERR);
    ASSERT_EQ(mesh.m_skeletonMatrices.resize(2), PE_NOERR);
    ASSERT_EQ(mesh.m_skeletonBounds.resize(1), PE_NOERR);
    ASSERT_EQ(mesh.m_defaultPose.resize(1), PE_NOERR);
    ASSERT_EQ(mesh.m_matrixParents.resize(1), PE_NOERR);
    SetNames(mesh, {"Root"});
    PRendering::PMaterial material(nullptr, nullptr);
    ASSERT_EQ(mesh.m_defaultMaterials.m_materials.resize(2), PE_NOERR);
    // The material lives on the stack. Clearing may drop the pointer to it but must not destroy
    // it.
    mesh.m_defaultMaterials.setMaterial(1, &material);
    mesh.clear();
    EXPECT_EQ(mesh.m_meshSegments.getData(), nullptr);
    EXPECT_EQ(mesh.m_skeletonMatrices.getCount(), 0u);
    EXPECT_EQ(mesh.m_matrixNames.getCount(), 0u);
    EXPECT_EQ(mesh.m_matrixParents.getCount(), 0u);
    EXPECT_EQ(mesh.m_defaultMaterials.getMaterialCount(), 0u);
    EXPECT_EQ(mesh.m_skeletonBounds.getCount(), 1u);  // freed by the destructor
    mesh.clear();                                     // again: nothing left to free
}

TEST_F(MeshTest, SegmentsStartEmptyAndFindTheFirstStreamOfAType) {
    PMeshSegment segment;
    EXPECT_EQ(segment.m_materialIndex, 0u);
    EXPECT_EQ(segment.m_matrixIndex, -1);
    EXPECT_EQ(segment.m_skinBones.getCount(), 0u);
    EXPECT_EQ(segment.m_primitiveType, PPRIMITIVE_NONE);
    PRenderDataType* st = PRenderDataType::FindObject("ST");
    // A deliberately wrong, non-null start value: the null below then proves that a failed search
    // resets the pointer.
    PDataBlockD3D11* block = reinterpret_cast<PDataBlockD3D11*>(&segment);
    EXPECT_EQ(segment.findVertexStream(st, block), nullptr);
    EXPECT_EQ(block, nullptr);

    // Two blocks with an ST stream each: the lower-indexed block wins.
    ASSERT_EQ(segment.m_vertexData.resize(2), PE_NOERR);
    // The blocks keep pointers into this array, as the search below returns the address of
    // streams[1] itself. It has to stay alive while the segment is searched.
    PVertexStream streams[3];
    streams[0].m_renderDataType = PRenderDataType::FindObject("Vertex");
    streams[1].m_renderDataType = st;
    streams[1].m_offset = 12;
    streams[2].m_renderDataType = st;
    // The first block gets entries 0 and 1, the second gets entry 2, so both hold an ST stream and
    // only the search order decides.
    ASSERT_EQ(segment.m_vertexData[0].setStreams(streams, 2), PE_NOERR);
    ASSERT_EQ(segment.m_vertexData[1].setStreams(streams + 2, 1), PE_NOERR);
    EXPECT_EQ(segment.findVertexStream(st, block), &streams[1]);
    EXPECT_EQ(block, &segment.m_vertexData[0]);
    EXPECT_FALSE(segment.hasVertexStream(PRenderDataType::FindObject("Color")));

    // Scripts read the segment's members but never write them.
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::PushObject(state, &segment, GetTypeDescriptor<PMeshSegment>());
    lua_setglobal(state, "segment");
    EXPECT_EQ(luaL_dostring(state, "return segment.m_matrixIndex"), LUA_OK);
    EXPECT_EQ(lua_tointeger(state, -1), -1);
    // The assignment has to raise a Lua error, and the check after it makes sure that the member
    // was not changed before the error.
    EXPECT_NE(luaL_dostring(state, "segment.m_materialIndex = 4"), LUA_OK);
    EXPECT_EQ(segment.m_materialIndex, 0u);
    PScripting::DestroyScriptContext(state);
}

TEST_F(MeshTest, ClassesReflectInTheirOrder) {
    struct Expected {
        PClassDescriptor* descriptor;
        std::vector<const char*> members;
    };
    const Expected classes[] = {
        {GetTypeDescriptor<PMesh>(),
         {"m_meshSegments", "m_skeletonMatrices", "m_skeletonBounds", "m_defaultPose", "m_matrixNames",
          "m_matrixParents", "m_defaultMaterials"}},
        {GetTypeDescriptor<PSkeletonJointBounds>(), {"m_min", "m_size", "m_hierarchyMatrixIndex", "m_pad"}},
        {GetTypeDescriptor<PMeshSegmentBase>(), {"m_materialIndex", "m_matrixIndex", "m_skinBones", "m_primitiveType"}},
        {GetTypeDescriptor<PSkinBoneRemap>(), {"m_hierarchyMatrixIndex", "m_skeletonMatrixIndex"}},
    };
    for (const Expected& c : classes) {
        // Names and members advance in step, so a swapped, missing or renamed member fails at its
        // own place. The null check after the loop catches a member too many.
        PClassDataMember* member = c.descriptor->firstDataMember();
        for (const char* name : c.members) {
            ASSERT_NE(member, nullptr) << name;
            EXPECT_STREQ(member->getName(), name);
            member = c.descriptor->nextDataMember(member);
        }
        EXPECT_EQ(member, nullptr) << c.descriptor->m_name;
    }
    EXPECT_STREQ(GetTypeDescriptor<PMesh>()->findDataMember("m_meshSegments")->m_type->m_name, "PArray<PMeshSegment>");
    // The vertex blocks are reflected on the D3D11 segment class and are not among the base
    // segment's members listed above.
    EXPECT_STREQ(GetTypeDescriptor<PMeshSegmentD3D11>()->findDataMember("m_vertexData")->m_type->m_name,
                 "PArray<PDataBlockD3D11>");
}

}  // namespace
