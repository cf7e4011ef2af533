/*
 * Pushes the stored options into the running game: three volume groups, the text language, two
 * script variables, and then the pad and keyboard configuration, with no state kept here.
 */
#include "OptionApply.h"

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
    // The scripts keep the guide's hidden state.
    VariableHandle("$guide_setting").Set(GetOptionKeyGuide() == 0 ? 1 : 0);
    ApplyPadConfig();
    ApplyKeyboardConfig();
}
