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
    // The names are read as texts (a "continue" loads the field and light
    // they name): a section that does not end them gets them ended.
    g_records[0].m_fieldName[sizeof(g_records[0].m_fieldName) - 1] = '\0';
    g_records[0].m_lightName[sizeof(g_records[0].m_lightName) - 1] = '\0';
}

void SaveFieldState(void* section) {
    TFieldManager::RefreshGimmickStates();
    std::memcpy(section, &g_records[0], sizeof(FieldState));
}
