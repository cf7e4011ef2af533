/*
 * Runs the cross gauges down while a combination is live and ends it when the current gauge
 * reaches zero. The static calls reach the task through one shared pointer, which the constructor
 * sets and Cancel or the destructor clears. Restart and RequestRelease only leave a timer or flag
 * on the task, and Update acts on it in a later step. Gauges grow only while no combination is
 * live.
 */
#include "TTwinCombination.h"

#include "EntityKinds.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "SoundRequest.h"
#include "TAcrCtrl.h"
#include "TAcrState.h"
#include "ZodivTask.h"

namespace {

// One combination runs at a time; the newest one is the live one.
TTwinCombination* s_live = nullptr;

}  // namespace

TTwinCombination::TTwinCombination() {
    s_live = this;
}

TTwinCombination::~TTwinCombination() {
    // After Cancel a newer task may already hold the pointer, so an older one being destroyed must
    // not clear it.
    if (s_live == this) s_live = nullptr;
    CGroupChara::RequestRotationEndNow();
}

int32_t TTwinCombination::Update() {
    const float dt = vor::GetFrameTime();
    // The last step can take the timer below zero, so its readers compare with > 0 and <= 0.
    if (m_timer > 0.0f) m_timer -= dt;
    if (m_releasing) {
        m_releasing = false;
        for (int32_t offset = CGroupChara::PARTY_NEXT; offset <= CGroupChara::PARTY_PREVIOUS; ++offset) {
            TAcrCoreChara* partner = CGroupChara::GetPartyChara(offset);
            if (TAcrCtrl* ctrl = partner != nullptr ? partner->GetCtrl() : nullptr) ctrl->RequestPartnerRejoin();
        }
    }
    // The flag stays set until the effect reports that it started, so a refused start is tried
    // again on the next update.
    if (m_starting && CGroupChara::StartRotationEffect()) m_starting = false;
    CGameControl::DecayCrossGauges(dt);
    return CGameControl::GetCurrentCrossGauge() != 0.0f ? vor::TASK_RUNNING : vor::TASK_FINISHED;
}

TTwinCombination* TTwinCombination::Create() {
    return s_live != nullptr ? s_live : new TTwinCombination;
}

void TTwinCombination::Restart() {
    StartIfNone();
    // The hook may be absent or create nothing, so the pointer is tested again.
    if (s_live == nullptr) return;
    s_live->m_starting = false;
    s_live->m_timer = 1.0f;
}

void TTwinCombination::StartIfNone() {
    if (s_live != nullptr) return;
    const PartyManagerHooks* hooks = CGroupChara::GetManagerHooks();
    if (hooks != nullptr && hooks->m_startTwinCombination != nullptr) hooks->m_startTwinCombination();
}

bool TTwinCombination::IsActive() {
    return s_live != nullptr;
}

TTwinCombination* TTwinCombination::GetLive() {
    return s_live;
}

void TTwinCombination::Cancel() {
    if (s_live == nullptr) return;
    s_live->SetState(vor::TASK_FINISHED);
    // Cleared at once, so IsActive answers false and Create can make a new task before this one is
    // destroyed.
    s_live = nullptr;
}

void TTwinCombination::EndByDeath() {
    CGameControl::ResetCrossGauges();
    Cancel();
}

bool TTwinCombination::IsTimerRunning() {
    return s_live != nullptr && s_live->m_timer > 0.0f;
}

bool TTwinCombination::IsLeadAtFinal() {
    if (s_live == nullptr) return false;
    TAcrCoreChara* current = CGroupChara::GetCurrentPlayer();
    return current != nullptr && current->GetState() != nullptr && IsActorWpnLvFinal(current->GetState());
}

void TTwinCombination::RequestRelease() {
    // A release asked for while the timer runs is dropped, not kept for later.
    if (s_live != nullptr && s_live->m_timer <= 0.0f) s_live->m_releasing = true;
}

int32_t TTwinCombination::CountFullPartners() {
    const PlayerStatus* others[3] = {CGameControl::GetNextPlayerStatus(), CGameControl::GetOppositePlayerStatus(),
                                     CGameControl::GetPrevPlayerStatus()};
    int32_t count = 0;
    for (const PlayerStatus* status : others)
        if (status != nullptr && status->m_crossGauge >= 1.0f) ++count;
    return count;
}

void TTwinCombination::GrowCrossGauges(float x) {
    if (s_live != nullptr) return;
    static const char* const kFullCues[3] = {"se016_cross_gauge1", "se016_cross_gauge2", "se016_cross_gauge3"};
    // The count returned picks the cue: 2 plays se016_cross_gauge2, and 0 plays nothing.
    const int32_t full = CGameControl::AddCrossGauges(x);
    if (full >= 1 && full <= 3) RequestSe(kFullCues[full - 1], 1.0f, nullptr, nullptr, 0.0f, nullptr);
}
