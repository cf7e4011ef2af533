#pragma once
// The screen-effect module: the game's screen-wide effects and the effect
// objects of its neighbours, made by the module's start-up and released by
// its teardown. Its own effects are two zoom blurs (copies of the finished
// picture drawn over it as quads that grow outward and fade: the static one
// for a berserk start, the dynamic one for heartbeats, the script's "blur"
// and the QTE-fail flash) and the QTE-fail white-out.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivMemory.h"

namespace Zodiv::PRendering {
class PRenderer;
class PRendererBase;
class PTexture2D;
}  // namespace Zodiv::PRendering
class CAtMesh;

namespace vor::zodiv {

class CPolygon2D;
class CPolygon3D;
class CScreenBlood;
class CSfxReload;

constexpr int32_t RELOAD_EFFECTS = 12;
constexpr int32_t GROUND_SQUARES = 20;

class CZoomBlur : public Zodiv::PMemoryBase {
public:
    static constexpr int32_t FLOATS_PER_VERTEX = 10;  // x, y, z, w, r, g, b, a, u, v
    static constexpr int32_t FLOATS_PER_LINE = 7;     // scale x, y, depth, target x, y, speed, life
    // The shader cluster its quads draw with.
    static constexpr int32_t SHADER = 21;

    CZoomBlur() = default;
    ~CZoomBlur();
    CZoomBlur(const CZoomBlur&) = delete;
    CZoomBlur& operator=(const CZoomBlur&) = delete;

    // The defaults, without lines (s the vertical scale of the corners):
    // colour (1, 1, 1, 0.1), scales 0.75, speed 0.04, inactive.
    void Init(float verticalScale);
    // n lines, their two vertex buffers and the polygon of 4 x n vertices;
    // every line dead. 0 and nothing changed when lines exist or n <= 0, else 1.
    int32_t CreateLines(int32_t n);
    // Buffers, lines and polygon freed; inactive.
    void Release();

    void SetColor(float r, float g, float b, float a);
    void SetScale(float x, float y);
    void SetSpeed(float speed) { m_speed = speed; }

    // Aims every dead line, at depth z, at its share of the scales (line i
    // of n at i / n); living lines are passed over. Active afterwards.
    void Emit(float z);
    // Once per frame while active: the lines grow and fade, and the quads of
    // those alive go into the buffer of the frame's parity.
    void Step();
    // The quads of the last step over the picture, in a scene of their own.
    void Draw(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* picture);

    const float* GetColor() const { return m_color; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    float GetSpeed() const { return m_speed; }
    const float* GetCorner(int32_t i) const { return m_corners[i]; }
    int32_t GetLineCount() const { return m_lineCount; }
    const float* GetLine(int32_t i) const { return m_lines + i * FLOATS_PER_LINE; }
    const float* GetVertexBuffer(int32_t i) const { return m_buffers[i]; }
    CPolygon3D* GetPolygon() const { return m_polygon; }
    bool IsActive() const { return m_active; }
    int32_t GetVisibleCount() const { return m_visibleCount; }
    int32_t GetFrameCounter() const { return m_frameCounter; }
    int32_t GetNextLine() const { return m_nextLine; }

private:
    float* m_buffers[2] = {nullptr, nullptr};
    float* m_lines = nullptr;
    float m_color[4] = {1.0f, 1.0f, 1.0f, 0.1f};
    float m_scaleX = 0.75f;
    float m_scaleY = 0.75f;
    float m_speed = 0.04f;
    float m_corners[4][2] = {};
    int32_t m_lineCount = 0;
    int32_t m_frameCounter = 0;
    int32_t m_nextLine = 0;
    int32_t m_visibleCount = 0;
    bool m_active = false;
    CPolygon3D* m_polygon = nullptr;
};

// After a failed quick-time kill: the screen whitens, holds and clears.
class CQtkFailFlash : public Zodiv::PMemoryBase {
public:
    // Idle, alpha 0, a white full-screen quad of shader 1.
    CQtkFailFlash();
    ~CQtkFailFlash();
    CQtkFailFlash(const CQtkFailFlash&) = delete;
    CQtkFailFlash& operator=(const CQtkFailFlash&) = delete;

    // From the top: state 1, no time elapsed; "2d_qtk_kiretu" started on
    // the screen and the game paused (bit 2).
    void Start();
    // Whiten after 0.41666666 s (with a zoom blur and "$qtk_faild_end" set),
    // hold, clear; dt in seconds of scaled game time.
    void Step(float dt);
    // The white-out while it runs.
    void Draw(Zodiv::PRendering::PRendererBase* renderer);

    int32_t GetState() const { return m_state; }
    float GetAlpha() const { return m_alpha; }
    float GetElapsed() const { return m_elapsed; }
    int64_t GetEffectId() const { return int64_t(m_effectId); }
    CPolygon2D* GetPolygon() const { return m_polygon; }
    const VariableHandle& GetEndVariable() const { return m_end; }

private:
    int32_t m_state = 0;
    float m_elapsed = 0.0f;
    float m_alpha = 0.0f;
    uint64_t m_effectId = 0;
    CPolygon2D* m_polygon = nullptr;
    VariableHandle m_end;
};

// The module's objects, in the start-up's order (s the vertical scale): the
// effect speed, the dynamic zoom blur, the QTE flash, 100 weapon trails, the
// blood vignette and tint flash reset, the static zoom blur, the screen-blood
// overlay, the reload effects and the 50 blood stains.
void InitScreenEffectObjects(float verticalScale);
// The trails, the QTE flash, the dynamic zoom blur, the screen-blood overlay,
// the stains' polygons and the static zoom blur's lines released.
void TermScreenEffectObjects();

// Once per frame with the scaled frame time in seconds; `frozen` is the
// game's effect-time-stopped pause bit: the effects get one more step on the
// first frozen frame, then stand still until time runs again.
void UpdateScreenEffects(float dt, bool frozen);
// Before the effect kit: stains, trails and the QTE flash.
void DrawWorldEffects(Zodiv::PRendering::PRendererBase* renderer);
// After the effect kit: the whip ground effect.
void DrawAttachSquare(Zodiv::PRendering::PRendererBase* renderer);
// The overlays over the finished picture, for the post-process chain: the
// dynamic zoom blur while active, then the static one.
void DrawZoomBlurs(Zodiv::PRendering::PRendererBase* renderer, Zodiv::PRendering::PTexture2D* picture);

// The dynamic zoom blur back to colour (1, 1, 1, 0.3), speed 0.05, scales 0.5.
void ResetZoomBlur();
// A berserk start's burst on the static zoom blur, unless it runs.
void StartZoomBlurBurst();
// The heartbeat's pulse on the dynamic zoom blur.
void StartActionZoomBlur();
// The dynamic zoom blur at this speed (and colour, when given).
void StartZoomBlur(float speed, const float* colour);
// False while the module is down.
bool StartQtkFailFlash();
bool IsQtkFailFlashRunning();
bool IsQtkFailFlashRising();


// The whip ground effect, of which at most one exists: -1 while one does,
// else the new effect's start under the placement (16 floats, columns).
int32_t CreateAttachSquare(const float* placement);
// The effect follows the placement; strike: state 1 from its start; end:
// state 3 (it fades out and goes). Nothing without the effect.
void MoveAttachSquare(const float* placement);
void StrikeAttachSquare();
void EndAttachSquare();

// The model's bone bleeds three drops (the offset matrix places them, 16
// floats, columns); false when all twelve reloads run.
bool StartReloadEffect(const CAtMesh* model, const char* boneName, const float* offset);
// The model goes: its reloads end without their remaining drops, as they
// keep no hold on it.
void ForgetReloadModel(const CAtMesh* model);

// A single ground square at the position (three floats) and scale, drawn
// with the effect texture of the index: the index of the one taken, -1
// when all twenty are active or it cannot be made. Ending frees it.
int32_t StartGroundSquare(const float* position, float scale, int32_t texture);
void EndGroundSquare(int32_t index);

// Null while the module is down.
CZoomBlur* GetDynamicZoomBlur();
CQtkFailFlash* GetQtkFailFlash();
// Always there; without lines while the module is down.
CZoomBlur& GetStaticZoomBlur();
CScreenBlood* GetScreenBlood();
const CSfxReload& GetReloadEffect(int32_t index);
class CSfxWhipGround;
CSfxWhipGround* GetWhipGround();
class CSfxGroundSquare;
const CSfxGroundSquare& GetGroundSquare(int32_t index);

}  // namespace vor::zodiv
