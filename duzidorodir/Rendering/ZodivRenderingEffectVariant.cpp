/*
 * Ties an effect variant's scene render passes, shader parameter layouts and material creation
 * together. After a list of variants is loaded, the class descriptor's post-load step gives each
 * variant a table of passes indexed by pass type, carved out of storage shared by the whole list;
 * pass queries try that table first and scan the passes otherwise. A separate check walks the
 * loaded parameter and stream layouts and refuses the list if offsets collide with block headers,
 * records overlap or a shader location has no matching definition. Materials are created on top of
 * a parameter buffer that borrows the variant's tweakable definitions, so the variant has to
 * outlive both.
 */
#include "Rendering/ZodivRenderingEffectVariant.h"

#include <cstring>
#include <new>

#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptorKinds.h"
#include "ZodivPrint.h"

namespace Zodiv {

// A variant has no default constructor: its default instance belongs to the
// default effect. Loaded lists build their pass lookups after the load.
template <class T>
class PClassDescriptorEffectVariant final : public PClassDescriptorAbstract<T> {
public:
    PClassDescriptorEffectVariant(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                  PRegisterMembersFunction registerFunction)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction) {
        // The descriptor derives from the abstract kind, yet constructInPlace can build an
        // instance, so the abstract flag is cleared and the missing default constructor is flagged
        // instead.
        this->m_flags &= ~PClassDescriptor::FLAG_ABSTRACT;
        this->m_flags |= PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
    }
    bool constructInPlace(void* blockStart) const override {
        PClassDescriptor* effects = GetTypeDescriptor<PRendering::PEffect>();
        void* base = effects->getDefaultInstance();
        if (base == nullptr) return false;
        // The default instance is handed out as a pointer to its base part; subtracting the offset
        // recovers the start of the effect that the variant's constructor takes.
        auto* effect = reinterpret_cast<PRendering::PEffect*>(static_cast<uint8_t*>(base) - effects->m_offsetToBase);
        ::new (blockStart) T(effect);
        return true;
    }
    void getValueFromScriptContext(lua_State*, void*) const override {}
    PResult postLoad(PInstanceList* list) override { return T::BuildSceneRenderPassLookups(list); }
};

}  // namespace Zodiv

namespace Zodiv::PRendering {

ZODIV_DEFINE_CLASS(PClassDescriptorEffectVariant, PEffectVariant, "PEffectVariant", PBase) {
    ZODIV_MEMBER(m_effect);
    ZODIV_MEMBER(m_switches);
    ZODIV_MEMBER(m_sceneRenderPasses);
    ZODIV_MEMBER(m_sceneRenderPassLookup);
    ZODIV_MEMBER(m_largestShaderPassCount);
    ZODIV_MEMBER(m_tweakableShaderParameterDefinitions);
    ZODIV_MEMBER(m_untweakableShaderParameterDefinitions);
    ZODIV_MEMBER(m_tweakableParameterBufferSize);
    ZODIV_MEMBER(m_untweakableParameterBufferSize);
}

// Scans in array order and returns the first pass of the type, or null. The result points into
// m_sceneRenderPasses, so it lasts only as long as that array's storage; the const_cast lets a
// const variant hand out a mutable pass.
PSceneRenderPass* PEffectVariant::findSceneRenderPass(const PSceneRenderPassType* type) const {
    for (PSceneRenderPass& pass : const_cast<PArray<PSceneRenderPass>&>(m_sceneRenderPasses)) {
        if (pass.m_passType == type) return &pass;
    }
    return nullptr;
}

PSceneRenderPass* PEffectVariant::getSceneRenderPass(const PSceneRenderPassType* type) const {
    // A null type and a type whose index is -1 both become 0xFFFFFFFF here. Whenever the indexed
    // query gives null, the linear scan decides, so types without an index can still be found.
    PSceneRenderPass* pass = getSceneRenderPassByIndex(type ? uint32_t(type->m_index) : 0xFFFFFFFFu);
    return pass ? pass : findSceneRenderPass(type);
}

// Points each variant's lookup at its own row of the list's auxiliary storage, one slot per
// indexed pass type. That storage must already hold m_count times the type count pointers.
PResult PEffectVariant::BuildSceneRenderPassLookups(PInstanceList* list) {
    // Indices are frozen before the count is read, because the count sets the row length and the
    // indices address slots within a row.
    PSceneRenderPassType::FreezeIndices();
    const uint32_t count = PSceneRenderPassType::GetIndexedCount();
    if (count != 0 && list->m_auxiliaryStorage == nullptr) return PE_INSUFFICIENT_INFO;
    auto* storage = static_cast<PSceneRenderPass**>(list->m_auxiliaryStorage);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        void* base = list->objectAtIndex(i);
        if (base == nullptr) continue;
        auto* variant = reinterpret_cast<PEffectVariant*>(static_cast<uint8_t*>(base) -
                                                          GetTypeDescriptor<PEffectVariant>()->m_offsetToBase);
        if (count == 0) {
            // With no indexed types the lookup is emptied, leaving no pointer into storage.
            variant->m_sceneRenderPassLookup.setArray(nullptr, PARRAY_NOT_OWNED);
            continue;
        }
        // Rows lie back to back: with 5 indexed types, object 2 starts at slot 10. The 64-bit
        // product keeps large lists from wrapping.
        PSceneRenderPass** lookup = storage + uint64_t(i) * count;
        // The not-owned flag travels in the count word, since the rows belong to the list and the
        // array must not free them.
        variant->m_sceneRenderPassLookup.setArray(lookup, count | PARRAY_NOT_OWNED);
        // Slots are cleared first, so a type the variant has no pass for reads as null rather than
        // leftover memory.
        for (uint32_t k = 0; k < count; ++k) lookup[k] = nullptr;
        // A later pass of a type overwrites an earlier one.
        for (PSceneRenderPass& pass : variant->m_sceneRenderPasses) {
            if (pass.m_passType != nullptr && pass.m_passType->m_index >= 0 &&
                uint32_t(pass.m_passType->m_index) < count) {
                lookup[pass.m_passType->m_index] = &pass;
            }
        }
    }
    return PE_NOERR;
}

namespace {

// Whether one of the definitions places a resource's record at the offset.
bool RecordDefinedAt(const PShaderParameterDefinition* definitions, uint32_t count, uint32_t offset) {
    for (uint32_t i = 0; i < count; ++i) {
        // A record kind of 0 means a plain value, which cannot satisfy a resource location even at
        // the same offset.
        if (definitions[i].m_bufferLoc.m_offset == offset && GetParameterRecordKind(definitions[i].m_parameterType) != 0)
            return true;
    }
    return false;
}

// The render thread reads a record wherever a pass's resource location
// points in a row, and a stream record wherever a stream location points in
// the per-pass block: each must name a definition of that row that lays out
// such a record there. What the reason is, or null when every location does.
// The scene-wide row is checked once its definitions exist.
const char* UnboundLocation(const PEffectVariant& variant, const PShader& shader, const PShaderPass& pass,
                            uint32_t* offset) {
    // The order of these rows must match the row numbers given to rowLocations: scene-wide,
    // tweakable, untweakable, then per-pass. The counts below follow the same order.
    const PShaderParameterDefinition* rows[4] = {
        PSceneWideParameterBuffer::GetDefinitions(), variant.m_tweakableShaderParameterDefinitions.getData(),
        variant.m_untweakableShaderParameterDefinitions.getData(), shader.m_parameterDefinitionsForPasses.getData()};
    const uint32_t counts[4] = {rows[0] ? uint32_t(PSceneWideParameterBuffer::DEFINITION_COUNT) : 0u,
                                variant.m_tweakableShaderParameterDefinitions.getCount(),
                                variant.m_untweakableShaderParameterDefinitions.getCount(),
                                shader.m_parameterDefinitionsForPasses.getCount()};
    for (uint32_t stage = 0; stage < PShaderPassD3D11::STAGE_COUNT; ++stage) {
        const PShaderPassParameterLocationTypesConstantBuffer& table = pass.resourceLocations(stage);
        for (uint32_t row = 0; row < 4; ++row) {
            if (row == 0 && rows[0] == nullptr) continue;
            uint32_t count = 0;
            const PShaderParameterCaptureBufferLocationTypeConstantBuffer* locations = table.rowLocations(row, &count);
            for (uint32_t i = 0; i < count; ++i) {
                // An all-ones constant buffer location is skipped, so its offset is neither
                // checked nor reported.
                if (locations[i].m_constantBufferLocation == 0xFFFFFFFFu) continue;
                if (RecordDefinedAt(rows[row], counts[row], locations[i].m_offset)) continue;
                *offset = locations[i].m_offset;
                return "a resource location names no resource of its row";
            }
        }
    }
    for (const PShaderParameterCaptureBufferLocation& location : pass.m_streamLocations) {
        bool defined = false;
        // Streams are matched by offset alone, against the definitions of the shader that holds
        // the pass.
        for (const PShaderStreamDefinition& stream : shader.m_streamDefinitionsForPasses)
            defined = defined || stream.m_bufferLoc.m_offset == location.m_offset;
        if (defined) continue;
        *offset = location.m_offset;
        return "a stream location names no stream of its shader";
    }
    return nullptr;
}

// Whether a resource's record shares bytes with another definition of its
// row: a value written there through the checked write would land on the
// record's pointers while its kind word still names a resource.
bool RecordOverlapped(const PArray<PShaderParameterDefinition>& definitions) {
    // The size field carries other bits besides the size, so it is masked before any arithmetic.
    auto bytes = [](const PShaderParameterDefinition& d) {
        return uint32_t(d.m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK);
    };
    for (uint32_t i = 0; i < definitions.getCount(); ++i) {
        const uint32_t kind = GetParameterRecordKind(definitions[i].m_parameterType);
        if (kind == 0) continue;
        const uint32_t begin = definitions[i].m_bufferLoc.m_offset;
        const uint32_t record = GetParameterRecordBytes(kind);
        // A resource covers the larger of its declared size and its record. If a kind's record
        // takes 24 bytes, a definition at 16 declared with 8 still covers 16 up to 40, so a value
        // at 32 collides with it while one at 40 does not.
        const uint32_t end = begin + (bytes(definitions[i]) > record ? bytes(definitions[i]) : record);
        for (uint32_t k = 0; k < definitions.getCount(); ++k) {
            const uint32_t otherBegin = definitions[k].m_bufferLoc.m_offset;
            // The other definition counts with its declared size only; if it is a resource with a
            // longer record, that extent is tested when the outer loop reaches it.
            if (k != i && otherBegin < end && begin < otherBegin + bytes(definitions[k])) return true;
        }
    }
    return false;
}

// Whether a stream's record in the per-pass block shares bytes with a
// parameter of that block or with another stream's record.
bool StreamOverlapped(const PShader& shader) {
    const uint32_t record = uint32_t(sizeof(PShaderParameterCaptureBufferStream));
    const PArray<PShaderStreamDefinition>& streams = shader.m_streamDefinitionsForPasses;
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        const uint32_t begin = streams[i].m_bufferLoc.m_offset;
        for (uint32_t k = 0; k < streams.getCount(); ++k) {
            const uint32_t other = streams[k].m_bufferLoc.m_offset;
            // Two streams at the same offset count as overlapping too; only the comparison of a
            // stream with itself is left out.
            if (k != i && other < begin + record && begin < other + record) return true;
        }
        for (const PShaderParameterDefinition& definition : shader.m_parameterDefinitionsForPasses) {
            const uint32_t other = definition.m_bufferLoc.m_offset;
            const uint32_t bytes = definition.m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
            if (other < begin + record && begin < other + bytes) return true;
        }
    }
    return false;
}

}  // namespace

// Runs the layout checks on each variant in turn and stops at the first failure, so one bad
// variant makes the whole list PE_CORRUPT. The number in the warnings is the variant's index in
// the list.
PResult PEffectVariant::CheckLoadedVariants(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        void* base = list->objectAtIndex(i);
        if (base == nullptr) continue;
        const auto* variant = reinterpret_cast<const PEffectVariant*>(
            static_cast<uint8_t*>(base) - GetTypeDescriptor<PEffectVariant>()->m_offsetToBase);
        for (const PShaderParameterDefinition& definition : variant->m_tweakableShaderParameterDefinitions) {
            // Offsets count from the start of the parameter buffer object, whose header comes
            // first, so an offset equal to the header size is the lowest one accepted.
            if (definition.m_bufferLoc.m_offset >= PBLOCK_HEADER_MATERIAL) continue;
            PrintTTY(PTTY_WARNING,
                     "Effect variant %u refused: a tweakable parameter at offset %u lies in the parameter buffer's "
                     "header\n",
                     unsigned(i), unsigned(definition.m_bufferLoc.m_offset));
            return PE_CORRUPT;
        }
        // The per-object and per-pass blocks begin with their size word.
        auto overlapsDrawHeader = [](const PArray<PShaderParameterDefinition>& definitions) {
            for (const PShaderParameterDefinition& definition : definitions) {
                if (definition.m_bufferLoc.m_offset < PBLOCK_HEADER_DRAW) return true;
            }
            return false;
        };
        bool overlaps = overlapsDrawHeader(variant->m_untweakableShaderParameterDefinitions);
        for (const PSceneRenderPass& pass : variant->m_sceneRenderPasses) {
            for (const PShader& shader : pass.m_shaders) overlaps = overlaps || overlapsDrawHeader(shader.m_parameterDefinitionsForPasses);
        }
        if (overlaps) {
            PrintTTY(PTTY_WARNING, "Effect variant %u refused: a parameter lies in its block's size word\n", unsigned(i));
            return PE_CORRUPT;
        }
        // Tweakable and untweakable definitions are tested separately because they lay out
        // different blocks; equal offsets in two blocks do not collide.
        bool shared = RecordOverlapped(variant->m_tweakableShaderParameterDefinitions) ||
                      RecordOverlapped(variant->m_untweakableShaderParameterDefinitions);
        for (const PSceneRenderPass& pass : variant->m_sceneRenderPasses) {
            for (const PShader& shader : pass.m_shaders) {
                shared = shared || RecordOverlapped(shader.m_parameterDefinitionsForPasses) || StreamOverlapped(shader);
            }
        }
        if (shared) {
            PrintTTY(PTTY_WARNING, "Effect variant %u refused: a resource's record shares bytes with another parameter\n",
                     unsigned(i));
            return PE_CORRUPT;
        }
        for (const PSceneRenderPass& pass : variant->m_sceneRenderPasses) {
            for (const PShader& shader : pass.m_shaders) {
                for (const PShaderPass& shaderPass : shader.m_passes) {
                    uint32_t offset = 0;
                    // The offset is filled in only when a reason is returned, so it is printed
                    // only in this branch.
                    if (const char* problem = UnboundLocation(*variant, shader, shaderPass, &offset)) {
                        PrintTTY(PTTY_WARNING, "Effect variant %u refused: %s (offset %u)\n", unsigned(i), problem,
                                 unsigned(offset));
                        return PE_CORRUPT;
                    }
                }
            }
        }
    }
    return PE_NOERR;
}

// Allocates one parameter buffer in the cluster with room for the variant's tweakable values
// behind its header. A null cluster or a failed allocation gives null.
PParameterBuffer* PEffectVariant::createParameterBuffer(PCluster* cluster) {
    const uint32_t size = m_tweakableParameterBufferSize;
    PClassDescriptor* descriptor = GetTypeDescriptor<PParameterBuffer>();
    const uint32_t header = descriptor->m_size;
    // A size below the header cannot hold values: the buffer is then only its header.
    const uint32_t extra = size > header ? size - header : 0;
    PInstanceList* list = cluster ? cluster->allocateInstanceList(1, descriptor, extra) : nullptr;
    if (list == nullptr) return nullptr;
    void* block = list->slot(0);
    // Zeroing has to come before the constructor: it also covers the value bytes behind the
    // header, which the constructor's object does not span, and done later it would wipe the
    // constructed fields.
    std::memset(block, 0, header + extra);
    auto* buffer = ::new (block) PParameterBuffer();
    buffer->m_parameterBufferSize = size;
    buffer->m_effectVariant = this;
    // The buffer shares the variant's definition storage without owning it, so that array must not
    // be reallocated or freed while the buffer is in use.
    buffer->m_tweakableShaderParameterDefinitions.setArray(
        m_tweakableShaderParameterDefinitions.getData(),
        m_tweakableShaderParameterDefinitions.getCount() | PARRAY_NOT_OWNED);
    return buffer;
}

// Swaps the material's two remap types and passes others through. With a remap from A to B, asking
// for A gives B, asking for B gives A, and C stays C.
const PSceneRenderPassType* GetMaterialPassType(const PMaterial& material, const PSceneRenderPassType* type) {
    if (type == material.m_remapFrom) return material.m_remapTo;
    if (type == material.m_remapTo) return material.m_remapFrom;
    return type;
}

PMaterial* PEffectVariant::createMaterial(PCluster* cluster) {
    PParameterBuffer* buffer = createParameterBuffer(cluster);
    if (buffer == nullptr) return nullptr;
    // A null cluster has already ended in createParameterBuffer, so it can be dereferenced from
    // here on.
    PInstanceList* list = cluster->allocateInstanceList(1, GetTypeDescriptor<PMaterial>(), 0);
    if (list == nullptr) {
        // Without this release the buffer would stay in the cluster with no material using it. The
        // offset is added because releaseObject is given the address of the object's base part,
        // the reverse of the subtraction used when reading lists.
        cluster->releaseObject(reinterpret_cast<uint8_t*>(buffer) + GetTypeDescriptor<PParameterBuffer>()->m_offsetToBase);
        return nullptr;
    }
    return ::new (list->slot(0)) PMaterial(this, buffer);
}

}  // namespace Zodiv::PRendering
