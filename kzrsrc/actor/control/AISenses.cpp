// What the AI measures each frame before it thinks: its target and partner,
// positions, distances and angles to the move point, and the probes ahead
// and below.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AcnManager.h"
#include "AttackHit.h"
#include "CollisionProbe.h"
#include "DrawingUtility.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "Field.h"
#include "FieldManager.h"
#include "GameWorld.h"
#include "GroupChara.h"
#include "RayTest.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActorCtrlAI.h"
#include "Task.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Vector3;

namespace {

constexpr float kAiSensePi = 3.1415927f;

float AiClamp1(float x) {
    // Rounding can push the dot product of unit vectors slightly past 1, and acos would then
    // return NaN.
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

float AiDistance(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// The world angle of the ground direction (dx, dz) from +z, 0 to pi.
float AiDirectionAngle(float dx, float dz) {
    const float length = std::sqrt(dx * dx + dz * dz);
    // The side is lost: (1, 0) and (-1, 0) both give pi/2. A zero direction gives 0 instead of a
    // division by zero.
    return length > 0.0f ? std::acos(AiClamp1(dz / length)) : 0.0f;
}

bool AiIsHeroineOffField(const TAcrCoreChara* chara) {
    return chara->IsPlayer() && chara->GetState() != nullptr && chara->GetState()->IsSwitchedOut();
}

bool AiIsCarrying(const TAcrCoreChara* chara) {
    return chara->GetState() != nullptr && chara->GetState()->GetCarriedActor() != nullptr;
}

int32_t AiGroupPriority(const TAcrCoreChara* chara) {
    return AcnCellInt(chara->FindParamRecord(87, 0), 9);
}

// Partner enemies pair by actor kind.
bool AiIsPartnerKind(int32_t own, int32_t other) {
    // The pairing holds in both directions, so either partner can find the other. A kind added
    // here must also pass the early kind test in KeepPartner.
    if (own == 25) return other == 25;
    if (own == 81) return other == 82;
    if (own == 82) return other == 81;
    if (own == 91 || own == 92) return other == 91 || other == 92;
    return false;
}

}  // namespace

// The steps build on each other: own placement, target and partner, then the move point, which
// starts as the target's position and may be replaced by a wandering direction. Measure and Probe
// come last because they read the results.
void TActorCtrlAI::Sense() {
    // Counted in sixtieths of a second whatever the frame rate: half a second adds 30.
    m_sinceStart += vor::GetFrameTime() * 60.0f;
    // The own placement first: the search measures from it.
    AISenses& s = m_senses;
    m_own->GetWorldPosition(s.m_ownPosition);
    TAcrPhysics* physics = GetPhysics();
    s.m_ownYaw = physics != nullptr ? physics->GetRotY() : 0.0f;
    // Standing characters keep their yaw (to the bit): the same sine and
    // cosine.
    uint32_t yawBits;
    std::memcpy(&yawBits, &s.m_ownYaw, sizeof(yawBits));
    if (!m_forwardKnown || yawBits != m_forwardYawBits) {
        s.m_forward[0] = std::sin(s.m_ownYaw);
        s.m_forward[1] = std::cos(s.m_ownYaw);
        m_forwardYawBits = yawBits;
        m_forwardKnown = true;
    }
    KeepTarget();
    // Runs after KeepTarget, so a target dropped in this frame can be replaced in the same frame.
    if (m_target.Get() == nullptr && !m_held && !m_resting) SearchTarget();
    KeepPartner();
    ClaimGroup();
    TAcrCoreChara* target = m_target.Get();
    // Without a living target the last known position and yaw stay, and the move point is not
    // renewed from them.
    if (target != nullptr && !target->IsDead()) {
        target->GetWorldPosition(s.m_targetPosition);
        s.m_targetYaw = target->GetPhysics() != nullptr ? target->GetPhysics()->GetRotY() : 0.0f;
        // Time the target spends in guarding actions (row 58).
        if (AcnFindRecordRow(target->GetCurrentActionRecord(), 58, 0) != nullptr) {
            // Under AI kind 14 the count neither grows nor resets. KeepTarget reads it to give up
            // on a target that guards too long.
            if (m_aiKind != 14) m_guardingFrames += vor::GetFrameTime() * 60.0f;
        } else {
            m_guardingFrames = 0.0f;
        }
        for (int32_t i = 0; i < 3; ++i) s.m_movePoint[i] = s.m_targetPosition[i];
    }
    // The focus mark follows the target.
    if (TActorCtrlInc::GetTarget() != target) {
        // Prefers the handle of the target's controller; a target without one is set directly on
        // the base class.
        if (target != nullptr && target->GetCtrl() != nullptr && target->GetCtrl()->GetHandle() != nullptr)
            SetTargetByHandle(target->GetCtrl()->GetHandle());
        else
            TActorCtrlInc::SetTarget(target);
    }

    // Circling: the direction to the move point turned by the look-around
    // angle, its height drawn towards the band of the circling row.
    if (m_aiKind != 6 && m_aiKind != 38 && m_lookAround && m_circleRow != nullptr) {
        float d[3] = {s.m_movePoint[0] - s.m_ownPosition[0], s.m_movePoint[1] - s.m_ownPosition[1],
                      s.m_movePoint[2] - s.m_ownPosition[2]};
        const float c = std::cos(m_lookAngle), sn = std::sin(m_lookAngle);
        const float x = d[0] * c + d[2] * sn;
        const float z = -d[0] * sn + d[2] * c;
        // Both new values are worked out before either is stored, since each needs the old x and
        // z.
        d[0] = x;
        d[2] = z;
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length > 0.0f)
            for (float& v : d) v /= length;
        // Height above the base of the band, which is cell 1 over the last ground. At y 500 with
        // ground 0 and cell 1 = 200 this is 300; a cell 4 of 250 then makes the goal -1,
        // downwards.
        const float above = s.m_ownPosition[1] - (AcnCellInt(m_circleRow, 1) + s.m_groundPosition[1]);
        float goal;
        if (above > static_cast<float>(AcnCellInt(m_circleRow, 4)))
            goal = -1.0f;
        else if (above < static_cast<float>(AcnCellInt(m_circleRow, 3)))
            goal = 1.0f;
        else
            goal = vor::zodiv::RandRange(-1.0f, 1.0f);
        // Goes 15 percent of the way to the goal: a level direction with goal 1 becomes 0.15. The
        // direction is no longer of unit length, so it is normalised again below.
        d[1] = (d[1] - goal) * 0.85f + goal;
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (n > 0.0f)
            for (int32_t i = 0; i < 3; ++i) m_wanderDirection[i] = d[i] / n;
        // The direction is worked out once per request, while m_wander keeps it in use on later
        // frames until ClearProgram drops it.
        m_lookAround = false;
        m_wander = true;
    }
    if (m_randomAltitude && physics != nullptr) {
        const float degrees = vor::zodiv::RandRange(static_cast<float>(m_altitude[0]), static_cast<float>(m_altitude[1]));
        physics->SetRotation(degrees * kAiSensePi / 180.0f, physics->GetRotation()[1], physics->GetRotation()[2]);
        m_randomAltitude = false;
    }
    // Puts the move point one unit away, so while wandering only its direction means anything: the
    // move distance is about 1. The target distance is still measured to the target itself.
    if (m_wander)
        for (int32_t i = 0; i < 3; ++i) s.m_movePoint[i] = s.m_ownPosition[i] + m_wanderDirection[i];

    TAcrState* state = m_stateNow;
    // Recorded only while standing with gravity on. In the air it stays at the last ground, which
    // the circling height above is measured from.
    if (state != nullptr && state->IsOnGround() && physics != nullptr && physics->GetGravityScale() > 0.0f)
        for (int32_t i = 0; i < 3; ++i) s.m_groundPosition[i] = s.m_ownPosition[i];
    Measure();
    Probe();
}

void TActorCtrlAI::KeepTarget() {
    TAcrCoreChara* target = m_target.Get();
    if (target != nullptr) {
        // A heroine switched out of the field stays in the registry (hidden
        // for the render only) but is no target any more.
        const bool drop = target->IsDead() || AiIsHeroineOffField(target) ||
                          (m_kindNow == 77 && AiIsCarrying(target)) ||
                          (m_search[2] > 0 && m_guardingFrames >= 600.0f);
        // Besides dead or switched-out targets, this drops one that carries something, for kind
        // 77, and one that has guarded for 600 frames, about ten seconds, when the middle search
        // range is in use. Only the local pointer changes; the last line makes the drop real.
        if (drop) target = nullptr;
    }
    // Siding with the player: follow whichever heroine the player steers.
    if (target != nullptr && m_targetTeam == 1) {
        TAcrCoreChara* player = CGroupChara::GetCurrentPlayer();
        // Compared with the player last seen, not with the target, so the target changes only when
        // the player switches characters.
        if (player != m_playerSeen.Get()) {
            m_playerSeen.Set(player);
            if (player != nullptr) {
                SetTarget(player);
                return;
            }
        }
        if (player == nullptr) target = nullptr;
    }
    // A team left over without a target also goes through SetTarget(nullptr); with neither set,
    // nothing is called.
    if (target == nullptr && (m_target.Get() != nullptr || m_targetTeam != 0)) SetTarget(nullptr);
}

bool TActorCtrlAI::Qualifies(TAcrCoreChara* candidate, float distance) const {
    // A candidate needs to pass only one of three ranges, and a range below 1 is switched off. The
    // overall reach and the carrying test come first and apply to all three.
    const int32_t nearRange = m_search[0], view = m_search[1], middle = m_search[2], farRange = m_search[3];
    if (distance > m_searchReach || AiIsCarrying(candidate)) return false;
    if (nearRange >= 1 && distance <= static_cast<float>(nearRange)) {
        // The view cone: the candidate's position is the move point it would
        // become.
        float p[3];
        candidate->GetWorldPosition(p);
        const float angle = AiDirectionAngle(p[0] - m_senses.m_ownPosition[0], p[2] - m_senses.m_ownPosition[2]);
        if (std::fabs(m_senses.m_ownYaw) + static_cast<float>(view) * kAiSensePi / 360.0f >= std::fabs(angle)) return true;
    }
    // The middle range misses a candidate whose action has a guarding row 58; the far range below
    // asks for nothing but distance.
    if (middle >= 1 && distance <= static_cast<float>(middle) &&
        AcnFindRecordRow(candidate->GetCurrentActionRecord(), 58, 0) == nullptr)
        return true;
    return farRange >= 1 && distance <= static_cast<float>(farRange);
}

void TActorCtrlAI::SearchTarget() {
    if (!m_hasAIParam) return;
    TAcrCoreChara* found = nullptr;
    TAcrEntity* list[HIT_TABLES];
    const float* own = m_senses.m_ownPosition;
    // A little past the reach squared, so that rounding never drops one the
    // root would keep.
    const float reach2 = m_searchReach * m_searchReach * 1.0001f + 1.0f;
    // Within a group the first fitting character in list order is taken, not the nearest. Unless
    // the group is marked to end the search, a find in a later group replaces it.
    for (const auto& [group, ends] : m_searchGroups) {
        const int32_t n = ListEntitiesInGroup(group, list, HIT_TABLES);
        for (int32_t i = 0; i < n; ++i) {
            if (list[i] == m_own || !list[i]->IsChara()) continue;
            auto* candidate = static_cast<TAcrCoreChara*>(list[i]);
            float p[3];
            candidate->GetWorldPosition(p);
            // Surely beyond every search distance: no root needed.
            const float x = p[0] - own[0], y = p[1] - own[1], z = p[2] - own[2];
            const float squared = x * x + y * y + z * z;
            if (squared > reach2) continue;
            if (!Qualifies(candidate, std::sqrt(squared)) || AiIsHeroineOffField(candidate)) continue;
            found = candidate;
            break;
        }
        if (found != nullptr && ends) break;
    }
    if (found == nullptr) return;
    SetTarget(found);
    // Noted now, or KeepTarget would take the current player for a new one in the next frame and
    // switch to it.
    if (m_targetTeam == 1) m_playerSeen.Set(CGroupChara::GetCurrentPlayer());
}

void TActorCtrlAI::KeepPartner() {
    TAcrCoreChara* partner = m_partner.Get();
    // The name hash is compared too, so a reference that now leads to another character is dropped
    // like a dead partner.
    if (partner != nullptr && (partner->IsDead() || partner->GetNameHash() != m_partnerName)) {
        m_partner.Set(nullptr);
        partner = nullptr;
    }
    if (partner != nullptr) return;
    const int32_t own = m_kindNow;
    if (own != 25 && own != 81 && own != 82 && own != 91 && own != 92) return;
    // The "entity kind" that numbers the group is the hit group, as for the
    // targetable kinds and the root motion's restore: partners share it.
    TAcrEntity* list[HIT_TABLES];
    const int32_t n = ListEntitiesInGroup(m_own->GetHitGroup(), list, HIT_TABLES);
    for (int32_t i = 0; i < n; ++i) {
        if (list[i] == m_own || !list[i]->IsChara()) continue;
        auto* other = static_cast<TAcrCoreChara*>(list[i]);
        // The first living match in list order becomes the partner and stays so until the test
        // above drops it.
        if (!AiIsPartnerKind(own, other->GetKindId()) || other->IsDead()) continue;
        m_partner.Set(other);
        m_partnerName = other->GetNameHash();
        return;
    }
}

void TActorCtrlAI::ClaimGroup() {
    const EnemySpawnRecord* record = static_cast<const EnemySpawnRecord*>(m_own->GetSpawnRecord());
    if (record == nullptr || !IsInEnemyGroup(m_own)) return;
    TAcrCoreChara* chosen = GetEnemyGroupTarget(record->m_groupKey);
    // Only a strictly higher priority takes over: 3 replaces 2, but 3 against 3 changes nothing,
    // so equal members do not pass the role back and forth.
    if (chosen == nullptr || AiGroupPriority(chosen) < AiGroupPriority(m_own)) SetEnemyGroupTarget(record->m_groupKey, m_own);
}

void TActorCtrlAI::Measure() {
    AISenses& s = m_senses;
    const float dx = s.m_movePoint[0] - s.m_ownPosition[0];
    const float dy = s.m_movePoint[1] - s.m_ownPosition[1];
    const float dz = s.m_movePoint[2] - s.m_ownPosition[2];
    s.m_moveDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    s.m_moveDistanceFlat = std::sqrt(dx * dx + dz * dz);
    // Without a target the distance to the move point stands in.
    s.m_targetDistance =
        m_target.Get() != nullptr ? AiDistance(s.m_targetPosition, s.m_ownPosition) : s.m_moveDistance;
    // The running action may turn the aim by an extra angle (row 59).
    float extra = 0.0f;
    // Cells 0 and 1 are the frame window, with negative values leaving that end open; cell 3 is
    // the angle in degrees.
    if (const uint8_t* row = AcnFindRecordRow(m_actionRecord, 59, 0)) {
        const float from = static_cast<float>(AcnCellInt(row, 0));
        const int32_t to = AcnCellInt(row, 1);
        if ((from < 0.0f || m_motionFrame >= from) && (to < 0 || m_motionFrame <= static_cast<float>(to)))
            extra = static_cast<float>(AcnCellInt(row, 3)) * kAiSensePi / 180.0f;
    }
    float angle = AiDirectionAngle(dx, dz) + extra;
    // Brings the sum back to about half a turn either way: 3.0 + 0.5 = 3.5 becomes -2.78.
    if (angle > 3.14f) angle -= 6.28f;
    if (angle < -3.14f) angle += 6.28f;
    s.m_directionAngle = angle;
    const float fx = s.m_forward[0], fz = s.m_forward[1];
    float ux = 0.0f, uz = 0.0f;
    if (s.m_moveDistanceFlat > 0.0f) {
        // cos 0 and sin 0 are 1 and 0 exactly.
        const float c = extra != 0.0f ? std::cos(extra) : 1.0f;
        const float sn = extra != 0.0f ? std::sin(extra) : 0.0f;
        const float x = dx / s.m_moveDistanceFlat, z = dz / s.m_moveDistanceFlat;
        // The extra angle turns the direction the same way as a yaw does: from +z, a quarter turn
        // leads to +x.
        ux = x * c + z * sn;
        uz = -x * sn + z * c;
    }
    const float turn = s.m_moveDistanceFlat > 0.0f ? std::acos(AiClamp1(fx * ux + fz * uz)) : 0.0f;
    // acos gives only the size, the cross product the sign. Facing +z with the aim at +x gives
    // +pi/2, so adding the angle to the yaw turns towards the aim.
    s.m_turnAngle = fz * ux - fx * uz < 0.0f ? -turn : turn;
    // The aim turned a quarter on the ground: an aim along +z gives +x. It is zero when the move
    // point is straight above, below or at the character.
    s.m_side[0] = uz;
    s.m_side[1] = 0.0f;
    s.m_side[2] = -ux;
    // How the target faces the character.
    const float bx = s.m_ownPosition[0] - s.m_movePoint[0];
    const float bz = s.m_ownPosition[2] - s.m_movePoint[2];
    const float bl = std::sqrt(bx * bx + bz * bz);
    // 0 when the target looks straight at the character and pi when its back is turned; the two
    // sides are not told apart.
    s.m_targetFacingAngle =
        bl > 0.0f ? std::acos(AiClamp1((std::sin(s.m_targetYaw) * bx + std::cos(s.m_targetYaw) * bz) / bl)) : 0.0f;
}

// Directions: 0 ahead, 1 behind, 2 and 3 to the sides; facing +z, 2 is +x and 3 is -x. The ray
// runs level at the character's own height.
bool TActorCtrlAI::IsRayClear(int32_t direction, float distance) const {
    float fx = m_senses.m_forward[0], fz = m_senses.m_forward[1];
    if (direction == 1) {
        fx = -fx;
        fz = -fz;
    } else if (direction == 2 || direction == 3) {
        const float x = direction == 2 ? fz : -fz;
        const float z = direction == 2 ? -fx : fx;
        fx = x;
        fz = z;
    }
    const float* p = m_senses.m_ownPosition;
    Vector3 from(p[0], p[1], p[2]);
    Vector3 out(0.0f);
    const Vector3 to(p[0] + fx * distance, p[1], p[2] + fz * distance);
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    // Only walls block the ray, and without a physics world the way counts as clear. The hit point
    // is not used.
    return world == nullptr || !RayTestAttributes(out, from, to, world, COLL_ATTR_WALL);
}

bool TActorCtrlAI::SearchFieldPoints() const {
    const TField* field = TFieldManager::GetCurrentField();
    if (field == nullptr || m_own == nullptr) return false;
    const int32_t count = TField::FindPoints(field, 3000.0f, m_senses.m_ownPosition);
    if (count < 1) return false;
    const uint8_t* row = m_own->FindParamRecord(87, 0);
    // The search succeeds only with a wall ahead within the distance of cell 8; a clear way ends
    // it even when points are near.
    if (IsRayClear(0, static_cast<float>(AcnCellInt(row, 8)))) return false;
    const int32_t low = AcnCellInt(row, 6);
    const int32_t high = AcnCellInt(row, 7);
    // Written only on success, so a failed search leaves the earlier count and value in place.
    m_fieldPoints = count;
    m_fieldValue = high > low ? AIDrawBetween(low, high, platform::win32::rand() >> 8) : low;
    return true;
}

void TActorCtrlAI::Probe() {
    AISenses& s = m_senses;
    const float* p = s.m_ownPosition;
    const float fx = s.m_forward[0], fz = s.m_forward[1];
    s.m_frontHit = !IsRayClear(0, 150.0f);
    CCollisionProbe probe;
    const float ahead[3] = {p[0] + fx * 70.0f, p[1], p[2] + fz * 70.0f};
    s.m_nearHit = probe.Test(p, ahead) != 0;
    // The old states are saved before the new ones are read, so that a change between two frames
    // can be seen.
    s.m_bulletsBefore = s.m_bullets;
    s.m_bullets = m_own->HasBullets();
    s.m_barrierBefore = s.m_barrier;
    s.m_barrier = m_own->IsBarrierUp();
    // Latched: it stays set on later frames, while the before and after pair shows the drop for
    // one frame only.
    if (s.m_barrierBefore && !s.m_barrier) m_barrierDropped = true;
    TAcrState* state = m_stateNow;
    // On the ground m_groundClear is not updated and keeps its last value from the air.
    if (state == nullptr || state->IsOnGround()) return;
    // In the air: is there ground under it and around it?
    const float offsets[5][2] = {{0.0f, 0.0f}, {-100.0f, 0.0f}, {100.0f, 0.0f}, {0.0f, 100.0f}, {0.0f, -100.0f}};
    bool all = true;
    for (const auto& o : offsets) {
        // Five rays go 2000 down, one from the character and four from 100 to each side. A single
        // miss, such as over a ledge, makes the result false.
        if (!RayTestDown(Vector3(p[0] + o[0], p[1], p[2] + o[1]), 2000.0f)) {
            all = false;
            break;
        }
    }
    s.m_groundClear = all;
}
