#pragma once
// The model component: the one interface through which the game touches an
// actor's model. It builds the actor-tree model of its kind (a child task
// that owns the meshes, the motion list and the offset animation) and
// forwards motions, part display, material colours, joints, hanging on bones
// of other models and entering or leaving the scene to it. The character
// kinds add the movement step; physics parts place a rigid body.
#include <cstdint>

#include "GroundProbe.h"
#include "NameHash.h"
#include "TAcrCore.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivMatrix.h"

class CAcnProc;
class CAtAnimList;
class CAtMesh;
class CAtOfsAnim;
class CRigidStrategy;
class TAcrLipSync;
class TAtMdl;
struct CActorEntryParam;
struct CCapsule;
struct CLookAtRecord;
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

// On its own cache lines: each pass of the actor tree reads the flags, the
// model kind and its motion list, all on the line after the vtable pointer's.
class alignas(64) TAcrModel : public TAcrCore {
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
    // Marks of a model that stands in for another character's own.
    enum : uint8_t {
        PROXY_SET_UP = 0x01,  // made ready as a proxy
        PROXY_MARK = 0x02,    // cleared while it is some character's proxy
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
    // Offsets (x, y, z) move the own and the other's capsules before the test.
    virtual void PushApart(TAcrEntity*, const float*, const float*) {}
    // Pushes the other component away from this model's segment.
    virtual void ApplyPush(TAcrModel*, const float*, const CCapsule*, float) {}
    virtual float GetBodyWeight() const { return 1.0f; }
    virtual float GetPushRadius() const { return 1.0f; }
    virtual float GetRadius() const { return 1.0f; }
    virtual void SetPushScale(float) {}
    virtual float GetPushScale() const { return 1.0f; }
    virtual void SetPushStrength(float) {}
    virtual float GetPushStrength(TAcrEntity*) const { return 1.0f; }
    virtual bool GetBodyCapsule(int32_t, CCapsule*) const { return false; }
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
    // A model moved by its own rigid body puts the body's place back into the
    // world matrix after the matrix was rebuilt from the position.
    virtual void FollowBody() {}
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
    // Every kind queues its poses alike: final, so the pose passes call them
    // without a look at the virtual table (a line the pass reads nothing else from).
    virtual void QueueMainPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) final;
    virtual void QueueSubPose(Zodiv::PAnimation::PAnimationEvaluationQueue& queue) final;
    virtual void ResetMotionState() {}
    virtual void SetBoneOverrides(int32_t, const char* const*, const Vectormath::Aos::Matrix4*) {}
    virtual bool SetLookAt(const CLookAtRecord*) { return false; }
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
    // Bit 0 of the flag word, switched by the action lines for an action's length.
    void SetModelFlag0() { m_flags |= FLAG_GAMEPLAY_BLOOD; }
    void ClearModelFlag0() { m_flags &= static_cast<uint8_t>(~FLAG_GAMEPLAY_BLOOD); }
    // A query no model kind answers with true.
    bool IsFlagged(int32_t /*value*/) const { return false; }
    // A character taking this model's actor as its proxy sets it up and
    // clears the mark; dropping it sets the mark again.
    void SetUpAsProxy() { m_proxyMarks |= PROXY_SET_UP; }
    void SetProxyMark(bool on) {
        m_proxyMarks = static_cast<uint8_t>(on ? (m_proxyMarks | PROXY_MARK) : (m_proxyMarks & ~PROXY_MARK));
    }
    uint8_t GetProxyMarks() const { return m_proxyMarks; }
    // The step after an automatic move line added this frame's movement; the
    // pending movement itself is taken by the movement step as any other.
    virtual void StepAutoMove() {}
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

    // What the states ask of the movement, in their own words: a stop ends
    // the smoothed velocities, the brake, the approach and the jump grace; a
    // landing is the brake (half on the ground, with the effect's notice); a
    // launch is the jump grace (its phase) and the approach towards the
    // focus mark's latched character (kept at full strength one frame per
    // LaunchStep, along the launch vector until it sees the target). The
    // move rate is the body's push scale: at 0 it neither pushes nor is
    // pushed, so it can close in on another body.
    void StopMovement() { StopBrake(); }
    bool LandingStep() { return StartBrake(); }
    void BeginLaunchPhase() { StartJumpGrace(); }
    void EndLaunchPhase() { StopJumpGrace(); }
    void LaunchStep() { StartApproach(); }
    void SetLaunchVector(const float direction[3]) { SetApproachVector(direction); }
    void SetMoveRate(float rate) { SetPushScale(rate); }
    // The point a camera that follows this model looks at: the body's centre
    // above the actor's position; false for models without a body.
    bool GetCameraPoint(float out[3]) const;
    // Held over the ground by a launch.
    bool IsInAirHold() const { return IsJumpGraceActive(); }
    // The control parameter record a heroine in game control hands her
    // model each frame; null once cleared.
    void SetControlParams(const float params[4]) {
        for (int i = 0; i < 4; ++i) m_controlParams[i] = params[i];
        m_hasControlParams = true;
    }
    void ClearControlParams() { m_hasControlParams = false; }
    const float* GetControlParams() const { return m_hasControlParams ? m_controlParams : nullptr; }
    // Two values an AI's running action hands the model frame by frame.
    void SetAccumulators(float first, float second) {
        m_accumulators[0] = first;
        m_accumulators[1] = second;
    }
    float GetAccumulator(int32_t i) const { return i == 0 || i == 1 ? m_accumulators[i] : 0.0f; }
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
    // The motion frame kept in an action process and handed back once, so
    // that the action can take its motion up where it was left.
    void StoreMotionFrame(CAcnProc* proc) const;
    float TakeResumeFrame(CAcnProc* proc) const;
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
    // The joint's world matrix in the pose the motion list kept at its last
    // update (the frame before); false without a motion list or the joint.
    bool GetPreviousBoneMatrix(Vectormath::Aos::Matrix4* out, const char* joint) const;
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
    // mine and theirs: the two horizontal places (x, z) as the pass gathered
    // them before its worker started, since the logic may move the
    // characters meanwhile.
    virtual void CollideChara(TAcrEntity*, const float mine[2], const float theirs[2]) {
        (void)mine, (void)theirs;
    }
    // The body circle that CollideChara compares (horizontal centre, radius),
    // so that the pass can leave out pairs far apart without asking; false
    // when the model's pair operation is not that circle test.
    virtual bool GetPairCircle(float* x, float* z, float* radius) const {
        (void)x, (void)z, (void)radius;
        return false;
    }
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
    // The model's motion list (fixed once the model is made): the list
    // passes of every frame go to it without a stop at the model.
    CAtAnimList* m_list = nullptr;
    Zodiv::PCluster* m_cluster = nullptr;
    float m_forward = 0.0f;
    float m_side = 0.0f;
    float m_bloodRate = 0.0f;
    float m_scriptBloodRate = 0.0f;
    float m_fadeCountdown = 0.0f;
    float m_fadePeriod = -1.0f;
    float m_boundsRadius = 0.0f;
    uint8_t m_flags = FLAG_INITIAL;
    // The object's kind runs TAcrModel's own UpdateAnimList (set when the
    // model is adopted): TryUpdateAnimList calls it without the virtual table.
    uint8_t m_ownListUpdate = 0;
    // The motion list keeps it 1 while its track 1 has something to evaluate
    // (CAtAnimList::WatchTrack1: written when a track starts or stops, which
    // nothing does to the list of a model being deleted); 1 without a list.
    uint8_t m_track1Busy = 1;
    uint8_t m_proxyMarks = PROXY_MARK;
    // A line of its own: the collision worker adds to it while the main
    // thread's logic writes the move requests that would sit beside it.
    alignas(64) float m_collisionPush[4] = {};
    alignas(64) float m_pendingMove[4] = {};
    float m_motionOffset = 0.0f;
    float m_controlParams[4] = {};
    bool m_hasControlParams = false;
    float m_accumulators[2] = {};
};

class TActorAnim : public TAcrModel {
public:
    using TAcrModel::TAcrModel;
    void ResetMotionState() override;
};

// What a caller hands SetLookAt and keeps alive while it is set: the limits
// and rates of the look yaw and pitch and the joint that turns.
struct CLookAtRecord {
    float m_pitchLower;
    float m_yawLower;
    float m_unused0[2];
    float m_pitchUpper;
    float m_yawUpper;
    float m_unused1[2];
    float m_pitchRate;
    float m_yawRate;
    float m_unused2[2];
    const char* m_joint;
};

// A walking character with a body. Each frame in free control it combines
// the controller's move requests, the root motion of the playing motion, the
// pushes of other characters, the stage wind and an approach toward a target
// with its jump or fall arc, resolves the result against walls, ceilings and
// the ground with its probe set, lands or takes off, and writes the new
// position. It also answers the body's capsules, pushes overlapping
// characters apart, turns a joint toward a look target and applies fixed
// bone overrides.
class TActorCast : public TActorAnim {
public:
    enum : uint8_t { CAST_PUSH_IMMUNE = 0x1 };
    // The ground ray reaches this far below the fall's target.
    static constexpr float GROUND_RAY_REACH = 300.0f;
    // Below this height the character returns to its actor's return position.
    static constexpr float FLOOR_LIMIT = -50000.0f;

    explicit TActorCast(TActor* actor);
    ~TActorCast() override;

    int32_t Update() override;
    void UpdateMotionAndBounds() override;
    bool StartBrake() override;
    void StopBrake() override;
    bool IsBraking() const override { return m_brakeTimer >= 0.0f; }
    float GetMoveBlend() const override;
    void SetPushImmune() override { m_castFlags |= CAST_PUSH_IMMUNE; }
    void ClearPushImmune() override { m_castFlags &= static_cast<uint8_t>(~CAST_PUSH_IMMUNE); }
    void PushApart(TAcrEntity* other, const float* ownOffset, const float* otherOffset) override;
    void ApplyPush(TAcrModel* other, const float* contact, const CCapsule* segment, float reach) override;
    float GetBodyWeight() const override;
    float GetPushRadius() const override { return m_radius * 1.2f; }
    float GetRadius() const override { return m_radius; }
    void SetPushScale(float scale) override { m_pushScale = scale; }
    float GetPushScale() const override { return m_pushScale; }
    void SetPushStrength(float strength) override { m_pushStrength = strength; }
    float GetPushStrength(TAcrEntity* other) const override;
    bool GetBodyCapsule(int32_t index, CCapsule* out) const override;
    void AccumulateWindTime() override;
    void CheckWindTime() override;
    void AddPush(const float* push) override;
    void ClearPush() override;
    void GetPush(float out[3]) const override;
    void StartApproach() override { m_approachTimer = 1.0f; }
    void SetApproachVector(const float* v) override;
    void GetApproachVector(float out[3]) const override;
    void StartJumpGrace() override { m_jumpGraceTimer = 2.0f / 3.0f; }
    void StopJumpGrace() override { m_jumpGraceTimer = -1.0f; }
    bool IsJumpGraceActive() const override { return m_jumpGraceTimer > 0.0f; }
    void GetLastMove(float out[3]) const override;
    void SetBodyActive(bool on) override;
    bool Build(const CActorEntryParam& param) override;
    // The speed loses height after 21 jumps without landing (JumpDecay).
    void Jump(float speed) override;
    void ResetJumpDecay() override;
    void SetFreeControl() override;
    void SetFreeControlAlt() override;
    void SetStandbyControl() override;
    void SetQuickTimeControl() override;
    void SetScriptedControl() override;
    void SetFrozenControl() override;
    void SetAiFreeControl() override { SetFreeControl(); }
    // The pending push, the brake timer and the approach, then the list.
    void UpdateAnimList() override;
    // In demo control the full update (root motion moves the actor); in free
    // control the clips alone and the movement step.
    void UpdateMotion(float dt) override;
    void ResetMotionState() override;
    void SetBoneOverrides(int32_t count, const char* const* names, const Vectormath::Aos::Matrix4* matrices) override;
    bool SetLookAt(const CLookAtRecord* record) override;
    void ClearLookAt() override { m_lookAt = nullptr; }
    void UpdateLookAt() override;
    void SetMoveSpeedScale(float scale) override { m_moveSpeedScale = scale; }
    void ResetMoveSpeedScale() override { SetMoveSpeedScale(1.0f); }
    float GetMoveSpeedScale() const { return m_moveSpeedScale; }

    // The displacement of this frame before the physics velocity: walk
    // requests, root motion, the player push, the pushes and the wind.
    void RootMotionDisplacement(float out[3], float dt);
    // The share of a push between two models by their body weights.
    static float PushShare(const TAcrModel* m, const TAcrModel* x);
    // The jump speed after the decay of repeated jumps without landing.
    float JumpDecay(float speed);
    // The jumps the current player made since she last landed.
    static int32_t GetGlobalJumpCount() { return s_globalJumpCount; }
    static void SetGlobalJumpCount(int32_t count) { s_globalJumpCount = count; }

    CRigidStrategy* GetRigidStrategy() const { return m_rigid; }
    float GetCentreHeight() const { return m_centreHeight; }
    CGroundProbe& GetGroundProbe() { return m_probe; }
    const float* GetWalkVelocity() const { return m_walkVelocity; }
    const float* GetRootVelocity() const { return m_rootVelocity; }
    float GetBrakeTimer() const { return m_brakeTimer; }
    float GetApproachTimer() const { return m_approachTimer; }
    float GetJumpGraceTimer() const { return m_jumpGraceTimer; }
    float GetWindTime() const { return m_windTime; }
    float GetLookYaw() const { return m_lookYaw; }
    float GetLookPitch() const { return m_lookPitch; }
    int32_t GetJumpCount() const { return m_jumpCount; }
    bool IsPushImmune() const { return (m_castFlags & CAST_PUSH_IMMUNE) != 0; }

protected:
    TAtMdl* CreateAtModel(const CActorEntryParam& param) override;

private:
    void StepBrake();
    // GetMoveBlend with the state already at hand.
    float MoveBlend(const TAcrState* state) const;
    void StepApproach();
    void MovementStep(float dt);
    void RunPlayerPush(const float own[3]);
    void ApplyBoneOverrides();
    bool StandingCapsule(CCapsule* out) const;
    bool JointCapsule(CCapsule* out, const char* from, const char* to, float radius) const;

    static int32_t s_globalJumpCount;

    CGroundProbe m_probe;
    float m_push[4] = {};
    float m_rootVelocity[4] = {};
    float m_walkVelocity[4] = {};
    float m_approach[4] = {};
    float m_lastMove[4] = {};
    CRigidStrategy* m_rigid = nullptr;
    const char* const* m_overrideNames = nullptr;
    const Vectormath::Aos::Matrix4* m_overrideMatrices = nullptr;
    const CLookAtRecord* m_lookAt = nullptr;
    float m_brakeTimer = -1.0f;
    float m_approachTimer = -1.0f;
    float m_jumpGraceTimer = -1.0f;
    float m_centreHeight = 0.0f;
    float m_radius = 0.0f;
    float m_windTime = 0.0f;
    float m_pushScale = 1.0f;
    float m_pushStrength = 1.0f;
    float m_lookYaw = 0.0f;
    float m_lookPitch = 0.0f;
    float m_moveSpeedScale = 1.0f;
    int32_t m_overrideCount = 0;
    int32_t m_jumpCount = 0;
    uint8_t m_castFlags = 0;
};

// The character model of players and enemies. The collision pass pushes two
// overlapping body circles apart by halves of the overlap.
class TAcrModelInter : public TActorCast {
public:
    using TActorCast::TActorCast;
    bool Build(const CActorEntryParam& param) override;
    void CollideChara(TAcrEntity* other, const float mine[2], const float theirs[2]) override;
    bool GetPairCircle(float* x, float* z, float* radius) const override;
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
    void FollowBody() override;
    bool IsPlaced() const override { return (m_partFlags & PART_PLACEMENT_PENDING) == 0; }
    void SetBodyActive(bool on) override;
    bool Build(const CActorEntryParam& param) override;
    void ResetMotionState() override { m_partFlags |= PART_PLACEMENT_PENDING; }
    const Zodiv::PWorldMatrix& GetBodyTransform() const { return m_bodyMatrix; }
    // How far the body reaches from its centre (the half diagonal of its
    // boxes at the body's scale); 0 without a body.
    float GetBodyReach() const;
    // The body's size against the model's (1 each by default), taken when
    // the body is placed.
    void SetPartScale(float x, float y, float z) {
        m_partScale[0] = x;
        m_partScale[1] = y;
        m_partScale[2] = z;
    }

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
