#pragma once
// The whip ground effect: three textured squares laid flat on the terrain
// under a placement, turning at their own speeds, growing and fading through
// a fixed sequence of states, with the particle effect "vs_whip" above them.
// Each square is a 10 x 10 grid of vertices that follows the ground by
// casting rays down through the game world's physics world. The
// screen-effect module keeps at most one, steps it and draws it.
#include <cstdint>

#include "ZodivMatrix.h"

namespace Zodiv::PRendering {
class PRendererBase;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

class CPolygon3D;

// What a downward probe found: the last hit of at most n casts.
struct GroundProbe {
    uint8_t m_hit;
    uint8_t m_ground;
    uint32_t m_value;
    float m_position[3];
    float m_normal[3];
    float m_more[2];
};
// Casts from start towards end; a hit more than 5 above the vertex's height
// is looked through (the next cast starts 5 below it), up to `casts` casts.
void ProbeGround(const float start[3], const float end[3], float vertexHeight, int32_t casts, GroundProbe* result);

class CSfxVertexAttachSquare {
public:
    static constexpr int32_t SIDE = 10;
    static constexpr int32_t VERTICES = SIDE * SIDE;
    static constexpr int32_t GRID_FLOATS = 10;  // x, y, z, spare, r, g, b, a, u, v
    static constexpr int32_t DRAW_FLOATS = 9;   // x, y, z, r, g, b, a, u, v
    static constexpr int32_t ROW_VERTICES = 36;
    static constexpr int32_t SHADER = 2;

    // Identity placement, colour 0, no meshes.
    CSfxVertexAttachSquare();
    virtual ~CSfxVertexAttachSquare();
    CSfxVertexAttachSquare(const CSfxVertexAttachSquare&) = delete;
    CSfxVertexAttachSquare& operator=(const CSfxVertexAttachSquare&) = delete;

    // Every vertex probed (three casts) and put on its hit, or left flat and
    // clear where nothing is found.
    virtual void Update();
    // Row by row, each of the nine rows a strip of its mesh with the texture.
    void Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* texture);

    // The flat grid of 50 x 50 units and the ten row meshes.
    void MakeGrid();
    void SetPlacement(const Vectormath::Aos::Matrix4& placement) { m_placement = placement; }
    void SetColor(float value);
    void SetHeightOffset(float offset) { m_heightOffset = offset; }

    const Vectormath::Aos::Matrix4& GetPlacement() const { return m_placement; }
    const float* GetColor() const { return m_color; }
    const float* GetWorldVertex(int32_t i) const { return m_world + i * GRID_FLOATS; }
    const float* GetLocalVertex(int32_t i) const { return m_local + i * GRID_FLOATS; }

protected:
    // The vertex's world position through the placement.
    void PlaceVertex(int32_t i, float out[3]) const;

    float m_world[VERTICES * GRID_FLOATS] = {};
    float m_draw[ROW_VERTICES * DRAW_FLOATS] = {};
    float m_local[VERTICES * GRID_FLOATS] = {};
    CPolygon3D* m_meshes[SIDE] = {};
    Vectormath::Aos::Matrix4 m_placement = Vectormath::Aos::Matrix4::identity();
    float m_color[4] = {};
    float m_heightOffset = 0.0f;
};

class CSfxWhipSquareAttachSquare : public CSfxVertexAttachSquare {
public:
    // The square as the whip makes it: probed once, its grid and meshes,
    // colour (0, 0, 0, 1), the height offset, one update.
    explicit CSfxWhipSquareAttachSquare(float heightOffset);

    // Half the vertices probed (the other half at the next update), every
    // vertex at its last ground height.
    void Update() override;

    float GetCachedHeight(int32_t i) const { return m_heights[i]; }
    int32_t GetUpdateCount() const { return m_updates; }

private:
    void Probe(int32_t i);

    int32_t m_updates = 0;
    float m_heights[VERTICES] = {};
};

class CSfxWhipGround {
public:
    static constexpr int32_t LAYERS = 3;
    enum State : int32_t { IDLE = -1, APPEAR = 0, STRIKE = 1, HOLD = 2, FADE = 3, DONE = 4 };

    struct Layer {
        Vectormath::Aos::Matrix4 m_placement = Vectormath::Aos::Matrix4::identity();
        CSfxWhipSquareAttachSquare* m_square = nullptr;
        float m_grow = 0.0f;
        float m_minimumScale = 0.5f;
        float m_angle = 0.0f;
        float m_turnSpeed = 0.0f;
        int32_t m_texture = 0;
    };

    CSfxWhipGround() { Init(); }
    ~CSfxWhipGround() { Free(); }
    CSfxWhipGround(const CSfxWhipGround&) = delete;
    CSfxWhipGround& operator=(const CSfxWhipGround&) = delete;

    void Init();
    // The three layers on the ground under the placement (16 floats,
    // columns); state 0. -1 when a layer cannot be made.
    int32_t Start(const float placement[16]);
    void Place(const float placement[16]);
    // State 1 starts "vs_whip" at the effect matrix.
    void SetState(int32_t state);
    void SetTime(float time) { m_time = time; }
    void Update();
    bool IsDone() const { return m_state == DONE; }
    void Draw(Zodiv::PRendering::PRendererBase* renderer);
    void Free();

    const Layer* GetLayer(int32_t i) const { return m_layers[i]; }
    int32_t GetState() const { return m_state; }
    float GetTime() const { return m_time; }
    bool IsActive() const { return m_active; }
    const Vectormath::Aos::Matrix4& GetEffectMatrix() const { return m_effectMatrix; }

private:
    Layer* m_layers[LAYERS] = {};
    Vectormath::Aos::Matrix4 m_effectMatrix = Vectormath::Aos::Matrix4::identity();
    float m_largestTime = 0.0f;
    int32_t m_state = IDLE;
    float m_time = 0.0f;
    bool m_active = false;
};

// A single square laid on the ground at a position and a scale, pulsing in
// from a fifth of its size to the whole over 30 effect frames. The
// screen-effect module holds twenty and steps the active ones.
class CSfxGroundSquare {
public:
    static constexpr float PULSE_FRAMES = 30.0f;

    CSfxGroundSquare() = default;
    ~CSfxGroundSquare() { Release(); }
    CSfxGroundSquare(const CSfxGroundSquare&) = delete;
    CSfxGroundSquare& operator=(const CSfxGroundSquare&) = delete;

    // A new square at the position (three floats) and scale, drawn with the
    // effect texture of the index; time 0. False (and inactive) when its
    // square cannot be made.
    bool Start(const float position[3], float scale, int32_t texture);
    // Time runs on in effect frames; the square takes the pulse's size at
    // the position and follows the ground.
    void Update();
    // The square deleted; inactive.
    void Release();

    // 0.2 + 0.8 x (sin((min(t / 30, 1) - 0.5) x 3.14) + 1) / 2.
    static float Pulse(float time);
    bool IsActive() const { return m_active; }
    float GetTime() const { return m_time; }
    float GetScale() const { return m_scale; }
    const float* GetPosition() const { return m_position; }
    const CSfxWhipGround::Layer& GetLayer() const { return m_layer; }

private:
    void Place();

    CSfxWhipGround::Layer m_layer;
    float m_position[3] = {};
    float m_scale = 1.0f;
    float m_time = 0.0f;
    bool m_active = false;
};

}  // namespace vor::zodiv
