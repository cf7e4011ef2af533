// Material animation: a clip of the model's clip cluster that scrolls the UVs
// of the material made for the texture "rock.dds" is copied into the model's
// cluster, bound to the instance's materials whose texture answers to that
// name (also through a colour swap) and looped; the per-frame update writes
// the scrolled value into the bound materials only. A cluster without clips
// gets nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "CAnimComponent.h"
#include "CMaterial.h"
#include "CMaterialAnim.h"
#include "ClusterObject.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "MaterialParameter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "TestSupport.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using namespace Zodiv::PRendering;
using namespace vor::zodiv;

constexpr uint16_t SCROLL_OFFSET = 32;  // past the buffer's own header
constexpr uint32_t KEYS = 2;  // 0 at 0 s, 1 at 1 s: the scroll is the clip's time

PShaderParameterDefinition Definition(const char* name, uint16_t offset, uint16_t size, uint8_t kind) {
    PShaderParameterDefinition definition;
    EXPECT_EQ(definition.m_name.assign(name), PE_NOERR);
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    definition.m_parameterType = kind;
    return definition;
}

void Advance(float seconds) { ASSERT_EQ(PTimeController::AdvanceGlobalTime(seconds), PE_NOERR); }

class MaterialAnim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::CapturedOutput quiet;  // classes added after the engine's start-up are reported
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        RegisterAnimComponentClasses();
        // What the application gives the animation evaluations at start-up.
        s_preprocess = AllocateAlignedMemory(PPreprocessRingBuffer::DEFAULT_SIZE, 16);
        ASSERT_EQ(PPreprocessRingBuffer::GetInstance()->setMemory(s_preprocess, PPreprocessRingBuffer::DEFAULT_SIZE),
                  PE_NOERR);
        ASSERT_EQ(PAnimationNetworkInstance::ReserveSlotArrayElements(256), PE_NOERR);
    }
    static void TearDownTestSuite() {
        PPreprocessRingBuffer::GetInstance()->detachMemory();
        FreeMemory(s_preprocess);
        TerminateEngine();
    }
    static inline void* s_preprocess = nullptr;

    void SetUp() override {
        // A scrolling effect and a plain one, both with a texture.
        const PShaderParameterDefinition scrolling[] = {Definition("UvScrollU", SCROLL_OFFSET, 4, 64),
                                                        Definition("TextureSampler", 48, 24, 66)};
        ASSERT_EQ(m_scrolling.m_tweakableShaderParameterDefinitions.resize(2), PE_NOERR);
        for (uint32_t i = 0; i < 2; ++i) m_scrolling.m_tweakableShaderParameterDefinitions[i] = scrolling[i];
        m_scrolling.m_tweakableParameterBufferSize = 80;
        ASSERT_EQ(m_plain.m_tweakableShaderParameterDefinitions.resize(1), PE_NOERR);
        m_plain.m_tweakableShaderParameterDefinitions[0] = Definition("TextureSampler", 48, 24, 66);
        m_plain.m_tweakableParameterBufferSize = 80;

        // The textures published under their asset names; the model imports them.
        m_rockReference = PAssetReference::Create("rock.dds", &m_rock, GetTypeDescriptor<PTexture2D>(), &m_assets);
        m_sandReference = PAssetReference::Create("sand.dds", &m_sand, GetTypeDescriptor<PTexture2D>(), &m_assets);
        ASSERT_TRUE(m_rockReference && m_sandReference);
        for (const char* name : {"model.mdl", "sand.dds", "rock.dds"}) {
            auto* import = MakeInCluster<PAssetReferenceImport>(m_model);
            ASSERT_NE(import, nullptr);
            ASSERT_EQ(import->m_id.assign(name), PE_NOERR);
        }

        // The material the clip was made for, in the clip cluster.
        m_source = m_scrolling.createMaterial(&m_clips);
        ASSERT_NE(m_source, nullptr);
        SetTextureParameter(m_source, "TextureSampler", &m_rock, nullptr, 0);
    }
    void TearDown() override {
        m_model.destroyAllInstanceLists();
        m_clips.destroyAllInstanceLists();
        m_assets.destroyAllInstanceLists();
    }

    PMaterial* material(PEffectVariant& variant, PTexture2D* texture) {
        PMaterial* made = variant.createMaterial(&m_model);
        EXPECT_NE(made, nullptr);
        SetTextureParameter(made, "TextureSampler", texture, nullptr, 0);
        return made;
    }
    // The clip: one channel scrolling the source material's U.
    PAnimationClip* makeClip() {
        m_times.m_keyCount = KEYS;
        EXPECT_EQ(m_times.m_timeKeys.resize(KEYS), PE_NOERR);
        m_times.m_timeKeys[0] = 0.0f;
        m_times.m_timeKeys[1] = 1.0f;
        PAnimationClip* clip = MakeInCluster<PAnimationClip>(m_clips);
        PAnimationChannel* channel = MakeInCluster<PAnimationChannel>(m_clips);
        EXPECT_TRUE(clip && channel);
        clip->setName("scroll");
        EXPECT_EQ(channel->setShaderParameterTarget(m_source, "UvScrollU", 0), PE_NOERR);
        channel->m_keyType = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_SHADER_PARAMETER_F1);
        channel->m_times = &m_times;
        channel->m_keyCount = KEYS;
        EXPECT_EQ(channel->m_valueKeys.resize(KEYS), PE_NOERR);
        channel->m_valueKeys[0] = 0.0f;
        channel->m_valueKeys[1] = 1.0f;
        EXPECT_EQ(clip->m_channels.resize(1), PE_NOERR);
        clip->m_channels[0] = channel;
        return clip;
    }
    static float scroll(PMaterial* material) {
        float value = 0.0f;
        std::memcpy(&value, reinterpret_cast<uint8_t*>(material->m_parameterBuffer) + SCROLL_OFFSET, 4);
        return value;
    }

    Zodiv::PGeometry::PMesh m_mesh;
    Zodiv::PGeometry::PMaterialSet m_set;
    PEffect m_effect;
    PEffectVariant m_scrolling{&m_effect};
    PEffectVariant m_plain{&m_effect};
    PTexture2D m_rock;
    PTexture2D m_sand;
    PTexture2D m_recoloured;  // replaced rock in a colour swap
    PCluster m_assets;
    PCluster m_clips;
    PCluster m_model;
    PAssetReference* m_rockReference = nullptr;
    PAssetReference* m_sandReference = nullptr;
    PMaterial* m_source = nullptr;
    PAnimationChannelTimes m_times;
};

TEST_F(MaterialAnim, TheClipScrollsTheMaterialsOfItsTextureInALoop) {
    PAnimationClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    // Slot 0: another texture; 1: rock without UV parameters; 2: recoloured
    // rock (swapped); 3: rock. Each channel binds one material: the first match.
    PMaterial* materials[4] = {material(m_scrolling, &m_sand), material(m_plain, &m_rock),
                               material(m_scrolling, &m_recoloured), material(m_scrolling, &m_rock)};
    CMaterialSwapTable swaps;
    swaps.Add(&m_rock, &m_recoloured);
    ASSERT_EQ(m_set.m_materials.resize(4), PE_NOERR);
    for (uint32_t i = 0; i < 4; ++i) m_set.setMaterial(i, materials[i]);
    PMeshInstance* instance = MakeInCluster<PMeshInstance>(m_model, &m_mesh);
    ASSERT_NE(instance, nullptr);
    instance->m_materialSet = &m_set;

    EXPECT_STREQ(FindTextureAssetName(&m_model, &m_rock, nullptr), "rock.dds");
    EXPECT_STREQ(FindTextureAssetName(&m_model, &m_recoloured, &swaps), "rock.dds");
    EXPECT_EQ(FindTextureAssetName(&m_model, &m_recoloured, nullptr), nullptr);
    EXPECT_TRUE(HasUvAnimationParameters(materials[0]));
    EXPECT_FALSE(HasUvAnimationParameters(materials[1]));

    const int32_t before = GetMaterialAnimClusterCount();
    {
        CMaterialAnim animation;
        animation.Setup(&m_model, &m_clips, &m_model, nullptr, &swaps, false);
        EXPECT_EQ(GetMaterialAnimClusterCount(), before + 1);
        ASSERT_NE(animation.m_animationSets[0], nullptr);
        ASSERT_EQ(animation.m_boundChannelCount, 1);
        EXPECT_EQ(animation.m_boundMaterials[0], materials[2]) << "the swapped texture answers to its old name";
        // The copy drives the bound material; the clip cluster's own clip is untouched.
        EXPECT_NE(animation.m_boundChannels[0], clip->getAnimationChannel(0));
        EXPECT_EQ(clip->getAnimationChannel(0)->m_instanceObject, static_cast<PBase*>(m_source));

        struct Step {
            float m_advance;
            float m_scroll;
        };
        const Step steps[] = {{0.25f, 0.25f}, {0.5f, 0.75f}, {0.5f, 0.25f}};  // the last after the loop's end
        for (const Step& step : steps) {
            Advance(step.m_advance);
            UpdateMaterialAnimations();
            EXPECT_NEAR(scroll(materials[2]), step.m_scroll, 1e-3f);
            EXPECT_EQ(scroll(materials[0]), 0.0f);
            EXPECT_EQ(scroll(materials[3]), 0.0f) << "one material per channel";
            EXPECT_EQ(scroll(m_source), 0.0f);
        }
    }
    EXPECT_EQ(GetMaterialAnimClusterCount(), before) << "the animation's end unregisters its cluster";
}

// A copied clip keeps its own key times: the source's may change or go.
TEST_F(MaterialAnim, ACopiedClipOwnsItsKeyTimes) {
    PAnimationClip* clip = makeClip();
    ASSERT_NE(clip, nullptr);
    PAnimationClip* copy = CloneAnimationClip(&m_model, clip);
    ASSERT_NE(copy, nullptr);
    const PAnimationChannelTimes* times = copy->getAnimationChannel(0)->m_times;
    ASSERT_NE(times, nullptr);
    EXPECT_NE(times, &m_times);
    m_times.m_timeKeys[1] = 5.0f;
    ASSERT_EQ(times->m_keyCount, KEYS);
    EXPECT_EQ(times->m_timeKeys[0], 0.0f);
    EXPECT_EQ(times->m_timeKeys[1], 1.0f);
}

// Key times or values the heap cannot copy leave the copy without keys, not
// with a count of keys it does not hold.
TEST_F(MaterialAnim, ACopyWithoutRoomForItsKeysHasNoKeys) {
    constexpr uint32_t HUGE_COUNT = 0x7FFFFFFF;  // far more than the capped heap gives
    for (const bool times : {true, false}) {
        PAnimationClip* clip = makeClip();
        ASSERT_NE(clip, nullptr);
        PAnimationChannel* channel = clip->getAnimationChannel(0);
        float keys[KEYS] = {0.0f, 1.0f};
        Zodiv::PArray<float>& borrowed = times ? m_times.m_timeKeys : channel->m_valueKeys;
        borrowed.setArray(keys, HUGE_COUNT | Zodiv::PARRAY_NOT_OWNED);
        (times ? m_times.m_keyCount : channel->m_keyCount) = HUGE_COUNT;
        PAnimationClip* copy = nullptr;
        {
            testsupport::AddressSpaceCap cap(size_t(256) << 20);
            copy = CloneAnimationClip(&m_model, clip);
        }
        borrowed.setArray(nullptr, 0);
        ASSERT_NE(copy, nullptr);
        const PAnimationChannel* copied = copy->getAnimationChannel(0);
        if (times) {
            ASSERT_NE(copied->m_times, nullptr);
            EXPECT_EQ(copied->m_times->m_timeKeys.getCount(), 0u);
            EXPECT_EQ(copied->m_times->m_keyCount, 0u);
            EXPECT_EQ(copied->m_keyCount, KEYS) << "the values were copied";
        } else {
            EXPECT_EQ(copied->m_valueKeys.getCount(), 0u);
            EXPECT_EQ(copied->m_keyCount, 0u);
            EXPECT_EQ(copied->m_times->m_keyCount, KEYS) << "the times were copied";
        }
    }
}

// The game's pause stops the drawing layer's clock: after the resume the
// animation goes on where it stood, however long the pause lasted.
TEST_F(MaterialAnim, APausedDrawClockResumesWhereTheAnimationStood) {
    ASSERT_NE(makeClip(), nullptr);
    PMaterial* rock = material(m_scrolling, &m_rock);
    ASSERT_EQ(m_set.m_materials.resize(1), PE_NOERR);
    m_set.setMaterial(0, rock);
    PMeshInstance* instance = MakeInCluster<PMeshInstance>(m_model, &m_mesh);
    ASSERT_NE(instance, nullptr);
    instance->m_materialSet = &m_set;
    CMaterialAnim animation;
    animation.Setup(&m_model, &m_clips, &m_model, nullptr, nullptr, false);
    ASSERT_EQ(animation.m_boundChannelCount, 1);

    ResumeDrawClock();  // without a pause: nothing
    Advance(0.25f);
    UpdateMaterialAnimations();
    EXPECT_NEAR(scroll(rock), 0.25f, 1e-3f);
    PauseDrawClock();
    Advance(0.5f);  // the menus' time goes on
    ResumeDrawClock();
    UpdateMaterialAnimations();
    EXPECT_NEAR(scroll(rock), 0.25f, 1e-3f) << "stood still";
    Advance(0.25f);
    UpdateMaterialAnimations();
    EXPECT_NEAR(scroll(rock), 0.5f, 1e-3f);
    ResumeDrawClock();  // a second resume moves nothing back
    UpdateMaterialAnimations();
    EXPECT_NEAR(scroll(rock), 0.5f, 1e-3f);
}

TEST_F(MaterialAnim, AClusterWithoutClipsGetsNoAnimation) {
    const int32_t before = GetMaterialAnimClusterCount();
    CMaterialAnim animation;
    animation.Setup(&m_model, &m_clips, &m_model, nullptr, nullptr, false);
    EXPECT_EQ(GetMaterialAnimClusterCount(), before);
    EXPECT_EQ(animation.m_animationSets[0], nullptr);
    EXPECT_FALSE(HasMaterialAnimation(&m_clips));
}

}  // namespace
