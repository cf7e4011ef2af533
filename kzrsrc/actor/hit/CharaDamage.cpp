// The character's damage path: a contact of an attack is accepted or
// refused, handed to the defender's state and effects, and told to the
// attacker, whose side gains points, gauges and hit stop.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "AcnManager.h"
#include "BisManager.h"
#include "DamageInfo.h"
#include "EffectRequest.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "HitStop.h"
#include "RecordData.h"
#include "SkillBarrier.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "TActorCtrlAI.h"

namespace {

// Hit groups whose entities give their attackers nothing for a hit->
bool IsPassiveHitGroup(int32_t group) {
    return group == 0 || group == 1 || (group >= 4 && group <= 7);
}

// "hit_cool" in white, turned by the angles, at the point.
void PlayHitCoolEffect(const float angles[3], const float point[3]) {
    Vectormath::Aos::Matrix4 matrix = Vectormath::Aos::Matrix4::rotationZYX(
        Vectormath::Aos::Vector3(angles[0], angles[1], angles[2]));
    matrix.setTranslation(Vectormath::Aos::Vector3(point[0], point[1], point[2]));
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    CBisManager::PlayColor("hit_cool", matrix.m_elements, kWhite);
}

float CellText(const uint8_t* row, int32_t cell) {
    char text[32];
    AcnCellText(row, cell, text);
    return static_cast<float>(std::strtod(text, nullptr));
}

}  // namespace

// The hit record lives on this stack frame for the length of one call, so whatever receives its
// pointer below must not keep it. Its constructor already computes kind, flags and damage against
// this defender, before the first refusal test runs.
bool TAcrCoreChara::ReceiveHit(const uint8_t* shape, TAcrCoreChara* attacker, const uint8_t* source,
                               const float normal[3], const float contact[3], CBullet* bullet) {
    CDamageInfo hit(shape, attacker, source, normal, contact, bullet, this);
    return ApplyHit(&hit);
}

// Refusals that need only the hit and its attacker come first; those that depend on this
// character's condition follow in ApplyDamage. False means the hit was not accepted.
bool TAcrCoreChara::ApplyHit(CDamageInfo* hit) {
    if (IsRefusedByAttacker(hit) || hit->IsSelfHit(this)) return false;
    if (hit->IsRefused()) return false;
    return ApplyDamage(hit);
}

// Runs one hit through in a fixed order: refusals, special kinds that end early, counter and
// guard, then damage, armor, death and reaction. True means accepted, which is not the same as
// hurt: stage hits, pulls, counters and guards also return true without reaching the damage step.
bool TAcrCoreChara::ApplyDamage(CDamageInfo* hit) {
    if (IsPlayer() && m_state->IsSwitchedOut()) return false;
    // The normal in the defender's frame, for the knock-back.
    float turned[3];
    TurnIntoOwnFrame(hit->GetNormal(), turned);
    // Stands before the dead and in-control tests, so a stage hit can be taken even by a character
    // those tests would refuse.
    if (TakeStageHit(hit, turned)) return true;

    if (m_state->IsDead() || !IsInGameControl()) return false;
    TAcrCoreChara* attacker = hit->GetAttacker();
    // A launch hit needs a defender that is no boss and that stands on the ground or has flag 29,
    // and an attacker that is the current player.
    if ((hit->GetExtraFlags() & DAMAGE_EXTRA_LAUNCH) != 0) {
        if (IsBoss()) return false;
        if (!m_state->IsOnGround() && !m_state->CheckFlag(29)) return false;
        if (attacker == nullptr || !CGroupChara(attacker).IsCurrentPlayer()) return false;
        // Despite its name, the call tests whether this defender lies in the attacker's cone. A
        // cosine of -0.5 allows 120 degrees to either side of the attacker's facing, so only the
        // sector behind the attacker is ruled out.
        if (!attacker->IsInFrontConeOf(this, -0.5f, 100000.0f, 1000.0f)) return false;
    }
    // The state may act on a hit it refuses (a heroine's counter slow).
    const bool stateRefuses = m_state->RefuseHit(hit);
    // An up barrier absorbs the hit, counting it; its last hit breaks it.
    if (m_barrier != nullptr && m_barrier->OnHit()) return false;
    if (stateRefuses) return false;
    // True comes back only for kind 0 with the shake cell set: such a hit shakes the screen and
    // ends here, accepted but without damage. Other kinds may shake and still go on.
    if (hit->RequestHitShake()) return true;
    switch (hit->GetKind()) {
    case 10:
        if (!m_state->IsOnGround()) return false;
        break;
    case 31:
        // This check can use up a stagger count, so it should run once per grab and not be
        // repeated as a harmless query.
        if (!CanBeGrabbedBy(attacker)) return false;
        hit->NotifyAttackerDamage();
        // A boss refuses the grab only after the attacker has been told of it, so the attacker's
        // side still sees the contact.
        if (IsBoss()) return false;
        break;
    // A pull does no damage and plays no reaction. It is reported as accepted even when AddPull
    // finds a reason to add nothing.
    case 34: AddPull(hit); return true;
    default: break;
    }
    // Here a hit with the source flag ends without damage, unless this character is the one its
    // attacker carries; only then does it reach the steps below.
    if (hit->AffectsActor(GetActor())) return true;
    // The counter is tried first, and a successful counter keeps the guard from being tried at
    // all.
    if (TryCounterHit(hit) || TryGuardHit(hit)) return true;
    ResetGuardAndCounter();
    if (hit->IsBit3()) KnockBack(hit->GetContactPoint(), turned);
    hit->NotifyHitGiven(this);
    PlayHitEffect(hit);
    bool reactionRefused = false;
    // The state may set the flag to keep the damage but suppress the reaction; OnDamage is then
    // skipped further down.
    m_state->ApplyDamage(hit->GetDamage(), &reactionRefused);
    m_state->ApplyArmor(hit);
    m_state->AdjustDamageKind(hit);
    // Death is checked only after damage, armor and the kind adjustment, since it is judged from
    // their results.
    if (IsInGameControl() && m_state->CheckDeath(hit)) {
        // A dying machine falls silent.
        TActorCtrlAI* ai = nullptr;
        if (m_ctrl != nullptr && m_ctrl->GetAICtrl(&ai)) ai->StopSound();
    }
    // ComputeDirection fills the direction codes, so it has to run before OnDamage is handed the
    // hit.
    if (!reactionRefused && hit->ComputeDirection(this)) m_state->OnDamage(hit);
    if (m_state->IsDead()) {
        StopRootMotion();
    } else if (hit->IsActiveHit()) {
        if (m_ctrl != nullptr) m_ctrl->SetMode(0);
        StopRootMotion();
        if (hit->GetKind() == 39) AddQuestProgress(29, 1);
    }
    PlayHitSoundAtCamera(hit);
    hit->NotifyAttackerDamage();
    return true;
}

void TAcrCoreChara::PlayHitEffect(const CDamageInfo* hit) {
    if (!hit->IsReactionAllowed() || m_effect == nullptr) return;
    CEffectReqCtrl control(this, hit->GetContactPoint());
    if (!control.IsValid()) return;
    m_effect->PlayHitEffect(hit, control);
    // The extra effect is kept for a final-level weapon hit that does not come from the partner,
    // and AllowCoolHit has the last word.
    if (hit->IsFromPartner() || !hit->IsFinalWeaponHit() || !AllowCoolHit(control)) return;
    // "hit_cool" turned from +z onto the contact normal.
    const float* n = hit->GetNormal();
    const float z[3] = {0.0f, 0.0f, 1.0f};
    float q[4];
    ShortestArcRotation(q, z, n);
    // Rounding can push q[3] slightly past 1, where acos would give NaN, hence the clamp. The half
    // angle is doubled: q[3] = 0.7071 gives about 1.571, a quarter turn.
    const float angle = 2.0f * std::acos(q[3] < -1.0f ? -1.0f : q[3] > 1.0f ? 1.0f : q[3]);
    const float s = std::sqrt(1.0f - q[3] * q[3]);
    float axis[3] = {q[0], q[1], q[2]};
    // With almost no rotation the axis has no usable length, and dividing by it would blow up; the
    // near-zero components are left as they are.
    if (s > 1e-6f)
        for (float& c : axis) c /= s;
    const float angles[3] = {axis[0] * angle, axis[1] * angle, axis[2] * angle};
    // A degenerate normal can turn the angles into NaN; the effect is then dropped instead of
    // being placed with a broken matrix.
    if (std::isnan(angles[0]) || std::isnan(angles[1]) || std::isnan(angles[2])) return;
    PlayHitCoolEffect(angles, hit->GetContactPoint());
}

void TAcrCoreChara::PlayHitSoundAtCamera(const CDamageInfo* hit) {
    if (!hit->IsReactionAllowed()) return;
    float camera[12];
    GetGameCameraInfo(camera);
    const float* p = hit->GetContactPoint();
    // The camera's position: the third of its three rows.
    const float toCamera[3] = {camera[8] - p[0], camera[9] - p[1], camera[10] - p[2]};
    const float distance = std::sqrt(toCamera[0] * toCamera[0] + toCamera[1] * toCamera[1] + toCamera[2] * toCamera[2]);
    PlayHitSound(hit, toCamera, distance);
}

// Rewards the attacker for a landed hit. The action is marked for any character, while HUD count,
// score, healing and gauges are for players only.
void TAcrCoreChara::OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) {
    if (defender == nullptr || IsPassiveHitGroup(defender->GetHitGroup())) return;
    if (m_action != nullptr) m_action->MarkHitLanded();
    if (!IsPlayer()) return;
    const uint8_t* source = hit->GetSource();
    hit->CountHitOnHud();
    m_state->OnHitGivenScore(hit);
    m_state->AddScore(static_cast<float>(AcnCellInt(source, 18)));
    m_state->ShowPendingHitBonus();
    if (PlayerStatus* status = m_state->GetPlayerStatus()) {
        float value = 0.0f;
        bool drained = false;
        const float maximum = m_state->GetMaxHp();
        m_state->ApplyRingModifier12(&value, maximum, &drained);
        // The modifier yields an amount of HP, but Heal takes a share of the maximum: 50 out of
        // 1000 heals 0.05. The zero test protects the division.
        if (drained && maximum != 0.0f) CPlayerStatusRef(status).Heal(value / maximum);
    }
    // Bullets and excluded hits keep the points and the healing above, but fill no weapon or
    // berserk gauge and set no hit stop.
    if (hit->IsExcludedHit() || hit->GetBullet() != nullptr) return;
    const float rate = defender->GetState()->GetPartBreakRate();
    m_state->AddWeaponGauge(rate * 0.0026f);
    // Cell 11 is the first damage value, a float.
    if (!::IsActorBerserk(m_state)) m_state->AddBerserk(rate * AcnCellFloat(source, 11) * 1.2f);
    CHitStopData first, second;
    first.Set(AcnCellFloat(source, 12), CellText(source, 14));
    second.Set(AcnCellFloat(source, 13), CellText(source, 15));
    m_state->BlendHitStopByWeaponGauge(first, second);
}

bool TAcrCoreChara::CanBeGrabbedBy(const TAcrCoreChara* attacker) {
    if (attacker == nullptr) return false;
    if (m_state->IsEmotionAngry() || (m_ctrl != nullptr && m_ctrl->TestMode(0)) ||
        GetControlPhase() == CONTROL_HOLDED)
        return false;
    float point[3] = {};
    if (m_physics != nullptr) m_physics->GetWorldPosition(point);
    // A cosine of 0.5 is 60 degrees to either side of the attacker's facing, and the height may
    // differ by at most 100.
    if (!attacker->IsPointInFrontCone(point, 0.5f, 100000.0f, 100.0f)) return false;
    // Asked last, so that a grab failing on state or position does not touch the stagger count.
    return m_state->ConsumeStaggerCount();
}

// The three pointers work both ways: they bring in the limits and, on success only, take back the
// measured cosine, flat distance and height difference. On failure the caller's values stay
// unchanged.
bool TAcrCoreChara::IsInFrontCone(const float point[3], float* cosine, float* range, float* height) const {
    if (m_physics == nullptr) return false;
    float p[3];
    m_physics->GetWorldPosition(p);
    const float dy = std::fabs(point[1] - p[1]);
    if (dy > std::fabs(*height)) return false;
    const float dx = point[0] - p[0], dz = point[2] - p[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    // A point straight above or below has no horizontal direction, and d would be a zero divisor,
    // so it counts as outside.
    if (d > *range || d == 0.0f) return false;
    const float yaw = m_physics->GetRotY();
    // The dot product of the facing (sin yaw, cos yaw) with the flat direction to the point. At
    // yaw 0, a point 300 along x and 400 along z gives d = 500 and c = 0.8, which passes a limit
    // of 0.5.
    const float c = (dx * std::sin(yaw) + dz * std::cos(yaw)) / d;
    if (c < *cosine) return false;
    *range = d;
    *height = dy;
    *cosine = c;
    return true;
}

bool TAcrCoreChara::IsInViewCone(const float point[3], float cosine, float range) const {
    // The largest float switches the height limit off, leaving only angle and flat distance.
    float height = std::numeric_limits<float>::max();
    return IsInFrontCone(point, &cosine, &range, &height);
}

namespace {
SurroundJudge s_surroundJudge = nullptr;
}  // namespace

void SetSurroundJudge(SurroundJudge judge) {
    s_surroundJudge = judge;
}

bool TAcrCoreChara::IsSurrounded() const {
    // Until a judge is set, no character counts as surrounded.
    return s_surroundJudge != nullptr && GetActor() != nullptr && s_surroundJudge(GetActor());
}

bool TAcrCoreChara::IsInFrontConeOf(const TAcrEntity* other, float cosine, float range, float height) const {
    if (other == nullptr || other->GetPhysics() == nullptr) return false;
    float point[3];
    other->GetPhysics()->GetWorldPosition(point);
    return IsInFrontCone(point, &cosine, &range, &height);
}

bool TAcrCoreChara::IsPointInFrontCone(const float point[3], float cosine, float range, float height) const {
    return IsInFrontCone(point, &cosine, &range, &height);
}

void TAcrCoreChara::StopRootMotion() {
    // Bosses keep their motion, gravity state and fall time through hits and death.
    if (IsBoss()) return;
    if (m_model != nullptr) m_model->SetOffsetMoveScale(1.0f);
    if (m_physics != nullptr) {
        m_physics->GravityOn();
        m_physics->SetFallTime(0.0f);
    }
}

// Gathers a pull toward the hit's position. Several pulls add up in m_pull until ApplyPull hands
// the sum to the model.
void TAcrCoreChara::AddPull(const CDamageInfo* hit) {
    const uint8_t* source = hit->GetSource();
    const uint8_t* shape = hit->GetShape();
    if (source == nullptr || shape == nullptr) return;
    if (m_action != nullptr && m_action->GetCurrentControlMode() == 1) return;
    if (m_state->IsTargetGroupOverridden() || m_state->IsPartSlotBroken(3) || IsBarrierUp()) return;
    if (HasKindFlag(0x800 | 0x1000)) return;
    const float strength = AcnCellFloat(source, 19);
    if (strength <= 1e-6f) return;
    float own[3] = {};
    if (m_physics != nullptr) m_physics->GetWorldPosition(own);
    const float* p = hit->GetAttackerPosition();
    const float r = static_cast<float>(AcnCellInt(shape, 2));
    const float dx = p[0] - own[0], dy = p[1] - own[1], dz = p[2] - own[2];
    // The first 150 units count as no distance, so the pull has full strength anywhere inside
    // them.
    float d = std::sqrt(dx * dx + dy * dy + dz * dz) - 150.0f;
    if (d < 0.0f) d = 0.0f;
    // Beyond the range the term is 0, not a square that grows again.
    const float f = std::fmax(r - d, 0.0f);
    float k = (0.05f * f * f) / (0.05f * r * r);
    // A range of 0 makes this 0/0; the NaN becomes no range term, and the minimum rate below still
    // applies.
    if (std::isnan(k)) k = 0.0f;
    k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
    // With strength 50, range 1000 and a distance of 650, d is 500, k is 0.25 and the rate 0.05 *
    // 0.25 = 0.0125, so a dx of 600 adds 7.5. Strengths above 100 gain nothing more.
    float rate = std::fmin(strength / 1000.0f, 0.1f) * k;
    // Beyond the range a character is still pulled a little.
    if (rate < 0.00325f) rate = 0.00325f;
    // Only x and z are gathered; the height difference weakens the pull through the distance but
    // does not lift the character.
    m_pull[0] += dx * rate;
    m_pull[2] += dz * rate;
    m_charaFlags |= CHARA_PULL_PENDING;
}

void TAcrCoreChara::ApplyPull() {
    if ((m_charaFlags & CHARA_PULL_PENDING) == 0) return;
    m_charaFlags &= static_cast<uint8_t>(~CHARA_PULL_PENDING);
    if (m_model != nullptr) m_model->AddPendingMove(m_pull);
    // Clearing the sum with the flag keeps a pull from being applied twice. It is dropped even
    // when there is no model to take it.
    m_pull[0] = m_pull[1] = m_pull[2] = 0.0f;
}
