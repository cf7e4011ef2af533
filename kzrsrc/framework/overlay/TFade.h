#pragma once
// The screen fade: one full-screen colour quad over everything the game
// draws, faded towards clear or towards its colour over a given time. Scripts
// start it through their picture host, game code through StartFade. There is
// one fade task; the boot adds it when the game starts and it lives until
// shutdown.
#include <cstdint>

#include "ZodivTask.h"

namespace vor::zodiv {
class CPolygon2D;
}

class TFade : public vor::zodiv::ZodivTask {
public:
    enum : int32_t {
        MODE_IDLE = 0,
        MODE_TO_CLEAR = 1,  // alpha runs down to 0: the picture shows through
        MODE_TO_COLOUR = 2,  // alpha runs up to 1: the screen fills with the colour
    };

    // Becomes the fade task the static calls reach.
    TFade();
    ~TFade() override;

    int32_t Update() override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;

    // Starts a fade towards target (any target other than 0 ends at 1) over
    // seconds, in the colour r, g, b. A target equal to the current alpha only
    // changes the colour. The fade task, or null when there is none.
    static TFade* StartFade(float seconds, float target, float r, float g, float b);
    // No fade is running (also when there is no fade task).
    static bool IsIdle();
    static TFade* GetInstance();

    float GetAlpha() const { return m_alpha; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetQuadIndex() const { return m_quadIndex; }
    const vor::zodiv::CPolygon2D* GetQuad(int32_t index) const { return m_quads[index & 1]; }

private:
    // Two quads taking turns, so that the quad of a frame the render thread
    // may still be drawing is never recoloured.
    vor::zodiv::CPolygon2D* m_quads[2] = {};
    float m_alpha = 0.0f;
    float m_duration = 0.0f;
    float m_colour[3] = {};
    int32_t m_mode = MODE_IDLE;
    int32_t m_quadIndex = 0;
    float m_elapsed = 0.0f;
};
