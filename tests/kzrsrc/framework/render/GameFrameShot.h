#pragma once
// The program's picture for suites that play on screen: the scene world and
// the light block a game world links to, a renderer that lights with that
// block, the surface of the picture's size, and the frame drawn through the
// application's own calls (UpdateGameView, RenderGameFrame), read back from
// the back buffer. The window is taken for a full-screen picture of its own
// size, so that the viewports are the whole window. Build it once the
// device, the render thread and the shader set are up; destroy it before
// they go, after the tasks that put models into its world.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "CDoubleSurface.h"
#include "Framework/ZodivFrameworkSystemData.h"
#include "GameFrame.h"
#include "GameWorld.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivWorld.h"
#include "Task.h"
#include "ZodivMemory.h"
#include "ZodivPreprocessRingBuffer.h"

namespace gameframetest {

class GameFrameShot {
public:
    GameFrameShot(uint32_t width, uint32_t height) : m_width(width), m_height(height), m_surface(width, height) {
        m_previousMode = Zodiv::PFramework::GetScreenMode();
        Zodiv::PFramework::GetFullScreenSize(&m_previousFull[0], &m_previousFull[1]);
        Zodiv::PFramework::GetDesktopFitSize(&m_previousFit[0], &m_previousFit[1]);
        Zodiv::PFramework::SetScreenMode(1);
        Zodiv::PFramework::SetFullScreenSize(int32_t(width), int32_t(height));
        Zodiv::PFramework::SetDesktopFitSize(int32_t(width), int32_t(height));
        // As the game starts its scene: the stage lighting's three values.
        for (float& value : m_lightBlock.m_globalAmbientColor) value = 0.25f;
        EXPECT_EQ(m_world.initialize(), Zodiv::PE_NOERR);
        // The culling's lists live in the preprocess ring, as the application gives it.
        Zodiv::PPreprocessRingBuffer* ring = Zodiv::PPreprocessRingBuffer::GetInstance();
        if (!ring->hasMemory()) {
            m_preprocess = Zodiv::AllocateAlignedMemory(Zodiv::PPreprocessRingBuffer::DEFAULT_SIZE, 16);
            EXPECT_EQ(ring->setMemory(m_preprocess, Zodiv::PPreprocessRingBuffer::DEFAULT_SIZE), Zodiv::PE_NOERR);
        }
        m_rings = Zodiv::AllocateAlignedMemory(1572864, 16);
        EXPECT_EQ(m_renderer.initializeRings(m_rings, 1048576, 524288), Zodiv::PE_NOERR);
        m_surface.CreateCopyQuad();
    }
    ~GameFrameShot() {
        m_renderer.submit();
        m_renderer.waitForRenderThread();
        m_surface.Release();
        m_renderer.terminate();
        Zodiv::FreeMemory(m_rings);
        if (m_preprocess != nullptr) {
            Zodiv::PPreprocessRingBuffer::GetInstance()->detachMemory();
            Zodiv::FreeMemory(m_preprocess);
        }
        m_lightBlock.m_activeLights.resize(0);
        EXPECT_EQ(m_world.terminate(), Zodiv::PE_NOERR);
        Zodiv::PFramework::SetScreenMode(m_previousMode);
        Zodiv::PFramework::SetFullScreenSize(m_previousFull[0], m_previousFull[1]);
        Zodiv::PFramework::SetDesktopFitSize(m_previousFit[0], m_previousFit[1]);
    }
    GameFrameShot(const GameFrameShot&) = delete;
    GameFrameShot& operator=(const GameFrameShot&) = delete;

    // The game world draws into this scene world and lights with this block.
    void Link(CGameWorld& game) {
        game.m_sceneWorld = &m_world;
        game.m_lightBlock = &m_lightBlock;
    }
    void Unlink(CGameWorld& game) {
        if (game.m_sceneWorld == &m_world) game.m_sceneWorld = nullptr;
        if (game.m_lightBlock == &m_lightBlock) game.m_lightBlock = nullptr;
    }

    // The game's frame: its camera's view, the scene and the tree's 2D display
    // over it (none without a root); pixels row by row, 0xAABBGGRR.
    // The game's saves write its own screen options into the system data (a
    // window of the option's size, whose viewport would show a corner of the
    // picture): the picture's full-screen settings hold for its frame, and
    // the game's come back after it.
    std::vector<uint32_t> Shoot(CGameWorld& game, vor::Task* root) {
        const int32_t mode = Zodiv::PFramework::GetScreenMode();
        int32_t full[2] = {0, 0}, fit[2] = {0, 0};
        Zodiv::PFramework::GetFullScreenSize(&full[0], &full[1]);
        Zodiv::PFramework::GetDesktopFitSize(&fit[0], &fit[1]);
        Zodiv::PFramework::SetScreenMode(1);
        Zodiv::PFramework::SetFullScreenSize(int32_t(m_width), int32_t(m_height));
        Zodiv::PFramework::SetDesktopFitSize(int32_t(m_width), int32_t(m_height));
        UpdateGameView(game.m_camera, float(m_width) / float(m_height), m_world);
        EXPECT_EQ(RenderGameFrame(m_renderer, m_world, game.m_camera, m_surface, nullptr, root), Zodiv::PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), Zodiv::PE_NOERR);
        m_renderer.waitForRenderThread();
        Zodiv::PFramework::SetScreenMode(mode);
        Zodiv::PFramework::SetFullScreenSize(full[0], full[1]);
        Zodiv::PFramework::SetDesktopFitSize(fit[0], fit[1]);
        Zodiv::PRenderContextLock lock;
        const std::vector<uint8_t> bytes =
            renderingtest::ReadBackBuffer(Zodiv::PRendering::PRenderInterface::GetInstance());
        const size_t pitch = bytes.size() / m_height;
        std::vector<uint32_t> pixels(size_t(m_width) * m_height);
        for (uint32_t y = 0; y < m_height; ++y)
            std::memcpy(&pixels[size_t(y) * m_width], &bytes[pitch * y], m_width * 4);
        return pixels;
    }

    Zodiv::PWorld& GetWorld() { return m_world; }
    Zodiv::PRendering::PSceneWideSettings& GetLightBlock() { return m_lightBlock; }

private:
    uint32_t m_width, m_height;
    Zodiv::PRendering::PSceneWideSettings m_lightBlock;
    Zodiv::PWorld m_world;
    void* m_rings = nullptr;
    void* m_preprocess = nullptr;  // the ring's memory when this frame gave it
    Zodiv::PRendering::PRenderer m_renderer{&m_lightBlock};
    vor::zodiv::CDoubleSurfaceRenderer m_surface;
    int32_t m_previousMode = 0;
    int32_t m_previousFull[2] = {0, 0};
    int32_t m_previousFit[2] = {0, 0};
};

}  // namespace gameframetest
