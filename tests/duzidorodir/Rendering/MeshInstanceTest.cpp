// Mesh instances: binding to a mesh, segment contexts, shared poses, world
// and model poses against hand-computed matrices, bounds records, bounds from
// the skeleton and the script methods.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MeshInstanceTestSupport.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"
#include "ScriptTestSupport.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using meshinstancetest::BuildMesh;

// The sixteen values are listed column by column, so a translation sits in elements 12 to 14. The
// caller must pass sixteen of them, since the loop doesn't check the length. The tolerance is
// needed because the quarter turns below use a rounded angle, which leaves a cosine that is close
// to zero but not exactly zero.
void ExpectMatrix(const Matrix4& actual, const std::vector<float>& columns) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m_elements[i], columns[size_t(i)], 1e-5f) << "element " << i;
}

class MeshInstanceTest : public ::testing::Test {
protected:
    // This runs before each test, but the work behind StartUp sits in a function-local static, so
    // the classes are registered once and later tests reuse them.
    void SetUp() override { meshinstancetest::StartUp(); }
};

TEST_F(MeshInstanceTest, ClassesReflectTheirMembersInOrderWithTheirFlags) {
    struct Row {
        PClassDescriptor* descriptor;
        std::vector<std::pair<const char*, uint32_t>> members;
    };
    // These two bits serve both as the expected values in the table and as the mask for the
    // comparison, so any other flag on a member goes unchecked.
    const uint32_t hidden = PCLASSMEMBER_HIDDEN, pointer = PCLASSMEMBER_POINTER;
    const Row rows[] = {
        {GetTypeDescriptor<PMeshInstance>(),
         {{"m_mesh", hidden | pointer},
          {"m_localToWorldMatrix", hidden | pointer},
          {"m_currentPose", hidden},
          {"m_materialSet", hidden | pointer},
          {"m_instanceSegment", hidden | pointer},
          {"m_dynamicMeshInstance", hidden | pointer},
          {"m_bounds", hidden | pointer},
          {"m_segmentContext", hidden},
          {"m_flags", hidden}}},
        {GetTypeDescriptor<PMeshInstanceBounds>(),
         {{"m_meshInstance", pointer}, {"m_worldMatrix", pointer}, {"m_min", 0}, {"m_size", 0}}},
        {GetTypeDescriptor<PMeshInstanceSegmentContext>(), {{"m_streamBindings", hidden}}},
        {GetTypeDescriptor<PMeshInstanceSegmentStreamBinding>(),
         {{"m_renderDataType", hidden | pointer},
          {"m_name", hidden},
          {"m_nameHash", hidden},
          {"m_index", hidden},
          {"m_inputSet", hidden}}},
    };
    // The walk follows the descriptor's own member chain, so the rows must keep registration
    // order. ASSERT_NE ends the test before a chain that is too short would be dereferenced, and
    // the null check after the inner loop catches a chain that is too long.
    for (const Row& row : rows) {
        PClassDataMember* member = row.descriptor->firstDataMember();
        for (const auto& [name, flags] : row.members) {
            ASSERT_NE(member, nullptr) << name;
            EXPECT_STREQ(member->getName(), name);
            EXPECT_EQ(member->m_flags & (hidden | pointer), flags) << name;
            member = row.descriptor->nextDataMember(member);
        }
        EXPECT_EQ(member, nullptr) << row.descriptor->m_name;
    }
    PClassDescriptor* instances = GetTypeDescriptor<PMeshInstance>();
    // The type names are compared as text, so they pin the container as well as the element type:
    // the pose is an array of matrices by value, while the stream bindings are a shared array of
    // pointers.
    EXPECT_STREQ(instances->findDataMember("m_currentPose")->m_type->m_name, "PArray<PMatrix4>");
    EXPECT_STREQ(instances->findDataMember("m_segmentContext")->m_type->m_name, "PArray<PMeshInstanceSegmentContext>");
    EXPECT_STREQ(GetTypeDescriptor<PMeshInstanceSegmentContext>()->findDataMember("m_streamBindings")->m_type->m_name,
                 "PSharray<PMeshInstanceSegmentStreamBinding *>");
    EXPECT_EQ(GetTypeDescriptor<PMeshInstanceSegmentContext>()->getParent(), GetTypeDescriptor<PMeshSegmentContext>());
    EXPECT_NE(instances->getFlags() & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    // The default instance belongs to the default mesh: nothing to pose, no segments.
    const auto* defaults = static_cast<const PMeshInstance*>(instances->getDefaultInstance());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->m_currentPose.getCount(), 0u);
    EXPECT_EQ(defaults->m_segmentContext.getCount(), 0u);
    EXPECT_EQ(defaults->m_lastSkinUpdateFrame, -1);
}

TEST_F(MeshInstanceTest, AnInstanceBindsToItsMeshWithFreshContextsAndTheDefaultPose) {
    PGeometry::PMesh mesh;
    // BuildMesh gives pose entry i a translation of i along x. The three parents therefore produce
    // three entries, and the last one carries x = 2, which is read back below as element 12.
    BuildMesh(mesh, 2, {-1, 0, 1});
    PMeshInstance instance(&mesh);
    EXPECT_EQ(instance.m_mesh, &mesh);
    EXPECT_EQ(instance.m_materialSet, &mesh.m_defaultMaterials);
    EXPECT_EQ(instance.m_localToWorldMatrix, nullptr);
    EXPECT_EQ(instance.m_bounds, nullptr);
    EXPECT_EQ(instance.m_flags, 0u);
    EXPECT_EQ(instance.m_lastSkinUpdateFrame, -1);
    EXPECT_EQ(instance.m_skinMatrixBuffers.getCount(), 0u);
    // The two contexts come from the mesh's two segments. The count is asserted fatally because
    // the test later indexes contexts 0 and 1.
    ASSERT_EQ(instance.m_segmentContext.getCount(), 2u);
    for (const PMeshInstanceSegmentContext& context : instance.m_segmentContext) {
        EXPECT_EQ(context.m_lightCount, 0u);
        EXPECT_EQ(context.m_cachedVariantIndex, -1);
        EXPECT_EQ(context.m_cachedEffectVariant, nullptr);
        EXPECT_EQ(context.m_streamBindings.getCount(), 0u);
    }
    ASSERT_EQ(instance.getPoseCount(), 3u);
    EXPECT_TRUE(instance.m_currentPose.isOwned());
    // Owned storage at a different address shows that the instance copied the default pose, so
    // posing it leaves the mesh's own matrices alone.
    EXPECT_NE(instance.m_currentPose.getData(), mesh.m_defaultPose.getData());
    EXPECT_EQ(instance.m_currentPose[2].m_elements[12], 2.0f);

    // Bindings: one in place, more on the heap, freed with the instance.
    PMeshInstanceSegmentStreamBinding bindings[3];
    // Three additions go past the one in-place slot and force the move to the heap. Reading index
    // 2 afterwards shows that the last pointer arrived in order.
    for (PMeshInstanceSegmentStreamBinding& binding : bindings)
        ASSERT_EQ(instance.m_segmentContext[1].addStreamBinding(&binding), PE_NOERR);
    EXPECT_EQ(instance.m_segmentContext[1].m_streamBindings[2], &bindings[2]);

    // The same segment count keeps the contexts; the pose is reset to the new default.
    PGeometry::PMesh same;
    BuildMesh(same, 2, {-1});
    // The 5 is a marker. A fresh context starts at -1, so finding 5 after initialize means the
    // context was kept, and finding -1 after the later call with three segments means it was
    // rebuilt.
    instance.m_segmentContext[0].m_cachedVariantIndex = 5;
    ASSERT_EQ(instance.initialize(&same), PE_NOERR);
    EXPECT_EQ(instance.m_mesh, &same);
    EXPECT_EQ(instance.m_materialSet, &same.m_defaultMaterials);
    EXPECT_EQ(instance.m_segmentContext[0].m_cachedVariantIndex, 5);
    EXPECT_EQ(instance.m_segmentContext[1].m_streamBindings.getCount(), 3u);
    // The pose follows the new mesh even when the contexts are kept: it shrinks from three entries
    // to one.
    EXPECT_EQ(instance.getPoseCount(), 1u);

    // Another count replaces them with fresh ones.
    PGeometry::PMesh other;
    BuildMesh(other, 3, {-1});
    ASSERT_EQ(instance.initialize(&other), PE_NOERR);
    ASSERT_EQ(instance.m_segmentContext.getCount(), 3u);
    EXPECT_EQ(instance.m_segmentContext[0].m_cachedVariantIndex, -1);
}

TEST_F(MeshInstanceTest, WorldAndModelPosesFollowTheHierarchyFromTheRoot) {
    // Entry 0 moves by (1, 0, 0), entry 1 turns a quarter about z, entry 2
    // moves by (0, 2, 0); the instance stands at (0, 0, 5).
    PGeometry::PMesh mesh;
    BuildMesh(mesh, 1, {-1, 0, 1});
    PMeshInstance instance(&mesh);
    instance.m_currentPose[0] = Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f));
    instance.m_currentPose[1] = Matrix4::rotationZ(1.5707963f);
    instance.m_currentPose[2] = Matrix4::translation(Vector3(0.0f, 2.0f, 0.0f));
    PWorldMatrix placement;
    placement.setMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 5.0f)));
    instance.m_localToWorldMatrix = &placement;

    // The output needs one matrix more than the pose has entries. Slot 0 takes the instance's
    // placement and entry i lands in slot i + 1, so three entries fill four slots and a parent of
    // -1 corresponds to slot 0.
    Matrix4 world[4];
    instance.computeWorldPose(world);
    ExpectMatrix(world[0], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
    ExpectMatrix(world[1], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 1});
    ExpectMatrix(world[2], {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 5, 1});
    // (1, 0, 5) + the quarter turn of (0, 2, 0) = (-1, 0, 5).
    ExpectMatrix(world[3], {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -1, 0, 5, 1});

    Matrix4 single;
    // Asking for one entry at a time must agree with the whole-pose result. The shift by one
    // appears here because getWorldPoseMatrix counts pose entries, while the array starts with the
    // placement.
    for (uint32_t i = 0; i < 3; ++i) {
        instance.getWorldPoseMatrix(&single, i);
        ExpectMatrix(single, std::vector<float>(world[i + 1].m_elements, world[i + 1].m_elements + 16));
    }
    instance.getWorldPoseMatrix(&single, 3);  // the pose count: identity
    ExpectMatrix(single, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    Matrix4 model[4];
    // The model pose is the same chain without the placement. Entry 2 ends at (-1, 0, 0), where
    // its world matrix above had z = 5.
    instance.computeModelPose(model);
    ExpectMatrix(model[3], {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1});

    // A pose already in world space ignores the placement.
    instance.m_flags = PMeshInstance::FLAG_POSE_IN_WORLD_SPACE;
    // With the flag set, entry 0 stays at (1, 0, 0) although the placement is still attached and
    // would add 5 to z. The parent chain is still applied, as the last entry of the recomputed
    // world pose shows.
    instance.getWorldPoseMatrix(&single, 0);
    ExpectMatrix(single, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1});
    instance.computeWorldPose(world);
    ExpectMatrix(world[3], {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1});
}

TEST_F(MeshInstanceTest, SharedPosesAreSeenByBothInstancesAndRefusedForOtherHierarchies) {
    PGeometry::PMesh mesh, fewer, otherParents;
    BuildMesh(mesh, 1, {-1, 0, 0});
    BuildMesh(fewer, 1, {-1, 0});
    BuildMesh(otherParents, 1, {-1, 0, 1});
    // The order of declaration matters for what follows: b and small end up borrowing the pose
    // storage of a, and locals are destroyed in reverse order, so a goes last.
    PMeshInstance a(&mesh), b(&mesh), small(&fewer), odd(&otherParents);

    // The two refusals have different causes. The first source has two entries where three are
    // needed. The second has three, but its entry 2 hangs from parent 1 instead of 0, so the same
    // matrices would mean a different hierarchy.
    EXPECT_EQ(a.sharePose(&small), PE_INSUFFICIENT_DATA);
    EXPECT_EQ(a.sharePose(&odd), PE_NOT_INITIALIZED);
    // A refused call must leave the instance with the pose it had, still owned and not pointing at
    // the other instance's matrices.
    EXPECT_TRUE(a.m_currentPose.isOwned());
    EXPECT_NE(a.m_currentPose.getData(), odd.m_currentPose.getData());

    ASSERT_EQ(b.sharePose(&a), PE_NOERR);
    EXPECT_FALSE(b.m_currentPose.isOwned());
    EXPECT_EQ(b.getPoseCount(), 3u);
    const PMatrix4 moved = Matrix4::translation(Vector3(7.0f, 8.0f, 9.0f));
    // The write goes through b and is read through a, which proves that both use one block of
    // matrices. Element 13 is the y part of the translation, hence 8.
    b.setPoseTransform(2, moved);
    EXPECT_EQ(a.getPoseTransform(2).m_elements[13], 8.0f);
    b.setPoseTransform(3, Matrix4::identity());  // out of range: nothing written
    EXPECT_EQ(b.getPoseTransform(3).m_elements[0], 1.0f);
    // A smaller mesh may share a larger one's pose when their first parents agree.
    EXPECT_EQ(small.sharePose(&a), PE_NOERR);
    // The count comes from the borrowed pose, so it is 3 although this instance's own mesh has
    // just two entries.
    EXPECT_EQ(small.getPoseCount(), 3u);
}

TEST_F(MeshInstanceTest, BoundsRecordsStandForTheirInstanceAndTransformTheirBox) {
    PGeometry::PMesh mesh;
    BuildMesh(mesh, 1, {-1});
    PMeshInstance instance(&mesh);
    PWorldMatrix placement;
    instance.m_localToWorldMatrix = &placement;

    PMeshInstanceBounds first(&instance);
    EXPECT_EQ(first.m_meshInstance, &instance);
    EXPECT_EQ(first.m_worldMatrix, &placement);
    EXPECT_EQ(first.m_size[0], 0.0f);
    const float min[3] = {-1.0f, 0.0f, 2.0f}, max[3] = {1.0f, 4.0f, 3.0f};
    // The record keeps a corner and an extent, not two corners: y runs from 0 to 4 and is stored
    // as m_min 0 and m_size 4.
    first.setMinMax(min, max);
    EXPECT_EQ(first.m_size[1], 4.0f);

    PMeshInstanceBounds second(&instance);  // copies the old box and takes its place
    EXPECT_EQ(instance.m_bounds, &second);
    // These are values set on the first record: the z minimum of 2 is carried over, and the x size
    // is 1 - (-1) = 2.
    EXPECT_EQ(second.m_min[2], 2.0f);
    EXPECT_EQ(second.m_size[0], 2.0f);

    // A quarter turn about z, then a move by (10, 0, 0): x from -4..0 + 10, y from -1..1.
    const Matrix4 turn = Matrix4::translation(Vector3(10.0f, 0.0f, 0.0f)) * Matrix4::rotationZ(1.5707963f);
    float worldMin[3], worldMax[3];
    // The matrix is passed in by the caller and the record's own world matrix plays no part in the
    // expected numbers. The turn swaps the extents of the box, 2 by 4 becoming 4 by 2, so the
    // result has to be rebuilt as minimum and maximum and can't be had by moving two corners.
    second.getWorldBounds(worldMin, worldMax, turn);
    const float expectedMin[3] = {6.0f, -1.0f, 2.0f}, expectedMax[3] = {10.0f, 1.0f, 3.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(worldMin[i], expectedMin[i], 1e-5f) << i;
        EXPECT_NEAR(worldMax[i], expectedMax[i], 1e-5f) << i;
    }
}

TEST_F(MeshInstanceTest, BoundsFromTheSkeletonGrowOverEveryJointBoxInModelSpace) {
    PGeometry::PMesh mesh;
    BuildMesh(mesh, 1, {-1, 0});  // entry 1 stands one unit along x from entry 0
    PMeshInstance instance(&mesh);
    EXPECT_EQ(instance.updateBoundsFromSkeleton(), PE_NOERR);  // no record: nothing to do
    PMeshInstanceBounds bounds(&instance);
    EXPECT_EQ(instance.updateBoundsFromSkeleton(), PE_NOERR);  // no skeleton: unchanged
    EXPECT_EQ(bounds.m_size[0], 0.0f);

    ASSERT_EQ(mesh.m_skeletonMatrices.resize(2), PE_NOERR);
    // There is one joint box more than there are pose entries, so the loop over the boxes meets an
    // index it has to skip.
    ASSERT_EQ(mesh.m_skeletonBounds.resize(3), PE_NOERR);
    const float unitMin[3] = {-0.5f, -0.5f, -0.5f}, unitSize[3] = {1.0f, 1.0f, 1.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        std::copy(unitMin, unitMin + 3, mesh.m_skeletonBounds[i].m_min);
        std::copy(unitSize, unitSize + 3, mesh.m_skeletonBounds[i].m_size);
        mesh.m_skeletonBounds[i].m_hierarchyMatrixIndex = i;  // the third names no entry
    }
    // Moving the root also carries its child: entry 1 adds its own unit along x and ends at (1, 3,
    // 0).
    instance.m_currentPose[0] = Matrix4::translation(Vector3(0.0f, 3.0f, 0.0f));
    PWorldMatrix placement;  // never applied: the box is in model space
    placement.setMatrix(Matrix4::translation(Vector3(100.0f, 0.0f, 0.0f)));
    instance.m_localToWorldMatrix = &placement;
    ASSERT_EQ(instance.updateBoundsFromSkeleton(), PE_NOERR);
    // Boxes round (0, 3, 0) and (1, 3, 0).
    EXPECT_FLOAT_EQ(bounds.m_min[0], -0.5f);
    // The first box spans 2.5 to 3.5 in y and so does the second, which leaves the y size at 1. In
    // x they span -0.5 to 0.5 and 0.5 to 1.5, which together give 2. Had the placement been used,
    // the minimum in x would lie near 100.
    EXPECT_FLOAT_EQ(bounds.m_min[1], 2.5f);
    EXPECT_FLOAT_EQ(bounds.m_size[0], 2.0f);
    EXPECT_FLOAT_EQ(bounds.m_size[1], 1.0f);
    EXPECT_FLOAT_EQ(bounds.m_size[2], 1.0f);
}

TEST_F(MeshInstanceTest, SkinningIndexWidthAndInstancingPickTheVariantOfAnInstancesSegment) {
    // Keys of (skinned, 16-bit indices, instanced): variant 4 s + 2 i + n.
    PEffect effect;
    ASSERT_EQ(effect.m_contextSwitches.resize(3), PE_NOERR);
    effect.m_contextSwitches[0] = &GetSkinnedSwitch();
    effect.m_contextSwitches[1] = &Get16BitIndicesSwitch();
    effect.m_contextSwitches[2] = &GetInstancingSwitch();
    ASSERT_EQ(effect.m_contextVariantSwitches.resize(8), PE_NOERR);
    // The variant number is spread over the three switches in the order they were added, highest
    // bit first. Variant 6 gets the key 1, 1, 0: skinned, 16-bit indices, not instanced. No mask
    // is needed on the first value because v stays below 8.
    for (uint32_t v = 0; v < 8; ++v) {
        PSharray<uint32_t>& key = effect.m_contextVariantSwitches[v].m_packedSwitches;
        ASSERT_EQ(key.resize(3), PE_NOERR);
        key[0] = v >> 2;
        key[1] = (v >> 1) & 1;
        key[2] = v & 1;
    }

    PGeometry::PMesh posed, rigid;
    BuildMesh(posed, 1, {-1, 0});
    // An empty parent list gives a mesh without pose entries. The last row of the table uses it to
    // show that a skinnable segment alone doesn't select skinning.
    BuildMesh(rigid, 1, {});
    PMeshInstance skinnedInstance(&posed), rigidInstance(&rigid);
    PGeometry::PVertexStream skinnable;
    skinnable.m_renderDataType = &PGeometry::g_renderDataTypeSkinnableVertex;
    PGeometry::PVertexStream plain;
    plain.m_renderDataType = &PGeometry::g_renderDataTypeVertex;
    // The gtest ASSERT macros return from the enclosing function, which must be void. Here that is
    // the lambda, so a failure leaves the helper while the test itself carries on.
    auto makeSegment = [](PGeometry::PMeshSegment& segment, PGeometry::PVertexStream* stream, uint32_t bones,
                          uint8_t indexType) {
        ASSERT_EQ(segment.m_vertexData.resize(1), PE_NOERR);
        ASSERT_EQ(segment.m_vertexData[0].setStreams(stream, 1), PE_NOERR);
        ASSERT_EQ(segment.m_skinBones.resize(bones), PE_NOERR);
        segment.m_indexData.m_type = indexType;
    };
    PGeometry::PMeshSegment short80, short81, wide80, unskinnable, instances;
    // The bone counts straddle the limit for the skinned variant: 80 bones with 16-bit indices
    // give 4 + 2 = 6, while 81 bones lose the skinned part and give 2.
    makeSegment(short80, &skinnable, 80, PGeometry::PINDEX_TYPE_16);
    makeSegment(short81, &skinnable, 81, PGeometry::PINDEX_TYPE_16);
    makeSegment(wide80, &skinnable, 80, PGeometry::PINDEX_TYPE_32);
    makeSegment(unskinnable, &plain, 2, PGeometry::PINDEX_TYPE_32);

    struct Row {
        const char* what;
        const PMeshInstance* instance;
        bool withDraw;
        const PGeometry::PMeshSegment* segment;
        const PGeometry::PMeshSegment* instanceSegment;
        int32_t variant;
    };
    const Row rows[] = {
        {"no instance, no draw", nullptr, false, nullptr, nullptr, 0},
        {"posed instance without a draw", &skinnedInstance, false, nullptr, nullptr, 4},
        {"posed instance, draw without a segment", &skinnedInstance, true, nullptr, nullptr, 4},
        {"80 bones, 16-bit", &skinnedInstance, true, &short80, nullptr, 6},
        {"81 bones", &skinnedInstance, true, &short81, nullptr, 2},
        {"80 bones, 32-bit, instanced", &skinnedInstance, true, &wide80, &instances, 5},
        {"no skinnable positions", &skinnedInstance, true, &unskinnable, nullptr, 0},
        {"instance without a pose", &rigidInstance, true, &short80, nullptr, 2},
    };
    // The context and arguments are built anew for each row, so nothing chosen for one row can
    // carry over to the next.
    for (const Row& row : rows) {
        PMeshDrawContext draw;
        draw.m_meshInstance = row.instance;
        draw.m_meshSegment = row.segment;
        draw.m_instanceSegment = row.instanceSegment;
        PMeshSegmentContext lights;
        PContextSwitchDrawArguments arguments;
        arguments.m_meshInstance = row.instance;
        arguments.m_lightOutput = &lights;
        arguments.m_drawContext = row.withDraw ? &draw : nullptr;
        EXPECT_EQ(effect.findContextVariant(arguments), row.variant) << row.what;
    }
}

class MeshInstanceScript : public MeshInstanceTest, protected testsupport::ScriptContext {
protected:
    // The shared start-up comes first because the script context works with the classes it
    // registers. A fatal failure in SetUp makes gtest skip the test body, so no script is
    // evaluated without a context.
    void SetUp() override {
        MeshInstanceTest::SetUp();
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override { closeScriptContext(); }
};

TEST_F(MeshInstanceScript, ScriptsReadTheInstanceAndWriteItsPoseAndBounds) {
    PGeometry::PMesh mesh;
    BuildMesh(mesh, 1, {-1, 0});
    PMeshInstance instance(&mesh);
    PMeshInstanceBounds bounds;
    PWorldMatrix placement;
    instance.m_localToWorldMatrix = &placement;
    setGlobal("instance", &instance);
    setGlobal("bounds", &bounds);
    setGlobal("mesh", &mesh);
    setGlobal("placement", &placement);

    EXPECT_EQ(eval("return instance:getBounds()"), "nil");
    EXPECT_EQ(eval("instance:setBounds(bounds); return instance:getBounds() == bounds"), "true");
    EXPECT_EQ(bounds.m_meshInstance, nullptr);  // the record itself is not touched
    EXPECT_EQ(eval("return instance:getLocalToWorldMatrix() == placement"), "true");
    EXPECT_EQ(eval("return instance:getMesh() == mesh"), "true");
    EXPECT_EQ(eval("return instance:getMaterialSet():getMaterialCount()"), "0");
    // The matrix is subscripted from zero in scripts: [3] is the translation column, whose y is 5.
    // The native check that follows reads the same column's x as element 12.
    EXPECT_EQ(eval("instance:setPoseTransform(1, Matrix.Translation(4, 5, 6))\n"
                   "return instance:getPoseTransform(1)[3].y"),
              "5");
    EXPECT_EQ(instance.m_currentPose[1].m_elements[12], 4.0f);
    // The pose has two entries, so index 2 is out of range. The trailing return shows that the
    // call is ignored quietly and doesn't raise a script error.
    EXPECT_EQ(eval("instance:setPoseTransform(2, Matrix.Translation(1, 1, 1)); return 0"), "0");
    EXPECT_NE(eval("return instance.m_flags").find("is hidden"), std::string::npos);

    // Animation drives visibility through an argument list with a vector pointer.
    auto drive = [&](float x) {
        const Vectormath::Aos::Vector4 value(x, 0.0f, 0.0f, 0.0f);
        // The type list describes the native arguments and ends with a null. Setting the low bit
        // of the descriptor's address marks the argument as a pointer to that type, which matches
        // the &value passed in the call below.
        PType* const types[] = {
            reinterpret_cast<PType*>(reinterpret_cast<uintptr_t>(GetTypeDescriptor<Vectormath::Aos::Vector4>()) | 1),
            nullptr};
        PCallResult result = {types, 0};
        EXPECT_TRUE(PScripting::CallMethodWithArguments(static_cast<PBase*>(&instance),
                                                        GetTypeDescriptor<PMeshInstance>(),
                                                        "setVisibilityFromAnimation", nullptr, &result, &value));
    };
    // The link is set by hand because setBounds left it empty. Visibility works through this link:
    // an x of zero clears it, and 0.5 restores it to the instance.
    bounds.m_meshInstance = &instance;
    drive(0.0f);
    EXPECT_EQ(bounds.m_meshInstance, nullptr);
    drive(0.5f);
    EXPECT_EQ(bounds.m_meshInstance, &instance);
    instance.setVisibilityFromAnimation(nullptr);  // no vector: unchanged
    EXPECT_EQ(bounds.m_meshInstance, &instance);
    // Once detached, the record is out of the instance's reach, so driving zero must neither fail
    // nor clear the link that the record still holds.
    instance.m_bounds = nullptr;
    drive(0.0f);  // no record: nothing to hide
    EXPECT_EQ(bounds.m_meshInstance, &instance);
}

}  // namespace
