#pragma once
// Severed parts of an enemy kind: the part-flag table by which an enemy
// hides a lost part on its own model and remembers it, and the set of piece
// models its asset carries (one per severed-part index).
#include <cstdint>
#include <memory>
#include <vector>

#include "NameHash.h"

class CAcrAsset;
class CCatAssetManager;
class TActor;
namespace Zodiv {
class PCluster;
}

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

// Every rigid body of the cluster's physics models joins the loose pieces'
// collision group (14) with the word the ground tells pieces by; severed
// parts and broken objects share it.
void MoveBodiesToPieceGroup(Zodiv::PCluster* touch);

// The piece model names of the severed-part indices, and the collision
// cluster names in the same order.
extern const char* const kLostPartModelNames[LOST_PART_INDICES];
extern const char* const kLostPartTouchNames[LOST_PART_INDICES];

// Actor assets registered for pieces: each is registered with the asset
// table under a name the set keeps, and released with the set. The assets
// are found again by name hash, so a table that went first leaves the set
// with nothing to release.
class CPieceSet {
public:
    CPieceSet() = default;
    virtual ~CPieceSet();
    CPieceSet(const CPieceSet&) = delete;
    CPieceSet& operator=(const CPieceSet&) = delete;
    virtual const char* GetClassName() const { return "CPieceSet"; }

    // Registers an asset over the model cluster with the touch cluster as
    // its collision; its list position, or -1 without an asset table or
    // when the table refuses it.
    int32_t Add(const char* name, Zodiv::PCluster* model, Zodiv::PCluster* touch);
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    // The registered asset at the list position; null past the list or once
    // released.
    CAcrAsset* GetAsset(int32_t position) const;
    const char* GetAssetName(int32_t position) const;
    // Every listed asset released from the asset table, the list emptied.
    void ReleaseAll();
    // One actor "lostParts" of the asset at the list position, made through
    // the actor manager as a physics entity whose body is 1.3 times the
    // model, shown, placed and scaled (s, s, s) at once; null past the list
    // or without a manager.
    TActor* Spawn(int32_t position, const float at[3], float scale) const;

private:
    struct Entry {
        std::unique_ptr<char[]> m_name;  // the asset keeps a pointer to it
        NameHash m_hash;
    };
    std::vector<Entry> m_entries;
};

class CLostPartsSet : public CPieceSet {
public:
    CLostPartsSet();
    const char* GetClassName() const override { return "CPieceSet"; }
    // One asset per severed-part index whose piece model the package slot
    // holds, each with the first collision cluster of the slot (the same
    // one for every part; none: no part). The collision's bodies move to
    // the pieces' collision group.
    void Build(CCatAssetManager* package, int32_t index);
    // Where the piece model of the severed-part index sits in the set's
    // list; -1 for none.
    void SetListPosition(int32_t index, int32_t position);
    int32_t GetListPosition(int32_t index) const;
    // The piece of that index at the position, scaled; null when the set
    // has no piece for the index.
    TActor* Spawn(int32_t index, const float position[3], float scale) const;

private:
    int32_t m_table[LOST_PART_INDICES];
};
