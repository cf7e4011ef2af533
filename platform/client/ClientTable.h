#pragma once
// The offline platform client's table, a file of the data folder in a layout
// of our own: the game's app id, its achievements in the order the platform
// lists them, and the statistics it may set. The writer in tools/ and the
// reader here share this layout.
//
// Little-endian: a 20-byte header (magic, version, app id, achievement count,
// statistic count), then the achievements' API names and the statistics'
// names, each NUL-terminated, one after the other to the end of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::client {

constexpr uint32_t kTableMagic = 0x4350514B;  // "KQPC"
constexpr uint32_t kTableVersion = 1;
constexpr size_t kTableHeaderBytes = 20;
// Names are API names of at most this many characters.
constexpr size_t kMaxNameLength = 127;
constexpr uint32_t kMaxTableNames = 4096;
// The largest valid table: both lists full of the longest names.
constexpr size_t kMaxTableBytes = kTableHeaderBytes + 2 * size_t(kMaxTableNames) * (kMaxNameLength + 1);

// The file the client reads at start-up, relative to the working folder.
constexpr const char* kTableFile = "System/PlatformClient.bin";

struct ClientTable {
    uint32_t appId = 0;
    std::vector<std::string> achievements;
    std::vector<std::string> statistics;
};

// False with the reason for a truncated or corrupt table: a wrong magic or
// version, counts beyond the limit or the bytes, an empty, overlong or
// unterminated name, a name given twice in its list, or bytes after the last.
bool ReadClientTable(const uint8_t* bytes, size_t size, ClientTable* table, std::string* error);

}  // namespace platform::client
