#pragma once
// Writes the offline platform client's table (layout in client/ClientTable.h).
#include <cstdint>
#include <vector>

#include "client/ClientTable.h"

namespace tools::client {

std::vector<uint8_t> WriteClientTable(const platform::client::ClientTable& table);

}  // namespace tools::client
