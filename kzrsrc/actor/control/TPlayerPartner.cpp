/*
 * Drives a second heroine beside the player's one by replaying the player's pad frames late and
 * laying steering of her own over them. UpdateNormal is the frame's entry: during a twin
 * combination it calls PostUpdate, which fills the pad, lets PartnerLogic change stick and command
 * bits, and then runs the shared controller core. PartnerLogic measures the distance to a
 * formation point and steps one of three modes, whose steering ends in SteerTo. The modes share
 * the random offset, the timers and the formation flag; a partner who stays too far off is left to
 * the state through the rejoin flag.
 */
#include "TPlayerPartner.h"

#include <algorithm>
#include <cmath>

#include "EntityKinds.h"
#include "GameCamera.h"
#include "GroupChara.h"
#include "TAcrAction.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TTwinCombination.h"
#include "Task.h"
#include "win32/Win32Crt.h"

namespace {

constexpr int32_t kPartnerRejoinFlag = 24;
// Command bits the partner sets of its own.
constexpr int32_t kBitR2Pressed = 9;
constexpr int32_t kBitAir = 60;
constexpr int32_t kBitSteer = 73;
constexpr int32_t kBitDash = 104;

PartnerTargetChooser s_chooser = nullptr;

// Height is ignored, so a partner in the air right above a point is at distance 0. Limits compared
// with the raw result are squared as well: 90000 stands for 300 units.
float SquaredDistance(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return dx * dx + dz * dz;
}

bool IsAttacking(const TAcrCoreChara* chara) {
    const TAcrAction* action = chara != nullptr ? chara->GetAction() : nullptr;
    return action != nullptr && action->IsAttacking();
}

bool IsOnGround(const TAcrCoreChara* chara) {
    const TAcrState* state = chara != nullptr ? chara->GetState() : nullptr;
    return state != nullptr && state->IsOnGround();
}

// The unit direction from a to b in the ground plane; false when none.
bool GroundDirection(const float a[3], const float b[3], float out[2]) {
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!(length > 0.0f)) return false;
    out[0] = dx / length;
    out[1] = dz / length;
    return true;
}

}  // namespace

void SetPartnerTargetChooser(PartnerTargetChooser chooser) {
    s_chooser = chooser;
}

TPlayerPartner::TPlayerPartner(TActor* actor) : TPlayerCtrl(actor) {}

// A rand() of 0 gives -100 and 32767 gives 100. Any point computed before this call belongs to the
// old offset and has to be fetched again from GetFormationPoint.
void TPlayerPartner::DrawFormationOffset() {
    m_offset[0] = static_cast<float>(platform::win32::rand()) / 32767.0f * 200.0f - 100.0f;
    m_offset[1] = 0.0f;
    m_offset[2] = static_cast<float>(platform::win32::rand()) / 32767.0f * 200.0f - 100.0f;
}

int32_t TPlayerPartner::UpdateNormal() {
    TAcrState* state = GetState();
    TAcrAction* action = GetAction();
    const TAcrEntity* entity = GetEntity();
    if (!TTwinCombination::IsActive() || (state != nullptr && state->IsDead()) ||
        (entity != nullptr && entity->IsBeforeGameControl())) {
        m_pad.Reset();
        if (state != nullptr) state->SetPartnerCommandBit(false);
    } else {
        TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
        TAcrCtrl* playerCtrl = player != nullptr ? player->GetCtrl() : nullptr;
        SetLockOn(playerCtrl != nullptr && playerCtrl->IsLockOn());
        // PARTNER_FREE goes up as soon as the partner is not attacking, or during an attack when a
        // group request is pending. It then stays up until ResetInput.
        if ((m_partnerFlags & PARTNER_FREE) == 0 &&
            (!(action != nullptr && action->IsAttacking()) || CGroupChara::IsRequestPending()))
            m_partnerFlags |= PARTNER_FREE;
        SearchTargets();
        ApplyTurnRequest();
        PostUpdate(false, nullptr);
        TAcrState* playerState = player != nullptr ? player->GetState() : nullptr;
        if (state != nullptr) {
            if (playerState != nullptr && playerState->IsGuardOrCounterState())
                state->SetPartnerCommandBit(true);
            else if (state->IsOnGround())
                state->SetPartnerCommandBit(false);
        }
    }
    if (action != nullptr) action->RequestCombos();
    ClearMode();
    return 1;
}

void TPlayerPartner::PostUpdate(bool, CGameCamera*) {
    // The player's frame goes into the ring; the frame acted on now was
    // copied eleven updates ago.
    TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
    if (TAcrCtrl* playerCtrl = player != nullptr ? player->GetCtrl() : nullptr) playerCtrl->CopyPadFrameTo(&m_pad);
    // Commands come from the copied frame before PartnerLogic runs, because that reads and
    // overrides bits such as 60, 73 and 104. PostUpdateCore follows so that it works on the
    // corrected pad.
    m_pad.EvaluateCommands();
    if (player != nullptr) PartnerLogic(player, vor::GetFrameTime());
    PostUpdateCore(false, nullptr);
    // The target change, circle and triangle, and L3 and R3 are not repeated.
    for (int32_t bit : {53, 99, 75}) m_pad.SetCommandBit(bit, false);
    m_pad.ApplyDirection();
}

bool TPlayerPartner::GetFormationPoint(float out[3]) const {
    TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
    const TAcrPhysics* physics = player != nullptr ? player->GetPhysics() : nullptr;
    if (player == nullptr || physics == nullptr || !player->GetWorldPosition(out)) return false;
    const float yaw = physics->GetRotY();
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Turns the offset about the vertical axis. At yaw 0 it is added unchanged; at 90 degrees,
    // with c 0 and s 1, an offset of (0, 0, 100) moves the point 100 along x.
    out[0] += m_offset[0] * c + m_offset[2] * s;
    out[1] += m_offset[1];
    out[2] += -m_offset[0] * s + m_offset[2] * c;
    return true;
}

bool TPlayerPartner::GetOwnPosition(float out[3]) const {
    const TAcrEntity* entity = GetEntity();
    return entity != nullptr && entity->IsChara() && static_cast<const TAcrCoreChara*>(entity)->GetWorldPosition(out);
}

void TPlayerPartner::PartnerLogic(TAcrCoreChara* player, float dt) {
    float point[3], own[3];
    if (!GetFormationPoint(point) || !GetOwnPosition(own)) return;
    m_distance = std::sqrt(SquaredDistance(own, point));

    // Every four seconds a partner out of view and more than 600 units off is flagged to rejoin.
    // The timer restarts whether or not the check succeeds.
    m_rejoinTimer += dt;
    if (m_rejoinTimer >= 4.0f) {
        m_rejoinTimer = 0.0f;
        TActor* actor = GetActor();
        if (actor != nullptr && !actor->IsInView() && m_distance > 600.0f) {
            if (TAcrState* state = GetState()) state->SetFlag(kPartnerRejoinFlag, true);
        }
    }
    if (m_pad.TestCommandBit(kBitAir)) {
        m_stepTimer = 1.0f;
    } else if (m_stepTimer > 0.0f) {
        m_stepTimer -= dt;
    }
    m_targetTimer -= dt;
    if (m_targetTimer <= 0.0f) {
        m_targetTimer = 1.0f;
        ChooseTarget(player);
    }
    switch (m_mode) {
        case 0:
            StepBeside(player, point, dt);
            break;
        case 1:
            StepShortCatchUp(point, dt);
            break;
        default:
            StepLongCatchUp(point, dt);
            break;
    }
    m_previousDistance = m_distance;
}

// The player's target is preferred, then the partner's own. With no chooser or no match the
// partner's target is cleared, while the mark still falls back on the player's target.
void TPlayerPartner::ChooseTarget(TAcrCoreChara* player) {
    const TAcrCtrl* playerCtrl = player->GetCtrl();
    TAcrCoreChara* preferred = playerCtrl != nullptr ? playerCtrl->GetTarget() : nullptr;
    if (preferred == nullptr) preferred = GetTarget();
    TAcrCoreChara* chosen = s_chooser != nullptr
                                ? s_chooser(GetActor(), player->GetActor(),
                                            preferred != nullptr ? preferred->GetActor() : nullptr, 800.0f)
                                : nullptr;
    SetTarget(chosen);
    if (CAcrMark* mark = GetEntity() != nullptr ? GetEntity()->GetMark() : nullptr)
        mark->SetSelection(chosen != nullptr ? chosen : (playerCtrl != nullptr ? playerCtrl->GetTarget() : nullptr));
}

void TPlayerPartner::StartShortCatchUp() {
    m_mode = 1;
    DrawFormationOffset();
    m_catchUpTimer = 0.5f;
    SetMoveScale(1.0f);
}

// Sets off in the same update, unlike the short catch-up. The offset is drawn before the point is
// computed, so the first step already heads for the new place.
void TPlayerPartner::StartLongCatchUp(TAcrCoreChara*) {
    m_mode = 2;
    DrawFormationOffset();
    float point[3];
    if (GetFormationPoint(point)) StepMoveTo(point);
    m_catchUpTimer = 4.0f;
    SetMoveScale(1.5f);
}

void TPlayerPartner::StepBeside(TAcrCoreChara* player, const float point[3], float dt) {
    if (!IsAttacking(static_cast<const TAcrCoreChara*>(GetEntity()))) {
        // The 700 test has to come first, since every distance above 700 is also above 600.
        // Neither catch-up begins while the partner is in an attack of her own.
        if (m_distance > 700.0f) {
            StartLongCatchUp(player);
            return;
        }
        if (m_distance > 600.0f) {
            StartShortCatchUp();
            return;
        }
    }
    if (IsAttacking(player))
        SupportAttack(player, dt);
    else
        Follow(player, point);
}

void TPlayerPartner::StepShortCatchUp(const float point[3], float dt) {
    // A short try: back beside the player once within reach, the long
    // catch-up once it is farther or the try has run out.
    if (m_distance > 700.0f) {
        StartLongCatchUp(nullptr);
        return;
    }
    if (m_distance <= 600.0f) {
        m_mode = 0;
        DrawFormationOffset();
        return;
    }
    if (m_catchUpTimer > 0.0f) {
        m_catchUpTimer -= dt;
        StepMoveTo(point);
        return;
    }
    StartLongCatchUp(nullptr);
}

void TPlayerPartner::StepLongCatchUp(const float point[3], float dt) {
    if (m_distance < 700.0f) {
        m_mode = 0;
        DrawFormationOffset();
        return;
    }
    // The four seconds run only in updates in which the distance did not grow. Once the timer is
    // below zero it stays there, so the rejoin flag is set again in each such update until the
    // partner is nearer than 700.
    if (m_distance <= m_previousDistance) {
        if (m_catchUpTimer < 0.0f) {
            if (TAcrState* state = GetState()) state->SetFlag(kPartnerRejoinFlag, true);
            m_rejoinTimer = 0.0f;
            return;
        }
        m_catchUpTimer -= dt;
    }
    SteerWithCommand(point);
    m_pad.SetCommandBit(kBitDash, true);
}

// Formation is left beyond 300 units and regained below 200, or sooner when the player's facing
// dot towards the partner reaches 0.8623189. The gap between the limits keeps the partner from
// switching back and forth at a single distance.
void TPlayerPartner::Follow(TAcrCoreChara* player, const float point[3]) {
    if ((m_partnerFlags & PARTNER_IN_FORMATION) != 0) {
        if (!IsLockOn()) {
            m_pad.SetCommandBit(kBitSteer, false);
            m_pad.SetCommandBit(kBitDash, false);
        }
        if (m_distance > 300.0f) {
            m_partnerFlags &= static_cast<uint8_t>(~PARTNER_IN_FORMATION);
            DrawFormationOffset();
            // Without lock-on the dash bit was cleared just above, so this step to the newly drawn
            // point happens only under lock-on.
            if (m_pad.TestCommandBit(kBitDash)) {
                float moved[3];
                if (GetFormationPoint(moved)) StepMoveTo(moved);
            }
        }
        return;
    }
    // The speed scale rises from 0.95 at 200 units to 1.0 at 300: 250 units give 0.95 + 0.5 * 0.05
    // = 0.975.
    SetMoveScale(std::clamp(0.95f + (m_distance - 200.0f) / 100.0f * (1.0f - 0.95f), 0.95f, 1.0f));
    SteerWithCommand(point);
    if (player->GetFacingDotTo(GetEntity()) >= 0.8623189f || m_distance < 200.0f)
        m_partnerFlags |= PARTNER_IN_FORMATION;
}

void TPlayerPartner::SupportAttack(TAcrCoreChara* player, float dt) {
    TAcrCoreChara* target = GetTarget();
    if (target == nullptr) return;
    SetLockOn(false);
    float at[3], own[3], aim[3];
    const bool placed = player->GetWorldPosition(at) && GetOwnPosition(own) && target->GetWorldPosition(aim);
    float u[2], v[2];
    if (placed && GroundDirection(at, aim, u) && GroundDirection(at, own, v)) {
        // Taking the part along u out of v leaves the direction across the player-target line, on
        // the partner's present side. With the player at (0, 0), the target at (0, 500) and the
        // partner at (300, 300), side becomes (1, 0), the near flank (80, 0) and the far one (80,
        // 500). A partner exactly on the line has no side and is not placed.
        const float along = v[0] * u[0] + v[1] * u[1];
        float side[2] = {v[0] - u[0] * along, v[1] - u[1] * along};
        const float length = std::sqrt(side[0] * side[0] + side[1] * side[1]);
        if (length > 0.0f) {
            side[0] /= length;
            side[1] /= length;
            const float nearFlank[3] = {at[0] + 80.0f * side[0], at[1], at[2] + 80.0f * side[1]};
            const float farFlank[3] = {aim[0] + 80.0f * side[0], aim[1], aim[2] + 80.0f * side[1]};
            if ((m_partnerFlags & PARTNER_IN_FORMATION) != 0) {
                // The difference is one of squares, not a fixed gap: a partner 510 units from the
                // far flank against the player's 400 gives 260100 - 160000 = 100100, which is over
                // the limit.
                if (SquaredDistance(own, farFlank) - SquaredDistance(at, farFlank) > 90000.0f) {
                    StepMoveTo(nearFlank);
                    m_partnerFlags &= static_cast<uint8_t>(~PARTNER_IN_FORMATION);
                }
                if (IsAttacking(static_cast<const TAcrCoreChara*>(GetEntity()))) SteerTo(farFlank);
                m_pad.SetCommandBit(kBitSteer, false);
            } else {
                m_pad.Reset();
                if (SquaredDistance(own, nearFlank) <= 90000.0f) m_partnerFlags |= PARTNER_IN_FORMATION;
                SteerWithCommand(nearFlank);
            }
        }
    }
    // Air commands are at least 0.3 seconds apart. A character without a state counts as airborne,
    // because IsOnGround is false for it.
    if (m_airTimer <= 0.0f && !IsOnGround(target) && !IsOnGround(player)) {
        m_pad.SetCommandBit(kBitAir, true);
        m_airTimer = 0.3f;
    } else {
        m_airTimer -= dt;
    }
}

bool TPlayerPartner::SteerTo(const float point[3]) {
    float own[3];
    if (!GetOwnPosition(own)) return false;
    const float ox = point[0] - own[0], oz = point[2] - own[2];
    // The pad turns the stick by the camera's yaw (measured from its
    // backward direction); the inverse turn gives the stick for the offset.
    float camera[12];
    GetGameCameraInfo(camera);
    const float cameraYaw = std::atan2(-camera[4], -camera[6]);
    const float c = std::cos(cameraYaw), s = std::sin(cameraYaw);
    // With camera[4] 0 and camera[6] 1 the yaw is half a turn, so c is -1 and s about 0. An offset
    // of 100 along x then gives a stick x of 100, and a point further along z gives a positive y.
    const float x = -(ox * c - oz * s);
    const float y = -(ox * s + oz * c);
    m_pad.SetFrameStick(x, y, 0.0f);
    return x != 0.0f || y != 0.0f;
}

void TPlayerPartner::SteerWithCommand(const float point[3]) {
    if (SteerTo(point)) m_pad.SetCommandBit(kBitSteer, true);
}

void TPlayerPartner::StepMoveTo(const float point[3]) {
    if (m_stepTimer > 0.0f) {
        SteerWithCommand(point);
        return;
    }
    // The timer is re-armed even when the press below is withheld, so a partner in the air does
    // nothing in this update and only steers during the second that follows.
    m_stepTimer = 1.0f;
    if (!m_pad.TestCommandBit(kBitAir) && IsOnGround(static_cast<const TAcrCoreChara*>(GetEntity()))) {
        m_pad.SetCommandBit(kBitR2Pressed, true);
        SteerWithCommand(point);
    }
}

void TPlayerPartner::SetMoveScale(float scale) {
    if (TAcrModel* model = GetModel()) model->SetMoveSpeedScale(scale);
}

void TPlayerPartner::RequestPartnerRejoin() {
    if (TAcrState* state = GetState()) state->SetFlag(kPartnerRejoinFlag, true);
    m_rejoinTimer = 0.0f;
}

void TPlayerPartner::ResetInput() {
    TPlayerCtrl::ResetInput();
    m_partnerFlags &= static_cast<uint8_t>(~PARTNER_FREE);
}
