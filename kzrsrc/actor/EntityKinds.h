#pragma once
// The entity kinds: each chooses and builds the components its kind needs
// and answers its own type tests.
#include <cstdint>

#include "AcrMark.h"
#include "TAcrEntity.h"

// Every character (heroine, enemy, sub actor): in the character registry
// while it lives, with a focus mark of its own.
class TAcrCoreChara : public TAcrEntity {
public:
    explicit TAcrCoreChara(TActor* actor);
    ~TAcrCoreChara() override;
    CAcrMark* GetMark() const override { return const_cast<CFocusMark*>(&m_mark); }
    bool IsChara() const override { return true; }
    int32_t GetControlMode() const override;
    // In mode 0 or held in phase 6, else while the state raises flag 5.
    bool IsCatchable() const override;
    // Param record 0, row 0, cell 3; -1 without action data.
    int32_t GetKindId() const;
    // "Param" record 0: with key >= 0 its n-th row of that type (n < 0 as 0);
    // with key < 0 the record itself (n < 0) or its n-th row. Null without.
    const uint8_t* FindParamRecord(int32_t key, int32_t n) const;
    // The physics component's last world matrix and position.
    bool GetWorldMatrix(Vectormath::Aos::Matrix4* out) const;
    bool GetWorldPosition(float out[3]) const;
    // Control phase 2 or more while the heads-up display is on ("$hud" 1).
    bool IsInGameControl() const override;
    void AdjustWorldMatrix(Vectormath::Aos::Matrix4* matrix) const override;
    // Show, hide and the control phases also start, stop and switch the
    // controller.
    bool OnShow(int32_t mode) override;
    bool OnHide(int32_t mode) override;
    void OnPhase(int32_t phase) override;

private:
    CFocusMark m_mark;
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
