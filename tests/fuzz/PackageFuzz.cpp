// Fuzz target of asset packages: the container checked, swapped and
// registered into a slot, then every lookup over what was registered.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "FuzzPackages.h"

namespace {

using fuzzsupport::g_sink;
using fuzzsupport::Touch;

// Walks the slot three ways: by type and index, by the names its own entry list gives, and through
// its shared names. Since the names come from the slot itself, the named lookups ask for entries
// that are listed.
void ReadSlot(CCatAsset* slot) {
    for (int32_t type = 0; type < CatContainer::TYPE_ID_COUNT; ++type) {
        for (int32_t n = 0; n < CCatAssetManager::GetCount(slot, type); ++n) {
            // Starts at zero for each lookup, so a size left unwritten makes Touch cover no bytes.
            uint32_t size = 0;
            g_sink = reinterpret_cast<size_t>(CCatAssetManager::GetCluster(slot, n, type));
            Touch(CCatAssetManager::GetData(slot, n, type, &size), size);
        }
    }
    // The entry count is not asked for; the first null entry ends the loop.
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
    CCatAsset* slot = fuzzsupport::PackageSlot();
    // A loader works on its own copy: the load buffer.
    std::vector<uint8_t> image(data, data + size);
    // Must succeed before anything else reads the image, because the later calls take the bare
    // pointer without a size.
    if (CatContainer::Open(image.data(), image.size(), "fuzz.cat") != Zodiv::PE_NOERR) return 0;
    fuzzsupport::ReadContainer(image.data());
    CCatAssetManager::RegisterCat(slot, image.data(), "fuzz.cat");
    CCatAssetManager::FinishAsset(slot);
    ReadSlot(slot);
    // The slot was registered with a pointer into image, so it is released while that vector is
    // still alive.
    CCatAssetManager::ReleaseAsset(slot);
    return 0;
}
