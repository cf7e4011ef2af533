#pragma once
// DXGI: the factory, adapters, outputs and their display-mode lists. Objects
// are reference counted and die at their last Release. The adapters, outputs
// and modes are what the testing surface set: by default one adapter with one
// output offering a few 60 Hz modes up to 1920x1080.
#include <atomic>
#include <cstddef>
#include <vector>

#include "win32/Win32Types.h"

namespace platform::win32 {
struct HWND__;
}

namespace platform::d3d11 {

using win32::GUID;
using win32::HRESULT;
using win32::UINT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003);

inline bool FAILED(HRESULT result) {
    return result < 0;
}
inline bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

enum DXGI_FORMAT : UINT {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

enum DXGI_MODE_SCANLINE_ORDER : UINT {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
};

enum DXGI_MODE_SCALING : UINT {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2,
};

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};
static_assert(sizeof(DXGI_MODE_DESC) == 28);

constexpr UINT DXGI_ENUM_MODES_INTERLACED = 1;
constexpr UINT DXGI_ENUM_MODES_SCALING = 2;

constexpr GUID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

// The reference count every DXGI and Direct3D object carries.
class IUnknown {
public:
    UINT AddRef();
    UINT Release();

protected:
    IUnknown();
    virtual ~IUnknown();

private:
    std::atomic<UINT> m_references{1};
};

class IDXGIOutput : public IUnknown {
public:
    // With a null list: the count of modes of the format. With a list: up to
    // *count modes, DXGI_ERROR_MORE_DATA when the list was too short.
    virtual HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes) = 0;
};

class IDXGIAdapter : public IUnknown {
public:
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
};

constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;
constexpr UINT DXGI_MWA_NO_ALT_ENTER = 2;

class IDXGIFactory : public IUnknown {
public:
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
    // Recorded per window (testing::WindowAssociationFlags); E_INVALIDARG for
    // flags beyond the known ones.
    virtual HRESULT MakeWindowAssociation(win32::HWND__* window, UINT flags) = 0;
};

HRESULT CreateDXGIFactory(const GUID& riid, void** factory);

namespace testing {

struct Output {
    std::vector<DXGI_MODE_DESC> modes;
};

struct Adapter {
    std::vector<Output> outputs;
};

// Adapters seen by factories created afterwards.
void SetAdapters(const std::vector<Adapter>& adapters);
void ResetAdapters();
// A 60 Hz progressive mode.
DXGI_MODE_DESC Mode(UINT width, UINT height, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM);
// The next CreateDXGIFactory fails with E_OUTOFMEMORY.
void FailNextCreateFactory();
// The flags the last MakeWindowAssociation gave the window; 0 when none.
UINT WindowAssociationFlags(win32::HWND__* window);
// DXGI and Direct3D objects not yet released.
size_t LiveObjectCount();

}  // namespace testing
}  // namespace platform::d3d11
