#pragma once
// The Windows vocabulary the system's code is written in, sized as on 64-bit
// Windows (LLP64): DWORD, BOOL and LONG are 32 bits whatever `long` is here.
#include <cstdint>

namespace platform::win32 {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using LONG = int32_t;
using UINT = uint32_t;
using LONGLONG = int64_t;
using HRESULT = int32_t;
using HANDLE = void*;
using WCHAR = char16_t;  // UTF-16, as on Windows; wchar_t is 32 bits here

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

// 100-nanosecond intervals since 1601-01-01 (UTC).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

}  // namespace platform::win32
