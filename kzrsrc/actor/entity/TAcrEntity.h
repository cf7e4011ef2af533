#pragma once
// The actor's hub: made by the factory from the creation request's kind, it
// owns the actor's other components, arranges the logic components (state,
// controller, action) and the view components (model, physics, effect) in
// two sequences, answers for them, and carries the operations through which
// the rest of the game talks to an actor.
#include <cstdint>

#include "AcrMark.h"
#include "CatchLink.h"
#include "TAcrCore.h"
#include "ZodivMatrix.h"

class CDamageInfo;
class CHash;
class CAcrMark;
class TAcrCoreChara;
class TAcrWeaponRender;
class CBullet;
class TSkillBarrier;
class CBreakTarget;
class CGimmick;

// Target selection's best candidate so far: where it lies from the
// searcher and how far.
struct CTargetCandidate {
    float m_x = 1.0e30f;
    float m_y = 0.0f;
    float m_z = 1.0e30f;
    float m_w = 0.0f;
    float m_distance = 1.0e30f;
};
struct CActionRequest;
struct CMotionRequest;
struct CActorEntryParam;

enum : int32_t {
    CONTROL_QTK = 0,
    CONTROL_ANIM = 1,
    CONTROL_PAD = 2,
    CONTROL_AI = 3,
    CONTROL_PLAYER_AI = 4,
    CONTROL_STANDBY = 5,
    CONTROL_HOLDED = 6,
    CONTROL_NONE = 7,
};

enum : int32_t {
    DISPLAY_ALLOWED = 1,
    DISPLAY_SHOWN = 2,
    DISPLAY_MAIN_MODEL = 4,
};

enum : uint8_t {
    ENTITY_ALT_LOOK = 0x01,
    ENTITY_SAVED_ALT_LOOK = 0x02,
    ENTITY_COLLISION_CANDIDATE = 0x04,
    ENTITY_IN_HIT_GROUP = 0x08,
    ENTITY_LANDED_HIT = 0x10,  // set by the hit pass, never cleared by the entity
    ENTITY_WAS_HIT = 0x20,     // set by the hit pass, cleared at the start of each pass
};

class TAcrEntity : public TAcrCore {
public:
    explicit TAcrEntity(TActor* actor);
    ~TAcrEntity() override;

    CAcrAsset* GetAsset() const override { return m_asset; }
    TAcrModel* GetModel() const override { return m_model; }
    TAcrPhysics* GetPhysics() const override { return m_physics; }
    TAcrCtrl* GetCtrl() const override { return m_ctrl; }
    TAcrAction* GetAction() const override { return m_action; }
    TAcrState* GetState() const override { return m_state; }
    TAcrAcnEffect* GetEffect() const override { return m_effect; }
    TAcrStrategy* GetStrategy() const override { return m_strategy; }
    // One shared mark without target; characters hand out their own.
    CAcrMark* GetMark() const override;

    virtual bool EntryCollision();
    virtual bool ExitCollision();
    virtual bool PlayMotion(const CActionRequest& request);
    // The motion of an action's motion line; the model writes its length.
    virtual bool PlayMotion(CMotionRequest& request);
    virtual void SetMotionSpeed(float speed, int32_t layer);
    // Stops the motion of the model's second layer.
    virtual bool StopLayerMotion();
    virtual void SetMaterialColour(const float colour[4]);
    virtual void SetTintColour(const float colour[4]);
    virtual void SetAlpha(float alpha);
    virtual void SetMaterialParamA(const float colour[4]);
    virtual void SetMaterialParamB(float value);
    virtual void ResetMaterialColour();
    virtual void ResetMaterialParamA();
    virtual void ResetMaterialParamB();
    virtual void RefreshModel();
    // All three display flags set.
    virtual bool IsShown() const { return m_display == (DISPLAY_ALLOWED | DISPLAY_SHOWN | DISPLAY_MAIN_MODEL); }
    // The display mask is complete, whatever a kind's IsShown answers.
    bool IsPhase7() const { return m_display == (DISPLAY_ALLOWED | DISPLAY_SHOWN | DISPLAY_MAIN_MODEL); }
    virtual bool Show(int32_t mode);
    virtual bool OnShow(int32_t mode);
    virtual bool Hide(int32_t mode);
    virtual bool OnHide(int32_t mode);
    virtual bool RequestShow() { return Show(0); }
    virtual bool RequestHide() { return Hide(0); }
    virtual bool RequestShowRender() { return Show(1); }
    virtual bool RequestHideRender() { return Hide(1); }
    virtual bool CanRestorePhase() const { return true; }
    virtual void OnPhase(int32_t phase);
    // An enemy's guard time is running.
    virtual bool IsGuarding() const { return false; }
    // Between a heroine's game-control bracket requests; others never.
    virtual bool IsBeforeGameControl() const { return false; }
    virtual bool WaitEventOn() { return false; }
    virtual bool WaitEventOff() { return false; }
    virtual bool IsWaitingEvent() const { return false; }
    virtual bool Purify() { return false; }
    virtual bool Revive() { return false; }
    virtual bool EnableDemoBerserk();
    virtual bool DisableDemoBerserk();
    // A random camera-fade rate for the model: rand() / 32767 x 2 / 60 + 1/6.
    virtual bool CalcCamAlpha();
    // An enemy's counters left and their share of its parameter record's.
    virtual int32_t GetCounterUses() const { return 0; }
    virtual float GetCounterUsesRate() const { return 0.0f; }
    // Control mode 3 for an enemy that is neither in it nor berserk.
    virtual bool EnterControlMode3() { return false; }
    virtual float GetSearchRange() const;
    virtual bool IsEmotionLookPending() const { return false; }
    virtual bool TakeBerserkLook() { return false; }
    virtual bool TakeNormalLook() { return false; }
    // Once a frame from the actor tree: a pending berserk or normal look.
    virtual void ApplyEmotionLook() {}
    virtual bool BeforeGameControl() { return true; }
    virtual bool AfterGameControl() { return true; }
    // A hit that launches this actor: enemies may follow their attacker up;
    // true while following. Other kinds never follow.
    virtual bool TryFollowLaunch(CDamageInfo*) { return false; }
    virtual void ReleaseFollow() {}
    virtual bool IsFollowing() const { return false; }
    virtual TAcrCoreChara* GetFollowTarget() const { return nullptr; }
    // The point a camera looks at while this one follows a launch; held:
    // the launcher hangs in the air.
    virtual void GetFollowCameraPoint(float[3], bool*) {}
    // Leaves the hit groups, then the state dies of the hit (enemies only die).
    virtual bool Kill(CDamageInfo* hit);
    // The movement step's hooks: after landing and while touching a wall;
    // the displacement of this frame, which an actor riding another's arc
    // takes over (the answer: the carrier's jump grace is on); riding it.
    virtual void OnLand() {}
    virtual bool AdjustMove(float* /*displacement*/) { return false; }
    virtual bool IsCarried() const { return false; }
    // Asked by the collision worker for every live actor each frame.
    virtual bool JoinsCharaCollision() const;
    virtual bool IsChara() const { return false; }
    virtual bool IsPlayer() const { return false; }
    virtual bool IsEnemy() const { return false; }
    virtual bool IsLargeEnemy() const { return false; }
    virtual bool IsKind88To90() const { return false; }
    virtual bool IsSub() const { return false; }
    virtual bool IsModel() const { return false; }
    virtual bool IsParts() const { return false; }
    virtual bool IsPhysics() const { return false; }
    virtual bool IsField() const { return false; }
    virtual bool IsGimmickKind() const { return false; }
    // The controller's charge level that counts for this actor; 5 (none)
    // without a controller.
    virtual int32_t GetEffectiveChargeLevel() const;
    // Characters lean by their controller; other kinds leave it as it is.
    virtual void GetLeanMatrix(Vectormath::Aos::Matrix4* /*out*/) const {}
    // The breakable stage object this entity stands for (null: none); a hit
    // on the entity breaks it.
    void SetBreakObject(CBreakTarget* object) { m_breakObject = object; }
    CBreakTarget* GetBreakObject() const { return m_breakObject; }
    // The stage gimmick this entity stands for (null: none); a hit on the
    // entity touches it. Forgotten when the entity's life ends; the record
    // forgets the entity when it goes first.
    void SetGimmick(CGimmick* record);
    CGimmick* GetGimmick() const { return m_gimmick; }
    virtual CGimmick* GetStageGimmick() const { return m_gimmick; }
    bool StandsForStageObject() const { return m_breakObject != nullptr || GetStageGimmick() != nullptr; }
    // A gimmick or breakable takes the hit itself: a gimmick is touched (by a
    // bullet only near where its shooter stood), a breakable breaks at the
    // entity along the turned normal unless grabbed. False when the entity
    // stands for neither; true otherwise, whatever the object did.
    bool TakeStageHit(const CDamageInfo* hit, const float turned[3]);
    // The hit pass's contact on an entity that is no character but stands
    // for a stage object: the attacker's refusals, then TakeStageHit.
    bool ReceiveStageHit(const uint8_t* shape, TAcrCoreChara* attacker, const uint8_t* source, const float normal[3],
                         const float contact[3], CBullet* bullet);
    // The hit's normal turned into this entity's frame (yaw about y).
    void TurnIntoOwnFrame(const float normal[3], float out[3]) const;
    // The entity's position: its physics', else its actor's.
    void GetStagePosition(float out[3]) const;
    // The refusals an attacker makes of its own hit: its carried object, and
    // overridden target groups against an overridden defender or a heroine.
    bool IsRefusedByAttacker(const CDamageInfo* hit) const;
    virtual int32_t GetControlMode() const { return 4; }
    // Questions of the action data; the kinds that can answer otherwise do.
    virtual bool IsBerserkModeLocked() const { return true; }
    virtual bool IsBoomerangOut() const { return false; }
    virtual bool IsBoomerangCaught() const { return false; }
    // A bullet of this kind was fired: heroines end their charge for the
    // returning and controller-reset kinds (true); others do nothing.
    virtual bool NotifyBulletKind(int32_t) { return false; }
    // The ability bits of the live bullets; heroines keep them.
    virtual void ClearBulletKinds() {}
    virtual bool AddBulletKind(int32_t) { return false; }
    virtual bool HasAbility(int32_t) const { return false; }
    virtual bool IsCatchable() const { return true; }
    // An enemy's colour pulse; other kinds have none.
    virtual void StartPulse() {}
    virtual void StopPulse() {}
    virtual bool IsPulsing() const { return false; }
    virtual void* GetSpawnRecord() const { return m_spawnRecord; }
    // Turns the physics component's world matrix in place; characters by
    // their controller's angle about z.
    virtual void AdjustWorldMatrix(Vectormath::Aos::Matrix4*) const {}
    virtual bool IsInGameControl() const { return false; }
    // A hit's reaction kind as the attacker gives it and as the defender
    // takes it, while its damage record is built.
    virtual int32_t AdjustGivenKind(int32_t kind) const { return kind; }
    virtual int32_t AdjustTakenKind(int32_t kind) const { return kind; }
    // The defender's last word on a damage amount.
    virtual void AdjustDamage(const CDamageInfo*, float*) const {}
    // Told by the damage record after this entity's attack hit.
    virtual void OnAttackHit(const CDamageInfo*) {}
    // A proxy actor can stand in for a character's model; other kinds have none.
    virtual void AttachProxy(TActor*) {}
    virtual void DetachProxy() {}
    virtual void EnableProxyMode() {}
    virtual void DisableProxyMode() {}
    virtual bool IsProxyActive() const { return false; }
    virtual void UpdateProxy() {}
    virtual void FollowProxy() {}
    virtual int32_t PickRandomIndex(int32_t) { return 0; }
    // The sound of a hit taken at its contact point, by the source's sound
    // type or its own cue.
    virtual void PlayHitSound(const CDamageInfo* hit, const float toCamera[3], float distance);
    virtual void AddPull(const CDamageInfo*) {}
    virtual void ApplyPull() {}
    // Enemies may take a hit with a counter or their guard.
    virtual bool TryGuardHit(CDamageInfo*) { return false; }
    virtual bool TryCounterHit(CDamageInfo*) { return false; }
    virtual void ResetGuardAndCounter() {}
    virtual void KnockBack(const float[3], const float[3]) {}
    // Whether the other entity beats the candidate; the candidate takes it.
    // Refused: more than 1000 above or below, ahead but farther ahead than
    // the candidate, or not nearer by side-plus-forward and by distance.
    virtual bool TestTargetCandidate(CTargetCandidate* candidate, const TAcrEntity* other) const;
    bool TestLockOnCandidate(CTargetCandidate* candidate, const TAcrEntity* other) const {
        return TestTargetCandidate(candidate, other);
    }
    // The physics world position less the root motion's move, or the
    // "UIPosition" bone's, with that row's offset.
    virtual void GetLockOnPoint(float out[3]) const;
    // The lock-on point at the body's ground position (large enemies keep it).
    virtual void GetAimPoint(float out[3]) const;

    // The kind's entity for the request, null when out of memory.
    static TAcrEntity* CreateEntity(const CActorEntryParam& param);
    // Makes the sequences and the strategy, registers the hit group, hides.
    void AssembleComponents(const CActorEntryParam& param);
    // Built-in commands first, then the action component, then a motion.
    bool RequestAction(const CActionRequest& request);
    // A request of flags 0x16 plus bits 0 and 3 when asked, bit 4 cleared
    // unless asked, value 0.
    static bool SendRequest(TAcrEntity* entity, const CHash* key, bool bit0, bool bit3, float rate, bool bit4);
    void SetControlPhase(int32_t phase);
    int32_t GetControlPhase() const { return m_controlPhase; }
    int32_t GetPendingPhase() const { return m_pendingPhase; }
    // The phase's built-in request to the actor and all connected to it;
    // nothing for a value outside 0 to 6.
    void SendPhaseRequest(int32_t phase);
    // A phase for the length of an action: the current one is kept to return to.
    void SaveAndSetPhase(int32_t phase);
    void RestorePhase();
    // The model's alternate look: on, the AI's free control (the movement
    // step walks the body); off, frozen (only the model's own motion moves
    // it). Kept in entity flag bit 0 for the AI phase to apply again.
    void SetAlternateLook(bool on);
    bool IsAlternateLook() const { return (m_flags & ENTITY_ALT_LOOK) != 0; }
    // The other's physics position minus this one's, in this entity's frame
    // (turned by minus its yaw).
    void GetRelativePosition(const TAcrEntity* other, float out[3]) const;
    // The "Bullet" record whose key is the row's cell 1 value; null without.
    virtual const uint8_t* FindBulletRecord(const uint8_t* row) const;
    // The "Bullet" record of that key; null without.
    const uint8_t* FindBulletRecordByKey(int32_t key) const;
    // The bullets this entity fired and still follows, in firing order; a
    // bullet fired while BULLET_LIST_SIZE are listed flies unfollowed.
    bool ListBullet(CBullet* bullet);
    int32_t GetBulletCount() const { return m_bulletCount; }
    bool HasBullets() const { return m_bulletCount > 0; }
    // A listed bullet whose record is keyed by the kind (records are keyed
    // by their bullet kind).
    bool HasBulletOfKind(int32_t kind) const;
    CBullet* GetListedBullet(int32_t i) const { return i >= 0 && i < m_bulletCount ? m_bullets[i] : nullptr; }
    // Once a frame from the kinds' own update: bullets whose program ended
    // leave the list.
    virtual void UpdateBullets();
    // Ends every listed bullet that still flies and empties the list.
    void ClearBullets();
    // Empties the list without touching the bullets.
    void ResetBulletList() { m_bulletCount = 0; }
    // Through the record's row of type 44 to its bullet record.
    const uint8_t* FindAttackCollision(const uint8_t* record) const;
    // A bullet of the launch row's bullet record, fired at the mark's target
    // with the bullet parameter and listed; false when none was made (no
    // record, or no bullet).
    virtual bool ShootBullet(const uint8_t* row);
    // Handed to every bullet this entity fires (a placement that turns by
    // it adds it to the yaw).
    void SetBulletParameter(float value) { m_bulletParameter = value; }
    // Every listed bullet is called back to its shooter when the current
    // action leads to a bullet record.
    virtual void ReleaseBullets();
    // Catch links (CatchLink.h): the held link names the character holding
    // this one, the holder link the one it holds; false when in use. The
    // owner given receives the record (SetCatch).
    bool TakeHeldLink(TAcrCoreChara* partner, TAcrCoreChara* owner, const CCatchRecord& record);
    bool TakeHolderLink(TAcrCoreChara* partner, TAcrCoreChara* owner, const CCatchRecord& record);
    // The record that applies to this entity during a catch, from the link
    // of that side: out of the hit lists and not pushable unless it keeps
    // its collision, the "ido" joint scaled when it asks.
    void SetCatch(TAcrCoreChara* partner, const CCatchRecord& record, int32_t side);
    // Each lets go of its link and of the partner's link back to this one,
    // and undoes the record its own side brought.
    void ReleaseHolderLink();
    void ReleaseHeldLink();
    // Both catch links, holder link first.
    virtual void ReleaseCatch();
    TAcrCoreChara* GetHeldLink() const { return m_heldLink; }
    TAcrCoreChara* GetHolderLink() const { return m_holderLink; }
    const CCatchRecord& GetHoldRecord() const { return m_holdRecord; }
    TAcrCoreChara* GetCatchPartner() const { return m_catchPartner.Get(); }
    // The state, controller and action components, run once by the driver.
    void RunLogicSequence();
    void DetachFromHolder();
    // Before the actor goes: hides, and its model's rigid body and those of
    // its severed pieces leave the physics world (hidden, they would still
    // be struck and pushed for the frames until the release).
    void HideForRemoval();
    bool Disappear();
    void SetHoldingWeaponRender(TAcrWeaponRender* render) { m_holdingRender = render; }
    TAcrWeaponRender* GetHoldingWeaponRender() const { return m_holdingRender; }
    TAcrWeaponRender* GetWeaponRender() const { return m_weaponRender; }
    // Heroines and enemies have a barrier task; null for the other kinds.
    TSkillBarrier* GetBarrier() const { return m_barrier; }
    // The throwable weapon out of the hand and back (with a weapon render).
    virtual void ShowWeapon();
    virtual void HideWeapon();
    // A display bit of the weapon render.
    virtual void SetWeaponPartDisplay(int32_t part, bool on);
    // The weapon render's engine sound stops.
    virtual void StopWeaponEffect();
    // The throwable weapon's flying copy (made on first ask): what rides a
    // thrown weapon's bullet and the prop of kind 23; null / false without
    // weapon render or throwable weapon.
    virtual TActor* GetHeldWeapon();
    virtual bool FindHeldWeapon(TActor** out);
    // Once a frame from the kinds' update: the weapon gauges' blood (not for
    // enemies) and the weapon render's step.
    virtual void UpdateWeaponRender();
    void SetSpawnRecord(void* record) { m_spawnRecord = record; }
    // The sub actor an enemy makes for itself, read through the character
    // registry (null once it is gone); its name hash, -1 on the sub entity.
    TAcrCoreChara* GetSubEntity() const { return m_subActor.Get(); }
    TActor* GetSubActor() const;
    void SetSubActor(uint32_t hash, TAcrCoreChara* sub) {
        m_subActorHash = hash;
        m_subActor.Set(sub);
    }
    uint32_t GetSubActorHash() const { return m_subActorHash; }
    void SetSubActorHash(uint32_t hash) { m_subActorHash = hash; }
    int32_t GetHitGroup() const { return m_hitGroup; }
    uint8_t GetEntityFlags() const { return m_flags; }
    int32_t GetDisplayFlags() const { return m_display; }
    // Display bit 0: the weapon render clears it for a weapon it keeps hidden.
    void SetDisplayAllowed(bool on) { m_display = on ? (m_display | DISPLAY_ALLOWED) : (m_display & ~DISPLAY_ALLOWED); }
    bool IsShownFully() const { return m_display == 7; }
    bool IsCollisionCandidate() const { return (m_flags & ENTITY_COLLISION_CANDIDATE) != 0; }
    bool IsInCollisionLists() const { return (m_flags & ENTITY_IN_HIT_GROUP) != 0; }
    bool HasLandedHit() const { return (m_flags & ENTITY_LANDED_HIT) != 0; }
    bool WasHit() const { return (m_flags & ENTITY_WAS_HIT) != 0; }
    void MarkLandedHit() { m_flags |= ENTITY_LANDED_HIT; }
    void MarkWasHit() { m_flags |= ENTITY_WAS_HIT; }
    void ClearWasHit() { m_flags &= static_cast<uint8_t>(~ENTITY_WAS_HIT); }
    // Param record 0, row 0: cells 0 and 1 as floats; false without data.
    bool GetBodyRadius(float* out) const;
    // The world position of the model's named bone; false when there is no
    // such bone (or no model), out left as it was.
    bool GetBonePosition(const char* name, float out[3]) const;
    // The scale override of the model's named joint; the reset is 1, 1, 1.
    void SetJointScale(const float scale[3], const char* joint);
    void ResetJointScale(const char* joint);
    // The model's lip-sync task (made on first use): data to play, and the
    // eye and mouth poses by name.
    bool PlayLipSync(const uint8_t* data, uint32_t length);
    bool SetLipSyncPose(const char* eye, const char* mouth);
    bool GetBodyHeight(float* out) const;
    TActorSequence* GetLogicSequence() const { return m_logic; }
    TActorSequence* GetViewSequence() const { return m_view; }
    // The physics transform and world matrix, taken back by the actor.
    void PullTransform(float position[4], float rotation[4], float scale[4], float base[16], float world[16]) const;
    void PushTransform(const float position[4], const float rotation[4], const float scale[4], const float base[16]);
    // The physics component's world matrix, then the model's joints.
    void ApplyTransform();

protected:
    TAcrModel* m_model = nullptr;
    TAcrPhysics* m_physics = nullptr;
    TAcrCtrl* m_ctrl = nullptr;
    TAcrAction* m_action = nullptr;
    TAcrState* m_state = nullptr;
    TAcrAcnEffect* m_effect = nullptr;
    TAcrStrategy* m_strategy = nullptr;
    TAcrStrategy* m_defaultStrategy = nullptr;
    TAcrWeaponRender* m_weaponRender = nullptr;
    TSkillBarrier* m_barrier = nullptr;  // a child task once assembled
    CBreakTarget* m_breakObject = nullptr;
    CGimmick* m_gimmick = nullptr;
    // The record whose transform this entity's model draws at, of any kind.
    CGimmick* m_transformLender = nullptr;

private:
    // The built-in action table's operations, by entry.
    bool RunBuiltIn(int32_t index);
    friend bool CallBuiltinAction(int32_t index, TAcrEntity* entity, const CActionRequest& request);
    friend class CGimmick;
    void LetGoOfHoldRecord(int32_t side);
    // A listed bullet still this entity's: not fired again by another
    // character since it went back to the pool.
    bool IsOwnBullet(const CBullet* bullet) const;
    // Both links forgotten without touching this entity's collision, joint
    // or model; the partners let go of their sides.
    void UnlinkCatch();

public:
    enum : int32_t { BULLET_LIST_SIZE = 30 };

private:
    CBullet* m_bullets[BULLET_LIST_SIZE] = {};
    int32_t m_bulletCount = 0;

    // Catch partners go through the character registry: a partner deleted
    // mid-catch reads null and its link is free again.
    // Plain links: a character caught without collision leaves the registry
    // while it stays linked; each side's destructor unlinks the other.
    TAcrCoreChara* m_holderLink = nullptr;
    TAcrCoreChara* m_heldLink = nullptr;
    CCharaHandle m_catchPartner;
    CCatchRecord m_holdRecord;
    int32_t m_holdSide = 0;
    float m_savedScale[3] = {1.0f, 1.0f, 1.0f};
    void* m_spawnRecord = nullptr;
    CCharaHandle m_subActor;
    uint32_t m_subActorHash = 0;
    CAcrAsset* m_asset;
    TAcrWeaponRender* m_holdingRender = nullptr;
    TActorSequence* m_logic = nullptr;
    TActorSequence* m_view = nullptr;
    int32_t m_controlPhase = CONTROL_NONE;
    int32_t m_pendingPhase = CONTROL_NONE;
    int32_t m_display = DISPLAY_ALLOWED | DISPLAY_MAIN_MODEL;
    int32_t m_hitGroup = -1;
    float m_bulletParameter = 0.0f;
    uint8_t m_flags = 0;
};
