/*
 * Turns loaded chunk tables into action records holding line objects and into combo steps linked
 * to one another, then answers lookups on them. Load clears the old data, reads the chunks and
 * builds end terms, actions and combos in that order, since later stages look up what earlier ones
 * made. The manager owns the records and steps, while the pointers between them are borrowed and
 * die with Release. Names are compared as hashes. Parameter getters read raw cells on demand, and
 * the kind id among them selects a flag word from a table fixed at compile time.
 */
#include "AcnManager.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "AcnLine.h"
#include "FlowLines.h"
#include "InputCommand.h"

namespace {

// Both ends are inclusive, so a run for a single id repeats it as first and last.
struct KindFlagRun {
    int32_t m_first;
    int32_t m_last;
    uint32_t m_word;
};

// The runs cover ids 0 to 115 without gaps or overlaps; id 8, for example, falls in the run 6 to
// 11 and gets 0xC04104.
constexpr KindFlagRun kKindFlagRuns[] = {
    {0, 0, 0},           {1, 1, 0x40002},      {2, 2, 0x140000},      {3, 3, 0x10000},     {4, 4, 0x220000},
    {5, 5, 0x1},         {6, 11, 0xC04104},    {12, 12, 0x80C104},    {13, 13, 0x8804104}, {14, 14, 0xC04104},
    {15, 15, 0x10C04104}, {16, 16, 0x8C06104}, {17, 17, 0x26804510},  {18, 18, 0x24800510}, {19, 21, 0x200048AC},
    {22, 22, 0x20000AA0}, {23, 23, 0x200008B0}, {24, 24, 0x2000106C}, {25, 26, 0x2000506C}, {27, 28, 0x1001040},
    {29, 29, 0x2000106C}, {30, 30, 0x4104},    {31, 31, 0x2000106C},  {32, 35, 0x1001040}, {36, 70, 0},
    {71, 75, 0x4104},    {76, 76, 0x40004104}, {77, 77, 0x4100},      {78, 78, 0xA0001064}, {79, 79, 0x20001064},
    {80, 80, 0xA0001064}, {81, 84, 0x1040},    {85, 90, 0x80820},     {91, 92, 0x20081264}, {93, 96, 0x20},
    {97, 115, 0},
};

struct KindFlagTable {
    uint32_t m_words[ACN_KIND_IDS];
};

// Ids outside the runs would stay 0 through the value initialisation, and a later run would win
// over an earlier one. Because the result is a constexpr variable, a run reaching past
// ACN_KIND_IDS stops compilation instead of writing out of bounds.
constexpr KindFlagTable BuildKindFlagTable() {
    KindFlagTable table{};
    for (const KindFlagRun& run : kKindFlagRuns)
        for (int32_t id = run.m_first; id <= run.m_last; ++id) table.m_words[id] = run.m_word;
    return table;
}

// Built by the compiler: the main thread and the actor worker read it
// together, so nothing may fill it at run time.
constexpr KindFlagTable kKindFlags = BuildKindFlagTable();

bool InRanges(int32_t kind, std::initializer_list<std::pair<int32_t, int32_t>> ranges) {
    for (const auto& range : ranges)
        if (kind >= range.first && kind <= range.second) return true;
    return false;
}

}  // namespace

AcnActionRecord::AcnActionRecord() = default;

// A line can sit in several hook lists but is entered once in ACN_LIST_ALL, so deleting through
// that list alone frees it exactly once.
AcnActionRecord::~AcnActionRecord() {
    for (CAcnLine* line : m_lists[ACN_LIST_ALL]) delete line;
}

// A chain frame of zero or less counts as unset and the end frame is used instead.
float AcnActionRecord::GetChainOrEndFrame() const {
    return m_chainFrame > 0.0f ? m_chainFrame : m_endFrame;
}

// Only when both flags are set does the link come 0.1 frame early: a chain frame of 12 gives 11.9,
// while either flag alone leaves 12.
float AcnActionRecord::GetLinkFrame() const {
    const float frame = GetChainOrEndFrame();
    return (m_flagsB & (ACN_B_LINK_LABEL | ACN_B_COOL_FRAME)) == (ACN_B_LINK_LABEL | ACN_B_COOL_FRAME) ? frame - 0.1f
                                                                                                    : frame;
}

// Frees the link nodes but not the steps they point to, which belong to the manager's combo table.
// The next pointer has to be read before its node is deleted.
AcnComboStep::~AcnComboStep() {
    while (m_links != nullptr) {
        AcnComboLink* next = m_links->m_next;
        delete m_links;
        m_links = next;
    }
}

bool AcnComboStep::IsInputFree() const {
    return m_input == nullptr || m_input->m_bits[0] == 0;
}

int32_t AcnComboStep::GetLinkCount() const {
    int32_t count = 0;
    for (const AcnComboLink* link = m_links; link != nullptr; link = link->m_next) ++count;
    return count;
}

CAcnManager::~CAcnManager() {
    Release();
}

// Steps are deleted through m_combos only, as m_branchStarts holds second pointers to some of
// them. Clearing the containers makes a repeated call harmless, which Load and the destructor rely
// on.
void CAcnManager::Release() {
    for (auto& group : m_combos)
        for (auto& branch : group)
            for (AcnComboStep* step : branch) delete step;
    m_combos.clear();
    m_branchStarts.clear();
    for (AcnActionRecord* record : m_actions) delete record;
    m_actions.clear();
    for (AcnActionRecord* record : m_endTerms) delete record;
    m_endTerms.clear();
    m_labels.clear();
}

bool CAcnManager::Load(const void* bytes, int32_t length) {
    Release();
    if (!ReadChunks(bytes, length)) return false;
    Build();
    // An end-term line must name an end term of the data: there is no
    // fallback for a missing one.
    for (const std::vector<AcnActionRecord*>* records : {&m_endTerms, &m_actions})
        for (const AcnActionRecord* record : *records)
            for (const CAcnLine* line : record->m_lists[ACN_LIST_ALL])
                if (AcnRowType(line->GetRow()) == 15 &&
                    static_cast<const CAcnLineTermEnd*>(line)->GetTerm() == nullptr) {
                    // Release frees the records these loops are walking, so the return must follow
                    // at once.
                    Release();
                    return false;
                }
    return true;
}

void CAcnManager::Build() {
    // Registered on the emptied label list ahead of the lines, so this label takes the first
    // index.
    RegisterLabel(ACN_LABEL_FIRST);
    const uint8_t* endTerms = GetChunk(ACN_ACTION_END_TERM);
    for (int32_t i = 0; i < AcnGetTableCount(endTerms); ++i)
        m_endTerms.push_back(BuildRecord(AcnGetTableEntry(endTerms, i)));
    const uint8_t* actions = GetChunk(ACN_ACTION);
    for (int32_t i = 0; i < AcnGetTableCount(actions); ++i) m_actions.push_back(BuildRecord(AcnGetTableEntry(actions, i)));
    BuildCombos();
}

// Builds one line per row, skipping rows for which no line is created. The record's name and raw
// pointer are set only after its lines exist, so line creation cannot depend on them. m_raw points
// at the chunk data itself, which must therefore outlive the record.
AcnActionRecord* CAcnManager::BuildRecord(const uint8_t* raw) {
    AcnActionRecord* record = new AcnActionRecord;
    const int32_t rows = AcnGetRecordRowCount(raw);
    for (int32_t i = 0; i < rows; ++i) {
        CAcnLineData data(this, AcnGetRecordRow(raw, i));
        AcnHookNumbers hooks;
        CAcnLine* line = AcnCreateLine(record, data, hooks);
        if (line == nullptr) continue;
        for (int32_t h = 0; h < hooks.m_count; ++h) record->m_lists[hooks.m_lists[h]].push_back(line);
        record->m_lists[ACN_LIST_ALL].push_back(line);
    }
    record->m_raw = raw;
    record->m_name = AcnGetRecordNameHash(raw);
    return record;
}

void CAcnManager::BuildCombos() {
    const uint8_t* chunk = GetChunk(ACN_COMBO);
    const int32_t groups = AcnGetTableCount(chunk);
    m_combos.resize(static_cast<size_t>(groups));
    for (int32_t g = 0; g < groups; ++g) {
        const uint8_t* group = AcnGetTableEntry(chunk, g);
        const int32_t branches = AcnGetTableCount(group);
        m_combos[g].resize(static_cast<size_t>(branches));
        for (int32_t b = 0; b < branches; ++b) {
            const uint8_t* branch = AcnGetTableEntry(group, b);
            const int32_t steps = AcnGetTableCount(branch);
            for (int32_t s = 0; s < steps; ++s) {
                const uint8_t* row = AcnGetTableEntry(branch, s);
                AcnComboStep* step = new AcnComboStep;
                CAcnLineData data(this, row);
                step->m_label = data.GetName(0);
                step->m_linkLabel = data.GetName(1);
                step->m_input = FindInputCommand(step->m_label);
                AcnActionRecord* action = nullptr;
                if (FindAction(data.GetName(2), &action)) step->m_action = action;
                step->m_group = g;
                step->m_branch = b;
                step->m_step = s;
                // The weights sort by group, then step, then branch, as long as there are fewer
                // than about a thousand groups and steps. Group 1 of 4, branch 1 of 2, step 2 of 4
                // gives 0.025 + 0.00000005 + 0.00005. The group share is rounded to float before
                // it is widened.
                const float groupShare = static_cast<float>(g) / static_cast<float>(groups);
                step->m_orderKey = static_cast<double>(groupShare) * 0.1 +
                                   static_cast<double>(b) / static_cast<double>(branches) * 1e-7 +
                                   static_cast<double>(s) / static_cast<double>(steps) * 1e-4;
                m_combos[g][b].push_back(step);
                if (s == 0) m_branchStarts.push_back(step);
            }
        }
    }
    static const NameHash kAll = vor::CalcNameHash("ALL");
    // Linking needs a second pass because a step may point into a branch that comes later in its
    // group.
    for (int32_t g = 0; g < groups; ++g) {
        auto& group = m_combos[g];
        for (size_t b = 0; b < group.size(); ++b) {
            auto& branch = group[b];
            for (size_t s = 0; s < branch.size(); ++s) {
                AcnComboStep* step = branch[s];
                // k is the position of the next step with an action in this branch, or simply s +
                // 1 if none follows. It is then used as an index into the target branches, so the
                // last step of a two-step branch (k = 2) can still continue into a longer branch.
                size_t k = s + 1;
                while (k < branch.size() && !branch[k]->HasAction()) ++k;
                if (k >= branch.size()) k = s + 1;
                auto link = [step](AcnComboStep* target) {
                    // Appended in order, so the links read as the branches do.
                    AcnComboLink** tail = &step->m_links;
                    while (*tail != nullptr) tail = &(*tail)->m_next;
                    *tail = new AcnComboLink{target, nullptr};
                };
                // Links to position k of every branch in the group that is long enough, its own
                // included.
                if (step->m_linkLabel == kAll) {
                    for (auto& other : group)
                        if (other.size() > k) link(other[k]);
                    continue;
                }
                // Otherwise the link label is matched against the hashes of "1" to "10", which
                // number branches from one: "3" leads to group[2][k]. A label matching none of
                // them, or a branch too short, adds no link.
                for (int32_t n = 1; n <= 10; ++n) {
                    char text[4];
                    text[0] = static_cast<char>('0' + n % 10);
                    text[1] = '\0';
                    if (n == 10) {
                        text[0] = '1';
                        text[1] = '0';
                        text[2] = '\0';
                    }
                    if (step->m_linkLabel != vor::CalcNameHash(text)) continue;
                    const size_t target = static_cast<size_t>(n - 1);
                    if (target < group.size() && group[target].size() > k) link(group[target][k]);
                    break;
                }
            }
        }
    }
}

const uint8_t* CAcnManager::FindRecordByName(const char* name) const {
    AcnActionRecord* record = nullptr;
    return FindAction(vor::CalcNameHash(name), &record) ? record->m_raw : nullptr;
}

// Writes to out only on success, so callers preset it. With duplicate names the first record in
// table order wins.
bool CAcnManager::FindAction(NameHash name, AcnActionRecord** out) const {
    for (AcnActionRecord* record : m_actions) {
        if (record->m_name == name) {
            *out = record;
            return true;
        }
    }
    return false;
}

// A zero hash is treated as no name and never matches. While end terms are still being built, only
// those already finished can be found here.
AcnActionRecord* CAcnManager::FindEndTerm(const uint8_t* row) const {
    char text[32];
    AcnCellText(row, 0, text);
    const NameHash name = vor::CalcNameHash(text);
    if (name == 0) return nullptr;
    for (AcnActionRecord* record : m_endTerms)
        if (record->m_name == name) return record;
    return nullptr;
}

// Returns the same bit for a label seen before. The index wraps at 32, so labels 0 and 32 both
// yield 1, and only the low 32 bits are ever used.
uint64_t CAcnManager::RegisterLabel(NameHash label) {
    if (label == ACN_NO_NAME) return 0;
    for (size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i] == label) return uint64_t{1} << (i % 32);
    m_labels.push_back(label);
    return uint64_t{1} << ((m_labels.size() - 1) % 32);
}

// The index runs over the first steps of non-empty branches across the groups, so it is not a
// branch number within a group.
bool CAcnManager::GetBranchStart(int32_t i, AcnComboStep** out) const {
    if (i < 0 || i >= GetBranchStartCount()) return false;
    *out = m_branchStarts[static_cast<size_t>(i)];
    return true;
}

int32_t CAcnManager::GetComboBranchCount(int32_t group) const {
    if (group < 0 || group >= GetComboGroupCount()) return 0;
    return static_cast<int32_t>(m_combos[static_cast<size_t>(group)].size());
}

// Branches differ in length, so a step valid in one may be null in its neighbour.
AcnComboStep* CAcnManager::GetComboStep(int32_t group, int32_t branch, int32_t step) const {
    if (group < 0 || group >= GetComboGroupCount()) return nullptr;
    const auto& g = m_combos[static_cast<size_t>(group)];
    if (branch < 0 || static_cast<size_t>(branch) >= g.size()) return nullptr;
    const auto& b = g[static_cast<size_t>(branch)];
    if (step < 0 || static_cast<size_t>(step) >= b.size()) return nullptr;
    return b[static_cast<size_t>(step)];
}

const uint8_t* CAcnManager::GetParamRecord(int32_t index) const {
    return AcnGetTableEntry(GetChunk(ACN_PARAM), index);
}

// The body getters, hit group and kind id share the first row of parameter record 0, in cells 0 to
// 3; sizes are stored as whole numbers.
float CAcnManager::GetBodyRadius() const {
    return static_cast<float>(AcnCellInt(AcnGetRecordRow(GetParamRecord(0), 0), 0));
}

float CAcnManager::GetBodyHeight() const {
    return static_cast<float>(AcnCellInt(AcnGetRecordRow(GetParamRecord(0), 0), 1));
}

int32_t CAcnManager::GetHitGroup() const {
    return AcnCellInt(AcnGetRecordRow(GetParamRecord(0), 0), 2);
}

int32_t CAcnManager::GetKindId() const {
    return AcnCellInt(AcnGetRecordRow(GetParamRecord(0), 0), 3);
}

// Points into the static table, so the result stays valid after Release. An id outside the table
// gives null, which CheckKindFlag accepts.
const uint32_t* CAcnManager::GetKindFlags() const {
    const int32_t id = GetKindId();
    if (id < 0 || id >= ACN_KIND_IDS) return nullptr;
    return &kKindFlags.m_words[id];
}

// Unlike GetKindFlags, an id out of range falls back to index 0.
int32_t CAcnManager::GetDeathEffectIndex() const {
    const int32_t id = GetKindId();
    return id >= 0 && id < ACN_KIND_IDS ? id : 0;
}

// Any shared bit is enough: the word 0x220000 passes for mask 0x20000 and fails for 0x10000. A
// null word has no flags.
bool CheckKindFlag(const uint32_t* word, uint32_t mask) {
    return word != nullptr && (*word & mask) != 0;
}

// Folds 7 into 1 and 27 into 8; other kinds pass through unchanged.
int32_t AcnMapReactionKind(int32_t kind) {
    if (kind == 7) return 1;
    if (kind == 27) return 8;
    return kind;
}

// The ranges of classes A to G do not overlap, so a kind belongs to at most one of them, and some,
// such as 100, belong to none. Keep them disjoint when adding kinds.
bool IsBulletKindClassA(int32_t kind) {
    return InRanges(kind, {{1, 5}, {76, 81}, {99, 99}, {104, 111}});
}
bool IsBulletKindClassB(int32_t kind) {
    return InRanges(kind, {{13, 16}});
}
bool IsBulletKindClassC(int32_t kind) {
    return InRanges(kind, {{72, 74}, {143, 143}, {148, 148}});
}
bool IsBulletKindClassD(int32_t kind) {
    return InRanges(kind, {{57, 60}, {93, 94}, {144, 144}, {149, 149}});
}
bool IsBulletKindClassE(int32_t kind) {
    return InRanges(kind, {{65, 68}, {97, 98}});
}
// Kinds 140 to 144 and 145 to 149 are divided alike among classes G, F, C and D, so 141 and 146
// both land here.
bool IsBulletKindClassF(int32_t kind) {
    return InRanges(kind, {{61, 64}, {95, 96}, {141, 142}, {146, 147}});
}
bool IsBulletKindClassG(int32_t kind) {
    return InRanges(kind, {{49, 56}, {89, 92}, {140, 140}, {145, 145}});
}
