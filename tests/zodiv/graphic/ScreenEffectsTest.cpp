// The screen-effect module's start and stop: the seventeen pass materials
// bound to shaders 4 to 20, render targets of every window size, the default
// screen parameters on both copies, the highlight list, the overlay quads,
// the zoom blurs, the QTE flash, the weapon trails, the screen-blood overlay,
// the reload effects and the blood stains; all of it released by the stop (the leak
// check of the Sanitize build is the witness), a second start after a stop,
// and a stop without a start. The plain output copies the surface's picture
// to the back buffer the right way up; the screen-filter word saves and
// restores as the script commands expect.
#include <gtest/gtest.h>

#include "BloodStains.h"
#include "CDoubleSurface.h"
#include "CPostProcessCtrl.h"
#include "FieldScreenParams.h"
#include "Framework/ZodivFrameworkDisplay.h"
#include "GraphicTestSupport.h"
#include "HighlightList.h"
#include "MaterialParameter.h"
#include "OverlayQuads.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingRenderTarget.h"
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "SfxReload.h"
#include "TraceCtrl.h"

namespace {

using namespace graphictest;
using vor::zodiv::CZoomBlur;
using vor::zodiv::PlainTexture;

// Checks the module through its public getters only: each test calls InitScreenEffects, changes or
// renders something, and compares the state with what ExpectStarted or ExpectStopped spells out.
// That state belongs to the module and not to the fixture, so it outlives a test, and TearDown
// stops the module even when an ASSERT has left the test early. The stop therefore has to be
// harmless when repeated, because several tests have already stopped the module themselves.
// ExpectStarted takes the output scale of the start, so the same checks serve starts with
// different scales.
class ScreenEffects : public Screen {
protected:
    void TearDown() override { TermScreenEffects(); }

    // A failing ASSERT leaves only this helper, so the caller goes on to its next target. The null
    // checks must stay before the size checks, which dereference the texture. The label and index
    // in each message tell which of the many targets failed.
    static void ExpectSize(PRenderTarget* target, uint32_t width, uint32_t height, const char* what, int32_t i) {
        ASSERT_NE(target, nullptr) << what << " " << i;
        PTexture2D* texture = PlainTexture(target);
        ASSERT_NE(texture, nullptr) << what << " " << i;
        EXPECT_EQ(texture->m_width, width) << what << " " << i;
        EXPECT_EQ(texture->m_height, height) << what << " " << i;
    }

    // EXPECT_FLOAT_EQ allows a few units in the last place, so decimals such as 0.92f may come out
    // of arithmetic. The pointer must lead to at least four floats.
    static void ExpectColor(const float* colour, float r, float g, float b, float a) {
        EXPECT_FLOAT_EQ(colour[0], r);
        EXPECT_FLOAT_EQ(colour[1], g);
        EXPECT_FLOAT_EQ(colour[2], b);
        EXPECT_FLOAT_EQ(colour[3], a);
    }

    // Used for both the dynamic and the static blur, which must start out alike. The vertical
    // scale is the output scale given to the start; it appears in the second corner value, while
    // the first stays 1.
    static void ExpectZoomBlur(const CZoomBlur& blur, float verticalScale) {
        EXPECT_EQ(blur.GetLineCount(), 4);
        ASSERT_NE(blur.GetPolygon(), nullptr);
        // Four lines of four corners each give 4 * 4 = 16 vertices.
        EXPECT_EQ(blur.GetPolygon()->GetVertexCount(), 16);
        EXPECT_EQ(blur.GetPolygon()->GetMaterial(), vor::zodiv::TShaderCtrl::GetMaterial(CZoomBlur::SHADER));
        // Two vertex buffers are needed because successive steps write them in turn; the parity of
        // the frame counter picks one.
        EXPECT_NE(blur.GetVertexBuffer(0), nullptr);
        EXPECT_NE(blur.GetVertexBuffer(1), nullptr);
        for (int32_t i = 0; i < 4; ++i) {
            // Element 6 is the remaining life: a burst sets it to 1 and each step lowers it by the
            // line's speed, so 0 means that the line is free.
            EXPECT_EQ(blur.GetLine(i)[6], 0.0f) << "line " << i << " starts dead";
            EXPECT_EQ(blur.GetCorner(i)[0], 1.0f);
            EXPECT_EQ(blur.GetCorner(i)[1], verticalScale);
        }
        // These are the defaults of a fresh start. An action blur replaces them with its own look,
        // so a value kept over a restart would show here.
        ExpectColor(blur.GetColor(), 1.0f, 1.0f, 1.0f, 0.3f);
        EXPECT_FLOAT_EQ(blur.GetSpeed(), 0.05f);
        EXPECT_FLOAT_EQ(blur.GetScaleX(), 0.5f);
        EXPECT_FLOAT_EQ(blur.GetScaleY(), 0.5f);
        EXPECT_FALSE(blur.IsActive());
    }

    // Everything the start makes, for the output quad's scale s.
    void ExpectStarted(float s) {
        EXPECT_TRUE(AreScreenEffectsInitialized());
        EXPECT_TRUE(CPostProcessCtrl::IsReady());
        // Pass 3 is the copy pass: ThePassToolkitWaitsForThePassMaterials compares the same state
        // after a start with COPY_PASS.
        EXPECT_EQ(CPostProcessCtrl::GetCurrentPass(), 3);
        EXPECT_EQ(CPostProcessCtrl::GetOutputScale(), s);
        for (int32_t p = 0; p < CPostProcessCtrl::PASS_COUNT; ++p) {
            // The shader index is the pass index plus 4, so pass 0 takes shader 4 and pass 16
            // takes shader 20. The order of the passes must match the order of the shaders.
            PMaterial* material = vor::zodiv::TShaderCtrl::GetMaterial(p + 4);
            // Without this check a missing shader material would pass unnoticed, since the
            // comparison below would hold for two null pointers.
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(CPostProcessCtrl::GetPassMaterial(p)->GetMaterial(), material) << "pass " << p;
        }

        // The luminance targets are square and each has half the side of the one before: 128, 64,
        // 32.
        const uint32_t luminance[3] = {128, 64, 32};
        for (int32_t k = 0; k < 3; ++k)
            ExpectSize(CPostProcessCtrl::GetLuminanceTarget(k), luminance[k], luminance[k], "luminance", k);
        for (int32_t i = 0; i < CPostProcessCtrl::SIZE_COUNT; ++i) {
            int32_t w = 0, h = 0;
            Zodiv::PFramework::GetWindowSizeForIndex(i, &w, &h);
            // The quarter sizes use integer division, so a width of 1366 would give 341 and not
            // 341.5; the expected size is cut off in the same way.
            ExpectSize(CPostProcessCtrl::GetQuarterTarget(i), uint32_t(w / 4), uint32_t(h / 4), "Q", i);
            ExpectSize(CPostProcessCtrl::GetFullTargetA(i), uint32_t(w), uint32_t(h), "A", i);
            ExpectSize(CPostProcessCtrl::GetFullTargetB(i), uint32_t(w), uint32_t(h), "B", i);
            ExpectSize(CPostProcessCtrl::GetBlurTargetC(i), uint32_t(w / 4), uint32_t(h / 4), "C", i);
            ExpectSize(CPostProcessCtrl::GetBlurTargetD(i), uint32_t(w / 4), uint32_t(h / 4), "D", i);
        }
        // Index 9 has no target, and the getter must answer null for it.
        EXPECT_EQ(CPostProcessCtrl::GetQuarterTarget(9), nullptr);
        // The start takes the index from the framework. A test that wants another size must set it
        // after the start, as ScreenOverlays does.
        EXPECT_EQ(GetScreenSizeIndex(), Zodiv::PFramework::GetEffectiveWindowSizeIndex());
        EXPECT_EQ(GetScreenFilterFlags(), 0x763u);
        EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationRate(), 1.0f);

        // Both copies hold the defaults; the words no default names stay 0.
        for (const vor::zodiv::FieldParam* copy :
             {&vor::zodiv::GetCurrentFieldParam(), &vor::zodiv::GetStageFieldParam()}) {
            EXPECT_FLOAT_EQ(copy->GetFloat(24), 1.0f);
            EXPECT_FLOAT_EQ(copy->GetFloat(27), 1.52f);
            // Words 36 and 37 are read as integers and those around them as floats; the getter has
            // to match the type a word was stored with.
            EXPECT_EQ(copy->GetInt(36), 10000);
            EXPECT_EQ(copy->GetInt(37), -273);
            EXPECT_FLOAT_EQ(copy->GetFloat(41), 6.0f);
            EXPECT_FLOAT_EQ(copy->GetFloat(47), 35000.0f);
            // Compared as raw bits, so even a negative zero would fail.
            EXPECT_EQ(copy->m_words[6], 0u);
            EXPECT_EQ(copy->m_words[23], 0u);
        }
        EXPECT_FALSE(vor::zodiv::IsFieldPostProcessOn());
        EXPECT_EQ(vor::zodiv::GetEffectSpeed(), 1.0f);
        EXPECT_FALSE(vor::zodiv::GetTintFlash().m_running);
        ExpectColor(vor::zodiv::GetTintFlash().m_baseColor, 1, 1, 1, 1);

        EXPECT_TRUE(vor::zodiv::HasHighlightList());
        EXPECT_TRUE(vor::zodiv::IsBrightnessQuadOn());
        EXPECT_TRUE(vor::zodiv::IsWhiteQuadOn());

        // The dynamic blur is reached through a pointer that is null while the module is stopped.
        // The static blur is an object that stays, so after a stop it is checked for being empty
        // instead.
        ASSERT_NE(vor::zodiv::GetDynamicZoomBlur(), nullptr);
        ExpectZoomBlur(*vor::zodiv::GetDynamicZoomBlur(), s);
        ExpectZoomBlur(vor::zodiv::GetStaticZoomBlur(), s);
        const vor::zodiv::CQtkFailFlash* flash = vor::zodiv::GetQtkFailFlash();
        ASSERT_NE(flash, nullptr);
        // State 0 is the idle flash; a run takes it through states 1 to 5 and back to 0.
        EXPECT_EQ(flash->GetState(), 0);
        EXPECT_EQ(flash->GetAlpha(), 0.0f);
        EXPECT_NE(flash->GetPolygon(), nullptr);
        EXPECT_TRUE(flash->GetEndVariable().IsBound());

        // 100 free trails, each for 32 points of 8 subdivisions.
        ASSERT_EQ(vor::zodiv::CTraceCtrl::GetCount(), 100);
        // The first, one middle and the last trail stand for the pool.
        for (int32_t id : {0, 57, 99}) {
            const vor::zodiv::CTraceIns* trail = vor::zodiv::CTraceCtrl::GetTraceIns(id);
            ASSERT_NE(trail, nullptr);
            // An owner of -1 marks the trail as free.
            EXPECT_EQ(vor::zodiv::CTraceCtrl::GetOwner(id), -1);
            EXPECT_TRUE(trail->HasArrays());
            EXPECT_EQ(trail->GetCapacity(), 32);
            EXPECT_EQ(trail->GetSubdivisions(), 8);
            EXPECT_EQ(trail->GetPointCount(), 0);
            EXPECT_FLOAT_EQ(trail->GetLag(), 0.075f);
            EXPECT_EQ(trail->GetTextureIds()[0], 52);
            EXPECT_EQ(trail->GetTextureIds()[2], 54);
            ASSERT_NE(trail->GetMesh(), nullptr);
            // 8 * 30 * 2 + 1 = 481 vertices, with 8 the subdivisions and 30 two less than the
            // capacity of 32. A change of either number has to be followed here.
            EXPECT_EQ(trail->GetMesh()->GetVertexCount(), 8 * 30 * 2 + 1);
            EXPECT_EQ(trail->GetMesh()->GetMaterial(), vor::zodiv::TShaderCtrl::GetMaterial(24));
        }
        // Valid ids run from 0 to 99, so 100 is the first one past the end and must give null.
        EXPECT_EQ(vor::zodiv::CTraceCtrl::GetTraceIns(100), nullptr);

        // The overlay: eight streaks and three droplet groups, all idle, in
        // the default red, sized from the screen.
        const vor::zodiv::CScreenBlood* blood = vor::zodiv::GetScreenBlood();
        ASSERT_NE(blood, nullptr);
        EXPECT_FALSE(blood->IsActive());
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(blood->GetRefractionMaterial(i), vor::zodiv::TShaderCtrl::GetMaterial(28 + i));
        for (int32_t i = 0; i < vor::zodiv::CScreenBlood::STREAKS; ++i) {
            const vor::zodiv::CBloodStreak& streak = blood->GetStreak(i);
            EXPECT_FALSE(streak.IsActive());
            ExpectColor(streak.GetColor(), 0.8f, 0, 0, 1);
            // Compared by address: the streaks share one parameter table, so a change to that
            // table reaches all eight.
            EXPECT_EQ(streak.GetParameters(), vor::zodiv::GetStreakParameters());
            ASSERT_NE(streak.GetPolygon(), nullptr);
            EXPECT_EQ(streak.GetPolygon()->GetVertexCount(), 256);
        }
        // One row per group, refraction map first and alpha map second, as indices into the
        // effect-texture table. The last two groups share their maps.
        const int32_t maps[3][2] = {{23, 24}, {16, 17}, {16, 17}};
        for (int32_t g = 0; g < vor::zodiv::CScreenBlood::DROP_GROUPS; ++g) {
            const vor::zodiv::CBloodDropGroup& group = blood->GetDropGroup(g);
            EXPECT_EQ(group.GetRefractionMap(), maps[g][0]);
            EXPECT_EQ(group.GetAlphaMap(), maps[g][1]);
            EXPECT_EQ(group.GetDropCount(), 8);
            // Entries 4 and 5 bound the life a droplet loses per frame. A life of 1 lasts 1 /
            // 0.004 = 250 frames at the slow end and about 167 at the fast end.
            EXPECT_FLOAT_EQ(group.GetSizeTable()[4], 0.004f);
            EXPECT_FLOAT_EQ(group.GetSizeTable()[5], 0.006f);
            EXPECT_NE(group.GetPolygon(), nullptr);
        }
        const vor::zodiv::BloodVignette& vignette = vor::zodiv::GetBloodVignette();
        EXPECT_FALSE(vignette.m_shown);
        // The vignette starts hidden but at full intensity, so the first health value of 0 shows
        // it at full strength at once.
        EXPECT_EQ(vignette.m_intensity, 1.0f);
        ExpectColor(vignette.m_color, 1, 0, 0, 1);

        for (int32_t i = 0; i < vor::zodiv::RELOAD_EFFECTS; ++i)
            EXPECT_FALSE(vor::zodiv::GetReloadEffect(i).IsActive());
        for (int32_t i = 0; i < vor::zodiv::CBloodStain::POOL_SIZE; ++i) {
            const vor::zodiv::CBloodStain& stain = vor::zodiv::GetBloodStain(i);
            // Compared with the whole flag word, so no other flag may be set on a fresh stain.
            EXPECT_EQ(stain.GetFlags(), vor::zodiv::CBloodStain::INITIALIZED) << "stain " << i;
            EXPECT_FALSE(vor::zodiv::IsBloodStainActive(i));
            EXPECT_FLOAT_EQ(stain.GetVerticalThreshold(), 0.975f);
            EXPECT_FLOAT_EQ(stain.GetFadeRate(), 0.0025f);
            EXPECT_EQ(stain.GetSizeA(), 1.0f);
            ASSERT_NE(stain.GetPolygon(), nullptr);
            EXPECT_EQ(stain.GetPolygon()->GetMaterial(), vor::zodiv::TShaderCtrl::GetMaterial(32));
        }
        EXPECT_FALSE(vor::zodiv::IsBloodStainActive(50));
    }

    // Must also hold when the module has not been started, as the first test calls it after a lone
    // stop. The current pass is left out on purpose: it survives a stop.
    static void ExpectStopped() {
        EXPECT_FALSE(AreScreenEffectsInitialized());
        EXPECT_FALSE(CPostProcessCtrl::IsReady());
        for (int32_t p = 0; p < CPostProcessCtrl::PASS_COUNT; ++p)
            EXPECT_FALSE(CPostProcessCtrl::GetPassMaterial(p)->HasMaterial()) << "pass " << p;
        EXPECT_EQ(CPostProcessCtrl::GetTargetCluster(), nullptr);
        for (int32_t i = 0; i < CPostProcessCtrl::SIZE_COUNT; ++i) {
            EXPECT_EQ(CPostProcessCtrl::GetQuarterTarget(i), nullptr);
            EXPECT_EQ(CPostProcessCtrl::GetFullTargetB(i), nullptr);
        }
        EXPECT_EQ(CPostProcessCtrl::GetLuminanceTarget(0), nullptr);
        EXPECT_FALSE(vor::zodiv::HasHighlightList());
        EXPECT_FALSE(vor::zodiv::IsBrightnessQuadOn());
        EXPECT_FALSE(vor::zodiv::IsWhiteQuadOn());
        EXPECT_EQ(vor::zodiv::GetDynamicZoomBlur(), nullptr);
        EXPECT_EQ(vor::zodiv::GetStaticZoomBlur().GetLineCount(), 0);
        EXPECT_EQ(vor::zodiv::GetStaticZoomBlur().GetPolygon(), nullptr);
        EXPECT_EQ(vor::zodiv::GetQtkFailFlash(), nullptr);
        EXPECT_EQ(vor::zodiv::CTraceCtrl::GetCount(), 0);
        EXPECT_EQ(vor::zodiv::CTraceCtrl::GetTraceIns(0), nullptr);
        EXPECT_EQ(vor::zodiv::GetScreenBlood(), nullptr);
        for (int32_t i = 0; i < vor::zodiv::CBloodStain::POOL_SIZE; ++i) {
            // Not even the INITIALIZED flag may remain, otherwise a stopped stain would look like
            // a started one.
            EXPECT_EQ(vor::zodiv::GetBloodStain(i).GetFlags(), 0) << "stain " << i;
            EXPECT_EQ(vor::zodiv::GetBloodStain(i).GetPolygon(), nullptr);
        }
    }
};

// Runs two full cycles with different scales, 1 and 0.75, so that a scale left over from the first
// start would fail the second ExpectStarted. The doubled stop at the end shows that stopping a
// stopped module changes nothing.
TEST_F(ScreenEffects, StartMakesTheChainAndTheEffectsAndStopReleasesThemAgainAndAgain) {
    TermScreenEffects();  // a stop before any start does nothing
    ExpectStopped();

    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    ExpectStarted(1.0f);
    TermScreenEffects();
    ExpectStopped();

    // A second start takes its own scale.
    InitScreenEffects(float(WIDTH), float(HEIGHT), 0.75f);
    ExpectStarted(0.75f);
    TermScreenEffects();
    TermScreenEffects();
    ExpectStopped();
}

// Changes the filter word, effect colour, effect speed and highlight list, then restarts. Each has
// to come back as its default and not as the run left it.
TEST_F(ScreenEffects, TheStartResetsWhatTheRunChanged) {
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    OverrideScreenFilters(0);
    vor::zodiv::SetEffectColor(1, 0, 0, 1);
    vor::zodiv::SetEffectSpeed(2.0f);
    // The stop drops this polygon, so an entry kept in the list would outlive the mesh it was made
    // for.
    vor::zodiv::AddHighlight(vor::zodiv::GetStaticZoomBlur().GetPolygon()->GetMeshInstance());
    EXPECT_EQ(vor::zodiv::GetHighlightCount(), 1);
    TermScreenEffects();

    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    EXPECT_EQ(GetScreenFilterFlags(), 0x763u);
    float colour[4];
    vor::zodiv::GetEffectColor(colour);
    // The first and last components agree with the defaults in words 24 and 27 that ExpectStarted
    // reads, 1 and 1.52.
    ExpectColor(colour, 1.0f, 0.92f, 0.95f, 1.52f);
    EXPECT_EQ(vor::zodiv::GetEffectSpeed(), 1.0f);
    EXPECT_EQ(vor::zodiv::GetHighlightCount(), 0);
    ApplyScreenFilterRequest();  // the word saved before the stop
    EXPECT_EQ(GetScreenFilterFlags(), 0x763u);
}

// Only the first override after a restore saves the word. If the second OverrideScreenFilters(0)
// saved as well, it would store 0 and the restore would give 0 instead of 0x763.
TEST_F(ScreenEffects, ScreenFilterOverridesSaveTheFirstWordAndRestoreIt) {
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    ApplyScreenFilterRequest();  // nothing saved: nothing changes
    EXPECT_EQ(GetScreenFilterFlags(), 0x763u);
    OverrideScreenFilters(0);
    OverrideScreenFilters(0);
    OverrideScreenFilters(0x36B);
    EXPECT_EQ(GetScreenFilterFlags(), 0x36Bu);
    ApplyScreenFilterRequest();
    EXPECT_EQ(GetScreenFilterFlags(), 0x763u);
    // The restore above also forgot the saved word, so this override saves afresh and the next
    // restore again finds 0x763.
    OverrideScreenFilters(0x16B);
    EXPECT_EQ(GetScreenFilterFlags(), 0x16Bu);
    ApplyScreenFilterRequest();
    // With nothing saved any more, a second restore must leave the word alone.
    ApplyScreenFilterRequest();
    EXPECT_EQ(GetScreenFilterFlags(), 0x763u);
}

TEST_F(ScreenEffects, ThePassToolkitWaitsForThePassMaterials) {
    // The release leaves the current pass as an earlier start chose it; only
    // the start sets it to the copy pass again.
    const int32_t before = CPostProcessCtrl::GetCurrentPass();
    // Picks a pass that differs from the current one, 7 if that is 6 and otherwise 6; selecting
    // the same pass would hide whether the call was ignored.
    CPostProcessCtrl::SelectPass(before == 6 ? 7 : 6);
    EXPECT_EQ(CPostProcessCtrl::GetCurrentPass(), before);
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    EXPECT_EQ(CPostProcessCtrl::GetCurrentPass(), CPostProcessCtrl::COPY_PASS);
    CPostProcessCtrl::SelectPass(6);
    EXPECT_EQ(CPostProcessCtrl::GetCurrentPass(), 6);
    TermScreenEffects();
    // The pass materials are gone after the stop, so the selection of 8 is ignored and 6 stays.
    CPostProcessCtrl::SelectPass(8);
    EXPECT_EQ(CPostProcessCtrl::GetCurrentPass(), 6);
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    EXPECT_EQ(CPostProcessCtrl::GetCurrentPass(), CPostProcessCtrl::COPY_PASS);
    CPostProcessCtrl::SelectPass(6);
    // The sample copy pass has no tone parameter: the material reports it and stays.
    const float tone[4] = {6.0f, 1.39f, 0, 0};
    EXPECT_EQ(CPostProcessCtrl::SetPassParameter("gToneParam", tone), Zodiv::PE_UNKNOWN_ERROR);
    // Width and height, then the size of one pixel in clip space, which spans 2 units: 2 / 160 =
    // 0.0125 across.
    const float pixels[4] = {160, 90, 2.0f / 160, 2.0f / 90};
    EXPECT_EQ(CPostProcessCtrl::SetPassParameter("screenInPixels", pixels), Zodiv::PE_NOERR);
}

// A fresh start leaves the field post-processing off, so Render takes the plain path. The picture
// has red above and green below; a vertical flip would swap the colours in the rows that are read.
TEST_F(ScreenEffects, ThePlainOutputCopiesTheSurfacePictureTheRightWayUp) {
    vor::zodiv::CDoubleSurfaceRenderer surface(WIDTH, HEIGHT);
    surface.CreateCopyQuad();
    // The picture: red over green.
    {
        PRenderer& renderer = *s_renderer;
        renderer.setCamera(&m_camera);
        ASSERT_EQ(renderer.setClearColor(0, 1, 0, 1), PE_NOERR);
        ASSERT_EQ(surface.Begin(&renderer, PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        vor::zodiv::CPolygon2D half(1);
        // The rectangle is given in screen fractions from the top left, so a height of 0.5 covers
        // the upper half and the green clear stays below.
        half.SetRect(0, 0, 1, 0.5f);
        half.SetColor(1, 0, 0, 1);
        ASSERT_EQ(vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(&renderer), &half), PE_NOERR);
        ASSERT_EQ(surface.End(&renderer), PE_NOERR);
        ASSERT_EQ(renderer.submit(), PE_NOERR);
        // The picture has to be finished before the next frame samples the surface.
        renderer.waitForRenderThread();
    }
    InitScreenEffects(float(WIDTH), float(HEIGHT), 1.0f);
    const std::vector<uint32_t> pixels = frame(
        [&](PRenderer& renderer) {
            // The frame's scene is closed around Render, so that the chain can work with its own
            // targets, and opened again afterwards for the frame to end normally.
            ASSERT_EQ(renderer.endScene(), PE_NOERR);
            CPostProcessCtrl::Render(&renderer, &surface);
            ASSERT_EQ(renderer.beginScene(0), PE_NOERR);
        },
        0, 0, 1);
    EXPECT_EQ(GetScreenTexture(0), surface.GetCurrentTexture());
    EXPECT_EQ(GetScreenTexture(1), nullptr);
    // Columns near the left edge, in the middle and near the right edge show that the copy fills
    // the width. The frame is cleared to blue, so an uncovered pixel would fail the checks.
    for (uint32_t x : {2u, WIDTH / 2, WIDTH - 3}) {
        EXPECT_GT(Red(at(pixels, x, 5)), 200) << std::hex << at(pixels, x, 5);
        EXPECT_LT(Green(at(pixels, x, 5)), 50);
        EXPECT_GT(Green(at(pixels, x, HEIGHT - 5)), 200) << std::hex << at(pixels, x, HEIGHT - 5);
        EXPECT_LT(Blue(at(pixels, x, HEIGHT - 5)), 50);
    }
    // Released with the chain: nothing of the frame's picture is kept.
    TermScreenEffects();
    EXPECT_EQ(GetScreenTexture(0), nullptr);
    // Released after the module's stop, because until then screen texture 0 still refers to this
    // surface's picture.
    surface.Release();
}

}  // namespace
