#pragma once
// Files and folder listings with the Windows calls the system makes. Paths go
// through the Windows path rules of Win32Path.h; handles are kernel objects of
// Win32Handle.h and are closed with CloseHandle (finds with FindClose).
//
// Semantics kept from Windows because callers rely on them: share modes
// between open handles of this process, OPEN_ALWAYS opening without
// truncation, read-only files (no owner write bit here) refusing write access
// even to root, and the GetLastError codes of each failure.
#include <cstddef>

#include "win32/Win32Handle.h"
#include "win32/Win32Types.h"

namespace platform::win32 {

struct SECURITY_ATTRIBUTES;  // only null is passed
struct OVERLAPPED;           // only synchronous calls: null

constexpr DWORD ERROR_NOACCESS = 998;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr size_t MAX_PATH = 260;

// The directory-find record, 320 bytes as stored by its users.
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
static_assert(offsetof(WIN32_FIND_DATAA, nFileSizeHigh) == 28);
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAA, cAlternateFileName) == 304);

HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// The narrow form: the name's bytes are taken as UTF-8, as FindFirstFileA takes them.
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, OVERLAPPED* overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL SetEndOfFile(HANDLE file);
// Puts the file's data on the disk before it returns.
BOOL FlushFileBuffers(HANDLE file);

// A file or folder's attributes; INVALID_FILE_ATTRIBUTES when it is missing.
DWORD GetFileAttributesA(const char* fileName);
// Files only; a read-only file is refused.
BOOL DeleteFileA(const char* fileName);
// Renames within one volume. An existing target is replaced only with
// MOVEFILE_REPLACE_EXISTING, and then at once: a reader sees the old file or
// the new one, never neither. MOVEFILE_WRITE_THROUGH returns only once the
// rename is on the disk.
BOOL MoveFileExA(const char* existingFileName, const char* newFileName, DWORD flags);

// Pattern: a folder path, a separator and a name with wildcards ("Fnames\*.*").
// "." and ".." come first, then the folder's entries in listing order.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

}  // namespace platform::win32
