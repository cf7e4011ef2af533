#pragma once
// Converters between the twelve basic types, one for every ordered pair,
// kept in a registry ordered by (source type, target type).
#include "Serialization/ZodivSerializationClassMapping.h"

namespace Zodiv::PSerialization {

// The converter of the pair; null when either type is not one of the twelve.
// Fills the registry on first use (and on the first use after clearing).
// Not thread-safe on that first use: the cluster loading thread makes it.
PTypeConverter FindTypeConverter(const PType* source, const PType* target);
// Empties the registry; the next lookup fills it again.
void ClearTypeConverters();

}  // namespace Zodiv::PSerialization
