#pragma once
// Catch links join two characters for a throw or a hold. A catch row (type
// 88) carries two descriptions of seven cells: the first (cells 2-8) for
// the one held, the second (cells 9-15) for the one holding. A character
// that is held names its holder in its held link; a character that holds
// names the one it holds in its holder link. The description that applies
// to a character during a catch is its hold record.
#include <cstdint>

class TAcrEntity;
class TAcrCoreChara;

enum : int32_t {
    CATCH_HELD_CELL = 2,
    CATCH_HOLDER_CELL = 9,
    // Side values: the link whose take hands the record to its owner.
    CATCH_SIDE_HOLDER = 1,
    CATCH_SIDE_HELD = 2,
};

// One description of a catch row, read in place: keep-collision (cell +0),
// joint-scale switch (+1), joint scale (+2, a number), side value (+3),
// keep-main-model (+4).
struct CCatchRecord {
    const uint8_t* m_row = nullptr;
    int32_t m_first = 0;

    CCatchRecord() = default;
    CCatchRecord(const uint8_t* row, int32_t first) : m_row(row), m_first(first) {}
    bool IsSet() const { return m_row != nullptr; }
    bool KeepsCollision() const;
    bool ScalesJoint() const;
    float GetJointScale() const;
    int32_t GetSide() const;
    bool KeepsMainModel() const;
};

// Bits of what a catch took.
enum : int32_t {
    CATCH_TOOK_HELD = 1,
    CATCH_TOOK_HOLDER = 2,
};

// The links of a catch row between the two: the held one takes its held
// link (first description), the holder its holder link (second); each hands
// its record to its own entity when its side value names its link. A link
// taken alone is let go again. Answers the CATCH_TOOK_* bits that stayed.
int32_t TakeCatchLinks(TAcrCoreChara* holder, TAcrCoreChara* held, const uint8_t* row);

// The hit pass's catch rule after an accepted contact: cell 0 = 1 catches
// (the attacker holds, or with cell 1 = 1 the defender does) and the held
// one's controller drops its target; any other value lets the attacker's
// catches go. The pass queues the rows and applies them once all tables
// ran, so that no table list changes under the pass.
void QueueHitCatch(TAcrCoreChara* attacker, TAcrCoreChara* defender, const uint8_t* row);
void ApplyQueuedHitCatches();
void ApplyHitCatch(TAcrCoreChara* attacker, TAcrCoreChara* defender, const uint8_t* row);
