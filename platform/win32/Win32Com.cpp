/*
 * Implements a small part of the COM runtime inside the process: per-thread initialisation, class
 * creation by GUID, length-prefixed strings and variants. One mutex-guarded ComState holds the
 * registered factories, the live counts and the armed failures, while the initialisation depth is
 * kept per thread. CoCreateInstance succeeds only on an initialised thread and for a class that
 * RegisterComClass has added. The testing functions read the counts and arm failures that the next
 * matching call uses up.
 */
#include "win32/Win32Com.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace platform::win32 {

const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool IsEqualGUID(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace {

struct ComState {
    std::mutex lock;
    std::vector<std::pair<GUID, ComClassFactory>> classes;
    size_t initializedThreads = 0;
    bool failCoInitialize = false;
    bool failCoCreateInstance = false;
    size_t liveStrings = 0;
};

// Built on first use, so classes can be registered even during static initialisation.
ComState& State() {
    static ComState state;
    return state;
}

thread_local uint32_t t_initializeCount = 0;

// Taken under the lock, so a failure armed by a test hits exactly one call.
bool TakeFailure(bool ComState::*flag) {
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    bool fail = s.*flag;
    s.*flag = false;
    return fail;
}

}  // namespace

HRESULT CoInitialize(void*) {
    if (TakeFailure(&ComState::failCoInitialize)) return E_FAIL;
    // A nested call returns S_FALSE but still counts, so it needs its own CoUninitialize. After
    // two calls the thread is counted once, and only the second CoUninitialize removes it.
    if (t_initializeCount++ != 0) return S_FALSE;
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.initializedThreads;
    return S_OK;
}

void CoUninitialize() {
    // A surplus call is ignored, as the unsigned depth would wrap around.
    if (t_initializeCount == 0) return;
    if (--t_initializeCount != 0) return;
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    --s.initializedThreads;
}

void RegisterComClass(REFCLSID clsid, ComClassFactory factory) {
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Registering a class again replaces its factory, so each GUID has one entry.
    for (auto& entry : s.classes) {
        if (IsEqualGUID(entry.first, clsid)) {
            entry.second = factory;
            return;
        }
    }
    s.classes.emplace_back(clsid, factory);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return E_NOTIMPL;  // no aggregation
    if (t_initializeCount == 0) return CO_E_NOTINITIALIZED;
    // Taken after the argument and thread checks, so a call they reject leaves the armed failure
    // in place.
    if (TakeFailure(&ComState::failCoCreateInstance)) return E_FAIL;
    ComClassFactory factory = nullptr;
    {
        ComState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        for (auto& entry : s.classes) {
            if (IsEqualGUID(entry.first, clsid)) factory = entry.second;
        }
    }
    if (factory == nullptr) return REGDB_E_CLASSNOTREG;
    // Called with the lock released: the mutex is not recursive, and a factory that allocates a
    // string or registers a class would deadlock.
    return factory(iid, object);
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD) {
    return proxy == nullptr ? E_INVALIDARG : S_OK;
}

// A BSTR is preceded by its length in bytes, as the text's readers expect.
BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    uint32_t length = 0;
    while (text[length] != 0) ++length;
    // Holds the length prefix, the text and its terminator: "abc" with two-byte characters takes 4
    // + 8 = 12 bytes and stores the length 6. The caller gets a pointer past the prefix.
    void* block = ::operator new(sizeof(uint32_t) + (length + 1) * sizeof(OLECHAR), std::nothrow);
    if (block == nullptr) return nullptr;
    uint32_t bytes = length * uint32_t(sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof(bytes));
    BSTR string = reinterpret_cast<BSTR>(static_cast<uint8_t*>(block) + sizeof(uint32_t));
    std::memcpy(string, text, (length + 1) * sizeof(OLECHAR));
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.liveStrings;
    return string;
}

// Steps back over the prefix to the start of the block, so the pointer must be exactly what
// SysAllocString returned.
void SysFreeString(BSTR text) {
    if (text == nullptr) return;
    ::operator delete(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    --s.liveStrings;
}

// Uses the stored length rather than searching for a terminator; null counts as empty.
uint32_t SysStringLen(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t), sizeof(bytes));
    return bytes / uint32_t(sizeof(OLECHAR));
}

void VariantInit(VARIANT* variant) {
    std::memset(variant, 0, sizeof(*variant));
}

HRESULT VariantClear(VARIANT* variant) {
    if (variant == nullptr) return E_INVALIDARG;
    // Only a string is released; other types are just zeroed. Zeroing also makes a second clear
    // harmless.
    if (variant->vt == VT_BSTR) SysFreeString(variant->bstrVal);
    VariantInit(variant);
    return S_OK;
}

namespace testing {

size_t ComInitializedThreadCount() {
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initializedThreads;
}

void FailNextCoInitialize() {
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCoInitialize = true;
}

void FailNextCoCreateInstance() {
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failCoCreateInstance = true;
}

// Allocations minus frees, so a string still held shows up here.
size_t LiveStringCount() {
    ComState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.liveStrings;
}

}  // namespace testing
}  // namespace platform::win32
