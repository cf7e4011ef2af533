#pragma once
// A field of a stage: its scenery packages (the "BG" rows of its name: OTHER,
// MODEL and MOT packages in the shared package cache), its gimmicks, and its
// record of "bg_model/bgBinParam.bin" (clip distances, reverb, wind). The
// field loads step by step as a task and then stays; the field manager shows
// and hides it.
//
// This library sits below the actors, which ask the current field a few
// questions (its point data, its summon pass). What needs the actor layer -
// the field models and the gimmick control - is done by the stage field
// (TStageField) through the protected steps below, which do nothing here.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FieldParam.h"
#include "ZodivTask.h"

class CCatAsset;
class CGameWorld;
struct FieldState;
namespace Zodiv {
class PCluster;
}

enum : int32_t {
    FIELD_PACKAGE_FREE = 0,
    FIELD_PACKAGE_OTHER = 1,
    FIELD_PACKAGE_MODEL = 2,
    FIELD_PACKAGE_MOT = 3,
};

// One package of a field: its slot in the shared package cache and its kind;
// a MODEL entry's name is its model actor's, a MOT entry's its motion's.
struct FieldPackage {
    int32_t m_slot = -1;
    int32_t m_kind = FIELD_PACKAGE_FREE;
    char m_name[256] = {};
};

class TField : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t PACKAGE_COUNT = 8;
    // What its package and file loaders and its gimmick control post.
    static constexpr vor::TaskEventCode LOADED = 4096;
    static constexpr vor::TaskEventCode LOAD_FAILED = 4097;
    // Steps of the loading.
    enum : int32_t {
        STEP_PACKAGE = 0,
        STEP_PACKAGE_WAIT = 1,
        STEP_NEXT_ROW = 2,
        STEP_MODELS = 3,
        STEP_GIMMICKS = 4,
        STEP_GIMMICKS_WAIT = 5,
        STEP_PARAM = 6,
        STEP_DONE = 7,
    };

    // The world whose main camera the field's clip distances go to (null:
    // the game world of the moment). An empty name loads nothing and posts
    // the done code at once.
    TField(CGameWorld* world, const char* name, vor::TaskEventCode doneCode);
    explicit TField(const char* name) : TField(nullptr, name, 0) {}
    ~TField() override;

    // One step per call: 0 go on, 2 wait for a loader, 1 loaded.
    int32_t Init() override;
    int32_t Update() override;
    // LOADED (or LOAD_FAILED) from a child: the next step, after the
    // parameter search over whatever the parameter file has given.
    int32_t OnEvent(vor::TaskEventCode code) override;

    const char* GetName() const { return m_name; }
    int32_t GetStep() const { return m_step; }
    const FieldParam& GetParam() const { return m_param; }
    int32_t GetParamSize() const { return m_paramSize; }
    const FieldPackage& GetPackage(int32_t i) const { return m_packages[i]; }
    // The package of the entry, null for a free entry or without a cache.
    CCatAsset* GetPackageAsset(int32_t i) const;
    // The last "touch" cluster the packages hold; null before the models step.
    Zodiv::PCluster* GetTouchCluster() const { return m_touch; }
    // The MOT entry whose motion the models play; -1 for none.
    int32_t GetMotionEntry() const { return m_motionEntry; }
    vor::Task* GetGimmicks() const { return m_gimmicks; }

    // The camera's clip distances from the record, the record into the
    // current field parameters and their saved copy, the reverb setting.
    void ApplyParam();

    // The record of the name among the file's 160-byte records, copied into
    // param record after record until one's name equals it: its index, or
    // -1 (param then holds the last record, or is untouched when the file
    // has no whole record). A remainder past the last record is ignored.
    static int32_t SearchParam(const uint8_t* bytes, size_t size, const char* name, FieldParam* param);

    // The field's point data, count points of three floats; a count of 0
    // leaves the field with point data but no points. No stage data carries
    // point data yet, so a loaded field has none.
    void SetPoints(const float* xyz, int32_t count);
    void ClearPoints();
    bool HasPointData() const { return m_hasPoints; }
    // The number of the field's points within the radius of the position;
    // -1 when the field (or null) has no point data.
    static int32_t FindPoints(const TField* field, float radius, const float position[3]);
    // The summon pass of the enemy placement running on the field's slot;
    // nothing without one.
    static void SummonEnemies(const TField* field);

protected:
    // The steps that need the actor layer; nothing here.
    // The model actors of the MODEL entries (named already), with the MOT
    // entry's motion and the touch cluster.
    virtual void MakeModels();
    virtual void ShowModels(bool show);
    // Bit i: entry i lost the last reference to its package, which is freed
    // right after.
    virtual void ReleaseModels(uint32_t releasedEntries);
    // The gimmick control, added as a child that posts the code once loaded;
    // null: the field has none and goes on to its parameters.
    virtual vor::Task* MakeGimmicks(vor::TaskEventCode doneCode);
    virtual void ShowGimmicks(bool show);
    // Into the shown field state: the twelve gimmick pairs.
    virtual void SaveGimmickStates(FieldState& state);

    // Gives every package reference back, freeing packages whose count
    // reaches 0 (after ReleaseModels). A derived destructor calls it first so
    // that its own release runs; a second call finds nothing.
    void ReleasePackages();

private:
    friend class TFieldManager;

    int32_t StepPackage();
    int32_t StepNextRow();
    void StepModels();
    void ForgetLoadingEntry();
    // The entry's package leaves the field and the cache forgets it.
    void ForgetEntry(int32_t entry, const char* format);
    CGameWorld* GetCameraWorld() const;
    void SetCameraNearClip(float distance);

    CGameWorld* m_world;
    int32_t m_step = STEP_PACKAGE;
    int32_t m_kindIndex = FIELD_PACKAGE_OTHER;
    int32_t m_rowIndex = 0;
    vor::TaskEventCode m_doneCode;
    int32_t m_paramSize = 0;
    FieldPackage m_packages[PACKAGE_COUNT];
    char m_name[256] = {};
    FieldParam m_param;
    vor::Task* m_gimmicks = nullptr;

    // The base name each entry holds a cache reference under.
    char m_baseNames[PACKAGE_COUNT][128] = {};
    int32_t m_loadingEntry = -1;
    int32_t m_motionEntry = -1;
    Zodiv::PCluster* m_touch = nullptr;
    std::vector<float> m_points;
    bool m_hasPoints = false;
};
