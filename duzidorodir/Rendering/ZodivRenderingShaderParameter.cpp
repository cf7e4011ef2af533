// Shader-parameter definitions, parameter blocks and their packing.
#include "Rendering/ZodivRenderingShaderParameter.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivLoadedLinks.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClassDescriptorKinds.h"
#include "ZodivClassLayout.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"

namespace Zodiv {

// A parameter buffer is a header class: its values follow the object, laid
// out by its definitions. It has no default constructor (its default instance
// belongs to the default effect variant), and loaded buffers view their
// variant's definitions once the cluster is complete.
template <class T>
class PClassDescriptorParameterBuffer final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorParameterBuffer(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                    PRegisterMembersFunction registerFunction)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction) {
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
        this->m_flags |= PClassDescriptor::FLAG_HEADER | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
        PSerialization::PBinary::RegisterLoadCheck(this, T::CheckLoadedResourceWords);
    }
    bool constructInPlace(void* blockStart) const override { return T::ConstructDefault(blockStart); }
    // The children its values own go first, then the definitions' view.
    bool destructInPlace(void* baseAddress) const override {
        PInternal::PDeleteChildrenVisitor visitor;
        visitChildren(baseAddress, &visitor);
        std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    void visitChildren(void* baseAddress, PIChildClassVisitor* visitor) const override {
        T::VisitValues(this->objectAt(baseAddress), visitor);
    }
    void getValueFromScriptContext(lua_State*, void*) const override {}
    PResult postLoad(PInstanceList* list) override { return T::ViewVariantDefinitions(list); }
};

}  // namespace Zodiv

namespace Zodiv::PRendering {

ZODIV_CONCRETE_CLASS(PShaderParameterDefinition, PBase) {
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_parameterType);
    ZODIV_MEMBER(m_dataType);
    ZODIV_MEMBER(m_arrayElementCount);
    ZODIV_MEMBER(m_bufferLoc);
    ZODIV_MEMBER(m_constantBufferLocation);
}

// The buffer's bytes, behind it since it was made: scripts read the size.
ZODIV_CONCRETE_CLASS(PParameterBufferBase, PBase) {
    ZODIV_MEMBER(m_parameterBufferSize, PCLASSMEMBER_READ_ONLY);
}

ZODIV_DEFINE_CLASS(PClassDescriptorParameterBuffer, PParameterBuffer, "PParameterBuffer", PParameterBufferBase) {
    ZODIV_MEMBER(m_effectVariant);
    ZODIV_MEMBER(m_tweakableShaderParameterDefinitions);
}

void RegisterShaderParameterClasses() {
    for (PClassDescriptor* type : {GetTypeDescriptor<PShaderParameterDefinition>(),
                                   GetTypeDescriptor<PParameterBufferBase>(), GetTypeDescriptor<PParameterBuffer>()}) {
        if (!type->membersRegistered()) type->registerMembers();
    }
}

namespace {

// The capture-buffer class whose slot a parameter kind fills; null for plain values.
const char* CaptureClassName(uint32_t parameterType) {
    switch (parameterType) {
        case 18: case 66: case 71: case 217: case 218: case 219: case 220:
            return "PShaderParameterCaptureBufferTexture2D";
        case 67:
            return "PShaderParameterCaptureBufferTexture3D";
        case 68:
            return "PShaderParameterCaptureBufferTextureCubeMap";
        case 19: case 74: case 144: case 145:
            return "PShaderParameterCaptureConstantBuffer";
        case 20: case 21: case 73:
            return "PShaderParameterCaptureBufferRWStructuredBuffer";
        case 72:
            return "PShaderParameterCaptureBufferStructuredBuffer";
        case 75:
            return "PShaderParameterCaptureBufferByteAddressBuffer";
        case 76:
            return "PShaderParameterCaptureBufferRWByteAddressBuffer";
        case 77:
            return "PShaderParameterCaptureBufferRWTexture2D";
        case 78:
            return "PShaderParameterCaptureBufferRWTexture3D";
        case 222: case 223: case 224: case 225:
            return "PShaderParameterCaptureBufferDataBlock";
        case 226:
            return "PShaderParameterCaptureBufferIndexDataBlock";
        default:
            return nullptr;
    }
}

// The largest power of two dividing size, at most 16; 1 for size 0.
uint32_t PlainAlignment(uint32_t size) {
    if (size == 0) return 1;
    uint32_t lowest = size & (~size + 1);
    return lowest > 16 ? 16 : lowest;
}

struct PackEntry {
    uint16_t m_offset = 0;
    uint16_t m_size = 0;
    uint32_t m_alignment = 1;
    int32_t m_index = -1;
    bool m_placed = false;
};

// Larger first; equal sizes by index, higher first.
bool PlacedBefore(const PackEntry* a, const PackEntry* b) {
    if (a->m_size != b->m_size) return a->m_size > b->m_size;
    return a->m_index > b->m_index;
}

uint32_t RoundUp(uint32_t value, uint32_t alignment) {
    uint32_t rest = value % alignment;
    return rest == 0 ? value : value + (alignment - rest);
}

// Size and alignment of every entry; false when a capture class is missing.
bool Measure(const PShaderParameterDefinition* definitions, uint32_t count, const PClassLayoutInterface* layout,
             PackEntry* entries) {
    for (uint32_t i = 0; i < count; ++i) {
        const PShaderParameterDefinition& definition = definitions[i];
        uint32_t elementSize;
        uint32_t alignment;
        if (const char* className = CaptureClassName(definition.m_parameterType)) {
            const PClassDescriptor* captureClass = AsClass(PType::FindType(className));
            if (captureClass == nullptr) return false;
            elementSize = layout->getClassSize(captureClass);
            alignment = layout->getClassAlignment(captureClass);
            if (alignment == 0) alignment = 1;
        } else {
            elementSize = GetDataTypeSize(definition.m_dataType);
            alignment = PlainAlignment(elementSize);
        }
        const uint32_t elements = definition.m_arrayElementCount ? definition.m_arrayElementCount : 1;
        entries[i].m_size = static_cast<uint16_t>(elementSize * elements);
        entries[i].m_alignment = alignment;
        entries[i].m_index = static_cast<int32_t>(i);
    }
    return true;
}

void Place(PackEntry* entry, uint32_t offset) {
    entry->m_offset = static_cast<uint16_t>(offset);
    entry->m_placed = true;
}

// Places the sorted entries from the cursor on; returns the end.
uint32_t PlaceAll(PackEntry** sorted, uint32_t count, uint32_t cursor) {
    for (uint32_t i = 0; i < count; ++i) {
        PackEntry* entry = sorted[i];
        if (entry->m_placed) continue;
        const uint32_t aligned = RoundUp(cursor, entry->m_alignment);
        uint32_t gap = aligned - cursor;
        // Fill the alignment gap with later, smaller entries that fit at the cursor.
        while (gap != 0) {
            bool placedAny = false;
            for (uint32_t j = i + 1; j < count && gap != 0; ++j) {
                PackEntry* filler = sorted[j];
                if (filler->m_placed || filler->m_size > gap || cursor % filler->m_alignment != 0) continue;
                Place(filler, cursor);
                cursor += filler->m_size;
                gap -= filler->m_size;
                placedAny = true;
            }
            if (!placedAny) break;
        }
        Place(entry, aligned);
        cursor = aligned + entry->m_size;
    }
    return cursor;
}

}  // namespace

PResult PackShaderParameterDefinitions(uint32_t startOffset, PShaderParameterDefinition* definitions, uint32_t count,
                                       uint32_t* endOffset, const PClassLayoutInterface* layout) {
    if (count == 0) {
        if (endOffset) *endOffset = startOffset;
        return PE_NOERR;
    }
    if (definitions == nullptr) return PE_NULL_POINTER;
    if (layout == nullptr) layout = PClassLayoutInterface::GetDefault();

    // Entries and the sort's pointers in one block: the count is data-driven,
    // so the pointers stay off the stack.
    void* block = AllocateMemory(size_t(count) * (sizeof(PackEntry) + sizeof(PackEntry*)));
    if (block == nullptr) return PE_OUT_OF_MEMORY;
    PackEntry* entries = static_cast<PackEntry*>(block);
    PackEntry** sorted = reinterpret_cast<PackEntry**>(entries + count);
    for (uint32_t i = 0; i < count; ++i) {
        new (&entries[i]) PackEntry();
        sorted[i] = &entries[i];
    }

    if (!Measure(definitions, count, layout, entries)) {
        FreeMemory(block);
        return PE_NOT_INITIALIZED;
    }
    std::sort(sorted, sorted + count, PlacedBefore);
    const uint32_t end = PlaceAll(sorted, count, startOffset);

    for (uint32_t i = 0; i < count; ++i) {
        PShaderParameterCaptureBufferLocationSize& location = definitions[i].m_bufferLoc;
        location.m_offset = entries[i].m_offset;
        location.m_size = static_cast<uint16_t>((location.m_size & ~PShaderParameterDefinition::SIZE_MASK) |
                                                (entries[i].m_size & PShaderParameterDefinition::SIZE_MASK));
    }
    if (endOffset) *endOffset = end;
    FreeMemory(block);
    return PE_NOERR;
}

// ---- Parameter kinds and blocks ----

bool IsResourceParameterType(uint32_t parameterType) {
    // Every record but the sampler's names a resource.
    return parameterType != 71 && GetParameterRecordKind(parameterType) != 0;
}

uint32_t GetParameterRecordKind(uint32_t parameterType) {
    switch (parameterType) {
        case 18: case 217: case 218: case 219: case 220: return 66;
        case 19: case 144: case 145: return 74;
        case 20: case 21: return 73;
        case 223: case 224: case 225: return 222;
        case 66: case 67: case 68: case 71: case 72: case 73: case 74: case 75: case 76: case 77: case 78:
        case 222: case 226:
            return parameterType;
        default: return 0;
    }
}

uint32_t GetParameterRecordBytes(uint32_t recordKind) {
    return uint32_t(sizeof(PShaderParameterCaptureBufferTextureBase)) + 8 * GetRecordResourceWordCount(recordKind);
}

uint32_t GetRecordResourceWordCount(uint32_t recordType) {
    switch (recordType) {
        case 72: case 73: case 75: return 2;
        case 76: return 3;
        default: return 1;
    }
}

const char* GetShaderParameterTypeName(uint32_t parameterType) {
    static const char* const s_sceneWide[22] = {
        "eyeDirectionWS", "eyePositionWS", "projection", "view", "viewi", "viewit", "viewprojection",
        "cameraNearFar", "cameraNearTimesFar", "cameraFarMinusNear", "cameraFarMinusNearI", "cameraAspectRatio",
        "viewportWidthHeight", "viewportWidthHeightInv", "screenWidthHeight", "screenWidthHeightInv",
        "globalAmbientColor", "time", "ditherNoiseTexture", "SceneWideParameterConstantBuffer",
        "RWDeferredLightBuffer", "RWCapturedTriangleBuffer"};
    static const char* const s_material[15] = {
        "constant", "color", "texture", "texture3d", "textureCube", "custom", "unknown", "sampler",
        "structuredBuffer", "rwStructuredBuffer", "constantBuffer", "byteAddressBuffer", "rwByteAddressBuffer",
        "rwtexture2d", "rwtexture3d"};
    static const char* const s_perObject[18] = {
        "eyeDirectionOS", "eyePositionOS", "model", "modelview", "modelviewproj", "modeli", "modelviewi",
        "modelviewproji", "modelit", "modelviewit", "modelviewprojit", "modelt", "modelviewt", "modelviewprojt",
        "boneCount", "boneTransforms", "BoneTransformConstantBuffer", "PrevBoneTransformConstantBuffer"};
    static const char* const s_perLight[36] = {
        "lightColor", "lightIntensity", "lightColorIntensity", "lightAttenuation", "lightInnerConeAngle",
        "lightOuterConeAngle", "lightCosInnerConeAngle", "lightCosOuterConeAngle", "lightSpotAngles",
        "lightDirectionOS", "lightPositionOS", "lightDirectionWS", "lightPositionWS", "lightDirectionCS",
        "lightPositionCS", "combinedlightattenuationcoeff0", "combinedlightattenuationcoeff1",
        "combinedlightspotcoeff0", "combinedlightspotcoeff1", "shadowTransformSplit0", "shadowTransformSplit1",
        "shadowTransformSplit2", "shadowTransformSplit3", "shadowTransformArray", "shadowSplitDistances",
        "shadowMapSplit0", "shadowMapSplit1", "shadowMapSplit2", "shadowMapSplit3", nullptr,
        "ObjectVertexPositionBuffer", "ObjectVertexNormalBuffer", "ObjectVertexColor0Buffer",
        "ObjectVertexTexCoord0Buffer", "ObjectIndexBuffer", "lodBlendValue"};
    if (parameterType < 22) return s_sceneWide[parameterType];
    if (parameterType >= 64 && parameterType < 79) return s_material[parameterType - 64];
    if (parameterType >= 128 && parameterType < 146) return s_perObject[parameterType - 128];
    if (parameterType >= 192 && parameterType < 228) return s_perLight[parameterType - 192];
    return nullptr;
}

namespace {

// Whether the definition's place shares bytes with one of the material's
// resource records: the draw follows a record's pointers.
bool OverAMaterialRecord(const PEffectVariant& variant, const PShaderParameterDefinition& definition) {
    const uint64_t begin = definition.m_bufferLoc.m_offset;
    const uint64_t end = begin + (definition.m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK);
    for (const PShaderParameterDefinition& own : variant.m_tweakableShaderParameterDefinitions) {
        const uint32_t kind = GetParameterRecordKind(own.m_parameterType);
        if (kind == 0) continue;
        const uint64_t at = own.m_bufferLoc.m_offset;
        const uint32_t size = own.m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
        if (begin < at + std::max(size, GetParameterRecordBytes(kind)) && at < end) return true;
    }
    return false;
}

}  // namespace

const PShaderParameterDefinition* FindShaderParameter(const PEffectVariant* variant, const char* name) {
    if (variant == nullptr || name == nullptr) return nullptr;
    for (const PArray<PShaderParameterDefinition>* list :
         {&variant->m_tweakableShaderParameterDefinitions, &variant->m_untweakableShaderParameterDefinitions}) {
        for (const PShaderParameterDefinition& definition : *list) {
            const char* text = definition.m_name.text();
            if (text == nullptr || std::strcmp(text, name) != 0) continue;
            // What is found is written into a material's buffer at its place:
            // an untweakable place, laid out by the per-object block, is not
            // the material's where it lies over one of its records.
            if (list == &variant->m_untweakableShaderParameterDefinitions && OverAMaterialRecord(*variant, definition))
                return nullptr;
            return &definition;
        }
    }
    return nullptr;
}

static_assert(sizeof(PParameterBuffer) == PBLOCK_HEADER_MATERIAL, "a material buffer's values follow its header");

namespace {

// The value rule of a material's buffer: behind its header, wholly inside
// its size word.
bool FitsInBlock(const void* buffer, uint32_t offset, uint32_t size) {
    uint32_t blockSize;
    std::memcpy(&blockSize, buffer, sizeof(blockSize));
    return offset >= PBLOCK_HEADER_MATERIAL && uint64_t(offset) + size <= blockSize;
}

uint32_t ValueSize(const PShaderParameterDefinition* definition) {
    return definition->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
}

bool PlaceInBlock(const void* block, uint32_t headerBytes, uint32_t offset, uint32_t size) {
    uint32_t blockSize;
    std::memcpy(&blockSize, block, sizeof(blockSize));
    return offset >= headerBytes && offset >= 4 && uint64_t(offset) + size <= blockSize;
}

}  // namespace

PResult WriteParameterValue(void* block, uint32_t headerBytes, const PShaderParameterDefinition* definition,
                            const void* value, uint32_t valueBytes) {
    if (block == nullptr || definition == nullptr || value == nullptr) return PE_NULL_POINTER;
    // A resource's place holds a record the draw follows: plain bytes there
    // would be taken for its kind and pointers.
    if (GetParameterRecordKind(definition->m_parameterType) != 0) return PE_INVALID;
    const uint32_t offset = definition->m_bufferLoc.m_offset;
    const uint32_t size = ValueSize(definition);
    if (!PlaceInBlock(block, headerBytes, offset, size)) return PE_OUT_OF_RANGE;
    std::memcpy(static_cast<uint8_t*>(block) + offset, value, valueBytes < size ? valueBytes : size);
    return PE_NOERR;
}

PResult WriteParameterRecord(void* block, uint32_t headerBytes, const PShaderParameterDefinition* definition,
                             const void* record, uint32_t recordBytes) {
    if (block == nullptr || definition == nullptr || record == nullptr) return PE_NULL_POINTER;
    const uint32_t kind = GetParameterRecordKind(definition->m_parameterType);
    if (kind == 0 || recordBytes < sizeof(PShaderParameterCaptureBufferTextureBase)) return PE_INVALID;
    // The kind word is the definition's: the draw reads the record by it.
    uint32_t word;
    std::memcpy(&word, record, sizeof(word));
    if (word != kind) return PE_INVALID;
    const uint32_t offset = definition->m_bufferLoc.m_offset;
    if (recordBytes > ValueSize(definition) || !PlaceInBlock(block, headerBytes, offset, recordBytes)) {
        return PE_OUT_OF_RANGE;
    }
    std::memcpy(static_cast<uint8_t*>(block) + offset, record, recordBytes);
    return PE_NOERR;
}

PResult PParameterBuffer::setParameter(void* buffer, const PShaderParameterDefinition* definition,
                                       const void* source, uint32_t sourceBytes) {
    return WriteParameterValue(buffer, PBLOCK_HEADER_MATERIAL, definition, source, sourceBytes);
}

PResult PParameterBuffer::setTextureParameter(void* buffer, const PShaderParameterDefinition* definition,
                                              const void* textureRecord) {
    if (definition == nullptr) return PE_NULL_POINTER;
    if (GetParameterRecordKind(definition->m_parameterType) != 66) return PE_INVALID;
    if (textureRecord == nullptr) return PE_NULL_POINTER;
    // The caller's record carries the 2D kind; the definition's kind decides.
    PShaderParameterCaptureBufferTexture2D record;
    std::memcpy(static_cast<void*>(&record), textureRecord, sizeof(record));
    record.m_parameterType = 66;
    return setRecord(buffer, definition, &record, uint32_t(sizeof(record)));
}

PResult PParameterBuffer::setRecord(void* buffer, const PShaderParameterDefinition* definition, const void* record,
                                    uint32_t size) {
    return WriteParameterRecord(buffer, PBLOCK_HEADER_MATERIAL, definition, record, size);
}

uint8_t* GetParameterValuePlace(void* block, uint32_t headerBytes, const PShaderParameterDefinition* definition,
                                uint32_t* size) {
    if (block == nullptr || definition == nullptr) return nullptr;
    if (GetParameterRecordKind(definition->m_parameterType) != 0) return nullptr;
    const uint32_t offset = definition->m_bufferLoc.m_offset;
    if (!PlaceInBlock(block, headerBytes, offset, ValueSize(definition))) return nullptr;
    if (size != nullptr) *size = ValueSize(definition);
    return static_cast<uint8_t*>(block) + offset;
}

uint8_t* PParameterBuffer::getValuePlace(void* buffer, const PShaderParameterDefinition* definition, uint32_t* size) {
    return GetParameterValuePlace(buffer, PBLOCK_HEADER_MATERIAL, definition, size);
}

PResult PParameterBuffer::copyParameter(void* to, const PShaderParameterDefinition* toDefinition, const void* from,
                                        const PShaderParameterDefinition* fromDefinition) {
    if (to == nullptr || toDefinition == nullptr || from == nullptr || fromDefinition == nullptr) {
        return PE_NULL_POINTER;
    }
    if (toDefinition->m_parameterType != fromDefinition->m_parameterType ||
        toDefinition->m_dataType != fromDefinition->m_dataType) {
        return PE_INVALID;
    }
    const uint32_t offset = fromDefinition->m_bufferLoc.m_offset;
    const auto* source = static_cast<const uint8_t*>(from) + offset;
    if (const uint32_t kind = GetParameterRecordKind(fromDefinition->m_parameterType)) {
        const uint32_t bytes = GetParameterRecordBytes(kind);
        if (!PlaceInBlock(from, PBLOCK_HEADER_MATERIAL, offset, bytes)) return PE_OUT_OF_RANGE;
        return setRecord(to, toDefinition, source, bytes);
    }
    const uint32_t bytes = ValueSize(fromDefinition);
    if (!PlaceInBlock(from, PBLOCK_HEADER_MATERIAL, offset, bytes)) return PE_OUT_OF_RANGE;
    return setParameter(to, toDefinition, source, bytes);
}

void PParameterBuffer::copyParameters(PParameterBuffer* to, const PParameterBuffer* from) {
    if (to == nullptr || from == nullptr || to == from) return;
    const PArray<PShaderParameterDefinition>& own = to->m_tweakableShaderParameterDefinitions;
    const PArray<PShaderParameterDefinition>& theirs = from->m_tweakableShaderParameterDefinitions;
    const bool sameLayout = own.getData() == theirs.getData() && own.getCount() == theirs.getCount();
    for (uint32_t i = 0; i < own.getCount(); ++i) {
        const PShaderParameterDefinition* match = sameLayout ? &theirs[i] : nullptr;
        for (uint32_t k = 0; match == nullptr && k < theirs.getCount(); ++k) {
            const char* a = own[i].m_name.text();
            const char* b = theirs[k].m_name.text();
            if (a != nullptr && b != nullptr && std::strcmp(a, b) == 0) match = &theirs[k];
        }
        if (match != nullptr) copyParameter(to, &own[i], from, match);
    }
}

PResult PParameterBuffer::setSamplerParameter(void* buffer, const PShaderParameterDefinition* definition,
                                              PSamplerState* samplerState) {
    PShaderParameterCaptureBufferSampler record;
    record.m_samplerState = samplerState;
    return setRecord(buffer, definition, &record, uint32_t(sizeof(record)));
}

namespace {

// A resource record of the definition's own kind copied in; 5 for another kind.
template <class Record>
PResult SetRecord(void* buffer, const PShaderParameterDefinition* definition, const Record& record) {
    if (definition == nullptr) return PE_NOERR;
    if (definition->m_parameterType != Record::TYPE) return PE_INVALID;
    if (buffer == nullptr) return PE_NULL_POINTER;
    return PParameterBuffer::setRecord(buffer, definition, &record, uint32_t(sizeof(record)));
}

}  // namespace

PResult PParameterBuffer::setConstantBufferParameter(void* buffer, const PShaderParameterDefinition* definition,
                                                     PConstantBuffer* constantBuffer) {
    PShaderParameterCaptureConstantBuffer record;
    record.m_constantBuffer = constantBuffer;
    return SetRecord(buffer, definition, record);
}

PResult PParameterBuffer::setStructuredBufferParameter(void* buffer, const PShaderParameterDefinition* definition,
                                                       PStructuredBuffer* structuredBuffer) {
    PShaderParameterCaptureBufferStructuredBuffer record;
    record.m_structuredBuffer = structuredBuffer;
    return SetRecord(buffer, definition, record);
}

PResult PParameterBuffer::setRWStructuredBufferParameter(void* buffer, const PShaderParameterDefinition* definition,
                                                         PStructuredBuffer* structuredBuffer) {
    // A shader cannot write a buffer made without unordered access.
    if (definition != nullptr && structuredBuffer != nullptr &&
        (structuredBuffer->m_desc.BindFlags & platform::d3d11::D3D11_BIND_UNORDERED_ACCESS) == 0) {
        return PE_INVALID;
    }
    PShaderParameterCaptureBufferRWStructuredBuffer record;
    record.m_rwStructuredBuffer = structuredBuffer;
    return SetRecord(buffer, definition, record);
}

// ---- Visiting values ----

namespace {

// How one value is visited: count values of a type from `at` bytes into it.
struct ValueShape {
    PType* m_type = nullptr;
    uint32_t m_count = 0;
    uint32_t m_flags = 0;
    uint32_t m_at = 0;
    uint32_t m_bytes = 0;  // the extent visited, from `at`
};

enum class Shape { VISIT, SKIP, UNKNOWN };

// Resource kinds are one reference of the resource's class: the resource word
// of the record, or for a sampler the sampler-state word.
PClassDescriptor* ResourceClass(uint32_t parameterType) {
    switch (parameterType) {
        case 66: case 77: return GetTypeDescriptor<PTexture2D>();
        case 67: case 78: return GetTypeDescriptor<PTexture3D>();
        case 68: return GetTypeDescriptor<PTextureCubeMap>();
        case 71: return GetTypeDescriptor<PSamplerState>();
        case 72: case 73: case 75: case 76: return GetTypeDescriptor<PStructuredBuffer>();
        case 74: return GetTypeDescriptor<PConstantBuffer>();
        default: return nullptr;
    }
}

// The type of each component of a data type and the component count; SKIP for
// the kinds that are not visited, UNKNOWN outside the table.
Shape ComponentsOf(uint32_t dataType, PType** type, uint32_t* components) {
    if (dataType == 48 || dataType == 49) {
        *type = GetTypeDescriptor<float>();
        *components = dataType == 48 ? 12 : 16;
        return Shape::VISIT;
    }
    if (dataType == 50) {
        *type = GetTypeDescriptor<uint32_t>();
        *components = 1;
        return Shape::VISIT;
    }
    if (dataType >= 48) return Shape::UNKNOWN;
    *components = dataType % 4 + 1;
    switch (dataType / 4) {
        case 0: *type = GetTypeDescriptor<float>(); break;
        case 1: case 3: case 10: *type = GetTypeDescriptor<uint16_t>(); break;
        case 2: *type = GetTypeDescriptor<uint32_t>(); break;
        case 4: *type = GetTypeDescriptor<uint8_t>(); break;
        case 7: *type = GetTypeDescriptor<int32_t>(); break;
        case 8: *type = GetTypeDescriptor<int16_t>(); break;
        case 9:
            if (dataType != 36) return Shape::SKIP;
            *type = GetTypeDescriptor<char>();
            *components = 1;
            break;
        default: return Shape::SKIP;
    }
    return Shape::VISIT;
}

Shape ShapeOf(const PShaderParameterDefinition& definition, ValueShape* shape) {
    if (PClassDescriptor* resource = ResourceClass(definition.m_parameterType)) {
        shape->m_type = resource;
        shape->m_count = 1;
        shape->m_flags = PCLASSMEMBER_POINTER;
        shape->m_at = definition.m_parameterType == 71 ? 8 : 16;
        shape->m_bytes = sizeof(void*);
        return Shape::VISIT;
    }
    uint32_t components = 0;
    const Shape kind = ComponentsOf(definition.m_dataType, &shape->m_type, &components);
    if (kind != Shape::VISIT) return kind;
    const uint32_t elements = definition.m_arrayElementCount ? definition.m_arrayElementCount : 1;
    shape->m_count = components * elements;
    shape->m_bytes = shape->m_count * shape->m_type->m_size;
    return Shape::VISIT;
}

}  // namespace

void PParameterBufferLayoutVisitor::lookup(uint32_t key, void** object, PClassDescriptor** objectClass) const {
    const PArray<PShaderParameterDefinition>* layout = getSecondLayout();
    const bool held = layout != nullptr && key < layout->getCount();
    *object = held ? const_cast<PShaderParameterDefinition*>(&(*layout)[key]) : nullptr;
    *objectClass = held ? GetTypeDescriptor<PShaderParameterDefinition>() : nullptr;
}

const PShaderParameterDefinition* PShaderParameterDefinitionLookup(const PParameterBufferLayoutVisitor* owner,
                                                                   uint32_t key) {
    if (owner == nullptr) return nullptr;
    void* object = nullptr;
    PClassDescriptor* objectClass = nullptr;
    owner->lookup(key, &object, &objectClass);
    if (object == nullptr) return nullptr;
    if (objectClass != nullptr && !objectClass->isTypeOf(GetTypeDescriptor<PShaderParameterDefinition>()))
        return nullptr;
    return static_cast<const PShaderParameterDefinition*>(object);
}

void PParameterBuffer::VisitValues(PParameterBuffer* buffer, PIChildClassVisitor* visitor) {
    if (buffer == nullptr || visitor == nullptr || visitor->query()) return;
    const PArray<PShaderParameterDefinition>& definitions = buffer->m_tweakableShaderParameterDefinitions;
    // While a cluster loads, the definitions are not attached yet.
    if (definitions.getData() == nullptr) return;
    const auto* layoutVisitor = dynamic_cast<const PParameterBufferLayoutVisitor*>(visitor);
    // With a second layout, each parameter's definition there comes from the
    // visitor's lookup; the walk ends at a parameter it has none for.
    const bool layered = layoutVisitor != nullptr && layoutVisitor->getSecondLayout() != nullptr;
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < definitions.getCount(); ++i) {
        const PShaderParameterDefinition& definition = definitions[i];
        ValueShape shape;
        const Shape kind = ShapeOf(definition, &shape);
        if (kind == Shape::UNKNOWN) {
            PrintTTY(PTTY_WARNING, "Unknown parameter type and element count for %s\n",
                     definition.m_name.text() ? definition.m_name.text() : "");
        }
        if (kind != Shape::VISIT) continue;
        const uint32_t offset = definition.m_bufferLoc.m_offset;
        if (layered) {
            // Both layouts describe this buffer; the visitor knows where they hold.
            const PShaderParameterDefinition* second = PShaderParameterDefinitionLookup(layoutVisitor, i);
            if (second == nullptr) break;
            visitor->visit(bytes + offset + shape.m_at, shape.m_count, shape.m_type, shape.m_flags);
            visitor->visitAgain(bytes + second->m_bufferLoc.m_offset + shape.m_at, shape.m_count, shape.m_type,
                                shape.m_flags);
            continue;
        }
        // The value rule, for the value and for what is visited of it.
        const uint32_t extent = std::max(ValueSize(&definition), shape.m_at + shape.m_bytes);
        if (!FitsInBlock(buffer, offset, extent)) continue;
        visitor->visit(bytes + offset + shape.m_at, shape.m_count, shape.m_type, shape.m_flags);
    }
}

bool PParameterBuffer::ConstructDefault(void* blockStart) {
    PClassDescriptor* variants = GetTypeDescriptor<PEffectVariant>();
    void* base = variants->getDefaultInstance();
    if (base == nullptr) return false;
    auto* variant = reinterpret_cast<PEffectVariant*>(static_cast<uint8_t*>(base) - variants->m_offsetToBase);
    auto* buffer = ::new (blockStart) PParameterBuffer();
    // The default object is only its header: a larger size word would let
    // values be written past it.
    buffer->m_parameterBufferSize =
        std::min<uint32_t>(variant->m_tweakableParameterBufferSize, uint32_t(sizeof(PParameterBuffer)));
    buffer->m_effectVariant = variant;
    buffer->m_tweakableShaderParameterDefinitions.setArray(
        variant->m_tweakableShaderParameterDefinitions.getData(),
        variant->m_tweakableShaderParameterDefinitions.getCount() | PARRAY_NOT_OWNED);
    return true;
}

namespace {

// The kind of record a definition's value is: the definition's own type, but
// for the types whose record class is another kind's (the scene-wide,
// per-object and per-light resources).
uint32_t RecordKindOf(uint32_t parameterType) {
    const uint32_t kind = GetParameterRecordKind(parameterType);
    return kind != 0 ? kind : parameterType;
}

// Whether the renderer reads the words behind a record of that kind word as
// a record of its own: every kind it binds. Other words bind nothing.
bool IsBoundRecordKind(uint32_t kind) { return ResourceClass(kind) != nullptr || kind == 222 || kind == 226; }

// What a loaded buffer's resource records hold that its stored form does not
// carry, or null when they hold nothing of it. The renderer reads the words
// behind a record's header by the record's own kind word, so a kind it binds
// must be the definition's own (0, or a word it binds nothing for, is read no
// further). The load fixes up one resource word per record, and only for the
// kinds it visits: the fallbacks of the buffer records (a data block, an
// indirect-argument buffer) and every word of a kind it does not visit came
// from the file and must be null.
const char* UncarriedRecordContent(const PParameterBuffer& buffer, const PShaderParameterDefinition** where) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&buffer);
    for (const PShaderParameterDefinition& definition : buffer.m_tweakableShaderParameterDefinitions) {
        *where = &definition;
        const uint32_t type = definition.m_parameterType;
        if (!IsResourceParameterType(type) && type != 71) continue;
        const uint32_t offset = definition.m_bufferLoc.m_offset;
        // A record the block does not hold is never read.
        if (!FitsInBlock(&buffer, offset, 4)) continue;
        uint32_t kind;
        std::memcpy(&kind, bytes + offset, sizeof(kind));
        const uint32_t expected = RecordKindOf(type);
        if (IsBoundRecordKind(kind) && kind != expected) return "a resource record whose kind is not its definition's";
        const uint32_t first = ResourceClass(type) != nullptr ? 24 : 16;
        const uint32_t end = 16 + 8 * GetRecordResourceWordCount(expected);
        for (uint32_t at = first; at < end; at += 8) {
            if (!FitsInBlock(&buffer, offset, at + 8)) break;
            uint64_t word;
            std::memcpy(&word, bytes + offset + at, sizeof(word));
            if (word != 0) return "a resource its stored form does not carry";
        }
    }
    return nullptr;
}

// A resource word that neither an object of the file nor an import fills.
PResult RefuseUnfilledResource(const PShaderParameterDefinition& definition) {
    PrintTTY(PTTY_WARNING, "Parameter buffer holds a resource no link of its file fills: '%s', type %u at offset %u\n",
             definition.m_name.text() ? definition.m_name.text() : "", unsigned(definition.m_parameterType),
             unsigned(definition.m_bufferLoc.m_offset));
    return PE_CORRUPT;
}

// What the cluster's imports filled their slots with once resolved: each
// import's published asset (or its class's default instance), as the slot
// holds it, with the class it is of.
std::vector<std::pair<const void*, PClassDescriptor*>> ResolvedImports(PCluster* cluster) {
    std::vector<std::pair<const void*, PClassDescriptor*>> values;
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    for (PInstanceList* list = cluster ? cluster->firstInstanceList() : nullptr; list;
         list = cluster->nextInstanceList(list)) {
        if (list->m_classDescriptor != importClass) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            const void* base = list->objectAtIndex(i);
            if (base == nullptr) continue;
            const auto* import = static_cast<const PAssetReferenceImport*>(static_cast<const PBase*>(base));
            PClassDescriptor* target = import->m_targetAssetType;
            if (target == nullptr) continue;
            const uint8_t* value = nullptr;
            PClassDescriptor* type = target;
            if (const PAssetReference* found = PAssetReference::Find(import->m_id.text())) {
                value = reinterpret_cast<const uint8_t*>(found->m_asset);
                type = found->m_assetType;
            } else {
                value = static_cast<const uint8_t*>(target->getDefaultInstance());
            }
            if (value != nullptr && type != nullptr && type->isTypeOf(target))
                values.emplace_back(value - target->m_offsetToBase, target);
        }
    }
    return values;
}

}  // namespace

PResult PParameterBuffer::CheckResolvedResourceWords(const PParameterBuffer& buffer, PCluster* cluster) {
    using PSerialization::PBinary::ClassOfLinkedObject;
    // The load checked the words its own objects fill; what imports filled,
    // for a variant of any cluster, is only known now.
    if (buffer.m_effectVariant == nullptr || cluster == nullptr) return PE_NOERR;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&buffer);
    std::vector<std::pair<const void*, PClassDescriptor*>> imported;
    bool gathered = false;
    for (const PShaderParameterDefinition& definition : buffer.m_tweakableShaderParameterDefinitions) {
        PClassDescriptor* resource = ResourceClass(definition.m_parameterType);
        ValueShape shape;
        if (resource == nullptr || ShapeOf(definition, &shape) != Shape::VISIT) continue;
        const uint32_t offset = definition.m_bufferLoc.m_offset;
        if (!FitsInBlock(&buffer, offset, shape.m_at + shape.m_bytes)) continue;
        // Only a record of its definition's kind is bound through this word.
        uint32_t kind;
        std::memcpy(&kind, bytes + offset, sizeof(kind));
        if (kind != RecordKindOf(definition.m_parameterType)) continue;
        const void* word;
        std::memcpy(&word, bytes + offset + shape.m_at, sizeof(word));
        if (word == nullptr || ClassOfLinkedObject(cluster, word, resource) != nullptr) continue;
        if (!gathered) {
            imported = ResolvedImports(cluster);
            gathered = true;
        }
        const bool fromImport = std::any_of(imported.begin(), imported.end(), [&](const auto& value) {
            return value.first == word && value.second->isTypeOf(resource);
        });
        if (fromImport) continue;
        return RefuseUnfilledResource(definition);
    }
    return PE_NOERR;
}

PResult PParameterBuffer::ViewVariantDefinitions(PInstanceList* list) {
    if (list == nullptr || list->m_storage == nullptr) return PE_NOERR;
    PClassDescriptor* descriptor = list->m_classDescriptor;
    const uint8_t* storageEnd = static_cast<const uint8_t*>(list->m_storage) +
                                uint64_t(list->m_count) * descriptor->m_size + list->m_extraBytes;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* base = static_cast<uint8_t*>(list->objectAtIndex(i));
        if (base == nullptr) continue;
        auto* buffer = reinterpret_cast<PParameterBuffer*>(base - descriptor->m_offsetToBase);
        const uint8_t* start = reinterpret_cast<const uint8_t*>(buffer);
        if (buffer->m_parameterBufferSize > uint64_t(storageEnd - start)) {
            PrintTTY(PTTY_WARNING, "Parameter buffer of %u bytes is larger than its storage\n",
                     unsigned(buffer->m_parameterBufferSize));
            return PE_CORRUPT;
        }
        const PEffectVariant* variant = buffer->m_effectVariant;
        if (variant == nullptr) continue;
        // The view takes the variant's own array: a count from the variant
        // over another array could reach past it.
        buffer->m_tweakableShaderParameterDefinitions.setArray(
            const_cast<PShaderParameterDefinition*>(variant->m_tweakableShaderParameterDefinitions.getData()),
            variant->m_tweakableShaderParameterDefinitions.getCount() | PARRAY_NOT_OWNED);
        const PShaderParameterDefinition* where = nullptr;
        if (const char* problem = UncarriedRecordContent(*buffer, &where)) {
            PrintTTY(PTTY_WARNING, "Parameter buffer holds %s: '%s', type %u at offset %u\n", problem,
                     where->m_name.text() ? where->m_name.text() : "", unsigned(where->m_parameterType),
                     unsigned(where->m_bufferLoc.m_offset));
            return PE_CORRUPT;
        }
        // Its imports are resolved now: the words they filled, and every
        // word of a buffer whose variant another cluster holds.
        if (PResult result = CheckResolvedResourceWords(*buffer, list->m_cluster); result != PE_NOERR) {
            return result;
        }
    }
    return PE_NOERR;
}

PResult PParameterBuffer::CheckLoadedResourceWords(PInstanceList* list) {
    using PSerialization::PBinary::PLinkedChains;
    if (list == nullptr || list->m_storage == nullptr) return PE_NOERR;
    PClassDescriptor* descriptor = list->m_classDescriptor;
    PCluster* cluster = list->m_cluster;
    const uint8_t* storageEnd = static_cast<const uint8_t*>(list->m_storage) +
                                uint64_t(list->m_count) * descriptor->m_size + list->m_extraBytes;
    PLinkedChains variants(cluster, GetTypeDescriptor<PEffectVariant>());
    std::vector<std::pair<PClassDescriptor*, PLinkedChains>> resources;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* base = static_cast<uint8_t*>(list->objectAtIndex(i));
        if (base == nullptr) continue;
        const auto* buffer = reinterpret_cast<const PParameterBuffer*>(base - descriptor->m_offsetToBase);
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
        // A size past the storage is refused once the definitions are viewed.
        if (buffer->m_parameterBufferSize > uint64_t(storageEnd - bytes)) continue;
        // The definitions of a variant another cluster holds are only seen
        // once it is resolved.
        const PEffectVariant* variant = buffer->m_effectVariant;
        if (variant == nullptr || !variants.holds(&buffer->m_effectVariant)) continue;
        for (const PShaderParameterDefinition& definition : variant->m_tweakableShaderParameterDefinitions) {
            PClassDescriptor* resource = ResourceClass(definition.m_parameterType);
            ValueShape shape;
            if (resource == nullptr || ShapeOf(definition, &shape) != Shape::VISIT) continue;
            const uint32_t offset = definition.m_bufferLoc.m_offset;
            if (!FitsInBlock(buffer, offset, shape.m_at + shape.m_bytes)) continue;
            // Only a record of its definition's kind is bound through this word.
            uint32_t kind;
            std::memcpy(&kind, bytes + offset, sizeof(kind));
            if (kind != RecordKindOf(definition.m_parameterType)) continue;
            auto found = std::find_if(resources.begin(), resources.end(),
                                      [resource](const auto& known) { return known.first == resource; });
            if (found == resources.end()) found = resources.insert(found, {resource, PLinkedChains(cluster, resource)});
            void* const* slot = reinterpret_cast<void* const*>(bytes + offset + shape.m_at);
            if (found->second.leaves(slot) || found->second.holds(slot)) continue;
            return RefuseUnfilledResource(definition);
        }
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
