#pragma once
// One actor of the game world: a child task of the actor tree holding its
// name, asset and entity, a copy of its transform that game code may read
// and write at any time, and ten queued requests. The tree pushes transform
// and requests into the entity once per frame and pulls the results back.
// Actors connected to one another (a weapon or part on a bone of its
// holder) form a node tree; many operations reach everything connected below.
#include <cstdint>

#include "AcrNode.h"
#include "ActorTypes.h"
#include "NameHash.h"
#include "ZodivVectormath.h"

class CActionTimingBars;
class TAcrCtrl;
class TAcrCoreChara;
struct PlayerStatus;

enum : int32_t {
    ACTOR_REQUEST_SLOTS = 10,
    ACTOR_LIVE_ID = 1,
    ACTOR_DEAD_ID = 2,
};

enum : uint8_t {
    ACTOR_DIRTY = 0x01,
    ACTOR_BUSY = 0x02,
};

class TActor : public TAcrNode<TActor> {
public:
    TActor();
    ~TActor() override;

    using vor::Task::AddChild;
    using TAcrRoot<TActor>::AddChild;

    const char* GetClassName() const override { return "TAcrNode"; }
    TActor* Self() override { return this; }
    // The entity's model takes its step first, then the children and the
    // siblings are walked.
    void WalkDown() override;
    // Its siblings' lines, then its children's one separator deeper: each
    // line the prefix, the class name and the actor's name hash.
    void DumpTree(char* text, size_t size, int32_t depth) override;
    int32_t Init() override { return Update(); }
    // Counts the frames after a destruction; the second ends the task.
    int32_t Update() override;
    void Release() override;

    // Name, asset, entity by kind, its components; the entity becomes the
    // child task with id 0.
    void Build(const CHash& name, CActorEntryParam& param);
    // Releases the actor and everything connected below it now; it leaves
    // every lookup at once and its task ends two frames later.
    void Destroy();
    // Hides and unhooks the actor now; the release comes two frames later.
    void Kill();

    void SetPosition(float x, float y, float z);
    const float* GetPosition() const { return m_position; }
    void SetRotation(float x, float y, float z);
    void SetRotationY(float angle);
    const float* GetRotation() const { return m_rotation; }
    void SetScale(float x, float y, float z);
    const float* GetScale() const { return m_scale; }
    // A matrix with a NaN element is refused and nothing changes.
    void SetBaseMatrix(const float matrix[16]);
    const float* GetBaseMatrix() const { return m_base; }
    const float* GetWorldMatrix() const { return m_world; }
    const float* GetWorldPosition() const { return m_world + 12; }
    void SetStartPosition(const float point[4]);
    void SetReturnPosition(const float point[4]);
    const float* GetReturnPosition() const { return m_return; }
    const float* GetStartPosition() const { return m_start; }
    void ApplyTransform();
    // The buttons of the mask in every controller of a character actor;
    // disabling also drops their held state. Other actors have no pad.
    void EnableButtons(uint32_t mask);
    void DisableButtons(uint32_t mask);
    // Placed by the other's world matrix as its base, with no transform of
    // its own; pushed at once; its model shown or hidden like the other's.
    void FollowActor(TActor* other);
    bool IsDirty() const { return (m_flags & ACTOR_DIRTY) != 0; }
    bool IsBusy() const { return (m_flags & ACTOR_BUSY) != 0; }

    // Queues a request for the next push: (flags << 32) | 1, or 0 when the
    // key is null or all ten slots are taken.
    uint64_t PostAction(const CHash* key, bool option1, bool option2, float rate);
    // Delivers at once to the entity, then to every connected actor; the
    // entity's answer.
    bool SendAction(const CHash* key, bool option1, bool option2, float rate, bool option3);
    bool SendActionRequest(const CActionRequest& request);
    int32_t GetQueuedCount() const { return m_queuedCount; }
    // The entity's current action is the named one.
    bool IsAction(const CHash& key) const;
    // The named bone's world position; the zero vector without entity, asset
    // or name (or when the model lacks the bone: ask the entity to tell).
    Vectormath::Aos::Vector3 GetBonePosition(const char* bone) const;
    // Onto the ground below or above the point, within the body height, through
    // surfaces that are no ground; false when none is there.
    bool SnapToGround(const float point[3]);
    bool IsMotion(const CHash& key) const;

    // Tree phases: entity pre-push, transform, requests, apply when dirty.
    void PushTransform();
    // Tree event: the entity's results back into the actor.
    void PullTransform();
    // Unlinks connected actors that lost their entity or asset.
    void Prune();

    TAcrEntity* GetEntity() const { return m_entity; }
    CAcrAsset* GetAsset() const { return m_asset; }
    // The running action's timing drawn into the practice display; nothing
    // without an action component.
    void DrawActionBars(CActionTimingBars* bars) const;
    NameHash GetNameHash() const { return static_cast<NameHash>(m_name.m_hash); }
    bool IsLive() const { return GetId() == ACTOR_LIVE_ID; }
    bool IsReady() const { return m_entity != nullptr && m_asset != nullptr; }
    bool IsShown() const;
    // Some part of the model's box (the first mesh instance's bounds under
    // the world matrix; the position alone without one) lies in the view of
    // the game world's camera. False without a game world.
    bool IsInView() const;
    bool IsConnected() const { return HasParent(); }
    bool IsReleasable() const { return m_entity == nullptr && m_asset == nullptr && !HasParent(); }
    bool GetSpawnRecord(void** out) const;
    void SetSpawnRecord(void* record);
    int32_t GetKillCountdown() const { return m_killCountdown; }
    // The asset is going: a release that never came must not reach it.
    void ForgetAsset() { m_asset = nullptr; }

    // Hangs the other actor's model on a bone of this one; the other becomes
    // this node's first child. False unless both are ready.
    bool Connect(TActor* other, const CHash* bone, int32_t flag);
    // The weapon render takes the other actor as a weapon hung on the bone,
    // shown by the display bit part in its mode (Connect of WeaponRender.h).
    bool ConnectWeapon(TActor* other, const CHash* bone, int32_t part, int32_t mode);
    void Disconnect();

    // These reach every connected actor first, then this one.
    void SetMaterialColour(const float colour[4]);
    void SetTintColour(const float colour[4]);
    void SetAlpha(float alpha);
    void SetMaterialParamA(const float colour[4]);
    void SetMaterialParamB(float value);
    void ResetMaterialColour();
    void ResetMaterialParamA();
    void ResetMaterialParamB();
    void ResetMaterialParamC();
    void ResetMaterials();
    // The additive glow is the model's rim light: its colour and strength.
    void SetGlowColour(const float colour[4]) { SetMaterialParamA(colour); }
    void SetGlowRate(float rate) { SetMaterialParamB(rate); }
    void ResetGlowColour() { ResetMaterialParamA(); }
    void ResetGlowRate() { ResetMaterialParamB(); }
    void SetBloodRate(float rate);
    void SetBloodRateOverride(float rate);
    void RefreshModel();
    // The physics component lands, and a shown model resets its motion state.
    void ResetPhysics();
    // World matrices and joints of this actor, then of every actor connected
    // below it (a holder before what hangs on its bones).
    void UpdateTransform();
    // It hangs under another actor.
    bool IsChildActor() const;
    // Every model re-applies its blood overlay (the override while it is on).
    void ApplyBloodRate();
    void BindPlayerStatus(PlayerStatus* status);
    // A character drops its proxy actor and takes the other (null: none).
    void SetProxy(TActor* other);
    // The controller that drives the actor now: a heroine's pad, AI or
    // partner controller, any other actor's own; null without one.
    TAcrCtrl* GetActiveCtrl() const;
    // The model's answer; no model kind has the flag.
    bool IsModelFlagged(int32_t value) const;
    // The entity when it is a character; false (out null) for other kinds.
    bool GetCharaEntity(TAcrCoreChara** out) const;
    // The state's health and its maximum become the value (enemies).
    void SetMaxHp(float value);
    // The state's damage and difficulty factors 0 to 4.
    void SetDamageRate(int32_t i, float rate);
    void SetDifficultyRate(int32_t i, float rate);
    // The model's lip sync: data to play; the eye and mouth poses by name.
    bool PlayLipSync(const uint8_t* data, uint32_t length);
    bool SetLipSyncPose(const char* eye, const char* mouth);
    // The berserk look of an actor outside the party: the kinds with a look
    // of their own swap the colour textures of their asset, costume and head;
    // every one is sent its emotion action.
    static void SetBerserkLook(TActor* actor, bool on);

    // f(actor) on every connected actor below, deepest first, then on this.
    template <class F>
    void ForEachConnected(F f) {
        for (TAcrRoot<TActor>* node = GetFirstChild(); !node->IsNil(); node = node->GetNext())
            node->Self()->ForEachConnected(f);
        f(this);
    }

    // f(actor) on this, then on every connected actor below, holders first.
    template <class F>
    void ForEachConnectedFromTop(F f) {
        f(this);
        for (TAcrRoot<TActor>* node = GetFirstChild(); !node->IsNil(); node = node->GetNext())
            node->Self()->ForEachConnectedFromTop(f);
    }

private:
    void DeliverToConnected(const CActionRequest& request);
    void Awake();
    void Touch() { m_flags |= ACTOR_DIRTY; }

    CHashBase m_requestKeys[ACTOR_REQUEST_SLOTS];
    CActionRequest m_requests[ACTOR_REQUEST_SLOTS];
    float m_base[16];
    float m_world[16];
    float m_position[4] = {};
    float m_rotation[4] = {};
    float m_scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_start[4] = {};
    float m_return[4] = {};
    CHashBase m_name;
    TAcrEntity* m_entity = nullptr;
    CAcrAsset* m_asset = nullptr;
    int32_t m_queuedCount = 0;
    int32_t m_killCountdown = -1;
    uint8_t m_flags = 0;
};
