/*
 * Formats clear times into one static buffer per window and hands each buffer to its text slot;
 * GetWindowTimeText reads the same buffer back.
 */
#include "WindowTime.h"

#include <cstdio>

#include "TextSlotTable.h"

namespace {

constexpr int32_t WINDOW_TIME_SLOTS = 5;
constexpr int32_t WINDOW_TIME_SIZE = 16;
char g_windowTimes[WINDOW_TIME_SLOTS][WINDOW_TIME_SIZE] = {};

}  // namespace

void FormatWindowTime(int32_t hundredths, char* text, size_t size) {
    if (hundredths <= 0) {
        std::snprintf(text, size, "--:--:--");
        return;
    }
    // 59 x 6000 + 59 x 100 + 99 = 359999, the largest time whose minutes stay below 60.
    if (hundredths > 359999) hundredths = 359999;
    // 12345 gives 12345 / 6000 = 2, 345 / 100 = 3 and 45, shown as 02:03:45.
    std::snprintf(text, size, "%02d:%02d:%02d", hundredths / 6000, hundredths % 6000 / 100, hundredths % 100);
}

void ShowWindowTime(int32_t window, int32_t hundredths) {
    if (window < 1 || window > WINDOW_TIME_SLOTS) return;
    char* text = g_windowTimes[window - 1];
    FormatWindowTime(hundredths, text, WINDOW_TIME_SIZE);
    char name[8];
    std::snprintf(name, sizeof(name), "time%d", window);
    TextSlotTable::SetText(name, text);
}

const char* GetWindowTimeText(int32_t window) {
    return window >= 1 && window <= WINDOW_TIME_SLOTS ? g_windowTimes[window - 1] : nullptr;
}
