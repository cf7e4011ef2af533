#pragma once
// The cluster loader: one cluster file from a reader stream into an empty
// cluster, in place when every stored class matches the program's, else
// converting member by member.
#include <cstdint>

#include "ZodivResult.h"

namespace Zodiv {
class PClassDescriptor;
class PCluster;
class PInstanceList;
}  // namespace Zodiv

namespace Zodiv::PSerialization {
class PStreamReader;
}

namespace Zodiv::PSerialization::PBinary {

// 0; 11 stream not open; 9 short read (and a header class that grew); 6 bad
// or inconsistent file; 13 out of memory or a stored list of 0 objects; 19
// PClusterHeader, a class, type or object missing; 22 the cluster already
// holds a memory block; 18 and 21 from asset references; else the result of
// class building, a post-load hook or the Direct3D 11 step. The stream is
// left where reading stopped. After a failure the caller destroys the cluster.
PResult LoadCluster(PStreamReader& stream, PCluster& cluster);

// What user fix-up resolvers see of the load: the created lists, one per
// stored list (null where the stored class has no program class).
struct PUserFixupContext {
    PInstanceList* const* m_lists;
    uint32_t m_listCount;
};

// The Direct3D 11 tail (index, vertex and texture data) that follows the
// array fix-ups, read after the objects are fixed up.
struct PD3D11LoadContext {
    uint32_t m_vertexDataSize;
    uint32_t m_indexDataSize;
    uint32_t m_textureDataSize;
};
using PClusterResourceLoader = PResult (*)(PD3D11LoadContext& context, PStreamReader& stream, PCluster& cluster);
// The graphics back end installs its step here; without one the index and
// vertex data are stepped over (9 when they are short).
void SetClusterResourceLoader(PClusterResourceLoader loader);
PClusterResourceLoader GetClusterResourceLoader();

// A check of the loaded lists of a class (and of its subclasses), run once
// every fix-up is applied and before any object of the load comes alive:
// whether the links the file made hold together. Anything but 0 refuses the
// load, so nothing is destroyed over them. A module registers its checks with
// its classes; registering the same pair again changes nothing.
using PLoadCheck = PResult (*)(PInstanceList* list);
void RegisterLoadCheck(PClassDescriptor* descriptor, PLoadCheck check);

// A reset of one loaded object of a class (and of its subclasses), given its
// base part, that makes it safe to destroy whatever happens next (links of a
// ring it joins only later, say). Run on every object of every list, and on
// every object one holds by value, before any check can refuse the load.
using PLoadReset = void (*)(void* base);
void RegisterLoadReset(PClassDescriptor* descriptor, PLoadReset reset);

// A check of a cluster's lists of a class (and of its subclasses) once its
// imports are resolved, at its finish and before any of its hooks: the links
// that imports filled with objects of other clusters, which the load checks
// see as leaving. Anything but 0 refuses the finish; the cluster's objects are
// alive by then, so a check that refuses first cuts the links it would not
// have them torn down over.
void RegisterFinishCheck(PClassDescriptor* descriptor, PLoadCheck check);
// Runs the finish checks on every list of the cluster; the first refusal.
// Before a teardown (`untilRefused` false) every check runs, so that each
// cuts what it refuses.
PResult RunFinishChecks(PCluster* cluster, bool untilRefused = true);

}  // namespace Zodiv::PSerialization::PBinary
