#pragma once
// The per-session registry of live top-level windows, shared by every process
// of this program in one login session (its runtime folder: XDG_RUNTIME_DIR,
// else TMPDIR, else /tmp): one small file per window in a private folder,
// named "<process id>.<handle>" and holding the process's start time, the
// class name and the caption. FindWindowA reads it to see other processes'
// windows. Entries that name no running copy (its process gone, or an id or
// start time no process can have) are ignored and removed.
#include <cstdint>
#include <string>

#include "win32/Win32WindowTypes.h"

namespace platform::win32::detail {

// A window of another process: its number there means nothing here.
struct ForeignWindow {
    long process;
    unsigned long long startTime;
    uintptr_t window;
    bool operator==(const ForeignWindow&) const = default;
};

void RegisterLiveWindow(HWND window, const std::string& className, const std::string& caption);
void UnregisterLiveWindow(HWND window);
// A window of another live process whose class and caption match (null
// matches anything, names compare case-insensitively); false when none.
bool FindForeignWindow(const char* className, const char* caption, ForeignWindow* found);

}  // namespace platform::win32::detail

namespace platform::win32::testing {

// Where the registry lives; an empty path returns to the session's default.
// Tests point it at a temporary folder so a running game does not disturb them.
void SetWindowRegistryFolder(const std::string& folder);
std::string WindowRegistryFolder();

}  // namespace platform::win32::testing
