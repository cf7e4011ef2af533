#include "ClientTableWriter.h"

namespace tools::client {

namespace {

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

void PutNames(std::vector<uint8_t>& bytes, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
    }
}

}  // namespace

std::vector<uint8_t> WriteClientTable(const platform::client::ClientTable& table) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, platform::client::kTableMagic);
    PutU32(bytes, platform::client::kTableVersion);
    PutU32(bytes, table.appId);
    PutU32(bytes, uint32_t(table.achievements.size()));
    PutU32(bytes, uint32_t(table.statistics.size()));
    PutNames(bytes, table.achievements);
    PutNames(bytes, table.statistics);
    return bytes;
}

}  // namespace tools::client
