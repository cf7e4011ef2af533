/*
 * Keeps the state of one file system and the list of loader handles made from it; no file is read
 * here. An allocator has to be set before initialisation, initialisation has to succeed before a
 * loader can be made, and shutting down is refused until the loaders are destroyed. Each loader
 * lives in a block from the caller's allocator, and a counter follows those blocks so that tests
 * can spot leaks.
 */
#include "audio/AudioFileSystem.h"

#include <algorithm>
#include <new>
#include <vector>

#include "audio/AudioKitState.h"

namespace platform::audio {

// A loader: the handle the kit reads files with; it holds nothing yet.
struct FsLoader {
    uint32_t m_reserved;
};

namespace {

using detail::LogCall;
using detail::ReportError;

// Called from the kit's one thread, like the rest of the kit.
struct FileSystem {
    bool initialized = false;
    bool failNextInitialize = false;
    FileSystemConfig config{};
    AllocFunc alloc = nullptr;
    FreeFunc free = nullptr;
    void* object = nullptr;
    // A loader is alive exactly while its pointer is in this list.
    std::vector<FsLoader*> loaders;
    int32_t blocks = 0;
};

FileSystem& TheFileSystem() {
    static FileSystem fileSystem;
    return fileSystem;
}

// Leaves the loaders list alone, so the caller has to drop the pointer itself. This lets
// ResetFileSystem call it while walking the list.
void Release(FileSystem& fs, FsLoader* loader) {
    loader->~FsLoader();
    fs.free(fs.object, loader);
    --fs.blocks;
}

}  // namespace

void SetFileSystemAllocator(AllocFunc alloc, FreeFunc free, void* object) {
    LogCall("SetFileSystemAllocator");
    FileSystem& fs = TheFileSystem();
    fs.alloc = alloc;
    fs.free = free;
    fs.object = object;
}

bool InitializeFileSystem(const FileSystemConfig& config) {
    LogCall("InitializeFileSystem");
    FileSystem& fs = TheFileSystem();
    // Tested before the other conditions and cleared at once, so an armed failure spoils one call,
    // whatever its configuration.
    if (fs.failNextInitialize) {
        fs.failNextInitialize = false;
        ReportError("E-FS: the file system could not start");
        return false;
    }
    if (fs.initialized) {
        ReportError("E-FS: the file system is initialised already");
        return false;
    }
    if (config.version != kFileSystemVersion) {
        ReportError("E-FS: a configuration of another version");
        return false;
    }
    if (config.maxPath == 0) {
        ReportError("E-FS: a configuration without a path length");
        return false;
    }
    if (fs.alloc == nullptr || fs.free == nullptr) {
        ReportError("E-FS: no allocator for the file system");
        return false;
    }
    // Reached after every check has passed, so a refused call leaves the earlier configuration in
    // place.
    fs.config = config;
    fs.initialized = true;
    return true;
}

bool FinalizeFileSystem() {
    LogCall("FinalizeFileSystem");
    FileSystem& fs = TheFileSystem();
    if (!fs.initialized) {
        ReportError("E-FS: the file system is not initialised");
        return false;
    }
    if (!fs.loaders.empty()) {
        ReportError("E-FS: loaders are still alive");
        return false;
    }
    // The allocator stays set, so the file system can be initialised again without another
    // SetFileSystemAllocator.
    fs.initialized = false;
    return true;
}

bool IsFileSystemInitialized() {
    return TheFileSystem().initialized;
}

FsLoader* CreateLoader() {
    LogCall("CreateLoader");
    FileSystem& fs = TheFileSystem();
    if (!fs.initialized) {
        ReportError("E-FS: the file system is not initialised");
        return nullptr;
    }
    // With numLoaders at 1 a second loader is refused until the first is destroyed; at 0 none can
    // be made.
    if (fs.loaders.size() >= fs.config.numLoaders) {
        ReportError("E-FS: no loader is left");
        return nullptr;
    }
    void* block = fs.alloc(fs.object, sizeof(FsLoader));
    if (block == nullptr) {
        ReportError("E-FS: no memory for a loader");
        return nullptr;
    }
    ++fs.blocks;
    FsLoader* loader = new (block) FsLoader{0};
    fs.loaders.push_back(loader);
    return loader;
}

bool DestroyLoader(FsLoader* loader) {
    LogCall("DestroyLoader");
    FileSystem& fs = TheFileSystem();
    // Compares addresses without touching the loader, so a null or already destroyed pointer that
    // is not in the list is reported rather than followed.
    auto it = std::find(fs.loaders.begin(), fs.loaders.end(), loader);
    if (it == fs.loaders.end()) {
        ReportError("E-FS: no such loader");
        return false;
    }
    fs.loaders.erase(it);
    Release(fs, loader);
    return true;
}

namespace testing {

FileSystemConfig GetFileSystemConfig() {
    return TheFileSystem().config;
}

int32_t GetLiveLoaders() {
    return static_cast<int32_t>(TheFileSystem().loaders.size());
}

int32_t GetFileSystemBlocks() {
    return TheFileSystem().blocks;
}

void FailNextFileSystemInitialize() {
    TheFileSystem().failNextInitialize = true;
}

void ResetFileSystem() {
    FileSystem& fs = TheFileSystem();
    for (FsLoader* loader : fs.loaders) Release(fs, loader);
    // Clears an armed failure and the configuration too. It must follow the loop, which still
    // needs the free function.
    fs = FileSystem{};
}

}  // namespace testing
}  // namespace platform::audio
