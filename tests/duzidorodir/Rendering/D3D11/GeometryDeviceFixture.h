#pragma once
// A render interface over a small window, for the suites of data blocks and
// draws; every test ends with the stand-in's live objects back to none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestStartUp.h"
#include "d3d11/D3D11Device.h"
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
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "GeometryTest";
        w32::RegisterClassExA(&windowClass);
        Zodiv::PRendering::PRenderWindowDescription description;
        description.m_window = w32::CreateWindowExA(0, "GeometryTest", "", w32::WS_POPUP, 0, 0, 16, 16, nullptr,
                                                    nullptr, nullptr, nullptr);
        ASSERT_EQ(renderInterface().initializeFromWindow(&description), Zodiv::PE_NOERR);
        m_device = renderInterface().getDevice();
        m_context = renderInterface().getContext();
    }
    void TearDown() override {
        for (platform::d3d11::IUnknown* object : m_objects) object->Release();
        m_objects.clear();
        renderInterface().terminate();
        platform::win32::testing::ResetWindows();
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), 0u);
    }

    static Zodiv::PRendering::PRenderInterface& renderInterface() {
        return Zodiv::PRendering::PRenderInterface::GetInstance();
    }

    // Released at tear-down.
    template <typename T>
    T* keep(T* object) {
        if (object) m_objects.push_back(object);
        return object;
    }

    // The bytes of a buffer, through a staging copy.
    std::vector<uint8_t> readBuffer(platform::d3d11::ID3D11Buffer* buffer) {
        using namespace platform::d3d11;
        D3D11_BUFFER_DESC desc = {};
        buffer->GetDesc(&desc);
        D3D11_BUFFER_DESC staging = {desc.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
        ID3D11Buffer* copy = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&staging, nullptr, &copy), S_OK);
        m_context->CopyResource(copy, buffer);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        const uint8_t* bytes = static_cast<const uint8_t*>(mapped.pData);
        std::vector<uint8_t> result(bytes, bytes + desc.ByteWidth);
        m_context->Unmap(copy, 0);
        copy->Release();
        return result;
    }

    platform::d3d11::ID3D11Device* m_device = nullptr;
    platform::d3d11::ID3D11DeviceContext* m_context = nullptr;
    std::vector<platform::d3d11::IUnknown*> m_objects;
};

}  // namespace geometrytest
