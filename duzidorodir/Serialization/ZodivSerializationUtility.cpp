#include "Serialization/ZodivSerializationUtility.h"

namespace Zodiv::PSerialization {

static bool s_initialized = false;

PUtilitySerialization::PUtilitySerialization() : PUtility("Serialization") {}

PResult PUtilitySerialization::initialize() {
    s_initialized = true;
    return PE_NOERR;
}

PResult PUtilitySerialization::terminate() {
    s_initialized = false;
    return PE_NOERR;
}

bool PUtilitySerialization::IsInitialized() { return s_initialized; }

}  // namespace Zodiv::PSerialization
