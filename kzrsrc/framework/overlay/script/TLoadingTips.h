#pragma once
// The loading-tips screen, shown while a loading runs. Its script
// "loading_tips" lays out the tip text, a bar marking the tip's place and two
// arrows; this task fills the text, places the bar and steps through the tips
// with the shoulder buttons or clicks on the arrows. When the loading is over
// (its event) it moves on to the next tip, so that the next loading screen
// shows the following one, reports to its parent when asked to, and ends.
#include <cstdint>

#include "TextSlotTable.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
struct CgParams;

class TLoadingTips : public vor::zodiv::ZodivTask {
public:
    // With post set, the event value goes to the parent when the loading ends.
    TLoadingTips(int32_t post, vor::TaskEventCode value);
    ~TLoadingTips() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The tip shown, 0 to 27, kept across loading screens.
    static int32_t GetTipIndex();
    static void SetTipIndex(int32_t index);

    TAvsRun* GetRun() const { return m_run; }

private:
    void ShowTip();
    bool FindParts();

    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
    TAvsImage* m_image = nullptr;
    TextSlotHandle m_text;
    int32_t m_post;
    vor::TaskEventCode m_value;
    CgParams* m_bar = nullptr;
    CgParams* m_left = nullptr;
    CgParams* m_right = nullptr;
};
