#pragma once
// Digits of menu layouts: picture parts of a script that each show one cell
// of a strip texture holding the digits 0 to 9 from left to right, each cell
// cellWidth x cellHeight texels. A part shows digit d through its texel
// rectangle (d x cellWidth, 0, cellWidth, cellHeight); an empty rectangle
// blanks it. The parts belong to the script's picture host: a row must not
// be drawn into after its screen's script runner has gone.
#include <cstdint>

class TAvsImage;
struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

// A plain row of ten digit parts, owned by the screen that shows it: the
// parts prefix + "0" (units) to prefix + "9" and their parameter blocks.
struct DigitSlots {
    static constexpr int32_t SLOT_COUNT = 10;
    vor::zodiv::C2DObject* m_pictures[SLOT_COUNT];
    CgParams* m_params[SLOT_COUNT];
};

// Finds the ten parts into the row, blanks all ten pictures, then shows the
// decimal digits of value from slot 0 upwards, as many slots as the value
// has digits (at least one), so that the slots above stay blank. A negative
// value shows as 0. Of the parameter blocks only the texel rectangles are
// written (a part under a parent part is laid out from its block): the
// layout decides which slots are visible. A missing part is skipped.
void DrawDigits(DigitSlots& slots, int32_t value, const char* prefix, TAvsImage* owner, int32_t cellWidth,
                int32_t cellHeight);
