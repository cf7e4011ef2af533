#pragma once
// An object and its class: how reflected references are handed around.
#include "ZodivReflect.h"

namespace Zodiv {

struct PTypedObject : public PBase {
    ZODIV_CLASS(PTypedObject);

    PBase* m_object;                     // base address, may be null
    PClassDescriptor* m_classDescriptor;
};

}  // namespace Zodiv
