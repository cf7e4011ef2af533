#include "Rendering/ZodivRenderingRenderer.h"

#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderThread.h"

namespace Zodiv::PRendering {

namespace {

constexpr uint32_t COMMAND_SIZE = sizeof(PRenderCommand);
constexpr uint32_t BLOCK_COUNT = 16;

PRendererForJobs* g_jobRenderers = nullptr;
uint32_t g_jobRendererCount = 0;

}  // namespace

// ---- rings ----

uint8_t* PRendererRing::allocate(size_t n) {
    if (n > static_cast<size_t>(m_end - m_begin)) {
        m_current = m_begin;
        return nullptr;
    }
    if (n > static_cast<size_t>(m_end - m_current)) m_current = m_begin;
    uint8_t* block = m_current;
    m_current += n;
    return block;
}

void PRendererRing::advance() {
    m_current = m_blockEnd;
    m_blockEnd = m_current + m_blockSize;
    if (m_blockEnd > m_end) {
        m_current = m_begin;
        m_blockEnd = m_begin + m_blockSize;
    }
}

bool PRendererRing::fits(size_t n) const {
    if (m_current > m_blockEnd) return true;
    uint8_t* start = m_current;
    if (n > static_cast<size_t>(m_end - start)) start = m_begin;
    return start == m_current && n <= static_cast<size_t>(m_blockEnd - start);
}

// ---- base renderer ----

PRendererBase::PRendererBase(void* ownerContext) : m_ownerContext(ownerContext) {}

PRendererBase::~PRendererBase() = default;

PResult PRendererBase::finish() {
    if (m_blockSemaphore) m_blockSemaphore->close();
    m_blockSemaphore = nullptr;
    return PE_NOERR;
}

PResult PRendererBase::submit() {
    PResult result = PRenderThread::GetInstance().queueBatch(m_batchFirst, m_batchEnd, m_blockSemaphore);
    if (result != PE_NOERR) return result;
    if (m_blockSemaphore) m_blockSemaphore->wait();
    m_batchFirst = nullptr;
    m_batchEnd = nullptr;
    m_dataRing.advance();
    m_commandRing.advance();
    return PE_NOERR;
}

PResult PRendererBase::initializeRings(void* memory, uint32_t dataBytes, uint32_t commandBytes) {
    auto* renderer = dynamic_cast<PRenderer*>(this);
    if (memory == nullptr || renderer == nullptr) return PE_NULL_POINTER;
    // 16 blocks but one token fewer: the block being written never holds a
    // batch the render thread has still to play.
    PResult result = renderer->m_blockSemaphoreObject.create(BLOCK_COUNT - 1, BLOCK_COUNT);
    if (result != PE_NOERR) return result;
    m_blockSemaphore = &renderer->m_blockSemaphoreObject;
    {
        PRenderContextLock lock;
        uint32_t width = 0, height = 0;
        PRenderInterface::GetInstance().getBackBufferSize(&width, &height, nullptr);
        m_targetRect[0] = m_targetRect[1] = 0;
        m_targetRect[2] = width;
        m_targetRect[3] = height;
    }
    auto* bytes = static_cast<uint8_t*>(memory);
    dataBytes &= ~15u;
    m_dataRing = {bytes, bytes + dataBytes, bytes, bytes, dataBytes / BLOCK_COUNT};
    uint8_t* commands = bytes + dataBytes;
    const uint32_t commandCount = commandBytes / COMMAND_SIZE;
    m_commandRing = {commands, commands + commandCount * COMMAND_SIZE, commands, commands,
                     (commandCount / BLOCK_COUNT) * COMMAND_SIZE};
    m_batchFirst = nullptr;
    m_batchEnd = nullptr;
    m_dataRing.advance();
    m_commandRing.advance();
    return PE_NOERR;
}

bool PRendererBase::hasSpaceFor(uint32_t dataBytes, uint32_t commandCount) const {
    return m_dataRing.fits(dataBytes) && m_commandRing.fits(static_cast<size_t>(commandCount) * COMMAND_SIZE);
}

PRenderCommand* PRendererBase::newCommand(PRenderCommandType type, uint32_t dataBytes) {
    if (m_commandRing.m_begin == nullptr) return nullptr;
    if (!hasSpaceFor(dataBytes, 1)) submit();
    uint8_t* slot = m_commandRing.allocate(COMMAND_SIZE);
    if (slot == nullptr) return nullptr;
    auto* command = new (slot) PRenderCommand();
    command->m_type = type;
    if (m_batchFirst == nullptr) m_batchFirst = command;
    m_batchEnd = slot + COMMAND_SIZE;
    return command;
}

PResult PRendererBase::setViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    PRenderCommand* command = newCommand(PRC_SET_VIEWPORT);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<int32_t>(8, x);
    command->put<int32_t>(12, y);
    command->put<int32_t>(16, width);
    command->put<int32_t>(20, height);
    m_targetRect[0] = static_cast<uint32_t>(x);
    m_targetRect[1] = static_cast<uint32_t>(y);
    m_targetRect[2] = static_cast<uint32_t>(width);
    m_targetRect[3] = static_cast<uint32_t>(height);
    return PE_NOERR;
}

PResult PRendererBase::setScissorRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    PRenderCommand* command = newCommand(PRC_SET_SCISSOR_RECT);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<int32_t>(8, x);
    command->put<int32_t>(12, y);
    command->put<int32_t>(16, width);
    command->put<int32_t>(20, height);
    return PE_NOERR;
}

PResult PRendererBase::setClearColor(float red, float green, float blue, float alpha) {
    PRenderCommand* command = newCommand(PRC_SET_CLEAR_COLOUR);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<float>(8, red);
    command->put<float>(12, green);
    command->put<float>(16, blue);
    command->put<float>(20, alpha);
    return PE_NOERR;
}

PResult PRendererBase::setClearDepth(float depth) {
    PRenderCommand* command = newCommand(PRC_SET_CLEAR_DEPTH);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<float>(8, depth);
    return PE_NOERR;
}

PResult PRendererBase::setClearStencil(uint32_t stencil) {
    PRenderCommand* command = newCommand(PRC_SET_CLEAR_STENCIL);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<uint32_t>(8, stencil);
    return PE_NOERR;
}

PResult PRendererBase::beginScene(uint32_t clearFlags) {
    if (isInScene()) return PE_SET_ONCE;
    PRenderCommand* command = newCommand(PRC_BEGIN_SCENE);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<uint32_t>(8, clearFlags);
    m_flags |= PRENDERER_IN_SCENE;
    return PE_NOERR;
}

PResult PRendererBase::clear(uint32_t clearFlags) {
    if (!isInScene()) return PE_SET_ONCE;
    PRenderCommand* command = newCommand(PRC_CLEAR);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<uint32_t>(8, clearFlags);
    return PE_NOERR;
}

PResult PRendererBase::endScene() {
    if (!isInScene()) return PE_SET_ONCE;
    if (newCommand(PRC_END_SCENE) == nullptr) return PE_OUT_OF_MEMORY;
    m_flags &= ~PRENDERER_IN_SCENE;
    return PE_NOERR;
}

PResult PRendererBase::swapBuffers() {
    if (isInScene()) return PE_SET_ONCE;
    PRenderThread::GetInstance().waitForPresentToken();
    if (newCommand(PRC_SWAP_BUFFERS) == nullptr) {
        // Nothing will give the token back otherwise.
        PRenderThread::GetInstance().releasePresentToken();
        return PE_OUT_OF_MEMORY;
    }
    ++m_frameCounter;
    return PE_NOERR;
}

PResult PRendererBase::insertCallback(PRenderCallback function, void* userData) {
    if (function == nullptr) return PE_NULL_POINTER;
    PRenderCommand* command = newCommand(PRC_CALLBACK);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<PRenderCallback>(8, function);
    command->put<void*>(16, userData);
    return PE_NOERR;
}

void PRendererBase::waitForRenderThread() {
    PRenderThread::GetInstance().waitUntilIdle();
}

void PRendererBase::getTargetRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const {
    if (x) *x = m_targetRect[0];
    if (y) *y = m_targetRect[1];
    if (width) *width = m_targetRect[2];
    if (height) *height = m_targetRect[3];
}

// ---- main renderer ----

PRenderer::PRenderer(void* ownerContext) : PRendererBase(ownerContext) {}

PResult PRenderer::finish() {
    waitForRenderThread();
    return PRendererBase::finish();
}

// ---- job renderers ----

PResult PRendererForJobs::submit() {
    if (m_reservedSlot == nullptr) return PE_NOERR;
    return PE_INVALID;  // no slots are reserved for job renderers in this system
}

PResult CreateJobRenderers(uint32_t count, void* ownerContext) {
    if (count == g_jobRendererCount) return PE_NOERR;
    DestroyJobRenderers();
    if (count == 0) return PE_NOERR;
    void* memory = AllocateAlignedMemory(sizeof(PRendererForJobs) * count, 16);
    if (memory == nullptr) return PE_OUT_OF_MEMORY;
    auto* renderers = static_cast<PRendererForJobs*>(memory);
    for (uint32_t i = 0; i < count; ++i) new (&renderers[i]) PRendererForJobs(ownerContext);
    g_jobRenderers = renderers;
    g_jobRendererCount = count;
    return PE_NOERR;
}

void DestroyJobRenderers() {
    for (uint32_t i = 0; i < g_jobRendererCount; ++i) {
        g_jobRenderers[i].finish();
        g_jobRenderers[i].~PRendererForJobs();
    }
    if (g_jobRenderers) FreeMemory(g_jobRenderers);
    g_jobRenderers = nullptr;
    g_jobRendererCount = 0;
}

uint32_t GetJobRendererCount() {
    return g_jobRendererCount;
}

PRendererForJobs* GetJobRenderer(uint32_t index) {
    return index < g_jobRendererCount ? &g_jobRenderers[index] : nullptr;
}

}  // namespace Zodiv::PRendering
