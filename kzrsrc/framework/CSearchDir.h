#pragma once
// Lists a folder through the system's find functions: the entries found (the
// system's 320-byte find records, bare names) and the folders a recursive
// search leaves out.
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivMemory.h"
#include "win32/Win32File.h"

class CSearchDir : public Zodiv::PMemoryBase {
public:
    // Lists folder. Folders are listed only with includeFolders; with an
    // extension (".fnm") only files whose text from their last "." is that
    // extension; with onlyBelowTop no file of the top folder. Recursing
    // searches every folder not left out. Unless keepPrevious, earlier
    // results are cleared first.
    void Search(const char* folder, bool includeFolders, const char* extension, bool recurse, bool onlyBelowTop,
                bool keepPrevious);
    // A folder, by its path below the searched folder with a trailing "/"
    // ("sub/inner/"), that recursive searches leave out.
    void AddLeaveOut(const char* relativePath);

    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    // Null past the end.
    const char* GetName(int32_t i) const;
    const platform::win32::WIN32_FIND_DATAA* GetEntry(int32_t i) const;

private:
    void SearchFolder(const std::string& folder, const std::string& relative, int32_t depth, bool includeFolders,
                      const char* extension, bool recurse, bool onlyBelowTop);

    std::vector<platform::win32::WIN32_FIND_DATAA> m_entries;
    std::vector<std::string> m_leaveOut;
};
