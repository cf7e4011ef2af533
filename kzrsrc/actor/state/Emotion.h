#pragma once
// A character's emotion: a small task its state keeps as the current one
// (normal, angry, berserk, ecstasy drive). It reports its kind and ten
// factors through which the state scales attack, defence, gauges and drains;
// anger and the heroines' berserk moods end themselves by asking for
// "ATN_EMO_NORMAL".
#include <cstdint>

#include "TAcrCore.h"

class TAcrAcnEffect;
class TAcrEntity;
class TAcrCharaState;

enum : int32_t {
    EMOTION_NORMAL = 0,
    EMOTION_ANGRY = 1,
    EMOTION_BERSERK = 2,
    EMOTION_FACTORS = 10,
};

class TEmotion : public TZodivMemory {
public:
    // The shared normal emotion has no entity.
    explicit TEmotion(TAcrEntity* entity);
    virtual const char* GetClassName() const { return "TEmotion"; }
    virtual int32_t GetKind() const { return EMOTION_NORMAL; }
    // Factor n of 0..9; 1.0 for every n outside.
    virtual float GetFactor(int32_t n) const;
    // The character's look of this emotion through its effect component,
    // on as the emotion comes, off as it goes (the normal one has none).
    virtual void SwitchLook(TAcrAcnEffect*, bool) {}
    TAcrEntity* GetOwner() const { return m_entity; }

protected:
    TAcrCharaState* GetCharaState() const { return m_charaState; }
    // Asks the actor for "ATN_EMO_NORMAL" (next frame).
    void RequestNormal() const;

private:
    TAcrEntity* m_entity;
    TAcrCharaState* m_charaState;
};

// Ten seconds (times the angry time rate) of doubled points and emotion
// factor 1, then back to normal.
class TEmoAngry : public TEmotion {
public:
    explicit TEmoAngry(TAcrEntity* entity);
    int32_t Update() override;
    const char* GetClassName() const override { return "TEmoAngry"; }
    int32_t GetKind() const override { return EMOTION_ANGRY; }
    float GetFactor(int32_t n) const override;
    void SwitchLook(TAcrAcnEffect* effect, bool on) override;
    float GetElapsed() const { return m_elapsed; }

private:
    float m_elapsed = 0.0f;
};

class TEmoBerserk : public TEmotion {
public:
    using TEmotion::TEmotion;
    const char* GetClassName() const override { return "TEmoBerserk"; }
    int32_t GetKind() const override { return EMOTION_BERSERK; }
    float GetFactor(int32_t n) const override;
    void SwitchLook(TAcrAcnEffect* effect, bool on) override;

protected:
    // The heroines' moods: their factors (attack as given, gauge and HP
    // drains through the runaway rings, defence) and their drains, which run
    // only in game control (false otherwise).
    float GetHeroineFactor(int32_t n, float attack) const;
    bool DrainHeroine() const;
};

class TEmoEnemyBerserk : public TEmoBerserk {
public:
    using TEmoBerserk::TEmoBerserk;
    const char* GetClassName() const override { return "TEmoEnemyBerserk"; }
    float GetFactor(int32_t n) const override;
};

class TEmoEnemyEcstasyDrive : public TEmoBerserk {
public:
    using TEmoBerserk::TEmoBerserk;
    float GetFactor(int32_t n) const override;
    // The ecstasy drive's look is the transformation's.
    void SwitchLook(TAcrAcnEffect* effect, bool on) override;
};

// A heroine's berserk: her HP and berserk gauge drain while she is in game
// control, and she calms down when the gauge runs empty (not while her
// action data's kind flags hold 1).
class TEmoPlayerBerserk : public TEmoBerserk {
public:
    using TEmoBerserk::TEmoBerserk;
    int32_t Update() override;
    const char* GetClassName() const override { return "TEmoPlayerBerserk"; }
    float GetFactor(int32_t n) const override { return GetHeroineFactor(n, 2.0f); }
};

// A heroine's ecstasy drive: the berserk drains with a stronger attack.
class TEmoPlayerEcstasyDrive : public TEmoBerserk {
public:
    using TEmoBerserk::TEmoBerserk;
    int32_t Update() override;
    const char* GetClassName() const override { return "TEmoBerserk"; }
    float GetFactor(int32_t n) const override { return GetHeroineFactor(n, 2.5f); }
    void SwitchLook(TAcrAcnEffect* effect, bool on) override;
};

TEmotion* MakeEmotionAngry(TAcrEntity* entity);
// Berserk or ecstasy drive, heroine or enemy, as the entity allows.
TEmotion* MakeEmotionBerserk(TAcrEntity* entity);
// The normal emotion every character shares.
TEmotion* GetSharedEmotion();
