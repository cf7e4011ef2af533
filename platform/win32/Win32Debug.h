#pragma once
// Debugger output and presence. Output goes to standard error; there is never
// a debugger, unless a test says there is.
#include <string>

#include "win32/Win32Types.h"

namespace platform::win32 {

void OutputDebugStringA(const char* text);
BOOL IsDebuggerPresent();
void DebugBreak();

namespace testing {

// While capturing, debugger output is kept for the test instead of written.
void CaptureDebugOutput(bool on);
std::string TakeDebugOutput();
void SetDebuggerPresent(bool present);
int DebugBreakCount();

}  // namespace testing
}  // namespace platform::win32
