#pragma once
// The strategy component: the actor-level questions that a mirage clone
// must answer for itself. The ordinary strategy forwards each one to the
// actor's state.
#include <cstddef>
#include <cstdint>

#include "TAcrCore.h"

class CAcnLineEffectBase;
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
    // A hit this actor dealt was taken by the defender.
    virtual void OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit);
    // Asked by the bullet line before it fires.
    virtual bool CanFireBullet(int32_t) const { return true; }
    virtual bool IsRealCharacter() const { return true; }
    virtual void MakeBerserk() const;
    virtual bool IsBerserk() const;
    // The effect component's voice, line effect, gated line effect and
    // source (blood) effect; each true when it played.
    virtual int32_t PlayVoice(TAcrCoreChara* chara, float distance, const char* const* names, int32_t count);
    virtual bool PlayEffect(const CAcnLineEffectBase* line);
    virtual bool PlayLineEffect(const CAcnLineEffectBase* line);
    virtual bool SpawnLineBlood(const CAcnLineEffectBase* source);
    virtual bool IsMirage() const { return false; }
    // The charge level that counts for this actor: its controller's.
    virtual int32_t GetChargeLevel() const;
};

// A mirage clone's strategy: answers from the values its owner copied in,
// keeps no gauges, shows no effects and stays silent.
class TAcrStrategyMirage : public TAcrStrategy {
public:
    enum : uint8_t {
        MIRAGE_WPN_LV_FINAL = 1u << 0,
        MIRAGE_FINAL_DRIVE = 1u << 1,
        MIRAGE_BERSERK = 1u << 2,
    };
    using TAcrStrategy::TAcrStrategy;
    const char* GetClassName() const override { return "TAcrStrategyMirage"; }
    size_t GetSize() const override { return sizeof(TAcrStrategyMirage); }
    float GetTimeScale() const override { return m_timeScale; }
    bool IsWpnLvFinal() const override { return (m_modeBits & MIRAGE_WPN_LV_FINAL) != 0; }
    bool IsFinalDrive() const override { return (m_modeBits & MIRAGE_FINAL_DRIVE) != 0; }
    float GetEmotionFactor4() const override { return m_factor4; }
    // The copied rate cut to 0.3, by the controlled heroine's weapon.
    float GetAttackRate(const CDamageInfo* hit) const override;
    // Only the hit counter of the heads-up display.
    void OnHitGiven(TAcrCoreChara* defender, const CDamageInfo* hit) override;
    bool IsRealCharacter() const override { return false; }
    void MakeBerserk() const override {}
    bool IsBerserk() const override { return (m_modeBits & MIRAGE_BERSERK) != 0; }
    int32_t PlayVoice(TAcrCoreChara*, float, const char* const*, int32_t) override { return 0; }
    bool PlayEffect(const CAcnLineEffectBase*) override { return false; }
    bool PlayLineEffect(const CAcnLineEffectBase*) override { return false; }
    bool SpawnLineBlood(const CAcnLineEffectBase*) override { return false; }
    bool IsMirage() const override { return true; }
    int32_t GetChargeLevel() const override { return m_chargeLevel; }

    void SetTimeScale(float scale) { m_timeScale = scale; }
    void SetFactor4(float factor) { m_factor4 = factor; }
    void SetAttackRate(float rate) { m_attackRate = rate; }
    void SetWpnLvFinal(bool on) { SetModeBit(MIRAGE_WPN_LV_FINAL, on); }
    void SetFinalDrive(bool on) { SetModeBit(MIRAGE_FINAL_DRIVE, on); }
    void SetBerserk(bool on) { SetModeBit(MIRAGE_BERSERK, on); }
    void SetChargeLevel(int32_t level) { m_chargeLevel = level; }

private:
    void SetModeBit(uint8_t bit, bool on) {
        m_modeBits = on ? static_cast<uint8_t>(m_modeBits | bit) : static_cast<uint8_t>(m_modeBits & ~bit);
    }

    float m_timeScale = 1.0f;
    float m_factor4 = 1.0f;
    float m_attackRate = 1.0f;
    int32_t m_chargeLevel = 5;
    uint8_t m_modeBits = 0;
};
