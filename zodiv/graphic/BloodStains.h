#pragma once
// Blood stains: a fixed pool of 50 textured quads that land on the ground
// under hits, lie there and fade. The screen-effect module resets the pool
// at its start-up and releases it at its teardown.
#include <cstdint>

namespace vor::zodiv {

class CPolygon3D;

class CBloodStain {
public:
    static constexpr int32_t POOL_SIZE = 50;
    static constexpr int32_t VERTEX_FLOATS = 12;  // x, y, z, normal x, y, z, r, g, b, a, u, v
    static constexpr int32_t SHADER = 32;
    // Flag bits.
    static constexpr uint8_t INITIALIZED = 0x1, ACTIVE = 0x2, RAYS_FINISHED = 0x4, PLACED = 0x8;

    // Initialised and free: sizes 1, no delay or life, colours white, its
    // polygon made (kept when it exists).
    void Reset();
    // Flags cleared, no life or delay, polygon destroyed.
    void Release();

    void SetVerticalThreshold(float threshold) { m_verticalThreshold = threshold; }
    void SetFadeRate(float rate) { m_fadeRate = rate; }

    uint8_t GetFlags() const { return m_flags; }
    float GetLife() const { return m_life; }
    float GetDelay() const { return m_delay; }
    float GetSizeA() const { return m_sizeA; }
    float GetSizeB() const { return m_sizeB; }
    float GetVerticalThreshold() const { return m_verticalThreshold; }
    float GetFadeRate() const { return m_fadeRate; }
    const float* GetColor() const { return m_color; }
    CPolygon3D* GetPolygon() const { return m_polygon; }

private:
    float m_renderVertices[4 * VERTEX_FLOATS] = {};
    float m_builtVertices[4 * VERTEX_FLOATS] = {};
    float m_life = 0.0f;
    float m_alphaScale = 1.0f;
    int32_t m_kind = -1;
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_requestedColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_position[4] = {};
    float m_direction[4] = {};
    CPolygon3D* m_polygon = nullptr;
    float m_delay = 0.0f;
    float m_verticalThreshold = 0.975f;
    float m_fadeRate = 0.0025f;
    float m_sizeA = 1.0f;
    float m_sizeB = 1.0f;
    bool m_visible = false;
    uint8_t m_flags = 0;
};

// The pool, each stain reset with the vertical threshold and the fade rate
// per effect frame; released all at once.
void ResetBloodStains(float verticalThreshold, float fadeRate);
void ReleaseBloodStains();
const CBloodStain& GetBloodStain(int32_t index);
// The active bit of the stain; false for an index outside the pool.
bool IsBloodStainActive(int32_t index);

}  // namespace vor::zodiv
