#include "CriFileSystem.h"

#include <cstdio>

#include "ZodivMemory.h"
#include "audio/CriFs.h"

namespace audio = platform::audio;

namespace {

audio::CriFsLoaderHn g_loader = nullptr;

void* CriAllocate(void*, audio::CriUint32 size) {
    return Zodiv::AllocateAlignedMemory(size, 4);
}

void CriFree(void*, void* block) {
    Zodiv::FreeMemory(block);
}

}  // namespace

void CriErrorCallback(const char* errid, uint32_t p1, uint32_t p2, uint32_t*) {
    std::fprintf(stderr, "Cri Error %s\n", audio::criErr_ConvertIdToMessage(errid, p1, p2));
}

void InitCriFileSystem() {
    audio::criErr_SetCallback(CriErrorCallback);
    audio::criFs_SetUserMallocFunction(CriAllocate, nullptr);
    audio::criFs_SetUserFreeFunction(CriFree, nullptr);
    const audio::CriFsConfig config{0, 16, 64, 2, 16, 1, 16, 16, 256, 0x02720000};
    audio::criFs_InitializeLibrary(&config, nullptr, 0);
    audio::criFsLoader_Create(&g_loader);
}

void FinalizeCriFileSystem() {
    if (g_loader != nullptr) audio::criFsLoader_Destroy(g_loader);
    g_loader = nullptr;
    audio::criFs_FinalizeLibrary();
}
