#pragma once
// System and user-interface queries: desktop metrics (from the primary
// monitor of Win32Monitor.h), the user-interface language and the module.
#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

using LANGID = WORD;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CMONITORS = 80;

int GetSystemMetrics(int index);
// 1033 (English, United States) unless a test sets another language.
LANGID GetUserDefaultUILanguage();
// The program's own module; other names are not loaded here.
HMODULE GetModuleHandleA(const char* moduleName);

namespace testing {

void SetUserInterfaceLanguage(LANGID language);

}  // namespace testing
}  // namespace platform::win32
