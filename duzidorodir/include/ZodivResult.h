#pragma once
// The result code every engine operation returns: 0 is success.
#include <cstdint>

namespace Zodiv {

using PResult = uint32_t;

enum : PResult {
    PE_NOERR = 0,
    PE_NULL_POINTER = 1,
    PE_NEGATIVE = 2,
    PE_OUT_OF_RANGE = 3,
    PE_EMPTY_STRING = 4,
    PE_INVALID = 5,
    PE_CORRUPT = 6,
    PE_INSUFFICIENT_INFO = 7,
    PE_OBSOLETE = 8,
    PE_UNKNOWN_ERROR = 9,  // every failed operating-system call
    PE_FILE_NOT_FOUND = 10,
    PE_ACCESS_DENIED = 11,
    PE_WRITE_PROTECTED = 12,
    PE_OUT_OF_MEMORY = 13,
    PE_RESOURCE = 14,
    PE_DLL_NOT_LOADED = 15,
    PE_DLL_VERSION = 16,
    PE_INSUFFICIENT_DATA = 17,
    PE_DUPLICATE = 18,
    PE_NOT_FOUND = 19,
    PE_WRONG_TYPE = 20,
    PE_NOT_INITIALIZED = 21,
    PE_SET_ONCE = 22,
    PE_UNSUPPORTED = 23,
    PE_COUNT = 24,  // closes the text table
};

struct PResultText {
    const char* m_text;
    PResult m_code;
};

// The constant table of (text, code) pairs in code order, closed by {nullptr, 24}.
extern const PResultText g_resultTexts[PE_COUNT + 1];

// The text of a code; codes outside the table read as the unknown error.
const char* GetResultText(PResult result);

}  // namespace Zodiv
