/*
 * Holds the game's screen effects in one set of module-level objects and gives the rest of the
 * game free functions to start, step and draw them. InitScreenEffectObjects has to come before
 * stepping, and TermScreenEffectObjects frees what it made. UpdateScreenEffects steps the set in a
 * fixed order, and the draw functions then read what the last step left: zoom-blur quads, the
 * white-out's alpha, trails and stains. The zoom blur and the QTE-fail white-out are implemented
 * here, and the white-out starts a zoom blur on its way; the other effects are only owned or
 * forwarded to.
 */
#include "ScreenEffects.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "BloodStains.h"
#include "CPostProcessCtrl.h"
#include "EffectServices.h"
#include "FieldScreenParams.h"
#include "Geometry/Base/ZodivGeometryMeshSegmentBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "HighlightList.h"
#include "MaterialParameter.h"
#include "PolyBase.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "ScreenBlood.h"
#include "SfxReload.h"
#include "SfxWhipGround.h"
#include "ShaderCtrl.h"
#include "TraceCtrl.h"

namespace vor::zodiv {

namespace {

// Stream data types: four and two floats.
constexpr uint32_t FLOAT4 = 3, FLOAT2 = 1;
// The QTE-fail white-out covers the screen in shader 1.
constexpr int32_t FLASH_SHADER = 1;
// Emit gives line i of 4 the share i/4 of the scale, so one burst spreads at 0.25, 0.5, 0.75 and 1
// times the full offset.
constexpr int32_t ZOOM_BLUR_LINES = 4;
constexpr int32_t TRAIL_COUNT = 100;
constexpr float STAIN_VERTICAL_THRESHOLD = 0.975f;
constexpr float STAIN_FADE_RATE = 0.0025f;

// Render-state codes of the renderer.
constexpr uint32_t SFX_SOURCE_ALPHA = 6, SFX_INVERSE_SOURCE_ALPHA = 7;
constexpr uint32_t SFX_COMPARE_LESS = 1;
constexpr uint32_t SFX_CULL_NONE = 0;
constexpr int32_t SFX_NEAREST_CLAMP = 1;
// The game's pause bits: 2 the QTE white-out, 255 any.
constexpr int32_t PAUSE_QTE_FLASH = 2;
constexpr int32_t PAUSE_ANY = 255;

// Gets its colour, speed and scale at start-up and keeps them, while the dynamic one below is set
// up again by the functions that start it.
CZoomBlur s_staticZoomBlur;
CZoomBlur* s_dynamicZoomBlur = nullptr;
CQtkFailFlash* s_qtkFailFlash = nullptr;
CScreenBlood* s_screenBlood = nullptr;
CSfxReload s_reloads[RELOAD_EFFECTS];
// Owned here and non-null from CreateAttachSquare until StepScreenEffects finds it done, so at
// most one exists.
CSfxWhipGround* s_whipGround = nullptr;
CSfxGroundSquare s_groundSquares[GROUND_SQUARES];
// Effects step while 1; cleared by the frozen frame that still stepped.
bool s_updatePending = true;
VariableHandle s_pinkEnable;

}  // namespace

CZoomBlur::~CZoomBlur() { Release(); }

// Drops the pointers without freeing them, so call it on a fresh or released object only; on one
// that holds lines it would leak the buffers and the polygon.
void CZoomBlur::Init(float verticalScale) {
    m_buffers[0] = m_buffers[1] = nullptr;
    m_lines = nullptr;
    m_polygon = nullptr;
    SetColor(1.0f, 1.0f, 1.0f, 0.1f);
    SetScale(0.75f, 0.75f);
    m_speed = 0.04f;
    // Weights for the outward movement of each corner: x moves by the full offset, y by the offset
    // times verticalScale.
    for (float* corner : m_corners) {
        corner[0] = 1.0f;
        corner[1] = verticalScale;
    }
    m_lineCount = m_frameCounter = m_nextLine = m_visibleCount = 0;
    m_active = false;
}

// Returns 1 on success and 0 on failure. It refuses to run over existing buffers, so Release must
// come first if the count is to change. m_lineCount is set only at the end, which lets
// InitScreenEffectObjects take a count of 0 as "not made yet".
int32_t CZoomBlur::CreateLines(int32_t n) {
    if (m_buffers[0] != nullptr || m_buffers[1] != nullptr || m_lines != nullptr || n <= 0) return 0;
    const size_t vertexFloats = size_t(4) * size_t(n) * FLOATS_PER_VERTEX;
    // The trailing () zero-fills: lines start with life 0, which Emit reads as free, and the
    // vertex floats that Step does not write, such as v[3], stay 0.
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

// Nulling the pointers lets the destructor run after an explicit Release without freeing twice,
// and lets CreateLines work again.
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

// Starts a burst. The lines of a burst share one rate and one life, so they end together, and a
// call while they run leaves them as they are. Speed and scale are copied into the line here, but
// Step reads the colour from the object, so a colour change also shows in a running burst.
void CZoomBlur::Emit(float z) {
    for (int32_t i = 1; i <= m_lineCount; ++i) {
        float* line = m_lines + m_nextLine * FLOATS_PER_LINE;
        if (line[6] > 0.0f) continue;
        const float share = float(i) / float(m_lineCount);
        // Line layout: 0 and 1 the current offset, 2 the depth, 3 and 4 the full offset, 5 the
        // life lost per effect frame, 6 the life left from 1 down to 0. At speed 0.05 a line lasts
        // about 20 effect frames.
        line[0] = line[1] = 0.0f;
        line[2] = z;
        line[3] = share * m_scaleX;
        line[4] = share * m_scaleY;
        line[5] = m_speed;
        line[6] = 1.0f;
        m_nextLine = (m_nextLine + 1) % m_lineCount;
    }
    m_active = true;
}

// Moves the live lines on and writes them as enlarged copies of the full-screen quad, packed from
// the start of the buffer. When none is left the blur goes inactive, and later steps return at
// once until the next Emit.
void CZoomBlur::Step() {
    if (!m_active || m_lines == nullptr) return;
    // Corners top-left, top-right, bottom-right, bottom-left and their
    // texture coordinates; a quad is written top-left, top-right,
    // bottom-left, bottom-right, as the strip takes it.
    static constexpr float CORNERS[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static constexpr float COORDINATES[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static constexpr int32_t STRIP_ORDER[4] = {0, 1, 3, 2};
    // Steps alternate between the two buffers, so the vertices handed over by the draw before are
    // not overwritten.
    float* buffer = m_buffers[m_frameCounter & 1];
    int32_t quads = 0;
    const float frames = GetEffectFrames();
    for (int32_t i = 0; i < m_lineCount; ++i) {
        float* line = m_lines + i * FLOATS_PER_LINE;
        // Written as a negated comparison so that a NaN life also counts as finished.
        if (!(line[6] > 0.0f)) continue;
        // Eases outward, quick at first and slow at the end; 1.57 is about half of pi. Life 1
        // gives 0, life 0.5 gives about 0.90, life near 0 gives about 1. A fresh line thus starts
        // as a quad exactly covering the screen.
        const float t = std::sin(std::sin((1.0f - line[6]) * 1.57f) * 1.57f);
        line[0] = t * line[3];
        line[1] = t * line[4];
        line[6] -= frames * line[5];
        // Tested again because the line may have just run out; it then takes up no quad.
        if (!(line[6] > 0.0f)) continue;
        // Full alpha until half the life is gone, then a straight fall to 0: life 0.25 gives 0.5.
        const float fade = std::clamp(2.0f * line[6], 0.0f, 1.0f);
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t c = STRIP_ORDER[k];
            float* v = buffer + (quads * 4 + k) * FLOATS_PER_VERTEX;
            // Scales the corner away from the centre. With full offset 0.5 at half life, the
            // corner at 1 moves to about 1.45, so the screen shows a magnified middle of the
            // picture.
            v[0] = (1.0f + m_corners[c][0] * line[0]) * CORNERS[c][0];
            v[1] = (1.0f + m_corners[c][1] * line[1]) * CORNERS[c][1];
            v[2] = line[2];
            v[4] = m_color[0];
            v[5] = m_color[1];
            v[6] = m_color[2];
            v[7] = m_color[3] * fade;
            v[8] = COORDINATES[c][0];
            v[9] = COORDINATES[c][1];
        }
        ++quads;
    }
    m_visibleCount = quads;
    if (quads == 0) m_active = false;
    ++m_frameCounter;
}

// Needs a Step after Emit: until then m_visibleCount is 0 and nothing is drawn. It opens and
// closes its own scene, so the caller must not have one open.
void CZoomBlur::Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* picture) {
    if (!m_active || m_polygon == nullptr) return;
    renderer->setBlendFunc(true, SFX_SOURCE_ALPHA, SFX_INVERSE_SOURCE_ALPHA);
    renderer->setDepthTest(true, SFX_COMPARE_LESS);
    renderer->setCullMode(SFX_CULL_NONE);
    if (m_visibleCount <= 0) return;
    // The last step wrote the buffer of the parity before its count went up.
    const float* buffer = m_buffers[(m_frameCounter - 1) & 1];
    if (m_polygon->SetVertices(buffer, 4 * m_visibleCount) != Zodiv::PE_NOERR) return;
    SetTextureParameter(m_polygon->GetMaterial(), "g_Texture", picture, GetSharedSamplerState(SFX_NEAREST_CLAMP), 0);
    renderer->beginScene(0);
    renderer->m_sceneRenderPassType = &GetPolyBasePassType();
    renderer->renderMeshInstance(m_polygon->GetMeshInstance(), &m_polygon->GetMaterialList(), nullptr,
                                 renderer->getFrameCounter());
    renderer->endScene();
}

CQtkFailFlash::CQtkFailFlash() : m_polygon(new CPolygon2D(FLASH_SHADER)), m_end("$qtk_faild_end") {
    if (m_polygon == nullptr) return;
    m_polygon->SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    m_polygon->SetColor(1.0f, 1.0f, 1.0f, m_alpha);
}

CQtkFailFlash::~CQtkFailFlash() { delete m_polygon; }

// Begins the sequence, or begins it again from the wait if it is running. The pause flag set here
// is held until Step reaches full white.
void CQtkFailFlash::Start() {
    m_state = 1;
    m_elapsed = 0.0f;
    static constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static constexpr float WHITE[4] = {1, 1, 1, 1};
    m_effectId = uint64_t(StartParticleEffect("2d_qtk_kiretu", IDENTITY, WHITE));
    SetGamePauseFlags(PAUSE_QTE_FLASH);
}

// Runs the white-out: wait 0.417, rise 0.25, hold 0.083, fall 0.333, about 1.08 in dt's unit. Each
// stage restarts m_elapsed at 0 and drops the overshoot, so the whole runs slightly longer at
// coarse steps.
void CQtkFailFlash::Step(float dt) {
    if (m_state == 0) return;
    m_elapsed += dt;
    switch (m_state) {
        case 1:
            if (m_elapsed >= 0.41666666f) {
                // The reset must come first: StartZoomBlur with a null colour keeps the colour and
                // scale of the previous user, for instance the 0.3 scale of StartActionZoomBlur.
                ResetZoomBlur();
                StartZoomBlur(0.05f, nullptr);
                // Signalled at the end of the wait, before the white begins to rise, not at the
                // end of the flash.
                m_end.Set(1);
                m_elapsed = 0.0f;
                m_state = 2;
            }
            break;
        case 2:
            // Elapsed 0.1 gives alpha 0.4. The last step of the stage can pass 1, hence the fixed
            // 1 below.
            m_alpha = m_elapsed * 4.0f;
            if (m_elapsed >= 0.25f) {
                m_elapsed = 0.0f;
                m_alpha = 1.0f;
                // The pause flags are dropped at full white, so the change back to the running
                // game is covered.
                SetGamePauseFlags(0);
                m_state = 3;
            }
            break;
        case 3:
            if (m_elapsed >= 0.083333336f) {
                m_state = 4;
                m_elapsed = 0.0f;
            }
            break;
        case 4:
            // Elapsed 0.1 gives 0.7; an overshoot would go negative, so the end sets 0.
            m_alpha = (0.33333334f - m_elapsed) / 0.33333334f;
            if (m_elapsed >= 0.33333334f) {
                m_alpha = 0.0f;
                // State 5 lasts for one more step at alpha 0; the default case then returns to 0,
                // and IsQtkFailFlashRunning turns false.
                m_state = 5;
            }
            break;
        default:
            m_state = 0;
            break;
    }
    if (m_polygon != nullptr) m_polygon->SetColor(1.0f, 1.0f, 1.0f, m_alpha);
}

void CQtkFailFlash::Draw(Zodiv::PRendering::PRendererBase* renderer) {
    if (m_state == 0) return;
    DrawPolyBase(SetupAlphaBlendState(renderer), m_polygon);
}

// Can be called again without a teardown: objects that exist are kept, while settings, reload
// slots, stains and tint are reset.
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
    // Replaces the defaults of CZoomBlur::Init, alpha 0.1, speed 0.04 and scale 0.75, with this
    // module's 0.3, 0.05 and 0.5.
    ResetZoomBlur();
    if (s_qtkFailFlash == nullptr) s_qtkFailFlash = new CQtkFailFlash;
    CTraceCtrl::Init(TRAIL_COUNT);
    ResetBloodVignette();
    ResetTintFlash();
    // This object is not a pointer, so its line count tells whether it was made. The test also
    // keeps Init from dropping live buffers.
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
    // Lets the first update step even if it comes in a frozen frame.
    s_updatePending = true;
    s_pinkEnable = VariableHandle("$pink_enable");
}

void TermScreenEffectObjects() {
    CTraceCtrl::Term();
    delete s_whipGround;
    s_whipGround = nullptr;
    for (CSfxGroundSquare& square : s_groundSquares)
        if (square.IsActive()) square.Release();
    delete s_qtkFailFlash;
    s_qtkFailFlash = nullptr;
    delete s_dynamicZoomBlur;
    s_dynamicZoomBlur = nullptr;
    // CScreenBlood declares no destructor, so Release has to free its polygons and buffers before
    // the delete.
    if (s_screenBlood != nullptr) s_screenBlood->Release();
    delete s_screenBlood;
    s_screenBlood = nullptr;
    ReleaseBloodStains();
    // Brings the line count back to 0, so the next start-up makes the lines anew.
    s_staticZoomBlur.Release();
}

// Restores the settings only; a running burst goes on, with the new colour.
void ResetZoomBlur() {
    if (s_dynamicZoomBlur == nullptr) return;
    s_dynamicZoomBlur->SetColor(1.0f, 1.0f, 1.0f, 0.3f);
    s_dynamicZoomBlur->SetSpeed(0.05f);
    s_dynamicZoomBlur->SetScale(0.5f, 0.5f);
}

// Does nothing while a burst runs, so calling it in consecutive frames is harmless.
void StartZoomBlurBurst() {
    if (!s_staticZoomBlur.IsActive()) s_staticZoomBlur.Emit(0.5f);
}

// The settings made here stay on the dynamic blur until ResetZoomBlur or another start changes
// them.
void StartActionZoomBlur() {
    if (s_dynamicZoomBlur == nullptr) return;
    s_dynamicZoomBlur->SetSpeed(0.07f);
    s_dynamicZoomBlur->SetColor(1.0f, 1.0f, 1.0f, 0.1f);
    s_dynamicZoomBlur->SetScale(0.3f, 0.3f);
    s_dynamicZoomBlur->Emit(0.5f);
}

// A null colour keeps the present one, and the scale is left as it is.
void StartZoomBlur(float speed, const float* colour) {
    if (s_dynamicZoomBlur == nullptr) return;
    s_dynamicZoomBlur->SetSpeed(speed);
    if (colour != nullptr) s_dynamicZoomBlur->SetColor(colour[0], colour[1], colour[2], colour[3]);
    s_dynamicZoomBlur->Emit(0.5f);
}

bool StartQtkFailFlash() {
    if (s_qtkFailFlash == nullptr) return false;
    s_qtkFailFlash->Start();
    return true;
}

// Takes the first idle slot and returns false when they are all busy. A null offset means the
// identity matrix.
bool StartReloadEffect(const CAtMesh* model, const char* boneName, const float* offset) {
    static constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (CSfxReload& reload : s_reloads) {
        if (reload.IsActive()) continue;
        reload.Start(model, boneName, offset != nullptr ? offset : IDENTITY, 2);
        return true;
    }
    return false;
}

// Resets the slots that hold this model, so that none goes on stepping with its pointer.
void ForgetReloadModel(const CAtMesh* model) {
    if (model == nullptr) return;
    for (CSfxReload& reload : s_reloads)
        if (reload.GetModel() == model) reload.Reset();
}

bool IsQtkFailFlashRunning() { return s_qtkFailFlash != nullptr && s_qtkFailFlash->GetState() != 0; }

// True through the wait and the rise, the same span for which the white-out holds its pause flag.
bool IsQtkFailFlashRising() {
    return s_qtkFailFlash != nullptr && (s_qtkFailFlash->GetState() == 1 || s_qtkFailFlash->GetState() == 2);
}

namespace {

// The blurs step before the white-out, so a blur started by the white-out takes its first step,
// and is first seen, one update later. Only the white-out is passed dt; the zoom blur takes its
// time from GetEffectFrames.
void StepScreenEffects(float dt) {
    UpdateTintFlash();
    s_staticZoomBlur.Step();
    if (s_dynamicZoomBlur != nullptr) s_dynamicZoomBlur->Step();
    if (s_qtkFailFlash != nullptr) s_qtkFailFlash->Step(dt);
    CTraceCtrl::UpdateWeapons();
    CTraceCtrl::Update();
    if (s_whipGround != nullptr) {
        // Deleted in the update after it is done, so a pointer from GetWhipGround must not be kept
        // across updates.
        if (s_whipGround->IsDone()) {
            delete s_whipGround;
            s_whipGround = nullptr;
        } else {
            s_whipGround->Update();
        }
    }
    for (CSfxGroundSquare& square : s_groundSquares)
        if (square.IsActive()) square.Update();
    for (CSfxReload& reload : s_reloads) reload.Update();
    if (s_screenBlood != nullptr) s_screenBlood->Update();
    UpdateBloodStains();
}

}  // namespace

// The first frozen frame still steps, and the following ones do not. With frozen as 0, 1, 1, 0 the
// effects step, step, wait, step; an unfrozen frame sets the flag again.
void UpdateScreenEffects(float dt, bool frozen) {
    const bool run = frozen ? s_updatePending : true;
    s_updatePending = run;
    if (AreScreenEffectsInitialized() && run) StepScreenEffects(dt);
    if (frozen) s_updatePending = false;
}

// Highlights come first and the white-out last, so it lies over the stains and trails.
void DrawWorldEffects(Zodiv::PRendering::PRendererBase* renderer) {
    if (s_pinkEnable.Get() == 1) DrawHighlights(renderer);
    renderer->setBlendFunc(true, SFX_SOURCE_ALPHA, SFX_INVERSE_SOURCE_ALPHA);
    renderer->setCullMode(SFX_CULL_NONE);
    DrawBloodStains(renderer);
    // Set again so that the trails do not depend on the blend state the stains leave behind.
    renderer->setBlendFunc(true, SFX_SOURCE_ALPHA, SFX_INVERSE_SOURCE_ALPHA);
    CTraceCtrl::Draw(renderer);
    if (s_qtkFailFlash != nullptr) s_qtkFailFlash->Draw(renderer);
}

void DrawAttachSquare(Zodiv::PRendering::PRendererBase* renderer) {
    if (s_whipGround != nullptr) s_whipGround->Draw(renderer);
}

// Returns 0 on success and -1 on failure, including when a square still exists. A fading one
// therefore blocks the next until StepScreenEffects has deleted it.
int32_t CreateAttachSquare(const float* placement) {
    if (s_whipGround != nullptr || placement == nullptr) return -1;
    s_whipGround = new (std::nothrow) CSfxWhipGround;
    if (s_whipGround == nullptr) return -1;
    if (s_whipGround->Start(placement) == 0) return 0;
    // Half made: it would never finish and keep the next one out.
    delete s_whipGround;
    s_whipGround = nullptr;
    return -1;
}

void MoveAttachSquare(const float* placement) {
    if (s_whipGround != nullptr && placement != nullptr) s_whipGround->Place(placement);
}

void StrikeAttachSquare() {
    if (s_whipGround == nullptr) return;
    s_whipGround->SetState(CSfxWhipGround::STRIKE);
    // The time restarts with the state, so the strike runs from its beginning.
    s_whipGround->SetTime(0.0f);
}

// Starts the fade but deletes nothing; StepScreenEffects does that once IsDone reports true.
void EndAttachSquare() {
    if (s_whipGround == nullptr) return;
    s_whipGround->SetState(CSfxWhipGround::FADE);
    s_whipGround->SetTime(0.0f);
}

// Returns the slot index to pass to EndGroundSquare, or -1. Only the first idle slot is tried: if
// its Start fails, the call fails.
int32_t StartGroundSquare(const float* position, float scale, int32_t texture) {
    if (position == nullptr) return -1;
    for (int32_t i = 0; i < GROUND_SQUARES; ++i) {
        if (s_groundSquares[i].IsActive()) continue;
        return s_groundSquares[i].Start(position, scale, texture) ? i : -1;
    }
    return -1;
}

// Releases at once, with no fade. The caller should then forget the index, as a later start can be
// given the same slot.
void EndGroundSquare(int32_t index) {
    if (index >= 0 && index < GROUND_SQUARES) s_groundSquares[index].Release();
}

// The static blur is drawn second, over the dynamic one; both sample the same picture.
void DrawZoomBlurs(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* picture) {
    if (s_dynamicZoomBlur != nullptr && s_dynamicZoomBlur->IsActive()) s_dynamicZoomBlur->Draw(renderer, picture);
    s_staticZoomBlur.Draw(renderer, picture);
}

// The pointer getters return null before start-up and after teardown.
CZoomBlur* GetDynamicZoomBlur() { return s_dynamicZoomBlur; }
CQtkFailFlash* GetQtkFailFlash() { return s_qtkFailFlash; }
CZoomBlur& GetStaticZoomBlur() { return s_staticZoomBlur; }
CScreenBlood* GetScreenBlood() { return s_screenBlood; }
// The index is not checked; it must lie within 0 to RELOAD_EFFECTS - 1.
const CSfxReload& GetReloadEffect(int32_t index) { return s_reloads[index]; }
CSfxWhipGround* GetWhipGround() { return s_whipGround; }
const CSfxGroundSquare& GetGroundSquare(int32_t index) { return s_groundSquares[index]; }

}  // namespace vor::zodiv
