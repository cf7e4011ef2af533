/*
 * Gathers the accessory lists of the base game and of additional content into one table of rows,
 * and answers look-ups by name hash, default slot and dress-up list. The state hangs on one heap
 * object, s_catalogue: it is created first, given its base trees next and extended by package
 * trees last, because setting the base trees rebuilds the rows and drops the packages. Rows serve
 * listing, ownership and package numbers, while display names and placements are read from the
 * trees again. Without the object the look-ups return an empty answer.
 */
#include "AccessoryCatalogue.h"

#include <bit>
#include <vector>

#include "BinTreeCursor.h"
#include "CustomData.h"
#include "RecordData.h"
#include "TextBank.h"

namespace {

// Attribute and element kinds are separate number ranges: attribute 1 is a display name, element
// kind 1 an accessory. ATTR_X starts a run of three, so y and z are 5 and 6.
enum : int32_t {
    ATTR_NAME = 0,
    ATTR_DISPLAY_NAME = 1,
    ATTR_JOINT = 2,
    ATTR_FLAG = 3,
    ATTR_X = 4,
    KIND_FIRST_ACCESSORY = 1,
    KIND_LAST_ACCESSORY = 8,
    KIND_FIRST_CHARACTER = 9,
    KIND_LAST_CHARACTER = 17,
    KIND_POSITION = 18,
    KIND_ROTATION = 19,
    KIND_SCALE = 20,
    QUEST_ACCESSORIES = 9,
    STARTER_ACCESSORIES = 30,  // unlocked for every new player
    ACCESSORY_TEXT_GROUP = 9,
};

// Tree 0 in m_lists is the base list and packages follow in the order they were added. Rows point
// into the tree bytes, so those must outlive the rows.
struct Catalogue {
    AccessoryTree m_defaults;
    AccessoryTree m_fallbacks;
    AccessoryTree m_lists[ACCESSORY_TREE_LIMIT];
    int32_t m_listCount = 0;
    std::vector<AccessoryRow> m_rows;
};

Catalogue* s_catalogue = nullptr;

// Mask 511 sets bits 0 to 8, one for each of the nine characters, so all of them may choose
// "None". Its package number 0 keeps the row out of the base game's count in MarkAccessoryOwned.
const AccessoryRow NONE_ROW = {"", "None", 1, 0, 511, -1, 0, 0, 0, nullptr, 0};

// The text of the node's attribute of that kind; null when it has none.
const char* TextAttribute(const BinTreeCursor& node, int32_t kind) {
    for (BinTreeAttrCursor attr(node); attr.IsValid(); attr.Next()) {
        if (attr.GetKind() == kind) return attr.GetString();
    }
    return nullptr;
}

bool IsAccessoryElement(int32_t kind) {
    return kind >= KIND_FIRST_ACCESSORY && kind <= KIND_LAST_ACCESSORY;
}

// Moves the cursor to the tree's first accessory element named by the hash.
bool FindElement(const AccessoryTree& tree, NameHash hash, BinTreeCursor* element) {
    *element = BinTreeCursor(tree.m_data, tree.m_size);
    if (element->IsCorrupt() || !element->FirstChild()) return false;
    do {
        // In a do-while loop, continue jumps to the condition, so the cursor still moves to the
        // next sibling.
        if (!IsAccessoryElement(element->GetKind())) continue;
        const char* name = TextAttribute(*element, ATTR_NAME);
        if (name != nullptr && vor::CalcNameHash(name) == hash) return true;
    } while (element->NextSibling());
    return false;
}

void BuildRows(Catalogue& catalogue, const AccessoryTree& tree, int32_t packageNo) {
    BinTreeCursor element(tree.m_data, tree.m_size);
    if (element.IsCorrupt() || !element.FirstChild()) return;
    do {
        const int32_t kind = element.GetKind();
        if (kind < 0) continue;  // a marker
        AccessoryRow row{};
        row.m_name = "";
        row.m_displayName = "";
        row.m_kind = kind - 1;
        // Kinds 6 and 7 start with the flag set; this must come before the attribute loop so that
        // a flag attribute in the data can override it.
        row.m_flag = row.m_kind == 6 || row.m_kind == 7 ? 1 : 0;
        for (BinTreeAttrCursor attr(element); attr.IsValid(); attr.Next()) {
            const char* text = attr.GetString();
            if (attr.GetKind() == ATTR_NAME && text != nullptr) row.m_name = text;
            if (attr.GetKind() == ATTR_DISPLAY_NAME && text != nullptr) row.m_displayName = text;
            if (attr.GetKind() == ATTR_FLAG) row.m_flag = attr.GetValue();
        }
        row.m_nameHash = vor::CalcNameHash(row.m_name);
        row.m_textNo = GetAccessoryTextNo(row.m_nameHash);
        // Base rows start unowned, so after a rebuild they need MarkAccessoryOwned again.
        row.m_owned = packageNo >= 0 ? 1 : 0;  // additional content is owned from the start
        row.m_packageNo = packageNo;
        BinTreeCursor child = element;
        if (child.FirstChild()) {
            do {
                const int32_t character = child.GetKind();
                if (character >= KIND_FIRST_CHARACTER && character <= KIND_LAST_CHARACTER) {
                    // Element kind 9 gives bit 0 and kind 17 bit 8; kind 11, for example, adds 1
                    // << 2 = 4.
                    row.m_charaMask |= 1 << (character - KIND_FIRST_CHARACTER);
                }
            } while (child.NextSibling());
        }
        row.m_tree = tree.m_data;
        row.m_node = element.GetOffset();
        catalogue.m_rows.push_back(row);
    } while (element.NextSibling());
}

// Here the accessory is named in attribute 1, the one that holds display names in the lists. Slot
// 2 of character 4 is looked up as the child of kind 3 under the element of kind 13. The first
// element of the character decides: if it lacks the slot, later ones are not tried.
const char* FindDefault(const AccessoryTree& tree, int32_t slot, int32_t character) {
    BinTreeCursor element(tree.m_data, tree.m_size);
    if (element.IsCorrupt() || !element.FirstChild()) return nullptr;
    do {
        if (element.GetKind() != KIND_FIRST_CHARACTER + character) continue;
        BinTreeCursor child = element;
        if (!child.FirstChild()) return nullptr;
        do {
            if (child.GetKind() == slot + 1) return TextAttribute(child, ATTR_DISPLAY_NAME);
        } while (child.NextSibling());
        return nullptr;
    } while (element.NextSibling());
    return nullptr;
}

// A placement child sets the components it names, and only those.
void ApplyPlacementNode(AccessoryEntry& entry, const BinTreeCursor& node) {
    float* target = nullptr;
    switch (node.GetKind()) {
        case KIND_POSITION: target = entry.m_position; break;
        case KIND_ROTATION: target = entry.m_rotation; break;
        case KIND_SCALE: target = entry.m_scale; break;
        default: return;
    }
    for (BinTreeAttrCursor attr(node); attr.IsValid(); attr.Next()) {
        // Attribute kinds come from the data: range first, then the axis.
        const int32_t kind = attr.GetKind();
        // The value carries the bits of a float and is reinterpreted, not converted. Attribute
        // kind 5 lands in index 1, the y component.
        if (kind >= ATTR_X && kind < ATTR_X + 3) target[kind - ATTR_X] = std::bit_cast<float>(attr.GetValue());
    }
}

// The node's placement children in order; the character's child is entered
// where it stands, so an override follows the defaults before it.
void ApplyPlacementChildren(AccessoryEntry& entry, const BinTreeCursor& node, int32_t character, bool enterCharacter) {
    BinTreeCursor child = node;
    if (!child.FirstChild()) return;
    do {
        const int32_t kind = child.GetKind();
        if (kind >= KIND_POSITION && kind <= KIND_SCALE) {
            ApplyPlacementNode(entry, child);
        } else if (enterCharacter && kind == KIND_FIRST_CHARACTER + character) {
            // Passing false limits the descent to one level: character children inside the
            // character's child are ignored.
            ApplyPlacementChildren(entry, child, character, false);
        }
    } while (child.NextSibling());
}

}  // namespace

void CreateAccessoryCatalogue() {
    if (s_catalogue != nullptr) return;
    s_catalogue = new Catalogue;
    s_catalogue->m_rows.reserve(256);
    // The "None" row must stay at index 0, because a rebuild keeps exactly the first row.
    s_catalogue->m_rows.push_back(NONE_ROW);
}

void DestroyAccessoryCatalogue() {
    delete s_catalogue;
    s_catalogue = nullptr;
}

// Copies the pointers and sizes, not the bytes. Call it before AddPackageTree: until then the list
// count is 0 and a package would take slot 0, which belongs to the base list.
void SetAccessoryTrees(const AccessoryTree& defaults, const AccessoryTree& fallbacks, const AccessoryTree& baseList) {
    if (s_catalogue == nullptr) return;
    s_catalogue->m_defaults = defaults;
    s_catalogue->m_fallbacks = fallbacks;
    s_catalogue->m_lists[0] = baseList;
    RebuildAccessoryRows();
}

void RebuildAccessoryRows() {
    if (s_catalogue == nullptr) return;
    // Drops the package rows too, and the count of 1 below forgets their trees, so packages have
    // to be added again afterwards.
    s_catalogue->m_rows.resize(1);
    BuildRows(*s_catalogue, s_catalogue->m_lists[0], -1);
    s_catalogue->m_listCount = 1;
}

void AddPackageTree(const uint8_t* tree, uint32_t size, int32_t packageNo) {
    if (s_catalogue == nullptr || s_catalogue->m_listCount >= ACCESSORY_TREE_LIMIT) return;
    AccessoryTree& list = s_catalogue->m_lists[s_catalogue->m_listCount++];
    list.m_data = tree;
    list.m_size = size;
    BuildRows(*s_catalogue, list, packageNo);
}

int32_t GetAccessoryRowCount() {
    return s_catalogue != nullptr ? static_cast<int32_t>(s_catalogue->m_rows.size()) : 0;
}

// The count is 0 without a catalogue, so the range check also guards the dereference. The pointer
// is good until rows are added or rebuilt, since the vector may move or drop them.
const AccessoryRow* GetAccessoryRow(int32_t index) {
    if (index < 0 || index >= GetAccessoryRowCount()) return nullptr;
    return &s_catalogue->m_rows[size_t(index)];
}

int32_t GetAccessoryTreeCount() {
    return s_catalogue != nullptr ? s_catalogue->m_listCount : 0;
}

bool HasAccessoryBaseList() {
    return s_catalogue != nullptr && s_catalogue->m_lists[0].m_data != nullptr;
}

// Base rows come before package rows, so a name present in both yields -1, the same answer as an
// unknown name.
int32_t FindAccessoryPackage(NameHash hash) {
    for (int32_t i = 0; i < GetAccessoryRowCount(); ++i) {
        if (s_catalogue->m_rows[size_t(i)].m_nameHash == hash) return s_catalogue->m_rows[size_t(i)].m_packageNo;
    }
    return -1;
}

const char* FindDefaultAccessory(int32_t slot, int32_t character) {
    return s_catalogue != nullptr ? FindDefault(s_catalogue->m_defaults, slot, character) : nullptr;
}

const char* FindFallbackAccessory(int32_t slot, int32_t character) {
    return s_catalogue != nullptr ? FindDefault(s_catalogue->m_fallbacks, slot, character) : nullptr;
}

const char* FindAccessoryDisplayName(NameHash hash) {
    for (int32_t i = 0; i < GetAccessoryTreeCount(); ++i) {
        BinTreeCursor element(nullptr, 0);
        if (!FindElement(s_catalogue->m_lists[i], hash, &element)) continue;
        // An element without a display name does not end the search; the next tree may still
        // supply one.
        if (const char* display = TextAttribute(element, ATTR_DISPLAY_NAME)) return display;
    }
    return nullptr;
}

void ApplyAccessoryPlacement(AccessoryEntry* entry, NameHash hash, int32_t character) {
    if (entry == nullptr) return;
    CAccessoryRef ref(entry);
    // Placement children set just the components they name, so the neutral values must be in place
    // first. For an unknown accessory they are all that is applied, and the entry keeps its kind.
    ref.SetJoint(0);
    for (int32_t axis = 0; axis < 3; ++axis) {
        ref.SetPositionAxis(axis, 0.0f);
        ref.SetRotationAxis(axis, 0.0f);
        ref.SetScaleAxis(axis, 1.0f);
    }
    for (int32_t i = 0; i < GetAccessoryTreeCount(); ++i) {
        BinTreeCursor element(nullptr, 0);
        if (!FindElement(s_catalogue->m_lists[i], hash, &element)) continue;
        ref.SetKind(element.GetKind() - 1);
        for (BinTreeAttrCursor attr(element); attr.IsValid(); attr.Next()) {
            // The attribute holds a joint's name hash. An unknown hash gives JOINT_COUNT, which
            // SetJoint ignores, leaving the head joint set above.
            if (attr.GetKind() == ATTR_JOINT) ref.SetJoint(FindJointIndex(uint32_t(attr.GetValue())));
        }
        ApplyPlacementChildren(*entry, element, character, true);
        return;
    }
}

// Counts afresh on each call, so marking the same accessory twice does not raise the progress.
// With 130 base rows of which 55 are owned, it reports (55 - 30) * 100 / (130 - 30) = 25 percent.
// The test on the total also keeps the divisor above zero.
void MarkAccessoryOwned(NameHash hash) {
    int32_t total = 0;
    int32_t owned = 0;
    for (int32_t i = 0; i < GetAccessoryRowCount(); ++i) {
        AccessoryRow& row = s_catalogue->m_rows[size_t(i)];
        if (row.m_nameHash == hash) row.m_owned = 1;
        if (row.m_packageNo >= 0) continue;
        ++total;
        if (row.m_owned != 0) ++owned;
    }
    if (total > STARTER_ACCESSORIES && owned > STARTER_ACCESSORIES) {
        AddQuestProgress(QUEST_ACCESSORIES, (owned - STARTER_ACCESSORIES) * 100 / (total - STARTER_ACCESSORIES));
    }
}

const char* CAccessoryRowRef::GetDisplayText() const {
    if (m_row == nullptr) return nullptr;
    return m_row->m_textNo != 0 ? GetBankText(ACCESSORY_TEXT_GROUP, m_row->m_textNo) : m_row->m_displayName;
}

CAccessoryIterator::CAccessoryIterator(int32_t slot, int32_t character, int32_t category)
    : m_slot(slot), m_character(character), m_category(category) {
    Skip();
}

const AccessoryRow* CAccessoryIterator::Get() const {
    return GetAccessoryRow(m_index);
}

void CAccessoryIterator::Next() {
    ++m_index;
    Skip();
}

// Stops on a listed row or at the end, where Get returns null. The constructor and Next both rely
// on it to land on a row that may be shown.
void CAccessoryIterator::Skip() {
    for (const AccessoryRow* row = Get(); row != nullptr && !Listed(*row); row = Get()) ++m_index;
}

bool CAccessoryIterator::Listed(const AccessoryRow& row) const {
    // The range check on the character comes before the shift, which is undefined for negative
    // counts or counts of 32 and more.
    if (row.m_owned == 0 || m_character < 0 || m_character >= 32 || (row.m_charaMask & (1 << m_character)) == 0) {
        return false;
    }
    if (m_slot == 0) return row.m_kind == 0;
    if (m_slot == 1) return row.m_kind == 1;
    // Tested after slots 0 and 1 have returned, so clothes and hairstyles do not offer "None", and
    // before the category, so item slots offer it in each category.
    if (row.m_kind == -1) return true;
    switch (m_category) {
        // Kind 2 joins category 0 for slot 2 alone; the other item slots see kind 3 there.
        case 0: return row.m_kind == 3 || (m_slot == 2 && row.m_kind == 2);
        case 1: return row.m_kind == 4;
        case 2: return row.m_kind == 5;
        case 3: return row.m_kind == 6;
        case 4: return row.m_kind == 7;
        default: return false;
    }
}
