#pragma once
// The breakable objects of a placement: one package per breakable kind its
// event records use (through the shared package cache), one object per
// record, each break reported into the placement state so that a resumed
// placement leaves it broken. An object is an intact model that a hit breaks
// into pieces flying off under physics, optionally dropping a field item.
#include <cstdint>

#include "BreakTarget.h"
#include "ZodivTask.h"

class CPlacementData;
class PlacementState;
class TActor;
struct EventPlaceRecord;

struct BreakAssetSlot {
    int32_t m_kind;         // 1 to 45; 0 free
    int32_t m_packageSlot;  // in the package cache; -1 none
    int32_t m_pieceCount;
    int32_t m_touchCount;
    int32_t m_single;
    char m_name[64];  // "break_obj_%03d"
};

class TBreakObjCtrl : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        ASSET_SLOTS = 64,
        KIND_FIRST = 1,
        KIND_LAST = 45,
        // Code bits of a break report; the rest is the object's id.
        BREAK_REPORT_BITS = 0xF000,
        // A package of the control has loaded.
        PACKAGE_LOADED = 0x8000,
        PACKAGE_FAILED = -1,
    };

    // The first free slot takes each breakable kind the records use.
    TBreakObjCtrl(const CPlacementData* data, PlacementState* state, vor::TaskEventCode doneCode);
    // Packages no longer used by anyone leave the cache with their assets.
    ~TBreakObjCtrl() override;
    TBreakObjCtrl(const TBreakObjCtrl&) = delete;
    TBreakObjCtrl& operator=(const TBreakObjCtrl&) = delete;

    // Loading, one slot per step (two frames each, plus its package's load);
    // then the assets, the objects and the done code to the parent.
    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }
    // A break report keeps the object's id in the state's broken list; a
    // loaded package returns to the loading step, and so does one that did
    // not load (refused with a message, its kind left without a package).
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Shows or hides every object with its pieces.
    void SetVisible(bool on);
    // An object for every breakable record whose kind has a package (one not
    // refused when it was finished), except those the state lists as broken (unless all).
    void CreateObjects(bool all);
    // The kind's package was refused when it was finished: the kind is left out.
    static bool Refused(const BreakAssetSlot& slot);

    const BreakAssetSlot& GetSlot(int32_t i) const { return m_slots[i]; }

private:
    void RegisterAssets(BreakAssetSlot& slot);

    int32_t m_loadPhase = 0;
    int32_t m_loadCursor = 0;
    vor::TaskEventCode m_doneCode;
    BreakAssetSlot m_slots[ASSET_SLOTS];
    // The cache knows a package by its file's base name.
    char m_baseNames[ASSET_SLOTS][64] = {};
    const CPlacementData* m_data;
    PlacementState* m_state;
};

// One breakable object under its control (task id TASK_ID): 1 show, 2
// intact, 3 broken (the intact model goes the next frame), 4 three frames of
// impulses on the pieces, 5 pieces lying (gone after 4 s unless the kind has
// one piece).
class TBreakObj : public vor::zodiv::ZodivTask, public CBreakTarget {
public:
    enum : int32_t { TASK_ID = 3421236 };
    enum : int32_t { STATE_SHOW = 1, STATE_INTACT = 2, STATE_BROKEN = 3, STATE_PUSHED = 4, STATE_LYING = 5 };

    TBreakObj(const EventPlaceRecord* record, BreakAssetSlot* slot, PlacementState* state);
    // The intact actor and every piece actor disappear.
    ~TBreakObj() override;
    TBreakObj(const TBreakObj&) = delete;
    TBreakObj& operator=(const TBreakObj&) = delete;

    // The intact actor as a field entity, placed by the record, linked to
    // this object so that a hit breaks it.
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return vor::TASK_RUNNING; }

    // Only while intact: the intact model plays "break", the reward drops,
    // the pieces appear and the break is reported to the control.
    void Break(const float hitPosition[3], const float hitDirection[3]) override;
    void SetVisible(bool on);

    int32_t GetBreakState() const { return m_breakState; }
    int32_t GetObjectId() const { return m_id; }
    // "<slot>_obj_<id>" and "<slot>_break_<i>_<id>".
    void IntactName(char* out, size_t size) const;
    void PieceName(char* out, size_t size, int32_t i) const;

private:
    TActor* FindIntact() const;
    TActor* FindPiece(int32_t i) const;
    void GiveReward(const float position[3]);
    void PushPieces();

    int32_t m_breakState = STATE_SHOW;
    int32_t m_id;
    float m_hitPosition[3] = {};
    float m_hitDirection[3] = {};
    float m_elapsed = 0.0f;
    int32_t m_frameCount = 0;
    BreakAssetSlot* m_slot;
    const EventPlaceRecord* m_record;
    PlacementState* m_state;
};
