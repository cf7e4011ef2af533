/*
 * Keeps a static pool of ground stains and takes each from request to fade-out. The spawn helpers
 * draw sizes and colours and pass them to the first inactive slot, which queues four downward
 * rays. Later updates poll the rays, build the quad once all four have found ground, then lower
 * the stain's life, which doubles as its opacity. Drawing uses the vertices that the last update
 * copied. The pool must be reset before anything can spawn, because that makes each slot's polygon
 * and sets the flag a spawn checks.
 */
#include "BloodStains.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "DrawingOptions.h"
#include "DrawingUtility.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "MaterialParameter.h"
#include "PolyBase.h"
#include "RayTest.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ShaderCtrl.h"
#include "win32/Win32Crt.h"

namespace vor::zodiv {

namespace {

constexpr uint32_t STAIN_FLOAT3 = 2, STAIN_FLOAT4 = 3, STAIN_FLOAT2 = 1;
constexpr int32_t STAIN_LINEAR_CLAMP = 2;
constexpr int32_t STAIN_ANY_PAUSE = 255;
// Further from the player than 2000 units a stain is let go.
constexpr float STAIN_FAR_SQUARED = 4000000.0f;
// INITIALIZED is left out on purpose: a freed slot keeps that bit and its polygon, so it can take
// the next request without another reset.
constexpr uint8_t STAIN_LIVE_BITS = CBloodStain::ACTIVE | CBloodStain::RAYS_FINISHED | CBloodStain::PLACED;

// Effect-table textures of the stain kinds: red blood, white blood.
constexpr int32_t STAIN_TEXTURES[CBloodStain::KINDS][2] = {{13, 14}, {22, 24}, {37, 39}, {18, 19}, {20, 21},
                                                           {11, 12}, {15, 17}, {32, 32}, {28, 28}};
// Every kind's texture rectangle is the whole texture.
constexpr float STAIN_RECTANGLE[4] = {0.0f, 0.0f, 1.0f, 1.0f};

CBloodStain s_stains[CBloodStain::POOL_SIZE];
// The stage's tint as the first stain drawing of the run found it.
bool s_stainTintTaken = false;
float s_stainTint[4] = {};

int32_t BloodOption() { return GetDrawingBloodColour(); }

// Option 2 asks for black, but Spawn clamps each component to 0.5-0.9 before scaling: black ends
// as 0.5 and white as 0.9 at a scale of 1.
void StainColour(float out[4]) {
    const bool black = BloodOption() == 2;
    for (int32_t i = 0; i < 3; ++i) out[i] = black ? 0.0f : 1.0f;
    out[3] = 1.0f;
}

}  // namespace

void CBloodStain::Reset() {
    m_flags = INITIALIZED;
    m_sizeA = m_sizeB = 1.0f;
    m_delay = 0.0f;
    m_life = 0.0f;
    m_visible = false;
    for (int32_t i = 0; i < 4; ++i) m_color[i] = m_requestedColor[i] = 1.0f;
    // A second reset keeps the polygon, so repeated resets neither leak nor rebuild it.
    if (m_polygon != nullptr) return;
    // The streams follow the float order of a vertex, 3 + 3 + 4 + 2 = VERTEX_FLOATS; a change here
    // must be matched in BuildQuad and in the alpha index of Update.
    static const CPolygon3D::Attribute kStreams[4] = {{STAIN_FLOAT3, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {STAIN_FLOAT3, &Zodiv::PGeometry::g_renderDataTypeNormal},
                                                      {STAIN_FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {STAIN_FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST}};
    m_polygon = new CPolygon3D(kStreams, 4, Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP, 4, SHADER);
}

// Clearing INITIALIZED as well makes Spawn refuse the slot until the next Reset.
void CBloodStain::Release() {
    m_flags = 0;
    m_life = 0.0f;
    m_delay = 0.0f;
    m_visible = false;
    delete m_polygon;
    m_polygon = nullptr;
}

void CBloodStain::Free() {
    m_flags &= uint8_t(~STAIN_LIVE_BITS);
    m_life = 0.0f;
    m_delay = 0.0f;
    m_visible = false;
}

bool CBloodStain::Spawn(const float position[4], const float direction[4], const float colour[4], float sizeA,
                        float sizeB, float delay, int32_t kind, const float colourScale[4]) {
    if ((m_flags & INITIALIZED) == 0 || m_life > 0.0f) return false;
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A zero direction stays zero instead of dividing by zero.
    for (int32_t i = 0; i < 3; ++i) m_direction[i] = length > 0.0f ? direction[i] / length : 0.0f;
    m_direction[3] = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        m_position[i] = position[i];
        m_requestedColor[i] = colour[i];
    }
    m_delay = delay;
    m_sizeA = sizeA;
    m_sizeB = sizeB;
    // Update must judge the new rays, not the outcome of the slot's previous stain.
    m_flags &= uint8_t(~(RAYS_FINISHED | PLACED));
    // A steep direction has hardly any horizontal heading to align the quad with, so it gets a
    // square along the axes. At a threshold of 0.975 that means within about 13 degrees of
    // straight up or down.
    const bool queued = std::abs(m_direction[1]) > m_verticalThreshold ? QueueVerticalRays() : QueueCornerRays();
    if (!queued) {
        Free();
        return false;
    }
    for (int32_t i = 0; i < 3; ++i) m_color[i] = std::clamp(colour[i], 0.5f, 0.9f) * colourScale[i];
    m_color[3] = 1.0f;
    m_alphaScale = 1.0f;
    m_kind = kind;
    // Life counts down from 1 by the fade rate per effect frame: a rate of 0.0025 gives about 400
    // effect frames.
    m_life = 1.0f;
    m_flags |= ACTIVE;
    return true;
}

bool CBloodStain::QueueRay(int32_t corner, const float from[3], float drop) {
    const Vectormath::Aos::Vector3 start(from[0], from[1], from[2]);
    const Vectormath::Aos::Vector3 end(from[0], from[1] - drop, from[2]);
    return m_probes[corner].Queue(start, end, 0);
}

// Aims at the corners of a rectangle turned to the heading, sizeA to each side and sizeB ahead and
// behind. For direction (0, 0, 1), sizeA 50 and sizeB 80 the x, z offsets are (50, 80), (-50, 80),
// (50, -80), (-50, -80).
bool CBloodStain::QueueCornerRays() {
    float fx = m_direction[0], fz = m_direction[2];
    // The horizontal part of a unit direction is shorter than 1, so it is normalised again;
    // otherwise a sloping hit would shrink the stain.
    const float length = std::sqrt(fx * fx + fz * fz);
    if (length > 0.0f) {
        fx /= length;
        fz /= length;
    }
    const float side[2] = {m_sizeA * fz, -m_sizeA * fx}, ahead[2] = {m_sizeB * fx, m_sizeB * fz};
    // This corner order is the triangle strip's order, giving triangles 0-1-2 and 1-2-3. Going
    // round the rectangle instead would fold the quad over itself.
    const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int32_t i = 0; i < 4; ++i) {
        const float corner[3] = {m_position[0] + signs[i][0] * side[0] + signs[i][1] * ahead[0], m_position[1],
                                 m_position[2] + signs[i][0] * side[1] + signs[i][1] * ahead[1]};
        if (!QueueRay(i, corner, 200.0f)) return false;
    }
    return true;
}

// Probes a square of half side sizeA; sizeB plays no part. The rays start 100 above the position
// and run 200 down, so they find ground up to 100 above or below it.
bool CBloodStain::QueueVerticalRays() {
    const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int32_t i = 0; i < 4; ++i) {
        const float top[3] = {m_position[0] + signs[i][0] * m_sizeA, m_position[1] + 100.0f,
                              m_position[2] + signs[i][1] * m_sizeA};
        if (!QueueRay(i, top, 200.0f)) return false;
    }
    return true;
}

// Needs a hit from all four probes, which Update checks first. Corner i takes probe i's hit and
// normal, and its texture coordinates follow the same order: (0, 0), (1, 0), (0, 1), (1, 1).
void CBloodStain::BuildQuad() {
    float firstY = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        const Vectormath::Aos::Vector3 hit = m_probes[i].GetHitPoint();
        const Vectormath::Aos::Vector3 normal = m_probes[i].GetHitNormal();
        // The lift of 2 keeps the quad from coinciding with the surface it lies on.
        float y = hit.getY() + 2.0f;
        // A corner on a step far above or below the first lies at its height.
        if (i == 0) firstY = y;
        else if (std::abs(y - firstY) > 300.0f) y = firstY;
        float* v = m_builtVertices + i * VERTEX_FLOATS;
        v[0] = hit.getX();
        v[1] = y;
        v[2] = hit.getZ();
        v[3] = normal.getX();
        v[4] = normal.getY();
        v[5] = normal.getZ();
        for (int32_t c = 0; c < 4; ++c) v[6 + c] = m_color[c];
        v[10] = STAIN_RECTANGLE[0] + float(i % 2) * (STAIN_RECTANGLE[2] - STAIN_RECTANGLE[0]);
        v[11] = STAIN_RECTANGLE[1] + float(i / 2) * (STAIN_RECTANGLE[3] - STAIN_RECTANGLE[1]);
    }
}

void CBloodStain::Update() {
    if ((m_flags & ACTIVE) == 0) return;
    // Taken before the countdown, so the frame that brings the delay to 0 still does not fade.
    // With a delay of 1.5 and one effect frame per update, the third update is the first to fade
    // and show the stain.
    const bool delaying = m_delay > 0.0f;
    if (delaying) m_delay = std::max(m_delay - GetEffectFrames(), 0.0f);
    // The rays are polled during the delay too, so the quad can be ready when it ends.
    for (CRayProbe& probe : m_probes) probe.Poll();
    bool released = false;
    if ((m_flags & RAYS_FINISHED) == 0) {
        bool queued = false;
        int32_t grounded = 0;
        for (const CRayProbe& probe : m_probes) {
            queued = queued || probe.IsQueued();
            if (probe.HasHit() && (probe.GetHitAttributes() & COLL_ATTR_GROUND) != 0) ++grounded;
        }
        // One unanswered ray holds back the verdict on all four. After that, a single miss or a
        // hit on something other than ground frees the stain, so none hangs over an edge.
        if (!queued) {
            m_flags |= RAYS_FINISHED;
            if (grounded == 4) {
                m_flags |= PLACED;
                // The random kind is 0 or 1 for a steep hit and 2 to 4 for a slanting one, split
                // by the same test that chose the rays.
                if (m_kind == -1) {
                    m_kind = std::abs(m_direction[1]) > m_verticalThreshold ? platform::win32::rand() % 2
                                                                             : 2 + platform::win32::rand() % 3;
                }
                BuildQuad();
            } else {
                Free();
                released = true;
            }
        }
    }
    if (delaying || (m_flags & RAYS_FINISHED) == 0 || released) return;
    m_life -= GetEffectFrames() * m_fadeRate;
    const float alpha = std::clamp(m_life, 0.0f, 1.0f) * m_alphaScale;
    // Float 9 of a vertex is its alpha: position and normal take 0-5, red, green and blue 6-8.
    for (int32_t i = 0; i < 4; ++i) m_builtVertices[i * VERTEX_FLOATS + 9] = alpha;
    if (m_life > 0.0f) {
        // Draw reads just this copy, and the stain becomes visible here for the first time, so a
        // stain still waiting for its delay or rays is not drawn.
        std::copy(m_builtVertices, m_builtVertices + 4 * VERTEX_FLOATS, m_renderVertices);
        m_visible = true;
    } else {
        Free();
        return;
    }
    float player[3];
    GetPlayerPosition(player);
    const float dx = m_position[0] - player[0], dy = m_position[1] - player[1], dz = m_position[2] - player[2];
    // Squared distances are compared, which spares the square root. Freeing also hides the stain,
    // so it is gone from the next draw.
    if (dx * dx + dy * dy + dz * dz > STAIN_FAR_SQUARED) Free();
}

void CBloodStain::Draw(Zodiv::PRendering::PRendererBase* renderer) {
    if ((m_flags & ACTIVE) == 0 || !(m_life > 0.0f) || !m_visible || m_polygon == nullptr) return;
    // Keeps an unresolved -1 or any other kind outside the table from reaching the texture lookup.
    if (m_kind < 0 || m_kind >= KINDS) return;
    if (m_polygon->SetVertices(m_renderVertices, 4) != Zodiv::PE_NOERR) return;
    Zodiv::PRendering::PMaterial* material = m_polygon->GetMaterial();
    // The white-blood option is read at each draw and so changes stains already lying, whereas
    // black was fixed in the vertex colour at the spawn.
    SetTextureParameter(material, "baseTexture", GetEffectTableTexture(GetBloodStainTexture(m_kind, BloodOption() == 1)),
                        GetSharedSamplerState(STAIN_LINEAR_CLAMP), 0);
    // The tint is fetched once and then kept; resetting or releasing the pool does not renew it.
    if (!s_stainTintTaken) {
        GetEffectColor(s_stainTint);
        s_stainTintTaken = true;
    }
    SetMaterialParameter(material, "gEffectColor", s_stainTint);
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    renderer->renderMeshInstance(m_polygon->GetMeshInstance(), &m_polygon->GetMaterialList(), nullptr,
                                 renderer->getFrameCounter());
}

void ResetBloodStains(float verticalThreshold, float fadeRate) {
    for (CBloodStain& stain : s_stains) {
        stain.Reset();
        stain.SetVerticalThreshold(verticalThreshold);
        stain.SetFadeRate(fadeRate);
    }
}

void ReleaseBloodStains() { for (CBloodStain& stain : s_stains) stain.Release(); }

// The index is not checked and must be 0 to 49.
const CBloodStain& GetBloodStain(int32_t index) { return s_stains[index]; }

bool IsBloodStainActive(int32_t index) {
    return index >= 0 && index < CBloodStain::POOL_SIZE && (s_stains[index].GetFlags() & CBloodStain::ACTIVE) != 0;
}

int32_t GetBloodStainTexture(int32_t kind, bool white) {
    return kind >= 0 && kind < CBloodStain::KINDS ? STAIN_TEXTURES[kind][white ? 1 : 0] : -1;
}

// A full pool turns the request down; an older stain is not replaced to make room.
int32_t SpawnBloodStain(const float position[4], const float direction[4], const float colour[4], float sizeA,
                        float sizeB, float delay, int32_t kind, const float colourScale[4]) {
    for (int32_t i = 0; i < CBloodStain::POOL_SIZE; ++i) {
        if ((s_stains[i].GetFlags() & CBloodStain::ACTIVE) != 0) continue;
        s_stains[i].Spawn(position, direction, colour, sizeA, sizeB, delay, kind, colourScale);
        return i;
    }
    return -1;
}

namespace {

// A hit's direction, normalised and scattered in place.
void ScatterDirection(float direction[4]) {
    // The scatter is added after normalising, so its weight does not depend on the length passed
    // in. The sum is no longer of unit length; Spawn normalises it again.
    float scatter[4];
    RandDirection(scatter, -1.0f, 1.0f, 0.0f);
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    for (int32_t i = 0; i < 3; ++i) direction[i] = (length > 0.0f ? direction[i] / length : 0.0f) + 0.3f * scatter[i];
}

// A splash stain along the scattered direction, its sizes drawn from the
// base to the spread above it.
int32_t SpawnScatteredSplash(const float position[4], const float direction[4], float sizeBase, float spread,
                             float delay, const float colourScale[4]) {
    const float sizeA = RandRange(sizeBase, sizeBase + spread);
    const float sizeB = RandRange(sizeBase, sizeBase + spread);
    float colour[4];
    StainColour(colour);
    return SpawnBloodStain(position, direction, colour, sizeA, sizeB, delay, -1, colourScale);
}

}  // namespace

// The base is drawn first and both sizes from it, so they stay within 50 of each other: a base of
// 100 gives two sizes from 100 to 150.
int32_t SpawnBloodSplash(const float position[4], float direction[4], float delay, const float colourScale[4]) {
    ScatterDirection(direction);
    const float base = RandRange(70.0f, 150.0f);
    return SpawnScatteredSplash(position, direction, base, 50.0f, delay, colourScale);
}

int32_t SpawnBloodSplashSized(const float position[4], float direction[4], float sizeBase, float delay,
                              const float colourScale[4]) {
    ScatterDirection(direction);
    return SpawnScatteredSplash(position, direction, sizeBase, 30.0f, delay, colourScale);
}

// Straight down counts as steep for any threshold below 1, so sizeA alone sets the square. The
// raise of 10 shifts the probes to run from 110 above the given position to 90 below it.
int32_t SpawnBloodDrip(const float position[4], float sizeScale, float delay, const float colourScale[4]) {
    const float raised[4] = {position[0], position[1] + 10.0f, position[2], position[3]};
    const float down[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    const float sizeA = RandRange(30.0f, 80.0f) * sizeScale;
    const float sizeB = RandRange(30.0f, 80.0f) * sizeScale;
    float colour[4];
    StainColour(colour);
    return SpawnBloodStain(raised, down, colour, sizeA, sizeB, delay, 0, colourScale);
}

namespace {

// Uses the direction unscattered. Kind 7 has the same texture in both columns of the table, so the
// white-blood option does not alter these drops.
int32_t SpawnBloodDrops(const float position[4], const float direction[4], float delay, const float colourScale[4],
                        uint8_t r, uint8_t g, uint8_t b) {
    const float base = RandRange(40.0f, 150.0f);
    const float sizeA = RandRange(base, base + 30.0f);
    const float sizeB = RandRange(base, base + 30.0f);
    float colour[4];
    ColorFromBytes(colour, r, g, b, 255);
    return SpawnBloodStain(position, direction, colour, sizeA, sizeB, delay, 7, colourScale);
}

}  // namespace

int32_t SpawnBloodDropsA(const float position[4], const float direction[4], float delay, const float colourScale[4]) {
    return SpawnBloodDrops(position, direction, delay, colourScale, 60, 75, 36);
}

int32_t SpawnBloodDropsB(const float position[4], const float direction[4], float delay, const float colourScale[4]) {
    return SpawnBloodDrops(position, direction, delay, colourScale, 72, 63, 40);
}

void UpdateBloodStains() {
    for (CBloodStain& stain : s_stains) {
        // A paused game leaves every stain as it is.
        if (IsGamePauseFlag(STAIN_ANY_PAUSE)) break;
        stain.Update();
    }
}

// Does not ask for the pause, so stains stay on screen while a paused game holds them still.
void DrawBloodStains(Zodiv::PRendering::PRendererBase* renderer) {
    for (CBloodStain& stain : s_stains) stain.Draw(renderer);
}

}  // namespace vor::zodiv
