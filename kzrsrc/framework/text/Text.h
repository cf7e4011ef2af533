#pragma once
// The game's everyday text: script texts, menu labels, numbers and one-frame
// messages, drawn with the engine's bitmap-font text in the one font loaded
// at boot. Owners that keep a text on screen take a CText from a pool of
// 140; PrintText queues a text for the current frame only, and the render
// phase draws the queue with FlushTextQueue.
//
// Positions are screen fractions from the top-left corner; a scale of 1.0
// makes a line 1/13.5 of the half screen height tall.
#include <cstdint>

#include "ZodivTask.h"

namespace Zodiv {
class PCluster;
namespace PRendering {
class PRendererBase;
}
namespace PText {
class PBitmapFont;
class PBitmapFontText;
class PBitmapFontTextMaterial;
}  // namespace PText
}  // namespace Zodiv

// Alignment flags of a text's position.
enum : uint32_t {
    TEXT_ALIGN_CENTER = 1,   // centred horizontally on x
    TEXT_ALIGN_RIGHT = 2,    // ends at x
    TEXT_ALIGN_VCENTER = 4,  // centred vertically on y
    TEXT_ALIGN_UP = 8,       // shifted up by a full line
};

class CText {
public:
    // The first free pool text (marked used), or null when all 140 are used
    // or the pool does not exist yet.
    static CText* Allocate();
    // Frees a pool text; a pointer outside the pool is ignored. The text keeps its contents.
    static void Release(CText* text);
    // A null or empty string hides the text (keeping the old string); any
    // other shows it.
    static void SetText(CText* text, const char* string);
    static void SetPosition(CText* text, float x, float y, uint32_t alignment, float scale);
    static void SetColor(CText* text, const float* rgba);
    static void SetShadow(CText* text, bool shadow);
    // The laid-out width as a screen fraction, for a scale of 0.5.
    static float GetWidth(CText* text);
    // Draws the shadow (when on) and then the text; nothing when hidden.
    static void Draw(CText* text, Zodiv::PRendering::PRendererBase* renderer);

    // Black shadow, colour (0, 0, 0, 1), shadow on, hidden; a material of the
    // font-shader cluster and a text of 256 characters with line spacing 1.2.
    CText(Zodiv::PCluster* shaderCluster, Zodiv::PText::PBitmapFont* font);
    ~CText();
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_scale = 0.0f;
    uint32_t m_alignment = 0;
    float m_shadowColor[3] = {0.0f, 0.0f, 0.0f};
    float m_color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Zodiv::PText::PBitmapFontTextMaterial* m_fontMaterial;
    Zodiv::PText::PBitmapFontText* m_fontText;
    bool m_shadow = true;
    bool m_visible = false;
};

// Queues a text for this frame: the current list's next object gets the
// string, position, alignment, colour (r, g, b, 1), shadow flag and scale
// 0.75. Nothing without the lists, for an empty string, without a colour or
// once 64 wait.
void PrintText(const char* string, float x, float y, const float* rgb, uint32_t alignment, bool shadow);
// Draws the current list's visible texts in order, empties it and makes the
// next of the three lists current. Once per frame, from the render phase.
void FlushTextQueue(Zodiv::PRendering::PRendererBase* renderer);

// The screen the texts are placed on: width / height, pixels, vertical scale.
void SetTextScreenMetrics(float aspect, float width, float height, float verticalScale);
// The shadow's offset: 2.5 pixels right, 2 down.
void SetTextShadowOffset();

namespace vor::zodiv {

// Boot step of the root task: loads the font-shader and font clusters named
// in the file-name tables ("FONT"/"SHADER", "FONT"/"FGEN"), then builds the
// pool and the one-frame lists and reports event 0 to its parent.
class TText : public ZodivTask {
public:
    int32_t Init() override;
    // Builds the texts once both clusters are in (event 2 follows event 1,
    // as the loads take turns). When the tables name no font, or both
    // loaders have reported without it, the step ends with an error message
    // and the game runs without texts.
    int32_t OnEvent(TaskEventCode code) override;
    // Destroys the pool and the lists with their texts, then both clusters.
    static void Release();

    // The two clusters (0 font shader, 1 font), set by their loaders.
    static Zodiv::PCluster*& FontCluster(int32_t index);
    static Zodiv::PText::PBitmapFont* GetFont();

private:
    int32_t GiveUp();
};

}  // namespace vor::zodiv
