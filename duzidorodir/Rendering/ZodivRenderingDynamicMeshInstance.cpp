// Dynamic mesh instances and attach points: their reflection and base behaviour.
#include "Rendering/ZodivRenderingDynamicMeshInstance.h"

#include <atomic>
#include <new>

#include "Geometry/ZodivDynamicMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivThread.h"

namespace Zodiv::PRendering {

namespace {

// The default instance refers to the default modifier-network mesh, a class
// of a module above this one, found by name.
bool ConstructDynamicMeshInstance(void* blockStart) {
    PType* type = PType::FindType("PModifierNetworkDynamicMesh");
    PClassDescriptor* mesh = type ? type->asClassDescriptor() : nullptr;
    void* instance = mesh ? mesh->getDefaultInstance() : nullptr;
    // Any failed step of the lookup ends here as null, so false is returned before anything is
    // written to blockStart.
    if (instance == nullptr) return false;
    new (blockStart) PDynamicMeshInstance(static_cast<PGeometry::PDynamicMesh*>(instance));
    return true;
}

bool ConstructAttachPoint(void* blockStart) {
    auto* destination = static_cast<PWorldMatrix*>(GetTypeDescriptor<PWorldMatrix>()->getDefaultInstance());
    auto* source = static_cast<PMeshInstance*>(GetTypeDescriptor<PMeshInstance>()->getDefaultInstance());
    new (blockStart) PMeshInstanceAttachPoint(destination, source, 0);
    return true;
}

}  // namespace

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PDynamicMeshInstance, PBase, ConstructDynamicMeshInstance, nullptr) {
    ZODIV_MEMBER(m_dynamicMesh, PCLASSMEMBER_HIDDEN);
}

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PMeshInstanceAttachPoint, PBase, ConstructAttachPoint, nullptr) {
    ZODIV_MEMBER(m_destination);
    ZODIV_MEMBER(m_source);
    ZODIV_MEMBER(m_sourceMatrixIndex);
}

void RegisterDynamicMeshInstanceClasses() {
    // Descriptors whose members are already registered are skipped, so a second call adds nothing
    // twice.
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PDynamicMeshInstance>(), GetTypeDescriptor<PMeshInstanceAttachPoint>()})
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// The zero size goes with the empty writePreprocessData: the base behaviour asks for no preprocess
// space and fills none.
uint32_t PDynamicMeshInstance::getPreprocessSize(const PMeshDrawContext&) { return 0; }

void PDynamicMeshInstance::writePreprocessData(void*, const PMeshDrawContext&) {}

// Polls the use count about once a millisecond and returns once it reads zero or less. There is no
// time limit, so a thread that itself has to lower the count must do that before calling.
void PDynamicMeshInstance::waitForPendingDraws() const {
    // The count is a plain integer, read atomically through the reference; the const_cast is there
    // because the method is const.
    std::atomic_ref<int32_t> count(const_cast<int32_t&>(m_useCount));
    while (count.load() > 0) SleepMilliseconds(1);
}

}  // namespace Zodiv::PRendering
