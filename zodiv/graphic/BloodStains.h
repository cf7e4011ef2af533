#pragma once
// Blood stains: a fixed pool of 50 textured quads that land on the ground
// under hits, lie there and fade. A spawn queues four ray probes down around
// the landing point; once a physics step has answered them and all four
// found ground, the stain lies on the four hits. The screen-effect module
// resets the pool at its start-up, steps and draws it every frame and
// releases it at its teardown.
#include <cstdint>

#include "RayProbe.h"

namespace Zodiv::PRendering {
class PRendererBase;
}

namespace vor::zodiv {

class CPolygon3D;

class CBloodStain {
public:
    static constexpr int32_t POOL_SIZE = 50;
    static constexpr int32_t VERTEX_FLOATS = 12;  // x, y, z, normal x, y, z, r, g, b, a, u, v
    static constexpr int32_t SHADER = 32;
    static constexpr int32_t KINDS = 9;
    // Flag bits.
    static constexpr uint8_t INITIALIZED = 0x1, ACTIVE = 0x2, RAYS_FINISHED = 0x4, PLACED = 0x8;

    // Initialised and free: sizes 1, no delay or life, colours white, its
    // polygon made (kept when it exists).
    void Reset();
    // Flags cleared, no life or delay, polygon destroyed.
    void Release();

    // The stain's request (see SpawnBloodStain); false, and the stain left
    // free, when a ray cannot be queued.
    bool Spawn(const float position[4], const float direction[4], const float colour[4], float sizeA, float sizeB,
               float delay, int32_t kind, const float colourScale[4]);
    // Once per frame while active: the delay, the probes, the fade.
    void Update();
    // While active and alive, in the blending the caller has set.
    void Draw(Zodiv::PRendering::PRendererBase* renderer);

    void SetVerticalThreshold(float threshold) { m_verticalThreshold = threshold; }
    void SetFadeRate(float rate) { m_fadeRate = rate; }

    uint8_t GetFlags() const { return m_flags; }
    float GetLife() const { return m_life; }
    float GetDelay() const { return m_delay; }
    float GetSizeA() const { return m_sizeA; }
    float GetSizeB() const { return m_sizeB; }
    float GetVerticalThreshold() const { return m_verticalThreshold; }
    float GetFadeRate() const { return m_fadeRate; }
    int32_t GetKind() const { return m_kind; }
    bool IsVisible() const { return m_visible; }
    const float* GetColor() const { return m_color; }
    const float* GetDirection() const { return m_direction; }
    const float* GetRenderVertex(int32_t i) const { return m_renderVertices + i * VERTEX_FLOATS; }
    const CRayProbe& GetProbe(int32_t i) const { return m_probes[i]; }
    CPolygon3D* GetPolygon() const { return m_polygon; }

private:
    bool QueueCornerRays();
    bool QueueVerticalRays();
    bool QueueRay(int32_t corner, const float from[3], float drop);
    void BuildQuad();
    // Back to free: bits 1-3 cleared, no life or delay.
    void Free();

    float m_renderVertices[4 * VERTEX_FLOATS] = {};
    CRayProbe m_probes[4];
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
// The effect-table index of a stain kind's texture (the white-blood one when
// asked); -1 outside the table.
int32_t GetBloodStainTexture(int32_t kind, bool white);

// The first free stain of the pool takes the request: the index, or -1 when
// all 50 are in use. Colour components are clamped to 0.5-0.9 and scaled;
// a kind of -1 is picked when the stain lands.
int32_t SpawnBloodStain(const float position[4], const float direction[4], const float colour[4], float sizeA,
                        float sizeB, float delay, int32_t kind, const float colourScale[4]);
// A hit's splash: the direction (changed in place) scattered, sizes 70-200.
int32_t SpawnBloodSplash(const float position[4], float direction[4], float delay, const float colourScale[4]);
// The same with sizes from the base to 30 more.
int32_t SpawnBloodSplashSized(const float position[4], float direction[4], float sizeBase, float delay,
                              const float colourScale[4]);
// A drip straight down, 10 above the position, sized 30-80 times the scale.
int32_t SpawnBloodDrip(const float position[4], float sizeScale, float delay, const float colourScale[4]);
// The bullets' two greenish-brown splashes.
int32_t SpawnBloodDropsA(const float position[4], const float direction[4], float delay, const float colourScale[4]);
int32_t SpawnBloodDropsB(const float position[4], const float direction[4], float delay, const float colourScale[4]);

// Every stain in order; none while a pause bit of the game is set.
void UpdateBloodStains();
void DrawBloodStains(Zodiv::PRendering::PRendererBase* renderer);

}  // namespace vor::zodiv
