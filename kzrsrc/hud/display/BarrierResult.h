#pragma once
// Two small screens of play. TAppearIcon is the prompt that slides in while
// the player stands in a stage exit. TBarrierResult is the result of an
// arena fight: the display's score with the fight's bonuses and penalties
// from the score bookkeeping, rated against five thresholds, the rating
// written back and answered by a voice line, the figures on ten digit rows.
// Both lay out their pictures with scripts of "make_data/AvsScript/Q5/menu".
#include <cstdint>

#include "DigitDisplay.h"
#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;

namespace vor::zodiv {
class C2DObject;
}

enum : int32_t {
    APPEAR_NEXT_AREA = 0,
    APPEAR_MEGAMI = 1,
    BARRIER_RESULT_STORY = 0,
    BARRIER_RESULT_MISSION = 1,
    BARRIER_RESULT_ROWS = 10,
    // The rows of the figures.
    BARRIER_ROW_SCORE = 0,
    BARRIER_ROW_ITEMS = 1,
    BARRIER_ROW_DAMAGE = 2,
    BARRIER_ROW_NO_ITEM = 3,
    BARRIER_ROW_DEATHS = 4,
    BARRIER_ROW_TOTAL = 5,
    BARRIER_ROW_RANK_S = 6,
};

class TAppearIcon : public vor::zodiv::ZodivTask {
public:
    TAppearIcon();
    ~TAppearIcon() override;
    TAppearIcon(const TAppearIcon&) = delete;
    TAppearIcon& operator=(const TAppearIcon&) = delete;

    // Starts "appear_icon".
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Kind 0 "appear_next_area", 1 "appear_megami" slides in (x to 0 over
    // 300 ms, easing out); any other kind shows nothing and disarms Hide.
    void Show(int32_t kind);
    // The shown part slides out (x to 500 over 150 ms).
    void Hide();
    bool IsShown() const { return m_shown; }
    // The picture host while the layout runs, else null.
    TAvsImage* GetImage() const { return m_layout.GetImage(); }

private:
    ScreenLayout m_layout;
    VariableHandle m_type{"$appear_icon_type"};
    int32_t m_part = 0;
    bool m_shown = false;
};

class TBarrierResult : public vor::zodiv::ZodivTask {
public:
    // mode: BARRIER_RESULT_STORY or BARRIER_RESULT_MISSION. Forbids the pause
    // menu, registers as the shown fence result and hides the display's tips.
    explicit TBarrierResult(int32_t mode);
    // Unregisters and allows the pause menu again.
    ~TBarrierResult() override;
    TBarrierResult(const TBarrierResult&) = delete;
    TBarrierResult& operator=(const TBarrierResult&) = delete;

    // Starts "barrier_result", takes the score and rates the fight.
    int32_t Init() override;
    // Follows "$barrier_result_status" as the layout script steps it.
    int32_t Update() override;
    // The layout script's end ends the screen (a mission's result hears 0).
    int32_t OnEvent(vor::TaskEventCode code) override;

    int32_t GetValue(int32_t row) const { return m_values[row]; }
    const CDigitDisplay& GetRow(int32_t row) const { return m_rows[row]; }
    int32_t GetMode() const { return m_mode; }
    TAvsImage* GetImage() const { return m_image; }

    // The rank of a total against the thresholds: 6 (V) down to 1 (below C).
    static int32_t RateTotal(int32_t total, const int32_t thresholds[5]);
    // The voice cue of a rating for the character of "$player1"; pick 0-4
    // chooses among the cell's five. Null when nothing plays.
    static const char* GetVoiceCue(int32_t player, int32_t rank, int32_t pick);

private:
    enum Handle : int32_t {
        STATUS,
        RANK,
        RANK_V,
        RANK_S,
        RANK_A,
        RANK_B,
        RANK_C,
        DAMAGE_RATE = 29,
        DAMAGE_MIN = 30,
        DEAD_PENALTY = 32,
        DEAD_PENALTY_MIN = 33,
        NO_ITEM = 34,
        HANDLE_COUNT = 35,
    };

    bool FindParts();
    void React(int32_t from, int32_t to);

    TAvsRun* m_run = nullptr;
    VariableHandle m_handles[HANDLE_COUNT];
    float m_statusTime = 0.0f;
    int32_t m_lastStatus = 0;
    TAvsImage* m_image = nullptr;
    int32_t m_values[BARRIER_RESULT_ROWS] = {};
    int32_t m_mode;
    CDigitDisplay m_rows[BARRIER_RESULT_ROWS];
    vor::zodiv::C2DObject* m_penaltyBasePicture = nullptr;
    vor::zodiv::C2DObject* m_penaltyLinePicture = nullptr;
    CgParams* m_penaltyBase = nullptr;  // "digit_4_base"
    CgParams* m_penaltyLine = nullptr;  // "chap_result_moji17"
    bool m_partsFound = false;
};
