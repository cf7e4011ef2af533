#pragma once
// Objects the drawing layer makes in clusters of its own: each in a list of
// its own, destroyed with the cluster.
#include <new>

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

}  // namespace vor::zodiv
