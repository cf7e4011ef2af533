/*
 * Walks a folder depth first and gathers the find records that pass the filters into one flat
 * list, in the order the system returns them. A record holds a bare name, so results from
 * different subfolders can share a name and do not tell where they were found.
 */
#include "CSearchDir.h"

#include <cstring>

#include "ZodivPrint.h"
#include "win32/Win32Path.h"

namespace win32 = platform::win32;

void CSearchDir::Search(const char* folder, bool includeFolders, const char* extension, bool recurse,
                        bool onlyBelowTop, bool keepPrevious) {
    if (!keepPrevious) m_entries.clear();
    SearchFolder(folder != nullptr ? folder : "", "", 0, includeFolders, extension, recurse, onlyBelowTop);
}

void CSearchDir::AddLeaveOut(const char* relativePath) {
    if (relativePath != nullptr) m_leaveOut.emplace_back(relativePath);
}

const char* CSearchDir::GetName(int32_t i) const {
    const win32::WIN32_FIND_DATAA* entry = GetEntry(i);
    return entry != nullptr ? entry->cFileName : nullptr;
}

const win32::WIN32_FIND_DATAA* CSearchDir::GetEntry(int32_t i) const {
    // The pointer goes into the vector, so a later Search can leave it dangling.
    return i >= 0 && static_cast<size_t>(i) < m_entries.size() ? &m_entries[size_t(i)] : nullptr;
}

// Two paths run side by side: folder, with backslashes, for the system, and relative, with
// slashes, for the leave-out list. Inside "sub/", the folder "inner" gives "sub/inner/".
void CSearchDir::SearchFolder(const std::string& folder, const std::string& relative, int32_t depth,
                              bool includeFolders, const char* extension, bool recurse, bool onlyBelowTop) {
    const std::string pattern = folder + "\\*.*";
    win32::WIN32_FIND_DATAA data;
    win32::HANDLE find = win32::FindFirstFileA(pattern.c_str(), &data);
    // A folder that cannot be opened adds nothing, and the search goes on with its siblings.
    if (find == win32::INVALID_HANDLE_VALUE) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "Invalid File Handle(%s). Get Last Error reports %d\n", pattern.c_str(),
                        static_cast<int>(win32::GetLastError()));
        return;
    }
    do {
        const char* name = data.cFileName;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (data.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY) {
            if (includeFolders) m_entries.push_back(data);
            if (!recurse) continue;
            const std::string below = relative + name + "/";
            bool leftOut = false;
            // Leaving a folder out only stops the descent: its own record was already added if
            // folders are listed.
            for (const std::string& skip : m_leaveOut) leftOut = leftOut || win32::NamesEqualIgnoringCase(skip, below);
            if (!leftOut) {
                SearchFolder(folder + "\\" + name, below, depth + 1, includeFolders, extension, recurse, onlyBelowTop);
            }
            continue;
        }
        if (onlyBelowTop && depth == 0) continue;
        if (extension != nullptr) {
            // The comparison includes the dot and minds case: "a.b.fnm" matches ".fnm", "a.FNM"
            // does not.
            const char* dot = std::strrchr(name, '.');
            if (dot == nullptr || std::strcmp(dot, extension) != 0) continue;
        }
        m_entries.push_back(data);
    } while (win32::FindNextFileA(find, &data));
    win32::FindClose(find);
}
