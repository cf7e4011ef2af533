// Quick-time kills: the per-frame scan for the boss point nearest the player,
// the prompt, the button pair that starts the kill's script, and the script's
// outcome in "$qtk_result".
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ActorAsset.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "HudDisplay.h"
#include "Pad.h"
#include "ScreenEffects.h"
#include "SoundRequest.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TEnemyActorCtrl.h"
#include "TEnemyAssetCtrl.h"

namespace {

constexpr float kQtkFarthest = 10000.0f;
constexpr float kQtkStageFarthest = 100000.0f;
constexpr uint32_t kQtkButtons = 0x1 | 0x2;  // square and cross
const char* const kQtkScriptFolder = "make_data/AvsScript/Q5/game/qtk";

float QtkDistance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Null for a null actor, one without an entity, or an entity that is no character; the cast rests
// on the IsChara test.
TAcrCoreChara* QtkChara(TActor* actor) {
    TAcrEntity* entity = actor != nullptr ? actor->GetEntity() : nullptr;
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

}  // namespace

// What the scan hands to the prompt and to StartQtk. FindQtkCandidate overwrites it each time a
// nearer point turns up, so it describes the nearest one only once the scan has ended, and stays
// at these defaults when nothing was found.
struct TEnemyActorCtrl::QtkCandidate {
    int32_t m_kind = 0;
    int32_t m_pointId = 0;
    EnemySpawnRecord* m_record = nullptr;
    TActor* m_actor = nullptr;
    float m_position[3] = {};
    char m_script[96] = {};
};

// Looks at living bosses with a parameter record and offers each of their points in turn. All
// offers share one best distance, so the winner is the nearest over all bosses, and out holds
// something of use only when the result is true.
bool TEnemyActorCtrl::FindQtkCandidate(const float player[3], QtkCandidate* out) {
    TAcrManager* manager = GetLiveActorManager();
    if (manager == nullptr) return false;
    const bool partyReady = CGameControl::IsCurrentQtkReady();
    float best = kQtkFarthest;
    bool found = false;
    for (EnemySpawnRecord& record : m_active) {
        if (record.m_state != SPAWN_ALIVE || record.m_bossMark == 0 || record.m_param == nullptr) continue;
        TActor* actor = manager->FindActor(CHash(record.m_name), 0);
        TAcrCoreChara* chara = QtkChara(actor);
        if (chara == nullptr) continue;
        const float radius = static_cast<float>(record.m_param->m_qtkRadius);
        auto offer = [&](const float at[3], int32_t kind, int32_t pointId) {
            const float distance = QtkDistance(at, player);
            // The point must be nearer than the best so far and within its own boss's radius. With
            // a best of 250, a point at 200 and a radius of 300 wins; one at 180 with a radius of
            // 150 is refused and the best stays. At equal distance the earlier point is kept.
            if (!(distance < best) || distance > radius) return false;
            best = distance;
            found = true;
            out->m_kind = kind;
            out->m_pointId = pointId;
            out->m_record = &record;
            out->m_actor = actor;
            std::memcpy(out->m_position, at, sizeof out->m_position);
            return true;
        };
        if (partyReady && chara->IsQtkReady()) {
            const int32_t count = chara->GetQtkPointCount();
            // Bounded by the record's array as well, since the count comes from the character and
            // the ids from the record.
            for (int32_t i = 0; i < count && i < EnemySpawnRecord::QTK_POINTS; ++i) {
                const int32_t id = record.m_qtkPoints[i];
                float at[3];
                chara->GetQtkPointPosition(id, at);
                // The script name is built only for an accepted offer, so it belongs to the same
                // point as the rest of the candidate.
                if (!offer(at, QTK_KIND_POINT, id)) continue;
                const char* stem = m_assetCtrl != nullptr
                                       ? TEnemyAssetCtrl::GetRowText(m_assetCtrl->GetCatMng(
                                             record.m_spawnNumber, TEnemyAssetCtrl::KIND_QTK_NAME, 0))
                                       : nullptr;
                // The id is added with at least two digits: a stem "kill_" and id 3 give
                // "kill_03". Without a stem the digits stand alone.
                std::snprintf(out->m_script, sizeof out->m_script, "%s%02d", stem != nullptr ? stem : "", id);
            }
        }
        if (partyReady && chara->IsHdReady()) {
            float at[3];
            chara->GetHdPosition(at);
            // Competes with the points offered above under the same best distance, so it replaces
            // one of them only when it is nearer.
            if (offer(at, QTK_KIND_HD, 0)) {
                const char* script = m_assetCtrl != nullptr
                                         ? TEnemyAssetCtrl::GetRowText(m_assetCtrl->GetCatMng(
                                               record.m_spawnNumber, TEnemyAssetCtrl::KIND_HD_NAME, 0))
                                         : nullptr;
                std::snprintf(out->m_script, sizeof out->m_script, "%s", script != nullptr ? script : "");
            }
        }
    }
    return found;
}

// Returns the task state that Update passes on: running while nothing starts, waiting once
// StartQtk has launched the script.
int32_t TEnemyActorCtrl::CheckQtk() {
    if (CGameControl::IsPauseFlag(PAUSE_FULL)) return vor::TASK_RUNNING;
    TActor* player = CGameControl::GetPlayerActor();
    if (player == nullptr) return vor::TASK_RUNNING;
    const float* at = player->GetPosition();
    const float playerAt[3] = {at[0], at[1], at[2]};
    QtkCandidate candidate;
    // While the failure flash runs there is neither a prompt nor a start, even with a boss point
    // in reach.
    if (!FindQtkCandidate(playerAt, &candidate) || vor::zodiv::IsQtkFailFlashRunning()) return vor::TASK_RUNNING;
    ShowHudQtkPrompt(candidate.m_position);
    // Both buttons must be down together: the mask is 0x3, so a held value of 0x1 fails while 0x3
    // or 0x7 passes.
    if ((vor::GetUnmappedPad(0).GetHeld() & kQtkButtons) != kQtkButtons) return vor::TASK_RUNNING;
    StartQtk(candidate);
    return vor::TASK_WAITING;
}

// Publishes the target to the game control, adds the script as a child task and keeps the record
// and point id for EndQtk. The candidate must come from a successful scan, because its record is
// used without a null test.
void TEnemyActorCtrl::StartQtk(const QtkCandidate& candidate) {
    TAcrManager* manager = GetActorManager();
    // With no catalogue name the asset stays null and the kill starts all the same.
    const char* catalogueName =
        m_assetCtrl != nullptr ? m_assetCtrl->GetCatalogueName(candidate.m_record->m_spawnNumber) : nullptr;
    CAcrAsset* asset = catalogueName != nullptr ? manager->FindAsset(CHash(catalogueName)) : nullptr;
    const QtkStagePoint point = GetNearestQtkStagePoint(candidate.m_actor);
    const float placement[4] = {point.m_x, point.m_y, point.m_z, point.m_rotation};
    CGameControl::SetQtkTarget(asset, candidate.m_actor, placement);
    AddChild(new TAvsRun(kQtkScriptFolder, candidate.m_script, nullptr));
    m_qtkKind = candidate.m_kind;
    m_qtkPointId = candidate.m_pointId;
    m_qtkRecord = candidate.m_record;
    if (TActor* actor = CGameControl::GetPlayerActor()) {
        const CHash standby("ATN_STANDBY");
        actor->SendAction(&standby, false, true, 1.0f, true);
    }
    CGroupChara::WaitEventOnAll();
    RequestSe("QTK_button1", 1.0f, nullptr, nullptr, 0.0f, nullptr);
    CGameControl::UpdatePartnerVariable();
}

// Code 0 ends the kill that CheckQtk left waiting: EndQtk settles the outcome and the task runs
// again. Other codes leave the state as it is.
int32_t TEnemyActorCtrl::OnEvent(vor::TaskEventCode code) {
    if (code != 0) return GetState();
    EndQtk();
    return vor::TASK_RUNNING;
}

void TEnemyActorCtrl::EndQtk() {
    // The target is told only while it is still one of its slot's actors:
    // the script may have outlived it.
    TActor* target = static_cast<TActor*>(CGameControl::GetQtkTarget());
    bool live = false;
    if (target != nullptr && m_qtkRecord != nullptr && IsActorManagerAlive()) {
        const CHash name(m_qtkRecord->m_name);
        // Several actors may share the name, so each index is tried until the lookup gives null.
        // The target's pointer is only compared here and is not followed before a match.
        for (int32_t n = 0; !live; ++n) {
            TActor* actor = GetActorManager()->FindActor(name, n);
            if (actor == nullptr) break;
            live = actor == target;
        }
    }
    // Null when the target is gone; the branches below then skip the character but the rest of the
    // clean-up still runs.
    TAcrCoreChara* chara = live ? QtkChara(target) : nullptr;
    m_qtkRecord = nullptr;
    const int32_t result = m_qtkResult.Get();
    if (result == 1) {
        if (chara != nullptr) {
            chara->OnQtkKill();
            // The beaten point leaves the record's list, which is the list the scan reads its ids
            // from.
            if (auto* spawn = static_cast<EnemySpawnRecord*>(chara->GetSpawnRecord()))
                RemoveQtkPoint(spawn->m_qtkPoints, m_qtkPointId);
        }
    } else if (result == 2) {
        if (chara != nullptr) chara->OnQtkFailure();
    } else {
        // Any other outcome is the HD kill.
        if (chara != nullptr) chara->OnQtkKill();
        // The points are added even when the target is already gone.
        CGameControl::AddPoints(50.0f);
    }
    if (result == 1 || result == 2) m_qtkPointId = 0;
    // Cleared after it was read, so that this outcome is not taken for that of the next kill.
    m_qtkResult.Set(0);
    // The kill is over: nothing may reach its actor or asset through the
    // game control once they go.
    float placement[4];
    // Read and handed back unchanged: the asset and the actor are dropped while the placement
    // stays.
    CGameControl::GetQtkPlacement(placement);
    CGameControl::SetQtkTarget(nullptr, nullptr, placement);
    ShowActive();
    CGroupChara::WaitEventOffAll();
}

void TEnemyActorCtrl::SetQtkStagePoint(const QtkStagePoint& point, int32_t index) {
    if (index < 0 || index >= QTK_STAGE_POINTS) return;
    m_qtkStagePoints[index] = point;
}

// An index outside the array gives a shared default point, so the caller has no null to test.
// Otherwise the reference is to the slot itself and shows later changes by SetQtkStagePoint.
const QtkStagePoint& TEnemyActorCtrl::GetQtkStagePoint(int32_t index) const {
    static const QtkStagePoint kNone;
    return index >= 0 && index < QTK_STAGE_POINTS ? m_qtkStagePoints[index] : kNone;
}

// Returns a copy of the set point nearest the actor. A null actor, or no set point within 100000
// units, gives a default point.
QtkStagePoint TEnemyActorCtrl::GetNearestQtkStagePoint(const TActor* actor) const {
    QtkStagePoint result;
    if (actor == nullptr) return result;
    const float* at = actor->GetPosition();
    float best = kQtkStageFarthest;
    for (const QtkStagePoint& point : m_qtkStagePoints) {
        if (point.m_set == 0) continue;
        const float p[3] = {point.m_x, point.m_y, point.m_z};
        const float distance = QtkDistance(p, at);
        // Unlike the boss scan, an equal distance is accepted, so the later of two equally near
        // points wins.
        if (distance > best) continue;
        best = distance;
        result = point;
    }
    return result;
}

void TEnemyActorCtrl::RemoveQtkPoint(int32_t points[EnemySpawnRecord::QTK_POINTS], int32_t id) {
    for (int32_t i = 0; i < EnemySpawnRecord::QTK_POINTS - 1; ++i) {
        if (points[i] != id) continue;
        // Moves the later ids down by one, which keeps their order: a list ending in 1, 2, 3, -1
        // that loses 2 ends in 1, 3, -1, -1.
        for (int32_t j = i; j < EnemySpawnRecord::QTK_POINTS - 1; ++j) points[j] = points[j + 1];
    }
}
