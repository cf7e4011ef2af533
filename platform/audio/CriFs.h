#pragma once
// The audio kit's file system: the library the kit's other parts read their
// files through. The game brings it up with a configuration of ten 32-bit
// words and an allocator of its own, and keeps one loader handle.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/CriError.h"

namespace platform::audio {

// The version word of this kit; a configuration must carry it.
constexpr CriUint32 CRI_FS_VERSION = 0x02720000;

struct CriFsConfig {
    CriUint32 thread_model;
    CriUint32 num_binders;
    CriUint32 num_loaders;
    CriUint32 num_group_loaders;
    CriUint32 num_stdio_handles;
    CriUint32 num_installers;
    CriUint32 max_binds;
    CriUint32 max_files;
    CriUint32 max_path;
    CriUint32 version;
};
static_assert(sizeof(CriFsConfig) == 40, "the configuration is ten 32-bit words");

using CriFsMallocFunc = void* (*)(void* obj, CriUint32 size);
using CriFsFreeFunc = void (*)(void* obj, void* mem);

struct CriFsLoaderObj;
using CriFsLoaderHn = CriFsLoaderObj*;

// The allocator the library takes its memory from when no work area is given.
void criFs_SetUserMallocFunction(CriFsMallocFunc func, void* obj);
void criFs_SetUserFreeFunction(CriFsFreeFunc func, void* obj);

// The work area is not used by this kit: pass null and size 0 with an allocator.
CriError criFs_InitializeLibrary(const CriFsConfig* config, void* work, CriSint32 worksize);
// Refused (and reported) while loaders are alive.
CriError criFs_FinalizeLibrary();
CriBool criFs_IsInitialized();

// At most config.num_loaders loaders live at once.
CriError criFsLoader_Create(CriFsLoaderHn* loader);
CriError criFsLoader_Destroy(CriFsLoaderHn loader);

namespace testing {

// The kit's calls in the order they were made, since the last reset.
std::vector<std::string> FsCallLog();
// Empties the call log, forgets staged failures, finalizes a library left
// up by an earlier test (destroying its loaders) and clears the allocator.
void ResetFs();
// The configuration the library was initialized with.
CriFsConfig FsConfig();
int LiveLoaders();
// Blocks taken from the user allocator and not yet given back.
int UserBlocksOutstanding();
// The next call of the named function fails (initialization with
// CRIERR_NG, loader creation with CRIERR_FAILED_TO_ALLOCATE_MEMORY).
void FailNextFsCall(const char* function);

}  // namespace testing
}  // namespace platform::audio
