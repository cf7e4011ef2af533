// The fence task's steps over the actor manager, the sound services, the
// display and the score bookkeeping (the shape and bounds are TBarrierCtrl.cpp).
#include <cfloat>
#include <cstdio>

#include "FnameTable.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HudDisplay.h"
#include "NameHash.h"
#include "PlacementState.h"
#include "RayTest.h"
#include "ScoreManager.h"
#include "Sound.h"
#include "SoundRequest.h"
#include "StoryBarrierResult.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TBarrierCtrl.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// The last rise or sink sound of any fence: a new one waits until it ends.
int32_t s_fenceSoundSlot = -1;

// All fences share one sound slot. A cue requested while the last one still plays is dropped, not
// queued, and the slot is cleared before a new request so that no old number stays in it.
void RequestFenceSound(const char* cue) {
    if (s_fenceSoundSlot >= 0 && CSound::IsSlotActive(s_fenceSoundSlot)) return;
    s_fenceSoundSlot = -1;
    RequestSe(cue, 1.0f, nullptr, nullptr, 0.0f, &s_fenceSoundSlot);
}

// Pieces are looked up by name on every use and no actor pointer is kept between updates. Null
// stands for a piece that is gone or was never made; Post and SetMotionUpdate both accept it.
TActor* FindPiece(const char* name) {
    TAcrManager* manager = GetLiveActorManager();
    return manager != nullptr ? manager->FindActor(CHash(name), 0) : nullptr;
}

void Post(TActor* actor, const char* action) {
    if (actor == nullptr) return;
    const CHash key(action);
    actor->PostAction(&key, false, false, 1.0f);
}

void SetMotionUpdate(TActor* actor, bool on) {
    if (actor == nullptr || actor->GetEntity() == nullptr) return;
    if (TAcrModel* model = actor->GetEntity()->GetModel()) model->SetMotionUpdate(on);
}

// Gives 0 to 1 with both ends possible, for a rand that returns 0 to 32767.
float RandomUnit() {
    return static_cast<float>(platform::win32::rand()) / 32767.0f;
}

}  // namespace

// The fence record must not be null. The point records are kept only for the two path types, so
// GetPathCount gives 0 for other shapes. The box starts inside out, with its minimum above its
// maximum, ready to be grown point by point.
TBarrierCtrl::TBarrierCtrl(PlacementState* state, const EnemyPlaceRecord* fence, const EventPlaceRecord* event,
                           const FencePointRecord* pathRecords)
    : m_fenceRecord(fence),
      m_eventRecord(event),
      m_pathRecords(fence->m_groupType == TYPE_PATH_CLOSED || fence->m_groupType == TYPE_PATH_OPEN ? pathRecords
                                                                                                    : nullptr),
      m_placementState(state),
      m_boxMin(FLT_MAX, FLT_MAX, FLT_MAX),
      m_boxMax(-FLT_MAX, -FLT_MAX, -FLT_MAX) {
    m_closed = fence->m_groupType == TYPE_PATH_OPEN ? 0 : 1;
    m_castId = fence->m_castId;
    // With cast id 12 the prefixes are "fence:12" and "fence_nobone:12", and PieceName turns them
    // into "fence:12_3" and "fence_nobone:12_3" for piece 3. The id keeps the pieces of different
    // fences apart.
    std::snprintf(m_fenceName, sizeof m_fenceName, "%s:%d", "fence", m_castId);
    std::snprintf(m_staticName, sizeof m_staticName, "%s:%d", "fence_nobone", m_castId);
    BuildPath();
    BuildBox();
    m_state = STATE_CREATING;
    Start();
}

TBarrierCtrl::~TBarrierCtrl() {
    char name[300];
    // Runs over the planned count, not the created one: pieces that were never made are simply not
    // found.
    for (int32_t i = 0; i < m_pieceCount; ++i) {
        PieceName(name, sizeof name, false, i);
        Post(FindPiece(name), "ATN_DISAPPEAR");
        PieceName(name, sizeof name, true, i);
        Post(FindPiece(name), "ATN_DISAPPEAR");
    }
}

void TBarrierCtrl::PieceName(char* out, size_t size, bool animated, int32_t i) const {
    std::snprintf(out, size, "%s_%d", animated ? m_fenceName : m_staticName, i);
}

void TBarrierCtrl::Start() {
    const int32_t music = GetMusicNumber();
    if (music > 0) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", music);
        // The music number, written as decimal text, is the middle key of the table lookup.
        const char* path = FnameTable::GetPath(vor::CalcNameHash("Q5CastEdit"), vor::CalcNameHash(number),
                                               vor::CalcNameHash("BGM"), 0);
        // A missing entry leaves the music as it is.
        if (path != nullptr && path[0] != '\0') PlayBgm(path + 1, 1.0f, true);
    }
    // Bit 2 of the flags mutes the rising sound; bit 1 mutes the sinking one in Update.
    if ((m_fenceRecord->m_aiOrSoundFlags & 2) == 0) RequestFenceSound("374_fence");
    if (IsResultMode()) {
        SetHudScoreDisp(0);
        PlaySystemSe("appear_timer", 1.0f);
        TScoreManager::StartBarrier(m_castId);
    }
}

// Draws new random numbers on every call, so a second call for the same fraction gives a different
// matrix. CreateModel therefore calls it once and gives the result to both copies of a piece. On
// false, out is left unwritten.
bool TBarrierCtrl::GetFenceMatrix(float out[16], float fraction) const {
    Vector3 p(0.0f), d(0.0f);
    if (!GetPointAt(fraction, &p, &d, nullptr, nullptr)) return false;
    Zodiv::PPhysics::PRaycastResult hit;
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    // The ray starts 50 above the path point, so ground slightly higher than the point is still
    // met. For a point at y 130 it runs from 180 down to -870.
    if (world == nullptr ||
        !RayTestGround(world, p + Vector3(0.0f, 50.0f, 0.0f), p - Vector3(0.0f, 1000.0f, 0.0f), &hit))
        return false;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    // The model's x axis follows the path, y points up and z lies across, all doubled in length.
    // For a direction of (1, 0, 0) this is the identity times 2.
    const Matrix3 frame(d * 2.0f, up * 2.0f, cross(d, up) * 2.0f);
    // The scale lies between 0.8 and about 1.3, on top of the frame's factor 2. Each angle lies
    // within 0.1 radians either way, about 5.7 degrees.
    const float s = RandomUnit() * 0.49999994f + 0.8f;
    const float a1 = (RandomUnit() * 2.0f - 1.0f) * 0.1f;
    const float a2 = (RandomUnit() * 2.0f - 1.0f) * 0.1f;
    const float a3 = (RandomUnit() * 2.0f - 1.0f) * 0.1f;
    // The rightmost factor acts first: the piece is laid along the path, scaled, then turned
    // slightly about y, z and x.
    const Matrix3 m = Matrix3::rotationX(a3) * Matrix3::rotationZ(a2) * Matrix3::rotationY(a1) *
                      Matrix3::scale(Vector3(s, s, s)) * frame;
    const Matrix4 world4(m, hit.m_contactPoint.getXYZ());
    const float* src = reinterpret_cast<const float*>(&world4);
    for (int i = 0; i < 16; ++i) out[i] = src[i];
    return true;
}

// Makes one piece per update, so a fence of n pieces spreads its creation over n updates.
void TBarrierCtrl::CreateModel() {
    const int32_t i = m_createdCount, n = m_pieceCount;
    // Reached only by a fence without pieces; otherwise the last piece already changes the state
    // below.
    if (i >= n) {
        m_state = STATE_RISING;
        return;
    }
    char animatedName[300], staticName[300];
    PieceName(animatedName, sizeof animatedName, true, i);
    PieceName(staticName, sizeof staticName, false, i);
    TActor* animated = nullptr;
    TActor* still = nullptr;
    if (TAcrManager* manager = GetLiveActorManager()) {
        // Each piece is two actors: an animated one for rising and sinking, and a still one shown
        // while the fence stands. The still one is not shown yet.
        animated = manager->EntryModel(CHash(animatedName), CHash("fence"), 1, -1);
        still = manager->EntryModel(CHash(staticName), CHash("fence_nobone"), 1, -1);
    }
    Post(animated, "ATN_CALC_CAM_ALPHA");
    Post(still, "ATN_CALC_CAM_ALPHA");
    float matrix[16];
    if (GetFenceMatrix(matrix, GetPieceFraction(i, n))) {
        if (animated) animated->SetBaseMatrix(matrix);
        if (still) {
            still->SetBaseMatrix(matrix);
            SetMotionUpdate(still, false);
        }
        Post(animated, "ATN_SHOW");
        Post(animated, "fence_anim_in");
    } else {
        // No ground was found here, so both copies go and the fence keeps a gap. The piece still
        // counts, and the numbering of the others stays the same.
        Post(animated, "ATN_DISAPPEAR");
        Post(still, "ATN_DISAPPEAR");
    }
    if (++m_createdCount >= n) m_state = STATE_RISING;
}

// Looks at the animated copies only. Missing pieces count as finished, so a fence without any
// actors does not hold up the state changes.
bool TBarrierCtrl::AnyPieceIn(const char* action) const {
    const CHash key(action);
    char name[300];
    for (int32_t i = 0; i < m_pieceCount; ++i) {
        PieceName(name, sizeof name, true, i);
        const TActor* piece = FindPiece(name);
        if (piece != nullptr && piece->IsAction(key)) return true;
    }
    return false;
}

// Moves at most one state per call. Standing and finished have no case of their own: RequestEnd is
// what leads out of standing. An end requested during creation or rising skips the remaining steps
// of those states.
int32_t TBarrierCtrl::Update() {
    char name[300];
    switch (m_state) {
        case STATE_CREATING:
            CreateModel();
            break;
        case STATE_RISING:
            if (AnyPieceIn("fence_anim_in")) break;
            // Swaps the copies once no piece is rising any more: the animated one is hidden and
            // its motion stopped, and the still one takes its place.
            for (int32_t i = 0; i < m_pieceCount; ++i) {
                PieceName(name, sizeof name, true, i);
                TActor* animated = FindPiece(name);
                Post(animated, "ATN_HIDE");
                SetMotionUpdate(animated, false);
                PieceName(name, sizeof name, false, i);
                Post(FindPiece(name), "ATN_SHOW");
            }
            m_state = STATE_STANDING;
            break;
        case STATE_END_REQUESTED:
            if (GetMusicNumber() > 0) PlayFieldBgm(1.0f, true);
            if (IsResultMode()) {
                SetHudTimeCount(1);
                SetHudScoreDisp(1);
                const GameControlData* data = CGameControl::GetData();
                TScoreManager::EndBarrier(data != nullptr ? data->m_missionCountdown : 0.0f);
                ShowBarrierResult();
            }
            // State 5 only lets one update pass before state 6 first asks whether a result screen
            // is open.
            m_state = 5;
            break;
        case 5:
            m_state = STATE_RESULT;
            break;
        case STATE_RESULT:
            if (CGameControl::GetBarrierResult() != nullptr) break;
            m_state = STATE_SINK_START;
            break;
        case STATE_SINK_START:
            // The reverse swap: motion has to run again on the animated copy, which was stopped
            // when the fence began to stand.
            for (int32_t i = 0; i < m_pieceCount; ++i) {
                PieceName(name, sizeof name, false, i);
                Post(FindPiece(name), "ATN_HIDE");
                PieceName(name, sizeof name, true, i);
                TActor* animated = FindPiece(name);
                SetMotionUpdate(animated, true);
                Post(animated, "fence_anim_out");
            }
            if ((m_fenceRecord->m_aiOrSoundFlags & 1) == 0) RequestFenceSound("374_fence2");
            m_state = STATE_SINKING;
            break;
        case STATE_SINKING:
            if (AnyPieceIn("fence_anim_out")) break;
            if (IsResultMode()) {
                SetHudTimeCount(2);
                SetHudScoreDisp(2);
            }
            // Reported once, because the state leaves sinking in the same step.
            if (m_placementState != nullptr) m_placementState->AddDone(DONE_FENCE_END, m_castId);
            m_state = STATE_FINISHED;
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}
