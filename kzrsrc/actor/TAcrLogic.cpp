/*
 * Tracks which weapons an actor holds and which weapon parts are displayed. The slots are a fixed
 * array with gaps, null meaning free, so lookups walk the whole array. Step passes display changes
 * on to the owner by comparing the stored bits with the action marks.
 */
#include "TAcrLogic.h"

#include "TAcrEntity.h"
#include "TAcrState.h"

bool TAcrWeaponRender::AddWeapon(TActor* weapon) {
    if (weapon == nullptr) return false;
    // All slots are searched before one is taken, because a free slot can come before the one
    // already holding this weapon.
    for (TActor* held : m_weapons)
        if (held == weapon) return false;
    for (TActor*& slot : m_weapons) {
        if (slot == nullptr) {
            slot = weapon;
            return true;
        }
    }
    return false;
}

bool TAcrWeaponRender::RemoveWeapon(TActor* weapon) {
    for (TActor*& slot : m_weapons) {
        if (slot != nullptr && slot == weapon) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

int32_t TAcrWeaponRender::GetWeaponCount() const {
    int32_t count = 0;
    for (TActor* held : m_weapons)
        if (held != nullptr) ++count;
    return count;
}

bool TAcrWeaponRender::GetThrowWeapon(TActor** out) {
    if (out != nullptr) *out = nullptr;
    return false;
}

void TAcrWeaponRender::SetPartDisplay(int32_t part, bool on) {
    if (part < 0 || part > 12) return;
    const auto bit = static_cast<uint16_t>(1u << part);
    m_displayBits = static_cast<uint16_t>(on ? (m_displayBits | bit) : (m_displayBits & ~bit));
}

bool TAcrWeaponRender::GetPartDisplay(int32_t part) const {
    return part >= 0 && part <= 12 && (m_displayBits & (1u << part)) != 0;
}

void TAcrWeaponRender::Step(TAcrEntity* owner) {
    // A hidden owner leaves the dirty flag set, so a throw or catch is applied once it is shown
    // again.
    if (owner == nullptr || !owner->IsShown()) return;
    TAcrState* state = owner->GetState();
    if (state == nullptr) return;
    for (int32_t part = 0; part <= 12; ++part) {
        const bool mark = state->HasActionMark(part);
        // The owner is called only for a part whose bit and mark differ.
        if (GetPartDisplay(part) != mark) owner->SetWeaponPartDisplay(part, mark);
    }
    if (m_dirty) {
        m_dirty = false;
        owner->SetWeaponPartDisplay(4, GetPartDisplay(4));
    }
}
