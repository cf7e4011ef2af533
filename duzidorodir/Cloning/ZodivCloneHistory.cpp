// Clone histories and the cloning of world matrices through them.
#include "Cloning/ZodivCloneHistory.h"

#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PCloning {

ZODIV_ABSTRACT_CLASS(PCloneHistoryBase, PBase) {}

// Never constructed through its class: loading or scripts see no default constructor.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PCloneHistory, PCloneHistoryBase, nullptr, nullptr) {}

void RegisterCloningClasses() {
    for (PClassDescriptor* descriptor : {GetTypeDescriptor<PCloneHistoryBase>(), GetTypeDescriptor<PCloneHistory>()})
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

PCloneHistoryBase& GetNullCloneHistory() {
    static PCloneHistoryNull s_null;
    return s_null;
}

PWorldMatrix* PCloneHistoryBase::cloneWorldMatrix(PWorldMatrix* source, PCluster* cluster) {
    if (source) {
        if (PBase* found = findClone(source)) return static_cast<PWorldMatrix*>(found);
    }
    auto* made = static_cast<PWorldMatrix*>(cluster->createInstances(1, GetTypeDescriptor<PWorldMatrix>(), 0));
    if (source && made) record(source, made, GetTypeDescriptor<PWorldMatrix>());
    return made;
}

void PCloneHistory::record(PBase* source, PBase* clone, PClassDescriptor*) {
    // A pair that cannot be stored is simply not remembered: the object is cloned again if reached again.
    m_pairs.insert(source, clone);
}

}  // namespace Zodiv::PCloning
