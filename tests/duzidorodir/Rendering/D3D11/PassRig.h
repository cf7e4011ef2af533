#pragma once
// What the shading suites draw with: the render interface's device over a
// small window, an 8 x 8 colour target and a depth target chosen through it,
// programs made from the suite's compiled HLSL, and pixels read back through
// a staging copy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestStartUp.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PassPrograms.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace backendtest {

namespace d3d = platform::d3d11;
namespace w32 = platform::win32;

template <class Program>
void SetCode(Program& program, const uint8_t* code, uint32_t size, uint32_t profile) {
    program.m_compiledCode.setArray(Zodiv::PArray<uint8_t>::copyToNewStorage(size, code, size), size);
    program.m_shaderProfile = profile;
}

// A location table whose row `row` holds the given locations (and no other row any).
inline void SetRow(Zodiv::PRendering::PShaderPassParameterLocationTypesConstantBuffer& table, uint32_t row,
                   const std::vector<Zodiv::PRendering::PShaderParameterCaptureBufferLocationTypeConstantBuffer>& rows) {
    ASSERT_EQ(table.m_parameterLocations.resize(uint32_t(rows.size())), Zodiv::PE_NOERR);
    for (uint32_t i = 0; i < rows.size(); ++i) table.m_parameterLocations[i] = rows[i];
    table.m_parameterStart[row] = 0;
    table.m_parameterCount[row] = uint16_t(rows.size());
}

// The inputs vsStreams reads: POSITION (two floats) in input slot 0 and, when
// asked for, COLOR (four bytes) in slot 1.
inline void DescribeStreams(Zodiv::PRendering::PStreamInputLayoutD3D11& layout, bool withColour) {
    ASSERT_EQ(layout.m_streams.resize(withColour ? 2 : 1), Zodiv::PE_NOERR);
    ASSERT_EQ(layout.m_streams[0].m_semantic.assign("POSITION"), Zodiv::PE_NOERR);
    layout.m_streams[0].m_renderType = &Zodiv::PGeometry::g_renderDataTypeVertex;
    layout.m_streams[0].m_d3dFormat = d3d::DXGI_FORMAT_R32G32_FLOAT;
    if (!withColour) return;
    ASSERT_EQ(layout.m_streams[1].m_semantic.assign("COLOR"), Zodiv::PE_NOERR);
    layout.m_streams[1].m_renderType = &Zodiv::PGeometry::g_renderDataTypeColor;
    layout.m_streams[1].m_d3dFormat = d3d::DXGI_FORMAT_R8G8B8A8_UNORM;
    layout.m_streams[1].m_inputSlot = 1;
}

// A corner of a shape drawn from vertex streams: clip-space position, then
// its colour as RGBA bytes; 12 bytes.
struct StreamCorner {
    float x, y;
    uint32_t colour;
};

// Two clockwise triangles over the whole target: the top-left one in
// `first`, the bottom-right one in `second`.
inline std::vector<StreamCorner> WholeTarget(uint32_t first, uint32_t second) {
    return {{-1, 1, first}, {1, 1, first}, {-1, -1, first}, {1, 1, second}, {1, -1, second}, {-1, -1, second}};
}

// A block on a buffer of its own holding the corners, with its streams
// (position at 0, colour at 8).
inline void FillStreamBlock(Zodiv::PGeometry::PDataBlock& block, const std::vector<StreamCorner>& corners) {
    ASSERT_EQ(block.initialize(sizeof(StreamCorner), uint32_t(corners.size()), 2), Zodiv::PE_NOERR);
    block.m_streams[0].m_offset = 0;
    block.m_streams[1].m_offset = 8;
    block.updateDataSize();
    if (!block.isBound()) {
        ASSERT_EQ(block.bind(), Zodiv::PE_NOERR);
    }
    Zodiv::PGeometry::PDataBlockMapping mapping;
    ASSERT_EQ(block.beginWrite(&mapping), Zodiv::PE_NOERR);
    std::memcpy(mapping.m_pointer, corners.data(), block.m_dataSize);
    ASSERT_EQ(block.endWrite(&mapping), Zodiv::PE_NOERR);
}

// The stream record the renderer writes at `offset` of row 3.
inline void PutStreamRecord(uint8_t* row, uint32_t offset, Zodiv::PGeometry::PDataBlock* block,
                            Zodiv::PGeometry::PVertexStream* stream, uint32_t slot) {
    Zodiv::PRendering::PShaderParameterCaptureBufferStream record;
    record.m_dataBlock = block;
    record.m_vertexStream = stream;
    record.m_bufferIndex = slot;
    record.m_padding = 0;
    std::memcpy(row + offset, &record, sizeof(record));
}

class PassRig : public ::testing::Test {
protected:
    static constexpr uint32_t SIZE = 8;

    void SetUp() override {
        StartUp();
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        startDevice();
    }
    void TearDown() override {
        Zodiv::PRendering::ResetShaderPassBinding(&m_binding);
        m_vertex.releaseResources();
        m_fragment.releaseResources();
        m_pass.m_state.releaseStates();
        stopDevice();
        w32::testing::ResetWindows();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }

    void stopDevice() {
        releaseTargets();
        Zodiv::PRendering::PRenderInterface::GetInstance().terminate();
        m_device = nullptr;
        m_context = nullptr;
    }

    void startDevice() {
        w32::WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "PassRig";
        w32::RegisterClassExA(&windowClass);
        m_window.m_window = w32::CreateWindowExA(0, "PassRig", "", w32::WS_POPUP, 0, 0, 32, 32, nullptr, nullptr,
                                                 nullptr, nullptr);
        ASSERT_EQ(Zodiv::PRendering::PRenderInterface::GetInstance().initializeFromWindow(&m_window), Zodiv::PE_NOERR);
        m_device = Zodiv::PRendering::PRenderInterface::GetInstance().getDevice();
        m_context = Zodiv::PRendering::PRenderInterface::GetInstance().getContext();
        makeTargets();
        SetCode(m_vertex, g_quadVS, g_quadVSSize, Zodiv::PRendering::ShaderProfileCode("vs50"));
        m_vertex.m_constantBufferSize = 32;
        m_vertex.m_globalConstantBufferIndex = 0;
        m_pass.m_vertexProgram = &m_vertex;
        m_pass.m_fragmentProgram = &m_fragment;
        m_binding.m_renderInterface = &Zodiv::PRendering::PRenderInterface::GetInstance();
        m_capture.m_pass = &m_pass;
    }

    // The pass's pixel program: compiled code, its own constant buffer's size and slot.
    void useFragment(const uint8_t* code, uint32_t size, uint32_t profile, uint32_t constantBufferSize,
                     uint32_t constantBufferIndex) {
        SetCode(m_fragment, code, size, profile);
        m_fragment.m_constantBufferSize = constantBufferSize;
        m_fragment.m_globalConstantBufferIndex = constantBufferIndex;
    }

    // Binds m_pass (creating its programs) unless it is bound, places the quad
    // over the rectangle (clip space) through the vertex program's own
    // constants and draws it with the pass's states.
    void drawQuad(float left, float top, float right, float bottom, float depth = 0.5f, bool reverse = false) {
        placeQuad(left, top, right, bottom, depth, reverse);
        Zodiv::PRendering::BindShaderProgramResources(&m_binding);
        ASSERT_EQ(m_pass.applyRenderStates(&Zodiv::PRendering::PRenderInterface::GetInstance()), Zodiv::PE_NOERR);
        m_context->Draw(6, 0);
    }
    void placeQuad(float left, float top, float right, float bottom, float depth = 0.5f, bool reverse = false) {
        if (m_binding.m_pass != &m_pass) {
            ASSERT_EQ(Zodiv::PRendering::BindShaderPass(&m_binding, &m_pass), Zodiv::PE_NOERR);
        }
        const float placement[8] = {left, top, right, bottom, depth, reverse ? 1.0f : 0.0f, 0, 0};
        ASSERT_EQ(m_vertex.m_constantBufferData.getCount(), sizeof(placement));
        std::memcpy(m_vertex.m_constantBufferData.getData(), placement, sizeof(placement));
    }
    // The pixel program's colour (psSolid).
    void setColour(float red, float green, float blue, float alpha) {
        const float colour[4] = {red, green, blue, alpha};
        ASSERT_EQ(m_fragment.m_constantBufferData.getCount(), sizeof(colour));
        std::memcpy(m_fragment.m_constantBufferData.getData(), colour, sizeof(colour));
    }

    // The targets are the render interface's own choice, bound through it,
    // so that what it sends later (pixel-stage views) keeps them.
    void makeTargets() {
        // Only the mark the targets made over them set.
        m_colourTexture.m_textureFlags = Zodiv::PRendering::PTEXTURE_HAS_RENDER_TARGET;
        ASSERT_EQ(m_colourTexture.setDimensions(SIZE, SIZE, Zodiv::PRendering::PTextureFormat::Find("RGBA8"), 0),
                  Zodiv::PE_NOERR);
        m_depthTexture.m_textureFlags = Zodiv::PRendering::PTEXTURE_HAS_RENDER_TARGET;
        ASSERT_EQ(m_depthTexture.setDimensions(SIZE, SIZE, Zodiv::PRendering::PTextureFormat::Find("DEPTH24S8"), 0),
                  Zodiv::PE_NOERR);
        Zodiv::PRendering::PRenderInterface& renderInterface = Zodiv::PRendering::PRenderInterface::GetInstance();
        const Zodiv::PRendering::PRenderTargetBinding colour(&m_colourTarget, 0), depth(&m_depthTarget, 0);
        ASSERT_EQ(renderInterface.setColourRenderTarget(&colour, 0), Zodiv::PE_NOERR);
        ASSERT_EQ(renderInterface.setDepthRenderTarget(&depth), Zodiv::PE_NOERR);
        ASSERT_TRUE(renderInterface.bindRenderTargets(0));
        m_target = m_colourTexture.m_buffers[0].m_texture;
        m_targetView = m_colourTarget.m_renderTargetView;
        m_depthView = m_depthTarget.m_depthStencilView;
        ASSERT_TRUE(m_target && m_targetView && m_depthView);
        m_context->IASetPrimitiveTopology(d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    }
    void releaseTargets() {
        Zodiv::PRendering::PRenderInterface& renderInterface = Zodiv::PRendering::PRenderInterface::GetInstance();
        renderInterface.setColourRenderTarget(nullptr, 0);
        renderInterface.setDepthRenderTarget(nullptr);
        if (m_context) m_context->OMSetRenderTargets(0, nullptr, nullptr);
        m_colourTarget.releaseResources();
        m_depthTarget.releaseResources();
        m_colourTexture.releaseResources();
        m_depthTexture.releaseResources();
        m_target = nullptr;
        m_targetView = nullptr;
        m_depthView = nullptr;
    }

    void clear(float red, float green, float blue, float alpha, float depth = 1.0f) {
        const float colour[4] = {red, green, blue, alpha};
        m_context->ClearRenderTargetView(m_targetView, colour);
        m_context->ClearDepthStencilView(m_depthView, d3d::D3D11_CLEAR_DEPTH | d3d::D3D11_CLEAR_STENCIL, depth, 0);
    }

    // The target's pixels, 0xAABBGGRR each, row by row from the top.
    std::vector<uint32_t> pixels() {
        d3d::D3D11_TEXTURE2D_DESC desc;
        m_target->GetDesc(&desc);
        desc.Usage = d3d::D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = d3d::D3D11_CPU_ACCESS_READ;
        d3d::ID3D11Texture2D* staging = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&desc, nullptr, &staging), d3d::S_OK);
        m_context->CopyResource(staging, m_target);
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        std::vector<uint32_t> result(SIZE * SIZE);
        EXPECT_EQ(m_context->Map(staging, 0, d3d::D3D11_MAP_READ, 0, &mapped), d3d::S_OK);
        for (uint32_t y = 0; y < SIZE; ++y) {
            std::memcpy(&result[y * SIZE], static_cast<uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch, SIZE * 4);
        }
        m_context->Unmap(staging, 0);
        staging->Release();
        return result;
    }
    uint32_t pixel(uint32_t x, uint32_t y) { return pixels()[y * SIZE + x]; }

    Zodiv::PRendering::PShaderVertexProgram m_vertex;
    Zodiv::PRendering::PShaderFragmentProgram m_fragment;
    Zodiv::PRendering::PShaderPass m_pass;
    Zodiv::PRendering::PShaderPassBinding m_binding;
    Zodiv::PRendering::PShaderParameterCapture m_capture;
    Zodiv::PRendering::PRenderWindowDescription m_window;
    d3d::ID3D11Device* m_device = nullptr;
    d3d::ID3D11DeviceContext* m_context = nullptr;
    Zodiv::PRendering::PTexture2D m_colourTexture;
    Zodiv::PRendering::PTexture2D m_depthTexture;
    Zodiv::PRendering::PRenderTarget m_colourTarget{&m_colourTexture};
    Zodiv::PRendering::PRenderTarget m_depthTarget{&m_depthTexture};
    d3d::ID3D11Texture2D* m_target = nullptr;  // views of the targets above
    d3d::ID3D11RenderTargetView* m_targetView = nullptr;
    d3d::ID3D11DepthStencilView* m_depthView = nullptr;
};

// Channel c (0 red ... 3 alpha) of a pixel.
inline int Channel(uint32_t pixel, int c) { return int((pixel >> (8 * c)) & 0xFF); }

}  // namespace backendtest
