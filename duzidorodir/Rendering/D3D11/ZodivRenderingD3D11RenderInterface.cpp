#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"

#include <algorithm>
#include <atomic>

#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;
namespace win32 = platform::win32;

namespace {

// A movie shown in the window suppresses presents; a plain byte store.
std::atomic<uint8_t> g_presentSuppressed{0};

template <typename T>
void SafeRelease(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

PRenderInterface& PRenderInterface::GetInstance() {
    static PRenderInterface instance;
    return instance;
}

PRenderInterface::PRenderInterface() = default;

PRenderInterface::~PRenderInterface() {
    terminate();
}

void PRenderInterface::setBufferSizes(uint32_t dynamicVertex, uint32_t dynamicIndex, uint32_t writableA,
                                      uint32_t writableB) {
    m_dynamicVertexSize = dynamicVertex;
    m_dynamicIndexSize = dynamicIndex;
    m_writableSizeA = writableA;
    m_writableSizeB = writableB;
}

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
    setClearColour(0.1f, 0.1f, 0.8f, 0.5f);
    win32::RECT client{};
    win32::GetClientRect(window->m_window, &client);
    return createDevice(static_cast<uint32_t>(std::max(0, client.right - client.left)),
                        static_cast<uint32_t>(std::max(0, client.bottom - client.top)), window->m_msaaSamples,
                        !window->m_fullScreen, window->m_vsync, window->m_window);
}

PResult PRenderInterface::createDevice(uint32_t width, uint32_t height, uint32_t samples, bool windowed, bool vsync,
                                       win32::HWND__* window) {
    m_window = window;
    samples = std::clamp<uint32_t>(samples, 1, 16);

    D3D_FEATURE_LEVEL reached{};
    HRESULT probe = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      nullptr, &reached, nullptr);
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

    if (PResult result = createTargets(width, height); result != PE_NOERR) return result;
    m_vsync = vsync ? 1 : 0;
    m_fullScreen = windowed ? 0 : 1;
    ID3D11RenderTargetView* views[] = {m_backBufferView};
    m_context->OMSetRenderTargets(1, views, m_depthView);
    m_targetsBound = true;
    if (PResult result = createGeometryBuffers(); result != PE_NOERR) return result;

    // Full screen is switched by the application alone, never by Alt+Enter.
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(m_swapChain->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&factory))) && factory) {
        factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
        factory->Release();
    }
    return PE_NOERR;
}

// Back-buffer view over the swap chain's buffer 0, a depth texture of the same
// size and sample count, the viewport over the whole target.
PResult PRenderInterface::createTargets(uint32_t width, uint32_t height) {
    if (FAILED(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&m_backBuffer))) ||
        m_backBuffer == nullptr) {
        return PE_UNKNOWN_ERROR;
    }
    D3D11_TEXTURE2D_DESC bufferDesc{};
    m_backBuffer->GetDesc(&bufferDesc);
    m_bufferWidth = bufferDesc.Width;
    m_bufferHeight = bufferDesc.Height;
    if (FAILED(m_device->CreateRenderTargetView(m_backBuffer, nullptr, &m_backBufferView))) return PE_UNKNOWN_ERROR;

    D3D11_TEXTURE2D_DESC depthDesc = {};
    depthDesc.Width = bufferDesc.Width;
    depthDesc.Height = bufferDesc.Height;
    depthDesc.MipLevels = 1;
    depthDesc.ArraySize = 1;
    depthDesc.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    depthDesc.SampleDesc = bufferDesc.SampleDesc;
    depthDesc.Usage = D3D11_USAGE_DEFAULT;
    depthDesc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(m_device->CreateTexture2D(&depthDesc, nullptr, &m_depthBuffer)) ||
        FAILED(m_device->CreateDepthStencilView(m_depthBuffer, nullptr, &m_depthView))) {
        return PE_UNKNOWN_ERROR;
    }
    m_targetWidth = width;
    m_targetHeight = height;
    m_viewportX = 0;
    m_viewportY = 0;
    m_viewportWidth = width;
    m_viewportHeight = height;
    applyViewport();
    return PE_NOERR;
}

void PRenderInterface::releaseTargets() {
    SafeRelease(m_backBufferView);
    SafeRelease(m_backBuffer);
    SafeRelease(m_depthView);
    SafeRelease(m_depthBuffer);
}

PResult PRenderInterface::getBackBufferSize(uint32_t* width, uint32_t* height, uint32_t* rowPitch) const {
    if (width) *width = m_bufferWidth;
    if (height) *height = m_bufferHeight;
    if (rowPitch) *rowPitch = m_bufferWidth * 3;
    return PE_NOERR;
}

void PRenderInterface::resizeBackBuffer(uint32_t width, uint32_t height) {
    if (m_swapChain == nullptr) return;
    m_context->OMSetRenderTargets(0, nullptr, nullptr);
    releaseTargets();
    HRESULT resized =
        m_swapChain->ResizeBuffers(m_bufferCount, width, height, static_cast<DXGI_FORMAT>(m_bufferFormat), 0);
    if (resized == S_OK) {
        // A failed recreation leaves the targets without views until the next resize.
        if (createTargets(width, height) == PE_NOERR) {
            m_bufferWidth = width;
            m_bufferHeight = height;
        } else if (m_backBuffer == nullptr) {
            return;  // no buffer: nothing to bind
        }
    }
    ID3D11RenderTargetView* views[] = {m_backBufferView};
    m_context->OMSetRenderTargets(m_backBufferView ? 1 : 0, views, m_depthView);
}

bool PRenderInterface::present() {
    if (g_presentSuppressed.load() == 1 || m_swapChain == nullptr) return false;
    m_swapChain->Present(m_vsync ? 1 : 0, 0);
    return true;
}

void PRenderInterface::setPresentSuppressed(bool suppressed) {
    g_presentSuppressed.store(suppressed ? 1 : 0);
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

// The engine's origin is the bottom left; the device's the top left.
void PRenderInterface::applyViewport() {
    if (m_context == nullptr) return;
    D3D11_VIEWPORT viewport;
    viewport.TopLeftX = static_cast<float>(m_viewportX);
    viewport.TopLeftY = static_cast<float>(static_cast<int32_t>(m_targetHeight) - m_viewportY -
                                           static_cast<int32_t>(m_viewportHeight));
    viewport.Width = static_cast<float>(m_viewportWidth);
    viewport.Height = static_cast<float>(m_viewportHeight);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 1.0f;
    m_context->RSSetViewports(1, &viewport);
}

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
    if (m_context != nullptr) {
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
        m_context->ClearState();
        m_context->Flush();
    }
    m_targetsBound = false;
    releaseTargets();
    releaseGeometryBuffers();
    SafeRelease(m_swapChain);
    if (m_context != nullptr) {
        m_context->ClearState();
        m_context->Flush();
    }
    SafeRelease(m_context);
    SafeRelease(m_device);
    m_bufferWidth = m_bufferHeight = 0;
    m_fullScreen = 0;
}

void PRenderInterface::setClearColour(float red, float green, float blue, float alpha) {
    m_clearColour[0] = red;
    m_clearColour[1] = green;
    m_clearColour[2] = blue;
    m_clearColour[3] = alpha;
}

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

void PRenderInterface::getClearColour(float colour[4]) const {
    std::copy(m_clearColour, m_clearColour + 4, colour);
}

bool PRenderInterface::bindRenderTargets(uint32_t flags) {
    if (m_context == nullptr) return false;
    m_targetWidth = m_bufferWidth;
    m_targetHeight = m_bufferHeight;
    ID3D11RenderTargetView* views[] = {m_backBufferView};
    m_context->OMSetRenderTargets(m_backBufferView ? 1 : 0, views, m_depthView);
    m_targetsBound = true;
    applyViewport();
    clear(flags);
    return true;
}

void PRenderInterface::clear(uint32_t flags) {
    if (flags == 0 || m_context == nullptr || !m_targetsBound) return;
    const bool wholeTarget = m_viewportX == 0 && m_viewportY == 0 && m_viewportWidth == m_targetWidth &&
                             m_viewportHeight == m_targetHeight;
    // Partial clears are drawn with the clear program, which this back end
    // does not have yet.
    if (!wholeTarget) return;
    if ((flags & PCLEAR_COLOUR) && m_backBufferView) m_context->ClearRenderTargetView(m_backBufferView, m_clearColour);
    UINT depthFlags = ((flags & PCLEAR_DEPTH) ? D3D11_CLEAR_DEPTH : 0) | ((flags & PCLEAR_STENCIL) ? D3D11_CLEAR_STENCIL : 0);
    if (depthFlags && m_depthView) {
        m_context->ClearDepthStencilView(m_depthView, depthFlags, m_clearDepth, static_cast<uint8_t>(m_clearStencil));
    }
}

}  // namespace Zodiv::PRendering
