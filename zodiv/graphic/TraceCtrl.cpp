/*
 * Keeps a fixed pool of ribbon trails and turns the recent edge-point pairs of each into a
 * triangle strip drawn with additive blending. A request takes a free trail and gives it a look;
 * further pairs come from the caller or from UpdateWeapons, which samples the bones of a recorded
 * character. AddPoint stores pairs in a ring, Build splines the ring into mesh vertices and
 * shortens a trail that got no new pair, and Draw renders the result. The pool, its owner table
 * and the weapon pairs are file-wide state, so a request succeeds only between Init and Term.
 */
#include "TraceCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "CPostProcessCtrl.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivMaterialSet.h"
#include "MaterialParameter.h"
#include "PolyBase.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ShaderCtrl.h"
#include "ZodivPrint.h"

namespace vor::zodiv {

namespace {

constexpr uint32_t FLOAT4 = 3;

// Init sizes each trail from this record: 32 points of 8 subdivisions make 32 x 8 x 2 = 512
// vertices of 12 floats. A later record can use less than that but not more.
const TraceParam kDefaultTraceParam = {1,           {0, 0, 0}, 32, 8, 0, 52, 52, 54, 0.075f, {1, 1, 1, 1, 1, 1, 1, 1},
                                       {0, 0, 1, 1}};

// The character a trail follows and its action's trace description.
struct WeaponPair {
    // Both pointers are borrowed and read again on each UpdateWeapons, so the character and the
    // description must outlive the pair or be cleared with ClearWeapon first.
    const void* m_character;
    const void* m_description;
};

// The plain trail shader, and the alpha texture id of a berserk look.
constexpr int32_t TRACE_PLAIN_SHADER = 27;
// Stands in for the record's own alpha texture id in Draw; GetTraceTexture turns it into
// effect-texture index 4.
constexpr int32_t TRACE_ALTERNATE_ALPHA = 53;
constexpr uint32_t TRACE_SOURCE_ALPHA = 6, TRACE_INVERSE_SOURCE_ALPHA = 7, TRACE_ONE = 1;

int32_t s_count = 0;
CTraceIns* s_trails = nullptr;
// One entry per trail: -1 marks it free, 0 or more is the type it was taken with. A negative type
// passed to FindFree would leave the trail looking free.
int32_t* s_owners = nullptr;
// Indexed by trail id, so a trail with an id of 100 or more has no pair. Release does not touch
// this table; ReleaseTrace clears the entry as well.
WeaponPair s_weapons[CTraceCtrl::WEAPON_PAIRS] = {};
TraceWeaponReaders s_weaponReaders = {};
// The two materials a trail draws with, as the mesh's material list.
Zodiv::PGeometry::PMaterialSet s_traceMaterials;

// Without a pool no id passes, so the callers that test here need no null check of their own.
bool InPool(int32_t id) { return s_trails != nullptr && id >= 0 && id < s_count; }

bool InPoolNoisy(int32_t id) {
    if (InPool(id)) return true;
    Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "miss[ CTraceCtrl::GetTraceIns ]:iCtrlID=%4d\n", id);
    return false;
}

// The two edges of the description on the character, each the bone's world
// position plus the edge's offset turned by the bone's frame.
bool SampleEdges(const void* character, const TraceDescription& description, float a[4], float b[4]) {
    // A false return may leave the first edge already written, so callers use the points only on
    // true.
    if (s_weaponReaders.m_bone == nullptr) return false;
    const char* bones[2] = {description.m_boneA, description.m_boneB};
    const float* offsets[2] = {description.m_offsetA, description.m_offsetB};
    float* edges[2] = {a, b};
    for (int32_t e = 0; e < 2; ++e) {
        float position[3], m[16];
        if (bones[e] == nullptr || !s_weaponReaders.m_bone(character, bones[e], position, m)) return false;
        const float* o = offsets[e];
        // The matrix holds its axes in columns, so m[0..2], m[4..6] and m[8..10] are the bone's x,
        // y and z axes. An offset of (0, 0, 2) gives the position plus twice the z axis. The
        // translation column is not read, because the position arrives separately, and neither is
        // the offset's fourth float.
        for (int32_t i = 0; i < 3; ++i) edges[e][i] = position[i] + m[i] * o[0] + m[4 + i] * o[1] + m[8 + i] * o[2];
        edges[e][3] = 1.0f;
    }
    return true;
}

void Lerp4(float out[4], const float* from, const float* to, float f) {
    for (int32_t i = 0; i < 4; ++i) out[i] = from[i] + (to[i] - from[i]) * f;
}

}  // namespace

const TraceParam& GetDefaultTraceParam() { return kDefaultTraceParam; }

// The spline needs more than a pair of points, hence the lower limit of 3 on the capacity. Arrays
// are made once and later records only choose how much of them to use, so m_allocatedCapacity and
// m_allocatedSubdivisions stay as the upper bound.
bool CTraceIns::Setup(int32_t capacity, int32_t subdivisions) {
    if (HasArrays()) return true;
    if (capacity < 3 || subdivisions < 1) return false;
    const size_t points = size_t(capacity) * 4;
    m_historyA = new (std::nothrow) float[points]();
    m_historyB = new (std::nothrow) float[points]();
    m_vertices = new (std::nothrow) float[size_t(capacity) * size_t(subdivisions) * 2 * FLOATS_PER_VERTEX]();
    // Position, colour and two texture-coordinate sets, four floats each: the 12 floats per vertex
    // that Build writes, in this order.
    static const CPolygon3D::Attribute kStreams[3] = {{FLOAT4, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeST}};
    // Build sends at most (capacity - 2) x subdivisions x 2 vertices, which is 480 for 32 points
    // of 8; the mesh is made with one more, 481.
    m_mesh = new CPolygon3D(kStreams, 3, Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP,
                                           subdivisions * (capacity - 2) * 2 + 1, SHADER);
    if (m_historyA == nullptr || m_historyB == nullptr || m_vertices == nullptr || m_mesh == nullptr) {
        Free();
        return false;
    }
    m_capacity = m_allocatedCapacity = capacity;
    m_subdivisions = m_allocatedSubdivisions = subdivisions;
    m_writeIndex = m_pointCount = m_buildCount = 0;
    m_lag = 0.1f;
    m_pointInterval = 1.0f;
    m_pointAccumulator = 0.0f;
    SetDefaults();
    return true;
}

// Texture set 2 gets its range only here, since SetParam leaves it alone.
void CTraceIns::SetDefaults() {
    for (float& value : m_colorsA) value = 1.0f;
    for (float& value : m_colorsB) value = 1.0f;
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) m_uv1[i] = m_uv2[i] = uv[i];
    m_uv1AlongU = m_uv2AlongU = false;
    m_lag = 0.075f;
    m_shaderMode = 0;
    m_textureIds[0] = 52;
    m_textureIds[1] = 52;
    m_textureIds[2] = 54;
    m_alternateAlpha = false;
}

// The pointers go back to null so that HasArrays turns false: AddPoint and Build then do nothing,
// a second call is harmless and Setup can allocate again.
void CTraceIns::Free() {
    delete[] m_historyA;
    delete[] m_historyB;
    delete[] m_vertices;
    delete m_mesh;
    m_historyA = m_historyB = m_vertices = nullptr;
    m_mesh = nullptr;
    m_pointCount = m_writeIndex = 0;
}

void CTraceIns::SetParam(const TraceParam& param) {
    // A record that asks for more than was allocated keeps its look but not its sizes, because
    // AddPoint and Build index the arrays with these two values. Both must fit, or neither is
    // taken.
    if (param.m_capacity > 0 && param.m_capacity <= m_allocatedCapacity && param.m_subdivisions > 0 &&
        param.m_subdivisions <= m_allocatedSubdivisions) {
        m_capacity = param.m_capacity;
        m_subdivisions = param.m_subdivisions;
    }
    m_shaderMode = param.m_shaderMode;
    m_textureIds[0] = param.m_alphaTexture;
    m_textureIds[1] = param.m_flickerTexture;
    m_textureIds[2] = param.m_normalTexture;
    // Both edges get the same start and end colours, so the ribbon's colour changes along its
    // length and not across it.
    for (int32_t i = 0; i < 8; ++i) m_colorsA[i] = m_colorsB[i] = param.m_colors[i];
    m_lag = param.m_lag;
    for (int32_t i = 0; i < 4; ++i) m_uv1[i] = param.m_uv[i];
    m_uv1AlongU = param.m_alongU != 0;
}

void CTraceIns::AddPoint(const float a[4], const float b[4], float step) {
    if (!HasArrays()) return;
    // A trail starting from nothing wipes the whole vertex array and begins the ring at 0.
    if (m_pointCount == 0) {
        std::fill_n(m_vertices, size_t(m_allocatedCapacity) * size_t(m_allocatedSubdivisions) * 2 * FLOATS_PER_VERTEX,
                    0.0f);
        m_writeIndex = 0;
    }
    // A record with a smaller capacity can leave the index beyond the ring's new end.
    if (m_writeIndex < 0 || m_writeIndex >= m_capacity) m_writeIndex = 0;
    std::memcpy(m_historyA + m_writeIndex * 4, a, 4 * sizeof(float));
    std::memcpy(m_historyB + m_writeIndex * 4, b, 4 * sizeof(float));
    // The pair just written becomes a lasting point only when the accumulator reaches the
    // interval; until then the next call overwrites the same place. With rate and interval at 1, a
    // step of 1 keeps each pair, while steps of 0.5 keep every second one. The remainder is
    // carried over rather than lost.
    m_pointAccumulator += step * m_pointRate;
    if (m_pointInterval <= m_pointAccumulator) {
        m_pointAccumulator -= m_pointInterval;
        m_writeIndex = (m_writeIndex + 1) % m_capacity;
        // Once the ring is full the count stays at the capacity and each new point replaces the
        // oldest.
        m_pointCount = std::min(m_pointCount + 1, m_capacity);
    }
    m_pointAdded = true;
}

void CTraceIns::Clear() {
    // Sizes return to the allocation, so a smaller record has to be applied again with SetParam
    // after this. Look, colours and textures are kept.
    m_capacity = m_allocatedCapacity;
    m_subdivisions = m_allocatedSubdivisions;
    m_writeIndex = m_pointCount = m_buildCount = 0;
    m_pointAdded = false;
    m_pointAccumulator = 0.0f;
    m_fade = 1.0f;
}

void CTraceIns::Build() {
    if (!HasArrays()) return;
    // m_pointAdded tells whether a pair came since the last Build. Without one the count falls by
    // two while the write index stays, so the tail is eaten from its oldest end: 8 points go to 6,
    // then 4, and at 2 the trail is cleared.
    if (m_pointCount > 0 && !m_pointAdded) {
        m_pointCount -= m_dropPerFrame;
        if (m_pointCount < 3) Clear();
    }
    m_pointAdded = false;
    // Draw has the same limit of four points, so a trail left with three keeps its old mesh
    // contents but is not shown.
    if (m_pointCount <= 3) return;
    const int32_t n = m_pointCount, sub = m_subdivisions, capacity = m_capacity;
    // Number of the last row, so that f below runs from 0 at the newest point to 1 at the tail.
    // Four points with 8 subdivisions give 16 rows, 0 to 15.
    const float last = float(sub * (n - 2) - 1);
    const float luminance = GetAdaptedLuminanceBlend(0.5f, 1.0f);
    // The remainder of a negative number is negative in C++, so the capacity is added before the
    // second remainder: with 32 places, -1 becomes 31.
    auto wrap = [capacity](int32_t i) { return (i % capacity + capacity) % capacity; };
    int32_t i = m_writeIndex;
    // Walks from the newest point back, one curve segment per step, n - 2 in all. The segment runs
    // from i to c, with the newer neighbour d and the older neighbour e shaping it. The newest
    // point has no newer neighbour and stands in for it. In the last step e is the oldest point,
    // so nothing outside the ring's live part is read.
    for (int32_t j = 0; j <= n - 3; ++j) {
        i = wrap(i - 1);
        const int32_t c = wrap(i - 1), e = wrap(c - 1), d = j == 0 ? i : wrap(i + 1);
        for (int32_t k = 0; k < sub; ++k) {
            const int32_t v = k + j * sub;
            // t stays below 1 because the next segment's first row is the same place as this one's
            // end; a row at t = 1 would be doubled.
            const float t = float(k) / float(sub), f = last > 0.0f ? float(v) / last : 0.0f;
            float* first = m_vertices + size_t(2 * v) * FLOATS_PER_VERTEX;
            float* second = first + FLOATS_PER_VERTEX;
            const float* histories[2] = {m_historyA, m_historyB};
            const float* colours[2] = {m_colorsA, m_colorsB};
            float* vertices[2] = {first, second};
            for (int32_t edge = 0; edge < 2; ++edge) {
                const float* h = histories[edge];
                float* out = vertices[edge];
                for (int32_t axis = 0; axis < 3; ++axis)
                    out[axis] = CatmullRom(h[d * 4 + axis], h[i * 4 + axis], h[c * 4 + axis], h[e * 4 + axis], t);
                out[3] = 0.0f;
                Lerp4(out + 4, colours[edge], colours[edge] + 4, f);
                // Only alpha is scaled, and over the whole ribbon, so a change of fade also shows
                // on points laid down earlier.
                out[7] *= m_fade * luminance;
            }
            const float* sets[2] = {m_uv1, m_uv2};
            const bool along[2] = {m_uv1AlongU, m_uv2AlongU};
            for (int32_t set = 0; set < 2; ++set) {
                const float* uv = sets[set];
                const int32_t at = 8 + 2 * set;
                // Along u, u follows the ribbon's length and each edge keeps its own v. Otherwise
                // the roles are exchanged: v follows the length and the edges differ in u.
                if (along[set]) {
                    first[at] = second[at] = uv[0] + (uv[2] - uv[0]) * f;
                    first[at + 1] = uv[1];
                    second[at + 1] = uv[3];
                } else {
                    first[at] = uv[0];
                    second[at] = uv[2];
                    first[at + 1] = second[at + 1] = uv[1] + (uv[3] - uv[1]) * f;
                }
            }
        }
    }
    m_mesh->SetVertices(m_vertices, (n - 2) * sub * 2);
    ++m_buildCount;
}

// Either both tables exist or neither does: if one allocation fails the other is given back and
// the pool stays absent, so that every request answers -1.
void CTraceCtrl::Init(int32_t count) {
    if (s_trails != nullptr || count <= 0) return;
    s_trails = new (std::nothrow) CTraceIns[size_t(count)];
    s_owners = new (std::nothrow) int32_t[size_t(count)];
    if (s_trails == nullptr || s_owners == nullptr) {
        delete[] s_trails;
        delete[] s_owners;
        s_trails = nullptr;
        s_owners = nullptr;
        return;
    }
    s_count = count;
    for (int32_t i = 0; i < count; ++i) {
        // A trail that cannot be set up stays without arrays and draws nothing.
        s_trails[i].Setup(kDefaultTraceParam.m_capacity, kDefaultTraceParam.m_subdivisions);
        s_owners[i] = -1;
    }
    for (WeaponPair& pair : s_weapons) pair = WeaponPair{};
}

void CTraceCtrl::Term() {
    if (s_trails == nullptr) return;
    // Free has to run before the array is deleted, because CTraceIns has no destructor to release
    // its arrays and mesh.
    for (int32_t i = 0; i < s_count; ++i) s_trails[i].Free();
    delete[] s_owners;
    delete[] s_trails;
    s_owners = nullptr;
    s_trails = nullptr;
    s_count = 0;
    for (WeaponPair& pair : s_weapons) pair = WeaponPair{};
    s_traceMaterials.m_materials.resize(0);
}

int32_t CTraceCtrl::GetCount() { return s_count; }

CTraceIns* CTraceCtrl::GetTraceIns(int32_t id) { return InPoolNoisy(id) ? &s_trails[id] : nullptr; }

int32_t CTraceCtrl::GetOwner(int32_t id) { return InPool(id) ? s_owners[id] : -1; }

void CTraceCtrl::ReleaseAll() {
    for (int32_t id = 0; id < s_count; ++id) {
        if (s_owners[id] >= 0) Release(id);
    }
}

void CTraceCtrl::Release(int32_t id) {
    if (!InPool(id)) return;
    s_trails[id].Clear();
    s_trails[id].SetAlternateAlpha(false);
    s_owners[id] = -1;
}

// Taking and finding are one step: the entry is marked before the id is returned, so a caller that
// gives up afterwards must call Release.
int32_t CTraceCtrl::FindFree(int32_t type) {
    for (int32_t id = 0; id < s_count; ++id) {
        if (s_owners[id] >= 0) continue;
        s_owners[id] = type;
        return id;
    }
    return -1;
}

// Look first, then points: SetParam can shrink the ring that AddPoint writes into.
int32_t CTraceCtrl::Req00(int32_t type, const float a[4], const float b[4], bool alternateAlpha,
                          const TraceDescription& description) {
    const int32_t id = FindFree(type);
    if (id < 0) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "CTraceCtrl::Req00[ 使用できませんでした！]\n");
        return -1;
    }
    CTraceIns& trail = s_trails[id];
    trail.SetParam(description.m_param);
    trail.SetAlternateAlpha(alternateAlpha);
    // A weapon whose bones are missing starts without its first pair.
    if (a != nullptr && b != nullptr) trail.AddPoint(a, b, 1.0f);
    return id;
}

int32_t CTraceCtrl::ReqWeapon(const void* character, const TraceDescription* description) {
    if (character == nullptr || description == nullptr) return -1;
    float a[4], b[4];
    const bool sampled = SampleEdges(character, *description, a, b);
    // Read once at the request, so a change of the character's look during the trail does not
    // alter it.
    const bool berserk = s_weaponReaders.m_berserk != nullptr && s_weaponReaders.m_berserk(character);
    const int32_t id = Req00(0, sampled ? a : nullptr, sampled ? b : nullptr, berserk, *description);
    // The pair is recorded even when sampling failed, so UpdateWeapons can still start the trail
    // in a later frame.
    if (id >= 0 && id < WEAPON_PAIRS) s_weapons[id] = WeaponPair{character, description};
    return id;
}

int32_t CTraceCtrl::ReqPoints(const float a[3], const float b[3], const TraceParam& param) {
    const int32_t id = FindFree(0);
    if (id < 0) return -1;
    CTraceIns& trail = s_trails[id];
    trail.SetParam(param);
    const float pointA[4] = {a[0], a[1], a[2], 1.0f}, pointB[4] = {b[0], b[1], b[2], 1.0f};
    trail.AddPoint(pointA, pointB, 1.0f);
    // The id may still carry the pair of an earlier weapon trail, which UpdateWeapons would go on
    // feeding into this one.
    ClearWeapon(id);
    return id;
}

void CTraceCtrl::AddPoint(int32_t id, const float a[4], const float b[4]) {
    if (InPoolNoisy(id)) s_trails[id].AddPoint(a, b, 1.0f);
}

void CTraceCtrl::SetFade(int32_t id, float fade) {
    if (InPool(id)) s_trails[id].SetFade(fade);
}

const void* CTraceCtrl::GetWeaponCharacter(int32_t id) {
    return id >= 0 && id < WEAPON_PAIRS ? s_weapons[id].m_character : nullptr;
}

void CTraceCtrl::ClearWeapon(int32_t id) {
    if (id >= 0 && id < WEAPON_PAIRS) s_weapons[id] = WeaponPair{};
}

// Outside the window no pair is added, which is what lets Build shorten the trail once the swing
// is over.
void CTraceCtrl::UpdateWeapons() {
    if (s_weaponReaders.m_motion == nullptr) return;
    for (int32_t id = 0; id < WEAPON_PAIRS; ++id) {
        const WeaponPair& pair = s_weapons[id];
        if (pair.m_character == nullptr || pair.m_description == nullptr) continue;
        const auto& description = *static_cast<const TraceDescription*>(pair.m_description);
        float frame = -1.0f, length = 0.0f;
        s_weaponReaders.m_motion(pair.m_character, &frame, &length);
        const float first = description.m_firstFrame;
        const float last = description.m_lastFrame < 0.0f ? length : description.m_lastFrame;
        // The window includes its first frame and excludes its last. The start value of -1 for the
        // frame fails here for any window starting at 0 or later.
        if (!(first <= frame && frame < last && frame < length)) continue;
        float a[4], b[4];
        if (!SampleEdges(pair.m_character, description, a, b)) continue;
        // Full for the first two-thirds of the window, then down to nothing.
        const float end = std::max(last - 1.0f, 1.0f);
        // 1.57 is about a quarter turn, where the sine is 1. With a window of 10 to 31, end is 30
        // and the span 20: frame 20 gives 2.36, capped to 1.57, so fade 1; frame 25 gives 1.18, so
        // about 0.92; frame 30 gives 0.
        const float r = std::min(std::max(0.0f, end - frame) / std::max(1.0f, end - first) * 3.0f * 1.57f, 1.57f);
        SetFade(id, std::sin(r));
        AddPoint(id, a, b);
    }
}

void CTraceCtrl::Update() {
    for (int32_t id = 0; id < s_count; ++id) {
        if (s_owners[id] < 0) continue;
        CTraceIns& trail = s_trails[id];
        trail.Build();
        // A trail that has run dry is reset but keeps its owner, so its id stays taken and can be
        // fed again until Release.
        if (trail.GetPointCount() == 0) {
            trail.Clear();
            trail.SetAlternateAlpha(false);
        }
    }
}

// Expects Update to have run: the mesh holds the vertices of the last Build, and a build count of
// 0 means it has none since the trail was cleared. Without a camera the eye direction stays zero.
void CTraceCtrl::Draw(Zodiv::PRendering::PRendererBase* renderer) {
    if (s_trails == nullptr) return;
    if (s_traceMaterials.m_materials.getCount() != 1) s_traceMaterials.m_materials.resize(1);
    float eye[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const Zodiv::PCameraPerspective* camera = GetMainCamera(); camera != nullptr) {
        // The inverse of the view is the camera's placement; its third axis looks along the view.
        const Vectormath::Aos::Matrix4 placement =
            camera->m_localToWorldMatrix != nullptr ? camera->m_localToWorldMatrix->getMatrix4()
                                                    : Vectormath::Aos::Matrix4::identity();
        const Vectormath::Aos::Vector4 axis = placement.getCol2();
        eye[0] = axis.getX();
        eye[1] = axis.getY();
        eye[2] = axis.getZ();
        eye[3] = axis.getW();
    }
    for (int32_t id = 0; id < s_count; ++id) {
        if (s_owners[id] < 0) continue;
        const CTraceIns& trail = s_trails[id];
        if (trail.GetPointCount() < 4 || trail.GetBuildCount() < 1 || trail.GetMesh() == nullptr) continue;
        Zodiv::PRendering::PMaterial* material = nullptr;
        if (trail.GetShaderMode() == 1) {
            material = TShaderCtrl::GetMaterial(TRACE_PLAIN_SHADER);
        } else {
            material = TShaderCtrl::GetMaterial(CTraceIns::SHADER);
            if (Zodiv::PRendering::PTexture2D* screen = GetScreenTexture(0))
                SetTextureParameter(material, "g_ScreenTexture", screen, nullptr, 0);
            const int32_t* ids = trail.GetTextureIds();
            // The alternate look changes only the alpha texture; flicker and normal still come
            // from the record.
            const int32_t alpha = trail.GetAlternateAlpha() ? TRACE_ALTERNATE_ALPHA : ids[0];
            SetTextureParameter(material, "g_AlphaTexture", GetEffectTableTexture(GetTraceTexture(alpha)), nullptr, 0);
            SetTextureParameter(material, "g_FlickerTexture", GetEffectTableTexture(GetTraceTexture(ids[1])), nullptr, 0);
            SetTextureParameter(material, "NormalTex", GetEffectTableTexture(GetTraceTexture(ids[2])), nullptr, 0);
        }
        renderer->setBlendFunc(true, TRACE_SOURCE_ALPHA, TRACE_ONE);
        renderer->setCullMode(0);
        renderer->setFillMode(0);
        renderer->setBlendEquation(0, 0);
        s_traceMaterials.setMaterial(0, material);
        const float lag[4] = {GetScreenWidth(), GetScreenHeight(), trail.GetLag(), trail.GetLag()};
        // Set anew for each trail, because trails of the same mode fetch their material by the
        // same shader number.
        SetMaterialParameter(material, "vLag", lag);
        SetMaterialParameter(material, "vecEyeDir", eye);
        renderer->m_sceneRenderPassType = &GetTracePassType();
        renderer->renderMeshInstance(trail.GetMesh()->GetMeshInstance(), &s_traceMaterials, nullptr,
                                     renderer->getFrameCounter());
    }
    // The loop leaves additive blending on, so ordinary alpha blending is set for whatever draws
    // next.
    renderer->setBlendFunc(true, TRACE_SOURCE_ALPHA, TRACE_INVERSE_SOURCE_ALPHA);
}

void SetTraceWeaponReaders(const TraceWeaponReaders& readers) { s_weaponReaders = readers; }

// The default record's 52, used for both alpha and flicker, has no case of its own and yields 0.
int32_t GetTraceTexture(int32_t id) {
    switch (id) {
        case 47:
            return 33;
        case 53:
            return 4;
        case 54:
            return 5;
        case 55:
            return 1;
        case 56:
            return 2;
        case 57:
            return 3;
        default:
            return 0;
    }
}

int32_t GetTraceTextureId(int32_t index) {
    static constexpr int32_t IDS[10] = {0, 52, 53, 54, 55, 56, 57, 52, 54, 0};
    return index >= 0 && index < 10 ? IDS[index] : 0;
}

// The curve passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only bend it. At t = 0.5 the
// weights are -0.0625, 0.5625, 0.5625 and -0.0625, so 0, 1, 2, 3 give 1.5.
float CatmullRom(float p0, float p1, float p2, float p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f * ((-t3 + 2.0f * t2 - t) * p0 + (3.0f * t3 - 5.0f * t2 + 2.0f) * p1 + (-3.0f * t3 + 4.0f * t2 + t) * p2 +
                   (t3 - t2) * p3);
}

void ReleaseTrace(int32_t id) {
    if (id < 0 || id >= CTraceCtrl::WEAPON_PAIRS) return;
    // Clearing the pair keeps UpdateWeapons from adding points to a trail that has just been
    // freed.
    CTraceCtrl::ClearWeapon(id);
    CTraceCtrl::Release(id);
}

int32_t RequestWeaponTrace(const void* character, const TraceDescription* description) {
    if (character == nullptr || description == nullptr) return -1;
    return CTraceCtrl::ReqWeapon(character, description);
}

int32_t RequestPointTrace(const float* a, const float* b, const TraceParam* param) {
    if (a == nullptr || b == nullptr || param == nullptr) return -1;
    return CTraceCtrl::ReqPoints(a, b, *param);
}

void AddTracePoints(int32_t id, const float* a, const float* b) {
    if (id < 0 || a == nullptr || b == nullptr) return;
    // The history stores four floats per point, so the three given are widened with a 1 before
    // AddPoint copies them.
    const float pointA[4] = {a[0], a[1], a[2], 1.0f}, pointB[4] = {b[0], b[1], b[2], 1.0f};
    CTraceCtrl::AddPoint(id, pointA, pointB);
}

}  // namespace vor::zodiv
