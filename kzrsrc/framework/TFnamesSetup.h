#pragma once
// Loads every file of the folder "Fnames" into the file-name tables, one
// after another in listing order, then posts 0 to its parent and ends.
#include <cstdint>

#include "CSearchDir.h"
#include "ZodivTask.h"

class TFnamesSetup : public vor::zodiv::ZodivTask {
public:
    // The code its loads report a table with.
    static constexpr vor::TaskEventCode TABLE_LOADED = 4096;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    CSearchDir m_search;
    int32_t m_next = 0;
    int32_t m_size = 0;
};
