/*
 * Maps the option value to a 0 or 1 state and copies it to a script variable.
 */
#include "HudKeyGuide.h"

#include "ScriptVariables.h"

namespace {

int32_t s_keyGuide = 1;

}  // namespace

void ApplyKeyGuideOption(int32_t optionValue) {
    s_keyGuide = optionValue == 1 ? 0 : 1;
    static const VariableHandle s_guideSetting("$guide_setting");
    s_guideSetting.Set(s_keyGuide);
}

int32_t GetHudKeyGuide() {
    return s_keyGuide;
}
