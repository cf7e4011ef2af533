#pragma once
// Severed parts of an enemy kind: the part-flag table by which an enemy
// hides a lost part on its own model and remembers it, and the set of piece
// models its asset carries (one per severed-part index).
#include <cstdint>

#include "NameHash.h"

class TActor;

enum : int32_t {
    LOST_PART_INDICES = 16,
    LOST_PART_FLAGS = 13,
};

struct LostPartEntry {
    const char* m_name;  // the model part
    uint32_t m_bit;      // its bit in the enemy's lost-part mask
};

// The entry whose name hash matches the name's; null when missing.
const LostPartEntry* FindLostPartEntry(const CHash* name);

class CLostPartsSet {
public:
    // The actor of a piece comes from the actor manager, which sits above
    // the actors: the game installs the maker at boot. Without one no piece
    // is made.
    using PieceMaker = TActor* (*)(const CLostPartsSet* set, int32_t listPosition, const float position[3],
                                   float scale);
    static void SetPieceMaker(PieceMaker maker);

    CLostPartsSet();
    // Where the piece model of the severed-part index sits in the set's
    // list; -1 for none.
    void SetListPosition(int32_t index, int32_t position);
    int32_t GetListPosition(int32_t index) const;
    // The piece of that index at the position, scaled; null when the set
    // has no piece for the index.
    TActor* CreatePiece(int32_t index, const float position[3], float scale, int32_t flag) const;

private:
    int32_t m_table[LOST_PART_INDICES];
};
