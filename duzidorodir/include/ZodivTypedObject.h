#pragma once
// An object and its class: how reflected references are handed around.
#include "ZodivReflect.h"

namespace Zodiv {

namespace PScene {
class PNode;
}

// Value-initialised, it is the empty typed object {null, PBase}.
struct PTypedObject : public PBase {
    ZODIV_CLASS(PTypedObject);

    PBase* m_object = nullptr;  // base address, may be null
    PClassDescriptor* m_classDescriptor = GetTypeDescriptor<PBase>();

    // The object as a scene node when its class is PNode or derives from it, else null.
    PScene::PNode* asNode() const;
};

}  // namespace Zodiv
