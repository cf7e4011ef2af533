#include "TraceCtrl.h"

#include <new>

#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PolyBase.h"
#include "ZodivPrint.h"

namespace vor::zodiv {

namespace {

constexpr uint32_t FLOAT4 = 3;

const TraceParam kDefaultTraceParam = {1,           {0, 0, 0}, 32, 8, 0, 52, 52, 54, 0.075f, {1, 1, 1, 1, 1, 1, 1, 1},
                                       {0, 0, 1, 1}};

// The character a trail follows and its action's trace description.
struct WeaponPair {
    const void* m_character;
    const void* m_description;
};

int32_t s_count = 0;
CTraceIns* s_trails = nullptr;
int32_t* s_owners = nullptr;
WeaponPair s_weapons[CTraceCtrl::WEAPON_PAIRS] = {};

bool InPool(int32_t id) { return s_trails != nullptr && id >= 0 && id < s_count; }

}  // namespace

const TraceParam& GetDefaultTraceParam() { return kDefaultTraceParam; }

bool CTraceIns::Setup(int32_t capacity, int32_t subdivisions) {
    if (HasArrays()) return true;
    if (capacity < 3 || subdivisions < 1) return false;
    const size_t points = size_t(capacity) * 4;
    m_historyA = new (std::nothrow) float[points]();
    m_historyB = new (std::nothrow) float[points]();
    m_vertices = new (std::nothrow) float[size_t(capacity) * size_t(subdivisions) * 2 * FLOATS_PER_VERTEX]();
    static const CPolygon3D::Attribute kStreams[3] = {{FLOAT4, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeST}};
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

void CTraceIns::Free() {
    delete[] m_historyA;
    delete[] m_historyB;
    delete[] m_vertices;
    delete m_mesh;
    m_historyA = m_historyB = m_vertices = nullptr;
    m_mesh = nullptr;
    m_pointCount = m_writeIndex = 0;
}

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
    for (int32_t i = 0; i < s_count; ++i) s_trails[i].Free();
    delete[] s_owners;
    delete[] s_trails;
    s_owners = nullptr;
    s_trails = nullptr;
    s_count = 0;
}

int32_t CTraceCtrl::GetCount() { return s_count; }

CTraceIns* CTraceCtrl::GetTraceIns(int32_t id) {
    if (!InPool(id)) {
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "miss[ CTraceCtrl::GetTraceIns ]:iCtrlID=%4d\n", id);
        return nullptr;
    }
    return &s_trails[id];
}

int32_t CTraceCtrl::GetOwner(int32_t id) { return InPool(id) ? s_owners[id] : -1; }

}  // namespace vor::zodiv
