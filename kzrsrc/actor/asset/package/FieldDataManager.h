#pragma once
// The actor manager's registry of field data: the collision clusters of the
// stage that ground queries use, listed in the order they were added.
#include <cstdint>

#include "ZodivMemory.h"

enum : int32_t {
    FIELD_DATA_SLOTS = 64,
};

class CFieldDataManager : public Zodiv::PMemoryBase {
public:
    virtual ~CFieldDataManager() = default;
    virtual const char* GetClassName() const { return "CFieldDataManager"; }

    // The pointer's index, appending it when it is new; -1 for null or when
    // the table is full.
    int32_t Add(void* data);
    // Later entries move down by one. Always -1.
    int32_t Remove(void* data);

    int32_t GetCount() const { return m_count; }
    void* Get(int32_t index) const { return m_data[index]; }

private:
    void* m_data[FIELD_DATA_SLOTS] = {};
    int32_t m_count = 0;
};

// The actor manager's registry while it lives (it installs and removes
// itself); null otherwise. Field models below the manager reach it here.
CFieldDataManager* GetFieldDataManager();
void SetFieldDataManager(CFieldDataManager* manager);
