/*
 * Three fixed-size entry points share FormatInto, which does the cutting and the error handling;
 * the caller's buffer must really have the size in the function's name.
 */
#include "FormatString.h"

#include <cstdarg>
#include <cstdio>

namespace {

int FormatInto(char* buffer, int size, const char* format, va_list args) {
    int length = std::vsnprintf(buffer, size, format, args);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the uncut length, so a text of 300 characters in 256 bytes is reported as
    // 255.
    return length < size ? length : size - 1;
}

}  // namespace

int FormatString256(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatInto(buffer, 256, format, args);
    va_end(args);
    return length;
}

int FormatString128(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatInto(buffer, 128, format, args);
    va_end(args);
    return length;
}

int FormatString32(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = FormatInto(buffer, 32, format, args);
    va_end(args);
    return length;
}
