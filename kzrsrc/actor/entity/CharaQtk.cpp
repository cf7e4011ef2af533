// A boss's side of the quick-time kills: its AI decides when a kill may be
// offered, its model where the points are.
#include <cstdio>

#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "TAcrCtrl.h"
#include "TAcrState.h"
#include "TActorCtrlAI.h"

namespace {

// AI events (1-6): the phase interrupt and the last phase's.
enum : int32_t {
    QTK_EVENT_PHASE = 1,
    QTK_EVENT_PHASE_HELD = 2,
    QTK_EVENT_PHASE_ENDED = 3,
    QTK_EVENT_LAST = 4,
};

// Null both without a controller and without an AI controller, so the callers need one test for
// either case.
TActorCtrlAI* QtkAiOf(const TAcrCoreChara* chara) {
    TAcrCtrl* ctrl = chara->GetCtrl();
    TActorCtrlAI* ai = nullptr;
    return ctrl != nullptr && ctrl->GetAICtrl(&ai) ? ai : nullptr;
}

// Falls back from the bone to the character's world position, then to the origin, so out is filled
// in every case. The local has four floats because GetBonePoint writes four.
void QtkPointAt(const TAcrCoreChara* chara, const char* bone, float out[3]) {
    float point[4] = {};
    if (!chara->GetBonePoint(bone, point) && !chara->GetWorldPosition(point)) point[0] = point[1] = point[2] = 0.0f;
    out[0] = point[0];
    out[1] = point[1];
    out[2] = point[2];
}

}  // namespace

bool TAcrCoreChara::IsQtkReady() const {
    const TActorCtrlAI* ai = QtkAiOf(this);
    return ai != nullptr && !IsDead() && ai->GetEvent(QTK_EVENT_PHASE) != 0;
}

bool TAcrCoreChara::IsHdReady() const {
    const TActorCtrlAI* ai = QtkAiOf(this);
    return ai != nullptr && !IsDead() && ai->GetEvent(QTK_EVENT_LAST) != 0;
}

// The list ends at its first negative entry: 3, 5, -1, 7 counts as 2, and the 7 is not reached.
int32_t TAcrCoreChara::GetQtkPointCount() const {
    const auto* record = static_cast<const EnemySpawnRecord*>(GetSpawnRecord());
    if (record == nullptr) return 0;
    int32_t count = 0;
    while (count < EnemySpawnRecord::QTK_POINTS && record->m_qtkPoints[count] >= 0) ++count;
    return count;
}

void TAcrCoreChara::GetQtkPointPosition(int32_t id, float out[3]) const {
    // Id 7 gives "qtk_07". Sixteen bytes hold the prefix, the longest int and the terminator.
    char bone[16];
    std::snprintf(bone, sizeof bone, "qtk_%02d", id);
    QtkPointAt(this, bone, out);
}

void TAcrCoreChara::GetHdPosition(float out[3]) const {
    QtkPointAt(this, "qtk_hd", out);
}

void TAcrCoreChara::OnQtkKill() {
    TActorCtrlAI* ai = QtkAiOf(this);
    // The last-phase event is tested first, because it means death instead of one more phase.
    if (ai != nullptr && ai->GetEvent(QTK_EVENT_LAST) != 0) {
        if (TAcrState* state = GetState()) state->KillNow();
        return;
    }
    if (ai != nullptr) ai->AdvancePhase();
}

// Withdraws the offer: with the phase event cleared, IsQtkReady answers false until it is set
// again.
void TAcrCoreChara::OnQtkFailure() {
    TActorCtrlAI* ai = QtkAiOf(this);
    if (ai == nullptr) return;
    ai->SetEvent(QTK_EVENT_PHASE, 0);
    ai->SetEvent(QTK_EVENT_PHASE_HELD, 0);
    ai->SetEvent(QTK_EVENT_PHASE_ENDED, 1);
}
