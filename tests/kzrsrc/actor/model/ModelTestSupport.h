#pragma once
// The model suites' fixture: the engine started once, actor packages made by
// the tools' writers loaded into package slots, and a model cluster built
// around the sample strip mesh: instances of it with materials of their own
// that carry the colour, rim and blood parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "ClusterObject.h"
#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Geometry/ZodivMesh.h"
#include "LOD/ZodivLODGroup.h"
#include "ModelDataWriter.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ShaderCtrl.h"
#include "ZodivPreprocessRingBuffer.h"

namespace modeltest {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Zodiv::PRendering::PMaterial;
using Zodiv::PRendering::PMeshInstance;

// Once a process: the reflected classes and a preprocess ring for evaluations.
inline void StartModelEngine() {
    static const bool s_started = [] {
        EXPECT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        Zodiv::PPreprocessRingBuffer* ring = Zodiv::PPreprocessRingBuffer::GetInstance();
        if (!ring->hasMemory()) {
            alignas(16) static uint8_t s_ring[1 << 16];
            EXPECT_EQ(ring->setMemory(s_ring, sizeof(s_ring)), Zodiv::PE_NOERR);
        }
        testsupport::StartClusterLoading();
        return true;
    }();
    (void)s_started;
}

inline Zodiv::PRendering::PShaderParameterDefinition ModelParameter(const char* name, uint16_t offset, uint16_t size, uint8_t kind) {
    Zodiv::PRendering::PShaderParameterDefinition definition;
    EXPECT_EQ(definition.m_name.assign(name), Zodiv::PE_NOERR);
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    definition.m_parameterType = kind;
    return definition;
}

// Offsets of the parameters in the materials' buffers.
// The buffer keeps its own header in front of the values.
constexpr uint32_t COLOUR_AT = 32, FRESNEL_AT = 48, RIM_AT = 64, SAMPLING_AT = 68, BLOOD_AT = 80;

class ModelFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartModelEngine(); }

    ModelFixture() {
        EXPECT_EQ(m_packages.Resize(4), Zodiv::PE_NOERR);
        const Zodiv::PRendering::PShaderParameterDefinition definitions[] = {
            ModelParameter("MaterialColour", COLOUR_AT, 16, 64), ModelParameter("FresnelColor", FRESNEL_AT, 16, 64),
            ModelParameter("RimPower", RIM_AT, 4, 64), ModelParameter("MultiSamplingRate", SAMPLING_AT, 4, 64),
            ModelParameter("BloodColor", BLOOD_AT, 16, 64)};
        EXPECT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(5), Zodiv::PE_NOERR);
        for (uint32_t i = 0; i < 5; ++i) m_variant.m_tweakableShaderParameterDefinitions[i] = definitions[i];
        m_variant.m_tweakableParameterBufferSize = 96;
    }
    ~ModelFixture() override {
        m_asset.reset();
        for (PMeshInstance* instance : m_instances) instance->m_materialSet = nullptr;
    }

    // The package image registered into a slot as a loader does; its index.
    int32_t Load(const char* name, const ActorPackageSource& source, bool bigEndian = false) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, bigEndian)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), Zodiv::PE_NOERR);
        return m_packages.FindAsset(name);
    }

    // The first mesh of the slot's model cluster.
    Zodiv::PGeometry::PMesh* MeshOf(int32_t slot) {
        Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(m_packages.GetAsset(slot), 0, 1);
        return cluster != nullptr ? static_cast<Zodiv::PGeometry::PMesh*>(vor::zodiv::FindFirstInstance(
                                        cluster, Zodiv::GetTypeDescriptor<Zodiv::PGeometry::PMesh>()))
                                  : nullptr;
    }

    // count instances of the strip in the model cluster, each with a set of
    // two materials of its own (colours 0.5 and 0.25 grey, rim 2 and 4),
    // placed by the fixture's world matrix.
    void BuildModel(Zodiv::PGeometry::PMesh* mesh, int32_t count) {
        ASSERT_NE(mesh, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            Zodiv::PInstanceList* list =
                m_model.allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMeshInstance>(), 0);
            ASSERT_NE(list, nullptr);
            auto* instance = ::new (list->slot(0)) PMeshInstance(mesh);
            instance->m_localToWorldMatrix = &m_world;
            auto* set = vor::zodiv::MakeInCluster<Zodiv::PGeometry::PMaterialSet>(m_model);
            ASSERT_NE(set, nullptr);
            ASSERT_EQ(set->m_materials.resize(2), Zodiv::PE_NOERR);
            for (uint32_t m = 0; m < 2; ++m) {
                PMaterial* material = m_variant.createMaterial(&m_model);
                ASSERT_NE(material, nullptr);
                const float grey = m == 0 ? 0.5f : 0.25f;
                const float colour[4] = {grey, grey, grey, 1.0f};
                const float rim = m == 0 ? 2.0f : 4.0f;
                std::memcpy(Parameters(material) + COLOUR_AT, colour, 16);
                std::memcpy(Parameters(material) + RIM_AT, &rim, 4);
                set->setMaterial(m, material);
            }
            instance->m_materialSet = set;
            m_instances.push_back(instance);
        }
    }

    // The asset over the model cluster, its blobs read from the package slot.
    CAcrAsset* MakeAsset(int32_t slot, int32_t copyFlags) {
        CAssetEntryParam param;
        param.m_name = &m_assetName;
        param.m_cluster = &m_model;
        param.m_package = &m_packages;
        param.m_packageIndex = slot;
        param.m_copyFlags = copyFlags;
        m_asset = std::make_unique<CAcrAsset>(param);
        m_asset->LoadSgb(&m_packages, slot, 0);
        m_asset->LoadShk(&m_packages, slot, 0);
        m_asset->LoadSkl(&m_packages, slot, 0);
        return m_asset.get();
    }

    CActorEntryParam Entry(int32_t meshIndex = -1) const {
        CActorEntryParam param;
        param.m_asset = m_asset.get();
        param.m_parameter = meshIndex;
        return param;
    }

    static uint8_t* Parameters(PMaterial* material) { return reinterpret_cast<uint8_t*>(material->m_parameterBuffer); }
    static std::array<float, 4> Colour(PMaterial* material) {
        std::array<float, 4> out{};
        std::memcpy(out.data(), Parameters(material) + COLOUR_AT, 16);
        return out;
    }
    static float Rim(PMaterial* material) {
        float out = 0.0f;
        std::memcpy(&out, Parameters(material) + RIM_AT, 4);
        return out;
    }

    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    Zodiv::PRendering::PEffect m_effect;
    Zodiv::PRendering::PEffectVariant m_variant{&m_effect};
    Zodiv::PWorldMatrix m_world;
    Zodiv::PCluster m_model;
    std::vector<PMeshInstance*> m_instances;
    CHash m_assetName{"kaz"};
    std::unique_ptr<CAcrAsset> m_asset;
};

}  // namespace modeltest
