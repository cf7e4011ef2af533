#pragma once
// A character's effect component: the one place through which the actor's
// visual and audible feedback starts and ends — kit effects, prop actors and
// weapon traces of action lines, the hit spark and blood when it is struck,
// reload sparks, its tracked sound cues and voices. Effect handles come from
// fixed pools made with the component, so starting an effect during combat
// allocates nothing.
#include <cstddef>
#include <cstdint>

#include "AcrEffect.h"
#include "TAcrCore.h"
#include "ZodivArray.h"

class CAcnLineEffectBase;
class CAcnLineModel;
class CAcnLineTrace;
class CDamageInfo;
class CEffectReqCtrl;
class TAcrCoreChara;
class TAcrOneEffect;
class TChargeEffect;

// The base every effect component shares.
class TAcrEffect : public TAcrCore {
public:
    using TAcrCore::TAcrCore;
};

enum : int32_t {
    ACN_EFFECT_LINE_HANDLES = 50,
    ACN_EFFECT_MODEL_HANDLES = 2,
    ACN_EFFECT_TRACE_HANDLES = 26,
    ACN_EFFECT_SOUND_HANDLES = 10,
};

// The one-shot slots, in order.
enum : int32_t {
    ONE_EFFECT_ANGRY = 0,
    ONE_EFFECT_BERSERK = 1,  // the normal and the transformation berserk
    ONE_EFFECT_COOL_HAND = 2,
    ONE_EFFECT_RECOVERY = 3,
    ONE_EFFECT_BRAKE = 4,
    ONE_EFFECT_DEATH = 5,
    ONE_EFFECT_IMPURITY = 6,
    ONE_EFFECT_RING = 7,
    ONE_EFFECT_DEVIDE_BLOOD = 8,
    ONE_EFFECT_SLOTS = 9,
};

// Flags byte.
enum : uint8_t {
    ACN_EFFECT_BARRIER_RUNNING = 1u << 0,
    ACN_EFFECT_DEATH_STARTED = 1u << 1,
    ACN_EFFECT_TRACK_SANDSTORM = 1u << 2,
    ACN_EFFECT_TRACK_MIASMA = 1u << 3,
};

class TAcrAcnEffect : public TAcrEffect {
public:
    explicit TAcrAcnEffect(TActor* actor);
    ~TAcrAcnEffect() override;

    // Follows the line effects, restarts tracked ones and keeps the barrier
    // effect with the action that dealt the hit.
    int32_t Update() override;

    virtual void PlayBreechSE();
    // The one-shot looks, each a child task in its slot. To release a slot
    // ends its task (state 3) and empties it; to replace it releases it and
    // starts a new task there.
    virtual void StartAngry();
    virtual void EndAngry();
    virtual void StartBerserk();
    virtual void EndBerserk();
    virtual void StartTransform();
    // The transformation's last flash, then the slot released.
    virtual void FinishTransform();
    // A one-frame flash of the hands, in no slot.
    virtual void PlayCoolSuccess();
    // A live hand light answers for itself; else a new one.
    virtual bool StartCoolHand();
    virtual void EndCoolHand();
    // A live one is retriggered, else a new one started.
    virtual void StartRecovery();
    virtual void EndRecovery();
    virtual void StartBrake();
    virtual void EndBrake();
    virtual bool IsRecovering();
    // One of its one-shot tasks reports running (the recovery while it heals).
    bool IsBusy() const;
    // At most once per component.
    virtual void StartDeath(int32_t kind);
    virtual void EndDeath();
    virtual void StartImpurity();
    virtual void EndImpurity();
    virtual void StartRing();
    virtual void EndRing();
    virtual void StartDevideBlood();
    virtual void EndDevideBlood();
    // Reload sparks at the owner's bones: two tables (table 0 and any other)
    // of entries by kind 1-5 and variant 0-1; others do nothing.
    virtual void PlayReloadEffect(int32_t table, int32_t kind, int32_t variant, float scale);
    // The attacker's side of a hit that dealt damage: the first such hit
    // records the running action (the barrier line follows it).
    virtual void OnActionHit();
    // An effect line of the actor ended: the record and the barrier go.
    virtual void ResetActionHit();
    // Each start tries the handles in order until one takes the line; each
    // end answers whether a handle held it.
    virtual bool StartLineEffect(const CAcnLineEffectBase* line);
    // Also the barrier, spinning-line and already-playing gates.
    virtual bool StartLineEffectGated(const CAcnLineEffectBase* line);
    virtual bool EndSourceEffect(const CAcnLineEffectBase* source);
    virtual bool EndLineEffect(const CAcnLineEffectBase* line);
    virtual bool StartSourceEffect(const CAcnLineEffectBase* source);
    virtual bool StartTraceEffect(const CAcnLineTrace* line);
    virtual bool EndTraceEffect(const CAcnLineTrace* line);
    virtual bool StartModelEffect(const CAcnLineModel* line);
    virtual bool EndModelEffect(const CAcnLineModel* line);
    // Every prop shown goes back, whatever its line does next.
    void ReleaseModelEffects();
    // The struck actor's spark and blood, throttled by the request's area.
    virtual bool PlayHitEffect(const CDamageInfo* hit, const CEffectReqCtrl& request);
    // The two weapon charges: child tasks with ids 1 and 2, made when absent.
    virtual bool StartCharge(int32_t kind);
    virtual void StopCharge();
    virtual bool IsCharging() const;
    virtual bool IsChargeKind(int32_t kind) const;
    virtual bool StartCharge2(int32_t kind);
    virtual void StopCharge2();
    virtual bool IsCharging2() const;
    virtual bool IsChargeKind2(int32_t kind) const;
    virtual void TrackSandstorm() { m_flags |= ACN_EFFECT_TRACK_SANDSTORM; }
    virtual void TrackMiasma() { m_flags |= ACN_EFFECT_TRACK_MIASMA; }
    // One of the names at random, at the character (null: unplaced), at half
    // volume for a partner of the controlled heroine; 1 when one played, 0
    // for a line without names.
    virtual int32_t PlayVoice(TAcrCoreChara* chara, float distance, const char* const* names, int32_t count);
    // The sound id kept for a sound line (its key); null when all ten are
    // taken by other lines.
    virtual int32_t* GetSeHandle(const void* key);
    virtual void ReleaseSeHandle(const void* key);

    // Through the owner's strategy, which a mirage answers with false.
    bool RequestLineEffect(const CAcnLineEffectBase* line);
    bool RequestLineEffectGated(const CAcnLineEffectBase* line);
    bool RequestSourceEffect(const CAcnLineEffectBase* source);
    int32_t RequestVoice(TAcrCoreChara* chara, float distance, const char* const* names, int32_t count);
    // The combo-step display: the step shown, counted from 1; a reset shows
    // none (0).
    void ShowComboStep(int32_t step) { m_comboStep = step; }
    void ResetComboStep() { m_comboStep = 0; }
    int32_t GetShownComboStep() const { return m_comboStep; }
    // "pl_jouka" at the joint "ido" and its sound.
    void PlayStatueTouch();
    // "pl_twinstart" 100 above the joint "ido".
    void PlayTwinStart();

    const CAcrEffBis& GetLineHandle(int32_t i) const { return m_lineEffects[static_cast<uint32_t>(i)]; }
    const CAcrEffModel& GetModelHandle(int32_t i) const { return m_modelEffects[static_cast<uint32_t>(i)]; }
    const CAcrEffTrace& GetTraceHandle(int32_t i) const { return m_traces[static_cast<uint32_t>(i)]; }
    // The slot's task; the placeholder (never live) when it holds none.
    TAcrOneEffect* GetSlot(int32_t slot) const;
    // The charge task of that id (1 or 2) still charging or idle, or null.
    TChargeEffect* GetCharge(int32_t id) const;
    const void* GetHitAction() const { return m_hitAction; }
    const CAcnLineEffectBase* GetBarrierLine() const { return m_barrierLine; }
    const CAcnLineEffectBase* GetSandstormLine() const { return m_sandstormLine; }
    const CAcnLineEffectBase* GetMiasmaLine(int32_t i) const { return m_miasmaLines[i & 1]; }
    uint8_t GetFlags() const { return m_flags; }
    const char* GetLastVoice() const { return m_lastVoice; }

private:
    TAcrCoreChara* Owner() const;
    // The sandstorm / miasma step: restart the remembered line once its
    // effect ended, or remember the first line found with the mark.
    void TrackLine(const CAcnLineEffectBase** remembered, uint8_t mark);
    void TrackBarrier();
    void FollowBerserk();
    void ReleaseSlot(int32_t slot);
    void ReplaceSlot(int32_t slot, TAcrOneEffect* task);
    bool StartChargeOf(int32_t id, int32_t kind);

    Zodiv::PArray<CAcrEffBis> m_lineEffects;
    Zodiv::PArray<CAcrEffModel> m_modelEffects;
    Zodiv::PArray<CAcrEffTrace> m_traces;
    int32_t m_seIds[ACN_EFFECT_SOUND_HANDLES];
    uint64_t m_seKeys[ACN_EFFECT_SOUND_HANDLES];
    TAcrOneEffect* m_slots[ONE_EFFECT_SLOTS];
    const void* m_hitAction = nullptr;
    const CAcnLineEffectBase* m_barrierLine = nullptr;
    const CAcnLineEffectBase* m_sandstormLine = nullptr;
    const CAcnLineEffectBase* m_miasmaLines[2] = {};
    char m_lastVoice[64] = {};
    int32_t m_comboStep = 0;
    uint8_t m_flags = 0;
};

// A cue at the actor (null: unplaced), heard within the distance of the
// camera; the slot it plays in reaches handle once played. Always -1.
int32_t PlayActorSE(TAcrCoreChara* chara, const char* cue, float volume, float distance, int32_t* handle);
void StopActorSE(const char* cue);

// Every third blood-spilling hit of the whole game spawns blood drops; the
// count is shared by all actors.
int32_t GetHitBloodCounter();
void ResetHitBloodCounter();
