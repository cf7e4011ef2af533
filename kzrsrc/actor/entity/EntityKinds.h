#pragma once
// The entity kinds: each chooses and builds the components its kind needs
// and answers its own type tests.
#include <cstdint>

#include "AcrMark.h"
#include "NameHash.h"
#include "TAcrEntity.h"

namespace vor {
class Task;
}
class CBullet;
class TSkillMirage;
class CDamageInfo;
class CGimmick;
struct AcnActionRecord;
struct EnemyParamRecord;
class TAcrCharaState;
class TAcrStrategy;
struct EnemySpawnRecord;
struct PlayerStatus;
class CBullet;
struct CBulletHitBlock;
struct CWeaponConnect;

// The surround judge over the live actors; the actor manager installs it
// while it lives.
using SurroundJudge = bool (*)(TActor* subject);
void SetSurroundJudge(SurroundJudge judge);

// Every character (heroine, enemy, sub actor): in the character registry
// while it is in the hit lists, with a focus mark of its own, a proxy actor that can stand
// in for its model, a pull accumulator and a random picker, and the
// character queries that controllers, states, the hit pass and the party ask.
class TAcrCoreChara : public TAcrEntity {
public:
    enum : uint8_t {
        CHARA_PROXY_MODE = 0x01,
        CHARA_PULL_PENDING = 0x02,
    };
    // The result of a jump-arc solution: take-off speed, quadratic
    // coefficient and fall time.
    struct JumpArc {
        float m_speed;
        float m_coefficient;
        float m_fallTime;
    };

    explicit TAcrCoreChara(TActor* actor);
    ~TAcrCoreChara() override;
    // The hit lists' entry and exit also enter and leave the registry.
    bool EntryCollision() override;
    bool ExitCollision() override;
    CAcrMark* GetMark() const override { return const_cast<CFocusMark*>(&m_mark); }
    bool IsChara() const override { return true; }
    int32_t GetControlMode() const override;
    // In mode 0 or held in phase 6, else while the state raises flag 5.
    bool IsCatchable() const override;
    // Control phase 2 or more while the heads-up display is on ("$hud" 1).
    bool IsInGameControl() const override;
    void AdjustWorldMatrix(Vectormath::Aos::Matrix4* matrix) const override;
    // Registers an active attack in the tables of the groups it targets;
    // with a bullet the attack data must be given, without one the line.
    bool EntryAttack(const uint8_t* attackData, CBulletHitBlock* bullet, const uint8_t* line);
    // The hit pass's contact: builds the damage record with this character
    // as defender and answers whether the hit was taken.
    bool ReceiveHit(const uint8_t* shape, TAcrCoreChara* attacker, const uint8_t* source, const float normal[3],
                    const float contact[3], CBullet* bullet);
    // Show, hide and the control phases also start, stop and switch the
    // controller.
    bool OnShow(int32_t mode) override;
    bool OnHide(int32_t mode) override;
    void OnPhase(int32_t phase) override;

    // What reaches the model reaches an active proxy first.
    bool PlayMotion(const CActionRequest& request) override;
    bool PlayMotion(CMotionRequest& request) override;
    void SetMotionSpeed(float speed, int32_t layer) override;
    void SetMaterialColour(const float colour[4]) override;
    void SetTintColour(const float colour[4]) override;
    void SetAlpha(float alpha) override;
    void SetMaterialParamA(const float colour[4]) override;
    void SetMaterialParamB(float value) override;
    void ResetMaterialColour() override;
    void ResetMaterialParamA() override;
    void ResetMaterialParamB() override;
    void RefreshModel() override;
    bool IsShown() const override;
    bool Show(int32_t mode) override;
    bool Hide(int32_t mode) override;

    // The proxy: suspended and hidden until proxy mode shows it in place of
    // the own model.
    void AttachProxy(TActor* proxy) override;
    void DetachProxy() override;
    void EnableProxyMode() override;
    void DisableProxyMode() override { m_charaFlags &= static_cast<uint8_t>(~CHARA_PROXY_MODE); }
    bool IsProxyActive() const override { return m_proxy != nullptr && (m_charaFlags & CHARA_PROXY_MODE) != 0; }
    // Without proxy, or until a heroine learned her drive skill.
    bool IsBerserkModeLocked() const override;
    void UpdateProxy() override;
    void FollowProxy() override;
    TActor* GetProxy() const { return m_proxy; }
    TActor* GetActiveProxy() const { return m_activeProxy; }
    bool IsEmotionLookPending() const override;
    bool TakeBerserkLook() override;
    bool TakeNormalLook() override;
    void ApplyEmotionLook() override;
    // A turn about y by the controller's lean angle.
    void GetLeanMatrix(Vectormath::Aos::Matrix4* out) const override;
    // Kind 1 taken while state flag 29 is raised becomes 39.
    int32_t AdjustTakenKind(int32_t kind) const override;
    // 0 to n - 1, never the same twice in a row (unless n is 1).
    int32_t PickRandomIndex(int32_t n) override;

    // Kind: the Param record's kind id, 0 without state.
    int32_t GetKindId() const;
    bool HasKindFlag(uint32_t mask) const;
    bool IsBoss() const;
    bool IsDead() const;
    bool IsKind3Or4() const;
    // The game-control character id of a heroine, -1 for others.
    int32_t GetCharacterId() const;
    bool IsControlPhase(int32_t phase) const { return GetControlPhase() == phase; }
    bool CanAct() const;
    // The heroine the player steers now (the party's question).
    bool IsControlledHeroine() const;
    // Not dead, and another party member still has HP.
    bool IsAliveWithPartner() const;

    // The state's health, emotion factors and tests.
    float GetHp() const;
    float GetMaxHp() const;
    void SetHpRate(float rate);
    void SetMaxHpAndHp(float value);
    float GetEmotionFactor4() const;
    float ScaleByEmotionFactor4(float x) const { return x * GetEmotionFactor4(); }
    float ScaleByEmotionFactor1(float x) const;
    bool IsTransforming() const;
    bool IsActorBerserk() const;
    bool IsActorInBerserkMode() const;
    bool IsLegBroken() const;
    bool HasStateFlag27() const;
    void SetDamageRate(int32_t i, float value);
    void SetDifficultyRate(int32_t i, float value);
    void BindPlayerStatus(PlayerStatus* status);
    // The hit reaches the attacker's side through its strategy.
    void NotifyHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit);

    // Action data.
    // "Param" record 0: with key >= 0 its n-th row of that type (n < 0 as 0);
    // with key < 0 the record itself (n < 0) or its n-th row. Null without.
    const uint8_t* FindParamRecord(int32_t key, int32_t n) const;
    const uint8_t* GetParamRecord1() const;
    const uint8_t* GetParamRecord2() const;
    const uint8_t* FindActionRecord(const char* name) const;
    const uint8_t* GetCurrentActionRecord() const;
    // The n-th attack row (type 1 or 35) of the current action record.
    const uint8_t* GetAttackRow(int32_t n) const;

    // Physics.
    // The physics component's last world matrix and position.
    bool GetWorldMatrix(Vectormath::Aos::Matrix4* out) const;
    bool GetWorldPosition(float out[3]) const;
    void SetPhysicsPosition(float x, float y, float z);
    void SetPhysicsRotation(float x, float y, float z);
    void SetPhysicsScale(float x, float y, float z);
    // Gravity factor 1 and fall time 0 (on), or factor, fall time and
    // vertical speed 0 (off).
    void SetGravityOn(bool on);
    void ResumeRootMotion();
    void SetRootMotion(float factor);
    float GetRootMotion() const;
    // (sin yaw, 0, cos yaw).
    void GetFacing(float out[3]) const;
    bool GetBoneMatrix(const char* name, Vectormath::Aos::Matrix4* out) const;
    bool HasBone(const char* name) const;
    // The bone's world position with w = 0.
    bool GetBonePoint(const char* name, float out[4]) const;
    // -1 without model.
    float GetMotionFrame() const;
    float GetMotionLength() const;
    // Added to the model's pending move.
    void AddModelMove(const float move[3]);
    // Model looks.
    void ResetModelSwing();
    void RefreshBloodRate();
    void SetBloodRateOverride(float rate);
    void SetBloodRate(float rate);
    void ResetMaterialParamC();
    bool IsMotion(NameHash name) const;
    bool ConnectModelTo(TAcrEntity* other, const CHash* bone, int32_t flag);
    // The weapon render takes a weapon (ConnectWeapon's request); false
    // without one.
    bool HoldWeapon(const CWeaponConnect& request);
    // The weapon operations reach an active proxy's entity first; of the
    // getters only the proxy's answer counts while it is active.
    void ShowWeapon() override;
    void HideWeapon() override;
    void SetWeaponPartDisplay(int32_t part, bool on) override;
    void StopWeaponEffect() override;
    TActor* GetHeldWeapon() override;
    bool FindHeldWeapon(TActor** out) override;
    // In game control and not switched out.
    bool IsHudActive() const;
    // In game control and the state's hold flag clear.
    bool IsInPlay() const;
    // A heroine's presence in her game-control record.
    void MarkPresent();
    void MarkAbsent();
    // Rows of the current action record whose source flag is set.
    int32_t CountSourcePredicateRows() const;
    // The model's motion state, the physics' landing and the controller's input.
    void ResetComponents();
    void EnableButtons(uint32_t mask);
    void DisableButtons(uint32_t mask);
    bool GetStickAngle(float* out) const;
    // The spawn record into out; false without one.
    bool GetSpawnData(EnemySpawnRecord* out) const;
    // Quick-time kills of a boss, through its AI: a stage's kill is offered
    // while the AI's phase interrupt waits (event 1), the HD kill while its
    // last phase's does (event 4). The points are the spawn record's
    // remaining ones, placed at the bones "qtk_%02d" (the HD point at
    // "qtk_hd"), at the body without them.
    bool IsQtkReady() const;
    bool IsHdReady() const;
    int32_t GetQtkPointCount() const;
    void GetQtkPointPosition(int32_t id, float out[3]) const;
    void GetHdPosition(float out[3]) const;
    // The kill's outcome: a stage's kill moves the AI to its next phase, the
    // HD kill ends the enemy; a failure ends the interrupt in the same phase.
    void OnQtkKill();
    void OnQtkFailure();

    NameHash GetNameHash() const;
    // The default strategy when task is null is not taken: nothing happens.
    void SetStrategy(TAcrStrategy* task);
    void RestoreDefaultStrategy();
    void AddChildTask(vor::Task* task);

    // Jump arcs under the game's gravity.
    static bool SolveJumpArc(float speed, float coefficient, float elapsed, float startHeight, float shortest,
                             float slack, float targetHeight, JumpArc* out);
    // The other is thrown up to this one's height: whether its first frame
    // still rises.
    bool JumpToHeightOf(TAcrCoreChara* other, float shortest, float slack);
    // This one jumps from rest at the point's height up to its own height;
    // the fall time the gravity change gives back.
    float JumpToHeight(const float point[3], float shortest, float slack);

    // Line of sight between the aim points, through up to 30 surfaces that
    // do not block.
    bool HasClearLine(const TAcrCoreChara* other) const;
    // Yaw in the ground plane towards the other; false when undefined.
    bool GetYawTo(const TAcrEntity* other, float* out) const;
    float GetFacingDotTo(const TAcrEntity* other) const;
    float GetAngleToPoint(const float point[3]) const;
    // The aim or world point of the controller's lock-on target.
    bool GetCtrlTargetPoint(float out[3]) const;

    // Warps of the party: the actor is put at or beside this character.
    void PlaceActorAtMe(TActor* actor) const;
    void PlaceActorBeside(TActor* actor) const;
    // Only a switched-out heroine is brought over (state flag 20 raised).
    bool WarpToIfSwitchedOut(const TAcrCoreChara* other);
    bool WarpBesideIfSwitchedOut(const TAcrCoreChara* other);

    // The mesh has the part and its part group is not broken.
    bool IsPartAttached(const char* name) const;

    // The rotation (x, y, z, w) that turns unit vector from onto to.
    static void ShortestArcRotation(float out[4], const float from[3], const float to[3]);

    // The damage path.
    // Refused for a carried object, overridden target groups and self-hits.
    bool ApplyHit(CDamageInfo* hit);
    // True when the hit was taken (also by a counter or guard), false when
    // refused.
    bool ApplyDamage(CDamageInfo* hit);
    void PlayHitEffect(const CDamageInfo* hit);
    void PlayHitSoundAtCamera(const CDamageInfo* hit);
    // The attacker's side of a hit it dealt: hit marks, points, gauges and
    // hit stop.
    void OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit);
    // A grab takes a calm, free defender in front of the attacker once its
    // stagger count runs out.
    bool CanBeGrabbedBy(const TAcrCoreChara* attacker);
    // The point within the cone ahead (cosine limit, ground range, height
    // window); on success the three limits tighten to the point's values.
    bool IsInFrontCone(const float point[3], float* cosine, float* range, float* height) const;
    bool IsInFrontConeOf(const TAcrEntity* other, float cosine, float range, float height) const;
    bool IsPointInFrontCone(const float point[3], float cosine, float range, float height) const;
    // The point within the cone ahead and the ground range, at any height.
    bool IsInViewCone(const float point[3], float cosine, float range) const;
    // Enemies on all four sides or on three neighbouring twelfths of the
    // circle around it, as the installed judge walks them; false without one.
    bool IsSurrounded() const;
    // Root motion moves the actor again and gravity comes back (not for bosses).
    void StopRootMotion();
    // Pulls of kind-34 hits gather here and move the model once a frame.
    void AddPull(const CDamageInfo* hit) override;
    void ApplyPull() override;
    const float* GetPull() const { return m_pull; }


    // The barrier exists and is up.
    bool IsBarrierUp() const;
    // The barrier starts (its level and strength); nothing without one.
    void StartBarrierEffect(int32_t level, float strength);
    // Once a frame from the enemy and heroine updates: the barrier is shown
    // only while the character takes part (not switched out, in game control).
    // Refused while a mirage runs or when no clone actor is found; it lasts
    // 30 seconds, 40 and 50 at ecstasy levels 2 and 3.
    bool StartMirage();
    // The actor named "MIRAGE" driven by a new mirage task, a child of this.
    bool CreateMirage();
    TSkillMirage* GetMirage() const { return m_mirage; }
    float GetMirageTimer() const { return m_mirageTimer; }
    // The mirage's part of UpdateSkillTasks: its time runs while the
    // character takes part; out of play or out of time it ends.
    void StepMirage(bool visible);
    // The mirage task is going: this no longer holds it, and a clone gone
    // with it ends the mirage's time.
    void ForgetMirage(const TSkillMirage* mirage, bool cloneAlive);
    void UpdateSkillTasks();

protected:
    uint8_t GetCharaFlags() const { return m_charaFlags; }
    // Every character builds an enemy or a player state.
    TAcrCharaState* CharaState() const;
    // The components of a heroine or an enemy, with its state; those built
    // before one that throws are freed.
    template <class State>
    void BuildFighterComponents(TActor* actor);

private:
    CFocusMark m_mark;
    TSkillMirage* m_mirage = nullptr;
    float m_mirageTimer = -1.0f;
    float m_pull[3] = {};
    TActor* m_proxy = nullptr;
    TActor* m_activeProxy = nullptr;
    int32_t m_lastPick = -1;
    uint8_t m_charaFlags = 0;
};

// A playable heroine: besides the character she follows her returning
// weapon and the abilities her bullets give, answers the heroine-only
// built-in requests, bleeds while her berserk gauge is up and blinks and
// sways while the twin combination runs.
class TAcrCorePlayer : public TAcrCoreChara {
public:
    enum : uint8_t {
        PLAYER_WEAPON_OUT = 0x01,
        PLAYER_WEAPON_CAUGHT = 0x02,
        PLAYER_BEFORE_GAME_CONTROL = 0x04,
        PLAYER_BLINK = 0x08,
        PLAYER_SWAY = 0x10,
    };

    explicit TAcrCorePlayer(TActor* actor);
    // Her bullets stop with her.
    ~TAcrCorePlayer() override;
    int32_t Init() override;
    // Twin look, bullets; in game control the bleeding and the revival of a
    // heroine marked dead with HP left; the weapon render.
    int32_t Update() override;
    // Bullets whose program ended leave; the returning weapon flies while a
    // bullet of a returning kind is listed and is caught (one frame) when
    // the last one is gone.
    void UpdateBullets() override;
    // Cell 1 values 1 and 104 name the bullet of the charge level: 2, 3, 4
    // and 105, 106, 107 for levels 0, 1, 2.
    const uint8_t* FindBulletRecord(const uint8_t* row) const override;
    // Only while the state is bound to a status record.
    bool IsPlayer() const override;
    bool CanRestorePhase() const override { return false; }
    bool IsBeforeGameControl() const override { return (m_playerFlags & PLAYER_BEFORE_GAME_CONTROL) != 0; }
    // A free partner gives kind 1; a berserk heroine's kind 1 becomes 39.
    int32_t AdjustGivenKind(int32_t kind) const override;
    // The state's flag 17 while she waits for an event.
    bool WaitEventOn() override;
    bool WaitEventOff() override;
    bool IsWaitingEvent() const override;
    // The statue touch.
    bool Purify() override;
    bool Revive() override;
    float GetSearchRange() const override { return 3500.0f; }
    // Refused: herself, more than 1000 above or below, not nearer than the
    // candidate, 90 degrees or more off her facing, or out of her sight.
    bool TestTargetCandidate(CTargetCandidate* candidate, const TAcrEntity* other) const override;
    // The physics position raised by 200; she is aimed at the same point.
    void GetLockOnPoint(float out[3]) const override;
    void GetAimPoint(float out[3]) const override { GetLockOnPoint(out); }
    bool IsBoomerangOut() const override;
    bool IsBoomerangCaught() const override { return (m_playerFlags & PLAYER_WEAPON_CAUGHT) != 0; }
    bool NotifyBulletKind(int32_t kind) override;
    void OnAttackHit(const CDamageInfo* hit) override;
    void ClearBulletKinds() override { m_abilityBits = 0; }
    bool AddBulletKind(int32_t kind) override;
    bool HasAbility(int32_t n) const override;
    // The game-control bracket: the bit is the answer, so that the request
    // after the bracket goes on to an action or motion of its name.
    bool BeforeGameControl() override;
    bool AfterGameControl() override;

    uint8_t GetPlayerFlags() const { return m_playerFlags; }
    uint32_t GetAbilityBits() const { return m_abilityBits; }
    float GetBlinkTime() const { return m_blinkTime; }
    float GetSwayPhase() const { return m_swayPhase; }
    // One frame of the bleeding; rolls rand().
    void Bleed();
    // The blink and sway of the twin combination.
    void StepTwinLook();

private:
    // Whether any listed bullet is of a returning kind; the ability bits anew.
    bool CollectBulletKinds();
    void StartBlink();
    void StepBlink();
    void StopBlink();
    void StepSway();

    float m_blinkTime = 0.0f;
    float m_swayPhase = 0.0f;
    uint32_t m_abilityBits = 0;
    uint8_t m_playerFlags = 0;
};

// The bullet-kind classes of the heroines' bullets.
bool IsReturningBulletKind(int32_t kind);
bool IsControllerResetBulletKind(int32_t kind);
// The ability bit (2, 3, 5 or 11) a bullet kind gives; -1 for none.
int32_t GetBulletAbilityBit(int32_t kind);

// Every enemy: guards and counters hits with actions its own action data
// marks (rows 82, 101 and 103), tuned by its spawn record's parameter
// record; pulses its colour, follows an attacker's launch and shakes along
// a hit.
class TAcrCoreEnemy : public TAcrCoreChara {
public:
    enum : int32_t {
        GUARD_NONE = -1,
        GUARD_STARTED = 1,
        GUARD_BROKEN = 2,
        GUARD_COUNTER = 3,
        COUNTER_NONE = -1,
        COUNTER_STARTED = 1,
        COUNTER_LAST = 2,
    };
    enum : uint8_t {
        ENEMY_PULSE = 0x01,
    };

    explicit TAcrCoreEnemy(TActor* actor);
    // Takes the marked actions and the counter uses, asks for the camera
    // fade.
    int32_t Init() override;
    // The pulse, then the guard and counter steps.
    int32_t Update() override;
    // The state dies of the hit; its death ends in Disappear.
    bool Kill(CDamageInfo* hit) override;
    bool IsGuarding() const override { return m_guardTime > 0.0f; }
    int32_t GetCounterUses() const override { return m_counterUses; }
    float GetCounterUsesRate() const override;
    bool EnterControlMode3() override;
    // Only spawn groups 226 and 231 can go berserk.
    bool IsBerserkModeLocked() const override;
    void StartPulse() override { m_enemyFlags |= ENEMY_PULSE; }
    void StopPulse() override;
    bool IsPulsing() const override { return (m_enemyFlags & ENEMY_PULSE) != 0; }
    bool IsEnemy() const override { return true; }
    bool IsLargeEnemy() const override;
    bool IsKind88To90() const override;
    // The mission's damage condition.
    void AdjustDamage(const CDamageInfo* hit, float* amount) const override;
    bool TryGuardHit(CDamageInfo* hit) override;
    bool TryCounterHit(CDamageInfo* hit) override;
    void ResetGuardAndCounter() override;
    // The model shakes along the hit.
    void KnockBack(const float contact[3], const float direction[3]) override;
    // Every cue of GetHitSounds at the contact point.
    void PlayHitSound(const CDamageInfo* hit, const float toCamera[3], float distance) override;
    // The cues of a hit taken, in request order (at most four): a boss's
    // weapon sounds, a cut body, the cool variant of a final-weapon hit, a
    // berserk hit's fall. A row's own cue is copied into text.
    int32_t GetHitSounds(const CDamageInfo* hit, const char* out[4], char text[32]) const;
    bool TryFollowLaunch(CDamageInfo* hit) override;
    void ReleaseFollow() override;
    bool IsFollowing() const override { return GetFollowTarget() != nullptr; }
    TAcrCoreChara* GetFollowTarget() const override;
    // Riding a launcher's arc: her travel replaces its own, her jump grace
    // carries it over the ground, and landing from the ride brakes it.
    void OnLand() override;
    bool AdjustMove(float* displacement) override;
    bool IsCarried() const override;
    // While the launcher flies: its arc again and its camera point, raised
    // with the height between the two; otherwise the stored point eases
    // towards the caller's (out in and out; its height stays).
    void GetFollowCameraPoint(float out[3], bool* held) override;
    const float* GetFollowCameraPointStored() const { return m_followCameraPoint; }

    // Kind flags known, on the ground, legs and arms whole.
    bool CanGuardNow() const;
    bool IsInGuardAction() const;
    bool IsInCounterAction() const;
    bool IsActionOfRecord(const AcnActionRecord* record) const;
    // Within a third of a half turn of the attacker; a non-boss never turns
    // to kind 6 or hit type 1.
    bool IsHitFromFront(const CDamageInfo* hit) const;
    void StartGuard();
    void StartCounter();
    void StepGuard(float frameTime);
    void StepCounter(float frameTime);
    // The colour k = 2 sin(3.14 phase) + 1 once a second of game time.
    void StepPulse(float frameTime);
    void CopyFollowArc();
    // The enemy's side of its AI's fight phases, once a frame: a hit taken
    // while the first interrupt is pending counts towards ending it (three
    // do), and once the action an interrupt requested has run the phase
    // advances; actor kind 20 advances when its final phase is ready.
    void StepPhases();
    // A sub actor of this one's asset (entity type 8) made through the actor
    // manager, once; false when none could be made.
    bool CreateSubActor();

    int32_t GetGuardState() const { return m_guardState; }
    float GetGuardTime() const { return m_guardTime; }
    int32_t GetCounterState() const { return m_counterState; }
    float GetCounterTime() const { return m_counterTime; }
    float GetPulsePhase() const { return m_pulsePhase; }
    const AcnActionRecord* GetGuardAction(int32_t n) const { return n >= 1 && n <= 3 ? m_guardActions[n - 1] : nullptr; }
    const AcnActionRecord* GetCounterAction(int32_t n) const {
        return n >= 1 && n <= 4 ? m_counterActions[n - 1] : nullptr;
    }
    const AcnActionRecord* GetGuardCounterAction() const { return m_guardCounterAction; }

private:
    const EnemyParamRecord* GetParam() const;
    // The current action has a row of that type whose cell holds the value
    // (or at most it).
    bool CurrentActionHas(int32_t type, int32_t cell, int32_t value, bool atMost) const;
    void FindMarkedActions();
    bool RequestRecord(const AcnActionRecord* record, bool bit3, bool bit4);
    void ResetAIMode();

    // The AI's last request when an interrupt began, and the action that
    // interrupt requested since (null until it has requested one).
    const uint8_t* m_phaseRequestBefore = nullptr;
    const uint8_t* m_phaseAction = nullptr;
    bool m_phasePending = false;
    const AcnActionRecord* m_guardActions[3] = {};
    float m_pulsePhase = 0.0f;
    float m_guardTime = 0.0f;
    int32_t m_guardState = GUARD_NONE;
    const AcnActionRecord* m_counterActions[4] = {};
    float m_counterTime = 0.0f;
    int32_t m_counterState = COUNTER_NONE;
    int32_t m_counterUses = 0;
    const AcnActionRecord* m_guardCounterAction = nullptr;
    CCharaHandle m_followTarget;
    float m_followCameraPoint[3] = {};
    uint8_t m_enemyFlags = 0;
};

class TAcrCoreSub : public TAcrCoreChara {
public:
    explicit TAcrCoreSub(TActor* actor);
    bool IsSub() const override { return true; }
};

class TAcrCoreCast : public TAcrEntity {
public:
    explicit TAcrCoreCast(TActor* actor);
};

class TAcrCoreModel : public TAcrEntity {
public:
    explicit TAcrCoreModel(TActor* actor);
    bool IsModel() const override { return true; }
};

class TAcrCoreParts : public TAcrEntity {
public:
    explicit TAcrCoreParts(TActor* actor);
    bool IsParts() const override { return true; }
};

class TAcrCorePhysics : public TAcrEntity {
public:
    explicit TAcrCorePhysics(TActor* actor);
    bool IsPhysics() const override { return true; }
};

class TAcrCoreField : public TAcrEntity {
public:
    explicit TAcrCoreField(TActor* actor);
    bool IsField() const override { return true; }
};

class TAcrCoreGimmick : public TAcrEntity {
public:
    explicit TAcrCoreGimmick(TActor* actor);
};
