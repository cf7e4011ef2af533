#include "client/ClientTable.h"

#include <cstring>
#include <set>

namespace platform::client {

namespace {

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

// Reads count names from at onwards; false with the reason on the first bad one.
bool ReadNames(const uint8_t* bytes, size_t size, size_t* at, uint32_t count, const char* what,
               std::vector<std::string>* names, std::string* error) {
    std::set<std::string> seen;
    for (uint32_t i = 0; i < count; ++i) {
        const void* end = std::memchr(bytes + *at, 0, size - *at);
        if (end == nullptr) return Fail(error, std::string(what) + " name " + std::to_string(i) + " is unterminated");
        const size_t length = size_t(static_cast<const uint8_t*>(end) - (bytes + *at));
        if (length == 0 || length > kMaxNameLength) {
            return Fail(error, std::string(what) + " name " + std::to_string(i) + " is empty or too long");
        }
        std::string name(reinterpret_cast<const char*>(bytes + *at), length);
        if (!seen.insert(name).second) return Fail(error, std::string(what) + " " + name + " is listed twice");
        names->push_back(std::move(name));
        *at += length + 1;
    }
    return true;
}

}  // namespace

bool ReadClientTable(const uint8_t* bytes, size_t size, ClientTable* table, std::string* error) {
    if (bytes == nullptr || size < kTableHeaderBytes) return Fail(error, "the header is truncated");
    if (ReadU32(bytes) != kTableMagic) return Fail(error, "it is no platform client table");
    if (ReadU32(bytes + 4) != kTableVersion) return Fail(error, "its version is not 1");
    const uint32_t achievements = ReadU32(bytes + 12);
    const uint32_t statistics = ReadU32(bytes + 16);
    // Every name takes at least two bytes.
    if (achievements > kMaxTableNames || statistics > kMaxTableNames ||
        (uint64_t(achievements) + statistics) * 2 > size - kTableHeaderBytes) {
        return Fail(error, "its name counts do not fit the file");
    }
    ClientTable read;
    read.appId = ReadU32(bytes + 8);
    size_t at = kTableHeaderBytes;
    if (!ReadNames(bytes, size, &at, achievements, "achievement", &read.achievements, error)) return false;
    if (!ReadNames(bytes, size, &at, statistics, "statistic", &read.statistics, error)) return false;
    if (at != size) return Fail(error, "bytes follow the last name");
    *table = std::move(read);
    return true;
}

}  // namespace platform::client
