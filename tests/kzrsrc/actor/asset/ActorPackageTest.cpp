// Actor packages as the writer makes them: loaded in both byte orders into
// an asset (model, part models in entry order, action data, raw blobs), the
// kind taken from the action data; corrupt packages refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
#include "LostPartsSet.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "TAcrAssetManager.h"
#include "TAcrModel.h"
#include "TActor.h"

namespace {

// Writes sample packages in memory, loads them through the package manager and checks what assets
// and actors make of them. A test loads a package into one of the fixture's slots, gets its index,
// creates an asset over that index and then asks for further blobs, child assets or severed parts,
// or builds an actor on it. Assets point at clusters that the package manager holds, so they have
// to go before the fixture does. The last test works without the fixture, on a cluster it puts
// together by hand.
class ActorPackages : public testing::TestWithParam<bool> {
protected:
    ActorPackages() {
        testsupport::StartClusterLoading();
        // No test loads more than two packages, so the third slot stays empty for the test that
        // asks about an empty one.
        EXPECT_EQ(m_packages.Resize(3), Zodiv::PE_NOERR);
    }

    // Registers the package into a slot as a loader does; its index.
    int32_t Load(const char* name, const ActorPackageSource& source) {
        // The image is kept in the fixture so that its bytes outlive this call. When the outer
        // vector grows it moves the inner ones, which leaves the bytes of earlier images at their
        // addresses.
        m_images.push_back(WriteActorPackage(source, GetParam()));
        std::vector<uint8_t>& image = m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        // RegisterCat is given no size, so Open goes first: it gets the length and refuses an
        // image that has been cut short.
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        // The size stays the same, so the bytes are zeroed in place. Anything loaded that still
        // read from the buffer would now find zeros and fail the checks that follow.
        image.assign(image.size(), 0);  // the load buffer moves on
        return m_packages.FindAsset(name);
    }

    // No table holds this asset, so the test that asks for it has to delete it.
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
    // The last argument is 1 for model clusters, here and in the enemy test, and 2 for the clips
    // of a motion package; the one before it is the position among them.
    EXPECT_EQ(asset->GetSourceCluster(), CCatAssetManager::GetCluster(slot, 0, 1));
    EXPECT_NE(asset->GetSourceCluster(), nullptr);
    EXPECT_TRUE(asset->GetPartsClusters().empty());
    EXPECT_TRUE(asset->GetSourceMeshList().empty()) << "a mesh cluster without instances";
    EXPECT_FALSE(HasPartsClusters(&m_packages, index));
    EXPECT_FALSE(asset->HasActionData()) << "loaded on request";
    // Creating the asset does not bring in the action data, so this call has to come before the
    // actor is built: Build takes the kind of entity from that data.
    ASSERT_TRUE(asset->LoadActBin(&m_packages, index, 0));
    EXPECT_NE(asset->GetSkl(), nullptr) << "the skeleton blob comes with it";
    ASSERT_TRUE(asset->LoadShk(&m_packages, index, 0));
    ASSERT_TRUE(asset->LoadSgb(&m_packages, index, 0));
    int32_t size = 0;
    const uint8_t* sgb = asset->GetSgb(&size);
    EXPECT_TRUE(vor::zodiv::CheckPartTable(sgb, uint32_t(size))) << "the part table";
    // False here means that the package has no such blob. The asset stays usable, as the actor
    // built from it below shows.
    EXPECT_FALSE(asset->LoadComBone(&m_packages, index, 0));
    EXPECT_FALSE(asset->LoadActBin(&m_packages, index, 1)) << "no second action data";

    CActorEntryParam param;
    param.m_asset = asset;
    TActor* actor = new TActor;
    actor->Build(name, param);
    EXPECT_NE(dynamic_cast<TAcrCorePlayer*>(actor->GetEntity()), nullptr) << "the action data names a player";
    float radius = 0.0f;
    EXPECT_TRUE(actor->GetEntity()->GetBodyRadius(&radius));
    // The same 40 is read through the entity and then from its model, so the radius has to reach
    // both.
    EXPECT_EQ(radius, 40.0f);
    EXPECT_EQ(actor->GetEntity()->GetModel()->GetCollisionRadius(), 40.0f);
    // The actor does not delete the asset named in its entry, so both are deleted here, the actor
    // first because it was built over the asset.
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
    // The sample has two part models: cluster 0 became the source above, which leaves cluster 1 as
    // the one entry in this list.
    ASSERT_EQ(asset->GetPartsClusters().size(), 1u);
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

    // The prop takes a second slot: the enemy's asset is gone by now, but its package stays
    // loaded.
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
    const int32_t motions = Load("motions", MakeSampleMotions(GetParam()));
    CHash name("kaz");
    CAcrAsset* asset = Asset(name, heroine);
    // The count is of slots, used or not. A null from GetChildClips can therefore mean an empty
    // slot, such as 1, or an index outside the slots, such as -1 or 4.
    EXPECT_EQ(asset->GetChildCount(), 4) << "four empty slots to begin with";
    EXPECT_EQ(asset->GetChildClips(0), nullptr);
    CCreateAssetAnim* child = asset->AddChildAsset(&m_packages, motions);
    ASSERT_NE(child, nullptr);
    // This compares addresses: the slot hands out the child's own list, not a copy.
    ASSERT_EQ(asset->GetChildClips(0), &child->GetClipClusters());
    EXPECT_EQ(asset->GetChildClips(0)->size(), 3u) << "one per motion entry";
    EXPECT_EQ(asset->GetChildClips(1), nullptr) << "an empty slot";
    EXPECT_EQ(asset->GetChildClips(-1), nullptr);
    EXPECT_EQ(asset->GetChildClips(4), nullptr) << "outside the slots";
    EXPECT_STREQ(child->GetClassName(), "CCreateAssetAnim");
    Zodiv::PAnimation::PAnimationSet* set = asset->GetChildAnimationSet(0);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getAnimationClipCount(), 3u);
    const char* names[3] = {"walk", "run", "sprint"};
    // Clips stand in the order of the package's entries: walk is cluster 0, run is 1 and sprint is
    // 2.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(set->getAnimationClip(i)->getName().text(), names[i]) << "renamed after its entry";
        EXPECT_EQ(child->GetClipClusters()[i], CCatAssetManager::GetCluster(m_packages.GetAsset(motions), int32_t(i), 2));
    }
    EXPECT_TRUE(child->Matches(&m_packages, motions));
    EXPECT_FALSE(child->Matches(&m_packages, heroine));

    // A fifth child doubles the slots to eight; removal empties a slot.
    for (int i = 0; i < 4; ++i) asset->AddChildAsset(&m_packages, heroine);
    // One child was there already and the same package may be added repeatedly, so there are now
    // five: three of the new ones fill slots 1 to 3, the last finds none free, the slots grow from
    // 4 to 8 and it lands in slot 4.
    EXPECT_EQ(asset->GetChildCount(), 8);
    EXPECT_NE(asset->GetChildAnimationSet(4), nullptr);
    // An empty set and a null set differ: a child whose package has no motions still has a set
    // with no clips, while a slot without a child gives null, as slot 0 does after the removal
    // below.
    EXPECT_EQ(asset->GetChildAnimationSet(4)->getAnimationClipCount(), 0u) << "a slot without motions";
    // Removal goes by package and index and leaves a gap: later children do not move into slot 0,
    // so their slot numbers stay valid and the count stays 8.
    asset->RemoveChildAsset(&m_packages, motions);
    EXPECT_EQ(asset->GetChildAnimationSet(0), nullptr);
    EXPECT_EQ(asset->GetChildClips(0), nullptr);
    asset->AddChildAsset(&m_packages, motions);
    EXPECT_NE(asset->GetChildAnimationSet(0), nullptr) << "the emptied slot is reused";
    EXPECT_EQ(asset->GetChildCount(), 8);
    delete asset;
}

// Every rigid body of the cluster's physics models.
std::vector<Zodiv::PPhysics::PPhysicsRigidBody*> BodiesOf(Zodiv::PCluster* cluster) {
    std::vector<Zodiv::PPhysics::PPhysicsRigidBody*> bodies;
    Zodiv::PClassDescriptor* wanted = Zodiv::GetTypeDescriptor<Zodiv::PPhysics::PPhysicsModel>();
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list != nullptr;
         list = cluster->nextInstanceList(list)) {
        // Lists of other classes, or with no class, have to be skipped here, because the cast
        // below takes each object for a physics model without a check.
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(wanted)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            auto* model = static_cast<Zodiv::PPhysics::PPhysicsModel*>(list->objectAtIndex(i));
            // The bodies of a model form a chain through m_next; a null model counts as one
            // without bodies.
            for (auto* body = model != nullptr ? model->m_rigidBodies : nullptr; body != nullptr; body = body->m_next)
                bodies.push_back(body);
        }
    }
    return bodies;
}

// Unlike an asset from the fixture's helper, this one belongs to the table as long as a slot was
// free: it ends with ReleaseNow or with the table, not by a delete in the test.
CAcrAsset* RegisterFromPackage(TAcrAssetManager& table, const CHash& name, CCatAssetManager* packages, int32_t index) {
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_package = packages;
    param.m_packageIndex = index;
    return table.Register(param);
}

TEST_P(ActorPackages, PartModelsAreTheModelClustersWithPartNamesInEntryOrder) {
    const int32_t severing = Load("severing", MakeSampleSeveringEnemy(GetParam()));
    const int32_t heroine = Load("heroine", MakeSampleHeroine());
    CCatAsset* slot = m_packages.GetAsset(severing);
    const CPartsModelData parts(&m_packages, severing);
    EXPECT_STREQ(parts.GetClassName(), "CPartsModelData");
    EXPECT_EQ(parts.GetPackage(), &m_packages);
    EXPECT_EQ(parts.GetPackageIndex(), severing);
    // The expected clusters are looked up by name, apart from the entry order that the part list
    // goes by, so the comparison covers both the choice of clusters and their order, body before
    // head.
    const std::vector<Zodiv::PCluster*> expected = {CCatAssetManager::FindCluster(slot, "PARTS_BODY", 0, 0, 16),
                                                    CCatAssetManager::FindCluster(slot, "PARTS_HEAD", 0, 0, 16)};
    ASSERT_NE(expected[0], nullptr);
    ASSERT_NE(expected[1], nullptr);
    EXPECT_EQ(parts.GetClusters(), expected) << "the severed-part models are no part models";
    EXPECT_TRUE(HasPartsClusters(&m_packages, severing));

    // The asset binds the first and adds the others.
    CHash name("severing");
    CAcrAsset* asset = Asset(name, severing);
    EXPECT_EQ(asset->GetSourceCluster(), expected[0]);
    EXPECT_EQ(asset->GetPartsClusters(), std::vector<Zodiv::PCluster*>{expected[1]});
    delete asset;

    EXPECT_TRUE(CPartsModelData(&m_packages, heroine).GetClusters().empty());
    EXPECT_FALSE(HasPartsClusters(&m_packages, heroine));
    EXPECT_TRUE(CPartsModelData(&m_packages, 2).GetClusters().empty()) << "an empty slot";
    // A null package manager is accepted too and gives the same empty list as an empty slot or a
    // package without parts.
    EXPECT_TRUE(CPartsModelData(nullptr, 0).GetClusters().empty());
}

TEST_P(ActorPackages, SeveredPartModelsBecomeAssetsOfTheSetReleasedWithTheKind) {
    const int32_t index = Load("severing", MakeSampleSeveringEnemy(GetParam()));
    CCatAsset* slot = m_packages.GetAsset(index);
    Zodiv::PCluster* arm = CCatAssetManager::FindCluster(slot, "LOSTPARTS_ARML", 0, 0, 16);
    Zodiv::PCluster* head = CCatAssetManager::FindCluster(slot, "LOSTPARTS_HEAD", 0, 0, 16);
    Zodiv::PCluster* headTouch = CCatAssetManager::FindCluster(slot, "LOSTPARTS_COLL_HEAD", 0, 0, 16);
    Zodiv::PCluster* shieldTouch = CCatAssetManager::FindCluster(slot, "LOSTPARTS_COLL_SHIELD", 0, 0, 16);
    // Checked up front, because the comparisons below would also hold between two nulls.
    ASSERT_TRUE(arm != nullptr && head != nullptr && headTouch != nullptr && shieldTouch != nullptr);

    // LoadLostParts registers each piece with the global table, which this object becomes on
    // creation, so it has to exist before the kinds load their parts. Without it no piece is
    // listed, as the next test shows.
    auto* table = new TAcrAssetManager;
    CHash first("severing_a");
    CHash second("severing_b");
    CAcrAsset* kind = RegisterFromPackage(*table, first, &m_packages, index);
    CAcrAsset* other = RegisterFromPackage(*table, second, &m_packages, index);
    ASSERT_TRUE(kind != nullptr && other != nullptr);
    kind->LoadLostParts(&m_packages, index);
    other->LoadLostParts(&m_packages, index);

    CLostPartsSet* set = kind->GetLostParts();
    EXPECT_STREQ(set->GetClassName(), "CPieceSet");
    ASSERT_EQ(set->GetCount(), 2);
    // GetListPosition turns a part index into the position that GetAsset takes: part 3 gives 1,
    // and GetAsset(1) is the head. A part without a piece gives -1, which has to be checked before
    // it is used as a position.
    for (int32_t i = 0; i < LOST_PART_INDICES; ++i) {
        const int32_t expected = i == 0 ? 0 : i == 3 ? 1 : -1;  // left arm, then head
        EXPECT_EQ(set->GetListPosition(i), expected) << "part " << i;
    }
    CAcrAsset* armPiece = set->GetAsset(0);
    CAcrAsset* headPiece = set->GetAsset(1);
    ASSERT_TRUE(armPiece != nullptr && headPiece != nullptr);
    EXPECT_EQ(armPiece->GetSourceCluster(), arm);
    EXPECT_EQ(headPiece->GetSourceCluster(), head);
    EXPECT_EQ(armPiece->GetCopyFlags(), 3);
    EXPECT_NE(dynamic_cast<CAtAfterAsset*>(armPiece), nullptr) << "over a cluster the package holds";
    // LOSTPARTS_COLL_HEAD sorts before LOSTPARTS_COLL_SHIELD, so the head's collision is taken and
    // the arm gets it as well, while the shield's goes to no piece.
    EXPECT_EQ(armPiece->GetPhysicsCluster(), headTouch) << "the first collision in name order, for every part";
    EXPECT_EQ(headPiece->GetPhysicsCluster(), headTouch);

    // A piece's name joins a fixed prefix, the low 32 bits of its set's address in hex and the
    // cluster name: a set at 0x7f0012345678 gives 0030x12345678LOSTPARTS_HEAD. The table keeps one
    // asset per name, so without the address the second kind would be handed the first kind's
    // pieces.
    char expectedName[64];
    std::snprintf(expectedName, sizeof expectedName, "0030x%lx%s",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(set) & 0xFFFFFFFFu), "LOSTPARTS_HEAD");
    EXPECT_STREQ(headPiece->GetName(), expectedName);
    EXPECT_EQ(table->Find(CHash(expectedName)), headPiece);
    CAcrAsset* otherHead = other->GetLostParts()->GetAsset(1);
    ASSERT_NE(otherHead, nullptr);
    EXPECT_NE(otherHead, headPiece) << "two kinds with the same parts keep their own pieces";
    EXPECT_STRNE(otherHead->GetName(), headPiece->GetName());

    // These bodies are in the package's own cluster, which both kinds share, so the group and
    // attributes set by loading the parts are seen by each kind and not kept per piece.
    const std::vector<Zodiv::PPhysics::PPhysicsRigidBody*> bodies = BodiesOf(headTouch);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0]->m_collisionGroup, 14);
    EXPECT_EQ(bodies[0]->m_gameAttributes, 0x10000000u);
    for (Zodiv::PPhysics::PPhysicsRigidBody* body : BodiesOf(shieldTouch))
        EXPECT_EQ(body->m_gameAttributes, 0u) << "a collision no part uses stays as it is";

    // Released now: the kind's pieces go with it, the other kind's stay.
    const std::string headName = headPiece->GetName();
    // After this call the kind, its set and both its pieces are gone. That is why the head's name
    // was copied first, and why the checks below ask the table and do not touch the old pointers.
    table->ReleaseNow(kind->GetNameHash());
    EXPECT_EQ(table->Find(first), nullptr);
    EXPECT_EQ(table->Find(CHash(headName.c_str())), nullptr);
    EXPECT_EQ(other->GetLostParts()->GetAsset(1), otherHead);
    // The other's pieces go when the table ends, in whatever order it deletes.
    delete table;
    EXPECT_EQ(GetAcrAssetManager(), nullptr);
}

TEST_P(ActorPackages, APackageWithoutCollisionOrWithoutATableGivesNoPieces) {
    const int32_t plain = Load("plain_enemy", MakeSampleEnemy(GetParam()));
    const int32_t severing = Load("severing", MakeSampleSeveringEnemy(GetParam()));
    auto* table = new TAcrAssetManager;
    CHash name("plain");
    CAcrAsset* kind = RegisterFromPackage(*table, name, &m_packages, plain);
    ASSERT_NE(kind, nullptr);
    kind->LoadLostParts(&m_packages, plain);
    EXPECT_EQ(kind->GetLostParts()->GetCount(), 0);
    for (int32_t i = 0; i < LOST_PART_INDICES; ++i) EXPECT_EQ(kind->GetLostParts()->GetListPosition(i), -1);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    // A set without pieces answers null, so a caller has to check the result.
    EXPECT_EQ(kind->GetLostParts()->Spawn(3, at, 1.0f), nullptr);
    // The table has to go before the second half of the test: while it is the global one, the
    // pieces of the loose asset would be registered with it.
    delete table;

    // No asset table to register with: the models are found, nothing is listed.
    CHash loose("loose");
    CAssetEntryParam param;
    param.m_name = &loose;
    param.m_package = &m_packages;
    param.m_packageIndex = severing;
    CAcrAsset asset(param);
    asset.LoadLostParts(&m_packages, severing);
    EXPECT_EQ(asset.GetLostParts()->GetCount(), 0);
    // The same package lists part 3 when a table exists, so the -1 here comes from the missing
    // table alone.
    EXPECT_EQ(asset.GetLostParts()->GetListPosition(3), -1);
}

TEST_P(ActorPackages, CorruptPackagesAreRefused) {
    const std::vector<uint8_t> good = WriteActorPackage(MakeSampleHeroine(), GetParam());
    // The cuts leave 8 bytes, half the image, and all but the final byte, so a package has to be
    // complete to its end to be opened.
    for (size_t cut : {size_t{8}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(CatContainer::Open(bad.data(), bad.size(), "cut.cat"), 6u);
    }
}

// A cluster the caller holds: its mesh instances listed with the first
// skinned one in front, its detail groups in cluster order.
TEST(ActorAfterAsset, BindsTheMeshInstancesSkinnedFirstAndTheDetailGroups) {
    // The fixture's constructor does this for the other tests; this one has no fixture and has to
    // call it itself.
    testsupport::StartClusterLoading();
    Zodiv::PCluster cluster;
    Zodiv::PGeometry::PMesh mesh;
    // Lists of instances made in place over one mesh, as a loaded cluster holds them.
    auto makeList = [&](uint32_t count) {
        Zodiv::PInstanceList* list =
            cluster.allocateInstanceList(count, Zodiv::GetTypeDescriptor<Zodiv::PRendering::PMeshInstance>(), 0);
        // The instances are constructed in memory that belongs to the list, so the test does not
        // delete them. If the allocation fails the loop does not run and the caller gets null.
        for (uint32_t i = 0; list != nullptr && i < count; ++i) new (list->slot(i)) Zodiv::PRendering::PMeshInstance(&mesh);
        // The instances lie next to each other, so a pointer to the first can be indexed like an
        // array, as skinned[1] is below.
        return list != nullptr ? static_cast<Zodiv::PRendering::PMeshInstance*>(list->objectAtIndex(0)) : nullptr;
    };
    Zodiv::PRendering::PMeshInstance* plain = makeList(2);
    Zodiv::PRendering::PMeshInstance* skinned = makeList(2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(skinned, nullptr);
    // A pose that is not empty is what makes an instance count as skinned. Just the last of the
    // four gets one, so its move to the front is visible.
    ASSERT_EQ(skinned[1].m_currentPose.resize(2), Zodiv::PE_NOERR);
    auto* lod = cluster.createInstances(1, Zodiv::GetTypeDescriptor<Zodiv::PLOD::PLODGroup>(), 0);
    ASSERT_NE(lod, nullptr);

    CHash name("after");
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_cluster = &cluster;
    CAtAfterAsset asset(param);
    EXPECT_EQ(asset.GetSourceCluster(), &cluster);
    // The cluster order is plain[0], plain[1], skinned[0], skinned[1]. The posed instance is taken
    // to the front and the other three keep their order behind it; a plain swap with the first
    // would have put plain[0] last.
    const std::vector<Zodiv::PRendering::PMeshInstance*> expected = {&skinned[1], &plain[0], &plain[1], &skinned[0]};
    EXPECT_EQ(asset.GetSourceMeshList(), expected);
    ASSERT_EQ(asset.GetLodGroups().size(), 1u);
    EXPECT_EQ(static_cast<void*>(asset.GetLodGroups()[0]), lod);
}

// Bool() supplies false and true, so each TEST_P runs twice. GetParam passes the value to the
// writer and to those samples that take a byte order themselves; without this line the fixture's
// tests would have no values to run with.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ActorPackages, testing::Bool());

}  // namespace
