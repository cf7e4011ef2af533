#pragma once
// Named text slots: game code hands texts (save-slot descriptions, ranking
// rows, option labels, item names) to the picture parts of scripts, which
// show the slot's text by name. One table for the program, 154 rows in a
// fixed order, so that runs such as "save_0" to "save_7" are walked with a
// handle. The table keeps pointers only: a text belongs to whoever set it
// and must outlive its use.
#include <cstdint>

#include "NameHash.h"

struct TextSlot {
    const char* m_name;
    const char* m_text;
    NameHash m_hash;  // of m_name, filled in at first use
};

class TextSlotTable {
public:
    enum : int32_t { SLOT_COUNT = 154 };

    // The slot whose name hashes like name gets the text; a name of no slot
    // changes nothing. Returns the name's hash.
    static NameHash SetText(const char* name, const char* text);
    // The slot's text; null when no slot has that hash or it holds no text.
    static const char* GetText(NameHash hash);

    // Row i (0 to SLOT_COUNT - 1), null outside.
    static TextSlot* GetSlot(int32_t index);
    // The row whose name hashes like name, null when none.
    static TextSlot* FindSlot(const char* name);
};

// A handle on one row, for owners that set a slot often or walk a run of rows.
class TextSlotHandle {
public:
    TextSlotHandle() = default;
    // Bound to the row of that name; null when none.
    explicit TextSlotHandle(const char* name);

    // Moves to the next row; null after the last.
    TextSlotHandle& Next();
    // Sets the bound row's text; nothing for a null handle.
    void SetText(const char* text) const;
    const char* GetText() const;
    explicit operator bool() const { return m_slot != nullptr; }

private:
    TextSlot* m_slot = nullptr;
};
