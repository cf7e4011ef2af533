// Registration of the scene module's classes at engine start-up.
#include "Scene/ZodivSceneRegistration.h"

#include "Scene/ZodivSceneNode.h"

namespace Zodiv {

void RegisterSceneClasses() {
    PClassDescriptor* node = GetTypeDescriptor<PScene::PNode>();
    if (!node->membersRegistered()) node->registerMembers();
    RegisterSceneLoadChecks();
}

}  // namespace Zodiv
