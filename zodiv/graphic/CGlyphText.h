#pragma once
// Text in the system font for strings the bitmap font cannot hold (user names
// in any script): each character becomes its own texture from the platform's
// glyph outlines, and every line is drawn as a row of equal cells over the
// finished frame by a render-thread callback, with a shader compiled when the
// text is created.
#include <cstdint>
#include <vector>

#include "ZodivMemory.h"

namespace platform::d3d11 {
class ID3D11Buffer;
class ID3D11DepthStencilState;
class ID3D11InputLayout;
class ID3D11PixelShader;
class ID3D11RasterizerState;
class ID3D11SamplerState;
class ID3D11ShaderResourceView;
class ID3D11Texture2D;
class ID3D11VertexShader;
}  // namespace platform::d3d11

namespace platform::win32 {
struct HDC__;
}
namespace Zodiv::PRendering {
struct PRenderCallbackArguments;
}

namespace vor::zodiv {

// The one instance belongs to whoever creates it (the ranking screen); every
// operation does nothing without it.
class CGlyphText : public Zodiv::PMemoryBase {
public:
    static constexpr int32_t kMaxLines = 64;
    static constexpr int32_t kMaxGlyphs = 100;

    // Makes the instance, its shader and buffers: 0, or -1 when any of those
    // fails (the instance then stays, drawing nothing).
    static int32_t Create();
    static void Destroy();
    // Forgets every line and its glyphs.
    static void Clear();
    // Rasterises a UTF-8 string into the next line: its index, or -1.
    static int32_t AddLine(const char* text);
    // x is the fraction of the screen width of the line's left edge, y is 1 +
    // the device y of its bottom edge (0 bottom, 2 top), cells in device units.
    static void SetLinePlacement(int32_t line, float x, float y, float cellWidth, float cellHeight);
    // Draws every line (render thread).
    static void Render(Zodiv::PRendering::PRenderCallbackArguments* arguments);

    CGlyphText(const CGlyphText&) = delete;
    CGlyphText& operator=(const CGlyphText&) = delete;

private:
    struct GlyphRecord {
        platform::d3d11::ID3D11Texture2D* m_texture;
        platform::d3d11::ID3D11ShaderResourceView* m_view;
        platform::d3d11::ID3D11SamplerState* m_sampler;
    };
    struct LinePlacement {
        float m_x, m_y, m_cellWidth, m_cellHeight;
    };
    // The glyphs of one size, copied one a layer.
    struct GlyphArray {
        platform::d3d11::ID3D11Texture2D* m_texture;
        platform::d3d11::ID3D11ShaderResourceView* m_view;
        uint32_t m_width, m_height, m_layers;
    };
    // Glyphs in drawing order that share an array: one draw.
    struct GlyphRun {
        uint32_t m_array, m_firstIndex, m_indexCount;
        platform::d3d11::ID3D11SamplerState* m_sampler;
    };

    CGlyphText();
    ~CGlyphText();
    int32_t createResources();
    int32_t addLine(const char* text);
    bool addGlyph(platform::win32::HDC__* dc, int32_t line, uint32_t character);
    void render();
    void renderEachGlyph();
    bool buildFrameCache();
    void releaseFrameCache();
    void releaseLines();
    void ReleaseAll();

    int32_t m_fontHeight = 128;
    int32_t m_lineCount = 0;
    char m_faceName[32] = {};
    int32_t m_glyphCounts[kMaxLines] = {};
    GlyphRecord m_glyphs[kMaxLines][kMaxGlyphs] = {};
    LinePlacement m_placements[kMaxLines] = {};
    platform::d3d11::ID3D11VertexShader* m_vertexShader = nullptr;
    platform::d3d11::ID3D11PixelShader* m_pixelShader = nullptr;
    platform::d3d11::ID3D11InputLayout* m_inputLayout = nullptr;
    platform::d3d11::ID3D11Buffer* m_vertexBuffer = nullptr;
    platform::d3d11::ID3D11Buffer* m_indexBuffer = nullptr;
    // Drawn over everything whatever the passes before left: the quads face
    // away under back-face culling, and a depth test would let the black copy
    // drawn first hide the white glyph.
    platform::d3d11::ID3D11RasterizerState* m_rasterizerState = nullptr;
    platform::d3d11::ID3D11DepthStencilState* m_depthState = nullptr;

    // What stays the same from frame to frame while the lines do: the glyphs
    // copied into texture arrays and every quad's vertices, strips cut by the
    // restart index. A frame then binds an array per run of glyphs instead of
    // a texture per glyph and uploads nothing; the quads, their order and
    // their texels are those of the glyph-by-glyph draws, which remain for
    // when the cache cannot be made.
    platform::d3d11::ID3D11PixelShader* m_arrayPixelShader = nullptr;
    std::vector<GlyphArray> m_arrays;
    std::vector<GlyphRun> m_runs;
    platform::d3d11::ID3D11Buffer* m_quadVertices = nullptr;
    platform::d3d11::ID3D11Buffer* m_quadIndices = nullptr;
    bool m_cacheStale = true;  // guarded by the render-context lock, as the lines are
};

// The game's render phase inserts this after the queued one-frame texts; it
// takes no user data.
inline constexpr void (*RenderGlyphTexts)(Zodiv::PRendering::PRenderCallbackArguments*) = &CGlyphText::Render;

}  // namespace vor::zodiv
