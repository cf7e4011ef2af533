#include "Rendering/ZodivRenderingUtility.h"

#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"

namespace Zodiv::PRendering {

PUtilityRendering::PUtilityRendering() : PUtility("Rendering") {}

PResult PUtilityRendering::initialize() {
    return PRenderContextLock::Initialize();
}

PResult PUtilityRendering::terminate() {
    PRenderContextLock::Terminate();
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
