#pragma once
// The audio kit's error reporting: every library of the kit reports through
// one callback, with a message id that the kit turns into text.
#include <cstdint>

namespace platform::audio {

using CriBool = int32_t;
using CriSint32 = int32_t;
using CriUint32 = uint32_t;

constexpr CriBool CRI_FALSE = 0;
constexpr CriBool CRI_TRUE = 1;

// Results of the kit's calls.
enum CriError : int32_t {
    CRIERR_OK = 0,
    CRIERR_NG = -1,
    CRIERR_INVALID_PARAMETER = -2,
    CRIERR_FAILED_TO_ALLOCATE_MEMORY = -3,
    CRIERR_UNSAFE_FUNCTION_CALL = -4,
    CRIERR_FUNCTION_NOT_IMPLEMENTED = -5,
    CRIERR_LIBRARY_NOT_INITIALIZED = -6,
};

// Message id ("E..." errors, "W..." warnings), two numeric arguments and the
// kit's argument array (unused here: null).
using CriErrCbFunc = void (*)(const char* errid, CriUint32 p1, CriUint32 p2, CriUint32* parray);

// Null restores the kit's default, which reports nothing.
void criErr_SetCallback(CriErrCbFunc callback);
// The text of a message id; ids the kit does not know read as one generic text.
const char* criErr_ConvertIdToMessage(const char* errid, CriUint32 p1, CriUint32 p2);

// Raised by the kit's libraries: hands the id to the installed callback.
void RaiseCriError(const char* errid, CriUint32 p1 = 0, CriUint32 p2 = 0);

}  // namespace platform::audio
