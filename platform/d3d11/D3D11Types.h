/*
 * Gives the Direct3D 11 layer the constants, enumerations and plain structures that callers fill
 * in and device methods read. Limits and flag bits come first, then the enumerations, then the
 * descriptions built from them. In the view descriptions a ViewDimension value tells which member
 * of the union that follows holds the data, so the two must be set and read together. The slot
 * limits also shape the shader code, which checks registers against them and spaces its GL
 * bindings to fit. Values and field order are a binary contract: nothing here can be renumbered or
 * reordered.
 */
#pragma once
// Direct3D 11's enumerations, flags and description structures, with the
// platform's values and layouts. The rasterizer, blend, depth-stencil and
// sampler descriptions are stored raw in data files, so their layouts are
// checked byte for byte.
#include <cstddef>
#include <cstdint>

#include "d3d11/D3D11Dxgi.h"
#include "win32/Win32WindowTypes.h"

namespace platform::d3d11 {

using win32::BOOL;
using win32::LONG;
using SIZE_T = size_t;
using HWND = win32::HWND__*;

// The number an application built against Direct3D 11 passes when it creates a device.
constexpr UINT D3D11_SDK_VERSION = 7;

// The uniform bases in the shader code, 0, 14 and 28, are spaced by this count and must change
// with it.
constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
// Texture slots 0 to 127 fit the byte in which a shader binding stores them, clear of the 0xFF
// that marks a missing sampler.
constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
// Counted in registers of 16 bytes, so the largest constant buffer has 65536 bytes.
constexpr UINT D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT = 4096;
constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
// Slot sets are kept as bits of a uint32_t, which this limit exactly fills.
constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;
constexpr UINT D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT = 32;
// Image bindings are the stage's base plus a slot below this, so bases in use together must lie at
// least 8 apart.
constexpr UINT D3D11_PS_CS_UAV_REGISTER_COUNT = 8;
// Matches the length of the RenderTarget array in D3D11_BLEND_DESC.
constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
constexpr UINT D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;
// Passed in place of a count to leave the bound targets alone. It has to be tested before the
// value is used as a number.
constexpr UINT D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL = 0xFFFFFFFFu;
constexpr UINT D3D11_KEEP_UNORDERED_ACCESS_VIEWS = 0xFFFFFFFFu;
// A marker, not an offset: CreateInputLayout replaces it with the end of the previous element in
// the same slot.
constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;
// All 32 bits set, so no sample is masked out.
constexpr UINT D3D11_DEFAULT_SAMPLE_MASK = 0xFFFFFFFFu;
constexpr float D3D11_FLOAT32_MAX = 3.402823466e+38f;
constexpr UINT D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION = 16384;
constexpr UINT D3D11_REQ_TEXTURE3D_U_V_OR_W_DIMENSION = 2048;
constexpr UINT D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION = 2048;
// A full chain halves 16384, which is 2 to the power 14, down to 1: 14 halvings plus the first
// level make 15.
constexpr UINT D3D11_REQ_MIP_LEVELS = 15;

enum D3D_DRIVER_TYPE : int32_t {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

// The major version is in the top hex digit and the minor in the next, so 0xA100 is 10.1. Levels
// can be compared with less-than and greater-than.
enum D3D_FEATURE_LEVEL : int32_t {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
};

constexpr UINT D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
constexpr UINT D3D11_CREATE_DEVICE_DEBUG = 0x2;

enum D3D11_USAGE : int32_t {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Single bits that combine: a vertex buffer that shaders also read has 0x1 | 0x8 = 0x9.
constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr UINT D3D11_BIND_STREAM_OUTPUT = 0x10;
constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
constexpr UINT D3D11_BIND_UNORDERED_ACCESS = 0x80;

// Separate bits; a resource the CPU both reads and writes has 0x30000.
constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;

constexpr UINT D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1;
constexpr UINT D3D11_RESOURCE_MISC_SHARED = 0x2;
constexpr UINT D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;
// The step from 0x4 to 0x10 is part of the platform's numbering and must not be closed.
constexpr UINT D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10;
constexpr UINT D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20;
constexpr UINT D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40;
constexpr UINT D3D11_RESOURCE_MISC_RESOURCE_CLAMP = 0x80;

enum D3D11_RESOURCE_DIMENSION : int32_t {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// Consecutive values, not flags, although 3 happens to equal 1 | 2. WRITE_NO_OVERWRITE is 5, which
// has the READ bit set without reading, so compare for equality.
enum D3D11_MAP : int32_t {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

constexpr UINT D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000;

// Bits that combine: 0x3 clears depth and stencil in one call.
constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
constexpr UINT D3D11_CLEAR_STENCIL = 0x2;

// Each adjacency form is its plain form plus 8: line list 2 and 10, line strip 3 and 11, triangle
// list 4 and 12, triangle strip 5 and 13.
enum D3D11_PRIMITIVE_TOPOLOGY : int32_t {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ = 10,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ = 11,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ = 12,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ = 13,
};

enum D3D11_INPUT_CLASSIFICATION : int32_t {
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

// Starts at 2, so a zero-filled rasterizer description holds no valid fill mode and needs its
// defaults set explicitly.
enum D3D11_FILL_MODE : int32_t {
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};

// Has no zero value either; no culling is 1.
enum D3D11_CULL_MODE : int32_t {
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};

// The value minus one is a set of bits: 1 passes less, 2 equal, 4 greater. LESS_EQUAL is 4, and 4
// - 1 = 3 = 1 | 2; ALWAYS is 8, giving 7.
enum D3D11_COMPARISON_FUNC : int32_t {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

enum D3D11_DEPTH_WRITE_MASK : int32_t {
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The _SAT forms clamp at the ends of the range, while plain INCR and DECR wrap around.
enum D3D11_STENCIL_OP : int32_t {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

// Numbers 12 and 13 are absent, so a table indexed by these values needs 20 entries and must allow
// for the holes. The SRC1 factors read the pixel shader's second colour output.
enum D3D11_BLEND : int32_t {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

enum D3D11_BLEND_OP : int32_t {
    D3D11_BLEND_OP_ADD = 1,
    // SUBTRACT takes the destination from the source, and REV_SUBTRACT the source from the
    // destination.
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

// One byte wide, like the RenderTargetWriteMask field that holds these bits; ALL is 1 | 2 | 4 | 8
// = 15.
enum D3D11_COLOR_WRITE_ENABLE : uint8_t {
    D3D11_COLOR_WRITE_ENABLE_RED = 1,
    D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
    D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
    D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
    D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// Bits: 0x1 linear mip, 0x4 linear magnification, 0x10 linear
// minification, 0x40 anisotropic, 0x80 comparison.
enum D3D11_FILTER : int32_t {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
    D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    // 0x40 with all three linear bits: 0x40 | 0x10 | 0x4 | 0x1 = 0x55. Testing the linear bits
    // alone therefore also matches anisotropic filters.
    D3D11_FILTER_ANISOTROPIC = 0x55,
    // From here on each value is the matching plain filter plus 0x80, so masking that bit off
    // gives the filtering part.
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR = 0x81,
    D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x84,
    D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR = 0x85,
    D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT = 0x90,
    D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x91,
    D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
    // The comparison bit on top of the anisotropic filter: 0x80 | 0x55 = 0xD5.
    D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xD5,
};

// Counts from 1, so a zeroed sampler description has no valid address mode.
enum D3D11_TEXTURE_ADDRESS_MODE : int32_t {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// Selects the union member in D3D11_SHADER_RESOURCE_VIEW_DESC. BUFFER and BUFFEREX are separate
// choices with different structures.
enum D3D11_SRV_DIMENSION : int32_t {
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D11_SRV_DIMENSION_BUFFEREX = 11,
};

// Follows the numbering of the shader-resource views. The multisampled values 6 and 7 are left
// out, which is why 3D textures stay at 8.
enum D3D11_UAV_DIMENSION : int32_t {
    D3D11_UAV_DIMENSION_UNKNOWN = 0,
    D3D11_UAV_DIMENSION_BUFFER = 1,
    D3D11_UAV_DIMENSION_TEXTURE1D = 2,
    D3D11_UAV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_UAV_DIMENSION_TEXTURE2D = 4,
    D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_UAV_DIMENSION_TEXTURE3D = 8,
};

enum D3D11_RTV_DIMENSION : int32_t {
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

// There is no buffer entry, so the numbers run one lower than in the other view enumerations: a 2D
// texture is 3 here and 4 there. Never cast between them.
enum D3D11_DSV_DIMENSION : int32_t {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

constexpr UINT D3D11_BUFFEREX_SRV_FLAG_RAW = 0x1;
constexpr UINT D3D11_BUFFER_UAV_FLAG_RAW = 0x1;
constexpr UINT D3D11_BUFFER_UAV_FLAG_APPEND = 0x2;
constexpr UINT D3D11_BUFFER_UAV_FLAG_COUNTER = 0x4;
constexpr UINT D3D11_DSV_READ_ONLY_DEPTH = 0x1;
constexpr UINT D3D11_DSV_READ_ONLY_STENCIL = 0x2;

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

// StructureByteStride matters for buffers created with D3D11_RESOURCE_MISC_BUFFER_STRUCTURED.
struct D3D11_BUFFER_DESC {
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Unlike the 2D description it has no array size or sample count; Depth takes their place and,
// unlike an array size, halves with each mip level.
struct D3D11_TEXTURE3D_DESC {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    DXGI_FORMAT Format;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// The structure just points at the caller's memory and does not own it.
struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

// The pitches are in bytes and may be larger than the pixels of a row need, so step from row to
// row by RowPitch, not by width.
struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

// The right, bottom and back edges are exclusive: left 4 and right 12 cover 8 texels, and equal
// edges make an empty box.
struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

using D3D11_RECT = win32::RECT;

// Measured from the top left corner, whereas GL by default places its viewport from the lower
// left.
struct D3D11_VIEWPORT {
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};

// CreateInputLayout makes its own upper-case copy of SemanticName, so the caller's string has to
// live just for the call.
struct D3D11_INPUT_ELEMENT_DESC {
    const char* SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // CreateInputLayout reads this for per-instance elements and stores 0 for the others.
    UINT InstanceDataStepRate;
};

// DepthBias is an integer while the two bias fields after it are floats; a raw copy into the wrong
// type would go unnoticed by the size check.
struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    int32_t DepthBias;
    float DepthBiasClamp;
    float SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};
// Ten fields of 4 bytes make 40, and the last one at 36 shows that no padding crept in.
static_assert(sizeof(D3D11_RASTERIZER_DESC) == 40 && alignof(D3D11_RASTERIZER_DESC) == 4);
static_assert(offsetof(D3D11_RASTERIZER_DESC, AntialiasedLineEnable) == 36);

// Seven 4-byte fields put the one-byte mask at 28. Three padding bytes bring the size to 32, and a
// byte-wise comparison or hash would include them.
struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    uint8_t RenderTargetWriteMask;
};
static_assert(sizeof(D3D11_RENDER_TARGET_BLEND_DESC) == 32);
static_assert(offsetof(D3D11_RENDER_TARGET_BLEND_DESC, RenderTargetWriteMask) == 28);

struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};
// 8 bytes of switches plus eight targets of 32 bytes: 8 + 256 = 264.
static_assert(sizeof(D3D11_BLEND_DESC) == 264 && alignof(D3D11_BLEND_DESC) == 4);
static_assert(offsetof(D3D11_BLEND_DESC, RenderTarget) == 8);

struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};
static_assert(sizeof(D3D11_DEPTH_STENCILOP_DESC) == 16);

// The two mask bytes sit at 16 and 17, and two padding bytes follow so that FrontFace starts at
// 20. Then 20 + 16 = 36 for BackFace and 36 + 16 = 52 in all.
struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    uint8_t StencilReadMask;
    uint8_t StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};
static_assert(sizeof(D3D11_DEPTH_STENCIL_DESC) == 52 && alignof(D3D11_DEPTH_STENCIL_DESC) == 4);
static_assert(offsetof(D3D11_DEPTH_STENCIL_DESC, StencilWriteMask) == 17);
static_assert(offsetof(D3D11_DEPTH_STENCIL_DESC, FrontFace) == 20 && offsetof(D3D11_DEPTH_STENCIL_DESC, BackFace) == 36);

struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    float MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    float BorderColor[4];
    float MinLOD;
    float MaxLOD;
};
static_assert(sizeof(D3D11_SAMPLER_DESC) == 52 && alignof(D3D11_SAMPLER_DESC) == 4);
// Seven 4-byte fields come before the colour, 7 x 4 = 28. Its four floats and the two LOD limits
// then end at 52.
static_assert(offsetof(D3D11_SAMPLER_DESC, BorderColor) == 28);

// View descriptions: a format, a dimension and the part of the resource seen.
struct D3D11_BUFFER_SRV {
    // Two names for the same four bytes: setting one member sets the other, so a description
    // carries one of the two meanings.
    union {
        UINT FirstElement;
        UINT ElementOffset;
    };
    union {
        UINT NumElements;
        UINT ElementWidth;
    };
};
// Adds flags to the plain buffer view, which is where a raw view is asked for.
struct D3D11_BUFFEREX_SRV {
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};
struct D3D11_TEX1D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX1D_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// MipLevels counts from MostDetailedMip, not from the top of the texture: 2 and 3 mean mips 2, 3
// and 4.
struct D3D11_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX2D_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// Multisampled textures have no mip levels to choose from, so the field is a placeholder that
// keeps the structure from being empty.
struct D3D11_TEX2DMS_SRV {
    UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_SRV {
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX3D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEXCUBE_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
// The start is counted in faces and the length in cubes. At six faces a cube, the third cube
// starts at face 12.
struct D3D11_TEXCUBE_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT First2DArrayFace;
    UINT NumCubes;
};

// The union members overlap, so reading one that ViewDimension does not name yields another
// member's fields.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union {
        D3D11_BUFFER_SRV Buffer;
        D3D11_TEX1D_SRV Texture1D;
        D3D11_TEX1D_ARRAY_SRV Texture1DArray;
        D3D11_TEX2D_SRV Texture2D;
        D3D11_TEX2D_ARRAY_SRV Texture2DArray;
        D3D11_TEX2DMS_SRV Texture2DMS;
        D3D11_TEX2DMS_ARRAY_SRV Texture2DMSArray;
        D3D11_TEX3D_SRV Texture3D;
        D3D11_TEXCUBE_SRV TextureCube;
        D3D11_TEXCUBE_ARRAY_SRV TextureCubeArray;
        D3D11_BUFFEREX_SRV BufferEx;
    };
};

struct D3D11_BUFFER_UAV {
    UINT FirstElement;
    UINT NumElements;
    UINT Flags;
};
struct D3D11_TEX1D_UAV {
    UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_UAV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// A view for writing covers a single mip level, hence a slice number where the shader-resource
// views have a range.
struct D3D11_TEX2D_UAV {
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_UAV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// WSize counts depth slices of the chosen mip level, which has fewer of them than the full
// texture.
struct D3D11_TEX3D_UAV {
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
};

struct D3D11_UNORDERED_ACCESS_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_UAV_DIMENSION ViewDimension;
    union {
        D3D11_BUFFER_UAV Buffer;
        D3D11_TEX1D_UAV Texture1D;
        D3D11_TEX1D_ARRAY_UAV Texture1DArray;
        D3D11_TEX2D_UAV Texture2D;
        D3D11_TEX2D_ARRAY_UAV Texture2DArray;
        D3D11_TEX3D_UAV Texture3D;
    };
};

struct D3D11_BUFFER_RTV {
    union {
        UINT FirstElement;
        UINT ElementOffset;
    };
    union {
        UINT NumElements;
        UINT ElementWidth;
    };
};
struct D3D11_TEX1D_RTV {
    UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_RTV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX2D_RTV {
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX2DMS_RTV {
    UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_RTV {
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX3D_RTV {
    UINT MipSlice;
    UINT FirstWSlice;
    UINT WSize;
};

// There is no cube member: the faces of a cube are rendered to as slices of a 2D array.
struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union {
        D3D11_BUFFER_RTV Buffer;
        D3D11_TEX1D_RTV Texture1D;
        D3D11_TEX1D_ARRAY_RTV Texture1DArray;
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX2DMS_RTV Texture2DMS;
        D3D11_TEX2DMS_ARRAY_RTV Texture2DMSArray;
        D3D11_TEX3D_RTV Texture3D;
    };
};

struct D3D11_TEX1D_DSV {
    UINT MipSlice;
};
struct D3D11_TEX1D_ARRAY_DSV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX2D_DSV {
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_DSV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX2DMS_DSV {
    UINT UnusedField_NothingToDefine;
};
struct D3D11_TEX2DMS_ARRAY_DSV {
    UINT FirstArraySlice;
    UINT ArraySize;
};

// Flags sits between ViewDimension and the union, unlike in the other view descriptions, so the
// union starts one field later.
struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;
    union {
        D3D11_TEX1D_DSV Texture1D;
        D3D11_TEX1D_ARRAY_DSV Texture1DArray;
        D3D11_TEX2D_DSV Texture2D;
        D3D11_TEX2D_ARRAY_DSV Texture2DArray;
        D3D11_TEX2DMS_DSV Texture2DMS;
        D3D11_TEX2DMS_ARRAY_DSV Texture2DMSArray;
    };
};

// Subresource index of a mip level of an array slice.
constexpr UINT D3D11CalcSubresource(UINT mipSlice, UINT arraySlice, UINT mipLevels) {
    // Mips of one slice lie together: mip 2 of slice 3 in a texture with 10 levels is 2 + 3 * 10 =
    // 32. Pass the texture's level count, not a view's.
    return mipSlice + arraySlice * mipLevels;
}

// The name given to an object for debugging tools.
constexpr GUID WKPDID_D3DDebugObjectName = {0x429b8c22, 0x9188, 0x4b0c, {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};

}  // namespace platform::d3d11
