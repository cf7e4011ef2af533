#pragma once
// Scene-wide parameter blocks: the camera and frame values every draw that
// asks for them reads (row 0). A small ring of preallocated blocks, each with
// a constant buffer of its own, is built once per change of camera, viewport
// or target; a block still read by queued commands is never rewritten.
#include <cstdint>

#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivResult.h"

namespace Zodiv {
class PCamera;
}

namespace Zodiv::PRendering {

class PConstantBuffer;
class PRendererBase;
struct PSceneWideSettings;

// The scene-wide state as a whole: what a renderer holds while it may build blocks.
struct PSceneWideParameterBufferList;

class PSceneWideParameterBuffer : public PParameterBufferBase {
    ZODIV_CLASS(PSceneWideParameterBuffer);

public:
    enum : uint32_t {
        DEFINITION_COUNT = 22,
        VALUES_OFFSET = 8,
        CONSTANT_BUFFER_SLOTS = 8,
        CONSTANT_BUFFER_SIZE = 324,  // 81 floats
    };

    // Rendering start-up: the definitions laid out from byte 8 and `count`
    // (rounded up to even) zeroed blocks with their constant buffers. 0, 13
    // out of memory, 9 when the lock cannot be made. A second call starts over.
    static PResult Initialize(uint32_t count);
    // The block for the camera, the application's settings and the
    // renderer's target: the current block when nothing changed, else the
    // next one rebuilt once the render thread has let it go. Null before
    // Initialize or without a camera.
    static PSceneWideParameterBuffer* Update(const PCamera* camera, const PSceneWideSettings* settings,
                                             const PRendererBase* renderer);
    // Rendering shut-down: blocks, constant buffers, definitions and lock go.
    static void ReleaseAll();

    // Null before Initialize and after ReleaseAll.
    static PSceneWideParameterBufferList* GetList();
    // The 22 definitions, null before Initialize.
    static const PShaderParameterDefinition* GetDefinitions();
    static uint32_t GetBlockSize();
    static uint32_t GetBlockCount();
    // The constant buffer paired with the block, null for another address.
    static PConstantBuffer* GetConstantBuffer(const PSceneWideParameterBuffer* block);

    // Queued commands that read the block; changed atomically.
    int32_t m_useCount = 0;
};

static_assert(sizeof(PSceneWideParameterBuffer) == 8, "size word, use counter, then the values");

}  // namespace Zodiv::PRendering
