#pragma once
// The quest screen: the thirty quests as a grid of windows, six columns of
// five with three columns in view, each with a bar of its progress toward
// the last of its three prizes; a cursor over the windows and the focused
// quest's help line. It only reads the progress data. Its layout is the menu
// script "questmode"; the screen slides the windows and arrows in and out
// itself and posts 14 when it closes.
#include <cstdint>

#include "ScreenLayout.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class TMenuHelp;
struct CgParams;

class TQuestMode : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_SETUP, STATE_SLIDE_IN, STATE_INPUT, STATE_SLIDE_OUT, STATE_LEAVE };
    static constexpr int32_t QUESTS = 30;
    static constexpr int32_t ROWS = 5;
    static constexpr int32_t LAST_OFFSET = 3;
    static constexpr int32_t EXIT_CODE = 14;
    // The left stick: a step at once, then after 0.35 s and every 0.05 s.
    static constexpr float STICK_FIRST = 0.35f;
    static constexpr float STICK_AGAIN = 0.3f;

    TQuestMode();
    ~TQuestMode() override;

    int32_t Init() override;
    int32_t Update() override;

    int32_t GetState() const { return m_state; }
    int32_t GetCursor() const { return m_cursor; }
    int32_t GetColumnOffset() const { return m_offset; }
    float GetRatio(int32_t quest) const { return quest >= 0 && quest < QUESTS ? m_ratios[quest] : 0.0f; }
    TAvsImage* GetImage() const { return m_layout.GetImage(); }

private:
    bool SetUp();
    bool SlideIn();
    bool SlideOut();
    bool Cancelled() const;
    void Input();
    void MoveOffset(int32_t direction);
    void PlaceCursor();
    void Flash();
    void UpdateHelp();

    ScreenLayout m_layout;
    CgParams* m_cursorPart = nullptr;
    CgParams* m_root = nullptr;
    CgParams* m_leftArrow = nullptr;
    CgParams* m_rightArrow = nullptr;
    CgParams* m_keyHelp = nullptr;
    CgParams* m_fade = nullptr;
    TMenuHelp* m_help = nullptr;
    float m_ratios[QUESTS] = {};
    int32_t m_state = STATE_SETUP;
    int32_t m_shownCursor = -1;
    int32_t m_cursor = 0;
    int32_t m_offset = 0;
    float m_stickTimer = 0.0f;
    float m_rootX = 0.0f;
    float m_keyHelpX = 0.0f;
    uint8_t m_stickHeld = 0;
    uint8_t m_leftFlash = 0;
    uint8_t m_rightFlash = 0;
    uint8_t m_flashBack[2] = {};  // the flash is on its way back
    int32_t m_helpQuest = -1;
};
