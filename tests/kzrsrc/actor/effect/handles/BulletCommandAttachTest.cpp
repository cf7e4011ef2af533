// Bullet commands that attach: a kit effect, a prop actor and a point trail
// started by their rows at the bullet, carried while it flies, the prop told
// an action by a second prop row, and each ended and returned to its pool by
// its end command while the bullet flies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResidentEffects.h"
#include "../../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "AcnData.h"
#include "ActionDataCompiler.h"
#include "ActionEffect.h"
#include "BisManager.h"
#include "Bullet.h"
#include "BulletCommand.h"
#include "Engine/ZodivEngine.h"
#include "HierarchyObject.h"
#include "OptionSettings.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "TraceCtrl.h"

namespace {

constexpr float kAttachFrame = 1.0f / 60.0f;

platform::effectkit::EffectDescription AttachLoopEffect() {
    platform::effectkit::EffectDescription effect;
    effect.name = "fx_attach_loop";
    platform::effectkit::NodeDescription node;
    node.emitFrames = 600;
    node.particleFrames = 30;
    effect.nodes = {node};
    return effect;
}

int32_t AttachCount(const CPoolList& list) {
    int32_t n = 0;
    for (const CPoolLink* link = list.m_head; link != nullptr; link = link->m_next) ++n;
    return n;
}

// Rows 0 of types 10 (the loop effect 10 ahead, ended by a kill), 47 (the
// first grenade, 5 up) and 8 (a trail from (5, 0, 0) to (0, 0, 20)); row 1
// of type 47 names no prop: it tells the carried props "ATN_SPIN". The
// program starts all three, flies 20 in two frames, spins the prop, waits a
// frame, ends the three and waits on.
const char* const kAttachProgram =
    "chunk Bullet\nrecord carrier 1\n"
    "row effect 3=0.0 4=0.0 5=10.0 6=0.0 7=0.0 8=0.0 9=1.0 10=1.0 11=1.0 12=fx_attach_loop 14=1.0 15=1.0 16=1.0 17=1.0 "
    "18=1 19=0.0 20=0\n"
    "row model 1 0 5=0.0 6=5.0 7=0.0 8=0.0 9=0.0 10=0.0 11=1.0 12=1.0 13=1.0\n"
    "row model 0 ATN_SPIN\n"
    "row trace 3=5.0 4=0.0 5=0.0 7=0.0 8=0.0 9=20.0 10=1 11=8 12=4 13=0 14=1 15=2 16=3 17=0.1 18=1.0 19=1.0 20=1.0 "
    "21=1.0 22=1.0 23=1.0 24=1.0 25=1.0 26=0.0 27=0.0 28=1.0 29=1.0\n"
    "cmd effect 26=0\ncmd model 26=0\ncmd trace 26=0\n"
    "cmd straight 0.0 0.0 1.0 11=20.0 12=10.0\n"
    "cmd model 26=1\ncmd follow 11=1.0\n"
    "cmd endeffect 26=0\ncmd endmodel 26=0\ncmd endtrace 26=0\ncmd follow 11=100.0\n"
    "record launch 99\nrow bullet 1=1 2=0 10=1.0 11=1.0 12=1.0\n";

class BulletCommandAttachments : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        s_window.m_window = renderingtest::OpenTestWindow("BulletCommandAttachments", 64, 36);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&s_window), Zodiv::PE_NOERR);
        s_folder = new testsupport::TempDir;
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(s_folder->path(), {AttachLoopEffect()}));
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_folder;
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }
    void SetUp() override {
        SetOptionBloodColor(0);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        const CHash asset("attach_prop_asset");
        m_manager->EntryAsset(asset, 3);
        ASSERT_NE(m_manager->EntryModel(CHash("grenade"), asset, 1, -1), nullptr);
        vor::zodiv::CTraceCtrl::Init(4);
        ResetBulletPools();
        std::string error;
        ASSERT_TRUE(CompileActionData(kAttachProgram, &m_bytes, &error)) << error;
        ASSERT_TRUE(m_data.ReadChunks(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
    }
    void TearDown() override {
        ResetBulletPools();
        vor::zodiv::CTraceCtrl::Term();
        delete m_root;
        CBisManager::Destroy();
    }

    static inline Zodiv::PRendering::PRenderWindowDescription s_window;
    static inline testsupport::TempDir* s_folder = nullptr;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    std::vector<uint8_t> m_bytes;
    CAcnLoadDataManager m_data;
};

TEST_F(BulletCommandAttachments, AreStartedCarriedToldAndEndedByTheirCommands) {
    const uint8_t* chunk = m_data.GetChunk(ACN_BULLET);
    const int32_t freeEffects = AttachCount(GetBulletPools().m_freeEffects);
    const int32_t freeModels = AttachCount(GetBulletPools().m_freeModels);
    const int32_t freeTraces = AttachCount(GetBulletPools().m_freeTraces);
    CBullet* bullet = FireBullet(nullptr, nullptr, AcnGetTableEntry(chunk, 0), AcnGetRecordRow(AcnGetTableEntry(chunk, 1), 0), 0.0f);
    ASSERT_NE(bullet, nullptr);
    ASSERT_EQ(AttachCount(bullet->Effects()), 1);
    ASSERT_EQ(AttachCount(bullet->Models()), 1);
    ASSERT_EQ(AttachCount(bullet->Traces()), 1);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeEffects), freeEffects - 1);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeModels), freeModels - 1);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeTraces), freeTraces - 1);
    auto* effect = static_cast<CActionEffect*>(bullet->Effects().m_head->m_object);
    auto* model = static_cast<CActionModelEffect*>(bullet->Models().m_head->m_object);
    TActor* prop = model->GetActor();
    ASSERT_NE(prop, nullptr);
    EXPECT_NE(effect->GetInstanceId(), 0);
    EXPECT_FALSE(CBisManager::IsEnd(effect->GetInstanceId()));

    // The prop rides 5 above the bullet as it flies.
    UpdateBullets(kAttachFrame);
    EXPECT_NEAR(prop->GetBaseMatrix()[13], 5.0f, 1e-4f);
    EXPECT_NEAR(prop->GetBaseMatrix()[14], 10.0f, 1e-4f);
    const int32_t queued = prop->GetQueuedCount();
    UpdateBullets(kAttachFrame);
    EXPECT_NEAR(prop->GetBaseMatrix()[14], 20.0f, 1e-4f);
    // The straight move ended: the second prop row told it to spin.
    EXPECT_EQ(prop->GetQueuedCount(), queued + 1);

    // The wait ends in frame 4: the three are ended and returned.
    UpdateBullets(kAttachFrame);
    EXPECT_EQ(AttachCount(bullet->Effects()), 1);
    UpdateBullets(kAttachFrame);
    EXPECT_EQ(AttachCount(bullet->Effects()), 0);
    EXPECT_EQ(AttachCount(bullet->Models()), 0);
    EXPECT_EQ(AttachCount(bullet->Traces()), 0);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeEffects), freeEffects);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeModels), freeModels);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeTraces), freeTraces);
    EXPECT_TRUE(IsBulletActive(bullet));

    // Frames with nothing carried, then a prop attached again: it is
    // carried from the next frame on.
    UpdateBullets(kAttachFrame);
    UpdateBullets(kAttachFrame);
    const uint8_t* modelRow = AcnFindRecordRow(bullet->m_record, 47, 0);
    ASSERT_TRUE(AttachBulletModel(bullet, modelRow, nullptr));
    const CBullet* seen = bullet;  // read without taking the list to change
    TActor* again = static_cast<CActionModelEffect*>(seen->Models().m_head->m_object)->GetActor();
    ASSERT_NE(again, nullptr);
    bullet->m_position[2] += 30.0f;
    UpdateBullets(kAttachFrame);
    EXPECT_NEAR(again->GetBaseMatrix()[13], bullet->m_position[1] + 5.0f, 1e-4f);
    EXPECT_NEAR(again->GetBaseMatrix()[14], bullet->m_position[2], 1e-4f);
    DetachBulletModels(bullet, modelRow);
    EXPECT_EQ(AttachCount(GetBulletPools().m_freeModels), freeModels);
}

}  // namespace
