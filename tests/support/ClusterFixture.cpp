/*
 * Builds small clusters for tests, in memory and as file bytes. MakeClusterFile writes one
 * PPackageThing through the cluster writer, and ClusterValue finds that object again in a loaded
 * cluster by its class descriptor. PlaceMeshOnce instead adds objects to a cluster that already
 * exists.
 */
#include "ClusterFixture.h"

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClusterWriter.h"

namespace testsupport {

struct PPackageThing : Zodiv::PBase {
    ZODIV_CLASS(PPackageThing);
    int32_t m_value = 0;
};
ZODIV_CONCRETE_CLASS(PPackageThing, Zodiv::PBase) {
    ZODIV_MEMBER(m_value);
}

void StartClusterLoading() {
    // A function-local static runs its initialiser once, even with several threads calling, so
    // every caller may ask for the start.
    static const bool s_done = [] {
        Zodiv::InitializeEngine();
        Zodiv::GetTypeDescriptor<PPackageThing>()->ensureImagesBuilt();
        return true;
    }();
    (void)s_done;
}

std::vector<uint8_t> MakeClusterFile(int32_t value, bool otherByteOrder) {
    StartClusterLoading();
    PPackageThing thing;
    thing.m_value = value;
    zodivtools::PClusterWriter writer(otherByteOrder);
    writer.addInstanceList(Zodiv::GetTypeDescriptor<PPackageThing>(), &thing, 1);
    std::vector<uint8_t> file;
    writer.write(file);
    return file;
}

int32_t ClusterValue(const Zodiv::PCluster* cluster) {
    // A missing cluster and one without the object both give -1, so a stored value of -1 cannot be
    // told from them.
    if (cluster == nullptr) return -1;
    Zodiv::PClassDescriptor* descriptor = Zodiv::GetTypeDescriptor<PPackageThing>();
    for (Zodiv::PInstanceList* list = cluster->firstInstanceList(); list != nullptr;
         list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor == descriptor && list->m_count > 0) {
            return static_cast<const PPackageThing*>(list->m_firstObject)->m_value;
        }
    }
    return -1;
}

Zodiv::PRendering::PMeshInstance* PlaceMeshOnce(Zodiv::PCluster& cluster, Zodiv::PGeometry::PMesh* mesh,
                                                Zodiv::PRendering::PEffectVariant& variant) {
    using Zodiv::PGeometry::PMaterialSet;
    using Zodiv::PRendering::PMeshInstance;
    Zodiv::PInstanceList* instances = cluster.allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMeshInstance>(), 0);
    Zodiv::PInstanceList* sets = cluster.allocateInstanceList(1, Zodiv::GetTypeDescriptor<PMaterialSet>(), 0);
    if (instances == nullptr || sets == nullptr) return nullptr;
    // Constructed in place in the list's slot, so neither object may be passed to delete.
    auto* instance = ::new (instances->slot(0)) PMeshInstance(mesh);
    auto* set = ::new (sets->slot(0)) PMaterialSet();
    // The array needs its one slot before setMaterial writes to index 0.
    if (set->m_materials.resize(1) != Zodiv::PE_NOERR) return nullptr;
    set->setMaterial(0, variant.createMaterial(&cluster));
    instance->m_materialSet = set;
    return instance;
}

}  // namespace testsupport
