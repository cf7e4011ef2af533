#include "ScreenEffects.h"

#include <new>

#include "BloodStains.h"
#include "FieldScreenParams.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PolyBase.h"
#include "ScreenBlood.h"
#include "SfxReload.h"
#include "TraceCtrl.h"

namespace vor::zodiv {

namespace {

// Stream data types: four and two floats.
constexpr uint32_t FLOAT4 = 3, FLOAT2 = 1;
// The QTE-fail white-out covers the screen in shader 1.
constexpr int32_t FLASH_SHADER = 1;
constexpr int32_t ZOOM_BLUR_LINES = 4;
constexpr int32_t TRAIL_COUNT = 100;
constexpr float STAIN_VERTICAL_THRESHOLD = 0.975f;
constexpr float STAIN_FADE_RATE = 0.0025f;

CZoomBlur s_staticZoomBlur;
CZoomBlur* s_dynamicZoomBlur = nullptr;
CQtkFailFlash* s_qtkFailFlash = nullptr;
CScreenBlood* s_screenBlood = nullptr;
CSfxReload s_reloads[RELOAD_EFFECTS];

}  // namespace

CZoomBlur::~CZoomBlur() { Release(); }

void CZoomBlur::Init(float verticalScale) {
    m_buffers[0] = m_buffers[1] = nullptr;
    m_lines = nullptr;
    m_polygon = nullptr;
    SetColor(1.0f, 1.0f, 1.0f, 0.1f);
    SetScale(0.75f, 0.75f);
    m_speed = 0.04f;
    for (float* corner : m_corners) {
        corner[0] = 1.0f;
        corner[1] = verticalScale;
    }
    m_lineCount = m_frameCounter = m_nextLine = m_visibleCount = 0;
    m_active = false;
}

int32_t CZoomBlur::CreateLines(int32_t n) {
    if (m_buffers[0] != nullptr || m_buffers[1] != nullptr || m_lines != nullptr || n <= 0) return 0;
    const size_t vertexFloats = size_t(4) * size_t(n) * FLOATS_PER_VERTEX;
    m_lines = new (std::nothrow) float[size_t(n) * FLOATS_PER_LINE]();
    m_buffers[0] = new (std::nothrow) float[vertexFloats]();
    m_buffers[1] = new (std::nothrow) float[vertexFloats]();
    static const CPolygon3D::Attribute kStreams[3] = {{FLOAT4, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST}};
    m_polygon = new CPolygon3D(kStreams, 3, Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP, 4 * n, SHADER);
    if (m_lines == nullptr || m_buffers[0] == nullptr || m_buffers[1] == nullptr || m_polygon == nullptr) {
        Release();
        return 0;
    }
    m_lineCount = n;
    m_frameCounter = m_nextLine = 0;
    for (int32_t i = 0; i < n; ++i) m_lines[i * FLOATS_PER_LINE + 6] = 0.0f;
    return 1;
}

void CZoomBlur::Release() {
    delete[] m_buffers[0];
    delete[] m_buffers[1];
    delete[] m_lines;
    delete m_polygon;
    m_buffers[0] = m_buffers[1] = nullptr;
    m_lines = nullptr;
    m_polygon = nullptr;
    m_lineCount = m_visibleCount = 0;
    m_active = false;
}

void CZoomBlur::SetColor(float r, float g, float b, float a) {
    m_color[0] = r;
    m_color[1] = g;
    m_color[2] = b;
    m_color[3] = a;
}

void CZoomBlur::SetScale(float x, float y) {
    m_scaleX = x;
    m_scaleY = y;
}

CQtkFailFlash::CQtkFailFlash() : m_polygon(new CPolygon2D(FLASH_SHADER)), m_end("$qtk_faild_end") {
    if (m_polygon == nullptr) return;
    m_polygon->SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    m_polygon->SetColor(1.0f, 1.0f, 1.0f, m_alpha);
}

CQtkFailFlash::~CQtkFailFlash() { delete m_polygon; }

void InitScreenEffectObjects(float verticalScale) {
    SetEffectSpeed(1.0f);
    // A second start-up keeps what the first made.
    if (s_dynamicZoomBlur == nullptr) {
        s_dynamicZoomBlur = new CZoomBlur;
        if (s_dynamicZoomBlur != nullptr) {
            s_dynamicZoomBlur->Init(verticalScale);
            s_dynamicZoomBlur->CreateLines(ZOOM_BLUR_LINES);
        }
    }
    ResetZoomBlur();
    if (s_qtkFailFlash == nullptr) s_qtkFailFlash = new CQtkFailFlash;
    CTraceCtrl::Init(TRAIL_COUNT);
    ResetBloodVignette();
    ResetTintFlash();
    if (s_staticZoomBlur.GetLineCount() == 0) {
        s_staticZoomBlur.Init(verticalScale);
        s_staticZoomBlur.CreateLines(ZOOM_BLUR_LINES);
    }
    s_staticZoomBlur.SetColor(1.0f, 1.0f, 1.0f, 0.3f);
    s_staticZoomBlur.SetSpeed(0.05f);
    s_staticZoomBlur.SetScale(0.5f, 0.5f);
    if (s_screenBlood == nullptr) {
        s_screenBlood = new (std::nothrow) CScreenBlood;
        if (s_screenBlood != nullptr) s_screenBlood->Init();
    }
    for (CSfxReload& reload : s_reloads) reload.Reset();
    ResetBloodStains(STAIN_VERTICAL_THRESHOLD, STAIN_FADE_RATE);
}

void TermScreenEffectObjects() {
    CTraceCtrl::Term();
    delete s_qtkFailFlash;
    s_qtkFailFlash = nullptr;
    delete s_dynamicZoomBlur;
    s_dynamicZoomBlur = nullptr;
    if (s_screenBlood != nullptr) s_screenBlood->Release();
    delete s_screenBlood;
    s_screenBlood = nullptr;
    ReleaseBloodStains();
    s_staticZoomBlur.Release();
}

void ResetZoomBlur() {
    if (s_dynamicZoomBlur == nullptr) return;
    s_dynamicZoomBlur->SetColor(1.0f, 1.0f, 1.0f, 0.3f);
    s_dynamicZoomBlur->SetSpeed(0.05f);
    s_dynamicZoomBlur->SetScale(0.5f, 0.5f);
}

CZoomBlur* GetDynamicZoomBlur() { return s_dynamicZoomBlur; }
CQtkFailFlash* GetQtkFailFlash() { return s_qtkFailFlash; }
CZoomBlur& GetStaticZoomBlur() { return s_staticZoomBlur; }
CScreenBlood* GetScreenBlood() { return s_screenBlood; }
const CSfxReload& GetReloadEffect(int32_t index) { return s_reloads[index]; }

}  // namespace vor::zodiv
