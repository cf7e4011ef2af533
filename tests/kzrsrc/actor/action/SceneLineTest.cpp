// Lines that act on what surrounds the actor, run on characters: the sample
// data's one action per line and per condition, footsteps by the ground's
// touch material, effects laid on the ground and burning otherwise in the
// wind, part display conditions, shakes, game speed, item drops, and the
// conditions that read the spawn record and the pitch to the target.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "CameraEffects.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "Field.h"
#include "FieldLinks.h"
#include "FieldManager.h"
#include "FieldParam.h"
#include "GameControl.h"
#include "GameSpeedRequest.h"
#include "GroupChara.h"
#include "../HitArena.h"
#include "ItemCtrl.h"
#include "SceneLines.h"
#include "Scene/ZodivCamera.h"
#include "SoundLines.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrEnemyState.h"
#include "../collision/CollisionTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

// The rows of one action run on a character from frame to frame.
struct SceneLineRun {
    // Points into the kind's loaded data and is not a copy, so several runs of one action share
    // the record and the kind must outlive the run.
    AcnActionRecord* m_record = nullptr;
    AcnRunContext m_context{};

    // A constructor cannot use ASSERT macros, which return from the function, so a missing action
    // is only reported here. The other methods dereference the record and need it to have been
    // found.
    SceneLineRun(const HitArenaKind& kind, const char* action, TAcrEntity* entity, float endFrame) {
        EXPECT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash(action), &m_record)) << action;
        m_context.Clear();
        m_context.m_action = m_record;
        m_context.m_entity = entity;
        // The end frame is written to the shared record, so the latest run of an action sets it
        // for earlier runs too. The part loss line measures its 0.95 against it.
        if (m_record != nullptr) m_record->SetEndFrame(endFrame);
    }
    // Takes the first line of the action, which suits the one-row actions built in these tests.
    // The list must not be empty.
    const CAcnLine* Line() const { return m_record->m_lists[ACN_LIST_ALL][0]; }
    void Begin() {
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_BEGIN]) line->OnBegin(m_record, &m_context);
    }
    // Jumps straight to a frame and runs the frame lines once for the whole step. A line fires
    // when its mark lies within the step: with a mark at 2, To(1) covers 0 to 1 and does nothing,
    // and To(3) then covers 1 to 3 and fires. Begin and end lines are not run here.
    void To(float frame) {
        // The old frame has to be saved before the next line overwrites it. One value serves both
        // the frame and the total, since To keeps the two equal.
        m_context.m_prevFrame = m_context.m_prevTotal = m_context.m_frame;
        m_context.m_frame = m_context.m_total = frame;
        for (CAcnLine* line : m_record->m_lists[ACN_LIST_FRAME]) line->OnFrame(m_record, &m_context);
    }
};

// Builds the source text of a kind: a parameter part followed by an action chunk holding the given
// records. Tests thus write only the rows they are about, and choose the kind id where it matters.
std::string SceneKind(int32_t kindId, const std::string& actions) {
    return HitArenaParam(40, 170, 2, kindId) + "chunk Action\n" + actions;
}

TEST(SceneLines, TheSampleDataHasOneActionForEachLineAndCondition) {
    struct Sample {
        const char* m_action;
        // A reference is enough, because type_info objects live until the program ends.
        const std::type_info& m_class;
    };
    const Sample lines[] = {
        {"fx_effect", typeid(CAcnLineEffect)},         {"fx_before_transform", typeid(CAcnLineBefTransformEffect)},
        {"fx_after_transform", typeid(CAcnLineAftTransformEffect)}, {"fx_on_ground", typeid(CAcnLineEffect)},
        {"fx_dead_fire", typeid(CAcnLineEffect)},      {"fx_blood", typeid(CAcnLineBlood)},
        {"fx_prop", typeid(CAcnLineModel)},            {"fx_trail", typeid(CAcnLineTrace)},
        {"fx_splash", typeid(CAcnLineProgramEffect)},  {"se_swish", typeid(CAcnLineSE)},
        {"se_loop", typeid(CAcnLineSE)},               {"voice_call", typeid(CAcnLineVoice)},
        {"footstep", typeid(CAcnLineFootSteps)},       {"parts_helmet", typeid(CAcnLinePartsDisp)},
        {"parts_conditional", typeid(CAcnLineConditionalPartDisplay)},
        {"model_display", typeid(CAcnLineModelDisplay)}, {"parts_loss", typeid(CAcnLineLoss)},
        {"shake", typeid(CAcnLineScreenShake)},        {"zoom", typeid(CAcnLineCameraZoom)},
        {"slow", typeid(CAcnLineGameSpeedScale)},      {"summon", typeid(CAcnLineSummons)},
        {"item", typeid(CAcnLineItem)},
    };
    // Declared before the manager that loads from it, so the buffer is still there for as long as
    // the manager is.
    const std::vector<uint8_t> bytes = CompileSampleActionData("seen_and_heard");
    ASSERT_FALSE(bytes.empty());
    CAcnManager data;
    ASSERT_TRUE(data.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    for (const Sample& sample : lines) {
        SCOPED_TRACE(sample.m_action);
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(data.FindAction(vor::CalcNameHash(sample.m_action), &record));
        bool found = false;
        // typeid compares the exact dynamic type, so a line of a derived class would not count.
        // The whole list is searched, because a sample action may hold other rows beside the one
        // it is named for.
        for (const CAcnLine* line : record->m_lists[ACN_LIST_ALL]) found |= typeid(*line) == sample.m_class;
        EXPECT_TRUE(found);
    }
    // One action per condition: its only line is a condition or an end
    // condition of the creator tables.
    const std::vector<uint8_t> terms = CompileSampleActionData("conditions");
    ASSERT_FALSE(terms.empty());
    CAcnManager conditions;
    ASSERT_TRUE(conditions.Load(terms.data(), static_cast<int32_t>(terms.size())));
    std::set<std::string> names;
    for (int32_t i = 0; i < conditions.GetActionCount(); ++i) {
        const AcnActionRecord* record = conditions.GetAction(i);
        ASSERT_FALSE(record->m_lists[ACN_LIST_ALL].empty());
        const CAcnLine* line = record->m_lists[ACN_LIST_ALL][0];
        // Unlike the exact comparison above, dynamic_cast also accepts derived classes, which is
        // what is wanted here: each condition has a class of its own beneath one of these two
        // bases.
        ASSERT_TRUE(dynamic_cast<const CAcnLineTerm*>(line) != nullptr || dynamic_cast<const CAcnLineEnd*>(line) != nullptr);
        // A set keeps each name once, so a shared name makes it smaller than the number of
        // actions.
        names.insert(line->GetClassName());
    }
    // The 39 actions give 38 names: two conditions answer with the same name and merge into one
    // entry, and the end condition adds its own.
    EXPECT_EQ(conditions.GetActionCount(), 39) << "38 conditions and one end condition";
    EXPECT_EQ(names.size(), 38u) << "two conditions keep the base's class name";
}

// --- camera, speed, items -------------------------------------------------------

class SceneLineActors : public ::testing::Test {
protected:
    // These settings belong to the process and not to the arena, so they would leak into the next
    // test. The camera tests also register a camera that is local to the test body, and that
    // pointer must not stay behind.
    void TearDown() override {
        SetGameSpeedChanger(nullptr);
        CancelCameraEffects();
        SetCameraEffectsCamera(nullptr);
        DisallowCameraZoom();
        CGameControl::SetPracticeMode(false);
    }
    TAcrCoreChara* Place(const HitArenaKind& kind, float x = 0.0f, float z = 0.0f) {
        return m_arena.Place(kind, 2, x, 0.0f, z);
    }
    HitArena m_arena{true};
};

// The row gives a mark at frame 2, a length of 30 frames and an amplitude of 8. The test reads the
// stored shake back and never runs the camera itself.
TEST_F(SceneLineActors, AShakeLineShakesTheCameraAtItsMarkWhileTheCameraAllowsIt) {
    HitArenaKind kind("shake_kind", SceneKind(9, "record shake\nrow screenshake 2 30 8\n"));
    TAcrCoreChara* chara = Place(kind);
    Zodiv::PCameraPerspective camera;
    SetCameraEffectsCamera(&camera);
    AllowCameraZoom();
    SetScreenShakeAmplitude(0.0f, 0.0f);
    // Starting from -1 shows that GetScreenShake really wrote the values, since a cleared shake
    // reads 0.
    float frames = -1.0f, amplitude = -1.0f;
    SceneLineRun run(kind, "shake", chara, 20.0f);
    run.To(1.0f);
    GetScreenShake(&frames, &amplitude);
    EXPECT_EQ(frames, 0.0f) << "before the mark";
    run.To(3.0f);
    GetScreenShake(&frames, &amplitude);
    EXPECT_EQ(frames, 30.0f);
    EXPECT_EQ(amplitude, 8.0f);
    // While the camera refuses shakes nothing is stored.
    SetScreenShakeAmplitude(0.0f, 0.0f);
    // The permission named for the zoom also governs shakes, so taking it back is what makes the
    // second run store nothing.
    DisallowCameraZoom();
    // The first run has already passed its mark and would not fire again. A new run starts from
    // frame 0, so its step to 3 crosses the mark once more.
    SceneLineRun again(kind, "shake", chara, 20.0f);
    again.To(3.0f);
    GetScreenShake(&frames, &amplitude);
    EXPECT_EQ(frames, 0.0f);
}

TEST_F(SceneLineActors, AZoomLineZoomsOnTheActorAtItsMarkButNeverForAPartner) {
    // Mark 2; in 6, hold 30 and out 20 frames; distance 200; height only when
    // cell 5 names one; roll 0.05, field of view 1.2, slow speed 0.25.
    HitArenaKind kind("zoom_kind", SceneKind(9, "record zoom\nrow camerazoom 2 6 30 20 200 - 0.05 1.2 0.25\n"
                                                "record high\nrow camerazoom 2 6 30 20 200 -90 0.05 1.2 0.25\n"));
    TAcrCoreChara* enemy = Place(kind);
    SceneLineRun run(kind, "zoom", enemy, 60.0f);
    const auto* line = dynamic_cast<const CAcnLineCameraZoom*>(run.Line());
    ASSERT_NE(line, nullptr);
    CameraZoomRequest request(-1.0f);
    // The request is examined on its own before any camera is involved. The row counts in frames
    // and the request in seconds at 60 frames each: 6 becomes 0.1, 30 becomes 0.5 and 20 becomes a
    // third.
    line->MakeRequest(&request);
    EXPECT_FLOAT_EQ(request.m_holdTime, 0.5f);
    EXPECT_FLOAT_EQ(request.m_inTime, 0.1f);
    EXPECT_FLOAT_EQ(request.m_outTime, 20.0f / 60.0f);
    EXPECT_FLOAT_EQ(request.m_slowTime, 0.5f) << "the slow motion lasts the hold";
    EXPECT_FLOAT_EQ(request.m_slowSpeed, 0.25f);
    EXPECT_FLOAT_EQ(request.m_distance, 200.0f);
    EXPECT_FLOAT_EQ(request.m_roll, 0.05f);
    EXPECT_FLOAT_EQ(request.m_fieldOfView, 1.2f);
    // With "-" in cell 5 the height reads -110 and the flags lack ZOOM_USE_HEIGHT. The "high" row
    // below sets both the height and the flag.
    EXPECT_FLOAT_EQ(request.m_height, -110.0f);
    EXPECT_EQ(request.m_flags, CameraZoomRequest::ZOOM_OPTIONAL);
    SceneLineRun high(kind, "high", enemy, 60.0f);
    // The same request is filled a second time, so this also shows that MakeRequest overwrites the
    // height and flags of an earlier call.
    static_cast<const CAcnLineCameraZoom*>(high.Line())->MakeRequest(&request);
    EXPECT_FLOAT_EQ(request.m_height, -90.0f);
    EXPECT_EQ(request.m_flags, CameraZoomRequest::ZOOM_OPTIONAL | CameraZoomRequest::ZOOM_USE_HEIGHT);

    Zodiv::PCameraPerspective camera;
    SetCameraEffectsCamera(&camera);
    AllowCameraZoom();
    run.To(1.0f);
    EXPECT_FALSE(IsCameraZoomActive()) << "before the mark";
    run.To(3.0f);
    EXPECT_TRUE(IsCameraZoomActive());
    // The zoom has to be stopped here, or the last check would still find the enemy's zoom running
    // and could not tell whether the partner started one.
    CancelCameraEffects();

    // A heroine beside the controlled one is a partner: no zoom for her.
    TAcrCoreChara* partner = m_arena.Place(kind, 1, 300.0f, 0.0f, 0.0f, 0.0f, false, "zoom_partner");
    partner->BindPlayerStatus(CGameControl::GetPartyStatus(1));
    // These two assertions secure the premise. If the character were not a player's partner, a
    // missing zoom at the end would prove nothing about the rule. The camera still allows zooms
    // and the action is the one that worked for the enemy.
    ASSERT_TRUE(partner->IsPlayer());
    ASSERT_TRUE(CGroupChara(partner).IsPartner());
    SceneLineRun partnerRun(kind, "zoom", partner, 60.0f);
    partnerRun.To(1.0f);
    partnerRun.To(3.0f);
    EXPECT_FALSE(IsCameraZoomActive());
}

TEST_F(SceneLineActors, AGameSpeedLineAsksForItsSpeedForItsTimeAsAnOptionalChange) {
    // Half speed from frame 2 to 62: one second.
    HitArenaKind kind("speed_kind", SceneKind(9, "record slow\nrow gamespeed 2 62 0.5\n"));
    TAcrCoreChara* chara = Place(kind);
    // Static, so that the lambda can reach it without a capture. It therefore outlives the test
    // and has to be cleared before use.
    static std::vector<std::array<float, 3>> asked;
    asked.clear();
    SetGameSpeedChanger([](float speed, float seconds, bool optional) {
        // The optional flag is stored as 1 or 0 to fit into the same float array as the speed and
        // the time.
        asked.push_back({speed, seconds, optional ? 1.0f : 0.0f});
        return true;
    });
    SceneLineRun run(kind, "slow", chara, 90.0f);
    run.To(1.0f);
    EXPECT_TRUE(asked.empty());
    run.To(2.5f);
    // Frame 30 still lies between the row's start and end, so a line that asked on every frame of
    // its span would show up here as a second entry.
    run.To(30.0f);
    ASSERT_EQ(asked.size(), 1u) << "once, at the mark";
    EXPECT_FLOAT_EQ(asked[0][0], 0.5f);
    // The time comes from the span of the row: 62 minus 2 is 60 frames, which is one second.
    EXPECT_FLOAT_EQ(asked[0][1], 1.0f);
    EXPECT_EQ(asked[0][2], 1.0f);
    SetGameSpeedChanger(nullptr);
    EXPECT_FALSE(RequestGameSpeedChange(0.5f, 1.0f, true)) << "nothing carries it out";
}

// The summon pass asked of the placement of a field slot.
class SummonCounter : public FieldPlacementTask {
public:
    void SummonEnemies() override { ++m_summons; }
    int32_t m_summons = 0;
};

TEST_F(SceneLineActors, ASummonLineLetsTheCurrentFieldsPlacementSummonAtItsMark) {
    HitArenaKind kind("summon_kind", SceneKind(9, "record summon\nrow summons 2\n"));
    TAcrCoreChara* chara = Place(kind);
    {
        // Each stage uses a new run, because a run that has passed frame 2 would not reach the
        // mark again.
        SceneLineRun run(kind, "summon", chara, 20.0f);
        run.To(3.0f);  // no field manager: nothing to ask
    }
    // The manager is never handed to the line. Constructing it is enough for the line to find it,
    // which is why the first run had to come before this declaration.
    TFieldManager manager;
    {
        SceneLineRun run(kind, "summon", chara, 20.0f);
        run.To(3.0f);  // a manager without fields
    }
    ASSERT_EQ(manager.AddField(new TField("summon_field"), 4, false, nullptr), 0);
    // The bare pointer is kept so that the counter can be read while the manager lives.
    auto* placement = new SummonCounter;
    ASSERT_EQ(manager.SetPlacement(placement, 4, nullptr), 0);
    SceneLineRun run(kind, "summon", chara, 20.0f);
    run.To(1.0f);
    EXPECT_EQ(placement->m_summons, 0) << "before the mark";
    run.To(3.0f);
    EXPECT_EQ(placement->m_summons, 1);
    run.To(10.0f);
    EXPECT_EQ(placement->m_summons, 1) << "once";
}

TEST_F(SceneLineActors, AnItemLineDropsKindThirteenInFiveOfAHundredRolls) {
    std::map<int32_t, int32_t> kinds;
    // The choice of kind is a static function of the roll, so all hundred rolls can be counted
    // without a generator: 47 + 48 + 5 makes 100, and no other kind turns up.
    for (int32_t roll = 0; roll < 100; ++roll) ++kinds[CAcnLineItem::ItemKindOfRoll(roll)];
    EXPECT_EQ(kinds, (std::map<int32_t, int32_t>{{9, 47}, {12, 48}, {13, 5}}));

    // Items drop into the current control's slots, none while held or for a
    // kind outside 1 to 19.
    TItemCtrl control;
    const float at[3] = {10.0f, 20.0f, 30.0f};
    DropFieldItem(13, at, 0);
    ASSERT_NE(control.GetItem(0), nullptr);
    EXPECT_EQ(control.GetItem(0)->GetKind(), 13);
    EXPECT_EQ(control.GetItem(0)->GetPosition()[1], 20.0f);
    EXPECT_EQ(control.GetItem(0)->GetDoneCode(), 0x8000);
    // Kinds 0 and 20 lie just outside the allowed range, and 9 is a valid kind refused only
    // because the control is held. Slot 1 staying empty covers all three, as slot 0 is still
    // taken.
    DropFieldItem(0, at, 0);
    DropFieldItem(20, at, 0);
    control.SetHeld(true);
    DropFieldItem(9, at, 0);
    EXPECT_EQ(control.GetItem(1), nullptr);
    control.SetHeld(false);
    // The posted code is the done code that the item in slot 0 reported above, and that is how the
    // control knows which slot to free.
    control.PostEvent(0x8000);
    EXPECT_EQ(control.GetItem(0), nullptr) << "its end report frees the slot";

    // An actor without the item box bone drops nothing; nor in practice.
    HitArenaKind kind("item_kind", SceneKind(9, "record item\nrow item 4\n"));
    TAcrCoreChara* chara = Place(kind);
    SceneLineRun run(kind, "item", chara, 10.0f);
    // The step from 0 to 5 crosses the row's mark at 4, so the line does get its turn. The slot
    // used before was freed above, so any item found now would have come from this line.
    run.To(5.0f);
    for (int32_t slot = 0; slot < ITEM_SLOT_COUNT; ++slot) EXPECT_EQ(control.GetItem(slot), nullptr);
    control.DeleteChildren();
}

TEST_F(SceneLineActors, APartDisplayConditionHoldsByTheSpawnValueCounterUsesMarkAndBrokenParts) {
    HitArenaKind kind("cond_part_kind", SceneKind(9, "record cond\nrow condpartdisplay PARTS_HELMET 1 0 0 0\n"));
    TAcrCoreChara* chara = Place(kind);
    EnemySpawnRecord record{};
    record.m_spawnNumber = 122;
    record.m_maxHp = record.m_hp = 100.0f;
    chara->SetSpawnRecord(&record);
    SceneLineRun run(kind, "cond", chara, 30.0f);
    const auto* line = dynamic_cast<const CAcnLineConditionalPartDisplay*>(run.Line());
    ASSERT_NE(line, nullptr);
    // The frames are set by hand and not through To, which would run the line itself. Only Holds
    // is asked here, for a step from frame 4 to frame 6.
    run.m_context.m_prevFrame = 4.0f;
    run.m_context.m_frame = 6.0f;
    auto* state = static_cast<TAcrEnemyState*>(chara->GetState());
    state->SetBrokenParts(0x2);
    // The rate is turned into a whole percentage. A range of exactly this value must then hold,
    // and one that starts just above it must fail.
    const int32_t uses = static_cast<int32_t>(chara->GetCounterUsesRate() * 100.0f);
    // Kind 2 takes both limits as part of the range: spawn number 122 passes 121 to 125 and 122 to
    // 122, but not 100 to 121. Kind 4 holds for a mark from the previous frame up to but not
    // including the current one, so 4 and 5 pass and 6 does not. For kind 5 the third value works
    // as a yes or no: 1 and 7 answer alike and 0 the opposite.
    const struct {
        CAcnLineConditionalPartDisplay::Condition m_condition;
        bool m_holds;
    } cases[] = {
        {{0, 0, 0}, true},      {{1, 5, 9}, true},          {{7, 0, 0}, true},
        {{2, 121, 125}, true},  {{2, 100, 121}, false},     {{2, 122, 122}, true},
        {{3, uses, uses}, true}, {{3, uses + 1, 1000}, false},
        {{4, 5, 0}, true},      {{4, 6, 0}, false},         {{4, 4, 0}, true},
        {{5, 2, 0}, true},      {{5, 2, 1}, false},         {{5, 1, 1}, true},  {{5, 1, 0}, false}, {{5, 1, 7}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_condition.m_kind) + " " + std::to_string(c.m_condition.m_a) + " " +
                     std::to_string(c.m_condition.m_b));
        EXPECT_EQ(line->Holds(c.m_condition, &run.m_context), c.m_holds);
    }
    chara->SetSpawnRecord(nullptr);
    // The range is wide enough for any ordinary number, so only the missing record can make the
    // condition fail.
    EXPECT_FALSE(line->Holds({2, -1000, 1000}, &run.m_context)) << "no spawn data";
}

TEST_F(SceneLineActors, APartLossLineRunsItsActionOnTheSeveredPartAndMarksThePartLost) {
    // At frame 10 the severed part runs "ATN_LOSS"; the part "PARTS_HEAD" is
    // lost when the action reaches 0.95 of its end.
    HitArenaKind kind("loss_kind", SceneKind(9, "record loss\nrow loss 10.0 ATN_LOSS PARTS_HEAD\n"));
    TAcrCoreChara* body = Place(kind);
    TAcrCoreChara* part = m_arena.Place(kind, 2, 500.0f, 0.0f, 0.0f, 0.0f, true, "loss_part");
    HitArena::Move(body, 100.0f, 0.0f, 50.0f, 0.5f);
    // The actor's own position and turn are set and applied as well, because the severed piece is
    // compared below with the actor's position and world matrix.
    body->GetActor()->SetPosition(100.0f, 0.0f, 50.0f);
    body->GetActor()->SetRotation(0.0f, 0.5f, 0.0f);
    body->GetActor()->ApplyTransform();
    auto* state = static_cast<TAcrEnemyState*>(body->GetState());
    TActor* piece = part->GetActor();

    // Without a severed part nothing happens at the mark.
    SceneLineRun alone(kind, "loss", body, 60.0f);
    alone.To(11.0f);
    EXPECT_EQ(piece->GetQueuedCount(), 0);

    body->SetSubActor(0x1234u, part);
    ASSERT_EQ(body->GetSubEntity(), part);
    // With an end frame of 60 the limit is 0.95 * 60 = 57, so 30 stops short of it and 58 passes
    // it. The short round has to come first: once the part is lost its bit stays set, and the
    // check for a clear bit would fail.
    for (const float endAt : {30.0f, 58.0f}) {
        SCOPED_TRACE(endAt);
        // Nothing delivers the queued entries during these rounds, so they pile up, and each round
        // counts from where it began.
        const int32_t queued = piece->GetQueuedCount();
        SceneLineRun run(kind, "loss", body, 60.0f);
        run.To(9.0f);
        EXPECT_EQ(piece->GetQueuedCount(), queued) << "before the mark";
        run.To(11.0f);
        EXPECT_EQ(piece->GetQueuedCount(), queued + 1) << "its action, at the mark";
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(piece->GetPosition()[i], body->GetActor()->GetPosition()[i]);
        EXPECT_FLOAT_EQ(piece->GetRotation()[1], 0.5f);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(piece->GetBaseMatrix()[i], body->GetActor()->GetWorldMatrix()[i]);
        run.To(endAt);
        // To runs only the frame lines, so the end lines have to be called by hand. The loss
        // itself is judged from the frame the run had reached by then.
        for (CAcnLine* line : run.m_record->m_lists[ACN_LIST_END]) line->OnEnd(run.m_record, &run.m_context);
        EXPECT_EQ((state->GetBrokenParts() & 1u) != 0, endAt >= 57.0f) << "lost only when the action ran through";
        EXPECT_EQ(piece->GetQueuedCount(), queued + 2) << "and the part hides";
    }

    // A dead part is put back to its own origin for the body's "offset" bone
    // (these models have none to hang on) and takes its action at once; it
    // is not told to hide.
    part->GetState()->SetDead(true);
    // An unusual scale makes the reset visible. Were it 1 already, the check for a scale of 1
    // below would pass without any reset.
    piece->SetScale(2.0f, 2.0f, 2.0f);
    SceneLineRun dead(kind, "loss", body, 60.0f);
    dead.To(11.0f);
    // The two rounds above left four entries waiting. They are gone as well, not only the one for
    // this action.
    EXPECT_EQ(piece->GetQueuedCount(), 0) << "delivered with the transform";
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(piece->GetPosition()[i], 0.0f);
        EXPECT_EQ(piece->GetRotation()[i], 0.0f);
        EXPECT_EQ(piece->GetScale()[i], 1.0f);
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(piece->GetBaseMatrix()[i], kIdentity[i]);
    // Ending the action queues the hiding of a living part, as the rounds above showed. For a dead
    // one the queue has to stay empty after the same call.
    for (CAcnLine* line : dead.m_record->m_lists[ACN_LIST_END]) line->OnEnd(dead.m_record, &dead.m_context);
    EXPECT_EQ(piece->GetQueuedCount(), 0);
    // The piece may now hang on the body, so the link is undone before the body lets go of its
    // part and the arena takes both down.
    if (piece->IsConnected()) piece->Disconnect();
    body->SetSubActor(0, nullptr);
}

// --- conditions that read the world ------------------------------------------------

TEST_F(SceneLineActors, TheBoxConditionTestsThePlacementCodeOfTheSpawnRecord) {
    HitArenaKind kind("box_kind",
                      SceneKind(9, "record box0\nterm Box 0\nrecord box1\nterm Box 1\nrecord box2\nterm Box 2\n"));
    TAcrCoreChara* chara = Place(kind);
    // Box 0 accepts codes 121 to 125 and Box 1 accepts 126 to 130, both limits included, and the
    // rows try the values on each side of the edges. Box 2 passes with 5 as well as 126. Without a
    // spawn record Box 0 and Box 1 let the action start.
    const struct {
        const char* m_action;
        int32_t m_code;  // -1: no spawn record
        bool m_pass;
    } cases[] = {
        {"box0", -1, true},  {"box1", -1, true},  {"box0", 121, true}, {"box0", 125, true}, {"box0", 126, false},
        {"box0", 120, false}, {"box1", 126, true}, {"box1", 130, true}, {"box1", 125, false}, {"box1", 131, false},
        {"box2", 5, true},   {"box2", 126, true},
    };
    EnemySpawnRecord record{};
    record.m_maxHp = record.m_hp = 100.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + " " + std::to_string(c.m_code));
        record.m_spawnNumber = c.m_code;
        // A code of -1 is written to the record too, but the character then gets no record at all,
        // so the condition never reads that number.
        chara->SetSpawnRecord(c.m_code >= 0 ? &record : nullptr);
        SceneLineRun run(kind, c.m_action, chara, 10.0f);
        EXPECT_EQ(run.Line()->CanStart(&run.m_context, nullptr), c.m_pass);
    }
    chara->SetSpawnRecord(nullptr);
}

TEST_F(SceneLineActors, ThePitchConditionPassesForTargetsWithinEighteenDegreesOfItsPitch) {
    // Level, and 40 degrees down.
    HitArenaKind kind("pitch_kind", SceneKind(9, "record level\nterm PullAngle 0\nrecord down\nterm PullAngle 40\n"));
    TAcrCoreChara* chara = Place(kind);
    TAcrCoreChara* target = Place(kind, 0.0f, 1000.0f);
    chara->GetCtrl()->SetTarget(target);
    ASSERT_EQ(chara->GetCtrl()->GetTarget(), target);
    const float degrees = 3.14159265f / 180.0f;
    // A row's value counts downwards while m_pitch counts upwards, so 40 means a pitch of -40.
    // With 18 degrees to each side it accepts -58 to -22: -57 and -23 pass, -59 and -21 do not.
    // The rows stay a full degree from the limits, so rounding cannot decide them.
    const struct {
        const char* m_action;
        float m_pitch;  // of the target seen from the actor, up positive
        bool m_pass;
    } cases[] = {
        {"level", 0.0f, true},   {"level", 17.0f, true},  {"level", -17.0f, true}, {"level", 19.0f, false},
        {"level", -19.0f, false}, {"down", -40.0f, true}, {"down", -23.0f, true},  {"down", -21.0f, false},
        {"down", -57.0f, true},  {"down", -59.0f, false}, {"down", 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.m_action) + " " + std::to_string(c.m_pitch));
        // The target keeps its level distance of 1000 and only its height changes. At 17 degrees
        // it stands about 306 up, and negative pitches put it below the actor.
        HitArena::Move(target, 0.0f, 1000.0f * std::tan(c.m_pitch * degrees), 1000.0f);
        SceneLineRun run(kind, c.m_action, chara, 10.0f);
        EXPECT_EQ(run.Line()->CanStart(&run.m_context, nullptr), c.m_pass);
    }
    chara->GetCtrl()->SetTarget(nullptr);
    SceneLineRun none(kind, "level", chara, 10.0f);
    EXPECT_FALSE(none.Line()->CanStart(&none.m_context, nullptr)) << "no target";
}

}  // namespace

// --- the ground ---------------------------------------------------------------------

namespace collisiontest {
namespace {

// Sets up a stage of five flat floors and a ramp, with characters from an arena standing on it.
// The tests choose the ground simply by the x they place a character at.
class GroundLines : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        // Floors side by side along x at y = 0, each with a touch material:
        // 0 carpet, 2 ground, 5 sand, 7 water, 8 none.
        const int32_t materials[] = {0, 2, 5, 7, 8};
        std::vector<Surface> surfaces;
        // Floor i reaches from 200 * i to 200 * i + 200, so the middles lie at 100, 300, 500, 700
        // and 900. Left of 0 there is no floor, which the tests use as the place without ground.
        for (int32_t i = 0; i < 5; ++i)
            surfaces.push_back({kzrtools::StageFloor(i * 200.0f, -100.0f, i * 200.0f + 200.0f, 100.0f, 0.0f),
                                COLL_ATTR_GROUND | kEveryone});
        // A ramp rising 45 degrees along x from (1200, 0) to (1400, 200).
        kzrtools::StageSurface ramp;
        ramp.m_vertices = {1200, 0, -100, 1400, 200, -100, 1400, 200, 100, 1200, 0, 100};
        // Both triangles are wound so that their normal points up and back against the slope,
        // along (-1, 1, 0). The ground effect test expects its up axis in that direction.
        ramp.m_indices = {0, 2, 1, 0, 3, 2};
        surfaces.push_back({ramp, COLL_ATTR_GROUND | kEveryone});
        // An ASSERT that fails inside LoadStage leaves only that function. This wrapper stops the
        // setup too, before the bodies are indexed below.
        ASSERT_NO_FATAL_FAILURE(LoadStage(surfaces));
        // The bodies come in the order of the surfaces, so index i is floor i. The attributes go
        // into the upper 16 bits and the touch material into the lower ones. The ramp, being
        // sixth, is left as it was loaded.
        for (int32_t i = 0; i < 5; ++i) m_bodies[size_t(i)]->m_gameAttributes = (COLL_ATTR_GROUND | kEveryone) << 16 | materials[i];
    }
    void TearDown() override {
        m_arena.reset();
        ResetStageFieldParams();
        CollisionTest::TearDown();
    }
    // Held by pointer so that TearDown can destroy the characters before the base class takes the
    // stage away. A plain member would live on until after TearDown.
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
};

TEST_F(GroundLines, AFootstepSoundsOfTheGroundsTouchMaterialNeverTheSameTwice) {
    HitArenaKind plain("ground_steps", SceneKind(9, "record step\nrow footsteps 3\n"));
    HitArenaKind calm("ground_steps84", SceneKind(84, "record step\nrow footsteps 3\n"));
    // Each x is the middle of one floor, except -500, which lies off the stage. The two kinds
    // differ only in their id, and on sand both must give the same three cues.
    const struct {
        const HitArenaKind* m_kind;
        float m_x;
        std::set<std::string> m_cues;
    } cases[] = {
        {&plain, 100.0f, {"031_footstep_p5a", "031_footstep_p5b", "031_footstep_p5c"}},
        {&plain, 300.0f, {"027_footstep_p6a", "027_footstep_p6b", "027_footstep_p6c"}},
        {&plain, 500.0f, {"se015_ftstep_sand_a", "se015_ftstep_sand_b", "se015_ftstep_sand_c"}},
        {&calm, 500.0f, {"se015_ftstep_sand_a", "se015_ftstep_sand_b", "se015_ftstep_sand_c"}},
        {&plain, 700.0f, {"029_step_water1", "029_step_water2", "029_step_water3"}},
        {&plain, 900.0f, {}},    // no touch material
        {&plain, -500.0f, {}},   // no ground
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_x);
        TAcrCoreChara* chara = m_arena->Place(*c.m_kind, 2, c.m_x, 0.0f, 0.0f);
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(c.m_kind->GetData()->FindAction(vor::CalcNameHash("step"), &record));
        const auto* line = dynamic_cast<const CAcnLineFootSteps*>(record->m_lists[ACN_LIST_ALL][0]);
        ASSERT_NE(line, nullptr);
        EXPECT_FLOAT_EQ(line->GetDistance(), 3000.0f);
        std::set<std::string> heard;
        std::string last;
        // Twelve steps give all three cues room to come up, since the set heard must equal the
        // expected one exactly. Where no cue is expected the set stays empty and the same
        // comparison holds.
        for (int32_t step = 0; step < 12; ++step) {
            const char* cue = line->ChooseCue(chara);
            if (c.m_cues.empty()) {
                EXPECT_EQ(cue, nullptr);
                continue;
            }
            ASSERT_NE(cue, nullptr);
            // The comparison is by text and not by pointer, because last is a string. It starts
            // out empty, so the first cue passes.
            EXPECT_NE(last, cue) << "never the same twice in a row";
            last = cue;
            heard.insert(cue);
        }
        EXPECT_EQ(heard, c.m_cues);
        // The character stays in the arena until the test ends, so it is moved far away to keep it
        // clear of those placed for the next rows.
        HitArena::Move(chara, 1.0e6f, 0.0f, 1.0e6f);
    }
}

TEST_F(GroundLines, AGroundEffectLiesOnTheGroundTurnedToItsSlopeAndNowhereWithoutIt) {
    // The two rows place the effect alike, 50 above the actor, and differ in the probe length: 200
    // for "fx" and 0 for "plain". The test thus separates what the probe does from what the row
    // says.
    HitArenaKind kind("ground_fx", SceneKind(9, "record fx\nrow effect 0 -1 0 0 50 0 0 0 0 1 1 1 fx_loop - - - - - 1 200 - 0\n"
                                                "record plain\nrow effect 0 -1 0 0 50 0 0 0 0 1 1 1 fx_loop - - - - - 1 0 - 0\n"));
    TAcrCoreChara* chara = m_arena->Place(kind, 2, 300.0f, 0.0f, 0.0f);
    AcnActionRecord* record = nullptr;
    ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("fx"), &record));
    const auto* line = dynamic_cast<const CAcnLineEffect*>(record->m_lists[ACN_LIST_ALL][0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetGroundProbeLength(), 200);
    float m[16];
    ASSERT_TRUE(line->GetWorldMatrix(m, chara));
    EXPECT_NEAR(m[12], 300.0f, 1e-2f);
    EXPECT_NEAR(m[13], 5.0f, 1e-2f) << "5 above the floor, not 50 up where the row puts it";
    EXPECT_NEAR(m[5], 1.0f, 1e-4f) << "flat ground leaves it upright";

    // On the ramp its up axis follows the slope's normal.
    HitArena::Move(chara, 1300.0f, 100.0f, 0.0f);
    ASSERT_TRUE(line->GetWorldMatrix(m, chara));
    const float n = 0.70710678f;
    // Elements 4 to 6 are the up axis and 12 to 14 the position. On the 45 degree ramp the normal
    // is (-0.707, 0.707, 0), and the lift of 5 follows it: 5 * 0.707 is about 3.54, so the effect
    // lies near x 1296.46 and y 103.54, not straight above the actor.
    EXPECT_NEAR(m[4], -n, 1e-3f);
    EXPECT_NEAR(m[5], n, 1e-3f);
    EXPECT_NEAR(m[6], 0.0f, 1e-3f);
    EXPECT_NEAR(m[12], 1300.0f - 5.0f * n, 1e-1f);
    EXPECT_NEAR(m[13], 100.0f + 5.0f * n, 1e-1f);

    // Nothing below within 200: no place this frame.
    HitArena::Move(chara, -500.0f, 0.0f, 0.0f);
    EXPECT_FALSE(line->GetWorldMatrix(m, chara));
    AcnActionRecord* plainRecord = nullptr;
    ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("plain"), &plainRecord));
    // The character still stands where the probed row has just failed, so the success here shows
    // that this row does not need any ground.
    ASSERT_TRUE(static_cast<const CAcnLineEffectBase*>(plainRecord->m_lists[ACN_LIST_ALL][0])->GetWorldMatrix(m, chara));
    EXPECT_NEAR(m[13], 50.0f, 1e-2f) << "a row without a probe stays where it is put";
}

TEST_F(GroundLines, ADyingFireBurnsOtherwiseWhileTheWindBlows) {
    HitArenaKind kind("fire_fx", SceneKind(9, "record fire\nrow effect 0 -1 0 0 0 0 0 0 0 1 1 1 enemy_dead_fire_lp - - - - - 1 0 - 0\n"
                                                "record other\nrow effect 0 -1 0 0 0 0 0 0 0 1 1 1 fx_loop - - - - - 1 0 - 0\n"));
    AcnActionRecord* fire = nullptr;
    AcnActionRecord* other = nullptr;
    ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("fire"), &fire));
    ASSERT_TRUE(kind.GetData()->FindAction(vor::CalcNameHash("other"), &other));
    const auto* fireLine = static_cast<const CAcnLineEffectBase*>(fire->m_lists[ACN_LIST_ALL][0]);
    const auto* otherLine = static_cast<const CAcnLineEffectBase*>(other->m_lists[ACN_LIST_ALL][0]);
    // Components of 0.05 along x and z still count as calm, while 0.1 along y alone already counts
    // as wind, so the vertical part matters too. A negative component does not cancel the wind, as
    // the last row shows.
    const struct {
        float m_wind[3];
        const char* m_name;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, "enemy_dead_fire_lp"},
        {{0.05f, 0.0f, 0.05f}, "enemy_dead_fire_lp"},
        {{0.0f, 0.1f, 0.0f}, "enemy_dead_fire2_lp"},
        {{3.0f, 0.0f, -4.0f}, "enemy_dead_fire2_lp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_name);
        TFieldManager::SetWind(c.m_wind[0], c.m_wind[1], c.m_wind[2]);
        // The name is chosen at each call from the wind of that moment: the same line object
        // answers differently from row to row. The other effect keeps its name, so the change
        // belongs to the fire and not to all effects.
        EXPECT_STREQ(fireLine->GetEffectName(), c.m_name);
        EXPECT_STREQ(otherLine->GetEffectName(), "fx_loop");
    }
}

}  // namespace
}  // namespace collisiontest
