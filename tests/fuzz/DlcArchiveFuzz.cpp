// Fuzz target of additional-content archives: unscrambled, the package of
// the seeds' name found in the directory, checked and registered.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "DlcImage.h"
#include "FuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCatAssetManager* s_manager = [] {
        fuzzsupport::SilenceEngineOutput();
        testsupport::StartClusterLoading();
        auto* manager = new CCatAssetManager;
        manager->Resize(1);
        return manager;
    }();
    if (size > 0xFFFFFFFFu) return 0;
    std::vector<uint8_t> image(data, data + size);
    const uint32_t length = static_cast<uint32_t>(size);
    DescrambleDlcImage(image.data(), length);
    uint32_t offset = 0;
    if (FindDlcPackage(image.data(), length, vor::CalcNameHash("fuzzpack"), &offset) != nullptr) return 0;
    if (CatContainer::Open(image.data() + offset, length - offset, "fuzz.dlc") != Zodiv::PE_NOERR) return 0;
    CCatAsset* slot = s_manager->GetAsset(0);
    CCatAssetManager::RegisterCat(slot, image.data() + offset, "fuzz.dlc");
    CCatAssetManager::ReleaseAsset(slot);
    return 0;
}
