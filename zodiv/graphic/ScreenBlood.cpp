/*
 * Draws blood on the screen: streaks that run and fade, drops that fade in place, and a turning
 * vignette for low health. AddScreenBlood and AddScreenBloodDroplet pick random places and hand
 * them to CScreenBlood, which starts a free streak or drop slot. Each frame Update should come
 * before Draw: it ages the marks and writes their vertices on the CPU, and Draw sends those
 * through a polygon with one shared refraction material. Active flags on the marks, the groups and
 * the whole skip what is idle. The vignette is separate: file state eased by SetBloodVignette and
 * drawn as a post-process pass.
 */
#include "ScreenBlood.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "CPostProcessCtrl.h"
#include "DrawingOptions.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "MaterialParameter.h"
#include "PolyBase.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ScreenEffects.h"
#include "ShaderCtrl.h"
#include "win32/Win32Crt.h"

namespace vor::zodiv {

namespace {

constexpr uint32_t FLOAT4 = 3, FLOAT2 = 1;
constexpr uint32_t BLEND_SOURCE_ALPHA = 6, BLEND_INVERSE_SOURCE_ALPHA = 7, BLEND_DESTINATION_ALPHA = 8;
constexpr int32_t LINEAR_CLAMP_SAMPLER = 2;
// Effect-texture indexes: the streaks' refraction and alpha maps, the vignette's mask.
constexpr int32_t STREAK_REFRACTION_MAP = 6, STREAK_ALPHA_MAP = 28, VIGNETTE_ALPHA_MAP = 7;
constexpr int32_t VIGNETTE_PASS = 14;
// The last shader of the blood run; CScreenBlood::Init puts its material into the one-slot list
// that the marks are drawn with.
constexpr int32_t MARK_SHADER = BLOOD_FIRST_SHADER + BLOOD_SHADER_COUNT - 1;

// Indexes of the effect-texture table: group 0's refraction and alpha maps,
// then those of groups 1 and 2.
constexpr int32_t FIRST_GROUP_MAPS[2] = {23, 24};
constexpr int32_t OTHER_GROUP_MAPS[2] = {16, 17};

// Half-width range (rewritten for each new streak), step length range,
// growth speed range, fade rate range (per effect frame), angle spread.
float s_streakParameters[9] = {0.0f, 0.0f, 0.016666668f, 0.19166666f, 0.02f, 0.1f, 0.002f, 0.004f, 0.5235988f};

BloodVignette s_vignette = {false, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}};

// 0..1 from one draw of the runtime's generator.
float Unit() { return float(platform::win32::rand()) / 32767.0f; }

// Reads the entries first and first + 1 as the low and high end. Entries 6 and 7, 0.002 and 0.004,
// give a fade rate that uses up a life of 1 in 250 to 500 effect frames.
float FromRange(const float* parameters, int32_t first) {
    return parameters[first] + Unit() * (parameters[first + 1] - parameters[first]);
}

// The order and sizes of the streams have to match WriteMarkVertex, since SetVertices reads
// interleaved vertices: position in floats 0 to 3, colour in 4 to 7, texture coordinates in 8 and
// 9.
CPolygon3D* MakeMarkPolygon(int32_t primitive) {
    static const CPolygon3D::Attribute kStreams[3] = {{FLOAT4, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST}};
    return new CPolygon3D(kStreams, 3, primitive, BLOOD_POLYGON_VERTICES, BLOOD_FIRST_SHADER);
}

// Alpha comes apart from the colour so that a streak's starting edge can be transparent in the
// same colour. Float 7 is the one the fades rewrite later.
void WriteMarkVertex(float* v, float x, float y, const float colour[4], float alpha, float u, float t) {
    v[0] = x;
    v[1] = y;
    v[2] = 0.0f;
    v[3] = 1.0f;
    v[4] = colour[0];
    v[5] = colour[1];
    v[6] = colour[2];
    v[7] = alpha;
    v[8] = u;
    v[9] = t;
}

void CopyColor(float to[4], const float from[4]) {
    for (int32_t i = 0; i < 4; ++i) to[i] = from[i];
}

// The refraction material's per-mark values: the maps, the tint and how far
// the picture behind is bent.
void SetMarkParameters(Zodiv::PRendering::PMaterial* material, int32_t refractionMap, int32_t alphaMap,
                       const float specular[4]) {
    // The material is shared by the marks, so these values last only until the next mark sets its
    // own; they have to be set again before each draw.
    Zodiv::PRendering::PSamplerState* linear = GetSharedSamplerState(LINEAR_CLAMP_SAMPLER);
    SetTextureParameter(material, "g_ScreenTexture", GetScreenTexture(0), linear, 0);
    SetTextureParameter(material, "g_RefractionMap", GetEffectTableTexture(refractionMap), linear, 0);
    SetTextureParameter(material, "g_AlphaMap", GetEffectTableTexture(alphaMap), linear, 0);
    SetMaterialParameter(material, "Specular", specular, 16);
}

void DrawMarks(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PMaterial* material,
               const Zodiv::PGeometry::PMaterialSet& materials, CPolygon3D* polygon, const float* vertices,
               int32_t count, float thicknessX, float thicknessY) {
    const float negativeY = -thicknessY;
    SetMaterialParameter(material, "ThicknessX", thicknessX);
    SetMaterialParameter(material, "ThicknessY", negativeY);
    // SetVertices refuses a count outside 1 to the polygon's size, and then nothing is drawn. For
    // a smaller count it repeats the last vertex, so the unused rest collapses into triangles
    // without area.
    if (polygon == nullptr || polygon->SetVertices(vertices, count) != Zodiv::PE_NOERR) return;
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    renderer->renderMeshInstance(polygon->GetMeshInstance(), &materials, nullptr, renderer->getFrameCounter());
}

}  // namespace

bool CBloodStreak::Init(const float* parameters) {
    // Frees an earlier set first, so that Init can be called again without leaking.
    Release();
    // The pointer is kept, not the values: AddStreak rewrites the first two entries of the table
    // and Start reads them through here. The table must outlive the streak.
    m_parameters = parameters;
    m_color[0] = 0.8f;
    m_color[1] = m_color[2] = 0.0f;
    m_color[3] = 1.0f;
    // A size in pixels becomes a share of the screen: 24 of 1920 is 0.0125, and 48 of 1080 is
    // about 0.044.
    m_thicknessX = 24.0f / GetScreenWidth();
    m_thicknessY = 48.0f / GetScreenHeight();
    for (float*& buffer : m_vertices) buffer = new (std::nothrow) float[VERTICES * BLOOD_VERTEX_FLOATS]();
    m_polygon = MakeMarkPolygon(Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP);
    // All or nothing: after a failed allocation the null buffers make Start return, so the streak
    // cannot become active.
    if (m_vertices[0] == nullptr || m_vertices[1] == nullptr || m_polygon == nullptr) {
        Release();
        return false;
    }
    return true;
}

// Deleting null does nothing, so this also clears a half-built streak, and the nulled pointers let
// it run twice.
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

// Applies to vertices written from now on; those a running streak has already left behind keep the
// old colour.
void CBloodStreak::SetColor(const float colour[4]) { CopyColor(m_color, colour); }

// Lays out the whole path at once; Update later just uncovers it. The points walk on from (x, y),
// and each step turns (dx, dy) by a random angle of its own, so the turns do not add up and the
// streak keeps its course.
void CBloodStreak::Start(float x, float y, float dx, float dy) {
    if (m_vertices[0] == nullptr) return;
    const float* p = m_parameters;
    float px[POINTS], py[POINTS], half[POINTS], growth[POINTS];
    px[0] = x;
    py[0] = y;
    half[0] = FromRange(p, 0);
    growth[0] = FromRange(p, 4);
    for (int32_t i = 1; i < POINTS; ++i) {
        const float length = FromRange(p, 2);
        // The spread of 0.5236 radians is 30 degrees, which allows up to 15 degrees to either
        // side.
        const float angle = (Unit() - 0.5f) * p[8];
        const float c = std::cos(angle), s = std::sin(angle);
        px[i] = px[i - 1] + length * (dx * c - dy * s);
        py[i] = py[i - 1] + length * (dy * c + dx * s);
        half[i] = FromRange(p, 0);
        growth[i] = FromRange(p, 4);
    }
    // The ribbon: each point's side is across the segment to the next point
    // (the last point's, from the one before); sides never cross over.
    float lastAcrossX = 0.0f, lastAcrossY = 0.0f;
    for (int32_t i = 0; i < POINTS; ++i) {
        const int32_t from = i + 1 < POINTS ? i : i - 1;
        // The segment turned by a quarter: one along (0, -0.1) gives (0.1, 0), so there the left
        // side lies at the larger x.
        float sx = -(py[from + 1] - py[from]), sy = px[from + 1] - px[from];
        const float length = std::sqrt(sx * sx + sy * sy);
        // Two points in the same place would divide by zero; both sides then stay on the point
        // itself.
        if (length > 0.0f) {
            sx = sx / length * half[i];
            sy = sy / length * half[i];
        }
        float left[2] = {px[i] + sx, py[i] + sy}, right[2] = {px[i] - sx, py[i] - sy};
        // Measures both sides along the previous point's left-to-right line. If left lies further
        // along than right, the two have changed places and are swapped back, or the strip would
        // cross itself like a bow tie.
        if (i > 0 && left[0] * lastAcrossX + left[1] * lastAcrossY > right[0] * lastAcrossX + right[1] * lastAcrossY)
            std::swap(left, right);
        lastAcrossX = right[0] - left[0];
        lastAcrossY = right[1] - left[1];
        // Update reads these by position: floats 0 to 2 are the left side, 4 to 6 the right side,
        // 8 the growth speed and 9 the half width.
        float* record = m_points + i * POINT_FLOATS;
        record[0] = left[0];
        record[1] = left[1];
        record[2] = 0.0f;
        record[4] = right[0];
        record[5] = right[1];
        record[6] = 0.0f;
        record[8] = growth[i];
        record[9] = half[i];
    }
    for (float* buffer : m_vertices) {
        const float* first = m_points;
        const float* second = m_points + POINT_FLOATS;
        // The first pair gets alpha 0, so the streak blends in from nothing where it starts.
        WriteMarkVertex(buffer, first[0], first[1], m_color, 0.0f, 0.0f, 0.0f);
        WriteMarkVertex(buffer + BLOOD_VERTEX_FLOATS, first[4], first[5], m_color, 0.0f, 1.0f, 0.0f);
        WriteMarkVertex(buffer + 2 * BLOOD_VERTEX_FLOATS, second[0], second[1], m_color, m_color[3], 0.0f, 1.0f);
        WriteMarkVertex(buffer + 3 * BLOOD_VERTEX_FLOATS, second[4], second[5], m_color, m_color[3], 1.0f, 1.0f);
    }
    // The head is the point being grown towards, so it begins at 1 with point 0 behind it.
    m_head = 1;
    m_progress = 0.0f;
    m_life = 1.0f;
    m_fadeRate = FromRange(p, 6);
    m_buffer = 0;
    m_active = true;
}

void CBloodStreak::Update() {
    if (!m_active) return;
    const float t = GetEffectFrames();
    // Progress is the share of the way from the point before the head to the head, at the head's
    // own speed: 0.05 per effect frame covers it in 20 frames.
    m_progress += t * m_points[m_head * POINT_FLOATS + 8];
    if (m_progress >= 1.0f) {
        // The surplus carries over, so 1.04 becomes 0.04 on the next segment and the growth stays
        // even. The head stops at the last point but one, because the tip needs one more pair of
        // vertices beyond it.
        if (m_head < POINTS - 2) {
            ++m_head;
            m_progress -= 1.0f;
        } else {
            m_progress = 1.0f;
        }
    }
    m_life -= t * m_fadeRate;
    // Ending the streak also frees it for AddStreak.
    if (m_life <= 0.0f) {
        m_life = 0.0f;
        m_buffer = 0;
        m_active = false;
        return;
    }
    float* buffer = m_vertices[m_buffer];
    if (m_head < POINTS - 1) {
        const float* before = m_points + (m_head - 1) * POINT_FLOATS;
        const float* point = m_points + m_head * POINT_FLOATS;
        // The tip is as long as the ribbon is wide at this point: a half width of 0.03 gives 0.06.
        const float drop = 2.0f * point[9];
        const float leftX = before[0] + (point[0] - before[0]) * m_progress;
        const float leftY = before[1] + (point[1] - before[1]) * m_progress;
        const float rightX = before[4] + (point[4] - before[4]) * m_progress;
        const float rightY = before[5] + (point[5] - before[5]) * m_progress;
        // Writes two pairs from vertex 2 * head: the moving front and the tip beyond it. With head
        // 1 these are vertices 2 to 5, with head 2 they are 4 to 7, so the old tip is overwritten
        // and the old front stays as part of the body.
        float* v = buffer + 2 * m_head * BLOOD_VERTEX_FLOATS;
        WriteMarkVertex(v, leftX, leftY, m_color, m_color[3], 0.0f, 0.35f);
        WriteMarkVertex(v + BLOOD_VERTEX_FLOATS, rightX, rightY, m_color, m_color[3], 1.0f, 0.35f);
        WriteMarkVertex(v + 2 * BLOOD_VERTEX_FLOATS, leftX, leftY - drop, m_color, m_color[3], 0.0f, 1.0f);
        WriteMarkVertex(v + 3 * BLOOD_VERTEX_FLOATS, rightX, rightY - drop, m_color, m_color[3], 1.0f, 1.0f);
    }
    // The last fifth of the life fades out.
    if (5.0f * m_life < 1.0f) {
        // A life of 0.1 gives half the alpha. The whole buffer is rewritten because the vertices
        // behind the head are not touched above.
        const float alpha = std::max(5.0f * m_life, 0.0f) * m_color[3];
        for (int32_t i = 0; i < VERTICES; ++i) buffer[i * BLOOD_VERTEX_FLOATS + 7] = alpha;
    }
    // The fade loop may just have raised the starting pair as well, so its transparent edge is put
    // back.
    buffer[7] = buffer[BLOOD_VERTEX_FLOATS + 7] = 0.0f;
}

void CBloodStreak::Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PMaterial* material,
                        const Zodiv::PGeometry::PMaterialSet& materials) const {
    if (!m_active) return;
    float specular[4];
    GetBloodOptionColor(specular);
    SetMarkParameters(material, STREAK_REFRACTION_MAP, STREAK_ALPHA_MAP, specular);
    // The pairs up to the head and the tip: head 1 draws 3 pairs, 6 vertices. The clamp caps this
    // at 16 pairs, 32 vertices.
    DrawMarks(renderer, material, materials, m_polygon, m_vertices[m_buffer], 2 * std::clamp(m_head + 2, 0, 16),
              m_thicknessX, m_thicknessY);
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
    // Each drop holds six finished vertices, then its fade rate in float 61 and its life in 62.
    // Zeroed memory means life 0, which marks the slot as free.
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

// Drops already added keep the old colour in their vertices, while the tint that Draw passes
// changes for them at once.
void CBloodDropGroup::SetColor(const float colour[4]) { CopyColor(m_color, colour); }

void CBloodDropGroup::Add(float x, float y) {
    if (m_drops == nullptr) return;
    for (int32_t i = 0; i < m_dropCount; ++i) {
        float* drop = m_drops + i * DROP_FLOATS;
        // A life above 0 means the slot is taken. When no slot is free the new drop is lost and
        // the running ones are left alone.
        if (drop[62] > 0.0f) continue;
        // Half a side in pixels of a 1280 x 720 screen, whose own halves are 640 and 360: 160
        // gives 0.25 across and about 0.444 up. The drop is therefore square at 16:9.
        const float d = Unit() * 300.0f + 100.0f;
        const float e = d / 640.0f, f = d / 360.0f;
        // Two triangles without an index buffer, so two of the corners appear twice.
        const float corners[6][4] = {{x - e, y - f, 0, 0}, {x + e, y - f, 1, 0}, {x - e, y + f, 0, 1},
                                     {x - e, y + f, 0, 1}, {x + e, y - f, 1, 0}, {x + e, y + f, 1, 1}};
        for (int32_t k = 0; k < 6; ++k) {
            WriteMarkVertex(drop + k * BLOOD_VERTEX_FLOATS, corners[k][0], corners[k][1], m_color, m_color[3],
                            corners[k][2], corners[k][3]);
        }
        // Between 0.004 and 0.006 per effect frame, so a drop lasts about 167 to 250 frames.
        drop[61] = m_sizes[4] + Unit() * (m_sizes[5] - m_sizes[4]);
        drop[62] = 1.0f;
        break;
    }
    m_active = true;
}

void CBloodDropGroup::Update() {
    if (!m_active || m_drops == nullptr) return;
    const float t = GetEffectFrames();
    // The counter's lowest bit makes the two buffers take turns; it moves on only after the
    // writing is done.
    float* buffer = m_vertices[m_frameCounter & 1];
    int32_t written = 0;
    for (int32_t i = 0; i < m_dropCount; ++i) {
        float* drop = m_drops + i * DROP_FLOATS;
        if (!(drop[62] > 0.0f)) continue;
        drop[62] -= t * drop[61];
        const float fade = std::clamp(5.0f * drop[62], 0.0f, 1.0f);
        if (drop[62] <= 0.0f) {
            drop[62] = 0.0f;
            continue;
        }
        // Live drops are packed to the front whatever their slot, so Draw needs just a count: with
        // slots 0 and 3 alive, slot 3 lands in vertices 6 to 11.
        float* to = buffer + written * 6 * BLOOD_VERTEX_FLOATS;
        std::copy(drop, drop + 6 * BLOOD_VERTEX_FLOATS, to);
        // Fades the copy, not the stored vertices, which would otherwise lose a further share at
        // each update.
        for (int32_t k = 0; k < 6; ++k) to[k * BLOOD_VERTEX_FLOATS + 7] *= fade;
        ++written;
    }
    m_visibleCount = written;
    if (written == 0) m_active = false;
    ++m_frameCounter;
}

void CBloodDropGroup::Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PMaterial* material,
                           const Zodiv::PGeometry::PMaterialSet& materials) const {
    if (!m_active) return;
    SetMarkParameters(material, m_refractionMap, m_alphaMap, m_color);
    // A drop added since the last Update is not in a buffer yet, so an active group can still have
    // nothing to draw.
    if (m_visibleCount <= 0) return;
    DrawMarks(renderer, material, materials, m_polygon, GetDrawnVertices(), 6 * m_visibleCount, m_thicknessX,
              m_thicknessY);
}

void CScreenBlood::Init() {
    for (int32_t i = 0; i < BLOOD_SHADER_COUNT; ++i) m_materials[i] = TShaderCtrl::GetMaterial(BLOOD_FIRST_SHADER + i);
    // The results can be ignored: a mark whose Init failed has no buffers, and its Start or Add
    // returns at once.
    for (CBloodStreak& streak : m_streaks) streak.Init(s_streakParameters);
    for (int32_t g = 0; g < DROP_GROUPS; ++g) {
        const int32_t* maps = g == 0 ? FIRST_GROUP_MAPS : OTHER_GROUP_MAPS;
        m_groups[g].Init(maps[0], maps[1]);
    }
    // The list needs its one slot before setMaterial can fill it.
    if (m_drawMaterials.m_materials.getCount() != 1) m_drawMaterials.m_materials.resize(1);
    m_drawMaterials.setMaterial(0, m_materials[MARK_SHADER - BLOOD_FIRST_SHADER]);
    m_active = false;
}

void CScreenBlood::Release() {
    m_active = false;
    for (CBloodStreak& streak : m_streaks) streak.Release();
    for (CBloodDropGroup& group : m_groups) group.Release();
    // The material came from the shader set, so it is let go here and not deleted.
    m_drawMaterials.setMaterial(0, nullptr);
}

void CScreenBlood::AddStreak(float x, float y, float dx, float dy) {
    for (CBloodStreak& streak : m_streaks) {
        // When every streak is running, the new one is dropped.
        if (streak.IsActive()) continue;
        // One base width per streak, 0.00625 to 0.05, around which its points vary by a fifth:
        // 0.05 gives 0.04 to 0.06. It has to be in the table before Start reads it.
        const float k = Unit() * 0.04375f + 0.00625f;
        s_streakParameters[0] = 0.8f * k;
        s_streakParameters[1] = 1.2f * k;
        streak.Start(x, y, dx, dy);
        m_active = true;
        return;
    }
}

void CScreenBlood::AddDroplet(int32_t group, float x, float y) {
    // AddScreenBloodDroplet passes its group less one, so a 0 given there arrives as -1 and is
    // ignored.
    if (group < 0 || group >= DROP_GROUPS) return;
    m_groups[group].Add(x, y);
    m_active = true;
}

void CScreenBlood::SetColor(const float colour[4]) {
    for (CBloodStreak& streak : m_streaks) streak.SetColor(colour);
    for (CBloodDropGroup& group : m_groups) group.SetColor(colour);
}

void CScreenBlood::Update() {
    if (!m_active) return;
    bool any = false;
    for (CBloodStreak& streak : m_streaks) {
        streak.Update();
        any = any || streak.IsActive();
    }
    for (CBloodDropGroup& group : m_groups) {
        group.Update();
        any = any || group.IsActive();
    }
    // Once the last mark has faded, Update and Draw return at once until something is added.
    if (!any) m_active = false;
}

void CScreenBlood::Draw(Zodiv::PRendering::PRendererBase* renderer) {
    if (!m_active) return;
    renderer->setBlendFuncSeparate(true, BLEND_SOURCE_ALPHA, BLEND_INVERSE_SOURCE_ALPHA, BLEND_SOURCE_ALPHA,
                                   BLEND_INVERSE_SOURCE_ALPHA);
    // White blood lightens only where the picture is opaque.
    renderer->setBlendFunc(true, BLEND_SOURCE_ALPHA,
                           GetDrawingBloodColour() == 1 ? BLEND_DESTINATION_ALPHA : BLEND_INVERSE_SOURCE_ALPHA);
    Zodiv::PRendering::PMaterial* material = m_drawMaterials.getMaterial(0);
    // Streaks go first, so the drops lie over them.
    for (const CBloodStreak& streak : m_streaks) streak.Draw(renderer, material, m_drawMaterials);
    for (const CBloodDropGroup& group : m_groups) group.Draw(renderer, material, m_drawMaterials);
    // Puts ordinary alpha blending back, so the factor used for white blood does not stay on for
    // later draws.
    renderer->setBlendFunc(true, BLEND_SOURCE_ALPHA, BLEND_INVERSE_SOURCE_ALPHA);
}

// This is the live table, whose first two entries change with each new streak.
const float* GetStreakParameters() { return s_streakParameters; }

void GetBloodOptionColor(float out[4]) {
    static constexpr float COLOURS[3][4] = {{0.8f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
    const int32_t option = GetDrawingBloodColour();
    // An option outside 0 to 2 counts as 0, the red.
    CopyColor(out, COLOURS[option >= 0 && option <= 2 ? option : 0]);
}

void SetScreenBloodColor(float r, float g, float b, float a) {
    CScreenBlood* blood = GetScreenBlood();
    const float colour[4] = {r, g, b, a};
    if (blood != nullptr) blood->SetColor(colour);
}

void AddScreenBlood() {
    float colour[4];
    GetBloodOptionColor(colour);
    SetScreenBloodColor(colour[0], colour[1], colour[2], colour[3]);
    CScreenBlood* blood = GetScreenBlood();
    const int32_t r = platform::win32::rand();
    // One bit decides evenly between a drop near a corner and a streak.
    if ((r & 0x100) == 0) {
        const int32_t d = platform::win32::rand();
        const int32_t e = platform::win32::rand();
        // Near the corner that bits 8 and 9 name.
        auto inward = [] { return 1.1f - Unit() * 0.40000004f; };
        // The first helper gives 0.7 to 1.1 and this one -1.1 to -0.7, so a drop's centre can lie
        // a little beyond 1 and part of it off the screen.
        auto outward = [] { return Unit() * 0.40000004f - 1.1f; };
        float x = 0.0f, y = 0.0f;
        switch ((e >> 8) & 3) {
            case 1:
                x = inward();
                y = outward();
                break;
            case 2:
                x = outward();
                y = inward();
                break;
            case 3:
                x = inward();
                y = inward();
                break;
            default:
                x = outward();
                y = outward();
                break;
        }
        // The runtime's rand gives at most 32767, so d >> 8 is at most 127 and the remainder picks
        // group 0, 1 or 2.
        if (blood != nullptr) blood->AddDroplet((d >> 8) % 3, x, y);
        return;
    }
    const int32_t d = platform::win32::rand();
    const float y = Unit() * 1.5f - 0.75f;
    // Starts at -0.9 to -0.55 or at 0.55 to 0.9, which keeps starting points out of the middle of
    // the picture. The streak then runs towards negative y.
    const float x = (d & 0x100) != 0 ? Unit() * 0.34999996f - 0.9f : 0.9f - Unit() * 0.34999996f;
    if (blood != nullptr) blood->AddStreak(x, y, 0.0f, -1.0f);
}

void AddScreenBloodDroplet(int32_t group) {
    // The lowest bit of q picks the side in x and the next one the side in y. Both coordinates
    // stay 0.3 to 0.8 from the centre, further in than the drops of AddScreenBlood.
    const int32_t q = platform::win32::rand() % 4;
    auto low = [] { return Unit() * 0.5f - 0.8f; };
    auto high = [] { return 0.8f - Unit() * 0.5f; };
    float x = 0.0f, y = 0.0f;
    switch (q) {
        case 0:
            x = low();
            y = low();
            break;
        case 1:
            x = high();
            y = low();
            break;
        case 2:
            x = low();
            y = high();
            break;
        default:
            x = high();
            y = high();
            break;
    }
    if (CScreenBlood* blood = GetScreenBlood()) blood->AddDroplet(group - 1, x, y);
}

void ResetBloodVignette() { s_vignette = {false, 1.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}}; }

// Full health down to 0.3 aims at 0, and lower values climb along a quarter sine to about 1. Each
// call closes a fifth of the gap, so the caller's rate sets the pace: at 0.15 the target is about
// 0.707, and from 0 the first call gives about 0.141, the second about 0.255.
float SetBloodVignette(float healthRatio) {
    s_vignette.m_shown = true;
    const float t = std::clamp(healthRatio / 0.3f, 0.0f, 1.0f);
    s_vignette.m_intensity += (std::sin((1.0f - t) * 1.57f) - s_vignette.m_intensity) * 0.2f;
    return s_vignette.m_intensity;
}

// Clears the vignette alone; streaks and drops run on until they fade. The turn is kept, so the
// picture resumes at its old angle.
void ClearScreenBlood() {
    s_vignette.m_shown = false;
    s_vignette.m_intensity = 0.0f;
}

void DrawBloodVignette(Zodiv::PRendering::PRenderer* renderer, Zodiv::PRendering::PTexture2D* picture) {
    if (!s_vignette.m_shown) return;
    // The pass has to be selected first, since the texture and parameter calls below name no pass.
    CPostProcessCtrl::SelectPass(VIGNETTE_PASS);
    renderer->setBlendFunc(true, BLEND_SOURCE_ALPHA, BLEND_INVERSE_SOURCE_ALPHA);
    renderer->setCullMode(0);
    CPostProcessCtrl::SetPassTexture("g_ScreenTexture", picture, LINEAR_CLAMP_SAMPLER);
    CPostProcessCtrl::SetPassTexture("NormalTex", GetEffectTableTexture(STREAK_REFRACTION_MAP),
                                     CPostProcessCtrl::NO_SAMPLER);
    CPostProcessCtrl::SetPassTexture("ScreenAlphaTex", GetEffectTableTexture(VIGNETTE_ALPHA_MAP),
                                     LINEAR_CLAMP_SAMPLER);
    const float w = GetScreenWidth(), h = GetScreenHeight();
    const float image[4] = {w, h, 50.0f / w, 50.0f / h};
    CPostProcessCtrl::SetPassParameter("gVimg", image);
    // Used as the colour's alpha: it reaches 1 at an intensity of about 0.56 and 1.8 at full
    // intensity.
    const float c = s_vignette.m_intensity * 1.8f;
    float angle = 0.0f;
    // One turn per 90 effect frames while it shows.
    if (c != 0.0f) {
        s_vignette.m_turn += GetEffectFrames();
        // Counts whole frames: a turn of 45.6 is taken as 45, half a circle, 3.14.
        angle = std::trunc(s_vignette.m_turn) / 90.0f * 6.28f;
    }
    // A scale of 1.7 is more than the square root of 2, so a square turned by this matrix still
    // covers the unturned one at every angle.
    const float cs = std::cos(angle) * 1.7f, sn = std::sin(angle) * 1.7f;
    const float matrix[16] = {cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0, 1};
    CPostProcessCtrl::SetPassParameter("matWVP", matrix);
    s_vignette.m_color[3] = c;
    CPostProcessCtrl::SetPassParameter("BloodColor", s_vignette.m_color);
    CPostProcessCtrl::DrawOutputQuad(renderer, 0);
}

const BloodVignette& GetBloodVignette() { return s_vignette; }

}  // namespace vor::zodiv
