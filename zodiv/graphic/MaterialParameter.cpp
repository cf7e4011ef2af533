#include "MaterialParameter.h"

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace vor::zodiv {

using namespace Zodiv::PRendering;

namespace {

// The kind a texture record takes in a parameter of the given kind.
uint32_t RecordKind(uint32_t parameterKind) {
    return parameterKind == 67 || parameterKind == 68 ? parameterKind : 66;
}

bool IsTextureKind(uint32_t kind) { return kind == 18 || (kind >= 66 && kind <= 68) || (kind >= 217 && kind <= 220); }

}  // namespace

Zodiv::PResult SetMaterialParameter(PMaterial* material, const char* name, const void* value, uint32_t size) {
    if (material == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    const PShaderParameterDefinition* parameter = FindShaderParameter(material->m_effectVariant, name);
    if (parameter == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    PParameterBuffer* buffer = material->m_parameterBuffer;
    if (buffer == nullptr || value == nullptr) return Zodiv::PE_NULL_POINTER;
    // The whole parameter lies behind the header (the buffer's size, variant
    // and definitions) and inside the size word; of the value, only what the
    // caller gave is read.
    const uint32_t offset = parameter->m_bufferLoc.m_offset;
    const uint32_t declared = parameter->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
    if (offset < sizeof(PParameterBuffer) || uint64_t(offset) + declared > buffer->m_parameterBufferSize) {
        return Zodiv::PE_OUT_OF_RANGE;
    }
    return PParameterBuffer::setRecord(buffer, parameter, value, declared < size ? declared : size);
}

Zodiv::PResult SetTextureParameter(PMaterial* material, const char* name, PTexture2D* texture, PSamplerState* sampler,
                                   uint32_t extra) {
    if (material == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    const PShaderParameterDefinition* parameter = FindShaderParameter(material->m_effectVariant, name);
    if (parameter == nullptr || !IsTextureKind(parameter->m_parameterType)) return Zodiv::PE_UNKNOWN_ERROR;
    PShaderParameterCaptureBufferTexture2D record;
    record.m_parameterType = RecordKind(parameter->m_parameterType);
    record.m_textureBufferIndex = extra;
    record.m_samplerState =
        sampler != nullptr ? sampler : static_cast<PSamplerState*>(&PRenderInterface::GetInstance().getDefaultSampler());
    record.m_texture = texture;
    PParameterBuffer::setRecord(material->m_parameterBuffer, parameter, &record, uint32_t(sizeof(record)));
    return Zodiv::PE_UNKNOWN_ERROR;
}

}  // namespace vor::zodiv
