#pragma once
// The practice settings' value texts measured as the layout's font sets
// them, which places the two side cursors around the focused row's value.
#include <cstdint>

// Blank and "." 10; digits 20; "A" 21; "C", "D", "G", "H", "O", "P", "U" 22;
// "E", "T", "L" 18; "I" 8; "J" 12; "M" 26; "W" 28; any other 20.
int32_t PracticeTextWidth(const char* text);
// The left and right side cursors' x for a row whose widest value text is
// widest: 325 -/+ (half its width + 32).
void PracticeSideCursors(const char* widest, float* left, float* right);
