#pragma once
// The goddess statues of a placement: one package ("Object" row "megami")
// registered as the asset "MEGAMI", one statue actor per statue record
// (type 1400). The control last shown is the one the pause logic asks
// whether the player stands at a statue.
#include <cstdint>

#include "ZodivTask.h"

class CPlacementData;
class PlacementState;
struct EventPlaceRecord;
class TActor;

class TMegamiCtrl : public vor::zodiv::ZodivTask {
public:
    static constexpr int16_t RECORD_TYPE = 1400;
    static constexpr float REACH = 200.0f;
    static constexpr vor::TaskEventCode LOADED_EVENT = 0x8000;
    static constexpr vor::TaskEventCode LOAD_FAILED = 0x8001;

    // The state is not kept.
    TMegamiCtrl(const CPlacementData* events, PlacementState* state, vor::TaskEventCode doneCode);
    ~TMegamiCtrl() override;

    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }
    // 0x8000 (the package loaded) or 0x8001 (it did not: refused with a
    // message, the statues left out): back to the init step.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The first statue, in child order, less than 200 from the player: its
    // record id and true.
    bool FindStatueInReach(int32_t* id) const;
    // "ATN_SHOW"/"ATN_HIDE" to every statue; showing makes this the current
    // control, hiding forgets it.
    void SetStatuesVisible(bool on);
    static TMegamiCtrl* GetCurrentMegamiCtrl();

private:
    uint8_t m_loadPhase = 0;
    uint8_t m_added = 0;  // this control holds a reference on the package
    vor::TaskEventCode m_doneCode;
    int32_t m_packageSlot = -1;
    const CPlacementData* m_events;
};

class TMegami : public vor::zodiv::ZodivTask {
public:
    explicit TMegami(const EventPlaceRecord* record);
    // The task id the statues carry under their control: the name hash of
    // "TMegami".
    static int32_t TaskId();
    // "ATN_DISAPPEAR" to the statue.
    ~TMegami() override;
    // The statue actor "MEGAMI_%03d" from the asset, placed by the record.
    int32_t Init() override;
    int32_t Update() override { return vor::TASK_RUNNING; }

    TActor* FindActor() const;
    const EventPlaceRecord* GetRecord() const { return m_record; }

private:
    const EventPlaceRecord* m_record;
    int32_t m_state = 1;
    char m_actorName[16];
};
