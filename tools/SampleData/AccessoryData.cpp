// The accessory catalogue's package: the default accessories and their
// fallbacks of the nine characters, and a small base-game list.
#include "AccessoryWriter.h"
#include "CatContainer.h"
#include "PackageWriter.h"
#include "SampleData.h"

namespace sampledata {

using accessorytools::Accessory;

const std::vector<Accessory>& SampleAccessories() {
    static const std::vector<Accessory> accessories = {
        {0, "acc_uniform", "Uniform", 0, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {1, "acc_long_hair", "Long hair", 0, -1, {0, 2}, {}},
        {3, "acc_ribbon", "Ribbon", 0, -1, {0, 1, 2, 3}, {{18, {0.0f, 12.0f, -2.0f}}}},
        {6, "acc_wings", "Wings", 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {}},
    };
    return accessories;
}

void WriteAccessoryData(DataFolder& folder) {
    std::vector<std::array<std::string, 3>> defaults(9, {"acc_uniform", "acc_long_hair", ""});
    std::vector<std::array<std::string, 3>> fallbacks(9, {"acc_uniform", "", ""});
    zodivtools::PackageWriter package;
    package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults(defaults));
    package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryDefaults(fallbacks));
    package.addFile(CatContainer::TYPE_RAW_LAST, accessorytools::WriteAccessoryList(SampleAccessories()));
    folder.write("System/Accessory.cat", package.write({}));
}

}  // namespace sampledata
