#pragma once
// The Direct3D 11 back end: one object per process owning the device, its
// immediate context and the swap chain with the back-buffer and depth targets,
// the viewport and the clear values. The application creates the device at
// start-up, resizes and switches full screen, and releases it at shut-down;
// the render thread plays recorded commands through it. Every device or
// context call from a thread other than the render thread's playback happens
// under the render-context lock.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingRenderTargetBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DynamicBuffers.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "ZodivResult.h"

namespace platform::d3d11 {
class ID3D11Device;
class ID3D11DeviceContext;
class IDXGISwapChain;
class ID3D11Buffer;
class ID3D11RenderTargetView;
class ID3D11DepthStencilView;
class ID3D11InputLayout;
class ID3D11VertexShader;
class ID3D11PixelShader;
}  // namespace platform::d3d11

namespace platform::win32 {
struct HWND__;
}

namespace Zodiv::PGeometry {
class PDataBlock;
class PIndexDataBlockD3D11;
}  // namespace Zodiv::PGeometry

namespace Zodiv::PRendering {

class PIndirectArgsBufferD3D11;
class PStructuredBufferD3D11;

// What the application tells the render interface about its window.
struct PRenderWindowDescription {
    platform::win32::HWND__* m_window = nullptr;
    uint32_t m_msaaSamples = 1;
    bool m_fullScreen = false;
    bool m_vsync = true;
};

// Clear flags of the scene commands.
enum : uint32_t {
    PCLEAR_COLOUR = 0x1,
    PCLEAR_DEPTH = 0x2,
    PCLEAR_STENCIL = 0x8,
};

class PRenderInterface {
public:
    // Constructed on first use, destroyed at process exit.
    static PRenderInterface& GetInstance();

    PRenderInterface();
    ~PRenderInterface();
    PRenderInterface(const PRenderInterface&) = delete;
    PRenderInterface& operator=(const PRenderInterface&) = delete;

    // The four buffer sizes an application names explicitly (dynamic vertex,
    // dynamic index, GPU-writable A and B); 0 keeps a default.
    void setBufferSizes(uint32_t dynamicVertex, uint32_t dynamicIndex, uint32_t writableA, uint32_t writableB);
    // With the selector clear: default dynamic sizes, the GPU-writable sizes
    // given; then initializeFromWindow.
    PResult setWorkBufferSizes(const PRenderWindowDescription* window, uint32_t a, uint32_t b);
    // 1 for a null description; else creates device and swap chain for the
    // window's client size.
    PResult initializeFromWindow(const PRenderWindowDescription* window);
    // 9 when no device of feature level 10_0 or better can be made, or the
    // swap chain gives no buffer; else the first failure of the targets'
    // views, the debug-draw block, the clear program or the default sampler.
    PResult createDevice(uint32_t width, uint32_t height, uint32_t samples, bool windowed, bool vsync,
                         platform::win32::HWND__* window);
    // Width and height of the swap chain and the row pitch of a 24-bit copy.
    PResult getBackBufferSize(uint32_t* width, uint32_t* height, uint32_t* rowPitch) const;
    // Both targets are made again over the resized buffer; a refused resize
    // leaves them without views until the next one succeeds.
    void resizeBackBuffer(uint32_t width, uint32_t height);
    // False without presenting when presents are suppressed or there is no swap chain.
    bool present();
    void setPresentSuppressed(bool suppressed);
    bool isPresentSuppressed() const;
    void setFullScreenState(bool fullScreen);
    // Origin at the bottom left of the bound target.
    void setViewport(int32_t x, int32_t y, uint32_t width, uint32_t height);
    void bringWindowToForeground();
    // Releases every device object, then the context, the swap chain and the
    // device; safe to call twice.
    void terminate();
    // Called first thing in terminate: the rendering layer above lets go of
    // the device objects it keeps for the whole run. Null for none.
    void setReleaseHook(void (*hook)()) { m_releaseHook = hook; }

    void setClearColour(float red, float green, float blue, float alpha);
    void setClearColourARGB(uint32_t colour);
    void setClearDepth(float depth);
    void setClearStencil(uint32_t stencil);

    // The targets the next bindRenderTargets draws into; none (null) empties
    // the slot. 5 for a colour slot of 8 or more.
    PResult setColourRenderTarget(const PRenderTargetBinding* binding, uint32_t slot);
    PResult setDepthRenderTarget(const PRenderTargetBinding* binding);
    // The playback's own record of the targets it chose: bit 0 of the target
    // flags while a scene is open (set before the targets are bound, cleared
    // before they are resolved), and copies of the colour bindings of slots
    // 0-3 and of the depth binding with the colour mask and the depth flag.
    enum : uint32_t { PTARGET_FLAG_IN_SCENE = 0x1 };
    void setInsideScene(bool inside);
    uint32_t getTargetFlags() const { return m_targetFlags; }
    // None (null) empties the slot; slots past 3 are not mirrored.
    void mirrorColourRenderTarget(const PRenderTargetBinding* binding, uint32_t slot);
    void mirrorDepthRenderTarget(const PRenderTargetBinding* binding);
    const PRenderTargetBinding& getMirroredColourBinding(uint32_t slot) const {
        return m_mirroredColourBindings[slot & 3];
    }
    const PRenderTargetBinding& getMirroredDepthBinding() const { return m_mirroredDepthBinding; }
    uint8_t getColourBindingMask() const { return m_colourBindingMask; }
    bool isDepthBound() const { return m_depthBound != 0; }
    // Binds the chosen targets, or the back buffer and depth target when none
    // is chosen, then clears them by the flags. False, with nothing sent to
    // the device, when a target cannot be drawn into or the targets differ in
    // size or sample count.
    bool bindRenderTargets(uint32_t flags);
    // Clears the bound targets by the flags inside the viewport: view clears
    // when it covers them, else one triangle of the clear program.
    bool clear(uint32_t flags);
    // Copies the samples of each multisampled colour target that asks for it
    // into its texture; false at one that cannot be resolved.
    bool resolveRenderTargets();
    // The back buffer as RGB rows of width x 3 bytes, the bottom row first:
    // 1 for no destination; 0 and nothing written when it cannot be read.
    PResult captureBackBuffer(uint8_t* destination);
    // No marker reaches the device here: 1 for no name, 13 when its 16-bit
    // copy cannot be had.
    PResult debugMarker(const char* name);
    // Made by createDevice: 16 dynamic vertex buffers, the programs, input
    // layout, constant buffer and pass state of debug drawing (0, 5 for the
    // constant buffer, 9); the clear program with its eight pass states and
    // the preset blend states (likewise).
    PResult createDebugDrawResources();
    PResult createClearProgram();
    uint32_t getBoundColourCount() const { return m_boundColourCount; }
    // The pixel stage's unordered-access views take the slots after the bound
    // colour targets: entries from there up to `limit` (at most 8) of
    // `views`. Nothing is sent when the limit, the views and the counts are
    // what was sent last.
    void setPixelShaderUnorderedAccessViews(platform::d3d11::ID3D11UnorderedAccessView* const* views,
                                            uint32_t limit, const uint32_t* initialCounts);
    // A compute pass took the unordered-access slots: the next pixel-stage
    // bind sends its views, and the targets, again.
    void forgetPixelShaderUnorderedAccessViews() { m_boundUavCount = 0; }
    void getTargetSize(uint32_t* width, uint32_t* height) const;

    // ---- Draws, dispatches and dynamic buffers (ZodivRenderingD3D11Draw.cpp) ----
    // Draws answer false, issuing nothing, for a primitive type without a
    // topology; true when they drew or had nothing to draw.
    bool draw(uint32_t primitiveType, uint32_t firstVertex, uint32_t vertexCount);
    bool drawInstanced(uint32_t primitiveType, uint32_t firstVertex, uint32_t vertexCount, uint32_t instanceCount);
    bool drawIndexed(uint32_t primitiveType, uint32_t indexCount, const PGeometry::PIndexDataBlockD3D11* indices,
                     uint32_t slot);
    bool drawIndexedInstanced(uint32_t primitiveType, uint32_t indexCount,
                              const PGeometry::PIndexDataBlockD3D11* indices, uint32_t slot, uint32_t instanceCount);
    bool drawInstancedIndirect(uint32_t primitiveType, PIndirectArgsBufferD3D11* arguments);
    bool drawIndexedInstancedIndirect(uint32_t primitiveType, PIndirectArgsBufferD3D11* arguments,
                                      const PGeometry::PIndexDataBlockD3D11* indices, uint32_t slot);
    PResult dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);
    // Capacities of 0 take the defaults; what exists already is kept. 0, 9, or 13.
    PResult createDynamicBuffers(platform::d3d11::ID3D11Device* device, uint32_t vertexCapacity,
                                 uint32_t indexCapacity);
    PResult createGpuWritableBuffers(platform::d3d11::ID3D11Device* device, uint32_t capacityA, uint32_t capacityB);
    // The set the next placements go to; its used bytes start again at 0.
    PResult selectDynamicSet(uint32_t set);
    // Places the blocks' data (and the index block's) in the current set of
    // the dynamic (kind 0) or GPU-writable (kind 1) buffers at 16-byte steps.
    // 0, or 13 when they do not fit (nothing changed).
    PResult setVertexBuffers(uint32_t kind, PGeometry::PDataBlock* blocks, uint32_t count,
                             PGeometry::PIndexDataBlockD3D11* indices);
    // Sends the used part of the set's CPU copies to its buffers. 0, or 9.
    PResult uploadDynamicBuffers(uint32_t set);
    // The hidden counter of an append or counter buffer into a buffer of four words. 0, or 5.
    PResult copyStructureCount(PStructuredBufferD3D11* destination, PStructuredBufferD3D11* source);
    PResult clearUnorderedAccessView(PStructuredBufferD3D11* buffer, uint32_t value, uint32_t slot);
    PResult setUnorderedAccessViewCounter(PStructuredBufferD3D11* buffer, uint32_t value, uint32_t slot);
    const PDynamicBuffers& getDynamicBuffers(uint32_t kind) const {
        return kind == 0 ? m_dynamicBuffers : m_gpuWritableBuffers;
    }
    uint32_t getCurrentDynamicSet() const { return m_currentDynamicSet; }

    // ---- Render states ----
    // The block the state commands change. Only its fill mode and blend
    // settings reach the device (the bound pass's state objects decide the
    // rest); codes are the engine's (factor, comparison, stencil and blend
    // operation tables).
    const PShaderPassStateD3D11& getRenderState() const { return m_renderState; }
    void setBlendMode(bool enable, uint32_t source, uint32_t destination);
    void setBlendModeSeparate(bool enable, uint32_t source, uint32_t destination, uint32_t alphaSource,
                              uint32_t alphaDestination);
    void setBlendOperation(uint32_t operation, uint32_t alphaOperation);
    void setFillMode(uint32_t fill);  // 1 wireframe, else solid
    void setCullMode(uint32_t cull);  // 0 none, 1 front, 2 back
    void setDepthTest(bool enable, uint32_t comparison);
    void setDepthWrite(bool enable);
    void setColourWriteMask(bool red, bool green, bool blue, bool alpha);
    void setStencil(bool enable, uint32_t frontComparison, uint32_t unused0, uint32_t readMask, uint32_t frontFail,
                    uint32_t frontDepthFail, uint32_t frontPass, uint32_t writeMask, uint32_t backComparison,
                    uint32_t unused1, uint32_t unused2, uint32_t backFail, uint32_t backDepthFail, uint32_t backPass);
    // All blending is set through seven preset blend states (process-wide).
    // Nothing for an index above 6.
    void setBlendPreset(uint32_t preset);
    // 7 before any preset was applied.
    uint32_t getBlendPreset() const;
    // Each missing preset's object; 9 at the first refusal.
    PResult createBlendPresets();
    // Default descriptions, objects forgotten (not released).
    PResult resetBlendPresets();
    // The objects released, no preset current.
    void releaseBlendPresets();
    // Preset 6 at once when render target 0 does not blend; else the first
    // preset other than the current one with its source and destination
    // factors, or nothing without one.
    void selectBlendPreset(const platform::d3d11::D3D11_BLEND_DESC& desc);

    platform::d3d11::ID3D11Device* getDevice() const { return m_device; }
    platform::d3d11::ID3D11DeviceContext* getContext() const { return m_context; }
    platform::d3d11::IDXGISwapChain* getSwapChain() const { return m_swapChain; }
    uint32_t getFeatureLevel() const { return m_featureLevel; }
    bool isFullScreen() const { return m_fullScreen != 0; }
    bool isVsync() const { return m_vsync != 0; }
    void getViewport(int32_t* x, int32_t* y, uint32_t* width, uint32_t* height) const;
    void getClearColour(float colour[4]) const;
    uint32_t getGpuWritableSize(int which) const { return which == 0 ? m_writableSizeA : m_writableSizeB; }
    uint32_t getDynamicSize(int which) const { return which == 0 ? m_dynamicVertexSize : m_dynamicIndexSize; }
    uint32_t getBackBufferSampleCount() const { return m_sampleCount; }
    PTexture2D& getBackBufferTexture() { return m_backBufferTexture; }
    PTexture2D& getDepthTexture() { return m_depthTexture; }
    PRenderTarget& getBackBufferTarget() { return m_backBufferTarget; }
    PRenderTarget& getDepthTarget() { return m_depthTarget; }
    // Point filtering, clamped: what every sampler slot of a program starts with.
    PSamplerStateD3D11& getDefaultSampler() { return m_defaultSampler; }
    // 16 bytes for indirect draw arguments; only at feature level 11_0.
    platform::d3d11::ID3D11Buffer* getDrawIndirectBuffer() const { return m_drawIndirectBuffer; }

private:
    PResult createTargets(uint32_t width, uint32_t height);
    PResult createTargetViews(uint32_t width, uint32_t height, uint32_t samples);
    void setTargetSize(uint32_t width, uint32_t height);
    void bindBackBuffer();
    void applyViewport();
    void setDeviceViewport(int32_t x, int32_t y, uint32_t width, uint32_t height);
    void drawClear(uint32_t flags);
    void releaseDebugDrawResources();
    void releaseClearProgram();
    // The shared dynamic and GPU-writable buffers, made with the device.
    PResult createGeometryBuffers();
    void releaseGeometryBuffers();

    uint8_t m_workBufferSelector = 0;
    uint32_t m_targetFlags = 0;
    PRenderTargetBinding m_mirroredColourBindings[4];
    PRenderTargetBinding m_mirroredDepthBinding;
    uint8_t m_colourBindingMask = 0;
    uint8_t m_depthBound = 0;
    uint32_t m_dynamicVertexSize = 0;  // 0: 1 MB
    uint32_t m_dynamicIndexSize = 0;   // 0: 256 KB
    uint32_t m_writableSizeA = 0x100000;
    uint32_t m_writableSizeB = 0x40000;
    platform::d3d11::ID3D11Device* m_device = nullptr;
    platform::d3d11::ID3D11DeviceContext* m_context = nullptr;
    platform::d3d11::IDXGISwapChain* m_swapChain = nullptr;
    uint32_t m_bufferCount = 1;
    uint32_t m_bufferWidth = 0;
    uint32_t m_bufferHeight = 0;
    uint32_t m_bufferFormat = 0;
    uint32_t m_sampleCount = 1;
    uint32_t m_featureLevel = 0;
    // The swap chain's buffer 0 in the back-buffer texture's slot, a depth
    // texture of the window's size, and a target over each.
    PTexture2D m_backBufferTexture;
    PTexture2D m_depthTexture;
    PRenderTarget m_backBufferTarget{&m_backBufferTexture};
    PRenderTarget m_depthTarget{&m_depthTexture};
    platform::d3d11::ID3D11Buffer* m_drawIndirectBuffer = nullptr;
    PSamplerStateD3D11 m_defaultSampler;
    PRenderTargetBinding m_colourBindings[8];
    PRenderTargetBinding m_depthBinding;
    // As last passed to the output merger; not owned.
    platform::d3d11::ID3D11RenderTargetView* m_boundViews[8] = {};
    platform::d3d11::ID3D11DepthStencilView* m_boundDepthView = nullptr;
    uint32_t m_boundColourCount = 0;
    uint32_t m_boundUavCount = 0;
    // The pixel stage's unordered-access views sent last, from the first slot after the colour targets.
    platform::d3d11::ID3D11UnorderedAccessView* m_pixelWritableViews[8] = {};

    struct PDebugDrawResources {
        platform::d3d11::ID3D11Buffer* m_vertexBuffers[16] = {};
        uint32_t m_nextBuffer = 0;
        platform::d3d11::ID3D11InputLayout* m_inputLayout = nullptr;
        platform::d3d11::ID3D11Buffer* m_constantBuffer = nullptr;
        platform::d3d11::ID3D11VertexShader* m_vertexProgram = nullptr;
        platform::d3d11::ID3D11PixelShader* m_pixelPrograms[3] = {};
        PShaderPassStateD3D11 m_passState;
    } m_debugDraw;
    // Clears inside a smaller viewport: pixel program n writes n targets,
    // pass state i writes colour with bit 0 and depth with bit 1.
    struct PClearProgram {
        platform::d3d11::ID3D11InputLayout* m_inputLayout = nullptr;
        platform::d3d11::ID3D11Buffer* m_constantBuffer = nullptr;
        platform::d3d11::ID3D11VertexShader* m_vertexProgram = nullptr;
        platform::d3d11::ID3D11PixelShader* m_pixelPrograms[8] = {};
        PShaderPassStateD3D11 m_passStates[8];
    } m_clearProgram;
    float m_clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_clearDepth = 1.0f;
    uint32_t m_clearStencil = 0;
    uint8_t m_vsync = 0;
    uint8_t m_fullScreen = 0;
    void (*m_releaseHook)() = nullptr;
    platform::win32::HWND__* m_window = nullptr;
    int32_t m_viewportX = 0;
    int32_t m_viewportY = 0;
    uint32_t m_viewportWidth = 0;
    uint32_t m_viewportHeight = 0;
    uint32_t m_targetWidth = 0;
    uint32_t m_targetHeight = 0;
    PDynamicBuffers m_dynamicBuffers;
    PDynamicBuffers m_gpuWritableBuffers;
    uint32_t m_currentDynamicSet = 0;
    PShaderPassStateD3D11 m_renderState;
};

}  // namespace Zodiv::PRendering
