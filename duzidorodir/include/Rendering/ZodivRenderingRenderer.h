#pragma once
// Renderers record drawing as render commands into two rings (payload data and
// commands) and hand them to the render thread in batches, one ring block per
// batch. The application embeds the main renderer; per-worker renderers exist
// for the job pool but record nothing yet.
#include <cstdint>

#include "Rendering/ZodivRenderingRenderCommand.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"
#include "ZodivThread.h"

namespace Zodiv::PRendering {

class PSceneRenderPassType;

struct PRenderTargetBinding {
    void* m_target = nullptr;
    uint32_t m_viewIndex = 0;
    uint32_t m_secondIndex = 0;
    uint32_t m_thirdIndex = 0;

    PRenderTargetBinding() = default;
    PRenderTargetBinding(void* target, uint32_t secondIndex) : m_target(target), m_secondIndex(secondIndex) {}
    void reset() { *this = PRenderTargetBinding(); }
};
static_assert(sizeof(PRenderTargetBinding) == 24);

enum : uint32_t { PRENDERER_IN_SCENE = 0x1 };

class PRendererBase : public PMemoryBase {
public:
    explicit PRendererBase(void* ownerContext);
    virtual ~PRendererBase();
    PRendererBase(const PRendererBase&) = delete;
    PRendererBase& operator=(const PRendererBase&) = delete;

    virtual PResult finish();
    // Hands the batch to the render thread and moves on to the next block.
    virtual PResult submit();

    // Takes `memory` for a data ring of `dataBytes` and a command ring of
    // `commandBytes` behind it, 16 blocks each (main renderer only).
    PResult initializeRings(void* memory, uint32_t dataBytes, uint32_t commandBytes);
    bool hasSpaceFor(uint32_t dataBytes, uint32_t commandCount) const;

    PResult setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    PResult setScissorRect(int32_t x, int32_t y, int32_t width, int32_t height);
    PResult setClearColor(float red, float green, float blue, float alpha);
    PResult setClearDepth(float depth);
    PResult setClearStencil(uint32_t stencil);
    PResult beginScene(uint32_t clearFlags);
    PResult clear(uint32_t clearFlags);
    PResult endScene();
    // Waits for the present token: at most one present is ever unplayed.
    PResult swapBuffers();
    PResult insertCallback(PRenderCallback function, void* userData);
    // Returns once the render thread has played everything queued before.
    void waitForRenderThread();

    bool isInScene() const { return (m_flags & PRENDERER_IN_SCENE) != 0; }
    void getTargetRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const;
    uint32_t getFrameCounter() const { return m_frameCounter; }
    const PRenderCommand* getBatchFirst() const { return m_batchFirst; }
    const uint8_t* getBatchEnd() const { return m_batchEnd; }

    PSceneRenderPassType* m_sceneRenderPassType = nullptr;

protected:
    // A command of the type, after the space test (and a submit when needed);
    // null when the command ring has no room.
    PRenderCommand* newCommand(PRenderCommandType type, uint32_t dataBytes = 0);

    uint32_t m_flags = 0;
    uint32_t m_targetRect[4] = {0, 0, 0, 0};
    void* m_ownerContext;
    PRendererRing m_dataRing;
    PRendererRing m_commandRing;
    PSemaphore* m_blockSemaphore = nullptr;
    PRenderCommand* m_batchFirst = nullptr;
    uint8_t* m_batchEnd = nullptr;
    uint32_t m_frameCounter = 0;
};

class PRenderer : public PRendererBase {
public:
    explicit PRenderer(void* ownerContext = nullptr);
    // Waits until the render thread is idle, then closes the block semaphore.
    PResult finish() override;
    // Slot 1 of the system's terminate.
    PResult terminate() { return finish(); }

private:
    friend class PRendererBase;
    PSemaphore m_blockSemaphoreObject;
    PRenderTargetBinding m_colourBindings[4];
    PRenderTargetBinding m_depthBinding;
    uint8_t m_colourMask = 0;
    uint8_t m_depthBound = 0;
};

class PRendererForJobs : public PRendererBase {
public:
    explicit PRendererForJobs(void* ownerContext = nullptr) : PRendererBase(ownerContext) {}
    // Keeps the batch while no queue slot is reserved, which is always so here.
    PResult submit() override;

private:
    void* m_reservedSlot = nullptr;
};

// (Re)allocates `count` job renderers; 13 without memory. The same count again
// does nothing.
PResult CreateJobRenderers(uint32_t count, void* ownerContext);
void DestroyJobRenderers();
uint32_t GetJobRendererCount();
PRendererForJobs* GetJobRenderer(uint32_t index);

}  // namespace Zodiv::PRendering
