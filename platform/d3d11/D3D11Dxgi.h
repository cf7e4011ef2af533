/*
 * Declares the DXGI types, result codes and interfaces that the Direct3D code builds on, plus the
 * testing functions that configure them. A caller starts at CreateDXGIFactory, walks adapters and
 * then outputs by index until DXGI_ERROR_NOT_FOUND, and asks an output for its modes in two calls,
 * first for the count and then for the list. Each object obtained on the way carries one reference
 * that the caller must release. A test sets its adapters before the factory is created, because a
 * factory keeps the list it was created with.
 */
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
// Left incomplete: window handles are only stored and compared as pointers, never dereferenced by
// the DXGI code.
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
// A success code despite its name: SUCCEEDED(S_FALSE) is true, so code that needs exactly S_OK has
// to compare with it.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000A);

// Tests the sign. The error codes above have bit 31 set, which makes a signed 32-bit HRESULT
// negative, while S_OK (0) and S_FALSE (1) are not.
inline bool FAILED(HRESULT result) {
    return result < 0;
}
inline bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

// The numbers are the platform's: data files store them.
enum DXGI_FORMAT : UINT {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_TYPELESS = 5,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R32G32B32_UINT = 7,
    DXGI_FORMAT_R32G32B32_SINT = 8,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SNORM = 13,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_TYPELESS = 15,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_UINT = 17,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R32G8X24_TYPELESS = 19,
    DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 20,
    DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS = 21,
    DXGI_FORMAT_X32_TYPELESS_G8X24_UINT = 22,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R10G10B10A2_UINT = 25,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    // Mode lists match on the exact value, so a query for this format (28) does not find modes
    // stored as its sRGB sibling (29).
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    DXGI_FORMAT_R8G8B8A8_SINT = 32,
    DXGI_FORMAT_R16G16_TYPELESS = 33,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SNORM = 37,
    DXGI_FORMAT_R16G16_SINT = 38,
    // A typeless format fixes the bit layout and leaves the interpretation to the view, so one
    // texture can be written as D32_FLOAT depth and later sampled as R32_FLOAT.
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_X24_TYPELESS_G8_UINT = 47,
    DXGI_FORMAT_R8G8_TYPELESS = 48,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8G8_UINT = 50,
    DXGI_FORMAT_R8G8_SNORM = 51,
    DXGI_FORMAT_R8G8_SINT = 52,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R16_SNORM = 58,
    DXGI_FORMAT_R16_SINT = 59,
    DXGI_FORMAT_R8_TYPELESS = 60,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_R8_UINT = 62,
    DXGI_FORMAT_R8_SNORM = 63,
    DXGI_FORMAT_R8_SINT = 64,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_R1_UNORM = 66,
    DXGI_FORMAT_R9G9B9E5_SHAREDEXP = 67,
    DXGI_FORMAT_R8G8_B8G8_UNORM = 68,
    DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
    // The BC formats store blocks of 4 x 4 pixels, so sizes count blocks: a 256 x 256 BC1 level is
    // 64 block rows of 64 blocks at 8 bytes, or 512 bytes a row.
    DXGI_FORMAT_BC1_TYPELESS = 70,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_TYPELESS = 73,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_TYPELESS = 76,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_BC4_TYPELESS = 79,
    DXGI_FORMAT_BC4_UNORM = 80,
    DXGI_FORMAT_BC4_SNORM = 81,
    DXGI_FORMAT_BC5_TYPELESS = 82,
    DXGI_FORMAT_BC5_UNORM = 83,
    DXGI_FORMAT_BC5_SNORM = 84,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM = 89,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_B8G8R8X8_TYPELESS = 92,
    DXGI_FORMAT_B8G8R8X8_UNORM_SRGB = 93,
    DXGI_FORMAT_BC6H_TYPELESS = 94,
    DXGI_FORMAT_BC6H_UF16 = 95,
    DXGI_FORMAT_BC6H_SF16 = 96,
    DXGI_FORMAT_BC7_TYPELESS = 97,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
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

// A fraction, so that rates such as 60000/1001 stay exact; testing::Mode uses 60/1.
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
// Two UINTs (8), the rational (8) and three UINT-sized enums (12) make 28. The check catches
// padding or a changed enum width that would break the platform's layout.
static_assert(sizeof(DXGI_MODE_DESC) == 28);

// The outputs created here accept these flags without reading them, so they do not change which
// modes are listed.
constexpr UINT DXGI_ENUM_MODES_INTERLACED = 1;
constexpr UINT DXGI_ENUM_MODES_SCALING = 2;

// CreateDXGIFactory compares all 16 bytes and answers E_NOINTERFACE for any other id.
constexpr GUID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

// The reference count every DXGI and Direct3D object carries.
class IUnknown {
public:
    // Returns the new count. An object starts at 1, which belongs to whoever created it, so AddRef
    // is for additional owners only.
    UINT AddRef();
    // Returns the references left; at 0 the object has already been deleted and the pointer must
    // not be used again.
    UINT Release();

protected:
    IUnknown();
    // Protected so that outside code cannot delete an object past its count, and virtual because
    // Release deletes through this base and must reach the derived destructor.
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
    // Each successful call makes a new object, so asking twice for index 0 gives two pointers to
    // release. Past the last output, *output is set to null.
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;
};

constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 1;
constexpr UINT DXGI_MWA_NO_ALT_ENTER = 2;

class IDXGIFactory : public IUnknown {
public:
    // Follows the same contract as EnumOutputs: a new reference on success, null and
    // DXGI_ERROR_NOT_FOUND past the end.
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
    // Recorded per window (testing::WindowAssociationFlags); E_INVALIDARG for
    // flags beyond the known ones.
    virtual HRESULT MakeWindowAssociation(win32::HWND__* window, UINT flags) = 0;
};

// Nulls *factory before checking riid, so a failed call leaves no stale pointer; a null factory
// argument gives E_POINTER.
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
// Also cancels a pending FailNextCreateFactory and forgets all window associations, which
// SetAdapters leaves alone.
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
