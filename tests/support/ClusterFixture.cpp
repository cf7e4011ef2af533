#include "ClusterFixture.h"

#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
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
    using namespace Zodiv;
    using namespace Zodiv::PSerialization::PBinary;
    static const bool s_done = [] {
        RegisterBasicTypes();
        static PSerialization::PUtilitySerialization s_module;
        s_module.initialize();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PClusterHeaderBase>(), GetTypeDescriptor<PClusterHeaderD3D11>(),
              GetTypeDescriptor<PClusterHeader>(),
              GetTypeDescriptor<Zodiv::PSerialization::PBinary::PInternal::PInstanceListHeader>(),
              GetTypeDescriptor<PString>(), GetTypeDescriptor<PAssetReference>(),
              GetTypeDescriptor<PAssetReferenceImport>(), GetTypeDescriptor<PClusterDependencyList>(),
              GetTypeDescriptor<PPackageThing>()})
            c->ensureImagesBuilt();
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

}  // namespace testsupport
