/*
 * Owns the Direct3D 11 device, its immediate context and the swap chain, along with the
 * back-buffer and depth targets drawn into. Start-up runs from initializeFromWindow into
 * createDevice, which makes the device first, then the targets, the helper resources and the
 * bindings that depend on them. Viewport and clear values are kept as members, and the viewport is
 * sent to the context again whenever the target size changes. A resize drops and rebuilds both
 * targets around the swap chain's buffer, and terminate releases everything with the context and
 * device last.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"

#include <algorithm>
#include <atomic>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;
namespace win32 = platform::win32;

namespace {

// A movie shown in the window suppresses presents; a plain byte store.
std::atomic<uint8_t> g_presentSuppressed{0};

}  // namespace

// Built on the first call, and the language makes that safe when several threads arrive together.
// The destructor runs terminate at program exit if nobody called it before.
PRenderInterface& PRenderInterface::GetInstance() {
    static PRenderInterface instance;
    return instance;
}

// Only settings are stored here, as there is no device yet; createDevice makes the sampler object
// from them.
PRenderInterface::PRenderInterface() {
    m_defaultSampler.m_minFilter = PSAMPLER_FILTER_NEAREST;
    m_defaultSampler.m_magFilter = PSAMPLER_FILTER_NEAREST;
    m_defaultSampler.m_wrapS = PSAMPLER_WRAP_CLAMP_TO_EDGE;
    m_defaultSampler.m_wrapT = PSAMPLER_WRAP_CLAMP_TO_EDGE;
    m_defaultSampler.m_wrapR = PSAMPLER_WRAP_CLAMP_TO_EDGE;
}

PRenderInterface::~PRenderInterface() {
    terminate();
}

// Stores the sizes and allocates nothing, so call it before createDevice, where the geometry
// buffers are made.
void PRenderInterface::setBufferSizes(uint32_t dynamicVertex, uint32_t dynamicIndex, uint32_t writableA,
                                      uint32_t writableB) {
    m_dynamicVertexSize = dynamicVertex;
    m_dynamicIndexSize = dynamicIndex;
    m_writableSizeA = writableA;
    m_writableSizeB = writableB;
}

// The selector decides what a and b mean. At 0 they become the two writable sizes and the dynamic
// sizes are zeroed; otherwise they become the dynamic vertex and index sizes, and the writable
// sizes keep their earlier values. Either way they must be stored before the device is created.
PResult PRenderInterface::setWorkBufferSizes(const PRenderWindowDescription* window, uint32_t a, uint32_t b) {
    if (m_workBufferSelector == 0) {
        m_dynamicVertexSize = 0;
        m_dynamicIndexSize = 0;
        m_writableSizeA = a;
        m_writableSizeB = b;
    } else {
        m_dynamicVertexSize = a;
        m_dynamicIndexSize = b;
    }
    return initializeFromWindow(window);
}

PResult PRenderInterface::initializeFromWindow(const PRenderWindowDescription* window) {
    if (window == nullptr) return PE_NULL_POINTER;
    // Every initialisation resets the clear colour, so a colour of the caller's own has to be set
    // afterwards.
    setClearColour(0.1f, 0.1f, 0.8f, 0.5f);
    win32::RECT client{};
    win32::GetClientRect(window->m_window, &client);
    // The clamp to 0 keeps a negative extent from turning into a huge unsigned size.
    return createDevice(static_cast<uint32_t>(std::max(0, client.right - client.left)),
                        static_cast<uint32_t>(std::max(0, client.bottom - client.top)), window->m_msaaSamples,
                        !window->m_fullScreen, window->m_vsync, window->m_window);
}

// Each step relies on the ones before it, and an error returns at once. Whatever was made by then
// stays in the members until terminate releases it.
PResult PRenderInterface::createDevice(uint32_t width, uint32_t height, uint32_t samples, bool windowed, bool vsync,
                                       win32::HWND__* window) {
    m_window = window;
    // A request for 0 samples becomes 1, and 32 becomes 16. A count within the range can still be
    // refused by the device, which fails the creation below.
    samples = std::clamp<uint32_t>(samples, 1, 16);

    // The probe only asks which level the hardware reaches; it makes no device.
    D3D_FEATURE_LEVEL reached{};
    HRESULT probe = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      nullptr, &reached, nullptr);
    // Feature levels are ordered values, so this rejects hardware below 10.0, the lowest level in
    // the list offered further down.
    if (FAILED(probe) || reached < D3D_FEATURE_LEVEL_10_0) return PE_UNKNOWN_ERROR;

    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = width;
    desc.BufferDesc.Height = height;
    desc.BufferDesc.RefreshRate = {60, 1};
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc = {samples, 0};
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = windowed ? 1 : 0;
    // The discard effect allows a multisampled back buffer, which the flip-model effects do not.
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

    static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    HRESULT created = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3,
                                                    D3D11_SDK_VERSION, &desc, &m_swapChain, &m_device, &reached,
                                                    &m_context);
    if (created != S_OK || m_context == nullptr || m_device == nullptr || m_swapChain == nullptr) {
        return PE_UNKNOWN_ERROR;
    }
    m_featureLevel = reached;
    m_bufferCount = desc.BufferCount;
    m_bufferFormat = desc.BufferDesc.Format;
    m_sampleCount = samples;
    m_fullScreen = windowed ? 0 : 1;

    if (PResult result = createTargets(width, height); result != PE_NOERR) return result;
    // Recorded only once the targets exist, so getBackBufferSize does not report a new size for
    // targets that failed.
    m_bufferWidth = width;
    m_bufferHeight = height;
    if (PResult result = createDebugDrawResources(); result != PE_NOERR) return result;
    if (PResult result = createClearProgram(); result != PE_NOERR) return result;
    m_vsync = vsync ? 1 : 0;
    if (PResult result = createGeometryBuffers(); result != PE_NOERR) return result;
    // Indirect draw arguments need feature level 11.0. The buffer is optional: on lower levels it
    // is not made, and a failed creation leaves it null without stopping start-up.
    if (m_featureLevel >= D3D_FEATURE_LEVEL_11_0) {
        D3D11_BUFFER_DESC indirect = {};
        indirect.ByteWidth = 16;
        indirect.Usage = D3D11_USAGE_DEFAULT;
        indirect.MiscFlags = D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS;
        indirect.StructureByteStride = 4;
        if (m_device->CreateBuffer(&indirect, nullptr, &m_drawIndirectBuffer) != S_OK) m_drawIndirectBuffer = nullptr;
    }
    // Has to follow createTargets, which makes the views bound here.
    bindBackBuffer();
    if (PResult result = m_defaultSampler.createResources(); result != PE_NOERR) return result;

    // Full screen is switched by the application alone, never by Alt+Enter.
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(m_swapChain->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&factory))) && factory) {
        factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
        factory->Release();
    }
    return PE_NOERR;
}

// The swap chain's buffer 0 goes into the back-buffer texture's slot; the
// depth texture is made at the same size when its target's views are.
PResult PRenderInterface::createTargets(uint32_t width, uint32_t height) {
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer))) || buffer == nullptr) {
        return PE_UNKNOWN_ERROR;
    }
    // GetBuffer added a reference, and the texture slot takes it over, which is why buffer is not
    // released here.
    m_backBufferTexture.m_buffers[0].m_texture = buffer;
    buffer->GetDesc(&m_backBufferTexture.m_desc);
    m_backBufferTexture.m_format = PTextureFormat::GetBackBufferFormat();
    m_backBufferTexture.m_width = m_backBufferTexture.m_desc.Width;
    m_backBufferTexture.m_height = m_backBufferTexture.m_desc.Height;
    m_backBufferTexture.m_created = 1;  // the swap chain made it
    // The sample count comes from the buffer's real description rather than from the request, so
    // the views match what the swap chain made.
    return createTargetViews(width, height, m_backBufferTexture.m_desc.SampleDesc.Count);
}

PResult PRenderInterface::createTargetViews(uint32_t width, uint32_t height, uint32_t samples) {
    // Zero stands for no multisampling: 1 sample gives 0, while 4 samples give 4. Both targets get
    // the same value because Direct3D needs colour and depth bound together to have equal sample
    // counts.
    const uint8_t sampleByte = samples > 1 ? static_cast<uint8_t>(samples) : 0;
    for (PRenderTarget* target : {&m_backBufferTarget, &m_depthTarget}) {
        target->m_renderTargetFlags &= ~1;  // drawn into directly, nothing to resolve
        target->m_msaaType = sampleByte;
    }
    if (PResult result = m_backBufferTarget.createViews(); result != PE_NOERR) return result;
    m_depthTexture.m_textureFlags &= ~PTEXTURE_AUTOMATIC_MIPMAPS;
    // The size and format must be in place before the depth target's createViews, since that call
    // makes the texture.
    m_depthTexture.setDimensions(width, height, PTextureFormat::GetDepthBufferFormat(), 0);
    m_depthTexture.updateMaxMipLevel();
    if (PResult result = m_depthTarget.createViews(); result != PE_NOERR) return result;
    setTargetSize(width, height);
    return PE_NOERR;
}

// Target size and viewport cover the whole back buffer.
void PRenderInterface::setTargetSize(uint32_t width, uint32_t height) {
    m_targetWidth = width;
    m_targetHeight = height;
    m_viewportX = 0;
    m_viewportY = 0;
    m_viewportWidth = width;
    m_viewportHeight = height;
    // The new height has to be stored first, because the vertical flip in setDeviceViewport reads
    // m_targetHeight. Any viewport set earlier by the caller is replaced.
    applyViewport();
}

// The bound views are copies of the targets' pointers, so this must run again after the targets
// are rebuilt. Without a colour view the count is 0 and only the depth view is passed.
void PRenderInterface::bindBackBuffer() {
    m_boundViews[0] = m_backBufferTarget.m_renderTargetView;
    m_boundDepthView = m_depthTarget.m_depthStencilView;
    m_boundColourCount = m_boundViews[0] ? 1 : 0;
    m_context->OMSetRenderTargets(m_boundColourCount, m_boundViews, m_boundDepthView);
}

PResult PRenderInterface::getBackBufferSize(uint32_t* width, uint32_t* height, uint32_t* rowPitch) const {
    if (width) *width = m_bufferWidth;
    if (height) *height = m_bufferHeight;
    if (rowPitch) *rowPitch = m_bufferWidth * 3;
    return PE_NOERR;
}

void PRenderInterface::resizeBackBuffer(uint32_t width, uint32_t height) {
    if (m_swapChain == nullptr) return;
    // The back-buffer texture gives up its reference on the swap chain's buffer.
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    m_boundColourCount = 0;
    m_boundDepthView = nullptr;
    // ResizeBuffers fails while anything still refers to the old buffers, so the unbinding above
    // and this release must both come first. The depth target goes too, as it has to match the new
    // size.
    m_backBufferTarget.releaseResources();
    m_depthTarget.releaseResources();
    HRESULT resized =
        m_swapChain->ResizeBuffers(m_bufferCount, width, height, static_cast<DXGI_FORMAT>(m_bufferFormat), 0);
    if (resized == S_OK) {
        ID3D11Texture2D* buffer = nullptr;
        if (FAILED(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer))) ||
            buffer == nullptr) {
            return;  // no buffer: nothing to bind
        }
        m_backBufferTexture.m_buffers[0].m_texture = buffer;
        buffer->GetDesc(&m_backBufferTexture.m_desc);
        m_backBufferTexture.m_format = PTextureFormat::GetBackBufferFormat();
        m_backBufferTexture.m_width = m_backBufferTexture.m_desc.Width;
        m_backBufferTexture.m_height = m_backBufferTexture.m_desc.Height;
        m_backBufferTexture.m_created = 1;
        // A view that cannot be made leaves its target unbound; nothing is reported.
        createTargetViews(width, height, m_backBufferTexture.m_desc.SampleDesc.Count);
        // createTargetViews returns before setting the size if a view fails, so this call makes
        // the size and viewport follow the window in that case too.
        setTargetSize(width, height);
        m_bufferWidth = width;
        m_bufferHeight = height;
    }
    bindBackBuffer();
}

// The result tells whether Present was called, not whether it succeeded. An interval of 1 waits
// for the next vertical blank, and 0 shows the frame without waiting.
bool PRenderInterface::present() {
    if (g_presentSuppressed.load() == 1 || m_swapChain == nullptr) return false;
    m_swapChain->Present(m_vsync ? 1 : 0, 0);
    return true;
}

// The flag belongs to the file and not to the device, so it keeps its value through terminate and
// a later createDevice.
void PRenderInterface::setPresentSuppressed(bool suppressed) {
    g_presentSuppressed.store(suppressed ? 1 : 0);
}

bool PRenderInterface::isPresentSuppressed() const {
    return g_presentSuppressed.load() == 1;
}

void PRenderInterface::setFullScreenState(bool fullScreen) {
    if ((m_fullScreen != 0) == fullScreen || m_swapChain == nullptr) return;
    // A refused switch leaves the flag, so the next call tries again.
    if (SUCCEEDED(m_swapChain->SetFullscreenState(fullScreen ? 1 : 0, nullptr))) m_fullScreen = fullScreen ? 1 : 0;
}

void PRenderInterface::setViewport(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    m_viewportX = x;
    m_viewportY = y;
    m_viewportWidth = width;
    m_viewportHeight = height;
    applyViewport();
}

void PRenderInterface::applyViewport() {
    setDeviceViewport(m_viewportX, m_viewportY, m_viewportWidth, m_viewportHeight);
}

// The engine's origin is the bottom left; the device's the top left.
void PRenderInterface::setDeviceViewport(int32_t x, int32_t y, uint32_t width, uint32_t height) {
    if (m_context == nullptr) return;
    D3D11_VIEWPORT viewport;
    viewport.TopLeftX = static_cast<float>(x);
    // With a target 720 high, y 0 and height 200 give 720 - 0 - 200 = 520, so the area sits at the
    // bottom of the screen. The signed casts matter when it reaches past the top: y 600 with
    // height 200 gives -80 instead of wrapping round.
    viewport.TopLeftY =
        static_cast<float>(static_cast<int32_t>(m_targetHeight) - y - static_cast<int32_t>(height));
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    m_context->RSSetViewports(1, &viewport);
}

// Returns the stored values with the bottom-left origin, not the flipped Y sent to the device.
// Null pointers are skipped.
void PRenderInterface::getViewport(int32_t* x, int32_t* y, uint32_t* width, uint32_t* height) const {
    if (x) *x = m_viewportX;
    if (y) *y = m_viewportY;
    if (width) *width = m_viewportWidth;
    if (height) *height = m_viewportHeight;
}

void PRenderInterface::bringWindowToForeground() {
    win32::SetForegroundWindow(m_window);
}

void PRenderInterface::terminate() {
    // The hook runs first, while the device and context are still alive, so it can release objects
    // made from them.
    if (m_releaseHook) m_releaseHook();
    releaseBlendPresets();
    ResetShaderBindingCaches();
    if (m_context != nullptr) {
        // The context holds references to whatever is bound. Unbinding and clearing drops them,
        // and Flush makes the driver carry out destruction it had put off.
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
        m_context->ClearState();
        m_context->Flush();
    }
    releaseDebugDrawResources();
    releaseClearProgram();
    m_boundColourCount = 0;
    m_boundDepthView = nullptr;
    m_backBufferTarget.releaseResources();
    m_depthTarget.releaseResources();
    m_defaultSampler.releaseResources();
    ReleaseAndClear(m_drawIndirectBuffer);
    releaseGeometryBuffers();
    ReleaseAndClear(m_swapChain);
    // A second pass deals with what the releases above left pending, before the context itself
    // goes.
    if (m_context != nullptr) {
        m_context->ClearState();
        m_context->Flush();
    }
    ReleaseAndClear(m_context);
    ReleaseAndClear(m_device);
    m_bufferWidth = m_bufferHeight = 0;
    m_fullScreen = 0;
}

void PRenderInterface::setClearColour(float red, float green, float blue, float alpha) {
    m_clearColour[0] = red;
    m_clearColour[1] = green;
    m_clearColour[2] = blue;
    m_clearColour[3] = alpha;
}

// Takes the bytes as alpha, red, green, blue from the top down and scales each to 0 to 1:
// 0x80FF0040 gives red 1.0, green 0, blue 64/255 or about 0.25, and alpha 128/255 or about 0.5.
void PRenderInterface::setClearColourARGB(uint32_t colour) {
    constexpr float scale = 1.0f / 255.0f;
    setClearColour(static_cast<float>((colour >> 16) & 0xFF) * scale, static_cast<float>((colour >> 8) & 0xFF) * scale,
                   static_cast<float>(colour & 0xFF) * scale, static_cast<float>(colour >> 24) * scale);
}

void PRenderInterface::setClearDepth(float depth) {
    m_clearDepth = depth;
}

void PRenderInterface::setClearStencil(uint32_t stencil) {
    m_clearStencil = stencil;
}

// The caller's array must have room for four floats, filled in the order red, green, blue, alpha.
void PRenderInterface::getClearColour(float colour[4]) const {
    std::copy(m_clearColour, m_clearColour + 4, colour);
}

}  // namespace Zodiv::PRendering
