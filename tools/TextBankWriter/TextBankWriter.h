#pragma once
// Writes "TEXT" banks and the text-bank package: bank 0 and bank 1 as raw
// files 0 and 1 of the banks' type. A bank is a list of groups, each a list
// of texts (UTF-8), numbered from 0 in both.
#include <cstdint>
#include <string>
#include <vector>

namespace zodivtools {

using TextBankGroups = std::vector<std::vector<std::string>>;

// The word after the header holds the group count and each group's second
// word its text count: the game reads neither, they help whoever reads a dump.
std::vector<uint8_t> WriteTextBank(const TextBankGroups& groups);
std::vector<uint8_t> WriteTextBankPackage(const TextBankGroups& bank0, const TextBankGroups& bank1);

}  // namespace zodivtools
