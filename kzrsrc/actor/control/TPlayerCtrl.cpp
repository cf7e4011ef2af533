/*
 * Turns a virtual pad's buttons and stick into a heroine's targets, turning, charge level and
 * camera news. UpdateNormal sets the order: enemy search, the pending turn request, pad reading
 * and lock-on, turning and command evaluation, then the target choice and the command taps. The
 * search leaves weak target handles that the turning steps read afterwards. The charge runs beside
 * this: a held button raises the level stored in the controller, and release steps then play it
 * out. The pad is reached through GetPad, so the shared steps do not depend on which pad a
 * controller owns.
 */
#include "TPlayerCtrl.h"

#include <algorithm>
#include <cmath>

#include "AcnData.h"
#include "AcnManager.h"
#include "CameraEffects.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GameMath.h"
#include "GroupChara.h"
#include "HudLockOn.h"
#include "InputCommand.h"
#include "OptionSettings.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrAction.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "Task.h"

namespace {

constexpr int32_t kSubButtonHeld = 18;  // circle held
constexpr int32_t kSubButtonWithOther = 100;
constexpr float kLockOnNearRange = 1000.0f;

// One selector shared by all controllers; while it is null the candidate list stays empty and its
// Get returns null for any slot.
LockOnSelector s_lockOnSelector = nullptr;

LockOnCandidates SelectLockOnCandidates(TAcrCoreChara* chooser) {
    LockOnCandidates candidates;
    if (s_lockOnSelector != nullptr && chooser != nullptr) s_lockOnSelector(chooser, kLockOnNearRange, &candidates);
    return candidates;
}

bool CtrlInGameControl(const TAcrCore* component) {
    TAcrEntity* entity = component->GetEntity();
    return entity != nullptr && entity->IsInGameControl();
}

constexpr const char* kChargeCue = "089_2_tame_bmrng";

// A mirage copy shows no charge and makes no sound.
bool IsMirageCopy(const TAcrCore* component) {
    const TAcrStrategy* strategy = component->GetStrategy();
    return strategy != nullptr && strategy->IsMirage();
}

}  // namespace

void SetLockOnSelector(LockOnSelector selector) {
    s_lockOnSelector = selector;
}

// --- TBoomHold ---------------------------------------------------------------

int32_t TBoomHold::Update() {
    // Holding counts only in the idle phase, so a button kept down during a release earns nothing
    // and the next charge starts from zero.
    if (m_ctrl->IsSubButtonHeldAlone() && m_phase == CHARGE_IDLE) {
        // Frame time in seconds becomes frames at 60 per second: half a second of holding adds 30.
        // The cap of 6000 is reached after 100 seconds.
        m_holdTime = std::min(m_holdTime + vor::GetFrameTime() * 60.0f, static_cast<float>(CHARGE_HOLD_MAX));
        const int32_t level = ChargeLevelForHold(m_holdTime);
        // CHARGE_NONE is 5, above the real levels, so it needs its own test: from 5 a level 3 is
        // accepted, from 3 a level 4 is, but from 4 a level 3 is not.
        const int32_t current = m_ctrl->GetEffectiveChargeLevel();
        // Levels only rise while the button stays held.
        if (level != CHARGE_NONE && (current == CHARGE_NONE || current < level)) m_ctrl->SetChargeLevel(level);
    } else {
        m_holdTime = 0.0f;
    }
    // Runs whether or not the button is held, so the glow and the sound also end once the level
    // has been cleared elsewhere.
    ShowCharge();
    return vor::TASK_RUNNING;
}

void TBoomHold::ShowCharge() {
    TAcrAcnEffect* effect = m_ctrl->GetEffect();
    if (effect == nullptr || IsMirageCopy(m_ctrl)) return;
    const int32_t level = m_ctrl->GetEffectiveChargeLevel();
    if (level == CHARGE_NONE) {
        effect->StopCharge();
        StopSe(kChargeCue);
    } else if (!effect->IsChargeKind(level)) {
        // The cue plays only when no glow is running yet; a rise from level 3 to 4 changes the
        // glow without starting the sound again.
        if (!effect->IsCharging()) {
            TAcrEntity* entity = m_ctrl->GetEntity();
            TAcrCoreChara* chara = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
            PlayActorSE(chara, kChargeCue, 1.0f, 1000.0f, nullptr);
        }
        effect->StartCharge(level);
    }
    // The phase becomes 3 or 4 only through ReleaseStep. The second test keeps the glow from being
    // started again on each update.
    if ((m_phase == 3 || m_phase == 4) && !effect->IsCharging2()) effect->StartCharge2(m_phase);
}

void TBoomHold::ReleaseStep() {
    // While the level still reads 3 or 4, a call just restarts the release with a count of zero.
    // Counting begins once the level has been cleared: after level 3, thirteen calls count up and
    // the fourteenth returns to idle.
    const int32_t level = m_ctrl->GetEffectiveChargeLevel();
    if (level == 3 || level == 4) {
        m_phase = level;
        m_releaseLimit = level == 3 ? 14 : 29;
        m_releaseCount = 0;
    } else if (m_phase != CHARGE_IDLE && ++m_releaseCount >= m_releaseLimit) {
        // Back in the idle phase, Update can count a new hold again.
        m_phase = CHARGE_IDLE;
        m_releaseCount = m_releaseLimit = 0;
        if (TAcrAcnEffect* effect = m_ctrl->GetEffect()) effect->StopCharge2();
    }
}

void TBoomHold::ResetCharge() {
    if (TAcrAcnEffect* effect = m_ctrl->GetEffect()) {
        effect->StopCharge();
        effect->StopCharge2();
    }
    if (!IsMirageCopy(m_ctrl)) StopSe(kChargeCue);
    // During game control the phase and count survive, so a release already under way can still
    // finish through ReleaseStep.
    if (!CtrlInGameControl(m_ctrl)) {
        m_phase = CHARGE_IDLE;
        m_releaseCount = 0;
    }
}

bool TBoomHold::GetBlinkOn() const {
    // Idle with level 3 or 4 gives a steady on. In a release the count's parity decides: 0 is off,
    // 1 on, 2 off.
    if (m_phase == CHARGE_IDLE) {
        const int32_t level = m_ctrl->GetEffectiveChargeLevel();
        return level == 3 || level == 4;
    }
    return (m_releaseCount & 1) != 0;
}

bool TBoomHold::GetBlinkOff() const {
    // The exact opposite of GetBlinkOn during a release; when idle it is false, so an uncharged
    // controller reports neither on nor off.
    return m_phase != CHARGE_IDLE && (m_releaseCount & 1) == 0;
}

// --- TPlayerCtrl -------------------------------------------------------------

TPlayerCtrl::TPlayerCtrl(TActor* actor) : TActorCtrlInc(actor) {
    CAcnManager* data = nullptr;
    // Without kind flag 2 no charge task is made and m_charge stays null, which is why its users
    // test it first.
    if (GetActData(&data) && CheckKindFlag(data->GetKindFlags(), 2))
        m_charge = static_cast<TBoomHold*>(AddChild(new TBoomHold(actor, this)));
}

void TPlayerCtrl::EnableButtonsByMask(uint32_t mask) {
    // Bit b stands for button b, so a mask of 5 enables buttons 0 and 2. The shift requires
    // PAD_BUTTONS to be at most 32.
    for (int32_t b = 0; b < PAD_BUTTONS; ++b)
        if ((mask & (1u << b)) != 0) GetPad()->EnableButton(b);
}

void TPlayerCtrl::DisableButtonsByMask(uint32_t mask) {
    for (int32_t b = 0; b < PAD_BUTTONS; ++b)
        if ((mask & (1u << b)) != 0) GetPad()->DisableButton(b);
}

bool TPlayerCtrl::CanSquash() const {
    const TAcrAcnEffect* effect = GetEffect();
    // A missing effect component does not block the squash; only a busy one does.
    if (effect != nullptr && effect->IsBusy()) return false;
    return m_squashCandidate.Get() != nullptr;
}

void TPlayerCtrl::SetSquashCandidate(TAcrCore* candidate) {
    TAcrEntity* entity = candidate != nullptr ? candidate->GetEntity() : nullptr;
    // Anything that is not a character is stored as null, so passing null or another kind of
    // entity clears the candidate.
    m_squashCandidate.Set(entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr);
}

TAcrCore* TPlayerCtrl::GetSquashCandidate() const {
    return m_squashCandidate.Get();
}

TAcrEntity* TPlayerCtrl::GetFrontTarget() const {
    return m_frontTarget.Get();
}

int32_t TPlayerCtrl::GetEffectiveChargeLevel() const {
    // The strategy decides whose charge counts (a mirage clone has its own).
    TAcrStrategy* strategy = GetStrategy();
    // With no strategy the controller's own stored level counts.
    return strategy != nullptr ? strategy->GetChargeLevel() : m_chargeLevel;
}

bool TPlayerCtrl::IsSubButtonHeld() const {
    return GetPad()->TestCommandBit(kSubButtonHeld);
}

bool TPlayerCtrl::IsSubButtonReleased() const {
    // This is a state, not a single-frame event: it stays true while the button is up until the
    // stored level is cleared. It reads the controller's own level, not the effective one.
    return !GetPad()->TestCommandBit(kSubButtonHeld) && m_chargeLevel != CHARGE_NONE;
}

bool TPlayerCtrl::IsSubButtonHeldAlone() const {
    // If the second command bit comes on during a hold, this turns false and TBoomHold::Update
    // drops the time held so far.
    return GetPad()->TestCommandBit(kSubButtonHeld) && !GetPad()->TestCommandBit(kSubButtonWithOther);
}

void TPlayerCtrl::InterruptCharge() {
    // One call is one release step, so the release limits and the blinking count calls, not
    // elapsed time.
    if (m_charge != nullptr) m_charge->ReleaseStep();
}

void TPlayerCtrl::SetTarget(TAcrCoreChara* chara) {
    // Read before the base class replaces it, or the old target's pulse and record could no longer
    // be reached.
    TAcrCoreChara* old = GetTarget();
    TActorCtrlInc::SetTarget(chara);
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsChara() || !CGroupChara(static_cast<TAcrCoreChara*>(entity)).IsCurrentPlayer())
        return;
    // The old target is unmarked before the new one is marked. In the other order, setting the
    // same target again would leave it unmarked.
    if (old != nullptr) {
        old->StopPulse();
        if (auto* record = static_cast<EnemySpawnRecord*>(old->GetSpawnRecord())) record->m_targeted = 0;
    }
    if (chara != nullptr) {
        chara->StartPulse();
        if (auto* record = static_cast<EnemySpawnRecord*>(chara->GetSpawnRecord())) record->m_targeted = 1;
    }
}

TAcrCoreChara* TPlayerCtrl::GetAimTarget() const {
    // The far search's enemy is offered only when there is no lock-on target, and not in mode
    // zero, while held or during an attack.
    if (GetTarget() != nullptr || IsModeZeroOrHeld(this)) return nullptr;
    TAcrAction* action = GetAction();
    if (action != nullptr && action->IsAttacking()) return nullptr;
    return m_aimTarget.Get();
}

void TPlayerCtrl::ResetInput() {
    GetPad()->Reset();
    if (m_charge != nullptr) {
        m_charge->ResetCharge();
        // The stored level is kept during game control, matching ResetCharge, which keeps a
        // running release then.
        if (!CtrlInGameControl(this)) ClearChargeLevel();
    }
}

bool TPlayerCtrl::GetStickAngle(float* angle) const {
    *angle = m_stickAngle;
    // The angle is written even when the result is false; after a centred stick it holds the
    // actor's own yaw.
    return (m_flags & PLAYER_CTRL_STICK_VALID) != 0;
}

bool TPlayerCtrl::TestStepInput(const AcnComboStep* step) {
    return step != nullptr && step->m_input != nullptr && TestInputCommand(step->m_input);
}

bool TPlayerCtrl::TestInputCommand(const CInputCommand* command) {
    return GetPad()->TestInputCommand(command);
}

void TPlayerCtrl::GetStickTiltVector(float out[3]) const {
    // Carries the amount of tilt alone, on the third axis; the stick's direction is lost here.
    out[0] = out[1] = 0.0f;
    out[2] = GetFrameTilt();
}

float TPlayerCtrl::GetFrameTilt() const {
    const CPadFrame* frame = GetPad()->GetFrame();
    if (frame == nullptr) return 0.0f;
    // The larger axis, not the vector's length: a stick at (0.6, 0.8) has a tilt of 0.8, not 1.
    return std::fmax(std::fabs(frame->m_stick.m_stickX), std::fabs(frame->m_stick.m_stickY));
}

namespace {

// A search keeps the best candidate so far; its values become the limits
// every later candidate must beat on all three.
struct CtrlSearch {
    // A cosine and a lower limit, while the distance and height are upper limits. The starting
    // values are the search's outer bounds.
    float m_dot;
    float m_distance;
    float m_height;
    TAcrEntity* m_best = nullptr;

    bool Offer(TAcrEntity* entity, float dot, float distance, float height) {
        // Equal values pass, so a later tie wins. After an enemy at dot 0.9 and distance 300, one
        // at distance 200 but dot 0.8 is refused although it is nearer.
        if (height > m_height || distance > m_distance || dot < m_dot) return false;
        m_dot = dot;
        m_distance = distance;
        m_height = height;
        m_best = entity;
        return true;
    }
};

}  // namespace

void TPlayerCtrl::SearchTargets() {
    // The candidate is the search's own: an enemy gone since is never kept.
    m_squashCandidate.Set(nullptr);
    // Near: the front half circle, up to 400 away and 1000 in height.
    CtrlSearch nearSearch{0.0f, 400.0f, 1000.0f};
    // Far: 60 degrees to either side (cosine 0.5), up to 3500 away but only 500 in height.
    CtrlSearch farSearch{0.5f, 3500.0f, 500.0f};
    TActor* own = GetActor();
    TAcrEntity* entity = GetEntity();
    TAcrPhysics* physics = GetPhysics();
    vor::Task* actors = own != nullptr ? own->vor::Task::GetParent() : nullptr;
    // If any of these is missing the loop is skipped, and both targets are cleared below instead
    // of keeping old values.
    if (entity != nullptr && physics != nullptr && actors != nullptr) {
        const float* p = physics->GetPosition();
        const float yaw = physics->GetRotY();
        // Yaw 0 faces along +z, the same convention as the atan2(x, z) calls in the turning steps.
        const float facing[2] = {std::sin(yaw), std::cos(yaw)};
        for (vor::Task* child = actors->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            // The id must be tested before the cast to TActor below, which is valid only for actor
            // tasks.
            if (child == own || child->GetId() != ACTOR_LIVE_ID) continue;
            TAcrEntity* other = static_cast<TActor*>(child)->GetEntity();
            if (other == nullptr || !other->IsEnemy() || !other->JoinsCharaCollision()) continue;
            TAcrPhysics* theirs = other->GetPhysics();
            if (theirs == nullptr) continue;
            const float dx = theirs->GetPosition()[0] - p[0];
            const float dz = theirs->GetPosition()[2] - p[2];
            const float height = std::fabs(theirs->GetPosition()[1] - p[1]);
            const float distance = std::sqrt(dx * dx + dz * dz);
            // An enemy exactly above, below or at the same spot has no direction, and the division
            // below would fail.
            if (distance == 0.0f) continue;
            // The cosine of the angle off the facing. Facing +z, an enemy at dx 300 and dz 400 is
            // 500 away with dot 0.8: too far for the near search, accepted by the far one.
            const float dot = (dx * facing[0] + dz * facing[1]) / distance;
            // Offer comes first because it must record the best enemy whatever the grab test says.
            // The squash candidate is the last accepted enemy that can be grabbed, so it may
            // differ from the front target.
            if (nearSearch.Offer(other, dot, distance, height) && other->GetState() != nullptr &&
                entity->IsChara() && other->GetState()->CanBeGrabbed(static_cast<TAcrCoreChara*>(entity)))
                m_squashCandidate.Set(static_cast<TAcrCoreChara*>(other));
            farSearch.Offer(other, dot, distance, height);
        }
    }
    m_frontTarget.Set(static_cast<TAcrCoreChara*>(nearSearch.m_best));
    m_aimTarget.Set(farSearch.m_best != nullptr ? static_cast<TAcrCoreChara*>(farSearch.m_best) : nullptr);
}

bool TPlayerCtrl::UpdateTarget() {
    TAcrEntity* entity = GetEntity();
    TAcrCoreChara* own = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    TAcrCoreChara* old = GetTarget();
    CAcrMark* mark = GetMark();
    if (!IsLockOn()) {
        SetTarget(nullptr);
        m_targetCycle = 0;
        const LockOnCandidates candidates = SelectLockOnCandidates(own);
        // Without lock-on there is no target, but the best candidate is still shown as the mark's
        // selection.
        mark->SetSelection(static_cast<TAcrCoreChara*>(candidates.Get(0)));
        return old != nullptr;
    }
    TAcrState* state = GetState();
    // Set by the caller just before; a request raised after this call would wait for the next
    // update.
    const bool next = state != nullptr && state->IsLockOnHold();
    // A large enemy stays the target only while in sight.
    const bool lost = old != nullptr && old->IsLargeEnemy() && own != nullptr && !own->HasClearLine(old);
    // With no request and nothing lost, the target is kept without asking the selector.
    if (!next && !lost) return false;
    const LockOnCandidates candidates = SelectLockOnCandidates(own);
    m_targetCycle = 0;
    auto* candidate = static_cast<TAcrCoreChara*>(candidates.Get(0));
    if (candidate == nullptr) {
        SetTarget(nullptr);
        mark->SetSelection(nullptr);
        return old != nullptr;
    }
    // Asked for the next one: the first candidate after the best that is
    // not the old target.
    if (next && old != nullptr) {
        // With candidates A and B and old target A, slot 0 matches and slot 1 gives B. If A is the
        // only candidate, Get wraps back to it, the count ends the loop and the target stays A.
        for (int32_t tries = 0; candidate == old && tries < candidates.m_count; ++tries) {
            m_targetCycle = (m_targetCycle + 1) % LockOnCandidates::SLOTS;
            candidate = static_cast<TAcrCoreChara*>(candidates.Get(m_targetCycle));
        }
    }
    SetTarget(candidate);
    mark->SetSelection(candidate);
    return candidate != old;
}

void TPlayerCtrl::ApplyTurnRequest() {
    // The base call is needed because this class's own SetTurnRate only stores a request. Clearing
    // it afterwards means a rate must be requested again for each update.
    TActorCtrlInc::SetTurnRate(m_requestedTurnRate);
    m_requestedTurnRate = 0.0f;
}

void TPlayerCtrl::PostUpdateCore(bool first, CGameCamera* camera) {
    m_leanAngle = 0.0f;
    TAcrState* state = GetState();
    if (!IsModeZeroOrHeld(this) && !(state != nullptr && state->IsTurnLocked())) {
        const float before = GetFacingAngle();
        // The first step that takes charge wins. TurnByStick must lead, since it refreshes the
        // stick angle and its valid flag.
        if (!TurnByStick() && !TurnToLockTarget()) TurnToFrontTarget();
        if ((m_flags & PLAYER_CTRL_LEAN) != 0) {
            const float turned = std::clamp(WrapAngle(GetFacingAngle() - before), -1.57f, 1.57f);
            // Leans against the turn, in proportion to it: a turn of 0.157 gives -0.07, and a
            // quarter turn or more gives the limit of 0.7.
            m_leanAngle = -0.7f / 1.57f * turned;
        }
    }
    if (camera != nullptr) InformCamera(camera);
    // The guard is held while the current action has a guard row.
    TAcrAction* action = GetAction();
    const bool guard = action != nullptr && AcnCountRecordRows(action->GetActionData(), 35) > 0;
    if (state != nullptr) state->SetGuardHeld(guard);
    if (camera != nullptr) {
        camera->SetGuardFlag(state != nullptr && state->IsGuardHeld() ? 1 : 0);
        camera->SetPlayerFlag(state != nullptr && state->IsOnGround() ? 1 : 0);
    }
    UpdateDirectionCodes();
    // A new target: the lock-on view turns to it.
    if (camera != nullptr && first) camera->RequestReaim();
}

void TPlayerCtrl::InformCamera(CGameCamera* camera) {
    float point[3];
    if (TAcrCoreChara* target = GetTarget()) {
        target->GetLockOnPoint(point);
        PlaceHudLockOnCursor(point);
    }
    // Surrounded, the camera draws back.
    TAcrEntity* entity = GetEntity();
    if (entity != nullptr && entity->IsChara() && static_cast<TAcrCoreChara*>(entity)->IsSurrounded())
        EngageSurroundPull();
    else
        ReleaseSurroundPull();
    // The camera follows the controlled heroine's body centre: half the
    // height of her body row, an integer cell as her model's body reads it.
    TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
    // The focus is the current player's, which need not be the character this controller drives.
    if (player != nullptr && player->GetActor() != nullptr) {
        const float* position = player->GetActor()->GetPosition();
        const uint8_t* row = player->FindParamRecord(87, 0);
        point[0] = position[0];
        // A body cell of 160 raises the focus by 80; without the row it stays at the actor's
        // position.
        point[1] = position[1] + (row != nullptr ? static_cast<float>(AcnCellInt(row, 1)) * 0.5f : 0.0f);
        point[2] = position[2];
        camera->SetPlayerFocus(point);
    }
}

void TPlayerCtrl::UpdateStickAngle() {
    // Cleared first, so the early return for a centred stick or a missing frame leaves the angle
    // marked invalid.
    m_flags &= static_cast<uint8_t>(~PLAYER_CTRL_STICK_VALID);
    const CPadFrame* frame = GetPad()->GetFrame();
    const float x = frame != nullptr ? -frame->m_stick.m_stickX : 0.0f;
    const float y = frame != nullptr ? -frame->m_stick.m_stickY : 0.0f;
    if (x == 0.0f && y == 0.0f) {
        TAcrPhysics* physics = GetPhysics();
        // A centred stick keeps the actor's present yaw, so readers that ignore the flag see no
        // turn.
        m_stickAngle = physics != nullptr ? physics->GetRotY() : 0.0f;
        return;
    }
    // The stick turns with the camera: its angle is measured from the
    // camera's backward direction.
    float camera[12];
    GetGameCameraInfo(camera);
    const float cameraYaw = WrapAngle(std::atan2(-camera[4], -camera[6]));
    // With the camera looking along +z, its backward yaw is half a turn. A raw stick Y of -1 adds
    // atan2(0, 1) = 0, so the result faces -z, towards the camera.
    m_stickAngle = WrapAngle(std::atan2(x, y) + cameraYaw);
    // A NaN would otherwise reach the facing angle; zero replaces it and still counts as valid.
    if (std::isnan(m_stickAngle)) m_stickAngle = 0.0f;
    m_flags |= PLAYER_CTRL_STICK_VALID;
}

bool TPlayerCtrl::IsStickCentred() const {
    const CPadFrame* frame = GetPad()->GetFrame();
    return frame == nullptr || (frame->m_stick.m_stickX == 0.0f && frame->m_stick.m_stickY == 0.0f);
}

bool TPlayerCtrl::TurnByStick() {
    UpdateStickAngle();
    TAcrState* state = GetState();
    // Flag 22 refuses the stick even when tilted, which leaves the turn to TurnToLockTarget, where
    // the same flag has its own rate.
    if ((m_flags & PLAYER_CTRL_STICK_VALID) == 0 || (state != nullptr && state->CheckFlag(22))) return false;
    const bool lockOn = IsLockOn();
    if (state != nullptr && state->IsOnGround()) {
        // On the ground with lock-on and no guard or counter, the facing takes the stick angle at
        // once; otherwise it moves there by TurnStep.
        if (lockOn && !state->IsGuardOrCounterState())
            SetFacingAngle(m_stickAngle);
        else
            FaceTo(TurnStep(m_stickAngle, GetTargetAngle()));
        return true;
    }
    if (!lockOn) {
        // Kept so the attack's cap of 0.03 applies to this one step only; UpdateDirectionCodes
        // reads the turn rate later in the same update.
        const float rate = GetTurnRate();
        TAcrAction* action = GetAction();
        if (action != nullptr && action->IsAttacking()) TActorCtrlInc::SetTurnRate(std::min(rate, 0.03f));
        SetTargetAngle(TurnStep(m_stickAngle, GetTargetAngle()));
        TActorCtrlInc::SetTurnRate(rate);
    }
    // Off the ground the facing takes the stick angle directly, even where the target angle has
    // only moved a step.
    SetFacingAngle(m_stickAngle);
    return true;
}

bool TPlayerCtrl::TurnToLockTarget() {
    TAcrState* state = GetState();
    const bool centred = IsStickCentred();
    const bool guard = state != nullptr && state->IsGuardOrCounterState();
    if (!IsLockOn()) {
        if (centred && guard) SetFacingAngle(GetTargetAngle());
        // False here lets the front target be tried next.
        return false;
    }
    // In a guard or counter, a tilted stick is not overridden by the lock-on target.
    if (guard && !centred) return false;
    TAcrAction* action = GetAction();
    const bool flag22 = state != nullptr && state->CheckFlag(22);
    const bool attacking = action != nullptr && action->IsAttacking();
    const bool onGround = state != nullptr && state->IsOnGround();
    if (!guard && !flag22 && !attacking && !onGround) return false;
    TAcrCoreChara* target = GetTarget();
    TAcrPhysics* own = GetPhysics();
    if (own == nullptr || target == nullptr) {
        if (centred && guard) SetFacingAngle(GetTargetAngle());
        // Counts as handled although there is nothing to turn to, so the front target does not
        // take over during lock-on.
        return true;
    }
    // Flag 22 outranks an attack. An attack uses the requested rate as a switch: 0.2 becomes 1,
    // while 0 stays 0 and gives the attack no turn rate.
    if (flag22)
        TActorCtrlInc::SetTurnRate(1.0f);
    else if (attacking)
        TActorCtrlInc::SetTurnRate(GetTurnRate() != 0.0f ? 1.0f : 0.0f);
    else
        TActorCtrlInc::SetTurnRate(0.5f);
    float point[3];
    target->GetLockOnPoint(point);
    const float towards = std::atan2(point[0] - own->GetPosition()[0], point[2] - own->GetPosition()[2]);
    SetTargetAngle(TurnStep(towards, GetTargetAngle()));
    // The target angle moves by TurnStep, but with a centred stick the facing goes straight to the
    // target.
    if (centred) SetFacingAngle(towards);
    return true;
}

bool TPlayerCtrl::TurnToFrontTarget() {
    TAcrState* state = GetState();
    TAcrAction* action = GetAction();
    TAcrCoreChara* front = m_frontTarget.Get();
    if (action == nullptr || !action->IsAttacking() || front == nullptr) return false;
    if (state != nullptr && (state->CheckFlag(34) || state->CheckFlag(35))) return false;
    TAcrPhysics* own = GetPhysics();
    TAcrPhysics* theirs = front->GetPhysics();
    if (own == nullptr || theirs == nullptr) return false;
    float angle =
        std::atan2(theirs->GetPosition()[0] - own->GetPosition()[0], theirs->GetPosition()[2] - own->GetPosition()[2]);
    // Only on the ground is the turn taken in steps; elsewhere the full angle is used at once.
    if (state != nullptr && state->IsOnGround()) angle = TurnStep(angle, GetTargetAngle());
    FaceTo(angle);
    return true;
}

void TPlayerCtrl::UpdateDirectionCodes() {
    CActorPad* pad = GetPad();
    // Code 5 is the neutral direction and stays in both slots for a missing frame or a centred
    // stick. Slot 0 is the stick as pushed, slot 1 the same push relative to the actor's facing.
    pad->m_direction[0] = pad->m_direction[1] = 5;
    const CPadFrame* frame = pad->GetFrame();
    if (frame == nullptr) return;
    const float x = frame->m_stick.m_stickX;
    const float y = frame->m_stick.m_stickY;
    if (x == 0.0f && y == 0.0f) return;
    pad->m_direction[0] = PadDirectionCode(x, y);
    TAcrState* state = GetState();
    const bool onGround = state != nullptr && state->IsOnGround();
    // Turning to the stick: the stick is straight ahead.
    if (GetTurnRate() > 0.0f && !IsLockOn() && onGround) {
        pad->m_direction[0] = pad->m_direction[1] = 8;
        return;
    }
    // The ground vector into the world by the camera's axes, then into the
    // actor's frame.
    float camera[12];
    GetGameCameraInfo(camera);
    const float right[3] = {camera[3], camera[7], camera[11]};
    const float up[3] = {camera[0], camera[1], camera[2]};
    const float forward[3] = {camera[4], camera[5], camera[6]};
    // Both axes are negated as in UpdateStickAngle, so the two agree on what pushing the stick
    // means.
    const float v[3] = {-x, 0.0f, -y};
    float world[3];
    for (int32_t i = 0; i < 3; ++i) world[i] = v[0] * right[i] + v[1] * up[i] + v[2] * forward[i];
    TAcrPhysics* physics = GetPhysics();
    const float yaw = physics != nullptr ? physics->GetRotY() : 0.0f;
    // Turns the world vector back by the yaw: a push along the facing (sin yaw, cos yaw) becomes
    // rx 0 and rz 1, whatever the yaw. The height part is dropped.
    const float rx = world[0] * std::cos(-yaw) + world[2] * std::sin(-yaw);
    const float rz = -world[0] * std::sin(-yaw) + world[2] * std::cos(-yaw);
    pad->m_direction[1] = std::isnan(rx) || std::isnan(rz) ? 5 : PadDirectionCode(rx, rz);
}

// --- TActorCtrlPad -----------------------------------------------------------

int32_t TActorCtrlPad::UpdateNormal() {
    TAcrEntity* entity = GetEntity();
    // In any other control phase nothing below runs, so targets, pad and pending turn request stay
    // as they are.
    if (entity == nullptr || entity->GetControlPhase() != CONTROL_PAD) return 1;
    SearchTargets();
    // Must come before PostUpdate, whose turning steps use this rate.
    ApplyTurnRequest();
    TAcrState* state = GetState();
    TAcrAction* action = GetAction();
    const bool dead = state != nullptr && state->IsDead();
    const bool blocked =
        dead || !entity->IsInGameControl() || entity->IsBeforeGameControl() || (state != nullptr && state->CheckFlag(36));
    bool targetChanged = false;
    bool lockPressed = false;
    // While blocked, m_previousTarget is not refreshed, so a target change in that time is
    // reported on the first free update.
    if (blocked) {
        m_pad.Reset();
    } else {
        m_pad.Update(vor::GetFrameTime(), action != nullptr && action->IsInInputWindow());
        // Lock-on by the option: 0 held with the second layout button, 1 toggled by it.
        const bool locked = IsLockOn();
        bool lockOn = locked;
        switch (GetOptionControlMode()) {
        case 0:
            lockOn = m_pad.IsDecideHeldNow();
            lockPressed = m_pad.IsDecidePressedNow();
            break;
        case 1:
            // A press switches lock-on before any target exists; UpdateTarget looks for one later
            // in this update. If none was found, the next update without a press sees a null
            // target and drops the lock.
            if (m_pad.IsDecidePressedNow()) {
                lockOn = !locked;
                lockPressed = true;
            } else if (GetTarget() == nullptr) {
                lockOn = false;
            }
            break;
        default: break;
        }
        // Leaving lock-on cancels the rate applied above. The base call is used because the
        // override would only take effect in the next update.
        if (locked && !lockOn) TActorCtrlInc::SetTurnRate(0.0f);
        SetLockOn(lockOn);
        TAcrCoreChara* target = GetTarget();
        // UpdateTarget runs further down, so a target chosen there is noticed here one update
        // later, and the camera is then asked to re-aim.
        targetChanged = target != m_previousTarget;
        // Kept for comparison only and not dereferenced, so it may outlive the character it points
        // to.
        m_previousTarget = target;
    }
    CGameCamera* camera = GetGameplayCamera();
    // Evaluates the pad's commands, so the command bit tests below must stay after it.
    PostUpdate(targetChanged, camera);
    if (state != nullptr) {
        // A tap of L3 or the lock-on press asks for the next target.
        state->SetLockOnHold(m_pad.TestCommandBit(54) || lockPressed);
    }
    UpdateTarget();
    if (state != nullptr) {
        // The bit latches: it is set by the command and cleared only when the command is off and
        // the heroine is on the ground, so it lasts through a jump.
        if (m_pad.TestCommandBit(104))
            state->SetPartnerCommandBit(true);
        else if (state->IsOnGround())
            state->SetPartnerCommandBit(false);
        if (m_pad.TestCommandBit(53)) state->SwapWeapon();
    }
    // A tap of R3 starts the view over.
    if (m_pad.TestCommandBit(57) && camera != nullptr) camera->ResetView(1);
    if (action != nullptr) action->RequestCombos();
    ClearMode();
    return 1;
}

void TActorCtrlPad::PostUpdate(bool first, CGameCamera* camera) {
    // Comes first so that the direction codes are up to date before the commands are evaluated.
    PostUpdateCore(first, camera);
    TAcrState* state = GetState();
    m_pad.SetPadValue(state != nullptr && state->IsOnGround() ? 0.1f : 1.0f / 6.0f);
    m_pad.EvaluateCommands();
    // A full, fixed berserk gauge asks for berserk as if L3 and R3 came together.
    TAcrEntity* entity = GetEntity();
    // Done after the evaluation, which therefore cannot overwrite the bit set here.
    if (entity != nullptr && state != nullptr && !entity->IsBerserkModeLocked() && entity->IsInGameControl() &&
        CPlayerStatusRef(state->GetPlayerStatus()).IsBerserkFixed() && !entity->IsProxyActive())
        m_pad.SetCommandBit(75, true);
}

void TActorCtrlPad::CopyPadFrameTo(CActorPad* pad) {
    if (pad != nullptr) pad->CopyFrame(m_pad);
}
