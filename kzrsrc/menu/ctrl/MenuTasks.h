#pragma once
// The helpers the menu controllers keep as children: the background frame
// behind every menu, the holder of the menus' saves, and the task that shows
// the pending unlock message and one window per newly reached quest reward.
#include <cstdint>

#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;

// The layout "mainmenu_frame", whose part "frame_base" stays behind all menus.
class TMainMenuFrame : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_WAITING = 0, STATE_FADING_IN = 1, STATE_READY = 3 };

    // Forgets itself as the recorded frame.
    ~TMainMenuFrame() override;

    // The frame of the running menus; null when there is none.
    static TMainMenuFrame* GetRecorded();
    static void Record(TMainMenuFrame* frame);

    int32_t Init() override;
    int32_t Update() override;

    // "frame_base" to full alpha over 300 ms.
    void FadeIn();
    // "frame_base" to alpha 1 or 0 over 200 ms; the state stays.
    void SetVisible(bool visible);

    int32_t GetFrameState() const { return m_state; }
    // Null once the layout's runner has ended.
    TAvsImage* GetImage() const { return m_run != nullptr ? m_image : nullptr; }

private:
    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
    TAvsImage* m_image = nullptr;
    int32_t m_state = STATE_WAITING;
};

// Saves run as its children: their completion events end here and never
// reach the controller, which would take any event for a menu choice.
class TMenuSaveTask : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Saves the game to the slot in use.
    void StartSave();
};

class TCheckQuestWindow : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { STATE_IDLE = 1, STATE_CHECKING = 2, STATE_SHOWING = 3, STATE_DONE = 6 };
    // The last reward index: quest 30 level 0, the reward for all quests.
    static constexpr int32_t LAST_REWARD = 90;

    int32_t Init() override;
    int32_t Update() override;
    // A message window closed.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // An OK window with text id of text-bank group 6.
    void ShowMessage(int32_t id);
    // Claims the rewards from index from on and shows the first newly reached
    // one; the index after it, or -1 when none was left.
    int32_t ShowNextReward(int32_t from);

    int32_t GetWindowState() const { return m_state; }
    void SetWindowState(int32_t state) { m_state = state; }
    void SetNextReward(int32_t next) { m_next = next; }

private:
    int32_t m_state = 0;
    int32_t m_next = 0;
};
