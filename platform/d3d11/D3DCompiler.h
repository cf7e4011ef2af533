#pragma once
// The shader compiler: HLSL text (Shader Model 4.0 to 5.0 style) to the
// bytecode the device takes, which on this platform is SPIR-V. Errors come
// back as text in the error blob.
#include "d3d11/D3D11Types.h"

namespace platform::d3d11 {

// A block of bytes returned by the compiler.
class ID3DBlob : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};

// A preprocessor definition; a list ends with a null name.
struct D3D_SHADER_MACRO {
    const char* Name;
    const char* Definition;
};

// #include is not offered: sources are self-contained.
class ID3DInclude;

constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
constexpr UINT D3DCOMPILE_SKIP_VALIDATION = 1u << 1;
constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
constexpr UINT D3DCOMPILE_PACK_MATRIX_ROW_MAJOR = 1u << 3;
constexpr UINT D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR = 1u << 4;
constexpr UINT D3DCOMPILE_PARTIAL_PRECISION = 1u << 5;
constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 1u << 11;
constexpr UINT D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY = 1u << 12;
constexpr UINT D3DCOMPILE_IEEE_STRICTNESS = 1u << 13;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL0 = 1u << 14;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;
constexpr UINT D3DCOMPILE_WARNINGS_ARE_ERRORS = 1u << 18;

// Compiles the entry point for the target profile ("vs_4_0", "ps_5_0",
// "gs_4_0", "cs_5_0", ...). E_FAIL with the messages in *errors when the
// source does not compile, E_INVALIDARG for a missing source, entry point or
// an unknown profile.
HRESULT D3DCompile(const void* source, SIZE_T sourceSize, const char* sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, const char* entryPoint, const char* target, UINT flags1, UINT flags2,
                   ID3DBlob** code, ID3DBlob** errors);

}  // namespace platform::d3d11
