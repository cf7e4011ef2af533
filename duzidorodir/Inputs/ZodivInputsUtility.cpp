#include "Inputs/ZodivInputsUtility.h"

#include "Inputs/ZodivInputsSemantic.h"

namespace Zodiv::PInputs {

PUtilityInputs::PUtilityInputs() : PUtility("Inputs") {}

// The semantics' objects registered themselves before main; their
// descriptors join the type registry so that files can name them.
PResult PUtilityInputs::initialize() {
    PType* const descriptors[] = {
        GetTypeDescriptor<PInputTypeSemantic>(),        GetTypeDescriptor<PInputAxisSemantic>(),
        GetTypeDescriptor<PInputJoypadButtonSemantic>(), GetTypeDescriptor<PInputKeySemantic>(),
        GetTypeDescriptor<PInputMouseButtonSemantic>(),  GetTypeDescriptor<PInputChannelSemantic>(),
    };
    for (PType* descriptor : descriptors) PType::registerType(descriptor);
    return PE_NOERR;
}

}  // namespace Zodiv::PInputs
