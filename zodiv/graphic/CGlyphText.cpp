/*
 * Turns UTF-8 strings into lines of glyph quads and draws them with Direct3D 11 over the bound
 * target, a black copy under a white one. Adding a line rasterises its characters through GDI, one
 * texture per glyph; placing a line just stores where it goes. The draw callback packs the glyph
 * textures into arrays with ready-made buffers, keeps those until a line changes, and draws glyph
 * by glyph when packing fails. One instance holds this state, and the public calls take the
 * render-context lock before reaching it. The private methods take no lock themselves and rely on
 * their caller holding it.
 */
#include "CGlyphText.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderCommand.h"
#include "d3d11/D3D11Device.h"
#include "d3d11/D3DCompiler.h"
#include "gdi/Gdi.h"

namespace vor::zodiv {

namespace {

namespace d3d = platform::d3d11;
namespace gdi = platform::gdi;
using Zodiv::PRenderContextLock;
using Zodiv::PRendering::PRenderInterface;

// Read and written under the render-context lock: the draw callback looks it
// up on the render thread.
CGlyphText* s_instance = nullptr;

// The vertex shader passes positions through, so vertices must already be in clip space, -1 to 1
// with y up. The pixel shader multiplies texel by vertex colour: glyph texels are white, so colour
// 0 gives black and 1 gives white, while the shape comes from the texel's alpha.
const char kShaderSource[] = R"(Texture2D texDiffuse : register(t0);
SamplerState samDiffuse : register(s0);
struct VS_INPUT { float4 pos : POSITION; float4 col : COLOR; float4 tex : TEXCOORD; };
struct PS_INPUT { float4 pos : SV_POSITION; float4 col : COLOR; float4 tex : TEXCOORD0; };
PS_INPUT vsMain(VS_INPUT input) {
    PS_INPUT output;
    output.pos = input.pos;
    output.col = input.col;
    output.tex = input.tex;
    return output;
}
float4 psMain(PS_INPUT input) : SV_Target {
    return texDiffuse.Sample(samDiffuse, input.tex.xy) * input.col;
}
)";

// Three groups of four floats at byte offsets 0, 16 and 32. The input layout in createResources
// repeats these offsets, so a change here must be made there too.
struct Vertex {
    float m_position[4];
    float m_colour[4];
    float m_texcoord[4];
};
static_assert(sizeof(Vertex) == 48);

// Bottom left, bottom right, top right, top left; drawn as a strip of 1, 2, 0, 3.
constexpr Vertex kVertexTemplate[4] = {
    {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
    {{0.09f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}},
    {{0.09f, 0.09f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
    {{0.0f, 0.09f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
};
// The strip gives the triangles 1, 2, 0 and 2, 0, 3, which share the edge from top right to bottom
// left and together cover the quad.
constexpr uint32_t kIndices[4] = {1, 2, 0, 3};

// No culling, so the winding of the strip does not matter; depth clipping is on and the scissor
// test off.
constexpr d3d::D3D11_RASTERIZER_DESC kRasterizerDesc = {
    d3d::D3D11_FILL_SOLID, d3d::D3D11_CULL_NONE, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
constexpr d3d::D3D11_DEPTH_STENCILOP_DESC kKeepStencil = {d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_STENCIL_OP_KEEP,
                                                          d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_COMPARISON_ALWAYS};
// Depth and stencil tests are both off and depth is not written: text covers whatever is already
// in the target, and later draws cover earlier ones.
constexpr d3d::D3D11_DEPTH_STENCIL_DESC kDepthDesc = {
    0, d3d::D3D11_DEPTH_WRITE_MASK_ZERO, d3d::D3D11_COMPARISON_ALWAYS, 0, 0xFF, 0xFF, kKeepStencil, kKeepStencil};

// The cached draws sample the same texels from one layer of an array; the
// layer comes in the texture coordinate's third component.
const char kArrayPixelSource[] = R"(Texture2DArray texDiffuse : register(t0);
SamplerState samDiffuse : register(s0);
struct PS_INPUT { float4 pos : SV_POSITION; float4 col : COLOR; float4 tex : TEXCOORD0; };
float4 psMain(PS_INPUT input) : SV_Target {
    return texDiffuse.Sample(samDiffuse, input.tex.xyz) * input.col;
}
)";

// With 32-bit indices this value ends the current strip and starts another, so one indexed draw
// can hold many separate quads.
constexpr uint32_t kStripCut = 0xFFFFFFFFu;

// Each entry is a fixed-point number, fraction first and then the whole part, so {0, 1} is 1.0.
// GetGlyphOutlineW needs a matrix even when the glyph is not transformed.
constexpr gdi::MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Skips null and clears the pointer, so releasing the same member twice does nothing the second
// time. The clean-up methods depend on this when only part of the objects exist.
template <class T>
void Release(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Bytes of the UTF-8 sequence a lead byte starts; 0 ends the string.
int SequenceLength(uint8_t lead) {
    if (lead == 0) return 0;
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF are continuation bytes and 0xC0 and 0xC1 could start only overlong forms. Both
    // fall through to the final 0, so such a lead byte ends the text as a terminator would, and
    // the line made so far still counts.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

// Compiles one entry point; N - 1 leaves the literal's closing zero out of the source. The caller
// owns the returned blob, which is null when compilation fails, and the compiler's messages are
// dropped.
template <size_t N>
d3d::ID3DBlob* Compile(const char (&source)[N], const char* entryPoint, const char* profile) {
    d3d::ID3DBlob* code = nullptr;
    d3d::ID3DBlob* errors = nullptr;
    d3d::D3DCompile(source, N - 1, nullptr, nullptr, nullptr, entryPoint, profile,
                    d3d::D3DCOMPILE_DEBUG | d3d::D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors);
    Release(errors);
    return code;
}

// Glyph j's copy k of a line placed at (x, y) in cells w x h: k 0 is a black
// copy a little to the left and taller, k 1 the white glyph drawn over it.
void WriteQuad(Vertex* vertices, float x, float y, float w, float h, int32_t j, int k, float layer) {
    // The offset moves the black copy left and down by 1/256 of a clip unit; subtracting it from
    // the top raises that edge as well. The copy is thus 2/256 taller but equally wide. For x =
    // -1, w = 0.05 and j = 2 the white glyph starts at -0.9 and the black one at about -0.9039.
    const float o = k == 0 ? -1.0f / 256.0f : 0.0f;
    const float left = x + j * w + o, right = left + w;
    const float bottom = y + o, top = y + h - o;
    // The template supplies z, w and the texture corners, with v = 1 at the bottom because a
    // texture's first row is its top. The loop then replaces position, colour and layer.
    std::memcpy(vertices, kVertexTemplate, sizeof(kVertexTemplate));
    const float corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
    for (int v = 0; v < 4; ++v) {
        vertices[v].m_position[0] = corners[v][0];
        vertices[v].m_position[1] = corners[v][1];
        vertices[v].m_colour[0] = vertices[v].m_colour[1] = vertices[v].m_colour[2] = float(k);
        vertices[v].m_colour[3] = 1.0f;
        vertices[v].m_texcoord[2] = layer;
    }
}

}  // namespace

CGlyphText::CGlyphText() {
    std::strncpy(m_faceName, "msgothic", sizeof(m_faceName) - 1);
    PRenderContextLock lock;
    ReleaseAll();
}

// The Direct3D objects are given up by ReleaseAll, which Destroy calls before deleting the
// instance.
CGlyphText::~CGlyphText() = default;

// Returns 0, or -1 when the resources cannot be made. In that case the instance stays in place
// without shaders or buffers: render() draws nothing, and Destroy still frees it.
int32_t CGlyphText::Create() {
    Destroy();  // a second instance would leak the first
    CGlyphText* text = new CGlyphText;
    if (!text) return -1;
    PRenderContextLock lock;
    // Published and filled under one lock, so the draw callback cannot meet an instance whose
    // resources are half made.
    s_instance = text;
    return text->createResources();
}

// The lock is held until the pointer is null, so no draw can be under way while the objects go.
// Without an instance the call does nothing.
void CGlyphText::Destroy() {
    PRenderContextLock lock;
    if (!s_instance) return;
    s_instance->ReleaseAll();
    delete s_instance;
    s_instance = nullptr;
}

// Drops the lines and their placements but keeps the shaders, buffers and states, so new lines can
// be added at once.
void CGlyphText::Clear() {
    PRenderContextLock lock;
    if (s_instance) s_instance->releaseLines();
}

// Returns the line's index, which SetLinePlacement takes, or -1 when there is no instance or text,
// the lines are used up, or the font or a glyph fails.
int32_t CGlyphText::AddLine(const char* text) {
    PRenderContextLock lock;
    return s_instance && text ? s_instance->addLine(text) : -1;
}

void CGlyphText::SetLinePlacement(int32_t line, float x, float y, float cellWidth, float cellHeight) {
    // Under the lock: the draw callback reads the placements on the render thread.
    PRenderContextLock lock;
    CGlyphText* self = s_instance;
    // Ignored while there are no lines. Once there is one, a slot not yet filled is accepted too,
    // and addLine leaves its placement as set here.
    if (!self || self->m_lineCount == 0 || line < 0 || line >= kMaxLines) return;
    // x runs from 0 to 1 across the target but y from 0 to 2 up it: x = 0.5, y = 1 becomes (0, 0),
    // the centre. The cell size is kept in clip units, where the full width is 2, so a width of
    // 0.05 fits 40 cells across.
    self->m_placements[line] = {2.0f * x - 1.0f, y - 1.0f, cellWidth, cellHeight};
    // The cached vertices contain the positions, so moving one line means rebuilding the cache at
    // the next draw.
    self->m_cacheStale = true;
}

void CGlyphText::Render(Zodiv::PRendering::PRenderCallbackArguments*) {
    PRenderContextLock lock;
    if (s_instance) s_instance->render();
}

int32_t CGlyphText::createResources() {
    d3d::ID3D11Device* device = PRenderInterface::GetInstance().getDevice();
    if (!device) return -1;
    bool created = false;
    d3d::ID3DBlob* vertexCode = Compile(kShaderSource, "vsMain", "vs_4_0");
    d3d::ID3DBlob* pixelCode = nullptr;
    if (vertexCode &&
        device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr,
                                   &m_vertexShader) == d3d::S_OK) {
        const d3d::D3D11_INPUT_ELEMENT_DESC elements[3] = {
            {"POSITION", 0, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        pixelCode = Compile(kShaderSource, "psMain", "ps_4_0");
        // Default usage because renderEachGlyph rewrites the buffer with UpdateSubresource, which
        // does not accept a dynamic one. It holds a single quad.
        const d3d::D3D11_BUFFER_DESC vertexDesc = {sizeof(kVertexTemplate), d3d::D3D11_USAGE_DEFAULT,
                                                   d3d::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const d3d::D3D11_SUBRESOURCE_DATA vertexData = {kVertexTemplate, 0, 0};
        const d3d::D3D11_BUFFER_DESC indexDesc = {sizeof(kIndices), d3d::D3D11_USAGE_DYNAMIC,
                                                  d3d::D3D11_BIND_INDEX_BUFFER, d3d::D3D11_CPU_ACCESS_WRITE, 0, 0};
        const d3d::D3D11_SUBRESOURCE_DATA indexData = {kIndices, 0, 0};
        // The chain stops at the first failure, and ReleaseAll below then frees whatever was made
        // before it. The layout needs the compiled vertex shader because Direct3D checks the
        // elements against its input signature.
        created = device->CreateInputLayout(elements, 3, vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(),
                                            &m_inputLayout) == d3d::S_OK &&
                  pixelCode &&
                  device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr,
                                            &m_pixelShader) == d3d::S_OK &&
                  device->CreateBuffer(&vertexDesc, &vertexData, &m_vertexBuffer) == d3d::S_OK &&
                  device->CreateBuffer(&indexDesc, &indexData, &m_indexBuffer) == d3d::S_OK &&
                  device->CreateRasterizerState(&kRasterizerDesc, &m_rasterizerState) == d3d::S_OK &&
                  device->CreateDepthStencilState(&kDepthDesc, &m_depthState) == d3d::S_OK;
    }
    Release(vertexCode);
    Release(pixelCode);
    if (created) {
        // Without it every frame draws glyph by glyph.
        if (d3d::ID3DBlob* arrayCode = Compile(kArrayPixelSource, "psMain", "ps_4_0")) {
            if (device->CreatePixelShader(arrayCode->GetBufferPointer(), arrayCode->GetBufferSize(), nullptr,
                                          &m_arrayPixelShader) != d3d::S_OK)
                m_arrayPixelShader = nullptr;
            arrayCode->Release();
        }
        return 0;
    }
    ReleaseAll();
    return -1;
}

// Adds the text in the next slot and counts the line only when the whole walk succeeds, so a
// failed line is not drawn and its slot is used again. Text beyond kMaxGlyphs characters is cut
// without an error.
int32_t CGlyphText::addLine(const char* text) {
    if (m_lineCount >= kMaxLines) return -1;
    gdi::HFONT font = gdi::CreateFontA(m_fontHeight, 0, 0, 0, gdi::FW_DONTCARE, 0, 0, 0, gdi::DEFAULT_CHARSET,
                                       gdi::OUT_DEFAULT_PRECIS, gdi::CLIP_DEFAULT_PRECIS, gdi::PROOF_QUALITY,
                                       gdi::FIXED_PITCH | gdi::FF_MODERN, m_faceName);
    if (!font) return -1;
    gdi::HDC dc = gdi::GetDC(nullptr);
    // A non-null previous object shows that the device context was obtained and the font selected;
    // otherwise the walk is skipped and the line fails.
    gdi::HGDIOBJ previous = dc ? gdi::SelectObject(dc, font) : nullptr;
    bool walked = previous != nullptr;

    const int32_t line = m_lineCount;
    // A failed string's glyphs stay in the slot; this line starts over them.
    m_glyphCounts[line] = 0;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
    while (walked && m_glyphCounts[line] < kMaxGlyphs) {
        const int length = SequenceLength(at[0]);
        if (length == 0) break;
        // The mask keeps the lead byte's payload bits, and each further byte adds six. For E3 81
        // 82 the length is 3 and the mask 0x0F: 0x03, then 0xC1, then 0x3042.
        uint32_t character = length == 1 ? at[0] : at[0] & (0x7F >> length);
        int read = 1;
        for (; read < length && at[read] != 0; ++read) character = (character << 6) | (at[read] & 0x3F);
        if (read < length) break;  // the string ends inside the sequence
        at += length;
        walked = addGlyph(dc, line, character);
    }

    // The old object goes back first, because a font must not be deleted while it is selected into
    // a device context.
    if (previous) gdi::SelectObject(dc, previous);
    gdi::DeleteObject(font);
    if (dc) gdi::ReleaseDC(nullptr, dc);
    m_cacheStale = true;  // the slot's glyphs changed, even when the line failed
    if (!walked) return -1;
    m_lineCount = line + 1;
    return line;
}

// Rasterises one character into a texture of its own and stores it as the line's next glyph. The
// count rises last, so a glyph that failed halfway is not part of the line.
bool CGlyphText::addGlyph(platform::win32::HDC__* dc, int32_t line, uint32_t character) {
    gdi::TEXTMETRICW metrics{};
    gdi::GLYPHMETRICS glyph{};
    if (!gdi::GetTextMetricsW(dc, &metrics)) return false;
    // The first call, without a buffer, returns the bitmap's size. A blank such as a space gives
    // 0: the second call is skipped and the texture stays transparent, yet the character still
    // takes a cell.
    const gdi::DWORD size = gdi::GetGlyphOutlineW(dc, character, gdi::GGO_GRAY4_BITMAP, &glyph, 0, nullptr, &kIdentity);
    if (size == gdi::GDI_ERROR) return false;
    std::vector<uint8_t> bits(size);
    if (size != 0 &&
        gdi::GetGlyphOutlineW(dc, character, gdi::GGO_GRAY4_BITMAP, &glyph, size, bits.data(), &kIdentity) != size)
        return false;

    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    d3d::ID3D11Device* device = renderInterface.getDevice();
    d3d::ID3D11DeviceContext* context = renderInterface.getContext();
    if (!device || !context) return false;
    // The texture is the whole character cell, advance width by font height, rather than the inked
    // box. Characters with equal advances therefore get equal sizes, which lets buildFrameCache
    // put them into one array.
    const d3d::D3D11_TEXTURE2D_DESC textureDesc = {static_cast<d3d::UINT>(glyph.gmCellIncX),
                                                   static_cast<d3d::UINT>(metrics.tmHeight),
                                                   1,
                                                   1,
                                                   d3d::DXGI_FORMAT_R8G8B8A8_UNORM,
                                                   {1, 0},
                                                   d3d::D3D11_USAGE_DYNAMIC,
                                                   d3d::D3D11_BIND_SHADER_RESOURCE,
                                                   d3d::D3D11_CPU_ACCESS_WRITE,
                                                   0};
    d3d::ID3D11Texture2D* texture = nullptr;
    if (device->CreateTexture2D(&textureDesc, nullptr, &texture) != d3d::S_OK) return false;
    d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
    if (context->Map(texture, 0, d3d::D3D11_MAP_WRITE_DISCARD, 0, &mapped) != d3d::S_OK) {
        texture->Release();
        return false;
    }
    // Every pixel white; the glyph's 17 levels are its alpha.
    const int32_t width = static_cast<int32_t>(textureDesc.Width), height = static_cast<int32_t>(textureDesc.Height);
    uint8_t* pixels = static_cast<uint8_t*>(mapped.pData);
    // Mapping with discard leaves the contents undefined, so the whole cell is written first.
    // White under zero alpha keeps linear filtering from darkening the glyph's edges. Rows are
    // stepped by RowPitch, which can be larger than 4 * width.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * mapped.RowPitch;
        for (int32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, "\xFF\xFF\xFF\x00", 4);
    }
    // GDI pads each bitmap row to four bytes, so a box 10 wide has rows of 12. Limiting the row
    // count by size / pitch keeps the reads inside the buffer, and gives no rows for a blank.
    const size_t pitch = (size_t(glyph.gmBlackBoxX) + 3) & ~size_t(3);
    const size_t rows = pitch != 0 ? std::min<size_t>(glyph.gmBlackBoxY, size / pitch) : 0;
    // The origin's y is the height of the box's top above the baseline. With an ascent of 28 and
    // an origin of 22 the first bitmap row lands in texture row 6. Parts that fall outside the
    // cell are dropped below.
    const int32_t top = metrics.tmAscent - glyph.gmptGlyphOrigin.y;
    for (size_t r = 0; r < rows; ++r) {
        const int32_t y = top + static_cast<int32_t>(r);
        if (y < 0 || y >= height) continue;
        for (size_t c = 0; c < pitch; ++c) {
            const int32_t x = glyph.gmptGlyphOrigin.x + static_cast<int32_t>(c);
            if (x < 0 || x >= width) continue;
            const int level = std::min<int>(bits[r * pitch + c], 16);
            // Scales the level to a byte and stores it in the fourth channel: 0 stays 0, 8 becomes
            // 127 and 16 becomes 255.
            pixels[size_t(y) * mapped.RowPitch + 4 * size_t(x) + 3] = static_cast<uint8_t>(level * 255 / 16);
        }
    }
    context->Unmap(texture, 0);

    GlyphRecord& record = m_glyphs[line][m_glyphCounts[line]];
    // An earlier line that failed in this slot may have left its objects here.
    Release(record.m_texture);
    Release(record.m_view);
    Release(record.m_sampler);
    // The record owns the texture from here on, so the failure returns below need not release it:
    // the next use of the slot or releaseLines will.
    record.m_texture = texture;
    d3d::D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = textureDesc.Format;
    viewDesc.ViewDimension = d3d::D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D = {0, textureDesc.MipLevels};
    if (device->CreateShaderResourceView(texture, &viewDesc, &record.m_view) != d3d::S_OK) return false;
    // The description is the same for every glyph, which is why a cached run can draw all its
    // glyphs with the first one's sampler.
    const d3d::D3D11_SAMPLER_DESC samplerDesc = {d3d::D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                                 d3d::D3D11_TEXTURE_ADDRESS_WRAP,
                                                 d3d::D3D11_TEXTURE_ADDRESS_WRAP,
                                                 d3d::D3D11_TEXTURE_ADDRESS_WRAP,
                                                 0.0f,
                                                 1,
                                                 d3d::D3D11_COMPARISON_ALWAYS,
                                                 {0.0f, 0.0f, 0.0f, 0.0f},
                                                 0.0f,
                                                 FLT_MAX};
    if (device->CreateSamplerState(&samplerDesc, &record.m_sampler) != d3d::S_OK) return false;
    ++m_glyphCounts[line];
    return true;
}

// Sets the states it needs and leaves them bound afterwards. It sets no blend state, target or
// viewport: those must already be bound, and the glyphs' alpha shapes the text only if blending is
// on.
void CGlyphText::render() {
    d3d::ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    if (!context || !m_vertexShader || !m_pixelShader || !m_inputLayout || !m_vertexBuffer || !m_indexBuffer ||
        !m_rasterizerState || !m_depthState)
        return;
    context->RSSetState(m_rasterizerState);
    context->OMSetDepthStencilState(m_depthState, 0);
    context->IASetInputLayout(m_inputLayout);
    context->IASetPrimitiveTopology(d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(m_vertexShader, nullptr, 0);
    // A failed build leaves the cache stale, so it is tried again at the next draw while this one
    // takes the slower path.
    if (m_cacheStale && !buildFrameCache()) {
        renderEachGlyph();
        return;
    }
    if (m_runs.empty()) return;
    const d3d::UINT stride = sizeof(Vertex), offset = 0;
    context->IASetIndexBuffer(m_quadIndices, d3d::DXGI_FORMAT_R32_UINT, 0);
    context->IASetVertexBuffers(0, 1, &m_quadVertices, &stride, &offset);
    context->PSSetShader(m_arrayPixelShader, nullptr, 0);
    // Runs are in drawing order, and their indices count from the start of the shared vertex
    // buffer, hence the base vertex of 0.
    for (const GlyphRun& run : m_runs) {
        context->PSSetShaderResources(0, 1, &m_arrays[run.m_array].m_view);
        context->PSSetSamplers(0, 1, &run.m_sampler);
        context->DrawIndexed(run.m_indexCount, run.m_firstIndex, 0);
    }
}

// Every glyph with its own texture, two draws of four vertices each, the
// vertices uploaded before each draw.
void CGlyphText::renderEachGlyph() {
    d3d::ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    context->IASetIndexBuffer(m_indexBuffer, d3d::DXGI_FORMAT_R32_UINT, 0);
    context->PSSetShader(m_pixelShader, nullptr, 0);
    const d3d::UINT stride = sizeof(Vertex), offset = 0;
    for (int32_t i = 0; i < m_lineCount; ++i) {
        const LinePlacement& place = m_placements[i];
        for (int32_t j = 0; j < m_glyphCounts[i]; ++j) {
            const GlyphRecord& glyph = m_glyphs[i][j];
            context->PSSetShaderResources(0, 1, &glyph.m_view);
            context->PSSetSamplers(0, 1, &glyph.m_sampler);
            // Without a depth test the order decides: the black copy must come first or it would
            // cover the white glyph.
            for (int k = 0; k < 2; ++k) {
                Vertex vertices[4];
                WriteQuad(vertices, place.m_x, place.m_y, place.m_cellWidth, place.m_cellHeight, j, k, 0.0f);
                // The context applies updates and draws in order, so one small buffer can serve
                // every quad. The layer is 0 because this pixel shader does not read it.
                context->UpdateSubresource(m_vertexBuffer, 0, nullptr, vertices, 0, 0);
                context->IASetVertexBuffers(0, 1, &m_vertexBuffer, &stride, &offset);
                context->DrawIndexed(4, 0, 0);
            }
        }
    }
}

// Sorts the glyphs into arrays by size (in drawing order, so that a run of
// glyphs of one size is one draw), copies them in and writes every quad.
// On any failure nothing is kept and the frame draws glyph by glyph.
bool CGlyphText::buildFrameCache() {
    releaseFrameCache();
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    d3d::ID3D11Device* device = renderInterface.getDevice();
    d3d::ID3D11DeviceContext* context = renderInterface.getContext();
    if (!device || !context || !m_arrayPixelShader) return false;

    struct Slot {
        uint32_t m_array, m_layer;
    };
    std::vector<Slot> slots;
    // The first pass only assigns layers, since an array's layer count is fixed when it is
    // created. Slots are stored in drawing order so that the second pass, with the same loops, can
    // find them by a running index.
    for (int32_t i = 0; i < m_lineCount; ++i) {
        for (int32_t j = 0; j < m_glyphCounts[i]; ++j) {
            const GlyphRecord& glyph = m_glyphs[i][j];
            if (!glyph.m_texture || !glyph.m_view || !glyph.m_sampler) return false;
            d3d::D3D11_TEXTURE2D_DESC desc{};
            glyph.m_texture->GetDesc(&desc);
            // Starts as the index of an array yet to be added and keeps that value if no array of
            // this size has room. A full array is passed over, so one size can take up several
            // arrays.
            size_t a = m_arrays.size();
            for (size_t k = 0; k < m_arrays.size(); ++k) {
                const GlyphArray& array = m_arrays[k];
                if (array.m_width == desc.Width && array.m_height == desc.Height &&
                    array.m_layers < d3d::D3D11_REQ_TEXTURE2D_ARRAY_AXIS_DIMENSION)
                    a = k;
            }
            if (a == m_arrays.size()) m_arrays.push_back({nullptr, nullptr, desc.Width, desc.Height, 0});
            // The count before the increment is this glyph's layer; after the last glyph it is the
            // array's size.
            slots.push_back({uint32_t(a), m_arrays[a].m_layers++});
        }
    }
    for (GlyphArray& array : m_arrays) {
        // Default usage, because a copy cannot write to an immutable texture or, as a rule here,
        // to the dynamic kind the glyphs use.
        const d3d::D3D11_TEXTURE2D_DESC desc = {array.m_width,
                                                array.m_height,
                                                1,
                                                array.m_layers,
                                                d3d::DXGI_FORMAT_R8G8B8A8_UNORM,
                                                {1, 0},
                                                d3d::D3D11_USAGE_DEFAULT,
                                                d3d::D3D11_BIND_SHADER_RESOURCE,
                                                0,
                                                0};
        if (device->CreateTexture2D(&desc, nullptr, &array.m_texture) != d3d::S_OK) {
            array.m_texture = nullptr;
            releaseFrameCache();
            return false;
        }
        d3d::D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
        viewDesc.Format = desc.Format;
        viewDesc.ViewDimension = d3d::D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        // One mip level and all layers from 0. The view is of the array kind even for a single
        // layer, to match the Texture2DArray in the shader.
        viewDesc.Texture2DArray = {0, 1, 0, array.m_layers};
        if (device->CreateShaderResourceView(array.m_texture, &viewDesc, &array.m_view) != d3d::S_OK) {
            array.m_view = nullptr;
            releaseFrameCache();
            return false;
        }
    }
    // Direct3D refuses empty buffers. Having no glyphs still counts as a finished cache, and
    // render() stops at the empty run list.
    if (slots.empty()) {
        m_cacheStale = false;
        return true;
    }

    // Each glyph has two quads: 8 vertices, and 10 indices counting a strip cut after each quad.
    // Three glyphs need 24 vertices and 30 indices.
    std::vector<Vertex> vertices(slots.size() * 8);
    std::vector<uint32_t> indices;
    indices.reserve(slots.size() * 10);
    size_t n = 0;
    for (int32_t i = 0; i < m_lineCount; ++i) {
        const LinePlacement& place = m_placements[i];
        for (int32_t j = 0; j < m_glyphCounts[i]; ++j, ++n) {
            const Slot& slot = slots[n];
            // With one mip level the subresource number equals the layer. The sizes match exactly,
            // so the whole glyph texture is copied.
            context->CopySubresourceRegion(m_arrays[slot.m_array].m_texture, slot.m_layer, 0, 0, 0,
                                           m_glyphs[i][j].m_texture, 0, nullptr);
            // A run ends where the array changes, not where a line does. Glyphs in arrays 0, 0, 1,
            // 0 give three runs, starting at indices 0, 20 and 30 with 20, 10 and 10 indices.
            if (m_runs.empty() || m_runs.back().m_array != slot.m_array)
                m_runs.push_back({slot.m_array, uint32_t(indices.size()), 0, m_glyphs[i][j].m_sampler});
            for (int k = 0; k < 2; ++k) {
                WriteQuad(&vertices[n * 8 + size_t(k) * 4], place.m_x, place.m_y, place.m_cellWidth, place.m_cellHeight, j, k,
                          float(slot.m_layer));
                // For the third glyph's white copy, n = 2 and k = 1, this is 20, and the indices
                // are 21, 22, 20, 23 and the cut.
                const uint32_t first = uint32_t(n * 8 + size_t(k) * 4);
                for (uint32_t index : kIndices) indices.push_back(first + index);
                indices.push_back(kStripCut);
            }
            m_runs.back().m_indexCount = uint32_t(indices.size()) - m_runs.back().m_firstIndex;
        }
    }
    // Immutable buffers: a changed line or placement is not patched in but marks the cache stale,
    // and new buffers are made.
    const d3d::D3D11_BUFFER_DESC vertexDesc = {d3d::UINT(vertices.size() * sizeof(Vertex)), d3d::D3D11_USAGE_IMMUTABLE,
                                               d3d::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const d3d::D3D11_SUBRESOURCE_DATA vertexData = {vertices.data(), 0, 0};
    const d3d::D3D11_BUFFER_DESC indexDesc = {d3d::UINT(indices.size() * sizeof(uint32_t)), d3d::D3D11_USAGE_IMMUTABLE,
                                              d3d::D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
    const d3d::D3D11_SUBRESOURCE_DATA indexData = {indices.data(), 0, 0};
    if (device->CreateBuffer(&vertexDesc, &vertexData, &m_quadVertices) != d3d::S_OK ||
        device->CreateBuffer(&indexDesc, &indexData, &m_quadIndices) != d3d::S_OK) {
        releaseFrameCache();
        return false;
    }
    m_cacheStale = false;
    return true;
}

// Runs borrow their samplers from the glyph records without a reference of their own, so they must
// be dropped before another draw once those records are released.
void CGlyphText::releaseFrameCache() {
    for (GlyphArray& array : m_arrays) {
        Release(array.m_view);
        Release(array.m_texture);
    }
    m_arrays.clear();
    m_runs.clear();
    Release(m_quadVertices);
    Release(m_quadIndices);
    m_cacheStale = true;
}

// Walks all the slots and not just the counted lines, because a failed line can leave glyphs
// beyond m_lineCount. The cache goes too, since its runs point to samplers released here.
void CGlyphText::releaseLines() {
    for (auto& line : m_glyphs) {
        for (GlyphRecord& record : line) {
            Release(record.m_texture);
            Release(record.m_view);
            Release(record.m_sampler);
        }
    }
    releaseFrameCache();
    m_lineCount = 0;
    std::fill(std::begin(m_glyphCounts), std::end(m_glyphCounts), 0);
    std::fill(std::begin(m_placements), std::end(m_placements), LinePlacement{});
}

// Also drops the lines. It can run on a partly built instance or more than once, and afterwards
// render() returns early because the shaders are null.
void CGlyphText::ReleaseAll() {
    releaseLines();
    Release(m_vertexShader);
    Release(m_pixelShader);
    Release(m_arrayPixelShader);
    Release(m_inputLayout);
    Release(m_vertexBuffer);
    Release(m_indexBuffer);
    Release(m_rasterizerState);
    Release(m_depthState);
}

}  // namespace vor::zodiv
