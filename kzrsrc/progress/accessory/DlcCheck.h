#pragma once
// Additional content: data files "dlc/dlc%02d/data%02d.dlc" (folder number,
// data-file number). At boot TDlcCheck tries each folder's data files in
// turn, keeps a copy of each file's payload and gives it to the accessory
// catalogue as one more list tree; the package table records where each
// file came from, so that its packages can be opened again later.
//
// A data file, unscrambled (little-endian): at 4 the payload's offset from
// the file start, at 8 its length, at 16 the folder number it was made for
// (int32 each). The payload is a catalogue list tree.
#include <cstdint>
#include <vector>

#include "ZodivTask.h"

// One loaded data file, in scan order; its position is its package number.
struct DlcPackageRecord {
    int32_t m_folder;
    int32_t m_file;
    int32_t m_valid;  // 1 when the stored folder number matched its folder
};
static_assert(sizeof(DlcPackageRecord) == 12);

// The table lives for the run.
int32_t GetDlcPackageCount();
const DlcPackageRecord* GetDlcPackage(int32_t packageNo);
// Empties the table (a new run's start, for the suites).
void ClearDlcPackageTable();

// Unscrambles a data file in place (the same value as the archives').
void UnscramblePackage(void* bytes, uint32_t size);

class TDlcCheck : public vor::zodiv::ZodivTask {
public:
    // The folder numbers tried: 0 to FOLDER_LIMIT - 1.
    static constexpr int32_t FOLDER_LIMIT = 16;
    static constexpr int32_t PAYLOAD_OFFSET_AT = 4;
    static constexpr int32_t PAYLOAD_LENGTH_AT = 8;
    static constexpr int32_t FOLDER_AT = 16;
    static constexpr uint32_t HEADER_SIZE = 20;

    TDlcCheck();
    ~TDlcCheck() override;

    // One file a frame: a present one is loaded and waited for, a missing one
    // ends its folder; after the last folder the parent hears 0 and the task
    // stays idle.
    int32_t Update() override;
    // A loaded file's payload joins the catalogue; whatever the code, the
    // next data file of the folder is tried next.
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    int32_t Scan();
    int32_t Idle();
    int32_t Loaded(vor::TaskEventCode code);
    int32_t Done(vor::TaskEventCode code);

    std::vector<std::vector<uint8_t>> m_payloads;
    int32_t m_loadedSize = 0;
    int32_t m_folder = 0;
    int32_t m_file = 0;
    int32_t m_folderLimit = FOLDER_LIMIT;
    int32_t (TDlcCheck::*m_update)() = &TDlcCheck::Scan;
    int32_t (TDlcCheck::*m_event)(vor::TaskEventCode) = &TDlcCheck::Loaded;
    char m_path[32] = {};
};
