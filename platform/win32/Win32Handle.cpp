#include "win32/Win32Handle.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace platform::win32 {

// One cache line each: every call on a handle counts itself in and out of its
// slot, and threads busy with one object must not slow those of the next.
struct alignas(64) HandleSlot {
    std::atomic<uint32_t> state{0};
    KernelObject* object = nullptr;
    const std::type_info* type = nullptr;
    std::shared_ptr<KernelObject> owner;
};

namespace {

constexpr uint32_t kOpen = 1u << 31;  // in HandleSlot::state; the rest counts calls using the object

constexpr size_t kChunkSlots = 1024;
constexpr size_t kChunks = 65536;  // handle values ever given: 64 Mi

struct HandleTable {
    // Chunks of slots, made as handle values reach them and kept while the
    // process runs, so a lookup needs no lock: value / 4 - 1 is the slot.
    std::atomic<HandleSlot*> chunks[kChunks] = {};
    std::mutex chunkLock;
    std::atomic<uintptr_t> next{4};  // handle values are multiples of 4, as on Windows
    std::atomic<size_t> open{0};

    std::mutex failureLock;
    std::atomic<bool> anyFailures{false};
    std::map<std::string, std::deque<DWORD>, std::less<>> failures;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // never destroyed: threads may close handles at exit
    return *table;
}

thread_local DWORD t_lastError = ERROR_SUCCESS;

HandleSlot* FindSlot(HANDLE handle, bool create) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < 4 || value % 4 != 0) return nullptr;
    size_t index = value / 4 - 1;
    if (index / kChunkSlots >= kChunks) return nullptr;
    HandleTable& t = Table();
    std::atomic<HandleSlot*>& chunk = t.chunks[index / kChunkSlots];
    HandleSlot* slots = chunk.load(std::memory_order_acquire);
    if (slots == nullptr) {
        if (!create) return nullptr;
        std::lock_guard<std::mutex> guard(t.chunkLock);
        slots = chunk.load(std::memory_order_relaxed);
        if (slots == nullptr) {
            slots = new HandleSlot[kChunkSlots];
            chunk.store(slots, std::memory_order_release);
        }
    }
    return &slots[index % kChunkSlots];
}

// A use of an open slot's object, or false.
bool Enter(HandleSlot& slot) {
    uint32_t state = slot.state.load(std::memory_order_relaxed);
    do {
        if ((state & kOpen) == 0) return false;
    } while (!slot.state.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return true;
}

// The last use of a closed slot drops the object.
void Leave(HandleSlot& slot) {
    if (slot.state.fetch_sub(1, std::memory_order_acq_rel) == 1) slot.owner.reset();
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    uintptr_t value = t.next.fetch_add(4, std::memory_order_relaxed);
    HandleSlot* slot = FindSlot(reinterpret_cast<HANDLE>(value), true);
    if (slot == nullptr) return nullptr;  // every handle value has been given
    slot->object = object.get();
    slot->type = &typeid(*object);
    slot->owner = std::move(object);
    t.open.fetch_add(1, std::memory_order_relaxed);
    slot->state.store(kOpen, std::memory_order_release);
    return reinterpret_cast<HANDLE>(value);
}

HandleUse::HandleUse(HANDLE handle) {
    HandleSlot* slot = FindSlot(handle, false);
    if (slot == nullptr || !Enter(*slot)) return;
    m_slot = slot;
    m_object = slot->object;
    m_type = slot->type;
}

HandleUse::~HandleUse() {
    if (m_slot != nullptr) Leave(*m_slot);
}

bool IsHandleOpen(HANDLE handle) {
    HandleSlot* slot = FindSlot(handle, false);
    return slot != nullptr && (slot->state.load(std::memory_order_acquire) & kOpen) != 0;
}

std::shared_ptr<KernelObject> ObjectFromHandle(HANDLE handle) {
    HandleSlot* slot = FindSlot(handle, false);
    if (slot == nullptr || !Enter(*slot)) return nullptr;
    std::shared_ptr<KernelObject> owner = slot->owner;
    Leave(*slot);
    return owner;
}

bool ReleaseHandle(HANDLE handle) {
    HandleSlot* slot = FindSlot(handle, false);
    if (slot == nullptr || !Enter(*slot)) return false;
    uint32_t state = slot->state.load(std::memory_order_relaxed);
    do {
        if ((state & kOpen) == 0) {  // another thread closed it first
            Leave(*slot);
            return false;
        }
    } while (!slot->state.compare_exchange_weak(state, state & ~kOpen, std::memory_order_acq_rel,
                                                std::memory_order_relaxed));
    Table().open.fetch_sub(1, std::memory_order_relaxed);
    slot->object->onClose();  // still held by this call's use
    Leave(*slot);
    return true;
}

BOOL CloseHandle(HANDLE handle) {
    if (ConsumeForcedFailure("CloseHandle")) return FALSE;
    std::shared_ptr<KernelObject> object = ObjectFromHandle(handle);
    if (object == nullptr || !object->closableByCloseHandle() || !ReleaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError() {
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

bool ConsumeForcedFailure(const char* function) {
    HandleTable& t = Table();
    if (!t.anyFailures.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> guard(t.failureLock);
    auto it = t.failures.find(std::string_view(function));
    if (it == t.failures.end()) return false;
    SetLastError(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) t.failures.erase(it);
    t.anyFailures.store(!t.failures.empty(), std::memory_order_release);
    return true;
}

namespace testing {

void FailNextCall(const char* function, DWORD error) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.failureLock);
    t.failures[function].push_back(error);
    t.anyFailures.store(true, std::memory_order_release);
}

void ClearForcedFailures() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.failureLock);
    t.failures.clear();
    t.anyFailures.store(false, std::memory_order_release);
}

size_t OpenHandleCount() {
    return Table().open.load(std::memory_order_relaxed);
}

}  // namespace testing
}  // namespace platform::win32
