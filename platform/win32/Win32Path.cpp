/*
 * Turns Windows-style paths into host paths, with the name comparison, wildcard matching, listing
 * and UTF-16 conversion that go with them. MapPath splits the text, folds the dots away, then
 * walks the remaining names from the root or the working folder, asking the disk on the way. A
 * name missing in its exact spelling sends that step through ListFolder, whose fixed order decides
 * which of several case variants is found. Nothing is kept between calls, so each answer reflects
 * the disk at that moment.
 */
#include "win32/Win32Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform::win32 {
namespace {

inline bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Changes ASCII letters only, whatever the locale; the bytes of longer UTF-8 characters pass
// through unchanged.
inline unsigned char Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

inline bool SameIgnoringCase(char a, char b) {
    return Upper(static_cast<unsigned char>(a)) == Upper(static_cast<unsigned char>(b));
}

// An empty folder adds no slash, so a relative path stays relative instead of starting at the
// root.
std::string Join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// stat follows links, as opening does; false when nothing is there.
bool Inspect(const std::string& host, bool& isFolder) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return false;
    isFolder = S_ISDIR(st.st_mode);
    return true;
}

// The entry of `folder` named `name`: its exact spelling, else the first entry
// in listing order whose name differs only in case. Empty when neither exists.
std::string FindEntry(const std::string& folder, std::string_view name, bool& isFolder) {
    // An empty folder means the working folder: the disk is asked about "./name", but the result
    // is built without the "./".
    std::string exact = Join(folder.empty() ? "." : folder, name);
    if (Inspect(exact, isFolder)) return Join(folder, name);
    for (const std::string& entry : ListFolder(folder.empty() ? "." : folder)) {
        // An entry that stat cannot follow, such as a dangling link, is passed over and the next
        // case variant gets its turn.
        if (NamesEqualIgnoringCase(entry, name) && Inspect(Join(folder.empty() ? "." : folder, entry), isFolder)) {
            return Join(folder, entry);
        }
    }
    return {};
}

}  // namespace

// Upper case matters for the characters between the cases: '_' (0x5F) sorts after 'B' (0x42), so
// "ab" comes before "a_". A prefix comes before the longer name.
bool ListsBefore(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Upper(static_cast<unsigned char>(a[i]));
        unsigned char y = Upper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool NamesEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameIgnoringCase(a[i], b[i])) return false;
    }
    return true;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
    // Only this exact pattern is special; "a*.*" still needs a dot in the name.
    if (pattern == "*.*") pattern = "*";
    // Iterative glob with one backtrack point: linear in practice, no recursion.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    // On a mismatch the latest star takes one more character and matching resumes behind it. For
    // "*ab" and "aab", 'b' fails on the second 'a', the star takes the first 'a', and "ab" then
    // fits the rest.
    while (n < name.size()) {
        // Tested before the literal comparison, because a host name may itself contain '*'.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameIgnoringCase(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> ListFolder(const std::string& hostFolder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(hostFolder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes results repeatable.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return ListsBefore(a, b); });
    return names;
}

MappedPath MapPath(std::string_view windowsPath) {
    MappedPath out;
    if (windowsPath.empty()) return out;

    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last name is closed like the others. Doubled and
    // trailing separators yield no names: "a//b/" gives "a" and "b".
    for (size_t i = 0; i <= windowsPath.size(); ++i) {
        if (i == windowsPath.size() || IsSeparator(windowsPath[i])) {
            if (i > start) parts.push_back(windowsPath.substr(start, i - start));
            start = i + 1;
        }
    }
    const bool absolute = IsSeparator(windowsPath[0]);

    // Windows folds "." and ".." away before it looks at the disk, so
    // "missing\..\name" is "name".
    std::vector<std::string_view> names;
    for (std::string_view part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            // With no name left to cancel, ".." is kept in a relative path and dropped at the
            // root: "../a/../../b" becomes "../../b", while "/../b" becomes "/b".
            if (!names.empty() && names.back() != "..") {
                names.pop_back();
            } else if (!absolute) {
                names.push_back(part);
            }
            continue;
        }
        names.push_back(part);
    }

    std::string folder = absolute ? "/" : "";
    if (names.empty()) {
        out.kind = MappedPath::Kind::Folder;
        out.host.assign(1, absolute ? '/' : '.');
        return out;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        bool isFolder = false;
        // After the folding, ".." can stand only at the front of a relative path. It is taken as a
        // folder without asking the disk.
        std::string found = names[i] == ".." ? Join(folder, "..") : FindEntry(folder, names[i], isFolder);
        if (names[i] == "..") isFolder = true;
        if (found.empty()) {
            out.kind = last ? MappedPath::Kind::Missing : MappedPath::Kind::MissingFolder;
            // The folders found so far keep the host's spelling and this name keeps the caller's:
            // with "Data" on disk, "data/New.txt" gives "Data/New.txt".
            out.host = Join(folder, names[i]);
            return out;
        }
        if (!last && !isFolder) {
            out.kind = MappedPath::Kind::MissingFolder;
            out.host = found;
            return out;
        }
        folder = std::move(found);
        if (last) out.kind = isFolder ? MappedPath::Kind::Folder : MappedPath::Kind::File;
    }
    out.host = folder;
    return out;
}

// The value is not checked here; Utf16ToUtf8 deals with surrogates before it calls. Example:
// 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool Utf16ToUtf8(const char16_t* text, std::string& out) {
    out.clear();
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Reading one unit ahead stays inside the string: at worst it is the closing zero,
            // which fails the range test.
            uint32_t low = text[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        AppendUtf8(out, c);
    }
    return true;
}

}  // namespace platform::win32
