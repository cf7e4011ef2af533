/*
 * Places two marks over points of the 3D world: the lock-on cursor, which drops in from the top,
 * and a button prompt held near the screen's middle. SetTarget stores the point, shows the mark
 * and wakes its task; Update projects the point, moves the picture and clears m_setThisFrame. The
 * target therefore has to be set again before each Update, or the next one hides the mark and goes
 * back to waiting.
 */
#include "HudCursors.h"

#include "GameWorld.h"
#include "NameHash.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "TAvsImage.h"

namespace {

constexpr float kLayoutWidth = 1280.0f;
constexpr float kLayoutHeight = 720.0f;
// The cursor drops in from the top edge over its first quarter second.
constexpr float kDropSeconds = 0.25f;
// The prompt stays inside the middle 70 % of the screen.
constexpr float kPromptLimit = 0.35f;

vor::zodiv::C2DObject* FindMark(TAvsImage* image, const char* name, CgParams** params) {
    *params = nullptr;
    return image ? image->FindPart(int32_t(vor::CalcNameHash(name)), params) : nullptr;
}

float Clamp(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

float TexelHeight(const CgParams* params) {
    return params ? float(params->m_sourceHeight) : 0.0f;
}

}  // namespace

// Gives screen fractions from the centre, y downwards: the right edge is sx 0.5, or 640 layout
// units. On false the outputs are left untouched.
bool ProjectHudPoint(const float point[3], float* sx, float* sy) {
    const CGameWorld* world = GetGameWorld();
    if (!world) return false;
    const Vectormath::Aos::Vector4 c =
        world->m_camera.m_viewProjectionMatrix * Vectormath::Aos::Vector4(point[0], point[1], point[2], 1.0f);
    // Behind the camera the division flips the point across the screen.
    if (c.getW() <= 1e-6f) return false;
    *sx = c.getX() / c.getW() * 0.5f;
    *sy = c.getY() / c.getW() * -0.5f;
    return true;
}

THUD::Impl::TLockOnCursor::~TLockOnCursor() {
    if (m_impl.m_lockOn == this) m_impl.m_lockOn = nullptr;
}

int32_t THUD::Impl::TLockOnCursor::Init() {
    m_picture = FindMark(m_impl.m_image, "lockon", &m_params);
    return vor::TASK_WAITING;
}

void THUD::Impl::TLockOnCursor::SetTarget(const float point[3]) {
    for (int32_t i = 0; i < 3; ++i) m_target[i] = point[i];
    m_setThisFrame = 1.0f;
    SetPartAlpha(m_picture, m_params, 1.0f);
    SetState(vor::TASK_RUNNING | (GetState() & vor::TASK_SUSPENDED));
}

int32_t THUD::Impl::TLockOnCursor::Update() {
    if (m_setThisFrame == 0.0f) {
        // Starting from zero again makes the next lock-on drop in anew.
        m_time = 0.0f;
        SetPartAlpha(m_picture, m_params, 0.0f);
        return vor::TASK_WAITING;
    }
    m_time += vor::GetFrameTime();
    float sx = 0.0f, sy = 0.0f;
    if (ProjectHudPoint(m_target, &sx, &sy)) {
        const float h = TexelHeight(m_params) / kLayoutHeight;
        // The mark is lifted by its own height above the point.
        float fy = sy - h;
        if (m_time < kDropSeconds) {
            const float k = m_time / kDropSeconds;
            // Blends from one picture height above the top edge to the final place. With h 0.1 and
            // a final fy of -0.1, halfway through the drop gives 0.5 * -0.6 + 0.5 * -0.1 = -0.35,
            // or -252 units.
            fy = (1.0f - k) * (-0.5f - h) + k * fy;
        }
        SetPartPosition(m_picture, m_params, sx * kLayoutWidth, fy * kLayoutHeight);
    } else {
        // Hidden only for this frame: the next SetTarget sets the alpha back to 1, and m_time has
        // kept running, so the drop is not repeated.
        SetPartAlpha(m_picture, m_params, 0.0f);
    }
    m_setThisFrame = 0.0f;
    return vor::TASK_RUNNING;
}

THUD::Impl::TQTKbutton::~TQTKbutton() {
    if (m_impl.m_qtkButton == this) m_impl.m_qtkButton = nullptr;
}

int32_t THUD::Impl::TQTKbutton::Init() {
    m_picture = FindMark(m_impl.m_image, "qtk_button", &m_params);
    // Has to match the picture just looked up, as Update swaps pictures only when the setting
    // differs from it.
    m_shownGuide = 0;
    return vor::TASK_WAITING;
}

void THUD::Impl::TQTKbutton::SetTarget(const float point[3]) {
    for (int32_t i = 0; i < 3; ++i) m_target[i] = point[i];
    m_setThisFrame = 1.0f;
    SetPartAlpha(m_picture, m_params, 1.0f);
    SetState(vor::TASK_RUNNING | (GetState() & vor::TASK_SUSPENDED));
}

int32_t THUD::Impl::TQTKbutton::Update() {
    if (m_setThisFrame == 0.0f) {
        m_time = 0.0f;
        SetPartAlpha(m_picture, m_params, 0.0f);
        return vor::TASK_WAITING;
    }
    m_time += vor::GetFrameTime();
    static const VariableHandle s_guide("$guide_setting");
    const int32_t guide = s_guide.Get();
    if (guide != m_shownGuide) {
        // The old picture is hidden first, because FindMark then overwrites the only pointers to
        // it.
        SetPartAlpha(m_picture, m_params, 0.0f);
        m_picture = FindMark(m_impl.m_image, guide != 0 ? "qtk_button_key" : "qtk_button", &m_params);
        SetPartAlpha(m_picture, m_params, 1.0f);
        m_shownGuide = guide;
    }
    float sx = 0.0f, sy = 0.0f;
    if (ProjectHudPoint(m_target, &sx, &sy)) {
        const float ex = Clamp(sx, -kPromptLimit, kPromptLimit);
        // The lift comes before the clamp, so the final position stays within 448 units across and
        // 252 down from the centre; a point at the right edge, sx 0.5, puts the prompt at x 448.
        const float ey = Clamp(sy - TexelHeight(m_params) / kLayoutHeight, -kPromptLimit, kPromptLimit);
        SetPartPosition(m_picture, m_params, ex * kLayoutWidth, ey * kLayoutHeight);
    } else {
        SetPartAlpha(m_picture, m_params, 0.0f);
    }
    m_setThisFrame = 0.0f;
    return vor::TASK_RUNNING;
}
