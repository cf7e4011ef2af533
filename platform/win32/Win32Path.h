#pragma once
// Windows path rules on this machine, in one place: '\' and '/' both
// separate, a name missing in its exact spelling is looked up without regard
// to case, relative paths start at the working folder, and folders list in
// one fixed order (names compared without case, then byte by byte).
#include <string>
#include <string_view>
#include <vector>

#include "win32/Win32Types.h"

namespace platform::win32 {

struct MappedPath {
    enum class Kind {
        Invalid,        // empty path: nothing to look at
        MissingFolder,  // a folder on the way does not exist (or is a file)
        Missing,        // the folder exists, the last name does not
        File,
        Folder,
    };
    Kind kind = Kind::Invalid;
    // The host path: the entry found, or for Missing the path to create.
    std::string host;
};

MappedPath MapPath(std::string_view windowsPath);

// Listing order: ASCII letters compared as upper case (as the Windows file
// system sorts), ties broken by the exact bytes so the order is total.
bool ListsBefore(std::string_view a, std::string_view b);
bool NamesEqualIgnoringCase(std::string_view a, std::string_view b);

// Windows wildcards: '*' any run, '?' one character, no regard to case;
// "*.*" matches every name, with or without a dot.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The names of a host folder ("." and ".." left out) in listing order; empty
// when it cannot be read.
std::vector<std::string> ListFolder(const std::string& hostFolder);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c);
// UTF-16 to UTF-8; false for an unpaired surrogate.
bool Utf16ToUtf8(const char16_t* text, std::string& out);

}  // namespace platform::win32
