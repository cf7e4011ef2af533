/*
 * Keeps the process command line as one quoted UTF-16 string and converts text between UTF-16 and
 * UTF-8. SetProcessCommandLine turns each argument into UTF-16, quotes it and joins the results
 * with blanks; GetCommandLineW hands that string out and CommandLineToArgvW undoes the quoting.
 * The two code page functions put argument checks and size rules around the same converters. The
 * stored string is shared by all threads under one lock, while the splitting and the conversions
 * work only on what the caller passes in.
 */
#include "win32/Win32CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "win32/Win32Path.h"

namespace platform::win32 {

namespace {

std::mutex g_lock;
std::u16string g_commandLine;

constexpr char32_t REPLACEMENT = 0xFFFD;

// Joins surrogate pairs before encoding. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600;
// half a pair, also one cut off by the length, becomes U+FFFD.
std::string ToUtf8(const WCHAR* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = REPLACEMENT;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string ToUtf16(const char* text, size_t length) {
    std::u16string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char b = bytes[i];
        // The lead byte tells how many continuation bytes follow, -1 meaning it cannot start a
        // character. E2 82 AC has two: 0x02, then 0x82, then 0x20AC.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            // The length test comes first, so a sequence cut off at the end of the text is not
            // read past it.
            if (i + k >= length || (bytes[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (bytes[i + k] & 0x3F);
            }
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += static_cast<char16_t>(REPLACEMENT);
            // Only one byte is skipped, so decoding picks up again at the very next one: E2 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        i += 1 + extra;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Windows quoting: backslashes are literal unless they precede a quote.
std::u16string Quote(const std::u16string& argument) {
    // An empty argument must be quoted too, or it would vanish between two blanks.
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) return argument;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is written only once the character after it is known. Before a
        // quote it is doubled and one more escapes the quote, so one backslash and a quote become
        // three backslashes and a quote.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled to keep that quote
    // from being escaped.
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

}  // namespace

void SetProcessCommandLine(int argc, const char* const* argv) {
    std::u16string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += u' ';
        line += Quote(ToUtf16(argv[i], std::strlen(argv[i])));
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_commandLine = line;
}

const WCHAR* GetCommandLineW() {
    std::lock_guard<std::mutex> guard(g_lock);
    // The pointer leads into g_commandLine itself and holds only until the string is next set; the
    // lock does not cover the caller's reading.
    return g_commandLine.c_str();
}

WCHAR** CommandLineToArgvW(const WCHAR* commandLine, int* argc) {
    if (commandLine == nullptr || argc == nullptr) return nullptr;
    std::vector<std::u16string> arguments;
    const WCHAR* p = commandLine;
    // The program name: up to the next blank, or quoted with no escapes.
    std::u16string program;
    if (*p == u'"') {
        for (++p; *p && *p != u'"'; ++p) program += *p;
        if (*p == u'"') ++p;
    } else {
        for (; *p && *p != u' ' && *p != u'\t'; ++p) program += *p;
    }
    arguments.push_back(program);
    for (;;) {
        while (*p == u' ' || *p == u'\t') ++p;
        if (*p == 0) break;
        std::u16string argument;
        bool quoted = false;
        while (*p && (quoted || (*p != u' ' && *p != u'\t'))) {
            size_t backslashes = 0;
            while (*p == u'\\') {
                ++backslashes;
                ++p;
            }
            // Half the backslashes before a quote are kept, and an odd one makes the quote
            // literal. Two backslashes and a quote give one backslash and switch quoting; three
            // give one backslash and a quote character.
            if (*p == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else if (quoted && p[1] == u'"') {
                    argument += u'"';  // "" inside quotes is a literal quote
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
            } else {
                argument.append(backslashes, u'\\');
                // The run of backslashes may have ended at the terminator or at an unquoted blank,
                // so both are tested again before a character is taken.
                if (*p && (quoted || (*p != u' ' && *p != u'\t'))) argument += *p++;
            }
        }
        arguments.push_back(argument);
    }
    // One block: the pointer array, then the strings.
    size_t bytes = (arguments.size() + 1) * sizeof(WCHAR*);
    // Each string counts its terminator. With 8-byte pointers, "a" and "bc" need 3 * 8 + (2 + 3) *
    // 2 = 34 bytes.
    for (const auto& a : arguments) bytes += (a.size() + 1) * sizeof(WCHAR);
    auto** block = static_cast<WCHAR**>(std::malloc(bytes));
    if (block == nullptr) return nullptr;
    auto* text = reinterpret_cast<WCHAR*>(block + arguments.size() + 1);
    for (size_t i = 0; i < arguments.size(); ++i) {
        block[i] = text;
        std::memcpy(text, arguments[i].c_str(), (arguments[i].size() + 1) * sizeof(WCHAR));
        text += arguments[i].size() + 1;
    }
    block[arguments.size()] = nullptr;
    *argc = static_cast<int>(arguments.size());
    return block;
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

int WideCharToMultiByte(UINT codePage, DWORD, const WCHAR* text, int length, char* output, int outputSize,
                        const char*, BOOL* usedDefaultChar) {
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    if (text == nullptr || outputSize < 0 || (codePage != CP_ACP && codePage != CP_UTF8)) return 0;
    // A negative length includes the terminator, so the result is terminated as well; with an
    // explicit length it is terminated only if the input range held a zero.
    size_t count = length < 0 ? std::char_traits<char16_t>::length(text) + 1 : static_cast<size_t>(length);
    std::string converted = ToUtf8(text, count);
    if (outputSize == 0) return static_cast<int>(converted.size());
    if (output == nullptr || converted.size() > static_cast<size_t>(outputSize)) return 0;
    std::memcpy(output, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length, WCHAR* output, int outputSize) {
    if (text == nullptr || outputSize < 0 || (codePage != CP_ACP && codePage != CP_UTF8)) return 0;
    size_t count = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    std::u16string converted = ToUtf16(text, count);
    if (outputSize == 0) return static_cast<int>(converted.size());
    if (output == nullptr || converted.size() > static_cast<size_t>(outputSize)) return 0;
    // Sizes here count WCHARs, not bytes, hence the multiplication. "é" with length -1 is three
    // bytes in and returns 2.
    std::memcpy(output, converted.data(), converted.size() * sizeof(WCHAR));
    return static_cast<int>(converted.size());
}

namespace testing {

void SetCommandLine(const std::u16string& commandLine) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_commandLine = commandLine;
}

}  // namespace testing
}  // namespace platform::win32
