#pragma once
// The stage placement task: sets up and runs one stage area. A script's
// Event command makes it in a field slot; it loads the placement's packages
// and its enemy and event data step by step, makes the enemy and event
// placements and the stage's gimmick controls, and then, each frame while it
// runs, plays demos and talk windows, grants skills, points the guide arrow
// and watches the exits, until a script confirms its end and it reports a
// stage change or a chapter clear to its parent.
//
// A placement that cannot be loaded (no "Q5CastEdit" row, a continued
// placement not named "continue", no package cache, a package that fails
// to load) is refused: it says why, reports its done code so that nobody
// waits for it, and stays idle.
#include <cstdint>
#include <vector>

#include "FieldLinks.h"
#include "PlacementData.h"
#include "PlacementState.h"

class TAppearIcon;
class TBarrierCtrl;
class TBreakObjCtrl;
class TEnemyCtrl;
class TEnemyPlaceCtrl;
class TEventPlaceCtrl;
class TMegamiCtrl;
class TPosResetCtrl;
class TTrapCtrl;
class TUIArrow;

class TPlacementCtrl : public FieldPlacementTask {
public:
    enum : int32_t { MODE_NORMAL = 0, MODE_CONTINUE = 1, MODE_ONLY_BREAK_OBJ = 2 };
    // Place status: created, running, stopped (a demo, a script, the end),
    // exit chosen and waiting for the script.
    enum : int32_t { PLACE_CREATED = 0, PLACE_RUNNING = 1, PLACE_STOPPED = 2, PLACE_EXIT = 3 };
    enum : int32_t { NAME_SIZE = 256, TAG_SIZE = 64, FENCE_PACKAGES = 3, LAST_INIT_STEP = 18 };
    // Event codes: a demo or talk window's script ended, a save ended, a
    // loading child is through.
    enum : vor::TaskEventCode { EVENT_SCRIPT_END = 0, EVENT_SAVE_END = 1, EVENT_CHILD_DONE = 2 };
    // Trigger kinds of the script's Event command.
    enum : int32_t {
        TRIGGER_START_GROUPS = 0,
        TRIGGER_PLACE_PARTY = 1,
        TRIGGER_STOP = 2,
        TRIGGER_DEMO_END = 3,
        TRIGGER_START = 4,
        TRIGGER_SAVE = 5,
        TRIGGER_RESUME = 6,
        TRIGGER_TALK_WINDOW_END = 7,
        TRIGGER_PUBLISH = 8,
        TRIGGER_SAVE_NOT_RESUMABLE = 9,
        TRIGGER_PLACE_START_SAVE = 145,
    };

    // The world is not used. Mode text "continue" gives mode 1,
    // "only_break_obj" mode 2, anything else (or none) mode 0.
    TPlacementCtrl(void* world, const char* name, const char* modeText, vor::TaskEventCode doneCode);
    ~TPlacementCtrl() override;

    // The loading steps; the done code goes up when they are through.
    int32_t Init() override;
    // While the state runs and the game is not paused: guide arrow,
    // requests, exits, then the end check.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    void Trigger(int32_t kind, int32_t parameter) override;
    // The field is shown or hidden: so are the breakables and statues.
    void ShowStageObjects(bool shown) override { SetFieldDisplay(shown); }
    // The catalogue name of the enemy known under the other name; null
    // without one (or without an enemy control).
    const char* FindEnemyByOtherName(const char* name) override;
    void SummonEnemies() override;

    void SetPlaceStatus(int32_t status);
    void SetFieldDisplay(bool shown);
    // Parameter 1 of the first event record of the type whose box holds the
    // point; -1 without an event placement or a match.
    int32_t FindZoneParam(int32_t type, const float point[3]) const;

    // Run-time events (steps 1 to 3 of the update, triggers, start and resume).
    void UpdateGuideArrow();
    void ProcessRequests();
    void CheckExit();
    void StartDemo(int32_t demo);
    void DemoEnd(int32_t demo);
    void StartTalkWindow(const EventRequest& request);
    void TalkWindoEnd(int32_t window);
    void GetVampSkill(const EventRequest& request);
    void SetGuidePoint(const EventRequest& request);
    void StartEndInfo();
    void SetStartPosition();
    void SetStartPoints();
    void Resume();

    const char* GetName() const { return m_name; }
    int32_t GetNumber() const { return m_number; }
    const char* GetChapterTag() const { return m_chapterTag; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetInitStep() const { return m_initStep; }
    int32_t GetPlaceStatus() const { return m_placeStatus; }
    int32_t GetNextPlacement() const { return m_nextPlacement; }
    int32_t GetWarpIndex() const { return m_warpIndex; }
    int32_t GetPendingKind() const { return m_pendingKind; }
    int32_t GetPendingParameter() const { return m_pendingParameter; }
    const float* GetGuidePoint() const { return m_guide; }
    bool IsRefused() const { return m_refused != 0; }
    PlacementState& GetPlacementState() { return m_state; }
    const CPlacementData& GetData() const { return m_data; }
    TEnemyPlaceCtrl* GetEnemyPlace() const { return m_enemyPlace; }
    TEventPlaceCtrl* GetEventPlace() const { return m_eventPlace; }
    TUIArrow* GetGuideArrow() const { return m_state.m_guideArrow; }
    TAppearIcon* GetAppearIcon() const { return m_appearIcon; }
    TBreakObjCtrl* GetBreakObjCtrl() const { return m_breakObj; }

private:
    int32_t InitStep();
    int32_t Refuse(const char* reason);
    int32_t PostDone(int32_t result);
    int32_t LoadPlacementPackage();
    void CopyPlacementData();
    int32_t LoadFencePackage();
    void RegisterFenceAssets();
    void Save(bool notResumable);
    void PublishEnemies();
    bool IsFenceEnding() const;
    vor::TaskEventCode GetEndCode() const;
    void ShowGuideArrow(bool shown);
    // The first request of one of the two types with that parameter 1 goes
    // and its event is done; a copy of it into out (zeros when none).
    bool TakeRequest(int32_t typeA, int32_t typeB, int32_t param1, EventRequest* out);
    void MarkEventDone(int32_t eventIndex);

    char m_name[NAME_SIZE] = {};
    int32_t m_number = 0;
    char m_chapterTag[TAG_SIZE] = {};
    int32_t m_mode = MODE_NORMAL;
    int32_t m_initStep = 0;
    int32_t m_packageCounter = 0;
    vor::TaskEventCode m_doneCode;
    int32_t m_placeStatus = PLACE_CREATED;
    int32_t m_prevPlaceStatus = PLACE_CREATED;
    int32_t m_warpIndex = -1;
    int32_t m_lastPackageSlot = -1;
    int32_t m_nextPlacement = 0;
    float m_guide[4] = {};
    int32_t m_fenceSlots[FENCE_PACKAGES] = {-1, -1, -1};
    uint8_t m_fenceLoaded[FENCE_PACKAGES] = {};
    // The skill zone whose skill was granted while its tip waits for the
    // display.
    static constexpr int32_t NO_ZONE = -2;
    int32_t m_grantedTipZone = NO_ZONE;
    int32_t m_pendingKind = -1;
    int32_t m_pendingParameter = 0;
    PlacementState m_state;
    CPlacementData m_data;
    uint8_t m_endInfoDone = 0;
    uint8_t m_refused = 0;
    TEnemyPlaceCtrl* m_enemyPlace = nullptr;
    TEventPlaceCtrl* m_eventPlace = nullptr;
    TTrapCtrl* m_trap = nullptr;
    TBreakObjCtrl* m_breakObj = nullptr;
    TMegamiCtrl* m_megami = nullptr;
    TAppearIcon* m_appearIcon = nullptr;
    TPosResetCtrl* m_posReset = nullptr;
    TEnemyCtrl* m_publishedEnemies = nullptr;
    const std::vector<TBarrierCtrl*>* m_publishedFences = nullptr;
};
