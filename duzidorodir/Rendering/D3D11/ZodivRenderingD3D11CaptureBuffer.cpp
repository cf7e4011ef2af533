/*
 * Describes the records of a shader parameter capture buffer, one class per kind of bound
 * resource, to the class system. The records share a header class holding the parameter type,
 * sampler state and texture buffer index, and each derived class adds pointers to its own
 * resource. RegisterCaptureBufferClasses then registers the members of every class described here,
 * so a new record class needs both a description and an entry in that list.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"

#include <new>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"

namespace Zodiv::PRendering {

namespace {
// Builds a header in memory the caller supplies, which must be large enough and aligned for the
// class. Nothing is allocated, and the result is true every time.
bool ConstructHeader(void* blockStart) {
    new (blockStart) PShaderParameterCaptureBufferTextureBase(255);
    return true;
}
}  // namespace

// The header has no default constructor, so ConstructHeader is passed to build one with a fixed
// argument.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PShaderParameterCaptureBufferTextureBase, PBase, ConstructHeader, nullptr) {
    ZODIV_MEMBER(m_parameterType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_samplerState, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_textureBufferIndex, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferTexture2D, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_texture, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferTexture3D, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_texture, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferTextureCubeMap, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_texture, PCLASSMEMBER_READ_ONLY);
}
// The only field added is m_unusedPointer; the sampler state is already in the shared header.
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferSampler, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_unusedPointer, PCLASSMEMBER_READ_ONLY);
}
// A structured buffer parameter has two possible sources, a structured buffer or a data block,
// hence the two fields. The byte-address record lists the same pair.
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferStructuredBuffer, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_structuredBuffer, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_dataBlock, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferRWStructuredBuffer, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_rwStructuredBuffer, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_rwDataBlock, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureConstantBuffer, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_constantBuffer, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferByteAddressBuffer, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_structuredBuffer, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_dataBlock, PCLASSMEMBER_READ_ONLY);
}
// Besides the two sources of the read-write structured record, this one can point at an
// indirect-arguments buffer.
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferRWByteAddressBuffer, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_rwStructuredBuffer, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_rwDataBlock, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_rwIndirectArgsBuffer, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferRWTexture2D, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_texture, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferRWTexture3D, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_texture, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferDataBlock, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_dataBlock, PCLASSMEMBER_READ_ONLY);
}
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferIndexDataBlock, PShaderParameterCaptureBufferTextureBase) {
    ZODIV_MEMBER(m_indexDataBlock, PCLASSMEMBER_READ_ONLY);
}
// Derives from PBase rather than the record header, so it has no parameter type, sampler state or
// texture buffer index of its own.
ZODIV_CONCRETE_CLASS(PShaderParameterCaptureBufferStream, PBase) {}

// The header class comes first in the list, ahead of the records derived from it; keep it there
// when adding types.
void RegisterCaptureBufferClasses() {
    for (PClassDescriptor* type :
         {GetTypeDescriptor<PShaderParameterCaptureBufferTextureBase>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferTexture2D>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferTexture3D>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferTextureCubeMap>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferSampler>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferStructuredBuffer>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferRWStructuredBuffer>(),
          GetTypeDescriptor<PShaderParameterCaptureConstantBuffer>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferByteAddressBuffer>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferRWByteAddressBuffer>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferRWTexture2D>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferRWTexture3D>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferDataBlock>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferIndexDataBlock>(),
          GetTypeDescriptor<PShaderParameterCaptureBufferStream>()}) {
        // Classes already registered are skipped, so calling this again, or after another path has
        // registered some of them, does not register members twice.
        if (!type->membersRegistered()) type->registerMembers();
    }
}

}  // namespace Zodiv::PRendering
