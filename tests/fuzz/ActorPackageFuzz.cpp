// Fuzz target of the actor-package reader: a package that opens is
// registered into a slot and finished, its clusters walked, then made into an
// actor asset (model and part clusters), with its action data, raw blobs and
// motions loaded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ActorAsset.h"
#include "AssetAnim.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "ClusterWalk.h"
#include "Engine/ZodivEngine.h"
#include "FuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        fuzzsupport::SilenceEngineOutput();
        return Zodiv::InitializeEngine() == Zodiv::PE_NOERR;
    }();
    if (!started || size > (1u << 20)) return 0;
    std::vector<uint8_t> image(data, data + size);
    if (CatContainer::Open(image.data(), image.size(), "actor.cat") != Zodiv::PE_NOERR) return 0;
    CCatAssetManager packages;
    if (packages.Resize(1) != Zodiv::PE_NOERR) return 0;
    CCatAsset* slot = packages.AcquireAsset("actor");
    if (CCatAssetManager::RegisterCat(slot, image.data(), "actor.cat") != Zodiv::PE_NOERR ||
        CCatAssetManager::FinishAsset(slot) != Zodiv::PE_NOERR)
        return 0;
    // The clusters the package finished, walked as the game reaches them.
    for (int32_t type = 0; type < CatContainer::TYPE_ID_COUNT; ++type)
        for (int32_t n = 0; n < CCatAssetManager::GetCount(slot, type); ++n)
            if (Zodiv::PCluster* cluster = CCatAssetManager::GetCluster(slot, n, type))
                fuzzsupport::WalkCluster(*cluster);
    CHash name("actor");
    CAssetEntryParam param;
    param.m_name = &name;
    param.m_package = &packages;
    CAcrAsset asset(param);
    for (int32_t k = 0; k < 2; ++k) {
        asset.LoadActBin(&packages, 0, k);
        asset.LoadShk(&packages, 0, k);
        asset.LoadSgb(&packages, 0, k);
        asset.LoadComBone(&packages, 0, k);
    }
    asset.AddChildAsset(&packages, 0);
    (void)HasPartsClusters(&packages, 0);
    return 0;
}
