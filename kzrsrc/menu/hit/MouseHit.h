#pragma once
// Mouse hit tests on the menu layout: rectangles given by their centre and
// size in units of a 1280 x 720 screen measured from the screen centre (x to
// the right, y downwards), scaled to the window's real size. The pointer must
// lie strictly inside: a pointer on an edge misses. Window size and mouse
// state are read afresh on every call.
#include <cstdint>

// false when the width or the height is not positive.
bool IsMouseInRect(double x, double y, double width, double height);
// The same in single precision; with useSystemMouse it tests the pointer of
// the mouse's system half (what overlays shown while closing read) instead
// of the current position.
bool IsMouseInRectEx(float x, float y, float width, float height, bool useSystemMouse);
// A square of that side; false when the side is not positive.
bool IsMouseInSquare(double x, double y, double size);
bool IsMouseInSquareF(float x, float y, float size);
