// The barrier's sphere on a character: its effect starts with it, follows
// the character raised and sized by its strength, shows each absorbed hit,
// stops while the barrier is suspended and starts again when it resumes,
// gives way to the break effect, and is killed with the barrier.
#include <gtest/gtest.h>

#include <memory>

#include "ResidentEffects.h"
#include "../../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "../../HitArena.h"
#include "BisManager.h"
#include "EffectKitWriter.h"
#include "Engine/ZodivEngine.h"
#include "OptionSettings.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "SkillBarrier.h"
#include "TestSupport.h"

namespace {

namespace kit = platform::effectkit;

kit::EffectDescription BarrierEffect(const char* name, int32_t emit, int32_t life) {
    kit::EffectDescription effect;
    effect.name = name;
    kit::NodeDescription node;
    node.emitFrames = emit;
    node.particleFrames = life;
    effect.nodes = {node};
    return effect;
}

class BarrierEffects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        s_description.m_window = renderingtest::OpenTestWindow("BarrierEffects", 64, 36);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&s_description), Zodiv::PE_NOERR);
        s_dir = new testsupport::TempDir;
        // The sphere runs until stopped; a hit and the break flash briefly.
        ASSERT_NO_FATAL_FAILURE(handlestest::PublishResidentEffects(
            s_dir->path(), {BarrierEffect("vs_barrier", 6000, 30), BarrierEffect("vs_barrier_hit", 1, 2),
                            BarrierEffect("vs_barrier_break", 1, 2)}));
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        platform::win32::testing::ResetWindows();
        Zodiv::TerminateEngine();
    }
    void SetUp() override {
        SetOptionBloodColor(0);
        ASSERT_NO_FATAL_FAILURE(handlestest::LoadResidentEffects());
    }
    void TearDown() override {
        m_arena.reset();
        CBisManager::Destroy();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
    }

    // The kit's frames, and the barrier's own step in each.
    static void Frames(TSkillBarrier* barrier, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
            CBisManager::Update(1.0f / 60.0f);
            CBisManager::Draw(nullptr);
            barrier->Update();
        }
    }
    static bool Live(int64_t id) { return id != 0 && !CBisManager::IsEnd(id); }

    HitArenaKind m_kind{"barrier_effect_kind", HitArenaParam(40, 170, 1, 1)};
    std::unique_ptr<HitArena> m_arena = std::make_unique<HitArena>();
    static inline Zodiv::PRendering::PRenderWindowDescription s_description;
    static inline testsupport::TempDir* s_dir = nullptr;
};

TEST_F(BarrierEffects, TheSphereFollowsStopsWhileSuspendedAndBreaks) {
    TAcrCoreChara* heroine = m_arena->Place(m_kind, 1, 100.0f, 0.0f, 200.0f);
    TSkillBarrier* barrier = heroine->GetBarrier();
    ASSERT_NE(barrier, nullptr);
    barrier->Start(0, 2.0f);
    const int64_t sphere = barrier->GetBarrierEffect();
    ASSERT_TRUE(Live(sphere));
    Frames(barrier, 1);
    const CBisInstance* instance = CBisManager::GetInstance()->FindInstance(sphere);
    ASSERT_NE(instance, nullptr);
    EXPECT_FLOAT_EQ(instance->m_matrix[0], 2.0f) << "sized by the strength";
    EXPECT_FLOAT_EQ(instance->m_matrix[12], 100.0f);
    EXPECT_FLOAT_EQ(instance->m_matrix[13], 200.0f) << "raised by strength x 100";
    EXPECT_FLOAT_EQ(instance->m_matrix[14], 200.0f);
    HitArena::Move(heroine, -50.0f, 10.0f, 0.0f);
    Frames(barrier, 1);
    EXPECT_FLOAT_EQ(CBisManager::GetInstance()->FindInstance(sphere)->m_matrix[12], -50.0f) << "it follows";
    EXPECT_FLOAT_EQ(CBisManager::GetInstance()->FindInstance(sphere)->m_matrix[13], 210.0f);

    EXPECT_TRUE(barrier->OnHit());
    EXPECT_TRUE(Live(barrier->GetHitEffect())) << "an absorbed hit shows";

    // Suspended: the sphere stops (its particles run out) and is forgotten.
    barrier->Suspend();
    Frames(barrier, 40);
    EXPECT_FALSE(Live(sphere));
    EXPECT_EQ(barrier->GetBarrierEffect(), 0);
    barrier->Resume();
    const int64_t again = barrier->GetBarrierEffect();
    EXPECT_TRUE(Live(again));
    EXPECT_NE(again, sphere);
    Frames(barrier, 40);
    EXPECT_TRUE(Live(again)) << "a running sphere lasts";

    // The last hit breaks it: the sphere gives way to the break.
    for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(barrier->OnHit());
    EXPECT_FALSE(barrier->OnHit());
    Frames(barrier, 1);
    EXPECT_EQ(barrier->GetBarrierState(), TSkillBarrier::BARRIER_IDLE);
    EXPECT_NE(barrier->GetBreakEffect(), 0);
    Frames(barrier, 40);
    EXPECT_FALSE(Live(again));

    // Killed with the barrier.
    barrier->Start(-1, 1.0f);
    const int64_t last = barrier->GetBarrierEffect();
    ASSERT_TRUE(Live(last));
    m_arena.reset();
    const CBisInstance* killed = CBisManager::GetInstance()->FindInstance(last);
    EXPECT_TRUE(killed == nullptr || killed->m_state < 0) << "killed";
}

}  // namespace
