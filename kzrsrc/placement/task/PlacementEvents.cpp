// The placement's run-time events: demos and talk windows through their
// scripts, skill zones, the guide point and arrow, exits, the chapter's
// earlier results taken over at the start, and where the party stands when
// the placement starts, warps or resumes.
#include <algorithm>
#include <cstring>

#include "BarrierResult.h"
#include "ChapterCtrl.h"
#include "EnemyPlaceCtrl.h"
#include "EventPlaceCtrl.h"
#include "GameControl.h"
#include "HudDisplay.h"
#include "ItemCtrl.h"
#include "ItemData.h"
#include "MissionTarget.h"
#include "Pad.h"
#include "PlacementCtrl.h"
#include "ScoreBlockLoad.h"
#include "ScoreManager.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TBarrierCtrl.h"
#include "TEnemyCtrl.h"
#include "TPlacementSave.h"
#include "TextBank.h"
#include "UIArrow.h"

namespace {

// Zone types come in box and cylinder pairs. The handlers hand both numbers of a pair to IsType,
// so the shape of a zone makes no difference once its request is on the list.
enum : int32_t {
    EVENT_PLAYER_START = 700,
    EVENT_SKILL_BOX = 904,
    EVENT_SKILL_CYLINDER = 905,
    EVENT_DEMO_BOX = 906,
    EVENT_DEMO_CYLINDER = 907,
    EVENT_EXIT_CYLINDER = 1000,
    EVENT_EXIT_BOX = 1001,
    EVENT_WARP_A = 1002,
    EVENT_WARP_B = 1003,
    EVENT_ENEMY_BOX = 1300,
    EVENT_ENEMY_CYLINDER = 1301,
    EVENT_GUIDE_BOX = 1500,
    EVENT_GUIDE_CYLINDER = 1501,
    EVENT_QTK_POINT = 1800,
    EVENT_TALK_BOX = 1900,
    EVENT_TALK_CYLINDER = 1901,
    QTK_POINTS = 3,
    // The skill number that grants nothing.
    SKILL_NONE = 99,
    // The pad button that confirms an exit.
    EXIT_BUTTON = 2,
};

constexpr const char* kDemoFolder = "make_data/AvsScript/Q5/demo";
constexpr const char* kTalkWindowFolder = "make_data/AvsScript/Q5/talkwindow";

bool IsType(const EventRequest& request, int32_t a, int32_t b) { return request.m_type == a || request.m_type == b; }

// Demos after which a party of more than one starts with empty cross gauges.
bool ResetsCrossGauges(int32_t demo) {
    // These are single numbers, not ranges: demo 5 gives true, demo 6 false. StartDemo also asks
    // HasOtherMember, so a lone player keeps the gauges whatever the demo.
    for (int32_t n : {1, 5, 11, 14, 17, 20, 25, 28, 33, 37, 47, 48})
        if (n == demo) return true;
    return false;
}

// A negative character id marks an empty slot. The player's own slot is passed over, so a party of
// one gives false.
bool HasOtherMember() {
    const int32_t player = CGameControl::GetPlayerSlot();
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot)
        if (slot != player && CGameControl::GetPartyCharaId(slot) >= 0) return true;
    return false;
}

// Each party actor once.
template <class F>
void ForEachPartyActor(F f) {
    TActor* actors[] = {CGameControl::GetPlayerActor(), CGameControl::GetNextPlayerActor(),
                        CGameControl::GetPrevPlayerActor(), CGameControl::GetOppositePlayerActor()};
    for (int32_t i = 0; i < 4; ++i) {
        if (actors[i] == nullptr) continue;
        // Two getters may name the same actor, so each entry is compared with those before it. If
        // they give A, B, B and null, f runs for A and B once: entry 2 repeats entry 1 and entry 3
        // is skipped.
        bool seen = false;
        for (int32_t j = 0; j < i; ++j) seen = seen || actors[j] == actors[i];
        if (!seen) f(actors[i]);
    }
}

// The stored request is not compared: two entries of one kind and number count as the same even
// when they came from different records.
bool SameDone(const DoneInfo& a, const DoneInfo& b) { return a.m_kind == b.m_kind && a.m_param == b.m_param; }

// Sets the current and the start position to the same point and turns the actor by yaw alone. The
// transform is applied last, after both position and rotation are in place.
void PlaceActor(TActor* actor, const float position[3], float yaw) {
    const float at[4] = {position[0], position[1], position[2], 0.0f};
    actor->SetPosition(at[0], at[1], at[2]);
    actor->SetStartPosition(at);
    actor->SetRotation(0.0f, yaw, 0.0f);
    actor->ApplyTransform();
}

}  // namespace

// An index outside the state list is ignored, so callers can pass a request's index on without
// testing it.
void TPlacementCtrl::MarkEventDone(int32_t eventIndex) {
    if (eventIndex >= 0 && eventIndex < static_cast<int32_t>(m_state.m_eventStates.size()))
        m_state.m_eventStates[static_cast<size_t>(eventIndex)] = PlacementState::EVENT_DONE;
}

// Takes the first request of either type whose param1 matches, marks its record done and hands
// back a copy. One call takes one request: a second zone with the same number stays on the list.
bool TPlacementCtrl::TakeRequest(int32_t typeA, int32_t typeB, int32_t param1, EventRequest* out) {
    std::memset(out, 0, sizeof *out);
    for (size_t i = 0; i < m_state.m_requests.size(); ++i) {
        const EventRequest& request = m_state.m_requests[i];
        if (!IsType(request, typeA, typeB) || request.m_param1 != param1) continue;
        *out = request;
        // The copy into out has to come first, because request refers into the list that is
        // shortened here and the index is still needed for MarkEventDone.
        m_state.RemoveRequest(static_cast<int32_t>(i));
        MarkEventDone(out->m_eventIndex);
        return true;
    }
    // Index 0 is a real record, so a zeroed request needs -1 to show that nothing was found.
    // Several callers ignore the result and pass this request on to AddDone.
    out->m_eventIndex = -1;
    return false;
}

// Hiding leaves m_guideSet as it is, which is how DemoEnd can bring back the arrow that StartDemo
// hid.
void TPlacementCtrl::ShowGuideArrow(bool shown) {
    // The arrow follows a guide point only while one is set.
    if (m_state.m_guideSet == 1 && m_state.m_guideArrow != nullptr) m_state.m_guideArrow->SetVisible(shown);
}

void TPlacementCtrl::UpdateGuideArrow() {
    const TActor* player = CGameControl::GetPlayerActor();
    TUIArrow* arrow = m_state.m_guideArrow;
    if (player == nullptr || arrow == nullptr) return;
    const float* p = player->GetPosition();
    // The vector runs from the player to the guide point and keeps its length. m_guide[3] is 1
    // once a point is set, so the fourth value is 0: guide (10, 0, 5) and player (4, 0, 5) give
    // (6, 0, 0, 0).
    arrow->SetDirection(m_guide[0] - p[0], m_guide[1] - p[1], m_guide[2] - p[2], m_guide[3] - 1.0f);
}

// A demo requested through the chapter control goes first and shuts out the zone demos of this
// pass. Otherwise demos and talk windows are tried in list order; the first one that starts sets
// m_pendingKind, and the handlers after it return at once, leaving their requests queued.
void TPlacementCtrl::ProcessRequests() {
    bool gimmickDemo = false;
    if (TChapterCtrl* chapter = TChapterCtrl::GetInstance()) {
        const int32_t demo = chapter->GetRequestedDemo();
        if (demo >= 0) {
            StartDemo(demo);
            // The gimmick's request is used up even when the demo could not play.
            chapter->OnDemoStarted(demo);
            gimmickDemo = true;
        }
    }
    // Handling a request can take requests off the list: walk a copy.
    const std::vector<EventRequest> requests = m_state.m_requests;
    // Both point into the copy, so they stay valid while the handlers shorten the real list. If
    // several zones of a kind are queued, the last one is handled and the others stay on the list.
    const EventRequest* skill = nullptr;
    const EventRequest* guide = nullptr;
    for (const EventRequest& request : requests) {
        if (IsType(request, EVENT_DEMO_BOX, EVENT_DEMO_CYLINDER)) {
            if (!gimmickDemo) StartDemo(request.m_param1);
        } else if (IsType(request, EVENT_TALK_BOX, EVENT_TALK_CYLINDER)) {
            StartTalkWindow(request);
        } else if (IsType(request, EVENT_SKILL_BOX, EVENT_SKILL_CYLINDER)) {
            skill = &request;
        } else if (IsType(request, EVENT_GUIDE_BOX, EVENT_GUIDE_CYLINDER)) {
            guide = &request;
        }
    }
    // Skill and guide zones wait for a later pass whenever the chapter asked for a demo, even if
    // StartDemo turned it down.
    if (gimmickDemo) return;
    if (skill != nullptr) GetVampSkill(*skill);
    if (guide != nullptr) SetGuidePoint(*guide);
}

// Does nothing while a fence is ending or something is pending. Once m_pendingKind is set, no
// other demo, talk window, skill zone or guide zone gets through its handler. What is held here
// (pause, sounds, items, guide arrow, place status) is given back in DemoEnd, so the two must be
// kept in step.
void TPlacementCtrl::StartDemo(int32_t demo) {
    if (IsFenceEnding() || m_pendingKind != -1) return;
    if (m_state.IsDone(DONE_DEMO, demo)) {
        // A demo plays once: its zone is used up without it.
        EventRequest request;
        TakeRequest(EVENT_DEMO_BOX, EVENT_DEMO_CYLINDER, demo, &request);
        return;
    }
    ShowGuideArrow(false);
    // The run below is given only a folder and a script name, so the demo's number has to be in
    // the variable before the run is added.
    VariableHandle("$demo").Set(demo);
    m_pendingKind = TRIGGER_DEMO_END;
    m_pendingParameter = demo;
    SetPlaceStatus(PLACE_STOPPED);
    if (ResetsCrossGauges(demo) && HasOtherMember()) CGameControl::ResetCrossGauges();
    AddChild(new TAvsRun(kDemoFolder, "demo", nullptr));
    CGameControl::SetEnablePause(false);
    ShowHudTips(nullptr);
    StopEnvironSounds();
    CGameControl::SetTimeScale(1.0f);
    HoldItems();
    VariableHandle("$is_demo").Set(1);
}

// Records the demo as played and gives back what StartDemo held.
void TPlacementCtrl::DemoEnd(int32_t demo) {
    EventRequest request;
    TakeRequest(EVENT_DEMO_BOX, EVENT_DEMO_CYLINDER, demo, &request);
    // A demo asked for by the chapter control may have no zone on the list. It is still recorded,
    // with the zeroed request that TakeRequest leaves, so IsDone stops a second showing.
    m_state.AddDone(DONE_DEMO, demo, request);
    VariableHandle("$hud").Set(1);
    CGameControl::SetEnablePause(true);
    DisappearCurrentDefeated();
    ShowCurrentActive();
    ShowGuideArrow(true);
    PlayEnvironSounds(1.0f);
    // Saved after AddDone, so that the saved state already counts this demo as played.
    Save(false);
    if (m_placeStatus != PLACE_RUNNING) SetPlaceStatus(PLACE_RUNNING);
    ReleaseItems();
    VariableHandle("$is_demo").Set(0);
}

// Unlike a demo, a talk window leaves the place status, pause, sounds and items alone; it only
// occupies m_pendingKind.
void TPlacementCtrl::StartTalkWindow(const EventRequest& request) {
    if (IsFenceEnding() || m_pendingKind != -1) return;
    const int32_t window = request.m_param1;
    const bool leaderAllowed = !IsExcludedByFilter(request.m_param6, VariableHandle("$player1").Get());
    // Parameter 5 set to 1 limits the window to difficulty 3 and up: difficulty 2 skips it, 3
    // shows it. Other values set no limit.
    const bool difficultyAllowed = request.m_param5 != 1 || m_state.m_difficulty > 2;
    if (!leaderAllowed || !difficultyAllowed) {
        // Skipped, yet counted as shown.
        TalkWindoEnd(window);
        return;
    }
    VariableHandle("$talkwindow").Set(window);
    m_pendingKind = TRIGGER_TALK_WINDOW_END;
    m_pendingParameter = window;
    AddChild(new TAvsRun(kTalkWindowFolder, "talkwindow", nullptr));
}

// Only the window's number is known here, so the request is looked up again by param1. If two
// queued zones share the number, the first goes and the other stays.
void TPlacementCtrl::TalkWindoEnd(int32_t window) {
    EventRequest request;
    TakeRequest(EVENT_TALK_BOX, EVENT_TALK_CYLINDER, window, &request);
    m_state.AddDone(DONE_TALK_WINDOW, window, request);
}

// Grants the zone's skill and shows its tip, then uses the zone up. A refused zone is used up as
// well, without a tip; only a tip that cannot be shown yet keeps the zone on the list.
void TPlacementCtrl::GetVampSkill(const EventRequest& zone) {
    if (IsFenceEnding() || m_pendingKind != -1) return;
    const int32_t difficulty = m_state.m_difficulty;
    const int32_t leader = VariableHandle("$player1").Get();
    // Parameter 5 chooses the difficulties: 1 needs 3 or more, 2 needs 2 or less, other values
    // accept all. At difficulty 2 a zone with 1 is refused and one with 2 is allowed.
    bool allowed = !IsExcludedByFilter(zone.m_param6, leader) && !(zone.m_param5 == 1 && difficulty < 3) &&
                   !(zone.m_param5 == 2 && difficulty > 2);
    const int32_t skill = zone.m_param4;
    // A zone with no skill to grant skips this block with allowed still true, so it shows its tip
    // alone, even to a leader above 3.
    if (allowed && skill > 0 && skill != SKILL_NONE) {
        if (leader > 3) {
            allowed = false;
        } else if (m_grantedTipZone == zone.m_eventIndex) {
            // Granted on an earlier try whose tip could not be shown.
        } else if (!GrantVampSkill(skill)) {
            allowed = false;  // owned already
        } else if (GrantVampSkillToPlayer(skill)) {
            CGameControl::RefreshParty();
        }
    }
    // A tip the display cannot show now is tried again next frame; the skill
    // it came with stays granted by this zone, so that the tip still shows.
    if (allowed && !ShowHudTips(GetBankText(1, zone.m_param1 - 1))) {
        // On the next call this index skips GrantVampSkill, which would otherwise report the skill
        // as owned already and cost the player the tip.
        m_grantedTipZone = zone.m_eventIndex;
        return;
    }
    // Reached when the tip was shown or the zone was refused. Clearing the mark keeps it from
    // standing for a zone that is finished.
    m_grantedTipZone = NO_ZONE;
    const int32_t param1 = zone.m_param1;
    EventRequest request;
    TakeRequest(EVENT_SKILL_BOX, EVENT_SKILL_CYLINDER, param1, &request);
    m_state.AddDone(DONE_SKILL_ZONE, param1, request);
}

// The position of the zone's own record becomes the guide point. It is kept twice: m_guide serves
// UpdateGuideArrow, and the copy in the state is what Resume reads back. If the record is missing,
// the earlier point stays but the zone is still used up.
void TPlacementCtrl::SetGuidePoint(const EventRequest& zone) {
    if (IsFenceEnding() || m_pendingKind != -1) return;
    if (const EventPlaceRecord* record = m_data.GetEvent(zone.m_eventIndex)) {
        m_guide[0] = record->m_position[0];
        m_guide[1] = record->m_position[1];
        m_guide[2] = record->m_position[2];
        m_guide[3] = 1.0f;
        // The state has to know the point before ShowGuideArrow runs, because that does nothing
        // unless m_guideSet is 1.
        m_state.SetGuidePoint(m_guide[0], m_guide[1], m_guide[2]);
        ShowGuideArrow(true);
    }
    const int32_t param1 = zone.m_param1;
    EventRequest request;
    TakeRequest(EVENT_GUIDE_BOX, EVENT_GUIDE_CYLINDER, param1, &request);
    m_state.AddDone(DONE_GUIDE_POINT, param1, request);
}

// Works out afresh on each call whether an exit is selected. A selected exit either leaves at once
// or shows the confirm icon; when none is selected any more, the icon, the blocked buttons and an
// exit already begun are taken back.
void TPlacementCtrl::CheckExit() {
    bool selected = false;
    int32_t next = 0, warp = 0, condition = 0;
    if (m_pendingKind == -1) {
        // There is no break, so with several exit zones queued the last one counts.
        for (const EventRequest& request : m_state.m_requests) {
            if (!IsType(request, EVENT_EXIT_CYLINDER, EVENT_EXIT_BOX)) continue;
            selected = true;
            next = request.m_param4;
            warp = request.m_param1;
            condition = request.m_conditionKind;
        }
        // A played demo that leads on (its parameter 5) wins over the zone.
        for (const DoneInfo& done : m_state.m_done) {
            // The first played demo with a nonzero parameter 5 is taken, and it replaces next and
            // warp. The condition is left as the zone loop set it, which is 0 without a zone.
            if (done.m_kind != DONE_DEMO || done.m_request[5] == 0) continue;
            selected = true;
            next = done.m_request[4];
            warp = done.m_request[5];
            break;
        }
    }
    VariableHandle placementEnd("$placement_end");
    // While a fence is ending or its result is up, a selected exit is treated like none and falls
    // through to the part that takes things back.
    if (selected && !IsFenceEnding() && CGameControl::GetBarrierResult() == nullptr) {
        if (m_placeStatus == PLACE_EXIT || placementEnd.Get() == 2) return;
        // Leaving for another chapter, or a zone with condition 4 or 9, needs no button. For
        // example, condition 1 within the same chapter shows the icon and waits for the press.
        const bool atOnce = !IsSameChapter(m_name, next) || condition == 4 || condition == 9 ||
                            vor::GetUnmappedPad(0).IsPressed(EXIT_BUTTON) != 0;
        if (atOnce) {
            CGameControl::SetEnablePause(false);
            VariableHandle("$warp_id").Set(warp);
            m_nextPlacement = next;
            SetPlaceStatus(PLACE_EXIT);
        } else if (m_appearIcon != nullptr && !m_appearIcon->IsShown()) {
            // The press confirms the exit instead of acting.
            if (TActor* player = CGameControl::GetPlayerActor()) player->DisableButtons(EXIT_BUTTON);
            m_appearIcon->Show(0);
        }
        return;
    }
    if (m_appearIcon != nullptr && m_appearIcon->IsShown()) {
        m_appearIcon->Hide();
        // The button was taken from whoever was the player then, and the player may be another
        // actor now, so the whole party gets its buttons back. All bits are set in ~0u.
        ForEachPartyActor([](TActor* actor) { actor->EnableButtons(~0u); });
    }
    // Zeroing the warp number matters because SetStartPosition acts on any value above 0.
    if (m_placeStatus == PLACE_EXIT && placementEnd.Get() != 2) {
        SetPlaceStatus(m_prevPlaceStatus);
        CGameControl::SetEnablePause(true);
        VariableHandle("$warp_id").Set(0);
        m_nextPlacement = 0;
    }
}

// Runs once, guarded by m_endInfoDone. The order counts: the chapter's results are merged into the
// done list, the records are marked from that list, and only then do the enemies start.
void TPlacementCtrl::StartEndInfo() {
    if (m_endInfoDone != 0) return;
    m_endInfoDone = 1;
    ForEachPartyActor([](TActor* actor) { actor->EnableButtons(~0u); });
    if (TChapterCtrl* chapter = TChapterCtrl::GetInstance()) {
        if (chapter->SetChapterTag(m_chapterTag)) {
            StartScoreStage();
            if (m_mode == MODE_CONTINUE) LoadScoreBlock();
        } else {
            // Entries already known by kind and number are left out, so the merge adds no
            // duplicates; load entries stay behind.
            for (const DoneInfo& entry : chapter->GetEndList()) {
                if (entry.m_kind == DONE_LOAD) continue;
                bool known = false;
                for (const DoneInfo& done : m_state.m_done) known = known || SameDone(done, entry);
                if (!known) m_state.m_done.push_back(entry);
            }
        }
    }
    // Records finished before (here or earlier in the chapter) are done.
    const int32_t events = std::min(m_data.GetEventCount(), static_cast<int32_t>(m_state.m_eventStates.size()));
    // The bound is the smaller of the two sizes, so i is valid for both the record and its state.
    for (int32_t i = 0; i < events; ++i) {
        const EventPlaceRecord& record = *m_data.GetEvent(i);
        // An entry added without a found request holds a zeroed one, whose id 0 would otherwise
        // match every record without an id.
        if (record.m_id == 0) continue;
        // Dead groups are matched by cast id against the enemy zones, and only if that group
        // exists. Kinds from DONE_DEMO on are matched by the record id kept in their request; the
        // remaining kinds mark nothing.
        for (const DoneInfo& done : m_state.m_done) {
            bool match = false;
            if (done.m_kind == DONE_ENEMY_DEAD)
                match = (record.m_type == EVENT_ENEMY_BOX || record.m_type == EVENT_ENEMY_CYLINDER) &&
                        record.m_param1 == done.m_param && m_data.FindGroupByCastId(done.m_param) != nullptr;
            else if (done.m_kind >= DONE_DEMO)
                match = record.m_id == done.m_request[0];
            if (!match) continue;
            m_state.m_eventStates[static_cast<size_t>(i)] = PlacementState::EVENT_DONE;
            break;
        }
    }
    if (m_enemyPlace != nullptr && m_eventPlace != nullptr) {
        m_eventPlace->TakeStartRequests();
        if (TEnemyCtrl* enemies = m_enemyPlace->GetEnemyCtrl()) enemies->Start();
        PublishEnemies();
    }
    SetMissionTarget(&m_state);
}

// In every mode but the normal one the player returns to the position held in the state. In normal
// mode the party goes to the start record, or to the warp record named by $warp_id.
void TPlacementCtrl::SetStartPosition() {
    TActor* player = CGameControl::GetPlayerActor();
    if (m_mode != MODE_NORMAL) {
        if (player != nullptr) PlaceActor(player, m_state.m_playerPosition, m_state.m_playerRotation);
        return;
    }
    // SetStartPoints fills m_warpIndex, so it has to run before this for the start record to
    // count.
    int32_t start = m_warpIndex;
    const int32_t warp = VariableHandle("$warp_id").Get();
    if (warp > 0) {
        for (const EventRequest& request : m_state.m_requests) {
            if (!IsType(request, EVENT_WARP_A, EVENT_WARP_B)) continue;
            // Every queued warp is marked done, not just the chosen one. With $warp_id 3 the warp
            // request with id 3 replaces the start record; if none has that id, the start record
            // stands.
            MarkEventDone(request.m_eventIndex);
            if (request.m_id == warp) start = request.m_eventIndex;
        }
    }
    const EventPlaceRecord* record = m_data.GetEvent(start);
    // Without a start point the party stays where it is.
    if (record == nullptr || player == nullptr) return;
    PlaceActor(player, record->m_position, record->m_rotation);
    // The next member is put on the same spot. The comparison keeps a lone player from being
    // placed twice.
    if (TActor* second = CGameControl::GetNextPlayerActor(); second != nullptr && second != player)
        PlaceActor(second, record->m_position, record->m_rotation);
}

// Takes the player start and up to three QTK points off the request list and passes them to their
// users.
void TPlacementCtrl::SetStartPoints() {
    for (size_t i = 0; i < m_state.m_requests.size(); ++i) {
        if (m_state.m_requests[i].m_type != EVENT_PLAYER_START) continue;
        m_warpIndex = m_state.m_requests[i].m_eventIndex;
        m_state.RemoveRequest(static_cast<int32_t>(i));
        // The list has just been shortened, and only one start is wanted, so the walk ends here.
        break;
    }
    TEnemyCtrl* enemies = m_enemyPlace != nullptr ? m_enemyPlace->GetEnemyCtrl() : nullptr;
    int32_t number = 0;
    for (size_t i = 0; i < m_state.m_requests.size() && number < QTK_POINTS;) {
        if (m_state.m_requests[i].m_type != EVENT_QTK_POINT) {
            ++i;
            continue;
        }
        const EventPlaceRecord* record = m_data.GetEvent(m_state.m_requests[i].m_eventIndex);
        // The record is fetched first because the request is gone after this. The index is not
        // advanced: the next request now stands at i.
        m_state.RemoveRequest(static_cast<int32_t>(i));
        if (record != nullptr && enemies != nullptr) {
            QtkStagePoint point;
            point.m_set = 1;
            point.m_x = record->m_position[0];
            point.m_y = record->m_position[1];
            point.m_z = record->m_position[2];
            point.m_rotation = record->m_rotation;
            enemies->SetQtkStagePoint(point, number);
        }
        // Counted even when there was no record to pass on, so later points keep their numbers: if
        // the first has no record, the second is still stored as number 1.
        ++number;
    }
}

// The guide point is copied back from the state because m_guide is not part of it. m_guideSet is
// already 1 there, which lets ShowGuideArrow work.
void TPlacementCtrl::Resume() {
    if (m_enemyPlace != nullptr) m_enemyPlace->Resume();
    if (m_eventPlace != nullptr) m_eventPlace->Resume();
    SetStartPoints();
    if (m_state.m_guideSet != 1) return;
    m_guide[0] = m_state.m_guidePoint[0];
    m_guide[1] = m_state.m_guidePoint[1];
    m_guide[2] = m_state.m_guidePoint[2];
    m_guide[3] = 1.0f;
    ShowGuideArrow(true);
}
