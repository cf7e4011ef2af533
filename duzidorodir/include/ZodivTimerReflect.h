#pragma once
// "PTimer": the engine clock as scripts see it, a value class with the one
// static function "GetTime".
#include "ZodivReflect.h"
#include "ZodivTimer.h"

namespace Zodiv {
ZODIV_DECLARE_CLASS(PTimer);
}  // namespace Zodiv
