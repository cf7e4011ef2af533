// Writing particle objects: header classes carry their trailing objects as
// children; arrays of records become lists of their own that the arrays
// point at; named types are stored by name.
#include "ZodivParticleWriter.h"

#include <cstring>
#include <memory>
#include <string>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Geometry/ZodivMesh.h"
#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivAssetReference.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PParticle;

namespace {

// Gives the declared type of a member, which a fixup placed by byte offset needs because it has no
// member name to look it up with; null if the class has no such member.
PType* MemberType(PClassDescriptor* owner, const char* name) {
    const PClassDataMember* member = owner->findDataMember(name);
    return member ? member->m_type : nullptr;
}

// Records of an operation class whose m_type is stored by name.
template <class Record, class Type>
PResult AddOperations(PClusterWriter& writer, uint32_t emitterList, const char* member,
                      const std::vector<PEmitterSource::Operation>& operations) {
    const uint32_t count = uint32_t(operations.size());
    // Without operations the emitter's array stays as it was constructed and no empty list is
    // added.
    if (count == 0) return PE_NOERR;
    std::vector<Record> records(count);
    // Only the index travels in the record itself; the type follows as a fixup on the finished
    // list.
    for (uint32_t i = 0; i < count; ++i) records[i].m_index = operations[i].m_index;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<Record>(), records.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!operations[i].m_type) continue;
        const Type* type = Type::FindObject(operations[i].m_type);
        // The name is looked up among the registered types, so they must be registered before
        // anything is written.
        if (type == nullptr) return PE_NOT_FOUND;
        if (PResult r = writer.addUserFixupPointer(list, i, "m_type", type); r != PE_NOERR) return r;
    }
    // The emitter's array points at the first record and takes count as its length.
    return writer.addPointer(emitterList, 0, member, list, 0, 0, count);
}

}  // namespace

// Stores a block whose memory is the header, m_additionalSize bytes of objects, then one 16-byte
// entry per object. The bytes behind the header are copied, the class pointers in them cleared and
// replaced by fixups, and the children described so that the loader can walk them. claimed raises
// only the size in the header, gap moves the entries back, and firstOffset replaces the first
// entry's offset; all three at 0 give the block unchanged.
PResult AddStateObjects(PClusterWriter& writer, const PStateObjects& block, uint32_t* list, uint32_t claimed,
                        uint32_t firstOffset, uint32_t gap) {
    const uint32_t count = block.getObjectCount();
    PStateObjects header;
    // gap is backed by real bytes below, claimed by none.
    header.m_additionalSize = block.m_additionalSize + gap + claimed;
    // The count is stored with the header: the loader's walk of the children
    // reads it before the array's pointer is fixed up.
    header.m_objectTypes.setArray(nullptr, count | PARRAY_NOT_OWNED);
    const uint32_t at = writer.addInstanceList(GetTypeDescriptor<PStateObjects>(), &header, 1);
    // The objects as they are, then the entries with their classes stored by name.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&block);
    std::vector<uint8_t> trailing(base + sizeof(PStateObjects),
                                  base + sizeof(PStateObjects) + block.m_additionalSize + 16ull * count);
    // The zeros go in between the objects and the entries, so the objects keep their offsets and
    // only the entries move.
    trailing.insert(trailing.begin() + block.m_additionalSize, gap, 0);
    const uint32_t entries = block.m_additionalSize + gap;
    // A child gives its class, the bytes to skip since the end of the child before it, and its
    // count. If a 24-byte object at 0 is followed by one at 32, the second skips 32 - 24 = 8.
    std::vector<PClusterWriter::Child> children;
    uint32_t end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PStateObjectEntry& entry = block.m_objectTypes[i];
        // Entry offsets count from the start of the header, trailing from behind it. The entries
        // must ascend without overlap, or the unsigned difference offset - end wraps around.
        const uint32_t offset = entry.m_offset - uint32_t(sizeof(PStateObjects));
        children.push_back({entry.m_type, offset - end, 1});
        end = offset + entry.m_type->m_size;
        // Clears the class pointer, which means nothing outside this process, and keeps the offset
        // in the second half of the entry.
        std::memset(trailing.data() + entries + 16 * i, 0, 8);
    }
    // The entries come last, and their skip takes in both the padding behind the last object and
    // the gap.
    if (count) children.push_back({GetTypeDescriptor<PStateObjectEntry>(), entries - end, count});
    // An entry is the class pointer, then the offset.
    if (count && firstOffset) std::memcpy(trailing.data() + entries + 8, &firstOffset, sizeof(firstOffset));
    PResult result = writer.setHeaderChildren(at, trailing.data(), uint32_t(trailing.size()), children);
    // The array points into its own instance, at the entries behind the header, so source and
    // target list are the same.
    if (result == PE_NOERR && count)
        result = writer.addPointer(at, 0, "m_objectTypes", at, 0, uint32_t(sizeof(PStateObjects)) + entries, count);
    // Each entry's class pointer is restored by name. The fixups count from the start of the
    // header, hence the header's size on top of the position in trailing.
    PType* classType = MemberType(GetTypeDescriptor<PStateObjectEntry>(), "m_type");
    for (uint32_t i = 0; i < count && result == PE_NOERR; ++i)
        result = writer.addUserFixupPointerAtOffset(at, 0, uint32_t(sizeof(PStateObjects)) + entries + 16 * i,
                                                    classType, block.m_objectTypes[i].m_type);
    if (result == PE_NOERR && list) *list = at;
    return result;
}

// Needs the operations in memory right behind the header, updates first, since it reads up to
// getTotalSize() from the header's address. Header and operations take 32 bytes each, and every
// position below follows from that.
PResult AddProcessHeader(PClusterWriter& writer, const PParticleProcessHeader& header, uint32_t* list) {
    PParticleProcessHeader copy;
    // Copies the fixed part alone; the operations go in as children.
    std::memcpy(static_cast<void*>(&copy), &header, sizeof(copy));
    const uint32_t at = writer.addInstanceList(GetTypeDescriptor<PParticleProcessHeader>(), &copy, 1);
    const uint32_t updates = header.m_updateOperationCount, emissions = header.m_emissionOperationCount;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&header);
    // From here positions count from behind the header, so operation k starts at 32 * k.
    std::vector<uint8_t> trailing(base + 32, base + header.getTotalSize());
    std::vector<PClusterWriter::Child> children;
    if (updates) children.push_back({GetTypeDescriptor<PParticleProcessUpdateOperation>(), 0, updates});
    // The skip is 0 because the emission operations follow the last update operation directly.
    if (emissions) children.push_back({GetTypeDescriptor<PParticleProcessEmissionOperation>(), 0, emissions});
    for (uint32_t k = 0; k < updates + emissions; ++k) std::memset(trailing.data() + 32 * k, 0, 8);  // stored by name
    PResult result = writer.setHeaderChildren(at, trailing.data(), uint32_t(trailing.size()), children);
    // The cast is there only to reach the operations; nothing is written through it.
    auto& mutableHeader = const_cast<PParticleProcessHeader&>(header);
    // Offsets count from the header again: with two updates and one emission the types sit at 32,
    // 64 and 96. An operation without a type keeps the cleared pointer.
    for (uint32_t k = 0; k < updates && result == PE_NOERR; ++k)
        if (const PParticleUpdateType* type = mutableHeader.updateOperations()[k].m_type)
            result = writer.addUserFixupPointerAtOffset(at, 0, 32 * (1 + k), GetTypeDescriptor<PParticleUpdateType>(), type);
    for (uint32_t k = 0; k < emissions && result == PE_NOERR; ++k)
        if (const PParticleEmissionType* type = mutableHeader.emissionOperations()[k].m_type)
            result = writer.addUserFixupPointerAtOffset(at, 0, 32 * (1 + updates + k),
                                                        GetTypeDescriptor<PParticleEmissionType>(), type);
    if (result == PE_NOERR && list) *list = at;
    return result;
}

// The emitter's own list is added first, because every later step hangs a pointer or an array on
// its number. After a failure the lists added so far stay in the writer and *list is left alone,
// so the caller should give up the cluster.
PResult AddEmitter(PClusterWriter& writer, const PEmitterSource& source, uint32_t* list) {
    PEmitter emitter;
    // The extra streams are only claimed; the stream list below holds just the real ones.
    emitter.m_segment.m_streamCount = uint32_t(source.m_streams.size()) + source.m_extraSegmentStreams;
    emitter.m_segment.m_elementCount = source.m_elementCount;
    emitter.m_particleSystemSize = source.m_particleSystemSize;
    emitter.m_emissionRate = source.m_emissionRate;
    emitter.m_vertsOutPerIn = source.m_vertsOutPerIn;
    const uint32_t at = writer.addInstanceList(GetTypeDescriptor<PEmitter>(), &emitter, 1);
    PResult result = writer.addPointer(at, 0, "m_mesh", source.m_meshList, 0);
    const uint32_t streams = uint32_t(source.m_streams.size());
    // An emitter without streams gets no segment list either, as both are attached in here.
    if (result == PE_NOERR && streams) {
        std::vector<PGeometry::PVertexStream> records(streams);
        for (uint32_t i = 0; i < streams; ++i) {
            records[i].m_offset = source.m_streams[i].m_offset;
            records[i].m_type = source.m_streams[i].m_dataType;
        }
        const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PGeometry::PVertexStream>(), records.data(), streams);
        for (uint32_t i = 0; i < streams && result == PE_NOERR; ++i)
            result = writer.addUserFixupPointer(streamList, i, "m_renderDataType",
                                                PGeometry::GetRenderDataTypeObject(source.m_streams[i].m_type));
        if (result == PE_NOERR) result = writer.addPointer(at, 0, "m_dynamicStreams", streamList, 0, 0, streams);
        // Copied from the emitter's own segment, so both descriptions carry the same counts, the
        // extra claim included.
        PGeometry::PDynamicMesh::PDynamicSegmentDesc desc = emitter.m_segment;
        const uint32_t descList =
            writer.addInstanceList(GetTypeDescriptor<PGeometry::PDynamicMesh::PDynamicSegmentDesc>(), &desc, 1);
        if (result == PE_NOERR) result = writer.addPointer(at, 0, "m_segments", descList, 0, 0, 1);
    }
    const uint32_t elements = uint32_t(source.m_elements.size());
    if (result == PE_NOERR && elements) {
        // The elements are an array of pointers to types and not of records, so the slots are made
        // first and slot k is then filled by name.
        result = writer.addPointerArray(at, 0, "m_elements", elements);
        for (uint32_t k = 0; k < elements && result == PE_NOERR; ++k) {
            const PParticleElementType* type = PParticleElementType::FindObject(source.m_elements[k]);
            result = type ? writer.addUserFixupPointer(at, 0, "m_elements", type, k) : PE_NOT_FOUND;
        }
    }
    if (result == PE_NOERR)
        result = AddOperations<PParticleEmission, PParticleEmissionType>(writer, at, "m_emissions", source.m_emissions);
    if (result == PE_NOERR)
        result = AddOperations<PParticleUpdate, PParticleUpdateType>(writer, at, "m_updates", source.m_updates);
    if (result == PE_NOERR)
        result = AddOperations<PParticleGeomGen, PParticleGeomGenType>(writer, at, "m_geomGens", source.m_geomGens);
    // List numbers start at 0, so only a negative number can stand for no state.
    const struct {
        const char* member;
        int32_t list;
    } states[] = {{"m_emissionState", source.m_emissionState},
                  {"m_updateState", source.m_updateState},
                  {"m_geomGenState", source.m_geomGenState}};
    for (const auto& state : states)
        if (result == PE_NOERR && state.list >= 0) result = writer.addPointer(at, 0, state.member, uint32_t(state.list), 0);
    if (result == PE_NOERR && list) *list = at;
    return result;
}

// Stores an instance tied to an emitter and a mesh already in the writer. The list numbers passed
// in must come from this same writer.
PResult AddEmitterInstance(PClusterWriter& writer, uint32_t emitterList, uint32_t meshList, uint32_t emissionRate,
                           int32_t emissionState, int32_t updateState, uint32_t* list) {
    // The constructor wants an emitter, so it gets a stand-alone one with an empty mesh. The
    // pointers added below lead to the stored emitter and mesh instead.
    PGeometry::PMesh unused;
    PEmitter emitter;
    emitter.m_mesh = &unused;
    uint32_t at = 0;
    {
        PEmitterInstance instance(&emitter);
        instance.m_emissionRate = emissionRate;
        at = writer.addInstanceList(GetTypeDescriptor<PEmitterInstance>(), &instance, 1);
    }
    PResult result = writer.addPointer(at, 0, "m_dynamicMesh", emitterList, 0);
    if (result == PE_NOERR) result = writer.addPointer(at, 0, "m_meshInstance.m_mesh", meshList, 0);
    // The material set is a member inside the mesh, so the pointer goes to the mesh's list plus
    // that member's offset.
    if (result == PE_NOERR)
        result = writer.addPointer(at, 0, "m_meshInstance.m_materialSet", meshList, 0,
                                   uint32_t(offsetof(PGeometry::PMesh, m_defaultMaterials)));
    // One segment context per segment of the drawn mesh (the emitter's has one).
    PRendering::PMeshInstanceSegmentContext context;
    if (result == PE_NOERR)
        result = writer.addArray(at, 0, "m_meshInstance.m_segmentContext", &context, uint32_t(sizeof(context)), 1);
    if (result == PE_NOERR && emissionState >= 0)
        result = writer.addPointer(at, 0, "m_emissionState", uint32_t(emissionState), 0);
    if (result == PE_NOERR && updateState >= 0) result = writer.addPointer(at, 0, "m_updateState", uint32_t(updateState), 0);
    if (result == PE_NOERR && list) *list = at;
    return result;
}

// Stores the block, the layout of a particle's elements and one portion per instance. Portions
// point at instances and instances back at the block; m_links decides which of the two directions
// is written. The instances must already be in the writer, as their lists are changed here.
PResult AddBudgetBlock(PClusterWriter& writer, const PBudgetSource& source, uint32_t* list) {
    PParticleBudgetBlock block;
    block.m_particleElements.m_stride = source.m_stride;
    block.m_particleElements.m_alignment = source.m_alignment;
    const uint32_t at = writer.addInstanceList(GetTypeDescriptor<PParticleBudgetBlock>(), &block, 1);
    PResult result = PE_NOERR;
    const uint32_t elements = uint32_t(source.m_elements.size());
    if (elements) {
        std::vector<PParticleElementConfig> configs(elements);
        // The record holds only the offset within the stride; the element's type follows as a
        // fixup by name.
        for (uint32_t k = 0; k < elements; ++k) configs[k].m_offset = source.m_elements[k].second;
        const uint32_t configList = writer.addInstanceList(GetTypeDescriptor<PParticleElementConfig>(), configs.data(), elements);
        for (uint32_t k = 0; k < elements && result == PE_NOERR; ++k) {
            const PParticleElementType* type = PParticleElementType::FindObject(source.m_elements[k].first);
            result = type ? writer.addUserFixupPointer(configList, k, "m_type", type) : PE_NOT_FOUND;
        }
        if (result == PE_NOERR)
            result = writer.addPointer(at, 0, "m_particleElements.m_configs", configList, 0, 0, elements);
    }
    using Links = PBudgetSource::Links;
    // Spoilt: the instances name the block, which holds no portion of them.
    if (source.m_links == Links::InstancesOnly)
        for (size_t k = 0; k < source.m_portions.size() && result == PE_NOERR; ++k)
            result = writer.addPointer(source.m_portions[k].first, 0, "m_budgetBlock", at, 0);
    // With InstancesOnly the count of 0 skips all that follows, and the block keeps an empty
    // portion array.
    const uint32_t portions = source.m_links == Links::InstancesOnly ? 0 : uint32_t(source.m_portions.size());
    if (result == PE_NOERR && portions) {
        std::vector<PEmitterInstancePortion> records(portions);
        for (uint32_t k = 0; k < portions; ++k) {
            // Only the size is settled here; the start is stored as not placed.
            records[k].m_portionStart = PEmitterInstancePortion::NOT_PLACED;
            records[k].m_portionSize = source.m_portions[k].second;
        }
        const uint32_t portionList = writer.addInstanceList(GetTypeDescriptor<PEmitterInstancePortion>(), records.data(), portions);
        // Published and imported: a reference and an import per portion.
        uint32_t importList = 0;
        // The cluster publishes each instance under an id and imports it again under the same id,
        // so its portions reach the instances through the imports.
        if (source.m_importedIds) {
            std::vector<PAssetReferenceImport> imports(portions);
            importList = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), imports.data(), portions);
            // The references are separate heap objects and not one array, so each goes into a list
            // of its own with a single record.
            std::vector<std::unique_ptr<PAssetReference>> references;
            for (uint32_t k = 0; k < portions; ++k)
                references.push_back(std::make_unique<PAssetReference>(nullptr, nullptr, nullptr));
            // The loops below reach reference k as list referenceList + k. That rests on the lists
            // being numbered one after another, so no other list may be added between these calls.
            const uint32_t referenceList = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), references[0].get(), 1);
            for (uint32_t k = 1; k < portions; ++k)
                writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), references[k].get(), 1);
            for (uint32_t k = 0; k < portions && result == PE_NOERR; ++k) {
                const std::string id = source.m_importedIds + std::to_string(k);
                // Takes in the terminating zero, which is stored with the text.
                const uint32_t length = uint32_t(id.size() + 1);
                result = writer.addArray(importList, k, "m_id.m_buffer", id.c_str(), length, length);
                if (result == PE_NOERR)
                    result = writer.addUserFixupPointer(importList, k, "m_targetAssetType", GetTypeDescriptor<PEmitterInstance>());
                if (result == PE_NOERR)
                    result = writer.addArray(referenceList + k, 0, "m_id.m_buffer", id.c_str(), length, length);
                // Ties the published id to the actual instance, while the import above carries
                // only the id and the class.
                if (result == PE_NOERR)
                    result = writer.addPointer(referenceList + k, 0, "m_asset", source.m_portions[k].first, 0);
                if (result == PE_NOERR)
                    result = writer.addUserFixupPointer(referenceList + k, 0, "m_assetType", GetTypeDescriptor<PEmitterInstance>());
            }
        }
        for (uint32_t k = 0; k < portions && result == PE_NOERR; ++k) {
            // Import k was made for portion k, so the portion's number serves as the import's
            // index.
            result = source.m_importedIds
                         ? writer.addImportPointer(portionList, k, "m_emitterInstance", k)
                         : writer.addPointer(portionList, k, "m_emitterInstance", source.m_portions[k].first, 0);
            // The way back from instance to block; PortionsOnly leaves it out.
            if (result == PE_NOERR && source.m_links == Links::Both)
                result = writer.addPointer(source.m_portions[k].first, 0, "m_budgetBlock", at, 0);
        }
        if (result == PE_NOERR) result = writer.addPointer(at, 0, "m_emitterInstancePortions", portionList, 0, 0, portions);
    }
    if (result == PE_NOERR && list) *list = at;
    return result;
}

}  // namespace zodivtools
