#pragma once
// Weapon trails: a fixed pool of ribbons of light, each following two edge
// points (a blade's, or two points an effect moves) whose history a spline
// smooths into a triangle strip. The screen-effect module makes the pool at
// its start-up and frees it at its teardown.
#include <cstdint>

namespace vor::zodiv {

class CPolygon3D;

// A trail record as action data stores it (80 bytes, little-endian).
struct TraceParam {
    uint8_t m_alongU;  // texture-coordinate set 1 runs along u
    uint8_t m_padding[3];
    int32_t m_capacity;
    int32_t m_subdivisions;
    int32_t m_shaderMode;
    int32_t m_alphaTexture;
    int32_t m_flickerTexture;
    int32_t m_normalTexture;
    float m_lag;
    float m_colors[8];  // start r, g, b, a, end r, g, b, a
    float m_uv[4];      // uA, vA, uB, vB
};
static_assert(sizeof(TraceParam) == 80);

// The record the pool is allocated for and every trail starts from.
const TraceParam& GetDefaultTraceParam();

class CTraceIns {
public:
    static constexpr int32_t FLOATS_PER_VERTEX = 12;  // x, y, z, 0, r, g, b, a, u1, v1, u2, v2
    // The distortion shader; mode 1 draws with the plain one.
    static constexpr int32_t SHADER = 24;

    // The histories, the vertex array and the mesh for `capacity` points of
    // `subdivisions` each; a trail that has arrays is not touched. Then the
    // defaults. False when something cannot be had (what was had is freed).
    bool Setup(int32_t capacity, int32_t subdivisions);
    // Arrays and mesh freed.
    void Free();

    bool HasArrays() const { return m_historyA != nullptr; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetSubdivisions() const { return m_subdivisions; }
    int32_t GetAllocatedCapacity() const { return m_allocatedCapacity; }
    int32_t GetAllocatedSubdivisions() const { return m_allocatedSubdivisions; }
    int32_t GetPointCount() const { return m_pointCount; }
    float GetLag() const { return m_lag; }
    int32_t GetShaderMode() const { return m_shaderMode; }
    const int32_t* GetTextureIds() const { return m_textureIds; }
    const float* GetColorSetA() const { return m_colorsA; }
    const float* GetUvSet1() const { return m_uv1; }
    CPolygon3D* GetMesh() const { return m_mesh; }

private:
    void SetDefaults();

    float* m_historyA = nullptr;
    float* m_historyB = nullptr;
    float* m_vertices = nullptr;
    CPolygon3D* m_mesh = nullptr;
    float m_colorsA[8] = {};
    float m_colorsB[8] = {};
    float m_uv1[4] = {};
    float m_uv2[4] = {};
    bool m_uv1AlongU = false;
    bool m_uv2AlongU = false;
    float m_lag = 0.0f;
    float m_pointInterval = 1.0f;
    float m_pointAccumulator = 0.0f;
    float m_pointRate = 1.0f;
    float m_fade = 1.0f;
    int32_t m_buildCount = 0;
    int32_t m_capacity = 0;
    int32_t m_subdivisions = 0;
    int32_t m_allocatedCapacity = 0;
    int32_t m_allocatedSubdivisions = 0;
    int32_t m_dropPerFrame = 2;
    int32_t m_writeIndex = 0;
    int32_t m_pointCount = 0;
    bool m_pointAdded = false;
    int32_t m_shaderMode = 0;
    int32_t m_textureIds[3] = {0, 0, 0};  // alpha, flicker, normal
    bool m_alternateAlpha = false;
};

class CTraceCtrl {
public:
    // The weapon pairs: one per trail id of the game's pool.
    static constexpr int32_t WEAPON_PAIRS = 100;

    // `count` trails, each set up for the default record, all free; the
    // weapon pairs cleared. A pool that exists is kept.
    static void Init(int32_t count);
    // Every trail's arrays and mesh, then the owner table and the trails;
    // nothing without a pool.
    static void Term();

    static int32_t GetCount();
    // Null for an id outside the pool (the miss is printed).
    static CTraceIns* GetTraceIns(int32_t id);
    // The type the trail was taken with; -1 while free or outside the pool.
    static int32_t GetOwner(int32_t id);
};

}  // namespace vor::zodiv
