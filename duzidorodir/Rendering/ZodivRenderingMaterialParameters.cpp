// Materials as the renderer completes them: their members (which name the
// renderer's classes), their default instance and the seven parameter
// setters scripts call.
#include <cstring>
#include <new>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "ZodivClassDescriptorKinds.h"
#include "ZodivPrint.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PRendering {

namespace {

template <class T>
T* DefaultInstanceOf() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    void* base = descriptor->getDefaultInstance();
    return base ? reinterpret_cast<T*>(static_cast<uint8_t*>(base) - descriptor->m_offsetToBase) : nullptr;
}

// The default material holds the default variant and buffer; none when either is missing.
bool ConstructDefaultMaterial(void* block) {
    PEffectVariant* variant = DefaultInstanceOf<PEffectVariant>();
    PParameterBuffer* buffer = DefaultInstanceOf<PParameterBuffer>();
    if (variant == nullptr || buffer == nullptr) return false;
    ::new (block) PMaterial(variant, buffer);
    return true;
}

// Writes the value's bytes at the named definition's place through the
// buffer's checked write: only into a value (a resource's record is the
// renderer's to follow), only behind the buffer's header (an untweakable name
// lays out another block, which may start sooner) and only when the
// definition's whole range lies inside the buffer's size word. A definition
// larger than the value takes the value's bytes only. A name that is not
// there changes nothing quietly; a refused write says why.
void SetValue(const PMaterial& material, const char* name, const void* value, uint32_t valueSize) {
    const PEffectVariant* variant = material.m_effectVariant;
    PParameterBuffer* buffer = material.m_parameterBuffer;
    if (variant == nullptr || buffer == nullptr) return;
    const PShaderParameterDefinition* definition = FindShaderParameter(variant, name);
    if (definition == nullptr) return;
    const PResult result = PParameterBuffer::setParameter(buffer, definition, value, valueSize);
    if (result == PE_INVALID) {
        PrintTTY(PTTY_WARNING, "Material parameter '%s' holds a resource of type %u: a value is not written there\n",
                 name, unsigned(definition->m_parameterType));
    }
}

}  // namespace

void PMaterial::setParameterFloat(const char* name, float value) { SetValue(*this, name, &value, sizeof(value)); }
void PMaterial::setParameterInt32(const char* name, int32_t value) { SetValue(*this, name, &value, sizeof(value)); }
void PMaterial::setParameterUInt32(const char* name, uint32_t value) { SetValue(*this, name, &value, sizeof(value)); }
void PMaterial::setParameterPoint3(const char* name, const Vectormath::Aos::Point3& value) {
    SetValue(*this, name, &value, sizeof(value));
}
void PMaterial::setParameterVector3(const char* name, const Vectormath::Aos::Vector3& value) {
    SetValue(*this, name, &value, sizeof(value));
}
void PMaterial::setParameterVector4(const char* name, const Vectormath::Aos::Vector4& value) {
    SetValue(*this, name, &value, sizeof(value));
}
void PMaterial::setParameterMatrix4(const char* name, const Vectormath::Aos::Matrix4& value) {
    SetValue(*this, name, &value, sizeof(value));
}

// The class record lives with the class, below the renderer; its members,
// methods and default instance are added here, once.
void RegisterMaterialClass() {
    PClassDescriptor* zodivClass = GetTypeDescriptor<PMaterial>();
    if (!zodivClass->membersRegistered()) zodivClass->registerMembers();
    static_cast<PClassDescriptorWithoutDefaultConstructor<PMaterial>*>(zodivClass)->m_construct =
        ConstructDefaultMaterial;
    [[maybe_unused]] PMaterial* zodivSelf = nullptr;
    ZODIV_MEMBER(m_effectVariant);
    ZODIV_MEMBER(m_parameterBuffer);
    ZODIV_MEMBER(m_remapFrom);
    ZODIV_MEMBER(m_remapTo);
    ZODIV_SCRIPT_METHOD(setParameterFloat);
    ZODIV_SCRIPT_METHOD(setParameterInt32);
    ZODIV_SCRIPT_METHOD(setParameterUInt32);
    ZODIV_SCRIPT_METHOD(setParameterPoint3);
    ZODIV_SCRIPT_METHOD(setParameterVector3);
    ZODIV_SCRIPT_METHOD(setParameterVector4);
    ZODIV_SCRIPT_METHOD(setParameterMatrix4);
}

}  // namespace Zodiv::PRendering
