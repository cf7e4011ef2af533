/*
 * Finds a parameter by name in the effect variant of a material and writes a plain value or a 2D
 * texture record into the material's parameter buffer. The name is looked up again on each call,
 * so nothing has to be prepared or kept by the caller. A missing material and a missing name give
 * the same result code, which lets callers offer a parameter to materials that may not have it.
 */
#include "MaterialParameter.h"

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/ZodivRenderingShaderParameter.h"

namespace vor::zodiv {

using namespace Zodiv::PRendering;

Zodiv::PResult SetMaterialParameter(PMaterial* material, const char* name, const void* value, uint32_t size) {
    if (material == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    const PShaderParameterDefinition* parameter = FindShaderParameter(material->m_effectVariant, name);
    if (parameter == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    PParameterBuffer* buffer = material->m_parameterBuffer;
    // Tested after the lookup, so a material without the parameter answers PE_UNKNOWN_ERROR even
    // when the value is null too.
    if (buffer == nullptr || value == nullptr) return Zodiv::PE_NULL_POINTER;
    return PParameterBuffer::setParameter(buffer, parameter, value, size);
}

Zodiv::PResult SetTextureParameter(PMaterial* material, const char* name, PTexture2D* texture, PSamplerState* sampler,
                                   uint32_t extra) {
    if (material == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    const PShaderParameterDefinition* parameter = FindShaderParameter(material->m_effectVariant, name);
    if (parameter == nullptr) return Zodiv::PE_UNKNOWN_ERROR;
    // The record is the 2D texture's own: a 3D or cube parameter lays its
    // object out otherwise, and is not given one.
    if (GetParameterRecordKind(parameter->m_parameterType) != PShaderParameterCaptureBufferTexture2D::TYPE) {
        return Zodiv::PE_INVALID;
    }
    PShaderParameterCaptureBufferTexture2D record;
    record.m_textureBufferIndex = extra;
    record.m_samplerState =
        sampler != nullptr ? sampler : static_cast<PSamplerState*>(&PRenderInterface::GetInstance().getDefaultSampler());
    record.m_texture = texture;
    PParameterBuffer::setRecord(material->m_parameterBuffer, parameter, &record, uint32_t(sizeof(record)));
    // The outcome of setRecord is not passed on, so this result does not tell a written texture
    // from a missing parameter.
    return Zodiv::PE_UNKNOWN_ERROR;
}

}  // namespace vor::zodiv
