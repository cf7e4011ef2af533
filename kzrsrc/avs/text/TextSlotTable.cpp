/*
 * Keeps one fixed table of named texts that callers fill and read. A name is turned into a hash
 * and the rows are searched for it; TextSlotTable does this on each call by name or hash, while
 * TextSlotHandle searches once and then keeps the row's pointer. Access to the rows goes through
 * Slots, which fills in the hashes before the first search. Texts are stored as pointers without a
 * copy, so a text must stay alive while its slot holds it. The table is shared by all callers and
 * takes no lock.
 */
#include "TextSlotTable.h"

namespace {

// Each row holds a name, a starting text (null for none) and a hash that stays 0 until Slots fills
// it. The order matters, because TextSlotHandle::Next steps by position: numbered runs such as
// "item1" to "item10" must stay together and in sequence. The text need not equal the name, as
// "SIZE" with "SCALE" shows.
TextSlot g_slots[] = {
    {"clothes", nullptr, 0},
    {"hairstyle", nullptr, 0},
    {"item1", nullptr, 0},
    {"item2", nullptr, 0},
    {"item3", nullptr, 0},
    {"item4", nullptr, 0},
    {"item5", nullptr, 0},
    {"item6", nullptr, 0},
    {"item7", nullptr, 0},
    {"item8", nullptr, 0},
    {"item9", nullptr, 0},
    {"item10", nullptr, 0},
    {"text1", nullptr, 0},
    {"text2", nullptr, 0},
    {"text3", nullptr, 0},
    {"text4", nullptr, 0},
    {"text5", nullptr, 0},
    {"text6", nullptr, 0},
    {"text7", nullptr, 0},
    {"text8", nullptr, 0},
    {"text9", nullptr, 0},
    {"text10", nullptr, 0},
    {"JOINT", "JOINT", 0},
    {"POSITION", "POSITION", 0},
    {"ROTATE", "ROTATE", 0},
    {"SIZE", "SCALE", 0},
    {"X", "X", 0},
    {"Y", "Y", 0},
    {"Z", "Z", 0},
    {"jointName", nullptr, 0},
    {"positionX", "10.0", 0},
    {"positionY", "10.0", 0},
    {"positionZ", "10.0", 0},
    {"rotateX", " 3.2", 0},
    {"rotateY", " 3.2", 0},
    {"rotateZ", " 3.2", 0},
    {"sizeX", "1.00", 0},
    {"sizeY", "1.00", 0},
    {"sizeZ", "1.00", 0},
    {"tips", "dummy", 0},
    {"demoskip", "Would you like to skip the demo?", 0},
    {"RANK", "RANK", 0},
    {"DIFFICULTY", "DIFFICULTY", 0},
    {"NAME", "Player Name", 0},
    {"SCORE", "SCORE", 0},
    {"TIME", "TIME", 0},
    {"score1", nullptr, 0},
    {"score2", nullptr, 0},
    {"score3", nullptr, 0},
    {"score4", nullptr, 0},
    {"score5", nullptr, 0},
    {"score6", nullptr, 0},
    {"score7", nullptr, 0},
    {"score8", nullptr, 0},
    {"score9", nullptr, 0},
    {"score10", nullptr, 0},
    {"score11", nullptr, 0},
    {"rank1", nullptr, 0},
    {"rank2", nullptr, 0},
    {"rank3", nullptr, 0},
    {"rank4", nullptr, 0},
    {"rank5", nullptr, 0},
    {"rank6", nullptr, 0},
    {"rank7", nullptr, 0},
    {"rank8", nullptr, 0},
    {"rank9", nullptr, 0},
    {"rank10", nullptr, 0},
    {"rank11", nullptr, 0},
    {"name1", nullptr, 0},
    {"name2", nullptr, 0},
    {"name3", nullptr, 0},
    {"name4", nullptr, 0},
    {"name5", nullptr, 0},
    {"name6", nullptr, 0},
    {"name7", nullptr, 0},
    {"name8", nullptr, 0},
    {"name9", nullptr, 0},
    {"name10", nullptr, 0},
    {"name11", nullptr, 0},
    {"time1", nullptr, 0},
    {"time2", nullptr, 0},
    {"time3", nullptr, 0},
    {"time4", nullptr, 0},
    {"time5", nullptr, 0},
    {"time6", nullptr, 0},
    {"time7", nullptr, 0},
    {"time8", nullptr, 0},
    {"time9", nullptr, 0},
    {"time10", nullptr, 0},
    {"time11", nullptr, 0},
    {"item_0", nullptr, 0},
    {"item_1", nullptr, 0},
    {"item_2", nullptr, 0},
    {"item_3", nullptr, 0},
    {"item_4", nullptr, 0},
    {"item_5", nullptr, 0},
    {"item_6", nullptr, 0},
    {"item_7", nullptr, 0},
    {"item_8", nullptr, 0},
    {"item_9", nullptr, 0},
    {"item_10", nullptr, 0},
    {"item_11", nullptr, 0},
    {"item_12", nullptr, 0},
    {"item_13", nullptr, 0},
    {"item_14", nullptr, 0},
    {"item_15", nullptr, 0},
    {"item_16", nullptr, 0},
    {"item_17", nullptr, 0},
    {"item_18", nullptr, 0},
    {"item_19", nullptr, 0},
    {"item_20", nullptr, 0},
    {"item_info", nullptr, 0},
    {"menu_help0", nullptr, 0},
    {"menu_help1", nullptr, 0},
    {"window_text", nullptr, 0},
    {"is_buy", nullptr, 0},
    {"yes_no", nullptr, 0},
    {"save_0", nullptr, 0},
    {"save_1", nullptr, 0},
    {"save_2", nullptr, 0},
    {"save_3", nullptr, 0},
    {"save_4", nullptr, 0},
    {"save_5", nullptr, 0},
    {"save_6", nullptr, 0},
    {"save_7", nullptr, 0},
    {"save_time", nullptr, 0},
    {"save_scenario", nullptr, 0},
    {"save_lv", nullptr, 0},
    {"save_clear", nullptr, 0},
    {"save_delwin_0", nullptr, 0},
    {"save_delwin_1", nullptr, 0},
    {"save_delwin_2", nullptr, 0},
    {"save_delwin_3", nullptr, 0},
    {"r4_option_win_0", nullptr, 0},
    {"r4_option_win_1", nullptr, 0},
    {"r4_option_win_2", nullptr, 0},
    {"r4_option_win_3", nullptr, 0},
    {"r4_option_win_4", nullptr, 0},
    {"r4_option_win_5", nullptr, 0},
    {"r4_option_text_l0", nullptr, 0},
    {"r4_option_text_r0", nullptr, 0},
    {"r4_option_text_l1", nullptr, 0},
    {"r4_option_text_r1", nullptr, 0},
    {"r4_option_text_l2", nullptr, 0},
    {"r4_option_text_r2", nullptr, 0},
    {"r4_option_text_l3", nullptr, 0},
    {"r4_option_text_r3", nullptr, 0},
    {"r4_option_text_l4", nullptr, 0},
    {"r4_option_text_r4", nullptr, 0},
    {"r4_option_text_l5", nullptr, 0},
    {"r4_option_text_r5", nullptr, 0},
    {"chr_select_font", nullptr, 0},
    {"exit_win", nullptr, 0},
    {"title_version", "Ver.1.03", 0},
};
// SLOT_COUNT bounds the search and the index check, so adding or removing a row means changing the
// count with it.
static_assert(sizeof(g_slots) / sizeof(g_slots[0]) == TextSlotTable::SLOT_COUNT);

// The hashes are worked out once, on the table's first use.
TextSlot* Slots() {
    // The initialiser of a local static runs on the first call, and just once even if several
    // threads arrive together. The bool exists only to trigger it.
    static const bool hashed = [] {
        for (TextSlot& slot : g_slots) slot.m_hash = vor::CalcNameHash(slot.m_name);
        return true;
    }();
    (void)hashed;
    return g_slots;
}

// A linear search that compares hashes alone: if two names shared a hash, the earlier row would
// win and the later one could not be reached by name.
TextSlot* FindByHash(NameHash hash) {
    TextSlot* slots = Slots();
    for (int32_t i = 0; i < TextSlotTable::SLOT_COUNT; ++i) {
        if (slots[i].m_hash == hash) return &slots[i];
    }
    return nullptr;
}

}  // namespace

// The hash comes back whether or not a slot has that name, and GetText accepts it later. After
// SetText("score1", p), GetText with the returned hash gives p; for an unknown name the text is
// dropped and GetText gives null.
NameHash TextSlotTable::SetText(const char* name, const char* text) {
    const NameHash hash = vor::CalcNameHash(name);
    if (TextSlot* slot = FindByHash(hash)) slot->m_text = text;
    return hash;
}

// Null can mean that no slot has the hash or that the slot holds no text; FindSlot can tell the
// two apart for a given name.
const char* TextSlotTable::GetText(NameHash hash) {
    const TextSlot* slot = FindByHash(hash);
    return slot ? slot->m_text : nullptr;
}

TextSlot* TextSlotTable::GetSlot(int32_t index) {
    // The null returned past the last row is also what ends a walk with TextSlotHandle::Next.
    if (index < 0 || index >= SLOT_COUNT) return nullptr;
    return &Slots()[index];
}

// The result points into the shared table, so a write through it is seen by later reads of that
// slot.
TextSlot* TextSlotTable::FindSlot(const char* name) {
    return FindByHash(vor::CalcNameHash(name));
}

// An unknown name leaves the handle with a null slot; its methods then do nothing or return null.
TextSlotHandle::TextSlotHandle(const char* name) : m_slot(TextSlotTable::FindSlot(name)) {}

TextSlotHandle& TextSlotHandle::Next() {
    if (m_slot != nullptr) {
        // The distance from row 0 is the index: "item1" is row 2, so the handle moves to row 3,
        // "item2". From the last row the index equals SLOT_COUNT, GetSlot returns null, and
        // further steps leave it null.
        const int32_t index = int32_t(m_slot - TextSlotTable::GetSlot(0)) + 1;
        m_slot = TextSlotTable::GetSlot(index);
    }
    return *this;
}

// Const covers only the handle: the shared row does change, and other handles on the same slot
// read the new text. Passing null empties the slot.
void TextSlotHandle::SetText(const char* text) const {
    if (m_slot != nullptr) m_slot->m_text = text;
}

const char* TextSlotHandle::GetText() const {
    return m_slot ? m_slot->m_text : nullptr;
}
