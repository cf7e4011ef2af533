// Fuzz target of asset packages: the container checked, swapped and
// registered into a slot, then every lookup over what was registered.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "FuzzQuiet.h"

namespace {

volatile size_t g_sink;

void Touch(const void* data, size_t size) {
    if (data != nullptr && size > 0) g_sink = static_cast<const uint8_t*>(data)[0] + static_cast<const uint8_t*>(data)[size - 1];
}

void ReadContainer(const void* c) {
    for (int32_t index = 0; index < CatContainer::GetTypeCount(c); ++index) {
        const int32_t id = CatContainer::GetTypeId(c, index);
        for (int32_t i = 0; i < CatContainer::GetFileCount(c, id); ++i) {
            Touch(CatContainer::GetFileData(c, id, i), CatContainer::GetFileSize(c, id, i));
            if (const char* name = CatContainer::GetFileName(c, id, i)) g_sink = std::strlen(name);
        }
    }
}

void ReadSlot(CCatAsset* slot) {
    for (int32_t type = 0; type < CatContainer::TYPE_ID_COUNT; ++type) {
        for (int32_t n = 0; n < CCatAssetManager::GetCount(slot, type); ++n) {
            uint32_t size = 0;
            g_sink = reinterpret_cast<size_t>(CCatAssetManager::GetCluster(slot, n, type));
            Touch(CCatAssetManager::GetData(slot, n, type, &size), size);
        }
    }
    for (int32_t i = 0; const CatEntryName* entry = CCatAssetManager::GetEntryName(slot, i); ++i) {
        uint32_t size = 0;
        g_sink = reinterpret_cast<size_t>(CCatAssetManager::FindCluster(slot, entry->m_name, 0, 0, 1 << 20));
        Touch(CCatAssetManager::FindData(slot, entry->m_name, 0, 0, 1 << 20, &size), size);
        g_sink = size_t(CCatAssetManager::CountNamed(slot, entry->m_name, 0, 1 << 20));
    }
    for (int32_t i = 0; i < slot->GetSharedNameCount(); ++i) g_sink = std::strlen(slot->GetSharedName(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCatAssetManager* s_manager = [] {
        fuzzsupport::SilenceEngineOutput();
        testsupport::StartClusterLoading();
        auto* manager = new CCatAssetManager;
        manager->Resize(1);
        return manager;
    }();
    // A loader works on its own copy: the load buffer.
    std::vector<uint8_t> image(data, data + size);
    if (CatContainer::Open(image.data(), image.size(), "fuzz.cat") != Zodiv::PE_NOERR) return 0;
    ReadContainer(image.data());
    CCatAsset* slot = s_manager->GetAsset(0);
    CCatAssetManager::RegisterCat(slot, image.data(), "fuzz.cat");
    CCatAssetManager::FinishAsset(slot);
    ReadSlot(slot);
    CCatAssetManager::ReleaseAsset(slot);
    return 0;
}
