#pragma once
// The clear time of a chapter window: the text slots "time1" to "time5"
// (window index 1 to 5) show a time in hundredths of a second as
// "mm:ss:hh", at most 59:59:99, or "--:--:--" for none. The texts live for
// the whole run, so a slot never points at a screen that has gone.
#include <cstddef>
#include <cstdint>

void FormatWindowTime(int32_t hundredths, char* text, size_t size);
// Window outside 1..5: nothing.
void ShowWindowTime(int32_t window, int32_t hundredths);
// The text "timeN" shows now; null outside 1..5.
const char* GetWindowTimeText(int32_t window);
