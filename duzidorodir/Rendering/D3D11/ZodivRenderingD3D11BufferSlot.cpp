#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"

#include "ZodivThread.h"

namespace Zodiv::PRendering {

void WaitForUseCount(const int32_t& useCount) {
    while (GetUseCount(useCount) > 0) SleepMilliseconds(1);
}

}  // namespace Zodiv::PRendering
