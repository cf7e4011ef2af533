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
constexpr uint32_t kIndices[4] = {1, 2, 0, 3};

constexpr d3d::D3D11_RASTERIZER_DESC kRasterizerDesc = {
    d3d::D3D11_FILL_SOLID, d3d::D3D11_CULL_NONE, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
constexpr d3d::D3D11_DEPTH_STENCILOP_DESC kKeepStencil = {d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_STENCIL_OP_KEEP,
                                                          d3d::D3D11_STENCIL_OP_KEEP, d3d::D3D11_COMPARISON_ALWAYS};
constexpr d3d::D3D11_DEPTH_STENCIL_DESC kDepthDesc = {
    0, d3d::D3D11_DEPTH_WRITE_MASK_ZERO, d3d::D3D11_COMPARISON_ALWAYS, 0, 0xFF, 0xFF, kKeepStencil, kKeepStencil};

constexpr gdi::MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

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
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

d3d::ID3DBlob* Compile(const char* entryPoint, const char* profile) {
    d3d::ID3DBlob* code = nullptr;
    d3d::ID3DBlob* errors = nullptr;
    d3d::D3DCompile(kShaderSource, sizeof(kShaderSource) - 1, nullptr, nullptr, nullptr, entryPoint, profile,
                    d3d::D3DCOMPILE_DEBUG | d3d::D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &errors);
    Release(errors);
    return code;
}

}  // namespace

CGlyphText::CGlyphText() {
    std::strncpy(m_faceName, "msgothic", sizeof(m_faceName) - 1);
    PRenderContextLock lock;
    ReleaseAll();
}

CGlyphText::~CGlyphText() = default;

int32_t CGlyphText::Create() {
    Destroy();  // a second instance would leak the first
    CGlyphText* text = new CGlyphText;
    if (!text) return -1;
    PRenderContextLock lock;
    s_instance = text;
    return text->createResources();
}

void CGlyphText::Destroy() {
    PRenderContextLock lock;
    if (!s_instance) return;
    s_instance->ReleaseAll();
    delete s_instance;
    s_instance = nullptr;
}

void CGlyphText::Clear() {
    PRenderContextLock lock;
    if (s_instance) s_instance->releaseLines();
}

int32_t CGlyphText::AddLine(const char* text) {
    PRenderContextLock lock;
    return s_instance && text ? s_instance->addLine(text) : -1;
}

void CGlyphText::SetLinePlacement(int32_t line, float x, float y, float cellWidth, float cellHeight) {
    // Under the lock: the draw callback reads the placements on the render thread.
    PRenderContextLock lock;
    CGlyphText* self = s_instance;
    if (!self || self->m_lineCount == 0 || line < 0 || line >= kMaxLines) return;
    self->m_placements[line] = {2.0f * x - 1.0f, y - 1.0f, cellWidth, cellHeight};
}

void CGlyphText::Render(Zodiv::PRendering::PRenderCallbackArguments*) {
    PRenderContextLock lock;
    if (s_instance) s_instance->render();
}

int32_t CGlyphText::createResources() {
    d3d::ID3D11Device* device = PRenderInterface::GetInstance().getDevice();
    if (!device) return -1;
    bool created = false;
    d3d::ID3DBlob* vertexCode = Compile("vsMain", "vs_4_0");
    d3d::ID3DBlob* pixelCode = nullptr;
    if (vertexCode &&
        device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr,
                                   &m_vertexShader) == d3d::S_OK) {
        const d3d::D3D11_INPUT_ELEMENT_DESC elements[3] = {
            {"POSITION", 0, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, d3d::D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        pixelCode = Compile("psMain", "ps_4_0");
        const d3d::D3D11_BUFFER_DESC vertexDesc = {sizeof(kVertexTemplate), d3d::D3D11_USAGE_DEFAULT,
                                                   d3d::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const d3d::D3D11_SUBRESOURCE_DATA vertexData = {kVertexTemplate, 0, 0};
        const d3d::D3D11_BUFFER_DESC indexDesc = {sizeof(kIndices), d3d::D3D11_USAGE_DYNAMIC,
                                                  d3d::D3D11_BIND_INDEX_BUFFER, d3d::D3D11_CPU_ACCESS_WRITE, 0, 0};
        const d3d::D3D11_SUBRESOURCE_DATA indexData = {kIndices, 0, 0};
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
    if (created) return 0;
    ReleaseAll();
    return -1;
}

int32_t CGlyphText::addLine(const char* text) {
    if (m_lineCount >= kMaxLines) return -1;
    gdi::HFONT font = gdi::CreateFontA(m_fontHeight, 0, 0, 0, gdi::FW_DONTCARE, 0, 0, 0, gdi::DEFAULT_CHARSET,
                                       gdi::OUT_DEFAULT_PRECIS, gdi::CLIP_DEFAULT_PRECIS, gdi::PROOF_QUALITY,
                                       gdi::FIXED_PITCH | gdi::FF_MODERN, m_faceName);
    if (!font) return -1;
    gdi::HDC dc = gdi::GetDC(nullptr);
    gdi::HGDIOBJ previous = dc ? gdi::SelectObject(dc, font) : nullptr;
    bool walked = previous != nullptr;

    const int32_t line = m_lineCount;
    // A failed string's glyphs stay in the slot; this line starts over them.
    m_glyphCounts[line] = 0;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(text);
    while (walked && m_glyphCounts[line] < kMaxGlyphs) {
        const int length = SequenceLength(at[0]);
        if (length == 0) break;
        uint32_t character = length == 1 ? at[0] : at[0] & (0x7F >> length);
        int read = 1;
        for (; read < length && at[read] != 0; ++read) character = (character << 6) | (at[read] & 0x3F);
        if (read < length) break;  // the string ends inside the sequence
        at += length;
        walked = addGlyph(dc, line, character);
    }

    if (previous) gdi::SelectObject(dc, previous);
    gdi::DeleteObject(font);
    if (dc) gdi::ReleaseDC(nullptr, dc);
    if (!walked) return -1;
    m_lineCount = line + 1;
    return line;
}

bool CGlyphText::addGlyph(platform::win32::HDC__* dc, int32_t line, uint32_t character) {
    gdi::TEXTMETRICW metrics{};
    gdi::GLYPHMETRICS glyph{};
    if (!gdi::GetTextMetricsW(dc, &metrics)) return false;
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
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * mapped.RowPitch;
        for (int32_t x = 0; x < width; ++x) std::memcpy(row + 4 * x, "\xFF\xFF\xFF\x00", 4);
    }
    const size_t pitch = (size_t(glyph.gmBlackBoxX) + 3) & ~size_t(3);
    const size_t rows = pitch != 0 ? std::min<size_t>(glyph.gmBlackBoxY, size / pitch) : 0;
    const int32_t top = metrics.tmAscent - glyph.gmptGlyphOrigin.y;
    for (size_t r = 0; r < rows; ++r) {
        const int32_t y = top + static_cast<int32_t>(r);
        if (y < 0 || y >= height) continue;
        for (size_t c = 0; c < pitch; ++c) {
            const int32_t x = glyph.gmptGlyphOrigin.x + static_cast<int32_t>(c);
            if (x < 0 || x >= width) continue;
            const int level = std::min<int>(bits[r * pitch + c], 16);
            pixels[size_t(y) * mapped.RowPitch + 4 * size_t(x) + 3] = static_cast<uint8_t>(level * 255 / 16);
        }
    }
    context->Unmap(texture, 0);

    GlyphRecord& record = m_glyphs[line][m_glyphCounts[line]];
    Release(record.m_texture);
    Release(record.m_view);
    Release(record.m_sampler);
    record.m_texture = texture;
    d3d::D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc{};
    viewDesc.Format = textureDesc.Format;
    viewDesc.ViewDimension = d3d::D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D = {0, textureDesc.MipLevels};
    if (device->CreateShaderResourceView(texture, &viewDesc, &record.m_view) != d3d::S_OK) return false;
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

void CGlyphText::render() {
    d3d::ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    if (!context || !m_vertexShader || !m_pixelShader || !m_inputLayout || !m_vertexBuffer || !m_indexBuffer ||
        !m_rasterizerState || !m_depthState)
        return;
    context->RSSetState(m_rasterizerState);
    context->OMSetDepthStencilState(m_depthState, 0);
    context->IASetIndexBuffer(m_indexBuffer, d3d::DXGI_FORMAT_R32_UINT, 0);
    context->IASetInputLayout(m_inputLayout);
    context->IASetPrimitiveTopology(d3d::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(m_vertexShader, nullptr, 0);
    context->PSSetShader(m_pixelShader, nullptr, 0);
    const d3d::UINT stride = sizeof(Vertex), offset = 0;
    for (int32_t i = 0; i < m_lineCount; ++i) {
        const LinePlacement& place = m_placements[i];
        for (int32_t j = 0; j < m_glyphCounts[i]; ++j) {
            const GlyphRecord& glyph = m_glyphs[i][j];
            context->PSSetShaderResources(0, 1, &glyph.m_view);
            context->PSSetSamplers(0, 1, &glyph.m_sampler);
            // A black copy a little to the left and taller, then the white glyph over it.
            for (int k = 0; k < 2; ++k) {
                const float o = k == 0 ? -1.0f / 256.0f : 0.0f;
                const float left = place.m_x + j * place.m_cellWidth + o, right = left + place.m_cellWidth;
                const float bottom = place.m_y + o, top = place.m_y + place.m_cellHeight - o;
                Vertex vertices[4];
                std::memcpy(vertices, kVertexTemplate, sizeof(vertices));
                const float corners[4][2] = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
                for (int v = 0; v < 4; ++v) {
                    vertices[v].m_position[0] = corners[v][0];
                    vertices[v].m_position[1] = corners[v][1];
                    vertices[v].m_colour[0] = vertices[v].m_colour[1] = vertices[v].m_colour[2] = float(k);
                    vertices[v].m_colour[3] = 1.0f;
                }
                context->UpdateSubresource(m_vertexBuffer, 0, nullptr, vertices, 0, 0);
                context->IASetVertexBuffers(0, 1, &m_vertexBuffer, &stride, &offset);
                context->DrawIndexed(4, 0, 0);
            }
        }
    }
}

void CGlyphText::releaseLines() {
    for (auto& line : m_glyphs) {
        for (GlyphRecord& record : line) {
            Release(record.m_texture);
            Release(record.m_view);
            Release(record.m_sampler);
        }
    }
    m_lineCount = 0;
    std::fill(std::begin(m_glyphCounts), std::end(m_glyphCounts), 0);
    std::fill(std::begin(m_placements), std::end(m_placements), LinePlacement{});
}

void CGlyphText::ReleaseAll() {
    releaseLines();
    Release(m_vertexShader);
    Release(m_pixelShader);
    Release(m_inputLayout);
    Release(m_vertexBuffer);
    Release(m_indexBuffer);
    Release(m_rasterizerState);
    Release(m_depthState);
}

}  // namespace vor::zodiv
