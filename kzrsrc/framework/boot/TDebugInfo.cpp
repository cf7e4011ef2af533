/*
 * Builds a dark panel and four white pool texts on construction and gives them back on
 * destruction; in between the task only reports itself as running, so it does not end by itself.
 */
#include "TDebugInfo.h"

#include "PolyBase.h"
#include "Text.h"

namespace {

constexpr int32_t UNTEXTURED_SHADER = 1;
constexpr uint32_t LINE_ALIGNMENT = 10;
constexpr float LINE_X = 0.09375f;
// On a screen 720 high the lines stand 16 apart: 300 - 284 = 16.
constexpr float LINE_Y[TDebugInfo::LINE_COUNT] = {284.0f / 720.0f, 300.0f / 720.0f, 316.0f / 720.0f,
                                                  332.0f / 720.0f};

}  // namespace

TDebugInfo::TDebugInfo() : m_panel(new vor::zodiv::CPolygon2D(UNTEXTURED_SHADER)) {
    m_panel->SetRectRotateCenter(0.0f, 0.39444f, 0.09375f, 64.0f / 720.0f, 0.0f);
    m_panel->SetColorScale(0.0f, 0.0f, 0.0f, 0.5f);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < LINE_COUNT; ++i) {
        m_lines[i] = CText::Allocate();
        // The slot stays null here, which GetLine passes on and the destructor skips.
        if (m_lines[i] == nullptr) continue;
        CText::SetPosition(m_lines[i], LINE_X, LINE_Y[i], LINE_ALIGNMENT, 0.5f);
        CText::SetColor(m_lines[i], white);
    }
}

TDebugInfo::~TDebugInfo() {
    for (CText*& line : m_lines) {
        if (line != nullptr) CText::Release(line);
        line = nullptr;
    }
    delete m_panel;
}

int32_t TDebugInfo::Update() {
    return vor::TASK_RUNNING;
}
