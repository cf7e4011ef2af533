#pragma once
// The game's one application: the shell calls its phases, and each frame
// becomes one run of the task tree between the input poll and the physics
// step, followed by the camera, the world matrices and the drawing.
#include <cstdint>

#include "CDoubleSurface.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "GameWorld.h"
#include "Keyboard.h"
#include "Mouse.h"
#include "PadSlot.h"

class TControl;

class GameApplication : public Zodiv::PFramework::PApplication {
public:
    // Becomes the one global application, with the game world, the window
    // title and the window icons.
    GameApplication();
    ~GameApplication() override;

    Zodiv::PResult startUp() override;
    Zodiv::PResult initApplication(char** argv, int argc) override;
    Zodiv::PResult initScene() override;
    Zodiv::PResult animate() override;
    Zodiv::PResult exitScene() override;
    Zodiv::PResult exitApplication() override;
    Zodiv::PResult update() override;
    Zodiv::PResult render() override;
    Zodiv::PResult resize() override;
    Zodiv::PResult idle() override;
    Zodiv::PResult focusLost() override;
    Zodiv::PResult focusRegained() override;

    CGameWorld& GetWorld() { return m_gameWorld; }
    TControl* GetRootTask() const { return m_rootTask; }
    vor::PadSlot& GetPadSlot(int32_t slot) { return m_pads[slot]; }
    vor::MouseState& GetMouseState() { return m_mouse; }
    vor::KeyboardState& GetKeyboardState() { return m_keyboard; }
    float GetAspect() const { return m_aspect; }
    int32_t GetCurrentSurfaceIndex() const { return m_currentSurface; }
    vor::zodiv::CDoubleSurfaceRenderer& GetSurface(int32_t index) { return m_surfaces[index]; }
    vor::zodiv::CDoubleSurfaceRenderer& GetSmallSurface() { return m_smallSurface; }
    Zodiv::PRendering::PTexture2D* GetCurrentSurfaceTexture() const { return m_currentSurfaceTexture; }

    // The shell's frames are never shorter than this.
    static constexpr float MIN_FRAME_TIME = 0.01666f;
    // The game moves by at most this much in one frame, however long it took.
    static constexpr float MAX_FRAME_TIME = 0.25f;
    // The simulation thread's set-up value; the back end keeps it as each new
    // world's ray-queue capacity.
    static constexpr uint32_t PHYSICS_SETUP_VALUE = 2500;
    // One surface per window-size index, and the small one.
    static constexpr int32_t SURFACE_COUNT = 9;
    static constexpr uint32_t SMALL_SURFACE_WIDTH = 624;
    static constexpr uint32_t SMALL_SURFACE_HEIGHT = 351;

private:
    // The current surface and its texture for the effective window-size index.
    void SelectCurrentSurface();

    CGameWorld m_gameWorld;
    float m_aspect = 1.0f;
    Zodiv::PRendering::PTexture2D* m_currentSurfaceTexture = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    float m_textScale = 1.0f;
    uint8_t m_renderStarted = 0;
    TControl* m_rootTask = nullptr;
    vor::PadSlot m_pads[vor::PAD_SLOT_COUNT];
    vor::MouseState m_mouse;
    vor::KeyboardState m_keyboard;
    vor::zodiv::CDoubleSurfaceRenderer m_surfaces[SURFACE_COUNT];
    vor::zodiv::CDoubleSurfaceRenderer m_smallSurface;
    int32_t m_currentSurface = 0;
};
