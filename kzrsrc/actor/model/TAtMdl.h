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
namespace Zodiv::PAnimation {
class PAnimationEvaluationQueue;
}

class TAtMdl : public TZodivMemory {
public:
    ~TAtMdl() override;

    // Level of detail, part display and the throttle of the mesh.
    int32_t Update() override;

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
    // The physics component's link mesh releases its joint.
    void Disconnect();
    void SetLinkActor(TActor* actor) { m_linkActor = actor; }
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

    CAtMesh* m_mesh = nullptr;
    CAtAnimList* m_list = nullptr;
    CAtOfsAnim* m_offset = nullptr;
    TAcrPhysics* m_physics = nullptr;
    void* m_user = nullptr;
    TActor* m_owner = nullptr;
    TActor* m_linkActor = nullptr;
    TAtMdl* m_parent = nullptr;
    int32_t m_parentJoint = -1;
    float m_vibration[3] = {};
    uint8_t m_vibrationOn = 1;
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
// private copy of the asset's collision comes with the field model's own
// work, so the touch switches keep their state without bodies yet.
class TAtFieldMdl : public TAtMdl {
public:
    explicit TAtFieldMdl(const CActorEntryParam& param);
    void SetInScene(bool on) override;
    // The base scene switch: the meshes alone.
    void SetMeshInScene(bool on) override { TAtMdl::SetInScene(on); }
    void SetTouch(bool on) override;
    void ShowTouch(bool on) override;
    bool IsTouchEnabled() const { return m_touch != 0; }
    virtual const char* GetClassName() const { return "TAtFieldMdl"; }
    virtual int32_t GetSize() const { return static_cast<int32_t>(sizeof(TAtFieldMdl)); }

private:
    uint8_t m_touch = 0;
    uint8_t m_sharedCollision = 0;
    uint8_t m_fixedCollision = 0;
    uint8_t m_firstEnablePending = 1;
    Zodiv::PCluster* m_collision = nullptr;
};

// The quaternion (x, y, z, w) of a 4x4 matrix's rotation part (Shepperd).
void MatrixToQuaternion(float out[4], const Vectormath::Aos::Matrix4& matrix);
// The yaw of a rotation: its angle about the axis, negated when the axis
// points down, wrapped.
float YawOfMatrix(const Vectormath::Aos::Matrix4& matrix);
