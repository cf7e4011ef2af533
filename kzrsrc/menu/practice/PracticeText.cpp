/*
 * Adds up a text's width letter by letter and turns half of it into the x of a cursor on either
 * side of x 325.
 */
#include "PracticeText.h"

int32_t PracticeTextWidth(const char* text) {
    int32_t width = 0;
    for (const char* c = text; c != nullptr && *c != 0; ++c) {
        switch (*c) {
            case ' ':
            case '.': width += 10; break;
            case 'A': width += 21; break;
            case 'C':
            case 'D':
            case 'G':
            case 'H':
            case 'O':
            case 'P':
            case 'U': width += 22; break;
            case 'E':
            case 'T':
            case 'L': width += 18; break;
            case 'I': width += 8; break;
            case 'J': width += 12; break;
            case 'M': width += 26; break;
            case 'W': width += 28; break;
            default: width += 20; break;
        }
    }
    return width;
}

void PracticeSideCursors(const char* widest, float* left, float* right) {
    // For "INFINITY" the letters add up to 122, so w is 61 + 32 = 93 and the cursors land at 232
    // and 418.
    const float w = float(PracticeTextWidth(widest)) / 2.0f + 32.0f;
    if (left != nullptr) *left = 325.0f - w;
    if (right != nullptr) *right = 325.0f + w;
}
