/*
 * Holds the model's colours, its link to a holder and its collision push, together with the
 * transform that places the actor. Collisions do not move anyone directly: CollideChara gives both
 * models a push, and FinalStep adds it to the physics position and clears it. A world matrix
 * therefore shows the push only when ApplyTransform runs after FinalStep.
 */
#include "TAcrModel.h"

#include <cmath>
#include <cstring>

#include "ActorTypes.h"
#include "NameHash.h"
#include "TAcrEntity.h"

namespace {

const float kAcrIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// out = a x b for row-vector matrices.
void AcrMultiply(const float a[16], const float b[16], float out[16]) {
    // The product is built apart from the output, so a caller may pass the same array as input and
    // output, as ApplyTransform does.
    float result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            result[r * 4 + c] = sum;
        }
    std::memcpy(out, result, sizeof(result));
}

}  // namespace

void TAcrModel::SetUp(const CActorEntryParam& param) {
    m_meshChoice = param.m_parameter;
}

void TAcrModel::FinalStep() {
    TAcrPhysics* physics = GetPhysics();
    if (physics != nullptr) {
        // Characters are pushed along the ground plane only; the y part is dropped. The push is
        // cleared even without physics, so it cannot carry over to a later frame.
        physics->m_position[0] += m_push[0];
        physics->m_position[2] += m_push[2];
    }
    m_push[0] = m_push[1] = m_push[2] = 0.0f;
}

// The link is stored in the child, so connecting it again simply replaces its former holder. A
// bone hash of 0 is refused because DisconnectModel uses 0 for "no bone".
bool TAcrModel::ConnectModel(TAcrModel* child, const CHash* bone, int32_t flag) {
    if (child == nullptr || bone == nullptr || bone->m_hash == 0) return false;
    child->m_holder = this;
    child->m_bone = static_cast<NameHash>(bone->m_hash);
    child->m_connectFlag = flag;
    return true;
}

bool TAcrModel::DisconnectModel() {
    const bool attached = m_holder != nullptr;
    m_holder = nullptr;
    m_bone = 0;
    m_connectFlag = 0;
    return attached;
}

void TAcrModel::SetMaterialColour(const float colour[4]) {
    std::memcpy(m_colour, colour, sizeof(m_colour));
}

// The fourth component is the blend weight, not an alpha to store: a channel at 1.0 tinted towards
// 0.2 with weight 0.5 becomes 0.6. The blend starts from the current colour, so repeated calls add
// up until the colour is reset.
void TAcrModel::SetTintColour(const float colour[4]) {
    const float amount = colour[3];
    for (int i = 0; i < 3; ++i) m_colour[i] += (colour[i] - m_colour[i]) * amount;
}

void TAcrModel::SetFresnelColour(const float colour[4]) {
    std::memcpy(m_fresnel, colour, sizeof(m_fresnel));
}

void TAcrModel::ResetMaterialColour() {
    for (float& c : m_colour) c = 1.0f;
}

void TAcrModel::ResetFresnelColour() {
    for (float& c : m_fresnel) c = 0.0f;
}

void TAcrModelInter::SetUp(const CActorEntryParam& param) {
    TAcrModel::SetUp(param);
    TAcrEntity* entity = GetEntity();
    float radius = 0.0f;
    // The collision radius keeps its earlier value when the entity has no body radius to give.
    if (entity != nullptr && entity->GetBodyRadius(&radius)) m_collisionRadius = radius;
}

// Treats both characters as upright circles and ignores height. With a reach of 2 and a distance
// of 1.5, each is pushed 0.25 away from the other.
void TAcrModelInter::CollideChara(TAcrEntity* other) {
    TAcrModel* otherModel = other != nullptr ? other->GetModel() : nullptr;
    TAcrPhysics* mine = GetPhysics();
    TAcrPhysics* theirs = other != nullptr ? other->GetPhysics() : nullptr;
    if (otherModel == nullptr || mine == nullptr || theirs == nullptr) return;
    const float reach = GetCollisionRadius() + otherModel->GetCollisionRadius();
    float dx = mine->m_position[0] - theirs->m_position[0];
    float dz = mine->m_position[2] - theirs->m_position[2];
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (reach <= 0.0f || distance >= reach) return;
    // Equal positions give no direction and would divide by zero, so that case needs its own axis.
    if (distance > 0.0f) {
        dx /= distance;
        dz /= distance;
    } else {
        dx = 1.0f;  // on the same spot: apart along x
        dz = 0.0f;
    }
    const float half = (reach - distance) * 0.5f;
    AddPush(dx * half, dz * half);
    otherModel->AddPush(-dx * half, -dz * half);
}

TAcrPhysics::TAcrPhysics(TActor* actor) : TAcrCore(actor) {
    std::memcpy(m_base, kAcrIdentity, sizeof(m_base));
    std::memcpy(m_world, kAcrIdentity, sizeof(m_world));
}

// Stores the parts only; the world matrix stays as it was until ApplyTransform.
void TAcrPhysics::SetTransform(const float position[4], const float rotation[4], const float scale[4],
                               const float base[16]) {
    std::memcpy(m_position, position, sizeof(m_position));
    std::memcpy(m_rotation, rotation, sizeof(m_rotation));
    std::memcpy(m_scale, scale, sizeof(m_scale));
    std::memcpy(m_base, base, sizeof(m_base));
}

// With row vectors the leftmost matrix acts first: scale, then the turns about z, x and y, then
// the translation, and the base matrix last.
void TAcrPhysics::ApplyTransform() {
    const float cx = std::cos(m_rotation[0]), sx = std::sin(m_rotation[0]);
    const float cy = std::cos(m_rotation[1]), sy = std::sin(m_rotation[1]);
    const float cz = std::cos(m_rotation[2]), sz = std::sin(m_rotation[2]);
    const float scaleM[16] = {m_scale[0], 0, 0, 0, 0, m_scale[1], 0, 0, 0, 0, m_scale[2], 0, 0, 0, 0, 1};
    const float rz[16] = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    const float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    float local[16];
    AcrMultiply(scaleM, rz, local);
    AcrMultiply(local, rx, local);
    AcrMultiply(local, ry, local);
    // Written after the turns, so the position is neither scaled nor rotated by them; the base
    // matrix still applies to it.
    local[12] = m_position[0];
    local[13] = m_position[1];
    local[14] = m_position[2];
    AcrMultiply(local, m_base, m_world);
}
