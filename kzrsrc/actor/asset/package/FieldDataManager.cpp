/*
 * Keeps a short ordered table of distinct pointers, which it does not own, and the global pointer
 * through which the current table is reached.
 */
#include "FieldDataManager.h"

#include <algorithm>

int32_t CFieldDataManager::Add(void* data) {
    if (data == nullptr) return -1;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_data[i] == data) return i;
    // Tested after the search, so a pointer already listed still gets its index when the table is
    // full.
    if (m_count == FIELD_DATA_SLOTS) return -1;
    m_data[m_count] = data;
    return m_count++;
}

int32_t CFieldDataManager::Remove(void* data) {
    void** end = m_data + m_count;
    void** found = std::find(m_data, end, data);
    if (found != end) {
        std::copy(found + 1, end, found);
        m_data[--m_count] = nullptr;
    }
    return -1;
}

namespace {
CFieldDataManager* s_fieldData = nullptr;
}

CFieldDataManager* GetFieldDataManager() {
    return s_fieldData;
}

void SetFieldDataManager(CFieldDataManager* manager) {
    s_fieldData = manager;
}
