#pragma once
// The boot task that builds the accessory catalogue from the package
// "System/Accessory.cat" (blob 0 the default accessories, blob 1 the
// fallback defaults, blob 2 the base game's list), then lets the package
// scan extend it with each additional-content data file it finds.
#include "AccessoryCatalogue.h"
#include "ZodivTask.h"

inline constexpr const char* ACCESSORY_PACKAGE_PATH = "System/Accessory.cat";

// It tells its parent 0 once the package scan has finished, and re-applies
// the save image's marks on any later event. One catalogue exists while the
// task lives.
class TAccessoryData : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode LOADED = 1;
    static constexpr vor::TaskEventCode LOAD_FAILED = -1;

    TAccessoryData();
    ~TAccessoryData() override;

    // Loads the package into the catalogue's one slot and waits.
    int32_t Init() override;
    // Rebuilds the rows of the base list once after the load, then starts the scan.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
};
