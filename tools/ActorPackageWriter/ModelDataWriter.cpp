/*
 * Writes small binary tables in little-endian order whatever the host's own order is, because
 * values are split into bytes by shifting. The sub-bone table and the swing block both keep their
 * names in a string table made by AppendStrings and refer to them by index. A swing block is first
 * collected as raw records, section by section, through addRecord; WriteSwingBlock then derives
 * the counts and joins the sections.
 */
#include "ModelDataWriter.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Bytes per record, indexed by section. Both addRecord and WriteSwingBlock rely on it, so a
// changed size also changes the counts.
constexpr uint32_t SWING_RECORD_SIZE[11] = {60, 8, 40, 52, 8, 124, 64, 8, 8, 124, 48};

void Append32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The string-offset array and the string area of the names, each behind its
// 16-bit length and ended by a zero byte.
void AppendStrings(std::vector<uint8_t>& offsets, std::vector<uint8_t>& area, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // Offsets count from the start of the string area and point at the length. After walk,
        // which takes 2 + 4 + 1 bytes, the next name is at 7.
        Append32(offsets, uint32_t(area.size()));
        const uint16_t length = uint16_t(name.size());
        area.push_back(uint8_t(length & 0xFF));
        area.push_back(uint8_t(length >> 8));
        area.insert(area.end(), name.begin(), name.end());
        area.push_back(0);
    }
}

}  // namespace

void PutInt(uint8_t* at, int32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(uint32_t(value) >> (8 * i));
}

void PutShort(uint8_t* at, int16_t value) {
    at[0] = uint8_t(uint16_t(value) & 0xFF);
    at[1] = uint8_t(uint16_t(value) >> 8);
}

void PutFloat(uint8_t* at, float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutInt(at, bits);
}

std::vector<uint8_t> WriteSubBoneTable(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::pair<std::string, std::string>> sorted = entries;
    // Ignores case, and the stable sort keeps entries with equal names in the order given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return strcasecmp(a.first.c_str(), b.first.c_str()) < 0;
    });
    std::vector<std::string> strings;
    // Equal strings share one index; here case does matter.
    auto indexOf = [&](const std::string& text) {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == text) return uint16_t(i);
        strings.push_back(text);
        return uint16_t(strings.size() - 1);
    };
    std::vector<uint8_t> records;
    for (const auto& [motion, base] : sorted) {
        const uint16_t m = indexOf(motion), b = indexOf(base);
        records.insert(records.end(), {uint8_t(m & 0xFF), uint8_t(m >> 8), uint8_t(b & 0xFF), uint8_t(b >> 8)});
    }
    std::vector<uint8_t> offsets, area;
    AppendStrings(offsets, area, strings);
    std::vector<uint8_t> out;
    const uint32_t entryAt = 16;
    // Two entries make 8 bytes of records, so the offsets start at 24; with four distinct strings
    // the area starts at 40.
    const uint32_t offsetsAt = entryAt + uint32_t(records.size());
    Append32(out, uint32_t(sorted.size()));
    Append32(out, entryAt);
    Append32(out, offsetsAt);
    Append32(out, offsetsAt + uint32_t(offsets.size()));
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), area.begin(), area.end());
    return out;
}

// Appends a zeroed record, so fields left unset read as 0. The pointer is good only until the next
// record is added to the same section, which may move the bytes. The section must be 0 to 10.
uint8_t* SwingBlockSource::addRecord(int32_t section) {
    std::vector<uint8_t>& bytes = m_sections[size_t(section)];
    bytes.resize(bytes.size() + SWING_RECORD_SIZE[section], 0);
    return bytes.data() + bytes.size() - SWING_RECORD_SIZE[section];
}

std::vector<uint8_t> WriteSwingBlock(const SwingBlockSource& source) {
    std::vector<uint8_t> out;
    for (size_t s = 0; s < 11; ++s) Append32(out, uint32_t(source.m_sections[s].size() / SWING_RECORD_SIZE[s]));
    Append32(out, 0);
    for (size_t s = 0; s < 11; ++s) out.insert(out.end(), source.m_sections[s].begin(), source.m_sections[s].end());
    std::vector<uint8_t> offsets, area;
    AppendStrings(offsets, area, source.m_names);
    Append32(out, uint32_t(source.m_names.size()));
    // These offsets count from the start of the string table, not of the block, and 12 is the size
    // of its three leading integers.
    Append32(out, 12);
    Append32(out, 12 + uint32_t(offsets.size()));
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), area.begin(), area.end());
    return out;
}

SwingBlockSource MakeSampleSwingBlock() {
    SwingBlockSource source;
    // The order matters, since records store positions in this list.
    source.m_names = {"Swing", "Tip", "Lost", "Root"};
    uint8_t* profile = source.addRecord(3);
    PutFloat(profile + 0, 0.2f);
    PutFloat(profile + 4, 0.05f);
    PutFloat(profile + 24, 0.9f);
    PutFloat(profile + 28, 1.0f);
    PutShort(profile + 38, 1);
    PutInt(profile + 40, 0x5);  // collider groups 0 and 2
    PutFloat(profile + 44, 1.2f);
    PutInt(profile + 48, 1);
    PutInt(source.addRecord(4), 1);
    uint8_t* chain = source.addRecord(5);
    PutInt(chain + 0, 0);
    PutInt(chain + 8, 1);  // y free
    PutInt(chain + 20, 2);
    PutInt(chain + 24, 2);
    PutFloat(chain + 28, 3.0f);
    PutFloat(chain + 32, 2.0f);
    PutShort(chain + 92, 3);  // "Root"
    PutShort(chain + 94, 1);  // "Tip"
    uint8_t* sphere = source.addRecord(10);
    PutInt(sphere + 24, 3);
    PutInt(sphere + 28, -1);
    PutInt(sphere + 32, 0x1);
    PutFloat(sphere + 36, 5.0f);
    // The sphere must be filled in before this call, as both records share section 10.
    uint8_t* capsule = source.addRecord(10);
    PutFloat(capsule + 16, 1.0f);
    PutInt(capsule + 24, 3);
    PutInt(capsule + 28, 1);
    PutInt(capsule + 32, 0x5);
    PutFloat(capsule + 36, 2.0f);
    PutShort(capsule + 46, 1);
    return source;
}
