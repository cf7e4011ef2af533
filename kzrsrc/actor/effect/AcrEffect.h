#pragma once
// Effect handles: each binds one running kit instance to the effect line
// that asked for it and to the character whose bones place it. A handle is
// free when it holds no instance, and the next start takes it, so fixed
// arrays of handles work as pools without allocation.
#include <cstddef>
#include <cstdint>

class CAcnLineEffectBase;
class CAcnLineModel;
class CAcnLineTrace;
class TActor;
class TAcrCoreChara;

class CAcrEffect {
public:
    CAcrEffect() = default;
    virtual ~CAcrEffect() = default;
    CAcrEffect(const CAcrEffect&) = delete;
    CAcrEffect& operator=(const CAcrEffect&) = delete;
    virtual const char* GetClassName() const { return "CAcrEffect"; }
    virtual size_t GetSize() const { return sizeof(*this); }

    TAcrCoreChara* GetOwner() const { return m_owner; }

protected:
    TAcrCoreChara* m_owner = nullptr;
};

enum : uint8_t {
    EFFBIS_KILL_ON_STOP = 1u << 0,
    // A finished instance frees the handle at the next update; without it
    // the handle stays taken until its line ends.
    EFFBIS_AUTO_RELEASE = 1u << 1,
};

// The general kit-effect handle, bound to a line or to a source line.
class CAcrEffBis : public CAcrEffect {
public:
    CAcrEffBis() = default;
    ~CAcrEffBis() override;
    const char* GetClassName() const override { return "CAcrEffBis"; }
    size_t GetSize() const override { return sizeof(*this); }

    bool StartLine(const CAcnLineEffectBase* line, TAcrCoreChara* owner);
    // The same drawn in the world pass with the line's colour.
    bool StartLineDirect(const CAcnLineEffectBase* line, TAcrCoreChara* owner);
    bool StartSource(const CAcnLineEffectBase* source, TAcrCoreChara* owner);
    // True when it moved a live instance.
    bool Update();
    bool EndLine(const CAcnLineEffectBase* line);
    bool EndSource(const CAcnLineEffectBase* source);
    void Stop();
    bool IsEnd() const;
    bool IsPlaying() const { return m_id != 0; }

    int64_t GetInstanceId() const { return m_id; }
    uint8_t GetFlags() const { return m_flags; }
    void SetAutoRelease(bool on);
    const CAcnLineEffectBase* GetLine() const { return m_line; }
    const CAcnLineEffectBase* GetSource() const { return m_source; }

private:
    bool BindLine(const CAcnLineEffectBase* line, TAcrCoreChara* owner, float matrix[16], float colour[4]);
    void Clear();

    const CAcnLineEffectBase* m_line = nullptr;
    const CAcnLineEffectBase* m_source = nullptr;
    int64_t m_id = 0;
    uint8_t m_flags = EFFBIS_AUTO_RELEASE;
};

// A kit-effect handle that follows only the bone's position, at its own
// uniform scale.
class CAcrEffBis2 : public CAcrEffect {
public:
    CAcrEffBis2() = default;
    ~CAcrEffBis2() override;
    const char* GetClassName() const override { return "CAcrEffBis2"; }
    size_t GetSize() const override { return sizeof(*this); }

    bool Start(const CAcnLineEffectBase* line, TAcrCoreChara* owner, float scale);
    bool Update();
    void Stop();
    bool IsPlaying() const { return m_id != 0; }
    // Scale times identity at the line's world position.
    void GetMatrix(float out[16]) const;

    int64_t GetInstanceId() const { return m_id; }
    bool IsKillOnStop() const { return m_kill != 0; }
    float GetScale() const { return m_scale; }

private:
    const CAcnLineEffectBase* m_line = nullptr;
    int64_t m_id = 0;
    float m_scale = 1.0f;
    uint8_t m_kill = 0;
};

// Draws a weapon trail while its trace line runs.
class CAcrEffTrace : public CAcrEffect {
public:
    CAcrEffTrace() = default;
    ~CAcrEffTrace() override;
    const char* GetClassName() const override { return "CAcrEffTrace"; }
    size_t GetSize() const override { return sizeof(*this); }

    bool Start(const CAcnLineTrace* line, TAcrCoreChara* owner);
    bool End(const CAcnLineTrace* line);
    int32_t GetTraceId() const { return m_id; }

private:
    const CAcnLineTrace* m_line = nullptr;
    int32_t m_id = -1;
};

// Shows a prop actor while its model line runs.
class CAcrEffModel : public CAcrEffect {
public:
    CAcrEffModel() = default;
    ~CAcrEffModel() override;
    const char* GetClassName() const override { return "CAcrEffModel"; }
    size_t GetSize() const override { return sizeof(*this); }

    bool Start(const CAcnLineModel* line, TAcrCoreChara* owner);
    bool End(const CAcnLineModel* line);
    // The prop goes back whichever line holds it.
    void Release();
    TActor* GetActor() const { return m_actor; }

private:
    const CAcnLineModel* m_line = nullptr;
    TActor* m_actor = nullptr;
};

// The props live among the actor manager's actors; the manager installs
// their hand-out while it runs (none: no prop is shown).
struct EffectModelHandout {
    // The first free live prop of that name, handed out until hidden.
    TActor* (*m_find)(const char* name);
    // Disconnects, hides and hands back the prop.
    void (*m_hide)(TActor* actor);
    // The first free live prop of a kind by its index (bullets' prop effects).
    TActor* (*m_findByIndex)(int32_t kind, TAcrCoreChara* owner);
};
void SetEffectModelHandout(const EffectModelHandout* handout);
// The installed hand-out; null while none is.
const EffectModelHandout* GetInstalledEffectModelHandout();

// Effects by name at a matrix, in white; the blood ones take the blood-colour
// option's colour.
int64_t RequestEffect(const char* name, const float matrix[16]);
int64_t RequestBloodHit(const float matrix[16]);
int64_t RequestBloodParts(const float matrix[16]);
int64_t RequestBloodReload(const float matrix[16]);
