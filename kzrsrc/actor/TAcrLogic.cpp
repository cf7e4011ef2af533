#include "TAcrLogic.h"

#include "TAcrEntity.h"

bool TAcrWeaponRender::AddWeapon(TActor* weapon) {
    if (weapon == nullptr) return false;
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
