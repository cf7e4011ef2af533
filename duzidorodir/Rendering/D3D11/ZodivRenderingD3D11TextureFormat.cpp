/*
 * Builds the table that ties named, numbered texture formats to Direct3D 11 DXGI formats. Three
 * macros stamp out the file-level records, one pattern each for colour, block-compressed and depth
 * formats, and the records' constructors run in the order written. Lookups by name or id go
 * through the base class and cast the result back, while two accessors hand out fixed records for
 * the back buffer and the depth buffer.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"

#include "d3d11/D3D11Dxgi.h"

namespace Zodiv::PRendering {

namespace {

using namespace platform::d3d11;

// A colour format uses one DXGI format for everything.
#define ZODIV_COLOUR_FORMAT(variable, name, id, usage, dxgi) \
    PTextureFormat variable(name, id, usage, 0, DXGI_FORMAT_##dxgi, DXGI_FORMAT_##dxgi, DXGI_FORMAT_##dxgi, DXGI_FORMAT_##dxgi)
// Block-compressed formats are sampled, never targets or written.
#define ZODIV_BLOCK_FORMAT(variable, name, id, dxgi) \
    PTextureFormat variable(name, id, 0x38, 0, DXGI_FORMAT_##dxgi, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_##dxgi, DXGI_FORMAT_UNKNOWN)
// The resource is typeless because Direct3D 11 does not accept a depth format for a shader view:
// the same bits need one format as depth target and another for sampling. DEPTH16, for example, is
// stored as R16_TYPELESS, drawn to as D16_UNORM and sampled as R16_UNORM.
#define ZODIV_DEPTH_FORMAT(variable, name, id, resource, target, view)                                             \
    PTextureFormat variable(name, id, 0x78, 0, DXGI_FORMAT_##resource, DXGI_FORMAT_##target, DXGI_FORMAT_##view, \
                            DXGI_FORMAT_##view)

// Constructed, and registered, in this order.
ZODIV_COLOUR_FORMAT(g_L8, "L8", 0, 0x1F8, R8_UNORM);
// Shares R8_UNORM with L8, as other pairs below share theirs, so a DXGI format does not identify a
// record; the id does.
ZODIV_COLOUR_FORMAT(g_A8, "A8", 1, 0x1F8, R8_UNORM);
ZODIV_COLOUR_FORMAT(g_LA8, "LA8", 2, 0x1F8, R8G8_UNORM);
ZODIV_COLOUR_FORMAT(g_RG8, "RG8", 3, 0x1F8, R8G8_UNORM);
// UINT formats reach a shader as whole numbers and cannot be filtered linearly, unlike the UNORM
// ones above.
ZODIV_COLOUR_FORMAT(g_L16, "L16", 4, 0x1F8, R16_UINT);
ZODIV_COLOUR_FORMAT(g_A16, "A16", 5, 0x1F8, R16_UINT);
ZODIV_COLOUR_FORMAT(g_LA16, "LA16", 6, 0x1F8, R16G16_UINT);
ZODIV_COLOUR_FORMAT(g_RG16, "RG16", 7, 0x1F8, R16G16_UINT);
ZODIV_COLOUR_FORMAT(g_RGBA8, "RGBA8", 11, 0x1F8, R8G8B8A8_UNORM);
ZODIV_COLOUR_FORMAT(g_ARGB8, "ARGB8", 12, 0x1F8, B8G8R8A8_UNORM);
ZODIV_COLOUR_FORMAT(g_A2RGB10, "A2RGB10", 13, 0x1F8, R10G10B10A2_UNORM);
ZODIV_COLOUR_FORMAT(g_RGBA16, "RGBA16", 14, 0x1F8, R16G16B16A16_UINT);
ZODIV_BLOCK_FORMAT(g_DXT1, "DXT1", 15, BC1_UNORM);
ZODIV_BLOCK_FORMAT(g_DXT3, "DXT3", 16, BC2_UNORM);
ZODIV_BLOCK_FORMAT(g_DXT5, "DXT5", 17, BC3_UNORM);
ZODIV_BLOCK_FORMAT(g_BC4, "BC4", 18, BC4_UNORM);
ZODIV_BLOCK_FORMAT(g_BC5, "BC5", 19, BC5_UNORM);
ZODIV_COLOUR_FORMAT(g_RGBA16F, "RGBA16F", 28, 0x1F8, R16G16B16A16_FLOAT);
ZODIV_COLOUR_FORMAT(g_RGBA32F, "RGBA32F", 29, 0x1F8, R32G32B32A32_FLOAT);
ZODIV_COLOUR_FORMAT(g_R16F, "R16F", 30, 0x1F8, R16_FLOAT);
ZODIV_COLOUR_FORMAT(g_L16F, "L16F", 31, 0x1F8, R16_FLOAT);
ZODIV_COLOUR_FORMAT(g_R32F, "R32F", 32, 0x1F8, R32_FLOAT);
ZODIV_COLOUR_FORMAT(g_L32F, "L32F", 33, 0x1F8, R32_FLOAT);
ZODIV_COLOUR_FORMAT(g_RG16F, "RG16F", 34, 0x1F8, R16G16_FLOAT);
ZODIV_COLOUR_FORMAT(g_LA16F, "LA16F", 35, 0x1F8, R16G16_FLOAT);
ZODIV_COLOUR_FORMAT(g_RG32F, "RG32F", 36, 0x1F8, R32G32_FLOAT);
ZODIV_COLOUR_FORMAT(g_LA32F, "LA32F", 37, 0x1F8, R32G32_FLOAT);
ZODIV_COLOUR_FORMAT(g_R32, "R32", 47, 0x1F8, R32_UINT);
ZODIV_DEPTH_FORMAT(g_DEPTH16, "DEPTH16", 38, R16_TYPELESS, D16_UNORM, R16_UNORM);
// Both 24-bit records use the same formats, so this one has eight stencil bits too; the
// R24_UNORM_X8 view exposes the depth part alone.
ZODIV_DEPTH_FORMAT(g_DEPTH24, "DEPTH24", 39, R24G8_TYPELESS, D24_UNORM_S8_UINT, R24_UNORM_X8_TYPELESS);
ZODIV_DEPTH_FORMAT(g_DEPTH24S8, "DEPTH24S8", 40, R24G8_TYPELESS, D24_UNORM_S8_UINT, R24_UNORM_X8_TYPELESS);
ZODIV_DEPTH_FORMAT(g_DEPTH32, "DEPTH32", 41, R32_TYPELESS, D32_FLOAT, R32_FLOAT);
PTextureFormat g_UNKNOWN("UNKNOWN", 48, 0, 0, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN,
                         DXGI_FORMAT_UNKNOWN);

}  // namespace

// Every record of the program is a PTextureFormat.
PTextureFormat* PTextureFormat::Find(const char* name) {
    return static_cast<PTextureFormat*>(FindObject(name));
}

PTextureFormat* PTextureFormat::FindById(uint32_t formatId) {
    return static_cast<PTextureFormat*>(PTextureFormatBase::FindById(formatId));
}

PTextureFormat* PTextureFormat::GetBackBufferFormat() {
    return &g_RGBA8;
}

PTextureFormat* PTextureFormat::GetDepthBufferFormat() {
    return &g_DEPTH24S8;
}

}  // namespace Zodiv::PRendering
