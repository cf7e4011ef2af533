#pragma once
// The action catalogue: one actor kind's action data made into action
// records (their rows turned into live script lines sorted into nine hook
// lists), end terms, a graph of combo steps with links and order keys, and a
// registry that gives every cancel/next label a bit. Built once per asset and
// shared by every actor of that kind; the blob copy it reads stays inside.
#include <cstdint>
#include <vector>

#include "AcnData.h"

class CAcnLine;
struct CInputCommand;

// The hook lists of an action record: 0 holds every line; 1 to 8 the lines
// that take part in the operation of that number.
enum AcnHookList : int32_t {
    ACN_LIST_ALL = 0,
    ACN_LIST_ATTACK = 1,
    ACN_LIST_INPUT = 2,
    ACN_LIST_BEGIN = 3,
    ACN_LIST_FRAME = 4,
    ACN_LIST_END = 5,
    ACN_LIST_START = 6,
    ACN_LIST_LINK = 7,
    ACN_LIST_RUN = 8,
    ACN_HOOK_LISTS = 9,
};

// Flags A of an action record.
enum : uint8_t {
    ACN_A_BIT0 = 0x01,
    ACN_A_FIRES_BULLETS = 0x02,
    ACN_A_KEEPS_MODE = 0x04,
    ACN_A_ENDS_WITH_MOTION = 0x08,
    ACN_A_HAS_MOTION = 0x10,
    ACN_A_USES_BLEND = 0x20,
    ACN_A_BIT6 = 0x40,
    ACN_A_BIT7 = 0x80,
};

// Flags B.
enum : uint8_t {
    ACN_B_LINK_LABEL = 0x01,
    ACN_B_COOL_FRAME = 0x02,
};

enum : NameHash {
    ACN_LABEL_FIRST = 0x5E7165D6u,  // owns bit 0
    ACN_LABEL_LINK = 0x66DB31C3u,
    ACN_LABEL_COOL = 0x3F9E60B0u,
    ACN_NO_NAME = 0x18197078u,  // the hash of "-"
};

enum : int32_t {
    ACN_LINE_TYPES = 106,
    ACN_KIND_IDS = 116,
    ACN_STATE_NONE = 310,
};

struct AcnActionRecord {
    AcnActionRecord();
    ~AcnActionRecord();  // deletes its lines through list 0
    AcnActionRecord(const AcnActionRecord&) = delete;
    AcnActionRecord& operator=(const AcnActionRecord&) = delete;

    // The chain frame when above 0, else the end frame; 0.1 less when both
    // bits of flags B are set.
    float GetLinkFrame() const;
    float GetChainOrEndFrame() const;
    bool HasFlagA(uint8_t bit) const { return (m_flagsA & bit) != 0; }
    bool IsAttacking() const { return !m_lists[ACN_LIST_ATTACK].empty() || HasFlagA(ACN_A_FIRES_BULLETS); }
    void SetEndFrame(float frame) { m_endFrame = frame; }

    std::vector<CAcnLine*> m_lists[ACN_HOOK_LISTS];
    NameHash m_name = 0;
    const uint8_t* m_raw = nullptr;
    CAcnLine* m_anime = nullptr;
    uint64_t m_cancelMask = 0;
    uint64_t m_nextMask = 0;
    float m_endFrame = -1.0f;
    float m_chainFrame = -1.0f;
    float m_coolFrame = -1.0f;
    float m_blendIn = 0.0f;
    float m_blendOut = 0.0f;
    int32_t m_reserve = 3;
    int32_t m_stateClass = 3;
    int32_t m_controlPhase = 7;
    uint8_t m_flagsA = ACN_A_BIT0 | ACN_A_ENDS_WITH_MOTION | ACN_A_USES_BLEND;
    uint8_t m_flagsB = 0;
};

struct AcnComboStep;

struct AcnComboLink {
    AcnComboStep* m_step;
    AcnComboLink* m_next;
};

struct AcnComboStep {
    AcnComboStep() = default;
    ~AcnComboStep();
    AcnComboStep(const AcnComboStep&) = delete;
    AcnComboStep& operator=(const AcnComboStep&) = delete;

    bool HasAction() const { return m_action != nullptr; }
    // No input command, or one whose first command bit is 0.
    bool IsInputFree() const;
    int32_t GetLinkCount() const;

    AcnComboLink* m_links = nullptr;
    AcnActionRecord* m_action = nullptr;
    const CInputCommand* m_input = nullptr;
    NameHash m_label = 0;
    NameHash m_linkLabel = 0;
    double m_orderKey = 0.0;
    int32_t m_group = -1;
    int32_t m_branch = -1;
    int32_t m_step = -1;
};

class CAcnManager : public CAcnLoadDataManager {
public:
    CAcnManager() = default;
    ~CAcnManager() override;

    virtual const char* GetClassName() const { return "CAcnManager"; }
    // Reads the chunks and builds the catalogue; false, with nothing built,
    // when the bytes are refused.
    bool Load(const void* bytes, int32_t length);

    // The raw record of the action of that name, null if none.
    const uint8_t* FindRecordByName(const char* name) const;
    bool FindAction(NameHash name, AcnActionRecord** out) const;
    // The end term named by the row's cell 0 text; null for no name.
    AcnActionRecord* FindEndTerm(const uint8_t* row) const;
    // A one-bit mask for the label: bit (index mod 32); 0 for "-".
    uint64_t RegisterLabel(NameHash label);
    int32_t GetLabelCount() const { return static_cast<int32_t>(m_labels.size()); }

    int32_t GetActionCount() const { return static_cast<int32_t>(m_actions.size()); }
    AcnActionRecord* GetAction(int32_t i) const { return m_actions[static_cast<size_t>(i)]; }
    int32_t GetEndTermCount() const { return static_cast<int32_t>(m_endTerms.size()); }
    AcnActionRecord* GetEndTerm(int32_t i) const { return m_endTerms[static_cast<size_t>(i)]; }

    int32_t GetBranchStartCount() const { return static_cast<int32_t>(m_branchStarts.size()); }
    bool GetBranchStart(int32_t i, AcnComboStep** out) const;
    int32_t GetComboGroupCount() const { return static_cast<int32_t>(m_combos.size()); }
    int32_t GetComboBranchCount(int32_t group) const;
    // Null when any index is out of range.
    AcnComboStep* GetComboStep(int32_t group, int32_t branch, int32_t step) const;

    // Param record 0, row 0: body radius and height as floats from integers,
    // hit group and kind id; 0 without.
    const uint8_t* GetParamRecord(int32_t index) const;
    float GetBodyRadius() const;
    float GetBodyHeight() const;
    int32_t GetHitGroup() const;
    int32_t GetKindId() const;
    // The kind's flag word; null outside 0 to 115.
    const uint32_t* GetKindFlags() const;
    // The row of the death-effect tables for this kind: the kind id, 0 (none)
    // outside 0 to 115.
    int32_t GetDeathEffectIndex() const;

private:
    void Build();
    AcnActionRecord* BuildRecord(const uint8_t* record);
    void BuildCombos();
    void Release();

    std::vector<std::vector<std::vector<AcnComboStep*>>> m_combos;
    std::vector<AcnActionRecord*> m_actions;
    std::vector<AcnComboStep*> m_branchStarts;
    std::vector<NameHash> m_labels;
    std::vector<AcnActionRecord*> m_endTerms;
};

bool CheckKindFlag(const uint32_t* word, uint32_t mask);
// Identity except 7 -> 1 and 27 -> 8 for 0 to 37; other kinds unchanged.
int32_t AcnMapReactionKind(int32_t kind);

bool IsBulletKindClassA(int32_t kind);
bool IsBulletKindClassB(int32_t kind);
bool IsBulletKindClassC(int32_t kind);
bool IsBulletKindClassD(int32_t kind);
bool IsBulletKindClassE(int32_t kind);
bool IsBulletKindClassF(int32_t kind);
bool IsBulletKindClassG(int32_t kind);
