// Context switches and the folding of their values into an effect's context
// variant: the registry, each switch's values for a draw, the packed light
// set, what the switches can produce and the definitions a key stands for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingUtility.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "EffectsTestSupport.h"
#include "TestSupport.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using effectstest::FirstOf;
using effectstest::StartRenderingModule;
using testsupport::CapturedOutput;

// The words a switch writes for one draw.
std::vector<uint32_t> Values(const PContextSwitch& item, const PEffect& effect,
                             const PContextSwitchDrawArguments& arguments) {
    // Room for more than the 9 words that the seven built-in switches write together. The switch
    // moves the cursor on, so the words from key to cursor are exactly what it wrote.
    uint32_t key[16] = {};
    uint32_t* cursor = key;
    EXPECT_EQ(item.writeValues(effect, arguments, cursor), PE_NOERR);
    return std::vector<uint32_t>(key, cursor);
}

std::vector<std::string> Texts(const PArray<PString>& defines) {
    std::vector<std::string> texts;
    // Building a std::string from a null pointer is undefined, so an empty PString is given a
    // visible text.
    for (const PString& text : defines) texts.emplace_back(text.text() ? text.text() : "(null)");
    return texts;
}

void SetKey(PNodeContext& context, std::vector<uint32_t> values) {
    ASSERT_EQ(context.m_packedSwitches.resize(uint32_t(values.size())), PE_NOERR);
    for (uint32_t i = 0; i < values.size(); ++i) context.m_packedSwitches[i] = values[i];
}

// A switch of the test's own that counts its calls and may refuse.
class PCountingSwitch final : public PContextSwitch {
public:
    // The base constructor takes the name and a count of one value, which must match the single
    // word that writeValues writes.
    PCountingSwitch(const char* name, uint32_t value, PResult answer)
        : PContextSwitch(name, 1), m_value(value), m_answer(answer) {}
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments&, uint32_t*& cursor) const override {
        // The word is written before the answer is given, so a refusing switch still leaves its
        // value in the key. The folding test below depends on that.
        ++m_calls;
        *cursor++ = m_value;
        return m_answer;
    }
    uint32_t m_value;
    PResult m_answer;
    // Mutable because writeValues is const.
    mutable int m_calls = 0;
};

TEST(ContextSwitch, TheSevenSwitchesAreRegisteredAndRunTimeOnesJoinTheKey) {
    struct Row {
        const char* name;
        PContextSwitch* item;
        uint32_t count;
    };
    for (const Row& row : {Row{"INSTANCING_ENABLED", &GetInstancingSwitch(), 1}, Row{"LOD_BLEND", &GetLODBlendSwitch(), 1},
                           Row{"NUM_LIGHTS", &GetLightsSwitch(), 3}, Row{"INDICES_16BIT", &Get16BitIndicesSwitch(), 1},
                           Row{"SHADER_LOD_LEVEL", &GetShaderLODLevelSwitch(), 1},
                           Row{"ORTHO_CAMERA", &GetOrthoCameraSwitch(), 1},
                           Row{"SKINNING_ENABLED", &GetSkinnedSwitch(), 1}}) {
        EXPECT_EQ(PContextSwitch::FindObject(row.name), row.item) << row.name;
        EXPECT_EQ(row.item->m_valueCount, row.count) << row.name;
        EXPECT_FALSE(row.item->m_isDynamic);
        EXPECT_TRUE(row.item->m_fixedValue);
    }
    const uint32_t k = PContextSwitch::GetMaxKeyValueCount();
    // The sum of the counts above: six switches with one word each and NUM_LIGHTS with three.
    EXPECT_EQ(k, 9u);

    CapturedOutput out;
    {
        // A second switch under a taken name ends up with a count of 0 and adds nothing to the
        // key. The inner scope destroys it, and the count after that shows its destructor takes
        // nothing away from the real LOD_BLEND.
        PContextSwitch duplicate("LOD_BLEND", 1);
        EXPECT_EQ(duplicate.m_valueCount, 0u);
        EXPECT_EQ(PContextSwitch::RegisterObject(&duplicate), PE_DUPLICATE);
        EXPECT_EQ(PContextSwitch::GetMaxKeyValueCount(), k);
    }
    EXPECT_EQ(PContextSwitch::GetMaxKeyValueCount(), k);
    // Throws away what the duplicate printed, so the next comparison sees only its own output.
    out.take();

    // Names are matched without regard to case, so this finds the built-in switch and creates
    // none, hence no warning.
    EXPECT_EQ(PContextSwitch::FindOrCreateDynamic("num_lights"), &GetLightsSwitch());
    EXPECT_EQ(out.take(), "");
    PContextSwitch* made = PContextSwitch::FindOrCreateDynamic("WATER_RIPPLES");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(out.take(),
              "PNamedSemanticDynamic::FindOrCreateDynamic : Performance warning - allocating freelist on demand "
              "for 'WATER_RIPPLES'.\n");
    EXPECT_TRUE(made->m_isDynamic);
    EXPECT_EQ(made->m_valueCount, 1u);
    // A run-time switch writes one word, so the longest possible key grows by one.
    EXPECT_EQ(PContextSwitch::GetMaxKeyValueCount(), k + 1);
    EXPECT_EQ(PContextSwitch::FindOrCreateDynamic("Water_Ripples"), made);
    EXPECT_EQ(GetTypeDescriptor<PContextSwitch>()->findObject("water_ripples"), made);
    EXPECT_EQ(out.take(), "");
    // A run-time switch always writes 1.
    PEffect effect;
    EXPECT_EQ(Values(*made, effect, {}), std::vector<uint32_t>{1});

    // From here on `made` points at a deleted switch, so the checks that follow go by name.
    PContextSwitch::DeleteDynamicSwitches();
    EXPECT_EQ(PContextSwitch::FindObject("WATER_RIPPLES"), nullptr);
    EXPECT_EQ(PContextSwitch::FindObject("NUM_LIGHTS"), &GetLightsSwitch());
    EXPECT_EQ(PContextSwitch::GetMaxKeyValueCount(), k);
}

TEST(ContextSwitch, CameraAndInstanceSwitchesReadTheDrawContext) {
    PEffect effect;
    PCameraPerspective perspective;
    PCameraOrthographic orthographic;
    perspective.m_projectionMatrix = Vectormath::Aos::Matrix4::identity();
    // A perspective projection has 0 in the last element, while the identity keeps the 1 of an
    // orthographic one. Each camera thus has a matrix that agrees with its class.
    perspective.m_projectionMatrix.m_elements[15] = 0.0f;
    orthographic.m_projectionMatrix = Vectormath::Aos::Matrix4::identity();
    PMeshDrawContext draw;
    PContextSwitchDrawArguments arguments;
    // Without a draw context or camera: 0.
    EXPECT_EQ(Values(GetOrthoCameraSwitch(), effect, arguments), std::vector<uint32_t>{0});
    arguments.m_drawContext = &draw;
    EXPECT_EQ(Values(GetOrthoCameraSwitch(), effect, arguments), std::vector<uint32_t>{0});
    draw.m_camera = &perspective;
    EXPECT_EQ(Values(GetOrthoCameraSwitch(), effect, arguments), std::vector<uint32_t>{0});
    draw.m_camera = &orthographic;
    EXPECT_EQ(Values(GetOrthoCameraSwitch(), effect, arguments), std::vector<uint32_t>{1});

    EXPECT_EQ(Values(GetInstancingSwitch(), effect, arguments), std::vector<uint32_t>{0});
    // Not a real segment, just an address that is not null. The switch may only test the pointer
    // and must not read through it.
    draw.m_instanceSegment = reinterpret_cast<const PGeometry::PMeshSegment*>(&draw);
    EXPECT_EQ(Values(GetInstancingSwitch(), effect, arguments), std::vector<uint32_t>{1});

    // No instance: no LOD level, no pose, shader level 0.
    effect.m_numSupportedShaderLODLevels = 3;
    EXPECT_EQ(Values(GetLODBlendSwitch(), effect, arguments), std::vector<uint32_t>{0});
    // The effect supports three levels, but without an instance there is none to choose, so the
    // result is 0.
    EXPECT_EQ(Values(GetShaderLODLevelSwitch(), effect, arguments), std::vector<uint32_t>{0});
    EXPECT_EQ(Values(GetSkinnedSwitch(), effect, arguments), std::vector<uint32_t>{0});
}

// Lights of the scene for the light-set cases.
struct Scene {
    // point1 and point2 keep the type a new PLight has. It is the point type, which gives them the
    // key 0 in the light set.
    PLight point1, point2, spot, directional, ambient;
    PShadowCaster pcf, cascaded;
    PSceneWideSettings settings;
    PEffect effect;
    PMeshSegmentContext output;

    Scene() {
        spot.m_lightType = &GetSpotLightType();
        directional.m_lightType = &GetDirectionalLightType();
        ambient.m_lightType = &GetAmbientLightType();
        pcf.m_shadowCasterType = &GetPCFShadowMapType();
        cascaded.m_shadowCasterType = &GetCascadedShadowMapType();
        spot.m_shadowCaster = &pcf;
        directional.m_shadowCaster = &cascaded;
        // Directional and ambient lights stay outside the mask and are dropped from the set. Of
        // the two casters only the PCF map is supported.
        effect.m_supportedLightMask = GetPointLightType().m_mask | GetSpotLightType().m_mask;
        effect.m_supportedShadowCasterMask = GetPCFShadowMapType().m_mask;
    }
    void setLights(std::vector<PLight*> lights) {
        ASSERT_EQ(settings.m_activeLights.resize(uint32_t(lights.size())), PE_NOERR);
        for (uint32_t i = 0; i < lights.size(); ++i) settings.m_activeLights[i] = lights[i];
    }
    // Also refills `output` with the lights picked, which chosen then reads. When no light is
    // picked, output keeps those of the previous call.
    std::vector<uint32_t> key() {
        PContextSwitchDrawArguments arguments;
        arguments.m_ownerContext = &settings;
        arguments.m_lightOutput = &output;
        return Values(GetLightsSwitch(), effect, arguments);
    }
    std::vector<PLight*> chosen() const { return {output.m_lights, output.m_lights + output.m_lightCount}; }
};

TEST(ContextSwitch, TheLightSetPacksSortedKeysOfTheSupportedLights) {
    Scene s;
    s.setLights({&s.spot, &s.point1, &s.point2});

    // A light's key is its type index plus 32 times its caster index, so a spot light with a PCF
    // map is 3 + 32 = 35. Sorting comes before the cut to two lights, so the spot light falls out
    // although it is first in the scene.
    s.effect.m_maxLightCount = 2;  // keys 35, 0, 0: the two point lights
    EXPECT_EQ(s.key(), std::vector<uint32_t>{2});
    EXPECT_EQ(s.chosen(), (std::vector<PLight*>{&s.point1, &s.point2}));

    s.effect.m_maxLightCount = 3;  // the third key spans both words
    // The count takes 4 bits and each light 10, so three lights need 34 bits and a second word.
    // The key 35 starts at bit 24 and ends within the first word, which leaves the second at 0.
    EXPECT_EQ(s.key(), (std::vector<uint32_t>{3u + (35u << 24), 0u}));
    EXPECT_EQ(s.chosen(), (std::vector<PLight*>{&s.point1, &s.point2, &s.spot}));

    // With room for one light the scene's order decides: the spot light wins over the point lights
    // despite its larger key.
    s.effect.m_maxLightCount = 1;  // one light: the first kept, unsorted
    EXPECT_EQ(s.key(), std::vector<uint32_t>{1u | (35u << 4)});
    EXPECT_EQ(s.chosen(), std::vector<PLight*>{&s.spot});

    // An unsupported caster is no shadow; an unsupported type is ignored.
    s.effect.m_supportedShadowCasterMask = 0;
    s.effect.m_maxLightCount = 4;
    s.setLights({&s.directional, &s.ambient, &s.spot});
    // Without a supported caster the spot light's key is its bare type, 3. The two lights before
    // it are skipped and do not use up places.
    EXPECT_EQ(s.key(), std::vector<uint32_t>{1u | (3u << 4)});
    EXPECT_EQ(s.chosen(), std::vector<PLight*>{&s.spot});

    // None: one word 0, the output keeps its lights.
    s.effect.m_maxLightCount = 0;
    EXPECT_EQ(s.key(), std::vector<uint32_t>{0});
    EXPECT_EQ(s.chosen(), std::vector<PLight*>{&s.spot});
    s.effect.m_maxLightCount = 4;
    s.setLights({});
    EXPECT_EQ(s.key(), std::vector<uint32_t>{0});

    // More than a segment context holds: four lights at most.
    s.effect.m_maxLightCount = 9;
    PLight more[6];
    s.setLights({&more[0], &more[1], &more[2], &more[3], &more[4], &more[5]});
    // Four point lights with key 0 leave just the count. 4 + 4 x 10 = 44 bits still take two
    // words, even though the second is empty.
    EXPECT_EQ(s.key(), (std::vector<uint32_t>{4u, 0u}));
    EXPECT_EQ(s.output.m_lightCount, 4u);
}

TEST(ContextSwitch, KeysTurnIntoCompilerDefinitions) {
    PArray<PString> defines;
    // Starts with five entries, one of them stale, to show that the light switch replaces the list
    // and shrinks it.
    ASSERT_EQ(defines.resize(5), PE_NOERR);
    ASSERT_EQ(defines[0].assign("stale"), PE_NOERR);

    // 65 is caster index 2 times 32 plus type index 1.
    const uint32_t directionalCascaded[] = {1u | (65u << 4)};
    const uint32_t* cursor = directionalCascaded;
    ASSERT_EQ(GetLightsSwitch().buildDefines(cursor, nullptr, defines), PE_NOERR);
    // The cursor has moved past the words read, so the next switch can go on from the same key.
    EXPECT_EQ(cursor, directionalCascaded + 1);
    EXPECT_EQ(Texts(defines), (std::vector<std::string>{"-DNUM_LIGHTS=1", "-DLIGHTTYPE_0=DirectionalLight",
                                                        "-DSHADOWTYPE_0=CascadedShadowMap"}));

    const uint32_t twoLights[] = {3u + (35u << 24), 0u};  // point, point, spot with PCF
    cursor = twoLights;
    ASSERT_EQ(GetLightsSwitch().buildDefines(cursor, nullptr, defines), PE_NOERR);
    // Three lights were packed into two words, so both are consumed even though the second is 0.
    EXPECT_EQ(cursor, twoLights + 2);
    EXPECT_EQ(Texts(defines),
              (std::vector<std::string>{"-DNUM_LIGHTS=3", "-DLIGHTTYPE_0=PointLight", "-DLIGHTTYPE_1=PointLight",
                                        "-DLIGHTTYPE_2=SpotLight", "-DSHADOWTYPE_2=PCFShadowMap"}));

    const uint32_t none[] = {0};
    cursor = none;
    ASSERT_EQ(GetLightsSwitch().buildDefines(cursor, nullptr, defines), PE_NOERR);
    EXPECT_EQ(Texts(defines), std::vector<std::string>{"-DNUM_LIGHTS=0"});

    // One-value switches: 0 leaves the list alone, anything else is the one entry.
    const uint32_t values[] = {0, 1, 2};
    cursor = values;
    // Reads the 0, which still moves the cursor on by one word but must not touch the line left
    // over from the lights.
    ASSERT_EQ(GetSkinnedSwitch().buildDefines(cursor, nullptr, defines), PE_NOERR);
    EXPECT_EQ(Texts(defines), std::vector<std::string>{"-DNUM_LIGHTS=0"});
    ASSERT_EQ(GetSkinnedSwitch().buildDefines(cursor, nullptr, defines), PE_NOERR);
    EXPECT_EQ(Texts(defines), std::vector<std::string>{"-DSKINNING_ENABLED=1"});
    ASSERT_EQ(GetShaderLODLevelSwitch().buildDefines(cursor, nullptr, defines), PE_NOERR);
    EXPECT_EQ(Texts(defines), std::vector<std::string>{"-DSHADER_LOD_LEVEL=2"});
    EXPECT_EQ(cursor, values + 3);

    // A light type index no type has cannot be named.
    const uint32_t unknown[] = {1u | (9u << 4)};
    cursor = unknown;
    EXPECT_EQ(GetLightsSwitch().buildDefines(cursor, nullptr, defines), PE_CORRUPT);
}

TEST(ContextSwitch, SwitchesListTheKeysTheyCanProduce) {
    PEffect effect;
    auto listed = [&](const PContextSwitch& item) {
        PArray<PContextSwitchValues> values;
        EXPECT_EQ(item.enumerateValues(effect, values), PE_NOERR);
        std::vector<std::vector<uint32_t>> out;
        for (const PContextSwitchValues& v : values) out.emplace_back(v.begin(), v.end());
        return out;
    };
    using Keys = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ(listed(GetSkinnedSwitch()), (Keys{{0}, {1}}));
    // With no levels supported there is not even a key for level 0.
    EXPECT_EQ(listed(GetShaderLODLevelSwitch()), Keys{});
    effect.m_numSupportedShaderLODLevels = 3;
    EXPECT_EQ(listed(GetShaderLODLevelSwitch()), (Keys{{0}, {1}, {2}}));

    // Spot before point in the effect; sorted by mask. Point lights take no
    // PCF map, so that pairing is never listed.
    ASSERT_EQ(effect.m_supportedLightTypes.resize(2), PE_NOERR);
    effect.m_supportedLightTypes[0] = &GetSpotLightType();
    effect.m_supportedLightTypes[1] = &GetPointLightType();
    ASSERT_EQ(effect.m_supportedShadowCasterTypes.resize(1), PE_NOERR);
    effect.m_supportedShadowCasterTypes[0] = &GetPCFShadowMapType();
    effect.m_maxLightCount = 1;
    // Point is 0, spot is 3 and spot with a PCF map is 35. The key for no light at all comes last.
    EXPECT_EQ(listed(GetLightsSwitch()), (Keys{{1u | (0u << 4)}, {1u | (3u << 4)}, {1u | (35u << 4)}, {0}}));

    // Two lights: every sorted pair once.
    effect.m_maxLightCount = 2;
    const Keys two = listed(GetLightsSwitch());
    // Three possible lights give 3 keys for one light and 3 x 4 / 2 = 6 for pairs, counting a
    // light paired with its own kind, plus one key for none.
    ASSERT_EQ(two.size(), 3u + 6u + 1u);
    // The pairs follow the three single keys. The second light starts at bit 4 + 10 = 14 and is
    // never smaller than the first.
    EXPECT_EQ(two[3], std::vector<uint32_t>{2u | (0u << 4) | (0u << 14)});
    EXPECT_EQ(two[4], std::vector<uint32_t>{2u | (0u << 4) | (3u << 14)});
    EXPECT_EQ(two.back(), std::vector<uint32_t>{0});
}

TEST(EffectFolding, TheKeyOfADrawSelectsItsContextVariant) {
    StartRenderingModule();
    Scene s;
    // Two lights need 24 bits, so the light switch writes a single word and each key below has
    // two: the camera, then the lights.
    s.effect.m_maxLightCount = 2;
    s.effect.m_supportedShadowCasterMask = 0;
    ASSERT_EQ(s.effect.m_contextSwitches.resize(3), PE_NOERR);
    s.effect.m_contextSwitches[0] = &GetOrthoCameraSwitch();
    s.effect.m_contextSwitches[1] = nullptr;  // skipped
    s.effect.m_contextSwitches[2] = &GetLightsSwitch();
    // Sorted: by value count, then by values.
    ASSERT_EQ(s.effect.m_contextVariantSwitches.resize(6), PE_NOERR);
    SetKey(s.effect.m_contextVariantSwitches[0], {0, 0});
    SetKey(s.effect.m_contextVariantSwitches[1], {0, 1u | (0u << 4)});
    SetKey(s.effect.m_contextVariantSwitches[2], {0, 2u});
    SetKey(s.effect.m_contextVariantSwitches[3], {0, 1u | (3u << 4)});
    SetKey(s.effect.m_contextVariantSwitches[4], {1, 0});
    SetKey(s.effect.m_contextVariantSwitches[5], {1, 1u | (35u << 4)});

    PCameraPerspective perspective;
    perspective.m_projectionMatrix = Vectormath::Aos::Matrix4::identity();
    perspective.m_projectionMatrix.m_elements[15] = 0.0f;
    PCameraOrthographic orthographic;
    orthographic.m_projectionMatrix = Vectormath::Aos::Matrix4::identity();
    struct Row {
        PCamera* camera;
        std::vector<PLight*> lights;
        int32_t variant;
    };
    // A point light under the perspective camera folds to {0, 1}, entry 1. Point plus spot gives
    // the light word 2 + (3 << 14) = 49154, which no entry has, so the result is -1.
    const std::vector<Row> rows = {
        {&perspective, {}, 0},
        {&perspective, {&s.point1}, 1},
        {&perspective, {&s.spot}, 3},  // the PCF map is not supported here: no shadow
        {&perspective, {&s.point2, &s.point1}, 2},
        {&perspective, {&s.spot, &s.point1}, -1},  // no variant for point + spot
        {&orthographic, {}, 4},
        {&orthographic, {&s.ambient}, 4},  // ambient light is not supported
        {&orthographic, {&s.point1}, -1},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        s.setLights(rows[i].lights);
        PMeshDrawContext draw;
        draw.m_camera = rows[i].camera;
        PContextSwitchDrawArguments arguments;
        arguments.m_ownerContext = &s.settings;
        arguments.m_drawContext = &draw;
        arguments.m_lightOutput = &s.output;
        EXPECT_EQ(s.effect.findContextVariant(arguments), rows[i].variant) << "row " << i;
    }
    s.effect.m_supportedShadowCasterMask = GetPCFShadowMapType().m_mask;
    s.setLights({&s.spot});
    PMeshDrawContext draw;
    draw.m_camera = &orthographic;
    PContextSwitchDrawArguments arguments;
    arguments.m_ownerContext = &s.settings;
    arguments.m_drawContext = &draw;
    // With the PCF map supported the spot light's key is 35 again, so the draw folds to {1, 1 +
    // (35 << 4)} = {1, 561}. No light output is passed this time; the lookup works without one.
    EXPECT_EQ(s.effect.findContextVariant(arguments), 5);
}

TEST(EffectFolding, CountsComeFirstAndARefusingSwitchEndsTheKey) {
    PEffect effect;
    // The three switches answer 7, 9 and 5, so the key shows how far the folding got.
    PCountingSwitch first("TEST_FIRST", 7, PE_NOERR);
    PCountingSwitch refusing("TEST_REFUSING", 9, PE_INVALID);
    PCountingSwitch never("TEST_NEVER", 5, PE_NOERR);
    ASSERT_EQ(effect.m_contextSwitches.resize(3), PE_NOERR);
    effect.m_contextSwitches[0] = &first;
    effect.m_contextSwitches[1] = &refusing;
    effect.m_contextSwitches[2] = &never;

    // No variants: no switch is asked.
    EXPECT_EQ(effect.findContextVariant({}), -1);
    EXPECT_EQ(first.m_calls, 0);

    // Counts 1, 2, 2, 3: the two-value key only meets the two-value entries.
    ASSERT_EQ(effect.m_contextVariantSwitches.resize(4), PE_NOERR);
    SetKey(effect.m_contextVariantSwitches[0], {7});
    SetKey(effect.m_contextVariantSwitches[1], {7, 5});
    SetKey(effect.m_contextVariantSwitches[2], {7, 9});
    SetKey(effect.m_contextVariantSwitches[3], {7, 9, 5});
    // The refusing switch has written its 9 before it fails, so the key ends as {7, 9} and matches
    // entry 2. Dropping that word would have matched entry 0, and going on to the third switch
    // entry 3.
    EXPECT_EQ(effect.findContextVariant({}), 2);
    EXPECT_EQ(first.m_calls, 1);
    EXPECT_EQ(refusing.m_calls, 1);
    EXPECT_EQ(never.m_calls, 0);

    // Without switches the key is empty and finds the empty entry.
    effect.m_contextSwitches.resize(0);
    EXPECT_EQ(effect.findContextVariant({}), -1);
    // Needs an entry with no words at all in front, as shorter keys sort first. The lookup just
    // above failed because the table had none.
    ASSERT_EQ(effect.m_contextVariantSwitches.resize(2), PE_NOERR);
    SetKey(effect.m_contextVariantSwitches[0], {});
    SetKey(effect.m_contextVariantSwitches[1], {1});
    EXPECT_EQ(effect.findContextVariant({}), 0);
}

// The key has room for every registered switch once. An effect that lists a
// switch more often than that (a file may list one thousands of times) gets
// the values that fit, its key ending there; a switch listed twice within the
// room is asked twice.
TEST(EffectFolding, AKeyHoldsNoMoreThanTheRegisteredSwitchesWrite) {
    StartRenderingModule();
    const uint32_t room = PContextSwitch::GetMaxKeyValueCount();
    // The first half of the test writes two words, which must fit.
    ASSERT_GE(room, 2u);
    PEffect effect;
    ASSERT_EQ(effect.m_contextSwitches.resize(2), PE_NOERR);
    effect.m_contextSwitches[0] = effect.m_contextSwitches[1] = &GetInstancingSwitch();
    ASSERT_EQ(effect.m_contextVariantSwitches.resize(2), PE_NOERR);
    SetKey(effect.m_contextVariantSwitches[0], {0});
    SetKey(effect.m_contextVariantSwitches[1], {0, 0});
    // Two calls of the same switch give {0, 0}. The one-word entry {0} must not be taken for it.
    EXPECT_EQ(effect.findContextVariant({}), 1);

    ASSERT_EQ(effect.m_contextSwitches.resize(4096), PE_NOERR);
    for (PContextSwitch*& item : effect.m_contextSwitches) item = &GetInstancingSwitch();
    // The entry has exactly as many zeros as the key has room for. Finding it shows that folding
    // stopped there and did not run through all 4096 switches, which would write past the key's
    // end.
    SetKey(effect.m_contextVariantSwitches[1], std::vector<uint32_t>(room, 0u));
    EXPECT_EQ(effect.findContextVariant({}), 1);
}

std::vector<uint8_t> WriteEffect(bool otherByteOrder) {
    PEffect effect;
    effect.m_supportedLightMask = 1 | 8;
    effect.m_supportedShadowCasterMask = 2;
    effect.m_maxLightCount = 2;
    effect.m_numSupportedShaderLODLevels = 3;
    // Their arrays stay empty in memory; the words are attached to each instance through the
    // writer below.
    PNodeContext keys[3];

    zodivtools::PClusterWriter writer(otherByteOrder);
    writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    // The returned index names this list in the addArray calls, which then give the instance, the
    // member, the data with its size in bytes and the number of elements.
    const uint32_t contexts = writer.addInstanceList(GetTypeDescriptor<PNodeContext>(), &keys[0], 3);
    // Keys of one word live in the field itself, longer ones after the list.
    const uint32_t one[] = {0};
    const uint32_t two[] = {1, 1u | (3u << 4)};
    const uint32_t three[] = {1, 2u, 77u};
    EXPECT_EQ(writer.addArray(contexts, 0, "m_packedSwitches", one, sizeof(one), 1), PE_NOERR);
    EXPECT_EQ(writer.addArray(contexts, 1, "m_packedSwitches", two, sizeof(two), 2), PE_NOERR);
    EXPECT_EQ(writer.addArray(contexts, 2, "m_packedSwitches", three, sizeof(three), 3), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// The parameter goes to WriteEffect: true writes the file in the other byte order, so the loader
// has to swap it.
class EffectCluster : public ::testing::TestWithParam<bool> {};

TEST_P(EffectCluster, EffectsAndTheirKeysLoadInEitherByteOrder) {
    StartRenderingModule();
    const std::vector<uint8_t> file = WriteEffect(GetParam());
    // The effect and the keys found below belong to the cluster, so it has to live until the last
    // check.
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    // Closed before anything is looked at, so the loaded objects must not depend on the stream.
    stream.close();

    PEffect* effect = FirstOf<PEffect>(*cluster);
    PNodeContext* keys = FirstOf<PNodeContext>(*cluster);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(effect->m_supportedLightMask, 9u);
    EXPECT_EQ(effect->m_supportedShadowCasterMask, 2u);
    EXPECT_EQ(effect->m_maxLightCount, 2u);
    EXPECT_EQ(effect->m_numSupportedShaderLODLevels, 3u);
    // The one-word key kept inside the field takes a different path when loading from the longer
    // ones, so both kinds are compared word by word.
    EXPECT_EQ(std::vector<uint32_t>(keys[0].m_packedSwitches.begin(), keys[0].m_packedSwitches.end()),
              std::vector<uint32_t>{0});
    EXPECT_EQ(std::vector<uint32_t>(keys[1].m_packedSwitches.begin(), keys[1].m_packedSwitches.end()),
              (std::vector<uint32_t>{1, 1u | (3u << 4)}));
    EXPECT_EQ(std::vector<uint32_t>(keys[2].m_packedSwitches.begin(), keys[2].m_packedSwitches.end()),
              (std::vector<uint32_t>{1, 2u, 77u}));
}

// Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(ByteOrders, EffectCluster, ::testing::Bool());

}  // namespace
