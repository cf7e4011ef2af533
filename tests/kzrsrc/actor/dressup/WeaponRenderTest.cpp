// A heroine's weapons on her skeleton: the table's weapons hang on their
// bones and show by their display bits and modes, the bits follow the
// state's action marks, the throwable weapon leaves the hand as its flying
// copy "throw_boom" (made once) and comes back, a weapon that leaves its
// holder frees its record, the flying copy rides her bullets, the change
// bits play the weapon change, and the engine weapon's loop follows bit 7.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../sound/SoundFixture.h"
#include "../HitArena.h"
#include "../effect/handles/ResidentEffects.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "BisManager.h"
#include "Bullet.h"
#include "HierarchyObject.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "DressupDevice.h"
#include "EffectModel.h"
#include "EntityKinds.h"
#include "HeroineFigure.h"
#include "TAcrLogic.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "SoundRequest.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "WeaponModels.h"
#include "WeaponRender.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// The actor manager with the rigged heroine (a heroine's entity, with her
// state's action marks) and her three weapon models registered.
class WeaponStage {
protected:
    void Open() {
        ResetCustomData();
        ASSERT_EQ(m_packages.Resize(8), Zodiv::PE_NOERR);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        const int32_t figure = Load("figure", MakeSampleRiggedHeroine());
        ASSERT_NE(m_manager->EntryAssetFromPackage(CHash(m_heroineName.c_str()), &m_packages, figure, 3), nullptr);
        for (const SampleWeaponModel& model : SampleHeroineWeaponModels()) {
            const int32_t slot = Load(model.m_name, MakeSampleHeroineWeapon(model.m_name));
            ASSERT_NE(m_manager->EntryAssetFromPackage(CHash(model.m_name), &m_packages, slot, 3), nullptr);
        }
        const CHash name(m_heroineName.c_str());
        CActorEntryParam param;
        param.m_actorName = &name;
        param.m_assetName = &name;
        param.m_typeCode = ENTITY_PLAYER;
        param.m_typeFromData = 0;
        m_heroine = m_manager->EntryActorParam(param);
        ASSERT_NE(m_heroine, nullptr);
        m_render = m_heroine->GetEntity()->GetWeaponRender();
        ASSERT_NE(m_render, nullptr);
    }
    void Close() {
        delete m_root;
        m_packages.ReleaseAll();
        ResetCustomData();
    }

    int32_t Load(const char* name, const ActorPackageSource& source) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        return m_packages.FindAsset(name);
    }
    // A weapon actor of the model's instance, not yet held.
    TActor* Weapon(const char* model, int32_t instance) {
        const std::string name = std::string(model) + "_test" + std::to_string(m_made++);
        return m_manager->EntryParts(CHash(name.c_str()), CHash(model), 1, instance);
    }
    TActor* Hold(const char* model, int32_t instance, const char* bone, int32_t part, int32_t mode) {
        TActor* weapon = Weapon(model, instance);
        const CHash key(bone);
        EXPECT_TRUE(weapon != nullptr && m_heroine->ConnectWeapon(weapon, &key, part, mode)) << model << " on " << bone;
        return weapon;
    }
    void ShowHeroine() {
        const CHash show("ATN_SHOW");
        EXPECT_TRUE(m_heroine->SendAction(&show, false, false, 1.0f, true));
        ASSERT_TRUE(m_heroine->GetEntity()->IsShown());
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    static bool Shown(const TActor* weapon) { return weapon->GetEntity()->IsShown(); }
    static bool Allowed(const TActor* weapon) {
        return (weapon->GetEntity()->GetDisplayFlags() & DISPLAY_ALLOWED) != 0;
    }

    testsupport::CapturedOutput m_output;
    // The clusters' textures go onto a device as they load: a window's.
    static inline Zodiv::PRendering::PRenderWindowDescription s_description;
    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    std::string m_heroineName = CCharaRef(0).GetActorName();
    TActor* m_heroine = nullptr;
    TAcrWeaponRender* m_render = nullptr;
    int32_t m_made = 0;
};

class HeldWeapons : public testing::Test, protected WeaponStage {
protected:
    static void SetUpTestSuite() { dressuptest::StartDevice("HeldWeapons", &s_description); }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }
    void SetUp() override { Open(); }
    void TearDown() override { Close(); }
};

// The same stage with a headless sound manager whose effect sheet has the
// engine's loop.
class HeldWeaponSounds : public soundtest::SoundFixture, protected WeaponStage {
protected:
    static void SetUpTestSuite() { dressuptest::StartDevice("HeldWeaponSounds", &s_description); }
    static void TearDownTestSuite() { dressuptest::StopDevice(); }
    void SetUp() override {
        SoundFixture::SetUp();
        ResetSeRequests();
        soundtest::ListSheets({"SYSTEM", "GAME_SE", "BGM", "MOVIE", "ACT_V0"});
        CreateManager();
        Register(SHEET_EFFECT, Sheet({{0, "162_engine_sta", "loop.ogg", true, -1, 2}}));
        Open();
    }
    // The sound manager's steps: what was asked of it is carried out.
    static void Sounds(int32_t n) {
        for (int32_t i = 0; i < n; ++i) CSound::Update();
    }
    void TearDown() override {
        Close();
        ResetSeRequests();
        FnameTable::Free();
        SoundFixture::TearDown();
    }
};

TEST_F(HeldWeapons, TheTablesWeaponsHangOnTheirBonesAndShowByTheirModes) {
    ShowHeroine();
    AttachCharaWeapons(m_heroine, 0);
    // Of her twelve rows, those whose bone the figure has hang on it.
    struct Row {
        const char* m_actor;
        const char* m_bone;
        int32_t m_part;
        int32_t m_mode;
    } held[] = {
        {"pl00_wep00_id0", "arms_R00a", 1, 0},
        {"pl00_wep00_id1", "arms_L00a", 0, 0},
        {"pl00_wep01_id0", "arms_R00a", 4, 0},
        {"pl00_wep01_id2", "lback", 4, 1},
    };
    ASSERT_EQ(m_render->GetWeaponCount(), 4);
    EXPECT_TRUE(m_render->HasThrowWeapon()) << "the returning weapon on her back";
    Frames(2);
    for (const Row& row : held) {
        SCOPED_TRACE(row.m_actor);
        TActor* weapon = m_manager->FindActor(CHash(row.m_actor), 0);
        ASSERT_NE(weapon, nullptr);
        EXPECT_TRUE(weapon->IsConnected());
        EXPECT_EQ(weapon->GetEntity()->GetHoldingWeaponRender(), m_render);
        // All bits start clear: the weapons drawn by a bit wait for it.
        EXPECT_EQ(Shown(weapon), row.m_mode == 1);
        EXPECT_EQ(Allowed(weapon), row.m_mode == 1);
        if (row.m_mode != 1) continue;
        Matrix4 joint;
        ASSERT_TRUE(m_heroine->GetEntity()->GetModel()->GetBoneMatrix(&joint, row.m_bone));
        const Vector3 at = weapon->GetEntity()->GetPhysics()->GetWorldMatrix().getTranslation();
        EXPECT_NEAR(length(at - joint.getTranslation()), 0.0f, 1e-3f) << "on " << row.m_bone;
    }
    // A row whose bone is missing makes its actor but does not hold it.
    TActor* sheath = m_manager->FindActor(CHash("pl00_wep00_id2"), 0);
    ASSERT_NE(sheath, nullptr);
    EXPECT_FALSE(sheath->IsConnected());
    EXPECT_EQ(sheath->GetEntity()->GetHoldingWeaponRender(), nullptr);

    // Drawn: the action mark of part 4 puts the returning weapon in her hand
    // and takes it off her back.
    TAcrEntity* entity = m_heroine->GetEntity();
    entity->GetState()->SetActionMark(4);
    entity->UpdateWeaponRender();
    EXPECT_TRUE(m_render->GetPartDisplay(4));
    EXPECT_TRUE(Shown(m_manager->FindActor(CHash("pl00_wep01_id0"), 0)));
    EXPECT_FALSE(Shown(m_manager->FindActor(CHash("pl00_wep01_id2"), 0)));
    EXPECT_FALSE(Shown(m_manager->FindActor(CHash("pl00_wep00_id0"), 0))) << "part 1 stays off";
    entity->GetState()->ClearActionMark(4);
    entity->UpdateWeaponRender();
    EXPECT_FALSE(Shown(m_manager->FindActor(CHash("pl00_wep01_id0"), 0)));
    EXPECT_TRUE(Shown(m_manager->FindActor(CHash("pl00_wep01_id2"), 0)));
}

TEST_F(HeldWeapons, ADisplayBitShowsItsWeaponsByModeAndNeverOneOutOfTheHand) {
    ShowHeroine();
    TActor* whileOn = Hold("pl00_wep00", 0, "hand_R", 3, WEAPON_SHOWN_WHILE_ON);
    TActor* whileOff = Hold("pl00_wep00", 1, "hand_L", 3, WEAPON_SHOWN_WHILE_OFF);
    TActor* always = Hold("pl00_wep02", 0, "thorax", 3, WEAPON_ALWAYS_SHOWN);
    TActor* never = Hold("pl00_wep02", 1, "thorax", 3, WEAPON_NEVER_SHOWN);
    TActor* otherPart = Hold("pl00_wep02", 2, "hip_opt00", 2, WEAPON_SHOWN_WHILE_ON);
    TActor* thrown = Hold(SAMPLE_RETURNING_WEAPON, 2, "lback", 4, WEAPON_SHOWN_WHILE_OFF);
    ASSERT_TRUE(m_render->HasThrowWeapon());
    // Thrown: the next step takes it off her back.
    m_heroine->GetEntity()->ShowWeapon();
    EXPECT_TRUE(m_render->IsWeaponThrown());
    EXPECT_TRUE(Shown(thrown));
    m_heroine->GetEntity()->UpdateWeaponRender();
    EXPECT_FALSE(Shown(thrown));
    struct Case {
        int32_t m_part;
        bool m_on;
        bool m_whileOn, m_whileOff, m_always, m_never, m_thrown;
    } cases[] = {
        {3, true, true, false, true, false, false},
        {3, false, false, true, true, false, false},
        {3, true, true, false, true, false, false},
        {4, false, true, false, true, false, false},  // wish to show, but out of the hand
        {4, true, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit " << c.m_part << (c.m_on ? " on" : " off"));
        m_render->SetPartDisplay(c.m_part, c.m_on);
        EXPECT_EQ(m_render->GetPartDisplay(c.m_part), c.m_on);
        EXPECT_EQ(Shown(whileOn), c.m_whileOn);
        EXPECT_EQ(Shown(whileOff), c.m_whileOff);
        EXPECT_EQ(Shown(always), c.m_always);
        EXPECT_EQ(Shown(never), c.m_never);
        EXPECT_EQ(Shown(thrown), c.m_thrown);
        EXPECT_EQ(Allowed(thrown), c.m_thrown) << "kept hidden, not allowed";
        EXPECT_FALSE(Shown(otherPart)) << "part 2's bit was never set";
    }
    // Back in the hand, bit 4 (off) applies again with the next step.
    m_heroine->GetEntity()->HideWeapon();
    EXPECT_FALSE(m_render->IsWeaponThrown());
    m_render->SetPartDisplay(4, false);
    EXPECT_TRUE(Shown(thrown));
    // Bits above 12 are not kept, but their weapons still follow the call.
    TActor* high = Hold("pl00_wep02", 3, "thorax", 13, WEAPON_SHOWN_WHILE_OFF);
    m_render->SetPartDisplay(13, true);
    EXPECT_FALSE(m_render->GetPartDisplay(13));
    EXPECT_FALSE(Shown(high));
}

// A mode-0 weapon of the change bits 9 to 12 plays the weapon change where
// it hangs whenever its bit is written, once a call; other parts do not.
TEST_F(HeldWeapons, TheChangeBitsPlayTheWeaponChange) {
    testsupport::TempDir dir;
    platform::effectkit::EffectDescription change;
    change.name = "quilla_weapon_change";
    platform::effectkit::NodeDescription node;
    node.emitFrames = 1;
    node.particleFrames = 30;
    change.nodes = {node};
    ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(dir.path(), {change}));
    ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
    ShowHeroine();
    Hold("pl00_wep02", 0, "hand_R", 9, WEAPON_SHOWN_WHILE_ON);
    Hold("pl00_wep02", 1, "hand_L", 9, WEAPON_SHOWN_WHILE_ON);
    Hold("pl00_wep02", 2, "thorax", 9, WEAPON_SHOWN_WHILE_OFF);
    Hold("pl00_wep02", 3, "hip_opt00", 3, WEAPON_SHOWN_WHILE_ON);
    Hold("pl00_wep00", 0, "arms_R00a", 12, WEAPON_SHOWN_WHILE_OFF);
    const struct {
        int32_t m_part;
        bool m_on;
        int32_t m_played;
    } cases[] = {{9, true, 1}, {9, false, 1}, {3, true, 0}, {12, true, 0}, {10, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bit " << c.m_part << (c.m_on ? " on" : " off"));
        const int32_t before = CBisManager::GetInstance()->GetInstanceCount();
        m_render->SetPartDisplay(c.m_part, c.m_on);
        EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), before + c.m_played);
    }
    CBisManager::Destroy();
    FnameTable::Free();
}

// While a proxy stands in for her model, the weapon operations reach the
// proxy's weapons first: its switch applies her display bits to them, her
// throw and catch reach them, and she is asked for the proxy's flying copy.
TEST_F(HeldWeapons, AnActiveProxysWeaponsTakeHerDisplayBits) {
    const CHash proxyName("proxy_heroine");
    CActorEntryParam param;
    param.m_actorName = &proxyName;
    const CHash heroineName(m_heroineName.c_str());
    param.m_assetName = &heroineName;
    param.m_typeCode = ENTITY_PLAYER;
    param.m_typeFromData = 0;
    TActor* proxy = m_manager->EntryActorParam(param);
    ASSERT_NE(proxy, nullptr);
    const CHash hand("hand_R"), back("lback");
    TActor* own = Hold("pl00_wep00", 0, "hand_R", 3, WEAPON_SHOWN_WHILE_ON);
    TActor* proxied = Weapon("pl00_wep00", 1);
    ASSERT_TRUE(proxy->ConnectWeapon(proxied, &hand, 3, WEAPON_SHOWN_WHILE_ON));
    TActor* proxyThrowable = Weapon(SAMPLE_RETURNING_WEAPON, 2);
    ASSERT_TRUE(proxy->ConnectWeapon(proxyThrowable, &back, 4, WEAPON_SHOWN_WHILE_OFF));
    ShowHeroine();
    auto* heroine = static_cast<TAcrCoreChara*>(m_heroine->GetEntity());
    m_render->SetPartDisplay(3, true);
    EXPECT_TRUE(Shown(own));
    EXPECT_FALSE(Shown(proxied));

    heroine->AttachProxy(proxy);
    heroine->EnableProxyMode();
    heroine->UpdateProxy();
    ASSERT_EQ(heroine->GetActiveProxy(), proxy);
    TAcrWeaponRender* proxyRender = proxy->GetEntity()->GetWeaponRender();
    EXPECT_TRUE(proxyRender->GetPartDisplay(3)) << "her bits re-applied through her";
    EXPECT_TRUE(Shown(proxied));
    heroine->SetWeaponPartDisplay(3, false);
    EXPECT_FALSE(Shown(proxied));
    EXPECT_FALSE(Shown(own));

    // Her throw reaches the proxy's throwable; the held weapon asked of her
    // is the proxy's flying copy (she has no throwable of her own).
    heroine->ShowWeapon();
    EXPECT_TRUE(proxyRender->IsWeaponThrown());
    TActor* copy = heroine->GetHeldWeapon();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetAsset(), proxyThrowable->GetAsset());
    TActor* found = nullptr;
    EXPECT_TRUE(heroine->FindHeldWeapon(&found));
    EXPECT_EQ(found, copy);
    heroine->HideWeapon();
    EXPECT_FALSE(proxyRender->IsWeaponThrown());

    // Without the proxy her own answer counts again.
    heroine->DisableProxyMode();
    heroine->UpdateProxy();
    EXPECT_EQ(heroine->GetHeldWeapon(), nullptr);
}

// While her bullets fly, the throwable's flying copy rides them: it is made
// with the first live bullet and placed at its position and angles.
TEST_F(HeldWeapons, TheFlyingCopyRidesHerBullet) {
    ResetBulletPools();
    HitArenaKind thrower("rider_kind", "chunk Action\nrecord throw\n" + HitArenaRow(45, {{1, "3"}}) +
                                           "chunk Bullet\nrecord b3 3\n" + HitArenaRow(43, {{0, "40"}}));
    const uint8_t* record = AcnGetTableEntry(thrower.GetData()->GetChunk(ACN_BULLET), 0);
    ASSERT_NE(record, nullptr);
    Hold(SAMPLE_RETURNING_WEAPON, 2, "lback", 4, WEAPON_SHOWN_WHILE_OFF);
    ShowHeroine();
    auto* heroine = static_cast<TAcrCoreChara*>(m_heroine->GetEntity());
    heroine->UpdateBullets();
    EXPECT_EQ(m_manager->CountActors(CHash("throw_boom")), 0) << "no bullet, no copy made";

    CBullet* bullet = FireBullet(heroine, nullptr, record, thrower.FindRow("throw", 45), 0.0f);
    ASSERT_NE(bullet, nullptr);
    ASSERT_TRUE(heroine->ListBullet(bullet));
    bullet->m_position[0] = 120.0f;
    bullet->m_position[1] = 80.0f;
    bullet->m_position[2] = -40.0f;
    bullet->m_orientation[1] = 0.75f;
    heroine->UpdateBullets();
    TActor* copy = m_manager->FindActor(CHash("throw_boom"), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(heroine->GetHeldWeapon(), copy);
    float at[3];
    GetBulletPosition(bullet, at);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(copy->GetPosition()[i], at[i]) << i;
        EXPECT_FLOAT_EQ(copy->GetRotation()[i], bullet->m_orientation[i]) << i;
    }
    StopBullet(bullet);
    UpdateBullets(1.0f / 60.0f);
    heroine->UpdateBullets();
    EXPECT_EQ(heroine->GetBulletCount(), 0);
    ResetBulletPools();
}

TEST_F(HeldWeapons, TwentyWeaponsAtMostAndAWeaponThatLeavesFreesItsRecord) {
    std::vector<TActor*> weapons;
    for (int32_t i = 0; i < WEAPON_RENDER_SLOTS; ++i) weapons.push_back(Hold("pl00_wep00", i % 6, "hand_R", 0, 0));
    ASSERT_EQ(m_render->GetWeaponCount(), WEAPON_RENDER_SLOTS);
    const CHash bone("hand_R");
    TActor* extra = Weapon("pl00_wep00", 0);
    EXPECT_FALSE(m_heroine->ConnectWeapon(extra, &bone, 0, 0)) << "the 21st";
    EXPECT_EQ(m_render->GetWeaponCount(), WEAPON_RENDER_SLOTS);
    EXPECT_FALSE(extra->IsConnected());
    EXPECT_EQ(extra->GetEntity()->GetHoldingWeaponRender(), nullptr);
    EXPECT_FALSE(m_heroine->ConnectWeapon(weapons[3], &bone, 0, 0)) << "held already";

    // Leaving the holder frees the record for the next weapon.
    weapons[3]->Disconnect();
    EXPECT_FALSE(weapons[3]->IsConnected());
    EXPECT_EQ(weapons[3]->GetEntity()->GetHoldingWeaponRender(), nullptr);
    EXPECT_EQ(m_render->GetWeaponCount(), WEAPON_RENDER_SLOTS - 1);
    EXPECT_EQ(m_render->GetWeapon(3), nullptr);
    EXPECT_TRUE(m_heroine->ConnectWeapon(extra, &bone, 0, 0));
    EXPECT_EQ(m_render->GetWeapon(3), extra) << "the first free record";
    const CHash missing("no_such_bone");
    weapons[5]->Disconnect();
    EXPECT_FALSE(m_heroine->ConnectWeapon(weapons[5], &missing, 0, 0)) << "a bone the figure lacks";
    EXPECT_EQ(m_render->GetWeaponCount(), WEAPON_RENDER_SLOTS - 1);

    // A weapon destroyed while held is let go; held weapons go with their
    // holder.
    weapons[7]->Destroy();
    EXPECT_EQ(m_render->GetWeaponCount(), WEAPON_RENDER_SLOTS - 2);
    m_heroine->Destroy();
    for (size_t i = 0; i < weapons.size(); ++i) {
        if (i == 3 || i == 5) continue;
        EXPECT_EQ(weapons[i]->GetEntity(), nullptr) << "weapon " << i << ", though one before it was destroyed";
    }
    EXPECT_NE(weapons[3]->GetEntity(), nullptr) << "it left before";
}

TEST_F(HeldWeapons, TheThrowableFliesAsOneThrowBoomShownWhileOutOfTheHand) {
    TAcrEntity* entity = m_heroine->GetEntity();
    TActor* none = reinterpret_cast<TActor*>(1);
    EXPECT_FALSE(m_render->GetThrowWeapon(&none)) << "nothing to throw yet";
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(entity->GetHeldWeapon(), nullptr);
    Hold(SAMPLE_RETURNING_WEAPON, 0, "arms_R00a", 4, WEAPON_SHOWN_WHILE_ON);
    TActor* back = Hold(SAMPLE_RETURNING_WEAPON, 2, "lback", 4, WEAPON_SHOWN_WHILE_OFF);
    ShowHeroine();

    TActor* first = nullptr;
    TActor* second = nullptr;
    ASSERT_TRUE(m_render->GetThrowWeapon(&first));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(m_render->GetThrowWeapon(&second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_manager->CountActors(CHash("throw_boom")), 1) << "made once";
    EXPECT_EQ(first->GetAsset(), back->GetAsset()) << "the throwable's model";
    EXPECT_EQ(first->GetEntity()->GetModel()->GetMeshInstanceCount(), 3) << "every mesh of the model";
    EXPECT_EQ(entity->GetHeldWeapon(), first);
    TActor* found = nullptr;
    EXPECT_TRUE(entity->FindHeldWeapon(&found));
    EXPECT_EQ(found, first);
    EXPECT_FALSE(Shown(first));

    // Thrown: the copy shows at once, the one on her back leaves with the
    // next step; caught: the other way round.
    entity->ShowWeapon();
    EXPECT_TRUE(Shown(first));
    EXPECT_TRUE(Shown(back)) << "until the step applies bit 4";
    entity->UpdateWeaponRender();
    EXPECT_FALSE(Shown(back));
    entity->HideWeapon();
    EXPECT_FALSE(Shown(first));
    entity->UpdateWeaponRender();
    EXPECT_TRUE(Shown(back));

    // The prop of kind 23 is the owner's own copy, hidden when handed out.
    entity->ShowWeapon();
    ASSERT_TRUE(Shown(first));
    EXPECT_EQ(FindEffectModel(0, EFFECT_MODEL_THROW, static_cast<TAcrCoreChara*>(entity)), first);
    EXPECT_FALSE(Shown(first));

    // A copy that is gone is made again on the next ask.
    first->Destroy();
    Frames(3);
    TActor* again = entity->GetHeldWeapon();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(m_manager->CountActors(CHash("throw_boom")), 1);

    // The throwable leaves: nothing to throw any more.
    back->Disconnect();
    EXPECT_FALSE(m_render->HasThrowWeapon());
    EXPECT_EQ(entity->GetHeldWeapon(), nullptr);
}

TEST_F(HeldWeapons, HeldWeaponsShareTheirHoldersRequestsAndMaterialsAndGoWithIt) {
    TActor* sword = Hold("pl00_wep00", 0, "hand_R", 0, WEAPON_ALWAYS_SHOWN);
    TActor* gun = Hold("pl00_wep02", 0, "hand_L", 0, WEAPON_ALWAYS_SHOWN);
    EXPECT_TRUE(sword->IsConnected());
    EXPECT_EQ(m_heroine->GetFirstChild(), static_cast<TAcrRoot<TActor>*>(gun)) << "the newest comes first";
    EXPECT_EQ(gun->GetNext(), static_cast<TAcrRoot<TActor>*>(sword));

    m_heroine->SetAlpha(0.25f);
    for (TActor* a : {m_heroine, sword, gun}) EXPECT_EQ(a->GetEntity()->GetModel()->GetMaterialColour()[3], 0.25f);
    m_heroine->ResetMaterials();
    for (TActor* a : {m_heroine, sword, gun}) EXPECT_EQ(a->GetEntity()->GetModel()->GetMaterialColour()[3], 1.0f);

    ShowHeroine();
    for (TActor* a : {m_heroine, sword, gun}) EXPECT_TRUE(a->IsShown());

    // Disconnecting frees the weapon's record and leaves the node tree.
    sword->Disconnect();
    EXPECT_FALSE(sword->IsConnected());
    EXPECT_EQ(m_render->GetWeaponCount(), 1) << "the gun stays";
    EXPECT_EQ(m_heroine->GetFirstChild(), static_cast<TAcrRoot<TActor>*>(gun));
    EXPECT_TRUE(gun->GetNext()->IsNil()) << "no link into the chain it left";
    EXPECT_TRUE(sword->GetNext()->IsNil());

    // Destroying the holder releases what hangs on it, not what left.
    m_heroine->Destroy();
    EXPECT_EQ(m_heroine->GetId(), ACTOR_DEAD_ID);
    EXPECT_EQ(m_heroine->GetEntity(), nullptr);
    EXPECT_EQ(gun->GetEntity(), nullptr);
    EXPECT_EQ(gun->GetId(), ACTOR_DEAD_ID);
    EXPECT_TRUE(gun->IsReleasable());
    EXPECT_NE(sword->GetEntity(), nullptr);
}

// The engine weapon's loop plays at it while bit 7 is on and the heroine is
// shown; it stops in the frame the bit goes off, and when she is hidden.
TEST_F(HeldWeaponSounds, TheEngineSoundFollowsBitSevenAndStopsInTheFrameItGoesOff) {
    TActor* saw = Hold("pl00_wep02", 0, "hand_R", WEAPON_ENGINE_PART, WEAPON_SHOWN_WHILE_ON);
    Hold("pl00_wep02", 1, "hand_L", WEAPON_ENGINE_PART, WEAPON_SHOWN_WHILE_OFF);
    ShowHeroine();
    TAcrEntity* entity = m_heroine->GetEntity();
    ASSERT_EQ(m_render->GetEngineWeapon(), 0) << "part 7, mode 0";
    entity->UpdateWeaponRender();
    UpdateGameSound();
    EXPECT_EQ(m_render->GetEngineSound(), -1) << "bit 7 off: silent";

    entity->GetState()->SetActionMark(7);
    entity->UpdateWeaponRender();
    EXPECT_TRUE(Shown(saw));
    UpdateGameSound();
    const int32_t slot = m_render->GetEngineSound();
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(CSound::IsSlotActive(slot));
    for (int32_t frame = 0; frame < 3; ++frame) {
        entity->UpdateWeaponRender();
        UpdateGameSound();
    }
    EXPECT_EQ(m_render->GetEngineSound(), slot) << "followed, not started again";

    entity->GetState()->ClearActionMark(7);
    entity->UpdateWeaponRender();
    EXPECT_EQ(m_render->GetEngineSound(), -1);
    ASSERT_NE(CSound::GetSlot(slot), nullptr);
    EXPECT_NE(CSound::GetSlot(slot)->m_requestFlags & 1, 0) << "its stop asked for in the same frame";
    Sounds(2);
    EXPECT_FALSE(CSound::IsSlotActive(slot));
    EXPECT_FALSE(Shown(saw));

    entity->GetState()->SetActionMark(7);
    entity->UpdateWeaponRender();
    UpdateGameSound();
    const int32_t again = m_render->GetEngineSound();
    ASSERT_GE(again, 0);
    ASSERT_TRUE(entity->RequestHide());
    EXPECT_EQ(m_render->GetEngineSound(), -1) << "hidden, she stops her weapon's effect";
    Sounds(2);
    EXPECT_FALSE(CSound::IsSlotActive(again));
}

}  // namespace
