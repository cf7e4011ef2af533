/*
 * Finds, loads and registers the packages that a set of enemy ids needs, and gives them back. Ids
 * are collected first, BuildCatalogue then turns the file name table into rows, and Init drives a
 * step machine over them: parameter table, packages, actor assets, motions, part motions, voices.
 * A step that adds a child task leaves its place in m_step and the task waits. RemoveMot hands
 * back the motion packages and rewinds the machine to a motions-only pass, which Restart sets
 * going. Package references are counted by the shared cache, so buffers are reset and assets
 * released only where the last reference has gone.
 */
#include "TEnemyAssetCtrl.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "ActorAsset.h"
#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "MotionTasks.h"
#include "NameHash.h"
#include "SoundSheets.h"
#include "TAcrManager.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"
#include "win32/Win32Debug.h"

namespace {

// Bits of m_deferred: what was asked for while a pass was still running, carried out by Init when
// that pass ends.
constexpr uint8_t DEFER_REMOVE = 1;
constexpr uint8_t DEFER_RESTART = 2;

constexpr int32_t MODEL_TYPE = 1;
constexpr int32_t RAW_TYPE = 9;
constexpr int32_t COPY_FLAGS = 3;
// Longest part of an id list that ParseIdList reads; characters after it are ignored.
constexpr int32_t ID_LIST_LENGTH = 31;

NameHash GroupHash() {
    static const NameHash hash = vor::CalcNameHash(TEnemyAssetCtrl::GROUP);
    return hash;
}

// The usual string-to-integer reading (leading blanks, a sign, digits),
// held inside the int32 range instead of overflowing.
int32_t ReadInt(const char* text, const char* end) {
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    // The sign is taken off here and put back after the digits, so the cap below needs to watch
    // one direction only.
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+')) negative = *text++ == '-';
    int64_t value = 0;
    // Capping at 2^32 after each digit keeps the next value * 10 far inside 64 bits, yet stays
    // above the int32 range. "99999999999" stops at 4294967296 and the clamp below makes it
    // INT32_MAX; with a minus it becomes INT32_MIN.
    for (; text < end && *text >= '0' && *text <= '9'; ++text) value = std::min<int64_t>(value * 10 + (*text - '0'), INT64_C(1) << 32);
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Null while there is no package cache; callers test for it before they touch a slot.
CCatAssetManager* Packages() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    return cache != nullptr ? &cache->GetManager() : nullptr;
}

// Builds the asset name of an option part: part 2 of "EN05" is "opt_2EN05". Registering, motion
// adding and release all look a part up by this text, so its form must stay the same for all of
// them.
std::string PartName(int32_t part, const char* name) {
    char text[320];
    std::snprintf(text, sizeof text, "opt_%d%s", part, name);
    return text;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Indexed by the kind number, so the order must match the KIND_ values. The order also carries
// meaning: StepRows loads the span from KIND_MOT to KIND_TEX, and GetCatalogueName searches that
// span from its top down.
const char* const TEnemyAssetCtrl::kKindNames[KIND_COUNT] = {
    "MOT",  "COM_MOT", "OPT",  "OPT_TEX", "OPT_MOT",    "OPT_ACT",  "ACT",     "WEAPON",
    "BASE", "JOINT",   "TEX",  "OTHER_NAME", "QTK_NAME", "HD_NAME", "BOSS",    "SOUND",
};

TEnemyAssetCtrl::TEnemyAssetCtrl(vor::TaskEventCode doneEvent) : m_doneEvent(doneEvent) {
    // Waiting keeps Init from running before the ids are in; BuildCatalogue changes the state when
    // the rows are ready.
    SetState(vor::TASK_WAITING);
}

// Reads a list such as "1-5,7" into the pairs (1,5) and (7,7) and tells whether id lies in one of
// them: 4 and 7 do, 6 does not. out may be null when only the answer matters. A range written
// backwards is stored but covers nothing.
bool TEnemyAssetCtrl::ParseIdList(const char* list, int32_t id, std::vector<std::pair<int32_t, int32_t>>* out) {
    if (out != nullptr) out->clear();
    if (list == nullptr) return false;
    const char* end = list + strnlen(list, ID_LIST_LENGTH);
    bool covers = false;
    // For the last item comma equals end, so item becomes end + 1 and the loop stops.
    for (const char* item = list; item <= end;) {
        const char* comma = std::find(item, end, ',');
        const char* minus = std::find(item, comma, '-');
        // A leading minus is the item's sign, not a range.
        if (minus == item) minus = std::find(item + 1, comma, '-');
        // "-3-5" gives -3 to 5, since the second minus is the separator; a plain "7" becomes the
        // range 7 to 7.
        int32_t lo, hi;
        if (minus < comma) {
            lo = ReadInt(item, minus);
            hi = ReadInt(minus + 1, comma);
        } else {
            lo = hi = ReadInt(item, comma);
        }
        if (out != nullptr) out->emplace_back(lo, hi);
        if (lo <= id && id <= hi) covers = true;
        item = comma + 1;
    }
    return covers;
}

// Ids below 1 are dropped, and so are repeats, which would give the catalogue the same rows twice
// for one id.
void TEnemyAssetCtrl::AddEnemyId(int32_t id) {
    if (id < 1 || std::find(m_enemyIds.begin(), m_enemyIds.end(), id) != m_enemyIds.end()) return;
    m_enemyIds.push_back(id);
}

// Makes rows for each id and kind from the file name table. The names in that table are themselves
// id lists. Must come after the AddEnemyId calls, as an id added later gets no rows from this run;
// it ends by letting the task start.
void TEnemyAssetCtrl::BuildCatalogue() {
    const NameHash group = GroupHash();
    for (int32_t id : m_enemyIds) {
        for (int32_t kind = 0; kind < KIND_COUNT; ++kind) {
            const char* type = kKindNames[kind];
            const int32_t names = FnameTable::CountUnique(group, false, type);
            for (int32_t n = 0; n < names; ++n) {
                const char* name = FnameTable::GetUnique(group, n, false, type);
                std::vector<std::pair<int32_t, int32_t>> ranges;
                // "COMMON" names the package with the parameter table, which StepParam loads by
                // itself, and is no id list.
                if (name == nullptr || std::strcmp(name, "COMMON") == 0 || !ParseIdList(name, id, &ranges)) continue;
                // Only the first covering name of a kind gives the id its rows.
                const NameHash nameHash = vor::CalcNameHash(name), typeHash = vor::CalcNameHash(type);
                const int32_t count = FnameTable::Count(GROUP, name, type);
                for (int32_t j = 0; j < count; ++j) {
                    CatalogueRow row;
                    row.m_kind = kind;
                    const char* path = FnameTable::GetPath(group, nameHash, typeHash, j);
                    const char* baseName = FnameTable::GetBaseName(group, nameHash, typeHash, j);
                    row.m_path = path != nullptr ? path : "";
                    row.m_baseName = baseName != nullptr ? baseName : "";
                    row.m_name = name;
                    // The row keeps the ranges and not the id it was made for, so a lookup by any
                    // id the name covers finds it. Two ids under one name therefore produce the
                    // same rows twice, which the lookups have to count once.
                    row.m_ranges = ranges;
                    m_rows.push_back(std::move(row));
                }
                break;
            }
        }
    }
    m_commonSlot = -1;
    SetState(vor::TASK_CREATED);
}

// A package the asset manager refused is left out: its rows name nothing.
bool TEnemyAssetCtrl::Refused(const CatalogueRow& row) {
    CCatAssetManager* packages = Packages();
    // A row with a negative slot does not count as refused, so names can be looked up before any
    // package is in.
    return row.m_slot >= 0 && packages != nullptr &&
           CCatAssetManager::GetRefusal(packages->GetAsset(row.m_slot)) != Zodiv::PE_NOERR;
}

// Finds row n of a kind for an enemy by walking the rows in catalogue order and counting those
// whose ranges cover the id. A refused row gives null but keeps its number, so the rows behind it
// do not move up.
const TEnemyAssetCtrl::CatalogueRow* TEnemyAssetCtrl::GetCatMng(int32_t enemyId, int32_t kind, int32_t n) const {
    int32_t counter = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CatalogueRow& row = m_rows[i];
        if (row.m_kind != kind) continue;
        const bool covers = std::any_of(row.m_ranges.begin(), row.m_ranges.end(), [&](const auto& range) {
            return range.first <= enemyId && enemyId <= range.second;
        });
        if (!covers) continue;
        if (counter == n) return Refused(row) ? nullptr : &row;
        // Only a path that no earlier row has moves the counter on, because ids sharing a name
        // repeat each other's rows.
        const bool seen = std::any_of(m_rows.begin(), m_rows.begin() + static_cast<ptrdiff_t>(i),
                                      [&](const CatalogueRow& earlier) { return earlier.m_path == row.m_path; });
        if (!seen) ++counter;
    }
    return nullptr;
}

// Counts distinct paths, not rows. With ids 1 and 2 both under the name "1-3" and files A and B,
// the catalogue holds A, B, A, B and the answer is 2 for either id. Refused packages are included,
// in step with GetCatMng's numbering.
int32_t TEnemyAssetCtrl::CountRows(int32_t enemyId, int32_t kind) const {
    int32_t count = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CatalogueRow& row = m_rows[i];
        if (row.m_kind != kind) continue;
        const bool covers = std::any_of(row.m_ranges.begin(), row.m_ranges.end(), [&](const auto& range) {
            return range.first <= enemyId && enemyId <= range.second;
        });
        if (!covers) continue;
        const bool seen = std::any_of(m_rows.begin(), m_rows.begin() + static_cast<ptrdiff_t>(i),
                                      [&](const CatalogueRow& earlier) { return earlier.m_path == row.m_path; });
        if (!seen) ++count;
    }
    return count;
}

// The name of the highest kind that has a row, searched from KIND_TEX down to KIND_MOT, serves as
// the enemy's asset name. Ids covered by the same name share one asset. The pointer belongs to the
// row's string and lasts only as long as the rows stay unchanged.
const char* TEnemyAssetCtrl::GetCatalogueName(int32_t enemyId) const {
    for (int32_t kind = KIND_TEX; kind >= KIND_MOT; --kind)
        if (const CatalogueRow* row = GetCatMng(enemyId, kind, 0)) return row->m_name.c_str();
    return nullptr;
}

bool TEnemyAssetCtrl::IsBoss(int32_t enemyId) const {
    return GetCatMng(enemyId, KIND_BOSS, 0) != nullptr;
}

// For the name kinds the path column holds the text itself, and for sounds the base name does; the
// first character is cut off, so "/abc" gives "abc". An empty column gives an empty text, and
// other kinds give null.
const char* TEnemyAssetCtrl::GetRowText(const CatalogueRow* row) {
    if (row == nullptr) return nullptr;
    switch (row->m_kind) {
    case KIND_OTHER_NAME:
    case KIND_QTK_NAME:
    case KIND_HD_NAME: return row->m_path.empty() ? "" : row->m_path.c_str() + 1;
    case KIND_SOUND: return row->m_baseName.empty() ? "" : row->m_baseName.c_str() + 1;
    default: return nullptr;
    }
}

// The slot of the common package guards the table: until StepParam has obtained one, there are no
// parameters to hand out.
EnemyParamRecord* TEnemyAssetCtrl::GetParamTable() {
    return m_commonSlot >= 0 ? m_params.GetRecords() : nullptr;
}

int32_t TEnemyAssetCtrl::GetParamCount() const {
    return m_commonSlot >= 0 ? m_params.GetCount() : 0;
}

EnemyParamRecord* TEnemyAssetCtrl::GetParam(int32_t enemyId) {
    return m_commonSlot >= 0 ? m_params.Find(enemyId) : nullptr;
}

const TEnemyAssetCtrl::OtherNameRecord* TEnemyAssetCtrl::FindByOtherName(const char* otherName) const {
    if (otherName == nullptr) return nullptr;
    for (const OtherNameRecord& record : m_otherNames)
        if (std::strcmp(record.m_otherName, otherName) == 0) return &record;
    return nullptr;
}

// --- loading ---------------------------------------------------------------

int32_t TEnemyAssetCtrl::Init() {
    // Step answers 0 to go on at once, 1 when the pass is over and 2 when a child was added. In
    // the last case the task waits, and m_step already names the step to resume with.
    for (;;) {
        switch (Step()) {
        case 0: continue;
        case 1:
            if ((m_deferred & DEFER_REMOVE) != 0) {
                // The restart bit has to be read before the mask is cleared. With it the
                // motions-only pass begins straight away; without it the task stays parked until
                // Restart.
                const bool restart = (m_deferred & DEFER_RESTART) != 0;
                m_deferred = 0;
                RemoveMotNow();
                return restart ? vor::TASK_CREATED : vor::TASK_WAITING;
            }
            return vor::TASK_RUNNING;
        default: return vor::TASK_WAITING;
        }
    }
}

int32_t TEnemyAssetCtrl::Update() {
    return vor::TASK_RUNNING;
}

// The event code does not matter: whatever arrives while waiting puts the task back to created, so
// that Init can resume at m_step.
int32_t TEnemyAssetCtrl::OnEvent(vor::TaskEventCode) {
    return GetState() == vor::TASK_WAITING ? vor::TASK_CREATED : GetState();
}

int32_t TEnemyAssetCtrl::Step() {
    switch (m_step) {
    case STEP_PARAM: return StepParam();
    case STEP_PARAM_LOADED:
        m_step = STEP_ROWS;
        LoadParamTable();
        return 0;
    case STEP_ROWS: return StepRows();
    case STEP_ROW_LOADED: return StepRowLoaded();
    case STEP_MOTIONS: return StepMotions();
    // Reached whether or not a motion child was added, so a row that could not be added is passed
    // over and not tried forever.
    case STEP_MOTION_ADDED:
        ++m_subIndex;
        m_step = STEP_MOTIONS;
        return 0;
    case STEP_PART_MOTIONS: return StepPartMotions();
    case STEP_PART_MOTION_ADDED:
        ++m_subIndex;
        m_step = STEP_PART_MOTIONS;
        return 0;
    case STEP_VOICES: return StepVoices();
    default:
        // The parent hears of the end of the catalogue's full pass only; a motions-only reload
        // ends without the event.
        if (!m_motionsOnly)
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneEvent);
        return 1;
    }
}

int32_t TEnemyAssetCtrl::StepParam() {
    // Set before the early returns, so each way out of here leads on to LoadParamTable, which
    // copes with a missing package.
    m_step = STEP_PARAM_LOADED;
    const NameHash common = vor::CalcNameHash("COMMON");
    const char* path = FnameTable::GetPath(GroupHash(), common, 0, 0);
    const char* baseName = FnameTable::GetBaseName(GroupHash(), common, 0, 0);
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (path == nullptr || cache == nullptr) return 0;
    int32_t count = 0;
    m_commonSlot = cache->Add(baseName != nullptr ? baseName : path, &count);
    // A count above 1 means that someone already holds this package, so the reference is taken but
    // nothing is loaded again.
    if (m_commonSlot < 0 || count > 1 || path[0] == '\0') return 0;
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(m_commonSlot), STEP_PARAM, -1, 0));
    return 2;
}

void TEnemyAssetCtrl::LoadParamTable() {
    // Cleared first, so a failed load leaves an empty table and not the records of an earlier one.
    m_params.Clear();
    CCatAssetManager* packages = Packages();
    if (m_commonSlot < 0 || packages == nullptr) return;
    CCatAsset* package = packages->GetAsset(m_commonSlot);
    uint32_t size = 0;
    const uint8_t* bytes = CCatAssetManager::GetData(package, 0, RAW_TYPE, &size);
    if (bytes == nullptr) return;
    const char* path = FnameTable::GetPath(GroupHash(), vor::CalcNameHash("COMMON"), 0, 0);
    m_params.Load(bytes, size, path);
}

// Handles one row per call and alternates with StepRowLoaded, which leaves this step once the last
// row is done. That is why m_rowIndex is in range here whenever there are rows.
int32_t TEnemyAssetCtrl::StepRows() {
    if (m_rows.empty()) {
        if (!m_motionsOnly)
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneEvent);
        return 1;
    }
    CatalogueRow& row = m_rows[static_cast<size_t>(m_rowIndex)];
    const bool motion = row.m_kind == KIND_MOT || row.m_kind == KIND_COM_MOT || row.m_kind == KIND_OPT_MOT;
    // The full pass loads the kinds from KIND_MOT to KIND_TEX; the later kinds are used as names
    // or flags and need no package. A motions-only pass takes just the three motion kinds.
    const bool wanted = m_motionsOnly ? motion : row.m_kind >= KIND_MOT && row.m_kind <= KIND_TEX;
    // Advanced before the wait, so StepRowLoaded finds the row it has to mark at m_rowIndex - 1.
    ++m_rowIndex;
    m_step = STEP_ROW_LOADED;
    CSmartCatAsset* cache = GetSmartCatAsset();
    // A row that still holds its package (a motion-only pass passes over
    // what RemoveMot left) takes no second reference.
    if (!wanted || cache == nullptr || (m_motionsOnly && row.m_loaded)) return 0;
    int32_t count = 0;
    row.m_slot = cache->Add(row.m_baseName.c_str(), &count);
    if (count <= 0) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "TEnemyAssetCtrl Load : CSmartCatAsset empty buffer\n");
        if (platform::win32::IsDebuggerPresent()) platform::win32::DebugBreak();
        // Without a slot there is nothing to load into: the row is passed over.
        return 0;
    }
    // When two rows name the same file, the first sees count 1 and starts the loader; the second
    // sees 2 and merely holds another reference.
    if (row.m_loaded || row.m_path.empty() || count > 1) return 0;
    AddChild(new vor::zodiv::TLoadCatAsset(row.m_path.c_str(), cache->GetManager().GetAsset(row.m_slot), STEP_ROWS, -1, 0));
    return 2;
}

int32_t TEnemyAssetCtrl::StepRowLoaded() {
    m_step = STEP_ROWS;
    // Rows that were passed over are marked as well; DropReference tells them apart by their
    // negative slot.
    m_rows[static_cast<size_t>(m_rowIndex - 1)].m_loaded = 1;
    if (m_rowIndex < static_cast<int32_t>(m_rows.size())) return 0;
    if (CCatAssetManager* packages = Packages()) {
        // Several rows can share a slot, so the finished slots are remembered and each package is
        // finished once. This comes before EntryAsset, which builds assets out of the packages.
        std::vector<int32_t> finished;
        for (const CatalogueRow& row : m_rows) {
            if (row.m_slot < 0 || std::find(finished.begin(), finished.end(), row.m_slot) != finished.end()) continue;
            finished.push_back(row.m_slot);
            CCatAssetManager::FinishAsset(packages->GetAsset(row.m_slot));
        }
    }
    // m_createdAssets tells the assets made in this pass from those that were there before. Both
    // lists start empty, so a motions-only pass, which skips EntryAsset, adds motions to its
    // enemies again.
    m_createdAssets.clear();
    m_motionDone.clear();
    if (!m_motionsOnly)
        for (int32_t id : m_enemyIds) EntryAsset(id);
    m_idIndex = m_subIndex = 0;
    m_step = STEP_MOTIONS;
    return 0;
}

// True when a child was added and the caller must wait for it. False means there is nothing to
// wait for, and the caller goes straight on.
bool TEnemyAssetCtrl::AddMotion(const char* assetName, const CatalogueRow* row) {
    TAcrManager* manager = GetLiveActorManager();
    CCatAssetManager* packages = Packages();
    if (manager == nullptr || packages == nullptr || row == nullptr || row->m_slot < 0) return false;
    CAcrAsset* asset = manager->FindAsset(CHash(assetName));
    if (asset == nullptr) return false;
    AddChild(new TAcrAddMotion(asset, packages, row->m_slot));
    return true;
}

// Adds motions one at a time, the common one first. With one common row and three own rows the
// total is 4: m_subIndex 0 is the common row, and 1 to 3 are the own rows 0 to 2.
int32_t TEnemyAssetCtrl::StepMotions() {
    while (m_idIndex < static_cast<int32_t>(m_enemyIds.size())) {
        const int32_t id = m_enemyIds[static_cast<size_t>(m_idIndex)];
        const char* name = GetCatalogueName(id);
        const int32_t common = GetCatMng(id, KIND_COM_MOT, 0) != nullptr ? 1 : 0;
        const int32_t total = common + CountRows(id, KIND_MOT);
        // Ids with the same catalogue name share an asset, so once the first of them has finished,
        // the others are skipped here and the motions are not added twice.
        if (name == nullptr || IsMotionDone(name) || m_subIndex >= total) {
            if (name != nullptr && !IsMotionDone(name)) m_motionDone.push_back(name);
            ++m_idIndex;
            m_subIndex = 0;
            continue;
        }
        const CatalogueRow* row =
            m_subIndex < common ? GetCatMng(id, KIND_COM_MOT, 0) : GetCatMng(id, KIND_MOT, m_subIndex - common);
        m_step = STEP_MOTION_ADDED;
        return AddMotion(name, row) ? 2 : 0;
    }
    m_idIndex = m_subIndex = 0;
    m_step = STEP_PART_MOTIONS;
    return 0;
}

// m_subIndex is both the part's number and the number of its motion row, so a part gets one motion
// package. Parts without an asset are passed over.
int32_t TEnemyAssetCtrl::StepPartMotions() {
    TAcrManager* manager = GetLiveActorManager();
    while (m_idIndex < static_cast<int32_t>(m_enemyIds.size())) {
        const int32_t id = m_enemyIds[static_cast<size_t>(m_idIndex)];
        const char* name = GetCatalogueName(id);
        if (name == nullptr || m_subIndex >= CountRows(id, KIND_OPT_MOT)) {
            ++m_idIndex;
            m_subIndex = 0;
            continue;
        }
        const std::string part = PartName(m_subIndex, name);
        if (manager == nullptr || !manager->HasAsset(CHash(part.c_str())) || IsMotionDone(part)) {
            ++m_subIndex;
            continue;
        }
        // Marked before the child runs, since one row completes the part; another id of the same
        // name then skips it.
        m_motionDone.push_back(part);
        m_step = STEP_PART_MOTION_ADDED;
        return AddMotion(StableName(part), GetCatMng(id, KIND_OPT_MOT, m_subIndex)) ? 2 : 0;
    }
    m_idIndex = m_subIndex = 0;
    m_step = STEP_VOICES;
    return 0;
}

int32_t TEnemyAssetCtrl::StepVoices() {
    // Set first, so both the early return and the return after the child's end lead to the closing
    // step.
    m_step = STEP_DONE;
    // A motion-only pass keeps the sheets it has.
    if (m_voices != nullptr) return 0;
    m_voices = new TSoundDataManager(1);
    m_voices->AddSheet("V_EN00_00", 1);
    for (const CatalogueRow& row : m_rows)
        if (row.m_kind == KIND_SOUND) m_voices->AddSheet(GetRowText(&row), 1);
    AddChild(m_voices);
    return 2;
}

// --- registering -------------------------------------------------------------

const char* TEnemyAssetCtrl::StableName(const std::string& name) {
    // Strings in an unordered_set keep their address when it grows, and none is erased here, so
    // the returned pointer outlives the caller's temporary string. Equal names give the same
    // pointer.
    static std::unordered_set<std::string> names;
    return names.insert(name).first->c_str();
}

bool TEnemyAssetCtrl::IsCreated(const std::string& name) const {
    return Contains(m_createdAssets, name);
}

bool TEnemyAssetCtrl::IsMotionDone(const std::string& name) const {
    return Contains(m_motionDone, name);
}

// Registers one enemy: its other name, the actor asset built from the BASE package with joints,
// colours and actions where those rows exist, then its parts and weapons. Without a usable BASE
// row no actor asset is made, but parts and weapons are still tried.
void TEnemyAssetCtrl::EntryAsset(int32_t id) {
    TAcrManager* manager = GetLiveActorManager();
    CCatAssetManager* packages = Packages();
    const char* catalogueName = GetCatalogueName(id);
    if (manager == nullptr || packages == nullptr || catalogueName == nullptr) return;
    const std::string name = catalogueName;
    const CatalogueRow* otherName = GetCatMng(id, KIND_OTHER_NAME, 0);
    if (otherName != nullptr) {
        OtherNameRecord record{};
        std::snprintf(record.m_name, sizeof record.m_name, "%s", name.c_str());
        std::snprintf(record.m_otherName, sizeof record.m_otherName, "%s", GetRowText(otherName));
        m_otherNames.push_back(record);
    }
    const CHash key(StableName(name));
    if (manager->HasAsset(key)) {
        // The asset was there before this pass, so it counts as having its motions and StepMotions
        // leaves it alone. If an earlier id of this pass made it, the motions are still to come.
        if (!IsCreated(name)) m_motionDone.push_back(name);
    } else if (const CatalogueRow* base = GetCatMng(id, KIND_BASE, 0); base != nullptr && base->m_slot >= 0) {
        m_createdAssets.push_back(name);
        if (CAcrAsset* asset = manager->EntryAssetFromPackage(key, packages, base->m_slot, COPY_FLAGS)) {
            asset->LoadLostParts(packages, base->m_slot);
            asset->LoadShk(packages, base->m_slot, 0);
            if (const CatalogueRow* joint = GetCatMng(id, KIND_JOINT, 0); joint != nullptr && joint->m_slot >= 0)
                asset->LoadComBone(packages, joint->m_slot, 0);
            if (const CatalogueRow* tex = GetCatMng(id, KIND_TEX, 0); tex != nullptr && tex->m_slot >= 0)
                asset->CopyColFromDefault(packages, tex->m_slot, base->m_slot);
            if (const CatalogueRow* act = GetCatMng(id, KIND_ACT, 0); act != nullptr && act->m_slot >= 0) {
                asset->LoadActBin(packages, act->m_slot, 0);
                asset->LoadSgb(packages, act->m_slot, 0);
            }
        }
    }
    const int32_t parts = CountRows(id, KIND_OPT);
    for (int32_t part = 0; part < parts; ++part) {
        if (otherName != nullptr) {
            OtherNameRecord record{};
            // Parts get a pair of their own, with the same prefix on both sides, so that
            // FindByOtherName can find them too.
            std::snprintf(record.m_name, sizeof record.m_name, "%s", PartName(part, name.c_str()).c_str());
            std::snprintf(record.m_otherName, sizeof record.m_otherName, "%s",
                          PartName(part, GetRowText(otherName)).c_str());
            m_otherNames.push_back(record);
        }
        EntryPart(id, part, name.c_str());
    }
    EntryWeapons(id);
}

// Registers one option part and returns true only if a new asset was made. With a usable texture
// row the whole package is entered and its colours come from that row; otherwise a single model is
// picked from the package.
bool TEnemyAssetCtrl::EntryPart(int32_t id, int32_t part, const char* catalogueName) {
    TAcrManager* manager = GetLiveActorManager();
    CCatAssetManager* packages = Packages();
    const CatalogueRow* opt = GetCatMng(id, KIND_OPT, part);
    if (manager == nullptr || packages == nullptr || opt == nullptr || opt->m_slot < 0) return false;
    const std::string name = PartName(part, catalogueName);
    const CHash key(StableName(name));
    if (manager->HasAsset(key)) {
        if (!IsCreated(name)) m_motionDone.push_back(name);
        return false;
    }
    const CatalogueRow* tex = GetCatMng(id, KIND_OPT_TEX, part);
    const CatalogueRow* act = GetCatMng(id, KIND_OPT_ACT, part);
    CAcrAsset* asset = nullptr;
    if (tex != nullptr && tex->m_slot >= 0) {
        m_createdAssets.push_back(name);
        asset = manager->EntryAssetFromPackage(key, packages, opt->m_slot, COPY_FLAGS);
        if (asset != nullptr) asset->CopyColFromDefault(packages, tex->m_slot, opt->m_slot);
    } else {
        // The part's model: the first named model entry of its package.
        CCatAsset* package = packages->GetAsset(opt->m_slot);
        const int32_t first = CCatAssetManager::GetFirstIndex(package, MODEL_TYPE);
        const int32_t count = CCatAssetManager::GetCount(package, MODEL_TYPE);
        for (int32_t k = 0; k < count && asset == nullptr; ++k) {
            // Entry names are numbered through the whole package, clusters within their type. If
            // the models start at 4, then k = 1 reads name 5 but cluster 1.
            const CatEntryName* entry = CCatAssetManager::GetEntryName(package, first + k);
            if (entry == nullptr || entry->m_name[0] == '\0') continue;
            Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(package, k, MODEL_TYPE);
            if (cluster == nullptr) break;
            m_createdAssets.push_back(name);
            asset = manager->EntryAfterAsset(key, cluster, COPY_FLAGS);
        }
    }
    if (asset == nullptr) return false;
    asset->LoadShk(packages, opt->m_slot, 0);
    if (tex != nullptr && act != nullptr && act->m_slot >= 0) {
        asset->LoadActBin(packages, act->m_slot, 0);
        asset->LoadSgb(packages, act->m_slot, 0);
    }
    return true;
}

// Weapons are named after their package and not the enemy, so enemies can share one; an asset that
// already exists is left as it is.
void TEnemyAssetCtrl::EntryWeapons(int32_t id) {
    TAcrManager* manager = GetLiveActorManager();
    CCatAssetManager* packages = Packages();
    const int32_t weapons = CountRows(id, KIND_WEAPON);
    for (int32_t n = 0; n < weapons && manager != nullptr && packages != nullptr; ++n) {
        const CatalogueRow* row = GetCatMng(id, KIND_WEAPON, n);
        // A base name of three characters or fewer names no weapon asset.
        if (row == nullptr || row->m_slot < 0 || row->m_baseName.size() <= 3) continue;
        // The last three characters are cut off: "sword_01" gives "sword". ReleaseAssets builds
        // the name in the same way, and the two must agree or the asset would not be found again.
        const std::string name = row->m_baseName.substr(0, std::min<size_t>(row->m_baseName.size() - 3, 255));
        const CHash key(StableName(name));
        if (manager->HasAsset(key)) continue;
        m_createdAssets.push_back(name);
        manager->EntryAssetFromPackage(key, packages, row->m_slot, COPY_FLAGS);
    }
}

// --- motions out and release --------------------------------------------------

void TEnemyAssetCtrl::DropReference(CatalogueRow& row, std::vector<int32_t>& emptied) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (!row.m_loaded || row.m_slot < 0 || cache == nullptr) return;
    row.m_loaded = 0;
    int32_t count = 0;
    cache->Remove(row.m_baseName.c_str(), &count);
    if (count == 0 && std::find(emptied.begin(), emptied.end(), row.m_slot) == emptied.end())
        emptied.push_back(row.m_slot);
}

void TEnemyAssetCtrl::RemoveMot() {
    // The pass running (or still to run) would lose its place and, for the
    // catalogue's own pass, its done event: the removal waits for its end.
    if (IsBusy() && !IsParked()) {
        m_deferred |= DEFER_REMOVE;
        return;
    }
    RemoveMotNow();
}

// Takes the motion packages off the enemies' assets and leaves the task parked at the start of a
// motions-only pass. Must not run in the middle of a pass, because it resets the step and the
// indices.
void TEnemyAssetCtrl::RemoveMotNow() {
    TAcrManager* manager = GetLiveActorManager();
    CCatAssetManager* packages = Packages();
    CSmartCatAsset* cache = GetSmartCatAsset();
    // In this method the list holds the names already detached, so that ids sharing an asset do it
    // once. StepRowLoaded empties it again before the motions are added anew.
    m_motionDone.clear();
    std::vector<int32_t> emptied;
    auto detach = [&](CAcrAsset* asset, const CatalogueRow* row) {
        if (row == nullptr) return;
        // The asset lets go of the package before the reference is dropped, so that no asset still
        // has it as a child when its buffer is reset.
        if (row->m_slot >= 0) asset->RemoveChildAsset(packages, row->m_slot);
        DropReference(m_rows[static_cast<size_t>(row - m_rows.data())], emptied);
    };
    for (int32_t id : m_enemyIds) {
        const char* name = GetCatalogueName(id);
        // An enemy without a catalogue row has no motions here; the later
        // ones still give theirs back before the reload.
        if (manager == nullptr || packages == nullptr) break;
        if (name == nullptr) continue;
        CAcrAsset* asset = manager->FindAsset(CHash(name));
        if (asset == nullptr || IsMotionDone(name)) continue;
        detach(asset, GetCatMng(id, KIND_COM_MOT, 0));
        for (int32_t n = 0, rows = CountRows(id, KIND_MOT); n < rows; ++n) detach(asset, GetCatMng(id, KIND_MOT, n));
        m_motionDone.push_back(name);
        for (int32_t part = 0, parts = CountRows(id, KIND_OPT_MOT); part < parts; ++part) {
            const std::string partName = PartName(part, name);
            CAcrAsset* partAsset = manager->FindAsset(CHash(partName.c_str()));
            if (partAsset == nullptr || IsMotionDone(partName)) continue;
            detach(partAsset, GetCatMng(id, KIND_OPT_MOT, part));
            m_motionDone.push_back(partName);
        }
    }
    // Reset only after the loop, when the assets of all ids have been dealt with.
    if (cache != nullptr)
        for (int32_t slot : emptied) cache->ResetBuff(slot);
    // These values are what IsParked tests for; change them together. The parameter step is left
    // out on the next run because the table is kept.
    SetState(vor::TASK_WAITING);
    m_step = STEP_ROWS;
    m_rowIndex = m_idIndex = m_subIndex = 0;
    m_motionsOnly = 1;
}

// Drops the references first, as only then is it known which packages ran out, then releases the
// assets built from those, and resets the buffers last. Assets whose package is still held
// elsewhere stay.
void TEnemyAssetCtrl::ReleaseAssets() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr) return;
    TAcrManager* manager = GetLiveActorManager();
    // Every row holds one reference of its package while it is loaded.
    std::vector<int32_t> emptied;
    for (CatalogueRow& row : m_rows) DropReference(row, emptied);
    auto ranOut = [&](const CatalogueRow* row) {
        return row != nullptr && row->m_slot >= 0 && std::find(emptied.begin(), emptied.end(), row->m_slot) != emptied.end();
    };
    // The order is the search order: the first kind with a row decides whether the enemy's asset
    // goes.
    static const int32_t kAssetKinds[] = {KIND_TEX, KIND_JOINT, KIND_BASE, KIND_ACT, KIND_COM_MOT, KIND_MOT};
    for (int32_t id : m_enemyIds) {
        if (manager == nullptr) break;
        // The asset goes with the packages of its highest row.
        const CatalogueRow* decisive = nullptr;
        for (int32_t kind : kAssetKinds)
            if ((decisive = GetCatMng(id, kind, 0)) != nullptr) break;
        if (!ranOut(decisive)) continue;
        const char* name = decisive->m_name.c_str();
        manager->ReleaseAsset(vor::CalcNameHash(name));
        for (int32_t part = 0, parts = CountRows(id, KIND_OPT); part < parts; ++part)
            manager->ReleaseAsset(vor::CalcNameHash(PartName(part, name).c_str()));
        for (int32_t n = 0, weapons = CountRows(id, KIND_WEAPON); n < weapons; ++n) {
            const CatalogueRow* row = GetCatMng(id, KIND_WEAPON, n);
            // A weapon is judged by its own package, which may still be held for another enemy
            // even when this enemy's asset goes.
            if (!ranOut(row) || row->m_baseName.size() <= 3) continue;
            const std::string weapon = row->m_baseName.substr(0, std::min<size_t>(row->m_baseName.size() - 3, 255));
            manager->ReleaseAsset(vor::CalcNameHash(weapon.c_str()));
        }
    }
    for (int32_t slot : emptied) cache->ResetBuff(slot);
    if (m_commonSlot >= 0) {
        const char* baseName = FnameTable::GetBaseName(GroupHash(), vor::CalcNameHash("COMMON"), 0, 0);
        const char* path = FnameTable::GetPath(GroupHash(), vor::CalcNameHash("COMMON"), 0, 0);
        int32_t count = 0;
        // Must be the same key that StepParam added the package under, base name first and path as
        // the fallback.
        const char* key = baseName != nullptr ? baseName : path;
        if (key != nullptr && cache->Remove(key, &count) >= 0 && count == 0) cache->ResetBuff(m_commonSlot);
    }
}

// Tells a task resting after RemoveMotNow from a motions-only pass waiting for a loader: StepRows
// raises m_rowIndex and moves m_step on before it waits.
bool TEnemyAssetCtrl::IsParked() const {
    return m_motionsOnly != 0 && GetState() == vor::TASK_WAITING && m_step == STEP_ROWS && m_rowIndex == 0;
}

// Starts the motions-only pass if the task is parked. If the removal itself is still put off, the
// wish is noted and Init honours it after the removal. In other states the call does nothing.
void TEnemyAssetCtrl::Restart() {
    if (IsParked())
        SetState(vor::TASK_CREATED);
    else if ((m_deferred & DEFER_REMOVE) != 0)
        m_deferred |= DEFER_RESTART;
}

TEnemyAssetCtrl::~TEnemyAssetCtrl() {
    ReleaseAssets();
}
