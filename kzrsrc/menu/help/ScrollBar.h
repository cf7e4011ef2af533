#pragma once
// The three-piece scroll bar of the list screens: the thumb
// "scroll_bar_redc", stretched to the share of the list that is visible,
// and its end caps "scroll_bar_redu" and "scroll_bar_redd", placed along a
// track centred on y 0 of their parent part.
#include <cstdint>

class TAvsImage;

// first: the first visible row (0 whenever count <= visible); count: the
// rows; visible: the rows shown; track: the track's length in layout units.
// Nothing happens when the image lacks one of the three parts; a count of 0
// hides them.
void UpdateScrollBar(int32_t first, int32_t count, int32_t visible, float track, TAvsImage* image);
