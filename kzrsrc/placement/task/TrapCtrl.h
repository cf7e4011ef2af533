#pragma once
// The traps of a placement (event types 1100 to 1102): one package per trap
// type ("TRAP" row "trap_<type>"), one actor per trap record, switched on by
// the record's start condition and off, for good, by its stop condition.
// While a trap is on, each cycle of its looping attack hits anew.
#include <cstdint>

#include "ZodivTask.h"

class CPlacementData;
class PlacementState;
class TEventPlaceCtrl;
struct EventPlaceRecord;

class TTrapCtrl : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t ASSET_SLOTS = 5;
    static constexpr int32_t MAX_TRAPS = 50;
    static constexpr vor::TaskEventCode LOADED_EVENT = 1;
    static constexpr vor::TaskEventCode LOAD_FAILED = 2;
    enum : int32_t { FREE = 0, ARMED = 1, ON = 2, FINISHED = 3 };

    struct TrapAssetSlot {
        int32_t m_type;  // 0 free
        char m_name[32];
        int32_t m_packageSlot;  // -1: this control did not load the package
    };
    struct TrapActorEntry {
        int32_t m_state;
        char m_actorName[36];
        const EventPlaceRecord* m_record;
    };

    // The event placement evaluates the conditions; the state is not kept.
    TTrapCtrl(TEventPlaceCtrl* eventPlace, const CPlacementData* events, PlacementState* state,
              vor::TaskEventCode doneCode);
    // "ATN_DISAPPEAR" to every trap; the packages this control loaded lose
    // their reference.
    ~TTrapCtrl() override;

    int32_t Init() override;
    int32_t Update() override;
    // 1 (a package loaded) or 2 (it did not: refused with a message, the
    // type left without a package): back to the init steps.
    int32_t OnEvent(vor::TaskEventCode code) override;

    const TrapAssetSlot& GetAssetSlot(int32_t i) const { return m_assets[i]; }
    const TrapActorEntry& GetTrap(int32_t i) const { return m_traps[i]; }

private:
    void ForgetPackage(TrapAssetSlot& slot);
    void RegisterAssets();
    void ActorSetting();
    bool ConditionHolds(const EventPlaceRecord& record, int32_t kind, int32_t parameter) const;

    int32_t m_loadPhase = 0;
    int32_t m_slotIndex = 0;
    vor::TaskEventCode m_doneCode;
    TrapAssetSlot m_assets[ASSET_SLOTS];
    TrapActorEntry m_traps[MAX_TRAPS];
    // Cache slots of packages another user loaded, whose reference this
    // control holds (-1 none).
    int32_t m_heldSlots[ASSET_SLOTS] = {-1, -1, -1, -1, -1};
    const CPlacementData* m_events;
    TEventPlaceCtrl* m_eventPlace;
};
