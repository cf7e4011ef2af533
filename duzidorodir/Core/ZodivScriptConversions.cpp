/*
 * Holds the program's single set of script conversion hooks, created on first use.
 */
#include "ZodivScriptConversions.h"

namespace Zodiv {

PScriptConversions& GetScriptConversions() {
    static PScriptConversions s_conversions;
    return s_conversions;
}

}  // namespace Zodiv
