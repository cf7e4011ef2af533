/*
 * Drives an actor's model: it owns the mesh, the animation list and the root-motion tracker, and
 * borrows the physics record that places them. Each motion step advances the clips, reads the root
 * motion from them, hands it to the physics and then applies the shake, and this order matters
 * because each stage uses the result of the one before. Models built from a mesh alone have no
 * list or tracker, so the methods check for null and do nothing. A model can also hang on a joint
 * of a parent model, which then steers its swing simulation.
 */
#include "TAtMdl.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ActorAsset.h"
#include "ActorTypes.h"
#include "AtAnimList.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "CMaterial.h"
#include "EntityKinds.h"
#include "GameMath.h"
#include "GameWorld.h"
#include "PoseMath.h"
#include "Scene/ZodivWorld.h"
#include "SwingSet.h"
#include "Task.h"
#include "TAcrPhysics.h"
#include "TActor.h"

using Vectormath::Aos::Matrix4;

namespace {

Zodiv::PWorld* RenderWorld() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? world->m_sceneWorld : nullptr;
}

// Gives -1 for a missing owner, a missing entity or an entity that is no character. The IsChara
// test must come before the cast, which checks nothing itself.
int32_t OwnerKindId(TActor* owner) {
    TAcrEntity* entity = owner != nullptr ? owner->GetEntity() : nullptr;
    auto* chara = entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
    return chara != nullptr ? chara->GetKindId() : -1;
}

}  // namespace

void MatrixToQuaternion(float out[4], const Matrix4& m) {
    // getElem takes the column first while the callback is asked for row and column, hence the
    // swapped arguments. The result is in x, y, z, w order.
    posemath::QuatFromElements([&m](int row, int col) { return m.getElem(col, row); }, out);
}

// Takes the whole rotation angle and gives it the sign of the axis's y, so it is a true yaw only
// for a rotation about the vertical axis. A quarter turn about (0, -1, 0) comes out as minus a
// quarter turn.
float YawOfMatrix(const Matrix4& matrix) {
    float q[4];
    MatrixToQuaternion(q, matrix);
    const Vectormath::Aos::Quat quat(q[0], q[1], q[2], q[3]);
    Vectormath::Aos::Vector4 axisAngle;
    QuaternionToAxisAngle(&axisAngle, &quat);
    const float angle = axisAngle.getY() < 0.0f ? -axisAngle.getW() : axisAngle.getW();
    return WrapAngle(angle);
}

TAtMdl::TAtMdl(const CActorEntryParam& param) : m_owner(param.m_createdActor) {}

// The list and the tracker go before the mesh they were set up with, and the mesh leaves the scene
// before it is deleted. The physics record is not owned and stays.
TAtMdl::~TAtMdl() {
    delete m_offset;
    delete m_list;
    if (m_mesh != nullptr && m_mesh->IsInScene()) m_mesh->SetInScene(false, RenderWorld());
    delete m_mesh;
    m_parent = nullptr;
    m_parentJoint = -1;
}

void TAtMdl::BuildMeshOnly(const CActorEntryParam& param) {
    m_mesh = CreateAtMesh(param);
    // Starts outside the scene; SetInScene(true) puts it there later.
    if (m_mesh != nullptr) m_mesh->SetInScene(false, nullptr);
}

void TAtMdl::BuildAnimated(const CActorEntryParam& param) {
    BuildMeshOnly(param);
    if (m_mesh == nullptr) return;
    m_list = new CAtAnimList(param.m_asset, m_mesh);
    m_offset = new CAtOfsAnim;
    if (m_offset != nullptr) {
        // The tracker exists even when the mesh has no such joint; it is then simply left
        // unlinked.
        const CJointHandle joint = m_mesh->MakeJointHandle("offset");
        if (joint.IsValid()) m_offset->Link(joint);
    }
}

int32_t TAtMdl::Update() {
    if (m_mesh == nullptr) return vor::TASK_RUNNING;
    CGameWorld* world = GetGameWorld();
    // Without a game world the camera entry is null, and UpdateLod is told there are 0 cameras
    // instead of being given the null as one.
    const Zodiv::PCamera* cameras[1] = {world != nullptr ? &world->m_camera : nullptr};
    m_mesh->UpdateLod(cameras, cameras[0] != nullptr ? 1 : 0);
    m_mesh->ApplyPartDisplay();
    m_mesh->ThrottleTick(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}

void TAtMdl::PreUpdateMotion(float dt) {
    if (m_list != nullptr) m_list->PreUpdate(dt);
}

void TAtMdl::AdvanceClips(float dt) {
    if (m_list != nullptr) m_list->Update(dt);
    // Has to follow the list's update, since it asks whether the clip wrapped during this step.
    UpdateOffsetAnim();
}

void TAtMdl::AdvanceFull(float dt) {
    AdvanceClips(dt);
    // Root motion reaches the position before the shake, because ApplyVibration may update the
    // owner's transform and should do so from the new position.
    if (m_physics != nullptr && m_offset != nullptr) m_physics->ApplyOffsetAnim(*m_offset);
    ApplyVibration();
}

void TAtMdl::UpdateMotion(float dt) {
    AdvanceFull(dt);
}

void TAtMdl::QueueTrack0(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    if (m_list != nullptr) m_list->QueueTrack(0, queue);
}

void TAtMdl::QueueTrack1(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    if (m_list != nullptr) m_list->QueueTrack(1, queue);
}

// The mesh is given the address of the record inside the physics object and so follows each later
// UpdateWorldMatrix. Passing null clears m_physics but leaves the mesh with the record it had.
void TAtMdl::SetPhysics(TAcrPhysics* physics) {
    m_physics = physics;
    if (m_mesh != nullptr && physics != nullptr) m_mesh->SetWorldMatrix(physics->GetWorldMatrixRecord());
}

void TAtMdl::SetInScene(bool on) {
    if (m_mesh != nullptr) m_mesh->SetInScene(on, RenderWorld());
    // Brings the level of detail and the part display up to date at once rather than at the next
    // regular update.
    if (on) Update();
}

bool TAtMdl::IsAnyInstanceShown() const {
    return m_mesh != nullptr && m_mesh->IsAnyInstanceShown();
}

void TAtMdl::ShowInstance(int32_t index) {
    if (m_mesh != nullptr) m_mesh->ShowInstance(index);
}

void TAtMdl::HideInstance(int32_t index) {
    if (m_mesh != nullptr) m_mesh->HideInstance(index);
}

bool TAtMdl::IsInstanceShown(int32_t index) const {
    return m_mesh != nullptr && m_mesh->IsInstanceShown(index);
}

void TAtMdl::SetVibration(const float vibration[3]) {
    for (int i = 0; i < 3; ++i) m_vibration[i] = vibration[i];
}

bool TAtMdl::PlayMotion(CMotionRequest& request) {
    if (m_list == nullptr || !m_list->Play(request)) return false;
    if (m_offset != nullptr) {
        // Kind 22 takes the root over before the new pose shows; the others after.
        if (OwnerKindId(m_owner) == 22) {
            m_offset->Capture();
            m_list->EvaluateNow();
        } else {
            m_list->EvaluateNow();
            m_offset->Capture();
        }
    }
    return true;
}

bool TAtMdl::IsMotionEnd() const {
    // A model without a list counts as finished, so code waiting for the end of a motion does not
    // wait for ever.
    return m_list == nullptr || m_list->IsMotionEnd();
}

void TAtMdl::AddMotionRequest(const CMotionRequest& request) {
    if (m_list != nullptr) m_list->QueueRequest(request);
}

bool TAtMdl::AddMotionPackage(CCreateAssetAnim* package) {
    return m_list != nullptr && m_list->AddClip(package) != nullptr;
}

void TAtMdl::RemoveMotionPackage(CCreateAssetAnim* package) {
    if (m_list != nullptr) m_list->RemoveClip(package);
}

// Needs physics with a link mesh, as TAcrLinkPhysics has, and a parent; without either it returns
// false and changes nothing. A missing joint also returns false, but by then the former parent has
// been cleared.
bool TAtMdl::ConnectTo(TAtMdl* parent, const char* jointName) {
    CAtLinkMesh* link = m_physics != nullptr ? m_physics->GetLinkMesh() : nullptr;
    if (link == nullptr || parent == nullptr) return false;
    CAtMesh* mesh = parent->m_mesh;
    const int32_t joint = mesh != nullptr && jointName != nullptr ? mesh->FindJoint(jointName) : -1;
    // Refused for a missing joint, the child stays off the parent's actor
    // tree, so nothing would make it forget a parent released later.
    SetParent(joint >= 0 ? parent : nullptr, joint);
    if (CSwingSet* swing = m_mesh != nullptr ? m_mesh->GetSwingSet() : nullptr)
        swing->SetColliderSkeleton(m_mesh->GetSkinnedInstance());
    if (joint < 0) return false;
    // A joint index of 0 or more proves that both mesh and jointName were non-null, so neither is
    // tested again.
    link->Link(mesh->MakeJointHandle(jointName));
    return true;
}

void TAtMdl::Disconnect() {
    CAtLinkMesh* link = m_physics != nullptr ? m_physics->GetLinkMesh() : nullptr;
    if (link != nullptr) link->Unlink();
    // Hanging on nothing: the parent may be released from now on.
    SetParent(nullptr, -1);
}

void TAtMdl::UpdateOffsetAnim() {
    if (m_offset == nullptr) return;
    if (m_list != nullptr && m_list->IsTrackStarted(0))
        m_offset->Update(m_list->HasWrapped());
    else
        m_offset->Reset();
}

void TAtMdl::ApplyVibration() {
    if (m_vibrationOn == 0) return;
    // At rest (all +0) the decay below leaves it as it is and displaces nothing.
    uint32_t bits[3];
    std::memcpy(bits, m_vibration, sizeof(bits));
    // Compares bits, not values: a component of -0 has its sign bit set and passes on to the
    // decay.
    if ((bits[0] | bits[1] | bits[2]) == 0) return;
    // The sign flips on each call while the size shrinks by a tenth: 1 becomes -0.9, then 0.81.
    // The decay goes by calls, not by elapsed time.
    for (float& v : m_vibration) v *= -0.9f;
    // Snaps to +0 once the length falls below about 0.0032, which lets the bit test above end
    // later calls early. A shake of length 1 gets there on the 55th call.
    if (m_vibration[0] * m_vibration[0] + m_vibration[1] * m_vibration[1] + m_vibration[2] * m_vibration[2] < 1e-5f)
        m_vibration[0] = m_vibration[1] = m_vibration[2] = 0.0f;
    // At rest the shake displaces nothing: the transforms the actor tree
    // updates at the end of the frame are the same without this pass.
    if (m_physics == nullptr || (m_vibration[0] == 0.0f && m_vibration[1] == 0.0f && m_vibration[2] == 0.0f)) return;
    // The drawn model is displaced while the actor's position is not.
    m_physics->SetDisplayOffset(m_vibration);
    if (m_owner != nullptr) m_owner->UpdateTransform();
    const float zero[3] = {};
    // The offset is set for this one transform update only; left in place, it would displace later
    // UpdateWorldMatrix calls too.
    m_physics->SetDisplayOffset(zero);
}

void TAtMdl::UpdateSwing() {
    // Taken by this update whether or not the set runs: kept for a later
    // one, the actor could be gone by then.
    TActor* linked = m_linkActor;
    m_linkActor = nullptr;
    CSwingSet* swing = m_mesh != nullptr ? m_mesh->GetSwingSet() : nullptr;
    if (swing == nullptr || !swing->IsReady() || m_physics == nullptr) return;
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float rotation[4] = {};
    Matrix4 base = Matrix4::identity();
    TActor* follow = nullptr;
    // Without a parent joint, base stays the identity and the linked actor, if there is one, is
    // followed. Otherwise the parent's owner is followed and base becomes the joint's matrix in
    // the parent's model.
    if (m_parent == nullptr || m_parentJoint < 0) {
        follow = linked;
    } else {
        follow = m_parent->m_owner;
        if (m_parent->m_mesh != nullptr) m_parent->m_mesh->GetJointModelMatrix(m_parentJoint, &base);
    }
    if (follow != nullptr) {
        Matrix4 world;
        for (int i = 0; i < 16; ++i) world.m_elements[i] = follow->GetWorldMatrix()[i];
        const Vectormath::Aos::Vector3 t = world.getTranslation();
        position[0] = t.getX();
        position[1] = t.getY();
        position[2] = t.getZ();
        // Only the heading is taken from a followed actor; x and z stay 0. With nobody to follow,
        // all three of the model's own angles are used.
        rotation[1] = YawOfMatrix(world);
    } else {
        for (int i = 0; i < 3; ++i) {
            position[i] = m_physics->GetPosition()[i];
            rotation[i] = m_physics->GetRotation()[i];
        }
    }
    // The shake reaches the drawn model through the display offset and is not part of the physics
    // position, so it is added here for the swing to move along.
    for (int i = 0; i < 3; ++i) position[i] += m_vibration[i];
    swing->Update(base, position, rotation, nullptr, nullptr);
}

TAtAnimMdl::TAtAnimMdl(const CActorEntryParam& param) : TAtMdl(param) {
    BuildAnimated(param);
}

TAtCastMdl::TAtCastMdl(const CActorEntryParam& param) : TAtMdl(param) {
    BuildAnimated(param);
}

// Advances clips and tracker only: root motion is not applied to the physics and the shake does
// not decay. UpdateMotionFull does both.
void TAtCastMdl::UpdateMotion(float dt) {
    AdvanceClips(dt);
}

void TAtCastMdl::UpdateMotionFull(float dt) {
    AdvanceFull(dt);
}

TAtObjMdl::TAtObjMdl(const CActorEntryParam& param) : TAtMdl(param) {
    BuildMeshOnly(param);
}

// There are no clips to advance, and the time step is ignored because the shake decays per call.
void TAtObjMdl::UpdateMotion(float) {
    ApplyVibration();
}

bool TAtMdl::ReplaceTextures(CCatAssetManager* target, int32_t targetIndex, const char* targetName,
                             CCatAssetManager* source, int32_t sourceIndex, const char* sourceName) {
    bool replaced = false;
    for (int32_t i = 0; m_mesh != nullptr && i < m_mesh->GetCount(); ++i) {
        Zodiv::PRendering::PMeshInstance* instance = m_mesh->GetMeshInstance(i);
        if (instance == nullptr) continue;
        // The |= does not short-circuit, so SetTexture runs on each instance even after an earlier
        // one succeeded. The result is true if at least one was replaced, and false without a
        // mesh.
        replaced |= vor::zodiv::CMaterial::SetTexture(instance, target, targetIndex, targetName, source, sourceIndex,
                                                      sourceName);
    }
    return replaced;
}
