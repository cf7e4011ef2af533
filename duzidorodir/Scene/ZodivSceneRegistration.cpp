// Registration of the scene classes at engine start-up.
#include "Scene/ZodivSceneRegistration.h"

#include "Scene/ZodivCamera.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorld.h"
#include "Scene/ZodivWorldMatrix.h"

namespace Zodiv {

void RegisterSceneClasses() {
    PClassDescriptor* const classes[] = {
        GetTypeDescriptor<PWorld>(),
        GetTypeDescriptor<PWorldMatrix>(),
        GetTypeDescriptor<PScene::PNode>(),
        GetTypeDescriptor<PComponent>(),
        GetTypeDescriptor<PEntity>(),
        GetTypeDescriptor<PInstancesComponent>(),
        GetTypeDescriptor<PNameComponent>(),
        GetTypeDescriptor<PCamera>(),
        GetTypeDescriptor<PCameraProjection>(),
        GetTypeDescriptor<PCameraPerspective>(),
        GetTypeDescriptor<PCameraOrthographic>(),
    };
    for (PClassDescriptor* c : classes) {
        if (!c->membersRegistered()) c->registerMembers();
    }
}

}  // namespace Zodiv
