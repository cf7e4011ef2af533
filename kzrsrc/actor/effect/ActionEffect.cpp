/*
 * Plays the effects, prop models and point trails that are described by rows of action data. Start
 * reads its settings from the row's cells and creates the instance, Update moves it with the
 * parent matrix passed in, and Stop ends it and drops the row. A null m_row marks an idle object,
 * which is why the updates test it first. Clear only resets the fields, so a running instance has
 * to be stopped before it.
 */
#include "ActionEffect.h"

#include <cstring>

#include "AcnData.h"
#include "AcrEffect.h"
#include "BisManager.h"
#include "NameHash.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "TActor.h"
#include "TraceCtrl.h"

namespace {

// Turns the rows' degrees into radians: 90 becomes about 1.5708.
constexpr float kActionDegrees = 3.141592f / 180.0f;

// An action effect's transform from its hierarchy fields: translation,
// rotations about z, y and minus x, scale.
void ActionFieldTransform(const CHierarchyObject& object, const float* parent, float out[16]) {
    float axes[9];
    EulerToMatrix(-object.m_orientation[0], object.m_orientation[1], object.m_orientation[2], axes);
    ComposeAffine(axes, object.m_scale, object.m_position, parent, out);
}

// Reads nine cells in a row from first: position, then rotation in degrees, then scale. With first
// = 3, the position is in cells 3 to 5, the rotation in 6 to 8 and the scale in 9 to 11.
void LoadActionFields(CHierarchyObject& object, const uint8_t* row, int32_t first) {
    for (int32_t i = 0; i < 3; ++i) {
        object.m_position[i] = AcnCellFloat(row, first + i);
        object.m_orientation[i] = AcnCellFloat(row, first + 3 + i) * kActionDegrees;
        object.m_scale[i] = AcnCellFloat(row, first + 6 + i);
    }
}

// Posts an action by its name's hash (the request keeps no text).
void PostActionByName(TActor* actor, const char* name) {
    CHash key(name);
    key.m_name = nullptr;
    actor->PostAction(&key, false, false, 1.0f);
}

// The matrix is stored by columns with the translation in elements 12 to 14. A null matrix means
// that the point is already in world space. With no rotation and a translation of 10 in x, the
// point (1, 0, 0) becomes (11, 0, 0).
void ActionTransformPoint(const float* matrix, const float in[3], float out[3]) {
    if (matrix == nullptr) {
        std::memcpy(out, in, 3 * sizeof(float));
        return;
    }
    for (int32_t i = 0; i < 3; ++i)
        out[i] = matrix[i] * in[0] + matrix[4 + i] * in[1] + matrix[8 + i] * in[2] + matrix[12 + i];
}

}  // namespace

// Casts a ray straight down from the matrix's position and moves the position to the hit, leaving
// the rotation and scale alone. From height 5 with depth 3 the ray ends at 2: ground at 2.5 is
// found, ground at 1 is not. On a miss, a zero depth or no physics world, the matrix stays as it
// was.
bool DropOntoGround(float matrix[16], float depth) {
    Zodiv::PPhysics::PPhysicsWorld* world = GetBulletRayWorld();
    if (depth == 0.0f || world == nullptr) return false;
    Vectormath::Aos::Vector3 from(matrix[12], matrix[13], matrix[14]);
    const Vectormath::Aos::Vector3 to(matrix[12], matrix[13] - depth, matrix[14]);
    Vectormath::Aos::Vector3 hit(0.0f);
    if (!RayTestAttributes(hit, from, to, world, COLL_ATTR_GROUND)) return false;
    matrix[12] = hit.getX();
    matrix[13] = hit.getY();
    matrix[14] = hit.getZ();
    return true;
}

// --- CActionEffect --------------------------------------------------------------------

void CActionEffect::GetMatrix(float out[16], const float* parent) const { ActionFieldTransform(*this, parent, out); }

void CActionEffect::Clear() {
    CActionParam::Clear();
    m_row = nullptr;
    m_id = 0;
    m_timer = 0.0f;
    m_probeDepth = 0.0f;
    m_kill = m_loop = 0;
}

// The drop comes after the parent transform because the ray needs a world position.
void CActionEffect::PlaceOnParent(float out[16], const float* parent) const {
    GetMatrix(out, parent);
    if (m_probeDepth != 0.0f) DropOntoGround(out, m_probeDepth);
}

int64_t CActionEffect::Play(const float matrix[16]) const { return CBisManager::PlayColor(m_name, matrix, m_colour); }

bool CActionEffect::Start(const uint8_t* row, const float* parent, TAcrCoreChara*) {
    if (row == nullptr) return false;
    m_row = row;
    LoadActionFields(*this, row, 3);
    AcnCellText(row, 12, m_name);
    for (int32_t i = 0; i < 4; ++i) m_colour[i] = AcnCellFloat(row, 14 + i);
    m_kill = AcnCellInt(row, 18) != 0 ? 1 : 0;
    m_probeDepth = AcnCellFloat(row, 19);
    m_loop = AcnCellInt(row, 20) != 0 ? 1 : 0;
    float world[16];
    GetMatrix(world, parent);
    // When nothing starts, m_row stays set, so a looping effect is tried again by the next Update.
    m_id = Play(world);
    return m_id != 0;
}

void CActionEffect::Update(float, const float* parent) {
    if (m_row == nullptr) return;
    float world[16];
    if (m_id != 0) {
        if (CBisManager::IsEnd(m_id)) {
            // The row is kept here, so a looping effect restarts on the following Update, while
            // one that doesn't loop stays idle until Stop.
            m_id = 0;
            return;
        }
        PlaceOnParent(world, parent);
        CBisManager::SetMatrix(m_id, world);
    } else if (m_loop != 0) {
        // A looping effect starts again where its parent is now.
        PlaceOnParent(world, parent);
        m_id = Play(world);
    }
}

void CActionEffect::Stop() {
    if (m_row == nullptr) return;
    if (m_id != 0) {
        if (m_kill != 0)
            CBisManager::Kill(m_id);
        else
            CBisManager::Stop(m_id);
    }
    // Dropping the row also ends the looping, since Update returns early without it.
    m_row = nullptr;
    m_id = 0;
}

bool CActionEffect::IsAlive() const { return !CBisManager::IsEnd(m_id); }

// --- CActionModelEffect ---------------------------------------------------------------

void CActionModelEffect::GetMatrix(float out[16], const float* parent) const {
    ActionFieldTransform(*this, parent, out);
}

void CActionModelEffect::Clear() {
    CActionParam::Clear();
    m_row = nullptr;
    m_actor = nullptr;
}

// Refuses while a prop is still held, because overwriting m_actor would lose the only means of
// handing it back.
bool CActionModelEffect::Start(const uint8_t* row, const float* parent, TAcrCoreChara* owner) {
    if (row == nullptr || m_actor != nullptr) return false;
    m_row = row;
    LoadActionFields(*this, row, 5);
    float world[16];
    GetMatrix(world, parent);
    // Props come from the actor manager's hand-out (none installed: no prop).
    const EffectModelHandout* handout = GetInstalledEffectModelHandout();
    // Cell 0 counts kinds from 1 and the hand-out from 0, so a cell value of 3 asks for index 2.
    m_actor = handout != nullptr && handout->m_findByIndex != nullptr
                  ? handout->m_findByIndex(AcnCellInt(row, 0) - 1, owner)
                  : nullptr;
    if (m_actor == nullptr) return false;
    m_actor->SetBaseMatrix(world);
    PostActionByName(m_actor, "ATN_SHOW");
    // A zero in cell 1 means no extra action. Otherwise the named action is posted after the show
    // action; its text sits in a local buffer, which is why PostActionByName must not leave a
    // pointer to it in the key.
    if (AcnCellInt(row, 1) != 0) {
        char action[32];
        AcnCellText(row, 1, action);
        PostActionByName(m_actor, action);
    }
    return true;
}

void CActionModelEffect::Update(float, const float* parent) {
    if (m_row == nullptr || m_actor == nullptr) return;
    float world[16];
    GetMatrix(world, parent);
    // The prop is not connected to a bone, so it follows its parent only through this call.
    m_actor->SetBaseMatrix(world);
}

void CActionModelEffect::Stop() {
    if (m_actor != nullptr) {
        // The hide action is posted while the prop is still held; once handed back, it may go to
        // another effect.
        PostActionByName(m_actor, "ATN_HIDE");
        const EffectModelHandout* handout = GetInstalledEffectModelHandout();
        if (handout != nullptr && handout->m_hide != nullptr) handout->m_hide(m_actor);
    }
    m_row = nullptr;
    m_actor = nullptr;
}

// --- CActionTrace ---------------------------------------------------------------------

void CActionTrace::Clear() {
    CActionParam::Clear();
    m_row = nullptr;
    m_id = -1;
}

// Gives the trail's two edge points in world space, from cells 3 to 5 and 7 to 9. It reads m_row
// on each call, so the row must be set first and its data must stay valid while the trace runs.
void CActionTrace::GetPoints(const float* parent, float a[3], float b[3]) const {
    const float localA[3] = {AcnCellFloat(m_row, 3), AcnCellFloat(m_row, 4), AcnCellFloat(m_row, 5)};
    const float localB[3] = {AcnCellFloat(m_row, 7), AcnCellFloat(m_row, 8), AcnCellFloat(m_row, 9)};
    ActionTransformPoint(parent, localA, a);
    ActionTransformPoint(parent, localB, b);
}

bool CActionTrace::Start(const uint8_t* row, const float* parent) {
    if (row == nullptr || m_id != -1) return false;
    m_row = row;
    float a[3], b[3];
    GetPoints(parent, a, b);
    // The trail's record from cells 10 to 29; its three textures are picked
    // by number.
    vor::zodiv::TraceParam param{};
    param.m_alongU = AcnCellInt(row, 10) == 1 ? 1 : 0;
    param.m_capacity = AcnCellInt(row, 11);
    param.m_subdivisions = AcnCellInt(row, 12);
    param.m_shaderMode = AcnCellInt(row, 13);
    param.m_alphaTexture = vor::zodiv::GetTraceTextureId(AcnCellInt(row, 14));
    param.m_flickerTexture = vor::zodiv::GetTraceTextureId(AcnCellInt(row, 15));
    param.m_normalTexture = vor::zodiv::GetTraceTextureId(AcnCellInt(row, 16));
    param.m_lag = AcnCellFloat(row, 17);
    // Eight colour values fill cells 18 to 25 and four texture coordinates cells 26 to 29.
    for (int32_t i = 0; i < 8; ++i) param.m_colors[i] = AcnCellFloat(row, 18 + i);
    for (int32_t i = 0; i < 4; ++i) param.m_uv[i] = AcnCellFloat(row, 26 + i);
    m_id = vor::zodiv::RequestPointTrace(a, b, &param);
    return m_id != -1;
}

void CActionTrace::Update(float, const float* parent) {
    if (m_row == nullptr || m_id == -1) return;
    float a[3], b[3];
    GetPoints(parent, a, b);
    // Each update adds one more pair of points, and the trail is drawn out along them as the
    // parent moves.
    vor::zodiv::AddTracePoints(m_id, a, b);
}

void CActionTrace::Stop() {
    if (m_id != -1) vor::zodiv::ReleaseTrace(m_id);
    m_id = -1;
    m_row = nullptr;
}
