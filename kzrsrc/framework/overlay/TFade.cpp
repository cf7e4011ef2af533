/*
 * Ramps an alpha over time and draws it as a coloured quad. StartFade only records the colour,
 * direction and duration; Update advances the alpha and writes colour and alpha into the current
 * quad, and Draw submits that quad and switches to the other. The static calls reach the most
 * recently constructed task through g_fade.
 */
#include "TFade.h"

#include <cmath>

#include "PolyBase.h"
#include "Rendering/ZodivRenderingRenderer.h"

namespace {

constexpr int32_t kPlainShader = 1;

TFade* g_fade = nullptr;

}  // namespace

TFade::TFade() {
    g_fade = this;
    for (vor::zodiv::CPolygon2D*& quad : m_quads) {
        quad = new vor::zodiv::CPolygon2D(kPlainShader);
        quad->SetRect(0.0f, 0.0f, 1.0f, 1.0f);
        quad->SetColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

TFade::~TFade() {
    for (vor::zodiv::CPolygon2D* quad : m_quads) delete quad;
    // Only the registered task clears the pointer, so deleting an older fade leaves a newer one
    // reachable.
    if (g_fade == this) g_fade = nullptr;
}

TFade* TFade::GetInstance() {
    return g_fade;
}

TFade* TFade::StartFade(float seconds, float target, float r, float g, float b) {
    TFade* fade = g_fade;
    if (fade == nullptr) return nullptr;
    fade->m_colour[0] = r;
    fade->m_colour[1] = g;
    fade->m_colour[2] = b;
    // A NaN on either side counts as a different target.
    if (!(target == fade->m_alpha)) {
        fade->m_mode = target != 0.0f ? MODE_TO_COLOUR : MODE_TO_CLEAR;
        // A duration that is no finite number would never be reached (or
        // leave alpha no number): it ends at the next update.
        fade->m_duration = std::isfinite(seconds) ? seconds : 0.0f;
        fade->m_elapsed = 0.0f;
    }
    return fade;
}

bool TFade::IsIdle() {
    return g_fade == nullptr || g_fade->m_mode == MODE_IDLE;
}

int32_t TFade::Update() {
    if (m_mode == MODE_TO_CLEAR || m_mode == MODE_TO_COLOUR) {
        m_elapsed += vor::GetFrameTime();
        // Tested before the division, so a zero or negative duration ends here and never divides.
        // With a duration of 2 and 0.5 elapsed, t is 0.25: alpha 0.25 towards the colour, 0.75
        // towards clear.
        if (m_elapsed >= m_duration) {
            m_alpha = m_mode == MODE_TO_CLEAR ? 0.0f : 1.0f;
            m_mode = MODE_IDLE;
        } else {
            const float t = m_elapsed / m_duration;
            m_alpha = m_mode == MODE_TO_COLOUR ? t : 1.0f - t;
        }
    }
    m_quads[m_quadIndex]->SetColor(m_colour[0], m_colour[1], m_colour[2], m_alpha);
    return vor::TASK_RUNNING;
}

void TFade::Draw(Zodiv::PRendering::PRenderer* renderer) {
    if (m_alpha == 0.0f) return;
    vor::zodiv::DrawPolyBase(vor::zodiv::SetupAlphaBlendState(renderer), m_quads[m_quadIndex]);
    // The quads change places only after a draw; a clear fade returns above and keeps its index.
    m_quadIndex ^= 1;
}
