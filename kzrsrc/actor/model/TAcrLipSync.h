#pragma once
// Facial expressions, blinking and lip sync of a character in event scenes:
// a child task of the model component that every frame asks the motion list
// for the eye clip (track 0) and the mouth clip (track 1) of its state.
#include <cstdint>

#include "LipSyncData.h"
#include "TAcrCore.h"

class TAcrModel;

class TAcrLipSync : public TZodivMemory {
public:
    static constexpr int32_t EXPRESSION_COUNT = 12;

    explicit TAcrLipSync(TAcrModel* owner);

    int32_t Update() override;
    virtual const char* GetClassName() const { return "TAcrLipSync"; }
    virtual int32_t GetSize() const { return static_cast<int32_t>(sizeof(TAcrLipSync)); }

    // -1 for "FAICAL_OFF" and for names not in the table.
    static int32_t LookUpExpression(const char* name);
    // A negative index stops both facial tracks.
    void SetEyeExpression(int32_t index);
    // A negative index stops the mouth track.
    void SetMouthExpression(int32_t index);
    // Plays the data from its start. Data whose header, count or entries do
    // not lie within the length is refused (false) and nothing plays.
    bool Start(const uint8_t* data, uint32_t length);

    bool IsPlaying() const { return m_playing != 0; }
    int32_t GetMouthShape() const { return m_mouthShape; }
    int32_t GetEyeExpression() const { return m_eye; }
    int32_t GetMouthExpression() const { return m_mouth; }
    int32_t GetBlink() const { return m_blink; }
    float GetBlinkTimer() const { return m_blinkTimer; }
    float GetTime() const { return m_time; }

private:
    void LipSyncStep(float x);
    void BlinkStep(float frames);
    void RequestEyes();
    void RequestMouth();

    TAcrModel* m_owner;
    CLipSyncData m_data;  // read in place; the package keeps the bytes
    float m_time = 0.0f;
    int32_t m_playing = 0;
    int32_t m_mouth = -1;
    int32_t m_mouthShape = 0;
    int32_t m_eye = -1;
    int32_t m_blink = 0;
    float m_blinkTimer = 300.0f;
};
