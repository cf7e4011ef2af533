#include "Serialization/ZodivSerializationFileWin32.h"

#include <cstring>

#include "ZodivMemory.h"
#include "win32/Win32File.h"

namespace Zodiv::PSerialization {
namespace {

namespace win32 = platform::win32;

// UTF-8 to zero-terminated UTF-16 in `out` (room for strlen + 1 units: no
// sequence yields more units than it has bytes). Sequences of up to six bytes
// are decoded; a surrogate or a code point above 0x10FFFF ends the text, and so
// does a broken sequence, so nothing past the terminator is ever read.
void ConvertUtf8ToUtf16(const unsigned char* in, char16_t* out) {
    while (*in != 0) {
        uint32_t lead = *in;
        int extra;
        uint32_t code;
        if (lead < 0x80) {
            extra = 0, code = lead;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            extra = 1, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            extra = 2, code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            extra = 3, code = lead & 0x07;
        } else if (lead >= 0xF8 && lead < 0xFC) {
            extra = 4, code = lead & 0x03;
        } else if (lead >= 0xFC && lead < 0xFE) {
            extra = 5, code = lead & 0x01;
        } else {
            break;  // a stray continuation byte, 0xFE or 0xFF
        }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((in[i] & 0xC0) != 0x80) break;  // also stops at the terminator
            code = (code << 6) | (in[i] & 0x3F);
        }
        if (i <= extra) break;
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) break;
        if (code > 0xFFFF) {
            code -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (code >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(code);
        }
        in += extra + 1;
    }
    *out = 0;
}

}  // namespace

PStreamFileWin32::PStreamFileWin32(const char* path, bool forReading) : m_fileHandle(win32::INVALID_HANDLE_VALUE) {
    if (path != nullptr) open(path, forReading);
}

PResult PStreamFileWin32::open(const char* path, bool forReading) {
    if (path == nullptr) return PE_NULL_POINTER;
    close();  // a second open must not leak the first handle and its share lock
    size_t length = std::strlen(path);
    auto* wide = static_cast<char16_t*>(AllocateMemory(2 * length + 2));
    if (wide == nullptr) return PE_OUT_OF_MEMORY;
    ConvertUtf8ToUtf16(reinterpret_cast<const unsigned char*>(path), wide);

    auto openForReading = [wide] {
        return win32::CreateFileW(wide, win32::FILE_READ_DATA, win32::FILE_SHARE_READ, nullptr, win32::OPEN_EXISTING,
                                  win32::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    };
    PResult result = PE_NOERR;
    if (forReading) {
        m_fileHandle = openForReading();
        if (m_fileHandle == win32::INVALID_HANDLE_VALUE) result = PE_FILE_NOT_FOUND;
    } else {
        m_fileHandle = win32::CreateFileW(wide, win32::FILE_WRITE_DATA, 0, nullptr, win32::OPEN_ALWAYS,
                                          win32::FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (m_fileHandle == win32::INVALID_HANDLE_VALUE) {
            // Readable but not writable: the file is there and protected.
            win32::HANDLE probe = openForReading();
            if (probe == win32::INVALID_HANDLE_VALUE) {
                result = PE_FILE_NOT_FOUND;
            } else {
                win32::CloseHandle(probe);
                result = PE_WRITE_PROTECTED;
            }
        }
    }
    FreeMemory(wide);
    return result;
}

void PStreamFileWin32::close() {
    if (!isOpen()) return;
    win32::SetEndOfFile(m_fileHandle);  // refused for readers, which is fine
    win32::CloseHandle(m_fileHandle);
    m_fileHandle = win32::INVALID_HANDLE_VALUE;
}

bool PStreamFileWin32::isOpen() const {
    return m_fileHandle != win32::INVALID_HANDLE_VALUE;
}

uint32_t PStreamFileWin32::read(void* destination, uint32_t n) {
    if (!isOpen()) return 0;
    win32::DWORD done = 0;
    win32::ReadFile(m_fileHandle, destination, n, &done, nullptr);
    return done;
}

uint32_t PStreamFileWin32::skip(uint32_t n) {
    if (!isOpen()) return 0;
    win32::LARGE_INTEGER distance;
    distance.QuadPart = n;
    return win32::SetFilePointerEx(m_fileHandle, distance, nullptr, win32::FILE_CURRENT) ? n : 0;
}

bool PStreamFileWin32::write(const void* source, uint32_t n) {
    if (!isOpen()) return false;
    win32::DWORD done = 0;
    return win32::WriteFile(m_fileHandle, source, n, &done, nullptr) && done == n;
}

bool PStreamFileWin32::getFileSize(uint32_t& size) const {
    win32::LARGE_INTEGER fileSize;
    if (!isOpen() || !win32::GetFileSizeEx(m_fileHandle, &fileSize)) return false;
    size = fileSize.u.LowPart;
    return true;
}

const char* FindLastPathSeparator(const char* path) {
    if (path == nullptr) return nullptr;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (slash == nullptr) return backslash;
    if (backslash == nullptr) return slash;
    return slash > backslash ? slash : backslash;
}

}  // namespace Zodiv::PSerialization
