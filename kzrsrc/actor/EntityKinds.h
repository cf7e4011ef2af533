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
class TAcrStrategy;

// Every character (heroine, enemy, sub actor): in the character registry
// while it lives, with a focus mark of its own, a proxy actor that can stand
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
    CAcrMark* GetMark() const override { return const_cast<CFocusMark*>(&m_mark); }
    bool IsChara() const override { return true; }
    int32_t GetControlMode() const override;
    // In mode 0 or held in phase 6, else while the state raises flag 5.
    bool IsCatchable() const override;
    // Control phase 2 or more while the heads-up display is on ("$hud" 1).
    bool IsInGameControl() const override;
    void AdjustWorldMatrix(Vectormath::Aos::Matrix4* matrix) const override;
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
    // The character the player steers now: bound to the current party slot.
    bool IsControlledHeroine() const;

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
    // The bone's world position with w = 0.
    bool GetBonePoint(const char* name, float out[4]) const;
    // -1 without model.
    float GetMotionFrame() const;
    float GetMotionLength() const;
    // Added to the model's pending move.
    void AddModelMove(const float move[3]);
    // The model, physics and controller back to their start.
    void ResetComponents();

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

    // The rotation (x, y, z, w) that turns unit vector from onto to.
    static void ShortestArcRotation(float out[4], const float from[3], const float to[3]);

protected:
    uint8_t GetCharaFlags() const { return m_charaFlags; }

private:
    CFocusMark m_mark;
    float m_pull[3] = {};
    TActor* m_proxy = nullptr;
    TActor* m_activeProxy = nullptr;
    int32_t m_lastPick = -1;
    uint8_t m_charaFlags = 0;
};

class TAcrCorePlayer : public TAcrCoreChara {
public:
    explicit TAcrCorePlayer(TActor* actor);
    // Only while the state is bound to a status record.
    bool IsPlayer() const override;
    bool CanRestorePhase() const override { return false; }
    float GetSearchRange() const override { return 3500.0f; }
};

class TAcrCoreEnemy : public TAcrCoreChara {
public:
    explicit TAcrCoreEnemy(TActor* actor);
    bool IsEnemy() const override { return true; }
    bool IsLargeEnemy() const override;
    bool IsKind88To90() const override;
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
