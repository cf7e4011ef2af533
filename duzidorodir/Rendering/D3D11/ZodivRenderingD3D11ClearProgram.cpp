// The render interface's own programs: debug drawing, and the clear drawn
// inside a viewport smaller than its targets. Both are compiled from their
// HLSL at build time and made on the device by createDevice.
#include <cstring>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "ZodivRenderingD3D11Programs.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// A compiled shader as a pointer and a length in bytes. It only points at the embedded code and
// does not own it.
struct PEmbeddedProgram {
    const uint8_t* m_code;
    uint32_t m_size;
};

// Entry i is the program for i + 1 colour outputs; drawClear relies on this order when it indexes
// by the number of bound colour targets.
const PEmbeddedProgram kClearPixelPrograms[8] = {
    {PPrograms::g_clear1PS, PPrograms::g_clear1PSSize}, {PPrograms::g_clear2PS, PPrograms::g_clear2PSSize},
    {PPrograms::g_clear3PS, PPrograms::g_clear3PSSize}, {PPrograms::g_clear4PS, PPrograms::g_clear4PSSize},
    {PPrograms::g_clear5PS, PPrograms::g_clear5PSSize}, {PPrograms::g_clear6PS, PPrograms::g_clear6PSSize},
    {PPrograms::g_clear7PS, PPrograms::g_clear7PSSize}, {PPrograms::g_clear8PS, PPrograms::g_clear8PSSize},
};

// The position here becomes the index in m_debugDraw.m_pixelPrograms.
const PEmbeddedProgram kDebugPixelPrograms[3] = {
    {PPrograms::g_debugColourPS, PPrograms::g_debugColourPSSize},
    {PPrograms::g_debugVertexColourPS, PPrograms::g_debugVertexColourPSSize},
    {PPrograms::g_debugTintPS, PPrograms::g_debugTintPSSize},
};

// A constant buffer of the render interface's own; 5 when refused.
PResult CreateConstantBuffer(ID3D11Device* device, uint32_t size, bool dynamic, const char* name, ID3D11Buffer** out) {
    // D3D11 needs size to be a multiple of 16. A dynamic buffer is one the CPU rewrites through
    // Map; otherwise it is default usage without CPU access.
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = size;
    desc.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    if (device->CreateBuffer(&desc, nullptr, out) != S_OK || *out == nullptr) return PE_INVALID;
    SetDebugName(*out, name);
    return PE_NOERR;
}

// Variant i writes colour with bit 0 and depth with bit 1; the depth test
// always passes and the stencil is off.
void SetClearState(PShaderPassStateD3D11& state, uint32_t variant) {
    // 0x0F enables all four colour channels. Variant 3 therefore writes colour and depth, while
    // variant 4 writes neither.
    state.m_blendDesc.RenderTarget[0].RenderTargetWriteMask = (variant & 1) ? 0x0F : 0;
    // Depth testing stays on even for variants that leave depth alone, because D3D11 writes no
    // depth at all when the test is disabled. The write mask alone decides whether depth changes.
    state.m_depthDesc.DepthEnable = 1;
    state.m_depthDesc.DepthFunc = D3D11_COMPARISON_ALWAYS;
    state.m_depthDesc.DepthWriteMask = (variant & 2) ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    state.m_depthDesc.StencilEnable = 0;
    state.m_depthDesc.StencilReadMask = 0xFF;
    state.m_depthDesc.StencilWriteMask = 0xFF;
    const D3D11_DEPTH_STENCILOP_DESC keep = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_COMPARISON_ALWAYS};
    state.m_depthDesc.FrontFace = keep;
    state.m_depthDesc.BackFace = keep;
}

}  // namespace

// Stops at the first failure and leaves what was already made in m_debugDraw, where
// releaseDebugDrawResources can free it.
PResult PRenderInterface::createDebugDrawResources() {
    D3D11_BUFFER_DESC vertices = {};
    vertices.ByteWidth = 0x30000;
    vertices.Usage = D3D11_USAGE_DYNAMIC;
    vertices.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    vertices.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    for (ID3D11Buffer*& buffer : m_debugDraw.m_vertexBuffers) {
        if (m_device->CreateBuffer(&vertices, nullptr, &buffer) != S_OK) return PE_UNKNOWN_ERROR;
    }
    m_debugDraw.m_nextBuffer = 0;
    if (m_device->CreateVertexShader(PPrograms::g_debugDrawVS, PPrograms::g_debugDrawVSSize, nullptr,
                                     &m_debugDraw.m_vertexProgram) != S_OK ||
        m_debugDraw.m_vertexProgram == nullptr) {
        return PE_UNKNOWN_ERROR;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        if (m_device->CreatePixelShader(kDebugPixelPrograms[i].m_code, kDebugPixelPrograms[i].m_size, nullptr,
                                        &m_debugDraw.m_pixelPrograms[i]) != S_OK ||
            m_debugDraw.m_pixelPrograms[i] == nullptr) {
            return PE_UNKNOWN_ERROR;
        }
    }
    // Each element in its own slot at offset 0.
    const D3D11_INPUT_ELEMENT_DESC elements[3] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32B32_FLOAT, 2, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // The compiled vertex program is passed in because D3D11 checks the elements against its input
    // signature; changing either one means changing the other.
    if (m_device->CreateInputLayout(elements, 3, PPrograms::g_debugDrawVS, PPrograms::g_debugDrawVSSize,
                                    &m_debugDraw.m_inputLayout) != S_OK) {
        return PE_UNKNOWN_ERROR;
    }
    // 80 bytes are five 16-byte registers. A refusal here comes back as PE_INVALID, unlike the
    // PE_UNKNOWN_ERROR of the steps above.
    return CreateConstantBuffer(m_device, 80, false, "DebugDrawConstantBuffer", &m_debugDraw.m_constantBuffer);
}

PResult PRenderInterface::createClearProgram() {
    PClearProgram& clear = m_clearProgram;
    if (m_device->CreateVertexShader(PPrograms::g_clearVS, PPrograms::g_clearVSSize, nullptr, &clear.m_vertexProgram) !=
        S_OK) {
        return PE_UNKNOWN_ERROR;
    }
    bool refused = false;  // every pixel program is tried
    for (uint32_t i = 0; i < 8; ++i) {
        if (m_device->CreatePixelShader(kClearPixelPrograms[i].m_code, kClearPixelPrograms[i].m_size, nullptr,
                                        &clear.m_pixelPrograms[i]) != S_OK ||
            clear.m_pixelPrograms[i] == nullptr) {
            refused = true;
        }
    }
    if (refused) return PE_UNKNOWN_ERROR;
    // The layout has no elements: the clear triangle reads nothing from vertex buffers.
    if (m_device->CreateInputLayout(nullptr, 0, PPrograms::g_clearVS, PPrograms::g_clearVSSize, &clear.m_inputLayout) !=
        S_OK) {
        return PE_UNKNOWN_ERROR;
    }
    // 32 bytes hold the eight floats drawClear writes, and the buffer is dynamic because drawClear
    // maps it with discard.
    if (PResult result = CreateConstantBuffer(m_device, 32, true, "DrawClearConstantBuffer", &clear.m_constantBuffer);
        result != PE_NOERR) {
        return result;
    }
    resetBlendPresets();
    for (uint32_t i = 0; i < 8; ++i) {
        // The descriptions must be set before createResources, which makes the device states from
        // them. The loop index doubles as the variant, so m_passStates[i] is the state drawClear
        // finds for flags i.
        SetClearState(clear.m_passStates[i], i);
        if (PResult result = clear.m_passStates[i].createResources(); result != PE_NOERR) return result;
        if (PResult result = createBlendPresets(); result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// Frees what createDebugDrawResources made, plus the states of the debug pass.
void PRenderInterface::releaseDebugDrawResources() {
    m_debugDraw.m_passState.releaseStates();
    for (ID3D11Buffer*& buffer : m_debugDraw.m_vertexBuffers) ReleaseAndClear(buffer);
    ReleaseAndClear(m_debugDraw.m_inputLayout);
    ReleaseAndClear(m_debugDraw.m_vertexProgram);
    for (ID3D11PixelShader*& program : m_debugDraw.m_pixelPrograms) ReleaseAndClear(program);
    ReleaseAndClear(m_debugDraw.m_constantBuffer);
}

// Undoes createClearProgram, including the blend presets made in its loop.
void PRenderInterface::releaseClearProgram() {
    for (PShaderPassStateD3D11& state : m_clearProgram.m_passStates) state.releaseStates();
    releaseBlendPresets();
    ReleaseAndClear(m_clearProgram.m_inputLayout);
    ReleaseAndClear(m_clearProgram.m_vertexProgram);
    for (ID3D11PixelShader*& program : m_clearProgram.m_pixelPrograms) ReleaseAndClear(program);
    ReleaseAndClear(m_clearProgram.m_constantBuffer);
}

// One triangle over the current viewport at the clear depth.
void PRenderInterface::drawClear(uint32_t flags) {
    PClearProgram& clear = m_clearProgram;
    // Without the clear program there is nothing to draw with, and the call quietly does nothing.
    if (clear.m_vertexProgram == nullptr) return;
    // A clear of stencil alone skips this: its state writes neither colour nor depth, so old
    // constants do no harm.
    if (flags & (PCLEAR_COLOUR | PCLEAR_DEPTH)) {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        if (m_context->Map(clear.m_constantBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) == S_OK && mapped.pData) {
            // The colour fills the first 16-byte register, and the depth is repeated across all
            // four components of the second.
            const float values[8] = {m_clearColour[0], m_clearColour[1], m_clearColour[2], m_clearColour[3],
                                     m_clearDepth,     m_clearDepth,     m_clearDepth,     m_clearDepth};
            std::memcpy(mapped.pData, values, sizeof(values));
            m_context->Unmap(clear.m_constantBuffer, 0);
        }
    }
    // Indexing by flags works only while the colour and depth flags are bits 0 and 1, the bits
    // SetClearState tests for the variant.
    PShaderPassStateD3D11& state = clear.m_passStates[flags & 7];
    if (flags & PCLEAR_STENCIL) {
        // The stencil is written with the clear value wherever the triangle lands.
        D3D11_DEPTH_STENCIL_DESC& depth = state.m_depthDesc;
        depth.StencilEnable = 1;
        depth.StencilReadMask = depth.StencilWriteMask = 0xFF;
        // Replacing on stencil fail, depth fail and pass alike writes the reference value whatever
        // the tests say.
        const D3D11_DEPTH_STENCILOP_DESC replace = {D3D11_STENCIL_OP_REPLACE, D3D11_STENCIL_OP_REPLACE,
                                                    D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS};
        depth.FrontFace = depth.BackFace = replace;
        // Stencil values have 8 bits, so only the low byte of the clear value is kept: 0x1FF
        // becomes 0xFF.
        state.m_stencilRef = static_cast<uint8_t>(m_clearStencil);
        // D3D11 state objects cannot be changed once made, so an edited description takes effect
        // only after the old states are released and new ones created. This happens on each
        // stencil clear, as the reference value may differ.
        state.releaseStates();
        state.createResources();  // a refusal leaves the state unbound, unreported
    } else if (state.m_depthDesc.StencilEnable != 0) {
        // An earlier stencil clear changed this variant; without the stencil
        // flag the stencil is left as it is.
        SetClearState(state, flags & 7);
        // SetClearState does not touch the reference value, so it is reset separately.
        state.m_stencilRef = 0;
        state.releaseStates();
        state.createResources();
    }
    state.bindStates(this);
    // Stages 2 and 3 are emptied so that a program left there by an earlier draw does not run on
    // the clear triangle.
    SetShaderThroughCache(this, 2, nullptr);
    SetShaderThroughCache(this, 3, nullptr);
    m_context->IASetInputLayout(clear.m_inputLayout);
    SetShaderThroughCache(this, 0, clear.m_vertexProgram);
    // Picks the program whose output count matches the bound targets: 4 targets give index 3. With
    // none bound, index 0 avoids wrapping below zero. The count must not exceed 8.
    const uint32_t outputs = m_boundColourCount == 0 ? 0 : m_boundColourCount - 1;
    // Without colour no pixel program is needed: the triangle's own depth still reaches the depth
    // buffer, and the stencil is still written.
    SetShaderThroughCache(this, 1, (flags & PCLEAR_COLOUR) ? clear.m_pixelPrograms[outputs] : nullptr);
    // The same buffer goes to slot 0 of the vertex and the pixel stage, as one buffer carries both
    // depth and colour.
    SetConstantBufferThroughCache(this, 0, 0, clear.m_constantBuffer);
    SetConstantBufferThroughCache(this, 1, 0, clear.m_constantBuffer);
    m_context->IASetVertexBuffers(0, 0, nullptr, nullptr, nullptr);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Three vertices with no vertex data: the vertex program has only system values, such as the
    // vertex index, to place the corners.
    m_context->Draw(3, 0);
}

}  // namespace Zodiv::PRendering
