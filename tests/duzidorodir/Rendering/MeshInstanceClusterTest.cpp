// Mesh instances loaded from clusters the mesh writer makes, in both byte
// orders: the skinned strip with its default material, and an instance of it
// with its own pose and segment contexts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MeshInstanceTestSupport.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivMeshWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The bool parameter goes straight to the mesh writer's constructor and picks the byte order of
// the cluster it writes, so the one test body runs once for each order and every check must hold
// for both.
class MeshInstanceCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { meshinstancetest::StartUp(); }
};

TEST_P(MeshInstanceCluster, AnInstanceOfAWrittenMeshPosesItAndDrawsWithItsMaterials) {
    PEffect effect;
    PEffectVariant variant(&effect);
    zodivtools::PMeshClusterWriter writer(GetParam());
    // Both writers fill one file: the effect, variant and instance lists go in through this one,
    // the meshes through the mesh writer, and the single write call at the end puts out all of
    // them.
    zodivtools::PClusterWriter& file = writer.writer();
    const uint32_t effects = file.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t variants = file.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    ASSERT_EQ(file.addPointer(variants, 0, "m_effect", effects, 0), PE_NOERR);

    zodivtools::PMeshSource strip = zodivtools::MakeSkinnedStrip(2.0f, 4);
    strip.m_materials.resize(2);
    // A material names its variant by the number of a list in the file, not by an address. Both
    // name the same list, so after loading both must point at the one loaded variant.
    strip.m_materials[0].m_variantList = int32_t(variants);
    strip.m_materials[1].m_variantList = int32_t(variants);
    // Only material 1 gets a remap pair, which lets the checks below tell a loaded pair from the
    // null that material 0 must keep.
    strip.m_materials[1].m_remapFrom = &GetOpaquePassType();
    strip.m_materials[1].m_remapTo = &GetTransparentPassType();
    uint32_t meshList = 0;
    ASSERT_EQ(writer.addMesh(strip, &meshList), PE_NOERR);
    // A box of one material: the set keeps it in its own field.
    zodivtools::PMeshSource box = zodivtools::MakeBox(0.5f);
    box.m_materials.resize(1);
    box.m_materials[0].m_variantList = int32_t(variants);
    ASSERT_EQ(writer.addMesh(box), PE_NOERR);

    // An instance of the strip: its tip bent a quarter turn about z, one segment context.
    PGeometry::PMesh placeholder;
    // The constructor needs a mesh, but this empty one only serves to make the object: the pointer
    // added for "m_mesh" below names the written strip instead.
    PMeshInstance instance(&placeholder);
    const uint32_t instances = file.addInstanceList(GetTypeDescriptor<PMeshInstance>(), &instance, 1);
    const Matrix4 pose[2] = {Matrix4::translation(Vector3(0.0f, 0.0f, 3.0f)),
                             Matrix4::translation(Vector3(0.0f, 1.0f, 0.0f)) * Matrix4::rotationZ(1.5707963f)};
    PMeshInstanceSegmentContext context;
    ASSERT_EQ(file.addPointer(instances, 0, "m_mesh", meshList, 0), PE_NOERR);
    // The material set is a member inside the mesh, so the pointer to it is the mesh's list and
    // object plus a byte offset within that object. The offset comes from the type descriptor.
    const uint32_t setOffset = GetTypeDescriptor<PGeometry::PMesh>()->findDataMember("m_defaultMaterials")->m_offset;
    ASSERT_EQ(file.addPointer(instances, 0, "m_materialSet", meshList, 0, setOffset), PE_NOERR);
    ASSERT_EQ(file.addArray(instances, 0, "m_currentPose", pose, sizeof(pose), 2), PE_NOERR);
    ASSERT_EQ(file.addArray(instances, 0, "m_segmentContext", &context, sizeof(context), 1), PE_NOERR);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(writer.write(bytes), PE_NOERR);

    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(bytes.data(), uint32_t(bytes.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    // The stream is closed before anything is looked at, so the checks below rest on the cluster
    // alone.
    stream.close();
    std::vector<const PGeometry::PMesh*> meshes;  // one list per written mesh
    // The lists are walked in the cluster's own order. The strip was added before the box, so
    // meshes[0] is the strip and meshes[1] the box.
    for (PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list))
        if (list->m_classDescriptor == GetTypeDescriptor<PGeometry::PMesh>())
            meshes.push_back(static_cast<const PGeometry::PMesh*>(list->m_firstObject));
    ASSERT_EQ(meshes.size(), 2u);
    const PGeometry::PMesh* mesh = meshes[0];
    const PEffectVariant* loadedVariant = effectstest::FirstOf<PEffectVariant>(*cluster);
    PMeshInstance* loaded = effectstest::FirstOf<PMeshInstance>(*cluster);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(loaded, nullptr);

    // The default materials: both on the variant, the second swapping opaque and transparent.
    const PGeometry::PMaterialSet& materials = mesh->m_defaultMaterials;
    ASSERT_EQ(materials.getMaterialCount(), 2u);
    ASSERT_NE(materials.getMaterial(0), nullptr);
    ASSERT_NE(materials.getMaterial(1), nullptr);
    EXPECT_EQ(materials.getMaterial(0)->m_effectVariant, loadedVariant);
    EXPECT_EQ(materials.getMaterial(0)->m_remapFrom, nullptr);
    EXPECT_EQ(materials.getMaterial(1)->m_effectVariant, loadedVariant);
    EXPECT_EQ(GetMaterialPassType(*materials.getMaterial(1), &GetOpaquePassType()), &GetTransparentPassType());
    const PGeometry::PMaterialSet& boxMaterials = meshes[1]->m_defaultMaterials;
    ASSERT_EQ(boxMaterials.getMaterialCount(), 1u);
    // With a single element the array's data pointer must be the address of its inline member, so
    // loading has to leave it pointing into the set itself.
    EXPECT_EQ(boxMaterials.m_materials.getData(), &boxMaterials.m_materials.m_u.m_one);
    ASSERT_NE(boxMaterials.getMaterial(0), nullptr);
    EXPECT_EQ(boxMaterials.getMaterial(0)->m_effectVariant, loadedVariant);

    EXPECT_EQ(loaded->m_mesh, mesh);
    EXPECT_EQ(loaded->m_materialSet, &mesh->m_defaultMaterials);
    // The instance has not been drawn yet: its last skin update frame is -1 and it has no skin
    // matrix buffers.
    EXPECT_EQ(loaded->m_lastSkinUpdateFrame, -1);
    EXPECT_EQ(loaded->m_skinMatrixBuffers.getCount(), 0u);
    ASSERT_EQ(loaded->getPoseCount(), 2u);
    // The loaded pose is not owned by its array, so destroying the instance must not free it.
    EXPECT_FALSE(loaded->m_currentPose.isOwned());
    ASSERT_EQ(loaded->m_segmentContext.getCount(), 1u);
    EXPECT_EQ(loaded->m_segmentContext[0].m_cachedVariantIndex, -1);
    // Root at (0, 0, 3); the tip one up from it, turned: x maps to y.
    Matrix4 world[3];
    // A pose of two matrices fills three world matrices: joint i lands in entry i + 1, which is
    // why the tip, joint 1, is read from world[2].
    loaded->computeWorldPose(world);
    // getElem takes the column first, then the row. Column 3 is the translation: (0, 0, 3) from
    // the root plus (0, 1, 0) gives (0, 1, 3).
    EXPECT_FLOAT_EQ(world[2].getElem(3, 1), 1.0f);
    EXPECT_FLOAT_EQ(world[2].getElem(3, 2), 3.0f);
    EXPECT_NEAR(world[2].getElem(0, 1), 1.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MeshInstanceCluster, ::testing::Bool());

}  // namespace
