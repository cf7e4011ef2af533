#include "Text/ZodivTextUtility.h"

namespace Zodiv::PText {

PUtilityText::PUtilityText() : PUtility("Text") {}

}  // namespace Zodiv::PText
