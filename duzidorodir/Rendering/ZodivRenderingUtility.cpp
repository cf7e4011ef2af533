/*
 * Starts and stops the rendering module. Start-up registers the reflection data of the rendering
 * types first, then the texture formats, the scene-wide parameter buffers and the render context
 * lock, and assigns the render pass indices last. The first step to fail ends the start-up with
 * its error and leaves earlier steps standing, so the sequence is built to be run again. Shut-down
 * releases the same services and removes the types and switches that were added dynamically.
 */
#include "Rendering/ZodivRenderingUtility.h"

#include "Rendering/ZodivRenderingDynamicMeshInstance.h"

#include "Rendering/Base/ZodivRenderingBufferBase.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/Base/ZodivRenderingSamplerStateBase.h"
#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "Rendering/Base/ZodivRenderingShaderPassStateBase.h"
#include "Rendering/Base/ZodivRenderingTextureBase.h"
#include "Rendering/Base/ZodivRenderingTextureFormatBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Rendering/ZodivRenderingShadowRenderer.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv::PRendering {

namespace {

// The platform-neutral resource descriptions; their device halves register
// with the back end's classes.
void RegisterRenderingClasses() {
    // A range-for over a braced list must deduce a single element type, so each descriptor is cast
    // to the common PType pointer first.
    for (PType* type : {static_cast<PType*>(GetTypeDescriptor<PTextureFormatBase>()),
                        static_cast<PType*>(GetTypeDescriptor<PSceneRenderPassType>()),
                        static_cast<PType*>(GetTypeDescriptor<PLightType>()),
                        static_cast<PType*>(GetTypeDescriptor<PShadowCasterType>()),
                        static_cast<PType*>(GetTypeDescriptor<PContextSwitch>())}) {
        PType::registerType(type);
    }
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PTextureCommonBase>(), GetTypeDescriptor<PTexture2DBase>(),
          GetTypeDescriptor<PTexture3DBase>(), GetTypeDescriptor<PTextureCubeMapBase>(),
          GetTypeDescriptor<PRenderTargetBase>(), GetTypeDescriptor<PConstantBufferBase>(),
          GetTypeDescriptor<PStructuredBufferBase>(), GetTypeDescriptor<PIndirectArgsBufferBase>(),
          GetTypeDescriptor<PSamplerStateBase>(), GetTypeDescriptor<PShaderPassStateBase>(),
          GetTypeDescriptor<PLight>(), GetTypeDescriptor<PShadowCaster::PShadowSplit>(),
          GetTypeDescriptor<PShadowCaster>(), GetTypeDescriptor<PMeshSegmentContext>(),
          GetTypeDescriptor<PNodeContext>(), GetTypeDescriptor<PShadowRenderer>(),
          GetTypeDescriptor<PForwardShadowRenderer>(), GetTypeDescriptor<PSceneWideParameterBuffer>()}) {
        // Start-up can run more than once in a process, and this test keeps a class from
        // registering its members a second time.
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
    RegisterShaderParameterLocationClasses();
    RegisterCaptureBufferClasses();
    RegisterShaderClasses();
    // Effects hold shaders in their variants' passes; materials hold variants.
    for (PClassDescriptor* descriptor :
         {GetTypeDescriptor<PMaterialSwitch>(), GetTypeDescriptor<PShaderPassInfo>(),
          GetTypeDescriptor<PContextVariantFoldingTable>(), GetTypeDescriptor<PSceneRenderPass>(),
          GetTypeDescriptor<PEffect>(), GetTypeDescriptor<PEffectVariant>()}) {
        if (!descriptor->membersRegistered()) descriptor->registerMembers();
    }
    // Attaches the variant check to the class descriptor, after the loop above has made sure that
    // the members of PEffectVariant are registered.
    PSerialization::PBinary::RegisterLoadCheck(GetTypeDescriptor<PEffectVariant>(), PEffectVariant::CheckLoadedVariants);
    RegisterMaterialClass();
    RegisterMeshInstanceClasses();
    RegisterDynamicMeshInstanceClasses();
}

}  // namespace

PUtilityRendering::PUtilityRendering() : PUtility("Rendering") {}

// Returns the first error it meets, or otherwise the result of assigning the indices. Nothing is
// rolled back here on failure; a repeated call begins by clearing the formats that the failed one
// registered.
PResult PUtilityRendering::initialize() {
    RegisterRenderingClasses();
    // The format records are static objects beside the back end's lookup;
    // naming it keeps them in every program that starts this module.
    PTextureFormat::Find(nullptr);
    // A start-up that failed further on is run again without a shut-down
    // between: the formats it registered are not duplicates of themselves.
    PTextureFormatBase::UnregisterFormats();
    // The result is declared inside the condition, so each step has its own and the next step runs
    // only after PE_NOERR.
    if (PResult result = PTextureFormatBase::RegisterFormats(); result != PE_NOERR) return result;
    if (PResult result = PSceneWideParameterBuffer::Initialize(16); result != PE_NOERR) return result;
    if (PResult result = PRenderContextLock::Initialize(); result != PE_NOERR) return result;
    // Runs last because its result is the result of the whole start-up, and no index is assigned
    // unless the formats, buffers and lock came up.
    return PSceneRenderPassType::AssignIndices();
}

// Always reports success, since none of the results of the release calls is looked at.
PResult PUtilityRendering::terminate() {
    // The dynamic pass types go before ReleaseIndices below, so only the remaining types are left
    // when the indices are given back.
    PSceneRenderPassType::DeleteDynamicTypes();
    PContextSwitch::DeleteDynamicSwitches();
    PSceneWideParameterBuffer::ReleaseAll();
    PRenderContextLock::Terminate();
    PSceneRenderPassType::ReleaseIndices();
    // Undoes RegisterFormats; initialize makes the same call itself, so it does not depend on this
    // one having run.
    PTextureFormatBase::UnregisterFormats();
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
