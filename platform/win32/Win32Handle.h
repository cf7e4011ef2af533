#pragma once
// Kernel objects behind HANDLE values, the calling thread's last error, and the
// tests' forced failures. Files, directory finds, threads and events are all
// kernel objects: they register here and CloseHandle drops them.
#include <memory>
#include <typeinfo>

#include "win32/Win32Types.h"

namespace platform::win32 {

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// Not constexpr: a pointer made from an integer. All bits set, as on Windows.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t(0));

// What a HANDLE stands for. Objects are shared: a call that looked one up keeps
// it alive even when another thread closes the handle meanwhile.
class KernelObject {
public:
    virtual ~KernelObject();
    // Runs once, when the handle is closed.
    virtual void onClose() {}
    // Find handles refuse CloseHandle; they want FindClose.
    virtual bool closableByCloseHandle() const { return true; }
};

// Gives the object a fresh handle value (never reused while the process runs).
HANDLE RegisterObject(std::shared_ptr<KernelObject> object);
// Null for an unknown, closed or invalid handle.
std::shared_ptr<KernelObject> ObjectFromHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> ObjectFromHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(ObjectFromHandle(handle));
}
struct HandleSlot;

// Keeps a handle's object alive for one call without copying its owner or
// taking a process-wide lock; as<T>() matches the object's exact type.
class HandleUse {
public:
    explicit HandleUse(HANDLE handle);
    ~HandleUse();
    HandleUse(const HandleUse&) = delete;
    HandleUse& operator=(const HandleUse&) = delete;

    template <class T>
    T* as() const {
        return m_object != nullptr && *m_type == typeid(T) ? static_cast<T*>(m_object) : nullptr;
    }

private:
    HandleSlot* m_slot = nullptr;
    KernelObject* m_object = nullptr;
    const std::type_info* m_type = nullptr;
};

// Whether the handle is open now: a read of its slot, which counts no use.
// Only a caller that holds its own reference to the object may go on using it.
bool IsHandleOpen(HANDLE handle);

// Removes the handle and runs the object's onClose; false for an unknown handle.
bool ReleaseHandle(HANDLE handle);

BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
void SetLastError(DWORD error);

// Called first by every stand-in function a test may make fail: true (with the
// last error set to the staged code) when a failure was staged for it.
bool ConsumeForcedFailure(const char* function);

namespace testing {

// The next call of `function` (e.g. "ReadFile") fails with `error`. Staging
// twice fails the next two calls.
void FailNextCall(const char* function, DWORD error);
void ClearForcedFailures();
// Handles currently open, to catch leaks.
size_t OpenHandleCount();

}  // namespace testing
}  // namespace platform::win32
