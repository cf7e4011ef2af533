// The stage's screen parameters applied (which words reach the current and
// stage copies, the ambient record, the actor refresh and the luminance
// restart), the tint flash's phases frame by frame, and the named material
// writers and readers on every material of a mesh instance, with the stage's
// fog and lights written into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "CPostProcessCtrl.h"
#include "DrawingOptions.h"
#include "DrawingUtility.h"
#include "Engine/ZodivEngine.h"
#include "FieldScreenParams.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameWorld.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MeshMaterials.h"
#include "OptionSettings.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivCluster.h"
#include "TaskTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace vor::zodiv;

// Runs one frame of dt seconds, so that the frame's effect frames are dt x 60.
void RunFrame(float dt) {
    // The recorder is a fresh root that lives for this one frame; what stays behind is the frame
    // length, which UpdateTintFlash reads afterwards.
    testsupport::EventRecorder root;
    root.RunRoot(dt);
}

// Brings the engine up for each test and resets the field parameters and the tint flash on both
// sides of it, because they are shared state that would otherwise carry over from one test to the
// next.
class FieldParams : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        ResetFieldParams();
        ResetTintFlash();
        s_refreshes = 0;
    }
    // The refresh hook comes off first, so nothing later in the teardown can reach a test's
    // lambda. The frame of zero length replaces the last frame time a test left behind, and it has
    // to run while the engine is still up.
    void TearDown() override {
        SetActorModelRefresh(nullptr);
        ResetTintFlash();
        ResetFieldParams();
        RunFrame(0.0f);
        TerminateEngine();
    }
    // Static because the refresh hook is a lambda without captures, which can't reach the fixture
    // object; SetUp therefore has to zero it for each test.
    static inline int s_refreshes = 0;
};

TEST_F(FieldParams, ApplyTakesTheStageWordsButNeverTheSixUnusedOnes) {
    FieldParam record;
    // Word i holds 100 + i, so a word that lands in the wrong place shows up by its value: 124 can
    // only have come from word 24.
    for (int32_t i = 0; i < FIELD_PARAM_WORDS; ++i) record.SetFloat(i, 100.0f + float(i));
    // These two words are read as integers, so they are set after the loop, which has filled them
    // with floats.
    record.SetInt(36, 5000);
    record.SetInt(37, -100);
    Zodiv::PFramework::PApplicationLightBlock ambient;
    // Apply is handed no world. Constructing one here is enough for it to find the ambient record
    // through m_lightBlock.
    CGameWorld world;
    world.m_lightBlock = &ambient;
    SetActorModelRefresh([] { ++s_refreshes; });
    // Taken by value before Apply, since the unused words are later compared with what the current
    // copy held at this point.
    const FieldParam before = GetCurrentFieldParam();
    CPostProcessCtrl::RestartLuminanceAdaptation();

    record.Apply();

    EXPECT_TRUE(IsFieldPostProcessOn());
    for (int32_t word = 0; word < FIELD_PARAM_WORDS; ++word) {
        // In each of the first three groups of eight words the last two are left alone: words 6,
        // 7, 14, 15, 22 and 23. From word 24 on, each word is taken.
        const bool unused = word < 24 && (word % 8 == 6 || word % 8 == 7);
        EXPECT_EQ(GetCurrentFieldParam().m_words[word], unused ? before.m_words[word] : record.m_words[word]) << word;
        EXPECT_EQ(GetStageFieldParam().m_words[word], GetCurrentFieldParam().m_words[word]) << word;
    }
    EXPECT_EQ(GetFogParamA(), 5000);
    EXPECT_EQ(GetFogParamB(), -100);
    EXPECT_EQ(s_refreshes, 1);
    // The ambient colour starts at word 32, so its first and third components are 100 + 32 and 100
    // + 34.
    EXPECT_FLOAT_EQ(ambient.m_globalAmbientColor[0], 132.0f);
    EXPECT_FLOAT_EQ(ambient.m_globalAmbientColor[2], 134.0f);
    EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationCounter(), 0);
    EXPECT_EQ(CPostProcessCtrl::GetLuminanceAdaptationRate(), 1.0f);

    // The stage copy is what the resets go back to.
    SetEffectColor(0, 0, 0, 0);
    ResetEffectColor();
    float colour[4];
    GetEffectColor(colour);
    EXPECT_FLOAT_EQ(colour[0], 124.0f);
    // Disabling clears the on flag but leaves the words in place: word 41 still reads as 141
    // below.
    DisableFieldPostProcess();
    EXPECT_FALSE(IsFieldPostProcessOn());
    EXPECT_FLOAT_EQ(GetToneParam1(), 141.0f);
}

// One row per frame: the frame's length in effect frames and the colour
// expected after it (base (1, 0.5, 1, 1), delay 2, peak 6, end 12).
struct FlashFrame {
    float m_frames;
    // Green, blue and alpha only. Red has no column because it keeps its base value of 1 for as
    // long as the flash runs.
    float m_g, m_b, m_a;
    // When false, the colour columns of the row are ignored and the colour is compared with the
    // stage copy instead.
    bool m_running;
};

TEST_F(FieldParams, TheTintFlashWaitsTurnsRedAndComesBackToTheStageColour) {
    SetEffectColor(1.0f, 0.5f, 1.0f, 1.0f);
    StartTintFlash(2.0f, 6.0f, 12.0f);
    // A second start while it runs changes nothing, not even the times.
    StartTintFlash(0.0f, 1.0f, 2.0f);
    EXPECT_EQ(GetTintFlash().m_peak, 6.0f);
    // The curve runs on the time since the start, not since the delay. At e = 3 it gives 1 - 0.25
    // + 0.2 = 0.95, so green is 0.475 and blue 0.95; the cap at 1 matters for small e, where the
    // sum would reach 1.2.
    const auto rise = [](float e) { return std::min(1.0f - std::pow(e / 6.0f, 2.0f) + 0.2f, 1.0f); };
    // u runs from 0 at the peak to 1 at the end. At e = 7 it is 1/6 and the result about 0.31,
    // which lifts alpha to about 2.07; at e = 10 the sine term passes 1 and is capped, so alpha is
    // back at its floor of 1.
    const auto fall = [](float e) {
        const float u = std::clamp((e - 6.0f) / 6.0f, 0.0f, 1.0f);
        return std::min(std::fabs(1.2f * std::sin(u * 1.57f)), 1.0f);
    };
    // The frame lengths add up: the flash is looked at after 1.5, 3, 5, 7, 10 and 13 effect
    // frames.
    const FlashFrame frames[] = {
        {1.5f, 0.5f, 1.0f, 1.0f, true},  // e = 1.5: not past the delay
        {1.5f, 0.5f * rise(3), rise(3), 1.0f, true},
        {2.0f, 0.5f * rise(5), rise(5), 1.0f, true},
        {2.0f, 0.5f * fall(7), fall(7), std::max(3.0f * (1 - fall(7)), 1.0f), true},
        {3.0f, 0.5f * fall(10), fall(10), std::max(3.0f * (1 - fall(10)), 1.0f), true},
        {3.0f, 0.0f, 0.0f, 0.0f, false},  // e = 13: past the end, the stage colour again
    };
    for (const FlashFrame& row : frames) {
        // The frame must run before the update, which advances the flash by that frame's length.
        RunFrame(row.m_frames * 0.01666666f);
        UpdateTintFlash();
        float colour[4];
        GetEffectColor(colour);
        EXPECT_EQ(GetTintFlash().m_running, row.m_running) << GetTintFlash().m_elapsed;
        if (!row.m_running) {
            // Words 24 to 27 hold the stage's effect colour. The flash ends on these and not on
            // the base colour set at the top of the test.
            const FieldParam& stage = GetStageFieldParam();
            for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(colour[c], stage.GetFloat(24 + c));
            continue;
        }
        EXPECT_FLOAT_EQ(colour[0], 1.0f);
        EXPECT_NEAR(colour[1], row.m_g, 1e-4f) << GetTintFlash().m_elapsed;
        EXPECT_NEAR(colour[2], row.m_b, 1e-4f) << GetTintFlash().m_elapsed;
        EXPECT_NEAR(colour[3], row.m_a, 1e-4f) << GetTintFlash().m_elapsed;
    }
}

TEST_F(FieldParams, AFlashWithoutDelayOrPeakStartsFallingAtOnceAndEndsOnTheNewStageColour) {
    StartTintFlash(0.0f, 0.0f, 10.0f);
    RunFrame(5.0f * 0.01666666f);
    UpdateTintFlash();
    float colour[4];
    GetEffectColor(colour);
    // Halfway through the fall, (5 - 0) / 10 = 0.5, which gives about 0.85. Green is then 0.92 x
    // 0.85, about 0.78, while 3 x (1 - d) is below 1, so alpha stays at its base of 1.52. Both
    // bases are the colour left by the fixture's reset.
    const float d = std::min(std::fabs(1.2f * std::sin(0.5f * 1.57f)), 1.0f);
    EXPECT_NEAR(colour[1], 0.92f * d, 1e-4f);
    EXPECT_NEAR(colour[3], 1.52f * std::max(3.0f * (1 - d), 1.0f), 1e-4f);
    // The stage changes during the flash: its end returns the new colour.
    FieldParam record = GetStageFieldParam();
    record.SetFloat(24, 0.25f);
    record.Apply();
    // No new frame has run, so this update counts the same five effect frames again and takes the
    // flash from 5 to its end at 10.
    UpdateTintFlash();
    EXPECT_FALSE(GetTintFlash().m_running);
    GetEffectColor(colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
}

// A material of the variant the mesh writers address: each named parameter
// at its own offset in a 256-byte buffer.
struct NamedParameter {
    const char* m_name;
    // Both in bytes.
    uint16_t m_offset, m_size;
};
// The ranges don't overlap. RimPower and MultiSamplingRate sit side by side, so a write of more
// than four bytes to the first would spoil the second.
constexpr NamedParameter kParameters[] = {
    {"MaterialColour", 32, 16}, {"FresnelColor", 48, 16}, {"RimRate", 64, 16},  {"RimPower", 80, 4},
    {"MultiSamplingRate", 84, 4}, {"BloodColor", 96, 16}, {"FogColor", 112, 16}, {"FogParam", 128, 16},
    {"FarClip", 144, 16},         {"ex_lgt3_dir", 160, 12}, {"ex_lgt3_col", 176, 16}, {"ex_lgt4_dir", 192, 12},
    {"ex_lgt4_col", 208, 16}};

// Adds a mesh instance with four material slots, three of them filled from one variant put
// together by hand, so that the writers can find parameters by name without a shader file being
// loaded.
class MeshMaterials : public FieldParams {
protected:
    void SetUp() override {
        FieldParams::SetUp();
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(std::size(kParameters)), PE_NOERR);
        for (uint32_t i = 0; i < std::size(kParameters); ++i) {
            PShaderParameterDefinition& definition = m_variant.m_tweakableShaderParameterDefinitions[i];
            ASSERT_EQ(definition.m_name.assign(kParameters[i].m_name), PE_NOERR);
            definition.m_bufferLoc.m_offset = kParameters[i].m_offset;
            definition.m_bufferLoc.m_size = kParameters[i].m_size;
        }
        // The definitions and the buffer size have to be in place before createMaterial is called
        // on the variant below.
        m_variant.m_tweakableParameterBufferSize = 256;
        ASSERT_EQ(m_set.m_materials.resize(4), PE_NOERR);
        for (uint32_t i = 0; i < 4; ++i) {
            // Slot 2 stays empty: it is skipped.
            if (i == 2) continue;
            ASSERT_EQ(m_set.setMaterial(i, m_variant.createMaterial(&m_cluster)), PE_NOERR);
        }
        m_mesh.m_materialSet = &m_set;
    }
    void TearDown() override {
        // The set is a member of the fixture, so the mesh instance lets go of it before the engine
        // is terminated and the members are destroyed.
        m_mesh.m_materialSet = nullptr;
        FieldParams::TearDown();
    }
    // Copies N floats straight from the material's parameter buffer at the table's offset, so a
    // check on a writer doesn't depend on the readers. A name not in the table gives zeros, and
    // the material must not be the empty slot 2.
    template <int N>
    std::array<float, N> value(uint32_t material, const char* name) {
        std::array<float, N> out{};
        for (const NamedParameter& p : kParameters) {
            if (std::strcmp(p.m_name, name) == 0) {
                std::memcpy(out.data(), reinterpret_cast<uint8_t*>(m_set.getMaterial(material)->m_parameterBuffer) + p.m_offset, N * 4);
            }
        }
        return out;
    }

    PEffect m_effect;
    // The variant takes the address of m_effect, as m_mesh does of m_geometry, so each must stay
    // declared after the member it points to.
    PEffectVariant m_variant{&m_effect};
    PCluster m_cluster;
    Zodiv::PGeometry::PMaterialSet m_set;
    Zodiv::PGeometry::PMesh m_geometry;
    PMeshInstance m_mesh{&m_geometry};
};

TEST_F(MeshMaterials, WritersReachEveryMaterialOrTheFirstCountAndReadersReadThemBack) {
    const Float4 colours[4] = {{{1, 0.5f, 0.25f, 1}}, {{0.5f, 0.5f, 0.5f, 0.5f}}, {{9, 9, 9, 9}}, {{0, 1, 0, 0.75f}}};
    const float scale[4] = {2, 2, 2, 1};
    // The scale multiplies component by component: (1, 0.5, 0.25, 1) x (2, 2, 2, 1) = (2, 1, 0.5,
    // 1). With a count of 2, material 3 keeps its zeros.
    WriteMaterialColour(&m_mesh, colours, 2, scale);
    EXPECT_EQ((value<4>(0, "MaterialColour")), (std::array<float, 4>{2, 1, 0.5f, 1}));
    EXPECT_EQ((value<4>(1, "MaterialColour")), (std::array<float, 4>{1, 1, 1, 0.5f}));
    EXPECT_EQ((value<4>(3, "MaterialColour")), (std::array<float, 4>{0, 0, 0, 0}));

    const float rim[4] = {1, 0, 0, 0.5f};
    // The fourth component goes to two places, the colour's own fourth value and the first value
    // of RimRate.
    WriteFresnelAll(&m_mesh, rim);
    for (uint32_t i : {0u, 1u, 3u}) {
        EXPECT_EQ((value<4>(i, "FresnelColor")), (std::array<float, 4>{1, 0, 0, 0.5f})) << i;
        EXPECT_EQ((value<4>(i, "RimRate")), (std::array<float, 4>{0.5f, 0, 0, 0})) << i;
    }
    WriteFresnel(&m_mesh, colours, 1);
    EXPECT_EQ((value<4>(0, "RimRate")), (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ((value<4>(1, "RimRate")), (std::array<float, 4>{0.5f, 0, 0, 0}));

    WriteRimPowerAll(&m_mesh, 3.0f);
    const float powers[2] = {7.0f, 8.0f};
    // The count of 1 limits this to material 0, so material 3 still holds the 3 written to all,
    // and the 8 is not used.
    WriteRimPower(&m_mesh, powers, 1);
    EXPECT_EQ((value<1>(0, "RimPower"))[0], 7.0f);
    EXPECT_EQ((value<1>(3, "RimPower"))[0], 3.0f);

    // Readers: out entries of empty slots stay untouched.
    Float4 read[4] = {{{-1, -1, -1, -1}}, {{-1, -1, -1, -1}}, {{-1, -1, -1, -1}}, {{-1, -1, -1, -1}}};
    ASSERT_TRUE(ReadFresnel(&m_mesh, read, 4));
    EXPECT_EQ(read[0].m_v[3], 1.0f);   // colours[0]'s fourth value through RimRate
    EXPECT_EQ(read[1].m_v[0], 1.0f);   // the "all" colour
    EXPECT_EQ(read[1].m_v[3], 0.5f);
    EXPECT_EQ(read[2].m_v[0], -1.0f);
    // The reader returns what is stored, with the scale already in it: 2 and not the 1 that was
    // passed in.
    ASSERT_TRUE(ReadMaterialColour(&m_mesh, read, 2));
    EXPECT_EQ(read[0].m_v[0], 2.0f);
    float rimPowers[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(ReadRimPower(&m_mesh, rimPowers, 4));
    EXPECT_EQ(rimPowers[0], 7.0f);
    EXPECT_EQ(rimPowers[2], -1.0f);
    EXPECT_EQ(rimPowers[3], 3.0f);
    // Slots are counted, not materials, so the empty slot 2 is included.
    EXPECT_EQ(GetMaterialCount(&m_mesh), 4);

    // No materials or no mesh: false, nothing read.
    Zodiv::PGeometry::PMaterialSet empty;
    PMeshInstance bare(&m_geometry);
    bare.m_materialSet = &empty;
    EXPECT_FALSE(ReadRimPower(&bare, rimPowers, 4));
    EXPECT_FALSE(ReadRimPower(nullptr, rimPowers, 4));
    EXPECT_FALSE(ReadRimPower(&m_mesh, nullptr, 4));
    EXPECT_EQ(GetMaterialCount(nullptr), 0);
}

TEST_F(MeshMaterials, BloodTakesTheOptionsColourAndTheAmounts) {
    // The option outlives the test, so its value is kept here and put back at the end, where the
    // option readers are taken off as well.
    const int32_t option = GetOptionBloodColor();
    SetDrawingOptionReaders(&GetOptionBrightness, &GetOptionBloodColor);
    struct Row {
        int32_t m_option;
        std::array<float, 4> m_colour;
    };
    const Row rows[] = {{0, {0.3f, 0.05f, 0.05f, 0}}, {1, {1, 1, 1, 0}}, {2, {0, 0, 0, 0}}};
    for (const Row& row : rows) {
        SetOptionBloodColor(row.m_option);
        // The amount lands in MultiSamplingRate, while the option picks BloodColor, whose fourth
        // value is 0 in each row.
        WriteBloodAll(&m_mesh, 0.75f);
        for (uint32_t i : {0u, 1u, 3u}) {
            EXPECT_EQ((value<4>(i, "BloodColor")), row.m_colour) << row.m_option;
            EXPECT_EQ((value<1>(i, "MultiSamplingRate"))[0], 0.75f);
        }
    }
    const float amounts[2] = {0.25f, 0.5f};
    // Two amounts reach materials 0 and 1; material 3 keeps the 0.75 from the last pass of the
    // loop.
    WriteBlood(&m_mesh, amounts, 2);
    EXPECT_EQ((value<1>(0, "MultiSamplingRate"))[0], 0.25f);
    EXPECT_EQ((value<1>(1, "MultiSamplingRate"))[0], 0.5f);
    EXPECT_EQ((value<1>(3, "MultiSamplingRate"))[0], 0.75f);
    WriteBlood(&m_mesh, nullptr, 4);  // only the colour
    EXPECT_EQ((value<1>(3, "MultiSamplingRate"))[0], 0.75f);
    SetOptionBloodColor(option);
    SetDrawingOptionReaders(nullptr, nullptr);
}

TEST_F(MeshMaterials, TheStagesFogAndLightsReachEveryMaterial) {
    FieldParam record = GetStageFieldParam();
    const float fog[4] = {0.1f, 0.2f, 0.3f, 0.25f};
    for (int32_t c = 0; c < 4; ++c) {
        // Fog colour is in words 28 to 31, and the colours of ex_lgt3 and ex_lgt4 start at words 0
        // and 8.
        record.SetFloat(28 + c, fog[c]);
        record.SetFloat(0 + c, 0.5f + float(c));
        record.SetFloat(8 + c, 2.5f + float(c));
    }
    record.SetInt(36, 20000);
    record.SetInt(37, 5000);
    record.Apply();
    // The far plane is read from the world's camera when the parameters are written, so the world
    // must exist by then.
    CGameWorld world;
    world.m_camera.m_farPlane = 7777.0f;

    WriteFieldParameters(&m_mesh);
    for (uint32_t i : {0u, 1u, 3u}) {
        // The fourth value is stored as its complement: 1 - 0.25 = 0.75.
        EXPECT_EQ((value<4>(i, "FogColor")), (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.75f}));
        const auto fogParam = value<3>(i, "FogParam");
        EXPECT_FLOAT_EQ(fogParam[0], 0.5f);
        // The integer words count in ten-thousandths, so 20000 acts as 2 and 5000 as 0.5. The
        // second value is then 0.5 + 0.5 = 1.
        EXPECT_FLOAT_EQ(fogParam[1], 0.5f - (1.0f - 2.0f) * 0.5f);
        EXPECT_EQ((value<4>(i, "FarClip")), (std::array<float, 4>{7777.0f, 0, 0, 0}));
        EXPECT_EQ((value<3>(i, "ex_lgt3_dir")), (std::array<float, 3>{0, 1, 0}));
        EXPECT_EQ((value<4>(i, "ex_lgt3_col")), (std::array<float, 4>{0.5f, 1.5f, 2.5f, 3.5f}));
        EXPECT_EQ((value<3>(i, "ex_lgt4_dir")), (std::array<float, 3>{0, -1, 0}));
        EXPECT_EQ((value<4>(i, "ex_lgt4_col")), (std::array<float, 4>{2.5f, 3.5f, 4.5f, 5.5f}));
    }
}

TEST(DrawingUtility, AnglesWrapAndRandomDirectionsAreNeverZero) {
    float angle = 3.0f;
    // The step is rate times frames, and the wrap uses 6.28, not the exact full turn; the
    // tolerance of 1e-5 is tight enough to tell the two apart.
    AdvanceAngle(0.2f, angle, 1.0f);
    EXPECT_NEAR(angle, 3.2f - 6.28f, 1e-5f);
    angle = -3.0f;
    AdvanceAngle(-0.2f, angle, 1.0f);
    EXPECT_NEAR(angle, -3.2f + 6.28f, 1e-5f);
    angle = 1.0f;
    AdvanceAngle(0.0f, angle, 100.0f);
    EXPECT_EQ(angle, 1.0f);
    // The weight comes first: 2 + 0.25 x (6 - 2) = 3.
    EXPECT_EQ(Lerp(0.25f, 2.0f, 6.0f), 3.0f);
    float colour[4];
    ColorFromBytes(colour, 255, 0, 51, 255);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.2f);

    // A range of zero width draws (0, 0, 0): y becomes 0.1, then unit length.
    float direction[4];
    RandDirection(direction, 0.0f, 0.0f, 7.0f);
    EXPECT_EQ(direction[0], 0.0f);
    EXPECT_EQ(direction[1], 1.0f);
    EXPECT_EQ(direction[2], 0.0f);
    EXPECT_EQ(direction[3], 7.0f);
    // The runtime's sequence for seed 1: 41, 18467, 6334; the third draw is x.
    platform::win32::srand(1);
    float v[4];
    // The range equals the span of the runtime's random numbers, 0 to 32767, so the draws come
    // through unscaled and show their order: z first, then y, then x.
    RandVector(v, 0.0f, 32767.0f, 1.0f);
    EXPECT_FLOAT_EQ(v[0], 6334.0f);
    EXPECT_FLOAT_EQ(v[1], 18467.0f);
    EXPECT_FLOAT_EQ(v[2], 41.0f);
}

}  // namespace
