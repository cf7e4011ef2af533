#include "DigitDisplay.h"

#include <cstdio>

#include "NameHash.h"
#include "PolyBase.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"

namespace {

// A part under a parent part is laid out from its block every frame, texel
// rectangle included: the rectangle goes into the block as well as into the
// picture, or the layout would put the whole strip back. Visibility stays
// the layout's.
void ShowCell(DigitSlots& slots, int32_t slot, int32_t u, int32_t width, int32_t height) {
    if (vor::zodiv::C2DObject* picture = slots.m_pictures[slot]) {
        picture->SetUVRect(float(u), 0, float(width), float(height));
        if (CgParams* params = slots.m_params[slot]) {
            params->m_sourceX = int16_t(u);
            params->m_sourceY = 0;
            params->m_sourceWidth = int16_t(width);
            params->m_sourceHeight = int16_t(height);
        }
    }
}

}  // namespace

void DrawDigits(DigitSlots& slots, int32_t value, const char* prefix, TAvsImage* owner, int32_t cellWidth,
                int32_t cellHeight) {
    char name[128];
    for (int32_t i = 0; i < DigitSlots::SLOT_COUNT; ++i) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        slots.m_params[i] = nullptr;
        slots.m_pictures[i] = owner != nullptr ? owner->FindPart(int32_t(vor::CalcNameHash(name)), &slots.m_params[i])
                                               : nullptr;
        ShowCell(slots, i, 0, 0, 0);
    }
    // Ten slots hold every non-negative int32.
    int32_t rest = value < 0 ? 0 : value;
    int32_t slot = 0;
    do {
        ShowCell(slots, slot, (rest % 10) * cellWidth, cellWidth, cellHeight);
        rest /= 10;
        ++slot;
    } while (rest > 0 && slot < DigitSlots::SLOT_COUNT);
}
