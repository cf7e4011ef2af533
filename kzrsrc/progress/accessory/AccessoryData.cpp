#include "AccessoryData.h"

#include <vector>

#include "BinTreeCursor.h"
#include "CCatAssetManager.h"
#include "DlcCheck.h"
#include "SaveImage.h"
#include "TLoadCatAsset.h"

namespace {

enum : int32_t {
    ATTR_NAME = 0,
    ATTR_DISPLAY_NAME = 1,
    ATTR_FLAG = 3,
    KIND_FIRST_CHARACTER = 9,
    KIND_LAST_CHARACTER = 17,
    BLOB_DEFAULTS = 0,
    BLOB_FALLBACKS = 1,
    BLOB_BASE_LIST = 2,
    BLOB_TYPE = 9,
};

struct Tree {
    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

struct Catalogue;
using EventHandler = int32_t (*)(Catalogue& catalogue, TAccessoryData* task);

struct Catalogue {
    TAccessoryData* m_task = nullptr;
    CCatAssetManager m_packages;
    Tree m_defaults;
    Tree m_fallbacks;
    Tree m_lists[ACCESSORY_TREE_LIMIT];
    int32_t m_listCount = 0;
    bool m_rebuild = true;
    std::vector<AccessoryRow> m_rows;
    EventHandler m_handler = nullptr;
};

Catalogue* s_catalogue = nullptr;

const AccessoryRow NONE_ROW = {"", "None", 1, 0, 511, -1, 0, 0, 0, nullptr, 0};

void BuildRows(Catalogue& catalogue, const Tree& tree, int32_t packageNo) {
    BinTreeCursor element(tree.m_data, tree.m_size);
    if (element.IsCorrupt() || !element.FirstChild()) return;
    do {
        const int32_t kind = element.GetKind();
        if (kind < 0) continue;  // a marker
        AccessoryRow row{};
        row.m_name = "";
        row.m_displayName = "";
        row.m_kind = kind - 1;
        row.m_flag = row.m_kind == 6 || row.m_kind == 7 ? 1 : 0;
        for (BinTreeAttrCursor attr(element); attr.IsValid(); attr.Next()) {
            const char* text = attr.GetString();
            if (attr.GetKind() == ATTR_NAME && text != nullptr) row.m_name = text;
            if (attr.GetKind() == ATTR_DISPLAY_NAME && text != nullptr) row.m_displayName = text;
            if (attr.GetKind() == ATTR_FLAG) row.m_flag = attr.GetValue();
        }
        row.m_nameHash = vor::CalcNameHash(row.m_name);
        row.m_owned = packageNo >= 0 ? 1 : 0;  // additional content is owned from the start
        row.m_packageNo = packageNo;
        BinTreeCursor child = element;
        if (child.FirstChild()) {
            do {
                const int32_t character = child.GetKind();
                if (character >= KIND_FIRST_CHARACTER && character <= KIND_LAST_CHARACTER) {
                    row.m_charaMask |= 1 << (character - KIND_FIRST_CHARACTER);
                }
            } while (child.NextSibling());
        }
        row.m_tree = tree.m_data;
        row.m_node = element.GetOffset();
        catalogue.m_rows.push_back(row);
    } while (element.NextSibling());
}

Tree Blob(Catalogue& catalogue, int32_t n) {
    Tree tree;
    tree.m_data = CCatAssetManager::GetData(catalogue.m_packages.GetAsset(0), n, BLOB_TYPE, &tree.m_size);
    if (tree.m_data == nullptr) tree.m_size = 0;
    return tree;
}

int32_t Restore(Catalogue&, TAccessoryData*) {
    RestoreSaveImage();
    return vor::TASK_RUNNING;
}

// The scan has finished: the boot goes on.
int32_t Forward(Catalogue& catalogue, TAccessoryData* task) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(0);
    catalogue.m_handler = &Restore;
    return vor::TASK_RUNNING;
}

// The package's event, whatever its code: a package that did not load leaves
// the base game without accessories.
int32_t FirstLoad(Catalogue& catalogue, TAccessoryData*) {
    catalogue.m_defaults = Blob(catalogue, BLOB_DEFAULTS);
    catalogue.m_fallbacks = Blob(catalogue, BLOB_FALLBACKS);
    catalogue.m_lists[0] = Blob(catalogue, BLOB_BASE_LIST);
    BuildRows(catalogue, catalogue.m_lists[0], -1);
    catalogue.m_listCount = 1;
    catalogue.m_handler = &Forward;
    return vor::TASK_RUNNING;
}

const char* FindDefault(const Tree& tree, int32_t slot, int32_t character) {
    BinTreeCursor element(tree.m_data, tree.m_size);
    if (element.IsCorrupt() || !element.FirstChild()) return nullptr;
    do {
        if (element.GetKind() != KIND_FIRST_CHARACTER + character) continue;
        BinTreeCursor child = element;
        if (!child.FirstChild()) return nullptr;
        do {
            if (child.GetKind() != slot + 1) continue;
            for (BinTreeAttrCursor attr(child); attr.IsValid(); attr.Next()) {
                if (attr.GetKind() == ATTR_DISPLAY_NAME) return attr.GetString();
            }
        } while (child.NextSibling());
        return nullptr;
    } while (element.NextSibling());
    return nullptr;
}

}  // namespace

TAccessoryData::TAccessoryData() {
    if (s_catalogue != nullptr) return;
    s_catalogue = new Catalogue;
    s_catalogue->m_rows.reserve(256);
    s_catalogue->m_rows.push_back(NONE_ROW);
    s_catalogue->m_handler = &FirstLoad;
}

TAccessoryData::~TAccessoryData() {
    // The scan's copies of the package data go with this subtree; the rows
    // that point into them go first.
    DeleteChildren();
    delete s_catalogue;  // the package manager releases its slot
    s_catalogue = nullptr;
}

int32_t TAccessoryData::Init() {
    s_catalogue->m_task = this;
    s_catalogue->m_listCount = 0;
    s_catalogue->m_packages.Resize(1);
    AddChild(new vor::zodiv::TLoadCatAsset("System/Accessory.cat", s_catalogue->m_packages.GetAsset(0), LOADED,
                                           LOAD_FAILED, 0));
    return vor::TASK_WAITING;
}

int32_t TAccessoryData::Update() {
    Catalogue& catalogue = *s_catalogue;
    if (!catalogue.m_rebuild) return vor::TASK_RUNNING;
    catalogue.m_rebuild = false;
    catalogue.m_rows.resize(1);
    DeleteChildren();
    BuildRows(catalogue, catalogue.m_lists[0], -1);
    catalogue.m_listCount = 1;
    AddChild(new TDlcCheck());
    return vor::TASK_WAITING;
}

int32_t TAccessoryData::OnEvent(vor::TaskEventCode) {
    return s_catalogue->m_handler(*s_catalogue, this);
}

void AddPackageTree(const uint8_t* tree, uint32_t size, int32_t packageNo) {
    if (s_catalogue == nullptr || s_catalogue->m_listCount >= ACCESSORY_TREE_LIMIT) return;
    Tree& list = s_catalogue->m_lists[s_catalogue->m_listCount++];
    list.m_data = tree;
    list.m_size = size;
    BuildRows(*s_catalogue, list, packageNo);
}

int32_t GetAccessoryRowCount() {
    return s_catalogue != nullptr ? static_cast<int32_t>(s_catalogue->m_rows.size()) : 0;
}

const AccessoryRow* GetAccessoryRow(int32_t index) {
    if (index < 0 || index >= GetAccessoryRowCount()) return nullptr;
    return &s_catalogue->m_rows[size_t(index)];
}

int32_t GetAccessoryTreeCount() {
    return s_catalogue != nullptr ? s_catalogue->m_listCount : 0;
}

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

void CAccessoryIterator::Skip() {
    for (const AccessoryRow* row = Get(); row != nullptr && !Listed(*row); row = Get()) ++m_index;
}

bool CAccessoryIterator::Listed(const AccessoryRow& row) const {
    if (row.m_owned == 0 || m_character < 0 || m_character >= 32 || (row.m_charaMask & (1 << m_character)) == 0) {
        return false;
    }
    if (m_slot == 0) return row.m_kind == 0;
    if (m_slot == 1) return row.m_kind == 1;
    if (row.m_kind == -1) return true;
    switch (m_category) {
        case 0: return row.m_kind == 3 || (m_slot == 2 && row.m_kind == 2);
        case 1: return row.m_kind == 4;
        case 2: return row.m_kind == 5;
        case 3: return row.m_kind == 6;
        case 4: return row.m_kind == 7;
        default: return false;
    }
}
