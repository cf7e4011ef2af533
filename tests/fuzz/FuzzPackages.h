#pragma once
// What the package and archive fuzz targets share: a walk over an opened
// container's files and names, and the one slot packages register into.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "FuzzQuiet.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivType.h"

namespace fuzzsupport {

inline volatile size_t g_sink;

// Touches the first and last byte of a block, so that a bad range is read.
inline void Touch(const void* data, size_t size) {
    if (data != nullptr && size > 0) {
        g_sink = static_cast<const uint8_t*>(data)[0] + static_cast<const uint8_t*>(data)[size - 1];
    }
}

inline void ReadContainer(const void* c) {
    for (int32_t index = 0; index < CatContainer::GetTypeCount(c); ++index) {
        const int32_t id = CatContainer::GetTypeId(c, index);
        for (int32_t i = 0; i < CatContainer::GetFileCount(c, id); ++i) {
            Touch(CatContainer::GetFileData(c, id, i), CatContainer::GetFileSize(c, id, i));
            if (const char* name = CatContainer::GetFileName(c, id, i)) g_sink = std::strlen(name);
        }
    }
}

// With the cluster loader started, as the cluster loader's target starts it:
// clusters of classes it does not know fail as in a package of another
// program, empty clusters load.

inline CCatAsset* PackageSlot() {
    static CCatAssetManager* s_manager = [] {
        SilenceEngineOutput();
        Zodiv::RegisterBasicTypes();
        static Zodiv::PSerialization::PUtilitySerialization s_module;
        s_module.initialize();
        auto* manager = new CCatAssetManager;
        manager->Resize(1);
        return manager;
    }();
    return s_manager->GetAsset(0);
}

}  // namespace fuzzsupport
