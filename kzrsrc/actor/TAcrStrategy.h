#pragma once
// The strategy component: the actor-level questions that a mirage clone
// must answer for itself. The ordinary strategy forwards each one to the
// actor's state.
#include <cstddef>
#include <cstdint>

#include "TAcrCore.h"

class CDamageInfo;
class TAcrCoreChara;

class TAcrStrategy : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
    virtual const char* GetClassName() const { return "TAcrStrategy"; }
    virtual size_t GetSize() const { return sizeof(TAcrStrategy); }
    // Without a state each answers neutrally (1.0, false).
    virtual float GetTimeScale() const;
    virtual bool IsWpnLvFinal() const;
    virtual bool IsFinalDrive() const;
    virtual float GetEmotionFactor4() const;
    virtual float GetAttackRate(const CDamageInfo* hit) const;
    // Asked by the bullet line before it fires.
    virtual bool CanFireBullet(int32_t) const { return true; }
    virtual bool IsRealCharacter() const { return true; }
    virtual void MakeBerserk() const;
    virtual bool IsBerserk() const;
    virtual bool IsMirage() const { return false; }
    // The charge level that counts for this actor: its controller's.
    virtual int32_t GetChargeLevel() const;
    // A hit this actor dealt was taken by the defender.
    virtual void OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit);
};
