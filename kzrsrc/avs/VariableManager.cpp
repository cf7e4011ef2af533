/*
 * Gives scripts access to variables by name and answers their predicate tests. Get and Set look
 * the entry up on every call and keep no pointer to it. Test turns a hash into a constant whose
 * value is a code, and TestCode reads that code as a button, a touch drag or a learned skill.
 */
#include "VariableManager.h"

#include "ItemData.h"
#include "Pad.h"

void VariableManager::Set(const char* name, int32_t value) {
    if (VariableEntry* entry = Find(name)) entry->m_value = value;
}

int32_t VariableManager::Get(const char* name) {
    VariableEntry* entry = Find(name);
    return entry ? entry->m_value : 0;
}

namespace {

enum : int32_t {
    CODE_BOTH_BUTTONS = 3,  // one of buttons 1 and 2 pressed while the other is held
    CODE_SWIPE_UP = 0x80001,
    CODE_SWIPE_DOWN = 0x80002,
    CODE_SWIPE_LEFT = 0x80003,
    CODE_SWIPE_RIGHT = 0x80004,
    CODE_SKILL = 0x100000,  // the skill with index code & 0xFFF is learned
};

bool TestCode(int32_t code) {
    vor::Pad pad = vor::GetPad(0);
    switch (code) {
    case vor::PAD_CROSS:
    case vor::PAD_CIRCLE:
    case vor::PAD_L1:
    case vor::PAD_R1:
    case vor::PAD_L2:
    case vor::PAD_R2:
    case vor::PAD_L3:
    case vor::PAD_R3:
        return pad.IsPressed(uint32_t(code)) != 0;
    // Either button may come first, so both orders are checked.
    case CODE_BOTH_BUTTONS:
        return (pad.IsPressed(vor::PAD_SQUARE) && pad.IsHeld(vor::PAD_CROSS)) ||
               (pad.IsPressed(vor::PAD_CROSS) && pad.IsHeld(vor::PAD_SQUARE));
    case vor::PAD_UP:
    case vor::PAD_RIGHT:
    case vor::PAD_DOWN:
    case vor::PAD_LEFT:
        return pad.IsRepeat(uint32_t(code)) != 0;
    case CODE_SWIPE_UP:
    case CODE_SWIPE_DOWN:
    case CODE_SWIPE_LEFT:
    case CODE_SWIPE_RIGHT: {
        float first = 0.0f, second = 0.0f;
        // The limits are strict and differ by axis: a drag of 0.08 counts as a swipe right but not
        // as a swipe up.
        pad.GetTouchDrag(&first, &second);
        if (code == CODE_SWIPE_UP) return second > 0.1f;
        if (code == CODE_SWIPE_DOWN) return second < -0.1f;
        if (code == CODE_SWIPE_LEFT) return first < -0.05f;
        return first > 0.05f;
    }
    default:
        // Codes with the skill bit are no buttons: 0x100005 asks for skill 5. All remaining codes
        // test for a held button.
        if (code & CODE_SKILL) return HasSkill(code & 0xFFF);
        return pad.IsHeld(uint32_t(code)) != 0;
    }
}

}  // namespace

int32_t VariableManager::Test(uint32_t hash) {
    const VariableEntry* constant = FindPredicateConstant(hash);
    return constant && TestCode(constant->m_value) ? 1 : 0;
}
