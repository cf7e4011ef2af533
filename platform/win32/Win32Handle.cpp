#include "win32/Win32Handle.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::win32 {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 4;  // handle values are multiples of 4, as on Windows
    std::map<std::string, std::deque<DWORD>, std::less<>> failures;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> ObjectFromHandle(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    {
        HandleTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == t.objects.end()) return false;
        object = std::move(it->second);
        t.objects.erase(it);
    }
    object->onClose();  // outside the table lock: closing may take other locks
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
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.failures.empty()) return false;
    auto it = t.failures.find(std::string_view(function));
    if (it == t.failures.end()) return false;
    SetLastError(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) t.failures.erase(it);
    return true;
}

namespace testing {

void FailNextCall(const char* function, DWORD error) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.failures[function].push_back(error);
}

void ClearForcedFailures() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.failures.clear();
}

size_t OpenHandleCount() {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.objects.size();
}

}  // namespace testing
}  // namespace platform::win32
