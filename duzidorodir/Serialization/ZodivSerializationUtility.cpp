/*
 * Starts and stops serialization: initialize() registers the members of the header descriptors,
 * installs a load reset for asset references and raises a flag, and terminate() clears the type
 * converters and lowers it again.
 */
#include "Serialization/ZodivSerializationUtility.h"

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivSerializationBinary.h"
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
    // A reference's registry node comes from the default image: it starts
    // unlinked, so one destroyed before it registers leaves the registry alone.
    PBinary::RegisterLoadReset(GetTypeDescriptor<PAssetReference>(), [](void* base) {
        // The hook gets the address of the PBase part, so the pointer becomes a PBase first and a
        // reference second; a direct cast would be off wherever the base does not start the
        // object.
        static_cast<PAssetReference*>(static_cast<PBase*>(base))->m_node.unlink();
    });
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
