// The effect component's one-shot slots and charges on a heroine figure with
// a real skeleton: each look is started, retriggered, finished or released
// through its slot, death starts once, the berserk look follows the
// heroine's state, the hold flag puts out the hand light and the ring, and
// the two charges show their level at the hand.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CustomData.h"
#include "EffectKitWriter.h"
#include "EntityKinds.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "HeroineFigure.h"
#include "CPostProcessCtrl.h"
#include "ScreenEffects.h"
#include "SfxReload.h"
#include "TAcrModel.h"
#include "ItemData.h"
#include "OneEffect.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "ScriptVariables.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrState.h"
#include "TAcrStrategy.h"
#include "TPlayerCtrl.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TraceCtrl.h"

namespace {

namespace slotkit = platform::effectkit;

// The order is that of the charge levels, so the index is the level: the tests compare
// kChargeGlows[level] with the level they asked for.
const char* const kChargeGlows[] = {"hinata_boomerang_charge_g", "hinata_boomerang_charge_y", "hinata_boomerang_charge_r",
                                    "hinata_boomerang_charge_p", "hinata_boomerang_charge_s"};

// Whatever a look plays has to be published here before it can start. If a name were dropped,
// CountLive would give 0 for it however well the slot worked.
const char* const kSlotEffects[] = {
    "enemy_angry_body", "pl_bousou_drive", "pl_bousou_drive2", "pl_ddbouga_drive", "pl_ddbouga_drive2",
    "pl_ddbouga_end", "pl_cool_light", "pl_cool_light2", "enemy_dead_fire", "blood_divide_red", "keyitem",
    "com_smoke00", "blood_recovery_aura_red", "hinata_boomerang_charge_f", "hinata_boomerang_charge_g",
    "hinata_boomerang_charge_y", "hinata_boomerang_charge_r", "hinata_boomerang_charge_p",
    "hinata_boomerang_charge_s"};

// A whole heroine figure is built for each test: party variables, packages, manager and effects.
// Only the device and the published effects are shared by the suite, so everything else a test
// changes has to be put back by TearDown or by the test.
class EffectSlots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dressuptest::StartDevice("EffectSlots", &s_window);
        s_dir = new testsupport::TempDir;
        std::vector<slotkit::EffectDescription> effects;
        for (const char* name : kSlotEffects) {
            slotkit::EffectDescription effect;
            effect.name = name;
            slotkit::NodeDescription node;
            // Six hundred emitting frames are far more than any test here runs through Frame, so
            // an effect does not run out by itself. When a count drops to 0, something stopped it.
            node.emitFrames = 600;
            node.particleFrames = 20;
            effect.nodes = {node};
            effects.push_back(effect);
        }
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(s_dir->path(), effects));
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        dressuptest::StopDevice();
        Zodiv::TerminateEngine();
    }

    void SetUp() override {
        SetOptionBloodColor(0);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
        for (int32_t i = 0; i < 4; ++i) {
            // The handle is advanced i places from $player1, so one name reaches all four party
            // variables. Their values are saved, then the party is cut to one member, 0 in the
            // first place and -1 in the others, before InitParty reads them.
            VariableHandle player("$player1");
            player.Advance(i);
            m_savedParty[i] = player.Get();
            player.Set(i == 0 ? 0 : -1);
        }
        CGameControl::InitParty();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        vor::zodiv::CTraceCtrl::Init(8);
        ASSERT_EQ(m_packages.Resize(4), Zodiv::PE_NOERR);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        // RegisterCat is given a raw pointer into this image, so the image is a member and not a
        // local: it is still there when TearDown releases the packages.
        m_image = WriteActorPackage(MakeSampleRiggedHeroine(), false);
        CCatAsset* slot = m_packages.AcquireAsset("figure");
        ASSERT_EQ(CatContainer::Open(m_image.data(), m_image.size(), "figure"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::RegisterCat(slot, m_image.data(), "figure"), Zodiv::PE_NOERR);
        ASSERT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        m_figure = m_packages.FindAsset("figure");
        ASSERT_GE(m_figure, 0);
    }
    // The task tree goes first, because its actors and effects use the packages, the trails and
    // the effect manager that follow. The live count comes after the manager is destroyed. The
    // party variables are written back before InitParty, so that the party is rebuilt from them.
    void TearDown() override {
        delete m_root;
        m_packages.ReleaseAll();
        vor::zodiv::CTraceCtrl::Term();
        CBisManager::Destroy();
        EXPECT_EQ(slotkit::testing::LiveInstanceCount(), 0);
        m_hud.Set(m_savedHud);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle player("$player1");
            player.Advance(i);
            player.Set(m_savedParty[i]);
        }
        CGameControl::InitParty();
    }

    // The figure as the controlled heroine (kind 1) or an enemy, shown and
    // in pad control.
    TAcrCoreChara* Make(bool heroine, const std::string& actions = "") {
        // The counter gives each figure its own asset name, so one test can make several from the
        // same package. An enemy's actor is named after its asset, while the heroine takes the
        // name of party member 0, which makes her the figure that the party refers to.
        const std::string assetName = "slot_" + std::to_string(m_count++);
        CAcrAsset* asset = m_manager->EntryAssetFromPackage(CHash(assetName.c_str()), &m_packages, m_figure, 3);
        EXPECT_NE(asset, nullptr);
        if (asset == nullptr) return nullptr;
        std::string error;
        // The compiled data is kept in a vector of vectors, because the asset is given a pointer
        // into it. When the outer vector grows it moves the inner ones, and a moved vector keeps
        // its buffer, so pointers handed out for earlier figures still hold.
        EXPECT_TRUE(CompileActionData("chunk Param\nrecord Param\nrow 0 40 170 1 1\n" + actions, &m_data.emplace_back(),
                                      &error))
            << error;
        EXPECT_TRUE(asset->SetActionData(m_data.back().data(), static_cast<int32_t>(m_data.back().size())));
        const std::string actorName =
            heroine ? CCharaRef(CGameControl::GetPartyCharaId(0)).GetActorName() : assetName;
        const CHash actor(actorName.c_str()), assetHash(assetName.c_str());
        CActorEntryParam param;
        param.m_actorName = &actor;
        param.m_assetName = &assetHash;
        param.m_typeCode = heroine ? ENTITY_PLAYER : ENTITY_ENEMY;
        param.m_typeFromData = 0;
        TActor* made = m_manager->EntryActorParam(param);
        EXPECT_NE(made, nullptr);
        if (made == nullptr) return nullptr;
        auto* chara = static_cast<TAcrCoreChara*>(made->GetEntity());
        if (heroine) {
            // Ties her state to the party's own status record, so a test that changes the record
            // through CGameControl changes her as well. Tests that do so save and restore it.
            chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
            chara->GetState()->SetSwitchedOut(false);
        }
        const CHash show("ATN_SHOW");
        EXPECT_TRUE(made->SendAction(&show, false, false, 1.0f, true));
        chara->SetControlPhase(CONTROL_PAD);
        made->SetPosition(0.0f, 0.0f, 50.0f);
        made->UpdateTransform();
        return chara;
    }
    // The task tree runs before the effects, so a look started by a task in this frame is already
    // stepped and drawn in it. Tasks that were marked finished are also taken out of the tree
    // during this run.
    void Frame(int32_t count = 1) {
        for (int32_t i = 0; i < count; ++i) {
            m_root->RunRoot(1.0f / 60.0f);
            CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
            CBisManager::Update(1.0f / 60.0f);
            CBisManager::Draw(nullptr);
        }
    }
    // The live instances of that effect.
    static int32_t CountLive(const char* name) {
        int32_t count = 0;
        for (int64_t id = 1; id < 2048; ++id) {
            const CBisInstance* instance = CBisManager::GetInstance()->FindInstance(id);
            if (instance != nullptr && instance->m_state == 1 && instance->m_kit.stopAge < 0.0f &&
                instance->m_kit.description != nullptr && instance->m_kit.description->name == name)
                ++count;
        }
        return count;
    }
    // Compares addresses and does not look into the task, so it can be asked about one that the
    // tree has already deleted.
    static bool IsChild(const TAcrAcnEffect* effect, const vor::Task* task) {
        for (vor::Task* child = effect->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
            if (child == task) return true;
        return false;
    }

    static inline Zodiv::PRendering::PRenderWindowDescription s_window;
    static inline testsupport::TempDir* s_dir = nullptr;
    // Made with the fixture object and deleted in TearDown, which takes the manager and the actors
    // under it along. It should not be deleted by a test.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    CCatAssetManager m_packages;
    std::vector<uint8_t> m_image;
    std::vector<std::vector<uint8_t>> m_data;
    int32_t m_figure = -1;
    int32_t m_count = 0;
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
    int32_t m_savedParty[4] = {};
};

// How a slot's end acts: the task released (state 3, slot empty), or asked
// to finish (the task stays in its slot).
enum class SlotEnd { RELEASE, FINISH };

// Start and end go through the component and not through the task, so a row checks what the slot
// does with the task as well as the look itself.
struct SlotCase {
    const char* m_label;
    int32_t m_slot;
    const char* m_class;
    std::function<void(TAcrAcnEffect*)> m_start;
    std::function<void(TAcrAcnEffect*)> m_end;
    SlotEnd m_endKind;
    bool m_startAgainKeepsTask;  // a second start retriggers the live task
};

TEST_F(EffectSlots, EachLookLivesInItsSlotAndEndsAsItsSlotSays) {
    // Berserk and transformation share one slot, which works because each row ends before the next
    // begins. Rows of the finishing kind leave their task in the slot after the table is done, and
    // the checks after the loop make use of that.
    const std::vector<SlotCase> cases = {
        {"angry", ONE_EFFECT_ANGRY, "TAngryEffect", [](TAcrAcnEffect* e) { e->StartAngry(); },
         [](TAcrAcnEffect* e) { e->EndAngry(); }, SlotEnd::RELEASE, false},
        {"berserk", ONE_EFFECT_BERSERK, "TNormalBerserkEffect", [](TAcrAcnEffect* e) { e->StartBerserk(); },
         [](TAcrAcnEffect* e) { e->EndBerserk(); }, SlotEnd::RELEASE, false},
        {"transformation", ONE_EFFECT_BERSERK, "TTransformEffect", [](TAcrAcnEffect* e) { e->StartTransform(); },
         [](TAcrAcnEffect* e) { e->FinishTransform(); }, SlotEnd::RELEASE, false},
        {"hand light", ONE_EFFECT_COOL_HAND, "TCoolHandEffect", [](TAcrAcnEffect* e) { e->StartCoolHand(); },
         [](TAcrAcnEffect* e) { e->EndCoolHand(); }, SlotEnd::RELEASE, true},
        {"recovery", ONE_EFFECT_RECOVERY, "TRecoveryEffect", [](TAcrAcnEffect* e) { e->StartRecovery(); },
         [](TAcrAcnEffect* e) { e->EndRecovery(); }, SlotEnd::FINISH, true},
        {"brake", ONE_EFFECT_BRAKE, "TBrakeEffect", [](TAcrAcnEffect* e) { e->StartBrake(); },
         [](TAcrAcnEffect* e) { e->EndBrake(); }, SlotEnd::FINISH, true},
        {"impurity", ONE_EFFECT_IMPURITY, "TImpurityEffect", [](TAcrAcnEffect* e) { e->StartImpurity(); },
         [](TAcrAcnEffect* e) { e->EndImpurity(); }, SlotEnd::FINISH, true},
        {"ring", ONE_EFFECT_RING, "TRingEffect", [](TAcrAcnEffect* e) { e->StartRing(); },
         [](TAcrAcnEffect* e) { e->EndRing(); }, SlotEnd::FINISH, true},
        {"severed blood", ONE_EFFECT_DEVIDE_BLOOD, "TDevideBloodEffect", [](TAcrAcnEffect* e) { e->StartDevideBlood(); },
         [](TAcrAcnEffect* e) { e->EndDevideBlood(); }, SlotEnd::RELEASE, false},
    };
    TAcrCoreChara* heroine = Make(true);
    ASSERT_NE(heroine, nullptr);
    TAcrAcnEffect* effect = heroine->GetEffect();
    ASSERT_NE(effect, nullptr);
    // At the final weapon level, where her state keeps the hand light lit.
    heroine->GetState()->StartTwinLead();
    for (int32_t slot = 0; slot < ONE_EFFECT_SLOTS; ++slot) {
        // An empty slot holds a shared placeholder and not nullptr, so IsLive can be called on any
        // slot without a check. Emptiness is tested by comparing with the placeholder.
        EXPECT_EQ(effect->GetSlot(slot), TAcrOneEffect::GetPlaceholder()) << "every slot starts empty";
        EXPECT_FALSE(effect->GetSlot(slot)->IsLive());
    }
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.m_label);
        c.m_start(effect);
        TAcrOneEffect* task = effect->GetSlot(c.m_slot);
        ASSERT_NE(task, TAcrOneEffect::GetPlaceholder());
        EXPECT_STREQ(task->GetClassName(), c.m_class);
        EXPECT_TRUE(task->IsLive());
        EXPECT_EQ(task->GetOwner(), heroine);
        EXPECT_TRUE(IsChild(effect, task)) << "a child of the component";
        Frame(2);
        c.m_start(effect);
        if (c.m_startAgainKeepsTask) {
            EXPECT_EQ(effect->GetSlot(c.m_slot), task) << "the live look is kept";
        } else {
            EXPECT_NE(effect->GetSlot(c.m_slot), task) << "replaced by a new one";
            // A replaced task is marked finished at once but stays in the tree until the next
            // frame, so its state can still be read here. After Frame only its address may be
            // used.
            EXPECT_EQ(task->GetState(), vor::TASK_FINISHED);
            Frame();
            EXPECT_FALSE(IsChild(effect, task)) << "the old one is gone after a frame";
            task = effect->GetSlot(c.m_slot);
        }
        c.m_end(effect);
        if (c.m_endKind == SlotEnd::RELEASE) {
            EXPECT_EQ(effect->GetSlot(c.m_slot), TAcrOneEffect::GetPlaceholder());
            EXPECT_EQ(task->GetState(), vor::TASK_FINISHED);
            Frame();
            EXPECT_FALSE(IsChild(effect, task)) << "deleted by the task tree";
        } else {
            // A finished look stays in its slot, so the next start finds the same task and
            // switches it on again. The released kind leaves the placeholder, and its next start
            // has to make a new task.
            EXPECT_EQ(effect->GetSlot(c.m_slot), task) << "finishing keeps the task in its slot";
            Frame();
        }
    }
    // The recovery's running answer follows its finish and retrigger.
    effect->StartRecovery();
    // The recovery task is still in its slot from the table, so IsRecovering cannot simply mean
    // that the slot is filled: it has to go to false at the finish and back to true at the
    // retrigger.
    EXPECT_TRUE(effect->IsRecovering());
    effect->EndRecovery();
    EXPECT_FALSE(effect->IsRecovering());
    effect->StartRecovery();
    EXPECT_TRUE(effect->IsRecovering());
    // The brake's retrigger and finish switch it on and off.
    auto* brake = static_cast<TBrakeEffect*>(effect->GetSlot(ONE_EFFECT_BRAKE));
    effect->StartBrake();
    EXPECT_TRUE(brake->IsActive());
    effect->EndBrake();
    EXPECT_FALSE(brake->IsActive());
    // The hand light answers for itself while it is live.
    effect->EndCoolHand();
    // The result tells whether the light was already on. After the end the slot is empty, so the
    // first call makes a new light and answers false; the second finds it live and answers true.
    EXPECT_FALSE(effect->StartCoolHand());
    EXPECT_TRUE(effect->StartCoolHand());
}

TEST_F(EffectSlots, DeathStartsOnceAndACoolSuccessFlashesOneFrame) {
    TAcrCoreChara* enemy = Make(false);
    ASSERT_NE(enemy, nullptr);
    TAcrAcnEffect* effect = enemy->GetEffect();
    effect->StartDeath(0);
    TAcrOneEffect* death = effect->GetSlot(ONE_EFFECT_DEATH);
    EXPECT_STREQ(death->GetClassName(), "TDeadEffect");
    // The flag outlives the effect. EndDeath empties the slot but does not clear the flag, so a
    // later StartDeath leaves the placeholder in place.
    EXPECT_EQ(effect->GetFlags() & ACN_EFFECT_DEATH_STARTED, ACN_EFFECT_DEATH_STARTED);
    effect->StartDeath(1);
    EXPECT_EQ(effect->GetSlot(ONE_EFFECT_DEATH), death) << "a second death does nothing";
    effect->EndDeath();
    EXPECT_EQ(effect->GetSlot(ONE_EFFECT_DEATH), TAcrOneEffect::GetPlaceholder());
    effect->StartDeath(0);
    EXPECT_EQ(effect->GetSlot(ONE_EFFECT_DEATH), TAcrOneEffect::GetPlaceholder()) << "not even after its end";

    effect->PlayCoolSuccess();
    vor::Task* flash = nullptr;
    // The flash is held by no slot, so the only way to reach it is through the component's
    // children, by class name. The cast takes each child to be a one-shot effect.
    for (vor::Task* child = effect->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (std::string(static_cast<TAcrOneEffect*>(child)->GetClassName()) == "TCoolSuccess") flash = child;
    ASSERT_NE(flash, nullptr);
    for (int32_t slot = 0; slot < ONE_EFFECT_SLOTS; ++slot) EXPECT_NE(effect->GetSlot(slot), flash) << "in no slot";
    Frame(2);
    EXPECT_FALSE(IsChild(effect, flash)) << "gone after its frame";
}

TEST_F(EffectSlots, TheHoldFlagPutsOutTheHandLightAndTheRing) {
    TAcrCoreChara* heroine = Make(true);
    ASSERT_NE(heroine, nullptr);
    TAcrAcnEffect* effect = heroine->GetEffect();
    effect->StartCoolHand();
    effect->StartRing();
    effect->StartRecovery();
    // The heroine's state keeps the regeneration look only while she regenerates.
    heroine->GetState()->StartRegeneration();
    Frame();
    ASSERT_TRUE(effect->GetSlot(ONE_EFFECT_COOL_HAND)->IsLive());
    ASSERT_TRUE(effect->GetSlot(ONE_EFFECT_RING)->IsLive());
    ASSERT_GT(CountLive("keyitem"), 0);
    heroine->GetState()->SetFlag(STATE_FLAG_WAITING_EVENT, true);
    ASSERT_TRUE(heroine->GetState()->IsHoldFlag());
    Frame();
    // Both looks go dark, but in different ways. The hand light's slot holds the placeholder
    // again, while the ring's task stays live in its slot and only its instance is stopped, so the
    // count of keyitem is what shows that the ring is out.
    EXPECT_FALSE(effect->GetSlot(ONE_EFFECT_COOL_HAND)->IsLive()) << "released";
    EXPECT_TRUE(effect->GetSlot(ONE_EFFECT_RING)->IsLive()) << "the ring is finished, not released";
    EXPECT_EQ(CountLive("keyitem"), 0) << "its effect stopped";
    EXPECT_TRUE(effect->IsRecovering()) << "the other looks go on";
    heroine->GetState()->SetFlag(STATE_FLAG_WAITING_EVENT, false);
}

TEST_F(EffectSlots, EmotionsSwitchTheirLooksAndTheBerserkLookFollowsAHeroineOutOfHerDriveForm) {
    TAcrCoreChara* heroine = Make(true);
    TAcrCoreChara* proxy = Make(false);
    TAcrCoreChara* enemy = Make(false);
    ASSERT_NE(heroine, nullptr);
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(enemy, nullptr);
    TAcrAcnEffect* effect = heroine->GetEffect();
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    // A copy by value, taken because the pointer leads to the party's own record, which outlasts
    // this test. The record is written back as the last step.
    const PlayerStatus savedStatus = *status;
    status->m_berserkGauge = 1.0f;
    status->m_berserkFixed = 1;  // the gauge stays full: she stays berserk

    // Anger and berserk bring their looks and take them away again.
    enemy->GetState()->SetEmotionAngry();
    // No frame runs between the change of emotion and these checks: setting an emotion starts its
    // look and ends the previous one within the call, and does not wait for an update.
    EXPECT_STREQ(enemy->GetEffect()->GetSlot(ONE_EFFECT_ANGRY)->GetClassName(), "TAngryEffect");
    enemy->GetState()->SetEmotionBerserk();
    EXPECT_FALSE(enemy->GetEffect()->GetSlot(ONE_EFFECT_ANGRY)->IsLive()) << "anger gone with its emotion";
    EXPECT_STREQ(enemy->GetEffect()->GetSlot(ONE_EFFECT_BERSERK)->GetClassName(), "TNormalBerserkEffect");
    enemy->GetState()->SetEmotionNormal();
    EXPECT_FALSE(enemy->GetEffect()->GetSlot(ONE_EFFECT_BERSERK)->IsLive());
    // Without her drive form (no proxy yet) she goes berserk in the
    // ordinary look, which the update leaves alone.
    ASSERT_TRUE(heroine->IsBerserkModeLocked());
    heroine->GetState()->SetEmotionBerserk();
    Frame(2);
    EXPECT_STREQ(effect->GetSlot(ONE_EFFECT_BERSERK)->GetClassName(), "TNormalBerserkEffect");
    // The look is ended by hand while she is still berserk. As long as the mode is locked the
    // update does not put it back; the same step after the drive form, further down, has the
    // opposite result.
    effect->EndBerserk();
    Frame();
    EXPECT_FALSE(effect->GetSlot(ONE_EFFECT_BERSERK)->IsLive()) << "locked: not followed";
    heroine->GetState()->SetEmotionNormal();
    Frame();

    // With her drive form and its skill (99 for kind 1) going berserk
    // transforms her, in the transformation's look.
    int32_t& learned = GetItemData()->m_skillLearned[99];
    const int32_t saved = learned;
    learned = -1;
    // The mode is unlocked only when both are there, the proxy and the skill, so the skill is set
    // first and the check directly after this line covers the two together.
    heroine->AttachProxy(proxy->GetActor());
    ASSERT_FALSE(heroine->IsBerserkModeLocked());
    heroine->GetState()->SetEmotionBerserk();
    Frame();
    ASSERT_TRUE(heroine->GetState()->IsEmotionBerserk());
    ASSERT_TRUE(heroine->IsProxyActive());
    EXPECT_STREQ(effect->GetSlot(ONE_EFFECT_BERSERK)->GetClassName(), "TTransformEffect");
    // Still berserk out of her drive form, she gets the ordinary look back.
    heroine->DisableProxyMode();
    // Takes the look away while the emotion stays, so whatever is in the slot after the frame was
    // put there by the update. It chooses the ordinary look because the proxy is no longer active.
    effect->EndBerserk();
    Frame();
    EXPECT_STREQ(effect->GetSlot(ONE_EFFECT_BERSERK)->GetClassName(), "TNormalBerserkEffect");
    Frame();
    EXPECT_GT(CountLive("pl_bousou_drive"), 0);
    // Calm again: the look goes, ending with the transformation's flash.
    heroine->GetState()->SetEmotionNormal();
    EXPECT_FALSE(effect->GetSlot(ONE_EFFECT_BERSERK)->IsLive());
    Frame();
    EXPECT_FALSE(effect->GetSlot(ONE_EFFECT_BERSERK)->IsLive()) << "and the update does not bring it back";
    heroine->GetState()->SetEmotionBerserk();
    ASSERT_STREQ(effect->GetSlot(ONE_EFFECT_BERSERK)->GetClassName(), "TTransformEffect");
    heroine->GetState()->SetEmotionNormal();
    // Counted before a frame runs, so the flash comes from the change of emotion itself. It is an
    // instance of its own and remains although the slot is already empty.
    EXPECT_EQ(CountLive("pl_ddbouga_end"), 1) << "the transformation's last flash";
    // The proxy mode is ended before the proxy is detached, and the learned value and the status
    // are restored after that, so she is not left in a form whose conditions are gone.
    heroine->DisableProxyMode();
    heroine->DetachProxy();
    learned = saved;
    *status = savedStatus;
}

TEST_F(EffectSlots, EachChargeLevelShowsItsOwnGlowAtTheHand) {
    // Under its AI no pad decides the charge: it shows what it is asked.
    TAcrCoreChara* holder = Make(false);
    ASSERT_NE(holder, nullptr);
    holder->SetControlPhase(CONTROL_AI);
    TAcrAcnEffect* effect = holder->GetEffect();
    EXPECT_FALSE(effect->IsCharging());
    EXPECT_EQ(effect->GetCharge(1), nullptr);
    const char* const* glows = kChargeGlows;
    for (int32_t level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        // The levels follow one another without a stop in between. Each start has to end the
        // previous glow by itself and at once, because the counts are read before the next frame:
        // at level 2 the third glow gives 1 and the other four give 0.
        EXPECT_TRUE(effect->StartCharge(level));
        TChargeEffect* charge = effect->GetCharge(1);
        ASSERT_NE(charge, nullptr);
        EXPECT_EQ(charge->GetId(), 1);
        EXPECT_TRUE(effect->IsCharging());
        for (int32_t other = 0; other < 5; ++other) EXPECT_EQ(effect->IsChargeKind(other), other == level) << other;
        for (int32_t other = 0; other < 5; ++other)
            EXPECT_EQ(CountLive(glows[other]), other == level ? 1 : 0) << glows[other];
        EXPECT_FALSE(effect->IsCharging2()) << "the second charge is its own";
        Frame();
    }
    // A new level bursts each time; the same level again does not.
    const int32_t bursts = CountLive("hinata_boomerang_charge_f");
    EXPECT_GE(bursts, 1);
    EXPECT_TRUE(effect->StartCharge(4));
    EXPECT_EQ(CountLive("hinata_boomerang_charge_f"), bursts);

    // The second charge has its own task and its own level: it shows 3 while the first still shows
    // 4. Stopping the first below must leave it running.
    EXPECT_TRUE(effect->StartCharge2(3));
    EXPECT_TRUE(effect->IsChargeKind2(3));
    EXPECT_NE(effect->GetCharge(2), effect->GetCharge(1));
    EXPECT_TRUE(effect->IsChargeKind(4));

    // Kept for comparison by address. StopCharge answers as not charging straight away, but the
    // task itself stays until a later frame, and a start in that gap must not take the dying task
    // over.
    TChargeEffect* first = effect->GetCharge(1);
    effect->StopCharge();
    EXPECT_FALSE(effect->IsCharging());
    EXPECT_FALSE(effect->IsChargeKind(4));
    EXPECT_TRUE(effect->IsCharging2());
    EXPECT_EQ(CountLive("hinata_boomerang_charge_s"), 0);
    // Started again before the stopped task went: a new task takes over.
    EXPECT_TRUE(effect->StartCharge(0));
    EXPECT_NE(effect->GetCharge(1), first);
    Frame(2);
    EXPECT_FALSE(IsChild(effect, first)) << "the stopped charge ended itself";
    EXPECT_TRUE(effect->IsChargeKind(0));
    effect->StopCharge();
    effect->StopCharge2();
    Frame(2);
    // After both stops and two frames the pointers are null again, as they were before the first
    // start, so GetCharge has to be checked before it is used.
    EXPECT_EQ(effect->GetCharge(1), nullptr);
    EXPECT_EQ(effect->GetCharge(2), nullptr);
    EXPECT_FALSE(effect->IsCharging2());
}

TEST_F(EffectSlots, HoldingTheSubButtonShowsTheGlowOfEachLevelAndTheReleaseShowsItsPhase) {
    int32_t* learned = GetItemData()->m_skillLearned;
    // Saved because the item data is shared. Both entries are set to -1 so that the hold can climb
    // past level 2, and are restored after the second pass.
    const int32_t saved[2] = {learned[24], learned[25]};
    learned[24] = learned[25] = -1;  // levels 3 and 4 can be reached
    for (const bool mirage : {false, true}) {
        SCOPED_TRACE(mirage ? "mirage" : "heroine");
        TAcrCoreChara* heroine = Make(true);
        ASSERT_NE(heroine, nullptr);
        // The second pass repeats the same hold with the mirage strategy. The pad and the charge
        // task run as before, but no glow is expected at any level, so the strategy decides
        // whether the charge is shown.
        if (mirage) heroine->SetStrategy(new TAcrStrategyMirage(heroine->GetActor()));
        Frame();  // one sixtieth of a second a frame
        auto* ctrl = dynamic_cast<TActorCtrlPlayer*>(heroine->GetCtrl());
        ASSERT_NE(ctrl, nullptr);
        ASSERT_NE(ctrl->GetPadCtrl(), nullptr);
        TBoomHold* hold = ctrl->GetPadCtrl()->GetChargeTask();
        TAcrAcnEffect* effect = heroine->GetEffect();
        ctrl->GetPadCtrl()->GetPad()->SetCommandBit(18, true);  // the sub button held alone
        const struct {
            int32_t m_frames;  // held so long
            int32_t m_level;
        } steps[] = {{29, CHARGE_NONE}, {30, 0}, {100, 1}, {200, 2}, {300, 3}, {400, 4}};
        // Counts over all the steps and is not reset, so the frame numbers are totals: 29 updates,
        // then 1 more to reach 30, then 70 more to reach 100. The pair 29 and 30 pins the first
        // threshold to the exact frame.
        int32_t held = 0;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.m_frames);
            while (held < step.m_frames) {
                // The task is driven directly and not through Frame, so one call is one counted
                // update and nothing else can advance the hold.
                hold->Update();
                ++held;
            }
            for (int32_t level = 0; level < 5; ++level) {
                const bool shown = !mirage && level == step.m_level;
                EXPECT_EQ(effect->IsChargeKind(level), shown) << level;
                EXPECT_EQ(CountLive(kChargeGlows[level]), shown ? 1 : 0) << level;
            }
        }
        // Let go at level 4: the release runs in phase 4, shown by the
        // second charge; the first goes with the level.
        ctrl->GetPadCtrl()->GetPad()->SetCommandBit(18, false);
        ctrl->InterruptCharge();
        ctrl->ClearChargeLevel();
        hold->Update();
        EXPECT_FALSE(effect->IsCharging());
        EXPECT_EQ(effect->IsChargeKind2(4), !mirage);
        // The limit of 40 is there so that a release that does not end fails at the next check and
        // does not hang the test.
        for (int32_t step = 0; step < 40 && hold->IsReleasing(); ++step) ctrl->InterruptCharge();
        EXPECT_FALSE(hold->IsReleasing());
        EXPECT_FALSE(effect->IsCharging2()) << "the second goes when the release ends";
        // Lets the stopped charges leave, so the second pass starts with no glow from the first.
        Frame(2);
        for (const char* glow : kChargeGlows) EXPECT_EQ(CountLive(glow), 0) << glow;
    }
    learned[24] = saved[0];
    learned[25] = saved[1];
}

TEST_F(EffectSlots, AReloadBleedsAtTheBonesItsTableEntryNames) {
    // Sets up the pool that the reload effects are taken from, and TermScreenEffects at the end
    // takes it down again. The device is already there from the suite's set-up.
    InitScreenEffects(1024.0f, 576.0f, 1.0f);
    TAcrCoreChara* holder = Make(false);
    ASSERT_NE(holder, nullptr);
    TAcrAcnEffect* effect = holder->GetEffect();
    const CAtMesh* mesh = holder->GetModel()->GetMesh();
    ASSERT_NE(mesh, nullptr);
    struct Case {
        int32_t m_table, m_kind, m_variant;
        // The bones in the order in which their effects are taken. An empty list means that the
        // combination has no entry and must start nothing: here kind 0, kind 6 and variant 2.
        std::vector<std::string> m_bones;
    };
    const Case cases[] = {
        {0, 1, 0, {"hand_R"}},           {0, 2, 0, {"hand_R", "hand_L"}}, {0, 4, 1, {"elbow_L"}},
        {1, 1, 1, {"hand_L"}},           {7, 5, 1, {"hand_R", "hand_L"}}, {0, 0, 0, {}},
        {0, 6, 0, {}},                   {0, 1, 2, {}},
    };
    // Runs on over all the cases. No frame passes between them, so no reload effect ends and frees
    // its place: the cases take 1, 2, 1, 1 and 2, which is 7 of the pool.
    int32_t used = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_table) + " " + std::to_string(c.m_kind) + " " + std::to_string(c.m_variant));
        effect->PlayReloadEffect(c.m_table, c.m_kind, c.m_variant, 1.5f);
        // The reloads take the first free of their twelve, in order.
        for (const std::string& bone : c.m_bones) {
            ASSERT_LT(used, vor::zodiv::RELOAD_EFFECTS);
            const vor::zodiv::CSfxReload& reload = vor::zodiv::GetReloadEffect(used++);
            EXPECT_TRUE(reload.IsActive());
            EXPECT_EQ(reload.GetModel(), mesh);
            EXPECT_EQ(bone, reload.GetBoneName());
        }
        // The next place must still be unused, which shows that a case started no more than its
        // bones. The limit keeps the index inside the pool.
        if (used < vor::zodiv::RELOAD_EFFECTS) {
            EXPECT_FALSE(vor::zodiv::GetReloadEffect(used).IsActive()) << "no more";
        }
    }
    TermScreenEffects();
}

TEST_F(EffectSlots, TheBarrierLineWaitsForAHitAndTheFirstHitOutsidePracticeEarnsAConsumable) {
    TAcrCoreChara* heroine = Make(true);
    ASSERT_NE(heroine, nullptr);
    TAcrAcnEffect* effect = heroine->GetEffect();
    // "kekkai" is remembered, not started by its line: without the action
    // of a hit there is no barrier.
    CAcnLineEffect barrier(nullptr, "keyitem", EFFECT_LINE_ENDS_EFFECT | (1u << 5));
    EXPECT_FALSE(effect->StartLineEffectGated(&barrier));
    EXPECT_EQ(effect->GetBarrierLine(), &barrier);
    Frame(2);
    EXPECT_EQ(effect->GetFlags() & ACN_EFFECT_BARRIER_RUNNING, 0);
    EXPECT_EQ(CountLive("keyitem"), 0);

    // The game's control data holds the practice mode.
    std::unique_ptr<CGameControl> control;
    // Created only if there is none yet, and owned by the test, so it goes at the end. The
    // practice mode is read after it, since the mode is kept in that data.
    if (CGameControl::GetData() == nullptr) control = std::make_unique<CGameControl>();
    const bool practice = CGameControl::IsPracticeMode();
    const int32_t stock = GetItemStock(7);
    CGameControl::SetPracticeMode(true);
    effect->OnActionHit();
    EXPECT_EQ(GetItemStock(7), stock) << "nothing earned in practice";
    effect->ResetActionHit();
    EXPECT_EQ(effect->GetBarrierLine(), nullptr) << "the end of an effect line forgets the barrier";
    CGameControl::SetPracticeMode(false);
    effect->OnActionHit();
    // A full stock cannot grow, so the expected value is limited by the maximum: with 3 of 9 a hit
    // gives 4, with 9 of 9 it stays 9.
    EXPECT_EQ(GetItemStock(7), std::min(stock + 1, GetItemStockMax(7)));
    CGameControl::SetPracticeMode(practice);
    // Uses up what the hit earned, so the shared stock ends where it began. If it was already full
    // the loop does not run.
    for (int32_t n = GetItemStock(7); n > stock; --n) UseItemStock(7);
}

}  // namespace
