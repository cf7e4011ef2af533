#pragma once
// System and user-interface queries: processor count (the machine's unless a
// test sets one), desktop metrics (from the primary monitor of Win32Monitor.h),
// the user-interface language and the module.
#include "win32/Win32Types.h"
#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

using DWORD_PTR = uint64_t;
using LANGID = WORD;

constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
static_assert(sizeof(SYSTEM_INFO) == 48);

void GetSystemInfo(SYSTEM_INFO* info);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CMONITORS = 80;

int GetSystemMetrics(int index);
// 1033 (English, United States) unless a test sets another language.
LANGID GetUserDefaultUILanguage();
// The program's own module; other names are not loaded here.
HMODULE GetModuleHandleA(const char* moduleName);

namespace testing {

// The processor count GetSystemInfo reports; 0 returns to the machine's.
void SetProcessorCount(DWORD count);
void SetUserInterfaceLanguage(LANGID language);

}  // namespace testing
}  // namespace platform::win32
