#pragma once
// The model component: the one interface through which the game touches an
// actor's model. It builds the actor-tree model of its kind (a child task
// that owns the meshes, the motion list and the offset animation) and
// forwards motions, part display, material colours, joints, hanging on bones
// of other models and entering or leaving the scene to it. The character
// kinds add the movement step; physics parts place a rigid body.
#include <cstdint>

#include "NameHash.h"
#include "TAcrCore.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMatrix.h"

class CAtMesh;
class CAtOfsAnim;
class CRigidStrategy;
class TAcrLipSync;
class TAtMdl;
struct CActorEntryParam;
struct CActionRequest;
struct CMotionRequest;

namespace Zodiv {
class PCluster;
class PWorldMatrix;
}  // namespace Zodiv
namespace Zodiv::PAnimation {
class PAnimationEvaluationQueue;
}
namespace Zodiv::PRendering {
class PMeshInstance;
}
namespace Zodiv::PPhysics {
class PPhysicsModel;
class PPhysicsRigidBody;
}  // namespace Zodiv::PPhysics
class CCatAssetManager;

class TAcrModel : public TAcrCore {
public:
    enum : uint8_t {
        FLAG_GAMEPLAY_BLOOD = 0x01,  // the gameplay blood rate is the effective one
        FLAG_DEMO_CONTROL = 0x02,
        FLAG_CONNECTED = 0x04,  // hangs on a bone of another model
        FLAG_MOTION_UPDATE = 0x08,
        FLAG_RELINK_SWING = 0x10,
        FLAG_DEMO_BERSERK = 0x20,
        FLAG_ROOT_MOTION = 0x40,
        FLAG_INITIAL = 0x7A,
    };

    explicit TAcrModel(TActor* actor);
    ~TAcrModel() override;

    int32_t Update() override;

    virtual void UpdateMotionAndBounds() {}
    virtual bool StartBrake() { return false; }
    virtual void StopBrake() {}
    virtual bool IsBraking() const { return false; }
    virtual float GetMoveBlend() const { return 0.0f; }
    virtual void EnableChainWind();
    virtual void DisableChainWind();
    virtual void SetPushImmune() {}
    virtual void ClearPushImmune() {}
    virtual void PushApart(TAcrEntity*, const float*, const float*) {}
    virtual void ApplyPush(TAcrModel*, const float*, const float*, float) {}
    virtual float GetBodyWeight() const { return 1.0f; }
    virtual float GetPushRadius() const { return 1.0f; }
    virtual float GetRadius() const { return 1.0f; }
    virtual void SetPushScale(float) {}
    virtual float GetPushScale() const { return 1.0f; }
    virtual void SetPushStrength(float) {}
    virtual float GetPushStrength(TAcrEntity*) const { return 1.0f; }
    virtual bool GetBodyCapsule(int32_t, float*) const { return false; }
    virtual void AccumulateWindTime() {}
    virtual void CheckWindTime() {}
    virtual void AddPush(const float*) {}
    virtual void ClearPush() {}
    virtual void GetPush(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    virtual void StartApproach() {}
    virtual void SetApproachVector(const float*) {}
    virtual void GetApproachVector(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    virtual void StartJumpGrace() {}
    virtual void StopJumpGrace() {}
    virtual bool IsJumpGraceActive() const { return false; }
    virtual void GetLastMove(float out[3]) const { out[0] = out[1] = out[2] = 0.0f; }
    virtual float GetMotionRate() const;
    virtual bool GetRigidBody(Zodiv::PPhysics::PPhysicsRigidBody**) const { return false; }
    virtual void RemoveBody() {}
    virtual bool IsPlaced() const { return false; }
    virtual void SetBodyActive(bool) {}
    // Allocates the actor-tree model of the kind and hands it the physics
    // component; false (no model) when it cannot be made.
    virtual bool Build(const CActorEntryParam& param);
    virtual void Jump(float) {}
    virtual void ResetJumpDecay() {}
    virtual void SetFreeControl();
    virtual void SetFreeControlAlt();
    virtual void SetStandbyControl();
    virtual void SetQuickTimeControl();
    virtual void SetScriptedControl();
    virtual void SetFrozenControl() {}
    virtual void SetAiFreeControl() {}
    virtual void SetCluster(Zodiv::PCluster* cluster) { m_cluster = cluster; }
    virtual Zodiv::PCluster* GetCluster() const { return m_cluster; }
    virtual Zodiv::PWorldMatrix* GetWorldTransform() const;
    virtual void UpdateAnimList();
    virtual void UpdateMotion(float dt);
    virtual void QueueMainPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    virtual void QueueSubPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    virtual void ResetMotionState() {}
    virtual void SetBoneOverrides(int32_t, const char* const*, const Vectormath::Aos::Matrix4*) {}
    virtual bool SetLookAt(const void*) { return false; }
    virtual void ClearLookAt() {}
    virtual void UpdateLookAt() {}
    virtual void SetMoveSpeedScale(float) {}
    virtual void ResetMoveSpeedScale() {}

    // Build, then the body starts inactive.
    void BuildModel(const CActorEntryParam& param);
    void TryUpdateAnimList();
    void TryQueueMainPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    void TryQueueSubPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    // UpdateAnimList, both pose passes drained at once, UpdateMotion.
    void EvaluatePose();

    // The entity stops the model task (and its model) while hidden.
    void Suspend() { SetState(vor::Task::GetState() | vor::TASK_SUSPENDED); }
    void Resume() { SetState(vor::Task::GetState() & ~vor::TASK_SUSPENDED); }
    TAtMdl* GetAtModel() const { return m_model; }
    CAtMesh* GetMesh() const;
    uint8_t GetFlags() const { return m_flags; }

    // Motions.
    bool PlayMotion(CMotionRequest& request);
    // An entity request names a motion: looped with option 1, restarted always.
    bool PlayMotion(const CActionRequest& request);
    bool IsMotionEnd() const;
    bool IsDisplayed() const { return (m_flags & FLAG_DEMO_CONTROL) != 0; }
    void AddForwardMove(float v) { m_forward += v; }
    void AddSideMove(float v) { m_side += v; }
    float GetForwardMove() const { return m_forward; }
    float GetSideMove() const { return m_side; }
    void ClearMoveRequests() { m_forward = m_side = 0.0f; }
    // A displacement for the movement step to carry out.
    void AddPendingMove(const float move[3]) {
        for (int i = 0; i < 3; ++i) m_pendingMove[i] += move[i];
    }
    const float* GetPendingMove() const { return m_pendingMove; }
    void ClearPendingMove() { m_pendingMove[0] = m_pendingMove[1] = m_pendingMove[2] = 0.0f; }
    // Take-off: the physics component gets the vertical speed.
    void StartJump(float speed);
    bool IsPlayingMotion(NameHash name) const;
    // Seconds x 60 of track 0 of the current clip; -60 when nothing plays.
    float GetMotionFrame() const;
    float GetMotionLength() const;
    void SetMotionSpeed(float speed, int32_t track);
    // This model's first track to the other's current motion time, so that
    // two paired motions (a throw and its victim) play in step.
    void SyncMotionTime(const TAcrModel* other);
    // Frames the next action starts into (a request's value); taken once.
    void SetMotionOffset(float frames) { m_motionOffset = frames; }
    float TakeMotionOffset() {
        const float frames = m_motionOffset;
        m_motionOffset = 0.0f;
        return frames;
    }
    bool StopTrack0();
    bool StopTrack1();
    void SetMotionUpdate(bool on);
    CAtOfsAnim* SetOffsetMoveScale(float scale);
    void SetOffsetTurnScale(float scale);
    float GetOffsetMoveScale() const;
    void ResetOffsetAnim();

    // Meshes, parts and joints.
    Zodiv::PRendering::PMeshInstance* GetMeshInstance(int32_t index) const;
    int32_t GetMeshInstanceCount() const;
    bool GetBoneMatrix(Vectormath::Aos::Matrix4* out, const char* joint) const;
    bool FindNearestJoint(float out[3], const float point[3]) const;
    void SetJointScale(const float scale[3], const char* joint);
    bool SetPartDisplay(const char* part, bool show, int32_t index);
    bool HasPartGroup(const char* group, int32_t index) const;
    bool CopyPartDisplay(const TAcrModel* other);

    // Material parameters of every mesh instance.
    bool SetMaterialColour(const float colour[4]);
    bool SetAlpha(float alpha);
    bool ResetMaterialColour();
    bool BlendMaterialColour(const float colour[4]);
    bool SetFresnelColour(const float colour[4]);
    bool SetRimPower(float factor);
    bool RestoreFresnel();
    bool RestoreRim();
    bool RestoreBlood();
    void SetBloodRate(float rate);
    void SetScriptBloodRate(float rate);
    void ApplyBloodRate();
    // (1, 1, 1, 1) until a colour is set; what the mesh holds once built.
    const float* GetMaterialColour() const;

    // Hanging on bones of other models.
    bool ConnectModel(TAcrModel* child, const CHash* bone, int32_t flag);
    bool DisconnectModel();
    TAcrModel* GetParentModel() const;

    // The scene.
    void DetachFromScene();
    void AttachToScene();
    bool IsInScene() const;
    void ShowModel();
    void HideModel();
    void EnableTouch();
    void DisableTouch();
    void ShowTouch();
    void HideTouch();
    void DisableChainStretch();
    void EnableChainStretch();

    void StartCameraFade();
    float GetCameraFadePeriod() const { return m_fadePeriod; }
    void EnableDemoBerserk();
    void DisableDemoBerserk();
    void ResetSwing();
    void RefreshSceneParams();
    void EnableVibration();
    void DisableVibration();
    void RelinkSwing();
    void RefreshMeshNow();
    void SuspendChainReset();
    void AllowChainReset();
    bool SetFacial(const char* eye, const char* mouth);
    // The data's byte length bounds what is read of it.
    bool StartLipSync(const uint8_t* data, uint32_t length);
    TAcrLipSync* GetLipSync() const { return m_lipSync; }
    void LinkToActor(TActor* other);
    void SetVibration(const float vibration[3]);
    bool SetOffsetJoint(const char* joint);
    void SetMaterialTexture(CCatAssetManager* destination, int32_t destinationSlot, const char* destinationName,
                            CCatAssetManager* source, int32_t sourceSlot, const char* sourceName);
    void UpdateTransformHierarchy();
    // The parent's bones onto this model's same-named ones (bit 2).
    void SyncParentBones();
    float GetBoundsRadius() const { return m_boundsRadius; }

    // The character-pair collision pass of the actor tree; other kinds do
    // nothing. Its push is applied to the physics position in the last pass.
    virtual void CollideChara(TAcrEntity*) {}
    void FinalStep();
    void AddCollisionPush(float x, float z) {
        m_collisionPush[0] += x;
        m_collisionPush[2] += z;
    }
    const float* GetCollisionPush() const { return m_collisionPush; }
    virtual float GetCollisionRadius() const { return m_collisionRadius; }

protected:
    virtual TAtMdl* CreateAtModel(const CActorEntryParam& param);
    // Stores the model, appends it as a child task and gives it the physics
    // component.
    void AdoptModel(TAtMdl* model);
    void EnterFreeControl();
    void EnterDemoControl();
    void RefreshBoundsRadius();
    void RunCameraFade();

    float m_collisionRadius = 0.0f;

private:
    TAcrLipSync* EnsureLipSync();

    TAcrLipSync* m_lipSync = nullptr;
    TAtMdl* m_model = nullptr;
    Zodiv::PCluster* m_cluster = nullptr;
    float m_forward = 0.0f;
    float m_side = 0.0f;
    float m_bloodRate = 0.0f;
    float m_scriptBloodRate = 0.0f;
    float m_fadeCountdown = 0.0f;
    float m_fadePeriod = -1.0f;
    float m_boundsRadius = 0.0f;
    uint8_t m_flags = FLAG_INITIAL;
    float m_collisionPush[4] = {};
    float m_pendingMove[4] = {};
    float m_motionOffset = 0.0f;
};

class TActorAnim : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
    void ResetMotionState() override;
};

// A walking character with a body; its movement step comes with the
// character model.
class TActorCast : public TActorAnim {
public:
    explicit TActorCast(TActor* actor);
    ~TActorCast() override;

    int32_t Update() override;
    void UpdateMotionAndBounds() override;
    // In demo control the full update (root motion moves the actor); in free
    // control the clips alone, the movement step applying root motion.
    void UpdateMotion(float dt) override;
    bool Build(const CActorEntryParam& param) override;
    void SetBodyActive(bool on) override;
    float GetRadius() const override { return m_radius; }
    void SetFreeControl() override;
    void SetFreeControlAlt() override;
    void SetStandbyControl() override;
    void SetQuickTimeControl() override;
    void SetScriptedControl() override;
    void SetFrozenControl() override;
    void SetAiFreeControl() override { EnterFreeControl(); }
    CRigidStrategy* GetRigidStrategy() const { return m_rigid; }
    float GetCentreHeight() const { return m_centreHeight; }

protected:
    TAtMdl* CreateAtModel(const CActorEntryParam& param) override;

private:
    CRigidStrategy* m_rigid = nullptr;
    float m_centreHeight = 0.0f;
    float m_radius = 0.0f;
};

// The character model of players and enemies. The collision pass pushes two
// overlapping body circles apart by halves of the overlap.
class TAcrModelInter : public TActorCast {
public:
    using TActorCast::TActorCast;
    bool Build(const CActorEntryParam& param) override;
    void CollideChara(TAcrEntity* other) override;
    virtual const char* GetClassName() const { return "TAcrModelInter"; }
    virtual int32_t GetSize() const { return static_cast<int32_t>(sizeof(TAcrModelInter)); }
};

// A loose object driven by a rigid body of the physics world.
class TPartsModel : public TAcrModel {
public:
    enum : uint8_t { PART_PLACEMENT_PENDING = 0x1 };

    using TAcrModel::TAcrModel;
    ~TPartsModel() override;

    int32_t Update() override;
    bool GetRigidBody(Zodiv::PPhysics::PPhysicsRigidBody** out) const override;
    void RemoveBody() override;
    bool IsPlaced() const override { return (m_partFlags & PART_PLACEMENT_PENDING) == 0; }
    void SetBodyActive(bool on) override;
    bool Build(const CActorEntryParam& param) override;
    void ResetMotionState() override { m_partFlags |= PART_PLACEMENT_PENDING; }
    const Zodiv::PWorldMatrix& GetBodyTransform() const { return m_bodyMatrix; }

protected:
    TAtMdl* CreateAtModel(const CActorEntryParam& param) override;

private:
    Zodiv::PPhysics::PPhysicsModel* m_physicsModel = nullptr;
    Zodiv::PPhysics::PPhysicsRigidBody* m_rigidBody = nullptr;
    float m_partScale[3] = {1.0f, 1.0f, 1.0f};
    Zodiv::PWorldMatrix m_bodyMatrix;
    uint8_t m_partFlags = 0;
};

// Field and gimmick geometry.
class TStaticModel : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
    bool Build(const CActorEntryParam& param) override;

protected:
    TAtMdl* CreateAtModel(const CActorEntryParam& param) override;
};
