#pragma once
// The option block: the player's settings, save section 3 (260 bytes,
// little-endian). It starts with the compiled-in defaults, so a game without
// a save uses them. Setters store what they are given; the consumers
// interpret the values.
#include <cstddef>
#include <cstdint>

enum : int32_t {
    KEY_CONFIG_ROWS = 23,
    KEY_BINDINGS = 26,  // also the pad inputs a row can name
    KEYBOARD_KEY_COUNT = 97,
    OPTION_FLAG_VIBRATION = 1,
    OPTION_FLAG_NO_IMPACT = 4,
};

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
    int32_t m_keyboardKeys[KEY_CONFIG_ROWS];  // engine key ids per action row
    int32_t m_padButtons[KEY_CONFIG_ROWS];    // pad binding index per action row
};
static_assert(sizeof(OptionSettings) == 260);
static_assert(offsetof(OptionSettings, m_cameraDistance) == 20);
static_assert(offsetof(OptionSettings, m_flags) == 40);
static_assert(offsetof(OptionSettings, m_voiceLanguage) == 44);
static_assert(offsetof(OptionSettings, m_brightness) == 64);
static_assert(offsetof(OptionSettings, m_windowSize) == 68);
static_assert(offsetof(OptionSettings, m_keyboardKeys) == 76);
static_assert(offsetof(OptionSettings, m_padButtons) == 168);

// The defaults of a game without a save.
OptionSettings DefaultOptionSettings();

float GetOptionVolume0();
void SetOptionVolume0(float volume);
float GetOptionVolume1();
void SetOptionVolume1(float volume);
float GetOptionVolume2();
void SetOptionVolume2(float volume);
int32_t GetOptionCameraDistance();
void SetOptionCameraDistance(int32_t distance);
int32_t GetOptionControlMode();
void SetOptionControlMode(int32_t mode);
int32_t GetOptionCameraReverseY();
void SetOptionCameraReverseY(int32_t reverse);
int32_t GetOptionCameraReverseX();
void SetOptionCameraReverseX(int32_t reverse);
bool GetOptionVibration();
void SetOptionVibration(bool on);
bool IsOptionImpactEffectOff();
void SetOptionImpactEffectOff(int32_t off);  // only 1 turns them off
int32_t GetOptionVoiceLanguage();
void SetOptionVoiceLanguage(int32_t language);
int32_t GetOptionTextLanguage();
void SetOptionTextLanguage(int32_t language);
int32_t GetOptionSubtitles();
void SetOptionSubtitles(int32_t on);
int32_t GetOptionBloodColor();
void SetOptionBloodColor(int32_t color);
// The colour of the current setting, RGBA.
void GetBloodColorRgba(float out[4]);
int32_t GetOptionPadLayout();
float GetOptionBrightness();
void SetOptionBrightness(float brightness);
int32_t GetOptionWindowSize();
void SetOptionWindowSize(int32_t index);
int32_t GetOptionScreenMode();
void SetOptionScreenMode(int32_t mode);
int32_t GetOptionKeyGuide();
void SetOptionKeyGuide(int32_t on);

// Key configuration; device 0 keyboard, 1 pad (others read 0, write nothing).
int32_t GetKeyboardKey(int32_t row);
void SetKeyboardKey(int32_t row, int32_t key);
int32_t GetPadButton(int32_t row);
void SetPadButton(int32_t row, int32_t button);
int32_t GetKeyConfig(int32_t row, int32_t device);
void SetKeyConfig(int32_t row, int32_t device, int32_t value);
int32_t GetDefaultKeyboardKey(int32_t row);
int32_t GetDefaultPadButton(int32_t row);
// The binding arrays the input layer takes for player 0.
void BuildKeyboardBindings(int32_t out[KEY_BINDINGS]);
void BuildPadBindings(int32_t out[KEY_BINDINGS]);
// Hand the bindings to the input layer for player 0.
void ApplyKeyboardConfig();
void ApplyPadConfig();

// Pixel size of the screen for the current mode and window size.
int32_t GetScreenWidth();
int32_t GetScreenHeight();

// The save section. A load clamps what it took.
uint32_t GetOptionSaveSize();
void SaveOptionData(void* destination);
void LoadOptionData(const void* source);
// Brings values read from a file back into the ranges the screens and the
// input tables use: volumes and brightness 0..1, window size 0..7, screen
// mode 0..2, key guide 0..1; a key outside its table takes its row's default.
void ClampOptionSettings();
OptionSettings* GetOptionSettings();
