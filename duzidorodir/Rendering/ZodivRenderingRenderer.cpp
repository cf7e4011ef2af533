/*
 * Records render state, clears, scene brackets, target changes and swaps as fixed-size commands,
 * and hands them to the render thread in batches. Each renderer writes into a data ring and a
 * command ring, which both step to their next block when a batch is submitted. Commands go through
 * newCommand, which first submits the open batch if the current block has no room. The base
 * renderer also keeps the target rectangle, the camera matrices and a cached scene-wide block,
 * which is dropped when the viewport, camera or targets change. PRendererForJobs objects live in
 * one shared array and submit by filling a reserved queue slot.
 */
#include "Rendering/ZodivRenderingRenderer.h"

#include <new>

#include "Rendering/Base/ZodivRenderingTextureBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingRenderThread.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"

namespace Zodiv::PRendering {

namespace {

constexpr uint32_t COMMAND_SIZE = sizeof(PRenderCommand);
// Divides both rings and sizes the block semaphore, so the three have to change together.
constexpr uint32_t BLOCK_COUNT = 16;
// A target binding's copy in the data ring, rounded to keep the ring 16-aligned.
constexpr uint32_t BINDING_COPY_SIZE = 32;

// One allocation holding g_jobRendererCount constructed objects; both globals change together.
PRendererForJobs* g_jobRenderers = nullptr;
uint32_t g_jobRendererCount = 0;

}  // namespace

// ---- rings ----

uint8_t* PRendererRing::allocate(size_t n) {
    if (n > static_cast<size_t>(m_end - m_begin)) {
        m_current = m_begin;
        return nullptr;
    }
    // A block is contiguous, so a request that does not fit in the tail skips it and starts again
    // at the beginning.
    if (n > static_cast<size_t>(m_end - m_current)) m_current = m_begin;
    uint8_t* block = m_current;
    m_current += n;
    return block;
}

// Opens the next block and gives up whatever was left of the old one. Setup leaves m_current and
// m_blockEnd both at the beginning, so the first call opens the first block.
void PRendererRing::advance() {
    m_current = m_blockEnd;
    m_blockEnd = m_current + m_blockSize;
    // The tail can be shorter than a block. With room for 100 commands and blocks of 6, the block
    // after the one ending at 96 would end at 102, so writing returns to 0 to 6 and the last 4
    // places stay unused.
    if (m_blockEnd > m_end) {
        m_current = m_begin;
        m_blockEnd = m_begin + m_blockSize;
    }
}

bool PRendererRing::fits(size_t n) const {
    if (m_current > m_blockEnd) return true;
    uint8_t* start = m_current;
    if (n > static_cast<size_t>(m_end - start)) start = m_begin;
    // A request that would need to wrap is refused, because start then no longer equals m_current.
    // With 40 bytes left in the block, 32 fit and 48 do not.
    return start == m_current && n <= static_cast<size_t>(m_blockEnd - start);
}

// ---- base renderer ----

PRendererBase::PRendererBase(void* ownerContext) : m_ownerContext(ownerContext) {}

PRendererBase::~PRendererBase() = default;

// Closes the semaphore but does not wait for queued batches that still refer to it;
// PRenderer::finish does that wait first.
PResult PRendererBase::finish() {
    if (m_blockSemaphore) m_blockSemaphore->close();
    m_blockSemaphore = nullptr;
    m_sceneWideParameterBuffers = nullptr;
    m_sceneWideBlock = nullptr;
    return PE_NOERR;
}

// Queues the open batch, then moves both rings on. If queueing fails, the batch pointers and rings
// stay as they were, so the recorded commands are kept.
PResult PRendererBase::submit() {
    PResult result = PRenderThread::GetInstance().queueBatch(m_batchFirst, m_batchEnd, m_blockSemaphore);
    if (result != PE_NOERR) return result;
    // Takes the token for the block about to be written. With 15 tokens at the start, 15 batches
    // can be outstanding; the next submit blocks here until a token comes back. Advancing before
    // this wait could overwrite commands not yet played.
    if (m_blockSemaphore) m_blockSemaphore->wait();
    m_batchFirst = nullptr;
    m_batchEnd = nullptr;
    m_dataRing.advance();
    m_commandRing.advance();
    return PE_NOERR;
}

// Splits one caller-supplied allocation into the data ring followed by the command ring. The
// memory is not owned here and has to outlive the batches recorded in it. Only a PRenderer is
// accepted, since the semaphore object lives there.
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
        setBackBufferRect();
    }
    auto* bytes = static_cast<uint8_t*>(memory);
    // Rounding down to a multiple of 16 makes the commands start at a 16-byte offset from the
    // memory's start: 1000 becomes 992.
    dataBytes &= ~15u;
    m_dataRing = {bytes, bytes + dataBytes, bytes, bytes, dataBytes / BLOCK_COUNT};
    uint8_t* commands = bytes + dataBytes;
    const uint32_t commandCount = commandBytes / COMMAND_SIZE;
    // The block size is a whole number of commands: room for 100 gives 6 per block. Room for fewer
    // than 16 gives a block size of 0, and every request for a command then ends in
    // PE_OUT_OF_MEMORY.
    m_commandRing = {commands, commands + commandCount * COMMAND_SIZE, commands, commands,
                     (commandCount / BLOCK_COUNT) * COMMAND_SIZE};
    m_sceneWideParameterBuffers = PSceneWideParameterBuffer::GetList();
    m_sceneWideBlock = nullptr;
    m_batchFirst = nullptr;
    m_batchEnd = nullptr;
    m_dataRing.advance();
    m_commandRing.advance();
    return PE_NOERR;
}

bool PRendererBase::hasSpaceFor(uint32_t dataBytes, uint32_t commandCount) const {
    return m_dataRing.fits(dataBytes) && m_commandRing.fits(static_cast<size_t>(commandCount) * COMMAND_SIZE);
}

// May submit the open batch, so data and the command that points to it should be reserved in one
// call. Otherwise a submit could fall between them and leave them in different blocks.
PResult PRendererBase::makeRoomFor(uint32_t dataBytes, uint32_t commandCount) {
    if (hasSpaceFor(dataBytes, commandCount)) return PE_NOERR;
    // No block holds more than its size: such a request would be written past
    // the fresh block into batches the render thread has still to play.
    if (dataBytes > m_dataRing.m_blockSize || uint64_t(commandCount) * COMMAND_SIZE > m_commandRing.m_blockSize) {
        return PE_OUT_OF_MEMORY;
    }
    if (PResult result = submit(); result != PE_NOERR) return result;
    // Checked again because a successful submit need not free room: PRendererForJobs::submit
    // without a reserved slot returns PE_NOERR and leaves the rings where they are.
    return hasSpaceFor(dataBytes, commandCount) ? PE_NOERR : PE_OUT_OF_MEMORY;
}

// Returns a fresh command already counted in the open batch, or null when the ring has no memory
// or no room can be made. dataBytes only makes sure of the room; the caller still has to allocate
// it from the data ring.
PRenderCommand* PRendererBase::newCommand(PRenderCommandType type, uint32_t dataBytes) {
    if (m_commandRing.m_begin == nullptr) return nullptr;
    if (makeRoomFor(dataBytes, 1) != PE_NOERR) return nullptr;
    uint8_t* slot = m_commandRing.allocate(COMMAND_SIZE);
    if (slot == nullptr) return nullptr;
    auto* command = new (slot) PRenderCommand();
    command->m_type = type;
    if (m_batchFirst == nullptr) m_batchFirst = command;
    // The end is one past the last command, so the batch is the range from m_batchFirst up to but
    // not including m_batchEnd.
    m_batchEnd = slot + COMMAND_SIZE;
    return command;
}

void PRendererBase::setBackBufferRect() {
    uint32_t width = 0, height = 0;
    PRenderInterface::GetInstance().getBackBufferSize(&width, &height, nullptr);
    m_targetRect[0] = m_targetRect[1] = 0;
    m_targetRect[2] = width;
    m_targetRect[3] = height;
}

// Writes the words one after another from offset 8, so the five words of setBlendFuncSeparate land
// at 8, 12, 16, 20 and 24. The order in the list is therefore the layout the player has to read.
PResult PRendererBase::recordState(PRenderCommandType type, std::initializer_list<uint32_t> words) {
    PRenderCommand* command = newCommand(type);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    size_t offset = 8;
    for (uint32_t word : words) {
        command->put<uint32_t>(offset, word);
        offset += 4;
    }
    return PE_NOERR;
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
    // Update receives this renderer, so a block built with the old rectangle is dropped and built
    // again on the next request.
    m_sceneWideBlock = nullptr;
    return PE_NOERR;
}

// Unlike setViewport, this leaves m_targetRect and the cached scene-wide block alone.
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

PResult PRendererBase::clearUnorderedAccessBuffer(PStructuredBufferD3D11* buffer, uint32_t value) {
    if (buffer == nullptr) return PE_NULL_POINTER;
    // The slot is fixed at recording time and stored in the command, so a later change of
    // m_currentBuffer does not alter which one was recorded. The buffer itself is stored as a
    // plain pointer and has to live until the command is played.
    const uint32_t slot = buffer->m_currentBuffer;
    if (slot >= buffer->m_buffers.getCount() || buffer->m_buffers[slot].m_unorderedAccessView == nullptr) {
        return PE_SET_ONCE;
    }
    PRenderCommand* command = newCommand(PRC_CLEAR_UNORDERED_ACCESS);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<PStructuredBufferD3D11*>(8, buffer);
    command->put<uint32_t>(16, value);
    command->put<uint32_t>(20, slot);
    return PE_NOERR;
}

PResult PRendererBase::setBlendFunc(bool enable, uint32_t source, uint32_t destination) {
    return recordState(PRC_SET_BLEND_FUNC, {enable ? 1u : 0u, source, destination});
}

PResult PRendererBase::setBlendFuncSeparate(bool enable, uint32_t colourSource, uint32_t colourDestination,
                                            uint32_t alphaSource, uint32_t alphaDestination) {
    return recordState(PRC_SET_BLEND_FUNC_SEPARATE,
                       {enable ? 1u : 0u, colourSource, colourDestination, alphaSource, alphaDestination});
}

PResult PRendererBase::setBlendEquation(uint32_t colourOperation, uint32_t alphaOperation) {
    return recordState(PRC_SET_BLEND_EQUATION, {colourOperation, alphaOperation});
}

PResult PRendererBase::setDepthTest(bool enable, uint32_t compareFunction) {
    return recordState(PRC_SET_DEPTH_TEST, {enable ? 1u : 0u, compareFunction});
}

PResult PRendererBase::setDepthWrite(bool enable) {
    return recordState(PRC_SET_DEPTH_WRITE, {enable ? 1u : 0u});
}

PResult PRendererBase::setCullMode(uint32_t mode) {
    return recordState(PRC_SET_CULL_MODE, {mode});
}

PResult PRendererBase::setFillMode(uint32_t mode) {
    return recordState(PRC_SET_FILL_MODE, {mode});
}

// Writes its fields directly because recordState takes only uint32_t words and the two offsets are
// floats.
PResult PRendererBase::setPolygonOffset(bool enable, float slopeFactor, float constantBias) {
    PRenderCommand* command = newCommand(PRC_SET_POLYGON_OFFSET);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<uint8_t>(8, enable ? 1 : 0);
    command->put<float>(12, slopeFactor);
    command->put<float>(16, constantBias);
    return PE_NOERR;
}

PResult PRendererBase::setColorWriteMask(bool red, bool green, bool blue, bool alpha) {
    PRenderCommand* command = newCommand(PRC_SET_COLOUR_WRITE_MASK);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<uint8_t>(8, red ? 1 : 0);
    command->put<uint8_t>(9, green ? 1 : 0);
    command->put<uint8_t>(10, blue ? 1 : 0);
    command->put<uint8_t>(11, alpha ? 1 : 0);
    return PE_NOERR;
}

PResult PRendererBase::beginScene(uint32_t clearFlags) {
    if (isInScene()) return PE_SET_ONCE;
    PRenderCommand* command = newCommand(PRC_BEGIN_SCENE);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<uint32_t>(8, clearFlags);
    // Set only once the command is recorded, so a failed beginScene leaves the renderer outside
    // the scene and can be tried again.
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
    // Can block the recording thread. The token is taken before the swap is recorded, so a swap
    // never enters the batch without one.
    PRenderThread::GetInstance().waitForPresentToken();
    if (newCommand(PRC_SWAP_BUFFERS) == nullptr) {
        // Nothing will give the token back otherwise.
        PRenderThread::GetInstance().releasePresentToken();
        return PE_OUT_OF_MEMORY;
    }
    ++m_frameCounter;
    return PE_NOERR;
}

// Both pointers are stored as given, so whatever userData points to has to stay valid until the
// callback has run.
PResult PRendererBase::insertCallback(PRenderCallback function, void* userData) {
    if (function == nullptr) return PE_NULL_POINTER;
    PRenderCommand* command = newCommand(PRC_CALLBACK);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<PRenderCallback>(8, function);
    command->put<void*>(16, userData);
    return PE_NOERR;
}

// Does not submit the open batch; commands still being recorded are not covered by the wait.
void PRendererBase::waitForRenderThread() {
    PRenderThread::GetInstance().waitUntilIdle();
}

// Keeps the pointer without owning it and takes the matrices at the time of the call, so a camera
// that moves later has to be set again. A null camera leaves the previous matrices in place.
void PRendererBase::setCamera(PCamera* camera) {
    m_camera = camera;
    m_sceneWideBlock = nullptr;
    if (camera == nullptr) return;
    if (const PWorldMatrix* placement = camera->getLocalToWorldMatrix()) {
        m_cameraWorldMatrix = placement->getMatrix4();
    } else {
        // Without a placement the view matrix is the source, and its inverse gives the camera's
        // place in the world.
        m_cameraWorldMatrix = Vectormath::Aos::inverse(camera->m_viewMatrix.toMatrix4());
    }
    m_viewMatrix = Vectormath::Aos::inverse(m_cameraWorldMatrix);
}

// Builds the block on first request and reuses it until something clears it. Returns null without
// a camera or before the buffer list is set. The owner context has to be a PSceneWideSettings, as
// it is cast without a check.
PSceneWideParameterBuffer* PRendererBase::getSceneWideParameterBlock() {
    if (m_sceneWideBlock == nullptr && m_sceneWideParameterBuffers != nullptr && m_camera != nullptr) {
        m_sceneWideBlock = PSceneWideParameterBuffer::Update(
            m_camera, static_cast<const PSceneWideSettings*>(m_ownerContext), this);
    }
    return m_sceneWideBlock;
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
    // Queued batches hold a pointer to the block semaphore, so the render thread has to be idle
    // before the base closes it.
    waitForRenderThread();
    return PRendererBase::finish();
}

// Copies the binding into the data ring, so the caller's object need not outlive the call. A null
// binding records a null pointer, which stands for unbinding.
PResult PRenderer::recordTarget(PRenderCommandType type, const PRenderTargetBinding* binding, uint32_t slot) {
    if (m_commandRing.m_begin == nullptr) return PE_OUT_OF_MEMORY;
    const uint32_t dataBytes = binding ? BINDING_COPY_SIZE : 0;
    // Reserves the copy and the command together, so newCommand below finds its room and does not
    // submit between the two.
    if (PResult result = makeRoomFor(dataBytes, 1); result != PE_NOERR) return result;
    m_sceneWideBlock = nullptr;
    PRenderTargetBinding* copy = nullptr;
    if (binding) {
        uint8_t* data = m_dataRing.allocate(BINDING_COPY_SIZE);
        if (data == nullptr) return PE_OUT_OF_MEMORY;
        copy = new (data) PRenderTargetBinding(*binding);
    }
    PRenderCommand* command = newCommand(type);
    if (command == nullptr) return PE_OUT_OF_MEMORY;
    command->put<PRenderTargetBinding*>(8, copy);
    command->put<uint32_t>(16, slot);
    return PE_NOERR;
}

// (0, 0, width, height) of the binding's target, or of the back buffer when
// the binding names none.
PResult PRenderer::targetRectFrom(const PRenderTargetBinding* binding) {
    if (binding->m_target == nullptr) {
        setBackBufferRect();
        return PE_NOERR;
    }
    uint32_t width = 0, height = 0;
    if (PResult result = binding->m_target->getDimensions(&width, &height); result != PE_NOERR) return result;
    m_targetRect[0] = m_targetRect[1] = 0;
    m_targetRect[2] = width;
    m_targetRect[3] = height;
    return PE_NOERR;
}

// The rectangle follows the target bound last. If its size cannot be read, the error is returned
// with the command and binding already recorded and the old rectangle kept.
PResult PRenderer::setColorRenderTarget(const PRenderTargetBinding* binding, uint32_t slot) {
    if (isInScene()) return PE_SET_ONCE;
    if (slot > 3) return PE_OUT_OF_RANGE;
    if (PResult result = recordTarget(PRC_SET_COLOUR_TARGET, binding, slot); result != PE_NOERR) return result;
    if (binding) {
        m_colourBindings[slot] = *binding;
        m_colourMask |= uint8_t(1u << slot);
        return targetRectFrom(binding);
    }
    m_colourBindings[slot].reset();
    m_colourMask &= uint8_t(~(1u << slot));
    // The back buffer's rectangle returns only when nothing is bound. With slots 0 and 2 bound the
    // mask is 5; unbinding slot 0 leaves 4, and the rectangle stays as it was.
    if (m_colourMask == 0 && !m_depthBound) setBackBufferRect();
    return PE_NOERR;
}

// Shares the rectangle with the colour targets, so binding depth last makes its size the current
// one.
PResult PRenderer::setDepthRenderTarget(const PRenderTargetBinding* binding) {
    if (isInScene()) return PE_SET_ONCE;
    if (PResult result = recordTarget(PRC_SET_DEPTH_TARGET, binding, 0); result != PE_NOERR) return result;
    if (binding) {
        m_depthBinding = *binding;
        m_depthBound = 1;
        return targetRectFrom(binding);
    }
    m_depthBinding.reset();
    m_depthBound = 0;
    if (m_colourMask == 0) setBackBufferRect();
    return PE_NOERR;
}

// ---- job renderers ----

PResult PRendererForJobs::submit() {
    if (m_reservedSlot == nullptr) return PE_NOERR;
    PRenderQueueSlot& slot = *m_reservedSlot;
    slot.m_first = m_batchFirst;
    slot.m_end = m_batchEnd;
    slot.m_blockSemaphore = m_blockSemaphore;
    // Set after the fields are filled, so whoever waits on the event finds a complete batch. The
    // slot is not touched after this.
    slot.m_event.set();
    m_reservedSlot = nullptr;
    m_blockSemaphore = nullptr;
    m_batchFirst = nullptr;
    m_batchEnd = nullptr;
    m_dataRing.advance();
    m_commandRing.advance();
    return PE_NOERR;
}

// Replaces the whole array when the count differs, which makes earlier GetJobRenderer pointers
// invalid. With an equal count the existing renderers stay, along with the owner context they were
// built with. A failed allocation leaves none.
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
        // The objects were built with placement new in one raw allocation, so each destructor is
        // called by hand before the memory is freed once.
        g_jobRenderers[i].~PRendererForJobs();
    }
    if (g_jobRenderers) FreeMemory(g_jobRenderers);
    // Clearing both globals makes a repeated call harmless and lets GetJobRenderer return null.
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
