/*
 * Small helpers that the D3D11 buffer code shares for device access, debug names and waiting.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"

#include <cstring>

#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "ZodivThread.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

platform::d3d11::ID3D11Device* GetDevice() {
    return PRenderInterface::GetInstance().getDevice();
}

void SetDebugName(platform::d3d11::ID3D11DeviceChild* object, const char* name) {
    object->SetPrivateData(platform::d3d11::WKPDID_D3DDebugObjectName, static_cast<uint32_t>(std::strlen(name)), name);
}

// Polls every millisecond with no time limit; the reference lets each pass see the current count.
// Zero or less returns at once.
void WaitForUseCount(const int32_t& useCount) {
    while (GetUseCount(useCount) > 0) SleepMilliseconds(1);
}

}  // namespace Zodiv::PRendering
