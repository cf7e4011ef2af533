#pragma once
// The breakable objects of a placement: one package per breakable kind its
// event records use, one object per record, each break reported into the
// placement state so that a resumed placement leaves it broken. The kinds'
// packages are not loaded yet: the control lists the kinds, makes no object
// and reports its loading done at once; break reports it does keep.
#include <cstdint>

#include "ZodivTask.h"

class CPlacementData;
class PlacementState;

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
    };

    // The first free slot takes each breakable kind the records use.
    TBreakObjCtrl(const CPlacementData* data, PlacementState* state, vor::TaskEventCode doneCode);

    // Loading: reports the done code to the parent and runs.
    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }
    // A break report keeps the object's id in the state's broken list; a
    // loaded package returns to the loading step.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Shows or hides every object with its pieces.
    void SetVisible(bool on);

    const BreakAssetSlot& GetSlot(int32_t i) const { return m_slots[i]; }

private:
    vor::TaskEventCode m_doneCode;
    BreakAssetSlot m_slots[ASSET_SLOTS];
    PlacementState* m_state;
};
