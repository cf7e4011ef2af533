// The device, its states and samplers, the swap chain, device creation and
// the testing surface.
#include "d3d11/D3D11Device.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "d3d11/D3D11Context.h"
#include "win32/Win32Monitor.h"
#include "win32/Win32Window.h"

namespace platform::d3d11 {
namespace {

// Settings and counters shared by the whole process: tests write them through the testing
// functions, and device code reads them. The lock guards everything except recording, which is
// atomic so that it can be checked without locking.
struct DeviceSetup {
    std::mutex lock;
    UINT hardwareLevel = D3D_FEATURE_LEVEL_11_0;
    bool failCreateDevice = false;
    bool failCreateDeviceAndSwapChain = false;
    bool failResize = false;
    bool failFullscreen = false;
    std::vector<std::string> failCalls;
    int creations = 0;
    int probes = 0;
    std::atomic<bool> recording{false};
    std::vector<std::string> calls;
};

// A function-local static is built on first use, and the language makes that safe across threads
// and independent of the order in which files initialise.
DeviceSetup& Setup() {
    static DeviceSetup setup;
    return setup;
}

// The pointer to member chooses the flag. Reading and clearing happen under one lock, so one armed
// failure hits exactly one call.
bool TakeFailure(bool DeviceSetup::*flag) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    bool fail = s.*flag;
    s.*flag = false;
    return fail;
}

// Takes the pointer by reference so that it can be nulled, which makes a second call harmless.
template <typename T>
void SafeRelease(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

GLenum AddressMode(D3D11_TEXTURE_ADDRESS_MODE mode) {
    switch (mode) {
        case D3D11_TEXTURE_ADDRESS_WRAP: return GL_REPEAT;
        case D3D11_TEXTURE_ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3D11_TEXTURE_ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3D11_TEXTURE_ADDRESS_MIRROR_ONCE: return GL_MIRROR_CLAMP_TO_EDGE;
        // Clamping to the edge also serves as the fallback for any value not listed above.
        default: return GL_CLAMP_TO_EDGE;
    }
}

bool ValidBlend(D3D11_BLEND b) {
    // The enumeration has a gap: 12 and 13, between SRC_ALPHA_SAT and BLEND_FACTOR, name no blend,
    // so one range test wouldn't do.
    return (b >= D3D11_BLEND_ZERO && b <= D3D11_BLEND_SRC_ALPHA_SAT) || (b >= D3D11_BLEND_BLEND_FACTOR && b <= D3D11_BLEND_INV_SRC1_ALPHA);
}

bool ValidComparison(D3D11_COMPARISON_FUNC f) {
    // The values start at 1, so a zeroed description is refused.
    return f >= D3D11_COMPARISON_NEVER && f <= D3D11_COMPARISON_ALWAYS;
}

bool ValidStencilFace(const D3D11_DEPTH_STENCILOP_DESC& f) {
    auto op = [](D3D11_STENCIL_OP o) { return o >= D3D11_STENCIL_OP_KEEP && o <= D3D11_STENCIL_OP_DECR; };
    return op(f.StencilFailOp) && op(f.StencilDepthFailOp) && op(f.StencilPassOp) && ValidComparison(f.StencilFunc);
}

}  // namespace

// Looks the name up by its text and removes a single entry, so arming a method twice makes two
// calls fail. Unlike the flags, this serves any method that asks under its own name.
bool TakeCallFailure(const char* method) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = std::find(s.failCalls.begin(), s.failCalls.end(), method);
    if (it == s.failCalls.end()) return false;
    s.failCalls.erase(it);
    return true;
}

bool RecordingCalls() {
    // Relaxed order is enough, as the flag protects no other data; the list of calls has its own
    // lock.
    return Setup().recording.load(std::memory_order_relaxed);
}

// Doesn't look at the recording flag itself, so a caller should ask RecordingCalls first.
// RecordCall("Map", 0, 4) adds the text "Map(0, 4)".
void RecordCall(const char* call, UINT a, UINT b) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(std::string(call) + "(" + std::to_string(a) + ", " + std::to_string(b) + ")");
}

// Takes over the GL context, which the destructor destroys. The two scratch framebuffers are made
// once and reused by clears, which need one, and resolves, which need two.
DeviceImpl::DeviceImpl(D3D_FEATURE_LEVEL level, gl::Context* context) : m_level(level), m_gl(context) {
    gl::Hold hold(m_gl);
    gl::CreateFramebuffers(2, m_scratch);
}

DeviceImpl::~DeviceImpl() {
    {
        // The inner block ends the hold before the context is destroyed. The framebuffers go while
        // the context still exists, and Finish waits for outstanding GL work.
        gl::Hold hold(m_gl);
        gl::DeleteFramebuffers(2, m_scratch);
        gl::Finish();
    }
    gl::DestroyContext(m_gl);
}

// The context is made on the first request, and its initial reference goes to that caller. Later
// requests get the same object with one more reference, so each caller owes one Release.
void DeviceImpl::GetImmediateContext(ID3D11DeviceContext** context) {
    if (context == nullptr) return;
    if (m_context == nullptr) {
        m_context = new ContextImpl(this);
    } else {
        m_context->AddRef();
    }
    *context = m_context;
}

// The state creators share one order: null the output, validate, return S_FALSE if there is no
// output pointer, use up an armed failure, then create. A call that only validates therefore never
// consumes an armed failure.
HRESULT DeviceImpl::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    if (desc == nullptr) return E_INVALIDARG;
    for (const D3D11_RENDER_TARGET_BLEND_DESC& t : desc->RenderTarget) {
        // Factors and operations count only where blending is enabled, so a disabled target may
        // leave them zero.
        if (t.BlendEnable && (!ValidBlend(t.SrcBlend) || !ValidBlend(t.DestBlend) || !ValidBlend(t.SrcBlendAlpha) ||
                              !ValidBlend(t.DestBlendAlpha) || t.BlendOp < D3D11_BLEND_OP_ADD ||
                              t.BlendOp > D3D11_BLEND_OP_MAX || t.BlendOpAlpha < D3D11_BLEND_OP_ADD ||
                              t.BlendOpAlpha > D3D11_BLEND_OP_MAX)) {
            return E_INVALIDARG;
        }
        // The mask has one bit for each of four channels and is checked even with blending off,
        // since it still governs writes.
        if (t.RenderTargetWriteMask > 0xF) return E_INVALIDARG;
    }
    if (state == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateBlendState")) return E_OUTOFMEMORY;
    *state = new BlendStateImpl(this, *desc);
    return S_OK;
}

HRESULT DeviceImpl::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) {
    if (state) *state = nullptr;
    // The write mask must be valid in any case, while the depth function and the stencil faces are
    // checked only when their test is enabled.
    if (desc == nullptr || (desc->DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO && desc->DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ALL) ||
        (desc->DepthEnable && !ValidComparison(desc->DepthFunc)) ||
        (desc->StencilEnable && (!ValidStencilFace(desc->FrontFace) || !ValidStencilFace(desc->BackFace)))) {
        return E_INVALIDARG;
    }
    if (state == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateDepthStencilState")) return E_OUTOFMEMORY;
    *state = new DepthStencilStateImpl(this, *desc);
    return S_OK;
}

HRESULT DeviceImpl::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) {
    if (state) *state = nullptr;
    // Fill and cull modes have no off switch, so a zeroed description is refused here.
    if (desc == nullptr || (desc->FillMode != D3D11_FILL_SOLID && desc->FillMode != D3D11_FILL_WIREFRAME) ||
        desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK) {
        return E_INVALIDARG;
    }
    if (state == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateRasterizerState")) return E_OUTOFMEMORY;
    *state = new RasterizerStateImpl(this, *desc);
    return S_OK;
}

// Turns the description into a GL sampler object once, so binding it later needs no translation.
// It relies on CreateSamplerState having checked the description.
SamplerStateImpl::SamplerStateImpl(DeviceImpl* device, const D3D11_SAMPLER_DESC& desc) : Child(device), m_desc(desc) {
    gl::Hold hold(device->gl());
    gl::CreateSamplers(1, &m_gl);
    // The filter is a set of bits: 0x1 for linear mips, 0x4 for linear magnification, 0x10 for
    // linear minification, 0x40 for anisotropic and 0x80 for comparison. For example, 0x14 gives
    // GL_LINEAR_MIPMAP_NEAREST with GL_LINEAR magnification. Anisotropic implies all three linear
    // bits.
    const int f = desc.Filter;
    const bool anisotropic = (f & 0x40) != 0;
    const bool minLinear = anisotropic || (f & 0x10), magLinear = anisotropic || (f & 0x4), mipLinear = anisotropic || (f & 0x1);
    gl::SamplerParameteri(m_gl, GL_TEXTURE_MIN_FILTER,
                          minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                    : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    gl::SamplerParameteri(m_gl, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    gl::SamplerParameteri(m_gl, GL_TEXTURE_WRAP_S, AddressMode(desc.AddressU));
    gl::SamplerParameteri(m_gl, GL_TEXTURE_WRAP_T, AddressMode(desc.AddressV));
    gl::SamplerParameteri(m_gl, GL_TEXTURE_WRAP_R, AddressMode(desc.AddressW));
    gl::SamplerParameterf(m_gl, GL_TEXTURE_LOD_BIAS, desc.MipLODBias);
    gl::SamplerParameterf(m_gl, GL_TEXTURE_MIN_LOD, desc.MinLOD);
    gl::SamplerParameterf(m_gl, GL_TEXTURE_MAX_LOD, desc.MaxLOD);
    gl::SamplerParameterfv(m_gl, GL_TEXTURE_BORDER_COLOR, desc.BorderColor);
    // Where the driver lacks anisotropy the sampler keeps the trilinear filtering set above.
    if (anisotropic && gl::GetLimits().anisotropy) {
        gl::SamplerParameterf(m_gl, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */, static_cast<float>(desc.MaxAnisotropy));
    }
    if (f & 0x80) {
        // Indexed by the D3D value, which starts at 1, so entry 0 is only filler:
        // D3D11_COMPARISON_LESS_EQUAL is 4 and picks GL_LEQUAL. The creation check keeps the index
        // within 1 to 8.
        static const GLenum comparisons[] = {GL_NEVER, GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
        gl::SamplerParameteri(m_gl, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl::SamplerParameteri(m_gl, GL_TEXTURE_COMPARE_FUNC, comparisons[desc.ComparisonFunc]);
    }
}

SamplerStateImpl::~SamplerStateImpl() {
    // Deleting the sampler is a GL call too, so it needs the device's context, whichever thread
    // drops the last reference.
    gl::Hold hold(m_device->gl());
    gl::DeleteSamplers(1, &m_gl);
}

HRESULT DeviceImpl::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    if (state) *state = nullptr;
    if (desc == nullptr) return E_INVALIDARG;
    auto address = [](D3D11_TEXTURE_ADDRESS_MODE m) { return m >= D3D11_TEXTURE_ADDRESS_WRAP && m <= D3D11_TEXTURE_ADDRESS_MIRROR_ONCE; };
    const int f = desc->Filter;
    // 0xD5 is the sum of the filter bits the constructor understands, so any other bit, such as
    // 0x2, is refused. A zero anisotropy is an error only for anisotropic filters, and the
    // comparison function is checked only when the comparison bit is set.
    if ((f & ~0xD5) != 0 || !address(desc->AddressU) || !address(desc->AddressV) || !address(desc->AddressW) ||
        desc->MaxAnisotropy > 16 || ((f & 0x40) && desc->MaxAnisotropy == 0) ||
        ((f & 0x80) && !ValidComparison(desc->ComparisonFunc)) || desc->MinLOD > desc->MaxLOD) {
        return E_INVALIDARG;
    }
    if (state == nullptr) return S_FALSE;
    if (TakeCallFailure("CreateSamplerState")) return E_OUTOFMEMORY;
    *state = new SamplerStateImpl(this, *desc);
    return S_OK;
}

namespace {

// A swap chain with one real back buffer, whatever BufferCount says. It holds a reference to the
// device, and m_desc doubles as the current state: size, format and whether the chain is windowed.
// m_lock guards the description and the present counters.
class SwapChain final : public IDXGISwapChain {
public:
    SwapChain(DeviceImpl* device, const DXGI_SWAP_CHAIN_DESC& desc) : m_device(device), m_desc(desc) {
        // The reference keeps the device, and with it the GL context, alive for as long as the
        // chain has a buffer there.
        m_device->AddRef();
        makeBuffer();
    }
    ~SwapChain() override {
        // The buffer is a resource of the device, so it goes before the reference that may be the
        // last one on the device.
        SafeRelease(m_buffer);
        m_device->Release();
    }

    HRESULT Present(UINT syncInterval, UINT) override {
        // Intervals from 0 to 4 are the ones DXGI defines.
        if (syncInterval > 4) return E_INVALIDARG;
        {
            // The flush hands pending GL work to the driver. The inner block lets go of the
            // context before the counter lock is taken, so the two are never held together.
            gl::Hold hold(m_device->gl());
            gl::Flush();
        }
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_presents;
        m_lastSyncInterval = syncInterval;
        return S_OK;
    }

    HRESULT GetBuffer(UINT buffer, const GUID& riid, void** surface) override {
        if (surface == nullptr) return E_POINTER;
        *surface = nullptr;
        if (std::memcmp(&riid, &IID_ID3D11Texture2D, sizeof(GUID)) != 0) return E_NOINTERFACE;
        // With the discard effect only buffer 0 is reachable.
        if (buffer != 0) return DXGI_ERROR_INVALID_CALL;
        // The caller gets its own reference. Until it is released, ResizeBuffers refuses to work.
        m_buffer->AddRef();
        *surface = static_cast<ID3D11Texture2D*>(m_buffer);
        return S_OK;
    }

    // Full screen covers the window's monitor with a frameless window; leaving
    // it gives the window back its style and place. The size change reaches the
    // window procedure as WM_SIZE, as on the platform.
    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override {
        if (target != nullptr) return E_INVALIDARG;  // the system never names an output
        // Used up before the check for an unchanged state, so even a call that would change
        // nothing can take the armed failure.
        if (TakeFailure(&DeviceSetup::failFullscreen)) return DXGI_ERROR_UNSUPPORTED;
        win32::HWND window;
        {
            // The lock covers only the description. The window calls below can run the window
            // procedure, which may call back into this chain, and a std::mutex locked twice by one
            // thread would deadlock.
            std::lock_guard<std::mutex> guard(m_lock);
            // Both sides are reduced to true or false first, because a BOOL may be any non-zero
            // number. Asking for the current state succeeds and touches no window.
            if ((m_desc.Windowed == 0) == (fullscreen != 0)) return S_OK;
            m_desc.Windowed = fullscreen ? 0 : 1;
            window = m_desc.OutputWindow;
        }
        if (fullscreen) {
            // Place and style are saved before anything changes, since the calls below overwrite
            // both.
            m_windowedPlaceKept = true;
            win32::GetWindowRect(window, &m_windowedRect);
            m_windowedStyle = static_cast<win32::DWORD>(win32::GetWindowLongA(window, win32::GWL_STYLE));
            win32::MONITORINFO monitor = {};
            // Windows requires the structure size to be filled in before the query.
            monitor.cbSize = sizeof(monitor);
            // The window's top left corner chooses the monitor, with the nearest one taken if that
            // corner lies off every screen.
            win32::GetMonitorInfoA(win32::MonitorFromPoint({m_windowedRect.left, m_windowedRect.top},
                                                           win32::MONITOR_DEFAULTTONEAREST),
                                   &monitor);
            const win32::RECT& r = monitor.rcMonitor;
            // The visible bit is carried over, so a hidden window stays hidden and a shown one
            // stays shown. The new style is set before the size, so the frame is already gone when
            // the window is stretched.
            win32::SetWindowLongA(window, win32::GWL_STYLE,
                                  static_cast<win32::LONG>(win32::WS_POPUP | (m_windowedStyle & win32::WS_VISIBLE)));
            // SWP_NOZORDER makes the system ignore HWND_TOP, so only place and size change. A
            // monitor from 1920 to 3840 gives a width of 1920.
            win32::SetWindowPos(window, win32::HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                win32::SWP_NOZORDER);
        } else if (m_windowedPlaceKept) {  // a chain made full screen keeps its window as it is
            win32::SetWindowLongA(window, win32::GWL_STYLE, static_cast<win32::LONG>(m_windowedStyle));
            const win32::RECT& r = m_windowedRect;
            win32::SetWindowPos(window, win32::HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                win32::SWP_NOZORDER);
        }
        return S_OK;
    }

    // Either output may be null. The target is reported as null, matching SetFullscreenState,
    // which accepts no named output.
    HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override {
        if (target) *target = nullptr;
        std::lock_guard<std::mutex> guard(m_lock);
        if (fullscreen) *fullscreen = m_desc.Windowed ? 0 : 1;
        return S_OK;
    }

    HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) override {
        if (desc == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        *desc = m_desc;
        return S_OK;
    }

    // Replaces the back buffer. The checks all come before the first change, so a refused call
    // leaves the old buffer and description in place.
    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT) override {
        if (count > 16) return E_INVALIDARG;
        // Release returns the remaining count, so this pair reads it without changing it. With
        // only the chain's own reference it goes to 2 and back to 1; one outstanding GetBuffer
        // gives 2 and counts as shared. Bindings in the context are asked about separately.
        m_buffer->AddRef();
        const bool shared = m_buffer->Release() > 1 ||
                            (m_device->m_context != nullptr && m_device->m_context->bindsTexture(&m_buffer->m_data));
        if (shared) return DXGI_ERROR_INVALID_CALL;
        if (TakeFailure(&DeviceSetup::failResize)) return E_OUTOFMEMORY;
        // Zero means the size of the window's client area, for each side on its own. The floor of
        // 1 keeps a minimised window, whose client area is empty, from asking for an empty
        // texture.
        if (width == 0 || height == 0) {
            win32::RECT client{};
            win32::GetClientRect(m_desc.OutputWindow, &client);
            if (width == 0) width = static_cast<UINT>(std::max(1, client.right - client.left));
            if (height == 0) height = static_cast<UINT>(std::max(1, client.bottom - client.top));
        }
        // DXGI_FORMAT_UNKNOWN keeps the present format, just as a zero count keeps the present
        // buffer count.
        if (format != DXGI_FORMAT_UNKNOWN && !IsBufferFormat(format)) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        if (count != 0) m_desc.BufferCount = count;
        m_desc.BufferDesc.Width = width;
        m_desc.BufferDesc.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN) m_desc.BufferDesc.Format = format;
        // The old buffer goes first, since makeBuffer overwrites the pointer, and it reads its
        // size and format from the description updated above.
        SafeRelease(m_buffer);
        makeBuffer();
        return S_OK;
    }

    HRESULT GetParent(const GUID& riid, void** parent) override { return CreateDXGIFactory(riid, parent); }

    // Static, so device creation can test a format before any chain exists.
    static bool IsBufferFormat(DXGI_FORMAT format) {
        return format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
               format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ||
               format == DXGI_FORMAT_R16G16B16A16_FLOAT || format == DXGI_FORMAT_R10G10B10A2_UNORM;
    }

    // Public because the testing functions read these two directly.
    int m_presents = 0;
    UINT m_lastSyncInterval = 0;

private:
    // Builds the buffer purely from m_desc, so the description must be complete before the call.
    void makeBuffer() {
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = m_desc.BufferDesc.Width;
        d.Height = m_desc.BufferDesc.Height;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = m_desc.BufferDesc.Format;
        d.SampleDesc = m_desc.SampleDesc;
        d.Usage = D3D11_USAGE_DEFAULT;
        // Shaders may read the buffer only if the chain was described with that usage; rendering
        // to it is always allowed.
        d.BindFlags = D3D11_BIND_RENDER_TARGET |
                      ((m_desc.BufferUsage & DXGI_USAGE_SHADER_INPUT) ? D3D11_BIND_SHADER_RESOURCE : 0u);
        ID3D11Texture2D* texture = nullptr;
        m_device->CreateTexture2D(&d, nullptr, &texture);
        m_buffer = static_cast<Texture2DImpl*>(texture);
    }

    DeviceImpl* m_device;
    Texture2DImpl* m_buffer = nullptr;
    std::mutex m_lock;
    DXGI_SWAP_CHAIN_DESC m_desc;
    // Style and rectangle hold meaningful values only once m_windowedPlaceKept is true, that is
    // after the first switch to full screen.
    win32::RECT m_windowedRect = {};
    win32::DWORD m_windowedStyle = 0;
    bool m_windowedPlaceKept = false;
};

// The level reached from a requested list (null: the runtime's default list,
// 11_0 down to 9_1); 0 when the hardware offers none of them.
UINT ReachLevel(const D3D_FEATURE_LEVEL* levels, UINT count) {
    static const D3D_FEATURE_LEVEL defaults[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                 D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                 D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    // A null list also replaces the caller's count, which then has nothing to count.
    if (levels == nullptr) {
        levels = defaults;
        count = 6;
    }
    UINT hardware;
    {
        DeviceSetup& s = Setup();
        std::lock_guard<std::mutex> guard(s.lock);
        hardware = s.hardwareLevel;
    }
    // The list is in order of preference, and the first level not above the hardware wins, even if
    // a later entry is higher. With 10_0 hardware, a list of 11_0, 10_1, 10_0 skips two entries
    // and gives 10_0.
    for (UINT i = 0; i < count; ++i) {
        if (UINT(levels[i]) <= hardware) return UINT(levels[i]);
    }
    return 0;
}

HRESULT CheckCreation(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT sdkVersion) {
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    // The runtime's pairing rule: a named adapter requires the UNKNOWN driver type, and no adapter
    // requires a concrete one.
    if (adapter != nullptr ? driverType != D3D_DRIVER_TYPE_UNKNOWN : driverType != D3D_DRIVER_TYPE_HARDWARE) {
        return E_INVALIDARG;  // only hardware devices exist here
    }
    return S_OK;
}

void CountCreation(bool probe) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    // The conditional yields a reference to one of the two counters, so the increment lands in the
    // shared setup.
    ++(probe ? s.probes : s.creations);
}

}  // namespace

// Validates, settles the feature level and then builds the device on a fresh GL context. With
// neither a device nor a context requested it is a probe, which reports the level and ends with
// S_FALSE.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void*, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context) {
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (HRESULT check = CheckCreation(adapter, driverType, sdkVersion); FAILED(check)) return check;
    if (TakeFailure(&DeviceSetup::failCreateDevice)) return E_FAIL;
    UINT level = ReachLevel(featureLevels, levelCount);
    if (level == 0) return DXGI_ERROR_UNSUPPORTED;
    // Written before the probe returns, as the level is what a probe is made for.
    if (featureLevel) *featureLevel = static_cast<D3D_FEATURE_LEVEL>(level);
    // Counted before the GL context is made, so an attempt that fails at that step is included.
    CountCreation(device == nullptr && context == nullptr);
    if (device == nullptr && context == nullptr) return S_FALSE;  // a probe makes nothing
    gl::Context* gl = gl::CreateContext();
    if (gl == nullptr) return DXGI_ERROR_UNSUPPORTED;
    auto* d = new DeviceImpl(static_cast<D3D_FEATURE_LEVEL>(level), gl);
    // Done while the creation reference is still held, so the device can't go away in the middle.
    if (context) d->GetImmediateContext(context);
    if (device) {
        *device = d;
    } else {
        d->Release();
    }
    return S_OK;
}

// Checks the window and the chain description first, so a bad description costs no device, and
// then goes through D3D11CreateDevice, which counts the creation and can also use up its own armed
// failure.
HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** context) {
    if (swapChain) *swapChain = nullptr;
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (desc == nullptr || swapChain == nullptr) return E_INVALIDARG;
    if (!win32::IsWindow(desc->OutputWindow) || desc->BufferDesc.Width == 0 || desc->BufferDesc.Height == 0 ||
        !SwapChain::IsBufferFormat(desc->BufferDesc.Format) || desc->SampleDesc.Count == 0 ||
        desc->SampleDesc.Count > 32 || desc->BufferCount == 0 ||
        !(desc->BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT)) {
        return DXGI_ERROR_INVALID_CALL;
    }
    if (TakeFailure(&DeviceSetup::failCreateDeviceAndSwapChain)) return E_FAIL;
    // A local pointer is always passed on, so the inner call is never a probe and the chain gets a
    // device even when the caller wants none.
    ID3D11Device* d = nullptr;
    HRESULT result =
        D3D11CreateDevice(adapter, driverType, software, flags, featureLevels, levelCount, sdkVersion, &d, featureLevel, context);
    if (FAILED(result)) return result;
    // The caller's description is const, so the adjusted sample count goes into a copy: 16
    // requested with a driver limit of 8 becomes 8, and GetDesc reports 8.
    DXGI_SWAP_CHAIN_DESC chain = *desc;
    // The driver offers up to its own sample count.
    chain.SampleDesc.Count = std::min<UINT>(chain.SampleDesc.Count, static_cast<UINT>(gl::GetLimits().maxSamples));
    *swapChain = new SwapChain(static_cast<DeviceImpl*>(d), chain);
    // The chain took its own reference in its constructor, so the creation reference is either
    // handed to the caller or dropped.
    if (device) {
        *device = d;
    } else {
        d->Release();
    }
    return S_OK;
}

namespace testing {

// Affects later creations only, as a device keeps the level it was made with. A value below each
// requested level makes creation return DXGI_ERROR_UNSUPPORTED.
void SetHardwareFeatureLevel(UINT level) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hardwareLevel = level;
}

// Stays armed until a call gets past the argument checks, and also hits a creation that comes
// through D3D11CreateDeviceAndSwapChain.
void FailNextCreateDevice() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCreateDevice = true;
}

// Hits only the combined call, before it tries to make a device.
void FailNextCreateDeviceAndSwapChain() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCreateDeviceAndSwapChain = true;
}

// Taken by the next resize that finds the buffer unshared; one refused for outstanding references
// leaves it armed.
void FailNextResizeBuffers() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failResize = true;
}

void FailNextSetFullscreenState() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failFullscreen = true;
}

// The name must match the text the method passes to TakeCallFailure, such as "Map" or
// "CreateBlendState". A name that no method asks for stays in the list until ResetDevices.
void FailNextCall(const char* method) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCalls.emplace_back(method);
}

// Puts each setting back to its initial value, so that nothing armed or counted in one test leaks
// into the next. Existing devices and swap chains aren't touched.
void ResetDevices() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hardwareLevel = D3D_FEATURE_LEVEL_11_0;
    s.failCreateDevice = s.failCreateDeviceAndSwapChain = s.failResize = s.failFullscreen = false;
    s.failCalls.clear();
    s.creations = s.probes = 0;
    s.recording = false;
    s.calls.clear();
}

// Includes devices made through D3D11CreateDeviceAndSwapChain, but not probes, which have their
// own count.
int DeviceCreationCount() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.creations;
}

int DeviceProbeCount() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.probes;
}

// The cast checks the real type, so null or another implementation of the interface gives 0.
int PresentCount(IDXGISwapChain* swapChain) {
    auto* s = dynamic_cast<SwapChain*>(swapChain);
    return s ? s->m_presents : 0;
}

UINT LastSyncInterval(IDXGISwapChain* swapChain) {
    auto* s = dynamic_cast<SwapChain*>(swapChain);
    return s ? s->m_lastSyncInterval : 0;
}

// No lock is needed for the atomic flag. Switching it off keeps what was recorded, so the log can
// still be taken afterwards.
void RecordCalls(bool on) {
    Setup().recording = on;
}

std::vector<std::string> TakeCallLog() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<std::string> calls;
    // Swapping with an empty list takes the log and clears it in one step under the lock, so no
    // call is lost or returned twice.
    calls.swap(s.calls);
    return calls;
}

}  // namespace testing
}  // namespace platform::d3d11
