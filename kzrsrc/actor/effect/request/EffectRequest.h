#pragma once
// Throttling of hit effects in space and time. A request names a position
// and an owner; requests inside the circle of a live area share it, and an
// area lets effects through in bursts at most every 1/12 second. The more
// areas are alive, the wider, longer-lived and smaller new ones are, so a
// crowded fight shows fewer and smaller effects.
#include <cstdint>

#include "ZodivTask.h"

class CEffectArea {
public:
    virtual ~CEffectArea() = default;

    float m_position[4] = {};
    const void* m_owner = nullptr;  // compared by identity; null = free
};

class CEffectReqArea : public CEffectArea {
public:
    float m_lifetime = 0.0f;  // seconds left
    float m_cooldown = 0.0f;  // seconds during which the area refuses
    float m_radiusSquared = 0.0f;
    float m_effectScale = 1.0f;
    int32_t m_requestCount = 0;  // let through since the last cooldown
};

// A request made at a call site and kept on its stack; it claims an area
// (or none) when made.
class CEffectReqCtrl : public CEffectArea {
public:
    CEffectReqCtrl(const void* owner, const float position[4]);
    bool IsValid() const { return m_areaIndex >= 0; }
    int32_t GetAreaIndex() const { return m_areaIndex; }

private:
    int32_t m_areaIndex;
};

enum : int32_t {
    EFFECT_AREAS = 100,
};

// The one manager: a child of the actor manager. Its update closes the areas
// that let effects through and ages them.
class TEffectReqManager : public vor::zodiv::ZodivTask {
public:
    TEffectReqManager();
    ~TEffectReqManager() override;

    int32_t Init() override;
    int32_t Update() override;

    // The index of the area taken, or -1 when the position lies in another
    // owner's area or every area is taken.
    int32_t ClaimArea(const CEffectArea& request);
    CEffectReqArea& GetArea(int32_t index) { return m_areas[index]; }
    int32_t GetActiveCount() const { return m_activeCount; }

private:
    CEffectReqArea m_areas[EFFECT_AREAS];
    int32_t m_activeCount = 0;
};

// Null while no actor manager runs.
TEffectReqManager* GetEffectReqManager();

// A valid request's area scale on the diagonal, zero translation; identity
// otherwise. Column-major 4x4.
void GetEffectAreaMatrix(const CEffectReqCtrl& request, float matrix[16]);
// Every kind shares one gate per area: 0 hit spark, 1 cool-hit flash, 2 hit
// blood, 3 death effect, 4 spinning line, 5 a stage gimmick's effect.
bool AllowEffect(const CEffectReqCtrl& request, int32_t kind);
inline bool AllowHitSpark(const CEffectReqCtrl& request) { return AllowEffect(request, 0); }
inline bool AllowCoolHit(const CEffectReqCtrl& request) { return AllowEffect(request, 1); }
inline bool AllowHitBlood(const CEffectReqCtrl& request) { return AllowEffect(request, 2); }
inline bool AllowDeathEffect(const CEffectReqCtrl& request) { return AllowEffect(request, 3); }
inline bool AllowSpinEffect(const CEffectReqCtrl& request) { return AllowEffect(request, 4); }
inline bool AllowGimmickEffect(const CEffectReqCtrl& request) { return AllowEffect(request, 5); }
