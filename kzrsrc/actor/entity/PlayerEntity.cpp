// The heroine's entity: her returning weapon, her bullets' abilities, the
// heroine-only requests, bleeding, and the twin combination's blink and sway.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "AcnData.h"
#include "AcnManager.h"
#include "BisManager.h"
#include "BloodStains.h"
#include "Bullet.h"
#include "EntityKinds.h"
#include "GroupChara.h"
#include "MissionRules.h"
#include "SoundRequest.h"
#include "TAcrCtrl.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TTwinCombination.h"
#include "Task.h"
#include "ZodivMatrix.h"
#include "win32/Win32Crt.h"

namespace {

// Bleeding points, in the order a roll picks them.
constexpr const char* kBleedingBones[] = {
    "hip",        "lback",      "uback",   "thorax",  "neck",    "head",    "jowl",       "clavicle_R", "shoulder_R",
    "elbow_R",    "hand_R",     "clavicle_L", "shoulder_L", "elbow_L", "hand_L", "bust_R", "bust_L",     "groin_R",
    "knee_R",     "ancle_R",    "toe_R",   "groin_L", "knee_L",  "ancle_L", "toe_L",
};
constexpr int32_t kBleedingBoneCount = static_cast<int32_t>(sizeof(kBleedingBones) / sizeof(kBleedingBones[0]));
constexpr int32_t kBleedBase = 50;
constexpr int32_t kBleedSpread = 450;

constexpr float kBlinkTime = 5.0f;

}  // namespace

// The classes of the action data's bullet kinds, by what they do for a heroine.
bool IsReturningBulletKind(int32_t kind) {
    // Asked by CollectBulletKinds to tell whether her weapon is away, and by NotifyBulletKind to
    // decide whether a charge is interrupted.
    return IsBulletKindClassA(kind);
}

bool IsControllerResetBulletKind(int32_t kind) {
    return IsBulletKindClassB(kind);
}

// The number of the bit that HasAbility later tests for this bullet kind. The classes are asked in
// turn and the first match decides; -1 means the kind gives no ability.
int32_t GetBulletAbilityBit(int32_t kind) {
    if (IsBulletKindClassG(kind)) return 2;
    if (IsBulletKindClassD(kind)) return 3;
    if (IsBulletKindClassF(kind)) return 5;
    if (IsBulletKindClassC(kind)) return 11;
    return -1;
}

TAcrCorePlayer::~TAcrCorePlayer() {
    // Her state may be gone already (IsPlayer cannot be asked); a heroine's
    // entity stops what it still has flying either way.
    ClearBullets();
}

int32_t TAcrCorePlayer::Init() {
    ResetBulletList();
    return vor::TASK_RUNNING;
}

int32_t TAcrCorePlayer::Update() {
    StepTwinLook();
    UpdateBullets();
    if (IsInGameControl()) {
        if (IsShown()) {
            if (m_state != nullptr) GetActor()->SetBloodRateOverride(m_state->GetBerserkRate());
            Bleed();
            static const float kControlParams[4] = {-0.2f, -0.8f, 0.0f, 0.0f};
            if (m_model != nullptr) m_model->SetControlParams(kControlParams);
        }
        // A heroine marked dead who has HP again (healed by an item) stands up.
        if (m_state != nullptr && m_state->IsDead() && m_state->GetHp() > 0.0f) m_state->Revive();
    } else if (m_model != nullptr) {
        m_model->ClearControlParams();
    }
    UpdateProxy();
    UpdateSkillTasks();
    UpdateWeaponRender();
    return vor::TASK_RUNNING;
}

// Compares the bullets listed now with PLAYER_WEAPON_OUT as the last call left it, so showing,
// hiding and the catch sound happen on the change alone. PLAYER_WEAPON_CAUGHT is cleared at the
// start of each call and therefore lasts from the catch to the next call.
void TAcrCorePlayer::UpdateBullets() {
    TAcrCoreChara::UpdateBullets();
    m_playerFlags &= static_cast<uint8_t>(~PLAYER_WEAPON_CAUGHT);
    const bool out = CollectBulletKinds();
    const bool wasOut = (m_playerFlags & PLAYER_WEAPON_OUT) != 0;
    if (out) {
        if (!wasOut) ShowWeapon();
        m_playerFlags |= PLAYER_WEAPON_OUT;
    } else if (wasOut) {
        RequestActorSe(this, "089_catch_bmrng", 1000.0f, nullptr, 1.0f);
        HideWeapon();
        m_playerFlags = static_cast<uint8_t>((m_playerFlags & ~PLAYER_WEAPON_OUT) | PLAYER_WEAPON_CAUGHT);
    }
}

// Collects the ability bits of the listed bullets and tells whether one of them is a returning
// kind. The loop runs on after finding one, because the remaining bullets still have to add their
// bits.
bool TAcrCorePlayer::CollectBulletKinds() {
    ClearBulletKinds();
    bool out = false;
    for (int32_t i = 0; i < GetBulletCount(); ++i) {
        const int32_t kind = GetBulletLaunchValue(GetListedBullet(i));
        AddBulletKind(kind);
        if (IsReturningBulletKind(kind)) out = true;
    }
    return out;
}

const uint8_t* TAcrCorePlayer::FindBulletRecord(const uint8_t* row) const {
    if (row == nullptr) return nullptr;
    int32_t key = AcnCellInt(row, 1);
    const int32_t level = GetEffectiveChargeLevel();
    // Keys 1 and 104 are shifted by the charge level: level 0 turns them into 2 and 105, level 2
    // into 4 and 107. A level outside 0 to 2 leaves the key alone.
    if ((key == 1 || key == 104) && level >= 0 && level <= 2) key += 1 + level;
    return FindBulletRecordByKey(key);
}

bool TAcrCorePlayer::IsPlayer() const {
    return m_state != nullptr && m_state->GetPlayerStatus() != nullptr;
}

// A free partner gets 1 whatever was asked, even in berserk, since that test comes first.
// Otherwise only kind 1 changes, to 39 while the heroine is berserk.
int32_t TAcrCorePlayer::AdjustGivenKind(int32_t kind) const {
    if (m_ctrl != nullptr && m_ctrl->IsPartnerFree()) return 1;
    if (kind == 1 && m_state != nullptr && ::IsActorBerserk(m_state)) return 39;
    return kind;
}

bool TAcrCorePlayer::WaitEventOn() {
    if (m_state != nullptr) m_state->SetFlag(STATE_FLAG_WAITING_EVENT, true);
    return true;
}

bool TAcrCorePlayer::WaitEventOff() {
    if (m_state != nullptr) m_state->SetFlag(STATE_FLAG_WAITING_EVENT, false);
    return true;
}

bool TAcrCorePlayer::IsWaitingEvent() const {
    return m_state != nullptr && m_state->CheckFlag(STATE_FLAG_WAITING_EVENT);
}

bool TAcrCorePlayer::Purify() {
    if (m_effect != nullptr) m_effect->PlayStatueTouch();
    return true;
}

bool TAcrCorePlayer::Revive() {
    if (m_state != nullptr) m_state->Revive();
    return true;
}

void TAcrCorePlayer::GetLockOnPoint(float out[3]) const {
    out[0] = out[1] = out[2] = 0.0f;
    if (m_physics != nullptr) m_physics->GetWorldPosition(out);
    out[1] += 200.0f;
}

// The candidate's m_distance is both limit and result: a target must be nearer than it, and a pass
// lowers it to the new distance. Calling this over several entities with one candidate thus leaves
// the nearest that passes. A refusal leaves the candidate untouched.
bool TAcrCorePlayer::TestTargetCandidate(CTargetCandidate* candidate, const TAcrEntity* other) const {
    if (candidate == nullptr || other == nullptr || other == this) return false;
    float r[3];
    GetRelativePosition(other, r);
    if (std::fabs(r[1]) > 1000.0f) return false;
    const float d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (!(d < candidate->m_distance)) return false;
    float from[3] = {}, to[3] = {};
    if (m_physics != nullptr) m_physics->GetWorldPosition(from);
    if (other->GetPhysics() != nullptr) other->GetPhysics()->GetWorldPosition(to);
    float u[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& c : u) c /= length;
    // Two entities at the same point give 0 / 0, which is NaN, and are refused here before the
    // angle is taken.
    if (std::isnan(u[0]) || std::isnan(u[1]) || std::isnan(u[2])) return false;
    const float yaw = m_physics != nullptr ? m_physics->GetRotY() : 0.0f;
    // Yaw 0 looks along +z, so the sine and cosine are her facing in x and z. The clamp below
    // keeps a dot rounded past 1 inside the domain of acos, and the limit of a quarter turn admits
    // only targets in front of her.
    const float dot = std::sin(yaw) * u[0] + std::cos(yaw) * u[2];
    if (std::acos(std::clamp(dot, -1.0f, 1.0f)) >= 1.570796f) return false;
    // The line is tested from the other's side, and only after the plain arithmetic has passed.
    // Entities that are not characters are refused.
    if (!other->IsChara() || !static_cast<const TAcrCoreChara*>(other)->HasClearLine(this)) return false;
    candidate->m_x = r[0];
    candidate->m_y = r[1];
    candidate->m_z = r[2];
    candidate->m_distance = d;
    return true;
}

bool TAcrCorePlayer::IsBoomerangOut() const {
    return (m_ctrl != nullptr && m_ctrl->IsChargeReleasing()) || (m_playerFlags & PLAYER_WEAPON_OUT) != 0;
}

// True when the kind touched the charge. A returning kind also interrupts a charge in progress,
// while a reset kind only clears its level.
bool TAcrCorePlayer::NotifyBulletKind(int32_t kind) {
    if (m_ctrl == nullptr) return false;
    if (IsReturningBulletKind(kind)) {
        m_ctrl->InterruptCharge();
        m_ctrl->ClearChargeLevel();
        return true;
    }
    if (IsControllerResetBulletKind(kind)) {
        m_ctrl->ClearChargeLevel();
        return true;
    }
    return false;
}

void TAcrCorePlayer::OnAttackHit(const CDamageInfo* hit) {
    CountMissionHit(hit);
}

bool TAcrCorePlayer::AddBulletKind(int32_t kind) {
    const int32_t bit = GetBulletAbilityBit(kind);
    if (bit < 0) return false;
    m_abilityBits |= 1u << bit;
    return true;
}

// Abilities 1 and 4 are read from the barrier and the mirage as they are now, not from the bits
// gathered from bullets. For the rest the range test keeps the shift below 32, where it is
// defined.
bool TAcrCorePlayer::HasAbility(int32_t n) const {
    if (n == 1) return IsBarrierUp();
    if (n == 4) return GetMirage() != nullptr && GetMirageTimer() >= 0.0f;
    return n >= 0 && n < 32 && (m_abilityBits & (1u << n)) != 0;
}

bool TAcrCorePlayer::BeforeGameControl() {
    m_playerFlags |= PLAYER_BEFORE_GAME_CONTROL;
    return IsBeforeGameControl();
}

bool TAcrCorePlayer::AfterGameControl() {
    m_playerFlags &= static_cast<uint8_t>(~PLAYER_BEFORE_GAME_CONTROL);
    return IsBeforeGameControl();
}

void TAcrCorePlayer::Bleed() {
    if (m_state == nullptr || m_state->IsSwitchedOut()) return;
    const float x = m_state->GetBerserkRate();
    if (!(x > 0.0f)) return;
    // A rate of 0.5 gives 225 + 50, one chance in 275 per update; a rate of 1 gives one in 50.
    // From about 1.11 upwards the interval is 0 or less, and the test below then skips the
    // bleeding instead of dividing by zero.
    const int32_t interval = static_cast<int32_t>((1.0f - x) * kBleedSpread) + kBleedBase;
    // The game's own generator: a seeded run bleeds the same way again.
    if (interval <= 0 || platform::win32::rand() % interval != 0) return;
    const int32_t n = 1 + platform::win32::rand() % 2;
    for (int32_t i = 0; i < n; ++i) {
        float point[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (!GetBonePoint(kBleedingBones[platform::win32::rand() % kBleedingBoneCount], point)) continue;
        point[3] = 1.0f;
        float matrix[16] = {2.0f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, 2.0f, 0, point[0], point[1], point[2], 1.0f};
        CBisManager::Play("blood_drip_red", matrix);
        const float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        vor::zodiv::SpawnBloodDrip(point, 0.25f, 0.0f, colour);
    }
}

// Blink and sway each have a flag that marks them as begun, so neither is started anew on each
// update. The blink belongs to the controlled heroine, the sway to any heroine in game control.
void TAcrCorePlayer::StepTwinLook() {
    if (!IsInGameControl()) return;
    TTwinCombination* twin = TTwinCombination::GetLive();
    const bool controlled = CGroupChara(this).IsCurrentPlayer();
    if ((m_playerFlags & PLAYER_BLINK) != 0) {
        if (twin != nullptr && !twin->IsStarting()) {
            // Past its first phase the blink holds where it is.
        } else if (twin == nullptr || !controlled) {
            StopBlink();
        } else {
            StepBlink();
        }
    } else if (twin != nullptr && controlled) {
        StartBlink();
        // Taking control after the starting phase sets the flag with no time left: the sound
        // plays, but no blink follows.
        if (!twin->IsStarting()) m_blinkTime = 0.0f;
    }
    if ((m_playerFlags & PLAYER_SWAY) != 0) {
        if (twin != nullptr) {
            StepSway();
        } else {
            m_playerFlags &= static_cast<uint8_t>(~PLAYER_SWAY);
            m_swayPhase = 0.0f;
            GetActor()->ResetMaterialParamB();
        }
    } else if (twin != nullptr) {
        m_playerFlags |= PLAYER_SWAY;
        // A phase of 0.5 is one full cycle, so the sway begins at a sine of about 0, which
        // StepSway turns into the parameter value 1.
        m_swayPhase = 0.5f;
    }
}

void TAcrCorePlayer::StartBlink() {
    m_playerFlags |= PLAYER_BLINK;
    m_blinkTime = kBlinkTime;
    RequestSe("050_jump2", 1.0f, nullptr, nullptr, 0.0f, nullptr);
}

void TAcrCorePlayer::StopBlink() {
    m_playerFlags &= static_cast<uint8_t>(~PLAYER_BLINK);
    m_blinkTime = 0.0f;
    GetActor()->ResetMaterialColour();
}

void TAcrCorePlayer::StepBlink() {
    const float a = m_blinkTime;
    if (a <= 0.0f) return;
    // Fifteen waves over kBlinkTime. The brightness swings between 2 and 10 at full time and
    // between 1.5 and 5.5 at half, and ends at the plain 1.
    const float b = std::sin(a / kBlinkTime * 6.28f * 15.0f);
    const float v = (10.0f - (b * 0.5f + 0.5f) * 8.0f - 1.0f) * (a / kBlinkTime) + 1.0f;
    // Through the actor: the weapons she holds blink with her.
    const float colour[4] = {v, v, v, 1.0f};
    GetActor()->SetMaterialColour(colour);
    m_blinkTime -= GetActorTimeScale(this) * vor::GetFrameTime();
    if (m_blinkTime <= 0.0f) GetActor()->ResetMaterialColour();
}

// The parameter swings between 0.3 and 1.7 around 1. At the end of a cycle 0.5 is subtracted
// instead of zeroing the phase, which keeps the overshoot and avoids a jump.
void TAcrCorePlayer::StepSway() {
    GetActor()->SetMaterialParamB((std::sin(m_swayPhase * 2.0f * 3.14f * 2.0f) * 0.5f + 1.0f) * 1.4f - 0.4f);
    m_swayPhase += GetActorTimeScale(this) * vor::GetFrameTime();
    if (m_swayPhase >= 0.5f) m_swayPhase -= 0.5f;
}
