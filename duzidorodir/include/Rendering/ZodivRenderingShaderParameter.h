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
class PCluster;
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
// The kind of record a definition of the parameter type holds (its kind
// word): 66-68, 71-78, 222 or 226; 0 for a parameter whose value is plain
// bytes. The scene-wide, per-object and per-light resources take the record
// of the kind they bind (a dither texture is a 66, a bone buffer a 74).
uint32_t GetParameterRecordKind(uint32_t parameterType);
// The bytes a record of the kind takes: its header, then one word per
// resource it may name (the first of them also for a sampler).
uint32_t GetParameterRecordBytes(uint32_t recordKind);

// The header each kind of parameter block begins with, which no value is
// ever written over: a material's buffer (size word, variant, definitions
// view), the scene-wide block (size word, use count), and a draw's
// per-object and per-pass blocks (size word).
enum : uint32_t { PBLOCK_HEADER_MATERIAL = 32, PBLOCK_HEADER_SCENE_WIDE = 8, PBLOCK_HEADER_DRAW = 4 };

// The one way a value or a record is written into a parameter block; every
// writer goes through these two. The definition says what its place holds:
// - a value (numbers, vectors, matrices) only into a definition whose
//   record kind is 0; a record only into one of a resource kind, and only a
//   record whose kind word is that kind (5 otherwise);
// - the place lies from `headerBytes` on and wholly inside the block's size
//   word; a record also inside the definition's size (3 otherwise);
// - of the source, at most `sourceBytes` are read: a value shorter than its
//   definition leaves the rest of the place as it was.
// 1 for a null argument.
PResult WriteParameterValue(void* block, uint32_t headerBytes, const PShaderParameterDefinition* definition,
                            const void* value, uint32_t valueBytes);
PResult WriteParameterRecord(void* block, uint32_t headerBytes, const PShaderParameterDefinition* definition,
                             const void* record, uint32_t recordBytes);
// The place WriteParameterValue would write the definition's value to, and
// its size; null where it refuses one. For writers that fill a large value
// in place (bone matrices) or keep the place to write it later.
uint8_t* GetParameterValuePlace(void* block, uint32_t headerBytes, const PShaderParameterDefinition* definition,
                                uint32_t* size);

// The name of a parameter type code; null for a code without one.
const char* GetShaderParameterTypeName(uint32_t parameterType);

// The first definition named `name` (exact, case-sensitive) among the
// variant's tweakable definitions, then its untweakable ones; null for a null
// variant or name, or none, or an untweakable one whose place lies over one
// of the tweakable resource records (callers write what is found into a
// material's buffer).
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
// behind the header and wholly inside the block's size word, through
// WriteParameterValue and WriteParameterRecord.
class PParameterBuffer : public PParameterBufferBase {
    ZODIV_CLASS(PParameterBuffer);

public:
    // A value of `sourceBytes` bytes (WriteParameterValue behind the header).
    static PResult setParameter(void* buffer, const PShaderParameterDefinition* definition, const void* source,
                                uint32_t sourceBytes);
    // A 2D texture record (kind, slot, sampler state, texture: 24 bytes) into
    // a definition of a 2D texture kind (18, 66, 217-220): 5 for another
    // kind, 1 for a null record, 3 when it does not fit.
    static PResult setTextureParameter(void* buffer, const PShaderParameterDefinition* definition,
                                       const void* textureRecord);
    // A resource record of `size` bytes (WriteParameterRecord behind the header).
    static PResult setRecord(void* buffer, const PShaderParameterDefinition* definition, const void* record,
                             uint32_t size);
    // The place a value of the definition takes in the buffer and its size,
    // as setParameter checks it; null where a value is refused. For writers
    // that keep the place and write it later (an animation's binding).
    static uint8_t* getValuePlace(void* buffer, const PShaderParameterDefinition* definition, uint32_t* size);
    // One parameter's value or record from a buffer into another, through the
    // checked writes: only between definitions of the same parameter and
    // data type (5 otherwise), and only what lies inside the source's block.
    static PResult copyParameter(void* to, const PShaderParameterDefinition* toDefinition, const void* from,
                                 const PShaderParameterDefinition* fromDefinition);
    // Each of `to`'s parameters from the parameter of the same name in `from`
    // (the same index when both view the same definitions).
    static void copyParameters(PParameterBuffer* to, const PParameterBuffer* from);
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
    // At the cluster's finish, once its imports are resolved: the resource
    // words of a buffer (of any variant: the load could neither lay out those
    // of a variant another cluster holds nor see what an import fills) are
    // null, objects of the cluster of the resource's class, or what an import
    // of that class filled them with. 6 otherwise.
    static PResult CheckResolvedResourceWords(const PParameterBuffer& buffer, PCluster* cluster);

    PEffectVariant* m_effectVariant = nullptr;
    // A view of the effect variant's tweakable definitions; never owned.
    PArray<PShaderParameterDefinition> m_tweakableShaderParameterDefinitions;
};

// Registers the definition and parameter-buffer classes.
void RegisterShaderParameterClasses();

}  // namespace Zodiv::PRendering
