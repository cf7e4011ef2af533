// Bone matrices of mesh instances: written transposed into the next slot of
// each skinned segment's buffer, the current and spare sets exchanged at
// every update, against hand-computed matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Geometry/ZodivMesh.h"
#include "MeshInstanceTestSupport.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "RenderingTestWindow.h"
#include "Scene/ZodivWorldMatrix.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

class MeshInstanceSkinning : public renderingtest::RenderingFixture {
protected:
    void SetUp() override {
        meshinstancetest::StartUp();
        RenderingFixture::SetUp();
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
    }
    // Entry 0 moves by (1, 0, 0), entry 1 (its child) turns a quarter about z.
    // Segment 0 has bones (entry 1, skeleton 0) and (entry 0, skeleton 1);
    // segment 1 is not skinned.
    void buildMesh(PGeometry::PMesh& mesh) {
        meshinstancetest::BuildMesh(mesh, 2, {-1, 0});
        mesh.m_defaultPose[0] = Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f));
        mesh.m_defaultPose[1] = Matrix4::rotationZ(1.5707963f);
        ASSERT_EQ(mesh.m_skeletonMatrices.resize(2), PE_NOERR);
        mesh.m_skeletonMatrices[0] = Matrix4::translation(Vector3(0.0f, -1.0f, 0.0f));
        mesh.m_skeletonMatrices[1] = Matrix4::scale(Vector3(2.0f));
        // A third bone names an entry and a skeleton matrix the mesh lacks.
        ASSERT_EQ(mesh.m_meshSegments[0].m_skinBones.resize(3), PE_NOERR);
        PGeometry::PSkinBoneRemap* bones = mesh.m_meshSegments[0].m_skinBones.getData();
        bones[0].m_hierarchyMatrixIndex = 1;
        bones[1].m_skeletonMatrixIndex = 1;
        bones[2].m_hierarchyMatrixIndex = 9;
        bones[2].m_skeletonMatrixIndex = 9;
    }
    static std::vector<float> Slot(const PConstantBuffer* buffer, uint32_t slot, uint32_t floats) {
        const float* image = static_cast<const float*>(buffer->m_buffers[slot].m_cpuCopy);
        return std::vector<float>(image, image + floats);
    }
};

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "float " << i;
}

TEST_F(MeshInstanceSkinning, BoneMatricesAreWorldTimesSkeletonTransposedIntoTheNextSlot) {
    PGeometry::PMesh mesh;
    buildMesh(mesh);
    PMeshInstance instance(&mesh);
    PWorldMatrix placement;
    placement.setMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 5.0f)));
    instance.m_localToWorldMatrix = &placement;

    ASSERT_EQ(instance.updateSkinningBuffers(nullptr), PE_NOERR);
    ASSERT_EQ(instance.m_skinMatrixBuffers.getCount(), 2u);
    ASSERT_EQ(instance.m_spareSkinMatrixBuffers.getCount(), 2u);
    EXPECT_EQ(instance.m_skinMatrixBuffers[1], nullptr);  // not skinned
    PConstantBuffer* first = instance.m_skinMatrixBuffers[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_buffers.getCount(), uint32_t(PMeshInstance::SKIN_BUFFER_SLOTS));
    EXPECT_GE(first->m_size, 192u * 64u);
    EXPECT_EQ(first->m_currentBuffer, 1u);
    EXPECT_EQ(first->m_mapped, 0u);
    EXPECT_EQ(first->m_buffers[1].m_dirty, 1u);  // uploaded when next bound
    // Bone 0: (1, 0, 5) x quarter turn x (0, -1, 0) = quarter turn at (2, 0, 5);
    // bone 1: (1, 0, 5) x scale 2. Rows one after the other.
    // bone 2, outside the pose and the skeleton: the identity, nothing read out of bounds.
    ExpectNear(Slot(first, 1, 48), {0, -1, 0, 2, 1, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1,
                                    2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 5, 0, 0, 0, 1,
                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    // The next update writes the other set; the first keeps the old matrices.
    instance.m_currentPose[0] = Matrix4::translation(Vector3(3.0f, 0.0f, 0.0f));
    Matrix4 world[3];
    instance.computeWorldPose(world);
    ASSERT_EQ(instance.updateSkinningBuffers(world + 1), PE_NOERR);
    PConstantBuffer* second = instance.m_skinMatrixBuffers[0];
    EXPECT_NE(second, first);
    EXPECT_EQ(instance.m_spareSkinMatrixBuffers[0], first);
    EXPECT_EQ(second->m_currentBuffer, 1u);
    ExpectNear(Slot(second, 1, 32), {0, -1, 0, 4, 1, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 1,
                                     2, 0, 0, 3, 0, 2, 0, 0, 0, 0, 2, 5, 0, 0, 0, 1});
    EXPECT_EQ(Slot(first, 1, 4)[3], 2.0f);

    // The third update comes back to the first set, one slot on.
    ASSERT_EQ(instance.updateSkinningBuffers(nullptr), PE_NOERR);
    EXPECT_EQ(instance.m_skinMatrixBuffers[0], first);
    EXPECT_EQ(first->m_currentBuffer, 2u);
    EXPECT_EQ(Slot(first, 2, 4)[3], 4.0f);
}

TEST_F(MeshInstanceSkinning, OnlyTheFirst192BonesAreWrittenAndMeshesWithoutPoseMakeNoBuffers) {
    PGeometry::PMesh still;
    meshinstancetest::BuildMesh(still, 1, {});
    ASSERT_EQ(still.m_meshSegments[0].m_skinBones.resize(3), PE_NOERR);
    PMeshInstance unposed(&still);
    EXPECT_EQ(unposed.updateSkinningBuffers(nullptr), PE_NOERR);
    EXPECT_EQ(unposed.m_skinMatrixBuffers.getCount(), 0u);

    // 200 bones of one entry moved by (0, 0, 0): every written matrix is the identity.
    PGeometry::PMesh mesh;
    meshinstancetest::BuildMesh(mesh, 1, {-1});
    ASSERT_EQ(mesh.m_skeletonMatrices.resize(1), PE_NOERR);
    mesh.m_skeletonMatrices[0] = Matrix4::identity();
    ASSERT_EQ(mesh.m_meshSegments[0].m_skinBones.resize(200), PE_NOERR);
    PMeshInstance instance(&mesh);
    ASSERT_EQ(instance.updateSkinningBuffers(nullptr), PE_NOERR);
    ASSERT_EQ(instance.updateSkinningBuffers(nullptr), PE_NOERR);
    // Before the third update, mark the slot it will write.
    PConstantBuffer* buffer = instance.m_spareSkinMatrixBuffers[0];
    ASSERT_NE(buffer, nullptr);
    uint8_t* image = static_cast<uint8_t*>(buffer->m_buffers[2].m_cpuCopy);
    std::memset(image, 0xAB, buffer->m_size);
    ASSERT_EQ(instance.updateSkinningBuffers(nullptr), PE_NOERR);
    ASSERT_EQ(instance.m_skinMatrixBuffers[0], buffer);
    const float* matrices = reinterpret_cast<const float*>(image);
    EXPECT_EQ(matrices[0], 1.0f);
    EXPECT_EQ(matrices[191 * 16 + 15], 1.0f);
    EXPECT_EQ(matrices[191 * 16 + 1], 0.0f);
    for (uint32_t b = 192 * 64; b < buffer->m_size; ++b) EXPECT_EQ(image[b], 0xAB) << b;
}

}  // namespace
