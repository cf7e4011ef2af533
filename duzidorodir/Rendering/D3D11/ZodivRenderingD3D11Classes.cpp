/*
 * Registers the members of the D3D11 rendering classes with the class system in one call. The
 * neutral pass and program bases go first, then passes, input layouts and programs, then geometry,
 * then samplers, textures and buffers, and last the render states and the render target. Within
 * the lists, each D3D11 class stands before the final class built on it, as PConstantBufferD3D11
 * does before PConstantBuffer.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11Classes.h"

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"

namespace Zodiv::PRendering {

void RegisterD3D11Classes() {
    // The neutral halves of passes and programs live beside them: they name the final program classes.
    for (PClassDescriptor* type : {GetTypeDescriptor<PShaderPassBase>(), GetTypeDescriptor<PShaderProgramBase>()}) {
        // The check on membersRegistered, repeated in the loops below, lets this function run more
        // than once without registering a class again.
        if (!type->membersRegistered()) type->registerMembers();
    }
    for (PClassDescriptor* type :
         {GetTypeDescriptor<PShaderPassStateD3D11>(), GetTypeDescriptor<PShaderPassD3D11>(),
          GetTypeDescriptor<PStreamInputDescD3D11>(), GetTypeDescriptor<PStreamInputLayoutD3D11>(),
          GetTypeDescriptor<PShaderProgramD3D11>(), GetTypeDescriptor<PShaderVertexProgramD3D11>(),
          GetTypeDescriptor<PShaderFragmentProgramD3D11>(), GetTypeDescriptor<PShaderGeometryProgramD3D11>(),
          GetTypeDescriptor<PShaderComputeProgramD3D11>(),
          // The final classes that clusters store and the neutral halves point at.
          GetTypeDescriptor<PShaderPass>(), GetTypeDescriptor<PShaderVertexProgram>(),
          GetTypeDescriptor<PShaderFragmentProgram>(), GetTypeDescriptor<PShaderGeometryProgram>(),
          GetTypeDescriptor<PShaderComputeProgram>()}) {
        if (!type->membersRegistered()) type->registerMembers();
    }
    // Data blocks and mesh segments sit in the PGeometry namespace and register through functions
    // of their own, as the render states do further down.
    PGeometry::RegisterDataBlockD3D11Classes();
    PGeometry::RegisterMeshSegmentD3D11Class();
    for (PClassDescriptor* type :
         {GetTypeDescriptor<PSamplerStateD3D11>(),
          GetTypeDescriptor<PTexture2DD3D11>(), GetTypeDescriptor<PTexture3DD3D11>(),
          GetTypeDescriptor<PTextureCubeMapD3D11>(), GetTypeDescriptor<PStructuredBufferD3D11>(),
          GetTypeDescriptor<PIndirectArgsBufferD3D11>(), GetTypeDescriptor<PConstantBufferD3D11>(),
          GetTypeDescriptor<PSamplerState>(), GetTypeDescriptor<PTexture2D>(), GetTypeDescriptor<PTexture3D>(),
          GetTypeDescriptor<PTextureCubeMap>(), GetTypeDescriptor<PStructuredBuffer>(),
          GetTypeDescriptor<PIndirectArgsBuffer>(), GetTypeDescriptor<PConstantBuffer>()}) {
        if (!type->membersRegistered()) type->registerMembers();
    }
    RegisterRenderStateTypes();
    // The render target goes through the same check on its own, after the textures it can be
    // attached to.
    if (!GetTypeDescriptor<PRenderTargetD3D11>()->membersRegistered()) {
        GetTypeDescriptor<PRenderTargetD3D11>()->registerMembers();
    }
}

}  // namespace Zodiv::PRendering
