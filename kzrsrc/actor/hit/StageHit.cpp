// Hits on the stage objects that entities stand for: gimmicks and breakable
// props take a hit themselves, before and instead of any damage path.
#include <cmath>

#include "BreakTarget.h"
#include "DamageInfo.h"
#include "EntityKinds.h"
#include "Gimmick.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"

// Rotates the normal about the y axis by the physics yaw, 0 without physics. At 90 degrees (0, 0,
// 1) becomes (1, 0, 0). The arrays must differ: out[0] is written before normal[0] is read again
// for out[2].
void TAcrEntity::TurnIntoOwnFrame(const float normal[3], float out[3]) const {
    const float yaw = m_physics != nullptr ? m_physics->GetRotY() : 0.0f;
    const float c = std::cos(yaw), s = std::sin(yaw);
    out[0] = normal[0] * c + normal[2] * s;
    out[1] = normal[1];
    out[2] = -normal[0] * s + normal[2] * c;
}

// Falls back from the physics to the actor's position, then to the origin, so out is filled in
// each case.
void TAcrEntity::GetStagePosition(float out[3]) const {
    if (m_physics != nullptr) {
        m_physics->GetWorldPosition(out);
        return;
    }
    const TActor* actor = GetActor();
    const float* at = actor != nullptr ? actor->GetPosition() : nullptr;
    for (int32_t i = 0; i < 3; ++i) out[i] = at != nullptr ? at[i] : 0.0f;
}

// An attacker without a state refuses nothing. A source the attacker carries is refused at once;
// otherwise both sides need overridden target groups, and a player passes that test on this side
// without one.
bool TAcrEntity::IsRefusedByAttacker(const CDamageInfo* hit) const {
    const TAcrCoreChara* attacker = hit->GetAttacker();
    const TAcrState* theirs = attacker != nullptr ? attacker->GetState() : nullptr;
    if (theirs == nullptr) return false;
    if (theirs->IsCarriedObject(hit->GetSource())) return true;
    return theirs->IsTargetGroupOverridden() &&
           ((m_state != nullptr && m_state->IsTargetGroupOverridden()) || IsPlayer());
}

// True means the hit is used up, not that something happened: a far bullet on a gimmick and kind
// 31 on a breakable object also return true. The gimmick goes first, so the break object is not
// looked at when both exist.
bool TAcrEntity::TakeStageHit(const CDamageInfo* hit, const float turned[3]) {
    if (CGimmick* gimmick = GetStageGimmick()) {
        // A bullet counts only near where its shooter stood.
        if (hit->IsBulletNear()) gimmick->OnTouched();
        return true;
    }
    if (m_breakObject == nullptr) return false;
    if (hit->GetKind() != 31) {
        float at[3];
        GetStagePosition(at);
        m_breakObject->Break(at, turned);
    }
    return true;
}

bool TAcrEntity::ReceiveStageHit(const uint8_t* shape, TAcrCoreChara* attacker, const uint8_t* source,
                                 const float normal[3], const float contact[3], CBullet* bullet) {
    if (!StandsForStageObject()) return false;
    // No defending character: the record's kind is the source's own.
    CDamageInfo hit(shape, attacker, source, normal, contact, bullet, nullptr);
    // Refusals come before TakeStageHit, because touching or breaking cannot be taken back here.
    if (IsRefusedByAttacker(&hit) || hit.IsRefused()) return false;
    float turned[3];
    TurnIntoOwnFrame(hit.GetNormal(), turned);
    return TakeStageHit(&hit, turned);
}
