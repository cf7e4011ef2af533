/*
 * Sends text to a replaceable output callback, which by default hands it to the debugger. PrintTTY
 * formats into a stack buffer and passes the result to the current callback. Located messages are
 * built in a shared error buffer, with file, line and function in front, and then take the same
 * way out, so the last one stays readable through GetLastErrorText. An allocation report prints
 * its summaries line by line through PrintTTY.
 */
#include "ZodivPrint.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win32/Win32Debug.h"

namespace Zodiv {
namespace {

PTTYCallback& DefaultCallback() {
    static PTTYCallback callback;
    return callback;
}

// Clamp what vsnprintf reports to what it actually wrote into `size` bytes.
inline int Written(int result, int size) {
    // vsnprintf reports the length the whole text would have had: 300 for a buffer of 256 becomes
    // 255, the characters in front of the terminating zero.
    if (result < 0) return 0;
    return result < size ? result : size - 1;
}

char g_lastError[PLAST_ERROR_SIZE];
PReportLocation g_location = {nullptr, 0, nullptr};

// Located messages share one buffer and one location across threads.
std::recursive_mutex& LocatedLock() {
    // The callback runs with this lock held; being recursive, the lock lets it report a located
    // message of its own on the same thread.
    static std::recursive_mutex lock;
    return lock;
}

void FormatLocated(const char* format, va_list args) {
    int prefix = 0;
    if (g_location.m_line != 0) {
        prefix = Written(std::snprintf(g_lastError, PLAST_ERROR_SIZE, "%s(%d): %s: ",
                                       g_location.m_file ? g_location.m_file : "unknown", g_location.m_line,
                                       g_location.m_function ? g_location.m_function : "unknown"),
                         PLAST_ERROR_SIZE);
    }
    std::vsnprintf(g_lastError + prefix, PLAST_ERROR_SIZE - prefix, format, args);
    // The finished text is an argument, not the format, or a percent sign in it would be read as a
    // conversion.
    PrintTTY(PTTY_ERROR, "%s\n", g_lastError);
}

}  // namespace

PTTYCallback::~PTTYCallback() {
    PTTYCallback** current = GetCurrent();
    // A callback destroyed while current hands over to the default one, so later prints do not
    // reach a dead object.
    if (*current == this && this != &DefaultCallback()) *current = &DefaultCallback();
}

void PTTYCallback::print(uint32_t level, const char* text) {
    platform::win32::OutputDebugStringA(text);
    if (level == PTTY_ASSERT && platform::win32::IsDebuggerPresent()) platform::win32::DebugBreak();
}

// Returns the address of the pointer, so a caller can install its own callback by writing through
// it.
PTTYCallback** PTTYCallback::GetCurrent() {
    static PTTYCallback* current = &DefaultCallback();
    return &current;
}

void PrintTTY(uint32_t level, const char* format, ...) {
    char buffer[PTTY_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    (*PTTYCallback::GetCurrent())->print(level, buffer);
}

void PrintTTYText(uint32_t level, const char* text) { (*PTTYCallback::GetCurrent())->print(level, text); }

int ReportAssertionFailure(const char* file, int32_t line, const char* format, ...) {
    char buffer[PTTY_BUFFER_SIZE];
    int used = Written(std::snprintf(buffer, sizeof buffer, "%s(%d) : Assertion failed : ", file, line),
                       PTTY_BUFFER_SIZE);
    // Leave room for the newline and the terminating zero.
    int room = PTTY_BUFFER_SIZE - used - 1;
    va_list args;
    va_start(args, format);
    // At worst the message ends at PTTY_BUFFER_SIZE - 2, which leaves the last two bytes for the
    // newline and the zero.
    used += Written(std::vsnprintf(buffer + used, room, format, args), room);
    va_end(args);
    buffer[used] = '\n';
    buffer[used + 1] = '\0';
    PrintTTYText(PTTY_ASSERT, buffer);
    return 1;
}

PReportLocation& GetReportLocation() { return g_location; }

void PrintLocatedMessage(const char* format, ...) {
    std::lock_guard<std::recursive_mutex> guard(LocatedLock());
    va_list args;
    va_start(args, format);
    FormatLocated(format, args);
    va_end(args);
}

void PrintLocatedMessageAt(const char* file, int32_t line, const char* function, const char* format, ...) {
    std::lock_guard<std::recursive_mutex> guard(LocatedLock());
    // The location stays set, so later PrintLocatedMessage calls show it too. Only the pointers
    // are kept, so both strings must outlive that use.
    g_location = {file, line, function};
    va_list args;
    va_start(args, format);
    FormatLocated(format, args);
    va_end(args);
}

const char* GetLastErrorText() { return g_lastError; }

namespace {

// Plain comparisons rather than a difference of two unsigned fields, which
// misorders values more than 2^31 apart.
template <uint32_t PAllocationSummary::*Field, bool Descending>
int CompareSummaries(const void* a, const void* b) {
    uint32_t x = static_cast<const PAllocationSummary*>(a)->*Field;
    uint32_t y = static_cast<const PAllocationSummary*>(b)->*Field;
    // With x = 5 and y = 9 this gives 1, which puts the larger value first; the ascending line
    // below gives -1.
    if (Descending) return (y > x) - (y < x);
    return (x > y) - (x < y);
}

}  // namespace

// Keys 1 to 4 reorder m_summaries itself, so the new order outlasts the call; another key prints
// the entries as they stand.
void PAllocationReport::print(int sortKey) {
    int (*compare)(const void*, const void*) = nullptr;
    switch (sortKey) {
        case 1: compare = CompareSummaries<&PAllocationSummary::m_bytes, false>; break;
        case 2: compare = CompareSummaries<&PAllocationSummary::m_bytes, true>; break;
        case 3: compare = CompareSummaries<&PAllocationSummary::m_allocations, false>; break;
        case 4: compare = CompareSummaries<&PAllocationSummary::m_allocations, true>; break;
        default: break;
    }
    if (compare != nullptr && m_count > 1) std::qsort(m_summaries, m_count, sizeof(PAllocationSummary), compare);

    uint32_t bytes = 0, allocations = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        const PAllocationSummary& s = m_summaries[i];
        if (s.m_tag != nullptr) {
            PrintTTY(PTTY_MESSAGE, "%s (%d) - %u bytes in %u allocations \"%s\"\n", s.m_file, s.m_line, s.m_bytes,
                     s.m_allocations, s.m_tag);
        } else {
            PrintTTY(PTTY_MESSAGE, "%s (%d) - %u bytes in %u allocations\n", s.m_file, s.m_line, s.m_bytes,
                     s.m_allocations);
        }
        bytes += s.m_bytes;
        allocations += s.m_allocations;
    }
    PrintTTY(PTTY_MESSAGE, "Total %u bytes in %u allocations\n", bytes, allocations);
}

void PAllocationReport::clear() {
    std::free(m_summaries);
    m_summaries = nullptr;
    m_count = 0;
}

}  // namespace Zodiv
