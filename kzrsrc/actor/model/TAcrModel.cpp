/*
 * Ties an actor to its mesh, motion list, swinging parts and face, mostly by passing calls on to
 * the TAtMdl that Build creates and AdoptModel takes over. The pose steps have an order that
 * EvaluatePose shows in one place: list update, track 0, track 1, then UpdateMotion. The Try
 * variants run the first three under the motion flag, and Update runs the last. The control modes
 * share m_flags, which also decides the blood rate and the bone sync with a parent. Without a
 * model, calls that need one do nothing or return a default. TPartsModel lets a rigid body place
 * the model instead.
 */
#include "TAcrModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "AtAnimList.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "ClusterObject.h"
#include "EntityKinds.h"
#include "GameCamera.h"
#include "GameWorld.h"
#include "Physics/ZodivPhysicsRigidBody.h"
#include "Physics/ZodivPhysicsShape.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "Serialization/ZodivCluster.h"
#include "SwingSet.h"
#include "TAcrAction.h"
#include "TAcrEntity.h"
#include "TAcrLipSync.h"
#include "TAcrLogic.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TAtMdl.h"
#include "Task.h"
#include "win32/Win32Crt.h"

using Vectormath::Aos::Matrix4;

namespace {

// Pausing, resuming and relinking go through this filter, because a set whose block was missing or
// refused exists but is not ready.
CSwingSet* ReadySwing(const CAtMesh* mesh) {
    CSwingSet* swing = mesh != nullptr ? mesh->GetSwingSet() : nullptr;
    return swing != nullptr && swing->IsReady() ? swing : nullptr;
}

Zodiv::PCluster* MainCluster(const CActorEntryParam& param) {
    return param.m_asset != nullptr ? param.m_asset->GetSourceCluster() : nullptr;
}

}  // namespace

TAcrModel::TAcrModel(TActor* actor) : TAcrCore(actor) {}

TAcrModel::~TAcrModel() = default;

// Clearing the motion flag stops the pose and bounds work but not the camera fade, which runs on
// its own countdown.
int32_t TAcrModel::Update() {
    if ((m_flags & FLAG_MOTION_UPDATE) != 0) {
        UpdateMotion(vor::GetFrameTime());
        RefreshBoundsRadius();
    }
    RunCameraFade();
    return vor::TASK_RUNNING;
}

// When the mesh cannot give a radius, the last known one stays in use.
void TAcrModel::RefreshBoundsRadius() {
    CAtMesh* mesh = GetMesh();
    float radius = 0.0f;
    if (mesh != nullptr && mesh->GetBoundsRadius(&radius)) m_boundsRadius = radius;
}

// Fades the actor as the camera comes near. Nothing happens until StartCameraFade has set a
// period, and after that the distance is measured once per period rather than once per frame.
void TAcrModel::RunCameraFade() {
    if (!(m_fadePeriod > 0.0f)) return;
    m_fadeCountdown -= vor::GetFrameTime();
    if (m_fadeCountdown > 0.0f) return;
    // The countdown restarts from the full period, so a long frame causes one measurement and not
    // several to catch up.
    m_fadeCountdown = m_fadePeriod;
    float alpha = 1.0f;
    TAcrEntity* entity = GetEntity();
    TAcrState* state = GetState();
    if (entity != nullptr && entity->IsInGameControl() && (state == nullptr || !state->IsDead())) {
        float camera[12];
        GetGameCameraInfo(camera);
        float position[3] = {};
        if (TAcrPhysics* physics = GetPhysics()) physics->GetWorldPosition(position);
        const float dx = camera[8] - position[0], dy = camera[9] - position[1], dz = camera[10] - position[2];
        // Distance 100 gives alpha 0, 200 gives 0.15, 250 gives 0.0035 * 250 - 0.55 = 0.325, and
        // 400 or more leaves alpha at 1.
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Three pieces meeting at 0.15, 0.5 and 1.0; close up the value goes negative.
        if (d < 200.0f)
            alpha = 0.0015f * d - 0.15f;
        else if (d < 300.0f)
            alpha = 0.0035f * d - 0.55f;
        else if (d < 400.0f)
            alpha = 0.005f * d - 1.0f;
    }
    // This is also reached when the entity is dead or out of game control. Alpha is then still 1,
    // so a faded actor becomes opaque again at the next expiry.
    if (GetActor() != nullptr) GetActor()->SetAlpha(alpha);
}

// The period lies between 1/6 and 1/5 of a second, 10 to 12 frames at 60 per second. The random
// part spreads the measurements of models that start together over different frames.
void TAcrModel::StartCameraFade() {
    m_fadePeriod = static_cast<float>(platform::win32::rand()) / 32767.0f * 2.0f / 60.0f + 0.16666667f;
}

void TAcrModel::EnableChainWind() {
    if (CSwingSet* swing = GetMesh() != nullptr ? GetMesh()->GetSwingSet() : nullptr) swing->SetWindEnable(true);
}

void TAcrModel::DisableChainWind() {
    if (CSwingSet* swing = GetMesh() != nullptr ? GetMesh()->GetSwingSet() : nullptr) swing->SetWindEnable(false);
}

// Without a motion list the rate reads as 1, the neutral value for a caller that multiplies by it.
float TAcrModel::GetMotionRate() const {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    return list != nullptr ? list->GetRatio(0) : 1.0f;
}

// The factory step of Build: TPartsModel and TStaticModel override it to supply their own kind of
// TAtMdl.
TAtMdl* TAcrModel::CreateAtModel(const CActorEntryParam& param) {
    return new TAtAnimMdl(param);
}

// The model is adopted before the cluster is set. An entry without an asset still builds, with a
// null cluster.
bool TAcrModel::Build(const CActorEntryParam& param) {
    TAtMdl* model = CreateAtModel(param);
    if (model == nullptr) return false;
    AdoptModel(model);
    SetCluster(MainCluster(param));
    return true;
}

namespace {

// Kind K runs TAcrModel's own UpdateAnimList (no class on its way overrides it).
template <class K>
bool RunsOwnListUpdate(const TAcrModel& model) {
    // Taking the address of an inherited member gives a pointer typed on the class that declares
    // it. The type is therefore a TAcrModel member pointer just when neither K nor a class between
    // redeclares the method. The typeid test then rules out classes derived from K, which could
    // override it.
    return std::is_same_v<decltype(&K::UpdateAnimList), void (TAcrModel::*)()> && typeid(model) == typeid(K);
}

}  // namespace

// Replaces the model and everything derived from it. The kind test below depends on the object's
// dynamic type, so this must not run from a constructor, where typeid would still name the base
// class.
void TAcrModel::AdoptModel(TAtMdl* model) {
    // The old list lets go of m_track1Busy before the pointer to it is replaced. Otherwise two
    // lists could drive the flag that TryQueueSubPose tests.
    if (m_list != nullptr) m_list->WatchTrack1(nullptr);
    m_model = model;
    m_list = model->GetAnimList();
    if (m_list != nullptr) m_list->WatchTrack1(&m_track1Busy);
    // Cached once per adoption, so that TryUpdateAnimList need not repeat the type test every
    // frame. A kind outside these four takes the virtual call.
    m_ownListUpdate = RunsOwnListUpdate<TAcrModel>(*this) || RunsOwnListUpdate<TActorAnim>(*this) ||
                              RunsOwnListUpdate<TPartsModel>(*this) || RunsOwnListUpdate<TStaticModel>(*this)
                          ? 1
                          : 0;
    AddChild(model);
    model->SetPhysics(GetPhysics());
}

// The body stays inactive after building until AttachToScene switches it on.
void TAcrModel::BuildModel(const CActorEntryParam& param) {
    Build(param);
    SetBodyActive(false);
}

CAtMesh* TAcrModel::GetMesh() const {
    return m_model != nullptr ? m_model->GetMesh() : nullptr;
}

// Gameplay control: root motion is on, and ApplyBloodRate picks the gameplay rate from now on. The
// flags change here, but the rate itself is not applied again.
void TAcrModel::EnterFreeControl() {
    m_flags = static_cast<uint8_t>((m_flags & ~FLAG_DEMO_CONTROL) | FLAG_GAMEPLAY_BLOOD | FLAG_ROOT_MOTION);
    TActor* actor = GetActor();
    TAcrEntity* entity = GetEntity();
    const bool child = actor != nullptr && actor->IsChildActor();
    const bool player = entity != nullptr && entity->IsPlayer();
    // Lone non-player actors refresh their bounds, LOD and parts about once a second.
    if (!child && !player && GetMesh() != nullptr) GetMesh()->SetThrottled(true);
}

// Clears the root motion and gameplay blood flags and takes the mesh off its throttle, so that its
// refresh is no longer spaced out during a scene.
void TAcrModel::EnterDemoControl() {
    m_flags = static_cast<uint8_t>((m_flags | FLAG_DEMO_CONTROL) & ~(FLAG_GAMEPLAY_BLOOD | FLAG_ROOT_MOTION));
    if (GetMesh() != nullptr) GetMesh()->SetThrottled(false);
}

void TAcrModel::SetFreeControl() {
    EnterFreeControl();
}

void TAcrModel::SetFreeControlAlt() {
    EnterFreeControl();
}

// Free control without root motion. The flag must be cleared after EnterFreeControl, which sets
// it.
void TAcrModel::SetStandbyControl() {
    EnterFreeControl();
    m_flags &= static_cast<uint8_t>(~FLAG_ROOT_MOTION);
}

void TAcrModel::SetQuickTimeControl() {
    EnterDemoControl();
    // EnterDemoControl has just cleared this flag. It is set again before the rate is applied,
    // because ApplyBloodRate chooses between the two rates by it.
    m_flags |= FLAG_GAMEPLAY_BLOOD;
    if (GetActor() != nullptr) GetActor()->ApplyBloodRate();
}

// Keeps the gameplay blood flag clear, so the script's blood rate is the one in force. The stretch
// of the swinging parts is reset on entry.
void TAcrModel::SetScriptedControl() {
    EnterDemoControl();
    if (GetActor() != nullptr) GetActor()->ApplyBloodRate();
    if (CSwingSet* swing = GetMesh() != nullptr ? GetMesh()->GetSwingSet() : nullptr) swing->ResetStretch();
}

Zodiv::PWorldMatrix* TAcrModel::GetWorldTransform() const {
    TAcrPhysics* physics = GetPhysics();
    return physics != nullptr ? physics->GetWorldMatrixRecord() : nullptr;
}

// A model with a motion list does in these three passes what its list does
// (see TAtMdl.h); the list is called at once, one object fewer on the way.
void TAcrModel::UpdateAnimList() {
    if (m_list != nullptr)
        m_list->PreUpdate(vor::GetFrameTime());
    else if (m_model != nullptr)
        m_model->PreUpdateMotion(vor::GetFrameTime());
}

void TAcrModel::UpdateMotion(float dt) {
    if (m_model == nullptr) return;
    m_model->UpdateMotion(dt);
    // The parent's bones are copied after the model's own motion, so the shared bones end the step
    // with the body's values.
    if ((m_flags & FLAG_CONNECTED) != 0) SyncParentBones();
}

void TAcrModel::SyncParentBones() {
    // The flag is tested here as well as in UpdateMotion, so a direct call on an unconnected model
    // does nothing.
    if ((m_flags & FLAG_CONNECTED) == 0 || GetMesh() == nullptr) return;
    // Clothing takes the body's bones of the same names.
    TAcrPhysics* physics = GetPhysics();
    CAtLinkMesh* link = physics != nullptr ? physics->GetLinkMesh() : nullptr;
    if (link != nullptr) link->SyncBones(GetMesh()->GetSkinnedInstance());
}

void TAcrModel::QueueMainPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    if (m_list != nullptr)
        m_list->QueueTrack(0, queue);
    else if (m_model != nullptr)
        m_model->QueueTrack0(queue);
}

void TAcrModel::QueueSubPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    if (m_list != nullptr)
        m_list->QueueTrack(1, queue);
    else if (m_model != nullptr)
        m_model->QueueTrack1(queue);
}

// With m_ownListUpdate set, the qualified call skips virtual dispatch. The result is the same,
// since AdoptModel has established that the object's kind does not override UpdateAnimList.
void TAcrModel::TryUpdateAnimList() {
    if ((m_flags & FLAG_MOTION_UPDATE) == 0) return;
    if (m_ownListUpdate != 0)
        TAcrModel::UpdateAnimList();
    else
        UpdateAnimList();
}

void TAcrModel::TryQueueMainPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    if ((m_flags & FLAG_MOTION_UPDATE) != 0) QueueMainPose(queue);
}

// The adopted list keeps m_track1Busy up to date through the pointer AdoptModel gave it.
void TAcrModel::TryQueueSubPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    // An idle track 1 queues nothing: the list is not looked at.
    if ((m_flags & FLAG_MOTION_UPDATE) != 0 && m_track1Busy != 0) QueueSubPose(queue);
}

// Runs a complete pose step for this one model at once. The motion flag is not tested, so it also
// works while the regular steps are switched off.
void TAcrModel::EvaluatePose() {
    UpdateAnimList();
    Zodiv::PAnimation::PAnimationNetworkInstance* slots[16];
    {
        // Both queues use the same 16 slots. The scopes make sure the first queue is drained and
        // gone before the second one takes them over.
        Zodiv::PAnimation::PAnimationEvaluationQueue queue(slots, 16);
        QueueMainPose(queue);
        queue.drain();
    }
    {
        Zodiv::PAnimation::PAnimationEvaluationQueue queue(slots, 16);
        QueueSubPose(queue);
        queue.drain();
    }
    UpdateMotion(vor::GetFrameTime());
}

bool TAcrModel::PlayMotion(CMotionRequest& request) {
    return m_model != nullptr && m_model->PlayMotion(request);
}

// Builds a motion request for the first motion slot from an action request. Only the low three
// flag bits pass: 0x1D becomes 0x05. A null key is refused before anything is built.
bool TAcrModel::PlayMotion(const CActionRequest& request) {
    if (request.m_key == nullptr) return false;
    CMotionRequest motion;
    motion.m_motion0 = request.m_key;
    motion.m_speed = request.m_rate;
    // Option 1 loops; the always bits restart both tracks.
    motion.m_flags = static_cast<uint8_t>(request.m_flags & 0x07);
    return PlayMotion(motion);
}

// A missing model counts as ended, so code that waits for the end of a motion does not wait
// forever.
bool TAcrModel::IsMotionEnd() const {
    return m_model == nullptr || m_model->IsMotionEnd();
}

bool TAcrModel::IsPlayingMotion(NameHash name) const {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    return list != nullptr && list->IsPlayingMotion(name);
}

// Times in the list are seconds and frames here are sixtieths, so 0.5 gives 30. The value -60
// stands for no list or a track 0 that has not started, and no running time of zero or more can
// produce it.
float TAcrModel::GetMotionFrame() const {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    if (list == nullptr || !list->IsTrackStarted(0)) return -60.0f;
    return list->GetCurrentTime(0) * 60.0f;
}

// Keeps the current frame in the proc for TakeResumeFrame. If track 0 has not started, the stored
// value is the -60 of GetMotionFrame.
void TAcrModel::StoreMotionFrame(CAcnProc* proc) const {
    if (proc != nullptr) proc->m_resumeFrame = GetMotionFrame();
}

// Reading the frame also clears it, so a stored frame resumes a motion once and a second call gets
// 0.
float TAcrModel::TakeResumeFrame(CAcnProc* proc) const {
    if (proc == nullptr) return 0.0f;
    const float frame = proc->m_resumeFrame;
    proc->m_resumeFrame = 0.0f;
    return frame;
}

// Uses the same units as GetMotionFrame, so the two can be compared. Here -60 means that there is
// no list.
float TAcrModel::GetMotionLength() const {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    return list != nullptr ? list->GetEndTime() * 60.0f : -60.0f;
}

void TAcrModel::SetMotionSpeed(float speed, int32_t track) {
    if (CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr) list->SetSpeed(speed, track);
}

// Copies the time of track 0 as it stands, not as a share of the clip's length, so it suits clips
// of matching timing. Nothing changes while the other model's track 0 has not started.
void TAcrModel::SyncMotionTime(const TAcrModel* other) {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    CAtAnimList* from = other != nullptr && other->m_model != nullptr ? other->m_model->GetAnimList() : nullptr;
    if (list == nullptr || from == nullptr || !from->IsTrackStarted(0)) return;
    list->SetCurrentTime(0, from->GetCurrentTime(0));
}

bool TAcrModel::StopTrack0() {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    if (list == nullptr) return false;
    list->StopTrack0();
    return true;
}

bool TAcrModel::StopTrack1() {
    CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    if (list == nullptr) return false;
    list->StopTrack1();
    return true;
}

void TAcrModel::SetMotionUpdate(bool on) {
    m_flags = static_cast<uint8_t>(on ? (m_flags | FLAG_MOTION_UPDATE) : (m_flags & ~FLAG_MOTION_UPDATE));
}

// The actor leaves the ground: airborne first, then the take-off speed.
void TAcrModel::StartJump(float speed) {
    if (TAcrState* state = GetState()) state->SetAirborne();
    if (TAcrPhysics* physics = GetPhysics()) physics->SetVerticalVelocity(speed);
}

// Hands back the offset animation it has scaled, or null when the model has none, which tells the
// caller whether the scale took effect.
CAtOfsAnim* TAcrModel::SetOffsetMoveScale(float scale) {
    CAtOfsAnim* offset = m_model != nullptr ? m_model->GetOffsetAnim() : nullptr;
    if (offset != nullptr) offset->SetMoveScale(scale);
    return offset;
}

void TAcrModel::SetOffsetTurnScale(float scale) {
    if (CAtOfsAnim* offset = m_model != nullptr ? m_model->GetOffsetAnim() : nullptr) offset->SetTurnScale(scale);
}

float TAcrModel::GetOffsetMoveScale() const {
    CAtOfsAnim* offset = m_model != nullptr ? m_model->GetOffsetAnim() : nullptr;
    return offset != nullptr ? offset->GetMoveScale() : 0.0f;
}

void TAcrModel::ResetOffsetAnim() {
    if (CAtOfsAnim* offset = m_model != nullptr ? m_model->GetOffsetAnim() : nullptr) offset->Stop();
}

Zodiv::PRendering::PMeshInstance* TAcrModel::GetMeshInstance(int32_t index) const {
    return GetMesh() != nullptr ? GetMesh()->GetMeshInstance(index) : nullptr;
}

int32_t TAcrModel::GetMeshInstanceCount() const {
    return GetMesh() != nullptr ? GetMesh()->GetCount() : 0;
}

bool TAcrModel::GetBoneMatrix(Matrix4* out, const char* joint) const {
    return GetMesh() != nullptr && GetMesh()->GetJointWorldMatrix(joint, out);
}

// The mesh turns the joint name into an index, and the motion list supplies the stored matrix for
// it. A model without a motion list therefore returns false even when the joint exists.
bool TAcrModel::GetPreviousBoneMatrix(Matrix4* out, const char* joint) const {
    const CAtMesh* mesh = GetMesh();
    const CAtAnimList* list = m_model != nullptr ? m_model->GetAnimList() : nullptr;
    const int32_t index = mesh != nullptr ? mesh->FindJoint(joint) : -1;
    return list != nullptr && index >= 0 && list->GetLastWorldMatrix(index, out);
}

bool TAcrModel::FindNearestJoint(float out[3], const float point[3]) const {
    return GetMesh() != nullptr && GetMesh()->FindNearestJoint(point, out);
}

void TAcrModel::SetJointScale(const float scale[3], const char* joint) {
    CAtMesh* mesh = GetMesh();
    const int32_t index = mesh != nullptr ? mesh->FindJoint(joint) : -1;
    // The index can be non-negative only if the mesh exists, so the mesh needs no second test.
    if (index >= 0) mesh->SetJointScale(index, scale);
}

bool TAcrModel::SetPartDisplay(const char* part, bool show, int32_t index) {
    return GetMesh() != nullptr && GetMesh()->SetPartDisplay(part, show, index);
}

bool TAcrModel::HasPartGroup(const char* group, int32_t index) const {
    return GetMesh() != nullptr && GetMesh()->HasPartGroup(group, index);
}

bool TAcrModel::CopyPartDisplay(const TAcrModel* other) {
    const CAtMesh* theirs = other != nullptr ? other->GetMesh() : nullptr;
    return GetMesh() != nullptr && theirs != nullptr && GetMesh()->CopyPartDisplay(*theirs);
}

// The fallback is static, so the returned pointer stays valid without a mesh. It is shared by all
// models and read-only.
const float* TAcrModel::GetMaterialColour() const {
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    return GetMesh() != nullptr ? GetMesh()->GetMaterialColour() : kWhite;
}

bool TAcrModel::SetMaterialColour(const float colour[4]) {
    if (GetMesh() == nullptr) return false;
    GetMesh()->SetMaterialColour(colour);
    return true;
}

bool TAcrModel::SetAlpha(float alpha) {
    if (GetMesh() == nullptr) return false;
    GetMesh()->SetAlpha(alpha);
    return true;
}

bool TAcrModel::ResetMaterialColour() {
    if (GetMesh() == nullptr) return false;
    GetMesh()->ResetMaterialColour();
    return true;
}

bool TAcrModel::BlendMaterialColour(const float colour[4]) {
    if (GetMesh() == nullptr) return false;
    GetMesh()->BlendMaterialColour(colour);
    return true;
}

bool TAcrModel::SetFresnelColour(const float colour[4]) {
    if (GetMesh() == nullptr) return false;
    GetMesh()->SetFresnelColour(colour);
    return true;
}

bool TAcrModel::SetRimPower(float factor) {
    if (GetMesh() == nullptr) return false;
    GetMesh()->SetRimPower(factor);
    return true;
}

bool TAcrModel::RestoreFresnel() {
    if (GetMesh() == nullptr) return false;
    GetMesh()->RestoreFresnel();
    return true;
}

bool TAcrModel::RestoreRim() {
    if (GetMesh() == nullptr) return false;
    GetMesh()->RestoreRim();
    return true;
}

bool TAcrModel::RestoreBlood() {
    if (GetMesh() == nullptr) return false;
    GetMesh()->RestoreBlood();
    return true;
}

void TAcrModel::SetBloodRate(float rate) {
    m_bloodRate = rate;
    ApplyBloodRate();
}

void TAcrModel::SetScriptBloodRate(float rate) {
    m_scriptBloodRate = rate;
    ApplyBloodRate();
}

// Both rates are kept side by side and the flag picks one. With gameplay 0.5 and script 0.2,
// gameplay control sends 0.5 to the mesh. A script rate of 0.8 set meanwhile is stored, and shows
// once the flag is clear and the rate is applied again.
void TAcrModel::ApplyBloodRate() {
    if (GetMesh() != nullptr)
        GetMesh()->SetBloodRate((m_flags & FLAG_GAMEPLAY_BLOOD) != 0 ? m_bloodRate : m_scriptBloodRate);
}

// Hangs the child on this model, at a bone when one is given. The flag decides whether the child
// also copies the parent's bones of the same names in its UpdateMotion. A failed connection leaves
// the child's flag as it was.
bool TAcrModel::ConnectModel(TAcrModel* child, const CHash* bone, int32_t flag) {
    if (child == nullptr || child->m_model == nullptr || m_model == nullptr) return false;
    if (!child->m_model->ConnectTo(m_model, bone != nullptr ? bone->m_name : nullptr)) return false;
    child->m_flags = static_cast<uint8_t>(flag != 0 ? (child->m_flags | FLAG_CONNECTED) : (child->m_flags & ~FLAG_CONNECTED));
    return true;
}

// The link belongs to this model's own physics component, so the call goes to the attached child
// and not to its parent.
bool TAcrModel::DisconnectModel() {
    TAcrPhysics* physics = GetPhysics();
    CAtLinkMesh* link = physics != nullptr ? physics->GetLinkMesh() : nullptr;
    return link != nullptr && link->Unlink();
}

// Goes from the parent's TAtMdl to its owning actor, on to that actor's entity and back to a model
// component. A gap at any step gives null.
TAcrModel* TAcrModel::GetParentModel() const {
    TAtMdl* parent = m_model != nullptr ? m_model->GetParent() : nullptr;
    TAcrEntity* entity = parent != nullptr && parent->GetOwner() != nullptr ? parent->GetOwner()->GetEntity() : nullptr;
    return entity != nullptr ? entity->GetModel() : nullptr;
}

// The counterpart of AttachToScene: the mesh leaves the scene, the body goes inactive and the
// swinging parts wait instead of stepping unseen.
void TAcrModel::DetachFromScene() {
    if (m_model != nullptr) m_model->SetInScene(false);
    SetBodyActive(false);
    if (CSwingSet* swing = ReadySwing(GetMesh())) swing->Pause();
}

void TAcrModel::AttachToScene() {
    if (m_model != nullptr) m_model->SetInScene(true);
    SetBodyActive(true);
    // A requested relink is carried out once, on entering the scene. It comes before the resume,
    // so the chains already have their new colliders when they start to step.
    if ((m_flags & FLAG_RELINK_SWING) != 0) {
        RelinkSwing();
        m_flags &= static_cast<uint8_t>(~FLAG_RELINK_SWING);
    }
    if (CSwingSet* swing = ReadySwing(GetMesh())) swing->Resume();
}

bool TAcrModel::IsInScene() const {
    return GetMesh() != nullptr && GetMesh()->IsInScene();
}

// Clothing swings against the colliders of the body it hangs on. Without a parent mesh, null goes
// to ShareColliders, which puts the set back on its own colliders.
void TAcrModel::RelinkSwing() {
    CSwingSet* swing = ReadySwing(GetMesh());
    if (swing == nullptr) return;
    TAtMdl* parent = m_model != nullptr ? m_model->GetParent() : nullptr;
    CAtMesh* parentMesh = parent != nullptr ? parent->GetMesh() : nullptr;
    swing->ShareColliders(parentMesh != nullptr ? parentMesh->GetSwingSet() : nullptr);
    swing->Resume();
}

void TAcrModel::ShowModel() {
    if (m_model != nullptr) m_model->SetMeshInScene(true);
}

void TAcrModel::HideModel() {
    if (m_model != nullptr) m_model->SetMeshInScene(false);
}

void TAcrModel::EnableTouch() {
    if (m_model != nullptr) m_model->SetTouch(true);
}

void TAcrModel::DisableTouch() {
    if (m_model != nullptr) m_model->SetTouch(false);
}

void TAcrModel::ShowTouch() {
    if (m_model != nullptr) m_model->ShowTouch(true);
}

void TAcrModel::HideTouch() {
    if (m_model != nullptr) m_model->ShowTouch(false);
}

void TAcrModel::DisableChainStretch() {
    if (CSwingSet* swing = GetMesh() != nullptr ? GetMesh()->GetSwingSet() : nullptr) swing->SetStretchEnable(false);
}

void TAcrModel::EnableChainStretch() {
    if (CSwingSet* swing = GetMesh() != nullptr ? GetMesh()->GetSwingSet() : nullptr) swing->SetStretchEnable(true);
}

// The flag lets the action through once: repeated calls post nothing until DisableDemoBerserk has
// cleared it.
void TAcrModel::EnableDemoBerserk() {
    if ((m_flags & FLAG_DEMO_BERSERK) != 0) return;
    m_flags |= FLAG_DEMO_BERSERK;
    CHash name("ENABLE_DEMO_BERSERK");
    if (GetActor() != nullptr) GetActor()->PostAction(&name, false, false, 1.0f);
}

void TAcrModel::DisableDemoBerserk() {
    if ((m_flags & FLAG_DEMO_BERSERK) == 0) return;
    m_flags &= static_cast<uint8_t>(~FLAG_DEMO_BERSERK);
    CHash name("DISBLE_DEMO_BERSERK");
    if (GetActor() != nullptr) GetActor()->PostAction(&name, false, false, 1.0f);
}

// Only a mesh that carries the chain-reset flag responds. The parts do not jump at once but return
// to their rest pose at their next step.
void TAcrModel::ResetSwing() {
    CAtMesh* mesh = GetMesh();
    if (mesh == nullptr || (mesh->GetFlags() & CAtMesh::FLAG_CHAIN_RESET) == 0) return;
    if (CSwingSet* swing = mesh->GetSwingSet()) swing->ResetPose();
}

void TAcrModel::RefreshSceneParams() {
    if (GetMesh() != nullptr) GetMesh()->ApplySceneParams();
}

void TAcrModel::EnableVibration() {
    if (m_model != nullptr) m_model->SetVibrationOn(true);
}

void TAcrModel::DisableVibration() {
    if (m_model != nullptr) m_model->SetVibrationOn(false);
}

// A throttled mesh refreshes when its countdown runs out, so the countdown is set to zero before
// the model is updated. A non-null mesh implies a non-null m_model, because GetMesh reads through
// it.
void TAcrModel::RefreshMeshNow() {
    if (GetMesh() == nullptr) return;
    GetMesh()->SetThrottleCountdown(0.0f);
    m_model->Update();
}

void TAcrModel::SuspendChainReset() {
    if (GetMesh() != nullptr) GetMesh()->SuspendChainReset();
}

void TAcrModel::AllowChainReset() {
    if (GetMesh() != nullptr) GetMesh()->AllowChainReset();
}

// The lip-sync task is created on first use and added as a child, so a model that is never asked
// for a face carries no such task.
TAcrLipSync* TAcrModel::EnsureLipSync() {
    if (m_lipSync == nullptr) {
        m_lipSync = new TAcrLipSync(this);
        AddChild(m_lipSync);
    }
    return m_lipSync;
}

// HAPPY for the eyes and SHOUT for the mouth give indices 1 and 7, hence the EXP01 eye clips and
// mouth set 8. An unknown name counts as off, and the call still returns true.
bool TAcrModel::SetFacial(const char* eye, const char* mouth) {
    TAcrLipSync* lipSync = EnsureLipSync();
    if (lipSync == nullptr) return false;
    const int32_t eyeIndex = TAcrLipSync::LookUpExpression(eye);
    const int32_t mouthIndex = TAcrLipSync::LookUpExpression(mouth);
    lipSync->SetEyeExpression(eyeIndex);
    lipSync->SetMouthExpression(mouthIndex);
    // The face is reset only when both parts are off. With one part still active, a reset would
    // disturb the track that is playing.
    if (eyeIndex < 0 && mouthIndex < 0 && GetMesh() != nullptr) GetMesh()->ResetFacial();
    return true;
}

// Creates the lip-sync task if needed. The data is read in place, so its bytes must stay valid for
// as long as it plays.
bool TAcrModel::StartLipSync(const uint8_t* data, uint32_t length) {
    TAcrLipSync* lipSync = EnsureLipSync();
    return lipSync != nullptr && lipSync->Start(data, length);
}

void TAcrModel::LinkToActor(TActor* other) {
    if (m_model != nullptr) m_model->SetLinkActor(other);
}

void TAcrModel::SetVibration(const float vibration[3]) {
    if (m_model != nullptr) m_model->SetVibration(vibration);
}

// The handle is checked before linking, so an unknown joint returns false and leaves the existing
// link in place.
bool TAcrModel::SetOffsetJoint(const char* joint) {
    CAtOfsAnim* offset = m_model != nullptr ? m_model->GetOffsetAnim() : nullptr;
    if (offset == nullptr || GetMesh() == nullptr) return false;
    const CJointHandle handle = GetMesh()->MakeJointHandle(joint);
    if (!handle.IsValid()) return false;
    offset->Link(handle);
    return true;
}

void TAcrModel::SetMaterialTexture(CCatAssetManager* destination, int32_t destinationSlot,
                                   const char* destinationName, CCatAssetManager* source, int32_t sourceSlot,
                                   const char* sourceName) {
    if (GetMesh() != nullptr)
        GetMesh()->SetMaterialTexture(destination, destinationSlot, destinationName, source, sourceSlot, sourceName);
}

// The order matters: the look-at turns joints, the recompute carries that through the skeleton,
// and the swinging parts then step from the finished joints. Stepping them earlier would hang them
// on the pose from before the turn.
void TAcrModel::UpdateTransformHierarchy() {
    UpdateLookAt();
    if (GetMesh() != nullptr) GetMesh()->RecomputeJoints();
    if (m_model != nullptr) m_model->UpdateSwing();
}

// Applies the push gathered from collisions to the position, in x and z only. A push of (2, 5, -1)
// at (10, 0, 10) moves the actor to (12, 0, 9), and its height stays with the rest of the physics.
void TAcrModel::FinalStep() {
    TAcrPhysics* physics = GetPhysics();
    if (physics != nullptr && (m_collisionPush[0] != 0.0f || m_collisionPush[2] != 0.0f)) {
        const float* p = physics->GetPosition();
        physics->SetPosition(p[0] + m_collisionPush[0], p[1], p[2] + m_collisionPush[2]);
    }
    // Cleared only when set: an unpushed model's lines stay shared with the
    // collision worker.
    static constexpr float kCleared[3] = {};
    // The bytes of all three components are compared, so a push in y alone is cleared too,
    // although it moves nothing. The clearing also happens without a physics component, so no old
    // push is left over for later.
    if (std::memcmp(m_collisionPush, kCleared, sizeof(kCleared)) != 0)
        m_collisionPush[0] = m_collisionPush[1] = m_collisionPush[2] = 0.0f;
}

void TActorAnim::ResetMotionState() {
    ResetSwing();
    if (TAtMdl* model = GetAtModel())
        if (CAtOfsAnim* offset = model->GetOffsetAnim()) offset->Reset();
}

// The body and the physics model were created in the cluster and go back to it. Without a cluster
// Build made neither, so there is nothing to release.
TPartsModel::~TPartsModel() {
    Zodiv::PCluster* cluster = GetCluster();
    if (cluster == nullptr) return;
    if (m_rigidBody != nullptr) cluster->releaseObject(m_rigidBody);
    m_rigidBody = nullptr;
    RemoveBody();
}

TAtMdl* TPartsModel::CreateAtModel(const CActorEntryParam& param) {
    return new TAtObjMdl(param);
}

// Gives the piece a rigid body of its own in the main cluster, copied from one the asset holds.
// Once the base build has succeeded the result is true, even if no body could be made: the piece
// then shows without physics.
bool TPartsModel::Build(const CActorEntryParam& param) {
    if (!TAcrModel::Build(param)) return false;
    Zodiv::PCluster* main = GetCluster();
    if (main == nullptr) return true;
    using Zodiv::PPhysics::PPhysicsModel;
    using Zodiv::PPhysics::PPhysicsRigidBody;
    // A severed piece's body is in the touch cluster its asset carries.
    Zodiv::PCluster* touch = param.m_asset != nullptr ? param.m_asset->GetPhysicsCluster() : nullptr;
    PPhysicsRigidBody* source = touch != nullptr ? vor::zodiv::FirstInstance<PPhysicsRigidBody>(touch) : nullptr;
    // The main cluster is the fallback, and it is searched before the new body is created in it. A
    // later search could return the new body itself as its own source.
    if (source == nullptr) source = vor::zodiv::FirstInstance<PPhysicsRigidBody>(main);
    Zodiv::PClassDescriptor* bodyClass = Zodiv::GetTypeDescriptor<PPhysicsRigidBody>();
    auto* body = static_cast<PPhysicsRigidBody*>(main->createInstances(1, bodyClass, 0));
    if (body == nullptr) return true;
    if (source != nullptr) bodyClass->copyMembers(body, source);
    // The copy brought the source's target pointers along. They are cleared so that this body does
    // not drive the source's node or matrix. Update sets the real target when the piece is placed.
    body->m_targetNode = nullptr;
    body->m_targetWorldMatrix = nullptr;
    auto* model =
        static_cast<PPhysicsModel*>(main->createInstances(1, Zodiv::GetTypeDescriptor<PPhysicsModel>(), 0));
    m_physicsModel = model;
    body->m_collisionGroup = 14;
    body->reinsertIntoWorld();
    body->m_gameAttributes = 0x10000000;  // "lostparts"
    if (model != nullptr) model->addRigidBody(body);
    if (m_rigidBody == nullptr) m_rigidBody = body;
    return true;
}

bool TPartsModel::GetRigidBody(Zodiv::PPhysics::PPhysicsRigidBody** out) const {
    if (m_rigidBody == nullptr) return false;
    *out = m_rigidBody;
    return true;
}

// Called by BuildModel and by the scene attach and detach steps. A piece without a body ignores
// it.
void TPartsModel::SetBodyActive(bool on) {
    if (m_rigidBody != nullptr) m_rigidBody->setEnabled(on, m_rigidBody->isEnabled());
}

// Takes the physics model out of the world before releasing it. The pointer is then cleared, so a
// second call does nothing and Update can no longer place the piece.
void TPartsModel::RemoveBody() {
    Zodiv::PCluster* cluster = GetCluster();
    if (cluster == nullptr || m_physicsModel == nullptr) return;
    if (Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld()) world->removeModel(m_physicsModel);
    cluster->releaseObject(m_physicsModel);
    m_physicsModel = nullptr;
}

// Replaces the base update, so neither motion nor camera fade runs for a piece. A pending
// placement is carried out first, and after that the model follows the body.
int32_t TPartsModel::Update() {
    TAcrPhysics* physics = GetPhysics();
    if (physics == nullptr) return vor::TASK_RUNNING;
    if ((m_partFlags & PART_PLACEMENT_PENDING) != 0 && m_rigidBody != nullptr && m_physicsModel != nullptr) {
        // Cleared before the work, so one request places the body once. The request stays pending
        // as long as the body or the physics model is missing.
        m_partFlags &= static_cast<uint8_t>(~PART_PLACEMENT_PENDING);
        physics->UpdateWorldMatrix();
        const Matrix4 scale = Matrix4::scale(Vectormath::Aos::Vector3(m_partScale[0], m_partScale[1], m_partScale[2]));
        // The scale is multiplied on the right, so it acts in the piece's own axes before rotation
        // and translation. FollowBody takes it out again on the same side.
        m_bodyMatrix.setMatrix(physics->GetWorldMatrix() * scale);
        m_rigidBody->setTargetNode(nullptr, nullptr);
        // The body now works on this member matrix, so the matrix has to live as long as the body
        // refers to it. FollowBody also recognises a placed piece by this pointer.
        m_rigidBody->m_targetWorldMatrix = &m_bodyMatrix;
        m_rigidBody->updateInitialTransformation();
        if (Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld()) world->addModel(m_physicsModel);
        // The initial transformation was taken from the target matrix above, so this reset starts
        // the body at the actor's current place and not at the pose copied from the asset.
        m_rigidBody->resetToInitialState(true);
        m_rigidBody->setEnabled(true, m_rigidBody->isEnabled());
    }
    FollowBody();
    return vor::TASK_RUNNING;
}

// Returns the largest half diagonal among the body's boxes, times the largest scale component.
// Half extents of (1, 2, 2) have length 3, so a scale of 2 gives 6. Other shapes and a box's
// offset within the body do not count, and a body without boxes gives 0.
float TPartsModel::GetBodyReach() const {
    if (m_rigidBody == nullptr) return 0.0f;
    float reach = 0.0f;
    const float scale = std::max(m_partScale[0], std::max(m_partScale[1], m_partScale[2]));
    for (uint32_t i = 0; i < m_rigidBody->m_shapes.getCount(); ++i) {
        const Zodiv::PPhysics::PPhysicsShape* shape = m_rigidBody->m_shapes[i];
        if (shape == nullptr || shape->m_type != Zodiv::PPhysics::PSHAPE_BOX) continue;
        const auto* box = static_cast<const Zodiv::PPhysics::PPhysicsBoxBase*>(shape);
        reach = std::max(reach, Vectormath::Aos::length(box->m_halfExtents) * scale);
    }
    return reach;
}

// Until Update has placed the body its target is not m_bodyMatrix, and the model stays where the
// actor's physics puts it.
void TPartsModel::FollowBody() {
    TAcrPhysics* physics = GetPhysics();
    if (physics == nullptr || m_rigidBody == nullptr || m_rigidBody->m_targetWorldMatrix != &m_bodyMatrix) return;
    // The body, not the actor's position, places the model once it is placed.
    const Matrix4 unscale =
        Matrix4::scale(Vectormath::Aos::Vector3(1.0f / m_partScale[0], 1.0f / m_partScale[1], 1.0f / m_partScale[2]));
    // The inverse scale removes what Update multiplied in: 2 is undone by 0.5, leaving rotation
    // and translation. This needs every component of m_partScale to be non-zero.
    physics->GetWorldMatrixRecord()->setMatrix(m_bodyMatrix.getMatrix4() * unscale);
}

TAtMdl* TStaticModel::CreateAtModel(const CActorEntryParam& param) {
    return new TAtFieldMdl(param);
}

bool TStaticModel::Build(const CActorEntryParam& param) {
    TAtMdl* model = CreateAtModel(param);
    if (model == nullptr) return false;
    // Fields keep no asset cluster of their own.
    AdoptModel(model);
    return true;
}

// Works only for a TActorCast, since it is the kind asked for a centre height, which is added to
// the y of the world position. On failure the output is left untouched.
bool TAcrModel::GetCameraPoint(float out[3]) const {
    const auto* cast = dynamic_cast<const TActorCast*>(this);
    TAcrPhysics* physics = GetPhysics();
    if (cast == nullptr || physics == nullptr) return false;
    physics->GetWorldPosition(out);
    out[1] += cast->GetCentreHeight();
    return true;
}
