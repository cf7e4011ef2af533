// The screen effects over the finished picture, read back from the screen:
// the zoom blurs' growing copies, the QTE-fail white-out with its timing and
// pause, the screen blood's streaks and droplets in the blood colour, and
// the low-health vignette at the screen's edge; the effects' steps and the
// one step they still take when effect time stops.
#include <gtest/gtest.h>

#include <cmath>

#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "DrawingOptions.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "EffectTextureSupport.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "Serialization/ZodivCluster.h"
#include "win32/Win32Crt.h"

namespace {

using namespace graphictest;
using vor::zodiv::CZoomBlur;

// Steps the screen effects by whole effect frames and checks both their numbers and the pixels
// they leave. StepEffects advances the effects, drawPicture fills the surface, and overlayFrame
// sends that surface through the post-process chain and returns the screen, so a pixel test needs
// a picture first and usually a step before the frame. Pause writes, started effects and the blood
// option go through recording callbacks that SetUp installs. The random generator is seeded for
// each test, so the marks fall in the same places on each run.
constexpr int32_t OVERLAY_SIZE_INDEX = 1;
constexpr float FRAME = 1.0f / 60.0f;  // one effect frame

// The effect-texture entries the overlays read, by table index.
const std::pair<int32_t, const char*> kOverlayTextureNames[] = {
    {6, "effect00_nml"},   {7, "effect11"},  {16, "blood_04_nml"}, {17, "blood_04_white"},
    {23, "blood_07_nml"}, {24, "blood_07_white"}, {28, "effect00"}};

// What the game's pause and effect services were asked.
std::vector<int32_t> s_pauseWrites;
std::vector<std::string> s_startedEffects;
void RecordPause(int32_t flags) { s_pauseWrites.push_back(flags); }
// Answers that no pause flag is set, so the effects see a game that is not paused.
bool NoPause(int32_t) { return false; }
// The returned id is the number of effects started so far, so the first one gets 1 and a valid id
// is never 0.
int64_t RecordEffect(const char* name, const float*, const float*) {
    s_startedEffects.push_back(name);
    return int64_t(s_startedEffects.size());
}

// Read by the module through OverlayBloodOption when blood is added; 0 gives the default red and 2
// gives black.
int32_t s_overlayBloodOption = 0;
int32_t OverlayBloodOption() { return s_overlayBloodOption; }

// Runs one frame of `frames` effect frames through the module.
void StepEffects(float frames = 1.0f, bool frozen = false) {
    // The root runs first with the same time step and the module's update follows, so both see the
    // same frame. The frozen flag goes to the update alone.
    testsupport::EventRecorder root;
    root.RunRoot(frames * FRAME);
    vor::zodiv::UpdateScreenEffects(frames * FRAME, frozen);
}

class ScreenOverlays : public Screen {
protected:
    // The base suite is set up first and torn down last, so the texture table lives wholly within
    // it. The table is shared by the tests and only installed and uninstalled around each one.
    static void SetUpTestSuite() {
        Screen::SetUpTestSuite();
        s_overlayTextures = new EffectTextureTable;
        for (const auto& [index, name] : kOverlayTextureNames) s_overlayTextures->Add(index, name);
    }
    static void TearDownTestSuite() {
        delete s_overlayTextures;
        s_overlayTextures = nullptr;
        Screen::TearDownTestSuite();
    }

    // The callbacks and textures are installed before the start. The size index, the stage
    // parameters and the filter texture come after it, because a start sets its own index and
    // default parameters and would overwrite them.
    void SetUp() override {
        // The marks are sized from the application's display.
        m_application.m_display.m_width = int32_t(WIDTH);
        m_application.m_display.m_height = int32_t(HEIGHT);
        // A fixed seed makes the random sizes, angles and positions of the marks repeatable.
        platform::win32::srand(7);
        s_pauseWrites.clear();
        s_startedEffects.clear();
        s_overlayBloodOption = 0;
        s_overlayTextures->Install();
        vor::zodiv::SetPauseFlagAccess(&RecordPause, &NoPause);
        vor::zodiv::SetEffectStarter(&RecordEffect);
        vor::zodiv::SetDrawingOptionReaders(nullptr, &OverlayBloodOption);
        InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
        // Replaces the index that the start took from the framework, so this line has to follow
        // InitScreenEffects.
        SetScreenSizeIndex(OVERLAY_SIZE_INDEX);
        m_surface = new vor::zodiv::CDoubleSurfaceRenderer(WIDTH, HEIGHT);
        m_surface->CreateCopyQuad();
        // The cluster member owns this small target, so TearDown only takes its texture away from
        // the module and deletes nothing.
        m_filter = Zodiv::PPostProcessing::CreateRenderTarget2D(&m_cluster, 16, 16, "RGBA8", 0, 0);
        ASSERT_NE(m_filter, nullptr);
        fillTarget(m_filter, 1, 1, 1);
        // The stage's chain runs with every optional stage off.
        vor::zodiv::GetStageFieldParam().Apply();
        // Without a filter texture the stage's chain does not run and no overlay is drawn, as the
        // last test shows.
        vor::zodiv::SetFieldFilterTexture(vor::zodiv::PlainTexture(m_filter));
        // Saves the default filter word and sets 0; TearDown restores it with
        // ApplyScreenFilterRequest.
        OverrideScreenFilters(0);
    }
    // Undoes SetUp while the objects concerned still live. The filter texture is taken out before
    // its cluster goes, and the module stops before the surface is released, because it can still
    // refer to the surface's picture. The callbacks are cleared last, so that no later test writes
    // into these recorders.
    void TearDown() override {
        ApplyScreenFilterRequest();
        vor::zodiv::SetFieldFilterTexture(nullptr);
        vor::zodiv::DisableFieldPostProcess();
        TermScreenEffects();
        m_surface->Release();
        delete m_surface;
        s_overlayTextures->Uninstall();
        vor::zodiv::SetPauseFlagAccess(nullptr, nullptr);
        vor::zodiv::SetEffectStarter(nullptr);
        vor::zodiv::SetDrawingOptionReaders(nullptr, nullptr);
    }

    // The surface's picture: a background colour with a rectangle (screen
    // fractions) of another, each 0xBBGGRR.
    void drawPicture(uint32_t background, float x, float y, float w, float h, uint32_t spot) {
        // Takes one byte out of 0xBBGGRR and scales it to 0..1. Red sits at shift 0, so 0x00FF00
        // gives 0 for red, 255 / 255 = 1 for green and 0 for blue.
        auto channel = [](uint32_t colour, int shift) { return float((colour >> shift) & 0xFF) / 255.0f; };
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        ASSERT_EQ(renderer.setClearColor(channel(background, 0), channel(background, 8), channel(background, 16), 1),
                  PE_NOERR);
        ASSERT_EQ(m_surface->Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        vor::zodiv::CPolygon2D rect(1);
        rect.SetRect(x, y, w, h);
        rect.SetColor(channel(spot, 0), channel(spot, 8), channel(spot, 16), 1);
        ASSERT_EQ(vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(&renderer), &rect), PE_NOERR);
        ASSERT_EQ(m_surface->End(&renderer), PE_NOERR);
        ASSERT_EQ(renderer.submit(), PE_NOERR);
        // Waits until the surface is drawn, since the next frame samples it.
        renderer.waitForRenderThread();
    }

    // The picture through the chain to the screen, with the overlays.
    std::vector<uint32_t> overlayFrame() {
        // The frame's scene is closed before Render and opened again after it, because the chain
        // draws outside the scene that the frame began.
        return frame([&](PRenderer& renderer) {
            ASSERT_EQ(renderer.endScene(), PE_NOERR);
            CPostProcessCtrl::Render(&renderer, m_surface);
            ASSERT_EQ(renderer.beginScene(0), PE_NOERR);
        });
    }

    Zodiv::PFramework::PApplication m_application;
    vor::zodiv::CDoubleSurfaceRenderer* m_surface = nullptr;
    Zodiv::PCluster m_cluster;
    PRenderTarget* m_filter = nullptr;
    static inline EffectTextureTable* s_overlayTextures = nullptr;
};

// Follows one burst from emission to its end: the targets of the lines, the loss of life per step,
// the vertices of the widest copy and the total length.
TEST_F(ScreenOverlays, ABurstAimsItsFourLinesAtQuartersOfTheScalesAndRunsOutInTwentyFrames) {
    CZoomBlur& blur = vor::zodiv::GetStaticZoomBlur();
    vor::zodiv::StartZoomBlurBurst();
    ASSERT_TRUE(blur.IsActive());
    for (int32_t i = 0; i < 4; ++i) {
        const float* line = blur.GetLine(i);
        EXPECT_FLOAT_EQ(line[3], 0.5f * float(i + 1) / 4.0f) << i;
        // The four lines aim at quarters of the scale 0.5: 0.125, 0.25, 0.375 and 0.5. The last
        // one is therefore the widest copy.
        EXPECT_FLOAT_EQ(line[4], 0.5f * float(i + 1) / 4.0f) << i;
        EXPECT_EQ(line[2], 0.5f);
        EXPECT_EQ(line[5], 0.05f);
        EXPECT_EQ(line[6], 1.0f);
    }
    EXPECT_EQ(blur.GetNextLine(), 0) << "four lines emitted: the index comes round";
    StepEffects();
    EXPECT_EQ(blur.GetVisibleCount(), 4);
    EXPECT_FLOAT_EQ(blur.GetLine(0)[6], 0.95f);
    // A burst while it runs changes nothing.
    vor::zodiv::StartZoomBlurBurst();
    EXPECT_FLOAT_EQ(blur.GetLine(0)[6], 0.95f);
    // The vertices of the last quad: corners pushed out by its grown scale,
    // alpha the colour's while the life is above a half.
    StepEffects();
    // The second step draws with the life of 0.95 that the first one left, a progress of 0.05.
    // Eased twice through the sine, that gives t of about 0.123, so the corner lies at 1 + 0.123 *
    // 0.5, about 1.061.
    const float t = std::sin(std::sin(0.05f * 1.57f) * 1.57f);
    // The second step wrote buffer 1. Skipping three quads of four vertices leads to the fourth
    // quad, the one with the full target of 0.5.
    const float* v = blur.GetVertexBuffer(1) + 3 * 4 * CZoomBlur::FLOATS_PER_VERTEX;
    EXPECT_NEAR(v[0], -(1.0f + t * 0.5f), 1e-5f);
    EXPECT_NEAR(v[1], 1.0f + t * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(v[7], 0.3f);
    EXPECT_EQ(v[8], 0.0f);
    EXPECT_EQ(v[9], 0.0f);
    const float* last = v + 3 * CZoomBlur::FLOATS_PER_VERTEX;  // bottom-right
    EXPECT_NEAR(last[0], 1.0f + t * 0.5f, 1e-5f);
    EXPECT_NEAR(last[1], -(1.0f + t * 0.5f), 1e-5f);
    EXPECT_EQ(last[8], 1.0f);
    EXPECT_EQ(last[9], 1.0f);
    // Starts at 2 for the steps already taken. The limit of 100 keeps a blur that does not end
    // from hanging the test.
    int32_t frames = 2;
    while (blur.IsActive() && frames < 100) {
        StepEffects();
        ++frames;
    }
    EXPECT_NEAR(frames, 20, 1) << "a life of 1 at 0.05 per frame";
    EXPECT_EQ(blur.GetVisibleCount(), 0);
}

// An action blur that finds all four lines alive emits none, but still sets speed, scale and
// colour for later lines. The second half then checks the course of the alpha with a blur of its
// own.
TEST_F(ScreenOverlays, AnActionBlurWhileAllLinesLiveChangesOnlyItsLook) {
    CZoomBlur& blur = *vor::zodiv::GetDynamicZoomBlur();
    vor::zodiv::StartZoomBlur(0.05f, nullptr);
    StepEffects();
    const float life = blur.GetLine(2)[6];
    vor::zodiv::StartActionZoomBlur();
    EXPECT_TRUE(blur.IsActive());
    EXPECT_EQ(blur.GetSpeed(), 0.07f);
    EXPECT_EQ(blur.GetScaleX(), 0.3f);
    EXPECT_EQ(blur.GetColor()[3], 0.1f);
    EXPECT_EQ(blur.GetLine(2)[6], life);
    EXPECT_EQ(blur.GetLine(2)[5], 0.05f) << "living lines keep their speed";
    // A line emitted with life 1 keeps full alpha down to half its life, then fades.
    const float colour[4] = {1, 1, 1, 0.5f};
    // Stepping on until the blur is idle makes sure that the next start finds free lines; with
    // four living ones it would change only the look.
    vor::zodiv::ResetZoomBlur();
    while (blur.IsActive()) StepEffects();
    vor::zodiv::StartZoomBlur(0.1f, colour);
    std::vector<float> alphas;
    while (blur.IsActive()) {
        StepEffects();
        // The counter has already moved on after the step, so counter - 1 gives the parity of the
        // buffer just written. Float 7 is the alpha of its first vertex.
        if (blur.GetVisibleCount() > 0)
            alphas.push_back(blur.GetVertexBuffer((blur.GetFrameCounter() - 1) & 1)[7]);
    }
    // A life of 1 at 0.1 per step lasts about 10 steps; the last one may draw nothing, depending
    // on the float sum.
    ASSERT_GE(alphas.size(), 9u);
    ASSERT_LE(alphas.size(), 10u);
    // The first four samples are drawn at lives of 1 down to about 0.7, still above a half. Sample
    // 4 is not pinned because it lies next to the turning point; it only serves as the start of
    // the falling part.
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(alphas[i], 0.5f) << i;
    for (size_t i = 5; i < alphas.size(); ++i) EXPECT_LT(alphas[i], alphas[i - 1]) << i;
}

// Compares the same pixel before, during and after a burst, so that its brightness can come only
// from the enlarged copies.
TEST_F(ScreenOverlays, TheBurstSpreadsTheSpotOutwardAndThenClears) {
    // A white spot 32 pixels wide in the middle of black.
    drawPicture(0x000000, 0.4f, 0.3f, 0.2f, 0.4f, 0xFFFFFF);
    // The spot reaches 16 pixels from the middle, so 19 lies 3 pixels outside it. A copy enlarged
    // by up to 1.5 reaches 24 pixels and covers that place.
    const uint32_t outside = WIDTH / 2 + 19;
    std::vector<uint32_t> pixels = overlayFrame();
    EXPECT_LT(Red(at(pixels, outside, HEIGHT / 2)), 10);
    EXPECT_GT(Red(at(pixels, WIDTH / 2, HEIGHT / 2)), 240);

    vor::zodiv::StartZoomBlurBurst();
    // Eight steps are enough: the widest copy then stands at about 1.37 times its size, near 22
    // pixels from the middle.
    for (int32_t i = 0; i < 8; ++i) StepEffects();
    pixels = overlayFrame();
    EXPECT_GT(Red(at(pixels, outside, HEIGHT / 2)), 40) << std::hex << at(pixels, outside, HEIGHT / 2);
    EXPECT_LT(Red(at(pixels, WIDTH - 3, HEIGHT / 2)), 10) << "the copies grow half again at most";
    EXPECT_GT(Red(at(pixels, WIDTH / 2, HEIGHT / 2)), 240);

    while (vor::zodiv::GetStaticZoomBlur().IsActive()) StepEffects();
    pixels = overlayFrame();
    EXPECT_LT(Red(at(pixels, outside, HEIGHT / 2)), 10);
}

// Walks the flash through its states: 1 waits, 2 whitens, 3 holds, 4 clears and 5 is a last step
// before 0. It checks on the way when the game is paused and released.
TEST_F(ScreenOverlays, TheQteFlashPausesWhitensHoldsAndClearsOnItsClock) {
    TermScreenEffects();
    EXPECT_FALSE(vor::zodiv::StartQtkFailFlash()) << "no module, no flash";
    EXPECT_TRUE(s_pauseWrites.empty());
    // A new start resets what SetUp had set after its own start, so the size index, the stage
    // parameters and the filter texture have to be given again.
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    SetScreenSizeIndex(OVERLAY_SIZE_INDEX);
    vor::zodiv::GetStageFieldParam().Apply();
    vor::zodiv::SetFieldFilterTexture(vor::zodiv::PlainTexture(m_filter));

    const vor::zodiv::CQtkFailFlash& flash = *vor::zodiv::GetQtkFailFlash();
    // Cleared first, so that the 1 read later can only come from the flash reaching its white-out.
    flash.GetEndVariable().Set(0);
    ASSERT_TRUE(vor::zodiv::StartQtkFailFlash());
    EXPECT_EQ(flash.GetState(), 1);
    EXPECT_EQ(s_startedEffects, std::vector<std::string>{"2d_qtk_kiretu"});
    EXPECT_EQ(flash.GetEffectId(), 1);
    // The flash writes 2 when it starts and 0 once the screen is fully white, so the pause covers
    // states 1 and 2 only.
    EXPECT_EQ(s_pauseWrites, std::vector<int32_t>{2});
    EXPECT_TRUE(vor::zodiv::IsQtkFailFlashRunning());
    EXPECT_TRUE(vor::zodiv::IsQtkFailFlashRising());

    // Draws the world effects straight into the frame, without picture or chain, so brightness
    // comes from the flash and not from a background.
    auto drawn = [&] {
        return frame([](PRenderer& renderer) { vor::zodiv::DrawWorldEffects(&renderer); });
    };
    // 24 frames of 1/60 s: still waiting, nothing white yet; 0.41666666 s
    // is reached on the 25th (or, by the float sum, the 26th).
    for (int32_t i = 0; i < 24; ++i) StepEffects();
    EXPECT_EQ(flash.GetState(), 1);
    EXPECT_LT(Red(at(drawn(), WIDTH / 2, HEIGHT / 2)), 5);
    // Takes at most two more steps: 25 / 60 s is almost exactly the waiting time, and rounding
    // decides whether frame 25 or 26 crosses it.
    for (int32_t i = 0; i < 2 && flash.GetState() == 1; ++i) StepEffects();
    EXPECT_EQ(flash.GetState(), 2);
    EXPECT_EQ(flash.GetEndVariable().Get(), 1);
    EXPECT_TRUE(vor::zodiv::GetDynamicZoomBlur()->IsActive()) << "the white-out starts a zoom blur";
    EXPECT_EQ(vor::zodiv::GetDynamicZoomBlur()->GetColor()[3], 0.3f);
    for (int32_t i = 0; i < 8; ++i) StepEffects();
    // The alpha rises by 4 per second, so eight frames give 8 / 60 * 4 = 0.533. On a black screen
    // that is about 136 of 255, inside the range checked below.
    EXPECT_NEAR(flash.GetAlpha(), 8.0f / 60.0f * 4.0f, 1e-4f);
    const int rising = Red(at(drawn(), WIDTH / 2, HEIGHT / 2));
    EXPECT_GT(rising, 100);
    EXPECT_LT(rising, 160);
    while (flash.GetState() == 2) StepEffects();
    EXPECT_EQ(flash.GetState(), 3);
    EXPECT_EQ(s_pauseWrites, (std::vector<int32_t>{2, 0}));
    EXPECT_FALSE(vor::zodiv::IsQtkFailFlashRising());
    std::vector<uint32_t> white = drawn();
    for (uint32_t x : {2u, WIDTH / 2, WIDTH - 3}) EXPECT_GT(Blue(at(white, x, HEIGHT - 3)), 250);
    while (flash.GetState() == 3) StepEffects();
    EXPECT_EQ(flash.GetState(), 4);
    for (int32_t i = 0; i < 10; ++i) StepEffects();
    // The clearing takes 20 frames, so after 10 of them half of the white is left.
    EXPECT_NEAR(flash.GetAlpha(), (20.0f - 10.0f) / 20.0f, 1e-3f);
    // Counts on from the 10 steps above, so the total is the length of the whole fade.
    int32_t frames = 10;
    while (flash.GetState() == 4) {
        StepEffects();
        ++frames;
    }
    EXPECT_NEAR(frames, 20, 1);
    EXPECT_EQ(flash.GetState(), 5);
    EXPECT_EQ(flash.GetAlpha(), 0.0f);
    // State 5 lasts for a single step with the alpha already at 0, and then the flash is idle and
    // can be started again.
    StepEffects();
    EXPECT_EQ(flash.GetState(), 0);
    EXPECT_FALSE(vor::zodiv::IsQtkFailFlashRunning());
    EXPECT_LT(Red(at(drawn(), WIDTH / 2, HEIGHT / 2)), 5);
}

TEST_F(ScreenOverlays, StoppedEffectTimeGivesOneMoreStepThenHoldsUntilItRunsAgain) {
    CZoomBlur& blur = vor::zodiv::GetStaticZoomBlur();
    vor::zodiv::StartZoomBlurBurst();
    StepEffects();
    EXPECT_FLOAT_EQ(blur.GetLine(3)[6], 0.95f);
    StepEffects(1.0f, true);
    EXPECT_FLOAT_EQ(blur.GetLine(3)[6], 0.9f) << "the first frozen frame still steps";
    for (int32_t i = 0; i < 5; ++i) StepEffects(1.0f, true);
    EXPECT_FLOAT_EQ(blur.GetLine(3)[6], 0.9f);
    // The held frames leave the counter alone too, so the vertex buffers do not change places
    // while time stands still.
    EXPECT_EQ(blur.GetFrameCounter(), 2);
    StepEffects();
    EXPECT_FLOAT_EQ(blur.GetLine(3)[6], 0.85f);
    // The running frame in between renewed the one extra step, so a new stop goes from 0.85 to 0.8
    // before it holds.
    StepEffects(1.0f, true);
    EXPECT_FLOAT_EQ(blur.GetLine(3)[6], 0.8f);
}

// Follows one streak from its layout, made in full when it is added, through the head's way down
// to the fade. The pixel checks before and after show that the picture is covered and then left as
// it was.
TEST_F(ScreenOverlays, AStreakRunsDownTheScreenInTheBloodColourAndFades) {
    drawPicture(0x00FF00, 0, 0, 1, 1, 0x00FF00);
    // A seed whose first draw makes a wide streak (k above 0.035), so that
    // it covers whole pixels of the small screen.
    uint32_t seed = 1;
    for (; seed < 1000000; seed += 997) {
        platform::win32::srand(seed);
        if (platform::win32::rand() > 23000) break;
    }
    // Seeds again because the search has used up the first draw; now AddStreak itself gets the
    // large one.
    platform::win32::srand(seed);
    vor::zodiv::CScreenBlood& blood = *vor::zodiv::GetScreenBlood();
    blood.AddStreak(0.0f, 0.8f, 0.0f, -1.0f);
    ASSERT_TRUE(blood.IsActive());
    const vor::zodiv::CBloodStreak& streak = blood.GetStreak(0);
    ASSERT_TRUE(streak.IsActive());
    EXPECT_EQ(streak.GetHead(), 1);
    EXPECT_EQ(streak.GetLife(), 1.0f);
    const float* p = vor::zodiv::GetStreakParameters();
    // Entries 0 and 1 of the shared table bound the width stored with each point, and the upper
    // bound is 1.5 times the lower. Entries 6 and 7 bound the fade rate.
    EXPECT_GT(p[0], 0.8f * 0.035f);
    EXPECT_FLOAT_EQ(p[1], 1.5f * p[0]);
    EXPECT_GE(streak.GetFadeRate(), p[6]);
    EXPECT_LE(streak.GetFadeRate(), p[7]);
    // Each step goes down, within the angle spread of straight down.
    for (int32_t i = 1; i < vor::zodiv::CBloodStreak::POINTS; ++i) {
        const float* a = streak.GetPoint(i - 1);
        const float* b = streak.GetPoint(i);
        // A point stores its two edges, with x and y at 0 and 1 and again at 4 and 5; their mean
        // lies on the centre line.
        const float midA = (a[1] + a[5]) / 2, midB = (b[1] + b[5]) / 2;
        const float dx = (b[0] + b[4]) / 2 - (a[0] + a[4]) / 2;
        EXPECT_LT(midB, midA) << i;
        // Limits the sideways move to the drop times tan(0.27), about 0.277. For a drop of 0.1
        // that allows 0.028 to either side.
        EXPECT_LE(std::abs(dx), (midA - midB) * std::tan(0.27f)) << i;
        EXPECT_GE(b[9], p[0] - 1e-6f);
        EXPECT_LE(b[9], p[1] + 1e-6f);
    }
    // The first pair starts clear.
    EXPECT_EQ(streak.GetVertex(0)[7], 0.0f);
    EXPECT_EQ(streak.GetVertex(2)[7], 1.0f);

    // Enough steps for the head to reach at least point 3, so that the piece between points 1 and
    // 2 read below is drawn.
    for (int32_t i = 0; i < 150; ++i) StepEffects();
    ASSERT_GE(streak.GetHead(), 3);
    // Between the first two points the ribbon shows red over the green.
    const float* first = streak.GetPoint(1);
    const float* second = streak.GetPoint(2);
    const float x = (first[0] + first[4] + second[0] + second[4]) / 4;
    const float y = (first[1] + first[5] + second[1] + second[5]) / 4;
    // Turns clip coordinates into pixels. Rows count downwards while y points up, so y = 0.8
    // becomes 0.5 - 0.4 = 0.1, a tenth of the height from the top.
    const uint32_t px = uint32_t((x * 0.5f + 0.5f) * WIDTH), py = uint32_t((0.5f - y * 0.5f) * HEIGHT);
    std::vector<uint32_t> pixels = overlayFrame();
    EXPECT_GT(Red(at(pixels, px, py)), 90) << std::hex << at(pixels, px, py) << " at " << std::dec << px << "," << py;
    EXPECT_LT(Green(at(pixels, px, py)), 120);
    EXPECT_GT(Green(at(pixels, 5, py)), 240) << "beside it the picture is untouched";

    // The head stops at point 14; during its last fifth the alpha falls to 0.
    int32_t frames = 150;
    float lastAlpha = 1.0f;
    while (streak.IsActive()) {
        StepEffects();
        ++frames;
        if (streak.GetHead() == 14) {
            EXPECT_LE(streak.GetProgress(), 1.0f);
        }
        // In the last fifth of its life the alpha is five times the life: a life of 0.1 gives 0.5.
        // It must not rise again from one step to the next.
        if (streak.IsActive() && 5.0f * streak.GetLife() < 1.0f) {
            EXPECT_NEAR(streak.GetVertex(4)[7], 5.0f * streak.GetLife(), 1e-4f);
            EXPECT_LE(streak.GetVertex(4)[7], lastAlpha);
            lastAlpha = streak.GetVertex(4)[7];
        }
    }
    EXPECT_EQ(streak.GetHead(), 14);
    // The frame count includes the 150 steps above. A life of 1 that ends after 250 to 500 frames
    // loses between 0.004 and 0.002 per frame; one more frame is left for rounding.
    EXPECT_GE(frames, 250);
    EXPECT_LE(frames, 501);
    EXPECT_FALSE(blood.IsActive()) << "the last mark gone, the overlay rests";
    pixels = overlayFrame();
    EXPECT_GT(Green(at(pixels, px, py)), 240);
}

// Eight streaks fill the overlay, so a ninth must leave the existing ones as they are. The blood
// colour does not depend on a free place: it is set on all streaks and droplet groups even when
// nothing can be added.
TEST_F(ScreenOverlays, ANinthStreakIsNotAddedButTheColourStillChanges) {
    vor::zodiv::CScreenBlood& blood = *vor::zodiv::GetScreenBlood();
    for (int32_t i = 0; i < 8; ++i) blood.AddStreak(-0.8f + 0.2f * float(i), 0.5f, 0.0f, -1.0f);
    for (int32_t i = 0; i < 8; ++i) ASSERT_TRUE(blood.GetStreak(i).IsActive());
    // The eighth streak starts around x = 0.6; had the ninth taken its place, this value would
    // have moved towards 0.9.
    const float before = blood.GetStreak(7).GetPoint(0)[0];
    blood.AddStreak(0.9f, 0.9f, 0.0f, -1.0f);
    EXPECT_EQ(blood.GetStreak(7).GetPoint(0)[0], before);
    s_overlayBloodOption = 2;
    // Whatever mark the draw picks, every streak takes the black.
    vor::zodiv::AddScreenBlood();
    for (int32_t i = 0; i < 8; ++i) {
        const float* colour = blood.GetStreak(i).GetColor();
        EXPECT_EQ(colour[0], 0.0f);
        EXPECT_EQ(colour[3], 1.0f);
    }
    EXPECT_EQ(blood.GetDropGroup(2).GetColor()[0], 0.0f);
}

// Fills group 0 in the middle of the screen, checks the size and fade rate of the droplets, then
// reads the middle pixel in red, in black and after the fade.
TEST_F(ScreenOverlays, DropletsSplashInTheirGroupAndFadeWithinTheirLife) {
    drawPicture(0x00FF00, 0, 0, 1, 1, 0x00FF00);
    vor::zodiv::CScreenBlood& blood = *vor::zodiv::GetScreenBlood();
    const vor::zodiv::CBloodDropGroup& group = blood.GetDropGroup(0);
    for (int32_t i = 0; i < 8; ++i) blood.AddDroplet(0, 0.0f, 0.0f);
    const float life = group.GetDrop(0)[62];
    EXPECT_EQ(life, 1.0f);
    // A full group takes no ninth droplet.
    const float fade = group.GetDrop(3)[61];
    blood.AddDroplet(0, 0.5f, 0.5f);
    for (int32_t i = 0; i < 8; ++i) {
        const float* v = group.GetDrop(i);
        // Vertices 0 and 5 are opposite corners, so their mean is the centre. It stays 0 for all
        // eight; a droplet replaced by the ninth would lie around 0.5.
        EXPECT_EQ((v[0] + v[5 * vor::zodiv::BLOOD_VERTEX_FLOATS]) / 2, 0.0f) << i;
    }
    EXPECT_EQ(group.GetDrop(3)[61], fade);
    EXPECT_GE(fade, 0.004f);
    EXPECT_LE(fade, 0.006f);
    // The square: 100 to 400 pixels of a 640 x 360 screen across, centred.
    const float* v = group.GetDrop(0);
    // The half extents in clip space, which is 2 units wide, so e * 640 is the full width in
    // pixels: e = 0.15625 gives 100. Equal products in x and y mean a square on the screen.
    const float e = -v[0], f = -v[1];
    EXPECT_NEAR(e * 640.0f, f * 360.0f, 1e-3f);
    EXPECT_GE(e * 640.0f, 100.0f);
    EXPECT_LE(e * 640.0f, 400.0f);

    StepEffects();
    EXPECT_EQ(group.GetVisibleCount(), 8);
    std::vector<uint32_t> pixels = overlayFrame();
    const uint32_t middle = at(pixels, WIDTH / 2, HEIGHT / 2);
    EXPECT_GT(Red(middle), 90) << std::hex << middle;
    EXPECT_LT(Green(middle), 120);
    EXPECT_GT(Green(at(pixels, 2, 2)), 240);

    // Black blood (option 2) darkens instead.
    s_overlayBloodOption = 2;
    // The added blood also recolours the droplets already there, so the same middle pixel turns
    // dark without a new splash at that place.
    vor::zodiv::AddScreenBlood();
    pixels = overlayFrame();
    EXPECT_LT(Red(at(pixels, WIDTH / 2, HEIGHT / 2)), 40);
    EXPECT_LT(Green(at(pixels, WIDTH / 2, HEIGHT / 2)), 120);

    // Fading through the last fifth, then gone within 250 frames.
    int32_t frames = 1;
    while (group.IsActive()) {
        StepEffects();
        ++frames;
        const float* drop = group.GetDrop(0);
        // Checks the alpha only while something is drawn and the droplet is within its last fifth;
        // before that the rule of five times the life does not apply.
        if (group.GetVisibleCount() > 0 && drop[62] > 0.0f && drop[62] < 0.2f) {
            EXPECT_NEAR(group.GetDrawnVertices()[7], 5.0f * drop[62], 1e-4f);
        }
    }
    // At fade rates from 0.006 down to 0.004 a life of 1 lasts 167 to 250 frames, with one more
    // allowed for rounding.
    EXPECT_GE(frames, 167);
    EXPECT_LE(frames, 251);
    pixels = overlayFrame();
    EXPECT_GT(Green(at(pixels, WIDTH / 2, HEIGHT / 2)), 240);
}

TEST_F(ScreenOverlays, AddedDropletsLandNearACornerOfTheirGroup) {
    vor::zodiv::CScreenBlood& blood = *vor::zodiv::GetScreenBlood();
    for (int32_t group = 1; group <= 3; ++group) {
        // Groups are numbered from 1 here but from 0 in GetDropGroup, hence the group - 1 below.
        vor::zodiv::AddScreenBloodDroplet(group);
        const vor::zodiv::CBloodDropGroup& drops = blood.GetDropGroup(group - 1);
        ASSERT_TRUE(drops.IsActive());
        const float* v = drops.GetDrop(0);
        const float x = (v[0] + v[5 * 10]) / 2, y = (v[1] + v[5 * 10 + 1]) / 2;
        // Both coordinates keep between 0.3 and 0.8 from the centre lines, so a droplet lands
        // towards one of the four corners and leaves the middle of the screen free. The small
        // margin absorbs the rounding of the mean.
        EXPECT_GE(std::abs(x), 0.3f - 1e-4f) << group;
        EXPECT_LE(std::abs(x), 0.8f + 1e-4f) << group;
        EXPECT_GE(std::abs(y), 0.3f - 1e-4f) << group;
        EXPECT_LE(std::abs(y), 0.8f + 1e-4f) << group;
    }
    EXPECT_TRUE(blood.IsActive());
}

// SetBloodVignette takes the health and returns the new intensity, so the first half checks the
// picture at full strength and the second the numbers of its smoothing.
TEST_F(ScreenOverlays, TheVignetteTintsTheEdgeAndFollowsTheHealth) {
    drawPicture(0x00FF00, 0, 0, 1, 1, 0x00FF00);
    std::vector<uint32_t> pixels = overlayFrame();
    EXPECT_LT(Red(at(pixels, 1, 1)), 10) << "hidden after the start";

    // The start leaves the intensity at 1, and a health of 0 also aims at 1, so the first call
    // stays there.
    EXPECT_FLOAT_EQ(vor::zodiv::SetBloodVignette(0.0f), 1.0f);
    StepEffects();
    pixels = overlayFrame();
    for (auto [x, y] : {std::pair{1u, 1u}, std::pair{WIDTH - 2, HEIGHT - 2}, std::pair{WIDTH - 2, 1u}}) {
        EXPECT_GT(Red(at(pixels, x, y)), 180) << std::hex << at(pixels, x, y);
        EXPECT_LT(Green(at(pixels, x, y)), 90);
    }
    EXPECT_GT(Green(at(pixels, WIDTH / 2, HEIGHT / 2)), 240) << "the middle stays clear";
    EXPECT_LT(Red(at(pixels, WIDTH / 2, HEIGHT / 2)), 10);

    // The intensity moves a fifth of the way: from nothing after a clear,
    // towards none at 30 % health and full at none.
    vor::zodiv::ClearScreenBlood();
    pixels = overlayFrame();
    EXPECT_LT(Red(at(pixels, 1, 1)), 10);
    EXPECT_FLOAT_EQ(vor::zodiv::SetBloodVignette(0.3f), 0.0f);
    // Each call covers a fifth of the way to the target: 0 + (1 - 0) * 0.2 = 0.2, then 0.2 + 0.8 *
    // 0.2 = 0.36.
    EXPECT_FLOAT_EQ(vor::zodiv::SetBloodVignette(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(vor::zodiv::SetBloodVignette(0.0f), 0.36f);
    // A health of 0.15 is half of 0.3, so the target is sin(0.785), about 0.707, and the result
    // about 0.36 + 0.347 * 0.2 = 0.429.
    EXPECT_NEAR(vor::zodiv::SetBloodVignette(0.15f), 0.36f + (std::sin(0.5f * 1.57f) - 0.36f) * 0.2f, 1e-6f);
    // A faint vignette tints less.
    vor::zodiv::ClearScreenBlood();
    // After the clear a single call reaches only 0.2, so the corner is tinted but stays well under
    // the brightness read at full strength.
    vor::zodiv::SetBloodVignette(0.0f);
    pixels = overlayFrame();
    const int faint = Red(at(pixels, 1, 1));
    EXPECT_GT(faint, 40);
    EXPECT_LT(faint, 180);
}

// The vignette and a droplet are both set up just as in the tests where they show, and only the
// filter texture is taken away. The frame then goes through the plain output, which copies the
// picture without them.
TEST_F(ScreenOverlays, WithoutTheStagesChainNoOverlayIsDrawn) {
    drawPicture(0x00FF00, 0, 0, 1, 1, 0x00FF00);
    vor::zodiv::SetBloodVignette(0.0f);
    vor::zodiv::GetScreenBlood()->AddDroplet(0, 0.0f, 0.0f);
    StepEffects();
    vor::zodiv::SetFieldFilterTexture(nullptr);
    const std::vector<uint32_t> pixels = overlayFrame();
    EXPECT_GT(Green(at(pixels, 1, 1)), 240);
    EXPECT_GT(Green(at(pixels, WIDTH / 2, HEIGHT / 2)), 240);
}

}  // namespace
