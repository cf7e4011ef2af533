#pragma once
// The platform-neutral half of a shader pass's fixed-function state.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv::PRendering {

class PShaderPassStateBase : public PBase {
    ZODIV_CLASS(PShaderPassStateBase);

public:
    uint32_t m_importantState = 0;
};

}  // namespace Zodiv::PRendering
