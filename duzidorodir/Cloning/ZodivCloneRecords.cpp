// The default clone filter.
#include "Cloning/ZodivCloneRecords.h"

#include "Serialization/ZodivAssetReference.h"

namespace Zodiv::PCloning {

bool DefaultCloneFilter(const PTypedObject& object) {
    // Named assets are shared; everything else is copied.
    return !object.m_object || !PAssetReference::GetAssetReferenceByAsset(object.m_object);
}

}  // namespace Zodiv::PCloning
