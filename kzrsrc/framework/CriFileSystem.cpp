/*
 * Starts and stops the audio library's file system around one shared loader, held in g_loader
 * between the two calls. Allocations are passed on with 4-byte alignment.
 */
#include "CriFileSystem.h"

#include <cstdio>

#include "ZodivMemory.h"
#include "audio/AudioFileSystem.h"

namespace audio = platform::audio;

namespace {

audio::FsLoader* g_loader = nullptr;

void* CriAllocate(void*, uint32_t size) {
    return Zodiv::AllocateAlignedMemory(size, 4);
}

void CriFree(void*, void* block) {
    Zodiv::FreeMemory(block);
}

}  // namespace

void CriErrorCallback(const char* errid, uint32_t p1, uint32_t p2, uint32_t*) {
    std::fprintf(stderr, "Cri Error %s\n", audio::GetErrorMessage(errid, p1, p2));
}

void InitCriFileSystem() {
    // Callback and allocator are registered first, so they are in place while the file system
    // initializes.
    audio::SetErrorCallback(CriErrorCallback);
    audio::SetFileSystemAllocator(CriAllocate, CriFree, nullptr);
    const audio::FileSystemConfig config{0, 16, 64, 2, 16, 1, 16, 16, 256, 0x02720000};
    audio::InitializeFileSystem(config);
    g_loader = audio::CreateLoader();
}

void FinalizeCriFileSystem() {
    // Reverse of start-up: the loader goes before the file system.
    if (g_loader != nullptr) audio::DestroyLoader(g_loader);
    g_loader = nullptr;
    audio::FinalizeFileSystem();
}
