#include "Rendering/ZodivRenderingUtility.h"

#include "Rendering/Base/ZodivRenderingBufferBase.h"
#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"
#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "Rendering/Base/ZodivRenderingShaderPassStateBase.h"
#include "Rendering/Base/ZodivRenderingTextureBase.h"
#include "Rendering/Base/ZodivRenderingTextureFormatBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingShader.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PRendering {

namespace {

// The platform-neutral resource descriptions; their device halves register
// with the back end's classes.
void RegisterRenderingClasses() {
    PType::registerType(GetTypeDescriptor<PTextureFormatBase>());
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PTextureCommonBase>(), GetTypeDescriptor<PTexture2DBase>(),
          GetTypeDescriptor<PTexture3DBase>(), GetTypeDescriptor<PTextureCubeMapBase>(),
          GetTypeDescriptor<PRenderTargetBase>(), GetTypeDescriptor<PConstantBufferBase>(),
          GetTypeDescriptor<PStructuredBufferBase>(), GetTypeDescriptor<PIndirectArgsBufferBase>(),
          GetTypeDescriptor<PSamplerStateBase>(), GetTypeDescriptor<PShaderPassStateBase>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
    RegisterShaderParameterLocationClasses();
    RegisterCaptureBufferClasses();
    RegisterShaderClasses();
}

}  // namespace

PUtilityRendering::PUtilityRendering() : PUtility("Rendering") {}

PResult PUtilityRendering::initialize() {
    RegisterRenderingClasses();
    // The format records are static objects beside the back end's lookup;
    // naming it keeps them in every program that starts this module.
    PTextureFormat::Find(nullptr);
    // A start-up that failed further on is run again without a shut-down
    // between: the formats it registered are not duplicates of themselves.
    PTextureFormatBase::UnregisterFormats();
    if (PResult result = PTextureFormatBase::RegisterFormats(); result != PE_NOERR) return result;
    return PRenderContextLock::Initialize();
}

PResult PUtilityRendering::terminate() {
    PRenderContextLock::Terminate();
    PTextureFormatBase::UnregisterFormats();
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
