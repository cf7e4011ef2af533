#pragma once
// The enemy catalogue: for every enemy id, which packages make up the enemy
// (model, skeleton, colours, action data, motions, optional parts, weapons,
// voices). It reads the rows of the file-name group "EnemyPlaceIDQ5", loads
// the packages through the shared package cache before a stage starts,
// builds the enemies' actor assets and releases them again, and holds the
// enemy parameter table of the "COMMON" package.
//
// A row's name is an id list ("3,5-7"); its type one of the kind names below.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EnemyParam.h"
#include "ZodivTask.h"

class TSoundDataManager;

class TEnemyAssetCtrl : public vor::zodiv::ZodivTask {
public:
    enum Kind : int32_t {
        KIND_MOT = 0,      // motion package, added to the enemy's asset
        KIND_COM_MOT = 1,  // common motions, added before the MOT rows
        KIND_OPT = 2,      // optional part i: model package of the part actor
        KIND_OPT_TEX = 3,
        KIND_OPT_MOT = 4,
        KIND_OPT_ACT = 5,
        KIND_ACT = 6,
        KIND_WEAPON = 7,  // asset named by the base name less its last 3 characters
        KIND_BASE = 8,    // the enemy's main model
        KIND_JOINT = 9,
        KIND_TEX = 10,
        KIND_OTHER_NAME = 11,  // texts: the path without its first character
        KIND_QTK_NAME = 12,
        KIND_HD_NAME = 13,
        KIND_BOSS = 14,   // presence marks a boss
        KIND_SOUND = 15,  // a cue sheet: the base name without its first character
        KIND_COUNT = 16,
    };
    // Loading steps.
    enum : int32_t {
        STEP_PARAM = 128,
        STEP_PARAM_LOADED = 129,
        STEP_ROWS = 130,
        STEP_ROW_LOADED = 131,
        STEP_MOTIONS = 132,
        STEP_MOTION_ADDED = 133,
        STEP_PART_MOTIONS = 134,
        STEP_PART_MOTION_ADDED = 135,
        STEP_VOICES = 136,
        STEP_DONE = 137,
    };

    // One row chosen for one enemy id.
    struct CatalogueRow {
        uint8_t m_loaded = 0;  // its package handled in a load pass
        int32_t m_kind = -1;
        std::string m_path;
        std::string m_baseName;
        std::string m_name;  // the id list
        std::vector<std::pair<int32_t, int32_t>> m_ranges;
        int32_t m_slot = -1;  // package slot in the shared cache
    };
    struct OtherNameRecord {
        char m_name[32];       // catalogue name, or "opt_%d%s" of a part
        char m_otherName[64];  // the other name, or "opt_%d%s" of it
    };

    static const char* const kKindNames[KIND_COUNT];
    static constexpr const char* GROUP = "EnemyPlaceIDQ5";

    // Idle (state 2) until the catalogue is built.
    explicit TEnemyAssetCtrl(vor::TaskEventCode doneEvent);
    // Drops the package references of the rows and releases the assets
    // whose packages ran out of references.
    ~TEnemyAssetCtrl() override;

    // The step machine.
    int32_t Init() override;
    int32_t Update() override;
    // A waiting machine resumes; other states stay.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Ids below 1 and ids listed already are ignored.
    void AddEnemyId(int32_t id);
    // Rows for every listed id; loading starts at the next run of the tree.
    void BuildCatalogue();
    // The n-th row of that kind covering the id, counting each package path
    // once over the whole row list; null when none, or when the asset
    // manager refused its package (the package is left out).
    const CatalogueRow* GetCatMng(int32_t enemyId, int32_t kind, int32_t n) const;
    static bool Refused(const CatalogueRow& row);
    // The rows of the kind covering the id whose path no earlier row had.
    int32_t CountRows(int32_t enemyId, int32_t kind) const;
    // The id list of the highest model kind (0-10) with a row covering the
    // id: the name its actor asset is registered under. Null when none.
    const char* GetCatalogueName(int32_t enemyId) const;
    bool IsBoss(int32_t enemyId) const;
    // The text of a text row (other name, quick-time stem, HD kill script,
    // cue sheet); null for other rows.
    static const char* GetRowText(const CatalogueRow* row);
    // The parameter table (indexed by enemy id), null while the "COMMON"
    // package is not there or its table was refused.
    EnemyParamRecord* GetParamTable();
    int32_t GetParamCount() const;
    // The record of an enemy id; null outside the table or without one.
    EnemyParamRecord* GetParam(int32_t enemyId);
    const OtherNameRecord* FindByOtherName(const char* otherName) const;
    // Detaches and frees the motions of every listed enemy; the next restart
    // loads and adds exactly those again without posting the done event.
    // Asked before the catalogue's pass has finished (or while a motion pass
    // runs), it waits for that pass's end, so the pass's done event is not lost.
    void RemoveMot();
    // The motion pass that RemoveMot left waiting runs. Anything else stays:
    // a catalogue still loading would skip its wait, a loaded one would
    // post its done event a second time. A restart asked while a removal
    // waits follows that removal.
    void Restart();
    bool IsBusy() const { return GetState() != vor::TASK_RUNNING; }

    const std::vector<int32_t>& GetEnemyIds() const { return m_enemyIds; }
    const std::vector<CatalogueRow>& GetRows() const { return m_rows; }
    const std::vector<OtherNameRecord>& GetOtherNames() const { return m_otherNames; }
    int32_t GetStep() const { return m_step; }
    int32_t GetCommonSlot() const { return m_commonSlot; }
    bool IsMotionsOnly() const { return m_motionsOnly != 0; }

    // Whether an id list ("3,5-7") covers the id; its ranges into out.
    static bool ParseIdList(const char* list, int32_t id, std::vector<std::pair<int32_t, int32_t>>* out);

private:
    // One step; 0 goes on at once, 1 done, 2 wait for a child's event.
    int32_t Step();
    int32_t StepParam();
    int32_t StepRows();
    int32_t StepRowLoaded();
    int32_t StepMotions();
    int32_t StepPartMotions();
    int32_t StepVoices();
    void LoadParamTable();
    void EntryAsset(int32_t id);
    bool EntryPart(int32_t id, int32_t part, const char* catalogueName);
    void EntryWeapons(int32_t id);
    // A motion row's package added to the asset of the name as a child task.
    bool AddMotion(const char* assetName, const CatalogueRow* row);
    void DropReference(CatalogueRow& row, std::vector<int32_t>& emptied);
    void ReleaseAssets();
    void RemoveMotNow();
    // RemoveMot parked the machine, waiting for a restart.
    bool IsParked() const;
    bool IsCreated(const std::string& name) const;
    bool IsMotionDone(const std::string& name) const;
    // A text that lives as long as the program: asset names are kept by
    // pointer in the actor manager.
    static const char* StableName(const std::string& name);

    uint8_t m_motionsOnly = 0;
    // What waits for the running pass to end: 1 a motion removal, 2 a restart
    // after it.
    uint8_t m_deferred = 0;
    int32_t m_step = STEP_PARAM;
    int32_t m_rowIndex = 0;
    vor::TaskEventCode m_doneEvent;
    int32_t m_commonSlot = -1;
    int32_t m_idIndex = 0;
    int32_t m_subIndex = 0;
    std::vector<int32_t> m_enemyIds;
    std::vector<CatalogueRow> m_rows;
    std::vector<OtherNameRecord> m_otherNames;
    std::vector<std::string> m_createdAssets;
    std::vector<std::string> m_motionDone;
    TSoundDataManager* m_voices = nullptr;
    CEnemyParamTable m_params;
    bool m_paramsBound = false;
};
