/*
 * Lays out a text bank as one byte vector: header, one record per group, the groups' tables of
 * text offsets, then the zero-terminated texts. Offsets count from the bank's first byte. Two such
 * banks make up the package.
 */
#include "TextBankWriter.h"

#include <cstdint>

#include "PackageWriter.h"
#include "TextBank.h"

namespace zodivtools {

namespace {

// Stores little-endian whatever the host's byte order; the four bytes must already exist.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> WriteTextBank(const TextBankGroups& groups) {
    const size_t tablesStart = textbank::HEADER_SIZE + textbank::GROUP_RECORD_SIZE * groups.size();
    size_t textsStart = tablesStart;
    for (const std::vector<std::string>& group : groups) textsStart += 4 * group.size();

    // Everything before the texts gets its full size here, so appending texts never shifts a
    // table. Groups of 2 and 1 texts take 12 bytes of tables.
    std::vector<uint8_t> bytes(textsStart, 0);
    bytes[0] = 'T';
    bytes[1] = 'E';
    bytes[2] = 'X';
    bytes[3] = 'T';
    PutU32(bytes, 8, uint32_t(groups.size()));
    size_t table = tablesStart;
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t record = textbank::HEADER_SIZE + textbank::GROUP_RECORD_SIZE * g;
        PutU32(bytes, record, uint32_t(table));
        PutU32(bytes, record + 4, uint32_t(groups[g].size()));
        for (const std::string& text : groups[g]) {
            // The size before the append is this text's offset.
            PutU32(bytes, table, uint32_t(bytes.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            bytes.push_back(0);
            table += 4;
        }
    }
    return bytes;
}

std::vector<uint8_t> WriteTextBankPackage(const TextBankGroups& bank0, const TextBankGroups& bank1) {
    PackageWriter package;
    package.addFile(textbank::RAW_TYPE, WriteTextBank(bank0), "TextBank0");
    package.addFile(textbank::RAW_TYPE, WriteTextBank(bank1), "TextBank1");
    return package.write({});
}

}  // namespace zodivtools
