#pragma once
// Writes the offline platform client's table (layout in client/ClientTable.h).
#include <cstdint>
#include <string>
#include <vector>

#include "client/ClientTable.h"

namespace tools::client {

std::vector<uint8_t> WriteClientTable(const platform::client::ClientTable& table);
// Writes the table to a file, making its folders; false on failure.
bool WriteClientTableFile(const std::string& path, const platform::client::ClientTable& table);

}  // namespace tools::client
