/*
 * Turns slot numbers into paths and does the disk work of the save jobs. The functions create and
 * write both end in createFile, and read ends in loadFile; their bool results become the 0 or -1
 * that the state machines test. A write goes through a ".tmp" sibling that is flushed, closed and
 * renamed, in that order. DeleteSaveSlot uses the same del as the delete job, but on the calling
 * thread.
 */
#include "SaveDataUtil.h"

#include <cstdio>
#include <cstring>

#include "Framework/ZodivFrameworkSystemData.h"
#include "ZodivPrint.h"
#include "win32/Win32File.h"

namespace win32 = platform::win32;

namespace save_data {
namespace {

// The path of a name inside the save folder; false when it does not fit.
bool FormatPath(char (&path)[PATH_SIZE], const char* name, const char* suffix = "") {
    int length = std::snprintf(path, sizeof(path), "%s/%s%s", SAVE_FOLDER, name, suffix);
    // snprintf returns the length it wanted to write, without the terminator, so 64 or more means
    // the path was cut. The longest regular case, "savedata/SAVEDATA07.tmp", takes 23 characters.
    return length > 0 && length < PATH_SIZE;
}

void ReportError(int line, const char* what, const char* name) {
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Error : %s at %d\n  %s : (%s)\n", __FILE__, line, what, name);
}

}  // namespace

void FormatSaveFileName(char (&name)[NAME_SIZE], int32_t slot) {
    // Slot 7 gives "SAVEDATA07". The slot is not range-checked here: two digits are a minimum
    // width, so a larger number just makes a longer name, which still fits the 32 bytes.
    std::snprintf(name, sizeof(name), "SAVEDATA%02u", static_cast<unsigned>(slot));
}

namespace util {

int32_t create(const char* name, const void* data, uint32_t size) {
    return createFile(name, data, size) ? 0 : -1;
}

int32_t write(const char* name, const void* data, uint32_t size) {
    return createFile(name, data, size) ? 0 : -1;
}

bool createFile(const char* name, const void* data, uint32_t size) {
    char path[PATH_SIZE];
    char temporary[PATH_SIZE];
    // The null test comes before FormatPath, which would pass the name on to snprintf. Both paths
    // are built before any file is touched.
    if (name == nullptr || data == nullptr || !FormatPath(path, name) || !FormatPath(temporary, name, ".tmp")) {
        ReportError(__LINE__, "createFile", name != nullptr ? name : "");
        return false;
    }
    // CREATE_ALWAYS empties a temporary left by an earlier save that was cut short, so old bytes
    // cannot trail the new image.
    win32::HANDLE file = win32::CreateFileA(temporary, win32::GENERIC_WRITE, 0, nullptr, win32::CREATE_ALWAYS,
                                            win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win32::INVALID_HANDLE_VALUE) {
        ReportError(__LINE__, "fileOpen", temporary);
        return false;
    }
    win32::DWORD written = 0;
    bool complete = true;
    // A short write counts as a failure even when the call succeeds. The flush must come before
    // the rename, or the save's name could point at data that has not reached the disk.
    if (!win32::WriteFile(file, data, size, &written, nullptr) || written != size) {
        ReportError(__LINE__, "fileWrite", temporary);
        complete = false;
    } else if (!win32::FlushFileBuffers(file)) {
        ReportError(__LINE__, "fileWrite", temporary);
        complete = false;
    }
    // Closed before the rename, since the file was opened without sharing and could not be moved
    // while the handle is open. A failed close also keeps the old save in place.
    if (!win32::CloseHandle(file)) {
        ReportError(__LINE__, "fclose", temporary);
        complete = false;
    }
    // Only a complete file on the disk takes the save's name.
    if (complete && !win32::MoveFileExA(temporary, path, win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_WRITE_THROUGH)) {
        ReportError(__LINE__, "createFile", path);
        complete = false;
    }
    // Reached by a failed write, flush, close or rename alike. Only the temporary is removed; the
    // previous save keeps its name and content.
    if (!complete) {
        win32::DeleteFileA(temporary);
        return false;
    }
    Zodiv::PrintTTY(Zodiv::PTTY_TRACE, "create file success : %s\n", path);
    return true;
}

int32_t read(const char* name, void* buffer, uint32_t capacity, uint32_t* fileSize) {
    return loadFile(name, buffer, capacity, fileSize) ? 0 : -1;
}

bool loadFile(const char* name, void* buffer, uint32_t capacity, uint32_t* fileSize) {
    // Zeroed before the checks, so a refused name or a missing file leaves a size of 0.
    if (fileSize != nullptr) *fileSize = 0;
    char path[PATH_SIZE];
    if (name == nullptr || buffer == nullptr || !FormatPath(path, name)) {
        ReportError(__LINE__, "loadFile", name != nullptr ? name : "");
        return false;
    }
    win32::HANDLE file = win32::CreateFileA(path, win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                                            win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win32::INVALID_HANDLE_VALUE) {
        // A slot without a file is the normal case (the first start makes
        // one): no error; anything else that keeps the file shut is one.
        if (win32::GetLastError() == win32::ERROR_FILE_NOT_FOUND) {
            Zodiv::PrintTTY(Zodiv::PTTY_TRACE, "no file : %s\n", path);
        } else {
            ReportError(__LINE__, "fileOpen", path);
        }
        return false;
    }
    bool read = false;
    win32::LARGE_INTEGER size{};
    if (!win32::GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
        ReportError(__LINE__, "loadFile", path);
    } else {
        const uint64_t whole = static_cast<uint64_t>(size.QuadPart);
        // The smaller of file size and capacity: a 5000-byte file with a 4096-byte buffer reads
        // 4096 bytes and still reports 5000. The cast cannot lose bits, because that branch is
        // below a 32-bit capacity.
        const win32::DWORD wanted = whole < capacity ? static_cast<win32::DWORD>(whole) : capacity;
        win32::DWORD got = 0;
        if (!win32::ReadFile(file, buffer, wanted, &got, nullptr) || got != wanted) {
            ReportError(__LINE__, "fileRead", path);
        } else {
            read = true;
            // Clamped rather than cut to 32 bits, so a file over 4 GB cannot wrap round to a small
            // size that looks right.
            if (fileSize != nullptr) *fileSize = whole < UINT32_MAX ? static_cast<uint32_t>(whole) : UINT32_MAX;
        }
    }
    if (!win32::CloseHandle(file)) {
        ReportError(__LINE__, "fclose", path);
        read = false;
    }
    return read;
}

int32_t search(char (*entries)[NAME_SIZE], uint32_t count, uint32_t* found) {
    uint32_t n = 0;
    for (int32_t slot = 0; slot < SAVE_SLOT_COUNT && n < count; ++slot) {
        char name[NAME_SIZE];
        char path[PATH_SIZE];
        FormatSaveFileName(name, slot);
        FormatPath(path, name);
        win32::DWORD attributes = win32::GetFileAttributesA(path);
        // A failed attribute query is taken as an empty slot, and a folder with a save's name is
        // not counted as a save.
        if (attributes == win32::INVALID_FILE_ATTRIBUTES || (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)) continue;
        // "savedata/SAVEDATA19" fits an entry with room to spare.
        std::memcpy(entries[n], path, NAME_SIZE - 1);
        // n advances only for files that exist, so the entries have no gaps: with saves in slots 2
        // and 5 they land in entries 0 and 1.
        entries[n++][NAME_SIZE - 1] = '\0';
    }
    if (found != nullptr) *found = n;
    return 0;
}

int32_t del(const char* name) {
    char path[PATH_SIZE];
    if (name == nullptr || !FormatPath(path, name)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Error : %s at %d\n  data == NULL\n", __FILE__, __LINE__);
        return -1;
    }
    if (!win32::DeleteFileA(path)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Error : %s at %d\n  util::del : 0x%x\n", __FILE__, __LINE__,
                        static_cast<unsigned>(win32::GetLastError()));
        return -1;
    }
    Zodiv::PrintTTY(Zodiv::PTTY_TRACE, "delete success : %s\n", path);
    return 0;
}

int32_t removeTemporaries() {
    int32_t removed = 0;
    for (int32_t slot = 0; slot < SAVE_SLOT_COUNT; ++slot) {
        char name[NAME_SIZE];
        char path[PATH_SIZE];
        FormatSaveFileName(name, slot);
        if (!FormatPath(path, name, ".tmp")) continue;
        const win32::DWORD attributes = win32::GetFileAttributesA(path);
        if (attributes == win32::INVALID_FILE_ATTRIBUTES || (attributes & win32::FILE_ATTRIBUTE_DIRECTORY)) continue;
        // A temporary that cannot be removed is reported and left out of the count, and the loop
        // goes on with the next slot.
        if (win32::DeleteFileA(path)) {
            ++removed;
        } else {
            ReportError(__LINE__, "removeTemporaries", path);
        }
    }
    return removed;
}

}  // namespace util
}  // namespace save_data

bool FileExists(const char* path) {
    // A folder also passes this test, unlike in the slot search.
    return path != nullptr && platform::win32::GetFileAttributesA(path) != platform::win32::INVALID_FILE_ATTRIBUTES;
}

bool DeleteSaveSlot(int32_t slot) {
    // The range is checked here because the name formatter accepts any number.
    if (slot < 0 || slot >= save_data::SAVE_SLOT_COUNT) return false;
    char name[save_data::NAME_SIZE];
    save_data::FormatSaveFileName(name, slot);
    const bool deleted = save_data::util::del(name) == 0;
    // Runs whether or not the delete worked, so the summary is cleared even for a slot that had no
    // file.
    Zodiv::PFramework::ClearSaveSlotSummary(slot);
    return deleted;
}
