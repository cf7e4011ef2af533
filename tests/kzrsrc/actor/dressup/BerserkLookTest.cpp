// The berserk look: a heroine is sent the emotion action each time her
// party's switch changes her look (her colours: DressedHeroineDrawTest); the
// heroine whose look is a body of its own (character 8) is made again from
// the other model where she stood, in the same action at the same frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "AtMesh.h"
#include "CSmartCatAsset.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CharaAttach.h"
#include "ClusterFixture.h"
#include "DressupDevice.h"
#include "CustomData.h"
#include "Engine/ZodivEngine.h"
#include "GameControl.h"
#include "HeroineFigure.h"
#include "SwingSet.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace {

// Compiled into the ACT_BIN blob of character 8's clothes by the last test. The action record
// keep_reaching plays the motion "reach", and that motion comes from a separate package, so the
// body needs the motions as a child asset besides this data.
const char* const kBerserkActions = R"(
chunk Param
record Param
row 0 40 170 1 1
row 87 0|- 0|- 0|- 0|- 1

chunk Action
record keep_reaching
row anime reach - 1.0|1.0 1 0
)";

// Fixture with a window device shared by the suite and a fresh task root, actor manager and
// package cache for each test. A test names the clothes in the dress-up set, holds their package
// in the cache, builds the body asset from it with Body and then makes the actor; the later steps
// rely on the earlier ones.
class BerserkLook : public testing::Test {
protected:
    static void SetUpTestSuite() { dressuptest::StartDevice("BerserkLook", &s_berserkWindow); }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }
    void SetUp() override {
        ResetCustomData();
        CreateSharedPackageCache(8);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
    }
    // The task tree goes before the cache, because the body assets under the manager are built
    // from clusters that lie in the cache's packages. The package images are members and outlive
    // both.
    void TearDown() override {
        delete m_root;
        DestroySharedPackageCache();
        ResetCustomData();
    }

    // A package into the shared cache under its name; its slot.
    int32_t Hold(const char* name, const ActorPackageSource& source) {
        CSmartCatAsset* cache = GetSmartCatAsset();
        int32_t count = 0;
        const int32_t slot = cache->Add(name, &count);
        // A count of 1 means the name was new to the cache. Holding the same name twice in one
        // test would give 2 and fail here.
        EXPECT_EQ(count, 1);
        // The fixture keeps the image because the container is opened in place and registered by
        // its address. The vector sits behind its own pointer, so it stays put when m_images
        // grows.
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* package = cache->GetManager().GetAsset(slot);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(package, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(package), Zodiv::PE_NOERR);
        return slot;
    }
    CCatAsset* Package(int32_t slot) { return GetSmartCatAsset()->GetManager().GetAsset(slot); }
    // Her set holds only her clothes, the package of that name.
    static void DressOnly(int32_t character, const char* clothes) {
        const CCharaRef chara(character);
        // An empty first character marks a slot as unused, so nothing but slot 0 is left to dress
        // her.
        for (int32_t slot = 0; slot < ACCESSORY_SLOTS; ++slot) chara.GetAccessory(slot)->m_name[0] = '\0';
        std::snprintf(chara.GetAccessory(0)->m_name, sizeof(chara.GetAccessory(0)->m_name), "%s", clothes);
    }
    // The body asset from the clothes as the dress-up registers it.
    CAcrAsset* Body(int32_t character, int32_t slot) {
        const char* name = CCharaRef(character).GetActorName();
        // The body takes cluster 0 of type 1 from the package, the same lookup the last test uses
        // to tell which package the body was built from.
        CAcrAsset* asset = m_manager->EntryAfterAsset(CHash(name), CCatAssetManager::GetCluster(Package(slot), 0, 1), 3);
        if (asset != nullptr) asset->LoadShk(&GetSmartCatAsset()->GetManager(), slot, 0);
        return asset;
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    // Reads the visible effect of the emotion action. A model without a mesh or a swing set counts
    // as not windy, so callers need a shown, dressed heroine before false says anything about the
    // wind.
    static bool Windy(TActor* actor) {
        CAtMesh* mesh = actor->GetEntity()->GetModel()->GetMesh();
        return mesh != nullptr && mesh->GetSwingSet() != nullptr && mesh->GetSwingSet()->IsWindEnabled();
    }

    static inline Zodiv::PRendering::PRenderWindowDescription s_berserkWindow;
    testsupport::CapturedOutput m_output;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    // A plain pointer, since TearDown has to delete the root at a set moment, ahead of the cache.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
};

TEST_F(BerserkLook, ThePartysSwitchSendsTheEmotionActionEachTime) {
    DressOnly(0, "figure_clothes");
    const int32_t clothes = Hold("figure_clothes", MakeSampleRiggedHeroine());
    CAcrAsset* body = Body(0, clothes);
    ASSERT_NE(body, nullptr);
    TActor* heroine = CreateCharaActor(0, 0, false);
    ASSERT_NE(heroine, nullptr);
    const CHash show("ATN_SHOW");
    heroine->SendAction(&show, false, false, 1.0f, true);
    // One frame runs the show action and empties the queue, so that the count of 1 in the loop can
    // be the emotion action alone.
    Frames(1);
    const struct {
        bool m_on;
        // The third step repeats the first, which shows that the action is sent again on a later
        // switch and not just the first time.
        bool m_wind;
    } steps[] = {{true, true}, {false, false}, {true, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_on ? "on" : "off");
        // SetBerserk reaches the look through this callback. It is installed for the one call and
        // taken out again, so no other test inherits it.
        CGameControl::SetBerserkLookChanger(&ChangeBerserkLook);
        CGameControl::SetBerserk(0, step.m_on, false);
        CGameControl::SetBerserkLookChanger(nullptr);
        EXPECT_EQ(heroine->GetQueuedCount(), 1) << "the emotion action";
        Frames(1);
        EXPECT_EQ(Windy(heroine), step.m_wind) << "the emotion action has run";
    }
    EXPECT_EQ(m_manager->CountActors(CHash(CCharaRef(0).GetActorName())), 1) << "the same actor throughout";
    EXPECT_EQ(m_output.take().find("assert"), std::string::npos);
}

TEST_F(BerserkLook, NothingWithoutTheActorOrWithoutTheColourPackage) {
    DressOnly(0, "figure_clothes");
    // The clothes are named in the set but their package is not in the cache yet.
    ChangeBerserkLook(0, true);  // no asset, no actor: nothing at all
    const int32_t clothes = Hold("figure_clothes", MakeSampleRiggedHeroine());
    ASSERT_NE(Body(0, clothes), nullptr);
    ChangeBerserkLook(0, true);  // no actor yet
    TActor* heroine = CreateCharaActor(0, 0, false);
    ASSERT_NE(heroine, nullptr);
    // A queue of 0 shows that the two calls made before she existed left nothing waiting for her.
    EXPECT_EQ(heroine->GetQueuedCount(), 0);
    // Her set now names a package the cache does not hold, while the actor made from the earlier
    // one is still there.
    DressOnly(0, "not_held");
    ChangeBerserkLook(0, true);
    EXPECT_EQ(heroine->GetQueuedCount(), 1) << "the emotion action goes even when no colours could change";
}

TEST_F(BerserkLook, CharacterEightIsMadeAgainFromTheOtherBodyWhereSheStood) {
    const char* name = CCharaRef(8).GetActorName();
    ASSERT_NE(name, nullptr);
    DressOnly(8, "figure_clothes8");
    ActorPackageSource source = MakeSampleRiggedHeroine();
    std::string error;
    // The sample heroine's own action data is swapped for the text above; her other blobs stay as
    // they are.
    for (ActorPackageSource::Named& blob : source.m_blobs) {
        if (blob.first == "ACT_BIN") {
            ASSERT_TRUE(CompileActionData(kBerserkActions, &blob.second, &error)) << error;
        }
    }
    const int32_t clothes = Hold("figure_clothes8", source);
    // The switch finds the other body by this package name, so the name must match what
    // ChangeBerserkLook looks for. The loop below expects its cluster while the look is on.
    const int32_t other = Hold("pl04_01", MakeSampleRiggedHeroine());
    const int32_t motions = Hold("figure_motions", MakeSampleRiggedHeroineMotions());
    CAcrAsset* body = Body(8, clothes);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->LoadActBin(&GetSmartCatAsset()->GetManager(), clothes, 0));
    // Without the motions as a child, keep_reaching would have no "reach" to play.
    ASSERT_NE(body->AddChildAsset(&GetSmartCatAsset()->GetManager(), motions), nullptr);
    TActor* heroine = CreateCharaActor(8, 0, false);
    ASSERT_NE(heroine, nullptr);
    const CHash show("ATN_SHOW");
    heroine->SendAction(&show, false, false, 1.0f, true);
    // A place and a turn away from the defaults, so that a new actor left at the origin fails the
    // checks below.
    heroine->SetPosition(-25.0f, 0.0f, 60.0f);
    heroine->SetRotation(0.0f, -0.4f, 0.0f);
    const CHash reach("keep_reaching");
    ASSERT_TRUE(heroine->SendAction(&reach, false, false, 1.0f, true));
    Frames(17);
    const float frame = heroine->GetEntity()->GetAction()->GetCurrentFrame();
    // Well past the start, so that an action begun again from frame 0 cannot pass for one that was
    // carried over.
    ASSERT_GT(frame, 10.0f);

    const struct {
        bool m_on;
        int32_t m_slot;
    } steps[] = {{true, other}, {false, clothes}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_on ? "on" : "off");
        // Read before the switch, because the old actor is gone after it.
        const float before = heroine->GetEntity()->GetAction()->GetCurrentFrame();
        ChangeBerserkLook(8, step.m_on);
        // The asset object stays the same and its source cluster changes: the other package's when
        // on, the clothes' when off.
        EXPECT_EQ(body->GetSourceCluster(), CCatAssetManager::GetCluster(Package(step.m_slot), 0, 1));
        TActor* fresh = m_manager->FindActor(CHash(name), 0);
        ASSERT_NE(fresh, nullptr);
        // Compares the addresses alone; the old pointer must not be followed any more.
        EXPECT_NE(fresh, heroine) << "a new actor";
        EXPECT_EQ(m_manager->CountActors(CHash(name)), 1);
        EXPECT_EQ(fresh->GetQueuedCount(), 1) << "the emotion action";
        Frames(1);
        EXPECT_FLOAT_EQ(fresh->GetPosition()[0], -25.0f);
        EXPECT_FLOAT_EQ(fresh->GetPosition()[2], 60.0f);
        EXPECT_FLOAT_EQ(fresh->GetRotation()[1], -0.4f);
        EXPECT_TRUE(fresh->IsAction(reach));
        const uint8_t* record = fresh->GetEntity()->GetAction()->GetActionData();
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(record), "keep_reaching");
        // The new actor starts near the old whole frame and has run one frame since. With 16.5
        // before, the middle is 16 + 1 = 17 and 15.99 to 18.01 passes, while a restart would stand
        // near 1.
        EXPECT_NEAR(fresh->GetEntity()->GetAction()->GetCurrentFrame(), std::floor(before) + 1.0f, 1.01f);
        EXPECT_TRUE(fresh->GetEntity()->GetModel()->IsPlayingMotion(vor::CalcNameHash("reach")));
        EXPECT_EQ(Windy(fresh), step.m_on);
        // The next step switches the actor just made, not the one it replaced.
        heroine = fresh;
    }
}

}  // namespace
