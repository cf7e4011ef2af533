#pragma once
// The screen-blood overlay: streaks that run down the screen and groups of
// droplets, drawn through a refraction material over the finished picture;
// and the low-health blood vignette. The screen-effect module makes the
// overlay at its start-up and releases it at its teardown.
#include <cstdint>

namespace Zodiv::PRendering {
class PMaterial;
}

namespace vor::zodiv {

class CPolygon3D;

// Every mark polygon: x, y, z, w, r, g, b, a, u, v per vertex.
constexpr int32_t BLOOD_VERTEX_FLOATS = 10;
constexpr int32_t BLOOD_POLYGON_VERTICES = 256;
// The refraction materials are the first of shader clusters 28 to 31; marks
// draw with the last.
constexpr int32_t BLOOD_FIRST_SHADER = 28;
constexpr int32_t BLOOD_SHADER_COUNT = 4;

class CBloodStreak {
public:
    static constexpr int32_t POINTS = 16;
    static constexpr int32_t POINT_FLOATS = 10;
    static constexpr int32_t VERTICES = 32;

    // Its colour, thickness from the screen size, buffers and polygon; inactive.
    bool Init(const float* parameters);
    void Release();

    bool IsActive() const { return m_active; }
    const float* GetColor() const { return m_color; }
    float GetThicknessX() const { return m_thicknessX; }
    float GetThicknessY() const { return m_thicknessY; }
    const float* GetParameters() const { return m_parameters; }
    CPolygon3D* GetPolygon() const { return m_polygon; }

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

class CBloodDropGroup {
public:
    static constexpr int32_t DROPS = 8;
    static constexpr int32_t DROP_FLOATS = 63;
    static constexpr int32_t VERTICES = DROPS * 6;

    // Buffers, records, size table, the two effect-texture indexes, polygon; inactive.
    bool Init(int32_t refractionMap, int32_t alphaMap);
    void Release();

    bool IsActive() const { return m_active; }
    const float* GetColor() const { return m_color; }
    const float* GetSizeTable() const { return m_sizes; }
    int32_t GetRefractionMap() const { return m_refractionMap; }
    int32_t GetAlphaMap() const { return m_alphaMap; }
    int32_t GetDropCount() const { return m_dropCount; }
    CPolygon3D* GetPolygon() const { return m_polygon; }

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

    bool IsActive() const { return m_active; }
    const CBloodStreak& GetStreak(int32_t i) const { return m_streaks[i]; }
    const CBloodDropGroup& GetDropGroup(int32_t i) const { return m_groups[i]; }
    Zodiv::PRendering::PMaterial* GetRefractionMaterial(int32_t i) const { return m_materials[i]; }

private:
    Zodiv::PRendering::PMaterial* m_materials[BLOOD_SHADER_COUNT] = {};
    CBloodStreak m_streaks[STREAKS];
    CBloodDropGroup m_groups[DROP_GROUPS];
    bool m_active = false;
};

// The streaks' shared parameters (half-width range, step length range,
// growth speed range, fade rate range, angle spread).
const float* GetStreakParameters();

// The low-health vignette: turn 0, intensity 1, colour (1, 0, 0, 1), hidden.
void ResetBloodVignette();
struct BloodVignette {
    bool m_shown;
    float m_intensity;
    float m_turn;
    float m_color[4];
};
const BloodVignette& GetBloodVignette();

}  // namespace vor::zodiv
