/*
 * Draws bitmap-font text of two kinds: pool texts that their owners keep and draw through
 * CText::Draw, and queued texts that FlushTextQueue draws and drops. Both are CText objects built
 * once at boot, sharing the font, screen metrics and shadow offset in s_layer. A text keeps its
 * string, position and look, while its transform is worked out each time it is drawn. TText has to
 * load both clusters before any text exists, and TText::Release has to come after the last use,
 * since it destroys the texts with their font.
 */
#include "Text.h"

#include <cstring>
#include <new>

#include "CCatAssetManager.h"
#include "FnameTable.h"
#include "NameHash.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "TLoadCatAsset.h"
#include "Text/ZodivBitmapFont.h"
#include "Text/ZodivBitmapFontText.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"

using Zodiv::PText::PBitmapFont;
using Zodiv::PText::PBitmapFontText;
using Zodiv::PText::PBitmapFontTextMaterial;

namespace {

constexpr int32_t POOL_SIZE = 140;
constexpr uint32_t LIST_SIZE = 64;
constexpr uint32_t LIST_COUNT = 3;

// Where a text sits and how it is aligned; the text and its shadow each have one.
struct Placement {
    float m_x, m_y, m_scale;
    uint32_t m_alignment;
};

// The state shared by all texts. m_pool and m_lists are null until the boot step builds them,
// after a failed load and after Release; Allocate and PrintText test for that null to know whether
// texts exist.
struct TextLayer {
    Zodiv::PCluster* m_clusters[2] = {nullptr, nullptr};  // 0 font shader, 1 font
    PBitmapFont* m_font = nullptr;
    CText* m_pool = nullptr;  // POOL_SIZE objects
    uint8_t m_used[POOL_SIZE] = {};
    CText* m_lists = nullptr;  // LIST_COUNT x LIST_SIZE objects
    uint32_t m_listCount[LIST_COUNT] = {};
    uint32_t m_currentList = 0;
    // The screen: width / height, pixels, vertical scale.
    float m_aspect = 16.0f / 9.0f;
    float m_width = 1280.0f;
    float m_height = 720.0f;
    float m_verticalScale = 1.0f;
    float m_shadowOffset[2] = {2.5f, 2.0f};
};

TextLayer s_layer;

// count texts built in one engine block; null when the block cannot be had.
CText* CreateTexts(uint32_t count) {
    // The constructor is given the shader cluster and font from s_layer, so both must be set
    // before this call. The objects are built in place in one raw block, which is why DestroyTexts
    // runs the destructors itself and then frees the block.
    void* block = Zodiv::AllocateAlignedMemory(sizeof(CText) * count, alignof(CText));
    if (block == nullptr) return nullptr;
    CText* texts = static_cast<CText*>(block);
    for (uint32_t i = 0; i < count; ++i) ::new (&texts[i]) CText(s_layer.m_clusters[0], s_layer.m_font);
    return texts;
}

void DestroyTexts(CText*& texts, uint32_t count) {
    if (texts == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) texts[i].~CText();
    Zodiv::FreeMemory(texts);
    texts = nullptr;
}

float FontSize() { return s_layer.m_font ? float(s_layer.m_font->m_fontSize) : 1.0f; }

// The text's transform for a placement. The layout space runs from -aspect
// to aspect across and from -1 (bottom) to 1 up; the text effect draws in
// device coordinates, so x is taken back to -1..1 on the way.
void UpdatePlacement(CText& text, const Placement& place) {
    const float aspect = s_layer.m_aspect;
    // With an aspect of 16/9, the position (1.0, 0.25) becomes x = 1.778 and y = 0.5.
    // Right-aligned with a width of 0.4, x moves to 1.378, and the final division by the aspect
    // gives 0.775 in device coordinates.
    float x = (place.m_x - 0.5f) * 2.0f * aspect;
    float y = (0.5f - place.m_y) * 2.0f;
    // At scale 1.0 and a font size of 27, one font unit becomes 1 / 364.5, so 27 units make a line
    // of 1 / 13.5.
    const float glyphScale = place.m_scale / (FontSize() * 13.5f);
    const float line = place.m_scale / 13.5f;
    const float width = glyphScale * text.m_fontText->getWidth();
    // The width is that of the current string, so a centred or right-aligned text stays aligned
    // when SetText changes it. Each flag is tested by itself: CENTER and RIGHT together would
    // shift x by one and a half widths.
    if (place.m_alignment & TEXT_ALIGN_CENTER) x -= width / 2.0f;
    if (place.m_alignment & TEXT_ALIGN_RIGHT) x -= width;
    if (place.m_alignment & TEXT_ALIGN_VCENTER) y -= line / 2.0f;
    if (place.m_alignment & TEXT_ALIGN_UP) y -= line;
    const float v = s_layer.m_verticalScale;
    const Vectormath::Aos::Matrix4 transform(
        Vectormath::Aos::Vector4(glyphScale / aspect, 0.0f, 0.0f, 0.0f),
        Vectormath::Aos::Vector4(0.0f, glyphScale * v, 0.0f, 0.0f), Vectormath::Aos::Vector4(0.0f, 0.0f, 1.0f, 0.0f),
        Vectormath::Aos::Vector4(x / aspect, y * v, 0.0f, 1.0f));
    text.m_fontText->getPlacement().setMatrix(transform);
}

void Render(CText& text, const Placement& place, const float* colour, Zodiv::PRendering::PRendererBase* renderer) {
    UpdatePlacement(text, place);
    text.m_fontMaterial->setTextColor(colour);
    text.m_fontText->render(renderer);
}

}  // namespace

// ---- Texts ----

CText::CText(Zodiv::PCluster* shaderCluster, PBitmapFont* font)
    : m_fontMaterial(new PBitmapFontTextMaterial(font)), m_fontText(nullptr) {
    m_fontMaterial->initialiseFromCluster(shaderCluster, Zodiv::PText::PTEXT_STYLE_ALPHA_BLEND);
    m_fontText = new PBitmapFontText(m_fontMaterial);
    m_fontText->reserve(256);
    m_fontText->setLineSpacing(1.2f);
}

CText::~CText() {
    delete m_fontText;  // the text first: it draws with the material
    delete m_fontMaterial;
}

CText* CText::Allocate() {
    if (s_layer.m_pool == nullptr) return nullptr;
    for (int32_t i = 0; i < POOL_SIZE; ++i) {
        if (s_layer.m_used[i]) continue;
        s_layer.m_used[i] = 1;
        return &s_layer.m_pool[i];
    }
    return nullptr;
}

void CText::Release(CText* text) {
    // The null test comes first because the bounds are computed from m_pool. One-frame texts lie
    // in another block and are turned away by the range test.
    if (s_layer.m_pool == nullptr || text < s_layer.m_pool || text >= s_layer.m_pool + POOL_SIZE) return;
    s_layer.m_used[text - s_layer.m_pool] = 0;
}

void CText::SetText(CText* text, const char* string) {
    if (string == nullptr || string[0] == 0) {
        text->m_visible = false;
        return;
    }
    text->m_visible = true;
    text->m_fontText->setText(string);
}

void CText::SetPosition(CText* text, float x, float y, uint32_t alignment, float scale) {
    text->m_x = x;
    text->m_y = y;
    text->m_alignment = alignment;
    text->m_scale = scale;
}

void CText::SetColor(CText* text, const float* rgba) { std::memcpy(text->m_color, rgba, sizeof(text->m_color)); }

void CText::SetShadow(CText* text, bool shadow) { text->m_shadow = shadow; }

float CText::GetWidth(CText* text) {
    return text->m_fontText->getWidth() / (FontSize() * 12.0f) / s_layer.m_aspect * 0.5f;
}

void CText::Draw(CText* text, Zodiv::PRendering::PRendererBase* renderer) {
    if (!text->m_visible) return;
    if (text->m_shadow) {
        // The offset is in pixels but positions are fractions: at a width of 1280, 2.5 pixels
        // become about 0.002. The shadow is drawn first so that the text covers it.
        const Placement shadow = {text->m_x + s_layer.m_shadowOffset[0] / s_layer.m_width,
                                  text->m_y + s_layer.m_shadowOffset[1] / s_layer.m_height, text->m_scale,
                                  text->m_alignment};
        // The alpha comes from the text's own colour, so a text that fades takes its shadow with
        // it.
        const float colour[4] = {text->m_shadowColor[0], text->m_shadowColor[1], text->m_shadowColor[2],
                                 text->m_color[3]};
        Render(*text, shadow, colour, renderer);
    }
    Render(*text, {text->m_x, text->m_y, text->m_scale, text->m_alignment}, text->m_color, renderer);
}

// ---- One-frame texts ----

void PrintText(const char* string, float x, float y, const float* rgb, uint32_t alignment, bool shadow) {
    uint32_t& count = s_layer.m_listCount[s_layer.m_currentList];
    if (s_layer.m_lists == nullptr || string == nullptr || string[0] == 0 || rgb == nullptr || count >= LIST_SIZE)
        return;
    // The count is a reference into s_layer, so count++ also claims the slot. With list 1 current
    // and 5 texts waiting, this is object 1 * 64 + 5 = 69.
    CText* text = &s_layer.m_lists[s_layer.m_currentList * LIST_SIZE + count++];
    // The object still holds the values of an earlier frame, so everything that varies between
    // calls is set again.
    CText::SetShadow(text, shadow);
    const float colour[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
    CText::SetColor(text, colour);
    CText::SetText(text, string);
    CText::SetPosition(text, x, y, alignment, 0.75f);
}

void FlushTextQueue(Zodiv::PRendering::PRendererBase* renderer) {
    if (s_layer.m_lists == nullptr) return;
    const uint32_t list = s_layer.m_currentList;
    for (uint32_t i = 0; i < s_layer.m_listCount[list]; ++i) CText::Draw(&s_layer.m_lists[list * LIST_SIZE + i], renderer);
    s_layer.m_listCount[list] = 0;
    // The next frame fills other objects, and the ones just drawn are left alone until two more
    // flushes have passed: list 0, 1, 2, then 0 again.
    s_layer.m_currentList = (list + 1) % LIST_COUNT;
}

void SetTextScreenMetrics(float aspect, float width, float height, float verticalScale) {
    // Positions are stored as fractions and these values are read at draw time, so texts already
    // placed follow a change at their next Draw.
    s_layer.m_aspect = aspect;
    s_layer.m_width = width;
    s_layer.m_height = height;
    s_layer.m_verticalScale = verticalScale;
}

void SetTextShadowOffset() {
    s_layer.m_shadowOffset[0] = 2.5f;
    s_layer.m_shadowOffset[1] = 2.0f;
}

// ---- The boot step ----

namespace vor::zodiv {

namespace {
enum : TaskEventCode { SHADER_LOADED = 1, FONT_LOADED = 2, LOAD_FAILED = -1 };
}

// Without its font the game runs on with no texts: the boot reports the step
// done, Allocate answers null and PrintText does nothing.
int32_t TText::GiveUp() {
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "TText: the font clusters could not be loaded; the game has no texts\n");
    if (Task* parent = GetParent()) parent->PostEvent(0);
    return TASK_FINISHED;
}

int32_t TText::Init() {
    const char* shaderPath = FnameTable::GetPath(CalcNameHash("FONT"), CalcNameHash("SHADER"), 0, 0);
    const char* fontPath = FnameTable::GetPath(CalcNameHash("FONT"), CalcNameHash("FGEN"), 0, 0);
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "%s\n", shaderPath ? shaderPath : "");
    if (shaderPath == nullptr || fontPath == nullptr) return GiveUp();
    // Both loaders use the same failure code. OnEvent does not look at it, but recognises a
    // failure by the loaders being gone without a complete font.
    AddChild(new TLoadPClusterFile(shaderPath, &s_layer.m_clusters[0], SHADER_LOADED, LOAD_FAILED));
    AddChild(new TLoadPClusterFile(fontPath, &s_layer.m_clusters[1], FONT_LOADED, LOAD_FAILED));
    return TASK_WAITING;
}

int32_t TText::OnEvent(TaskEventCode code) {
    // The shader's own event falls through to the end, where the font loader is still a child and
    // the step keeps waiting.
    if (code == FONT_LOADED && s_layer.m_clusters[0] != nullptr && s_layer.m_clusters[1] != nullptr) {
        // A font shader refused as it is finished is not used: the boot's
        // check then names its file.
        if (Zodiv::PFramework::ResolveLoadedClusters(&s_layer.m_clusters[0], 1) != Zodiv::PE_NOERR) {
            DestroyCluster(s_layer.m_clusters[0]);
            // Left in place, the pointer would make Release destroy this cluster a second time.
            s_layer.m_clusters[0] = nullptr;
            return GiveUp();
        }
        Zodiv::PClassDescriptor* fonts = Zodiv::GetTypeDescriptor<PBitmapFont>();
        Zodiv::PCluster* fontCluster = s_layer.m_clusters[1];
        for (Zodiv::PInstanceList* list = fontCluster->firstInstanceList(); list;
             list = fontCluster->nextInstanceList(list)) {
            if (list->m_count == 0 || !list->m_classDescriptor->isTypeOf(fonts)) continue;
            s_layer.m_font = reinterpret_cast<PBitmapFont*>(static_cast<uint8_t*>(list->m_firstObject) -
                                                            list->m_classDescriptor->m_offsetToBase);
            break;
        }
        if (s_layer.m_font == nullptr) return GiveUp();
        // Both calls need the shader cluster and the font found above. A failed allocation does
        // not stop the boot: it leaves a null pointer, which Allocate and PrintText check for.
        s_layer.m_lists = CreateTexts(LIST_COUNT * LIST_SIZE);
        s_layer.m_pool = CreateTexts(POOL_SIZE);
        // Release leaves these flags and counts as they were, so they are cleared here for texts
        // built after an earlier Release.
        std::memset(s_layer.m_used, 0, sizeof(s_layer.m_used));
        std::memset(s_layer.m_listCount, 0, sizeof(s_layer.m_listCount));
        s_layer.m_currentList = 0;
        if (Task* parent = GetParent()) parent->PostEvent(0);
        return TASK_FINISHED;
    }
    // Both loaders have reported (finished children are gone by now) and the font is not complete.
    if (GetFirstChild() == nullptr) return GiveUp();
    return TASK_WAITING;
}

void TText::Release() {
    // The texts go before the clusters, because their materials were set up from the shader
    // cluster and the font they use lives in the font cluster.
    DestroyTexts(s_layer.m_lists, LIST_COUNT * LIST_SIZE);
    DestroyTexts(s_layer.m_pool, POOL_SIZE);
    for (Zodiv::PCluster*& cluster : s_layer.m_clusters) {
        DestroyCluster(cluster);
        cluster = nullptr;
    }
    s_layer.m_font = nullptr;
}

Zodiv::PCluster*& TText::FontCluster(int32_t index) { return s_layer.m_clusters[index & 1]; }

PBitmapFont* TText::GetFont() { return s_layer.m_font; }

}  // namespace vor::zodiv
