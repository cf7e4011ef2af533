#include "ScreenBlood.h"

#include <new>

#include "FieldScreenParams.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PolyBase.h"
#include "ShaderCtrl.h"

namespace vor::zodiv {

namespace {

constexpr uint32_t FLOAT4 = 3, FLOAT2 = 1;

// Indexes of the effect-texture table: group 0's refraction and alpha maps,
// then those of groups 1 and 2.
constexpr int32_t FIRST_GROUP_MAPS[2] = {23, 24};
constexpr int32_t OTHER_GROUP_MAPS[2] = {16, 17};

// Half-width range (rewritten for each new streak), step length range,
// growth speed range, fade rate range (per effect frame), angle spread.
float s_streakParameters[9] = {0.0f, 0.0f, 0.016666668f, 0.19166666f, 0.02f, 0.1f, 0.002f, 0.004f, 0.5235988f};

BloodVignette s_vignette = {false, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}};

CPolygon3D* MakeMarkPolygon(int32_t primitive) {
    static const CPolygon3D::Attribute kStreams[3] = {{FLOAT4, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST}};
    return new CPolygon3D(kStreams, 3, primitive, BLOOD_POLYGON_VERTICES, BLOOD_FIRST_SHADER);
}

}  // namespace

bool CBloodStreak::Init(const float* parameters) {
    Release();
    m_parameters = parameters;
    m_color[0] = 0.8f;
    m_color[1] = m_color[2] = 0.0f;
    m_color[3] = 1.0f;
    m_thicknessX = 24.0f / GetScreenWidth();
    m_thicknessY = 48.0f / GetScreenHeight();
    for (float*& buffer : m_vertices) buffer = new (std::nothrow) float[VERTICES * BLOOD_VERTEX_FLOATS]();
    m_polygon = MakeMarkPolygon(Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP);
    if (m_vertices[0] == nullptr || m_vertices[1] == nullptr || m_polygon == nullptr) {
        Release();
        return false;
    }
    return true;
}

void CBloodStreak::Release() {
    m_active = false;
    delete[] m_vertices[0];
    delete[] m_vertices[1];
    delete m_polygon;
    m_vertices[0] = m_vertices[1] = nullptr;
    m_polygon = nullptr;
    m_life = m_progress = 0.0f;
    m_head = m_buffer = 0;
}

bool CBloodDropGroup::Init(int32_t refractionMap, int32_t alphaMap) {
    Release();
    const float width = GetScreenWidth(), height = GetScreenHeight();
    const float sizes[6] = {256.0f / width, 448.0f / width, 256.0f / height, 448.0f / height, 0.004f, 0.006f};
    for (int32_t i = 0; i < 6; ++i) m_sizes[i] = sizes[i];
    m_refractionMap = refractionMap;
    m_alphaMap = alphaMap;
    m_dropCount = DROPS;
    m_thicknessX = 24.0f / width;
    m_thicknessY = 48.0f / height;
    m_color[0] = 0.8f;
    m_color[1] = m_color[2] = 0.0f;
    m_color[3] = 1.0f;
    for (float*& buffer : m_vertices) buffer = new (std::nothrow) float[VERTICES * BLOOD_VERTEX_FLOATS]();
    m_drops = new (std::nothrow) float[DROPS * DROP_FLOATS]();
    m_polygon = MakeMarkPolygon(Zodiv::PGeometry::PPRIMITIVE_TRIANGLES);
    if (m_vertices[0] == nullptr || m_vertices[1] == nullptr || m_drops == nullptr || m_polygon == nullptr) {
        Release();
        return false;
    }
    return true;
}

void CBloodDropGroup::Release() {
    m_active = false;
    delete[] m_vertices[0];
    delete[] m_vertices[1];
    delete[] m_drops;
    delete m_polygon;
    m_vertices[0] = m_vertices[1] = nullptr;
    m_drops = nullptr;
    m_polygon = nullptr;
    m_frameCounter = m_visibleCount = 0;
}

void CScreenBlood::Init() {
    for (int32_t i = 0; i < BLOOD_SHADER_COUNT; ++i) m_materials[i] = TShaderCtrl::GetMaterial(BLOOD_FIRST_SHADER + i);
    for (CBloodStreak& streak : m_streaks) streak.Init(s_streakParameters);
    for (int32_t g = 0; g < DROP_GROUPS; ++g) {
        const int32_t* maps = g == 0 ? FIRST_GROUP_MAPS : OTHER_GROUP_MAPS;
        m_groups[g].Init(maps[0], maps[1]);
    }
    m_active = false;
}

void CScreenBlood::Release() {
    m_active = false;
    for (CBloodStreak& streak : m_streaks) streak.Release();
    for (CBloodDropGroup& group : m_groups) group.Release();
}

const float* GetStreakParameters() { return s_streakParameters; }

void ResetBloodVignette() { s_vignette = {false, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}}; }

const BloodVignette& GetBloodVignette() { return s_vignette; }

}  // namespace vor::zodiv
