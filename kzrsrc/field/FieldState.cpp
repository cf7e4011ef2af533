#include "FieldState.h"

#include <bit>
#include <cstring>

#include "FieldManager.h"
#include "SaveState.h"

static_assert(std::endian::native == std::endian::little, "the record is saved as it lies in memory");

namespace {

FieldState g_records[2];

}  // namespace

FieldState* GetFieldState() {
    const int32_t type = GetPlacementSaveType();
    return type == 0 || type == 1 ? &g_records[type] : nullptr;
}

uint32_t GetFieldStateSize() {
    return sizeof(FieldState);
}

void LoadFieldState(const void* section) {
    std::memcpy(&g_records[0], section, sizeof(FieldState));
}

void SaveFieldState(void* section) {
    TFieldManager::RefreshGimmickStates();
    std::memcpy(section, &g_records[0], sizeof(FieldState));
}
