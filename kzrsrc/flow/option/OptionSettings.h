#pragma once
// The option block: the player's settings, save section 3 (260 bytes,
// little-endian). It starts with the compiled-in defaults, so a game without
// a save uses them.
#include <cstddef>
#include <cstdint>

struct OptionSettings {
    float m_volume[3];  // sound groups 0-2, 0..1
    uint8_t m_reserved0[8];
    int32_t m_cameraDistance;  // 0 normal, 1 near, 2 far
    int32_t m_controlMode;
    int32_t m_cameraReverseY;
    int32_t m_cameraReverseX;
    uint8_t m_reserved1[4];
    int32_t m_flags;  // bit 0 vibration on, bit 2 impact effects off
    int32_t m_voiceLanguage;  // 1 Japanese voices
    int32_t m_textLanguage;
    int32_t m_subtitles;
    int32_t m_bloodColor;  // 0 red, 1 white, 2 black
    int32_t m_padLayout;
    float m_brightness;
    uint8_t m_windowSize;  // index 0..7
    uint8_t m_screenMode;  // 0 window, 1 full screen, 2 desktop fit
    uint8_t m_keyGuide;
    uint8_t m_reserved2[5];
    int32_t m_keyboardKeys[23];  // engine key ids per action row
    int32_t m_padButtons[23];    // pad binding index per action row
};
static_assert(sizeof(OptionSettings) == 260);
static_assert(offsetof(OptionSettings, m_cameraDistance) == 20);
static_assert(offsetof(OptionSettings, m_voiceLanguage) == 44);
static_assert(offsetof(OptionSettings, m_brightness) == 64);
static_assert(offsetof(OptionSettings, m_windowSize) == 68);
static_assert(offsetof(OptionSettings, m_keyboardKeys) == 76);
static_assert(offsetof(OptionSettings, m_padButtons) == 168);

// The defaults of a game without a save.
OptionSettings DefaultOptionSettings();

int32_t GetOptionVoiceLanguage();
void SetOptionVoiceLanguage(int32_t language);
