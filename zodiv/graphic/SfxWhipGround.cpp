/*
 * Draws textured squares that hug the ground: a grid of vertices is moved by a placement matrix,
 * takes its heights from downward ray casts and goes out row by row as additive strips. Three
 * stacked, turning squares form the whip effect, run by a state machine whose clock counts effect
 * frames; a single pulsing square reuses the same layer data. Update() has to run before Draw(),
 * which only reads the world vertices that Update() wrote. The squares are held by raw pointer and
 * deleted in Free() and Release().
 */
#include "SfxWhipGround.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "DrawingUtility.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "GameWorld.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "MaterialParameter.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "PolyBase.h"
#include "RayTest.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ShaderCtrl.h"

namespace vor::zodiv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr uint32_t WHIP_FLOAT3 = 2, WHIP_FLOAT4 = 3, WHIP_FLOAT2 = 1;
constexpr uint32_t WHIP_SOURCE_ALPHA = 6, WHIP_ONE = 1, WHIP_INVERSE_SOURCE_ALPHA = 7;
constexpr float WHIP_STEP = 5.555556f;  // 50 / 9

// Texture index, turn speed per effect frame and height offset of each layer.
struct WhipLayerRow {
    int32_t m_texture;
    float m_turnSpeed;
    float m_heightOffset;
};
// The height offsets keep the stacked layers apart, and the alternating signs make neighbouring
// layers turn in opposite directions.
constexpr WhipLayerRow WHIP_LAYERS[CSfxWhipGround::LAYERS] = {{8, -0.005f, 0.0f}, {9, 0.01f, 2.0f}, {10, -0.015f, 4.0f}};

// Rises steeply from 0 and flattens towards 1: Ease(0.5) is about 0.90. The clamp lets callers
// pass a time that has not begun yet, since a negative x gives 0. As 1.57 is a little under a
// quarter turn, Ease(1) stays a hair below 1.
float Ease(float x) { return std::sin(std::sin(std::clamp(x, 0.0f, 1.0f) * 1.57f) * 1.57f); }

Matrix4 WhipMatrix(const float m[16]) {
    return Matrix4(Vector4(m[0], m[1], m[2], m[3]), Vector4(m[4], m[5], m[6], m[7]), Vector4(m[8], m[9], m[10], m[11]),
                   Vector4(m[12], m[13], m[14], m[15]));
}

}  // namespace

// Finds the surface under a vertex, passing through anything more than 5 above it. With the vertex
// at 0, a roof at 300 fails the test (0 < 295) and the next cast starts at 295; a floor at 2
// passes (0 >= -3) and ends the search. Without a physics world the result stays empty.
void ProbeGround(const float start[3], const float end[3], float vertexHeight, int32_t casts, GroundProbe* result) {
    *result = GroundProbe{};
    Zodiv::PPhysics::PPhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    Vector3 from(start[0], start[1], start[2]);
    const Vector3 to(end[0], end[1], end[2]);
    for (int32_t n = 0; n < casts; ++n) {
        Zodiv::PPhysics::PRaycastResult ray;
        // A miss after an earlier hit leaves that earlier hit in the result, so a roof with
        // nothing below it is still reported; the same holds when the casts run out.
        if (!RayTestGround(world, from, to, &ray)) break;
        const Vector3 hit = ray.m_contactPoint.getXYZ();
        const Vector3 normal = ray.m_contactNormal.getXYZ();
        result->m_hit = 1;
        result->m_ground = (GetHitAttributes(ray) & COLL_ATTR_GROUND) != 0 ? 1 : 0;
        result->m_position[0] = hit.getX();
        result->m_position[1] = hit.getY();
        result->m_position[2] = hit.getZ();
        result->m_normal[0] = normal.getX();
        result->m_normal[1] = normal.getY();
        result->m_normal[2] = normal.getZ();
        // A surface well above the vertex is looked through.
        if (vertexHeight >= hit.getY() - 5.0f) break;
        // Restarting 5 below the hit keeps the next ray from finding the same surface again.
        from = Vector3(hit.getX(), hit.getY() - 5.0f, hit.getZ());
    }
}

CSfxVertexAttachSquare::CSfxVertexAttachSquare() = default;

CSfxVertexAttachSquare::~CSfxVertexAttachSquare() {
    for (CPolygon3D*& mesh : m_meshes) {
        delete mesh;
        mesh = nullptr;
    }
}

// Lays the grid upright in its own XY plane, from -25 to 25; the owners tilt it flat through the
// placement. Column 9 lands at -25 + 9 * 5.555556 = 25 with u = 1, so the step and the divisor 9
// both depend on ten points a side and have to change together with SIDE.
void CSfxVertexAttachSquare::MakeGrid() {
    for (int32_t r = 0; r < SIDE; ++r) {
        for (int32_t c = 0; c < SIDE; ++c) {
            float* v = m_local + (r * SIDE + c) * GRID_FLOATS;
            v[0] = -25.0f + float(c) * WHIP_STEP;
            v[1] = 25.0f - float(r) * WHIP_STEP;
            v[2] = 0.0f;
            v[3] = 0.0f;
            v[4] = v[5] = v[6] = v[7] = 1.0f;
            v[8] = float(c) / 9.0f;
            v[9] = float(r) / 9.0f;
        }
    }
    static const CPolygon3D::Attribute kStreams[3] = {{WHIP_FLOAT3, &Zodiv::PGeometry::g_renderDataTypeVertex},
                                                      {WHIP_FLOAT4, &Zodiv::PGeometry::g_renderDataTypeColor},
                                                      {WHIP_FLOAT2, &Zodiv::PGeometry::g_renderDataTypeST}};
    for (CPolygon3D*& mesh : m_meshes) {
        // Meshes that exist are kept, so a second call rewrites the grid without leaking them.
        if (mesh == nullptr) mesh = new CPolygon3D(kStreams, 3, Zodiv::PGeometry::PPRIMITIVE_TRIANGLE_STRIP, 40, SHADER);
    }
}

void CSfxVertexAttachSquare::SetColor(float value) {
    for (float& c : m_color) c = value;
}

void CSfxVertexAttachSquare::PlaceVertex(int32_t i, float out[3]) const {
    const float* v = m_local + i * GRID_FLOATS;
    const Vector4 w = m_placement * Vector4(v[0], v[1], v[2], 1.0f);
    out[0] = w.getX();
    out[1] = w.getY();
    out[2] = w.getZ();
}

// Probes every vertex on every update, with up to three casts each; the derived whip square
// overrides the cost by probing half of them at a time.
void CSfxVertexAttachSquare::Update() {
    for (int32_t i = 0; i < VERTICES; ++i) {
        float w[3];
        PlaceVertex(i, w);
        const float start[3] = {w[0], w[1] + 1000.0f, w[2]}, end[3] = {w[0], w[1] - 1000.0f, w[2]};
        GroundProbe probe;
        ProbeGround(start, end, w[1], 3, &probe);
        const float* local = m_local + i * GRID_FLOATS;
        float* v = m_world + i * GRID_FLOATS;
        v[0] = w[0];
        // Over a hole the vertex keeps its placed height, and the zero colour set below makes it
        // add nothing to the picture.
        v[1] = probe.m_hit != 0 ? probe.m_position[1] + m_heightOffset + 10.0f : w[1];
        v[2] = w[2];
        for (int32_t c = 0; c < 4; ++c) v[4 + c] = probe.m_hit != 0 ? m_color[c] : 0.0f;
        v[8] = local[8];
        v[9] = local[9];
    }
}

void CSfxVertexAttachSquare::Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* texture) {
    for (int32_t r = 0; r < SIDE - 1; ++r) {
        CPolygon3D* mesh = m_meshes[r];
        if (mesh == nullptr) continue;
        float* out = m_draw;
        for (int32_t c = 0; c < SIDE - 1; ++c) {
            // The corner order is upper left, upper right, lower left, lower right, as a triangle
            // strip takes them.
            const int32_t corners[4] = {r * SIDE + c, r * SIDE + c + 1, (r + 1) * SIDE + c, (r + 1) * SIDE + c + 1};
            for (int32_t k : corners) {
                const float* v = m_world + k * GRID_FLOATS;
                out[0] = v[0];
                out[1] = v[1];
                out[2] = v[2];
                // Slot 3 of the grid vertex is left out: the streams are 3 position, 4 colour and
                // 2 texture floats, so slots 4 to 9 move down to 3 to 8.
                for (int32_t i = 0; i < 6; ++i) out[3 + i] = v[4 + i];
                out += DRAW_FLOATS;
            }
        }
        // m_draw is refilled for each row, so a row has to be handed over and drawn before the
        // next one is built.
        if (mesh->SetVertices(m_draw, ROW_VERTICES) != Zodiv::PE_NOERR) continue;
        SetTextureParameter(mesh->GetMaterial(), "baseTexture", texture, nullptr, 0);
        // Additive blending: black vertices leave the picture unchanged and overlapping layers
        // brighten each other.
        renderer->setBlendFunc(true, WHIP_SOURCE_ALPHA, WHIP_ONE);
        renderer->setCullMode(0);
        renderer->m_sceneRenderPassType = &GetNoZWritePassType();
        renderer->renderMeshInstance(mesh->GetMeshInstance(), &mesh->GetMaterialList(), nullptr,
                                     renderer->getFrameCounter());
    }
    // Ordinary alpha blending is put back for whatever draws next.
    renderer->setBlendFunc(true, WHIP_SOURCE_ALPHA, WHIP_INVERSE_SOURCE_ALPHA);
}

CSfxWhipSquareAttachSquare::CSfxWhipSquareAttachSquare(float heightOffset) {
    // The first probe goes before the grid and the placement: the first two
    // updates then probe both halves where the square really lies.
    for (int32_t i = 0; i < VERTICES; ++i) Probe(i);
    MakeGrid();
    m_placement = Matrix4::identity();
    m_color[0] = m_color[1] = m_color[2] = 0.0f;
    m_color[3] = 1.0f;
    m_heightOffset = heightOffset;
    Update();
}

// Refreshes one stored height. Only a hit with the ground attribute counts; otherwise the last
// height stays, so the square does not jump onto props or drop at a gap. Ground at 120 under a
// layer with offset 4 gives 120 + 10 + 4 = 134.
void CSfxWhipSquareAttachSquare::Probe(int32_t i) {
    float w[3];
    PlaceVertex(i, w);
    const float start[3] = {w[0], w[1] + 1000.0f, w[2]}, end[3] = {w[0], w[1] - 1000.0f, w[2]};
    GroundProbe probe;
    ProbeGround(start, end, w[1], 2, &probe);
    if (probe.m_ground != 0) m_heights[i] = probe.m_position[1] + 10.0f + m_heightOffset;
}

void CSfxWhipSquareAttachSquare::Update() {
    // An even counter probes the odd vertices and an odd counter the even ones, so each height is
    // renewed every second update at half the ray casts. Positions in x and z still follow the
    // placement at once.
    const int32_t first = (m_updates & 1) != 0 ? 0 : 1;
    for (int32_t i = first; i < VERTICES; i += 2) Probe(i);
    ++m_updates;
    for (int32_t i = 0; i < VERTICES; ++i) {
        float w[3];
        PlaceVertex(i, w);
        const float* local = m_local + i * GRID_FLOATS;
        float* v = m_world + i * GRID_FLOATS;
        v[0] = w[0];
        v[1] = m_heights[i];
        v[2] = w[2];
        for (int32_t c = 0; c < 4; ++c) v[4 + c] = m_color[c];
        v[8] = local[8];
        v[9] = local[9];
    }
}

// Only clears the pointers and deletes nothing, so it suits a fresh object or one already emptied
// by Free().
void CSfxWhipGround::Init() {
    m_state = IDLE;
    m_active = false;
    for (Layer*& layer : m_layers) layer = nullptr;
}

// Builds the three layers and their squares. The old pointers are overwritten, so the layers have
// to be empty beforehand. After a failed allocation it returns -1 without setting m_active, and
// the layers made so far stay in m_layers, where Free() can delete them.
int32_t CSfxWhipGround::Start(const float placement[16]) {
    m_time = 0.0f;
    for (int32_t i = 0; i < LAYERS; ++i) {
        Layer* layer = new (std::nothrow) Layer;
        if (layer == nullptr) return -1;
        m_layers[i] = layer;
        layer->m_turnSpeed = WHIP_LAYERS[i].m_turnSpeed;
        layer->m_texture = WHIP_LAYERS[i].m_texture;
        layer->m_square = new (std::nothrow) CSfxWhipSquareAttachSquare(WHIP_LAYERS[i].m_heightOffset);
        if (layer->m_square == nullptr) return -1;
        layer->m_minimumScale = 0.5f;
    }
    Place(placement);
    m_state = APPEAR;
    m_active = true;
    return 0;
}

// Only stores the matrices; the squares move at the next Update(), which combines them with turn
// and size. The factor 10 makes the grid reach 250 units from its centre at full size.
void CSfxWhipGround::Place(const float placement[16]) {
    const Matrix4 base = WhipMatrix(placement);
    for (Layer* layer : m_layers) {
        if (layer != nullptr) layer->m_placement = base * Matrix4::scale(Vector3(10.0f));
    }
    m_effectMatrix = base;
    // The raise of 100 is added to the translation, so it goes straight up in world space however
    // the placement is turned.
    m_effectMatrix.setTranslation(base.getTranslation() + Vector3(0.0f, 100.0f, 0.0f));
}

// Each call with STRIKE starts the particle effect anew, at the matrix of the latest Place(). The
// clock is not touched here.
void CSfxWhipGround::SetState(int32_t state) {
    m_state = state;
    if (state != STRIKE) return;
    float matrix[16];
    for (int32_t c = 0; c < 4; ++c) {
        const Vector4 column = m_effectMatrix.getCol(c);
        matrix[c * 4 + 0] = column.getX();
        matrix[c * 4 + 1] = column.getY();
        matrix[c * 4 + 2] = column.getZ();
        matrix[c * 4 + 3] = column.getW();
    }
    StartParticleEffect("vs_whip", matrix, nullptr);
}

void CSfxWhipGround::Update() {
    if (!m_active) return;
    const float f = GetEffectFrames();
    for (Layer* layer : m_layers) {
        if (layer == nullptr) continue;
        AdvanceAngle(layer->m_turnSpeed, layer->m_angle, f);
        // The growth blends from the minimum scale to full size: with a minimum of 0.5, a growth
        // of 0.2 gives 0.6. In the product below the rightmost matrix acts first, so the grid is
        // tilted flat before the Y rotation, which then spins it within the ground plane.
        const float scale = Lerp(layer->m_grow, layer->m_minimumScale, 1.0f);
        if (layer->m_square == nullptr) continue;
        // Turned, sized, then laid flat on the ground.
        layer->m_square->SetPlacement(layer->m_placement * Matrix4::rotationY(layer->m_angle) *
                                      Matrix4::scale(Vector3(scale)) * Matrix4::rotationX(1.57f));
        layer->m_square->Update();
    }
    m_time += f;
    // The largest time never falls, so the brightness of layer 0, which is read from it, does not
    // dip when m_time goes back to 0.
    m_largestTime = std::max(m_largestTime, m_time);
    // Colours and growth are set after the squares were updated above, so they show from the next
    // update on.
    auto colour = [this](int32_t i, float value) {
        if (m_layers[i] != nullptr && m_layers[i]->m_square != nullptr) m_layers[i]->m_square->SetColor(value);
    };
    auto grow = [this](int32_t i, float value) {
        if (m_layers[i] != nullptr) m_layers[i]->m_grow = value;
    };
    switch (m_state) {
        case APPEAR:
            colour(0, Ease(m_largestTime / 30.0f));
            break;
        case STRIKE:
            colour(0, Ease(m_largestTime / 10.0f));
            grow(0, Ease(m_time / 1.57f));
            // Layers 1 and 2 start 5 and 10 frames late. At m_time 12 layer 1 is at Ease(0.7) and
            // layer 2 at Ease(0.2); before their start the clamp in Ease() holds them at 0.
            colour(1, Ease((m_time - 5.0f) / 10.0f));
            grow(1, Ease((m_time - 5.0f) / 10.0f));
            colour(2, Ease((m_time - 10.0f) / 10.0f));
            grow(2, Ease((m_time - 10.0f) / 10.0f));
            if (m_time >= 40.0f) {
                m_state = HOLD;
                // HOLD measures its slow shrink from its own start; without the reset it would
                // begin 40 frames in.
                m_time = 0.0f;
            }
            break;
        case HOLD:
            // The growth sinks from 1 to 0.1 over 300 frames, which with a minimum scale of 0.5
            // ends at a size of 0.55. Layers 1 and 0 follow 5 and 6 frames later.
            grow(2, Lerp(Ease(m_time / 300.0f), 1.0f, 0.1f));
            grow(1, Lerp(Ease((m_time - 5.0f) / 300.0f), 1.0f, 0.1f));
            grow(0, Lerp(Ease((m_time - 6.0f) / 300.0f), 1.0f, 0.1f));
            break;
        case FADE: {
            const float e = Lerp(Ease(m_time / 20.0f), 1.0f, 0.0f);
            for (int32_t i = 0; i < LAYERS; ++i) colour(i, e);
            // Ease(1) falls just short of 1, so e ends near 0.0000003 and never needs to be
            // exactly 0; a test against 0 could miss the end. DONE leaves m_active and the layers
            // as they are until Free().
            if (e <= 0.000001f) m_state = DONE;
            break;
        }
        default:
            break;
    }
}

void CSfxWhipGround::Draw(Zodiv::PRendering::PRendererBase* renderer) {
    if (!m_active) return;
    for (Layer* layer : m_layers) {
        if (layer == nullptr || layer->m_square == nullptr) continue;
        layer->m_square->Draw(renderer, GetEffectTableTexture(layer->m_texture));
    }
}

// Copes with a partly built set and with repeated calls: empty slots are skipped and deleted ones
// set to null.
void CSfxWhipGround::Free() {
    for (Layer*& layer : m_layers) {
        if (layer == nullptr) continue;
        delete layer->m_square;
        delete layer;
        layer = nullptr;
    }
    m_active = false;
}

// Half a sine wave from 0.2 up to 1: time 0 gives 0.2, half of PULSE_FRAMES 0.6, and the full span
// about 1, where the min holds it.
float CSfxGroundSquare::Pulse(float time) {
    return 0.2f + 0.8f * (std::sin((std::min(time / PULSE_FRAMES, 1.0f) - 0.5f) * 3.14f) + 1.0f) / 2.0f;
}

bool CSfxGroundSquare::Start(const float position[3], float scale, int32_t texture) {
    // A restart deletes the old square first, and m_active stays false if the new one cannot be
    // made.
    Release();
    for (int32_t i = 0; i < 3; ++i) m_position[i] = position[i];
    m_scale = scale;
    m_time = 0.0f;
    m_layer = CSfxWhipGround::Layer{};
    m_layer.m_texture = texture;
    m_layer.m_placement = Matrix4::translation(Vector3(position[0], position[1], position[2])) *
                          Matrix4::scale(Vector3(10.0f * scale));
    m_layer.m_square = new (std::nothrow) CSfxWhipSquareAttachSquare(0.0f);
    if (m_layer.m_square == nullptr) return false;
    // The square is built black, which adds nothing when drawn, so the white has to be set before
    // Place() copies it into the vertices.
    m_layer.m_square->SetColor(1.0f);
    m_active = true;
    Place();
    return true;
}

void CSfxGroundSquare::Update() {
    if (!m_active || m_layer.m_square == nullptr) return;
    m_time += GetEffectFrames();
    Place();
}

// Needs a square, as the pointer is not checked here; both callers make sure of it. At scale 2 the
// square reaches 25 * 20 * 0.2 = 100 units from its centre at time 0 and 500 when fully grown.
void CSfxGroundSquare::Place() {
    m_layer.m_grow = Pulse(m_time);
    // Sized by the pulse, then laid flat on the ground.
    m_layer.m_square->SetPlacement(m_layer.m_placement * Matrix4::scale(Vector3(m_layer.m_grow)) *
                                   Matrix4::rotationX(1.57f));
    m_layer.m_square->Update();
}

// May be called repeatedly or before any Start(), since deleting null does nothing and the pointer
// is cleared.
void CSfxGroundSquare::Release() {
    delete m_layer.m_square;
    m_layer.m_square = nullptr;
    m_active = false;
}

}  // namespace vor::zodiv
