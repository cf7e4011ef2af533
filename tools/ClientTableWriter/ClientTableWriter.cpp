/*
 * Serialises a client table into one byte block: five 32-bit words, then the achievement names and
 * the statistic names, each ended by a zero byte. The two counts among the words are what
 * separates the lists, since nothing marks the border between them.
 */
#include "ClientTableWriter.h"

#include <filesystem>
#include <fstream>

namespace tools::client {

namespace {

// Shifting puts the low byte first on any host: 0x01020304 becomes 04 03 02 01.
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

bool WriteClientTableFile(const std::string& path, const platform::client::ClientTable& table) {
    const std::filesystem::path file(path);
    std::error_code error;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    const std::vector<uint8_t> bytes = WriteClientTable(table);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffered bytes, so a late write failure still shows in good() below.
    out.close();
    return !error && out.good();
}

}  // namespace tools::client
