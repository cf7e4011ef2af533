#pragma once
// The practice mode's action timing display: one bar 800 layout units long
// stands for the action the controlled heroine performs, and coloured boxes
// on it mark its phases (row 0: red to the split point, blue after it,
// yellow attack windows) and its input windows (row 1, cyan), with a marker
// at the current time. Each frame the pool of 150 plain quads is emptied and
// the heroine draws into it; without a heroine the last frame's boxes stay.
#include <cstdint>

#include "ActionTiming.h"
#include "ZodivArray.h"
#include "ZodivTask.h"

namespace vor::zodiv {
class CPolygon2D;
}

class TComboHUD : public vor::zodiv::ZodivTask, public CActionTimingBars {
public:
    static constexpr int32_t POOL_SIZE = 150;
    static constexpr float BAR_LENGTH = 800.0f;
    static constexpr float BAR_X = 240.0f;
    static constexpr float BAR_Y = 540.0f;
    static constexpr float ROW_HEIGHT = 32.0f;
    static constexpr float BORDER = 4.0f;

    // The pool's quads (plain shader) are made here.
    TComboHUD();
    ~TComboHUD() override;
    TComboHUD(const TComboHUD&) = delete;
    TComboHUD& operator=(const TComboHUD&) = delete;

    // With a controlled heroine: the pool empties and she draws her action.
    int32_t Update() override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    void DrawRangeBar(float from, float to, float total, int32_t colour, int32_t row) override;
    void DrawFrameMarker(float time, float total) override;
    // Rows and boxes in layout units of the 1280 x 720 screen from its
    // top-left corner.
    void DrawRow(float x0, float x1, int32_t colour, int32_t row);
    void DrawTimeMark(float x);
    void DrawBox(float x, float y, float w, float h, const float colour[4]);
    // Takes the next quad: its rectangle and its vertex colours A, B, B, A.
    // Past the pool's end nothing is drawn.
    void DrawQuad(float x, float y, float w, float h, const float colourA[4], const float colourB[4]);

    // What quad i was last set to: its rectangle in layout units and its
    // left and right colours.
    struct QuadRecord {
        float m_x, m_y, m_w, m_h;
        float m_left[4];
        float m_right[4];
    };
    const QuadRecord& GetQuad(int32_t i) const { return m_records[i >= 0 && i < POOL_SIZE ? i : 0]; }
    int32_t GetUsed() const { return m_used; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    // The colour of an index 0 to 4 (index 0 outside).
    static const float* GetColour(int32_t index);

private:
    Zodiv::PArray<vor::zodiv::CPolygon2D*> m_quads;
    int32_t m_used = 0;
    bool m_visible = true;
    QuadRecord m_records[POOL_SIZE] = {};
};
