#include "DigitDisplay.h"

#include <cstdio>

#include "NameHash.h"
#include "PolyBase.h"
#include "TAvsImage.h"

void DrawDigits(DigitSlots& slots, int32_t value, const char* prefix, TAvsImage* owner, int32_t cellWidth,
                int32_t cellHeight) {
    char name[128];
    for (int32_t i = 0; i < DigitSlots::SLOT_COUNT; ++i) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        slots.m_params[i] = nullptr;
        slots.m_pictures[i] = owner != nullptr ? owner->FindPart(int32_t(vor::CalcNameHash(name)), &slots.m_params[i])
                                               : nullptr;
        if (slots.m_pictures[i] != nullptr) slots.m_pictures[i]->SetUVRect(0, 0, 0, 0);
    }
    // Ten slots hold every non-negative int32.
    int32_t rest = value < 0 ? 0 : value;
    int32_t slot = 0;
    do {
        if (vor::zodiv::C2DObject* picture = slots.m_pictures[slot]) {
            picture->SetUVRect(float((rest % 10) * cellWidth), 0, float(cellWidth), float(cellHeight));
        }
        rest /= 10;
        ++slot;
    } while (rest > 0 && slot < DigitSlots::SLOT_COUNT);
}
