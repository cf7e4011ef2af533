#pragma once
// The display's tips line, which opens its frame and shows or scrolls a
// text, and the stage timer, which counts the game control's time up or
// down in minutes, seconds and hundredths.
#include <cstdint>

#include "HudRecord.h"

class CText;
struct CgParams;

class THUD::Impl::TTips : public vor::zodiv::ZodivTask {
public:
    explicit TTips(Impl& impl) : m_impl(impl) {}
    ~TTips() override;
    int32_t Init() override;
    int32_t Update() override;

    // A text opens the frame and shows it (a second one starts over); null
    // hides the line at once. There is no queue.
    void Show(const char* text);

    enum class Step { Open, Measure, Hold, ScrollWait, Scroll, Close };
    Step GetStep() const { return m_step; }
    float GetTextWidth() const { return m_textWidth; }

private:
    Step StepOpen(float k);
    void PlaceFrame(float k);
    void ShowText(float alpha);
    void MoveText(float x);
    void Measure();

    Impl& m_impl;
    float m_time = 0.0f;
    vor::zodiv::C2DObject* m_frame = nullptr;
    CText* m_text = nullptr;
    float m_textWidth = 0.0f;
    CgParams* m_frameParams = nullptr;
    CgParams* m_textParams = nullptr;
    Step m_step = Step::Close;
};

class TTimeCount : public vor::zodiv::ZodivTask {
public:
    TTimeCount(TAvsImage* image, bool countDown) : m_image(image), m_countDown(countDown) {}
    int32_t Init() override;
    int32_t Update() override;

    bool IsCountingDown() const { return m_countDown; }
    void HideFrame();

private:
    TAvsImage* m_image;
    vor::zodiv::C2DObject* m_digits[6] = {};
    CgParams* m_digitParams[6] = {};
    vor::zodiv::C2DObject* m_frame = nullptr;
    CgParams* m_frameParams = nullptr;
    bool m_countDown;
};
