#pragma once
// Movie playback in DirectShow's vocabulary: a filter graph built by the
// caller from a source filter, the windowless video mixing renderer and the
// audio renderer, run through its media control, reporting through its media
// events. Files are demuxed and decoded for real; pictures land on the
// renderer's surface (the clipping window's client area), sound goes to the
// audio kit's mixer. The graph works on the caller's thread: its movie clock
// advances by one frame each time a running graph is asked for an event, so
// a movie plays in step with the game's frames.
#include "win32/Win32Com.h"
#include "win32/Win32WindowTypes.h"

namespace platform::movie {

using win32::DWORD;
using win32::FAILED;
using win32::S_OK;
using win32::SUCCEEDED;
using win32::GUID;
using win32::HRESULT;
using win32::HWND;
using win32::IUnknown;
using win32::LONG;
using win32::LONG_PTR;
using win32::LPCWSTR;
using win32::RECT;
using win32::REFIID;
using win32::ULONG;

// ---- Classes and interfaces ----

extern const GUID CLSID_FilterGraph;
extern const GUID CLSID_VideoMixingRenderer;
extern const GUID CLSID_DSoundRender;

extern const GUID IID_IPin;
extern const GUID IID_IEnumPins;
extern const GUID IID_IBaseFilter;
extern const GUID IID_IGraphBuilder;
extern const GUID IID_IFilterGraph2;
extern const GUID IID_IMediaControl;
extern const GUID IID_IMediaEventEx;
extern const GUID IID_IVMRFilterConfig;
extern const GUID IID_IVMRWindowlessControl;

// ---- Result codes ----

constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022F);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240);
constexpr HRESULT VFW_E_NO_AUDIO_HARDWARE = static_cast<HRESULT>(0x80040256);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);

// ---- Constants ----

enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// RenderEx: connect only to renderers already in the graph.
constexpr DWORD AM_RENDEREX_RENDERTOEXISTINGRENDERERS = 1;

constexpr DWORD VMRMode_Windowed = 1;
constexpr DWORD VMRMode_Windowless = 2;
constexpr DWORD VMR_ARMODE_NONE = 0;
constexpr DWORD VMR_ARMODE_LETTER_BOX = 1;

// Event codes.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_PAUSED = 0x0E;

// Milliseconds, for GetEvent.
constexpr LONG INFINITE_TIMEOUT = -1;

// ---- Interfaces ----

class IPin : public IUnknown {
public:
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // VFW_E_NOT_CONNECTED when the pin leads nowhere.
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
};

class IEnumPins : public IUnknown {
public:
    // S_FALSE when fewer than count pins were left.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

class IBaseFilter : public IUnknown {
public:
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
};

class IFilterGraph : public IUnknown {
public:
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
};

class IGraphBuilder : public IFilterGraph {
public:
    // Opens the file and adds its source filter, one output pin per stream.
    virtual HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) = 0;
};

class IFilterGraph2 : public IGraphBuilder {
public:
    virtual HRESULT RenderEx(IPin* pin, DWORD flags, DWORD* context) = 0;
};

class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
};

class IMediaEvent : public IUnknown {
public:
    // E_ABORT when no event is waiting.
    virtual HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) = 0;
    virtual HRESULT FreeEventParams(LONG eventCode, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IMediaEventEx : public IMediaEvent {};

class IVMRFilterConfig : public IUnknown {
public:
    virtual HRESULT SetRenderingMode(DWORD mode) = 0;
    virtual HRESULT GetRenderingMode(DWORD* mode) = 0;
};

class IVMRWindowlessControl : public IUnknown {
public:
    virtual HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight) = 0;
    virtual HRESULT SetVideoPosition(const RECT* source, const RECT* destination) = 0;
    virtual HRESULT GetVideoPosition(RECT* source, RECT* destination) = 0;
    virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
    virtual HRESULT SetVideoClippingWindow(HWND window) = 0;
};

}  // namespace platform::movie
