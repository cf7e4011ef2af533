#pragma once
// The heads-up display's key-guide state, which its button prompts follow;
// the layout scripts read the same value in "$guide_setting".
#include <cstdint>

// From the key-guide option's value: the state and "$guide_setting" become
// 0 when the value is 1, else 1.
void ApplyKeyGuideOption(int32_t optionValue);
// 1 until an option was applied.
int32_t GetHudKeyGuide();
