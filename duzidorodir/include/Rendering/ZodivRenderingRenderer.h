#pragma once
// Renderers record drawing as render commands into two rings (payload data and
// commands) and hand them to the render thread in batches, one ring block per
// batch. The application embeds the main renderer; per-worker renderers exist
// for the job pool but record nothing yet.
#include <cstdint>
#include <initializer_list>

#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/ZodivRenderingRenderCommand.h"
#include "ZodivMatrix.h"
#include "ZodivMemory.h"
#include "ZodivResult.h"
#include "ZodivThread.h"

namespace Zodiv {
class PCamera;
}
namespace Zodiv::PGeometry {
class PMaterialSet;
class PMeshSegment;
}  // namespace Zodiv::PGeometry

namespace Zodiv::PRendering {

class PDynamicMeshInstance;
class PEffectVariant;
class PMeshInstance;
class PMeshInstanceSegmentContext;
class PMeshSegmentContext;
class PParameterBuffer;
class PSceneRenderPassType;
class PSceneWideParameterBuffer;
class PShader;
class PStructuredBufferD3D11;
struct PDrawDataSize;
struct PDynamicDrawData;
struct PMeshDrawContext;
struct PSceneWideParameterBufferList;
struct PRenderQueueSlot;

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
    // Submits first when the block lacks the room; the submit's failure is
    // returned, and then nothing may be written: the block is full. 13, with
    // nothing submitted, for more than a block holds.
    PResult makeRoomFor(uint32_t dataBytes, uint32_t commandCount);

    PResult setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    PResult setScissorRect(int32_t x, int32_t y, int32_t width, int32_t height);
    PResult setClearColor(float red, float green, float blue, float alpha);
    PResult setClearDepth(float depth);
    PResult setClearStencil(uint32_t stencil);
    // Clears the buffer's current slot; 22 when that slot has no
    // unordered-access view to clear.
    PResult clearUnorderedAccessBuffer(PStructuredBufferD3D11* buffer, uint32_t value);
    // Render states; their codes are the render interface's.
    PResult setBlendFunc(bool enable, uint32_t source, uint32_t destination);
    PResult setBlendFuncSeparate(bool enable, uint32_t colourSource, uint32_t colourDestination, uint32_t alphaSource,
                                 uint32_t alphaDestination);
    PResult setBlendEquation(uint32_t colourOperation, uint32_t alphaOperation);
    PResult setDepthTest(bool enable, uint32_t compareFunction);
    PResult setDepthWrite(bool enable);
    PResult setCullMode(uint32_t mode);  // 0 none, 1 front, 2 back
    PResult setFillMode(uint32_t mode);  // 1 wireframe, other solid
    PResult setPolygonOffset(bool enable, float slopeFactor, float constantBias);
    PResult setColorWriteMask(bool red, bool green, bool blue, bool alpha);
    PResult beginScene(uint32_t clearFlags);
    PResult clear(uint32_t clearFlags);
    PResult endScene();
    // Waits for the present token: at most one present is ever unplayed.
    PResult swapBuffers();
    PResult insertCallback(PRenderCallback function, void* userData);
    // Returns once the render thread has played everything queued before.
    void waitForRenderThread();
    // The camera the scene-wide values are built for; records nothing.
    void setCamera(PCamera* camera);
    // The scene-wide block for the current camera, viewport and targets,
    // built on the first call after a change; null without the scene-wide
    // buffers or a camera.
    PSceneWideParameterBuffer* getSceneWideParameterBlock();

    bool isInScene() const { return (m_flags & PRENDERER_IN_SCENE) != 0; }
    void getTargetRect(uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* height) const;
    uint32_t getFrameCounter() const { return m_frameCounter; }
    const PRenderCommand* getBatchFirst() const { return m_batchFirst; }
    const uint8_t* getBatchEnd() const { return m_batchEnd; }
    PCamera* getCamera() const { return m_camera; }
    const Vectormath::Aos::Matrix4& getCameraWorldMatrix() const { return m_cameraWorldMatrix; }
    const Vectormath::Aos::Matrix4& getViewMatrix() const { return m_viewMatrix; }

    // Mesh-instance drawing (its own source file).
    // Draw commands for every segment of the instance, for m_sceneRenderPassType.
    // 22 outside a scene, 21 without a pass type; recording stops at a segment
    // without a material (7) or with a stream no data satisfies (19). A null
    // instance segment means the instance's own.
    PResult renderMeshInstance(PMeshInstance* meshInstance, const PGeometry::PMaterialSet* materialSet,
                               const PGeometry::PMeshSegment* instanceSegment, uint32_t frameCounter);
    // The four rows the shader asks for (a row without ring room stays null),
    // with the vertex streams bound in the per-pass block; 19 when a stream
    // finds no data.
    // With a dynamic mesh instance (dynamic set) the per-pass block carries
    // `dynamicBytes` of generated data-block records behind it, the streams
    // the mesh generates are bound first, and the instance's preprocess data
    // goes into a block of the preprocess ring (released again on failure).
    PResult prepareDrawParameters(uint8_t* rows[4], uint32_t frequencies, const PParameterBuffer* materialBuffer,
                                  const PMeshDrawContext& context, const PShader& shader, uint32_t* instanceCount,
                                  const PMeshSegmentContext* lightSet,
                                  const PMeshInstanceSegmentContext* segmentContext,
                                  PDynamicDrawData* dynamic = nullptr, uint32_t dynamicBytes = 0);
    // The dynamic mesh's records of the segment's data blocks (and generated
    // index block) behind the per-pass block; each stream definition a
    // generated stream satisfies is bound to it. The mask of those definitions.
    uint32_t bindGeneratedStreams(uint8_t* perPassBlock, const PMeshDrawContext& context, const PShader& shader,
                                  uint32_t* instanceCount, PDynamicDrawData& dynamic);
    // Binds a data block's stream to each of the shader's stream definitions
    // not in `satisfied`: the segment context's explicit bindings first, then
    // the first stream of each definition's render data type. A per-instance
    // stream makes the instance count its block's element count. 0, or 19.
    PResult matchVertexStreams(uint8_t* perPassBlock, const PMeshDrawContext& context, const PShader& shader,
                               const PMeshInstanceSegmentContext* segmentContext, uint32_t* instanceCount,
                               uint32_t satisfied);
    // Bytes one segment's draw takes from the data ring.
    PDrawDataSize computeDrawDataSize(uint32_t frequencies, const PParameterBuffer* materialBuffer,
                                      const PEffectVariant& variant, const PShader& shader, uint32_t segmentIndex = 0,
                                      const PDynamicMeshInstance* dynamicInstance = nullptr) const;
    // The material's values in the data ring, each resource record naming its
    // resource's current slot; null when the ring has no room.
    uint8_t* copyMaterialParameters(const PParameterBuffer* buffer);
    // Fills the reference list and writes one command per shader pass; false,
    // with no counter raised and the preprocess block released, when no
    // command could be written.
    bool writeDrawCommands(PEffectVariant* variant, const PShader& shader, const PParameterBuffer* materialBuffer,
                           PGeometry::PMeshSegment* segment, uint32_t segmentIndex, uint8_t* const rows[4],
                           PRenderReferenceList* references, uint32_t instanceCount,
                           const PDynamicDrawData* dynamic = nullptr);

    // One dispatch command per compute pass of the first shader of the
    // variant's pass for m_sceneRenderPassType: 22 inside a scene, 21
    // without a pass type, 7 when the variant has no such pass or shader.
    PResult dispatch(PEffectVariant* variant, const PParameterBuffer* materialBuffer, uint32_t x, uint32_t y,
                     uint32_t z);

    PSceneRenderPassType* m_sceneRenderPassType = nullptr;

protected:
    // A command of the type, after the space test (and a submit when needed);
    // null when the command ring has no room.
    PRenderCommand* newCommand(PRenderCommandType type, uint32_t dataBytes = 0);
    // A render-state command with its payload words at 8, 12, ...
    PResult recordState(PRenderCommandType type, std::initializer_list<uint32_t> words);
    void setBackBufferRect();

    uint32_t m_flags = 0;
    uint32_t m_targetRect[4] = {0, 0, 0, 0};
    void* m_ownerContext;
    PRendererRing m_dataRing;
    PRendererRing m_commandRing;
    PSemaphore* m_blockSemaphore = nullptr;
    PRenderCommand* m_batchFirst = nullptr;
    uint8_t* m_batchEnd = nullptr;
    uint32_t m_frameCounter = 0;
    PCamera* m_camera = nullptr;
    PSceneWideParameterBufferList* m_sceneWideParameterBuffers = nullptr;
    PSceneWideParameterBuffer* m_sceneWideBlock = nullptr;  // null: build it again
    Vectormath::Aos::Matrix4 m_cameraWorldMatrix = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Matrix4 m_viewMatrix = Vectormath::Aos::Matrix4::identity();
};

class PRenderer : public PRendererBase {
public:
    explicit PRenderer(void* ownerContext = nullptr);
    // Waits until the render thread is idle, then closes the block semaphore.
    PResult finish() override;
    // Slot 1 of the system's terminate.
    PResult terminate() { return finish(); }

    // Outside a scene only (22); slot 0-3 (3). The target rectangle follows
    // the bound target, or the back buffer once nothing is bound.
    PResult setColorRenderTarget(const PRenderTargetBinding* binding, uint32_t slot);
    PResult setDepthRenderTarget(const PRenderTargetBinding* binding);

private:
    friend class PRendererBase;
    // Copies the binding into the data ring ahead of its command.
    PResult recordTarget(PRenderCommandType type, const PRenderTargetBinding* binding, uint32_t slot);
    PResult targetRectFrom(const PRenderTargetBinding* binding);

    PSemaphore m_blockSemaphoreObject;
    PRenderTargetBinding m_colourBindings[4];
    PRenderTargetBinding m_depthBinding;
    uint8_t m_colourMask = 0;
    uint8_t m_depthBound = 0;
};

class PRendererForJobs : public PRendererBase {
public:
    explicit PRendererForJobs(void* ownerContext = nullptr) : PRendererBase(ownerContext) {}
    // Keeps the batch while no queue slot is reserved (nothing reserves one
    // in this system); else hands it to the reserved slot.
    PResult submit() override;

private:
    PRenderQueueSlot* m_reservedSlot = nullptr;
};

// (Re)allocates `count` job renderers; 13 without memory. The same count again
// does nothing.
PResult CreateJobRenderers(uint32_t count, void* ownerContext);
void DestroyJobRenderers();
uint32_t GetJobRendererCount();
PRendererForJobs* GetJobRenderer(uint32_t index);

}  // namespace Zodiv::PRendering
