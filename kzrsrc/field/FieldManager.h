#pragma once
// The field manager: keeps up to three fields of a stage or menu scene, each
// with the placement running on it and its light controller, under the id a
// script chose. It shows and hides them, passes the stage's end codes up to
// its parent and every other code to the script host that added the last
// field, light or placement. One live manager at a time is reachable
// through GetInstance.
#include <cstdint>

#include "FieldState.h"
#include "ZodivTask.h"

class TField;
class FieldPlacementTask;
class FieldLightTask;

// What the script host that adds fields hears back.
class FieldManagerCallback {
public:
    virtual ~FieldManagerCallback() = default;
    // A code of a field, light or placement the host added (their done codes).
    virtual void OnFieldEvent(vor::TaskEventCode code) = 0;
};

class TFieldManager : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t SLOT_COUNT = 3;
    struct FieldSlot {
        TField* m_field = nullptr;  // the slot is used while this is set
        FieldPlacementTask* m_placement = nullptr;
        FieldLightTask* m_light = nullptr;
        int32_t m_id = 0;
        uint8_t m_showDeferred = 0;
    };

    TFieldManager();
    ~TFieldManager() override;
    static TFieldManager* GetInstance();

    // Only waits: the fields run as children.
    int32_t Init() override;
    // Stage changes and chapter clears go up; field events go to the host.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The first free slot takes the field (as a child), its id and its
    // deferred-show flag; 0, or -1 when all three are used (the caller then
    // keeps the field).
    int32_t AddField(TField* field, int32_t id, bool showDeferred, FieldManagerCallback* callback);
    // The slot of the id takes the light controller (a previous one ends);
    // 0, or -1 without such a slot (the caller keeps the light).
    int32_t SetLight(FieldLightTask* light, int32_t id, FieldManagerCallback* callback);
    // The same for the placement of the slot.
    int32_t SetPlacement(FieldPlacementTask* placement, int32_t id, FieldManagerCallback* callback);
    void ForgetCallback(FieldManagerCallback* callback);

    // Models, parameters, gimmicks and the placement's objects follow the
    // flag; a shown field's near clip is then 1, its placement is triggered,
    // its light becomes the active one and the shown field state names it.
    void ShowField(int32_t id, bool show);
    void ShowAll(bool show);
    // Shows the slots added with a deferred show, once.
    void ShowDeferred();

    // The slot's field, placement and light end; 0, or -1 without the slot.
    int32_t RemoveField(int32_t id);
    void RemoveAll();

    TField* GetField(int32_t id) const;
    FieldPlacementTask* GetPlacement(int32_t id) const;
    FieldLightTask* GetLight(int32_t id) const;
    // The placement of the first used slot (null when that slot has none).
    FieldPlacementTask* GetCurrentPlacement() const;
    // The first hit among the used slots' placements: the enemy's catalogue name.
    const char* FindEnemyByOtherName(const char* name) const;
    // The live manager's first used field, or null.
    static TField* GetCurrentField();
    const FieldSlot& GetSlot(int32_t index) const { return m_slots[index]; }

    // The field state of the current save type, but only while a live
    // manager's first used slot runs a placement; else null.
    static FieldState* GetShownFieldState();
    // Into the current record: the gimmick states of the shown field (the
    // slot of the record's id), while a placement runs and a record applies.
    static void RefreshGimmickStates();
    // The next show of a field takes its gimmicks' states from the shown
    // field state (a "continue"); the gimmick control clears the request.
    static void RequestGimmickRestore();
    static bool IsGimmickRestoreRequested();
    static void ClearGimmickRestore();

    // The wind vector of the current field parameters (the script's "wind"),
    // and the current parameters back from their saved copy ("wind" "reset").
    static void SetWind(float x, float y, float z);
    static void RestoreFieldParam();

private:
    FieldSlot* FindSlot(int32_t id);
    const FieldSlot* FindSlot(int32_t id) const;
    const FieldSlot* FirstUsedSlot() const;
    void ShowSlot(FieldSlot& slot, bool show);
    static void EndSlot(FieldSlot& slot);

    FieldSlot m_slots[SLOT_COUNT];
    FieldManagerCallback* m_callback = nullptr;
};
