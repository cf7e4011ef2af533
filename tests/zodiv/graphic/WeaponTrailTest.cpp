// Weapon trails: the pool's requests and releases, the parameters a trail
// takes, the history that grows by a pair a frame and shrinks by two when no
// pair comes, the spline built from it, the weapon sampled in its window of
// motion frames with its fade, and the ribbon on the screen, bright at its
// newest end and fading along its history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "EffectTextureSupport.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "ScreenEffects.h"
#include "Serialization/ZodivCluster.h"
#include "TraceCtrl.h"

namespace {

using namespace graphictest;
using vor::zodiv::CTraceCtrl;
using vor::zodiv::CTraceIns;
using vor::zodiv::TraceDescription;
using vor::zodiv::TraceParam;

constexpr float TRAIL_DEPTH = -75.0f;  // inside the test camera's volume

// A character the trail readers understand: its motion frame and length,
// and two bones standing at x, 20 above and below the middle.
struct Blade {
    float m_frame = 0.0f;
    float m_length = 60.0f;
    float m_x = 0.0f;
    bool m_berserk = false;
};

void BladeMotion(const void* character, float* frame, float* length) {
    const auto* blade = static_cast<const Blade*>(character);
    *frame = blade->m_frame;
    *length = blade->m_length;
}

bool BladeBone(const void* character, const char* name, float position[3], float matrix[16]) {
    const auto* blade = static_cast<const Blade*>(character);
    const bool hilt = std::strcmp(name, "hilt") == 0;
    if (!hilt && std::strcmp(name, "tip") != 0) return false;
    position[0] = blade->m_x;
    position[1] = hilt ? -10.0f : 10.0f;
    position[2] = TRAIL_DEPTH;
    // Turned a quarter about z: the offsets' x goes up.
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(matrix, turn, sizeof(turn));
    return true;
}

bool BladeBerserk(const void* character) { return static_cast<const Blade*>(character)->m_berserk; }

TraceParam PlainRed() {
    TraceParam param = vor::zodiv::GetDefaultTraceParam();
    param.m_shaderMode = 1;
    const float colours[8] = {1, 0, 0, 1, 1, 0, 0, 0};  // bright at the newest end, clear at the oldest
    std::memcpy(param.m_colors, colours, sizeof(colours));
    return param;
}

void PushPair(int32_t id, float x) {
    const float a[3] = {x, 20.0f, TRAIL_DEPTH}, b[3] = {x, -20.0f, TRAIL_DEPTH};
    vor::zodiv::AddTracePoints(id, a, b);
}

void StepTrails() {
    testsupport::EventRecorder root;
    root.RunRoot(1.0f / 60.0f);
    vor::zodiv::UpdateScreenEffects(1.0f / 60.0f, false);
}

class WeaponTrails : public Screen {
protected:
    void SetUp() override {
        InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
        vor::zodiv::SetTraceWeaponReaders({&BladeMotion, &BladeBone, &BladeBerserk});
        m_textures.Add(0, "kiseki_pl0_00");
        m_textures.Add(4, "kiseki_pl0_00_ber");
        m_textures.Add(5, "kiseki_pl0_00_nml");
        m_textures.Install();
        adaptToWhite();
        // World units straight to the screen: 100 up from the middle is its top.
        m_camera.m_height = 100.0f;
        m_camera.m_aspect = float(WIDTH) / float(HEIGHT);
        m_camera.m_farPlane = 100.0f;
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
    }
    void TearDown() override {
        m_textures.Uninstall();
        vor::zodiv::SetTraceWeaponReaders({});
        TermScreenEffects();
    }

    // The ribbon's brightness follows the adapted luminance, which lives for
    // the whole run: an earlier test's tone-mapped frames leave it wherever
    // their pictures took it. Two tone frames over a white picture after a
    // restart bring it to white's measurement, about 1 (the square read back
    // is the previous frame's).
    void adaptToWhite() {
        Zodiv::PCluster cluster;
        PRenderTarget* white = Zodiv::PPostProcessing::CreateRenderTarget2D(&cluster, 16, 16, "RGBA8", 0, 0);
        ASSERT_NE(white, nullptr);
        fillTarget(white, 1, 1, 1);
        PRenderer& renderer = *s_renderer;
        CPostProcessCtrl::RestartLuminanceAdaptation();
        for (int32_t played = 0; played < 2; ++played) {
            CPostProcessCtrl::RenderTone(&renderer, vor::zodiv::PlainTexture(white));
            ASSERT_EQ(renderer.submit(), PE_NOERR);
            renderer.waitForRenderThread();
        }
        ASSERT_NEAR(CPostProcessCtrl::GetAdaptedLuminance(), 1.0f, 0.02f);
    }

    std::vector<uint32_t> trailFrame() {
        return frame([](PRenderer& renderer) { vor::zodiv::DrawWorldEffects(&renderer); });
    }
    // The pixel column of a world x.
    static uint32_t Column(float x) {
        return uint32_t((x / (100.0f * float(WIDTH) / float(HEIGHT)) * 0.5f + 0.5f) * float(WIDTH));
    }

    EffectTextureTable m_textures;
};

TEST_F(WeaponTrails, RequestsTakeTheLowestFreeTrailUntilThePoolIsFull) {
    const TraceParam param = PlainRed();
    const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
    EXPECT_EQ(vor::zodiv::RequestPointTrace(nullptr, b, &param), -1);
    EXPECT_EQ(vor::zodiv::RequestPointTrace(a, b, nullptr), -1);
    Blade blade;
    EXPECT_EQ(vor::zodiv::RequestWeaponTrace(&blade, nullptr), -1);
    EXPECT_EQ(vor::zodiv::RequestWeaponTrace(nullptr, nullptr), -1);
    for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(vor::zodiv::RequestPointTrace(a, b, &param), i);
    EXPECT_EQ(vor::zodiv::RequestPointTrace(a, b, &param), -1) << "the 101st";
    EXPECT_EQ(CTraceCtrl::GetOwner(57), 0);
    vor::zodiv::ReleaseTrace(57);
    vor::zodiv::ReleaseTrace(100);  // outside: ignored
    vor::zodiv::ReleaseTrace(-1);
    EXPECT_EQ(CTraceCtrl::GetOwner(57), -1);
    EXPECT_EQ(CTraceCtrl::GetTraceIns(57)->GetPointCount(), 0) << "a release clears the points at once";
    EXPECT_EQ(vor::zodiv::RequestPointTrace(a, b, &param), 57);
    // Adding to an id below 0 or without a point does nothing.
    vor::zodiv::AddTracePoints(-1, a, b);
    vor::zodiv::AddTracePoints(3, nullptr, b);
    EXPECT_EQ(CTraceCtrl::GetTraceIns(3)->GetPointCount(), 1);
    CTraceCtrl::ReleaseAll();
    for (int32_t id : {0, 57, 99}) EXPECT_EQ(CTraceCtrl::GetOwner(id), -1);
}

TEST_F(WeaponTrails, ATrailTakesItsParametersWithinItsAllocation) {
    struct Case {
        int32_t capacity, subdivisions, expectCapacity, expectSubdivisions;
    };
    const Case cases[] = {{64, 8, 32, 8}, {16, 4, 16, 4}, {16, 9, 32, 8}, {0, 4, 32, 8}, {32, 8, 32, 8}};
    for (const Case& c : cases) {
        TraceParam param = vor::zodiv::GetDefaultTraceParam();
        param.m_capacity = c.capacity;
        param.m_subdivisions = c.subdivisions;
        param.m_shaderMode = 1;
        param.m_alphaTexture = 55;
        param.m_lag = 0.5f;
        param.m_alongU = 0;
        const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
        const int32_t id = vor::zodiv::RequestPointTrace(a, b, &param);
        const CTraceIns& trail = *CTraceCtrl::GetTraceIns(id);
        EXPECT_EQ(trail.GetCapacity(), c.expectCapacity) << c.capacity << " " << c.subdivisions;
        EXPECT_EQ(trail.GetSubdivisions(), c.expectSubdivisions) << c.capacity << " " << c.subdivisions;
        EXPECT_EQ(trail.GetShaderMode(), 1);
        EXPECT_EQ(trail.GetTextureIds()[0], 55);
        EXPECT_EQ(trail.GetLag(), 0.5f);
        EXPECT_FALSE(trail.IsUv1AlongU());
        vor::zodiv::ReleaseTrace(id);
        EXPECT_EQ(trail.GetCapacity(), 32) << "a release goes back to the allocation";
    }
    EXPECT_EQ(vor::zodiv::GetTraceTexture(47), 33);
    EXPECT_EQ(vor::zodiv::GetTraceTexture(53), 4);
    EXPECT_EQ(vor::zodiv::GetTraceTexture(57), 3);
    EXPECT_EQ(vor::zodiv::GetTraceTexture(52), 0);
    EXPECT_EQ(vor::zodiv::GetTraceTextureId(2), 53);
    EXPECT_EQ(vor::zodiv::GetTraceTextureId(8), 54);
    EXPECT_EQ(vor::zodiv::GetTraceTextureId(10), 0);
}

TEST_F(WeaponTrails, TheSplineStartsAtTheNewestPairAndTheColourRunsToTheOldest) {
    const TraceParam param = PlainRed();
    const float a[3] = {0, 20, TRAIL_DEPTH}, b[3] = {0, -20, TRAIL_DEPTH};
    const int32_t id = vor::zodiv::RequestPointTrace(a, b, &param);
    const CTraceIns& trail = *CTraceCtrl::GetTraceIns(id);
    for (float x : {10.0f, 20.0f}) PushPair(id, x);
    StepTrails();
    EXPECT_EQ(trail.GetPointCount(), 3);
    EXPECT_EQ(trail.GetBuildCount(), 0) << "three points build nothing";
    PushPair(id, 30.0f);
    StepTrails();
    ASSERT_EQ(trail.GetPointCount(), 4);
    EXPECT_EQ(trail.GetBuildCount(), 1);
    // Two segments of eight: the first pair at the newest point, full colour;
    // the colour reaches the end colour at the last pair.
    const float* v = trail.GetVertices();
    constexpr int32_t F = CTraceIns::FLOATS_PER_VERTEX;
    EXPECT_NEAR(v[0], 30.0f, 1e-4f);
    EXPECT_NEAR(v[1], 20.0f, 1e-4f);
    EXPECT_NEAR(v[F + 1], -20.0f, 1e-4f);
    const float luminance = GetAdaptedLuminanceBlend(0.5f, 1.0f);
    EXPECT_NEAR(v[7], luminance, 1e-5f);
    const float* last = v + (2 * 15) * F;
    EXPECT_NEAR(last[7], 0.0f, 1e-5f);
    // Between evenly spaced points the spline runs straight; the newest
    // point, its own predecessor, bends the first segment.
    EXPECT_NEAR(v[8 * 2 * F], 20.0f, 1e-4f);
    EXPECT_NEAR(v[12 * 2 * F], 15.0f, 1e-4f);
    EXPECT_NEAR(v[4 * 2 * F], vor::zodiv::CatmullRom(30, 30, 20, 10, 0.5f), 1e-4f);
    EXPECT_NEAR(v[4 * 2 * F], 25.625f, 1e-4f);
    // Texture coordinates run along u (the default record's flag).
    EXPECT_EQ(v[8], 0.0f);
    EXPECT_EQ(v[9], 0.0f);
    EXPECT_EQ(v[F + 9], 1.0f);
    EXPECT_NEAR(last[8], 1.0f, 1e-5f);

    // No more pairs: two points fewer a frame, then cleared, still in use.
    StepTrails();
    EXPECT_EQ(trail.GetPointCount(), 0) << "4 - 2 is below 3";
    EXPECT_EQ(trail.GetBuildCount(), 0);
    EXPECT_EQ(CTraceCtrl::GetOwner(id), 0);
}

TEST_F(WeaponTrails, AWeaponLeavesATrailInItsWindowFadingOverItsLastThird) {
    Blade blade;
    TraceDescription description{};
    description.m_param = PlainRed();
    const float offset[4] = {10, 0, 0, 0};  // along the bone's x, which the turn points up
    std::memcpy(description.m_offsetA, offset, sizeof(offset));
    description.m_boneA = "tip";
    description.m_boneB = "hilt";
    description.m_firstFrame = 10.0f;
    description.m_lastFrame = 40.0f;
    blade.m_frame = 5.0f;
    blade.m_berserk = true;
    const int32_t id = vor::zodiv::RequestWeaponTrace(&blade, &description);
    ASSERT_EQ(id, 0);
    EXPECT_EQ(CTraceCtrl::GetWeaponCharacter(id), &blade);
    const CTraceIns& trail = *CTraceCtrl::GetTraceIns(id);
    EXPECT_TRUE(trail.GetAlternateAlpha()) << "a berserk blade";
    ASSERT_EQ(trail.GetPointCount(), 1) << "the request samples the first pair";
    EXPECT_NEAR(trail.GetHistoryA()[1], 20.0f, 1e-5f) << "the tip 10 up, its offset turned up by 10";
    EXPECT_NEAR(trail.GetHistoryB()[1], -10.0f, 1e-5f);

    // Before the window nothing comes: the request's pair is kept by the
    // first build and goes at the second.
    StepTrails();
    EXPECT_EQ(trail.GetPointCount(), 1);
    StepTrails();
    EXPECT_EQ(trail.GetPointCount(), 0);
    std::vector<float> fades;
    for (float frame = 10.0f; frame < 45.0f; frame += 1.0f) {
        blade.m_frame = frame;
        blade.m_x = frame * 5.0f - 100.0f;
        StepTrails();
        fades.push_back(trail.GetFade());
        if (frame < 40.0f) {
            EXPECT_EQ(trail.GetPointCount(), std::min(int32_t(frame) - 9, 32)) << frame;
        }
    }
    for (int32_t frame = 10; frame <= 29; ++frame) EXPECT_NEAR(fades[size_t(frame - 10)], std::sin(1.57f), 1e-7f) << frame;
    for (int32_t frame = 30; frame <= 39; ++frame) EXPECT_LT(fades[size_t(frame - 10)], fades[size_t(frame - 11)]) << frame;
    EXPECT_NEAR(fades[29], 0.0f, 1e-6f);
    // From frame 40 on no pair is added: 30 points lose 2 a frame.
    EXPECT_EQ(trail.GetPointCount(), 30 - 2 * 5);
    while (trail.GetPointCount() > 0) StepTrails();
    EXPECT_FALSE(trail.GetAlternateAlpha()) << "emptied, the trail forgets the look";
    // A missing bone samples nothing.
    description.m_boneB = "none";
    blade.m_frame = 12.0f;
    StepTrails();
    EXPECT_EQ(trail.GetPointCount(), 0);
}

TEST_F(WeaponTrails, TheRibbonIsBrightAtItsNewestEndAndFadesAlongItsHistory) {
    const TraceParam param = PlainRed();
    const float a[3] = {-150, 20, TRAIL_DEPTH}, b[3] = {-150, -20, TRAIL_DEPTH};
    const int32_t id = vor::zodiv::RequestPointTrace(a, b, &param);
    for (float x = -140.0f; x <= 150.0f; x += 10.0f) PushPair(id, x);
    StepTrails();
    std::vector<uint32_t> pixels = trailFrame();
    const int newest = Red(at(pixels, Column(140.0f), HEIGHT / 2));
    const int middle = Red(at(pixels, Column(0.0f), HEIGHT / 2));
    const int old = Red(at(pixels, Column(-120.0f), HEIGHT / 2));
    EXPECT_GT(newest, 200);
    EXPECT_LT(middle, newest - 40);
    EXPECT_GT(middle, old + 40);
    EXPECT_LT(old, 60);
    EXPECT_EQ(Green(at(pixels, Column(140.0f), HEIGHT / 2)), 0);
    EXPECT_EQ(Red(at(pixels, Column(140.0f), 3)), 0) << "above the upper edge";
    EXPECT_EQ(Red(at(pixels, Column(140.0f), HEIGHT - 3)), 0) << "below the lower edge";

    // The distortion shader shapes the ribbon with its alpha texture: clear
    // at the edges, bright along the middle.
    TraceParam shaped = PlainRed();
    shaped.m_shaderMode = 0;
    shaped.m_alongU = 1;
    vor::zodiv::ReleaseTrace(id);
    const int32_t second = vor::zodiv::RequestPointTrace(a, b, &shaped);
    for (float x = -140.0f; x <= 150.0f; x += 10.0f) PushPair(second, x);
    StepTrails();
    pixels = trailFrame();
    const uint32_t column = Column(140.0f);
    const uint32_t edgeRow = uint32_t(HEIGHT / 2 - 20.0f / 200.0f * HEIGHT) + 1;
    EXPECT_GT(Red(at(pixels, column, HEIGHT / 2)), 150);
    EXPECT_LT(Red(at(pixels, column, edgeRow)), Red(at(pixels, column, HEIGHT / 2)) - 60);

    // Released, nothing is drawn.
    vor::zodiv::ReleaseTrace(second);
    StepTrails();
    pixels = trailFrame();
    EXPECT_EQ(Red(at(pixels, column, HEIGHT / 2)), 0);
}

TEST_F(WeaponTrails, ASwingShowsItsBladesPathAndDimsOverTheLastThirdOfItsWindow) {
    Blade blade;
    TraceDescription description{};
    description.m_param = vor::zodiv::GetDefaultTraceParam();
    description.m_param.m_shaderMode = 1;
    const float colours[8] = {0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1};  // one colour all along
    std::memcpy(description.m_param.m_colors, colours, sizeof(colours));
    const float offset[4] = {10, 0, 0, 0};
    std::memcpy(description.m_offsetA, offset, sizeof(offset));
    std::memcpy(description.m_offsetB, offset, sizeof(offset));
    description.m_boneA = "tip";
    description.m_boneB = "hilt";
    description.m_firstFrame = 0.0f;
    description.m_lastFrame = 30.0f;
    blade.m_frame = 0.0f;
    blade.m_x = -150.0f;
    ASSERT_EQ(vor::zodiv::RequestWeaponTrace(&blade, &description), 0);
    // The blade sweeps right, ten units a frame.
    auto swingTo = [&](float frame) {
        while (blade.m_frame < frame) {
            blade.m_frame += 1.0f;
            blade.m_x += 10.0f;
            StepTrails();
        }
    };
    swingTo(15.0f);
    std::vector<uint32_t> pixels = trailFrame();
    const uint32_t row = uint32_t(HEIGHT / 2 - 5.0f / 200.0f * HEIGHT);  // between the edges, 5 above the middle
    const int early = Green(at(pixels, Column(-30.0f), row));
    EXPECT_GT(early, 200) << "the path the blade swept";
    EXPECT_EQ(Green(at(pixels, Column(60.0f), row)), 0) << "ahead of the blade";
    swingTo(27.0f);
    pixels = trailFrame();
    const int late = Green(at(pixels, Column(-30.0f), row));
    EXPECT_LT(late, early - 60) << "two thirds through the window the whole ribbon dims";
    EXPECT_GT(late, 10);
    // After the window the ribbon shrinks away.
    swingTo(50.0f);
    pixels = trailFrame();
    EXPECT_EQ(Green(at(pixels, Column(-30.0f), row)), 0);
}

}  // namespace
