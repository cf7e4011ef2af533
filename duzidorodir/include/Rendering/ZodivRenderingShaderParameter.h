#pragma once
// Shader-parameter definitions and the packing of a block of parameter values.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "ZodivArray.h"
#include "ZodivDataType.h"
#include "ZodivReflect.h"
#include "ZodivResult.h"
#include "ZodivString.h"

#include "ZodivClassChildVisitor.h"

namespace Zodiv {
class PClassDescriptor;
class PClassLayoutInterface;
class PInstanceList;
}

namespace Zodiv::PRendering {

class PConstantBuffer;
class PEffectVariant;
class PSamplerState;
class PStructuredBuffer;

// One shader parameter: its kind, how its value is stored, its element count
// (0 for a single value) and where the value lies in its block.
struct PShaderParameterDefinition : PBase {
    ZODIV_CLASS(PShaderParameterDefinition);
    enum : uint16_t { SIZE_MASK = 0x1FFF };

    uint16_t m_arrayElementCount = 0;
    uint8_t m_parameterType = 70;  // "unknown"
    uint8_t m_dataType = 52;
    PString m_name;
    PShaderParameterCaptureBufferLocationSize m_bufferLoc;
    uint32_t m_constantBufferLocation = 0;
};

static_assert(sizeof(PShaderParameterDefinition) == 24, "definitions are walked as 24-byte records");

// Gives every definition an offset and a size in a block whose first
// parameter may go at `startOffset`, larger parameters first, smaller ones
// filling the gaps that alignment leaves. `endOffset` receives the end of the
// last parameter. Parameters that hold GPU objects take the size and
// alignment of their capture-buffer class as `layout` reports it (null: the
// program's own layout). 0; 1 definitions missing; 13 out of memory; 21 a
// capture-buffer class is not registered. On failure nothing is written.
PResult PackShaderParameterDefinitions(uint32_t startOffset, PShaderParameterDefinition* definitions, uint32_t count,
                                       uint32_t* endOffset, const PClassLayoutInterface* layout);

// The parameter kinds whose values are resource records (textures, buffers,
// data blocks); a sampler's record holds no buffer slot and is not one of them.
bool IsResourceParameterType(uint32_t parameterType);
// The resource words a record of the kind holds behind its header: the
// resource, then its fallbacks (a data block; an indirect-argument buffer).
uint32_t GetRecordResourceWordCount(uint32_t recordType);
// The name of a parameter type code; null for a code without one.
const char* GetShaderParameterTypeName(uint32_t parameterType);

// The first definition named `name` (exact, case-sensitive) among the
// variant's tweakable definitions, then its untweakable ones; null for a null
// variant or name, or none.
const PShaderParameterDefinition* FindShaderParameter(const PEffectVariant* variant, const char* name);

// A visitor of a parameter buffer's values that knows a second layout of the
// same parameters: each value is visited at its own offset, then (visitAgain)
// at the offset of the second layout's definition of the same index.
class PParameterBufferLayoutVisitor : public PIChildClassVisitor {
public:
    using PIChildClassVisitor::PIChildClassVisitor;
    virtual const PArray<PShaderParameterDefinition>* getSecondLayout() const = 0;
    // The object kept under `key` and its class; null for none. By default
    // the second layout's definition of that index.
    virtual void lookup(uint32_t key, void** object, PClassDescriptor** objectClass) const;
};

// The owner's object of that key when it is a definition (its class
// PShaderParameterDefinition or derived from it; an object answered without
// a class counts as one); null otherwise or for a null owner. The parameter
// buffers find the second layout's definitions through it.
const PShaderParameterDefinition* PShaderParameterDefinitionLookup(const PParameterBufferLayoutVisitor* owner,
                                                                   uint32_t key);

// The size word every parameter block begins with.
class PParameterBufferBase : public PBase {
    ZODIV_CLASS(PParameterBufferBase);

public:
    uint32_t m_parameterBufferSize = 0;
};

// A material's parameter block: this header, then the values, each at its
// definition's offset from the start of the object. Values are written only
// at offsets from 4 on and wholly inside the block's size word.
class PParameterBuffer : public PParameterBufferBase {
    ZODIV_CLASS(PParameterBuffer);

public:
    // 1 null source, 3 outside the block; else the value's bytes copied in.
    static PResult setParameter(void* buffer, const PShaderParameterDefinition* definition, const void* source);
    // Only for texture kinds (18, 66, 217-220): 5 for another kind, 1 for a
    // null record; the record (kind, slot, sampler state, texture: 24 bytes)
    // is copied in, whatever size the definition claims; 3 when it does not fit.
    static PResult setTextureParameter(void* buffer, const PShaderParameterDefinition* definition,
                                       const void* textureRecord);
    // A resource record of `size` bytes copied to the value's place: 1 for a
    // null argument, 3 when the record does not fit in the block.
    static PResult setRecord(void* buffer, const PShaderParameterDefinition* definition, const void* record,
                             uint32_t size);
    // A sampler record {71, slot 0, the sampler state}; 3 when it does not fit.
    static PResult setSamplerParameter(void* buffer, const PShaderParameterDefinition* definition,
                                       PSamplerState* samplerState);
    // Buffer bindings, each only for its kind (5 for another; nothing for a
    // null definition): a constant buffer (74); a structured buffer read by
    // the shader (72); one it writes (73), which must have been made with
    // unordered access (5 otherwise). A null buffer unbinds. 3 when the
    // record does not fit.
    static PResult setConstantBufferParameter(void* buffer, const PShaderParameterDefinition* definition,
                                              PConstantBuffer* constantBuffer);
    static PResult setStructuredBufferParameter(void* buffer, const PShaderParameterDefinition* definition,
                                                PStructuredBuffer* structuredBuffer);
    static PResult setRWStructuredBufferParameter(void* buffer, const PShaderParameterDefinition* definition,
                                                  PStructuredBuffer* structuredBuffer);

    // The class's child walk: each value its definitions describe, inside the
    // block, as values of its data type or as one reference of its resource's
    // class. Nothing for a visitor that passes over children.
    static void VisitValues(PParameterBuffer* buffer, PIChildClassVisitor* visitor);
    // The default instance: a buffer of the default effect variant, no larger
    // than its header. False without a default variant.
    static bool ConstructDefault(void* blockStart);
    // After a load: each buffer views its variant's tweakable definitions. 6
    // for a buffer whose size word reaches past its storage.
    static PResult ViewVariantDefinitions(PInstanceList* list);
    // While the cluster loads: a resource word of a buffer whose variant the
    // cluster holds is null, an import's, or one of the cluster's objects of
    // the resource's class. Bytes the file gives as plain values there would
    // be followed as a pointer at bind.
    static PResult CheckLoadedResourceWords(PInstanceList* list);

    PEffectVariant* m_effectVariant = nullptr;
    // A view of the effect variant's tweakable definitions; never owned.
    PArray<PShaderParameterDefinition> m_tweakableShaderParameterDefinitions;
};

// Registers the definition and parameter-buffer classes.
void RegisterShaderParameterClasses();

}  // namespace Zodiv::PRendering
