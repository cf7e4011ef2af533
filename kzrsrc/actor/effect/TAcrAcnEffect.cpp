/*
 * Runs the visual effects and sounds of one character. Line, model and trace effects take handles
 * from fixed pools: a start offers the line to each handle until one accepts, and an end finds the
 * handle by its line again. Longer-lived looks such as berserk, brake or death are child tasks
 * remembered in slots, where a shared placeholder stands in for an empty slot so callers need no
 * null check. Update refreshes the line handles first, then restarts remembered lines that stopped
 * and brings the berserk and barrier effects in step with the character's state. Hits go through
 * PlayHitEffect, which decides on spark, screen blood, spray and splash in that order.
 */
#include "TAcrAcnEffect.h"

#include <cmath>
#include <cstring>
#include <new>

#include "AcnLine.h"
#include "AcnData.h"
#include "BloodStains.h"
#include "DamageInfo.h"
#include "EffectRequest.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "ItemData.h"
#include "OneEffect.h"
#include "ScreenBlood.h"
#include "ScreenEffects.h"
#include "SoundRequest.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrState.h"
#include "TAcrStrategy.h"
#include "ZodivMatrix.h"
#include "ZodivMemory.h"
#include "win32/Win32Crt.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// One counter shared by every character. It cycles 0, 1, 2, and PlayHitEffect adds a splash when
// it returns to 0, so after a reset the third counted hit is the first to splash.
int32_t g_hitBloodCounter = 0;

// The handles live in owned engine storage made once with the component.
template <typename T>
void MakeEffectHandles(Zodiv::PArray<T>& array, uint32_t count) {
    // The memory is raw, so each handle is constructed in place before the array takes it.
    T* storage = static_cast<T*>(Zodiv::AllocateAlignedMemory(count * sizeof(T), alignof(T)));
    // On a failed allocation the array is left unset, and the loops over it then find no handles.
    if (storage == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) ::new (static_cast<void*>(storage + i)) T();
    array.setArray(storage, count);
}

// Writes column after column, so the translation lands in elements 12, 13 and 14; the callers
// overwrite or shift exactly those.
void CopyEffectColumns(const Matrix4& m, float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.getElem(c, r);
}

// A blade's blood sprays along its swing: +y turned onto the motion of the
// blade's tip since the model's last pose, the blade line kept up, set back
// 30 along the swing. False when the hit is no blade's or the blade stood still.
bool BladeBloodMatrix(const CDamageInfo* hit, const float area[16], float out[16]) {
    const uint8_t* shape = hit->GetShape();
    const uint8_t* source = hit->GetSource();
    TAcrCoreChara* attacker = hit->GetAttacker();
    // Only a source record with 1 in cell 3 counts as a blade; other hits leave out untouched and
    // the caller builds its own matrix.
    if (shape == nullptr || source == nullptr || attacker == nullptr || AcnCellInt(source, 3) != 1) return false;
    // Cells 1 and 6 of the shape name the bones at the blade's base and tip. A zero cell means
    // there is no name to look up.
    if (AcnCellInt(shape, 1) == 0 || AcnCellInt(shape, 6) == 0) return false;
    const TAcrModel* model = attacker->GetModel();
    if (model == nullptr) return false;
    char baseName[32], tipName[32];
    AcnCellText(shape, 1, baseName);
    AcnCellText(shape, 6, tipName);
    Matrix4 base, tip, tipBefore;
    if (!model->GetBoneMatrix(&base, baseName) || !model->GetBoneMatrix(&tip, tipName) ||
        !model->GetPreviousBoneMatrix(&tipBefore, tipName))
        return false;
    const Vector3 swing = tip.getTranslation() - tipBefore.getTranslation();
    // The limit is on the squared length, so a tip that moved less than 0.001 units is treated as
    // still. Normalizing such a vector would give a meaningless direction or divide by zero.
    if (Vectormath::Aos::lengthSqr(swing) < 1e-6f) return false;
    const Vector3 forward = Vectormath::Aos::normalize(swing);
    const Vector3 blade = tip.getTranslation() - base.getTranslation();
    // Takes the part along the swing out of the blade line, leaving it perpendicular to forward.
    // With blade (0, 10, 10) and forward (0, 0, 1) the dot product is 10 and (0, 10, 0) remains. A
    // blade moving along its own length leaves nothing, and the function gives up.
    const Vector3 along = blade - forward * Vectormath::Aos::dot(blade, forward);
    if (Vectormath::Aos::lengthSqr(along) < 1e-6f) return false;
    const Vector3 up = Vectormath::Aos::normalize(along);
    // Up and forward are perpendicular unit vectors, so their cross product already has length 1
    // and needs no normalizing.
    const Vector3 side = Vectormath::Aos::cross(up, forward);
    const float* contact = hit->GetContactPoint();
    const Vector3 at = Vector3(contact[0], contact[1], contact[2]) - forward * 30.0f;
    const Matrix4 frame(Vectormath::Aos::Vector4(side, 0.0f), Vectormath::Aos::Vector4(up, 0.0f),
                        Vectormath::Aos::Vector4(forward, 0.0f), Vectormath::Aos::Vector4(at, 1.0f));
    // Read from the right: scale by the area's diagonal times 1.25, turn +y onto +z by about 90
    // degrees, then let the frame carry +z onto the swing. Changing the order would stretch the
    // spray along the wrong axes.
    const Matrix4 matrix = frame * Matrix4::rotationX(1.57f) *
                           Matrix4::scale(Vector3(area[0], area[5], area[10]) * 1.25f);
    CopyEffectColumns(matrix, out);
    return true;
}

bool IsSpinLine(const CAcnLineEffectBase* line) {
    const char* name = line->GetEffectName();
    return name != nullptr && std::strcmp(name, "com_spin00") == 0;
}

// Accepts null, because a handle that is not bound to a line may return one.
bool IsEffectLineMarked(const CAcnLineEffectBase* line, uint8_t mark) {
    return line != nullptr && (GetEffectLineFlags(line) & mark) != 0;
}

// Bits within the flags of an effect line. The sandstorm and miasma marks let TrackLine recognise
// its line among the handles; the barrier mark diverts a line in StartLineEffectGated.
enum : uint8_t {
    LINE_MARK_SANDSTORM = 1u << 4,
    LINE_MARK_BARRIER = 1u << 5,
    LINE_MARK_MIASMA_2D = 1u << 6,
    LINE_MARK_MIASMA_BG = 1u << 7,
};

// One reload placement: a bone (null: none), its offset and angles.
struct ReloadPlacement {
    // A null bone ends the entry, so a single placement has to come first.
    const char* m_bone;
    float m_offset[3];
    float m_angles[3];
};
struct ReloadEntry {
    ReloadPlacement m_placements[2];
};

// Angles in radians: about 90, 60 and 130 degrees.
constexpr float kReloadQuarter = 1.57f;
constexpr float kReloadSixth = 1.0466667f;
constexpr float kReloadSpread = 2.2677779f;

// Index variant + 2 x (kind - 1): kinds 1 to 5, variants 0 and 1.
const ReloadEntry kReloadTables[2][10] = {
    {
        {{{"hand_R", {-25.0f, 0.0f, 20.0f}, {kReloadSixth, 0.0f, kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"hand_L", {25.0f, 0.0f, 20.0f}, {kReloadSixth, 0.0f, -kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"hand_R", {0.0f, 0.0f, 0.0f}, {kReloadQuarter, -kReloadSpread, 0.0f}},
          {"hand_L", {0.0f, 0.0f, 0.0f}, {kReloadQuarter, kReloadSpread, 0.0f}}}},
        {{{"hand_R", {0.0f, 10.0f, 0.0f}, {kReloadQuarter, -kReloadSpread, 0.0f}},
          {"hand_L", {0.0f, 10.0f, 0.0f}, {kReloadQuarter, kReloadSpread, 0.0f}}}},
        {{{"hand_R", {-20.0f, 0.0f, 0.0f}, {0.0f, 0.0f, kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"hand_L", {20.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"elbow_R", {0.0f, 0.0f, 15.0f}, {kReloadQuarter, 0.0f, 0.0f}}, {nullptr, {}, {}}}},
        {{{"elbow_L", {0.0f, 0.0f, 15.0f}, {kReloadQuarter, 0.0f, 0.0f}}, {nullptr, {}, {}}}},
        {{{"hand_R", {0.0f, 0.0f, 30.0f}, {0.0f, kReloadQuarter, 0.0f}},
          {"hand_L", {0.0f, 0.0f, 30.0f}, {0.0f, -kReloadQuarter, 0.0f}}}},
        {{{"hand_R", {0.0f, 0.0f, -30.0f}, {0.0f, -kReloadQuarter, 0.0f}},
          {"hand_L", {0.0f, 0.0f, -30.0f}, {0.0f, kReloadQuarter, 0.0f}}}},
    },
    {
        {{{"hand_R", {-15.0f, 0.0f, 10.0f}, {kReloadSixth, 0.0f, kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"hand_L", {15.0f, 0.0f, 10.0f}, {kReloadSixth, 0.0f, -kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"hand_R", {0.0f, 0.0f, 0.0f}, {kReloadQuarter, -kReloadSixth, 0.0f}},
          {"hand_L", {0.0f, 0.0f, 0.0f}, {kReloadQuarter, kReloadSixth, 0.0f}}}},
        {{{"hand_R", {0.0f, 0.0f, 10.0f}, {kReloadQuarter, -kReloadSixth, 0.0f}},
          {"hand_L", {0.0f, 0.0f, 10.0f}, {kReloadQuarter, kReloadSixth, 0.0f}}}},
        {{{"hand_R", {-10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"hand_L", {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -kReloadQuarter}}, {nullptr, {}, {}}}},
        {{{"elbow_R", {0.0f, 0.0f, 10.0f}, {kReloadQuarter, 0.0f, 0.0f}}, {nullptr, {}, {}}}},
        {{{"elbow_L", {0.0f, 0.0f, 10.0f}, {kReloadQuarter, 0.0f, 0.0f}}, {nullptr, {}, {}}}},
        {{{"hand_R", {0.0f, 0.0f, 20.0f}, {0.0f, kReloadQuarter, 0.0f}},
          {"hand_L", {0.0f, 0.0f, 20.0f}, {0.0f, -kReloadQuarter, 0.0f}}}},
        {{{"hand_R", {0.0f, 0.0f, -20.0f}, {0.0f, -kReloadQuarter, 0.0f}},
          {"hand_L", {0.0f, 0.0f, -20.0f}, {0.0f, kReloadQuarter, 0.0f}}}},
    },
};

}  // namespace

int32_t GetHitBloodCounter() { return g_hitBloodCounter; }
void ResetHitBloodCounter() { g_hitBloodCounter = 0; }

TAcrAcnEffect::TAcrAcnEffect(TActor* actor) : TAcrEffect(actor) {
    MakeEffectHandles(m_lineEffects, ACN_EFFECT_LINE_HANDLES);
    MakeEffectHandles(m_modelEffects, ACN_EFFECT_MODEL_HANDLES);
    MakeEffectHandles(m_traces, ACN_EFFECT_TRACE_HANDLES);
    // A key of 0 marks a free sound slot and an id of -1 one without a sound; GetSeHandle and
    // ReleaseSeHandle rely on this pairing.
    for (int32_t i = 0; i < ACN_EFFECT_SOUND_HANDLES; ++i) {
        m_seIds[i] = -1;
        m_seKeys[i] = 0;
    }
    // Slots start on the placeholder, so methods can be called on a slot's task before anything
    // was started.
    for (TAcrOneEffect*& slot : m_slots) slot = TAcrOneEffect::GetPlaceholder();
}

TAcrAcnEffect::~TAcrAcnEffect() {
    // A voice is stopped by its name, which PlayVoice keeps for this purpose; an empty buffer
    // means no voice is left to stop.
    if (m_lastVoice[0] != 0) {
        StopVoice(m_lastVoice);
        m_lastVoice[0] = 0;
    }
    // The handles stop or kill what they hold as the arrays go.
    m_lineEffects.setArray(nullptr, 0);
    m_modelEffects.setArray(nullptr, 0);
    m_traces.setArray(nullptr, 0);
    // A sound still playing belongs to its line's end, not to the actor; a
    // request not yet played must not write its slot into freed ids.
    for (int32_t& id : m_seIds) {
        // Only an id that was handed out is known to the tracker, while the pending-request
        // cleanup below must run for each slot, since an unplayed request has not written an id
        // yet.
        if (id >= 0) ForgetTrackedSlot(id);
        ForgetSlotOut(&id);
    }
}

// The entity may be something other than a character, so the cast is made only after IsChara;
// callers have to expect null.
TAcrCoreChara* TAcrAcnEffect::Owner() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

int32_t TAcrAcnEffect::Update() {
    // The handles go first so that the tracking below sees this update's playing state and does
    // not restart a line on stale information.
    for (CAcrEffBis& handle : m_lineEffects) handle.Update();
    if ((m_flags & ACN_EFFECT_TRACK_SANDSTORM) != 0) TrackLine(&m_sandstormLine, LINE_MARK_SANDSTORM);
    if ((m_flags & ACN_EFFECT_TRACK_MIASMA) != 0) {
        TrackLine(&m_miasmaLines[0], LINE_MARK_MIASMA_2D);
        TrackLine(&m_miasmaLines[1], LINE_MARK_MIASMA_BG);
    }
    FollowBerserk();
    TrackBarrier();
    // A held character loses both effects. They end differently: the cool hand task is released at
    // once, while the ring is asked to finish by itself.
    if (const TAcrState* state = GetState(); state != nullptr && state->IsHoldFlag()) {
        if (GetSlot(ONE_EFFECT_COOL_HAND)->IsLive()) EndCoolHand();
        if (GetSlot(ONE_EFFECT_RING)->IsLive()) EndRing();
    }
    return vor::TASK_RUNNING;
}

// Compares the wanted state with the live slot at each update instead of waiting for an event, so
// a change of emotion made anywhere is picked up here.
void TAcrAcnEffect::FollowBerserk() {
    const TAcrCoreChara* owner = Owner();
    if (owner == nullptr || !owner->IsPlayer()) return;
    // While transformed, or before the drive form is there, the berserk look
    // is the transformation's business.
    if (owner->IsProxyActive() || owner->IsBerserkModeLocked()) return;
    const TAcrState* state = GetState();
    const bool berserk = state != nullptr && state->IsEmotionBerserk();
    const bool live = GetSlot(ONE_EFFECT_BERSERK)->IsLive();
    // This slot is shared with the transformation effect. Without the early return above, a
    // transforming character that is not berserk would have its transformation ended here.
    if (berserk && !live) StartBerserk();
    if (!berserk && live) EndBerserk();
}

// --- one-shot slots ------------------------------------------------------------------

TAcrOneEffect* TAcrAcnEffect::GetSlot(int32_t slot) const {
    // A slot out of range or holding null reads as the placeholder, so the result can be used
    // without a null check.
    TAcrOneEffect* task = slot >= 0 && slot < ONE_EFFECT_SLOTS ? m_slots[slot] : nullptr;
    if (task == nullptr) return TAcrOneEffect::GetPlaceholder();
    if (task == TAcrOneEffect::GetPlaceholder()) return task;
    // A task that ended itself is no longer among the children.
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        if (child == task && child->GetState() != vor::TASK_FINISHED) return task;
    // The remembered task is no longer a running child and may already be deleted, which is why
    // the search compares its pointer and reads the state through the child only.
    return TAcrOneEffect::GetPlaceholder();
}

// The slot must be a valid index, because the final write uses it directly.
void TAcrAcnEffect::ReleaseSlot(int32_t slot) {
    TAcrOneEffect* task = GetSlot(slot);
    // The placeholder is shared by the slots, so it must not be marked finished; a real task is
    // marked here and left to the task tree.
    if (task != TAcrOneEffect::GetPlaceholder()) task->SetState(vor::TASK_FINISHED);
    m_slots[slot] = TAcrOneEffect::GetPlaceholder();
}

// The old task is ended before the new one is attached, so a slot has at most one running effect.
// A null task is stored as it is, and GetSlot turns it into the placeholder.
void TAcrAcnEffect::ReplaceSlot(int32_t slot, TAcrOneEffect* task) {
    ReleaseSlot(slot);
    m_slots[slot] = task;
    if (task != nullptr) AddChild(task);
}

// Starting again while angry ends the running effect and begins a fresh one, unlike the starts
// that retrigger a live task.
void TAcrAcnEffect::StartAngry() { ReplaceSlot(ONE_EFFECT_ANGRY, new TAngryEffect(Owner())); }
void TAcrAcnEffect::EndAngry() { ReleaseSlot(ONE_EFFECT_ANGRY); }

void TAcrAcnEffect::StartBerserk() {
    ReplaceSlot(ONE_EFFECT_BERSERK, new TNormalBerserkEffect(Owner()));
}
void TAcrAcnEffect::EndBerserk() { ReleaseSlot(ONE_EFFECT_BERSERK); }

// Uses the berserk slot on purpose of exclusion: starting the transformation ends a berserk look,
// and FollowBerserk sees the slot as live.
void TAcrAcnEffect::StartTransform() {
    ReplaceSlot(ONE_EFFECT_BERSERK, new TTransformEffect(Owner()));
}

void TAcrAcnEffect::FinishTransform() {
    // Finish has to come before the release, since afterwards the slot leads to the placeholder
    // and the task can no longer be reached.
    GetSlot(ONE_EFFECT_BERSERK)->Finish();
    ReleaseSlot(ONE_EFFECT_BERSERK);
}

void TAcrAcnEffect::PlayCoolSuccess() {
    // The task gets no slot, so several can overlap, and neither GetSlot nor IsBusy takes notice
    // of them.
    if (auto* task = new TCoolSuccess(Owner())) AddChild(task);
}

// The result tells whether the effect was already live: false means this call has just started it,
// not that it failed.
bool TAcrAcnEffect::StartCoolHand() {
    TAcrOneEffect* live = GetSlot(ONE_EFFECT_COOL_HAND);
    if (live->IsLive()) return true;
    ReplaceSlot(ONE_EFFECT_COOL_HAND, new TCoolHandEffect(Owner()));
    return false;
}
void TAcrAcnEffect::EndCoolHand() { ReleaseSlot(ONE_EFFECT_COOL_HAND); }

// A live effect is retriggered in place, so repeated recoveries do not stack tasks or cut the
// running one off.
void TAcrAcnEffect::StartRecovery() {
    TAcrOneEffect* live = GetSlot(ONE_EFFECT_RECOVERY);
    if (live->IsLive())
        live->Retrigger();
    else
        ReplaceSlot(ONE_EFFECT_RECOVERY, new TRecoveryEffect(Owner()));
}
// Finish leaves the task in its slot, unlike ReleaseSlot, so IsRecovering can still follow it
// while it winds down.
void TAcrAcnEffect::EndRecovery() { GetSlot(ONE_EFFECT_RECOVERY)->Finish(); }
bool TAcrAcnEffect::IsRecovering() { return GetSlot(ONE_EFFECT_RECOVERY)->IsRunning(); }

// Asks IsRunning rather than IsLive. Charges and the cool success effect are outside the slots and
// do not count.
bool TAcrAcnEffect::IsBusy() const {
    for (int32_t slot = 0; slot < ONE_EFFECT_SLOTS; ++slot)
        if (GetSlot(slot)->IsRunning()) return true;
    return false;
}

void TAcrAcnEffect::StartBrake() {
    TAcrOneEffect* live = GetSlot(ONE_EFFECT_BRAKE);
    if (live->IsLive()) {
        live->Retrigger();
        return;
    }
    TAcrOneEffect* task = new TBrakeEffect(Owner());
    // A new brake task is retriggered once as well, so the first braking and later ones begin
    // through the same call.
    if (task != nullptr) task->Retrigger();
    ReplaceSlot(ONE_EFFECT_BRAKE, task);
}
void TAcrAcnEffect::EndBrake() { GetSlot(ONE_EFFECT_BRAKE)->Finish(); }

void TAcrAcnEffect::StartDeath(int32_t kind) {
    // Death starts once: the flag is set before the task is made, and EndDeath leaves it set, so
    // repeated calls cannot restart the fire.
    if ((m_flags & ACN_EFFECT_DEATH_STARTED) != 0) return;
    m_flags |= ACN_EFFECT_DEATH_STARTED;
    ReplaceSlot(ONE_EFFECT_DEATH, new TDeadEffect(Owner(), kind));
}
void TAcrAcnEffect::EndDeath() { ReleaseSlot(ONE_EFFECT_DEATH); }

void TAcrAcnEffect::StartImpurity() {
    TAcrOneEffect* live = GetSlot(ONE_EFFECT_IMPURITY);
    if (live->IsLive())
        live->Retrigger();
    else
        ReplaceSlot(ONE_EFFECT_IMPURITY, new TImpurityEffect(Owner()));
}
void TAcrAcnEffect::EndImpurity() { GetSlot(ONE_EFFECT_IMPURITY)->Finish(); }

// Follows the same start and finish pattern as the recovery, but Update also ends it when the
// character is held.
void TAcrAcnEffect::StartRing() {
    TAcrOneEffect* live = GetSlot(ONE_EFFECT_RING);
    if (live->IsLive())
        live->Retrigger();
    else
        ReplaceSlot(ONE_EFFECT_RING, new TRingEffect(Owner()));
}
void TAcrAcnEffect::EndRing() { GetSlot(ONE_EFFECT_RING)->Finish(); }

void TAcrAcnEffect::StartDevideBlood() {
    ReplaceSlot(ONE_EFFECT_DEVIDE_BLOOD, new TDevideBloodEffect(Owner()));
}
void TAcrAcnEffect::EndDevideBlood() { ReleaseSlot(ONE_EFFECT_DEVIDE_BLOOD); }

// --- charges -----------------------------------------------------------------------

TChargeEffect* TAcrAcnEffect::GetCharge(int32_t id) const {
    for (vor::Task* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetId() != id || child->GetState() == vor::TASK_FINISHED) continue;
        auto* charge = static_cast<TChargeEffect*>(child);
        // A stopped charge ends at its next update: it counts as gone.
        if (!charge->IsStopped()) return charge;
    }
    return nullptr;
}

bool TAcrAcnEffect::StartChargeOf(int32_t id, int32_t kind) {
    TChargeEffect* charge = GetCharge(id);
    // A charge that was stopped but has not yet ended is skipped by GetCharge, so a new one is
    // created beside it instead of reviving the old.
    if (charge == nullptr) {
        charge = new TChargeEffect(Owner());
        if (charge == nullptr) return false;
        AddChild(charge, id);
    }
    // A charge that is still going is reused and given the new kind.
    return charge->Start(kind);
}

bool TAcrAcnEffect::StartCharge(int32_t kind) { return StartChargeOf(1, kind); }
void TAcrAcnEffect::StopCharge() {
    if (TChargeEffect* charge = GetCharge(1)) charge->Stop();
}
bool TAcrAcnEffect::IsCharging() const {
    const TChargeEffect* charge = GetCharge(1);
    return charge != nullptr && charge->IsActive();
}
// IsCharging comes first because it proves that GetCharge will not return null in the second half.
bool TAcrAcnEffect::IsChargeKind(int32_t kind) const { return IsCharging() && GetCharge(1)->GetKind() == kind; }
bool TAcrAcnEffect::StartCharge2(int32_t kind) { return StartChargeOf(2, kind); }
void TAcrAcnEffect::StopCharge2() {
    if (TChargeEffect* charge = GetCharge(2)) charge->Stop();
}
bool TAcrAcnEffect::IsCharging2() const {
    const TChargeEffect* charge = GetCharge(2);
    return charge != nullptr && charge->IsActive();
}
bool TAcrAcnEffect::IsChargeKind2(int32_t kind) const { return IsCharging2() && GetCharge(2)->GetKind() == kind; }

// Works in two stages. Until a line is remembered, it searches the handles for one with the mark;
// from then on it keeps that line alive, requesting it again whenever no handle is still playing
// it.
void TAcrAcnEffect::TrackLine(const CAcnLineEffectBase** remembered, uint8_t mark) {
    if (*remembered != nullptr) {
        for (const CAcrEffBis& handle : m_lineEffects)
            if (handle.GetLine() == *remembered && handle.IsPlaying() && !handle.IsEnd()) return;
        // The restart goes through the strategy like a normal request instead of taking a handle
        // directly.
        RequestLineEffect(*remembered);
        return;
    }
    // The search does not stop at the first match, so with several marked lines the one in the
    // last handle is remembered.
    for (const CAcrEffBis& handle : m_lineEffects)
        if (IsEffectLineMarked(handle.GetLine(), mark)) *remembered = handle.GetLine();
}

// The barrier shows only after a hit has landed and only while the action that landed it still
// runs. StartLineEffectGated supplies the line and OnActionHit the action, in either order.
void TAcrAcnEffect::TrackBarrier() {
    if (m_barrierLine == nullptr) return;
    if (m_hitAction != nullptr) {
        const TAcrAction* action = GetAction();
        const void* running = action != nullptr ? action->GetActionData() : nullptr;
        // Actions are told apart by the address of their data, so this notices a change to another
        // action without an explicit signal.
        if (running != m_hitAction) {
            EndLineEffect(m_barrierLine);
            return;
        }
        // The flag keeps the line from being started again at each update, which would take up one
        // handle after another.
        if ((m_flags & ACN_EFFECT_BARRIER_RUNNING) == 0) {
            StartLineEffect(m_barrierLine);
            m_flags |= ACN_EFFECT_BARRIER_RUNNING;
        }
    } else if ((m_flags & ACN_EFFECT_BARRIER_RUNNING) != 0) {
        EndLineEffect(m_barrierLine);
        m_flags &= static_cast<uint8_t>(~ACN_EFFECT_BARRIER_RUNNING);
    }
}

void TAcrAcnEffect::PlayBreechSE() { RequestSe("241_breech_m92f1", 1.0f, nullptr, nullptr, 0.0f, nullptr); }

void TAcrAcnEffect::PlayReloadEffect(int32_t table, int32_t kind, int32_t variant, float scale) {
    // A variant other than 0 and 1 would read another kind's entry.
    if (kind < 1 || kind > 5 || variant < 0 || variant > 1) return;
    // Variants of a kind lie side by side: kind 3, variant 1 gives 1 + 2 x 2 = 5, the left-hand
    // entry that mirrors index 4.
    const int32_t index = variant + 2 * (kind - 1);
    const TAcrModel* model = GetModel();
    const CAtMesh* mesh = model != nullptr ? model->GetMesh() : nullptr;
    // Any nonzero table number selects the second set.
    const ReloadEntry& entry = kReloadTables[table != 0 ? 1 : 0][index];
    for (const ReloadPlacement& placement : entry.m_placements) {
        if (placement.m_bone == nullptr) break;
        // Scale first, then the turns about x, y and z, then the offset.
        Matrix4 local = Matrix4::rotationZ(placement.m_angles[2]) * Matrix4::rotationY(placement.m_angles[1]) *
                        Matrix4::rotationX(placement.m_angles[0]) * Matrix4::scale(Vector3(scale, scale, scale));
        // The offset is set after the product, so the scale changes the effect's size but not its
        // distance from the bone.
        local.setTranslation(Vector3(placement.m_offset[0], placement.m_offset[1], placement.m_offset[2]));
        float offset[16];
        CopyEffectColumns(local, offset);
        vor::zodiv::StartReloadEffect(mesh, placement.m_bone, offset);
    }
}

void TAcrAcnEffect::OnActionHit() {
    // Only the first hit of an action is taken; later ones return here until ResetActionHit, so
    // the item stock grows once and not per enemy struck.
    if (m_hitAction != nullptr) return;
    const TAcrAction* action = GetAction();
    m_hitAction = action != nullptr ? action->GetActionData() : nullptr;
    if (!CGameControl::IsPracticeMode()) AddItemStock(7);
}

// Clears the three barrier values together. With the line gone TrackBarrier returns at once, and
// with the action gone the next hit can be recorded.
void TAcrAcnEffect::ResetActionHit() {
    m_flags &= static_cast<uint8_t>(~ACN_EFFECT_BARRIER_RUNNING);
    m_hitAction = nullptr;
    m_barrierLine = nullptr;
}

// Returns false when no handle accepts the line. There is no check for a line already playing;
// StartLineEffectGated has one.
bool TAcrAcnEffect::StartLineEffect(const CAcnLineEffectBase* line) {
    TAcrCoreChara* owner = Owner();
    for (CAcrEffBis& handle : m_lineEffects)
        if (handle.StartLine(line, owner)) return true;
    return false;
}

bool TAcrAcnEffect::StartLineEffectGated(const CAcnLineEffectBase* line) {
    if (line == nullptr) return false;
    TAcrCoreChara* owner = Owner();
    // A barrier line is only remembered here, and TrackBarrier decides whether it may show.
    // Clearing the running flag lets it start right away if a hit was already recorded. The result
    // is false even then.
    if (IsEffectLineMarked(line, LINE_MARK_BARRIER)) {
        m_barrierLine = line;
        m_flags &= static_cast<uint8_t>(~ACN_EFFECT_BARRIER_RUNNING);
        TrackBarrier();
        return false;
    }
    if (IsSpinLine(line)) {
        float matrix[16];
        // The limit on spin effects depends on where the effect would appear. Without a world
        // matrix or a valid request the limit is passed over and the line starts normally.
        if (line->GetWorldMatrix(matrix, owner)) {
            const float at[4] = {matrix[12], matrix[13], matrix[14], 1.0f};
            CEffectReqCtrl request(owner, at);
            if (request.IsValid() && !AllowSpinEffect(request)) return false;
        }
    }
    // The same line may not play twice at a time; lines are compared by address.
    for (const CAcrEffBis& handle : m_lineEffects)
        if (handle.GetLine() == line && handle.IsPlaying()) return false;
    for (CAcrEffBis& handle : m_lineEffects) {
        if (handle.StartLine(line, owner)) {
            // The effect stays bound until its line ends, also once it finished.
            handle.SetAutoRelease(false);
            return true;
        }
    }
    return false;
}

bool TAcrAcnEffect::EndSourceEffect(const CAcnLineEffectBase* source) {
    bool ended = false;
    // The call stands before the "or", so each handle is asked even after one has ended. Swapping
    // the operands would stop at the first match.
    for (CAcrEffBis& handle : m_lineEffects) ended = handle.EndSource(source) || ended;
    return ended;
}

bool TAcrAcnEffect::EndLineEffect(const CAcnLineEffectBase* line) {
    bool ended = false;
    for (CAcrEffBis& handle : m_lineEffects) ended = handle.EndLine(line) || ended;
    return ended;
}

bool TAcrAcnEffect::StartSourceEffect(const CAcnLineEffectBase* source) {
    TAcrCoreChara* owner = Owner();
    for (CAcrEffBis& handle : m_lineEffects)
        if (handle.StartSource(source, owner)) return true;
    return false;
}

bool TAcrAcnEffect::StartTraceEffect(const CAcnLineTrace* line) {
    TAcrCoreChara* owner = Owner();
    for (CAcrEffTrace& handle : m_traces)
        if (handle.Start(line, owner)) return true;
    return false;
}

// Stops at the first handle that held the line, whereas EndLineEffect goes through the whole pool.
bool TAcrAcnEffect::EndTraceEffect(const CAcnLineTrace* line) {
    for (CAcrEffTrace& handle : m_traces)
        if (handle.End(line)) return true;
    return false;
}

bool TAcrAcnEffect::StartModelEffect(const CAcnLineModel* line) {
    TAcrCoreChara* owner = Owner();
    for (CAcrEffModel& handle : m_modelEffects)
        if (handle.Start(line, owner)) return true;
    return false;
}

bool TAcrAcnEffect::EndModelEffect(const CAcnLineModel* line) {
    for (CAcrEffModel& handle : m_modelEffects)
        if (handle.End(line)) return true;
    return false;
}

void TAcrAcnEffect::ReleaseModelEffects() {
    for (CAcrEffModel& handle : m_modelEffects) handle.Release();
}

// Each path returns true, so the result says nothing about whether something was shown. Spark and
// blood have separate limits, and a refused spark does not hold back the blood.
bool TAcrAcnEffect::PlayHitEffect(const CDamageInfo* hit, const CEffectReqCtrl& request) {
    TAcrCoreChara* struck = Owner();
    if (hit == nullptr || struck == nullptr) return true;
    const float* contact = hit->GetContactPoint();
    // The contact normal is the direction the hit travels.
    const float* direction = hit->GetNormal();

    // The spark sits on the nearest joint of the struck model.
    float spark[3] = {contact[0], contact[1], contact[2]};
    if (const TAcrModel* model = GetModel()) {
        float joint[3];
        if (model->FindNearestJoint(joint, contact)) std::memcpy(spark, joint, sizeof(spark));
    }
    // Cell 3 of this record gives the body kind. Kinds 18 and 23 count as hard; a character
    // without a record gets 0 and counts as soft.
    const uint8_t* body = struck->FindParamRecord(87, -1);
    const int32_t bodyKind = body != nullptr ? AcnCellInt(body, 3) : 0;
    const bool hardBody = bodyKind == 18 || bodyKind == 23;

    if (AllowHitSpark(request)) {
        const char* name = hit->GetAttackName();
        float at[3];
        // A hit that starts a rampage plays at the character's own position and keeps the attack's
        // effect name, even on a hard body.
        if (hit->IsRampageStartHit()) {
            if (!struck->GetWorldPosition(at)) std::memcpy(at, spark, sizeof(at));
        } else {
            std::memcpy(at, spark, sizeof(at));
            if (hardBody) name = "hit_hibana";
        }
        if (name != nullptr && name[0] != 0) {
            float matrix[16];
            // The request supplies orientation and scale; only the translation is replaced by the
            // chosen point.
            GetEffectAreaMatrix(request, matrix);
            matrix[12] = at[0];
            matrix[13] = at[1];
            matrix[14] = at[2];
            RequestEffect(name, matrix);
        }
    }

    // An attacker that asked to be told of its hit's effect is told.
    TAcrCoreChara* attacker = hit->GetAttacker();
    // The notice is cleared once used, so it serves a single hit. This happens even when the spark
    // was refused.
    if (TAcrState* theirs = attacker != nullptr ? attacker->GetState() : nullptr; theirs != nullptr && theirs->GetAttackerNotice())
        theirs->SetAttackerNotice(false);

    if ((hit->GetFlags() & DAMAGE_PARTY_MEMBER) != 0 && !struck->HasKindFlag(16u)) vor::zodiv::AddScreenBlood();

    // Hits without damage end here, after the spark, the notice and the screen blood, which do not
    // depend on damage.
    if (hit->GetRawDamage() <= 0.0f || !AllowHitBlood(request)) return true;
    float area[16];
    GetEffectAreaMatrix(request, area);
    float matrix[16];
    // The swing gives the better direction for a blade; otherwise the spray follows the hit's
    // direction.
    if (!BladeBloodMatrix(hit, area, matrix)) {
        // +y turned onto the hit direction, at the area's scale, at the contact.
        float q[4];
        const float up[3] = {0.0f, 1.0f, 0.0f};
        TAcrCoreChara::ShortestArcRotation(q, up, direction);
        const Matrix4 turn = Matrix4::rotation(Vectormath::Aos::Quat(q[0], q[1], q[2], q[3]));
        CopyEffectColumns(turn * Matrix4::scale(Vector3(area[0], area[5], area[10])), matrix);
        matrix[12] = contact[0];
        matrix[13] = contact[1];
        matrix[14] = contact[2];
    }
    RequestBloodHit(matrix);
    RequestSe("182_blood_splash", 1.0f, contact, direction, 0.0f, nullptr);
    // Hard bodies still get the blood hit and its sound but neither a splash nor a step of the
    // shared counter.
    if (hardBody) return true;
    g_hitBloodCounter = (g_hitBloodCounter + 1) % 3;
    if (g_hitBloodCounter == 0) {
        // The splash starts 50 units past the contact along the hit: contact (0, 100, 0) with
        // direction (0, 0, 1) gives (0, 100, 50). The fourth value is 1 for this point and 0 for
        // the direction below.
        const float from[4] = {contact[0] + 50.0f * direction[0], contact[1] + 50.0f * direction[1],
                               contact[2] + 50.0f * direction[2], 1.0f};
        float along[4] = {direction[0], direction[1], direction[2], 0.0f};
        static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        vor::zodiv::SpawnBloodSplash(from, along, 20.0f, kWhite);
    }
    return true;
}

int32_t TAcrAcnEffect::PlayVoice(TAcrCoreChara* chara, float distance, const char* const* names, int32_t count) {
    if (names == nullptr || count <= 0) return 0;
    // The low eight bits are dropped before the remainder is taken: a draw of 1000 becomes 3, and
    // with two names that picks index 1.
    const int32_t pick = static_cast<int32_t>((platform::win32::rand() >> 8) % count);
    const char* name = names[pick];
    if (name == nullptr) return 0;
    TAcrCoreChara* owner = Owner();
    // The group lookup is made only for an owner in game control. The test concerns this
    // component's owner, not the character passed in.
    const bool partner = owner != nullptr && owner->IsInGameControl() && CGroupChara(owner).IsPartner();
    RequestActorVoice(chara, name, distance, partner ? 0.5f : 1.0f);
    // The name is copied so the destructor can stop the voice later. strncpy adds no terminator to
    // a name that fills the buffer, hence the write that follows.
    std::strncpy(m_lastVoice, name, sizeof(m_lastVoice) - 1);
    m_lastVoice[sizeof(m_lastVoice) - 1] = 0;
    return 1;
}

// The same key gets the same slot until it is released. The first loop looks through all slots
// before a free one is claimed, so a key cannot hold two. Null comes back for a null key or when
// the slots are used up.
int32_t* TAcrAcnEffect::GetSeHandle(const void* key) {
    const uint64_t k = reinterpret_cast<uintptr_t>(key);
    if (k == 0) return nullptr;
    for (int32_t i = 0; i < ACN_EFFECT_SOUND_HANDLES; ++i)
        if (m_seKeys[i] == k) return &m_seIds[i];
    for (int32_t i = 0; i < ACN_EFFECT_SOUND_HANDLES; ++i) {
        if (m_seKeys[i] == 0) {
            m_seKeys[i] = k;
            return &m_seIds[i];
        }
    }
    return nullptr;
}

void TAcrAcnEffect::ReleaseSeHandle(const void* key) {
    const uint64_t k = reinterpret_cast<uintptr_t>(key);
    if (k == 0) return;
    for (int32_t i = 0; i < ACN_EFFECT_SOUND_HANDLES; ++i) {
        if (m_seKeys[i] == k) {
            // Frees the slot for another key; the sound itself is not stopped here.
            m_seIds[i] = -1;
            m_seKeys[i] = 0;
        }
    }
}

// The Request methods pass the wish to the strategy, while the Start methods take a handle
// directly. Without a strategy nothing is played and the result is false.
bool TAcrAcnEffect::RequestLineEffect(const CAcnLineEffectBase* line) {
    TAcrStrategy* strategy = GetStrategy();
    return strategy != nullptr && strategy->PlayEffect(line);
}

bool TAcrAcnEffect::RequestLineEffectGated(const CAcnLineEffectBase* line) {
    TAcrStrategy* strategy = GetStrategy();
    return strategy != nullptr && strategy->PlayLineEffect(line);
}

bool TAcrAcnEffect::RequestSourceEffect(const CAcnLineEffectBase* source) {
    TAcrStrategy* strategy = GetStrategy();
    return strategy != nullptr && strategy->SpawnLineBlood(source);
}

// Zero stands for no voice, matching what PlayVoice returns when it has nothing to play.
int32_t TAcrAcnEffect::RequestVoice(TAcrCoreChara* chara, float distance, const char* const* names, int32_t count) {
    TAcrStrategy* strategy = GetStrategy();
    return strategy != nullptr ? strategy->PlayVoice(chara, distance, names, count) : 0;
}

void TAcrAcnEffect::PlayStatueTouch() {
    TAcrCoreChara* owner = Owner();
    Matrix4 joint;
    // The effect needs the joint, but the sound below plays even when the joint is not found.
    if (owner != nullptr && owner->GetBoneMatrix("ido", &joint)) {
        float matrix[16];
        CopyEffectColumns(joint, matrix);
        RequestEffect("pl_jouka", matrix);
    }
    RequestSe("202_touch_statue", 1.0f, nullptr, nullptr, 0.0f, nullptr);
}

void TAcrAcnEffect::PlayTwinStart() {
    TAcrCoreChara* owner = Owner();
    Matrix4 joint;
    if (owner == nullptr || !owner->GetBoneMatrix("ido", &joint)) return;
    float matrix[16];
    CopyEffectColumns(joint, matrix);
    // Element 13 is the y translation, so the effect appears 100 units above the joint.
    matrix[13] += 100.0f;
    RequestEffect("pl_twinstart", matrix);
}

// The result is always -1: the request is only queued with the handle pointer, so a caller that
// needs the id must pass a handle.
int32_t PlayActorSE(TAcrCoreChara* chara, const char* cue, float volume, float distance, int32_t* handle) {
    RequestActorSe(chara, cue, distance, handle, volume);
    return -1;
}

// Stops by cue name alone; no character is given to narrow it down.
void StopActorSE(const char* cue) { StopSe(cue); }
