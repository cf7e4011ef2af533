#pragma once
// The raw blobs an actor's model reads from its package: the sub-bone name
// table ("SKL": which base skeleton each motion was made on) and the swing
// block ("SHK": spring bones, chains, chain groups and colliders over named
// bones). Both little-endian whatever the package's byte order.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Entries (motion name or its beginning, base-bone name), written sorted by
// motion name without regard to case; each distinct string once.
std::vector<uint8_t> WriteSubBoneTable(const std::vector<std::pair<std::string, std::string>>& entries);

// A swing block's sections as whole records (section i holds records of its
// record size: 60, 8, 40, 52, 8, 124, 64, 8, 8, 124, 48) and its bone names.
struct SwingBlockSource {
    std::vector<std::vector<uint8_t>> m_sections = std::vector<std::vector<uint8_t>>(11);
    std::vector<std::string> m_names;

    // Appends one zeroed record to section s; its bytes to fill.
    uint8_t* addRecord(int32_t section);
};
std::vector<uint8_t> WriteSwingBlock(const SwingBlockSource& source);

// Little-endian stores into a record.
void PutInt(uint8_t* at, int32_t value);
void PutShort(uint8_t* at, int16_t value);
void PutFloat(uint8_t* at, float value);

// A strip's swing: bone names "Swing", "Tip", "Lost", "Root" (the mesh has
// no "Swing" or "Lost"), one chain profile, one chain over "Root" and "Tip",
// a sphere collider on "Root" in group 0 and a capsule in groups 0 and 2.
SwingBlockSource MakeSampleSwingBlock();
