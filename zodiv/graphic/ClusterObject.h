#pragma once
// Objects the drawing layer makes in clusters of its own: each in a list of
// its own, destroyed with the cluster.
#include <cstdint>
#include <new>
#include <type_traits>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptor.h"

namespace vor::zodiv {

// A constructed object of the class in the cluster; null when the list cannot be had.
template <class T, class... Arguments>
T* MakeInCluster(Zodiv::PCluster& cluster, Arguments... arguments) {
    Zodiv::PInstanceList* list = cluster.allocateInstanceList(1, Zodiv::GetTypeDescriptor<T>(), 0);
    return list != nullptr ? ::new (list->slot(0)) T(arguments...) : nullptr;
}

// Calls visit(object) for every live object of the class (or a class derived
// from it) in the cluster, in instance-list order; a visit that returns false
// ends the walk. Nothing for a null cluster.
template <class T, class Visit>
void ForEachInstance(const Zodiv::PCluster* cluster, Visit visit) {
    if (cluster == nullptr) return;
    const Zodiv::PClassDescriptor* descriptor = Zodiv::GetTypeDescriptor<T>();
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list; list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(descriptor)) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* object = list->objectAtIndex(i);
            if (object == nullptr) continue;
            T* typed = static_cast<T*>(static_cast<Zodiv::PBase*>(object));
            if constexpr (std::is_same_v<decltype(visit(typed)), bool>) {
                if (!visit(typed)) return;
            } else {
                visit(typed);
            }
        }
    }
}

// The first live object of the class (or a derived one) in the cluster; null
// when none.
template <class T>
T* FirstInstance(const Zodiv::PCluster* cluster) {
    T* found = nullptr;
    ForEachInstance<T>(cluster, [&](T* object) {
        found = object;
        return false;
    });
    return found;
}

}  // namespace vor::zodiv
