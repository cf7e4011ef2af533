/*
 * Keeps an actor's own copy of its transform, its queue of action requests and its links to asset
 * and entity, and carries them to and from the entity. The setters write the copy and mark it
 * dirty; PushTransform hands it over and delivers the queue, and PullTransform brings the entity's
 * results back. Build has to run first, since without an entity most calls do nothing. Destroy or
 * Kill starts a countdown that Update finishes. Material, blood and physics operations walk the
 * node tree of connected actors.
 */
#include "TActor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "AcnManager.h"
#include "ActorAsset.h"
#include "AtMesh.h"
#include "EntityKinds.h"
#include "GameWorld.h"
#include "RayTest.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "TAcrAction.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "ZodivPrint.h"

namespace {

const float kActorIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// Neither matrix has an initialiser in the class, so without these copies a push before the first
// SetBaseMatrix would hand over undefined values.
TActor::TActor() {
    std::memcpy(m_base, kActorIdentity, sizeof(m_base));
    std::memcpy(m_world, kActorIdentity, sizeof(m_world));
}

TActor::~TActor() {
    // Release and ForgetAsset both clear m_asset, so this runs only for an actor still registered
    // with its asset, such as one whose entity could not be made.
    if (m_asset != nullptr) m_asset->RemoveActor(this);
}

int32_t TActor::Update() {
    // The countdown is -1 while the actor lives. Kill or Destroy sets 0, the next Update turns
    // that into 1, and the one after it releases the actor and ends the task.
    if (m_killCountdown < 0) return vor::TASK_RUNNING;
    if (m_killCountdown == 0) {
        m_killCountdown = 1;
        return vor::TASK_RUNNING;
    }
    DetachOrRelease();
    return vor::TASK_FINISHED;
}

void TActor::Release() {
    // A null entity means the release is already done, so a second call does nothing. An actor
    // that never got an entity also stops here and leaves its asset registration to the
    // destructor.
    if (m_entity == nullptr) return;
    m_entity->DetachFromHolder();
    Detach();
    if (m_asset != nullptr) m_asset->RemoveActor(this);
    // The entity is a child task of this actor and goes with the children, so m_entity must be
    // cleared right after or it would dangle.
    DeleteChildren();
    m_entity = nullptr;
    m_asset = nullptr;
    m_name = CHashBase();
    SetId(ACTOR_DEAD_ID);
}

void TActor::Build(const CHash& name, CActorEntryParam& param) {
    m_name = CHashBase(static_cast<const HashStr&>(name));
    m_asset = param.m_asset;
    if (m_asset != nullptr) m_asset->AddActor(this);
    // CreateEntity is given nothing but param, so the actor has to be entered there before the
    // call.
    param.m_createdActor = this;
    m_entity = TAcrEntity::CreateEntity(param);
    param.m_createdEntity = m_entity;
    // The actor keeps its name and asset in this case, but IsReady stays false and Connect refuses
    // it.
    if (m_entity == nullptr) return;
    m_entity->AssembleComponents(param);
    AddChild(m_entity, 0);
}

void TActor::Destroy() {
    // Hiding comes first because the release clears m_entity.
    if (m_entity != nullptr) m_entity->HideForRemoval();
    DetachOrRelease();
    // Release sets this id too, but returns early without an entity; setting it here makes such an
    // actor dead as well.
    SetId(ACTOR_DEAD_ID);
    m_killCountdown = 0;
    Awake();
}

// Unlike Destroy, this leaves the entity in place: it is hidden and unhooked now, and the release
// waits for the countdown in Update. Id and countdown are set before the entity test, so an actor
// without an entity ends too.
void TActor::Kill() {
    SetId(ACTOR_DEAD_ID);
    m_killCountdown = 0;
    Awake();
    if (m_entity == nullptr) return;
    m_entity->HideForRemoval();
    m_entity->DetachFromHolder();
    Detach();
}

void TActor::Awake() {
    // No later pass of the tree resumes a dead actor: without this a hidden
    // actor's countdown would never run and its task never end.
    SetState(vor::Task::GetState() & ~vor::TASK_SUSPENDED);
}

// Changes only the actor's copy; the entity learns of it at the next PushTransform.
void TActor::SetPosition(float x, float y, float z) {
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    Touch();
}

void TActor::SetRotation(float x, float y, float z) {
    m_rotation[0] = x;
    m_rotation[1] = y;
    m_rotation[2] = z;
    Touch();
}

void TActor::SetRotationY(float angle) {
    m_rotation[1] = angle;
    Touch();
}

void TActor::SetScale(float x, float y, float z) {
    m_scale[0] = x;
    m_scale[1] = y;
    m_scale[2] = z;
    Touch();
}

void TActor::SetBaseMatrix(const float matrix[16]) {
    // All sixteen elements are checked before the copy, so a NaN in the last one cannot leave
    // m_base half written.
    for (int i = 0; i < 16; ++i)
        if (std::isnan(matrix[i])) return;
    std::memcpy(m_base, matrix, sizeof(m_base));
    Touch();
}

// Overwrites the return point as well, so a different return point has to be set after the start
// point, not before.
void TActor::SetStartPosition(const float point[4]) {
    std::memcpy(m_start, point, sizeof(m_start));
    std::memcpy(m_return, point, sizeof(m_return));
}

void TActor::SetReturnPosition(const float point[4]) {
    std::memcpy(m_return, point, sizeof(m_return));
}

void TActor::ApplyTransform() {
    // The push also delivers the queued requests, and one of them may release the actor, hence the
    // entity test that follows. The apply after it runs even when the actor was not dirty.
    PushTransform();
    if (m_entity != nullptr) m_entity->ApplyTransform();
}

void TActor::EnableButtons(uint32_t mask) {
    if (m_entity != nullptr && m_entity->IsChara()) static_cast<TAcrCoreChara*>(m_entity)->EnableButtons(mask);
}

void TActor::DisableButtons(uint32_t mask) {
    if (m_entity != nullptr && m_entity->IsChara()) static_cast<TAcrCoreChara*>(m_entity)->DisableButtons(mask);
}

void TActor::FollowActor(TActor* other) {
    if (other == nullptr) return;
    for (int i = 0; i < 3; ++i) {
        m_position[i] = 0.0f;
        m_rotation[i] = 0.0f;
        m_scale[i] = 1.0f;
    }
    // The other's world matrix is the one its last PullTransform fetched, so a move it has made
    // since then is not in it yet.
    std::memcpy(m_base, other->m_world, sizeof(m_base));
    if (m_entity != nullptr)
        if (TAcrModel* model = m_entity->GetModel()) model->LinkToActor(other);
    Touch();
    PushTransform();
    if (!IsConnected()) ResetPhysics();
    // The push above may have delivered a request that released this actor, so the earlier test no
    // longer holds.
    if (m_entity == nullptr) return;
    m_entity->ApplyTransform();
    if (TAcrModel* model = m_entity->GetModel()) {
        if (other->IsShown())
            model->AttachToScene();
        else
            model->DetachFromScene();
    }
}

uint64_t TActor::PostAction(const CHash* key, bool option1, bool option2, float rate) {
    if (key == nullptr) return 0;
    for (int32_t i = 0; i < ACTOR_REQUEST_SLOTS; ++i) {
        // A key hash of 0 marks a free slot, and the lowest free one is taken. While PushTransform
        // delivers slot i, that slot is already free, so a request posted then lands in slot i or
        // lower, which the loop has passed, and waits for the next push.
        if (m_requestKeys[i].m_hash != 0) continue;
        m_requestKeys[i] = static_cast<const CHashBase&>(*key);
        CActionRequest& request = m_requests[i];
        // Clears what an earlier request left in the slot. m_key stays null: the name is kept in
        // m_requestKeys, and PushTransform points m_key at a copy of it for the delivery.
        request = CActionRequest();
        request.m_rate = rate;
        request.m_flags = static_cast<uint8_t>((option1 ? REQUEST_OPTION_1 : 0) | REQUEST_ALWAYS |
                                               (option2 ? REQUEST_SHOW_FIRST : 0) | REQUEST_OPTION_3);
        ++m_queuedCount;
        // With option1 alone the flags are 0x01 | 0x06 | 0x10 = 0x17 and the result is
        // 0x1700000001. The low bit keeps a success apart from the 0 of a failure.
        return (static_cast<uint64_t>(request.m_flags) << 32) | 1;
    }
    return 0;
}

bool TActor::SendAction(const CHash* key, bool option1, bool option2, float rate, bool option3) {
    CActionRequest request;
    request.m_key = key;
    request.m_rate = rate;
    // Here the caller decides on REQUEST_OPTION_3, which PostAction sets in every request; with
    // all three options false the flags are 0x06.
    request.m_flags = static_cast<uint8_t>((option1 ? REQUEST_OPTION_1 : 0) | REQUEST_ALWAYS |
                                           (option2 ? REQUEST_SHOW_FIRST : 0) | (option3 ? REQUEST_OPTION_3 : 0));
    return SendActionRequest(request);
}

bool TActor::SendActionRequest(const CActionRequest& request) {
    const bool answer = m_entity != nullptr && m_entity->RequestAction(request);
    // Connected actors get the request even when this one has no entity or its entity refused;
    // their answers are dropped.
    DeliverToConnected(request);
    return answer;
}

void TActor::DeliverToConnected(const CActionRequest& request) {
    ForEachConnected([this, &request](TActor* actor) {
        // The walk ends on this actor itself, whose entity the callers have already asked; without
        // the first test it would get the request twice.
        if (actor != this && actor->m_entity != nullptr) actor->m_entity->RequestAction(request);
    });
}

bool TActor::IsAction(const CHash& key) const {
    TAcrAction* action = m_entity != nullptr ? m_entity->GetAction() : nullptr;
    const CAcnProc* current = action != nullptr ? action->GetCurrent() : nullptr;
    // A current process may have no action set, so that pointer is tested before the names are
    // compared.
    return current != nullptr && current->m_context.m_action != nullptr &&
           current->m_context.m_action->m_name == static_cast<NameHash>(key.m_hash);
}

bool TActor::IsMotion(const CHash& key) const {
    TAcrModel* model = m_entity != nullptr ? m_entity->GetModel() : nullptr;
    return model != nullptr && model->IsPlayingMotion(static_cast<NameHash>(key.m_hash));
}

void TActor::PushTransform() {
    if (m_entity == nullptr) return;
    m_entity->PushTransform(m_position, m_rotation, m_scale, m_base);
    for (int32_t i = 0; i < ACTOR_REQUEST_SLOTS; ++i) {
        if (m_requestKeys[i].m_hash == 0) continue;
        // The slot is free again before delivery, so a request may queue another.
        CHash key(nullptr);
        key.Assign(&m_requestKeys[i]);
        m_requestKeys[i] = CHashBase();
        CActionRequest request = m_requests[i];
        // The key lives on this stack frame, so m_key is valid only during the delivery.
        request.m_key = &key;
        m_entity->RequestAction(request);
        DeliverToConnected(request);
        if (m_entity == nullptr) return;  // a request released the actor
    }
    if (m_queuedCount != 0) m_queuedCount = 0;  // beside the entity pointer the collision worker reads
    // The transform itself was handed over above in either case; a clean actor only skips the
    // apply.
    if ((m_flags & ACTOR_DIRTY) != 0) {
        m_entity->ApplyTransform();
        m_flags &= ~ACTOR_DIRTY;
    }
}

void TActor::PullTransform() {
    if (m_entity == nullptr) return;
    m_entity->PullTransform(m_position, m_rotation, m_scale, m_base, m_world);
    // An active proxy stands where this actor ended the frame.
    m_entity->FollowProxy();
    TAcrCtrl* ctrl = m_entity->GetCtrl();
    // Without a controller or an action component the busy flag keeps its last value.
    if (ctrl != nullptr && m_entity->GetAction() != nullptr) {
        // Stored only when it changes (beside the entity pointer the collision worker reads).
        const uint8_t flags = static_cast<uint8_t>((ctrl->IsBusy() || ctrl->IsHeld()) ? (m_flags | ACTOR_BUSY)
                                                                                      : (m_flags & ~ACTOR_BUSY));
        if (flags != m_flags) m_flags = flags;
    }
}

void TActor::Prune() {
    // Children that lost their entity or asset leave the node tree; the rest
    // keep their order.
    TAcrRoot<TActor>* node = GetFirstChild();
    while (!node->IsNil()) {
        TActor* actor = node->Self();
        // The next node is read before Detach, which takes this one out of the list being walked.
        node = node->GetNext();
        if (!actor->IsReady())
            actor->Detach();
        else
            actor->Prune();
    }
}

bool TActor::IsInView() const {
    CGameWorld* world = GetGameWorld();
    TAcrPhysics* physics = m_entity != nullptr ? m_entity->GetPhysics() : nullptr;
    if (world == nullptr || physics == nullptr) return false;
    const Vectormath::Aos::Matrix4& viewProjection = world->m_camera.m_viewProjectionMatrix;
    const Vectormath::Aos::Matrix4 placed = physics->GetWorldMatrix();
    TAcrModel* model = m_entity->GetModel();
    CAtMesh* mesh = model != nullptr ? model->GetMesh() : nullptr;
    const Zodiv::PRendering::PMeshInstanceBounds* box = mesh != nullptr ? mesh->GetInstanceBounds(0) : nullptr;
    // Without bounds all eight corners fall on the model's origin, so the test becomes one for a
    // single point.
    const float zero[3] = {};
    const float* low = box != nullptr ? box->m_min : zero;
    const float* size = box != nullptr ? box->m_size : zero;
    // Each of the six bits stands for one clip plane, and common keeps the planes that every
    // corner so far lies beyond. The loop stops early once none is left.
    uint32_t common = 0x3f;
    for (int32_t corner = 0; corner < 8 && common != 0; ++corner) {
        // Bits 0, 1 and 2 of the corner number choose the far side in x, y and z: corner 5 takes
        // low x plus size x, low y, and low z plus size z.
        const Vectormath::Aos::Point3 local(low[0] + ((corner & 1) != 0 ? size[0] : 0.0f),
                                            low[1] + ((corner & 2) != 0 ? size[1] : 0.0f),
                                            low[2] + ((corner & 4) != 0 ? size[2] : 0.0f));
        const Vectormath::Aos::Vector4 clip = viewProjection * (placed * local);
        const float w = clip.getW();
        uint32_t code = 0;
        // A corner with x = 5 and w = 2 lies beyond the right plane and sets 0x01; one with x = 1
        // and w = 2 does not and clears that bit from common.
        if (clip.getX() > w) code |= 0x01;
        if (clip.getY() > w) code |= 0x02;
        if (clip.getZ() > w) code |= 0x04;
        if (clip.getX() < -w) code |= 0x08;
        if (clip.getY() < -w) code |= 0x10;
        if (clip.getZ() < -w) code |= 0x20;
        common &= code;
    }
    // A bit that survives means the whole box is beyond one plane. Corners outside different
    // planes leave 0, so a box that just misses the view can still answer true; the test errs
    // towards visible.
    return common == 0;
}

bool TActor::IsShown() const {
    return m_entity != nullptr && m_entity->IsShown();
}

bool TActor::GetSpawnRecord(void** out) const {
    if (m_entity == nullptr) return false;
    *out = m_entity->GetSpawnRecord();
    // True says that an entity answered, not that the record is non-null.
    return true;
}

void TActor::SetSpawnRecord(void* record) {
    if (m_entity != nullptr) m_entity->SetSpawnRecord(record);
}

bool TActor::Connect(TActor* other, const CHash* bone, int32_t flag) {
    if (other == nullptr || !IsReady() || !other->IsReady()) return false;
    TAcrModel* model = m_entity->GetModel();
    // The models are joined before the nodes, so a refusal here leaves the node tree as it was.
    if (model == nullptr || !model->ConnectModel(other->m_entity->GetModel(), bone, flag)) return false;
    // The cast selects the node tree's AddChild; the task tree has an overload of the same name,
    // brought in by the class's using lines.
    AddChild(static_cast<TAcrRoot<TActor>*>(other));
    return true;
}

bool TActor::ConnectWeapon(TActor* other, const CHash* bone, int32_t part, int32_t mode) {
    if (other == nullptr || !IsReady() || !other->IsReady()) return false;
    TAcrWeaponRender* render = m_entity->GetWeaponRender();
    CWeaponConnect request;
    request.m_actor = other;
    request.m_bone = bone;
    request.m_part = part;
    request.m_mode = mode;
    // As in Connect, the render has to accept the weapon before the node link is made.
    if (render == nullptr || !render->Connect(request)) return false;
    AddChild(static_cast<TAcrRoot<TActor>*>(other));
    return true;
}

void TActor::Disconnect() {
    if (m_entity != nullptr) m_entity->DetachFromHolder();
    Detach();
}

// The lambda captures by reference, so a colour pointer is read during the walk and has to stay
// valid only for the call. An actor without an entity is skipped, but those connected below it are
// still reached.
#define ACTOR_BROADCAST(call)                                          \
    ForEachConnected([&](TActor* actor) {                              \
        if (actor->m_entity != nullptr) actor->m_entity->call;         \
    })

void TActor::SetMaterialColour(const float colour[4]) { ACTOR_BROADCAST(SetMaterialColour(colour)); }
void TActor::SetTintColour(const float colour[4]) { ACTOR_BROADCAST(SetTintColour(colour)); }
void TActor::SetAlpha(float alpha) { ACTOR_BROADCAST(SetAlpha(alpha)); }
void TActor::SetMaterialParamA(const float colour[4]) { ACTOR_BROADCAST(SetMaterialParamA(colour)); }
void TActor::SetMaterialParamB(float value) { ACTOR_BROADCAST(SetMaterialParamB(value)); }
void TActor::ResetMaterialColour() { ACTOR_BROADCAST(ResetMaterialColour()); }
void TActor::ResetMaterialParamA() { ACTOR_BROADCAST(ResetMaterialParamA()); }
void TActor::ResetMaterialParamB() { ACTOR_BROADCAST(ResetMaterialParamB()); }
void TActor::RefreshModel() { ACTOR_BROADCAST(RefreshModel()); }

#undef ACTOR_BROADCAST

void TActor::ResetMaterialParamC() {
    ForEachConnected([](TActor* actor) {
        TAcrModel* model = actor->m_entity != nullptr ? actor->m_entity->GetModel() : nullptr;
        if (model != nullptr) model->RestoreBlood();
    });
}

void TActor::ResetMaterials() {
    ResetMaterialColour();
    ResetMaterialParamA();
    ResetMaterialParamB();
    ResetMaterialParamC();
}

void TActor::SetBloodRate(float rate) {
    ForEachConnected([rate](TActor* actor) {
        TAcrModel* model = actor->m_entity != nullptr ? actor->m_entity->GetModel() : nullptr;
        if (model != nullptr) model->SetBloodRate(rate);
    });
}

void TActor::SetBloodRateOverride(float rate) {
    ForEachConnected([rate](TActor* actor) {
        TAcrModel* model = actor->m_entity != nullptr ? actor->m_entity->GetModel() : nullptr;
        if (model != nullptr) model->SetScriptBloodRate(rate);
    });
}

void TActor::ResetPhysics() {
    // Only the top of a node tree starts the walk. A connected actor returns at once and is reset
    // when its holder is.
    if (HasParent()) return;
    ForEachConnected([](TActor* actor) {
        TAcrEntity* entity = actor->m_entity;
        TAcrPhysics* physics = entity != nullptr ? entity->GetPhysics() : nullptr;
        if (physics != nullptr) physics->Land();
        TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        if (model != nullptr && entity->IsShown()) model->ResetMotionState();
    });
}

void TActor::BindPlayerStatus(PlayerStatus* status) {
    TAcrState* state = m_entity != nullptr ? m_entity->GetState() : nullptr;
    if (state != nullptr) state->BindPlayerStatus(status);
}

void TActor::SetProxy(TActor* other) {
    if (m_entity == nullptr) return;
    // Runs even when other is the present proxy, which is then detached and attached anew.
    m_entity->DetachProxy();
    m_entity->AttachProxy(other);
}

TAcrCtrl* TActor::GetActiveCtrl() const {
    TAcrCtrl* ctrl = m_entity != nullptr ? m_entity->GetCtrl() : nullptr;
    if (ctrl == nullptr) return nullptr;
    TAcrCtrl* active = ctrl->GetActiveCtrl();
    // Falls back to the entity's own controller when that one names no active one, so null means
    // there is no controller at all.
    return active != nullptr ? active : ctrl;
}

bool TActor::IsModelFlagged(int32_t value) const {
    const TAcrModel* model = m_entity != nullptr ? m_entity->GetModel() : nullptr;
    return model != nullptr && model->IsFlagged(value);
}

void TActor::DumpTree(char* text, size_t size, int32_t depth) {
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "%s%s %08X\n", text, GetClassName(), static_cast<uint32_t>(GetNameHash()));
    GetNext()->DumpTree(text, size, depth);
    // Children go one separator deeper; the whole separator is taken back
    // afterwards, so the lines after them keep this depth's prefix.
    const size_t length = std::strlen(text);
    // A text that already fills the buffer (or more: the caller's size may be
    // short) takes no separator.
    if (length < size) std::snprintf(text + length, size - length, "   |");
    GetFirstChild()->DumpTree(text, size, depth + 1);
    // From an empty text the children print behind one separator and their children behind two.
    // Cutting at the old length also removes a separator that snprintf had to shorten.
    text[length] = '\0';
}

bool TActor::GetCharaEntity(TAcrCoreChara** out) const {
    *out = m_entity != nullptr && m_entity->IsChara() ? static_cast<TAcrCoreChara*>(m_entity) : nullptr;
    return *out != nullptr;
}

void TActor::SetMaxHp(float value) {
    TAcrCoreChara* chara = nullptr;
    // Actors that are not characters ignore the call without a sign to the caller; the two rate
    // setters below do the same.
    if (GetCharaEntity(&chara)) chara->SetMaxHpAndHp(value);
}

void TActor::SetDamageRate(int32_t i, float rate) {
    TAcrCoreChara* chara = nullptr;
    if (GetCharaEntity(&chara)) chara->SetDamageRate(i, rate);
}

void TActor::SetDifficultyRate(int32_t i, float rate) {
    TAcrCoreChara* chara = nullptr;
    if (GetCharaEntity(&chara)) chara->SetDifficultyRate(i, rate);
}

bool TActor::PlayLipSync(const uint8_t* data, uint32_t length) {
    return m_entity != nullptr && m_entity->PlayLipSync(data, length);
}

bool TActor::SetLipSyncPose(const char* eye, const char* mouth) {
    return m_entity != nullptr && m_entity->SetLipSyncPose(eye, mouth);
}

void TActor::UpdateTransform() {
    ForEachConnectedFromTop([](TActor* actor) {
        // Applies each entity whether dirty or not and leaves ACTOR_DIRTY as it is, so a dirty
        // actor is applied again at its next push.
        if (actor->m_entity != nullptr) actor->m_entity->ApplyTransform();
    });
}

bool TActor::IsChildActor() const {
    return HasParent();
}

void TActor::ApplyBloodRate() {
    ForEachConnected([](TActor* actor) {
        TAcrModel* model = actor->m_entity != nullptr ? actor->m_entity->GetModel() : nullptr;
        if (model != nullptr) model->ApplyBloodRate();
    });
}

Vectormath::Aos::Vector3 TActor::GetBonePosition(const char* bone) const {
    float at[3] = {};
    if (m_entity == nullptr || m_asset == nullptr || bone == nullptr || !m_entity->GetBonePosition(bone, at))
        return Vectormath::Aos::Vector3(0.0f);
    return Vectormath::Aos::Vector3(at[0], at[1], at[2]);
}

void TActor::WalkDown() {
    TAcrModel* model = m_entity != nullptr ? m_entity->GetModel() : nullptr;
    if (model != nullptr) model->Update();
    TAcrNode<TActor>::WalkDown();
}

bool TActor::SnapToGround(const float point[3]) {
    float probe = 0.0f;
    if (m_entity == nullptr || !m_entity->GetBodyHeight(&probe)) probe = 0.0f;
    // The ray runs from one body height above the point to one below: a point at y = 10 with
    // height 2 is tested from 12 down to 8. Without a height both ends coincide.
    Vectormath::Aos::Vector3 from(point[0], point[1] + probe, point[2]);
    const Vectormath::Aos::Vector3 to(point[0], point[1] - probe, point[2]);
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) {
        // With no physics world the point is taken as given, so the actor moves although the
        // answer is false.
        SetPosition(point[0], point[1], point[2]);
        return false;
    }
    // Starts at the lower end of the ray, and SetPosition below uses it on a hit and on a miss
    // alike, so a false answer does not mean the actor stayed where it was.
    Vectormath::Aos::Vector3 out = to;
    const bool hit = RayTestAttributes(out, from, to, world, COLL_ATTR_GROUND);
    SetPosition(out.getX(), out.getY(), out.getZ());
    return hit;
}

void TActor::DrawActionBars(CActionTimingBars* bars) const {
    TAcrAction* action = m_entity != nullptr ? m_entity->GetAction() : nullptr;
    if (action != nullptr) action->DrawDebugBars(bars);
}
