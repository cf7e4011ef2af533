#pragma once
// printf-style formatting into caller buffers of a fixed size. A text that
// does not fit is cut to the buffer (always NUL-terminated). The result is the
// number of characters in the buffer, without the NUL.

// `buffer` holds 256 bytes.
int FormatString256(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// `buffer` holds 128 bytes.
int FormatString128(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// `buffer` holds 32 bytes.
int FormatString32(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
