/*
 * Brings the render interface singleton up over a fresh window for each test and lends its device
 * and context to helpers that compile shader source, set up a square render target and copy GPU
 * data back to the CPU. Objects a test creates can go through keep, which puts their references on
 * a list released at tear-down before the interface terminates. A drawing test calls
 * drawIntoSquareTarget before pixels, because pixels reads the target and size stored by that
 * call.
 */
#pragma once
// A render interface over a small window, for the suites of data blocks and
// draws; every test ends with the stand-in's live objects back to none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestStartUp.h"
#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Win32Window.h"

namespace geometrytest {

class GeometryDevice : public ::testing::Test {
protected:
    void SetUp() override {
        namespace w32 = platform::win32;
        backendtest::StartUp();
        platform::d3d11::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        // RegisterClassExA requires cbSize to hold the structure's size, so it is set even though
        // the rest starts as zero.
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "GeometryTest";
        w32::RegisterClassExA(&windowClass);
        Zodiv::PRendering::PRenderWindowDescription description;
        description.m_window = w32::CreateWindowExA(0, "GeometryTest", "", w32::WS_POPUP, 0, 0, 16, 16, nullptr,
                                                    nullptr, nullptr, nullptr);
        // A failure here leaves SetUp at once; gtest then skips the test body but still runs
        // TearDown, with m_device and m_context still null.
        ASSERT_EQ(renderInterface().initializeFromWindow(&description), Zodiv::PE_NOERR);
        m_device = renderInterface().getDevice();
        m_context = renderInterface().getContext();
    }
    void TearDown() override {
        // Each kept object gets exactly one Release, in the order it was kept, while the interface
        // and its device are still up.
        for (platform::d3d11::IUnknown* object : m_objects) object->Release();
        m_objects.clear();
        renderInterface().terminate();
        platform::win32::testing::ResetWindows();
        // Counted only after terminate, since the interface's own device objects would otherwise
        // still be alive and hide or imitate a leak.
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), 0u);
    }

    static Zodiv::PRendering::PRenderInterface& renderInterface() {
        return Zodiv::PRendering::PRenderInterface::GetInstance();
    }

    // Released at tear-down.
    template <typename T>
    T* keep(T* object) {
        // Takes over the caller's reference without adding one, so a kept object must be neither
        // released by the test nor kept twice. Null is passed through and not listed.
        if (object) m_objects.push_back(object);
        return object;
    }

    // The bytes of a buffer, through a staging copy.
    std::vector<uint8_t> readBuffer(platform::d3d11::ID3D11Buffer* buffer) {
        using namespace platform::d3d11;
        D3D11_BUFFER_DESC desc = {};
        buffer->GetDesc(&desc);
        // The same ByteWidth as the source, because CopyResource needs equal sizes; bind flags are
        // 0 because a staging buffer cannot be bound to the pipeline.
        D3D11_BUFFER_DESC staging = {desc.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
        ID3D11Buffer* copy = nullptr;
        // EXPECT is used because ASSERT returns without a value, which does not compile in a
        // function that returns a vector.
        EXPECT_EQ(m_device->CreateBuffer(&staging, nullptr, &copy), S_OK);
        m_context->CopyResource(copy, buffer);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        const uint8_t* bytes = static_cast<const uint8_t*>(mapped.pData);
        // The bytes are copied out before Unmap, after which the mapped pointer is no longer
        // valid.
        std::vector<uint8_t> result(bytes, bytes + desc.ByteWidth);
        m_context->Unmap(copy, 0);
        copy->Release();
        return result;
    }

    // The program's code, compiled from the source for the profile.
    std::vector<uint8_t> compile(const char* source, const char* name, const char* entry, const char* profile) {
        using namespace platform::d3d11;
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        const HRESULT hr =
            D3DCompile(source, std::strlen(source), name, nullptr, nullptr, entry, profile, 0, 0, &code, &errors);
        EXPECT_EQ(hr, S_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        std::vector<uint8_t> bytes;
        // A failed compile leaves no code, so the caller gets an empty vector along with the
        // failed check.
        if (code != nullptr) {
            const uint8_t* p = static_cast<const uint8_t*>(code->GetBufferPointer());
            bytes.assign(p, p + code->GetBufferSize());
            code->Release();
        }
        // Released apart from the code, since the compiler can hand back warnings here even when
        // it succeeds.
        if (errors != nullptr) errors->Release();
        return bytes;
    }

    // Draws go into a size x size RGBA8 target over its whole area, with
    // nothing culled.
    void drawIntoSquareTarget(uint32_t size) {
        using namespace platform::d3d11;
        D3D11_RASTERIZER_DESC raster = {};
        raster.FillMode = D3D11_FILL_SOLID;
        raster.CullMode = D3D11_CULL_NONE;
        // The zeroed structure would turn depth clipping off, whereas D3D11's default state has it
        // on.
        raster.DepthClipEnable = 1;
        ID3D11RasterizerState* rasterState = nullptr;
        ASSERT_EQ(m_device->CreateRasterizerState(&raster, &rasterState), S_OK);
        keep(rasterState);
        D3D11_TEXTURE2D_DESC desc = {size, size, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_RENDER_TARGET, 0, 0};
        ASSERT_EQ(m_device->CreateTexture2D(&desc, nullptr, &m_target), S_OK);
        keep(m_target);
        ASSERT_EQ(m_device->CreateRenderTargetView(m_target, nullptr, &m_targetView), S_OK);
        keep(m_targetView);
        m_targetSize = size;
        m_context->OMSetRenderTargets(1, &m_targetView, nullptr);
        const D3D11_VIEWPORT viewport = {0, 0, float(size), float(size), 0, 1};
        m_context->RSSetViewports(1, &viewport);
        m_context->RSSetState(rasterState);
    }

    // The target as words, row by row from the top.
    std::vector<uint32_t> pixels() {
        using namespace platform::d3d11;
        D3D11_TEXTURE2D_DESC desc = {};
        // Starting from the target's own description keeps size and format equal, as CopyResource
        // needs; only usage, binding and CPU access change.
        m_target->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&desc, nullptr, &staging), S_OK);
        m_context->CopyResource(staging, m_target);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        const uint32_t size = m_targetSize;
        std::vector<uint32_t> words(size * size);
        for (uint32_t y = 0; y < size; ++y) {
            // Rows are copied one at a time because RowPitch may exceed size * 4. With size 8, row
            // 3 goes from byte 3 * RowPitch to word 24, 32 bytes long. Red ends up in the lowest
            // byte of each word.
            std::memcpy(&words[y * size], static_cast<uint8_t*>(mapped.pData) + y * mapped.RowPitch, size * 4);
        }
        m_context->Unmap(staging, 0);
        staging->Release();
        return words;
    }

    // Taken from the render interface and never released here; not to be used once TearDown has
    // terminated it.
    platform::d3d11::ID3D11Device* m_device = nullptr;
    platform::d3d11::ID3D11DeviceContext* m_context = nullptr;
    std::vector<platform::d3d11::IUnknown*> m_objects;
    // The target and its view stay null until drawIntoSquareTarget; their references belong to
    // m_objects.
    platform::d3d11::ID3D11Texture2D* m_target = nullptr;
    platform::d3d11::ID3D11RenderTargetView* m_targetView = nullptr;
    uint32_t m_targetSize = 0;
};

}  // namespace geometrytest
