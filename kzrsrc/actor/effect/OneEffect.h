#pragma once
// A character's long-lived looks (angry glow, berserk aura, hand light,
// death fire, severed-limb blood, impurity, recovery, ring glow, brake
// smoke, weapon charge): small tasks under the character's effect component,
// each with its own effect handles and a static table of effect lines that
// names the kit effect and the bone it plays at. The lines are shared by all
// characters; the handles are each task's own. Every task watches its owner
// each frame and stops or ends itself.
#include <cstddef>
#include <cstdint>

#include "AcnLine.h"
#include "AcrEffect.h"
#include "TAcrCore.h"

class TAcrCoreChara;

// An effect line of a static table whose bone and name the looks rewrite.
class COneEffectLine : public CAcnLineEffect {
public:
    COneEffectLine() : CAcnLineEffect(nullptr, nullptr) {}
    // A uniform local scale other than 1 goes on the diagonal.
    COneEffectLine(const char* bone, const char* effect, float scale = 1.0f, uint8_t flags = EFFECT_LINE_ENDS_EFFECT)
        : CAcnLineEffect(bone, effect, flags) {
        if (scale != 1.0f) SetLocalScale(scale);
    }
    void SetEffectName(const char* name);
    void SetBoneName(const char* name);
};

class TAcrOneEffect : public TZodivMemory {
public:
    explicit TAcrOneEffect(TAcrCoreChara* owner = nullptr) : m_owner(owner) {}

    virtual bool IsLive() const { return false; }
    virtual bool IsRunning() const { return false; }
    virtual void Retrigger() {}
    virtual void Finish() {}
    virtual const char* GetClassName() const { return "TAcrOneEffect"; }
    virtual size_t GetSize() const { return sizeof(*this); }

    TAcrCoreChara* GetOwner() const { return m_owner; }
    // The one task that stands in every empty slot: never live, no owner.
    static TAcrOneEffect* GetPlaceholder();

protected:
    TAcrCoreChara* m_owner;
};

// The enemy's angry glow: one scaled handle on the line its kind picks.
class TAngryEffect : public TAcrOneEffect {
public:
    static constexpr int32_t LINES = 9;
    explicit TAngryEffect(TAcrCoreChara* owner);
    int32_t Init() override;
    // In game control: started again when idle, then moved; else stopped.
    int32_t Update() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TAngryEffect"; }
    size_t GetSize() const override { return sizeof(*this); }

    // The line of a kind id and each line's scale.
    static int32_t LineOfKind(int32_t kind);
    static float ScaleOfLine(int32_t line);
    static const COneEffectLine& GetLine(int32_t i);
    const CAcrEffBis2& GetHandle() const { return m_handle; }

private:
    CAcrEffBis2 m_handle;
};

// The berserk aura on eleven bones, with the controlled heroine's heartbeat.
class TBerserkEffect : public TAcrOneEffect {
public:
    static constexpr int32_t LINES = 11;
    using TAcrOneEffect::TAcrOneEffect;
    // Out of play: everything stopped. Else idle handles start again in the
    // look's colour and name, all follow their bones, and the heartbeat runs.
    int32_t Update() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override = 0;
    size_t GetSize() const override = 0;
    virtual void GetColour(float out[4]) const = 0;

    // Seconds to the next beat at this health ratio (0..1).
    static float HeartbeatInterval(float healthRatio);
    float GetHeartbeatTimer() const { return m_heartbeat; }
    int32_t GetBeatCount() const { return m_beats; }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }

protected:
    // The look's shared lines and the names of lines 0-9 and of line 10.
    virtual COneEffectLine* GetLines() const = 0;
    virtual const char* GetBodyName() const = 0;
    virtual const char* GetLastName() const = 0;

private:
    void Heartbeat();

    CAcrEffBis m_handles[LINES];
    float m_heartbeat = 0.0f;
    int32_t m_beats = 0;
};

class TNormalBerserkEffect : public TBerserkEffect {
public:
    using TBerserkEffect::TBerserkEffect;
    const char* GetClassName() const override { return "TNormalBerserkEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    void GetColour(float out[4]) const override;
    static COneEffectLine* Lines();

protected:
    COneEffectLine* GetLines() const override { return Lines(); }
    const char* GetBodyName() const override { return "pl_bousou_drive"; }
    const char* GetLastName() const override { return "pl_bousou_drive2"; }
};

// The transformation's aura, coloured by the heroine's kind; its end plays
// a closing burst through the component (so a mirage shows none).
class TTransformEffect : public TBerserkEffect {
public:
    using TBerserkEffect::TBerserkEffect;
    void Finish() override;
    const char* GetClassName() const override { return "TTransformEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    void GetColour(float out[4]) const override;
    static void ColourOfKind(int32_t kind, float out[4]);
    static COneEffectLine* Lines();
    static const COneEffectLine& GetEndLine();

protected:
    COneEffectLine* GetLines() const override { return Lines(); }
    const char* GetBodyName() const override { return "pl_ddbouga_drive"; }
    const char* GetLastName() const override { return "pl_ddbouga_drive2"; }
};

// Light in both hands, with four needle trails on the right one (not for a
// partner); it ends itself once out of game control.
class TCoolHandEffect : public TAcrOneEffect {
public:
    static constexpr int32_t TRACES = 4;
    explicit TCoolHandEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Init() override;
    int32_t Update() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TCoolHandEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }
    const CAcrEffTrace& GetTrace(int32_t i) const { return m_traces[i]; }
    static const CAcnLineTrace& GetTraceLine(int32_t i);

private:
    CAcrEffBis m_handles[2];
    CAcrEffTrace m_traces[TRACES];
};

// The hands flash once after a cool hit: one frame, then the task ends.
class TCoolSuccess : public TAcrOneEffect {
public:
    explicit TCoolSuccess(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Init() override;
    int32_t Update() override;
    const char* GetClassName() const override { return "TCoolSuccess"; }
    size_t GetSize() const override { return sizeof(*this); }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }

private:
    CAcrEffBis m_handles[2];
};

// Death fire: one more bone of the kind's row catches fire each frame, up to
// eight. Kind 1 (a berserk whole-body break) uses the second table.
class TDeadEffect : public TAcrOneEffect {
public:
    static constexpr int32_t BONES = 8;
    static constexpr int32_t TABLE_ROWS = 116;
    struct Row {
        const char* m_effect;
        const char* m_bones[BONES];
        float m_scale;
    };
    TDeadEffect(TAcrCoreChara* owner, int32_t kind);
    int32_t Update() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TDeadEffect"; }
    size_t GetSize() const override { return sizeof(*this); }

    // Row i of the table (second = kind 1's).
    static const Row& GetRow(bool second, int32_t i);
    int32_t GetIndex() const { return m_index; }
    int32_t GetCount() const { return m_count; }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }
    const COneEffectLine& GetOwnLine(int32_t i) const { return m_lines[i]; }

private:
    void Step();

    CAcrEffBis m_handles[BONES];
    COneEffectLine m_lines[BONES];
    int32_t m_kind;
    int32_t m_index = 0;
    float m_scaleDivisor = 1.0f;
    int32_t m_count = 0;
};

// Blood from a severed body: started on the first update, ended by Finish.
class TDevideBloodEffect : public TAcrOneEffect {
public:
    explicit TDevideBloodEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Update() override;
    void Finish() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TDevideBloodEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }

private:
    CAcrEffBis m_handles[4];
    bool m_started = false;
};

// The impurity aura on twelve bones; it lasts as long as its actor.
class TImpurityEffect : public TAcrOneEffect {
public:
    static constexpr int32_t LINES = 12;
    explicit TImpurityEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Init() override;
    int32_t Update() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TImpurityEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }

private:
    CAcrEffBis m_handles[LINES];
};

// Blood drawn in while health comes back: a low group (lines 0-7) and a
// stronger high group (8-16) by the state's recovery value.
class TRecoveryEffect : public TAcrOneEffect {
public:
    static constexpr int32_t LINES = 17;
    static constexpr int32_t HIGH_FIRST = 8;
    explicit TRecoveryEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Init() override;
    int32_t Update() override;
    void Retrigger() override;
    void Finish() override;
    bool IsRunning() const override { return m_running; }
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TRecoveryEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool IsHigh() const { return m_high; }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }
    static const CAcnLineBlood& GetLine(int32_t i);

private:
    float RecoveryValue() const;

    CAcrEffBis m_handles[LINES];
    bool m_running = false;
    bool m_high = false;
};

// The key item's glow on the left ring finger; ended by a kill.
class TRingEffect : public TAcrOneEffect {
public:
    explicit TRingEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Init() override;
    int32_t Update() override;
    void Retrigger() override;
    void Finish() override;
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TRingEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    const CAcrEffBis& GetHandle() const { return m_handle; }

private:
    CAcrEffBis m_handle;
};

// Smoke at both toes while the character brakes and is in play.
class TBrakeEffect : public TAcrOneEffect {
public:
    explicit TBrakeEffect(TAcrCoreChara* owner) : TAcrOneEffect(owner) {}
    int32_t Update() override;
    void Retrigger() override { m_active = true; }
    void Finish() override { m_active = false; }
    bool IsLive() const override { return true; }
    const char* GetClassName() const override { return "TBrakeEffect"; }
    size_t GetSize() const override { return sizeof(*this); }
    bool IsActive() const { return m_active; }
    const CAcrEffBis& GetHandle(int32_t i) const { return m_handles[i]; }

private:
    CAcrEffBis m_handles[2];
    bool m_active = false;
};

// A weapon charge in the right hand: a burst when a charge (or another
// kind) begins, and the kind's glow for as long as it lasts. Ending its line
// leaves the kit effect running: Stop ends the task.
class TChargeEffect : public TZodivMemory {
public:
    static constexpr int32_t KINDS = 5;
    enum : uint8_t { CHARGE_ACTIVE = 0x01, CHARGE_STOPPED = 0x02 };
    explicit TChargeEffect(TAcrCoreChara* owner) : m_owner(owner) {}
    // Kind 0-4; false when the glow did not start (or the kind is unknown).
    bool Start(int32_t kind);
    void Stop();
    int32_t Update() override;

    bool IsActive() const { return (m_flags & CHARGE_ACTIVE) != 0; }
    bool IsStopped() const { return (m_flags & CHARGE_STOPPED) != 0; }
    int32_t GetKind() const { return m_kind; }
    TAcrCoreChara* GetOwner() const { return m_owner; }
    const CAcrEffBis& GetMainHandle() const { return m_main; }
    const CAcrEffBis& GetBurstHandle() const { return m_burst; }
    static const char* NameOfKind(int32_t kind);
    static const COneEffectLine& GetLine();

private:
    TAcrCoreChara* m_owner;
    CAcrEffBis m_main;
    CAcrEffBis m_burst;
    int32_t m_kind = 0;
    uint8_t m_flags = 0;
};
