#pragma once
// A one-shot segment test against the current field's collision: whether
// anything of the field lies between two points, and how far along.
#include <cstdint>

class CCollisionProbe {
public:
    // No hit, hit distance -1.
    void Clear() {
        m_hit = false;
        m_distance = -1.0f;
    }
    // Cleared first; 1 when the segment meets the field's collision (0
    // without a field in the game world).
    uint8_t Test(const float from[3], const float to[3]);
    bool IsHit() const { return m_hit; }
    float GetHitDistance() const { return m_distance; }

private:
    bool m_hit = false;
    float m_distance = -1.0f;
};
