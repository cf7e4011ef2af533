#pragma once
// The event placement: tests a placement's event records against the player
// every frame and turns them into requests in the placement state's request
// list, which the placement task and the enemy placement act on. It also
// keeps the placement's area zones and publishes the one the player is in.
#include <cstdint>
#include <vector>

#include "PlacementData.h"
#include "PlacementState.h"
#include "ZodivTask.h"

class TEnemyCtrl;

class TEventPlaceCtrl : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        AREA_CAPACITY = 16,
        AREA_TYPE = 1600,
    };
    // The player's height is raised by this before the area test.
    static constexpr float AREA_LIFT = 5.0f;

    // The data and state stay the placement's. No area zone is current.
    TEventPlaceCtrl(const CPlacementData* data, PlacementState* state);
    // The current area zone is cleared.
    ~TEventPlaceCtrl() override;
    TEventPlaceCtrl(const TEventPlaceCtrl&) = delete;
    TEventPlaceCtrl& operator=(const TEventPlaceCtrl&) = delete;

    // Waits until Reset or Resume.
    int32_t Init() override { return vor::TASK_WAITING; }
    // With the player actor's position: the area zone, then (while the
    // placement runs) the requests. Nothing without a player actor.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return GetState(); }

    // A new placement: one idle state per record, the point records
    // requested, then the update runs.
    void Reset();
    // A continued placement: the point records not taken or done are
    // requested, then the update runs.
    void Resume();
    void RequestPointEvents();
    // At the placement's start: the area zones collected again and the
    // records of condition kind 2 requested.
    void TakeStartRequests();
    // Parameter 1 of the first record of the type whose box holds the point;
    // -1 when none.
    int32_t FindZoneParam(int32_t type, const float point[3]) const;
    // For conditions 7 and 8 (no enemy alive); set by the placement once the
    // enemy placement has made it.
    void SetEnemyCtrl(TEnemyCtrl* ctrl) { m_enemyCtrl = ctrl; }
    TEnemyCtrl* GetEnemyCtrl() const { return m_enemyCtrl; }

    // The frame's two steps at a player position (Update passes the player
    // actor's).
    void UpdateArea(const float player[3]);
    void UpdateRequests(const float player[3]);

    // Whether the zone condition of the record of the event index holds at
    // the point: box and cylinder records only; every other record fails.
    bool TestZone(int32_t index, const float point[3]) const;
    // A condition of the placement data's kinds for another reader of the
    // records (the traps): kind and parameter given, the player inside or
    // not; kinds 7 and 8 ask the enemy control.
    bool CheckCondition(const EventPlaceRecord& record, bool inside, int32_t kind, int32_t parameter) const;
    void Request(int32_t index);
    void Withdraw(int32_t index);

    int32_t GetAreaCount() const { return m_areaCount; }
    const EventPlaceRecord& GetArea(int32_t i) const { return m_areas[i]; }

    // The area zone the player is in, null for none.
    static const EventPlaceRecord* GetCurrentArea();

private:
    int32_t EventState(int32_t index) const;
    // What the zone test needs of a record, made once the records are loaded.
    struct ZoneEntry {
        ZoneBox m_box;
        float m_reach2;  // squared reach of the corners from the centre; < 0: unknown
        uint8_t m_shape;
    };
    void PrepareBoxes();
    bool TestPrepared(const EventPlaceRecord& record, const ZoneEntry& zone, const float point[3]) const;

    std::vector<ZoneEntry> m_zones;  // per event index
    ZoneBox m_areaBoxes[AREA_CAPACITY];

    const CPlacementData* m_data;
    PlacementState* m_state;
    TEnemyCtrl* m_enemyCtrl = nullptr;
    int32_t m_areaCount = 0;
    EventPlaceRecord m_areas[AREA_CAPACITY];
};

// True without a current area zone; else whether the point, raised by 5,
// lies in its box. The scene walk submits only objects in the current area.
bool IsInCurrentArea(const float point[3]);

