#pragma once
// Direct3D 11: the device, its immediate context, the swap chain, 2D textures
// and their render-target and depth-stencil views. Resources keep real memory
// (one block per subresource, a whole pixel per sample set); clears are
// applied to it, Present is recorded, and tests read the bytes back. The
// device that D3D11CreateDevice reports runs at the highest feature level the
// testing surface allows (11_0 by default).
#include <cstdint>
#include <vector>

#include "d3d11/D3D11Dxgi.h"

namespace platform::d3d11 {

using win32::BOOL;
using HWND = win32::HWND__*;

constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);

constexpr UINT D3D11_SDK_VERSION = 7;

enum D3D_DRIVER_TYPE : UINT {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

enum D3D_FEATURE_LEVEL : UINT {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xA000,
    D3D_FEATURE_LEVEL_10_1 = 0xA100,
    D3D_FEATURE_LEVEL_11_0 = 0xB000,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

using DXGI_USAGE = UINT;
constexpr DXGI_USAGE DXGI_USAGE_SHADER_INPUT = 0x10;
constexpr DXGI_USAGE DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

enum DXGI_SWAP_EFFECT : UINT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
};

constexpr UINT DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2;

struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

enum D3D11_USAGE : UINT {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
constexpr UINT D3D11_BIND_UNORDERED_ACCESS = 0x80;

constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
constexpr UINT D3D11_CLEAR_STENCIL = 0x2;

constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;

struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

struct D3D11_VIEWPORT {
    float TopLeftX;
    float TopLeftY;
    float Width;
    float Height;
    float MinDepth;
    float MaxDepth;
};

constexpr GUID IID_ID3D11Texture2D = {0x6f15aaf2, 0xd208, 0x4e89, {0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3, 0x4f, 0x9c}};

class ID3D11Resource : public IUnknown {};

class ID3D11Texture2D : public ID3D11Resource {
public:
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

class ID3D11View : public IUnknown {
public:
    // Adds a reference to the resource.
    virtual void GetResource(ID3D11Resource** resource) = 0;
};
class ID3D11RenderTargetView : public ID3D11View {};
class ID3D11DepthStencilView : public ID3D11View {};

class ID3D11DeviceContext : public IUnknown {
public:
    // Bound views are referenced until unbound.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) = 0;
    // Adds a reference to each view returned.
    virtual void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    virtual void RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) = 0;
    // Unbinds everything.
    virtual void ClearState() = 0;
    virtual void Flush() = 0;
};

class ID3D11Device : public IUnknown {
public:
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture) = 0;
    // Views of the whole first mip level; a null description takes the
    // texture's format. The texture needs the matching bind flag.
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const void* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const void* desc,
                                           ID3D11DepthStencilView** view) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    // Adds a reference.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
};

class IDXGISwapChain : public IUnknown {
public:
    // Recorded: the count of presents and the last sync interval.
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    // Buffer 0 as ID3D11Texture2D, with a reference added.
    virtual HRESULT GetBuffer(UINT buffer, const GUID& riid, void** surface) = 0;
    // No output may be named here; switching needs a window.
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
    // DXGI_ERROR_INVALID_CALL while anything but the swap chain still holds
    // its buffer (a view, a reference, a binding), as on the real thing. Zero
    // sizes take the window's client size; DXGI_FORMAT_UNKNOWN keeps the format.
    virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
    // The factory that made it (IID_IDXGIFactory).
    virtual HRESULT GetParent(const GUID& riid, void** parent) = 0;
};

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** context);
HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT levelCount, UINT sdkVersion,
                                      const DXGI_SWAP_CHAIN_DESC* swapChainDesc, IDXGISwapChain** swapChain,
                                      ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** context);

// Bytes of one pixel of a format; 0 for formats this stand-in does not know.
UINT FormatPixelBytes(DXGI_FORMAT format);

namespace testing {

// The best level the hardware offers; 0: no hardware device at all.
void SetHardwareFeatureLevel(UINT level);
// The next creation of the kind fails with E_FAIL.
void FailNextCreateDevice();
void FailNextCreateDeviceAndSwapChain();
void FailNextResizeBuffers();
void FailNextSetFullscreenState();
// Back to the defaults above, failures off.
void ResetDevices();

// Devices created (with or without a swap chain) and how many were mere probes
// (no device asked for).
int DeviceCreationCount();
int DeviceProbeCount();

// The bytes of a texture's first subresource, rows of width x pixel size.
std::vector<uint8_t> ReadTexture(ID3D11Texture2D* texture);
// The back buffer's bytes, its present count and last sync interval.
std::vector<uint8_t> ReadBackBuffer(IDXGISwapChain* swapChain);
int PresentCount(IDXGISwapChain* swapChain);
UINT LastSyncInterval(IDXGISwapChain* swapChain);

}  // namespace testing
}  // namespace platform::d3d11
