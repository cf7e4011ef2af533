#include "OptionSettings.h"

namespace {

// Default keyboard key and pad button of each action row.
constexpr int32_t kDefaultKeys[23] = {23, 19, 1, 4, 81, 78, 79, 77, 66, 67, 64, 65,
                                      9,  15, 11, 12, 18, 17, 22, 26, 75, 24, 52};
constexpr int32_t kDefaultPadButtons[23] = {18, 19, 20, 21, 22, 23, 24, 25, 12, 14, 15, 13,
                                            0,  3,  1,  2,  5,  4,  7,  6,  10, 11, 9};

OptionSettings& Options() {
    static OptionSettings settings = DefaultOptionSettings();
    return settings;
}

}  // namespace

OptionSettings DefaultOptionSettings() {
    OptionSettings settings{};
    settings.m_volume[0] = settings.m_volume[1] = settings.m_volume[2] = 0.8f;
    settings.m_subtitles = 1;
    settings.m_brightness = 0.5f;
    settings.m_windowSize = 3;
    settings.m_keyGuide = 1;
    for (int i = 0; i < 23; ++i) {
        settings.m_keyboardKeys[i] = kDefaultKeys[i];
        settings.m_padButtons[i] = kDefaultPadButtons[i];
    }
    return settings;
}

int32_t GetOptionVoiceLanguage() {
    return Options().m_voiceLanguage;
}

void SetOptionVoiceLanguage(int32_t language) {
    Options().m_voiceLanguage = language;
}
