#pragma once
// The engine module "Serialization": the cluster file header classes, the
// converter registry and the mark that tells the cluster loader it is ready.
#include "ZodivUtility.h"

namespace Zodiv::PSerialization {

class PUtilitySerialization : public PUtility {
public:
    PUtilitySerialization();
    PResult initialize() override;
    PResult terminate() override;

    // Set by initialize, cleared by terminate; clusters load only while it is set.
    static bool IsInitialized();
};

}  // namespace Zodiv::PSerialization
