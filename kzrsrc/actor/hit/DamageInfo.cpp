/*
 * Builds the description of one hit from an attack row, the attacker, an optional bullet and the
 * defender, and answers questions about it. The constructor settles kind, flags, positions and
 * damage in that order, since each step reads what earlier ones stored. Later the damage path
 * calls ComputeDirection to fill the direction codes, and the notify methods pass the finished hit
 * back to the attacker's side. Many queries choose between two sources: the bullet's flags when
 * there is a bullet, otherwise the attacker's present state. The row and the characters are
 * referenced, not owned, so they must outlive the hit.
 */
#include "DamageInfo.h"

#include <cmath>
#include <initializer_list>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActorPad.h"
#include "Bullet.h"
#include "CameraEffects.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "HudHit.h"
#include "NameHash.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TTwinCombination.h"

namespace {

// Any row type other than the two attack lines becomes -1, the same as no row. The readers built
// on this then fall to their defaults and do not read cells whose layout they don't know.
int32_t SourceType(const uint8_t* source) {
    if (source == nullptr) return -1;
    const int32_t type = AcnRowType(source);
    return type == ATTACK_ROW_LINE || type == ATTACK_ROW_LINE35 ? type : -1;
}

// A cell of an attack row by its column in a type-1 and a type-35 row.
int32_t SourceCell(const uint8_t* source, int32_t line1, int32_t line35) {
    // The two row types store the same value in different columns, so each caller names both. A
    // result of 0 can mean a cell holding 0 or an unsupported row.
    switch (SourceType(source)) {
    case ATTACK_ROW_LINE: return AcnCellInt(source, line1);
    case ATTACK_ROW_LINE35: return AcnCellInt(source, line35);
    default: return 0;
    }
}

bool IsKindIn(int32_t kind, std::initializer_list<int32_t> kinds) {
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// The attacker's own hit groups: the type-85 rows of its second Param record.
int32_t OwnHitGroups(const TAcrCoreChara* chara) {
    CAcnManager* data = nullptr;
    if (!chara->GetActData(&data)) return 0;
    const uint8_t* record = data->GetParamRecord(1);
    int32_t mask = 0;
    const int32_t rows = AcnGetRecordRowCount(record);
    for (int32_t i = 0; i < rows; ++i) {
        const uint8_t* row = AcnGetRecordRow(record, i);
        // The group number is cut to five bits, so 33 sets the same bit as 1. Repeated groups
        // simply merge in the mask.
        if (AcnRowType(row) == 85) mask |= 1 << (AcnCellInt(row, 1) & 31);
    }
    return mask;
}

TAcrState* StateOf(const TAcrCoreChara* chara) {
    return chara != nullptr ? chara->GetState() : nullptr;
}

}  // namespace

CDamageInfo::CDamageInfo(const uint8_t* shape, TAcrCoreChara* attacker, const uint8_t* source, const float* normal,
                         const float* contact, CBullet* bullet, TAcrCoreChara* defender)
    : m_attacker(attacker), m_source(source), m_shape(shape), m_bullet(bullet) {
    // The kind: the source's code through the reaction map, filtered by both
    // sides; a knocked-down defender of kinds 19 to 21 takes the down kinds.
    int32_t kind = AcnMapReactionKind(SourceCell(source, 15, 8));
    // The defender's adjustment comes first, and the attacker's then works on its result; swapping
    // them could give another kind.
    if (defender != nullptr) kind = defender->AdjustTakenKind(kind);
    if (attacker != nullptr) {
        kind = attacker->AdjustGivenKind(kind);
        const int32_t defenderKind = defender != nullptr ? defender->GetKindId() : -1;
        const TAcrCtrl* ctrl = defender != nullptr ? defender->GetCtrl() : nullptr;
        // A defender whose controller is busy, or who is being held, keeps the ordinary kind.
        if ((defenderKind == 19 || defenderKind == 20 || defenderKind == 21) && (ctrl == nullptr || !ctrl->IsBusy()) &&
            defender->GetControlPhase() != CONTROL_HOLDED) {
            // Flag 37 of the attacker wins and turns any kind into 42. Otherwise a down hit turns
            // only the listed kinds into 41: kind 19 becomes 41, while kind 5 stays 5.
            if (AttackerStateFlag(37))
                kind = 42;
            else if (IsDownHit() && IsKindIn(kind, {3, 4, 19, 20, 21, 35, 41}))
                kind = 41;
        }
    }
    m_kind = kind;

    // Exactly one of the two flags is set here, and MarkRedirected keeps them opposite when it
    // changes them.
    if (SourceCell(source, 26, 20) != 0)
        m_flags |= DAMAGE_SOURCE_FLAG;
    else
        m_flags |= DAMAGE_NO_SOURCE_FLAG;
    m_sourceValue = SourceCell(source, 17, 10);
    m_hitType = SourceCell(source, 16, 9);
    if (SourceType(source) == ATTACK_ROW_LINE35)
        m_attackName = reinterpret_cast<const char*>(source + 4 + ACN_CELL_STRIDE * 22 + 4);

    if (attacker != nullptr) {
        if (TAcrState* state = attacker->GetState(); state != nullptr && state->IsTwinBit()) m_flags |= DAMAGE_TWIN;
        if (attacker->IsPlayer()) m_flags |= DAMAGE_PARTY_MEMBER;
        if (CGroupChara(attacker).IsPartner()) m_flags |= DAMAGE_FROM_PARTNER;
        m_attackerGroups = OwnHitGroups(attacker);
        if (const TAcrPhysics* physics = attacker->GetPhysics()) {
            const float yaw = physics->GetRotY();
            // The facing in the ground plane: yaw 0 looks along +z, a yaw of a quarter turn along
            // +x.
            m_attackerDirection[0] = std::sin(yaw);
            m_attackerDirection[1] = 0.0f;
            m_attackerDirection[2] = std::cos(yaw);
        }
        CGroupChara(attacker).GetReferencePosition(m_attackerPosition);
        // Saved before a bullet can replace the attacker position below; IsBulletNear needs the
        // place of the one who fired.
        for (int32_t i = 0; i < 3; ++i) m_shooterPosition[i] = m_attackerPosition[i];
    }
    // For a bullet, direction and position become the bullet's own, so ComputeDirection later
    // measures from where the bullet is and not from its shooter.
    if (bullet != nullptr) {
        m_bulletKind = GetBulletLaunchValue(bullet);
        GetBulletDirection(bullet, m_attackerDirection);
        GetBulletPosition(bullet, m_attackerPosition);
    }
    if (normal != nullptr) SetNormal(normal);
    if (contact != nullptr)
        for (int32_t i = 0; i < 3; ++i) m_contact[i] = contact[i];

    // A launch hit needs flag 33 together with 34 or 35. The test comes before the reaction flag
    // because a launch hit is denied that flag.
    if (AttackerStateFlag(33) && (AttackerStateFlag(34) || AttackerStateFlag(35))) m_extraFlags |= DAMAGE_EXTRA_LAUNCH;
    if (!IsKindIn(m_kind, {10, 15, 31, 32}) && (m_extraFlags & DAMAGE_EXTRA_LAUNCH) == 0)
        m_flags |= DAMAGE_REACTION_ALLOWED;
    // Last on purpose: the rate functions receive this hit and may ask for its kind, flags or
    // bullet kind, which must be settled by then.
    if (defender != nullptr) ComputeDamage(defender);
}

void CDamageInfo::SetNormal(const float normal[3]) {
    for (int32_t i = 0; i < 3; ++i) m_normal[i] = normal[i];
}

void CDamageInfo::ComputeDamage(TAcrCoreChara* defender) {
    TAcrState* state = defender->GetState();
    float damage = 0.0f;
    // Each of the four damage values has its own rate, and a defender without a state takes them
    // at 1. Values 100 and 20 with rates 1 and 0.5 sum to 110; an attack rate of 1.2 then makes
    // 132.
    for (int32_t i = 0; i < 4; ++i) damage += (state != nullptr ? state->GetDamageRate(i) : 1.0f) * GetDamageValue(i);
    if (IsSpecialHit() && state != nullptr) damage *= state->GetDamageRate(4);
    if (m_attacker != nullptr) {
        damage *= GetActorAttackRate(m_attacker, this);
    }
    if (state != nullptr) damage *= state->GetDamageTakenRate(this);
    // The defender gets the last say, on the amount after all the rates.
    defender->AdjustDamage(this, &damage);
    m_damage = damage;
}

// Turns the line from attacker to defender into the defender's frame and reduces it to pad
// direction codes. It returns true in every case, so callers cannot use the result to detect a
// missing direction.
bool CDamageInfo::ComputeDirection(TAcrCoreChara* defender) {
    m_hitTypeCopy = m_hitType;
    float position[3] = {};
    defender->GetWorldPosition(position);
    const float dx = position[0] - m_attackerPosition[0];
    const float dy = position[1] - m_attackerPosition[1];
    const float dz = position[2] - m_attackerPosition[2];
    const TAcrPhysics* physics = defender->GetPhysics();
    const float yaw = -(physics != nullptr ? physics->GetRotY() : 0.0f);
    const float x = dx * std::cos(yaw) + dz * std::sin(yaw);
    // The negated yaw undoes the defender's own turn. Since the line runs away from the attacker,
    // an attacker in front gives a negative z: defender at the origin with yaw 0 and attacker at z
    // = 100 give nz = -1.
    const float z = -dx * std::sin(yaw) + dz * std::cos(yaw);
    const float length = std::sqrt(x * x + dy * dy + z * z);
    const float nx = x / length, ny = dy / length, nz = z / length;
    // If both stand on the same point the length is 0 and 0/0 gives NaN; code 8 is stored for both
    // values instead.
    if (std::isnan(nx) || std::isnan(ny) || std::isnan(nz)) {
        m_direction = 8;
        m_side = 8;
        return true;
    }
    m_direction = PadDirectionCode(nx, nz);
    const int32_t side = PadDirectionCodeZ(nz);
    // The side code 5 is folded into 2, so m_side does not hold 5.
    m_side = side == 5 ? 2 : side;
    return true;
}

// The four values lie in consecutive cells, 11 to 14 in a type-1 row and 4 to 7 in a type-35 row.
// Another index or row type counts as no damage.
float CDamageInfo::GetDamageValue(int32_t i) const {
    if (i < 0 || i > 3) return 0.0f;
    switch (SourceType(m_source)) {
    case ATTACK_ROW_LINE: return AcnCellFloat(m_source, 11 + i);
    case ATTACK_ROW_LINE35: return AcnCellFloat(m_source, 4 + i);
    default: return 0.0f;
    }
}

// Hit type 5 rescales on reading: a stored 100 is returned as 150 for a heavy kind and 70 for the
// rest. The stored value is unchanged, so repeated calls do not compound.
float CDamageInfo::GetDamage() const {
    if (m_hitType != 5) return m_damage;
    return m_damage * (IsHeavyKind() ? 1.5f : 0.7f);
}

bool CDamageInfo::IsRampageStartHit() const {
    if (m_attackName == nullptr) return false;
    // The static keeps the hash from being computed again on each call. The null test above also
    // ensures that cell 22 is read only from a type-35 row.
    static const NameHash rampage = vor::CalcNameHash("quilla_bousou_start_02");
    return AcnCellNameHash(m_source, 22) == rampage;
}

bool CDamageInfo::IsHeavyKind() const {
    return IsKindIn(m_kind, {2, 12, 13, 36, 37, 39, 42});
}

bool CDamageInfo::IsHeavyKindStrict() const {
    // Unlike IsHeavyKind, this leaves out kinds 37 and 39.
    return IsKindIn(m_kind, {2, 12, 13, 36, 42});
}

bool CDamageInfo::IsPlainHit() const {
    return (m_flags & DAMAGE_SOURCE_FLAG) == 0 && m_kind != 31 && m_kind != 32;
}

bool CDamageInfo::IsRefused() const {
    // A hit with the source flag is accepted only from a player attacker. After MarkRedirected the
    // flag is gone and this no longer refuses.
    return (m_flags & DAMAGE_SOURCE_FLAG) != 0 && (m_flags & DAMAGE_PARTY_MEMBER) == 0;
}

void CDamageInfo::MarkRedirected() {
    // Clearing the source flag also changes what IsRefused, IsPlainHit, IsStrongHit and
    // AffectsActor answer, so it matters whether they are asked before or after this call.
    m_flags = static_cast<uint8_t>((m_flags & ~DAMAGE_SOURCE_FLAG) | DAMAGE_REDIRECTED | DAMAGE_NO_SOURCE_FLAG);
}

bool CDamageInfo::IsSelfHit(const TAcrCoreChara* chara) const {
    // Only an attacker of kind 11 is stopped from hitting itself here; for other kinds this test
    // lets the hit through.
    return chara != nullptr && chara == m_attacker && GetAttackerKindId() == 11;
}

bool CDamageInfo::IsBulletNear() const {
    // A hit without a bullet counts as near. A bullet with no known attacker does not, because
    // there is no shooter to measure from.
    if (m_bullet == nullptr) return true;
    if (m_attacker == nullptr) return false;
    float position[3];
    GetBulletPosition(m_bullet, position);
    // Not the attacker position, which a bullet's hit takes from the bullet.
    const float dx = position[0] - m_shooterPosition[0];
    const float dz = position[2] - m_shooterPosition[2];
    return std::sqrt(dx * dx + dz * dz) < 1400.0f;
}

bool CDamageInfo::IsDownHit() const {
    return m_bullet != nullptr ? BulletFlag(3) : AttackerStateFlag(13);
}

bool CDamageInfo::IsBerserkHit() const {
    if (m_bullet != nullptr) return BulletFlag(0);
    return m_attacker != nullptr && IsActorBerserk(m_attacker);
}

bool CDamageInfo::IsFinalWeaponHit() const {
    if (m_bullet != nullptr) return BulletFlag(1);
    return m_attacker != nullptr && IsActorWpnLvFinal(m_attacker);
}

bool CDamageInfo::IsFlag25Hit() const {
    return m_bullet != nullptr ? BulletFlag(5) : AttackerStateFlag(25);
}

bool CDamageInfo::IsFlag26Hit() const {
    return m_bullet == nullptr && AttackerStateFlag(26);
}

bool CDamageInfo::IsSpecialHit() const {
    // The bullet kind is judged first, whatever the flags say.
    const int32_t k = m_bulletKind;
    if (k == 69 || k == 70 || k == 71 || IsBulletKindClassC(k) || IsBulletKindClassD(k) || IsBulletKindClassE(k) ||
        IsBulletKindClassF(k) || IsBulletKindClassG(k))
        return true;
    // With a bullet, its flag settles the matter; the mirage and weapon tests below apply to
    // direct hits only.
    if (m_bullet != nullptr) return BulletFlag(4);
    if (m_attacker != nullptr) {
        const TAcrStrategy* strategy = m_attacker->GetStrategy();
        if (strategy != nullptr && strategy->IsMirage()) return true;
    }
    // The value is 0 only when the row says so, since an unsupported row gives -1. Such a direct
    // hit is special for attacker kinds 1 and 2.
    if (GetWeaponValue() == 0) {
        const int32_t kind = GetAttackerKindId();
        return kind == 1 || kind == 2;
    }
    return false;
}

bool CDamageInfo::IsSpecialBullet() const {
    const int32_t k = m_bulletKind;
    // Kind 117 lies between the last two ranges and is left out, though the counted-bullet tests
    // do include it.
    return k == 6 || InRange(k, 100, 103) || InRange(k, 112, 116) || InRange(k, 118, 129);
}

bool CDamageInfo::IsStrongHit() const {
    // A positive fourth damage value is enough to make the hit strong, whatever its kind.
    if (IsBerserkHit() || IsSpecialHit() || (m_flags & DAMAGE_SOURCE_FLAG) != 0 || m_kind == 14 || GetDamageValue(3) > 0.0f)
        return true;
    return GetWeaponValue() == 4;
}

bool CDamageInfo::IsKind4Flagged() const {
    return GetAttackerKindId() == 4 && AttackerStateFlag(27);
}

// Tells which hits earn the attacker no gauges and no weapon slot; OnHitGiven and
// GetAttackerWeapon both rely on it.
bool CDamageInfo::IsExcludedHit() const {
    if (IsBulletKindClassA(m_bulletKind) || IsBulletKindClassB(m_bulletKind)) return true;
    const TAcrState* state = StateOf(m_attacker);
    if (state != nullptr && state->HasActionMark(8)) return true;
    return IsSpecialBullet() || IsKind4Flagged();
}

bool CDamageInfo::IsBerserkHitA() const {
    const int32_t kind = GetAttackerKindId();
    // Kinds 3 and 4 belong here and all others to IsBerserkHitB, so the two are not true together.
    // No null test is needed, as a missing attacker has kind -1.
    return (kind == 3 || kind == 4) && IsActorInBerserkMode(m_attacker);
}

bool CDamageInfo::IsBerserkHitB() const {
    const int32_t kind = GetAttackerKindId();
    return m_attacker != nullptr && kind != 3 && kind != 4 && IsActorInBerserkMode(m_attacker);
}

bool CDamageInfo::IsAttackerCountedBy() const {
    const int32_t kind = GetAttackerKindId();
    if (kind != 3 && kind != 4) return false;
    return GetWeaponValue() == 0 || GetDamageValue(3) > 0.0f;
}

bool CDamageInfo::IsCountedBullet() const {
    const int32_t k = m_bulletKind;
    if (k == 7 || InRange(k, 117, 129) || k == 139) return true;
    // Kinds 135 to 138 are turned away before the attacker is looked at, while IsCountedBulletEx
    // accepts them: kind 136 gives false here and true there.
    if (InRange(k, 135, 138)) return false;
    return IsAttackerCountedBy();
}

bool CDamageInfo::IsCountedBulletEx() const {
    const int32_t k = m_bulletKind;
    if (k == 7 || InRange(k, 117, 129) || InRange(k, 135, 139)) return true;
    return IsAttackerCountedBy();
}

bool CDamageInfo::IsLineType35Flagged() const {
    // Cell 24, not the source flag of cell 20: a hit with that flag is never
    // plain, so an enemy's guard could never meet it.
    return SourceType(m_source) == ATTACK_ROW_LINE35 && AcnCellInt(m_source, 24) == 1;
}

// Asks for a screen shake when cell 23 is 1 and the hit is not the partner's. The result does not
// say whether a shake was asked for: it is true only for kind 0, which tells ApplyDamage to stop
// there.
bool CDamageInfo::RequestHitShake() const {
    if (SourceCell(m_source, 23, 23) != 1 || (m_flags & DAMAGE_FROM_PARTNER) != 0) return false;
    if (m_kind == 0)
        SetScreenShakeAmplitude(40.0f, 15.0f);
    else
        SetScreenShakeAmplitude(15.0f, 5.0f);
    return m_kind == 0;
}

void CDamageInfo::NotifyAttackerDamage() const {
    // Sent whether or not the hit allows a reaction, unlike NotifyHitGiven, which needs that flag.
    if (m_attacker != nullptr) m_attacker->OnAttackHit(this);
}

void CDamageInfo::NotifyHitGiven(TAcrCoreChara* defender) const {
    if (m_attacker == nullptr || (m_flags & DAMAGE_REACTION_ALLOWED) == 0) return;
    if (TAcrStrategy* strategy = m_attacker->GetStrategy()) strategy->OnHitGiven(defender, this);
}

void CDamageInfo::ClearTwinBit() const {
    if (TAcrState* state = StateOf(m_attacker)) state->SetTwinBit(false);
}

void CDamageInfo::OnFinish(int32_t kind) const {
    TAcrState* state = StateOf(m_attacker);
    if (state == nullptr) return;
    if (kind == 3) state->OnFinishKind3();
    if (kind == 4) state->OnFinishKind4();
    if (kind == 5) state->OnFinishKind5();
}

bool CDamageInfo::StartThrowFloat() const {
    // True reports that the kind fits a throw, even when the attacker has no state on which to
    // start the float.
    if ((m_kind != 8 && m_kind != 30) || m_bullet != nullptr) return false;
    if (TAcrState* state = StateOf(m_attacker)) state->StartAirFloat();
    return true;
}

void CDamageInfo::PlayAttackerHitEffect() const {
    // Tests the stored damage, without the rescaling GetDamage applies for hit type 5; that factor
    // is positive, so the sign is the same.
    if (m_damage <= 0.0f || m_attacker == nullptr) return;
    if (TAcrAcnEffect* effect = m_attacker->GetEffect()) effect->OnActionHit();
}

WeaponSlot* CDamageInfo::GetAttackerWeapon() const {
    if (m_bullet != nullptr || m_attacker == nullptr || IsExcludedHit()) return nullptr;
    const TAcrState* state = m_attacker->GetState();
    PlayerStatus* status = state != nullptr ? state->GetPlayerStatus() : nullptr;
    if (status == nullptr) return nullptr;
    // Any current-weapon value other than 1 picks slot 0, which keeps the index inside the two
    // slots used here. The pointer leads into the player's status, so changes through it are
    // lasting.
    return &status->m_weapons[status->m_currentWeapon == 1 ? 1 : 0];
}

bool CDamageInfo::AffectsActor(const TActor* actor) const {
    // Without the source flag the answer is false and the hit runs its normal course in
    // ApplyDamage.
    if ((m_flags & DAMAGE_SOURCE_FLAG) == 0) return false;
    if (m_attacker == nullptr) return true;
    const TAcrState* state = m_attacker->GetState();
    const TActor* carried = state != nullptr ? state->GetCarriedActor() : nullptr;
    // False only for the actor being carried; an attacker carrying nobody gives true for everyone.
    return carried == nullptr || carried != actor;
}

// Packs three facts into bits: 1 for an attacker in the air, 2 for a final-level weapon, 4 for an
// active twin combination. An airborne attacker during a twin combination without a final weapon
// gives 1 + 4 = 5.
int32_t CDamageInfo::GetHudFlags() const {
    int32_t flags = 0;
    const TAcrState* state = StateOf(m_attacker);
    if (m_bullet != nullptr ? BulletFlag(2) : (state != nullptr && !state->IsOnGround())) flags |= 1;
    if (m_bullet != nullptr ? BulletFlag(1) : (m_attacker != nullptr && IsActorWpnLvFinal(m_attacker))) flags |= 2;
    if (TTwinCombination::IsActive()) flags |= 4;
    return flags;
}

int32_t CDamageInfo::CountHitOnHud() const {
    return AddHudHit(GetHudFlags());
}

int32_t CDamageInfo::GetWeaponValue() const {
    switch (SourceType(m_source)) {
    case ATTACK_ROW_LINE: return AcnCellInt(m_source, 10);
    case ATTACK_ROW_LINE35: return AcnCellInt(m_source, 3);
    // The default is -1 and not 0, because 0 is a meaningful weapon value that IsSpecialHit and
    // IsAttackerCountedBy test for.
    default: return -1;
    }
}

int32_t CDamageInfo::GetAttackerKindId() const {
    // With -1 for a missing attacker, callers can compare kinds without a null test of their own.
    return m_attacker != nullptr ? m_attacker->GetKindId() : -1;
}

bool CDamageInfo::AttackerStateFlag(int32_t id) const {
    const TAcrState* state = StateOf(m_attacker);
    // A missing attacker or state reads as a cleared flag.
    return state != nullptr && state->CheckFlag(id);
}

bool CDamageInfo::BulletFlag(int32_t bit) const {
    // The argument is a bit position, not a mask: 3 tests the value 8. Without a bullet the answer
    // is false.
    return m_bullet != nullptr && (*m_bullet->GetShooterFlags() & (1u << bit)) != 0;
}
