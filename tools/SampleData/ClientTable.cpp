// The offline platform client's table: an app id of our own, 44 achievements
// (the last one stands for having all the others) and the statistics the
// game reports.
#include "ClientTableWriter.h"
#include "SampleData.h"

#include <cstdio>

namespace sampledata {

platform::client::ClientTable SampleClientTable() {
    platform::client::ClientTable table;
    table.appId = 0x4B5135;
    for (int n = 1; n <= 44; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "ACH_%02d", n);
        table.achievements.push_back(name);
    }
    table.statistics = {"STAT_PLAY_SECONDS", "STAT_ENEMIES_DEFEATED", "STAT_MISSIONS_CLEARED"};
    return table;
}

void WriteClientTable(DataFolder& folder) {
    folder.write(platform::client::kTableFile, tools::client::WriteClientTable(SampleClientTable()));
}

}  // namespace sampledata
