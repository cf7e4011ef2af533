// The reflection of the engine clock: no data, one script function.
#include "ZodivTimerReflect.h"

namespace Zodiv {

ZODIV_WRAPPED_CLASS(PTimer) {
    ZODIV_FUNCTION(GetTime);
}

}  // namespace Zodiv
