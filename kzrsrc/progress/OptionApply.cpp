#include "OptionApply.h"

#include "HudKeyGuide.h"
#include "OptionSettings.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TextBank.h"

void ApplyOptionSettings() {
    SetVolumeGroup(0, GetOptionVolume0());
    SetVolumeGroup(1, GetOptionVolume1());
    SetVolumeGroup(2, GetOptionVolume2());
    const int32_t language = GetOptionTextLanguage();
    SetTextLanguage(language);
    VariableHandle("$language_setting").Set(language);
    // The heads-up display follows the guide too; the scripts keep its hidden state.
    ApplyKeyGuideOption(GetOptionKeyGuide());
    ApplyPadConfig();
    ApplyKeyboardConfig();
}
