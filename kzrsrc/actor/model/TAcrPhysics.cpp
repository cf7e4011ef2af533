/*
 * Holds an actor's placement and its jump or fall arc, and turns the placement into the world
 * matrix its meshes take. Setters and root motion change only the stored parts; UpdateWorldMatrix
 * composes them, so GetWorldPosition lags behind SetPosition until it runs. The arc has two fall
 * times and two gravity scales, the actor's own and a shared pair, and one flag decides which pair
 * the getters read. A linked variant places the same local transform under a joint of another
 * model. A small body record gets its radius and centre height from a parameter row or from mesh
 * bounds.
 */
#include "TAcrPhysics.h"

#include <cmath>
#include <cstring>

#include "AcnData.h"
#include "AtLinkMesh.h"
#include "ClusterObject.h"
#include "GameMath.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Task.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TActor.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// Copies the sixteen floats in storage order without transposing, so callers must pass the element
// layout that Matrix4 itself uses.
Matrix4 MatrixFrom16(const float m[16]) {
    Matrix4 out;
    std::memcpy(out.m_elements, m, sizeof(out.m_elements));
    return out;
}

}  // namespace

TAcrPhysics::TAcrPhysics(TActor* actor)
    : TAcrCore(actor),
      m_asset(actor != nullptr ? actor->GetAsset() : nullptr),
      m_root(Matrix4::identity()),
      m_base(Matrix4::identity()) {}

void TAcrPhysics::SetPosition(float x, float y, float z) {
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
}

void TAcrPhysics::SetRotation(float x, float y, float z) {
    m_rotation[0] = x;
    m_rotation[1] = y;
    m_rotation[2] = z;
}

void TAcrPhysics::SetScale(float x, float y, float z) {
    m_scale[0] = x;
    m_scale[1] = y;
    m_scale[2] = z;
}

void TAcrPhysics::SetBaseMatrix(const float matrix[16]) {
    m_base = MatrixFrom16(matrix);
}

void TAcrPhysics::SetDisplayOffset(const float offset[3]) {
    for (int i = 0; i < 3; ++i) m_displayOffset[i] = offset[i];
}

void TAcrPhysics::GetWorldPosition(float out[3]) const {
    const Vector3 t = m_world.m_matrix.getTranslation();
    out[0] = t.getX();
    out[1] = t.getY();
    out[2] = t.getZ();
}

void TAcrPhysics::SetVelocity(const float velocity[3]) {
    for (int i = 0; i < 3; ++i) m_velocity[i] = velocity[i];
}

// Both clocks run in either mode, so EndSharedArc can hand the shared time to m_fallTime without a
// jump in the arc.
void TAcrPhysics::AdvanceFallTime() {
    const float dt = vor::GetFrameTime();
    m_fallTime += dt;
    m_sharedFallTime += dt;
}

float TAcrPhysics::SetGravityScale(float s) {
    const float old = m_gravityScale;
    if (s == old) return old;
    float rescaled = 0.0f;
    const float t = GetFallTime();
    // A new scale of 0 would divide by zero, and a fall time of 0 has no distance to keep. Both
    // skip the rescaling and return 0, yet the new scale is still stored below.
    if (s != 0.0f && t != 0.0f) {
        // G k t^2 (the distance already fallen) stays the same across the change.
        const float g = GetGravity();
        // Gravity cancels out, which leaves t * sqrt(old / s). With t = 2, old = 1 and s = 4 the
        // new time is 1, and scale times time squared is 4 before and after.
        rescaled = std::sqrt(t * t * (-g * old) / (-g * s));
        m_fallTime = rescaled;
    }
    m_gravityScale = s;
    return rescaled;
}

void TAcrPhysics::SetVerticalVelocity(float v) {
    m_fallTime = 0.0f;
    m_velocity[1] = v;
}

// Leaves m_gravityScale alone: GetGravityScale gives 0 through the factor, and the stored scale
// counts again after GravityOn.
void TAcrPhysics::GravityOff() {
    m_gravityFactor = 0.0f;
    m_fallTime = 0.0f;
    m_velocity[1] = 0.0f;
}

// AdvanceFallTime keeps counting while gravity is off, so the time is restarted here; otherwise
// the fall would begin as if already under way.
void TAcrPhysics::GravityOn() {
    m_gravityFactor = 1.0f;
    m_fallTime = 0.0f;
}

// The argument reaches only the state flag; shared-arc mode is switched on whatever its value.
void TAcrPhysics::BeginSharedArc(bool flag) {
    if (TAcrState* state = GetState()) state->SetFlag(SHARED_ARC_STATE_FLAG, flag);
    m_flags |= FLAG_SHARED_ARC;
}

void TAcrPhysics::EndSharedArc() {
    if (!IsSharedArc()) return;
    // Cleared first so that GetFallTime, called inside SetGravityScale, reads the actor's own
    // clock again.
    m_flags &= static_cast<uint8_t>(~FLAG_SHARED_ARC);
    if (TAcrState* state = GetState()) state->SetFlag(SHARED_ARC_STATE_FLAG, false);
    SetGravityScale(m_sharedGravityScale);
    // Has to come after SetGravityScale, which may rewrite m_fallTime. The shared time already
    // belongs to the shared scale and must not be rescaled.
    m_fallTime = m_sharedFallTime;
}

void TAcrPhysics::Land() {
    // Both are called every landing frame and mostly have nothing to do.
    if (IsSharedArc()) EndSharedArc();
    // Runs after EndSharedArc, which can store another scale, and before the fall time is zeroed,
    // because this call can write it.
    if (m_gravityScale != 1.0f) SetGravityScale(1.0f);
    m_fallTime = 0.0f;
    m_velocity[1] = 0.0f;
}

void TAcrPhysics::SetSharedArc(float gravityScale, float fallTime, float verticalVelocity) {
    m_sharedGravityScale = gravityScale;
    m_sharedFallTime = fallTime;
    m_sharedVelocity = verticalVelocity;
}

void TAcrPhysics::ApplyOffsetAnim(const CAtOfsAnim& offset) {
    float move[3];
    offset.GetMove(move);
    for (int i = 0; i < 3; ++i) m_position[i] += move[i];
    // WrapAngle gives back an angle under 3 in size as it is, bit for bit
    // (its quotient truncates to a zero of the angle's sign, or +0 for -0,
    // which leaves -0), so most frames skip its division and truncation.
    const float yaw = m_rotation[1] + offset.GetTurn();
    m_rotation[1] = std::fabs(yaw) < 3.0f ? yaw : WrapAngle(yaw);
    // Replaced on every call, whereas the move and the turn above accumulate.
    m_root = offset.GetRootMatrix();
}

Matrix4 TAcrPhysics::BuildLocalMatrix() const {
    Matrix4 rotation;
    const Vector3 angles(m_rotation[0], m_rotation[1], m_rotation[2]);
    MatrixFromEuler(&rotation, &angles);
    const Matrix4 placed = Matrix4::translation(Vector3(m_position[0], m_position[1], m_position[2])) * rotation *
                           Matrix4::scale(Vector3(m_scale[0], m_scale[1], m_scale[2]));
    Matrix4 local;
    // The second argument receives the product. A point passes through root first, then scale,
    // rotation, translation and finally base.
    AffineMultiply(&placed, &local, &m_root);
    return m_base * local;
}

void TAcrPhysics::AddDisplayOffset(Matrix4* matrix) const {
    const Vector3 t = matrix->getTranslation();
    matrix->setTranslation(
        Vector3(t.getX() + m_displayOffset[0], t.getY() + m_displayOffset[1], t.getZ() + m_displayOffset[2]));
}

void TAcrPhysics::UpdateWorldMatrix() {
    Matrix4 matrix = BuildLocalMatrix();
    AddDisplayOffset(&matrix);
    // The entity comes last and sees the display offset already applied; whatever it leaves in the
    // matrix is what gets stored.
    if (TAcrEntity* entity = GetEntity()) entity->AdjustWorldMatrix(&matrix);
    m_world.setMatrix(matrix);
}

// The link mesh is owned here and deleted with this object; GetLinkMesh only lends the pointer.
TAcrLinkPhysics::TAcrLinkPhysics(TActor* actor) : TAcrPhysics(actor), m_link(new CAtLinkMesh) {}

TAcrLinkPhysics::~TAcrLinkPhysics() {
    delete m_link;
}

void TAcrLinkPhysics::UpdateWorldMatrix() {
    const Matrix4 link = m_link != nullptr ? m_link->GetLinkMatrix() : Matrix4::identity();
    Matrix4 matrix = link * BuildLocalMatrix();
    // Added after the link product, so the offset runs along world axes and not along the joint's.
    AddDisplayOffset(&matrix);
    SetWorldMatrix(matrix);
}

CRigidOff::CRigidOff(Zodiv::PCluster* cluster, const uint8_t* paramRow) {
    if (paramRow != nullptr) {
        m_radius = static_cast<float>(AcnCellInt(paramRow, 0));
        m_centreHeight = static_cast<float>(AcnCellInt(paramRow, 1));
    }
    // A row radius of 0 or less counts as not given. The fallback then replaces the row's centre
    // height as well, unless the cluster, instance or bounds are missing.
    if (m_radius > 0.0f || cluster == nullptr) return;
    const auto* instance = vor::zodiv::FirstInstance<Zodiv::PRendering::PMeshInstance>(cluster);
    const Zodiv::PRendering::PMeshInstanceBounds* bounds = instance != nullptr ? instance->getBounds() : nullptr;
    if (bounds == nullptr) return;
    const float lowerX = bounds->m_min[0], upperX = bounds->m_min[0] + bounds->m_size[0];
    const float lowerY = bounds->m_min[1], upperY = bounds->m_min[1] + bounds->m_size[1];
    // The bounds hold a corner and a size: a lowest y of 0 with a height of 18 puts the centre at
    // 9.
    m_centreHeight = (lowerY + upperY) * 0.5f;
    // A quarter of the upper x, not of the width, as the body was tuned.
    m_radius = ((lowerX + upperX) - lowerX) / 4.0f;
}
