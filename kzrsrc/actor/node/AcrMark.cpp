/*
 * Keeps a fixed table of characters and lets handles refer to them by slot index and serial. A
 * handle resolves only while its serial equals the slot's, so freeing a slot turns the handles
 * taken before that null. A character has to be registered before Set, otherwise the handle stays
 * empty.
 */
#include "AcrMark.h"

namespace {

struct CharaHandleSlot {
    TAcrCoreChara* m_chara;
    uint32_t m_serial;  // moves on each time the slot is freed
};

CharaHandleSlot s_charaSlots[CHARA_HANDLE_SLOTS];

int32_t FindCharaSlot(const TAcrCoreChara* chara) {
    if (chara == nullptr) return -1;
    for (int32_t i = 0; i < CHARA_HANDLE_SLOTS; ++i)
        if (s_charaSlots[i].m_chara == chara) return i;
    return -1;
}

}  // namespace

void CCharaHandle::Register(TAcrCoreChara* chara) {
    // The duplicate check keeps a character in one slot at most, so a single Unregister removes it
    // completely.
    if (chara == nullptr || FindCharaSlot(chara) >= 0) return;
    for (CharaHandleSlot& slot : s_charaSlots) {
        if (slot.m_chara == nullptr) {
            slot.m_chara = chara;
            return;
        }
    }
}

void CCharaHandle::Unregister(TAcrCoreChara* chara) {
    const int32_t index = FindCharaSlot(chara);
    if (index < 0) return;
    s_charaSlots[index].m_chara = nullptr;
    // A handle taken at serial 4 stops matching once this makes it 5, even after another character
    // fills the slot.
    ++s_charaSlots[index].m_serial;
}

bool CCharaHandle::IsRegistered(const TAcrCoreChara* chara) {
    return FindCharaSlot(chara) >= 0;
}

TAcrCoreChara* CCharaHandle::GetRegistered(int32_t i) {
    return i >= 0 && i < CHARA_HANDLE_SLOTS ? s_charaSlots[i].m_chara : nullptr;
}

void CCharaHandle::Set(TAcrCoreChara* chara) {
    m_slot = FindCharaSlot(chara);
    m_serial = m_slot >= 0 ? s_charaSlots[m_slot].m_serial : 0;
}

TAcrCoreChara* CCharaHandle::Get() const {
    if (m_slot < 0 || s_charaSlots[m_slot].m_serial != m_serial) return nullptr;
    return s_charaSlots[m_slot].m_chara;
}
