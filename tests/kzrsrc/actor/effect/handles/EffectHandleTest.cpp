// Effect handles: a kit effect started by its line follows the line's bone,
// ends by a stop or a kill as the line says, frees itself when its instance
// finishes (or stays taken until its line ends), and the freed handle takes
// the next start; prop actors are handed out once and taken back; weapon
// trails are bound and released.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ResidentEffects.h"
#include "../../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActionDataCompiler.h"
#include "ActorTypes.h"
#include "AcrEffect.h"
#include "BisManager.h"
#include "EffectKitWriter.h"
#include "EffectModel.h"
#include "EntityKinds.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TraceCtrl.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace kit = platform::effectkit;

// Matrices here keep the translation in elements 12 to 14, where the tests read it back, so this
// one puts an effect at the origin, unturned and at its own size.
const float kHandleIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// An effect line whose owner's bone is a matrix the test moves; a null bone
// is a missing one.
class BoneLine : public CAcnLineEffect {
public:
    // The bone name is a fixed word. The position comes from m_boneMatrix instead, so the tests
    // can tell lines apart by effect name and flags alone.
    BoneLine(const char* effect, uint8_t flags) : CAcnLineEffect("bone", effect, flags) {}
    // The owner is ignored, which is why the tests can pass nullptr for it. With no bone set it
    // returns false and leaves out untouched. Otherwise it copies the sixteen floats as they are
    // at that moment, so a later move of the bone reaches an instance only through another call.
    bool GetWorldMatrix(float out[16], const TAcrCoreChara*) const override {
        if (m_boneMatrix == nullptr) return false;
        std::memcpy(out, m_boneMatrix, sizeof(float) * 16);
        return true;
    }
    // Borrowed, not owned: the array has to outlive the calls that read it. Because the line keeps
    // the pointer and not the values, a test moves the bone by writing into its own array between
    // updates.
    const float* m_boneMatrix = nullptr;
};

// Builds a one-node effect. The two frame counts set how long it lasts: fx_loop with 600 and 30
// outlasts the loops below unless it is stopped, while fx_short with 1 and 2 is over well inside
// the 30 frames that the tests allow it.
kit::EffectDescription HandleEffect(const char* name, int32_t emit, int32_t life) {
    kit::EffectDescription effect;
    effect.name = name;
    kit::NodeDescription node;
    node.emitFrames = emit;
    node.particleFrames = life;
    effect.nodes = {node};
    return effect;
}

// Engine, device and published effects are made once for the suite, and the resident effects are
// loaded anew for each test. Handles are locals of the test bodies, so their destructors run
// before TearDown and still find the manager there to end their instances.
class EffectHandles : public ::testing::Test {
protected:
    // The window and render interface need the engine, and publishing comes after both.
    // ASSERT_NO_FATAL_FAILURE wraps the helper because a fatal failure inside it returns only from
    // the helper, and the set-up would otherwise carry on.
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        s_description.m_window = renderingtest::OpenTestWindow("EffectHandles", 64, 36);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&s_description), PE_NOERR);
        s_dir = new testsupport::TempDir;
        // A long one that runs until stopped and a short one that ends by itself.
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(
            s_dir->path(), {HandleEffect("fx_loop", 600, 30), HandleEffect("fx_short", 1, 2)}));
    }
    // Runs roughly backwards through the set-up: the name table goes before the directory, the
    // render interface before the windows it draws to, and the engine last. Deleting s_dir does
    // nothing if the set-up returned before creating it.
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        TerminateEngine();
    }

    void SetUp() override {
        // The option is shared by the whole process, so it is pinned before the load. Otherwise a
        // value left behind by another test could carry into this one.
        SetOptionBloodColor(0);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
    }
    // The count is taken after the manager is destroyed, so it must be zero even for effects that
    // a test left running, such as the request that no handle holds. Anything above zero is a kit
    // instance that outlived its manager.
    void TearDown() override {
        CBisManager::Destroy();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
    }

    // Steps the effects by one sixtieth of a second, with the time step set before the update. It
    // does not update any handle: a test that wants its handle to follow the bone or notice a
    // finished instance has to call Update on it as well.
    static void Frame() {
        CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
        CBisManager::Update(1.0f / 60.0f);
        CBisManager::Draw(nullptr);
    }
    // The tests dereference the result unchecked, so the instance must still be listed. A killed
    // one can be read straight after the kill, but the pool test finds the list empty two frames
    // later. Look the id up again after a frame instead of keeping the pointer.
    static const CBisInstance* Find(int64_t id) { return CBisManager::GetInstance()->FindInstance(id); }

    static inline PRenderWindowDescription s_description;
    static inline testsupport::TempDir* s_dir = nullptr;
};

TEST_F(EffectHandles, ALineStartsItsEffectAtItsBoneAndTheHandleFollowsTheBone) {
    float bone[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // Both bits are given so that the copy can be seen: a new handle starts with auto release
    // alone, and the kill bit checked after the start can only have come from this line.
    BoneLine line("fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    line.m_boneMatrix = bone;
    CAcrEffBis handle;
    EXPECT_STREQ(handle.GetClassName(), "CAcrEffBis");
    EXPECT_EQ(handle.GetFlags(), EFFBIS_AUTO_RELEASE) << "a new handle releases itself, kills nothing";
    ASSERT_TRUE(handle.StartLine(&line, nullptr));
    const int64_t id = handle.GetInstanceId();
    ASSERT_NE(id, 0);
    EXPECT_EQ(handle.GetFlags() & EFFBIS_KILL_ON_STOP, EFFBIS_KILL_ON_STOP) << "copied from the line's kill bit";
    EXPECT_FLOAT_EQ(Find(id)->m_matrix[12], 5.0f);
    EXPECT_FALSE(handle.StartLine(&line, nullptr)) << "a held instance keeps the handle";

    // Writing to the array changes nothing in the instance until Update asks the line for its
    // matrix again. Two different elements are moved so that a partial copy of the position would
    // show.
    bone[12] = -20.0f;
    bone[14] = 40.0f;
    EXPECT_TRUE(handle.Update());
    EXPECT_FLOAT_EQ(Find(id)->m_matrix[12], -20.0f);
    EXPECT_FLOAT_EQ(Find(id)->m_matrix[14], 40.0f);

    // The bone gone: the all-zero matrix hides the effect.
    line.m_boneMatrix = nullptr;
    // Update still answers true: a missing bone does not free the handle or end the instance, it
    // only writes zeros. The handle can therefore show the effect again once the bone is back.
    EXPECT_TRUE(handle.Update());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Find(id)->m_matrix[i], 0.0f) << i;

    // A missing bone at the start binds the line but starts nothing.
    CAcrEffBis other;
    EXPECT_FALSE(other.StartLine(&line, nullptr));
    EXPECT_EQ(other.GetInstanceId(), 0);
    // After a failed start the line is set while the id is 0, so a bound line does not prove that
    // anything plays. Code choosing a free handle should ask for the instance, not for the line.
    EXPECT_EQ(other.GetLine(), &line);
}

TEST_F(EffectHandles, EndingALineStopsKillsOrLeavesItsEffectAsItsFlagsSay) {
    struct Case {
        uint8_t flags;
        int32_t stateAfter;  // -1 killed; 1 still live
        bool ends;           // the instance ends by itself after the stop
    };
    // With both bits the instance is killed at once and its state reads -1. With the ending bit
    // alone it is stopped: the state stays 1 and it finishes later. With neither it plays on. The
    // ends value of the killed case is not read, since that check runs only for state 1.
    for (const Case& c : {Case{EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS, -1, true},
                          Case{EFFECT_LINE_ENDS_EFFECT, 1, true}, Case{0, 1, false}}) {
        SCOPED_TRACE(int(c.flags));
        BoneLine line("fx_loop", c.flags);
        line.m_boneMatrix = kHandleIdentity;
        // Same effect name and same flags as the first line, so only the address differs. EndLine
        // must compare the line itself; a comparison by content would let one line end another
        // line's effect.
        BoneLine stranger("fx_loop", c.flags);
        CAcrEffBis handle;
        ASSERT_TRUE(handle.StartLine(&line, nullptr));
        const int64_t id = handle.GetInstanceId();
        Frame();
        EXPECT_FALSE(handle.EndLine(&stranger)) << "another line's end is not this handle's";
        EXPECT_FALSE(handle.EndSource(&line)) << "bound as a line, not as a source";
        // One successful end leaves the handle as it was before the start: no instance, no line
        // and auto release set. That is what lets the second EndLine fail instead of ending
        // something twice.
        ASSERT_TRUE(handle.EndLine(&line));
        EXPECT_FALSE(handle.IsPlaying());
        EXPECT_EQ(handle.GetLine(), nullptr);
        EXPECT_EQ(handle.GetFlags() & EFFBIS_AUTO_RELEASE, EFFBIS_AUTO_RELEASE);
        EXPECT_FALSE(handle.EndLine(&line)) << "nothing held any more";
        EXPECT_EQ(Find(id)->m_state, c.stateAfter);
        if (c.stateAfter == 1) {
            // Forty-five frames are more than the 30 that fx_loop's particles last, so a stopped
            // instance has time to finish. They are far fewer than its 600 emitting frames, so the
            // one left alone cannot end by itself within the loop.
            for (int i = 0; i < 45 && !CBisManager::IsEnd(id); ++i) Frame();
            EXPECT_EQ(CBisManager::IsEnd(id), c.ends) << "a stopped instance finishes; a left one runs on";
        }
        // The instance left running no longer belongs to a handle, so nothing else would end it
        // before the next case. Two frames follow so that the killed instances can leave the list.
        CBisManager::KillAll();
        Frame();
        Frame();
    }
}

TEST_F(EffectHandles, AFinishedInstanceFreesTheHandleOnlyWithAutoRelease) {
    BoneLine line("fx_short", EFFECT_LINE_ENDS_EFFECT);
    line.m_boneMatrix = kHandleIdentity;
    CAcrEffBis released, parked;
    // Set before the start, and only on this handle. Both then play the same effect from the same
    // line, so any difference after the finish comes from auto release.
    parked.SetAutoRelease(false);  // as the effect component starts line effects
    ASSERT_TRUE(released.StartLine(&line, nullptr));
    ASSERT_TRUE(parked.StartLine(&line, nullptr));
    const int64_t parkedId = parked.GetInstanceId();
    // Only the instances advance here. Neither handle is updated, so both still hold their ids
    // when the loop ends, and the Update calls below are the first to see the finish. The two
    // started together, so waiting for one covers the other.
    for (int i = 0; i < 30 && !CBisManager::IsEnd(parkedId); ++i) Frame();
    ASSERT_TRUE(CBisManager::IsEnd(parkedId));

    EXPECT_FALSE(released.Update());
    EXPECT_FALSE(released.IsPlaying()) << "freed one update after its instance finished";
    EXPECT_EQ(released.GetLine(), nullptr);

    // Update answers false for both handles, so its result cannot tell a freed handle from a
    // parked one. IsPlaying does: here it means that an id is held, which is why it can be true
    // together with IsEnd.
    EXPECT_FALSE(parked.Update());
    EXPECT_TRUE(parked.IsPlaying()) << "parked with its finished id until the line ends";
    EXPECT_TRUE(parked.IsEnd());
    EXPECT_FALSE(parked.StartLine(&line, nullptr));
    // Ending the line is what frees a parked handle, even though its instance finished long
    // before. Until then StartLine refuses, so a pool of such handles loses a place for as long as
    // their lines last.
    EXPECT_TRUE(parked.EndLine(&line));
    EXPECT_FALSE(parked.IsPlaying());
    EXPECT_TRUE(parked.StartLine(&line, nullptr)) << "free again for the next start";
}

TEST_F(EffectHandles, ASmallPoolOfHandlesIsReusedWithoutNewInstancesLeftBehind) {
    BoneLine line("fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    line.m_boneMatrix = kHandleIdentity;
    CAcrEffBis pool[4];
    // Takes the first handle that holds nothing and reports that handle's start, without trying
    // the others if it fails. False therefore means a full pool in this test, since the line's
    // effect and bone are both good.
    auto start = [&] {
        for (CAcrEffBis& handle : pool)
            if (!handle.IsPlaying()) return handle.StartLine(&line, nullptr);
        return false;
    };
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(start()) << round << " " << i;
        EXPECT_FALSE(start()) << "all four taken";
        // Opens gaps at 1 and 3. The next two starts fill them in that order and the third finds
        // no place, so each round starts six instances with four handles.
        pool[1].Stop();
        pool[3].Stop();
        EXPECT_TRUE(start());
        EXPECT_TRUE(start());
        EXPECT_FALSE(start());
        // Stop follows the kill bit taken from the line, so all four are killed instead of fading
        // out over 30 frames. That is why two frames are enough for the count to reach zero before
        // the next round.
        for (CAcrEffBis& handle : pool) handle.Stop();
        Frame();
        Frame();
        EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0) << "killed instances leave the list";
    }
}

TEST_F(EffectHandles, ASourceStartsInWhiteAndEndsByAStop) {
    BoneLine source("fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    // Red and white differ in the green element, so index 1 is the one to check: it reads 1 when
    // the line's colour is ignored and 0 when it is used.
    const float red[4] = {1, 0, 0, 1};
    source.SetColour(red);
    source.m_boneMatrix = kHandleIdentity;
    CAcrEffBis handle;
    ASSERT_TRUE(handle.StartSource(&source, nullptr));
    const int64_t id = handle.GetInstanceId();
    EXPECT_EQ(handle.GetSource(), &source);
    EXPECT_FLOAT_EQ(Find(id)->m_colour[1], 1.0f) << "a source plays in white";
    EXPECT_EQ(handle.GetFlags() & EFFBIS_KILL_ON_STOP, 0) << "flags untouched by a source";
    EXPECT_FALSE(handle.EndLine(&source));
    // The line carries the kill bit, yet the instance is only stopped and keeps state 1.
    // StartSource left the handle's flags alone, and it is the handle's own bit that decides
    // between stop and kill.
    EXPECT_TRUE(handle.EndSource(&source));
    EXPECT_EQ(Find(id)->m_state, 1) << "stopped, not killed";

    CAcrEffBis line;
    ASSERT_TRUE(line.StartLine(&source, nullptr));
    EXPECT_FLOAT_EQ(Find(line.GetInstanceId())->m_colour[1], 0.0f) << "a line plays in its colour";
    CAcrEffBis direct;
    // The direct start also takes the line's colour, so it sides with StartLine and not with
    // StartSource. The same line object can serve several handles at once, because each holds its
    // own instance.
    ASSERT_TRUE(direct.StartLineDirect(&source, nullptr));
    EXPECT_EQ(Find(direct.GetInstanceId())->m_screen, 0);
    EXPECT_FLOAT_EQ(Find(direct.GetInstanceId())->m_colour[1], 0.0f);

    CAcrEffBis unknown;
    BoneLine missing("no_such_effect", EFFECT_LINE_ENDS_EFFECT);
    missing.m_boneMatrix = kHandleIdentity;
    // The bone is good here, so only the unknown name can make the start fail. The handle stays
    // free, unlike one that holds an instance and refuses for that reason.
    EXPECT_FALSE(unknown.StartLine(&missing, nullptr));
    EXPECT_FALSE(unknown.IsPlaying());
}

TEST_F(EffectHandles, DestroyingAHandleEndsItsInstance) {
    BoneLine killing("fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    BoneLine stopping("fx_loop", EFFECT_LINE_ENDS_EFFECT);
    killing.m_boneMatrix = stopping.m_boneMatrix = kHandleIdentity;
    // The ids are copied out inside the block because the handles are gone after it, while their
    // instances can still be looked up. The destructor then has to follow each line's own bit:
    // state -1 for the killing one, 1 for the stopping one.
    int64_t killed = 0, stopped = 0;
    {
        CAcrEffBis a, b;
        ASSERT_TRUE(a.StartLine(&killing, nullptr));
        ASSERT_TRUE(b.StartLine(&stopping, nullptr));
        killed = a.GetInstanceId();
        stopped = b.GetInstanceId();
    }
    EXPECT_EQ(Find(killed)->m_state, -1);
    EXPECT_EQ(Find(stopped)->m_state, 1);
    for (int i = 0; i < 45 && !CBisManager::IsEnd(stopped); ++i) Frame();
    EXPECT_TRUE(CBisManager::IsEnd(stopped));
}

TEST_F(EffectHandles, AScaledHandleKeepsItsScaleAndFollowsOnlyThePosition) {
    // The bone turned a quarter about z and moved.
    float bone[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 8, 9, 10, 1};
    BoneLine line("fx_loop", EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);
    line.m_boneMatrix = bone;
    CAcrEffBis2 handle;
    EXPECT_STREQ(handle.GetClassName(), "CAcrEffBis2");
    ASSERT_TRUE(handle.Start(&line, nullptr, 2.5f));
    EXPECT_TRUE(handle.IsKillOnStop());
    EXPECT_FALSE(handle.Start(&line, nullptr, 1.0f));
    const int64_t id = handle.GetInstanceId();
    // The bone's quarter turn is dropped: its first row 0, 1, 0 becomes 2.5, 0, 0. Only 8, 9, 10
    // come from the bone, and the scale given at the start fills the diagonal.
    const float expected[16] = {2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 8, 9, 10, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(Find(id)->m_matrix[i], expected[i]) << i;
    bone[13] = 30.0f;
    EXPECT_TRUE(handle.Update());
    EXPECT_FLOAT_EQ(Find(id)->m_matrix[13], 30.0f);
    EXPECT_FLOAT_EQ(Find(id)->m_matrix[0], 2.5f);
    handle.Stop();
    EXPECT_FALSE(handle.IsPlaying());
    EXPECT_EQ(Find(id)->m_state, -1);
    EXPECT_FALSE(handle.Update());

    BoneLine shortLine("fx_short", EFFECT_LINE_ENDS_EFFECT);
    shortLine.m_boneMatrix = bone;
    // The same handle is used again with a line that lacks the kill bit. IsKillOnStop has to
    // change back to false, so the bit is taken anew at each start and does not linger from the
    // previous line.
    ASSERT_TRUE(handle.Start(&shortLine, nullptr, 1.0f));
    EXPECT_FALSE(handle.IsKillOnStop());
    const int64_t shortId = handle.GetInstanceId();
    for (int i = 0; i < 30 && !CBisManager::IsEnd(shortId); ++i) Frame();
    EXPECT_FALSE(handle.Update());
    EXPECT_FALSE(handle.IsPlaying()) << "freed when its instance finished";
}

TEST_F(EffectHandles, NamedRequestsPlayInWhite) {
    // No handle holds this instance, so nothing in the test ends it; with 600 emitting frames it
    // is still alive at TearDown, where the manager's destruction has to clear it. An id of 0
    // means that nothing was started.
    const int64_t id = RequestEffect("fx_loop", kHandleIdentity);
    ASSERT_NE(id, 0);
    EXPECT_FLOAT_EQ(Find(id)->m_colour[0], 1.0f);
    EXPECT_FLOAT_EQ(Find(id)->m_colour[3], 1.0f);
    EXPECT_EQ(RequestBloodHit(kHandleIdentity), 0) << "not in this package";
}

// An action's lines compiled from rows of the text form; the catalogue keeps
// them.
class EffectRowLines {
public:
    // The rows follow a fixed header, so they land in the first action, and the caller supplies
    // the line ends. The checks are EXPECT because the ASSERT macros return from the function,
    // which a constructor does not allow.
    explicit EffectRowLines(const std::string& rows) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(CompileActionData("chunk Action\nrecord one\n" + rows, &bytes, &error)) << error;
        EXPECT_TRUE(m_catalogue.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    // Lines come in row order from action 0, the only record compiled here, and an index past the
    // end gives nullptr. The lines belong to m_catalogue, so this object must outlive any handle
    // started from one.
    const CAcnLine* Line(size_t n) const {
        const auto& lines = m_catalogue.GetAction(0)->m_lists[ACN_LIST_ALL];
        return n < lines.size() ? lines[n] : nullptr;
    }

private:
    CAcnManager m_catalogue;
};

TEST_F(EffectHandles, AnEffectRowsLocalMatrixAndColourReachTheStartedEffect) {
    auto* root = new testsupport::EventRecorder;
    auto* manager = static_cast<TAcrManager*>(root->AddChild(TAcrManager::Create()));
    const CHash asset("row_owner_asset"), ownerName("row_owner");
    manager->EntryAsset(asset, 3);
    CActorEntryParam param;
    param.m_actorName = &ownerName;
    param.m_assetName = &asset;
    param.m_typeCode = ENTITY_ENEMY;
    param.m_typeFromData = 0;
    auto* owner = dynamic_cast<TAcrCoreChara*>(manager->EntryActorParam(param)->GetEntity());
    ASSERT_NE(owner, nullptr);
    owner->GetPhysics()->SetPosition(100.0f, 0.0f, 50.0f);
    // No frame of the task tree runs in this test, so the world matrix is brought up to date by
    // hand. Without this the effects would be placed against the matrix from before the move.
    owner->GetPhysics()->UpdateWorldMatrix();

    // Cells 3-11: translation, rotations about X, Y, Z in degrees, scale;
    // translation x Rz x Ry x Rx x scale. Cell 13 named by the colour mark
    // gives the colour in cells 14-17; any other name leaves it white.
    const struct {
        const char* what;
        const char* row;
        // In the third case the local x axis is untouched by the turn about x, goes to y by the
        // turn about z and is doubled: 0, 2, 0. The z axis goes to -y, then to x: 2, 0, 0. The
        // position is 100 + 1, 0 + 2, 50 + 3.
        float matrix[16];  // the effect's, the owner standing at (100, 0, 50)
        float colour[4];
    } cases[] = {
        {"moved only", "row effect 0 -1 0 10 20 30 0 0 0 1 1 1 fx_loop - 0.5 0.5 0.5 0.5",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 110, 20, 80, 1}, {1, 1, 1, 1}},
        {"turned about z", "row effect 0 -1 0 0 0 0 0 0 90 1 1 1 fx_loop #65775C64 0.5 0.25 1 0.75",
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 0, 50, 1}, {0.5f, 0.25f, 1, 0.75f}},
        {"x first, then z; scaled", "row effect 0 -1 0 1 2 3 90 0 90 2 2 2 fx_loop #65775C64 0 1 0 1",
         {0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 101, 2, 53, 1}, {0, 1, 0, 1}},
        {"scaled per axis, turned about y", "row effect 0 -1 0 0 0 0 0 90 0 1 2 3 fx_loop other 0.1 0.2 0.3 0.4",
         {0, 0, -1, 0, 0, 2, 0, 0, 3, 0, 0, 0, 100, 0, 50, 1}, {1, 1, 1, 1}},
        {"a blood row reads the same forms", "row blood 0 -1 0 0 0 -5 0 0 0 1 1 1 fx_loop #65775C64 1 0 0 0.5",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 45, 1}, {1, 0, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectRowLines lines(std::string(c.row) + "\n");
        const auto* line = dynamic_cast<const CAcnLineEffectBase*>(lines.Line(0));
        ASSERT_NE(line, nullptr);
        CAcrEffBis handle;
        ASSERT_TRUE(handle.StartLine(line, owner));
        const CBisInstance* instance = Find(handle.GetInstanceId());
        // The turns go through sine and cosine in floats, so a term that should be 0 can be
        // slightly off, and a small tolerance is allowed. The colours are only read and passed on,
        // so they are compared more tightly.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(instance->m_matrix[i], c.matrix[i], 1e-4f) << i;
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(instance->m_colour[i], c.colour[i]) << i;
        handle.Stop();
    }
    delete root;
}

// --- lines ------------------------------------------------------------------------

// A blood line spawns at its start and again at every interval after it
// below its end; an interval so small that no step of a sum would move (a
// tiny value in the data) spawns what the effect slots hold, and the frame
// ends.
TEST_F(EffectHandles, ABloodLineRepeatsAtItsIntervalAndATinyOneOnlyFillsTheSlots) {
    auto* root = new testsupport::EventRecorder;
    auto* manager = static_cast<TAcrManager*>(root->AddChild(TAcrManager::Create()));
    const CHash asset("blood_owner_asset"), ownerName("blood_owner");
    manager->EntryAsset(asset, 3);
    const struct {
        const char* m_what;
        const char* m_interval;
        // The row's window is 10 to 40. With interval 10 it spawns at 10, 20 and 30, which makes
        // 3. The tiny case takes a single step from 9.5 to 10.5, across frame 10; adding 1e-30 to
        // 10 in a float gives 10 again.
        float m_from, m_to;  // stepped one frame at a time
        int32_t m_spawned;
    } cases[] = {
        {"every ten frames", "10.0", 0.0f, 39.0f, 3},
        {"a tiny interval", "1e-30", 9.5f, 10.5f, ACN_EFFECT_LINE_HANDLES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_what);
        CActorEntryParam param;
        param.m_actorName = &ownerName;
        param.m_assetName = &asset;
        param.m_typeCode = ENTITY_ENEMY;
        param.m_typeFromData = 0;
        auto* owner = dynamic_cast<TAcrCoreChara*>(manager->EntryActorParam(param)->GetEntity());
        ASSERT_NE(owner, nullptr);
        EffectRowLines lines(std::string("row blood 10 40 0 0 0 0 0 0 0 1 1 1 fx_loop - 1 0 ") + c.m_interval + " 1\n");
        const auto* line = dynamic_cast<const CAcnLineBlood*>(lines.Line(0));
        ASSERT_NE(line, nullptr);
        AcnRunContext context;
        context.Clear();
        context.m_entity = owner;
        // The step must end: a repeat that never does fails here rather than hangs.
        std::atomic<bool> stepped{false};
        // Waits at most 600 times 50 milliseconds, which is thirty seconds, and then aborts the
        // process, because a test thread stuck inside OnFrame could not report a failure. No
        // ASSERT may stand between here and the join: returning with a joinable thread terminates
        // the program.
        std::thread watchdog([&stepped] {
            for (int i = 0; i < 600 && !stepped.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!stepped.load()) {
                std::fprintf(stderr, "the blood line's repeat never ended\n");
                std::abort();
            }
        });
        // Each step begins at the frame where the last one ended, so no spawn time is skipped or
        // seen twice.
        for (float frame = c.m_from; frame < c.m_to; frame += 1.0f) {
            context.m_prevFrame = frame;
            context.m_frame = frame + 1.0f;
            line->OnFrame(nullptr, &context);
        }
        stepped = true;
        watchdog.join();
        int32_t spawned = 0;
        for (int32_t i = 0; i < ACN_EFFECT_LINE_HANDLES; ++i) {
            const CAcrEffBis& handle = owner->GetEffect()->GetLineHandle(i);
            // Blood is held as a source, not as a line, so GetSource is what ties a handle to this
            // row. Comparing it keeps other effects of the owner out of the count.
            if (handle.IsPlaying() && handle.GetSource() == line) ++spawned;
        }
        EXPECT_EQ(spawned, c.m_spawned);
        // The handles refer to the line by address, and the line goes away with this round's rows,
        // so its spawns are ended first.
        line->OnEnd(nullptr, &context);
    }
    delete root;
}

// Plain TEST without a fixture: these lines are only asked for their values and start nothing, so
// no engine, device or effect manager is needed.
TEST(EffectLines, TableLinesAnswerTheirNameColourAndFlags) {
    CAcnLineEffect line("spine", "fx_loop");
    EXPECT_STREQ(line.GetClassName(), "CAcnLineEffectBase");
    EXPECT_STREQ(line.GetEffectName(), "fx_loop");
    EXPECT_STREQ(line.GetBoneName(), "spine");
    EXPECT_EQ(line.GetFlags(), EFFECT_LINE_ENDS_EFFECT);
    EXPECT_EQ(GetEffectLineFlags(&line), EFFECT_LINE_ENDS_EFFECT);
    // Cleared first, so the 1 read from it must have been written by GetColour: a line that was
    // given no colour answers white.
    float colour[4] = {};
    EXPECT_TRUE(line.GetColour(colour));
    EXPECT_EQ(colour[2], 1.0f);
    line.SetLocalScale(0.8f);
    EXPECT_FLOAT_EQ(line.GetLocalMatrix()[5], 0.8f);
    EXPECT_FLOAT_EQ(line.GetLocalMatrix()[15], 1.0f);
    float matrix[16];
    EXPECT_FALSE(line.GetWorldMatrix(matrix, nullptr)) << "no owner, no matrix";

    CAcnLineBlood blood(nullptr, "blood_hit00_red");
    EXPECT_STREQ(blood.GetClassName(), "CAcnLineBlood");
    EXPECT_EQ(blood.GetBoneName(), nullptr);
    EXPECT_EQ(GetEffectLineFlags(&blood), 0) << "only effect lines carry flags";
    CAcnLineModel model("hand", "grenade");
    EXPECT_STREQ(model.GetClassName(), "CAcnLineModel");
    EXPECT_EQ(model.GetActionName(), nullptr);
}

// The lines an action row makes, with what the handles read of them.
TEST(EffectLines, RowsGiveNameBoneWindowAndFlags) {
    // Rows 10 give effect lines, 47 a model line and 8 trace lines, and the list keeps the order
    // of the rows. The word after the bar is the bone. The casts below rely on this order.
    const std::string text =
        "chunk Action\nrecord one\n"
        "row 10 5 20 1|spine - - - - - - - - - fx_loop - - - - - 1 - - 1\n"
        "row 10 3 3 0|spine - - - - - - - - - kekkai\n"
        "row 47 grenade ATN_SPIN 2.0 8.0 1|hand\n"
        "row 8 4 16 tip 1 2 3 hilt 0 0 0 1 12 6 2 9 4 0 0.5 30=1 31=0\n"
        "row 8 0 1 tip 0 0 0 hilt 0 0 0 0 4 2 1 0 0 0 0 31=1\n";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData(text, &bytes, &error)) << error;
    CAcnManager catalogue;
    ASSERT_TRUE(catalogue.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    const auto& lines = catalogue.GetAction(0)->m_lists[ACN_LIST_ALL];
    ASSERT_EQ(lines.size(), 5u);

    const auto* effect = dynamic_cast<const CAcnLineEffect*>(lines[0]);
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetEffectName(), "fx_loop");
    EXPECT_STREQ(effect->GetBoneName(), "spine");
    EXPECT_EQ(effect->GetWindowStart(), 5.0f);
    EXPECT_EQ(effect->GetWindowEnd(), 20.0f);
    EXPECT_EQ(effect->GetFlags(), EFFECT_LINE_ENDS_EFFECT | EFFECT_LINE_KILLS);

    const auto* marked = dynamic_cast<const CAcnLineEffect*>(lines[1]);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->GetBoneName(), nullptr) << "a bone cell of value 0 names none";
    // The window runs from 3 to 3, which sets bit 2, and the name kekkai sets bit 5. The bone is
    // still null although spine is written, because the cell before the bar is 0.
    EXPECT_EQ(marked->GetFlags(), (1u << 2) | (1u << 5)) << "one-shot window, and the name's mark";

    const auto* model = dynamic_cast<const CAcnLineModel*>(lines[2]);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetEffectName(), "grenade");
    EXPECT_STREQ(model->GetActionName(), "ATN_SPIN");
    EXPECT_STREQ(model->GetBoneName(), "hand");
    EXPECT_EQ(model->GetWindowStart(), 2.0f);
    EXPECT_EQ(model->GetWindowEnd(), 8.0f);

    const auto* trace = dynamic_cast<const CAcnLineTrace*>(lines[3]);
    ASSERT_NE(trace, nullptr);
    const vor::zodiv::TraceDescription& d = trace->GetDescription();
    EXPECT_STREQ(d.m_boneA, "tip");
    EXPECT_STREQ(d.m_boneB, "hilt");
    // The row reads in order: first frame 4, last frame 16, bone tip with offsets 1, 2, 3, bone
    // hilt with zeros, then 1, 12, 6, 2, 9, 4 for the parameters. An alpha texture out of range
    // falls back to 0 and leaves its neighbours alone.
    EXPECT_EQ(d.m_firstFrame, 4.0f);
    EXPECT_EQ(d.m_lastFrame, 16.0f);
    EXPECT_EQ(d.m_offsetA[2], 3.0f);
    EXPECT_EQ(d.m_param.m_alongU, 1);
    EXPECT_EQ(d.m_param.m_capacity, 12);
    EXPECT_EQ(d.m_param.m_subdivisions, 6);
    EXPECT_EQ(d.m_param.m_shaderMode, 2);
    EXPECT_EQ(d.m_param.m_alphaTexture, 0) << "9 is beyond the textures";
    EXPECT_EQ(d.m_param.m_flickerTexture, 4);
    EXPECT_FLOAT_EQ(d.m_param.m_lag, 0.5f);
    // The two closing flags, each from its own cell.
    const auto* flagged = dynamic_cast<const CAcnLineTrace*>(lines[4]);
    ASSERT_NE(flagged, nullptr);
    // Cells written as number=value are set by position. The first trace row gives 30 and 31, the
    // second only 31, so a cell that is left out reads as false.
    EXPECT_TRUE(trace->GetTrailFlag(0));
    EXPECT_FALSE(trace->GetTrailFlag(1));
    EXPECT_FALSE(flagged->GetTrailFlag(0));
    EXPECT_TRUE(flagged->GetTrailFlag(1));
}

// --- prop actors and traces ---------------------------------------------------------

class EffectProps : public ::testing::Test {
protected:
    // Two grenade props are entered, and the tests depend on that number: two handles exhaust them
    // and a third start must fail. No device is needed, since the props are only handed out and
    // queued, not drawn.
    void SetUp() override {
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        const CHash asset("prop_asset");
        m_manager->EntryAsset(asset, 3);
        ASSERT_NE(m_manager->EntryModel(CHash("grenade"), asset, 2, -1), nullptr);
        ASSERT_EQ(m_manager->CountActors(CHash("grenade")), 2);
    }
    void TearDown() override { delete m_root; }

    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
};

TEST_F(EffectProps, KindsComeFromTheTable) {
    EXPECT_EQ(EffectModelKind("grenade"), 0);
    EXPECT_EQ(EffectModelKind("vampskill_scythe"), 12);
    EXPECT_EQ(EffectModelKind("throw_boom"), 23);
    // 24 is the answer for an unknown name and for nullptr alike, and FindEffectModel accepts it
    // by returning nullptr, so a caller can pass the kind on without checking it first.
    EXPECT_EQ(EffectModelKind("no_such_prop"), 24);
    EXPECT_EQ(EffectModelKind(nullptr), 24);
    EXPECT_EQ(FindEffectModel(0, 24, nullptr), nullptr);
    EXPECT_EQ(FindEffectModel(0, EFFECT_MODEL_THROW, nullptr), nullptr) << "no owner makes no throwable";
}

TEST_F(EffectProps, AModelHandleShowsAFreePropAndHidesItAtItsEnd) {
    CAcnLineModel line(nullptr, "grenade");
    CAcnLineModel other(nullptr, "grenade", "ATN_SPIN");
    CAcrEffModel first, second, third;
    EXPECT_STREQ(first.GetClassName(), "CAcrEffModel");
    ASSERT_TRUE(first.Start(&line, nullptr));
    ASSERT_TRUE(second.Start(&other, nullptr));
    TActor* a = first.GetActor();
    TActor* b = second.GetActor();
    EXPECT_NE(a, b) << "each prop is handed out once";
    EXPECT_EQ(a, m_manager->FindActor(CHash("grenade"), 0));
    // No frame runs in this test, so what is queued on the actor stays there. The count can
    // therefore serve as a record: 1 after the show, 2 after the hide.
    EXPECT_EQ(a->GetQueuedCount(), 1) << "shown";
    EXPECT_FALSE(third.Start(&line, nullptr)) << "no free prop left";
    EXPECT_EQ(third.GetActor(), nullptr);
    EXPECT_FALSE(first.Start(&line, nullptr)) << "a held prop keeps the handle";

    EXPECT_FALSE(first.End(&other));
    ASSERT_TRUE(first.End(&line));
    EXPECT_EQ(first.GetActor(), nullptr);
    EXPECT_EQ(a->GetQueuedCount(), 2) << "hidden";
    EXPECT_FALSE(first.End(&line));
    ASSERT_TRUE(third.Start(&line, nullptr));
    EXPECT_EQ(third.GetActor(), a) << "the hidden prop is free again";
    EXPECT_TRUE(third.End(&line));
    EXPECT_TRUE(second.End(&other));

    CAcnLineModel unknown(nullptr, "no_such_prop");
    EXPECT_FALSE(first.Start(&unknown, nullptr));
    // A handle destroyed while it shows a prop hands it back.
    {
        // Both props are free at this point, and held and third take them both. The start after
        // the block can succeed only if the destructor gave one back.
        CAcrEffModel held;
        ASSERT_TRUE(held.Start(&line, nullptr));
        ASSERT_TRUE(third.Start(&line, nullptr));
    }
    CAcrEffModel again;
    EXPECT_TRUE(again.Start(&line, nullptr));
    EXPECT_TRUE(again.End(&line));
    EXPECT_TRUE(third.End(&line));
}

TEST_F(EffectProps, AModelRowsMatrixFromValuesPlacesTheProp) {
    // Cells 5-13 as floats: translation, rotations about X, Y, Z in degrees,
    // scale; cells 14-17 the colour.
    const struct {
        const char* what;
        const char* cells;
        float base[16];
    } cases[] = {
        {"moved and scaled", "10.0 20.0 30.0 0 0 0 1.0 2.0 0.5", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.5f, 0, 10, 20, 30, 1}},
        {"x first, then z", "0 0 -4.0 90.0 0 90.0 1.0 1.0 1.0", {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, -4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectRowLines lines(std::string("row model grenade - 2.0 8.0 0 ") + c.cells + " 0.25 0.5 0.75 1.0\n");
        const auto* line = dynamic_cast<const CAcnLineModel*>(lines.Line(0));
        ASSERT_NE(line, nullptr);
        float colour[4];
        ASSERT_TRUE(line->GetColour(colour));
        EXPECT_FLOAT_EQ(colour[0], 0.25f);
        EXPECT_FLOAT_EQ(colour[2], 0.75f);
        CAcrEffModel handle;
        ASSERT_TRUE(handle.Start(line, nullptr));
        // There is no owner here, so the base matrix is the row's own. In the turned case x goes
        // to y, y to z and z to x, and the translation -4 stays on z because the turns do not
        // apply to it.
        const float* base = handle.GetActor()->GetBaseMatrix();
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(base[i], c.base[i], 1e-4f) << i;
        EXPECT_TRUE(handle.End(line));
    }
}

TEST_F(EffectProps, ATraceHandleBindsAWeaponTrailAndReleasesIt) {
    vor::zodiv::CTraceCtrl::Init(2);
    const CHash asset("prop_asset");
    const CHash ownerName("trace_owner");
    CActorEntryParam param;
    param.m_actorName = &ownerName;
    param.m_assetName = &asset;
    param.m_typeCode = ENTITY_ENEMY;
    param.m_typeFromData = 0;
    TActor* actor = m_manager->EntryActorParam(param);
    ASSERT_NE(actor, nullptr);
    auto* owner = dynamic_cast<TAcrCoreChara*>(actor->GetEntity());
    ASSERT_NE(owner, nullptr);
    vor::zodiv::TraceDescription description{};
    description.m_param = vor::zodiv::GetDefaultTraceParam();
    description.m_boneA = "tip";
    description.m_boneB = "hilt";
    description.m_lastFrame = -1.0f;
    CAcnLineTrace line(description), other(description);
    EXPECT_STREQ(line.GetDescription().m_boneA, "tip");
    // Comparing addresses, not text, shows that the line copied the name. A description can
    // therefore be a temporary of the caller.
    EXPECT_NE(line.GetDescription().m_boneA, description.m_boneA) << "the line keeps its own names";

    CAcrEffTrace handle, second, third;
    EXPECT_STREQ(handle.GetClassName(), "CAcrEffTrace");
    EXPECT_EQ(handle.GetTraceId(), -1);
    // Unlike a prop, a trail cannot start without an owner. This refusal must not use up a trail,
    // or the second of the two starts below would fail.
    EXPECT_FALSE(handle.Start(&line, nullptr)) << "no owner";
    ASSERT_TRUE(handle.Start(&line, owner));
    // Kept aside because End resets the handle's id to -1, and the check that the trail went back
    // to the pool needs the old number.
    const int32_t id = handle.GetTraceId();
    EXPECT_EQ(vor::zodiv::CTraceCtrl::GetWeaponCharacter(id), owner);
    EXPECT_FALSE(handle.Start(&line, owner));
    ASSERT_TRUE(second.Start(&other, owner));
    EXPECT_FALSE(third.Start(&line, owner)) << "the pool of two is taken";
    EXPECT_EQ(third.GetTraceId(), -1);

    EXPECT_FALSE(handle.End(&other));
    ASSERT_TRUE(handle.End(&line));
    EXPECT_EQ(handle.GetTraceId(), -1);
    EXPECT_EQ(vor::zodiv::CTraceCtrl::GetOwner(id), -1) << "released to the pool";
    EXPECT_TRUE(third.Start(&line, owner)) << "the released trail is free again";
    EXPECT_TRUE(third.End(&line));
    EXPECT_TRUE(second.End(&other));
    vor::zodiv::CTraceCtrl::Term();
}

}  // namespace
