/*
 * Undoes the scramble of an archive in memory and finds one package in its directory by name hash.
 * FindDlcPackage reads plain words, so DescrambleDlcImage must have run exactly once before it: a
 * second run scrambles the image again.
 */
#include "DlcImage.h"

#include <cstring>

uint32_t DescrambleDlcImage(void* bytes, uint32_t size) {
    if (bytes == nullptr || size < 8) return 0;
    uint8_t* p = static_cast<uint8_t*>(bytes);
    const uint32_t words = size / 8;
    for (uint32_t i = 0; i < words; ++i, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        word ^= DLC_SCRAMBLE_KEY;
        std::memcpy(p, &word, 8);
    }
    return words;
}

const char* FindDlcPackage(const void* archive, uint32_t size, NameHash hash, uint32_t* offset) {
    const uint8_t* bytes = static_cast<const uint8_t*>(archive);
    if (bytes == nullptr || size < DLC_HEADER_SIZE) return "the archive is truncated";
    int32_t count;
    std::memcpy(&count, bytes, 4);
    if (count < 0) return "the archive's package count is negative";
    // The header test above keeps the subtraction from wrapping, and the product is taken in 64
    // bits: 3 records need 48 bytes after the count.
    if (uint64_t(count) * DLC_RECORD_SIZE > size - DLC_HEADER_SIZE) return "the archive's directory is truncated";
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = bytes + DLC_HEADER_SIZE + size_t(i) * DLC_RECORD_SIZE;
        NameHash recordHash;
        std::memcpy(&recordHash, record + 8, 4);
        if (recordHash != hash) continue;
        int32_t start;
        std::memcpy(&start, record, 4);
        // Just the start is tested; how far the container reaches is not known here.
        if (start < 0 || static_cast<uint32_t>(start) >= size) return "a package lies outside the archive";
        *offset = static_cast<uint32_t>(start);
        return nullptr;
    }
    return "the archive holds no such package";
}
