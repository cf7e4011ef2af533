// A character's one-shot looks on a heroine figure with a real skeleton:
// each look starts its kit effects at its bones, follows the character and
// ends (out of game control, finished, or released with its task); the
// angry glow picks its line by kind, the death fire lights one bone a frame,
// the recovery look switches groups only on a fall, the charge bursts only
// on a new kind, and the heartbeat of the controlled heroine keeps time by
// her health. Also the effect attachments on real characters and the kit: a
// bullet's whip ground effect and reload sparks from a bone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ResidentEffects.h"
#include "../../dressup/DressupDevice.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "BisManager.h"
#include "Bullet.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CustomData.h"
#include "EffectKitWriter.h"
#include "EntityKinds.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "HeroineFigure.h"
#include "OneEffect.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "EffectReaders.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "ScreenBlood.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ScreenEffects.h"
#include "ScriptVariables.h"
#include "SfxReload.h"
#include "SfxWhipGround.h"
#include "TAcrAcnEffect.h"
#include "TAcrLogic.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TraceCtrl.h"

namespace {

using Vectormath::Aos::Matrix4;
namespace kit = platform::effectkit;

// Every kit effect a look names, each running until stopped.
const char* const kLookEffects[] = {
    "enemy_angry_body",  "pl_bousou_drive",   "pl_bousou_drive2",          "pl_ddbouga_drive",
    "pl_ddbouga_drive2", "pl_ddbouga_end",    "pl_cool_light",             "pl_cool_light2",
    "enemy_dead_fire",   "enemy_dead_bousou", "com_explotion00",           "blood_divide_red",
    "keyitem",           "com_smoke00",       "blood_recovery_drain_red",  "blood_recovery_drain_s_red",
    "blood_recovery_aura_red", "hinata_boomerang_charge_f", "hinata_boomerang_charge_g",
    "hinata_boomerang_charge_y", "hinata_boomerang_charge_r", "hinata_boomerang_charge_p",
    "hinata_boomerang_charge_s", "vs_whip", "blood_reload_red", "blood_reload_white"};

// One node emits for 600 frames while its particles last 20, so in a test of a few frames an
// effect that has ended was stopped by its look and did not simply run dry.
kit::EffectDescription LookEffect(const char* name) {
    kit::EffectDescription effect;
    effect.name = name;
    kit::NodeDescription node;
    node.emitFrames = 600;
    node.particleFrames = 20;
    effect.nodes = {node};
    return effect;
}

// Decides how Make enters a character: an ENEMY goes in as ENTITY_ENEMY under its asset's name,
// while HEROINE and PARTNER go in as ENTITY_PLAYER under the names of party slots 0 and 1.
enum class Role { ENEMY, HEROINE, PARTNER };

// The device and the published effect packages are shared by a whole suite, while each test gets
// its own task root, actor manager, rigged figure and two-member party. A test makes characters
// with Make, hands looks to the task tree with Run, steps time with Frame and judges the kit
// instances by id.
class OneShotLooks : public ::testing::Test {
protected:
    // Runs once per suite, and the fixtures derived from this class run it again for their own
    // suites, so s_dir is assigned afresh each time. The effects published here are loaded anew by
    // SetUp before every test.
    static void SetUpTestSuite() {
        dressuptest::StartDevice("OneShotLooks", &s_window);
        s_dir = new testsupport::TempDir;
        std::vector<kit::EffectDescription> looks;
        for (const char* name : kLookEffects) looks.push_back(LookEffect(name));
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(s_dir->path(), looks));
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        dressuptest::StopDevice();
        Zodiv::TerminateEngine();
    }

    // The order matters: the resident effects are loaded before any look can name one, and the
    // party variables are written before InitParty is called. The old values of the variables are
    // kept because they outlive the test.
    void SetUp() override {
        SetOptionBloodColor(0);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());

        // Advance steps the handle from "$player1" to the i-th variable after it. Slot 0 gets
        // character 0, slot 1 gets character 2, and slots 2 and 3 get -1, so the party has a
        // heroine and one partner.
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle player("$player1");
            player.Advance(i);
            m_savedParty[i] = player.Get();
            player.Set(i == 0 ? 0 : (i == 1 ? 2 : -1));
        }
        CGameControl::InitParty();
        m_savedHud = m_hud.Get();
        // Tests write 0 here to take the game out of control and 1 to give it back, so every test
        // must begin at 1.
        m_hud.Set(1);
        // Eight trail slots; the hand light test walks slots 0 to 7 at its end to see that none
        // still has an owner.
        vor::zodiv::CTraceCtrl::Init(8);

        ASSERT_EQ(m_packages.Resize(4), Zodiv::PE_NOERR);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        // RegisterCat is handed the raw pointer to these bytes, so they live in a member that
        // outlasts the ReleaseAll in TearDown instead of in a local.
        m_image = WriteActorPackage(MakeSampleRiggedHeroine(), false);
        CCatAsset* slot = m_packages.AcquireAsset("figure");
        ASSERT_EQ(CatContainer::Open(m_image.data(), m_image.size(), "figure"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(slot, m_image.data(), "figure"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        // An index and not a pointer: a negative value means the package was not found, and Make
        // passes the index on for every character it enters.
        m_figure = m_packages.FindAsset("figure");
        ASSERT_GE(m_figure, 0);
    }
    // The task tree goes first, because its looks hold kit handles and trails that must be let go
    // while the effect manager and the trail control still exist. The packages follow, then the
    // screen effects, the trails and the effect manager itself.
    void TearDown() override {
        delete m_root;
        m_packages.ReleaseAll();
        // The screen effects' objects some tests make (the whip's ground
        // effect, the zoom blurs), and the trails.
        vor::zodiv::TermScreenEffectObjects();
        vor::zodiv::CTraceCtrl::Term();
        CBisManager::Destroy();
        // Counted after the manager is destroyed, so anything above zero is a kit instance that
        // some look or handle leaked. This check runs at the end of every test of the fixture.
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
        m_hud.Set(m_savedHud);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle player("$player1");
            player.Advance(i);
            player.Set(m_savedParty[i]);
        }
        // The party is built again after the variables are restored, otherwise later tests in the
        // same process would meet this test's party.
        CGameControl::InitParty();
    }

    // A character of the figure with this kind id (and these actions),
    // shown, in pad control.
    TAcrCoreChara* Make(Role role, int32_t kind, const std::string& actions = {}) {
        // The number of characters made so far gives each one its own asset name, "look_0", then
        // "look_1", so two characters with different kinds never share action data within a test.
        const std::string assetName = "look_" + std::to_string(m_actors.size());
        CAcrAsset* asset = m_manager->EntryAssetFromPackage(CHash(assetName.c_str()), &m_packages, m_figure, 3);
        EXPECT_NE(asset, nullptr);
        // Make returns a value, so the ASSERT macros, which return void, cannot be used here.
        // Failures are recorded with EXPECT and passed on as null, which callers check before
        // using the character where they can.
        if (asset == nullptr) return nullptr;
        // SetActionData receives a pointer into this buffer. Growing m_data moves the inner
        // vectors, and a moved vector keeps its heap block, so pointers given out for earlier
        // characters stay valid.
        std::vector<uint8_t>& bytes = m_data.emplace_back();
        std::string error;
        // The kind is the last column of the Param row: kind 13 gives "row 0 40 170 1 13". The
        // caller's actions follow on a new line as further chunks and may be empty.
        const std::string text = "chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(kind) + "\n" + actions;
        EXPECT_TRUE(CompileActionData(text, &bytes, &error)) << error;
        EXPECT_TRUE(asset->SetActionData(bytes.data(), static_cast<int32_t>(bytes.size())));
        const int32_t slot = role == Role::PARTNER ? 1 : 0;
        // A party member must carry the name of the character in its slot, so several heroines
        // made in one test share an actor name and differ only in their assets. An enemy simply
        // reuses its asset name.
        const std::string actorName = role == Role::ENEMY ? assetName
                                                          : CCharaRef(CGameControl::GetPartyCharaId(slot)).GetActorName();
        // The entry parameters hold pointers to these hashes, so they are named locals that live
        // past the EntryActorParam call; temporaries would be gone by then.
        const CHash actor(actorName.c_str()), assetHash(assetName.c_str());
        CActorEntryParam param;
        param.m_actorName = &actor;
        param.m_assetName = &assetHash;
        param.m_typeCode = role == Role::ENEMY ? ENTITY_ENEMY : ENTITY_PLAYER;
        param.m_typeFromData = 0;
        TActor* made = m_manager->EntryActorParam(param);
        EXPECT_NE(made, nullptr);
        if (made == nullptr) return nullptr;
        auto* chara = static_cast<TAcrCoreChara*>(made->GetEntity());
        // Binding the party's own status lets a test change health or gauge through
        // CGameControl::GetPartyStatus and have the character's state see it. An enemy has no
        // party status.
        if (role != Role::ENEMY) {
            chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(slot));
            chara->GetState()->SetSwitchedOut(false);
        }
        const CHash show("ATN_SHOW");
        EXPECT_TRUE(made->SendAction(&show, false, false, 1.0f, true));
        chara->SetControlPhase(CONTROL_PAD);
        // Characters stand 100 units apart along x, the first at 0 and the second at 100, so an
        // effect placed on the wrong one misses its expected position. UpdateTransform must follow
        // before any bone is read.
        made->SetPosition(float(100 * m_actors.size()), 0.0f, 50.0f);
        made->UpdateTransform();
        m_actors.push_back(chara);
        return chara;
    }
    // Puts the look into the task tree and gives back the same pointer with its concrete type. The
    // tree drives the look from then on, so once its task has ended a test should go by instance
    // ids or a search for the task, not by this pointer.
    template <class T>
    T* Run(T* look) {
        m_root->AddChild(look);
        return look;
    }
    // The tasks run before the effect manager, so positions the looks write this frame are in
    // place when the effects advance and draw. Tests that want a look's init alone call RunRoot
    // directly and skip the effect steps.
    void Frame(int32_t count = 1) {
        for (int32_t i = 0; i < count; ++i) {
            m_root->RunRoot(1.0f / 60.0f);
            CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
            CBisManager::Update(1.0f / 60.0f);
            CBisManager::Draw(nullptr);
        }
    }
    static const CBisInstance* Find(int64_t id) { return CBisManager::GetInstance()->FindInstance(id); }
    // Live: started and neither stopped nor killed.
    static bool Live(int64_t id) {
        // Id 0 marks a handle that started nothing. Finding the instance is not enough: a stopped
        // one may remain while its last particles fade, so stopAge, negative until the stop, is
        // tested too.
        const CBisInstance* instance = id != 0 ? Find(id) : nullptr;
        return instance != nullptr && instance->m_state == 1 && instance->m_kit.stopAge < 0.0f;
    }
    // Gives the bone's position in the same space as an instance's matrix. For a bone the model
    // lacks it records a failure and returns the origin, since the matrix starts as identity.
    static Vectormath::Aos::Vector3 Bone(TAcrCoreChara* chara, const char* bone) {
        Matrix4 m = Matrix4::identity();
        EXPECT_TRUE(chara->GetBoneMatrix(bone, &m)) << bone;
        return m.getTranslation();
    }
    // Elements 12 to 14 are the translation of a column-major 4x4 matrix. The ASSERT leaves only
    // this helper, so a missing instance fails the test without stopping the caller.
    static void ExpectAt(int64_t id, const Vectormath::Aos::Vector3& at, const char* what) {
        ASSERT_NE(Find(id), nullptr) << what;
        const float* m = Find(id)->m_matrix;
        EXPECT_NEAR(m[12], at.getX(), 1e-3f) << what;
        EXPECT_NEAR(m[13], at.getY(), 1e-3f) << what;
        EXPECT_NEAR(m[14], at.getZ(), 1e-3f) << what;
    }

    static inline Zodiv::PRendering::PRenderWindowDescription s_window;
    static inline testsupport::TempDir* s_dir = nullptr;
    // Created with the fixture object and deleted by hand in TearDown, because it has to go before
    // the managers its tasks use; a destructor would run too late.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    CCatAssetManager m_packages;
    std::vector<uint8_t> m_image;
    // One compiled action buffer per character, kept for the whole test because the assets point
    // into them.
    std::vector<std::vector<uint8_t>> m_data;
    // Characters in the order they were made. The size also supplies the next asset name and x
    // position, so entries are not removed during a test.
    std::vector<TAcrCoreChara*> m_actors;
    int32_t m_figure = -1;
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
    int32_t m_savedParty[4] = {};
};

// How a case's look ends.
enum class End { OUT_OF_CONTROL, FINISH, RELEASE };

// One row of the walk through the looks. The two functions hide the concrete class, so one loop
// can build any look and read its handles through the common base. m_bones must have exactly one
// entry per id that m_ids returns, with null for a handle that has to stay at 0.
struct LookCase {
    const char* m_label;
    Role m_role;
    int32_t m_kind;
    std::function<TAcrOneEffect*(TAcrCoreChara*)> m_make;
    // The handles' instance ids, in handle order.
    std::function<std::vector<int64_t>(TAcrOneEffect*)> m_ids;
    // The bones that show an effect after two frames (the figure has no
    // "hips" and no "ido": lines there start nothing).
    std::vector<const char*> m_bones;
    // Selects which of the three endings the loop plays; a look that ends by itself after one
    // frame never reaches it.
    End m_end;
    // What IsLive must answer straight after construction, before the task has run at all.
    bool m_live;
};

// The downcast is valid only when the row's m_make built a T or a class derived from it, which is
// why the transform row can name TBerserkEffect here. N is the number of handles read and has to
// match the row's bone list.
template <class T, int32_t N>
std::vector<int64_t> HandleIds(TAcrOneEffect* look) {
    std::vector<int64_t> ids;
    for (int32_t i = 0; i < N; ++i) ids.push_back(static_cast<T*>(look)->GetHandle(i).GetInstanceId());
    return ids;
}

// All the looks go through the same steps: build, init, compare each handle with its bone, move
// the character, compare again, end. The ids are read once before the move, so the second
// comparison also proves that the effects were moved and not started anew.
TEST_F(OneShotLooks, EachLookStartsAtItsBonesOnItsCharacterAndEnds) {
    const std::vector<LookCase> cases = {
        {"angry", Role::ENEMY, 13, [](TAcrCoreChara* c) { return new TAngryEffect(c); },
         [](TAcrOneEffect* l) { return std::vector<int64_t>{static_cast<TAngryEffect*>(l)->GetHandle().GetInstanceId()}; },
         {"thorax"}, End::OUT_OF_CONTROL, true},
        {"berserk", Role::HEROINE, 1, [](TAcrCoreChara* c) { return new TNormalBerserkEffect(c); },
         HandleIds<TBerserkEffect, TBerserkEffect::LINES>,
         {"hip", "head", "elbow_R", "hand_R", "elbow_L", "hand_L", "knee_R", "ankle_R", "knee_L", "ankle_L", "hip"},
         End::OUT_OF_CONTROL, true},
        {"transform", Role::HEROINE, 2, [](TAcrCoreChara* c) { return new TTransformEffect(c); },
         HandleIds<TBerserkEffect, TBerserkEffect::LINES>,
         {"hip", "head", "elbow_R", "hand_R", "elbow_L", "hand_L", "knee_R", "ankle_R", "knee_L", "ankle_L", "hip"},
         End::RELEASE, true},
        {"cool hand", Role::HEROINE, 1, [](TAcrCoreChara* c) { return new TCoolHandEffect(c); },
         HandleIds<TCoolHandEffect, 2>, {"hand_R", "hand_L"}, End::OUT_OF_CONTROL, true},
        {"severed blood", Role::ENEMY, 6, [](TAcrCoreChara* c) { return new TDevideBloodEffect(c); },
         HandleIds<TDevideBloodEffect, 4>, {"head", "thorax", "lback", nullptr}, End::FINISH, true},
        {"impurity", Role::HEROINE, 1, [](TAcrCoreChara* c) { return new TImpurityEffect(c); },
         HandleIds<TImpurityEffect, TImpurityEffect::LINES>,
         {"hip", "thorax", "head", "elbow_R", "hand_R", "elbow_L", "hand_L", "knee_R", "ankle_R", "knee_L", "ankle_L", nullptr},
         End::RELEASE, true},
        {"ring", Role::HEROINE, 1, [](TAcrCoreChara* c) { return new TRingEffect(c); },
         [](TAcrOneEffect* l) { return std::vector<int64_t>{static_cast<TRingEffect*>(l)->GetHandle().GetInstanceId()}; },
         {"finger_L02a"}, End::FINISH, true},
        {"brake", Role::ENEMY, 6,
         [](TAcrCoreChara* c) {
             auto* brake = new TBrakeEffect(c);
             brake->Retrigger();  // as the component starts it
             return brake;
         },
         HandleIds<TBrakeEffect, 2>, {"toe_L", "toe_R"}, End::FINISH, true},
        {"cool success", Role::HEROINE, 1, [](TAcrCoreChara* c) { return new TCoolSuccess(c); },
         HandleIds<TCoolSuccess, 2>, {"hand_R", "hand_L"}, End::RELEASE, false},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.m_label);
        TAcrCoreChara* owner = Make(c.m_role, c.m_kind);
        ASSERT_NE(owner, nullptr);
        TAcrOneEffect* look = c.m_make(owner);
        EXPECT_EQ(look->IsLive(), c.m_live);
        EXPECT_EQ(look->GetOwner(), owner);
        EXPECT_STRNE(look->GetClassName(), "TAcrOneEffect");
        EXPECT_GE(look->GetSize(), sizeof(TAcrOneEffect));
        Run(look);
        m_root->RunRoot(1.0f / 60.0f);  // init (and, with some, the first update)
        // This look ends in its first update, so it gets no extra frame; its effects have to be
        // examined right after init, while the task still holds them.
        const bool oneFrame = std::string(c.m_label) == "cool success";
        if (!oneFrame) Frame();
        const std::vector<int64_t> ids = c.m_ids(look);
        ASSERT_EQ(ids.size(), c.m_bones.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            if (c.m_bones[i] == nullptr) {
                EXPECT_EQ(ids[i], 0) << i << ": a missing bone starts nothing";
                continue;
            }
            ASSERT_TRUE(Live(ids[i])) << i << " at " << c.m_bones[i];
            ExpectAt(ids[i], Bone(owner, c.m_bones[i]), c.m_bones[i]);
        }
        if (oneFrame) {
            Frame();  // its one update ends it; the task goes and stops its effects
            for (const int64_t id : ids) EXPECT_FALSE(Live(id));
            continue;
        }
        // The look follows its character.
        owner->GetActor()->SetPosition(-300.0f, 20.0f, 10.0f);
        // The bones move only once the transform is updated. The following frame then lets the
        // look copy the new bone positions to its running effects.
        owner->GetActor()->UpdateTransform();
        Frame();
        for (size_t i = 0; i < ids.size(); ++i)
            if (c.m_bones[i] != nullptr) ExpectAt(ids[i], Bone(owner, c.m_bones[i]), c.m_bones[i]);

        // Each ending needs one frame to take effect. The first also sets "$hud" back to 1, or the
        // next row's look would be built out of game control.
        switch (c.m_end) {
            case End::OUT_OF_CONTROL:
                m_hud.Set(0);
                Frame();
                m_hud.Set(1);
                break;
            case End::FINISH:
                look->Finish();
                Frame();
                break;
            case End::RELEASE:
                look->SetState(vor::TASK_FINISHED);
                Frame();
                break;
        }
        for (const int64_t id : ids) EXPECT_FALSE(Live(id)) << "ended";
    }
}

TEST_F(OneShotLooks, TheAngryGlowTakesTheLineOfItsKindAndRetriesAMissingBone) {
    struct Case {
        int32_t m_kind;
        int32_t m_line;
        const char* m_bone;  // null: "hips", which the figure lacks
        float m_scale;
    };
    const Case cases[] = {{13, 1, "thorax", 0.7f}, {17, 1, "thorax", 0.7f}, {15, 2, nullptr, 1.2f},
                          {16, 2, nullptr, 1.2f},  {19, 4, nullptr, 2.0f},  {20, 5, "uback", 2.0f},
                          {21, 6, "thorax", 1.6f}, {25, 7, nullptr, 2.0f},  {26, 8, "uback", 2.0f},
                          {0, 0, nullptr, 1.0f},   {14, 0, nullptr, 1.0f},  {115, 0, nullptr, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        EXPECT_EQ(TAngryEffect::LineOfKind(c.m_kind), c.m_line);
        EXPECT_FLOAT_EQ(TAngryEffect::ScaleOfLine(c.m_line), c.m_scale);
        EXPECT_STREQ(TAngryEffect::GetLine(c.m_line).GetEffectName(), "enemy_angry_body");
        EXPECT_STREQ(TAngryEffect::GetLine(c.m_line).GetBoneName(), c.m_bone != nullptr ? c.m_bone : "hips");
        TAcrCoreChara* enemy = Make(Role::ENEMY, c.m_kind);
        ASSERT_NE(enemy, nullptr);
        TAngryEffect* angry = Run(new TAngryEffect(enemy));
        Frame(2);
        const int64_t id = angry->GetHandle().GetInstanceId();
        if (c.m_bone == nullptr) {
            EXPECT_EQ(id, 0) << "nothing without the bone, tried again every frame";
            continue;
        }
        ASSERT_TRUE(Live(id));
        // The diagonal equals the scale outright, not the scale times a cosine, so these checks
        // rely on the bone's axes being unturned in the figure's pose.
        const float* m = Find(id)->m_matrix;
        EXPECT_FLOAT_EQ(m[0], c.m_scale);
        EXPECT_FLOAT_EQ(m[10], c.m_scale);
        ExpectAt(id, Bone(enemy, c.m_bone), c.m_bone);
        // Stopped outside game control, started again inside it.
        m_hud.Set(0);
        Frame();
        EXPECT_FALSE(angry->GetHandle().IsPlaying());
        m_hud.Set(1);
        Frame();
        EXPECT_TRUE(Live(angry->GetHandle().GetInstanceId()));
        // A different id shows that coming back into control starts a new instance and does not
        // revive the stopped one.
        EXPECT_NE(angry->GetHandle().GetInstanceId(), id);
        // Ends this row's glow so that it does not react when later rows switch "$hud" off and on.
        angry->SetState(vor::TASK_FINISHED);
    }
}

// A beat reloads the timer from the health of that moment, so a change of health shows only from
// the next beat on. The loop therefore waits for one beat under the new health and measures the
// distance to the one after it.
TEST_F(OneShotLooks, TheHeartbeatKeepsTimeByHealthForTheControlledHeroineOnly) {
    struct Case {
        float m_health;
        float m_interval;
        bool m_pulse;  // the screen's flicker with the beat
    };
    // The intervals lie on a straight line, 5/3 + 2/3 * health seconds: health 0.5 gives 2.0
    // seconds, or 120 frames, and health 0 gives 1.667. The rows 0.3 and 0.31 enclose the limit
    // below which the flicker joins in.
    const Case cases[] = {{1.0f, 2.3333332f, false}, {0.75f, 2.1666665f, false}, {0.5f, 1.9999999f, false},
                          {0.3f, 1.8666666f, true},  {0.0f, 1.6666666f, true},   {0.31f, 1.8733332f, false}};
    // The screen effects' objects, for the flicker's zoom blur.
    vor::zodiv::InitScreenEffectObjects(1.0f);
    ASSERT_NE(vor::zodiv::GetDynamicZoomBlur(), nullptr);
    TAcrCoreChara* heroine = Make(Role::HEROINE, 1);
    TAcrCoreChara* partner = Make(Role::PARTNER, 1);
    TAcrCoreChara* enemy = Make(Role::ENEMY, 6);
    ASSERT_TRUE(heroine->IsControlledHeroine());
    ASSERT_FALSE(partner->IsControlledHeroine());
    auto* mine = Run(new TNormalBerserkEffect(heroine));
    auto* theirs = Run(new TNormalBerserkEffect(partner));
    auto* enemies = Run(new TNormalBerserkEffect(enemy));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_health);
        EXPECT_NEAR(TBerserkEffect::HeartbeatInterval(c.m_health), c.m_interval, 1e-5f);
        heroine->GetState()->SetHpRate(c.m_health);
        ASSERT_NEAR(heroine->GetState()->GetHealthRatio(), c.m_health, 1e-5f);
        // Wait for the beat that the new health times.
        vor::zodiv::ResetZoomBlur();
        const int32_t beats = mine->GetBeatCount();
        int32_t frames = 0;
        // The longest interval is 2.333 seconds, or 140 frames, so the limit of 400 leaves ample
        // room and turns a beat that never comes into a failure instead of an endless loop.
        while (mine->GetBeatCount() == beats && frames < 400) {
            Frame();
            ++frames;
        }
        ASSERT_EQ(mine->GetBeatCount(), beats + 1);
        // Read in the very frame of the beat, before any time is taken off, so the timer must
        // equal the full interval.
        EXPECT_NEAR(mine->GetHeartbeatTimer(), c.m_interval, 1e-5f) << "set at the beat";
        // The flicker's pulse drives the dynamic zoom blur faster than its rest speed.
        EXPECT_FLOAT_EQ(vor::zodiv::GetDynamicZoomBlur()->GetSpeed(), c.m_pulse ? 0.07f : 0.05f);
        // The next beat comes that much later.
        int32_t gap = 0;
        while (mine->GetBeatCount() == beats + 1 && gap < 400) {
            Frame();
            ++gap;
        }
        // Whole frames can miss the exact interval by one step, so the tolerance is one frame plus
        // a little for rounding.
        EXPECT_NEAR(float(gap) / 60.0f, c.m_interval, 1.0f / 60.0f + 1e-4f);
    }
    EXPECT_EQ(theirs->GetBeatCount(), 0) << "a partner's aura has no heartbeat";
    EXPECT_EQ(enemies->GetBeatCount(), 0);

    // Held by an event: the aura goes out and no beat comes.
    heroine->GetState()->SetFlag(STATE_FLAG_WAITING_EVENT, true);
    const int32_t beats = mine->GetBeatCount();
    // 180 frames are three seconds, longer than the slowest interval in the table, so a heartbeat
    // that kept running during the hold would show up here.
    Frame(180);
    EXPECT_EQ(mine->GetBeatCount(), beats);
    for (int32_t i = 0; i < TBerserkEffect::LINES; ++i) EXPECT_FALSE(mine->GetHandle(i).IsPlaying()) << i;
    heroine->GetState()->SetFlag(STATE_FLAG_WAITING_EVENT, false);
    Frame();
    EXPECT_TRUE(Live(mine->GetHandle(0).GetInstanceId())) << "back when the hold ends";
}

// The colour comes from the kind: six kinds have their own, and others, such as 5 and 0, fall back
// to white. The first half checks the lookup alone, the second that the colour reaches the running
// instances and the closing burst.
TEST_F(OneShotLooks, TheTransformAuraTakesTheColourOfItsKind) {
    struct Case {
        int32_t m_kind;
        float m_rgb[3];
    };
    const Case cases[] = {{1, {1.0f, 0.4f, 0.3f}},  {2, {0.5f, 0.3f, 1.0f}},  {3, {0.3f, 0.8f, 0.8f}},
                          {4, {1.0f, 0.3f, 0.3f}},  {83, {0.5f, 0.8f, 0.3f}}, {84, {1.0f, 0.8f, 0.5f}},
                          {5, {1.0f, 1.0f, 1.0f}},  {0, {1.0f, 1.0f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_kind);
        // Starts at zero so that the last check proves ColourOfKind writes the fourth component as
        // well.
        float colour[4] = {};
        TTransformEffect::ColourOfKind(c.m_kind, colour);
        for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(colour[k], c.m_rgb[k]);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
    // Started on a heroine of kind 3, every aura instance wears the colour
    // and the look's names; the plain berserk aura is white.
    TAcrCoreChara* heroine = Make(Role::HEROINE, 3);
    auto* aura = Run(new TTransformEffect(heroine));
    Frame(2);
    for (int32_t i = 0; i < TBerserkEffect::LINES; ++i) {
        ASSERT_TRUE(Live(aura->GetHandle(i).GetInstanceId())) << i;
        const float* colour = Find(aura->GetHandle(i).GetInstanceId())->m_colour;
        EXPECT_FLOAT_EQ(colour[0], 0.3f) << i;
        EXPECT_FLOAT_EQ(colour[1], 0.8f) << i;
        // The last of the eleven lines is the second one at the hip, and it alone uses
        // "pl_ddbouga_drive2".
        EXPECT_STREQ(aura->GetHandle(i).GetLine()->GetEffectName(), i == 10 ? "pl_ddbouga_drive2" : "pl_ddbouga_drive");
    }
    const float* root = Find(aura->GetHandle(0).GetInstanceId())->m_matrix;
    // The length of the matrix's first column is the scale whatever way the bone is turned, so it
    // can be compared with 2.0 without knowing the pose.
    EXPECT_NEAR(std::sqrt(root[0] * root[0] + root[1] * root[1] + root[2] * root[2]), 2.0f, 1e-4f) << "line 0 twice the size";
    // Finishing asks the component for the closing burst in the aura's
    // colour: it plays on one of the component's line handles at the hip.
    aura->Finish();
    float end[4];
    // GetEndLine is static, so one line serves every transform aura. After Finish it has to carry
    // this aura's colour, the 0.3 red and 0.8 green of kind 3.
    TTransformEffect::GetEndLine().GetColour(end);
    EXPECT_FLOAT_EQ(end[0], 0.3f);
    EXPECT_STREQ(TTransformEffect::GetEndLine().GetEffectName(), "pl_ddbouga_end");
    EXPECT_STREQ(TTransformEffect::GetEndLine().GetBoneName(), "hip");
    const TAcrAcnEffect* component = heroine->GetEffect();
    ASSERT_NE(component, nullptr);
    // The component picks the handle, so the burst is found by the address of its line. No frame
    // has run since Finish, which means the burst must start within that call. If no handle plays
    // the line the id stays 0 and the next assertion fails.
    int64_t burst = 0;
    for (int32_t i = 0; i < 50 && burst == 0; ++i) {
        if (component->GetLineHandle(i).GetLine() == &TTransformEffect::GetEndLine())
            burst = component->GetLineHandle(i).GetInstanceId();
    }
    ASSERT_TRUE(Live(burst));
    ExpectAt(burst, Bone(heroine, "hip"), "hip");
    EXPECT_FLOAT_EQ(Find(burst)->m_colour[1], 0.8f);
}

// The count rises by one per update whether or not the bone could be lit, so it is the clock of
// the look, while the handles show what burns. GetRow takes false for the first table and true for
// the second, matching the 0 and 1 given to the constructor.
TEST_F(OneShotLooks, DeathFireLightsOneMoreBoneEachFrameUpToEight) {
    TAcrCoreChara* enemy = Make(Role::ENEMY, 24);  // eight bones of the first table
    enemy->GetActor()->SetScale(2.0f, 2.0f, 2.0f);
    enemy->GetActor()->UpdateTransform();
    const TDeadEffect::Row& row = TDeadEffect::GetRow(false, 24);
    EXPECT_STREQ(row.m_effect, "enemy_dead_fire");
    auto* fire = Run(new TDeadEffect(enemy, 0));
    EXPECT_EQ(fire->GetIndex(), 24);
    m_root->RunRoot(1.0f / 60.0f);  // init
    int32_t lit = 0;
    // Ten frames go two past the last bone, to show that the count stays at BONES. At frame 3 the
    // count is 3 and the newest bone is index 2; from frame 9 on no new bone is examined.
    for (int32_t frame = 1; frame <= 10; ++frame) {
        Frame();
        EXPECT_EQ(fire->GetCount(), std::min(frame, TDeadEffect::BONES)) << frame;
        const int32_t i = std::min(frame, TDeadEffect::BONES) - 1;
        if (frame > TDeadEffect::BONES) continue;
        EXPECT_STREQ(fire->GetOwnLine(i).GetBoneName(), row.m_bones[i]);
        // The actor's scale of 2 enlarges whatever hangs on its bones, so the line's own matrix
        // carries half the table's value and the fire ends up at the size the table gives.
        EXPECT_FLOAT_EQ(fire->GetOwnLine(i).GetLocalMatrix()[0], row.m_scale / 2.0f) << "the scale over the actor's";
        const int64_t id = fire->GetHandle(i).GetInstanceId();
        if (std::string(row.m_bones[i]) == "hips") {
            EXPECT_EQ(id, 0) << "a bone the model lacks stays dark";
            continue;
        }
        // The throttle may refuse a bone; one it lets through burns there.
        if (id == 0) continue;
        ++lit;
        ASSERT_TRUE(Live(id));
        ExpectAt(id, Bone(enemy, row.m_bones[i]), row.m_bones[i]);
        EXPECT_EQ(Find(id)->m_screen, 0) << "drawn in the world pass";
    }
    // Since refused bones are skipped above, the loop could pass with nothing burning; this makes
    // sure at least one fire was really examined.
    EXPECT_GE(lit, 1);
    for (int32_t i = 0; i < TDeadEffect::BONES; ++i) {
        const int64_t id = fire->GetHandle(i).GetInstanceId();
        EXPECT_TRUE(id == 0 || Live(id)) << i << ": still burning";
    }

    // Kind 1 uses the second table: the figure has no "hips", so nothing
    // burns, yet the count runs on; an enemy kind without a row lights none.
    TAcrCoreChara* rampage = Make(Role::ENEMY, 24);
    EXPECT_STREQ(TDeadEffect::GetRow(true, 24).m_effect, "enemy_dead_bousou");
    auto* second = Run(new TDeadEffect(rampage, 1));
    TAcrCoreChara* none = Make(Role::ENEMY, 40);
    auto* empty = Run(new TDeadEffect(none, 0));
    // One frame for init and eight updates, exactly enough to bring the count to BONES.
    Frame(9);
    EXPECT_EQ(second->GetCount(), TDeadEffect::BONES);
    for (int32_t i = 0; i < TDeadEffect::BONES; ++i) EXPECT_EQ(second->GetHandle(i).GetInstanceId(), 0);
    // The kind is kept as the index even though its row lights nothing.
    EXPECT_EQ(empty->GetIndex(), 40);
    for (int32_t i = 0; i < TDeadEffect::BONES; ++i) EXPECT_EQ(empty->GetHandle(i).GetInstanceId(), 0);
    // A character shrunk to nothing keeps the table's scale rather than an
    // endless one.
    TAcrCoreChara* flat = Make(Role::ENEMY, 6);
    flat->GetActor()->SetScale(0.0f, 0.0f, 0.0f);
    auto* flatFire = Run(new TDeadEffect(flat, 0));
    Frame(2);
    ASSERT_EQ(flatFire->GetCount(), 1);
    // The usual division by the actor's scale would have a zero divisor here, so the table's value
    // must come through undivided.
    EXPECT_FLOAT_EQ(flatFire->GetOwnLine(0).GetLocalMatrix()[0], TDeadEffect::GetRow(false, 6).m_scale);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(TDeadEffect::GetRow(false, i).m_effect, nullptr) << "rows 0 to 5 are empty";
        EXPECT_EQ(TDeadEffect::GetRow(true, i).m_effect, nullptr);
    }
}

// The look has a low group of lines from 0 and a high group from HIGH_FIRST. IsHigh follows the
// value both ways, but the effects change over only on a fall, so after a rise the flag and the
// playing group may disagree. The sequence 0.8, 0.3, 0.9 passes through a start, a fall and a
// rise.
TEST_F(OneShotLooks, TheRecoveryLookSwitchesGroupsOnlyWhenTheValueFalls) {
    TAcrCoreChara* heroine = Make(Role::HEROINE, 1);
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    CPlayerStatusRef ref(status);
    // Lost: 1 - HP / recoverable HP.
    auto setLost = [&](float lost) {
        ref.SetRecoverableHp(1.0f);
        heroine->GetState()->SetHpRate(1.0f - lost);
        ASSERT_NEAR(heroine->GetState()->GetRecoveryValue(), lost, 1e-4f);
    };
    // Counts the playing handles in a half-open range, first included and last left out, so the
    // two groups can share HIGH_FIRST as their border.
    auto playing = [](TRecoveryEffect* look, int32_t first, int32_t last) {
        int32_t n = 0;
        for (int32_t i = first; i < last; ++i) n += look->GetHandle(i).IsPlaying() ? 1 : 0;
        return n;
    };
    // Set before the look first runs, because its init chooses the starting group from the current
    // value.
    setLost(0.8f);
    auto* look = Run(new TRecoveryEffect(heroine));
    m_root->RunRoot(1.0f / 60.0f);
    EXPECT_TRUE(look->IsRunning());
    EXPECT_TRUE(look->IsHigh());
    // The high group's seven auras start; its drains at "ido" cannot.
    EXPECT_EQ(playing(look, TRecoveryEffect::HIGH_FIRST, TRecoveryEffect::LINES), 7);
    EXPECT_EQ(playing(look, 0, TRecoveryEffect::HIGH_FIRST), 0);
    EXPECT_STREQ(TRecoveryEffect::GetLine(9).GetEffectName(), "blood_recovery_drain_s_red");
    EXPECT_FLOAT_EQ(TRecoveryEffect::GetLine(0).GetLocalMatrix()[13], 85.0f);
    const int64_t highAura = look->GetHandle(10).GetInstanceId();
    look->Retrigger();
    EXPECT_EQ(look->GetHandle(10).GetInstanceId(), highAura) << "a running look is not started twice";

    setLost(0.3f);
    Frame();
    EXPECT_FALSE(look->IsHigh());
    EXPECT_EQ(playing(look, TRecoveryEffect::HIGH_FIRST, TRecoveryEffect::LINES), 0) << "the high group ended";
    EXPECT_EQ(playing(look, 0, TRecoveryEffect::HIGH_FIRST), 7);
    ExpectAt(look->GetHandle(1).GetInstanceId(), Bone(heroine, "head") + Vectormath::Aos::Vector3(0.0f, 6.0f, 0.0f), "head");
    const int64_t lowAura = look->GetHandle(1).GetInstanceId();

    // A rise leaves the low group playing but unfollowed, the high one idle.
    setLost(0.9f);
    Frame();
    EXPECT_TRUE(look->IsHigh());
    EXPECT_EQ(playing(look, TRecoveryEffect::HIGH_FIRST, TRecoveryEffect::LINES), 0);
    // The heroine has stood at x = 0 until now. A followed aura would move to about 700, so an x
    // below 500 shows that the low group kept its old place.
    heroine->GetActor()->SetPosition(700.0f, 0.0f, 0.0f);
    heroine->GetActor()->UpdateTransform();
    Frame();
    EXPECT_EQ(look->GetHandle(1).GetInstanceId(), lowAura);
    EXPECT_LT(Find(lowAura)->m_matrix[12], 500.0f) << "no longer followed";

    look->Finish();
    EXPECT_FALSE(look->IsRunning());
    // The whole range is counted because Finish must also stop the low group, which was still
    // playing although no longer followed.
    EXPECT_EQ(playing(look, 0, TRecoveryEffect::LINES), 0);
    Frame();
    // Out of game control the look finishes by itself.
    look->Retrigger();
    EXPECT_TRUE(look->IsRunning());
    m_hud.Set(0);
    Frame();
    EXPECT_FALSE(look->IsRunning());
}

// Start drives two handles: the glow is replaced on each successful call, the burst is touched
// only when the kind changes. Instance ids tell the two cases apart, since a new start always
// gives a new id.
TEST_F(OneShotLooks, AChargeBurstsOnANewKindAndGlowsUntilStopped) {
    TAcrCoreChara* heroine = Make(Role::HEROINE, 1);
    auto* charge = new TChargeEffect(heroine);
    // Added with task id 1 so that the end of the test can search for the task and need not touch
    // a charge that may be gone.
    m_root->AddChild(charge, 1);
    EXPECT_FALSE(charge->IsActive());
    // Kinds run from 0 to 4. A refused kind must leave the charge inactive, not half started.
    EXPECT_FALSE(charge->Start(5)) << "no such kind";
    EXPECT_FALSE(charge->IsActive());
    ASSERT_TRUE(charge->Start(2));
    EXPECT_TRUE(charge->IsActive());
    EXPECT_EQ(charge->GetKind(), 2);
    const int64_t burst = charge->GetBurstHandle().GetInstanceId();
    const int64_t glow = charge->GetMainHandle().GetInstanceId();
    ASSERT_TRUE(Live(burst));
    ASSERT_TRUE(Live(glow));
    ExpectAt(glow, Bone(heroine, "hand_R"), "hand_R");
    EXPECT_STREQ(TChargeEffect::GetLine().GetEffectName(), "hinata_boomerang_charge_r");
    EXPECT_EQ(GetEffectLineFlags(&TChargeEffect::GetLine()), 0) << "ending the line leaves the effect";

    // The same kind again: a fresh glow, no burst.
    ASSERT_TRUE(charge->Start(2));
    // The burst keeps the id of the first start while the glow below gets a new one, and the old
    // glow is stopped so that two do not shine at the hand together.
    EXPECT_EQ(charge->GetBurstHandle().GetInstanceId(), burst);
    EXPECT_NE(charge->GetMainHandle().GetInstanceId(), glow);
    EXPECT_FALSE(Live(glow)) << "the old glow stopped";
    Frame();
    // Out of play the glow goes; back in play it comes again.
    m_hud.Set(0);
    Frame();
    EXPECT_FALSE(charge->GetMainHandle().IsPlaying());
    m_hud.Set(1);
    Frame();
    EXPECT_TRUE(Live(charge->GetMainHandle().GetInstanceId()));
    // The kind survives the time out of play; the glow that comes back is started from it without
    // another call to Start.
    EXPECT_EQ(charge->GetKind(), 2);

    const char* const names[TChargeEffect::KINDS] = {"hinata_boomerang_charge_g", "hinata_boomerang_charge_y",
                                                     "hinata_boomerang_charge_r", "hinata_boomerang_charge_p",
                                                     "hinata_boomerang_charge_s"};
    for (int32_t k = 0; k < TChargeEffect::KINDS; ++k) EXPECT_STREQ(TChargeEffect::NameOfKind(k), names[k]);
    EXPECT_EQ(TChargeEffect::NameOfKind(-1), nullptr);

    const int64_t lastGlow = charge->GetMainHandle().GetInstanceId();
    charge->Stop();
    EXPECT_FALSE(charge->IsActive());
    EXPECT_TRUE(charge->IsStopped());
    EXPECT_FALSE(Live(lastGlow));
    // Stop ends the effects at once but leaves the task in the tree, so it can still be found
    // here; the frame below removes it.
    EXPECT_EQ(vor::Task::FindById(1, m_root->GetFirstChild()), charge);
    Frame();
    EXPECT_EQ(vor::Task::FindById(1, m_root->GetFirstChild()), nullptr) << "a stopped charge ends at its next update";
}

TEST_F(OneShotLooks, TheHandLightLeavesItsTrailsToTheControlledHeroineAndEndsOutOfControl) {
    TAcrCoreChara* heroine = Make(Role::HEROINE, 1);
    TAcrCoreChara* partner = Make(Role::PARTNER, 1);
    auto* mine = new TCoolHandEffect(heroine);
    auto* theirs = new TCoolHandEffect(partner);
    // The ids 7 and 8 let the test ask the tree whether each task still exists after control is
    // lost, without using the pointers.
    m_root->AddChild(mine, 7);
    m_root->AddChild(theirs, 8);
    m_root->RunRoot(1.0f / 60.0f);
    ASSERT_EQ(vor::Task::FindById(7, m_root->GetFirstChild()), mine);
    for (int32_t i = 0; i < TCoolHandEffect::TRACES; ++i) {
        // A trail id of 0 or more is a slot of the trail control, and -1 means no trail was taken.
        EXPECT_GE(mine->GetTrace(i).GetTraceId(), 0) << i;
        EXPECT_EQ(theirs->GetTrace(i).GetTraceId(), -1) << "not for a partner";
        const vor::zodiv::TraceDescription& d = TCoolHandEffect::GetTraceLine(i).GetDescription();
        EXPECT_STREQ(d.m_boneA, "hand_R");
        EXPECT_STREQ(d.m_boneB, "hand_R");
        // The offset is 7.5 long and the second end is its exact opposite, so each trail is a
        // strip 15 wide centred on the right hand.
        const float a = std::sqrt(d.m_offsetA[0] * d.m_offsetA[0] + d.m_offsetA[1] * d.m_offsetA[1] + d.m_offsetA[2] * d.m_offsetA[2]);
        EXPECT_NEAR(a, 7.5f, 1e-5f);
        for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(d.m_offsetB[k], -d.m_offsetA[k]);
    }
    EXPECT_TRUE(Live(theirs->GetHandle(0).GetInstanceId())) << "the light itself shows on a partner too";
    m_hud.Set(0);
    Frame();
    EXPECT_EQ(vor::Task::FindById(7, m_root->GetFirstChild()), nullptr) << "out of game control the task ends";
    EXPECT_EQ(vor::Task::FindById(8, m_root->GetFirstChild()), nullptr);
    // Covers all eight slots set up in SetUp, so a trail left behind by either task would be
    // noticed.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(vor::zodiv::CTraceCtrl::GetOwner(i), -1) << "trails released";
}

// Two conditions decide whether smoke plays: Retrigger makes the look active and Finish ends that,
// while a hold only suspends the smoke. That is why it returns by itself after the hold but not
// after Finish.
TEST_F(OneShotLooks, TheBrakeSmokesOnlyWhileActiveAndInPlay) {
    TAcrCoreChara* heroine = Make(Role::HEROINE, 1);
    auto* brake = Run(new TBrakeEffect(heroine));
    Frame(2);
    EXPECT_FALSE(brake->GetHandle(0).IsPlaying()) << "idle until retriggered";
    brake->Retrigger();
    Frame();
    const int64_t left = brake->GetHandle(0).GetInstanceId();
    ASSERT_TRUE(Live(left));
    ExpectAt(left, Bone(heroine, "toe_L"), "toe_L");
    const float* m = Find(left)->m_matrix;
    // The first column's length again gives the scale, here twice the effect's normal size.
    EXPECT_NEAR(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 2.0f, 1e-4f);
    heroine->GetState()->SetFlag(STATE_FLAG_WAITING_EVENT, true);  // held: not in play
    Frame();
    EXPECT_FALSE(brake->GetHandle(0).IsPlaying());
    EXPECT_FALSE(brake->GetHandle(1).IsPlaying());
    heroine->GetState()->SetFlag(STATE_FLAG_WAITING_EVENT, false);
    Frame();
    EXPECT_TRUE(brake->GetHandle(0).IsPlaying());
    brake->Finish();
    Frame();
    EXPECT_FALSE(brake->GetHandle(0).IsPlaying());
    EXPECT_FALSE(brake->IsActive());
}

// Uses no fixture on purpose: the shared placeholder has to answer without an owner, a party or a
// device. Init and Update report that the task is still running, and Retrigger and Finish must be
// harmless on it.
TEST(OneShotPlaceholder, AnEmptySlotIsNeverLive) {
    TAcrOneEffect* placeholder = TAcrOneEffect::GetPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder, TAcrOneEffect::GetPlaceholder());
    EXPECT_FALSE(placeholder->IsLive());
    EXPECT_FALSE(placeholder->IsRunning());
    EXPECT_EQ(placeholder->GetOwner(), nullptr);
    EXPECT_STREQ(placeholder->GetClassName(), "TAcrOneEffect");
    placeholder->Retrigger();
    placeholder->Finish();
    EXPECT_EQ(placeholder->Init(), vor::TASK_RUNNING);
    EXPECT_EQ(placeholder->Update(), vor::TASK_RUNNING);
}

}  // namespace

namespace {

// The starter is a plain function pointer and cannot carry state, so the id of the last effect it
// played is left here for the test to read.
int64_t s_lastWhipEffect = 0;
int64_t StartWhipKitEffect(const char* name, const float* matrix, const float*) {
    s_lastWhipEffect = CBisManager::Play(name, matrix);
    return s_lastWhipEffect;
}

// The whip's ground effect as a bullet's commands drive it, its particle
// effect started through the kit as the boot installs it.
class BulletWhipGround : public OneShotLooks {
protected:
    // The base goes first because the starter plays through the effect manager and needs the
    // resident effects loaded.
    void SetUp() override {
        OneShotLooks::SetUp();
        s_lastWhipEffect = 0;
        vor::zodiv::SetEffectStarter(&StartWhipKitEffect);
    }
    // The starter is taken out before the base tears the effects down, so nothing can start an
    // effect through a manager that is going away.
    void TearDown() override {
        vor::zodiv::SetEffectStarter(nullptr);
        OneShotLooks::TearDown();
    }
};

// The bullet's m_attachSquare records whether it holds the one ground effect: 0 while it does and
// -1 otherwise. The test follows that value and the effect's state through start, move, strike and
// end, with a second bullet that is refused along the way.
TEST_F(BulletWhipGround, ABulletStartsStrikesMovesAndFadesTheGroundEffectItCarries) {
    CBullet first, second;
    EXPECT_EQ(first.m_attachSquare, -1);
    // Elements 12 to 14 put the bullet at (30, 0, -40); the later moves change x alone.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 30, 0, -40, 1};
    MoveBulletAttachSquare(&first, matrix);
    EXPECT_EQ(vor::zodiv::GetWhipGround(), nullptr) << "nothing to move without one";
    StartBulletAttachSquare(&first, matrix);
    EXPECT_EQ(first.m_attachSquare, 0);
    vor::zodiv::CSfxWhipGround* whip = vor::zodiv::GetWhipGround();
    ASSERT_NE(whip, nullptr);
    EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::APPEAR);
    StartBulletAttachSquare(&second, matrix);
    EXPECT_EQ(second.m_attachSquare, -1) << "one at a time";

    matrix[12] = 250.0f;
    MoveBulletAttachSquare(&second, matrix);
    EXPECT_FLOAT_EQ(whip->GetEffectMatrix().getTranslation().getX(), 30.0f) << "a bullet without it moves nothing";
    MoveBulletAttachSquare(&first, matrix);
    EXPECT_FLOAT_EQ(whip->GetEffectMatrix().getTranslation().getX(), 250.0f);
    // The bullet is at height 0, so the 100 comes from the effect's own placement above it.
    EXPECT_FLOAT_EQ(whip->GetEffectMatrix().getTranslation().getY(), 100.0f);

    // The strike starts "vs_whip" 100 above the bullet.
    const int32_t before = CBisManager::GetInstance()->GetInstanceCount();
    StrikeBulletAttachSquare(&first);
    EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::STRIKE);
    // The strike begins its own timing at zero, and no update has run since.
    EXPECT_EQ(whip->GetTime(), 0.0f);
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), before + 1);
    ASSERT_TRUE(Live(s_lastWhipEffect));
    const float* at = Find(s_lastWhipEffect)->m_matrix;
    EXPECT_FLOAT_EQ(at[12], 250.0f);
    EXPECT_FLOAT_EQ(at[13], 100.0f);
    EXPECT_FLOAT_EQ(at[14], -40.0f);

    EndBulletAttachSquare(&first);
    EXPECT_EQ(first.m_attachSquare, -1);
    EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::FADE);
    matrix[12] = -500.0f;
    // The bullet gave up its hold in the call above, so this move must be ignored: the effect
    // stays at x = 250 and does not jump to -500.
    MoveBulletAttachSquare(&first, matrix);
    EXPECT_FLOAT_EQ(whip->GetEffectMatrix().getTranslation().getX(), 250.0f) << "let go: it stays where it fades";
}

// One ground effect serves every whip: a whip refused it must not strike or
// fade the one another whip holds, nor bring back one left fading (held
// then for good, it would refuse every later whip).
TEST_F(BulletWhipGround, AWhipRefusedTheGroundEffectLeavesAnotherWhipsAlone) {
    CBullet holder, refused;
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    StartBulletAttachSquare(&holder, matrix);
    StartBulletAttachSquare(&refused, matrix);
    ASSERT_EQ(holder.m_attachSquare, 0);
    ASSERT_EQ(refused.m_attachSquare, -1);
    vor::zodiv::CSfxWhipGround* whip = vor::zodiv::GetWhipGround();
    ASSERT_NE(whip, nullptr);
    const int32_t before = CBisManager::GetInstance()->GetInstanceCount();

    StrikeBulletAttachSquare(&refused);
    EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::APPEAR) << "not struck by another whip";
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), before) << "no \"vs_whip\" for it";
    EndBulletAttachSquare(&refused);
    EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::APPEAR) << "not faded by another whip";

    EndBulletAttachSquare(&holder);
    ASSERT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::FADE);
    StrikeBulletAttachSquare(&refused);
    // Stopping a bullet is another way to reach the ground effect, so it too must do nothing for a
    // bullet that holds none. The fade must be neither turned back into a strike nor advanced.
    refused.Stop();
    EXPECT_EQ(whip->GetState(), vor::zodiv::CSfxWhipGround::FADE) << "a fading effect stays fading";
    EXPECT_EQ(whip->GetTime(), 0.0f);
}

}  // namespace

namespace {

// One entry per call to the starter, in order, including a 0 for an effect the packages do not
// have. The size therefore counts the drops tried, not the drops shown.
std::vector<int64_t> s_reloadEffects;
int64_t StartReloadKitEffect(const char* name, const float* matrix, const float*) {
    s_reloadEffects.push_back(CBisManager::Play(name, matrix));
    return s_reloadEffects.back();
}

// Reload sparks from a character's bone, their effects started through the
// kit as the boot installs it (so the blood-colour option renames them).
class ReloadOnCharacter : public OneShotLooks {
protected:
    // The bone reader lets the reload sparks find a hand on the model. Both it and the starter are
    // global, so TearDown removes them again and resets the blood option before the base runs.
    void SetUp() override {
        OneShotLooks::SetUp();
        s_reloadEffects.clear();
        InstallActorEffectReaders();
        vor::zodiv::SetEffectStarter(&StartReloadKitEffect);
    }
    void TearDown() override {
        vor::zodiv::SetEffectStarter(nullptr);
        vor::zodiv::SetModelBoneReader(nullptr);
        SetOptionBloodColor(0);
        OneShotLooks::TearDown();
    }
};

// The option changes the name of the effect but not the timing of the drops, so the same schedule
// is expected for all three options, even the one whose effect cannot be found.
TEST_F(ReloadOnCharacter, ThreeDropsBleedAtTheBoneInTheColourTheOptionNames) {
    struct Case {
        int32_t m_option;
        bool m_found;  // the package has "blood_reload_red" and "_white", not "_black"
    };
    TAcrCoreChara* heroine = Make(Role::HEROINE, 1);
    CAtMesh* mesh = heroine->GetModel()->GetMesh();
    ASSERT_NE(mesh, nullptr);
    const Vectormath::Aos::Vector3 hand = Bone(heroine, "hand_R");
    const float raised[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.m_option);
        SetOptionBloodColor(c.m_option);
        s_reloadEffects.clear();
        vor::zodiv::CSfxReload reload;
        // The last argument holds the drops back by two updates: the first two start nothing, the
        // next three start one drop each, and the sixth finds the sparks finished. That gives the
        // counts 0, 0, 1, 2, 3, 3.
        reload.Start(mesh, "hand_R", raised, 2);
        std::vector<size_t> started;
        for (int32_t update = 0; update < 6; ++update) {
            reload.Update();
            started.push_back(s_reloadEffects.size());
        }
        EXPECT_EQ(started, (std::vector<size_t>{0, 0, 1, 2, 3, 3}));
        EXPECT_FALSE(reload.IsActive());
        for (const int64_t id : s_reloadEffects) {
            if (!c.m_found) {
                EXPECT_EQ(id, 0) << "no black blood in this package";
                continue;
            }
            ASSERT_TRUE(Live(id));
            ExpectAt(id, hand, "hand_R");
        }
    }
    // A bone the model lacks counts its drops but bleeds nothing.
    s_reloadEffects.clear();
    vor::zodiv::CSfxReload missing;
    missing.Start(mesh, "tail", raised, 0);
    // With no delay, three updates use up the drops and a fourth ends the sparks. The starter must
    // not be called at all, so the list stays empty instead of holding zeros.
    for (int32_t update = 0; update < 4; ++update) missing.Update();
    EXPECT_TRUE(s_reloadEffects.empty());
    EXPECT_FALSE(missing.IsActive());
}


// The state change lines of an action of a character's data, run from the
// previous frame to the next as the action component runs them.
class LookStateRun {
public:
    // Looks the action up by its hashed name in the character's own data and points the run
    // context at it. The name has to exist: a failed lookup is only recorded, while Begin, To and
    // End use the record without a check.
    LookStateRun(TAcrCoreChara* chara, const char* action) {
        CAcnManager* data = nullptr;
        EXPECT_TRUE(chara->GetActData(&data));
        EXPECT_TRUE(data != nullptr && data->FindAction(vor::CalcNameHash(action), &m_record));
        m_context.Clear();
        m_context.m_action = m_record;
        m_context.m_entity = chara;
        if (m_record != nullptr) m_record->SetEndFrame(60.0f);
    }
    void Begin() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_BEGIN]) line->OnBegin(m_record, &m_context);
    }
    // Each call covers the stretch from the frame of the call before to the new one, and a line
    // acts when its frame falls inside. To(9) followed by To(11) therefore fires a line at frame
    // 10 once, and To(20) afterwards does not fire it again.
    void To(float frame) {
        m_context.m_prevFrame = m_context.m_frame;
        m_context.m_frame = frame;
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_FRAME]) line->OnFrame(m_record, &m_context);
    }
    void End() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_END]) line->OnEnd(m_record, &m_context);
    }

private:
    // Points into the character's action data and is not owned here, so the character has to
    // outlive the run.
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};
};

// The berserk start (4) and the drive (153 with a motion, 154 without),
// each at frame 10, and the weapon's charged swings (5, 6) at frame 5.
const char* const kLookStates =
    "chunk Action\n"
    "record berserk\nrow statechange 10 4\n"
    "record drive\nrow anime drive - 1.0|1.0 0 0\nrow statechange 10 153\n"
    "record drive_bare\nrow statechange 10 154\n"
    "record swing_a\nrow statechange 5 5\n"
    "record swing_b\nrow statechange 5 6\n";

// Marks on the screen-blood overlay: living droplets and running streaks.
int32_t ScreenBloodMarks() {
    const vor::zodiv::CScreenBlood* blood = vor::zodiv::GetScreenBlood();
    // -1 keeps an overlay that was never created apart from one without marks, so the comparisons
    // with 0 fail when it does not exist.
    if (blood == nullptr) return -1;
    int32_t marks = 0;
    for (int32_t g = 0; g < vor::zodiv::CScreenBlood::DROP_GROUPS; ++g) {
        const vor::zodiv::CBloodDropGroup& group = blood->GetDropGroup(g);
        // A droplet counts as living while element 62 of its data is above zero.
        for (int32_t i = 0; i < group.GetDropCount(); ++i) marks += group.GetDrop(i)[62] > 0.0f ? 1 : 0;
    }
    for (int32_t i = 0; i < vor::zodiv::CScreenBlood::STREAKS; ++i) marks += blood->GetStreak(i).IsActive() ? 1 : 0;
    return marks;
}

// The tint is started ahead of time so that it peaks at the line's frame, while the burst and the
// blood wait for that frame itself. The frames 1, 9, 11 and 20 look before, just before, just
// after and well after frame 10.
TEST_F(OneShotLooks, TransformationsTintTheScreenThenBurstAndSplatterBloodAtTheirFrame) {
    struct Case {
        const char* m_action;
        int32_t m_kind;
        bool m_tint;   // the effect colour's flash from the first frame, peaking at the line's frame
        bool m_flash;  // the zoom-blur burst and six marks of blood at the line's frame
    };
    const Case cases[] = {
        {"berserk", 1, true, true},
        {"berserk", 5, false, false},  // a kind whose berserk start keeps the screen as it is
        {"drive", 1, true, true},
        {"drive_bare", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + " of kind " + std::to_string(c.m_kind));
        // The screen effects are made and destroyed for every row so that blood and blur start
        // empty. The tint lives apart from them and is reset separately.
        vor::zodiv::InitScreenEffectObjects(1.0f);
        vor::zodiv::ResetTintFlash();
        ASSERT_EQ(ScreenBloodMarks(), 0);
        TAcrCoreChara* heroine = Make(Role::HEROINE, c.m_kind, kLookStates);
        ASSERT_NE(heroine, nullptr);
        LookStateRun run(heroine, c.m_action);
        run.Begin();
        run.To(1.0f);
        const vor::zodiv::TintFlash& tint = vor::zodiv::GetTintFlash();
        // Running already at frame 1 although the line stands at frame 10. "drive_bare" has no
        // tint but still bursts, and berserk on kind 5 does neither.
        EXPECT_EQ(tint.m_running, c.m_tint);
        if (c.m_tint) {
            EXPECT_EQ(tint.m_delay, 0.0f);
            EXPECT_EQ(tint.m_peak, 10.0f) << "the line's frame";
            EXPECT_EQ(tint.m_end, 308.0f);
        }
        run.To(9.0f);
        EXPECT_FALSE(vor::zodiv::GetStaticZoomBlur().IsActive()) << "nothing before the frame";
        EXPECT_EQ(ScreenBloodMarks(), 0);
        run.To(11.0f);
        EXPECT_EQ(vor::zodiv::GetStaticZoomBlur().IsActive(), c.m_flash);
        // Three splatters near the corners, each with a mark of its own.
        EXPECT_EQ(ScreenBloodMarks(), c.m_flash ? 6 : 0);
        run.To(20.0f);
        EXPECT_EQ(ScreenBloodMarks(), c.m_flash ? 6 : 0) << "once";
        run.End();
        vor::zodiv::TermScreenEffectObjects();
    }
    vor::zodiv::ResetTintFlash();
}

// The kind decides which hands glow and with what offset, the gauge decides the size, and an empty
// gauge gives no glow at all. The reload sparks are first checked as they were set up, then
// stepped by hand to see the effects they start.
TEST_F(ReloadOnCharacter, AChargedSwingGlowsAtItsHandsByKindAndGrowsWithTheGauge) {
    struct Case {
        const char* m_action;
        int32_t m_kind;
        float m_gauge;
        std::vector<const char*> m_bones;  // where the glow bleeds, in order
        float m_offsetX, m_offsetZ;        // the glow's offset from a single hand
    };
    const Case cases[] = {
        {"swing_a", 1, 1.0f, {"hand_R"}, -15.0f, 10.0f},
        {"swing_b", 1, 0.5f, {"hand_L"}, 15.0f, 10.0f},
        {"swing_a", 3, 0.25f, {"hand_R"}, -10.0f, 0.0f},
        {"swing_a", 2, 1.0f, {"hand_R", "hand_L"}, 0.0f, 0.0f},
        {"swing_a", 1, 0.0f, {}, 0.0f, 0.0f},  // an empty gauge: no glow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + " of kind " + std::to_string(c.m_kind));
        vor::zodiv::InitScreenEffectObjects(1.0f);
        s_reloadEffects.clear();
        TAcrCoreChara* heroine = Make(Role::HEROINE, c.m_kind, kLookStates);
        ASSERT_NE(heroine, nullptr);
        // Written before Begin because the size is taken from the gauge at the start of the swing.
        CGameControl::GetPartyStatus(0)->m_weapons[0].m_gauge = c.m_gauge;
        LookStateRun run(heroine, c.m_action);
        run.Begin();
        run.To(4.0f);
        for (int32_t i = 0; i < vor::zodiv::RELOAD_EFFECTS; ++i) EXPECT_FALSE(vor::zodiv::GetReloadEffect(i).IsActive());
        run.To(6.0f);
        for (size_t i = 0; i < c.m_bones.size(); ++i) {
            const vor::zodiv::CSfxReload& reload = vor::zodiv::GetReloadEffect(int32_t(i));
            ASSERT_TRUE(reload.IsActive());
            EXPECT_STREQ(reload.GetBoneName(), c.m_bones[i]);
            EXPECT_EQ(reload.GetModel(), heroine->GetModel()->GetMesh());
        }
        // The glows fill the slots from 0 upwards, so the slot after the last expected hand must
        // be idle. For the row with the empty gauge this is slot 0 itself.
        EXPECT_FALSE(vor::zodiv::GetReloadEffect(int32_t(c.m_bones.size())).IsActive());
        // Stepped as the screen effects step them, they bleed three drops
        // per hand, placed by the hand's bone and grown with the gauge at
        // the swing's start.
        for (size_t i = 0; i < c.m_bones.size(); ++i) {
            // A copy is stepped, so the shared slot keeps its state while six updates let the copy
            // bleed its three drops.
            vor::zodiv::CSfxReload reload = vor::zodiv::GetReloadEffect(int32_t(i));
            for (int32_t frame = 0; frame < 6; ++frame) reload.Update();
        }
        ASSERT_EQ(s_reloadEffects.size(), 3 * c.m_bones.size());
        // The size runs in a straight line from 0.7 to 1.2 with the gauge: 0.5 gives 0.95, 0.25
        // gives 0.825 and a full gauge gives 1.2.
        const float scale = 0.7f + (1.2f - 0.7f) * c.m_gauge;
        for (size_t i = 0; i < s_reloadEffects.size(); ++i) {
            ASSERT_TRUE(Live(s_reloadEffects[i]));
            const float* m = Find(s_reloadEffects[i])->m_matrix;
            const float column = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            EXPECT_NEAR(column, scale, 1e-3f);
            // Positions are compared only for a single hand, where every drop belongs to the same
            // known bone.
            if (c.m_bones.size() == 1) {
                Matrix4 bone = Matrix4::identity();
                ASSERT_TRUE(heroine->GetBoneMatrix(c.m_bones[0], &bone));
                // Multiplying by the bone's full matrix turns the offset with the hand, so -15 in
                // x is meant along the hand's own axis and not the world's.
                const Vectormath::Aos::Vector4 at = bone * Vectormath::Aos::Point3(c.m_offsetX, 0.0f, c.m_offsetZ);
                EXPECT_NEAR(m[12], at.getX(), 1e-2f);
                EXPECT_NEAR(m[13], at.getY(), 1e-2f);
                EXPECT_NEAR(m[14], at.getZ(), 1e-2f);
            }
        }
        run.End();
        vor::zodiv::TermScreenEffectObjects();
    }
}

}  // namespace
