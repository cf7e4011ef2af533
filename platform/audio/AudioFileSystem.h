#pragma once
// The kit's file system: the library its other parts read files through. The
// game brings it up with a configuration of ten 32-bit words and an allocator
// of its own, and keeps one loader. Errors go to the kit's error callback
// (AudioKit.h); the calls that change state join the kit's call log.
#include <cstdint>

#include "audio/AudioKit.h"

namespace platform::audio {

// The version word of this kit's file system; a configuration must carry it.
constexpr uint32_t kFileSystemVersion = 0x02720000;

struct FileSystemConfig {
    uint32_t threadModel;
    uint32_t numBinders;
    uint32_t numLoaders;
    uint32_t numGroupLoaders;
    uint32_t numStdioHandles;
    uint32_t numInstallers;
    uint32_t maxBinds;
    uint32_t maxFiles;
    uint32_t maxPath;
    uint32_t version;
};
static_assert(sizeof(FileSystemConfig) == 40, "the configuration is ten 32-bit words");

struct FsLoader;

// The allocator the file system takes its memory from; it needs one, as
// this kit takes no work area.
void SetFileSystemAllocator(AllocFunc alloc, FreeFunc free, void* object);
// False, with the reason reported, when already up, for another version, for
// a configuration without a path length or without an allocator.
bool InitializeFileSystem(const FileSystemConfig& config);
// False while loaders are alive or when it is not up.
bool FinalizeFileSystem();
bool IsFileSystemInitialized();

// At most numLoaders loaders live at once; null when none can be made.
FsLoader* CreateLoader();
// False for a loader that is not alive.
bool DestroyLoader(FsLoader* loader);

namespace testing {

FileSystemConfig GetFileSystemConfig();
int32_t GetLiveLoaders();
// Blocks taken from the file system's allocator and not yet returned.
int32_t GetFileSystemBlocks();
// The next InitializeFileSystem fails.
void FailNextFileSystemInitialize();
// Takes the file system down whatever it holds (loaders destroyed) and
// forgets its allocator: a clean start for the next test.
void ResetFileSystem();

}  // namespace testing
}  // namespace platform::audio
