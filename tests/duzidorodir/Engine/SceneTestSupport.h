#pragma once
// The scene suites' cluster helpers: a written cluster loaded from memory and
// the first list of a class in it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"

namespace scenetest {

// The first object of the class's list (through its reflected base) and the list's count.
template <class T>
T* FirstOf(Zodiv::PCluster& cluster, uint32_t* count = nullptr) {
    for (Zodiv::PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != Zodiv::GetTypeDescriptor<T>()) continue;
        if (count) *count = list->m_count;
        return static_cast<T*>(static_cast<Zodiv::PBase*>(list->m_firstObject));
    }
    return nullptr;
}

inline Zodiv::PResult LoadCluster(const std::vector<uint8_t>& file, std::unique_ptr<Zodiv::PCluster>& cluster) {
    cluster = std::make_unique<Zodiv::PCluster>();
    Zodiv::PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    return Zodiv::PSerialization::PBinary::LoadCluster(stream, *cluster);
}

}  // namespace scenetest
