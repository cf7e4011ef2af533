#pragma once
// Weapon trails: a fixed pool of ribbons of light, each following two edge
// points (a blade's, or two points an effect moves) whose history a spline
// smooths into a triangle strip. The screen-effect module makes the pool at
// its start-up and frees it at its teardown.
#include <cstdint>

namespace Zodiv::PRendering {
class PRendererBase;
}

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

// What an action's trace line hands to a weapon trail: the trail's look, the
// two edges as offsets in the frames of two bones, and the window of motion
// frames in which the blade leaves its trail (a last frame below 0: to the
// end of the motion).
struct TraceDescription {
    TraceParam m_param;
    float m_offsetA[4];
    float m_offsetB[4];
    const char* m_boneA;
    const char* m_boneB;
    float m_firstFrame;
    float m_lastFrame;
};

// What a weapon trail reads of the character it follows; the actor layer
// installs the readers. Without them no weapon trail samples anything.
struct TraceWeaponReaders {
    // The model's current motion frame (-1 without a model) and the motion's length.
    void (*m_motion)(const void* character, float* frame, float* length);
    // A bone's world position and world matrix (16 floats, columns); false without the bone.
    bool (*m_bone)(const void* character, const char* name, float position[3], float matrix[16]);
    // The berserk look, which trails draw with their alternate alpha.
    bool (*m_berserk)(const void* character);
};
void SetTraceWeaponReaders(const TraceWeaponReaders& readers);

// The effect-texture index of a trail texture id: 47 -> 33, 53 -> 4, 54 -> 5,
// 55 -> 1, 56 -> 2, 57 -> 3, any other -> 0.
int32_t GetTraceTexture(int32_t id);
// The trail texture id an action effect picks by number (0-9); 0 outside.
int32_t GetTraceTextureId(int32_t index);
// 0.5 x ((-t^3 + 2t^2 - t) p0 + (3t^3 - 5t^2 + 2) p1 + (-3t^3 + 4t^2 + t) p2 + (t^3 - t^2) p3).
float CatmullRom(float p0, float p1, float p2, float p3, float t);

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

    // The record's look; its capacity and subdivisions only when both fit
    // the allocation. Texture-coordinate set 2 stays (0, 0, 1, 1).
    void SetParam(const TraceParam& param);
    // Writes the pair at the write index; each step of the point rate that
    // fills the interval moves on to a new point.
    void AddPoint(const float a[4], const float b[4], float step);
    // No points, the allocation's capacity and subdivisions, fade 1.
    void Clear();
    // Once per frame: a trail fed no point loses two; then the spline
    // through the points into the mesh.
    void Build();
    void SetFade(float fade) { m_fade = fade; }
    void SetAlternateAlpha(bool on) { m_alternateAlpha = on; }
    bool GetAlternateAlpha() const { return m_alternateAlpha; }

    bool HasArrays() const { return m_historyA != nullptr; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetSubdivisions() const { return m_subdivisions; }
    int32_t GetAllocatedCapacity() const { return m_allocatedCapacity; }
    int32_t GetAllocatedSubdivisions() const { return m_allocatedSubdivisions; }
    int32_t GetPointCount() const { return m_pointCount; }
    int32_t GetWriteIndex() const { return m_writeIndex; }
    int32_t GetBuildCount() const { return m_buildCount; }
    float GetFade() const { return m_fade; }
    const float* GetHistoryA() const { return m_historyA; }
    const float* GetHistoryB() const { return m_historyB; }
    const float* GetVertices() const { return m_vertices; }
    const float* GetColorSetB() const { return m_colorsB; }
    bool IsUv1AlongU() const { return m_uv1AlongU; }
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

    // Every trail in use, or one: its points and alternate alpha cleared, free.
    static void ReleaseAll();
    static void Release(int32_t id);
    // The lowest free id, taken for the type; -1 when all are in use.
    static int32_t FindFree(int32_t type);
    // A free trail with the description's look and its first pair.
    static int32_t Req00(int32_t type, const float a[4], const float b[4], bool alternateAlpha,
                         const TraceDescription& description);
    // A trail that follows the character's weapon as the description says.
    static int32_t ReqWeapon(const void* character, const TraceDescription* description);
    // A trail between two points its owner moves itself.
    static int32_t ReqPoints(const float a[3], const float b[3], const TraceParam& param);
    static void AddPoint(int32_t id, const float a[4], const float b[4]);
    static void SetFade(int32_t id, float fade);
    // The weapon pair recorded for the id (null outside the hundred).
    static const void* GetWeaponCharacter(int32_t id);
    static void ClearWeapon(int32_t id);

    // Per frame: the weapons sampled, then every trail in use built.
    static void UpdateWeapons();
    static void Update();
    // Every trail in use that has four points and a build, in "Trace" passes.
    static void Draw(Zodiv::PRendering::PRendererBase* renderer);
};

// The screen-effect module's trail requests. Release: ids 0-99 (the weapon
// pair cleared first). Weapon and point requests answer -1 for a null
// argument; points are added for an id not below 0 with both points.
void ReleaseTrace(int32_t id);
int32_t RequestWeaponTrace(const void* character, const TraceDescription* description);
int32_t RequestPointTrace(const float* a, const float* b, const TraceParam* param);
void AddTracePoints(int32_t id, const float* a, const float* b);

}  // namespace vor::zodiv
