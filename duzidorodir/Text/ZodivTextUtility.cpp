/*
 * Maps text render modes 0 to 6 to their names and scene render pass types. The pass types are
 * static objects here, and the constructor puts their addresses into a table that every utility
 * object shares. The name table and the address table must keep the same order, because lookups
 * index both by mode.
 */
#include "Text/ZodivTextUtility.h"

#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Text/ZodivBitmapFont.h"

namespace Zodiv::PText {

namespace {

using PRendering::PSceneRenderPassType;

struct PRenderModeName {
    const char* m_name;
    uint32_t m_mode;
};

// The styles' names by mode, closed by (no name, 7).
const PRenderModeName s_renderModeNames[] = {{"RenderText_AlphaBlend", 0},
                                             {"RenderText_AlphaTest", 1},
                                             {"RenderText_HardEdges", 2},
                                             {"RenderText_SoftEdges", 3},
                                             {"RenderText_SoftEdgesAndOutline", 4},
                                             {"RenderText_SoftEdgesAndShadow", 5},
                                             {"RenderText_SoftEdgesAndGlow", 6},
                                             {nullptr, 7}};

// Declared in the system, so registered before any module starts.
PSceneRenderPassType s_alphaBlend("RenderText_AlphaBlend", false);
PSceneRenderPassType s_alphaTest("RenderText_AlphaTest", false);
PSceneRenderPassType s_hardEdges("RenderText_HardEdges", false);
PSceneRenderPassType s_softEdges("RenderText_SoftEdges", false);
PSceneRenderPassType s_softEdgesAndOutline("RenderText_SoftEdgesAndOutline", false);
PSceneRenderPassType s_softEdgesAndShadow("RenderText_SoftEdgesAndShadow", false);
PSceneRenderPassType s_softEdgesAndGlow("RenderText_SoftEdgesAndGlow", false);

// Indexed by mode. Entries are null until a constructor runs; a lookup before then goes by name
// instead.
PSceneRenderPassType* s_passTypes[7] = {};

}  // namespace

PUtilityText::PUtilityText() : PUtility("Text") {
    // Position is the mode: entry 4 is the outline style, matching the name at index 4.
    PSceneRenderPassType* const types[7] = {&s_alphaBlend,          &s_alphaTest,          &s_hardEdges,
                                            &s_softEdges,           &s_softEdgesAndOutline, &s_softEdgesAndShadow,
                                            &s_softEdgesAndGlow};
    for (uint32_t i = 0; i < 7; ++i) s_passTypes[i] = types[i];
}

PResult PUtilityText::initialize() {
    RegisterBitmapFontClasses();
    return PE_NOERR;
}

PRendering::PSceneRenderPassType* PUtilityText::getRenderPassType(uint32_t mode) {
    if (mode >= 7) return nullptr;
    // A null result is not remembered, so the next call for that mode searches again.
    if (s_passTypes[mode] == nullptr) s_passTypes[mode] = PSceneRenderPassType::FindObject(s_renderModeNames[mode].m_name);
    return s_passTypes[mode];
}

const char* PUtilityText::GetRenderModeName(uint32_t mode) {
    // Mode 6 gives "RenderText_SoftEdgesAndGlow"; 7 and above give null without reading the table.
    return mode < 7 ? s_renderModeNames[mode].m_name : nullptr;
}

}  // namespace Zodiv::PText
