#pragma once
// The text suites' start-up: the engine with a window of the given size, its
// device, the render thread and a renderer with a camera; frames read back
// as pixels; clusters the tools write, loaded and finished.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../Rendering/RenderingTestWindow.h"
#include "Engine/ZodivEngine.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Scene/ZodivCamera.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"

namespace texttest {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

// The first object of the first list of exactly the class.
template <class T>
T* FirstOf(PCluster& cluster) {
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor == GetTypeDescriptor<T>()) return static_cast<T*>(static_cast<PBase*>(list->m_firstObject));
    }
    return nullptr;
}

inline PResult LoadCluster(const std::vector<uint8_t>& file, std::unique_ptr<PCluster>& cluster) {
    cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    if (PResult result = PSerialization::PBinary::LoadCluster(stream, *cluster); result != PE_NOERR) return result;
    return PCluster::finish(cluster.get());
}

template <uint32_t W, uint32_t H>
class TextDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "TextTest";
        w32::RegisterClassExA(&windowClass);
        m_description.m_window = w32::CreateWindowExA(0, "TextTest", "", w32::WS_POPUP, 0, 0, W, H, nullptr,
                                                      nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_rings = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_rings, 1048576, 524288), PE_NOERR);
        m_renderer.setCamera(&m_camera);  // any camera: per-object values are made for one
    }
    void TearDown() override {
        m_renderer.terminate();
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        FreeMemory(m_rings);
        w32::testing::ResetWindows();
        TerminateEngine();
    }

    // One frame: cleared to the grey level, drawn by `draw`, played and read
    // back as 0xAABBGGRR pixels, rows from the top.
    template <class F>
    std::vector<uint32_t> frame(F&& draw, float clear = 0.0f) {
        EXPECT_EQ(m_renderer.setClearColor(clear, clear, clear, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR), PE_NOERR);
        draw();
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        PRenderContextLock lock;
        const std::vector<uint8_t> bytes = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        const size_t pitch = bytes.size() / H;
        std::vector<uint32_t> pixels(size_t{W} * H);
        for (uint32_t y = 0; y < H; ++y) std::memcpy(&pixels[size_t{y} * W], &bytes[y * pitch], W * 4);
        return pixels;
    }

    PRenderWindowDescription m_description;
    void* m_rings = nullptr;
    PCameraPerspective m_camera;
    PRenderer m_renderer;
};

}  // namespace texttest
