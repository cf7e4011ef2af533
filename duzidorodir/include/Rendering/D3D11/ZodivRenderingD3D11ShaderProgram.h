#pragma once
// Shader programs: the compiled code of one stage, the program's own constant
// buffer with its CPU image, and the slot tables that parameter rows fill
// while a pass is bound. Programs load from clusters; their device objects
// are made after the load or at the latest when a pass first binds them.
#include <cstdint>

#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"

namespace platform::d3d11 {
class ID3D11Buffer;
class ID3D11ShaderResourceView;
class ID3D11SamplerState;
class ID3D11UnorderedAccessView;
class ID3D11VertexShader;
class ID3D11PixelShader;
class ID3D11GeometryShader;
class ID3D11ComputeShader;
}  // namespace platform::d3d11

namespace Zodiv::PRendering {

class PRenderInterface;
struct PShaderParameterCapture;

// The platform-neutral half: nothing of its own.
class PShaderProgramBase : public PBase {
    ZODIV_CLASS(PShaderProgramBase);
};

// Profiles as four characters, the first in the most significant byte.
constexpr uint32_t ShaderProfileCode(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

class PShaderProgramD3D11 : public PShaderProgramBase {
    ZODIV_CLASS(PShaderProgramD3D11);

public:
    enum : uint32_t {
        NO_CONSTANT_BUFFER = 0xFFFFFFFFu,  // m_globalConstantBufferIndex: the program binds none of its own
        SHADER_RESOURCE_SLOTS = 128,
        SAMPLER_SLOTS = 16,
        UNORDERED_ACCESS_SLOTS = 8,
        CONSTANT_BUFFER_SLOTS = 8,
        NO_ROW = 4,  // m_slotOwnerRows: no parameter row set the slot
    };

    PShaderProgramD3D11();
    PShaderProgramD3D11(const PShaderProgramD3D11&) = delete;
    PShaderProgramD3D11& operator=(const PShaderProgramD3D11&) = delete;

    // The program's own constant buffer when missing and sized; "Constant
    // buffer creation failed" and 5 when the device refuses it.
    PResult createConstantBuffer();
    // Every sampler slot to the render interface's default sampler.
    void resetSamplers();

    platform::d3d11::ID3D11Buffer* m_constantBuffer = nullptr;
    PArray<uint8_t> m_constantBufferData;  // uploaded whole each time the program is bound
    PArray<uint8_t> m_compiledCode;
    uint32_t m_constantBufferSize = 0;
    uint32_t m_globalConstantBufferIndex = 0;
    platform::d3d11::ID3D11ShaderResourceView* m_shaderResources[SHADER_RESOURCE_SLOTS] = {};
    platform::d3d11::ID3D11SamplerState* m_samplers[SAMPLER_SLOTS] = {};
    platform::d3d11::ID3D11UnorderedAccessView* m_unorderedAccessViews[UNORDERED_ACCESS_SLOTS] = {};
    platform::d3d11::ID3D11Buffer* m_constantBuffers[CONSTANT_BUFFER_SLOTS] = {};
    // The row that set each shader-resource slot, then each sampler slot.
    uint32_t m_slotOwnerRows[SHADER_RESOURCE_SLOTS + SAMPLER_SLOTS];
    uint32_t m_shaderProfile = 0;

    // Whether the device's feature level takes the profile; the stage's
    // warning when it does not. Codes other than the two given always pass.
    bool profileSupported(uint32_t code50, uint32_t code41, const char* stage) const;

protected:
    // The constant buffer and its image.
    void releaseConstantBuffer();
};

class PShaderVertexProgramD3D11 : public PShaderProgramD3D11 {
    ZODIV_CLASS(PShaderVertexProgramD3D11);

public:
    PShaderVertexProgramD3D11() = default;
    ~PShaderVertexProgramD3D11() { releaseResources(); }
    // Also the input layout from the streams; its 9 is returned.
    PResult createResources();
    void releaseResources();
    // The vertex buffers of a draw, one input slot per stream location of the
    // capture's pass (row 3 holds the stream records), then the input layout.
    // False without an input layout, or when a record's data block is not
    // bound: the draw must not be issued. True, binding nothing, without a
    // pass or row 3.
    bool bindVertexStreams(PRenderInterface* renderInterface, const PShaderParameterCapture* capture);

    PStreamInputLayoutD3D11 m_inputLayout;
    platform::d3d11::ID3D11VertexShader* m_shader = nullptr;
};

class PShaderFragmentProgramD3D11 : public PShaderProgramD3D11 {
    ZODIV_CLASS(PShaderFragmentProgramD3D11);

public:
    PShaderFragmentProgramD3D11() = default;
    ~PShaderFragmentProgramD3D11() { releaseResources(); }
    PResult createResources();
    void releaseResources();

    platform::d3d11::ID3D11PixelShader* m_shader = nullptr;
};

class PShaderGeometryProgramD3D11 : public PShaderProgramD3D11 {
    ZODIV_CLASS(PShaderGeometryProgramD3D11);

public:
    PShaderGeometryProgramD3D11() = default;
    ~PShaderGeometryProgramD3D11() { releaseResources(); }
    PResult createResources();
    void releaseResources();

    platform::d3d11::ID3D11GeometryShader* m_shader = nullptr;
};

class PShaderComputeProgramD3D11 : public PShaderProgramD3D11 {
    ZODIV_CLASS(PShaderComputeProgramD3D11);

public:
    PShaderComputeProgramD3D11() = default;
    ~PShaderComputeProgramD3D11() { releaseResources(); }
    PResult createResources();
    void releaseResources();

    platform::d3d11::ID3D11ComputeShader* m_shader = nullptr;
};

// The programs every user names.
class PShaderVertexProgram : public PShaderVertexProgramD3D11 {
    ZODIV_CLASS(PShaderVertexProgram);
};
class PShaderFragmentProgram : public PShaderFragmentProgramD3D11 {
    ZODIV_CLASS(PShaderFragmentProgram);
};
class PShaderGeometryProgram : public PShaderGeometryProgramD3D11 {
    ZODIV_CLASS(PShaderGeometryProgram);
};
class PShaderComputeProgram : public PShaderComputeProgramD3D11 {
    ZODIV_CLASS(PShaderComputeProgram);
};

}  // namespace Zodiv::PRendering
