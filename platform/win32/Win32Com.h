#pragma once
// The small part of COM the system touches (the pad query and movies): result
// codes, GUID comparison, reference-counted interfaces, apartment start and
// end per thread, creation of registered classes by CLSID, the proxy blanket,
// BSTR texts and the VARIANT that carries them. Not a COM runtime: no
// marshalling, no apartments beyond a per-thread count.
#include <atomic>
#include <cstddef>

#include "win32/Win32Types.h"

namespace platform::win32 {

using REFIID = const GUID&;
using REFCLSID = const GUID&;
using ULONG = uint32_t;
using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using LPCWSTR = const WCHAR*;
using VARTYPE = uint16_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);

inline bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline bool FAILED(HRESULT result) { return result < 0; }

bool IsEqualGUID(const GUID& a, const GUID& b);

extern const GUID IID_IUnknown;

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The shared reference count of our objects: the last Release deletes. Interface
// is the most derived interface the object implements; QueryInterface answers
// for it and IUnknown.
template <class Interface>
class ComObject : public Interface {
public:
    ComObject(const GUID& iid) : m_iid(iid) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (!IsEqualGUID(iid, m_iid) && !IsEqualGUID(iid, IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<Interface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{1};
    GUID m_iid;
};

// ---- Threads and class creation ----

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// S_OK the first time on a thread, S_FALSE when the thread has started COM already.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();

// Creator of a registered class: a new object answering iid, or an error.
using ComClassFactory = HRESULT (*)(REFIID iid, void** object);
// Makes a class creatable by CoCreateInstance (the system's registry of classes).
void RegisterComClass(REFCLSID clsid, ComClassFactory factory);
// CO_E_NOTINITIALIZED without CoInitialize on the thread, REGDB_E_CLASSNOTREG
// for an unknown class.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);

// Proxy security: recorded, nothing to secure in process.
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD EOAC_NONE = 0;
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, OLECHAR* serverPrincipalName,
                          DWORD authnLevel, DWORD impLevel, void* authInfo, DWORD capabilities);

// ---- Texts and variants ----

// A counted UTF-16 text; null for a null text or out of memory.
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        LONG lVal;
        BSTR bstrVal;
    };
};
static_assert(sizeof(VARIANT) == 16);

void VariantInit(VARIANT* variant);
// Frees what the variant owns and leaves it empty.
HRESULT VariantClear(VARIANT* variant);

namespace testing {

// Threads that have started COM and not ended it yet.
size_t ComInitializedThreadCount();
// The next CoInitialize or CoCreateInstance fails with E_FAIL.
void FailNextCoInitialize();
void FailNextCoCreateInstance();
// BSTRs allocated and not freed.
size_t LiveStringCount();

}  // namespace testing
}  // namespace platform::win32
