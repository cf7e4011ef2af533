#pragma once
// The process command line as Windows keeps it: one wide string, split by
// CommandLineToArgvW with the Windows quoting rules, and the conversion of
// wide text to the single-byte code page. On this system the single-byte
// code page (CP_ACP) is UTF-8, the encoding of Linux arguments and file names.
#include <string>

#include "win32/Win32Types.h"

namespace platform::win32 {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

using HLOCAL = void*;

// Set by main() from its arguments before WinMain runs: each argument quoted
// as Windows would, so that CommandLineToArgvW gives them back unchanged.
void SetProcessCommandLine(int argc, const char* const* argv);
const WCHAR* GetCommandLineW();
// An array of argument pointers in one block freed with LocalFree; null for
// a null command line or when memory runs out. An empty command line gives
// one argument, the program path (empty here).
WCHAR** CommandLineToArgvW(const WCHAR* commandLine, int* argc);
HLOCAL LocalFree(HLOCAL memory);

// UTF-16 to the code page (CP_ACP and CP_UTF8 both give UTF-8). A length of
// -1 converts through the terminating zero and counts it. With an output size
// of 0 returns the byte count needed; 0 when the output is too short.
// Unpaired surrogates become U+FFFD.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* text, int length, char* output, int outputSize,
                        const char* defaultChar, BOOL* usedDefaultChar);
// UTF-8 to UTF-16, the same conventions; malformed bytes become U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, WCHAR* output, int outputSize);

namespace testing {

// The command line as a wide string of the caller's choosing.
void SetCommandLine(const std::u16string& commandLine);

}  // namespace testing
}  // namespace platform::win32
