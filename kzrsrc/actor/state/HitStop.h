#pragma once
// Two ways of slowing time: hit stop slows one actor for a few frames after
// its attack connects; a speed change slows (or speeds) the whole game for a
// while and then puts the previous game speed back.
#include <cstddef>
#include <cstdint>

#include "TAcrCore.h"
#include "ZodivMemory.h"

// A time factor and how long it lasts, in frames of 1/60 s.
class CHitStopData : public Zodiv::PMemoryBase {
public:
    CHitStopData() = default;
    CHitStopData(float scale, float frames) : m_scale(scale), m_remaining(frames) {}
    virtual ~CHitStopData() = default;
    virtual const char* GetClassName() const { return "CHitStopData"; }
    virtual size_t GetSize() const { return sizeof(CHitStopData); }

    void Set(float scale, float frames) {
        m_scale = scale;
        m_remaining = frames;
    }
    float GetScale() const { return m_scale; }
    float GetRemaining() const { return m_remaining; }
    // dt is the scaled frame time in seconds. The scale goes back to 1.0 on
    // the first update that finds the time used up, not in the one that uses
    // it up, so the last frame of a stop still runs slowed.
    void Update(float dt);

private:
    float m_scale = 1.0f;
    float m_remaining = 0.0f;
};

// The hit stop an actor's state keeps.
class CHitStop : public CHitStopData {
public:
    using CHitStopData::CHitStopData;
    const char* GetClassName() const override { return "CHitStop"; }
    size_t GetSize() const override { return sizeof(CHitStop); }
};

// Sets the game time scale for a while and puts the restore scale back when
// it goes, whether it ran out or its owner ended it.
class TChangeSpeed : public TZodivMemory {
public:
    // The current game scale becomes the restore scale; speed takes effect at
    // once and lasts speed x duration of scaled time, that is duration seconds.
    TChangeSpeed(float speed, float duration);
    ~TChangeSpeed() override;
    virtual const char* GetClassName() const { return "TChangeSpeed"; }
    // Posts 1 to its parent and ends once its time has run out.
    int32_t Update() override;

    void SetRestoreScale(float scale) { m_restoreScale = scale; }
    float GetRestoreScale() const { return m_restoreScale; }
    float GetSpeed() const { return m_speed; }
    float GetRemaining() const { return m_remaining; }
    // The owner's pointer to this change, cleared when the change goes,
    // whatever order its end and the owner's next look come in.
    void SetOwnerSlot(TChangeSpeed** slot) { m_ownerSlot = slot; }

private:
    TChangeSpeed** m_ownerSlot = nullptr;
    float m_restoreScale;
    float m_speed;
    float m_remaining;
};
