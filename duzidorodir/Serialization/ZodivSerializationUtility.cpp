#include "Serialization/ZodivSerializationUtility.h"

#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationTypeConverter.h"

namespace Zodiv::PSerialization {

static bool s_initialized = false;

PUtilitySerialization::PUtilitySerialization() : PUtility("Serialization") {}

PResult PUtilitySerialization::initialize() {
    GetTypeDescriptor<PBinary::PClusterHeaderBase>()->registerMembers();
    GetTypeDescriptor<PBinary::PClusterHeaderD3D11>()->registerMembers();
    GetTypeDescriptor<PBinary::PClusterHeader>()->registerMembers();
    GetTypeDescriptor<PBinary::PInternal::PInstanceListHeader>()->registerMembers();
    s_initialized = true;
    return PE_NOERR;
}

PResult PUtilitySerialization::terminate() {
    ClearTypeConverters();
    s_initialized = false;
    return PE_NOERR;
}

bool PUtilitySerialization::IsInitialized() { return s_initialized; }

}  // namespace Zodiv::PSerialization
