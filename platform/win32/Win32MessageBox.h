#pragma once
// Message boxes. Nobody is there to click: the text goes to standard error
// with its caption and the box answers at once with the answer a test set
// (IDOK unless told otherwise).
#include <string>

#include "win32/Win32WindowTypes.h"

namespace platform::win32 {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace testing {

void SetMessageBoxAnswer(int answer);
// Boxes shown since the last reset, and the last one's caption and text.
int MessageBoxCount();
std::string LastMessageBoxCaption();
std::string LastMessageBoxText();
void ResetMessageBoxes();

}  // namespace testing
}  // namespace platform::win32
