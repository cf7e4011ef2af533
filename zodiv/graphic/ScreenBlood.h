#pragma once
// The screen-blood overlay: streaks that run down the screen and groups of
// droplets, drawn through a refraction material over the finished picture;
// and the low-health blood vignette. The screen-effect module makes the
// overlay at its start-up, steps it every frame and releases it at its
// teardown; the post-process chain draws it.
#include <cstdint>

#include "Geometry/ZodivMaterialSet.h"

namespace Zodiv::PRendering {
class PMaterial;
class PRenderer;
class PRendererBase;
class PTexture2D;
}  // namespace Zodiv::PRendering

namespace vor::zodiv {

class CPolygon3D;

// Every mark polygon: x, y, z, w, r, g, b, a, u, v per vertex.
constexpr int32_t BLOOD_VERTEX_FLOATS = 10;
constexpr int32_t BLOOD_POLYGON_VERTICES = 256;
// The refraction materials are the first of shader clusters 28 to 31; marks
// draw with the last.
constexpr int32_t BLOOD_FIRST_SHADER = 28;
constexpr int32_t BLOOD_SHADER_COUNT = 4;

// A wavy ribbon of sixteen points that grows downward from its start and fades.
class CBloodStreak {
public:
    static constexpr int32_t POINTS = 16;
    static constexpr int32_t POINT_FLOATS = 10;  // left x, y, 0, -, right x, y, 0, -, growth, half-width
    static constexpr int32_t VERTICES = 32;

    // Its colour, thickness from the screen size, buffers and polygon; inactive.
    bool Init(const float* parameters);
    void Release();

    // The points from (x, y) along the direction, each step turned at random
    // from it, and the ribbon's first two pairs; active. The caller has
    // drawn the half-width range into the shared parameters.
    void Start(float x, float y, float dx, float dy);
    // Once per frame while active: the head moves on and the streak fades.
    void Update();
    // With the material the overlay sets up, in the scene the caller has begun.
    void Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PMaterial* material,
              const Zodiv::PGeometry::PMaterialSet& materials) const;
    void SetColor(const float colour[4]);

    bool IsActive() const { return m_active; }
    const float* GetColor() const { return m_color; }
    float GetThicknessX() const { return m_thicknessX; }
    float GetThicknessY() const { return m_thicknessY; }
    const float* GetParameters() const { return m_parameters; }
    CPolygon3D* GetPolygon() const { return m_polygon; }
    const float* GetPoint(int32_t i) const { return m_points + i * POINT_FLOATS; }
    const float* GetVertex(int32_t i) const { return m_vertices[0] + i * BLOOD_VERTEX_FLOATS; }
    float GetLife() const { return m_life; }
    float GetProgress() const { return m_progress; }
    float GetFadeRate() const { return m_fadeRate; }
    int32_t GetHead() const { return m_head; }

private:
    const float* m_parameters = nullptr;
    float m_points[POINTS * POINT_FLOATS] = {};
    float* m_vertices[2] = {nullptr, nullptr};
    float m_color[4] = {0.8f, 0.0f, 0.0f, 1.0f};
    float m_thicknessX = 0.0f;
    float m_thicknessY = 0.0f;
    float m_fadeRate = 0.0f;
    float m_progress = 0.0f;
    float m_life = 0.0f;
    int32_t m_head = 0;
    int32_t m_buffer = 0;
    CPolygon3D* m_polygon = nullptr;
    bool m_active = false;
};

// Eight square splashes that fade.
class CBloodDropGroup {
public:
    static constexpr int32_t DROPS = 8;
    static constexpr int32_t DROP_FLOATS = 63;  // 6 vertices, one spare, fade rate, life
    static constexpr int32_t VERTICES = DROPS * 6;

    // Buffers, records, size table, the two effect-texture indexes, polygon; inactive.
    bool Init(int32_t refractionMap, int32_t alphaMap);
    void Release();

    // A droplet centred at (x, y) in the first free record; none free: no
    // droplet, but the group is active all the same.
    void Add(float x, float y);
    void Update();
    void Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PMaterial* material,
              const Zodiv::PGeometry::PMaterialSet& materials) const;
    void SetColor(const float colour[4]);

    bool IsActive() const { return m_active; }
    const float* GetColor() const { return m_color; }
    const float* GetSizeTable() const { return m_sizes; }
    int32_t GetRefractionMap() const { return m_refractionMap; }
    int32_t GetAlphaMap() const { return m_alphaMap; }
    int32_t GetDropCount() const { return m_dropCount; }
    CPolygon3D* GetPolygon() const { return m_polygon; }
    const float* GetDrop(int32_t i) const { return m_drops + i * DROP_FLOATS; }
    int32_t GetVisibleCount() const { return m_visibleCount; }
    // The buffer the last update wrote.
    const float* GetDrawnVertices() const { return m_vertices[(m_frameCounter + 1) & 1]; }

private:
    float* m_vertices[2] = {nullptr, nullptr};
    float* m_drops = nullptr;
    float m_sizes[6] = {};
    CPolygon3D* m_polygon = nullptr;
    float m_color[4] = {0.8f, 0.0f, 0.0f, 1.0f};
    int32_t m_refractionMap = 0;
    int32_t m_alphaMap = 0;
    int32_t m_dropCount = 0;
    float m_thicknessX = 0.0f;
    float m_thicknessY = 0.0f;
    int32_t m_frameCounter = 0;
    int32_t m_visibleCount = 0;
    bool m_active = false;
};

class CScreenBlood {
public:
    static constexpr int32_t STREAKS = 8;
    static constexpr int32_t DROP_GROUPS = 3;

    // The refraction materials, the eight streaks on the shared streak
    // parameters and the three droplet groups; everything inactive.
    void Init();
    // Everything inactive; the polygons and buffers freed.
    void Release();

    // A streak in the first idle slot; nothing when all eight run.
    void AddStreak(float x, float y, float dx, float dy);
    // A droplet in group 0-2.
    void AddDroplet(int32_t group, float x, float y);
    void SetColor(const float colour[4]);
    // Once per frame while active.
    void Update();
    // Over the picture, inside a scene the caller has begun.
    void Draw(Zodiv::PRendering::PRendererBase* renderer);

    bool IsActive() const { return m_active; }
    const CBloodStreak& GetStreak(int32_t i) const { return m_streaks[i]; }
    const CBloodDropGroup& GetDropGroup(int32_t i) const { return m_groups[i]; }
    Zodiv::PRendering::PMaterial* GetRefractionMaterial(int32_t i) const { return m_materials[i]; }

private:
    Zodiv::PRendering::PMaterial* m_materials[BLOOD_SHADER_COUNT] = {};
    CBloodStreak m_streaks[STREAKS];
    CBloodDropGroup m_groups[DROP_GROUPS];
    Zodiv::PGeometry::PMaterialSet m_drawMaterials;  // the mark material, for the polygons' draws
    bool m_active = false;
};

// The streaks' shared parameters (half-width range, step length range,
// growth speed range, fade rate range, angle spread).
const float* GetStreakParameters();

// The colour of the blood-colour option: red (0.8, 0, 0, 1), white or black.
void GetBloodOptionColor(float out[4]);

// One random mark near the screen's border in the option's blood colour.
void AddScreenBlood();
// A droplet of group 1, 2 or 3 near a corner.
void AddScreenBloodDroplet(int32_t group);
void SetScreenBloodColor(float r, float g, float b, float a);

// The low-health vignette: turn 0, intensity 1, colour (1, 0, 0, 1), hidden.
void ResetBloodVignette();
// Shown; the intensity moves a fifth of the way to its target for the
// health ratio (full at 0, none at 0.3 and above). The new intensity.
float SetBloodVignette(float healthRatio);
// Hidden, intensity 0.
void ClearScreenBlood();
// The turning red edge over the picture while shown.
void DrawBloodVignette(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* picture);
struct BloodVignette {
    bool m_shown;
    float m_intensity;
    float m_turn;
    float m_color[4];
};
const BloodVignette& GetBloodVignette();

}  // namespace vor::zodiv
