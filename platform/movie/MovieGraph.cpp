// The filter graph manager, the source filter and what filters share: pins,
// pin enumerators, the registered classes and the testing surface.
#include <algorithm>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "movie/MovieFilters.h"
#include "movie/MovieTesting.h"
#include "win32/Win32Path.h"

namespace platform::movie {

using win32::E_FAIL;
using win32::E_INVALIDARG;
using win32::E_NOINTERFACE;
using win32::E_OUTOFMEMORY;
using win32::E_POINTER;
using win32::IsEqualGUID;
using win32::S_FALSE;
using win32::S_OK;

const GUID CLSID_FilterGraph = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID CLSID_VideoMixingRenderer = {0xB87BEB7B, 0x8D29, 0x423F, {0xAE, 0x4D, 0x65, 0x82, 0xC1, 0x01, 0x75, 0xAC}};
const GUID CLSID_DSoundRender = {0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
const GUID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IGraphBuilder = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IFilterGraph2 = {0x36B73882, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
const GUID IID_IMediaControl = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IMediaEventEx = {0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID IID_IVMRFilterConfig = {0x9E5530C5, 0x7034, 0x48B4, {0xBB, 0x46, 0x0B, 0x8A, 0x6E, 0xFC, 0x8E, 0x36}};
const GUID IID_IVMRWindowlessControl = {0x0EB1088C, 0x4DCD, 0x46F0, {0x87, 0x8F, 0x39, 0xDA, 0xE8, 0x6A, 0x51, 0xB7}};

namespace detail {

namespace {

// Settings shared by all graphs. The lock covers the two times and the armed failures, while the
// object count is atomic and is changed without it.
struct Options {
    std::mutex lock;
    double frameStep = 1.0 / 60.0;
    double sourceFailureTime = -1.0;
    std::multiset<std::string> failures;
    std::atomic<size_t> liveObjects{0};
};

// Built on first use, so it is ready even for a call made during static initialisation.
Options& TheOptions() {
    static Options options;
    return options;
}

}  // namespace

void CountObject(int delta) {
    // A delta of -1 becomes the largest size_t, and the unsigned addition wraps: a count of 3 goes
    // to 2.
    TheOptions().liveObjects += static_cast<size_t>(delta);
}

bool TakeFailure(const char* method) {
    Options& o = TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    auto found = o.failures.find(method);
    if (found == o.failures.end()) return false;
    // Erasing by iterator removes one entry only. Arming "Run" twice therefore fails two calls;
    // erasing by name would drop both at once.
    o.failures.erase(found);
    return true;
}

double FrameStep() {
    Options& o = TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    return o.frameStep;
}

double SourceFailureTime() {
    Options& o = TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    return o.sourceFailureTime;
}

// ---- Pins and filters ----

HRESULT Pin::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (!IsEqualGUID(iid, IID_IPin) && !IsEqualGUID(iid, win32::IID_IUnknown)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // A pin has no count of its own: this reference lands on the owning filter and keeps the
    // filter and its other pins alive too.
    AddRef();
    *object = static_cast<IPin*>(this);
    return S_OK;
}

ULONG Pin::AddRef() {
    return m_owner->AddRef();
}

ULONG Pin::Release() {
    return m_owner->Release();
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* direction) {
    if (direction == nullptr) return E_POINTER;
    *direction = m_direction;
    return S_OK;
}

HRESULT Pin::ConnectedTo(IPin** pin) {
    if (pin == nullptr) return E_POINTER;
    *pin = m_peer;
    // The output has already been set to null here, so an unconnected pin never leaves a stale
    // pointer with the caller.
    if (m_peer == nullptr) return VFW_E_NOT_CONNECTED;
    // The caller receives a reference on the peer's filter, not on this pin's, and has to release
    // it.
    m_peer->AddRef();
    return S_OK;
}

namespace {

// Holds its filter while it lives.
class PinEnumerator final : public win32::ComObject<IEnumPins> {
public:
    explicit PinEnumerator(Filter* filter) : ComObject(IID_IEnumPins), m_filter(filter) {
        // Pins are destroyed with their filter, so the enumerator needs this reference for GetPin
        // to stay valid between calls.
        m_filter->AddRef();
        CountObject(1);
    }
    ~PinEnumerator() override {
        m_filter->Release();
        CountObject(-1);
    }

    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
        // The count fetched may be left out only when at most one pin is asked for, because the
        // result code then tells the whole story.
        if (pins == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
        ULONG n = 0;
        // The position carries over between calls. With two pins, Next(3) hands out both, reports
        // 2 and returns S_FALSE; a further call reports 0 until Reset.
        while (n < count && m_next < m_filter->GetPinCount()) {
            pins[n] = m_filter->GetPin(m_next++);
            // Each pin handed out carries its own reference, which the caller releases.
            pins[n]->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        m_next = 0;
        return S_OK;
    }

private:
    Filter* m_filter;
    int32_t m_next = 0;
};

}  // namespace

Filter::Filter(FilterKind kind) : m_kind(kind) {
    CountObject(1);
}

Filter::~Filter() {
    CountObject(-1);
}

HRESULT Filter::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualGUID(iid, IID_IBaseFilter) || IsEqualGUID(iid, win32::IID_IUnknown)) {
        AddRef();
        *object = static_cast<IBaseFilter*>(this);
        return S_OK;
    }
    // A derived filter adds its interfaces through QueryOther, which must also null the output
    // when it refuses and take the reference when it accepts.
    return QueryOther(iid, object);
}

ULONG Filter::Release() {
    // The count is kept in a local because the object's members are gone after the delete.
    ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT Filter::EnumPins(IEnumPins** pins) {
    if (pins == nullptr) return E_POINTER;
    *pins = new (std::nothrow) PinEnumerator(this);
    return *pins ? S_OK : E_OUTOFMEMORY;
}

SourceFilter::SourceFilter() : Filter(FilterKind::Source) {}

SourceFilter::~SourceFilter() {
    // Deleting the pins outright is right because references to them are counted on this filter,
    // and that count has reached zero by now.
    for (Pin* pin : m_pins) delete pin;
}

// Meant for a fresh filter, since pins are appended. A pin's position in m_pins equals its stream
// number.
HRESULT SourceFilter::Open(const std::string& hostPath) {
    HRESULT result = m_source.Open(hostPath);
    if (FAILED(result)) return result;
    for (int32_t s = 0; s < m_source.GetStreamCount(); ++s) {
        Pin* pin = new (std::nothrow) Pin(this, PINDIR_OUTPUT, s);
        // The pins made so far stay in m_pins and go with the filter when the caller releases it.
        if (pin == nullptr) return E_OUTOFMEMORY;
        m_pins.push_back(pin);
    }
    return S_OK;
}

namespace {

// ---- The filter graph manager ----

enum class GraphState { Stopped, Paused, Running };

class Graph;
// Graphs in order of creation, so back() is the newest, which the testing surface reports on. The
// list has no lock: graphs are created, destroyed and queried on one thread.
std::vector<Graph*>& LiveGraphs() {
    static std::vector<Graph*> graphs;
    return graphs;
}

// For the events queued here, param1 holds a result code and param2 is zero.
struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Holds the filters, links their pins and drives the source by the movie clock. Run and Pause
// leave the stopped state through Start, GetEvent moves the clock on, and Advance turns what the
// source reports into queued events. Each filter is held by one reference until the graph is
// destroyed.
class Graph final : public IFilterGraph2, public IMediaControl, public IMediaEventEx {
public:
    Graph() {
        CountObject(1);
        LiveGraphs().push_back(this);
    }
    ~Graph() {
        // The order matters: playback stops while the pins are still linked, then all links are
        // cut, and only then are filters released. A release can delete a filter, and a link still
        // pointing at its pin would dangle.
        Stop();
        for (Filter* filter : m_filters) {
            // Each link is met from both ends; the second visit finds no peer and does nothing.
            for (int32_t p = 0; p < filter->GetPinCount(); ++p) Disconnect(filter->GetPin(p));
        }
        for (Filter* filter : m_filters) {
            filter->m_graph = nullptr;
            filter->Release();
        }
        auto& graphs = LiveGraphs();
        graphs.erase(std::remove(graphs.begin(), graphs.end(), this), graphs.end());
        CountObject(-1);
    }

    // IUnknown, one identity for the three interfaces.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown is always answered through the same base, so callers can compare those pointers
        // to tell whether two interfaces belong to one graph. The casts matter because each base
        // has its own address within the object.
        if (IsEqualGUID(iid, win32::IID_IUnknown) || IsEqualGUID(iid, IID_IGraphBuilder) ||
            IsEqualGUID(iid, IID_IFilterGraph2)) {
            *object = static_cast<IFilterGraph2*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaControl)) {
            *object = static_cast<IMediaControl*>(this);
        } else if (IsEqualGUID(iid, IID_IMediaEventEx)) {
            *object = static_cast<IMediaEventEx*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        if (filter == nullptr) return E_POINTER;
        // AddSourceFilter comes through here as well, so a failure armed for "AddFilter" can make
        // that call fail too.
        if (TakeFailure("AddFilter")) return E_FAIL;
        Filter* ours = Ours(filter);
        if (ours == nullptr) return E_INVALIDARG;
        // A filter belongs to one graph at a time; adding it twice to the same graph is refused as
        // well.
        if (ours->m_graph != nullptr) return VFW_E_WRONG_STATE;
        // This is the graph's own reference, given back in the destructor.
        ours->AddRef();
        ours->m_graph = this;
        ours->m_name = name ? std::u16string(name) : std::u16string();
        m_filters.push_back(ours);
        return S_OK;
    }

    // IGraphBuilder
    HRESULT AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override {
        if (fileName == nullptr || filter == nullptr) return E_POINTER;
        *filter = nullptr;
        if (TakeFailure("AddSourceFilter")) return E_FAIL;
        std::string path;
        // The path is converted to UTF-8 and then mapped to a host path; anything that does not
        // map to a file counts as not found.
        if (!win32::Utf16ToUtf8(fileName, path)) return E_INVALIDARG;
        win32::MappedPath mapped = win32::MapPath(path);
        if (mapped.kind != win32::MappedPath::Kind::File) return HRESULT_FILE_NOT_FOUND;
        SourceFilter* source = new (std::nothrow) SourceFilter();
        if (source == nullptr) return E_OUTOFMEMORY;
        HRESULT result = source->Open(mapped.host);
        // The new filter starts with one reference and AddFilter takes a second. The first passes
        // to the caller, the second stays with the graph.
        if (SUCCEEDED(result)) result = AddFilter(source, filterName);
        if (FAILED(result)) {
            // AddFilter takes its reference only once it can no longer fail, so this drops the
            // last one and deletes the filter.
            source->Release();
            return result;
        }
        *filter = source;
        return S_OK;
    }

    // IFilterGraph2: every stream goes to a renderer of its kind already in
    // the graph; building further filters is not offered.
    HRESULT RenderEx(IPin* pin, DWORD flags, DWORD*) override {
        if (pin == nullptr) return E_POINTER;
        // The pin is looked up by address among the graph's own filters, so a foreign pin is
        // refused before anything is read through it.
        Pin* out = OurPin(pin);
        if (out == nullptr || out->m_direction != PINDIR_OUTPUT || out->m_owner->m_kind != FilterKind::Source) {
            return E_INVALIDARG;
        }
        if (out->m_peer) return VFW_E_ALREADY_CONNECTED;
        if ((flags & AM_RENDEREX_RENDERTOEXISTINGRENDERERS) == 0) return VFW_E_CANNOT_RENDER;
        SourceFilter* source = static_cast<SourceFilter*>(out->m_owner);
        FilterKind wanted = source->m_source.IsVideo(out->m_stream) ? FilterKind::Video : FilterKind::Audio;
        // Returned as it stands when no free renderer of the wanted kind exists; otherwise the
        // last renderer's refusal replaces it.
        HRESULT result = VFW_E_CANNOT_RENDER;
        for (Filter* filter : m_filters) {
            if (filter->m_kind != wanted) continue;
            Renderer* renderer = static_cast<Renderer*>(filter);
            if (renderer->m_input.m_peer) continue;
            result = renderer->ConnectStream(source->m_source, out->m_stream);
            // A refusal is not final: the next free renderer of that kind gets its chance.
            if (FAILED(result)) continue;
            // The link is made in both directions and only after the renderer has accepted, so a
            // refusal leaves both pins free.
            out->m_peer = &renderer->m_input;
            renderer->m_input.m_peer = out;
            renderer->m_input.m_stream = out->m_stream;
            return S_OK;
        }
        return result;
    }

    // IMediaControl
    HRESULT Run() override {
        if (TakeFailure("Run")) return E_FAIL;
        // Running again must not reach Start, which would set the clock back to zero.
        if (m_state == GraphState::Running) return S_OK;
        if (m_state == GraphState::Stopped) Start();
        m_state = GraphState::Running;
        // Renderers are told after Start has pumped the source, so sound queued by that first pump
        // is waiting when they begin.
        ForEachRenderer([](Renderer* r) { r->Run(); });
        return S_OK;
    }
    HRESULT Pause() override {
        if (TakeFailure("Pause")) return E_FAIL;
        // Pausing a stopped graph cues it: the first picture is shown while the clock stays at
        // zero.
        if (m_state == GraphState::Stopped) Start();
        m_state = GraphState::Paused;
        ForEachRenderer([](Renderer* r) { r->Pause(); });
        return S_OK;
    }
    HRESULT Stop() override {
        if (m_state == GraphState::Stopped) return S_OK;
        m_state = GraphState::Stopped;
        // Renderers let go of what they have queued before the source goes back to its beginning.
        ForEachRenderer([](Renderer* r) { r->Stop(); });
        if (SourceFilter* source = Source()) source->m_source.Rewind();
        m_clock = 0.0;
        // Clearing both flags lets the next Run play again after an end or an error; pausing and
        // running would not. Events already queued stay queued.
        m_halted = false;
        m_completed = false;
        return S_OK;
    }

    // IMediaEvent. The movie clock moves one frame per poll of a running graph.
    HRESULT GetEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2, LONG) override {
        if (eventCode == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
        // Only a running graph that has neither ended nor failed moves on. At the default step, 30
        // such polls bring the clock to 0.5 seconds.
        if (m_state == GraphState::Running && !m_halted && !m_completed) {
            m_clock += FrameStep();
            // Advancing before looking at the queue lets the poll that reaches the end return
            // EC_COMPLETE itself. The timeout is not used; the call never waits.
            Advance();
        }
        if (m_events.empty()) {
            *eventCode = 0;
            *param1 = *param2 = 0;
            return E_ABORT;
        }
        Event event = m_events.front();
        m_events.erase(m_events.begin());
        *eventCode = event.code;
        *param1 = event.param1;
        *param2 = event.param2;
        return S_OK;
    }
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override {
        return TakeFailure("FreeEventParams") ? E_FAIL : S_OK;
    }

    double m_clock = 0.0;

    size_t QueuedPictureCount() {
        SourceFilter* source = Source();
        return source ? source->m_source.QueuedPictureCount() : 0;
    }

private:
    static Filter* Ours(IBaseFilter* filter) {
        // Every IBaseFilter in this process comes from this stand-in.
        return static_cast<Filter*>(filter);
    }
    Pin* OurPin(IPin* pin) {
        for (Filter* filter : m_filters) {
            for (int32_t p = 0; p < filter->GetPinCount(); ++p) {
                if (filter->GetPin(p) == pin) return filter->GetPin(p);
            }
        }
        return nullptr;
    }
    // The first source found is the one that is pumped and rewound, so a graph plays one source.
    SourceFilter* Source() {
        for (Filter* filter : m_filters) {
            if (filter->m_kind == FilterKind::Source) return static_cast<SourceFilter*>(filter);
        }
        return nullptr;
    }
    template <class F>
    void ForEachRenderer(F f) {
        for (Filter* filter : m_filters) {
            // The cast relies on every filter that is not a source deriving from Renderer; a new
            // FilterKind has to keep to that.
            if (filter->m_kind != FilterKind::Source) f(static_cast<Renderer*>(filter));
        }
    }
    void Disconnect(Pin* pin) {
        Pin* peer = pin->m_peer;
        if (peer == nullptr) return;
        // Either end may be passed in, so the two are first sorted into output and input.
        Pin* out = pin->m_direction == PINDIR_OUTPUT ? pin : peer;
        Pin* in = pin->m_direction == PINDIR_OUTPUT ? peer : pin;
        // The source drops the stream before the renderer gives up its resources, and the pins are
        // cleared last because m_stream and the owners are read through them.
        static_cast<SourceFilter*>(out->m_owner)->m_source.Disconnect(out->m_stream);
        static_cast<Renderer*>(in->m_owner)->Disconnected();
        out->m_peer = nullptr;
        in->m_peer = nullptr;
    }
    // The first picture is up as soon as the graph leaves the stopped state.
    void Start() {
        m_clock = 0.0;
        Advance();
    }
    void Advance() {
        SourceFilter* source = Source();
        // Without a source the movie counts as ended, so running an empty graph queues EC_COMPLETE
        // at once.
        MovieSource::Result result = source ? source->m_source.Pump(m_clock) : MovieSource::Result::Ended;
        // The flags keep each outcome to one event per playback, until Stop clears them.
        if (result == MovieSource::Result::Ended && !m_completed) {
            m_completed = true;
            m_events.push_back({EC_COMPLETE, S_OK, 0});
        } else if (result == MovieSource::Result::Failed && !m_halted) {
            // The graph stops pushing data after an error.
            m_halted = true;
            m_events.push_back({EC_ERRORABORT, E_FAIL, 0});
        }
    }

    std::atomic<ULONG> m_references{1};
    std::vector<Filter*> m_filters;
    std::vector<Event> m_events;
    GraphState m_state = GraphState::Stopped;
    bool m_halted = false;
    bool m_completed = false;
};

}  // namespace

}  // namespace detail

namespace {

// The three classes are registered with the system from the start.
[[maybe_unused]] const bool s_classesRegistered = [] {
    // Runs while this file's statics are initialised. IFilterGraph2 names the base through which
    // CreateObject drops its creation reference.
    win32::RegisterComClass(CLSID_FilterGraph, &detail::CreateObject<detail::Graph, IFilterGraph2>);
    win32::RegisterComClass(CLSID_VideoMixingRenderer, &detail::CreateVideoRenderer);
    win32::RegisterComClass(CLSID_DSoundRender, &detail::CreateAudioRenderer);
    return true;
}();

}  // namespace

namespace testing {

void SetFrameStep(double seconds) {
    detail::Options& o = detail::TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    o.frameStep = seconds;
}

double GetMovieClock() {
    auto& graphs = detail::LiveGraphs();
    // -1 means that no graph exists, as opposed to 0 for one that has not moved.
    return graphs.empty() ? -1.0 : graphs.back()->m_clock;
}

size_t GetQueuedPictureCount() {
    auto& graphs = detail::LiveGraphs();
    return graphs.empty() ? 0 : graphs.back()->QueuedPictureCount();
}

size_t LiveObjectCount() {
    // Graphs, filters and pin enumerators count themselves once each; pins do not, as they live
    // and die with their filter.
    return detail::TheOptions().liveObjects.load();
}

void FailNextCall(const char* method) {
    detail::Options& o = detail::TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    // The name must match the text the method passes to TakeFailure, such as "GetEvent" style
    // names without a class prefix.
    o.failures.insert(method);
}

void FailSourceReadsAfter(double seconds) {
    detail::Options& o = detail::TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    o.sourceFailureTime = seconds;
}

void Reset() {
    detail::Options& o = detail::TheOptions();
    std::lock_guard<std::mutex> guard(o.lock);
    // The live object count is left alone, since it describes objects that still exist.
    o.failures.clear();
    o.frameStep = 1.0 / 60.0;
    o.sourceFailureTime = -1.0;
}

}  // namespace testing
}  // namespace platform::movie
