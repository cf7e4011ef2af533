#pragma once
// Loads the models of an additional-content accessory into a slot of the
// shared package cache: its package number names the data file the scan
// found, which also holds the accessory's package under the accessory's
// name. A file made for another folder cannot be opened: the failure code
// goes up at once.
#include <cstdint>

#include "CustomData.h"
#include "ZodivTask.h"

class TLoadDlcCatAsset : public vor::zodiv::ZodivTask {
public:
    // An accessory name may fill its whole field: room for its end too.
    static constexpr int32_t NAME_SIZE = int32_t(sizeof(AccessoryEntry::m_name)) + 1;

    TLoadDlcCatAsset(int32_t packageNo, const char* accessoryName, int32_t packageSlot, vor::TaskEventCode successCode,
                     vor::TaskEventCode failureCode);

    // Starts the archive's loader and waits for it.
    int32_t Update() override;
    // The loader's code goes to the parent as it is.
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    char m_name[NAME_SIZE] = {};
    int32_t m_packageSlot;
    vor::TaskEventCode m_successCode;
    vor::TaskEventCode m_failureCode;
    int32_t m_step = 1;
    int32_t m_packageNo;
    char m_path[32] = {};
};
