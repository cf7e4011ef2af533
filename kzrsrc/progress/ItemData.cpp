#include "ItemData.h"

#include <cstring>

#include "ScriptVariables.h"

namespace {

ItemData s_items{};

// "$mirage" names who holds vampire skill 4: -1 when it is free, else the
// character id of the owner key.
void UpdateMirage(int32_t owner) {
    VariableHandle("$mirage").Set(owner < 0 ? -1 : (owner / 16) & 15);
}

}  // namespace

bool HasSkill(int32_t id) {
    return id >= 0 && id < SKILL_SLOTS && s_items.m_skillLearned[id] != 0;
}

uint32_t GetItemSaveSize() {
    return sizeof(ItemData);
}

void SaveItemData(void* destination) {
    std::memcpy(destination, &s_items, sizeof(ItemData));
}

void LoadItemData(const void* source) {
    std::memcpy(&s_items, source, sizeof(ItemData));
    int32_t owner = s_items.m_vampSkillOwner[4];
    if (owner & 0x100) UpdateMirage(owner);
}
