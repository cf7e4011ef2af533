#pragma once
// The actor-tree model: the task a model component appends as its child. It
// owns the mesh, the motion list and the offset animation, knows the actor's
// physics component from which every mesh instance takes its world matrix,
// advances the motions each frame, hangs on a joint of another model when
// connected, drives the swing set and shakes the drawn model by a decaying
// vibration. The kinds differ in what they advance per frame.
#include <cstdint>

#include "TAcrCore.h"
#include "ZodivMatrix.h"

class CAtAnimList;
class CAtMesh;
class CAtOfsAnim;
class CCreateAssetAnim;
class TAcrPhysics;
class TActor;
struct CActorEntryParam;
struct CMotionRequest;
class CCatAssetManager;

namespace Zodiv {
class PCluster;
}
namespace Zodiv::PPhysics {
class PPhysicsModel;
class PPhysicsRigidBody;
}  // namespace Zodiv::PPhysics
namespace Zodiv::PAnimation {
class PAnimationEvaluationQueue;
}

// On its own cache lines, what the motion update reads every frame first:
// the list and the offset animation share the line of the vtable pointer,
// the physics and the shake the next one.
class alignas(64) TAtMdl : public TZodivMemory {
public:
    ~TAtMdl() override;

    // Level of detail, part display and the throttle of the mesh.
    int32_t Update() override;

    // The list's PreUpdate and the queueing of its tracks. A kind with a
    // motion list keeps these as they are: the model component calls its
    // list for them directly.
    virtual void PreUpdateMotion(float dt);
    virtual void UpdateMotion(float dt);
    virtual void UpdateMotionFull(float) {}
    virtual void QueueTrack0(Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    virtual void QueueTrack1(Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    virtual void SetPhysics(TAcrPhysics* physics);
    // On: into the render world, and the task update runs once at once.
    virtual void SetInScene(bool on);
    virtual bool IsAnyInstanceShown() const;
    virtual void SetMeshInScene(bool) {}
    virtual void SetTouch(bool) {}
    virtual void ShowTouch(bool) {}
    virtual void ShowInstance(int32_t index);
    virtual void HideInstance(int32_t index);
    virtual bool IsInstanceShown(int32_t index) const;
    CAtMesh* GetMesh() const { return m_mesh; }
    // In the model's own instances: the target package entry's textures of
    // the target name give way to the source entry's of the source name.
    bool ReplaceTextures(CCatAssetManager* target, int32_t targetIndex, const char* targetName,
                         CCatAssetManager* source, int32_t sourceIndex, const char* sourceName);
    CAtAnimList* GetAnimList() const { return m_list; }
    CAtOfsAnim* GetOffsetAnim() const { return m_offset; }
    TAcrPhysics* GetPhysics() const { return m_physics; }
    // Store only: the model deletes what it holds at its end, and whoever
    // replaces one of them takes charge of the one it replaced.
    void SetMesh(CAtMesh* mesh) { m_mesh = mesh; }
    void SetAnimList(CAtAnimList* list) { m_list = list; }
    void SetOffsetAnim(CAtOfsAnim* offset) { m_offset = offset; }
    void SetPhysicsRef(TAcrPhysics* physics) { m_physics = physics; }
    void SetUserData(void* data) { m_user = data; }
    void* GetUserData() const { return m_user; }
    void SetVibration(const float vibration[3]);
    const float* GetVibration() const { return m_vibration; }
    void SetVibrationOn(bool on) { m_vibrationOn = on ? 1 : 0; }

    // False without a motion list or when the list refuses the request; the
    // offset animation takes the new motion over at once.
    bool PlayMotion(CMotionRequest& request);
    bool IsMotionEnd() const;
    void AddMotionRequest(const CMotionRequest& request);
    bool AddMotionPackage(CCreateAssetAnim* package);
    void RemoveMotionPackage(CCreateAssetAnim* package);
    void SetParent(TAtMdl* parent, int32_t joint) {
        m_parent = parent;
        m_parentJoint = joint;
    }
    TAtMdl* GetParent() const { return m_parent; }
    int32_t GetParentJoint() const { return m_parentJoint; }
    // Hangs this model on the named joint of the parent's mesh: parent and
    // joint index are stored, the swing set takes this model's skinned
    // instance as its collider skeleton and the physics component's link
    // mesh binds the joint. False without a link mesh (nothing changes) or
    // without the joint (no parent, joint -1).
    bool ConnectTo(TAtMdl* parent, const char* jointName);
    // The physics component's link mesh releases its joint, and the parent
    // and joint are forgotten.
    void Disconnect();
    // The actor whose place the next UpdateSwing takes; that update clears
    // it, whether or not the swing set runs.
    void SetLinkActor(TActor* actor) { m_linkActor = actor; }
    TActor* GetLinkActor() const { return m_linkActor; }
    TActor* GetOwner() const { return m_owner; }

    void UpdateSwing();
    void ApplyVibration();
    void UpdateOffsetAnim();

protected:
    // The base keeps the owner; the animated kinds make their mesh, list and
    // offset animation.
    explicit TAtMdl(const CActorEntryParam& param);
    void BuildAnimated(const CActorEntryParam& param);
    void BuildMeshOnly(const CActorEntryParam& param);
    // Clips, offset animation (and, full, the root motion onto the physics
    // component and the vibration).
    void AdvanceClips(float dt);
    void AdvanceFull(float dt);

    CAtAnimList* m_list = nullptr;
    CAtOfsAnim* m_offset = nullptr;
    TAcrPhysics* m_physics = nullptr;
    float m_vibration[3] = {};
    uint8_t m_vibrationOn = 1;
    int32_t m_parentJoint = -1;
    CAtMesh* m_mesh = nullptr;
    void* m_user = nullptr;
    TActor* m_owner = nullptr;
    TActor* m_linkActor = nullptr;
    TAtMdl* m_parent = nullptr;
};

class TAtAnimMdl : public TAtMdl {
public:
    explicit TAtAnimMdl(const CActorEntryParam& param);
};

// Characters: the clip update alone leaves root motion to the movement step.
class TAtCastMdl : public TAtMdl {
public:
    explicit TAtCastMdl(const CActorEntryParam& param);
    void UpdateMotion(float dt) override;
    void UpdateMotionFull(float dt) override;
};

// Physics parts: no motions at all.
class TAtObjMdl : public TAtMdl {
public:
    explicit TAtObjMdl(const CActorEntryParam& param);
    void PreUpdateMotion(float) override {}
    void UpdateMotion(float) override;
    void QueueTrack0(Zodiv::PAnimation::PAnimationEvaluationQueue&) override {}
    void QueueTrack1(Zodiv::PAnimation::PAnimationEvaluationQueue&) override {}
};

// Fields and gimmicks: the scene switch moves the meshes and the touch
// (collision) switch together; each can also be switched on its own. The
// model keeps a private copy of the asset's collision in a cluster of its
// own: the collision meshes and the physics models, each body with its
// game attribute word (the material's collision attributes over the touch
// material of its texture). The first touch puts the models into the
// game's physics world; later switches enable and disable the bodies, which
// follow the actor unless the asset's collision is fixed. Defined in
// FieldModel.cpp.
class TAtFieldMdl : public TAtMdl {
public:
    explicit TAtFieldMdl(const CActorEntryParam& param);
    // Takes the models out of the physics world before the copy goes.
    ~TAtFieldMdl() override;
    // Meshes and touch, then the mesh's cluster into (out of) the actor
    // manager's field data.
    void SetInScene(bool on) override;
    // The base scene switch: the meshes alone.
    void SetMeshInScene(bool on) override { TAtMdl::SetInScene(on); }
    void SetTouch(bool on) override;
    // The copied collision meshes into (out of) the render world.
    void ShowTouch(bool on) override;
    virtual const char* GetClassName() const { return "TAtFieldMdl"; }
    virtual int32_t GetSize() const { return static_cast<int32_t>(sizeof(TAtFieldMdl)); }
    // Every body takes the actor's world matrix and goes back to its initial state.
    virtual void ResetBodies();
    // Every body takes the actor's place as its initial transform.
    virtual void RefreshBodyTransforms();
    // A new copy of the source's collision in place of the current one,
    // touched and shown as before. The previous copy goes as at destruction.
    void ReplaceCollision(Zodiv::PCluster* source);

    bool IsTouchEnabled() const { return m_touch != 0; }
    bool IsFixedCollision() const { return m_fixedCollision != 0; }
    bool IsFirstEnablePending() const { return m_firstEnablePending != 0; }
    Zodiv::PCluster* GetCollisionCluster() const { return m_collision; }

private:
    void CopyCollision(Zodiv::PCluster* source);
    void ReleaseCollision();
    void FollowActor(Zodiv::PPhysics::PPhysicsModel* model);
    Zodiv::PCluster* GetMeshCluster() const;

    uint8_t m_touch = 0;
    uint8_t m_sharedCollision = 0;
    uint8_t m_fixedCollision = 0;
    uint8_t m_firstEnablePending = 1;
    uint8_t m_touchShown = 0;  // the collision meshes are in the render world
    Zodiv::PCluster* m_collision = nullptr;
};

// Touch materials: a texture file name holding "touch_carpet00" is 0 ...
// "touch_water00" 7 (the highest index whose name part occurs); 8 none.
enum : int32_t {
    TOUCH_MATERIAL_COUNT = 8,
    TOUCH_MATERIAL_NONE = 8,
};
extern const char* const g_touchMaterialNames[TOUCH_MATERIAL_COUNT];
int32_t GetTouchMaterialIndex(const char* textureFileName);
// A field body's game attribute word: the collision attributes of the
// material of the cluster's mesh instance published under an id holding the
// body's target-node name, times 65536, plus the touch material of its
// texture's imported file name; 8 when no mesh instance qualifies.
uint32_t GetFieldTouchWord(const Zodiv::PCluster* cluster, const Zodiv::PPhysics::PPhysicsRigidBody* body);

// The quaternion (x, y, z, w) of a 4x4 matrix's rotation part (Shepperd).
void MatrixToQuaternion(float out[4], const Vectormath::Aos::Matrix4& matrix);
// The yaw of a rotation: its angle about the axis, negated when the axis
// points down, wrapped.
float YawOfMatrix(const Vectormath::Aos::Matrix4& matrix);
