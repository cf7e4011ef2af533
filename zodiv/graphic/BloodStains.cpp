#include "BloodStains.h"

#include <new>

#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PolyBase.h"

namespace vor::zodiv {

namespace {

constexpr uint32_t FLOAT3 = 2, FLOAT4 = 3, FLOAT2 = 1;

CBloodStain s_stains[CBloodStain::POOL_SIZE];

}  // namespace

void CBloodStain::Reset() {
    m_flags = INITIALIZED;
    m_sizeA = m_sizeB = 1.0f;
    m_delay = 0.0f;
    m_life = 0.0f;
    m_visible = false;
    for (int32_t i = 0; i < 4; ++i) m_color[i] = m_requestedColor[i] = 1.0f;
    if (m_polygon != nullptr) return;
    static const CPolygon3D::Attribute kStreams[4] = {{FLOAT3, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {FLOAT3, &Zodiv::PGeometry::g_renderDataTypeNormal},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST}};
    m_polygon = new CPolygon3D(kStreams, 4, Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP, 4, SHADER);
}

void CBloodStain::Release() {
    m_flags = 0;
    m_life = 0.0f;
    m_delay = 0.0f;
    m_visible = false;
    delete m_polygon;
    m_polygon = nullptr;
}

void ResetBloodStains(float verticalThreshold, float fadeRate) {
    for (CBloodStain& stain : s_stains) {
        stain.Reset();
        stain.SetVerticalThreshold(verticalThreshold);
        stain.SetFadeRate(fadeRate);
    }
}

void ReleaseBloodStains() { for (CBloodStain& stain : s_stains) stain.Release(); }

const CBloodStain& GetBloodStain(int32_t index) { return s_stains[index]; }

bool IsBloodStainActive(int32_t index) {
    return index >= 0 && index < CBloodStain::POOL_SIZE && (s_stains[index].GetFlags() & CBloodStain::ACTIVE) != 0;
}

}  // namespace vor::zodiv
