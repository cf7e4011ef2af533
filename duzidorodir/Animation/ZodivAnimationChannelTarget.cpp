/*
 * Describes what an animation channel drives: an instance object, a base object, a name and an
 * index, with a type that says how to read them. Channels derive from this class, and the clip
 * binding passes them as targets to its lookup. Two targets are equal only when all seven fields
 * match.
 */
#include "Animation/ZodivAnimationChannelTarget.h"

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PAnimation {

// Every member is read-only to scripts.
ZODIV_CONCRETE_CLASS(PAnimationChannelTarget, PBase) {
    ZODIV_MEMBER(m_instanceObjectType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_instanceObject, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_baseObjectType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_baseObject, PCLASSMEMBER_READ_ONLY);
    ZODIV_ENUM_MEMBER(m_type, PANIMATION_TARGET_SHADER_PARAMETER, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_name, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_index, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(getTargetObjectType);
    ZODIV_SCRIPT_METHOD(getTargetBaseObjectType);
    ZODIV_SCRIPT_METHOD(getTargetName);
    ZODIV_SCRIPT_METHOD(getTargetIndex);
}

// The instance type starts as PBase, so a target that was never set still has a type descriptor.
PAnimationChannelTarget::PAnimationChannelTarget() : m_instanceObjectType(GetTypeDescriptor<PBase>()) {}

bool PAnimationChannelTarget::operator==(const PAnimationChannelTarget& other) const {
    return m_type == other.m_type && m_instanceObjectType == other.m_instanceObjectType &&
           m_instanceObject == other.m_instanceObject && m_baseObjectType == other.m_baseObjectType &&
           m_baseObject == other.m_baseObject && m_name == other.m_name && m_index == other.m_index;
}

PResult PAnimationChannelTarget::setShaderParameterTarget(PRendering::PMaterial* material, const char* name,
                                                          uint32_t index) {
    if (name == nullptr) return PE_NULL_POINTER;
    // The name is copied first because it is the step that can fail; on failure the object, type
    // and index fields keep their old values.
    if (PResult result = m_name.assign(name); result != PE_NOERR) return result;
    m_instanceObjectType = GetTypeDescriptor<PRendering::PMaterial>();
    m_instanceObject = material;
    m_baseObjectType = GetTypeDescriptor<PRendering::PEffectVariant>();
    // The variant is the one the material has at this call. A null material is accepted and gives
    // a null base object.
    m_baseObject = material ? material->m_effectVariant : nullptr;
    m_index = index;
    m_type = PANIMATION_TARGET_SHADER_PARAMETER;
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
