#pragma once
// A window with a device for the rendering suites: the back buffer is read
// through a staging copy, as a capture reads it.
#include <gtest/gtest.h>

#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ZodivMemory.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Message.h"
#include "win32/Win32Window.h"

namespace renderingtest {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

// The back buffer's first pixels, read as the capture reads them.
inline std::vector<uint8_t> ReadBackBuffer(PRenderInterface& ri) {
    d3d::ID3D11Texture2D* buffer = nullptr;
    ri.getSwapChain()->GetBuffer(0, d3d::IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer));
    d3d::D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    desc.BindFlags = 0;
    desc.Usage = d3d::D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = d3d::D3D11_CPU_ACCESS_READ;
    d3d::ID3D11Texture2D* staging = nullptr;
    EXPECT_EQ(ri.getDevice()->CreateTexture2D(&desc, nullptr, &staging), d3d::S_OK);
    ri.getContext()->CopyResource(staging, buffer);
    d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(ri.getContext()->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped), d3d::S_OK);
    const uint8_t* bytes = static_cast<const uint8_t*>(mapped.pData);
    std::vector<uint8_t> pixels(bytes, bytes + size_t(mapped.RowPitch) * desc.Height);
    ri.getContext()->Unmap(staging, 0);
    staging->Release();
    buffer->Release();
    return pixels;
}

// With no device and no window left from before, a captionless window
// (its client size is its outer size) of a class of the given name.
inline w32::HWND OpenTestWindow(const char* className, int width, int height) {
    d3d::testing::ResetDevices();
    w32::testing::ResetWindows();
    w32::WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = w32::DefWindowProcA;
    windowClass.lpszClassName = className;
    w32::RegisterClassExA(&windowClass);
    return w32::CreateWindowExA(0, className, "", w32::WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                                nullptr);
}

class RenderingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = OpenTestWindow("RenderTest", 64, 32);
        m_description.m_window = m_window;
    }
    void TearDown() override {
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }

    w32::HWND m_window = nullptr;
    PRenderWindowDescription m_description;
};

// A device, the render thread and a renderer with the application's rings.
class RecordingFixture : public RenderingFixture {
protected:
    void SetUp() override {
        RenderingFixture::SetUp();
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        m_storage = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_storage, 1048576, 524288), PE_NOERR);
    }
    void TearDown() override {
        m_renderer.terminate();
        FreeMemory(m_storage);
        RenderingFixture::TearDown();
    }
    void* m_storage = nullptr;
    PRenderer m_renderer;
};

}  // namespace renderingtest
