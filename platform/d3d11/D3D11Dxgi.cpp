/*
 * Serves DXGI enumeration from a configurable in-memory setup instead of real hardware. The
 * testing functions edit one process-wide AdapterSetup under its lock; CreateDXGIFactory copies
 * the adapter list out of it, and each factory, adapter and output then hands a copy of its part
 * to the object below. Later edits therefore do not reach existing factories, and a child outlives
 * its parent's release. Window associations go the other way, from any factory back into the
 * shared setup.
 */
#include "d3d11/D3D11Dxgi.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace platform::d3d11 {
namespace {

std::atomic<size_t> g_liveObjects{0};

struct AdapterSetup {
    std::mutex lock;
    std::vector<testing::Adapter> adapters;
    bool failNextFactory = false;
    std::map<win32::HWND__*, UINT> associations;

    AdapterSetup() { reset(); }
    // Takes no lock itself: the constructor runs inside the static's initialisation, and
    // ResetAdapters already holds the non-recursive mutex, so locking here would deadlock.
    void reset() {
        adapters = {testing::Adapter{
            {testing::Output{{testing::Mode(1280, 720), testing::Mode(1600, 900), testing::Mode(1920, 1080)}}}}};
        failNextFactory = false;
        associations.clear();
    }
};

AdapterSetup& Setup() {
    static AdapterSetup setup;
    return setup;
}

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

class Output final : public IDXGIOutput {
public:
    explicit Output(testing::Output setup) : m_setup(std::move(setup)) {}

    HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT, UINT* count, DXGI_MODE_DESC* modes) override {
        if (count == nullptr) return E_INVALIDARG;
        UINT found = 0;
        for (const DXGI_MODE_DESC& mode : m_setup.modes) {
            if (mode.Format != format) continue;
            if (modes != nullptr) {
                // Checked before the write, so a list of 2 entries facing 3 matching modes gets 2
                // filled and then the error; *count keeps the caller's value.
                if (found == *count) return DXGI_ERROR_MORE_DATA;
                modes[found] = mode;
            }
            ++found;
        }
        *count = found;
        return S_OK;
    }

private:
    testing::Output m_setup;
};

class Adapter final : public IDXGIAdapter {
public:
    explicit Adapter(testing::Adapter setup) : m_setup(std::move(setup)) {}

    HRESULT EnumOutputs(UINT index, IDXGIOutput** output) override {
        if (output == nullptr) return E_INVALIDARG;
        *output = nullptr;
        if (index >= m_setup.outputs.size()) return DXGI_ERROR_NOT_FOUND;
        *output = new Output(m_setup.outputs[index]);
        return S_OK;
    }

private:
    testing::Adapter m_setup;
};

class Factory final : public IDXGIFactory {
public:
    explicit Factory(std::vector<testing::Adapter> adapters) : m_adapters(std::move(adapters)) {}

    HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) override {
        if (adapter == nullptr) return E_INVALIDARG;
        *adapter = nullptr;
        if (index >= m_adapters.size()) return DXGI_ERROR_NOT_FOUND;
        *adapter = new Adapter(m_adapters[index]);
        return S_OK;
    }

    HRESULT MakeWindowAssociation(win32::HWND__* window, UINT flags) override {
        // Bits 1, 2 and 4 are accepted in any combination, so 0 to 7 pass and 8 is refused before
        // anything is recorded.
        if ((flags & ~(DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER | 4u)) != 0) return E_INVALIDARG;
        AdapterSetup& s = Setup();
        std::lock_guard<std::mutex> guard(s.lock);
        s.associations[window] = flags;
        return S_OK;
    }

private:
    std::vector<testing::Adapter> m_adapters;
};

}  // namespace

IUnknown::IUnknown() {
    ++g_liveObjects;
}
IUnknown::~IUnknown() {
    --g_liveObjects;
}

UINT IUnknown::AddRef() {
    return ++m_references;
}

UINT IUnknown::Release() {
    // The result of the atomic decrement is kept rather than the counter read again: only one
    // thread can see 0, and after the delete the member no longer exists.
    UINT left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CreateDXGIFactory(const GUID& riid, void** factory) {
    if (factory == nullptr) return E_POINTER;
    *factory = nullptr;
    if (!SameGuid(riid, IID_IDXGIFactory)) return E_NOINTERFACE;
    AdapterSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    // The failure is used up by one call, and only by one that passed the pointer and GUID checks
    // above.
    if (s.failNextFactory) {
        s.failNextFactory = false;
        return E_OUTOFMEMORY;
    }
    *factory = static_cast<IDXGIFactory*>(new Factory(s.adapters));
    return S_OK;
}

namespace testing {

void SetAdapters(const std::vector<Adapter>& adapters) {
    AdapterSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.adapters = adapters;
}

void ResetAdapters() {
    AdapterSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.reset();
}

DXGI_MODE_DESC Mode(UINT width, UINT height, DXGI_FORMAT format) {
    return DXGI_MODE_DESC{
        width, height, {60, 1}, format, DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE, DXGI_MODE_SCALING_UNSPECIFIED};
}

void FailNextCreateFactory() {
    AdapterSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failNextFactory = true;
}

UINT WindowAssociationFlags(win32::HWND__* window) {
    AdapterSetup& s = Setup();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.associations.find(window);
    // A window recorded with flags 0 and one never recorded both give 0.
    return it == s.associations.end() ? 0 : it->second;
}

size_t LiveObjectCount() {
    return g_liveObjects;
}

}  // namespace testing
}  // namespace platform::d3d11
