#include "audio/CriFs.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace platform::audio {

// A loader: the kit's handle for reading files; it holds nothing yet.
struct CriFsLoaderObj {
    CriUint32 m_reserved;
};

namespace {

// The kit may be called from its own threads; one lock keeps its state.
struct FsState {
    std::mutex lock;
    bool initialized = false;
    CriFsConfig config{};
    CriFsMallocFunc mallocFunc = nullptr;
    void* mallocObj = nullptr;
    CriFsFreeFunc freeFunc = nullptr;
    void* freeObj = nullptr;
    std::vector<CriFsLoaderObj*> loaders;
    int userBlocks = 0;
    std::vector<std::string> log;
    std::vector<std::string> failures;
};

FsState& State() {
    static FsState state;
    return state;
}

bool ConsumeFailure(FsState& s, const char* function) {
    auto it = std::find(s.failures.begin(), s.failures.end(), function);
    if (it == s.failures.end()) return false;
    s.failures.erase(it);
    return true;
}

void* Allocate(FsState& s, CriUint32 size) {
    if (s.mallocFunc == nullptr) return nullptr;
    void* block = s.mallocFunc(s.mallocObj, size);
    if (block != nullptr) ++s.userBlocks;
    return block;
}

void Release(FsState& s, void* block) {
    if (block == nullptr || s.freeFunc == nullptr) return;
    s.freeFunc(s.freeObj, block);
    --s.userBlocks;
}

void DestroyLoaders(FsState& s) {
    for (CriFsLoaderObj* loader : s.loaders) Release(s, loader);
    s.loaders.clear();
}

}  // namespace

void criFs_SetUserMallocFunction(CriFsMallocFunc func, void* obj) {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log.emplace_back("criFs_SetUserMallocFunction");
    s.mallocFunc = func;
    s.mallocObj = obj;
}

void criFs_SetUserFreeFunction(CriFsFreeFunc func, void* obj) {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.log.emplace_back("criFs_SetUserFreeFunction");
    s.freeFunc = func;
    s.freeObj = obj;
}

CriError criFs_InitializeLibrary(const CriFsConfig* config, void* work, CriSint32 worksize) {
    const char* error = nullptr;
    CriError result = CRIERR_OK;
    {
        FsState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.emplace_back("criFs_InitializeLibrary");
        if (ConsumeFailure(s, "criFs_InitializeLibrary")) {
            result = CRIERR_NG;
        } else if (s.initialized) {
            error = "E0001";
            result = CRIERR_UNSAFE_FUNCTION_CALL;
        } else if (config == nullptr || worksize < 0) {
            error = "E0008";
            result = CRIERR_INVALID_PARAMETER;
        } else if (config->version != CRI_FS_VERSION) {
            error = "E0002";
            result = CRIERR_INVALID_PARAMETER;
        } else if (config->max_path == 0 || config->thread_model > 3) {
            error = "E0003";
            result = CRIERR_INVALID_PARAMETER;
        } else if (work == nullptr && (s.mallocFunc == nullptr || s.freeFunc == nullptr)) {
            error = "E0004";
            result = CRIERR_INVALID_PARAMETER;
        } else {
            s.initialized = true;
            s.config = *config;
        }
    }
    // The callback runs outside the lock: it may call back into the kit.
    if (error != nullptr) RaiseCriError(error);
    return result;
}

CriError criFs_FinalizeLibrary() {
    const char* error = nullptr;
    CriError result = CRIERR_OK;
    {
        FsState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.emplace_back("criFs_FinalizeLibrary");
        if (!s.initialized) {
            error = "E0005";
            result = CRIERR_LIBRARY_NOT_INITIALIZED;
        } else if (!s.loaders.empty()) {
            error = "E0009";
            result = CRIERR_UNSAFE_FUNCTION_CALL;
        } else {
            s.initialized = false;
        }
    }
    if (error != nullptr) RaiseCriError(error);
    return result;
}

CriBool criFs_IsInitialized() {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialized ? CRI_TRUE : CRI_FALSE;
}

CriError criFsLoader_Create(CriFsLoaderHn* loader) {
    const char* error = nullptr;
    CriError result = CRIERR_OK;
    {
        FsState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.emplace_back("criFsLoader_Create");
        if (loader == nullptr) return CRIERR_INVALID_PARAMETER;
        *loader = nullptr;
        if (!s.initialized) {
            error = "E0005";
            result = CRIERR_LIBRARY_NOT_INITIALIZED;
        } else if (s.loaders.size() >= s.config.num_loaders) {
            error = "E0006";
            result = CRIERR_NG;
        } else if (ConsumeFailure(s, "criFsLoader_Create")) {
            error = "E0007";
            result = CRIERR_FAILED_TO_ALLOCATE_MEMORY;
        } else {
            void* block = Allocate(s, sizeof(CriFsLoaderObj));
            if (block == nullptr) {
                error = "E0007";
                result = CRIERR_FAILED_TO_ALLOCATE_MEMORY;
            } else {
                auto* object = new (block) CriFsLoaderObj{0};
                s.loaders.push_back(object);
                *loader = object;
            }
        }
    }
    if (error != nullptr) RaiseCriError(error);
    return result;
}

CriError criFsLoader_Destroy(CriFsLoaderHn loader) {
    {
        FsState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.log.emplace_back("criFsLoader_Destroy");
        auto it = std::find(s.loaders.begin(), s.loaders.end(), loader);
        if (it != s.loaders.end()) {
            s.loaders.erase(it);
            Release(s, loader);
            return CRIERR_OK;
        }
    }
    RaiseCriError("E0008");
    return CRIERR_INVALID_PARAMETER;
}

namespace testing {

std::vector<std::string> FsCallLog() {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.log;
}

void ResetFs() {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    DestroyLoaders(s);
    s.initialized = false;
    s.config = CriFsConfig{};
    s.mallocFunc = nullptr;
    s.mallocObj = nullptr;
    s.freeFunc = nullptr;
    s.freeObj = nullptr;
    s.userBlocks = 0;
    s.log.clear();
    s.failures.clear();
}

CriFsConfig FsConfig() {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.config;
}

int LiveLoaders() {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<int>(s.loaders.size());
}

int UserBlocksOutstanding() {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.userBlocks;
}

void FailNextFsCall(const char* function) {
    FsState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.failures.emplace_back(function);
}

}  // namespace testing
}  // namespace platform::audio
