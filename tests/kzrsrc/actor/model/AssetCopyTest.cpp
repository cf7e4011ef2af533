// The actor asset's copies: instance and material copies by copy flag, the
// 128 material copies the asset keeps, release and rebuild with another
// model cluster, and the meshes drawing the asset's copies.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "AtMesh.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace modeltest;

// The tests build a source cluster of mesh instances, make an asset over it with given copy flags,
// and compare pointers: an entry equal to the one in m_instances is shared, a different one is a
// copy. SetUp only loads the sample; each test calls BuildModel with its own instance count before
// it makes the asset. The asset keeps the source instances in a second list, so copies and
// originals can be compared by index. Release empties both sides and Rebuild fills them from
// another cluster.
class AssetCopies : public ModelFixture {
protected:
    void SetUp() override { m_slot = Load("heroine", MakeSampleHeroine()); }
    int32_t m_slot = -1;
};

TEST_F(AssetCopies, TheCopyFlagsChooseInstanceAndMaterialCopies) {
    BuildModel(MeshOf(m_slot), 2);
    struct Case {
        // Bit 1 asks for instance copies. Bit 2 has an effect only together with it: flags 2 share
        // everything, flags 3 copy both.
        int32_t flags;
        bool instances, materials;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, true, true}};
    for (const Case& c : cases) {
        CAcrAsset* asset = MakeAsset(m_slot, c.flags);
        ASSERT_NE(asset->GetCopyCluster(), nullptr) << c.flags;
        const auto& list = asset->GetMeshList();
        ASSERT_EQ(list.size(), 2u) << c.flags;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(list[i] != m_instances[i], c.instances) << c.flags;
            // The geometry stays shared whatever the flags are; a copied instance still points at
            // the source's mesh.
            EXPECT_EQ(list[i]->m_mesh, m_instances[i]->m_mesh) << c.flags;
            const bool ownMaterials = list[i]->m_materialSet->getMaterial(0) != m_instances[i]->m_materialSet->getMaterial(0);
            EXPECT_EQ(ownMaterials, c.materials) << c.flags;
        }
        EXPECT_EQ(asset->GetSourceMeshList()[0], m_instances[0]);
    }
    // A mesh of a copying asset draws copies of the asset's copies.
    CAcrAsset* asset = MakeAsset(m_slot, 1);
    // With flags 1 the list entry is itself a copy, so equality here also means that the mesh does
    // not reach back to m_instances[0].
    CAtOrgMesh mesh(Entry());
    EXPECT_EQ(mesh.GetMeshInstance(0), asset->GetMeshList()[0]);
}

TEST_F(AssetCopies, TheAssetKeeps128MaterialCopiesAndSharesTheRest) {
    // Two materials per instance: material m of instance i is number 2i + m + 1. So [63][1] is the
    // 128th and still copied, and [64][0] is the 129th and shared.
    BuildModel(MeshOf(m_slot), 65);  // 130 distinct materials
    // The capture has to start before the asset is made, because the message is printed while it
    // copies.
    testsupport::CapturedOutput output;
    CAcrAsset* asset = MakeAsset(m_slot, 3);
    const std::string printed = output.take();
    EXPECT_NE(printed.find("MATERIAL_COPY_BUFF empty !!"), std::string::npos) << printed;
    EXPECT_NE(printed.find("actor_asset(577)"), std::string::npos) << printed;
    const auto& list = asset->GetMeshList();
    ASSERT_EQ(list.size(), 65u);
    EXPECT_NE(list[63]->m_materialSet->getMaterial(1), m_instances[63]->m_materialSet->getMaterial(1)) << "the 128th";
    EXPECT_EQ(list[64]->m_materialSet->getMaterial(0), m_instances[64]->m_materialSet->getMaterial(0)) << "the 129th";
}

TEST_F(AssetCopies, ReleaseForgetsTheModelAndRebuildBindsAnother) {
    BuildModel(MeshOf(m_slot), 2);
    CAcrAsset* asset = MakeAsset(m_slot, 3);
    // Checked before the release, so that the null answer afterwards comes from Release and not
    // from a model that never had one.
    ASSERT_NE(asset->GetSgb(nullptr), nullptr);
    asset->Release();
    EXPECT_EQ(asset->GetCopyCluster(), nullptr);
    EXPECT_EQ(asset->GetSourceCluster(), nullptr);
    EXPECT_TRUE(asset->GetMeshList().empty());
    EXPECT_EQ(asset->GetSgb(nullptr), nullptr);
    EXPECT_EQ(asset->GetShk(nullptr), nullptr);
    asset->Release();  // nothing left to release

    // A costume: another cluster of one instance.
    Zodiv::PCluster costume;
    Zodiv::PInstanceList* list = costume.allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMeshInstance>(), 0);
    ASSERT_NE(list, nullptr);
    // The list only supplies the storage; the instance is constructed in its slot.
    auto* instance = ::new (list->slot(0)) PMeshInstance(MeshOf(m_slot));
    instance->m_materialSet = m_instances[1]->m_materialSet;
    asset->Rebuild(nullptr);
    EXPECT_EQ(asset->GetSourceCluster(), nullptr) << "nothing without a cluster";
    asset->Rebuild(&costume);
    EXPECT_EQ(asset->GetSourceCluster(), &costume);
    ASSERT_EQ(asset->GetMeshList().size(), 1u);
    // The copy flags outlive Release: the rebuilt asset copies the costume's instance and keeps
    // the original in the source list.
    EXPECT_NE(asset->GetMeshList()[0], instance);
    EXPECT_EQ(asset->GetSourceMeshList()[0], instance);
    // The fixture holds the asset, which would otherwise outlive the local costume.
    m_asset.reset();  // its copies go before the costume
    // The material set was borrowed from m_instances[1], so the costume's instance lets go of it
    // before the costume is destroyed.
    instance->m_materialSet = nullptr;
}

}  // namespace
