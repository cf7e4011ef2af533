// Actor packages as the writer makes them: loaded in both byte orders into
// an asset (model, part models in entry order, action data, raw blobs), the
// kind taken from the action data; corrupt packages refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AcnManager.h"
#include "ActorAsset.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "AssetAnim.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "EntityKinds.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "PartDisplay.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "TAcrModel.h"
#include "TActor.h"

namespace {

// The bool parameter goes to the package writer in Load, so every TEST_P below runs on the same
// sample written in each byte order. Each test gets a new manager and its own images, so slot
// indexes and child lists never carry over from one test to the next.
class ActorPackages : public testing::TestWithParam<bool> {
protected:
    ActorPackages() {
        testsupport::StartClusterLoading();
        // Three slots are enough because no test here loads more than two packages.
        EXPECT_EQ(m_packages.Resize(3), Zodiv::PE_NOERR);
    }

    // Registers the package into a slot as a loader does; its index.
    int32_t Load(const char* name, const ActorPackageSource& source) {
        // A later Load may make this vector grow, but growth moves the inner vectors without
        // moving their bytes, so addresses taken from an earlier image stay valid.
        m_images.push_back(WriteActorPackage(source, GetParam()));
        std::vector<uint8_t>& image = m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        // These checks are EXPECT because gtest's fatal ASSERT needs a function returning void; a
        // failed step is recorded and the load still runs on.
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        // Assigning the same size zeroes the bytes in place and keeps the allocation. Whatever
        // still read the image after FinishAsset would find zeros, and the tests' later
        // expectations would show it.
        image.assign(image.size(), 0);  // the load buffer moves on
        return m_packages.FindAsset(name);
    }

    // The caller owns the returned asset and deletes it by hand, after deleting any actor built on
    // it.
    CAcrAsset* Asset(const CHash& name, int32_t index) {
        CAssetEntryParam param;
        param.m_name = &name;
        param.m_package = &m_packages;
        param.m_packageIndex = index;
        return new CAcrAsset(param);
    }

    CCatAssetManager m_packages;
    std::vector<std::vector<uint8_t>> m_images;
};

TEST_P(ActorPackages, AHeroineLoadsHerModelDataAndBlobs) {
    const int32_t index = Load("heroine", MakeSampleHeroine());
    CHash name("kaz");
    CAcrAsset* asset = Asset(name, index);
    CCatAsset* slot = m_packages.GetAsset(index);
    EXPECT_EQ(asset->GetSourceCluster(), CCatAssetManager::GetCluster(slot, 0, 1));
    // The equality above would also hold if both sides were null, so this check gives it its
    // meaning.
    EXPECT_NE(asset->GetSourceCluster(), nullptr);
    EXPECT_TRUE(asset->GetPartsClusters().empty());
    EXPECT_TRUE(asset->GetSourceMeshList().empty()) << "a mesh cluster without instances";
    EXPECT_FALSE(HasPartsClusters(&m_packages, index));
    EXPECT_FALSE(asset->HasActionData()) << "loaded on request";
    // The action data must be loaded before the actor is built, since Build takes the entity's
    // kind from it.
    ASSERT_TRUE(asset->LoadActBin(&m_packages, index, 0));
    EXPECT_NE(asset->GetSkl(), nullptr) << "the skeleton blob comes with it";
    ASSERT_TRUE(asset->LoadShk(&m_packages, index, 0));
    ASSERT_TRUE(asset->LoadSgb(&m_packages, index, 0));
    int32_t size = 0;
    const uint8_t* sgb = asset->GetSgb(&size);
    EXPECT_TRUE(vor::zodiv::CheckPartTable(sgb, uint32_t(size))) << "the part table";
    EXPECT_FALSE(asset->LoadComBone(&m_packages, index, 0));
    EXPECT_FALSE(asset->LoadActBin(&m_packages, index, 1)) << "no second action data";

    CActorEntryParam param;
    param.m_asset = asset;
    TActor* actor = new TActor;
    actor->Build(name, param);
    EXPECT_NE(dynamic_cast<TAcrCorePlayer*>(actor->GetEntity()), nullptr) << "the action data names a player";
    float radius = 0.0f;
    EXPECT_TRUE(actor->GetEntity()->GetBodyRadius(&radius));
    // 40 is exact in a float, so plain equality is enough. The entity and its model must both
    // report the same radius.
    EXPECT_EQ(radius, 40.0f);
    EXPECT_EQ(actor->GetEntity()->GetModel()->GetCollisionRadius(), 40.0f);
    delete actor;
    delete asset;
}

TEST_P(ActorPackages, AnEnemyOfPartsBindsTheFirstPartAndAddsTheOthers) {
    const int32_t index = Load("enemy", MakeSampleEnemy());
    CHash name("enemy");
    CAcrAsset* asset = Asset(name, index);
    CCatAsset* slot = m_packages.GetAsset(index);
    EXPECT_TRUE(HasPartsClusters(&m_packages, index));
    EXPECT_EQ(asset->GetSourceCluster(), CCatAssetManager::GetCluster(slot, 0, 1)) << "PARTS_BODY comes first";
    ASSERT_EQ(asset->GetPartsClusters().size(), 1u);
    // The part list leaves out the part already bound as the source: of the two part models,
    // cluster 0 is the source cluster and cluster 1 becomes element 0 here.
    EXPECT_EQ(asset->GetPartsClusters()[0], CCatAssetManager::GetCluster(slot, 1, 1));
    ASSERT_TRUE(asset->LoadActBin(&m_packages, index, 0));
    CActorEntryParam param;
    param.m_asset = asset;
    TActor* actor = new TActor;
    actor->Build(name, param);
    EXPECT_TRUE(actor->GetEntity()->IsEnemy());
    EXPECT_TRUE(actor->GetEntity()->IsLargeEnemy()) << "kind id 24";
    EXPECT_EQ(actor->GetEntity()->GetHitGroup(), 2);
    delete actor;
    delete asset;

    // The enemy's package stays registered, so the prop takes a slot of its own in the same
    // manager.
    const int32_t prop = Load("prop", MakeSampleProp());
    CHash propName("crate");
    CAcrAsset* crate = Asset(propName, prop);
    ASSERT_TRUE(crate->LoadActBin(&m_packages, prop, 0));
    TActor* box = new TActor;
    CActorEntryParam boxParam;
    boxParam.m_asset = crate;
    box->Build(propName, boxParam);
    EXPECT_TRUE(box->GetEntity()->IsModel());
    EXPECT_FALSE(box->GetEntity()->IsCollisionCandidate()) << "hit group 5";
    EXPECT_FALSE(crate->LoadShk(&m_packages, prop, 0));
    delete box;
    delete crate;
}

TEST_P(ActorPackages, MotionPackagesBecomeChildAssetsOfNamedClips) {
    const int32_t heroine = Load("heroine", MakeSampleHeroine());
    // The byte order is passed twice here: to the sample maker, which the other samples do not
    // need, and again to the writer inside Load.
    const int32_t motions = Load("motions", MakeSampleMotions(GetParam()));
    CHash name("kaz");
    CAcrAsset* asset = Asset(name, heroine);
    EXPECT_EQ(asset->GetChildCount(), 4) << "four empty slots to begin with";
    CCreateAssetAnim* child = asset->AddChildAsset(&m_packages, motions);
    ASSERT_NE(child, nullptr);
    EXPECT_STREQ(child->GetClassName(), "CCreateAssetAnim");
    Zodiv::PAnimation::PAnimationSet* set = asset->GetChildAnimationSet(0);
    ASSERT_NE(set, nullptr);
    // Fatal, because the loop below indexes three clips without checking the count again.
    ASSERT_EQ(set->getAnimationClipCount(), 3u);
    const char* names[3] = {"walk", "run", "sprint"};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(set->getAnimationClip(i)->getName().text(), names[i]) << "renamed after its entry";
        EXPECT_EQ(child->GetClipClusters()[i], CCatAssetManager::GetCluster(m_packages.GetAsset(motions), int32_t(i), 2));
    }
    EXPECT_TRUE(child->Matches(&m_packages, motions));
    EXPECT_FALSE(child->Matches(&m_packages, heroine));

    // A fifth child doubles the slots to eight; removal empties a slot.
    for (int i = 0; i < 4; ++i) asset->AddChildAsset(&m_packages, heroine);
    // GetChildCount counts slots, not children. The motions sit in slot 0 and the heroine package,
    // added four times, gets a new slot each time: 1, 2 and 3 fill the first four, and the last
    // one needs slot 4, so 4 slots become 8.
    EXPECT_EQ(asset->GetChildCount(), 8);
    EXPECT_NE(asset->GetChildAnimationSet(4), nullptr);
    // A child without motions still has a set, with zero clips; only an empty slot answers null,
    // as slot 0 does after the removal below.
    EXPECT_EQ(asset->GetChildAnimationSet(4)->getAnimationClipCount(), 0u) << "a slot without motions";
    asset->RemoveChildAsset(&m_packages, motions);
    EXPECT_EQ(asset->GetChildAnimationSet(0), nullptr);
    // Slots are not closed up on removal, so slot 0 is free again and is taken before the empty
    // slots 5 to 7.
    asset->AddChildAsset(&m_packages, motions);
    EXPECT_NE(asset->GetChildAnimationSet(0), nullptr) << "the emptied slot is reused";
    EXPECT_EQ(asset->GetChildCount(), 8);
    delete asset;
}

TEST_P(ActorPackages, CorruptPackagesAreRefused) {
    const std::vector<uint8_t> good = WriteActorPackage(MakeSampleHeroine(), GetParam());
    // The cuts leave only the first 8 bytes, half the package, and all but its last byte; each
    // must give the same result code.
    for (size_t cut : {size_t{8}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(CatContainer::Open(bad.data(), bad.size(), "cut.cat"), 6u);
    }
}

// A cluster the caller holds: its mesh instances listed with the first
// skinned one in front, its detail groups in cluster order.
TEST(ActorAfterAsset, BindsTheMeshInstancesSkinnedFirstAndTheDetailGroups) {
    // This is a plain TEST, so the fixture's constructor does not run and cluster loading has to
    // be started here.
    testsupport::StartClusterLoading();
    Zodiv::PCluster cluster;
    Zodiv::PGeometry::PMesh mesh;
    // Lists of instances made in place over one mesh, as a loaded cluster holds them.
    auto makeList = [&](uint32_t count) {
        Zodiv::PInstanceList* list =
            cluster.allocateInstanceList(count, Zodiv::GetTypeDescriptor<Zodiv::PRendering::PMeshInstance>(), 0);
        // The list only provides room for the instances; each one is constructed in its slot
        // before its pointer is used.
        for (uint32_t i = 0; list != nullptr && i < count; ++i) new (list->slot(i)) Zodiv::PRendering::PMeshInstance(&mesh);
        return list != nullptr ? static_cast<Zodiv::PRendering::PMeshInstance*>(list->objectAtIndex(0)) : nullptr;
    };
    Zodiv::PRendering::PMeshInstance* plain = makeList(2);
    Zodiv::PRendering::PMeshInstance* skinned = makeList(2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(skinned, nullptr);
    // A current pose is what marks an instance as skinned. Only skinned[1] gets one; skinned[0]
    // keeps an empty pose and counts as plain despite the variable's name.
    ASSERT_EQ(skinned[1].m_currentPose.resize(2), Zodiv::PE_NOERR);
    auto* lod = cluster.createInstances(1, Zodiv::GetTypeDescriptor<Zodiv::PLOD::PLODGroup>(), 0);
    ASSERT_NE(lod, nullptr);

    CHash name("after");
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_cluster = &cluster;
    CAtAfterAsset asset(param);
    EXPECT_EQ(asset.GetSourceCluster(), &cluster);
    // Cluster order is plain[0], plain[1], skinned[0], skinned[1]. The skinned one moves to the
    // front and the others keep their order; swapping it with the first would put plain[0] last.
    const std::vector<Zodiv::PRendering::PMeshInstance*> expected = {&skinned[1], &plain[0], &plain[1], &skinned[0]};
    EXPECT_EQ(asset.GetSourceMeshList(), expected);
    ASSERT_EQ(asset.GetLodGroups().size(), 1u);
    EXPECT_EQ(static_cast<void*>(asset.GetLodGroups()[0]), lod);
}

// Bool() yields false and then true, so each TEST_P runs twice, while the ActorAfterAsset test
// runs once.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ActorPackages, testing::Bool());

}  // namespace
