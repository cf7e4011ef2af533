#pragma once
// The engine module "Text": bitmap fonts.
#include "ZodivUtility.h"

namespace Zodiv::PText {

class PUtilityText : public PUtility {
public:
    PUtilityText();
};

}  // namespace Zodiv::PText
