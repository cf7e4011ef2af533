#include "TLoad.h"

#include <atomic>
#include <cstring>
#include <new>

#include "ZodivMemory.h"
#include "win32/Win32File.h"
#include "win32/Win32Thread.h"

namespace win32 = platform::win32;

// What the task and its reader share. It lives until both are done with it,
// so a task deleted while its read runs leaves the reader something to write to.
struct LoadReaderCell {
    std::atomic<int32_t> m_result;  // -2 while the read runs, -1 not opened, else bytes read
    std::atomic<int32_t> m_references;
    char* m_path;                   // the request's path, allocated behind the cell
};

namespace {

constexpr int32_t kReading = -2;
constexpr int32_t kNotOpened = -1;

alignas(16) uint8_t g_loadBuffer[LOAD_BUFFER_SIZE];
// Touched by the main thread only: a TLoad holds the buffer.
uint32_t g_busy = 0;
// Set while a reader thread may still write into the buffer. A TLoad deleted
// during its read frees the busy flag, but the next load must not start
// while the old reader still writes.
std::atomic<bool> g_readerActive{false};

LoadReaderCell* NewCell(const char* path) {
    const size_t length = std::strlen(path);
    void* block = Zodiv::AllocateMemory(sizeof(LoadReaderCell) + length + 1);
    if (block == nullptr) return nullptr;
    auto* cell = new (block) LoadReaderCell{{kReading}, {1}, static_cast<char*>(block) + sizeof(LoadReaderCell)};
    std::memcpy(cell->m_path, path, length + 1);
    return cell;
}

void ReleaseCell(LoadReaderCell* cell) {
    if (cell != nullptr && cell->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        cell->~LoadReaderCell();
        Zodiv::FreeMemory(cell);
    }
}

win32::DWORD ReadWholeFile(void* parameter) {
    auto* cell = static_cast<LoadReaderCell*>(parameter);
    int32_t result = kNotOpened;
    win32::HANDLE file = win32::CreateFileA(cell->m_path, win32::GENERIC_READ, win32::FILE_SHARE_READ, nullptr,
                                            win32::OPEN_EXISTING, win32::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != win32::INVALID_HANDLE_VALUE) {
        win32::DWORD read = 0;
        if (!win32::ReadFile(file, g_loadBuffer, LOAD_BUFFER_SIZE, &read, nullptr)) read = 0;
        win32::CloseHandle(file);
        result = static_cast<int32_t>(read);
    }
    // The buffer is free before the result shows, so the poll that sees the
    // result also sees the buffer free.
    g_readerActive.store(false, std::memory_order_release);
    cell->m_result.store(result, std::memory_order_release);
    ReleaseCell(cell);
    return 0;
}

}  // namespace

uint8_t* GetLoadBuffer() {
    return g_loadBuffer;
}

TLoad::TLoad(const char* path, int32_t* sizeOut, vor::TaskEventCode successCode, vor::TaskEventCode failureCode,
             int32_t kind)
    : m_request{nullptr, sizeOut, successCode, failureCode, kind, 0, nullptr} {
    if (path == nullptr) path = "";
    if (kind == 1 && path[0] == '.' && path[1] == '.') {
        constexpr char kHost[] = "/hostapp";
        const size_t rest = std::strlen(path + 2);
        char* rewritten = static_cast<char*>(Zodiv::AllocateMemory(sizeof(kHost) + rest));
        if (rewritten != nullptr) {
            std::memcpy(rewritten, kHost, sizeof(kHost) - 1);
            std::memcpy(rewritten + sizeof(kHost) - 1, path + 2, rest + 1);
            m_request.m_cell = NewCell(rewritten);
            Zodiv::FreeMemory(rewritten);
        }
    } else {
        m_request.m_cell = NewCell(path);
    }
    if (m_request.m_cell != nullptr) m_request.m_path = m_request.m_cell->m_path;
}

TLoad::~TLoad() {
    // Only the request that took the buffer gives it back.
    if (m_request.m_started) g_busy = 0;
    ReleaseCell(m_request.m_cell);
}

int32_t TLoad::Init() {
    if (g_busy || g_readerActive.load(std::memory_order_acquire)) return 0;
    g_busy = 1;
    m_request.m_started = 1;
    LoadReaderCell* cell = m_request.m_cell;
    if (cell == nullptr) return 1;  // no memory for the request: Update reports the failure
    cell->m_references.fetch_add(1, std::memory_order_relaxed);
    g_readerActive.store(true, std::memory_order_relaxed);
    win32::HANDLE thread = win32::CreateThread(nullptr, 0, ReadWholeFile, cell, 0, nullptr);
    if (thread == nullptr) {
        g_readerActive.store(false, std::memory_order_relaxed);
        cell->m_references.fetch_sub(1, std::memory_order_relaxed);
        cell->m_result.store(kNotOpened, std::memory_order_relaxed);
        return 1;
    }
    win32::CloseHandle(thread);  // detached: the reader ends on its own
    return 1;
}

int32_t TLoad::Update() {
    LoadReaderCell* cell = m_request.m_cell;
    const int32_t result = cell != nullptr ? cell->m_result.load(std::memory_order_acquire) : kNotOpened;
    if (result == kReading) return 1;
    vor::Task* parent = GetParent();
    if (result < 0) {
        if (parent != nullptr) parent->PostEvent(m_request.m_failureCode);
    } else {
        if (m_request.m_sizeOut != nullptr) *m_request.m_sizeOut = result;
        if (parent != nullptr) parent->PostEvent(m_request.m_successCode);
    }
    return 3;
}
