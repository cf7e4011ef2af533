#pragma once
// The thin file layer under the file streams: UTF-8 paths, one Win32 handle.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv::PSerialization {

class PStreamFileWin32 {
public:
    // Starts closed; opens at once when a path is given (callers test isOpen).
    PStreamFileWin32(const char* path, bool forReading);
    // Owners close first; closing here too keeps a forgotten handle from
    // locking the file for the rest of the run.
    ~PStreamFileWin32() { close(); }
    PStreamFileWin32(const PStreamFileWin32&) = delete;
    PStreamFileWin32& operator=(const PStreamFileWin32&) = delete;

    // 0; 1 for a null path; 10 when the file cannot be opened; 12 when it
    // exists but cannot be opened for writing.
    PResult open(const char* path, bool forReading);
    // Cuts the file at the current position (a rewritten file loses its old
    // tail), then closes it.
    void close();
    bool isOpen() const;

    // Bytes read; 0 when not open.
    uint32_t read(void* destination, uint32_t n);
    // n, or 0 when the file pointer cannot move.
    uint32_t skip(uint32_t n);
    bool write(const void* source, uint32_t n);
    // The file's size (its low 32 bits); false when it cannot be had.
    bool getFileSize(uint32_t& size) const;

protected:
    void* m_fileHandle;  // a Win32 HANDLE; the invalid-handle value when closed
};

// The later of the path's last '/' and last '\'; null for a null path or a
// path with neither.
const char* FindLastPathSeparator(const char* path);

}  // namespace Zodiv::PSerialization
