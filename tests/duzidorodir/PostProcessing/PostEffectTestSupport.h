#pragma once
// The post-processing suites' start-up: the engine, a 64 x 32 window with
// its device, the render thread and a renderer; the effect clusters the
// tools write, loaded; scene textures made from known pixels and targets
// read back as the game reads them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../Rendering/RenderingTestWindow.h"
#include "Engine/ZodivEngine.h"
#include "PostProcessing/ZodivPostEffect.h"
#include "PostProcessing/ZodivPostProcessingRenderTarget.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivPostEffectWriter.h"

namespace postfxtest {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PPostProcessing;
using zodivtools::PostEffectShader;

constexpr uint32_t WIDTH = 64, HEIGHT = 32;

// The first object of the first list of exactly the class.
template <class T>
T* FirstOf(PCluster& cluster) {
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == GetTypeDescriptor<T>()) {
            return static_cast<T*>(static_cast<PBase*>(list->objectAtIndex(0)));
        }
    }
    return nullptr;
}

// Lists of exactly the class in the cluster.
inline uint32_t ListsOf(PCluster& cluster, PClassDescriptor* descriptor) {
    uint32_t count = 0;
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == descriptor) ++count;
    }
    return count;
}

inline PResult LoadCluster(const std::vector<uint8_t>& file, PCluster& cluster) {
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    if (PResult result = PSerialization::PBinary::LoadCluster(stream, cluster); result != PE_NOERR) return result;
    return PCluster::finish(&cluster);
}

// An RGBA8 grey level per pixel, rows from the top.
using Picture = std::vector<uint8_t>;

class PostEffectDevice : public renderingtest::RecordingFixture {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        RecordingFixture::SetUp();
    }
    void TearDown() override {
        m_renderer.waitForRenderThread();
        releaseEffects();
        for (auto& cluster : m_effectClusters) cluster->destroyAllInstanceLists();
        m_effectClusters.clear();
        m_cluster.destroyAllInstanceLists();
        GetPostProcessingCluster().destroyAllInstanceLists();
        RecordingFixture::TearDown();
        TerminateEngine();
    }
    // Effects the test keeps go first: they release textures of the clusters.
    virtual void releaseEffects() {}

    // The material of a freshly loaded effect cluster.
    PMaterial* loadEffect(PostEffectShader effect) {
        std::vector<uint8_t> file;
        EXPECT_EQ(zodivtools::WritePostEffectCluster(effect, file), PE_NOERR);
        m_effectClusters.push_back(std::make_unique<PCluster>());
        EXPECT_EQ(LoadCluster(file, *m_effectClusters.back()), PE_NOERR);
        return FirstOf<PMaterial>(*m_effectClusters.back());
    }

    // A target whose texture holds the picture (grey levels, or the float
    // values of an "R32F" depth texture).
    PRenderTarget* makeTarget(const char* format, const void* texels) {
        PRenderTarget* target = CreateRenderTarget2D(&m_cluster, WIDTH, HEIGHT, format, 0, 0, nullptr);
        EXPECT_NE(target, nullptr);
        if (target == nullptr) return nullptr;
        EXPECT_EQ(texture(target)->createTexture(texels, true, false, false), PE_NOERR);
        texture(target)->m_created = 1;  // binding it as a target keeps this texture
        return target;
    }
    PRenderTarget* makeColour(const Picture& grey) {
        std::vector<uint32_t> texels(grey.size());
        for (size_t i = 0; i < grey.size(); ++i) texels[i] = 0xFF000000u | grey[i] * 0x010101u;
        return makeTarget("RGBA8", texels.data());
    }
    PRenderTarget* makeDepth(const std::vector<float>& depth) { return makeTarget("R32F", depth.data()); }

    static PTexture2D* texture(PRenderTarget* target) {
        return static_cast<PTexture2D*>(static_cast<PTexture2DBase*>(target->m_texture));
    }

    // What was recorded, played; then the target's red channel, rows from the top.
    Picture readBack(PRenderTarget* target) {
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return readTexture(texture(target), 0);
    }
    // One channel (0 red ... 3 alpha) of an RGBA8 texture.
    static Picture readTexture(PTexture2D* texture, uint32_t channel) {
        Picture picture;
        PTexture2DD3D11::PMappedLevel level{};
        EXPECT_EQ(texture->mapForRead(0, &level, 1), PE_NOERR);
        if (level.m_data == nullptr) return picture;
        for (uint32_t y = 0; y < texture->m_height; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(level.m_data) + size_t(y) * level.m_rowPitch;
            for (uint32_t x = 0; x < texture->m_width; ++x) picture.push_back(row[x * 4 + channel]);
        }
        EXPECT_EQ(texture->unmapForRead(0), PE_NOERR);
        return picture;
    }

    PCluster m_cluster;
    std::vector<std::unique_ptr<PCluster>> m_effectClusters;
};

inline uint8_t At(const Picture& picture, uint32_t x, uint32_t y) { return picture[size_t(y) * WIDTH + x]; }

// The mean step between horizontal neighbours over columns [x0, x1) of every row.
inline double HorizontalContrast(const Picture& picture, uint32_t x0, uint32_t x1) {
    double sum = 0.0;
    uint32_t count = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = x0; x + 1 < x1; ++x) {
            sum += std::abs(int(At(picture, x + 1, y)) - int(At(picture, x, y)));
            ++count;
        }
    }
    return count ? sum / count : 0.0;
}

}  // namespace postfxtest
