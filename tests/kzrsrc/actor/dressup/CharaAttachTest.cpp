// A character put together from her dress-up set: the weapon table by
// character (actor names, rows skipped without their model), accessories on
// their joints with their placements and the mirrored twin, and the set's
// packages loaded once into the shared cache however many heroines wear
// them, given back with their last reference.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AccessoryCatalogue.h"
#include "AccessoryWriter.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "TAccessoryLoad.h"
#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "TAcrManager.h"
#include "TLoadCatAsset.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

using accessorytools::Accessory;

// The hash that FindJointIndex is given in these tests, made signed for the catalogue's rows.
int32_t BoneHash(const char* bone) {
    return int32_t(vor::CalcNameHash(bone));
}

// Fixture that runs in a temporary directory with an empty name table, a package cache and an
// accessory catalogue. WriteAccessories fills the catalogue and writes the package files, a test
// then names items in a character's set, and Load runs the real loading task under m_root until
// her actor exists.
class CharaAttach : public testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        // The package paths are relative ("acce/..."), so files are written to and loaded from the
        // temporary directory.
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        ResetCustomData();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        CreateSharedPackageCache(16);
        CreateAccessoryCatalogue();
    }
    void TearDown() override {
        // The actors and their assets go first, while the catalogue and the cache they were made
        // from still stand.
        delete m_root;
        DestroyAccessoryCatalogue();
        DestroySharedPackageCache();
        ResetCustomData();
        FnameTable::Free();
        // m_dir is a member and is removed after TearDown, so the process has to leave that
        // directory first.
        std::filesystem::current_path(m_previous);
    }

    TActor* Heroine(int32_t character) {
        const char* name = CCharaRef(character).GetActorName();
        // The asset is entered without a package, so the heroine has an empty model with no
        // joints. DressedSkeletonTest.cpp covers a real skeleton.
        m_manager->EntryAsset(CHash(name), 3);
        return m_manager->EntryActor(CHash(name), CHash(name), 1, -1);
    }
    // Gives a name once per actor that bears it, in the candidates' order. Comparing the result
    // with the candidates therefore finds missing actors and doubled ones alike, but says nothing
    // about the order they were made in.
    std::vector<std::string> Named(const std::vector<std::string>& candidates) const {
        std::vector<std::string> found;
        for (const std::string& name : candidates) {
            for (int32_t n = 0; n < m_manager->CountActors(CHash(name.c_str())); ++n) found.push_back(name);
        }
        return found;
    }
    // The catalogue's list, and one package per accessory in group "ACCE".
    void WriteAccessories(const std::vector<Accessory>& list) {
        // The catalogue is handed pointers into these two buffers, so they are members and not
        // locals. Whoever assigns m_list again must call SetAccessoryTrees again, as two tests
        // below do.
        m_list = accessorytools::WriteAccessoryList(list);
        // Three empty names: no fallback for a package that fails to load.
        m_defaults = accessorytools::WriteAccessoryDefaults({{"", "", ""}});
        SetAccessoryTrees({m_defaults.data(), uint32_t(m_defaults.size())}, {m_defaults.data(), uint32_t(m_defaults.size())},
                          {m_list.data(), uint32_t(m_list.size())});
        zodivtools::FnameWriter table;
        // Gives each package a cluster of its own content.
        int32_t value = 1;
        for (const Accessory& accessory : list) {
            zodivtools::PackageWriter package;
            package.addFile(1, testsupport::MakeClusterFile(value++), accessory.m_name.c_str());
            const std::string path = "acce/" + accessory.m_name + ".cat";
            ASSERT_TRUE(package.writeFile(path, {}));
            table.add("ACCE", accessory.m_name, "CAT", path);
            // Marks the item as owned, as the tests that load it expect to find it worn.
            MarkAccessoryOwned(vor::CalcNameHash(accessory.m_name.c_str()));
        }
        const std::vector<uint8_t> bytes = table.write();
        // An ASSERT in a helper leaves the helper and not the test, so after a failure here the
        // test still runs on.
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "acce.fnm"), 0);
    }
    // Runs a load under a parent of its own until the actor exists.
    void Load(int32_t character) {
        // The parent records the events of this load alone, so an earlier Load in the same test
        // cannot end the wait.
        auto* parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        parent->AddChild(new TAccessoryLoad(character, false, 0));
        // A negative result means that the frames ran out before the task sent anything.
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !parent->m_events.empty(); }), 0);
        EXPECT_EQ(parent->m_events, std::vector<vor::TaskEventCode>{TAccessoryLoad::ACTOR_MADE});
        // Ends the parent once the actor is made. The actor and the package references stay until
        // the release calls.
        parent->SetState(vor::TASK_FINISHED);
    }
    // The cache's count of a package: one more reference taken and given back.
    static int32_t Count(const char* name) {
        CSmartCatAsset* cache = GetSmartCatAsset();
        // Asked first, because Add would enter an absent name as a new package. For a held one,
        // with two references, Add raises the count to 3 and Remove writes back 2, which is
        // returned.
        if (cache->Find(name) < 0) return 0;
        int32_t count = 0;
        cache->Add(name, &count);
        cache->Remove(name, &count);
        return count;
    }

    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    std::vector<uint8_t> m_list, m_defaults;
};

TEST_F(CharaAttach, WeaponsFollowTheirHeroinesTableWithEvolNamesForOddIds) {
    // Two actors of the first model, four of the second and three of the third, which makes the
    // nine rows expected for this heroine.
    const std::vector<std::string> pl01 = {"pl01_wep00_id0evol", "pl01_wep00_id1evol", "pl01_wep01_id0evol",
                                           "pl01_wep01_id1evol", "pl01_wep01_id2evol", "pl01_wep01_id3evol",
                                           "pl01_wep02_id0evol", "pl01_wep02_id1evol", "pl01_wep02_id2evol"};
    const WeaponAttachRow* rows = nullptr;
    ASSERT_EQ(GetWeaponAttachRows(3, &rows), 9);
    EXPECT_STREQ(rows[0].m_model, "pl01_wep00");
    EXPECT_STREQ(rows[0].m_bone, "hand_R");
    // The last row's number runs on over the models: the ninth row has 8, though its actor is id2
    // of its own model.
    EXPECT_EQ(rows[8].m_first, 8);
    EXPECT_STREQ(rows[8].m_bone, "thorax_opt01a");
    EXPECT_EQ(GetWeaponAttachRows(8, &rows), 0);
    EXPECT_EQ(GetWeaponAttachRows(1, &rows), 12);
    EXPECT_EQ(GetWeaponAttachRows(6, &rows), 5);

    // Without their models registered, rows are skipped: nothing attached.
    TActor* kaede = Heroine(3);
    ASSERT_NE(kaede, nullptr);
    // The heroine is there, but without a model no row can make an actor, and the call reports
    // that nothing was attached.
    EXPECT_FALSE(AttachCharaWeapons(kaede, 3));
    EXPECT_TRUE(Named(pl01).empty());
    // One asset per model is enough; several rows make their actors from the same one.
    for (const char* model : {"pl01_wep00", "pl01_wep01", "pl01_wep02"}) m_manager->EntryAsset(CHash(model), 3);
    AttachCharaWeapons(kaede, 3);
    EXPECT_EQ(Named(pl01), pl01);
    // The even id of the same heroine: the same rows, plain names.
    TActor* plain = Heroine(2);
    AttachCharaWeapons(plain, 2);
    EXPECT_EQ(Named({"pl01_wep00_id0", "pl01_wep00_id1", "pl01_wep02_id2"}),
              (std::vector<std::string>{"pl01_wep00_id0", "pl01_wep00_id1", "pl01_wep02_id2"}));
    // Character 8 has no rows, as the count of 0 above shows, so she reports the same as a null
    // actor does.
    EXPECT_FALSE(AttachCharaWeapons(Heroine(8), 8));
    EXPECT_FALSE(AttachCharaWeapons(nullptr, 3));

    // Releasing the models takes every registered model away.
    ReleaseWeaponModels(2);
    // The models were entered once and used by heroines 2 and 3 alike; the release for 2 takes
    // them away although 3 was armed from them too.
    EXPECT_FALSE(m_manager->HasAsset(CHash("pl01_wep00")));
    EXPECT_FALSE(m_manager->HasAsset(CHash("pl01_wep02")));
}

// Attaches one item with different joints and mirror flags and looks at the actors that come out.
// The twin needs both the flag and a sided joint.
TEST_F(CharaAttach, AccessoriesHangOnTheirJointsAndAMirroredOneOnBothSides) {
    struct Case {
        const char* m_joint;
        int32_t m_mirror;
        int32_t m_actors;
    } cases[] = {
        {"hand_L", 1, 2},  // a sided joint: the twin on the right hand
        {"hand_L", 0, 1},
        {"neck", 1, 1},    // no side: a single actor
    };
    m_manager->EntryAsset(CHash("band"), 3);
    TActor* heroine = Heroine(0);
    int32_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_joint);
        AccessoryEntry entry{};
        std::snprintf(entry.m_name, sizeof(entry.m_name), "band");
        CAccessoryRef ref(&entry);
        // The entry stores a joint index and not a bone name, so the name is hashed and looked up
        // first.
        ref.SetJoint(FindJointIndex(vor::CalcNameHash(c.m_joint)));
        for (int32_t axis = 0; axis < 3; ++axis) {
            // Positions 1, 2 and 3 on the three axes, so a swapped axis shows up. The rotation is
            // set in degrees and read back from the actor in radians: 90 becomes 1.5707964.
            ref.SetPositionAxis(axis, float(axis + 1));
            ref.SetRotationAxis(axis, 90.0f);
            ref.SetScaleAxis(axis, 2.0f);
        }
        entry.m_mirror = c.m_mirror;
        // A new name for each case; with a shared one CountActors would also count the actors of
        // the cases before.
        const std::string name = "band_actor" + std::to_string(n++);
        TActor* first = AttachAccessory(heroine, &entry, name.c_str(), true);
        ASSERT_NE(first, nullptr);
        // This heroine's asset has an empty model: no joint to hang on, so the
        // model refuses the connection and the accessory stays a root actor.
        EXPECT_FALSE(first->IsConnected()) << "no such joint in an empty model";
        EXPECT_EQ(m_manager->CountActors(CHash(name.c_str())), c.m_actors);
        EXPECT_EQ(first->GetPosition()[0], 1.0f);
        EXPECT_EQ(first->GetPosition()[2], 3.0f);
        EXPECT_NEAR(first->GetRotation()[1], 1.5707964f, 1e-5) << "radians";
        EXPECT_EQ(first->GetScale()[1], 2.0f);
        if (c.m_actors == 2) {
            // The twin bears the same name as the first actor and is found as number 1, the first
            // being number 0.
            TActor* twin = m_manager->FindActor(CHash(name.c_str()), 1);
            float mirrored[3];
            ref.GetMirroredPosition(mirrored);
            EXPECT_EQ(twin->GetPosition()[0], mirrored[0]);
            EXPECT_NE(twin->GetPosition()[0], first->GetPosition()[0]);
        }
    }
    // A zeroed entry has an empty name, which is how an unused slot looks.
    AccessoryEntry empty{};
    EXPECT_EQ(AttachAccessory(heroine, &empty, "nothing", true), nullptr);
    // The ninth character has no accessory actor names.
    AccessoryEntry band{};
    std::snprintf(band.m_name, sizeof(band.m_name), "band");
    // Actor names are numbered by character times 12 plus the slot, here 8 * 12 + 2 = 98. The null
    // that comes back is passed on as the name below, and no actor is made.
    EXPECT_EQ(GetAccessoryActorName(8 * 12 + 2), nullptr);
    EXPECT_EQ(AttachAccessory(Heroine(8), &band, GetAccessoryActorName(8 * 12 + 2), true), nullptr);
}

// Two heroines share one item and have one or two of their own. The counts show that the second
// load takes a reference to the package already there, and that the package and its model go with
// the last release.
TEST_F(CharaAttach, APackageTwoHeroinesWearLoadsOnceAndGoesWithItsLastReference) {
    WriteAccessories({{0, "coat", "Coat", BoneHash("long"), -1, {0, 2}, {}},
                      {3, "shared_ribbon", "Ribbon", BoneHash("head"), -1, {0, 2}, {{18, {0.0f, 12.0f, 0.0f}}}},
                      {3, "own_pin", "Pin", BoneHash("hand_L"), -1, {2}, {}}});
    CCharaRef first(0), second(2);
    first.SetAccessory(0, "coat", -1, 0);
    first.SetAccessory(2, "shared_ribbon", -1, 0);
    second.SetAccessory(2, "shared_ribbon", -1, 0);
    // The last argument sets the mirror flag. Together with the joint hand_L it gives the two pin
    // actors counted below.
    second.SetAccessory(3, "own_pin", -1, 1);
    // As the dress-up screen places what it puts on.
    ApplyAccessoryPlacement(first.GetAccessory(2), vor::CalcNameHash("shared_ribbon"), 0);
    ApplyAccessoryPlacement(second.GetAccessory(2), vor::CalcNameHash("shared_ribbon"), 2);
    ApplyAccessoryPlacement(second.GetAccessory(3), vor::CalcNameHash("own_pin"), 2);

    // The body asset is there before the clothes load: they rebuild it.
    CAcrAsset* body = m_manager->EntryAsset(CHash(first.GetActorName()), 3);
    Load(0);
    EXPECT_EQ(Count("shared_ribbon"), 1);
    EXPECT_EQ(Count("coat"), 1);
    // The load rebuilds the asset in place: the pointer taken before it is still the one
    // registered, and only its source cluster has become the coat's.
    EXPECT_EQ(m_manager->FindAsset(CHash(first.GetActorName())), body);
    const int32_t coatSlot = GetSmartCatAsset()->Find("coat");
    EXPECT_EQ(body->GetSourceCluster(), CCatAssetManager::GetCluster(GetSmartCatAsset()->GetManager().GetAsset(coatSlot), 0, 1));
    // Kept so that the check after the second load can tell whether the ribbon stayed in the same
    // slot.
    const int32_t slot = GetSmartCatAsset()->Find("shared_ribbon");
    Load(2);
    EXPECT_EQ(Count("shared_ribbon"), 2) << "the second heroine only raised the count";
    EXPECT_EQ(GetSmartCatAsset()->Find("shared_ribbon"), slot);
    EXPECT_TRUE(m_manager->HasAsset(CHash("shared_ribbon")));
    // Both heroines stand with their items on: the shared one twice, the
    // mirrored pin on both hands.
    EXPECT_TRUE(m_manager->HasActor(CHash(first.GetActorName())));
    // Numbers 2, 26 and 27: character times 12 plus the slot, with slot 2 for the ribbon and slot
    // 3 for the pin.
    EXPECT_EQ(m_manager->CountActors(CHash(GetAccessoryActorName(0 * 12 + 2))), 1);
    EXPECT_EQ(m_manager->CountActors(CHash(GetAccessoryActorName(2 * 12 + 2))), 1);
    EXPECT_EQ(m_manager->CountActors(CHash(GetAccessoryActorName(2 * 12 + 3))), 2);
    TActor* ribbon = m_manager->FindActor(CHash(GetAccessoryActorName(2)), 0);
    ASSERT_NE(ribbon, nullptr);
    EXPECT_EQ(ribbon->GetPosition()[1], 12.0f) << "the catalogue's placement";

    // The first release takes the ribbon from 2 references to 1, so its model must stay for the
    // other heroine. The second brings it to 0, and the model goes too.
    ReleaseCharaAccessories(0);
    EXPECT_EQ(Count("shared_ribbon"), 1);
    EXPECT_TRUE(m_manager->HasAsset(CHash("shared_ribbon")));
    ReleaseCharaAccessories(2);
    EXPECT_EQ(Count("shared_ribbon"), 0);
    EXPECT_EQ(Count("own_pin"), 0);
    EXPECT_EQ(Count("coat"), 0);
    EXPECT_FALSE(m_manager->HasAsset(CHash("shared_ribbon")));
    EXPECT_FALSE(m_manager->HasAsset(CHash("own_pin")));
}

// The release must give the packages back even when there is no actor manager left to take actors
// and models from.
TEST_F(CharaAttach, ThePackagesGoBackAfterTheActorManagerHasGone) {
    WriteAccessories({{0, "coat", "Coat", BoneHash("long"), -1, {0}, {}}});
    CCharaRef(0).SetAccessory(0, "coat", -1, 0);
    Load(0);
    ASSERT_EQ(Count("coat"), 1);
    // The scene with the actors ends before the screen that loaded her.
    m_manager->SetState(vor::TASK_FINISHED);
    // The finished task is removed while the tree runs, so one frame is needed before the manager
    // is gone.
    m_root->RunRoot(1.0f / 60.0f);
    m_manager = nullptr;
    // Without this the release below might still find a manager and the test would prove nothing.
    ASSERT_FALSE(IsActorManagerAlive());
    ReleaseCharaAccessories(0);
    EXPECT_EQ(Count("coat"), 0);
}

// The clothes' joint and the head item choose the cluster: long clothes start from 2 and others
// from 0, and a head item adds 1. Long with a head item gives 2 + 1 = 3. Long and short also move
// the hairstyle to the head or the thorax.
TEST_F(CharaAttach, TheHairstyleVariantFollowsTheClothesLengthAndTheHeadItem) {
    struct Case {
        const char* m_clothesJoint;
        int32_t m_clusters;  // type-1 clusters in the hairstyle's package
        // Tells LoadHairstyle whether an item is worn on the head; no such item is put in the set
        // here.
        bool m_headItem;
        int32_t m_variant;
        const char* m_joint;  // where the hairstyle hangs then
    } cases[] = {
        {"long", 4, false, 2, "head"},  {"long", 4, true, 3, "head"},     {"short", 4, false, 0, "thorax"},
        {"short", 4, true, 1, "thorax"}, {"long", 2, false, 0, "neck"},    // too few: the plain one
        {"hand_L", 4, true, 1, "neck"},
    };
    CSmartCatAsset* cache = GetSmartCatAsset();
    CCharaRef heroine(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_clothesJoint << " " << c.m_clusters << " " << c.m_headItem);
        zodivtools::PackageWriter package;
        // The last case but one has clusters 0 and 1, so the wanted variant 2 does not exist.
        // Cluster 0 is taken and the hairstyle keeps the joint it had.
        for (int32_t i = 0; i < c.m_clusters; ++i) package.addFile(1, testsupport::MakeClusterFile(100 + i), "hair");
        ASSERT_TRUE(package.writeFile("hair.cat", {}));
        int32_t count = 0;
        const int32_t slot = cache->Add("braid", &count);
        auto* parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        // LoadHairstyle takes the package from the cache, so the file has to be loaded into its
        // slot beforehand. The task reports event 1 when that is done.
        parent->AddChild(new vor::zodiv::TLoadCatAsset("hair.cat", cache->GetManager().GetAsset(slot), 1, -1, 0));
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !parent->m_events.empty(); }), 0);
        ASSERT_EQ(parent->m_events[0], 1);

        heroine.SetAccessory(0, "coat", -1, 0);
        // Sets the joint directly, so the clothes need neither a catalogue entry nor a package.
        CAccessoryRef(heroine.GetAccessory(0)).SetJoint(FindJointIndex(vor::CalcNameHash(c.m_clothesJoint)));
        heroine.SetAccessory(1, "braid", -1, 0);
        // Every case starts from the neck, which makes a move to the head or the thorax visible,
        // and also a joint that is left alone.
        CAccessoryRef(heroine.GetAccessory(1)).SetJoint(FindJointIndex(vor::CalcNameHash("neck")));
        LoadHairstyle(0, c.m_headItem, true);
        const CAcrAsset* asset = m_manager->FindAsset(CHash("braid"));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->GetSourceCluster(), CCatAssetManager::GetCluster(cache->GetManager().GetAsset(slot), c.m_variant, 1));
        EXPECT_STREQ(GetJointBoneName(CAccessoryRef(heroine.GetAccessory(1)).GetJointIndex()), c.m_joint);

        // The cases share the name "braid". The model, the reference and the slot's contents are
        // all given up here, or the next case would meet the cluster chosen by this one.
        m_manager->ReleaseAsset(vor::CalcNameHash("braid"));
        cache->Remove("braid", &count);
        cache->ResetBuff(slot);
        parent->SetState(vor::TASK_FINISHED);
    }
}

// The fallback list holds empty names, so the second outcome of the title is tested here; the test
// after this one has a real fallback.
TEST_F(CharaAttach, APackageThatFailsToLoadIsReplacedByTheFallbackOrEmptied) {
    WriteAccessories({{3, "sound_band", "Band", BoneHash("head"), -1, {0}, {}}});
    // "lost_band" is known to the catalogue but has no package file.
    m_list = accessorytools::WriteAccessoryList({{3, "sound_band", "Band", BoneHash("head"), -1, {0}, {}},
                                                {3, "lost_band", "Lost", BoneHash("head"), -1, {0}, {}}});
    // Assigning m_list replaced the bytes the catalogue was reading, so it must be given the new
    // ones before anything looks an item up.
    SetAccessoryTrees({m_defaults.data(), uint32_t(m_defaults.size())}, {m_defaults.data(), uint32_t(m_defaults.size())},
                      {m_list.data(), uint32_t(m_list.size())});
    zodivtools::FnameWriter table;
    // The item has a path, so its load is really tried and fails at the file, not at the name.
    table.add("ACCE", "lost_band", "CAT", "acce/missing.cat");
    const std::vector<uint8_t> bytes = table.write();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "lost.fnm"), 0);
    CCharaRef heroine(0);
    heroine.SetAccessory(4, "lost_band", -1, 0);
    Load(0);
    // The section in the message is the slot the item was put in, 4.
    EXPECT_NE(m_output.take().find("TAccessoryLoad Load Failed!! : section : 4"), std::string::npos);
    EXPECT_STREQ(heroine.GetAccessory(4)->m_name, "") << "no fallback for an item: the slot is emptied";
    // A failed load must not leave its reference behind in the cache.
    EXPECT_EQ(Count("lost_band"), 0);
}

// A fallback that another heroine already holds is taken as it is: the slot
// names it, so that her release gives its reference back.
TEST_F(CharaAttach, AFallbackAnotherHeroineHoldsIsTakenAndGivenBack) {
    const std::vector<Accessory> list = {{1, "base_hair", "Hair", BoneHash("head"), -1, {0, 2}, {}},
                                         {1, "lost_hair", "Lost", BoneHash("head"), -1, {0, 2}, {}}};
    // Writes a package for base_hair alone. lost_hair enters the catalogue in the next step,
    // without a file.
    WriteAccessories({list[0]});
    m_list = accessorytools::WriteAccessoryList(list);
    // The fallback stands at place 1 of the three names, the slot the hair is worn in. The first
    // tree keeps its empty names.
    const std::vector<uint8_t> fallbacks = accessorytools::WriteAccessoryDefaults({{"", "base_hair", ""}});
    SetAccessoryTrees({m_defaults.data(), uint32_t(m_defaults.size())}, {fallbacks.data(), uint32_t(fallbacks.size())},
                      {m_list.data(), uint32_t(m_list.size())});
    zodivtools::FnameWriter table;
    table.add("ACCE", "lost_hair", "CAT", "acce/missing.cat");
    const std::vector<uint8_t> bytes = table.write();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "lost.fnm"), 0);
    MarkAccessoryOwned(vor::CalcNameHash("lost_hair"));

    CCharaRef(2).SetAccessory(1, "base_hair", -1, 0);
    // Heroine 2 loads the fallback as her own hair first, so heroine 0 finds it in the cache and
    // the two must share it.
    Load(2);
    ASSERT_EQ(Count("base_hair"), 1);
    CCharaRef heroine(0);
    heroine.SetAccessory(1, "lost_hair", -1, 0);
    Load(0);
    EXPECT_NE(m_output.take().find("TAccessoryLoad Load Failed!! : section : 1"), std::string::npos);
    // The slot has to name what was really taken. A release goes by the names in the set, so with
    // the lost name left there the second reference to base_hair would never be given back.
    EXPECT_STREQ(heroine.GetAccessory(1)->m_name, "base_hair");
    EXPECT_EQ(Count("base_hair"), 2);
    // The failed package's own reference is gone as well, so the swap leaves just the fallback
    // held.
    EXPECT_EQ(Count("lost_hair"), 0);
    ReleaseCharacterAccessories(0);
    EXPECT_EQ(Count("base_hair"), 1) << "the first heroine's reference is back";
    ReleaseCharacterAccessories(2);
    EXPECT_EQ(Count("base_hair"), 0);
}

// A name that fills all 32 bytes of its entry has no end there: the load,
// the hairstyle and the release hand on those 32 characters, nothing after.
TEST_F(CharaAttach, ANameThatFillsItsFieldIsHandedOnWhole) {
    const std::string hair = "braid_whose_name_fills_its_field";
    const std::string item = "ribbon_whose_name_fills_32_bytes";
    // The test depends on exactly 32 characters: a name one shorter would leave room for an end
    // and check nothing special.
    ASSERT_EQ(hair.size(), 32u);
    ASSERT_EQ(item.size(), 32u);
    WriteAccessories({{1, hair, "Braid", BoneHash("head"), -1, {0}, {}},
                      {3, item, "Ribbon", BoneHash("head"), -1, {0}, {}}});
    CCharaRef heroine(0);
    // Slot 1 is the hairstyle's and slot 2 an ordinary item's, so the long name goes through both
    // ways of loading.
    heroine.SetAccessory(1, hair.c_str(), -1, 0);
    heroine.SetAccessory(2, item.c_str(), -1, 0);
    ASSERT_EQ(std::memchr(heroine.GetAccessory(2)->m_name, 0, 32), nullptr) << "the field holds no end";
    Load(0);
    // Read through GetName and not from m_name, since a string compare on the bare field would run
    // past its 32 bytes.
    EXPECT_STREQ(CAccessoryRef(heroine.GetAccessory(2)).GetName(), item.c_str());
    EXPECT_EQ(Count(item.c_str()), 1);
    EXPECT_EQ(Count(hair.c_str()), 1);
    EXPECT_TRUE(m_manager->HasAsset(CHash(item.c_str())));
    EXPECT_TRUE(m_manager->HasAsset(CHash(hair.c_str()))) << "the hairstyle found its package";
    EXPECT_EQ(m_manager->CountActors(CHash(GetAccessoryActorName(0 * 12 + 2))), 1);
    ReleaseCharaAccessories(0);
    // The release has to find the packages by the same whole names; one cut short or run on would
    // leave the count at 1.
    EXPECT_EQ(Count(item.c_str()), 0);
    EXPECT_EQ(Count(hair.c_str()), 0);
    EXPECT_FALSE(m_manager->HasAsset(CHash(item.c_str())));
}

}  // namespace
