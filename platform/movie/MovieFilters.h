#pragma once
// The stand-in's inside, not for callers: the filters a graph holds and
// their pins. Pins share their filter's reference count.
#include <atomic>
#include <new>
#include <string>

#include "movie/MovieSource.h"

namespace platform::movie::detail {

enum class FilterKind { Source, Video, Audio };

class Filter;

class Pin final : public IPin {
public:
    Pin(Filter* owner, PIN_DIRECTION direction, int32_t stream)
        : m_owner(owner), m_direction(direction), m_stream(stream) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT ConnectedTo(IPin** pin) override;

    Filter* m_owner;
    PIN_DIRECTION m_direction;
    int32_t m_stream;  // the source stream of an output pin
    Pin* m_peer = nullptr;
};

class Filter : public IBaseFilter {
public:
    explicit Filter(FilterKind kind);
    ~Filter() override;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override;
    HRESULT EnumPins(IEnumPins** pins) override;

    virtual int32_t GetPinCount() = 0;
    virtual Pin* GetPin(int32_t n) = 0;

    FilterKind m_kind;
    // The graph the filter has joined, or null; the graph holds the filter.
    void* m_graph = nullptr;
    std::u16string m_name;

protected:
    // Interfaces beyond IBaseFilter.
    virtual HRESULT QueryOther(REFIID, void** object) {
        *object = nullptr;
        return win32::E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> m_references{1};
};

// A renderer: one input pin, fed by one stream of the source.
class Renderer : public Filter {
public:
    explicit Renderer(FilterKind kind) : Filter(kind), m_input(this, PINDIR_INPUT, -1) {}

    int32_t GetPinCount() override { return 1; }
    Pin* GetPin(int32_t) override { return &m_input; }

    // Accepts the stream (opening its decoder through the source) or refuses.
    virtual HRESULT ConnectStream(MovieSource& source, int32_t stream) = 0;
    virtual void Disconnected() {}
    virtual void Run() {}
    virtual void Pause() {}
    virtual void Stop() {}

    Pin m_input;
};

class SourceFilter final : public Filter {
public:
    SourceFilter();
    ~SourceFilter() override;

    int32_t GetPinCount() override { return static_cast<int32_t>(m_pins.size()); }
    Pin* GetPin(int32_t n) override { return m_pins[n]; }
    // Opens the file and makes one output pin per stream.
    HRESULT Open(const std::string& hostPath);

    MovieSource m_source;
    std::vector<Pin*> m_pins;
};

// A new object answering iid, as a registered class creates it.
template <class Object, class Interface>
HRESULT CreateObject(REFIID iid, void** object) {
    Object* created = new (std::nothrow) Object();
    if (created == nullptr) return win32::E_OUTOFMEMORY;
    HRESULT result = created->QueryInterface(iid, object);
    static_cast<Interface*>(created)->Release();
    return result;
}

HRESULT CreateVideoRenderer(REFIID iid, void** object);
HRESULT CreateAudioRenderer(REFIID iid, void** object);

}  // namespace platform::movie::detail
