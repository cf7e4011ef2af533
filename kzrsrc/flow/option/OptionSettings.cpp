/*
 * Keeps one set of option values for the whole program and hands it out through small getters and
 * setters. The setters do not check the range of a value; ClampOptionSettings repairs the volumes,
 * the brightness, the display settings and the key tables, and loading runs it. Changed keys reach
 * the input layer only when ApplyKeyboardConfig or ApplyPadConfig is called. Saving and loading
 * copy the struct byte for byte, so its layout is also the layout of the saved data.
 */
#include "OptionSettings.h"

#include <algorithm>
#include <cstring>

#include "Framework/ZodivFrameworkSystemData.h"
#include "PadSlot.h"

namespace {

// Indexed by key row. Row 12, for example, has key 9.
const int32_t kDefaultKeys[KEY_CONFIG_ROWS] = {23, 19, 1,  4,  81, 78, 79, 77, 66, 67, 64, 65,
                                               9,  15, 11, 12, 18, 17, 22, 26, 75, 24, 52};
// These values also serve as binding entry numbers in BuildPadBindings, so they must stay distinct
// and below KEY_BINDINGS. The keyboard order table below is the inverse of this one: row 12 has
// button 0 here, and entry 0 there names row 12. A change to one needs the matching change in the
// other.
const int32_t kDefaultPadButtons[KEY_CONFIG_ROWS] = {18, 19, 20, 21, 22, 23, 24, 25, 12, 14, 15, 13,
                                                  0,  3,  1,  2,  5,  4,  7,  6,  10, 11, 9};
// The row each keyboard binding entry takes its key from; -1 none.
const int32_t kKeyboardOrder[KEY_BINDINGS] = {12, 14, 15, 13, 17, 16, 19, 18, -1, 22, 20, 21, 8,
                                              11, 9,  10, -1, -1, 0,  1,  2,  3,  4,  5,  6,  7};

// The settings are built on first use, so code that runs during static initialisation in another
// source file can call this too.
OptionSettings& Options() {
    static OptionSettings settings = DefaultOptionSettings();
    return settings;
}

bool ValidRow(int32_t row) {
    return row >= 0 && row < KEY_CONFIG_ROWS;
}

// Indexed by the window size setting; the default index 3 is 1024 by 576.
const int32_t kWindowSizes[8][2] = {{640, 360},  {854, 480},  {960, 540},  {1024, 576},
                                    {1280, 720}, {1440, 810}, {1600, 900}, {1920, 1080}};

// The size set first is the answer for an unknown screen mode or a window index outside the table.
void GetScreenSize(int32_t* width, int32_t* height) {
    *width = 1024;
    *height = 576;
    // Mode 0 is a window with a size from the table; modes 1 and 2 ask the framework.
    switch (Options().m_screenMode) {
    case 0: {
        const int32_t index = GetOptionWindowSize();
        if (index >= 0 && index < 8) {
            *width = kWindowSizes[index][0];
            *height = kWindowSizes[index][1];
        }
        break;
    }
    case 1: Zodiv::PFramework::GetFullScreenSize(width, height); break;
    case 2: Zodiv::PFramework::GetDesktopFitSize(width, height); break;
    default: break;
    }
}

}  // namespace

OptionSettings DefaultOptionSettings() {
    // The empty braces zero all the fields not set below, so the flags, modes and languages start
    // at 0.
    OptionSettings settings{};
    settings.m_volume[0] = settings.m_volume[1] = settings.m_volume[2] = 0.8f;
    settings.m_subtitles = 1;
    settings.m_brightness = 0.5f;
    settings.m_windowSize = 3;
    settings.m_keyGuide = 1;
    // The copy takes its size from the default table, so the member must hold at least
    // KEY_CONFIG_ROWS values of the same type.
    std::memcpy(settings.m_keyboardKeys, kDefaultKeys, sizeof(kDefaultKeys));
    std::memcpy(settings.m_padButtons, kDefaultPadButtons, sizeof(kDefaultPadButtons));
    return settings;
}

float GetOptionVolume0() { return Options().m_volume[0]; }
void SetOptionVolume0(float volume) { Options().m_volume[0] = volume; }
float GetOptionVolume1() { return Options().m_volume[1]; }
void SetOptionVolume1(float volume) { Options().m_volume[1] = volume; }
float GetOptionVolume2() { return Options().m_volume[2]; }
void SetOptionVolume2(float volume) { Options().m_volume[2] = volume; }
int32_t GetOptionCameraDistance() { return Options().m_cameraDistance; }
void SetOptionCameraDistance(int32_t distance) { Options().m_cameraDistance = distance; }
int32_t GetOptionControlMode() { return Options().m_controlMode; }
void SetOptionControlMode(int32_t mode) { Options().m_controlMode = mode; }
int32_t GetOptionCameraReverseY() { return Options().m_cameraReverseY; }
void SetOptionCameraReverseY(int32_t reverse) { Options().m_cameraReverseY = reverse; }
int32_t GetOptionCameraReverseX() { return Options().m_cameraReverseX; }
void SetOptionCameraReverseX(int32_t reverse) { Options().m_cameraReverseX = reverse; }

bool GetOptionVibration() { return (Options().m_flags & OPTION_FLAG_VIBRATION) != 0; }
void SetOptionVibration(bool on) {
    // Changes this one bit and leaves the other flags as they are.
    Options().m_flags = on ? Options().m_flags | OPTION_FLAG_VIBRATION
                           : Options().m_flags & ~OPTION_FLAG_VIBRATION;
}
bool IsOptionImpactEffectOff() { return (Options().m_flags & OPTION_FLAG_NO_IMPACT) != 0; }
void SetOptionImpactEffectOff(int32_t off) {
    // Only the value 1 sets the flag; any other value, 2 included, clears it.
    Options().m_flags = off == 1 ? Options().m_flags | OPTION_FLAG_NO_IMPACT
                                 : Options().m_flags & ~OPTION_FLAG_NO_IMPACT;
}

int32_t GetOptionVoiceLanguage() { return Options().m_voiceLanguage; }
void SetOptionVoiceLanguage(int32_t language) { Options().m_voiceLanguage = language; }
int32_t GetOptionTextLanguage() { return Options().m_textLanguage; }
void SetOptionTextLanguage(int32_t language) { Options().m_textLanguage = language; }
int32_t GetOptionSubtitles() { return Options().m_subtitles; }
void SetOptionSubtitles(int32_t on) { Options().m_subtitles = on; }
int32_t GetOptionBloodColor() { return Options().m_bloodColor; }
void SetOptionBloodColor(int32_t color) { Options().m_bloodColor = color; }

void GetBloodColorRgba(float out[4]) {
    // Each row is red, green, blue and alpha, indexed by the blood colour setting.
    static const float kColors[3][4] = {{0.8f, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    // Any other setting shows red.
    const int32_t color = Options().m_bloodColor >= 0 && Options().m_bloodColor < 3
                              ? Options().m_bloodColor
                              : 0;
    std::memcpy(out, kColors[color], sizeof(kColors[color]));
}

int32_t GetOptionPadLayout() { return Options().m_padLayout; }
float GetOptionBrightness() { return Options().m_brightness; }
void SetOptionBrightness(float brightness) { Options().m_brightness = brightness; }
// The byte is read as signed, so a stored 255 comes back as -1 and fails the index test in
// GetScreenSize.
int32_t GetOptionWindowSize() { return int8_t(Options().m_windowSize); }
void SetOptionWindowSize(int32_t index) { Options().m_windowSize = uint8_t(index); }
int32_t GetOptionScreenMode() { return Options().m_screenMode; }
// Keeps only the low byte: 256 would be stored as 0.
void SetOptionScreenMode(int32_t mode) { Options().m_screenMode = uint8_t(mode); }
int32_t GetOptionKeyGuide() { return int8_t(Options().m_keyGuide); }
void SetOptionKeyGuide(int32_t on) { Options().m_keyGuide = uint8_t(on); }

// A row outside the table reads as 0 and, in the setter, is ignored. The key value itself is
// stored unchecked.
int32_t GetKeyboardKey(int32_t row) { return ValidRow(row) ? Options().m_keyboardKeys[row] : 0; }
void SetKeyboardKey(int32_t row, int32_t key) {
    if (ValidRow(row)) Options().m_keyboardKeys[row] = key;
}
int32_t GetPadButton(int32_t row) { return ValidRow(row) ? Options().m_padButtons[row] : 0; }
void SetPadButton(int32_t row, int32_t button) {
    if (ValidRow(row)) Options().m_padButtons[row] = button;
}

// Device 0 is the keyboard and 1 the pad; any other device reads as 0 and stores nothing.
int32_t GetKeyConfig(int32_t row, int32_t device) {
    return device == 0 ? GetKeyboardKey(row) : device == 1 ? GetPadButton(row) : 0;
}

void SetKeyConfig(int32_t row, int32_t device, int32_t value) {
    if (device == 0) SetKeyboardKey(row, value);
    if (device == 1) SetPadButton(row, value);
}

int32_t GetDefaultKeyboardKey(int32_t row) { return ValidRow(row) ? kDefaultKeys[row] : 0; }
int32_t GetDefaultPadButton(int32_t row) { return ValidRow(row) ? kDefaultPadButtons[row] : 0; }

// Goes from entry to row: entry 0 takes the key of row 12, which is 9 by default. Entries marked
// -1 belong to no row and get 0.
void BuildKeyboardBindings(int32_t out[KEY_BINDINGS]) {
    for (int32_t k = 0; k < KEY_BINDINGS; ++k)
        out[k] = kKeyboardOrder[k] < 0 ? 0 : Options().m_keyboardKeys[kKeyboardOrder[k]];
}

void BuildPadBindings(int32_t out[KEY_BINDINGS]) {
    // Entries 8, 16 and 17 are no row's default button, so without this they would keep whatever
    // the caller's array held.
    for (int32_t k = 0; k < KEY_BINDINGS; ++k) out[k] = 0;
    // Each row's entry is named by its default button; the defaults all lie
    // below 26.
    for (int32_t row = 0; row < KEY_CONFIG_ROWS; ++row)
        out[kDefaultPadButtons[row]] = Options().m_padButtons[row];
}

// Call after changing keyboard rows; until then the input layer keeps the bindings it was last
// given.
void ApplyKeyboardConfig() {
    int32_t bindings[KEY_BINDINGS];
    BuildKeyboardBindings(bindings);
    vor::SetKeyboardBindings(0, bindings);
}

// The pad's counterpart, to be called after changing pad rows.
void ApplyPadConfig() {
    int32_t bindings[KEY_BINDINGS];
    BuildPadBindings(bindings);
    vor::SetPadBindings(0, bindings);
}

// Computed anew at each call, so it follows a change of screen mode or window size at once.
int32_t GetScreenWidth() {
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSize(&width, &height);
    return width;
}

int32_t GetScreenHeight() {
    int32_t width = 0;
    int32_t height = 0;
    GetScreenSize(&width, &height);
    return height;
}

namespace {

// A damaged value falls back to the default; NaN too.
float UnitOr(float value, float fallback) {
    // NaN fails all three comparisons and so reaches the fallback, while 1.7 becomes 1 and -0.2
    // becomes 0.
    return value >= 0.0f && value <= 1.0f ? value : value > 1.0f ? 1.0f : value < 0.0f ? 0.0f : fallback;
}

// The byte is taken as signed before clamping, in line with the getters: a stored 200 counts as
// -56 and becomes 0, not the upper limit.
uint8_t ClampedByte(uint8_t stored, int32_t high) {
    return uint8_t(std::clamp<int32_t>(int8_t(stored), 0, high));
}

}  // namespace

// Repairs the live settings in place, and values already in range keep their setting.
void ClampOptionSettings() {
    OptionSettings& o = Options();
    const OptionSettings defaults = DefaultOptionSettings();
    for (int32_t i = 0; i < 3; ++i) o.m_volume[i] = UnitOr(o.m_volume[i], defaults.m_volume[i]);
    o.m_brightness = UnitOr(o.m_brightness, defaults.m_brightness);
    // The options screen indexes its rows by these.
    o.m_windowSize = ClampedByte(o.m_windowSize, 7);
    // Compared as unsigned, matching its getter, so a stored 200 becomes 2 here and not 0.
    o.m_screenMode = std::min<uint8_t>(o.m_screenMode, 2);
    o.m_keyGuide = ClampedByte(o.m_keyGuide, 1);
    // A key outside the tables names another text and binds nothing the
    // screen can show: the row takes its default again.
    for (int32_t row = 0; row < KEY_CONFIG_ROWS; ++row) {
        // Each row is judged by itself, so one bad key does not reset the others. Two rows sharing
        // a key are left alone.
        if (o.m_keyboardKeys[row] < 0 || o.m_keyboardKeys[row] >= KEYBOARD_KEY_COUNT)
            o.m_keyboardKeys[row] = kDefaultKeys[row];
        // A pad value must name one of the binding entries, 0 up to KEY_BINDINGS - 1.
        if (o.m_padButtons[row] < 0 || o.m_padButtons[row] >= KEY_BINDINGS) o.m_padButtons[row] = kDefaultPadButtons[row];
    }
}

// The number of bytes that SaveOptionData writes and LoadOptionData reads, so both buffers must be
// at least this large.
uint32_t GetOptionSaveSize() { return sizeof(OptionSettings); }
void SaveOptionData(void* destination) {
    std::memcpy(destination, &Options(), sizeof(OptionSettings));
}
void LoadOptionData(const void* source) {
    std::memcpy(&Options(), source, sizeof(OptionSettings));
    // The copied bytes may hold any value, so they are repaired before a getter can hand them out.
    // The key bindings are not applied here; that remains with the caller.
    ClampOptionSettings();
}
// Points at the live settings, so writes through it take effect at once and pass by the row checks
// of the setters.
OptionSettings* GetOptionSettings() { return &Options(); }
