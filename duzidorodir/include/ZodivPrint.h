#pragma once
// Engine text output: one print function with a level, one replaceable sink.
// Levels: 0 trace, 1 warning, 2 plain message, 3 error, 4 assertion,
// 5 script stack dump.
#include <cstdint>

namespace Zodiv {

enum : uint32_t {
    PTTY_TRACE = 0,
    PTTY_WARNING = 1,
    PTTY_MESSAGE = 2,
    PTTY_ERROR = 3,
    PTTY_ASSERT = 4,
    PTTY_SCRIPT_STACK = 5,
};

constexpr int PTTY_BUFFER_SIZE = 16384;
constexpr int PLAST_ERROR_SIZE = 2048;

// The sink of all engine text. The default passes text to the debugger's
// output and, at level 4 with a debugger attached, breaks into it.
class PTTYCallback {
public:
    virtual ~PTTYCallback();
    virtual void print(uint32_t level, const char* text);

    // Address of the current-callback pointer; points it at the default on first use.
    static PTTYCallback** GetCurrent();
};

void PrintTTY(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintTTYText(uint32_t level, const char* text);

// "%s(%d) : Assertion failed : " + message + "\n" at level 4. Returns 1; the
// caller carries on.
int ReportAssertionFailure(const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The process-wide report location that reporting sites fill before a located message.
struct PReportLocation {
    const char* m_file;
    int32_t m_line;
    const char* m_function;
};
PReportLocation& GetReportLocation();

// Formats "%s(%d): %s: " (when the location's line is not 0) and the message
// into the last error text, then prints it at level 3.
void PrintLocatedMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the location and prints as one step, so that reports from two threads
// cannot mix their locations and texts.
void PrintLocatedMessageAt(const char* file, int32_t line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The most recent located message (2048-byte buffer).
const char* GetLastErrorText();

// One summary of the allocation report.
struct PAllocationSummary {
    const char* m_file;
    int32_t m_line;
    const char* m_tag;
    uint32_t m_allocations;
    uint32_t m_bytes;
};

// A list of summaries in C-runtime heap memory, printed at level 2.
struct PAllocationReport {
    PAllocationSummary* m_summaries = nullptr;
    uint32_t m_count = 0;

    // Key 1 bytes ascending, 2 bytes descending, 3 allocations ascending,
    // 4 allocations descending; any other key keeps the list's order.
    void print(int sortKey);
    void clear();
};

}  // namespace Zodiv

#define ZODIV_ASSERT(cond, ...) \
    ((cond) ? 0 : ::Zodiv::ReportAssertionFailure(__FILE__, __LINE__, __VA_ARGS__))
