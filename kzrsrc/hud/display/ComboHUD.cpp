/*
 * Turns an action's times into coloured boxes on a fixed timing bar, drawn from a pool of quads
 * made once. Update rewinds the pool and hands this object to the controlled actor; calls to
 * DrawRangeBar and DrawFrameMarker pass down to DrawQuad, which takes the next quad and advances
 * m_used. Draw then submits the first m_used quads in the order they were taken, so later ones
 * blend over earlier ones.
 */
#include "ComboHUD.h"

#include "TActor.h"
#include "GameControl.h"
#include "PolyBase.h"
#include "Rendering/ZodivRenderingRenderer.h"

namespace {

constexpr int32_t COMBO_PLAIN_SHADER = 1;
constexpr float COMBO_SCREEN_W = 1280.0f;
constexpr float COMBO_SCREEN_H = 720.0f;

const float kComboColours[5][4] = {
    {1.0f, 0.0f, 0.0f, 0.5f},  // red
    {0.0f, 1.0f, 0.0f, 0.5f},  // green
    {0.0f, 0.0f, 1.0f, 0.5f},  // blue
    {1.0f, 1.0f, 0.0f, 0.5f},  // yellow
    {0.0f, 1.0f, 1.0f, 0.5f},  // cyan
};
const float kComboBorder[4] = {0.0f, 0.0f, 0.0f, 0.5f};
const float kComboClearWhite[4] = {1.0f, 1.0f, 1.0f, 0.0f};
const float kComboWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

TComboHUD::TComboHUD() {
    // If the array cannot grow, no quad is made; drawing goes by getCount(), not by POOL_SIZE.
    if (m_quads.resize(POOL_SIZE) != Zodiv::PE_NOERR) return;
    for (int32_t i = 0; i < POOL_SIZE; ++i) m_quads[uint32_t(i)] = new vor::zodiv::CPolygon2D(COMBO_PLAIN_SHADER);
}

TComboHUD::~TComboHUD() {
    for (uint32_t i = 0; i < m_quads.getCount(); ++i) delete m_quads[i];
}

const float* TComboHUD::GetColour(int32_t index) {
    return kComboColours[index >= 0 && index < 5 ? index : 0];
}

int32_t TComboHUD::Update() {
    if (TActor* actor = CGameControl::GetPlayerActor()) {
        // Only the index goes back to zero: the quads are kept and overwritten as they are taken
        // again.
        m_used = 0;
        actor->DrawActionBars(this);
    }
    return vor::TASK_RUNNING;
}

void TComboHUD::Draw(Zodiv::PRendering::PRenderer* renderer) {
    if (!m_visible || renderer == nullptr) return;
    const vor::zodiv::PolyDrawHandle handle = vor::zodiv::SetupAlphaBlendState(renderer);
    const int32_t n = m_used < int32_t(m_quads.getCount()) ? m_used : int32_t(m_quads.getCount());
    for (int32_t i = 0; i < n; ++i) vor::zodiv::DrawPolyBase(handle, m_quads[uint32_t(i)]);
}

void TComboHUD::DrawRangeBar(float from, float to, float total, int32_t colour, int32_t row) {
    // An action without a length has no scale.
    if (!(total > 0.0f)) return;
    const float scale = BAR_LENGTH / total;
    // The range is clipped to 0..total: with total 2, times 0.5 to 1 give x 200 to 400, and an end
    // of 3 stops at 800. A range that starts past the end gets a negative width, which DrawBox
    // drops.
    const float x0 = scale * (from > 0.0f ? from : 0.0f);
    const float x1 = scale * (to < total ? to : total);
    DrawRow(x0, x1, colour, row);
}

void TComboHUD::DrawFrameMarker(float time, float total) {
    if (!(total > 0.0f)) return;
    DrawTimeMark(BAR_LENGTH / total * time);
}

void TComboHUD::DrawRow(float x0, float x1, int32_t colour, int32_t row) {
    DrawBox(x0 + BAR_X, BAR_Y + ROW_HEIGHT * float(row), x1 - x0, ROW_HEIGHT, GetColour(colour));
}

void TComboHUD::DrawTimeMark(float x) {
    // The mark runs from clear to white over 16 units and its right edge is the time: x 400 covers
    // 624 to 640.
    DrawQuad(x + BAR_X - 16.0f, BAR_Y, 16.0f, ROW_HEIGHT, kComboClearWhite, kComboWhite);
}

void TComboHUD::DrawBox(float x, float y, float w, float h, const float colour[4]) {
    if (!(w > 0.0f)) return;
    DrawQuad(x, y, w, h, colour, colour);
    DrawQuad(x, y, BORDER, h, kComboBorder, kComboBorder);
    DrawQuad(x + w - BORDER, y, BORDER, h, kComboBorder, kComboBorder);
    // These strips start inside the side strips, since overlapping corners would blend the
    // half-transparent black twice.
    DrawQuad(x + BORDER, y, w - 2.0f * BORDER, BORDER, kComboBorder, kComboBorder);
    DrawQuad(x + BORDER, y + h - BORDER, w - 2.0f * BORDER, BORDER, kComboBorder, kComboBorder);
}

void TComboHUD::DrawQuad(float x, float y, float w, float h, const float colourA[4], const float colourB[4]) {
    // A frame never needs more than the pool; further requests are dropped.
    if (m_used < 0 || m_used >= int32_t(m_quads.getCount())) return;
    vor::zodiv::CPolygon2D* quad = m_quads[uint32_t(m_used)];
    quad->SetRect(x / COMBO_SCREEN_W, y / COMBO_SCREEN_H, w / COMBO_SCREEN_W, h / COMBO_SCREEN_H);
    float colours[16];
    // Vertices 0 and 3 form the left edge, 1 and 2 the right, so two colours make a horizontal
    // gradient.
    const float* order[4] = {colourA, colourB, colourB, colourA};
    for (int32_t v = 0; v < 4; ++v) {
        for (int32_t c = 0; c < 4; ++c) colours[v * 4 + c] = order[v][c];
    }
    quad->SetVertexColors(colours);
    QuadRecord& record = m_records[m_used];
    record = {x, y, w, h, {}, {}};
    for (int32_t c = 0; c < 4; ++c) {
        record.m_left[c] = colourA[c];
        record.m_right[c] = colourB[c];
    }
    ++m_used;
}
