// How a state reacts to a hit it took: the damage source and attacker it
// keeps, the turn towards the attacker, the light-hit count, the target
// groups its own attacks take after a knock-back, and a launched enemy's
// follow.
#include <cmath>

#include "DamageInfo.h"
#include "EntityKinds.h"
#include "TAcrCtrl.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"

namespace {

// Kind flag of the actors that never turn to face a hit.
constexpr uint32_t kKindFixedFacing = 0x20000000u;
// Kind flag of the actors whose attacker shows its hit effect on a kind-14 hit.
constexpr uint32_t kReactionKindArmoured = 0x8000u;
// A boss hit in the air falls again from this point of its fall.
constexpr float kBossFallTime = 0.85f;

TAcrCoreChara* CharaOf(const TAcrState* state) {
    TAcrEntity* entity = state->GetEntity();
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

bool WorldPositionOf(const TAcrState* state, float out[3]) {
    TAcrPhysics* physics = state->GetPhysics();
    if (physics == nullptr) return false;
    physics->GetWorldPosition(out);
    return true;
}

}  // namespace

void FaceHitSource(TAcrState* state, const CDamageInfo* hit) {
    float position[3];
    TAcrCtrl* ctrl = state->GetCtrl();
    if (hit == nullptr || ctrl == nullptr || !WorldPositionOf(state, position)) return;
    const float* attacker = hit->GetAttackerPosition();
    const float dx = attacker[0] - position[0];
    const float dz = attacker[2] - position[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    const float x = dx / length, z = dz / length;
    // Straight above or below: no direction to turn to.
    if (std::isnan(x) || std::isnan(z)) return;
    ctrl->FaceTo(std::atan2(dx, dz));
}

void FaceHitSourceUnlessFixed(TAcrState* state, const CDamageInfo* hit) {
    if (!state->HasKindFlag(kKindFixedFacing)) FaceHitSource(state, hit);
}

void ReactToDamage(TAcrState* state, CDamageInfo* hit) {
    if (state == nullptr || hit == nullptr) return;
    const int32_t k = hit->GetKind();
    state->SetDamageSourceChara(nullptr);
    state->SetDamageSourcePoint(hit->GetAttackerPosition());
    TAcrCoreChara* attacker = hit->GetAttacker();
    TAcrCoreChara* chara = CharaOf(state);
    int32_t groups = 0;
    switch (k) {
    case 2:
    case 12:
    case 13:
    case 36:
        state->CountLightHit();
        FaceHitSourceUnlessFixed(state, hit);
        break;
    case 5: FaceHitSourceUnlessFixed(state, hit); break;
    case 8:
    case 30:
        state->ResetLightHitCount();
        state->SetDamageSourceChara(attacker);
        break;
    case 14:
        if (state->HasKindFlag(kReactionKindArmoured)) hit->PlayAttackerHitEffect();
        break;
    case 22: {
        // The source lies 300 units away along the attacker's heading in the
        // ground plane, so the reaction throws the actor that way.
        float position[3];
        if (!WorldPositionOf(state, position)) break;
        const float* d = hit->GetAttackerDirection();
        const float length = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        if (!(length > 0.0f)) break;
        const float point[3] = {position[0] + 300.0f * d[0] / length, position[1],
                                position[2] + 300.0f * d[2] / length};
        state->SetDamageSourcePoint(point);
        break;
    }
    case 32:
        FaceHitSourceUnlessFixed(state, hit);
        if (attacker != nullptr) {
            TAcrModel* model = state->GetModel();
            if (model != nullptr && attacker->GetModel() != nullptr) model->SyncMotionTime(attacker->GetModel());
        }
        break;
    case 40:
        if (state->GetEntity() != nullptr && state->GetEntity()->IsPlayer() && !IsActorBerserk(state))
            state->SetFlag(STATE_FLAG_STATE308_PENDING, true);
        [[fallthrough]];
    case 3:
    case 4:
    case 19:
    case 20:
    case 21:
    case 35:
        FaceHitSourceUnlessFixed(state, hit);
        groups = hit->GetAttackerGroups();
        break;
    case 41:
        FaceHitSource(state, hit);
        groups = hit->GetAttackerGroups();
        if (chara != nullptr) chara->ResumeRootMotion();
        break;
    case 42:
        state->CountLightHit();
        FaceHitSource(state, hit);
        if (chara != nullptr) chara->ResumeRootMotion();
        break;
    default: {
        TAcrPhysics* physics = state->GetPhysics();
        if (chara != nullptr && chara->IsBoss() && !state->IsOnGround() && physics != nullptr &&
            physics->GetGravityScale() > 0.0f && physics->GetFallTime() > kBossFallTime)
            physics->SetFallTime(kBossFallTime);
        break;
    }
    }
    state->SetLastAttacker(attacker);
    if (TAcrEntity* entity = state->GetEntity()) entity->TryFollowLaunch(hit);
    state->SetTargetGroupOverride(groups);
}
