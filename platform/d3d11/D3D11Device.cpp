#include "d3d11/D3D11Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "win32/Win32Window.h"

namespace platform::d3d11 {
namespace {

struct DeviceSetup {
    std::mutex lock;
    UINT hardwareLevel = D3D_FEATURE_LEVEL_11_0;
    bool failCreateDevice = false;
    bool failCreateDeviceAndSwapChain = false;
    bool failResize = false;
    bool failFullscreen = false;
    int creations = 0;
    int probes = 0;
};

DeviceSetup& Setup() {
    static DeviceSetup setup;
    return setup;
}

bool TakeFailure(bool DeviceSetup::*flag) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    bool fail = s.*flag;
    s.*flag = false;
    return fail;
}

template <typename T>
void SafeRelease(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

class Texture2D final : public ID3D11Texture2D {
public:
    explicit Texture2D(const D3D11_TEXTURE2D_DESC& desc) : m_desc(desc) {
        m_bytes.assign(static_cast<size_t>(desc.Width) * desc.Height * FormatPixelBytes(desc.Format), 0);
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override {
        if (desc) *desc = m_desc;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    // Clears write every byte of each pixel.
    void fill(const uint8_t* pixel, size_t pixelBytes) {
        for (size_t i = 0; i + pixelBytes <= m_bytes.size(); i += pixelBytes) std::memcpy(&m_bytes[i], pixel, pixelBytes);
    }
    uint32_t references() {
        AddRef();
        return Release();
    }

    D3D11_TEXTURE2D_DESC m_desc;
    std::vector<uint8_t> m_bytes;
};

template <typename Base, typename Desc>
class View final : public Base {
public:
    void GetDesc(Desc* desc) override { *desc = Desc{}; }
    View(Texture2D* texture, DXGI_FORMAT format) : m_texture(texture), m_format(format) { m_texture->AddRef(); }
    ~View() override { m_texture->Release(); }
    void GetResource(ID3D11Resource** resource) override {
        if (resource == nullptr) return;
        m_texture->AddRef();
        *resource = m_texture;
    }
    Texture2D* m_texture;
    DXGI_FORMAT m_format;
};
using RenderTargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

uint8_t UnitToByte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(value * 255.0f));
}

class Context final : public ID3D11DeviceContext {
public:
    Context() = default;
public:
    ~Context() override { ClearState(); }

    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override {
        std::lock_guard<std::mutex> guard(m_lock);
        count = std::min(count, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT);
        for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
            ID3D11RenderTargetView* next = (views != nullptr && i < count) ? views[i] : nullptr;
            if (next) next->AddRef();
            SafeRelease(m_targets[i]);
            m_targets[i] = next;
        }
        if (depth) depth->AddRef();
        SafeRelease(m_depth);
        m_depth = depth;
    }

    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth) override {
        std::lock_guard<std::mutex> guard(m_lock);
        for (UINT i = 0; views != nullptr && i < count; ++i) {
            views[i] = i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT ? m_targets[i] : nullptr;
            if (views[i]) views[i]->AddRef();
        }
        if (depth) {
            *depth = m_depth;
            if (m_depth) m_depth->AddRef();
        }
    }

    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_viewports.assign(viewports, viewports + (viewports ? std::min<UINT>(count, 16) : 0));
    }

    void RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (count == nullptr) return;
        if (viewports != nullptr) {
            std::copy_n(m_viewports.begin(), std::min<size_t>(*count, m_viewports.size()), viewports);
        }
        *count = static_cast<UINT>(m_viewports.size());
    }

    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override {
        if (view == nullptr || colour == nullptr) return;
        auto* v = static_cast<RenderTargetView*>(view);
        uint8_t pixel[16] = {};
        size_t bytes = FormatPixelBytes(v->m_format);
        if (bytes == 4) {
            for (int i = 0; i < 4; ++i) pixel[i] = UnitToByte(colour[i]);
            if (v->m_format == DXGI_FORMAT_B8G8R8A8_UNORM) std::swap(pixel[0], pixel[2]);
        } else if (bytes == 16) {
            std::memcpy(pixel, colour, 16);
        } else if (bytes == 1) {
            pixel[0] = UnitToByte(colour[0]);
        } else {
            return;  // other layouts are not cleared by this stand-in
        }
        v->m_texture->fill(pixel, bytes);
    }

    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override {
        if (view == nullptr) return;
        auto* v = static_cast<DepthStencilView*>(view);
        std::vector<uint8_t>& bytes = v->m_texture->m_bytes;
        // D24S8: depth in the low 24 bits, stencil in the top byte.
        const uint32_t depthBits = static_cast<uint32_t>(std::lround(std::clamp(depth, 0.0f, 1.0f) * 16777215.0));
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t value;
            std::memcpy(&value, &bytes[i], 4);
            if (flags & D3D11_CLEAR_DEPTH) value = (value & 0xFF000000u) | depthBits;
            if (flags & D3D11_CLEAR_STENCIL) value = (value & 0x00FFFFFFu) | (uint32_t(stencil) << 24);
            std::memcpy(&bytes[i], &value, 4);
        }
    }

    void ClearState() override {
        OMSetRenderTargets(0, nullptr, nullptr);
        std::lock_guard<std::mutex> guard(m_lock);
        m_viewports.clear();
    }

    void Flush() override {}

    // Not drawn yet.
    void IASetInputLayout(ID3D11InputLayout*) override {}
    void IASetVertexBuffers(UINT, UINT, ID3D11Buffer* const*, const UINT*, const UINT*) override {}
    void IASetIndexBuffer(ID3D11Buffer*, DXGI_FORMAT, UINT) override {}
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY) override {}
    void VSSetShader(ID3D11VertexShader*, ID3D11ClassInstance* const*, UINT) override {}
    void VSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const*) override {}
    void VSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void VSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void PSSetShader(ID3D11PixelShader*, ID3D11ClassInstance* const*, UINT) override {}
    void PSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const*) override {}
    void PSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void PSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void GSSetShader(ID3D11GeometryShader*, ID3D11ClassInstance* const*, UINT) override {}
    void GSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const*) override {}
    void GSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void GSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void CSSetShader(ID3D11ComputeShader*, ID3D11ClassInstance* const*, UINT) override {}
    void CSSetConstantBuffers(UINT, UINT, ID3D11Buffer* const*) override {}
    void CSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void CSSetSamplers(UINT, UINT, ID3D11SamplerState* const*) override {}
    void CSSetUnorderedAccessViews(UINT, UINT, ID3D11UnorderedAccessView* const*, const UINT*) override {}
    void HSSetShader(ID3D11HullShader*, ID3D11ClassInstance* const*, UINT) override {}
    void HSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void DSSetShader(ID3D11DomainShader*, ID3D11ClassInstance* const*, UINT) override {}
    void DSSetShaderResources(UINT, UINT, ID3D11ShaderResourceView* const*) override {}
    void RSSetState(ID3D11RasterizerState*) override {}
    void RSSetScissorRects(UINT, const D3D11_RECT*) override {}
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views,
                                                   ID3D11DepthStencilView* depth, UINT, UINT,
                                                   ID3D11UnorderedAccessView* const*, const UINT*) override {
        OMSetRenderTargets(count, views, depth);
    }
    void OMSetBlendState(ID3D11BlendState*, const float*, UINT) override {}
    void OMSetDepthStencilState(ID3D11DepthStencilState*, UINT) override {}
    void Draw(UINT, UINT) override {}
    void DrawIndexed(UINT, UINT, int32_t) override {}
    void DrawInstanced(UINT, UINT, UINT, UINT) override {}
    void DrawIndexedInstanced(UINT, UINT, UINT, int32_t, UINT) override {}
    void DrawInstancedIndirect(ID3D11Buffer*, UINT) override {}
    void DrawIndexedInstancedIndirect(ID3D11Buffer*, UINT) override {}
    void Dispatch(UINT, UINT, UINT) override {}
    HRESULT Map(ID3D11Resource*, UINT, D3D11_MAP, UINT, D3D11_MAPPED_SUBRESOURCE*) override { return E_NOTIMPL; }
    void Unmap(ID3D11Resource*, UINT) override {}
    void UpdateSubresource(ID3D11Resource*, UINT, const D3D11_BOX*, const void*, UINT, UINT) override {}
    void CopyResource(ID3D11Resource*, ID3D11Resource*) override {}
    void CopySubresourceRegion(ID3D11Resource*, UINT, UINT, UINT, UINT, ID3D11Resource*, UINT,
                               const D3D11_BOX*) override {}
    void CopyStructureCount(ID3D11Buffer*, UINT, ID3D11UnorderedAccessView*) override {}
    void ResolveSubresource(ID3D11Resource*, UINT, ID3D11Resource*, UINT, DXGI_FORMAT) override {}
    void ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView*, const UINT*) override {}
    void ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView*, const float*) override {}

private:
    std::mutex m_lock;
    ID3D11RenderTargetView* m_targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* m_depth = nullptr;
    std::vector<D3D11_VIEWPORT> m_viewports;
};

bool ValidTextureDesc(const D3D11_TEXTURE2D_DESC& d) {
    if (d.Width == 0 || d.Height == 0 || d.Width > 16384 || d.Height > 16384) return false;
    if (d.ArraySize == 0 || d.SampleDesc.Count == 0 || d.SampleDesc.Count > 32) return false;
    if (FormatPixelBytes(d.Format) == 0) return false;
    if ((d.BindFlags & D3D11_BIND_DEPTH_STENCIL) && (d.BindFlags & D3D11_BIND_RENDER_TARGET)) return false;
    return true;
}

class Device final : public ID3D11Device {
public:
    explicit Device(D3D_FEATURE_LEVEL level) : m_level(level), m_context(new Context) {}
    ~Device() override { m_context->Release(); }

    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                            ID3D11Texture2D** texture) override {
        if (desc == nullptr || !ValidTextureDesc(*desc)) return E_INVALIDARG;
        if (desc->Usage == D3D11_USAGE_IMMUTABLE && initialData == nullptr) return E_INVALIDARG;
        if (texture == nullptr) return 1;  // S_FALSE: valid, nothing asked for
        auto* t = new Texture2D(*desc);
        if (initialData != nullptr && initialData->pSysMem != nullptr) {
            const size_t row = static_cast<size_t>(desc->Width) * FormatPixelBytes(desc->Format);
            const size_t pitch = initialData->SysMemPitch ? initialData->SysMemPitch : row;
            for (UINT y = 0; y < desc->Height; ++y) {
                std::memcpy(&t->m_bytes[y * row], static_cast<const uint8_t*>(initialData->pSysMem) + y * pitch,
                            std::min(row, pitch));
            }
        }
        *texture = t;
        return S_OK;
    }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Buffer**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateTexture3D(const D3D11_TEXTURE3D_DESC*, const D3D11_SUBRESOURCE_DATA*, ID3D11Texture3D**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateShaderResourceView(ID3D11Resource*, const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                     ID3D11ShaderResourceView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateUnorderedAccessView(ID3D11Resource*, const D3D11_UNORDERED_ACCESS_VIEW_DESC*,
                                      ID3D11UnorderedAccessView**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC*, UINT, const void*, SIZE_T,
                              ID3D11InputLayout**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVertexShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11VertexShader**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateGeometryShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11GeometryShader**) override {
        return E_NOTIMPL;
    }
    HRESULT CreatePixelShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11PixelShader**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateComputeShader(const void*, SIZE_T, ID3D11ClassLinkage*, ID3D11ComputeShader**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC*, ID3D11BlendState**) override { return E_NOTIMPL; }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC*, ID3D11DepthStencilState**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC*, ID3D11RasterizerState**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC*, ID3D11SamplerState**) override { return E_NOTIMPL; }

    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                   ID3D11RenderTargetView** view) override {
        auto* t = dynamic_cast<Texture2D*>(resource);
        if (t == nullptr || !(t->m_desc.BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
        if (view == nullptr) return 1;  // S_FALSE: valid, nothing asked for
        *view = new RenderTargetView(t, t->m_desc.Format);
        return S_OK;
    }

    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC*,
                                   ID3D11DepthStencilView** view) override {
        auto* t = dynamic_cast<Texture2D*>(resource);
        if (t == nullptr || !(t->m_desc.BindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
        if (t->m_desc.Format != DXGI_FORMAT_D24_UNORM_S8_UINT && t->m_desc.Format != DXGI_FORMAT_R24G8_TYPELESS) {
            return E_INVALIDARG;
        }
        if (view == nullptr) return 1;  // S_FALSE: valid, nothing asked for
        *view = new DepthStencilView(t, DXGI_FORMAT_D24_UNORM_S8_UINT);
        return S_OK;
    }

    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_level; }

    void GetImmediateContext(ID3D11DeviceContext** context) override {
        if (context == nullptr) return;
        m_context->AddRef();
        *context = m_context;
    }

private:
    D3D_FEATURE_LEVEL m_level;
    Context* m_context;
};

class SwapChain final : public IDXGISwapChain {
public:
    explicit SwapChain(const DXGI_SWAP_CHAIN_DESC& desc) : m_desc(desc) { makeBuffer(); }
    ~SwapChain() override { SafeRelease(m_buffer); }

    HRESULT Present(UINT syncInterval, UINT) override {
        if (syncInterval > 4) return E_INVALIDARG;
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
        m_buffer->AddRef();
        *surface = static_cast<ID3D11Texture2D*>(m_buffer);
        return S_OK;
    }

    HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override {
        if (target != nullptr) return E_INVALIDARG;  // the system never names an output
        if (TakeFailure(&DeviceSetup::failFullscreen)) return DXGI_ERROR_UNSUPPORTED;
        std::lock_guard<std::mutex> guard(m_lock);
        m_desc.Windowed = fullscreen ? 0 : 1;
        return S_OK;
    }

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

    HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT) override {
        if (count > 16) return E_INVALIDARG;
        if (m_buffer->references() > 1) return DXGI_ERROR_INVALID_CALL;
        if (TakeFailure(&DeviceSetup::failResize)) return E_OUTOFMEMORY;
        if (width == 0 || height == 0) {
            win32::RECT client{};
            win32::GetClientRect(m_desc.OutputWindow, &client);
            if (width == 0) width = static_cast<UINT>(std::max(1, client.right - client.left));
            if (height == 0) height = static_cast<UINT>(std::max(1, client.bottom - client.top));
        }
        if (format != DXGI_FORMAT_UNKNOWN && FormatPixelBytes(format) == 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(m_lock);
        if (count != 0) m_desc.BufferCount = count;
        m_desc.BufferDesc.Width = width;
        m_desc.BufferDesc.Height = height;
        if (format != DXGI_FORMAT_UNKNOWN) m_desc.BufferDesc.Format = format;
        SafeRelease(m_buffer);
        makeBuffer();
        return S_OK;
    }

    HRESULT GetParent(const GUID& riid, void** parent) override { return CreateDXGIFactory(riid, parent); }

    Texture2D* m_buffer = nullptr;
    int m_presents = 0;
    UINT m_lastSyncInterval = 0;

private:
    void makeBuffer() {
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = m_desc.BufferDesc.Width;
        d.Height = m_desc.BufferDesc.Height;
        d.MipLevels = 1;
        d.ArraySize = 1;
        d.Format = m_desc.BufferDesc.Format;
        d.SampleDesc = m_desc.SampleDesc;
        d.Usage = D3D11_USAGE_DEFAULT;
        d.BindFlags = D3D11_BIND_RENDER_TARGET | (m_desc.BufferUsage & DXGI_USAGE_SHADER_INPUT ? UINT(D3D11_BIND_SHADER_RESOURCE) : 0u);
        m_buffer = new Texture2D(d);
    }

    std::mutex m_lock;
    DXGI_SWAP_CHAIN_DESC m_desc;
};

// The level reached from a requested list (null: the runtime's default list,
// 11_0 down to 9_1); 0 when the hardware offers none of them.
UINT ReachLevel(const D3D_FEATURE_LEVEL* levels, UINT count) {
    static const D3D_FEATURE_LEVEL defaults[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                 D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                 D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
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
    for (UINT i = 0; i < count; ++i) {
        if (UINT(levels[i]) <= hardware) return UINT(levels[i]);
    }
    return 0;
}

HRESULT CheckCreation(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, UINT sdkVersion) {
    if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
    if (adapter != nullptr ? driverType != D3D_DRIVER_TYPE_UNKNOWN : driverType != D3D_DRIVER_TYPE_HARDWARE) {
        return E_INVALIDARG;  // only hardware devices exist here
    }
    return S_OK;
}

void CountCreation(bool probe) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    ++(probe ? s.probes : s.creations);
}

}  // namespace

UINT FormatPixelBytes(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            return 16;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            return 8;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_R32_FLOAT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            return 4;
        case DXGI_FORMAT_R8_UNORM:
            return 1;
        default:
            return 0;
    }
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void*, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context) {
    if (device) *device = nullptr;
    if (context) *context = nullptr;
    if (HRESULT check = CheckCreation(adapter, driverType, sdkVersion); FAILED(check)) return check;
    if (TakeFailure(&DeviceSetup::failCreateDevice)) return E_FAIL;
    UINT level = ReachLevel(featureLevels, levelCount);
    if (level == 0) return DXGI_ERROR_UNSUPPORTED;
    if (featureLevel) *featureLevel = static_cast<D3D_FEATURE_LEVEL>(level);
    CountCreation(device == nullptr && context == nullptr);
    if (device == nullptr && context == nullptr) return 1;  // S_FALSE: a probe makes nothing
    auto* d = new Device(static_cast<D3D_FEATURE_LEVEL>(level));
    if (context) d->GetImmediateContext(context);
    if (device) {
        *device = d;
    } else {
        d->Release();
    }
    return S_OK;
}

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
        FormatPixelBytes(desc->BufferDesc.Format) == 0 || desc->SampleDesc.Count == 0 ||
        desc->SampleDesc.Count > 32 || desc->BufferCount == 0 ||
        !(desc->BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT)) {
        return DXGI_ERROR_INVALID_CALL;
    }
    if (TakeFailure(&DeviceSetup::failCreateDeviceAndSwapChain)) return E_FAIL;
    ID3D11Device* d = nullptr;
    HRESULT result =
        D3D11CreateDevice(adapter, driverType, software, flags, featureLevels, levelCount, sdkVersion, &d, featureLevel, context);
    if (FAILED(result)) return result;
    *swapChain = new SwapChain(*desc);
    if (device) {
        *device = d;
    } else {
        d->Release();
    }
    return S_OK;
}

namespace testing {

void SetHardwareFeatureLevel(UINT level) {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hardwareLevel = level;
}

void FailNextCreateDevice() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCreateDevice = true;
}

void FailNextCreateDeviceAndSwapChain() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCreateDeviceAndSwapChain = true;
}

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

void FailNextCall(const char*) {}

void RecordCalls(bool) {}

std::vector<std::string> TakeCallLog() {
    return {};
}

void ResetDevices() {
    DeviceSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hardwareLevel = D3D_FEATURE_LEVEL_11_0;
    s.failCreateDevice = s.failCreateDeviceAndSwapChain = s.failResize = s.failFullscreen = false;
    s.creations = s.probes = 0;
}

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

std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture) {
    auto* t = dynamic_cast<Texture2D*>(texture);
    return t ? t->m_bytes : std::vector<uint8_t>();
}

std::vector<uint8_t> ReadBackBuffer(IDXGISwapChain* swapChain) {
    auto* s = dynamic_cast<SwapChain*>(swapChain);
    return s ? s->m_buffer->m_bytes : std::vector<uint8_t>();
}

int PresentCount(IDXGISwapChain* swapChain) {
    auto* s = dynamic_cast<SwapChain*>(swapChain);
    return s ? s->m_presents : 0;
}

UINT LastSyncInterval(IDXGISwapChain* swapChain) {
    auto* s = dynamic_cast<SwapChain*>(swapChain);
    return s ? s->m_lastSyncInterval : 0;
}

}  // namespace testing
}  // namespace platform::d3d11
