// The particle data model's reflection, the element types, the named-type
// registries, state-object blocks and the child walks of the two header
// classes.
#include "Particle/ZodivParticleElements.h"

#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassRegistration.h"
#include "ZodivMemory.h"

namespace Zodiv::PParticle {

ZODIV_DEFINE_NAMED_SEMANTIC(PParticleElementType, "PParticleElementType", "Zodiv::PParticle::PParticleElementType",
                            PNAMED_SEMANTIC_SILENT)
ZODIV_DEFINE_NAMED_SEMANTIC(PParticleEmissionType, "PParticleEmissionType", "Zodiv::PParticle::PParticleEmissionType",
                            PNAMED_SEMANTIC_SILENT)
ZODIV_DEFINE_NAMED_SEMANTIC(PParticleUpdateType, "PParticleUpdateType", "Zodiv::PParticle::PParticleUpdateType",
                            PNAMED_SEMANTIC_SILENT)
ZODIV_DEFINE_NAMED_SEMANTIC(PParticleGeomGenType, "PParticleGeomGenType", "Zodiv::PParticle::PParticleGeomGenType",
                            PNAMED_SEMANTIC_SILENT)

PTypedParticleElementType<PParticleState> g_particleElementPositionVelocityLifetime("PositionVelocityLifetime");
PTypedParticleElementType<PParticleSize> g_particleElementSize("Size");
PTypedParticleElementType<PParticleColor> g_particleElementColor("Color");
PTypedParticleElementType<PParticleOrientation2D> g_particleElementOrientation2D("Orientation2D");
PTypedParticleElementType<PParticleOrientation3D> g_particleElementOrientation3D("Orientation3D");
PTypedParticleElementType<PParticleTexCoords> g_particleElementTexCoords("TexCoords");
PTypedParticleElementType<PParticleEnvelopeInterpolators> g_particleElementEnvelopeInterpolators(
    "EnvelopeInterpolators");

PParticleElementType* const* GetParticleElementTypes() {
    static PParticleElementType* const s_types[PARTICLE_ELEMENT_TYPE_COUNT] = {
        &g_particleElementPositionVelocityLifetime, &g_particleElementSize,  &g_particleElementColor,
        &g_particleElementOrientation2D,            &g_particleElementOrientation3D, &g_particleElementTexCoords,
        &g_particleElementEnvelopeInterpolators};
    return s_types;
}

namespace {

uint32_t RoundUp16(uint32_t value) { return (value + 15u) & ~15u; }

// The objects by their entries, each through its class. Entries are read only
// once pointers are live (the deleting walk); a walk during loading sees the
// entry run behind the objects, so the loader bounds both.
void VisitStateObjects(void* base, PIChildClassVisitor* visitor) {
    auto* block = static_cast<PStateObjects*>(base);
    uint8_t* bytes = static_cast<uint8_t*>(base);
    if (visitor->query()) {
        for (uint32_t i = 0; i < block->getObjectCount(); ++i) {
            const PStateObjectEntry& entry = block->m_objectTypes[i];
            if (entry.m_type && entry.m_type->isTypeOf(GetTypeDescriptor<PBase>()))
                visitor->visit(bytes + entry.m_offset, 1, entry.m_type, 0);
        }
        return;
    }
    if (block->getObjectCount() != 0)
        visitor->visit(bytes + sizeof(PStateObjects) + uint64_t(block->m_additionalSize), block->getObjectCount(),
                       GetTypeDescriptor<PStateObjectEntry>(), 0);
}

void VisitProcessHeader(void* base, PIChildClassVisitor* visitor) {
    auto* header = static_cast<PParticleProcessHeader*>(base);
    const uint32_t updates = header->m_updateOperationCount, emissions = header->m_emissionOperationCount;
    if (updates != 0)
        visitor->visit(header->updateOperations(), updates, GetTypeDescriptor<PParticleProcessUpdateOperation>(), 0);
    if (emissions != 0)
        visitor->visit(header->emissionOperations(), emissions, GetTypeDescriptor<PParticleProcessEmissionOperation>(),
                       0);
}

}  // namespace

ZODIV_CONCRETE_CLASS(PParticleElementConfig, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_offset);
}

ZODIV_CONCRETE_CLASS(PParticleElementConfigs, PBase) {
    ZODIV_MEMBER(m_configs);
    ZODIV_MEMBER(m_stride);
    ZODIV_MEMBER(m_alignment);
}

ZODIV_CONCRETE_CLASS(PStateObjectEntry, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_offset);
}

ZODIV_HEADER_CLASS(PStateObjects, PBase, VisitStateObjects) {
    ZODIV_MEMBER(m_objectTypes);
    ZODIV_MEMBER(m_additionalSize);
    ZODIV_METHOD(getObjectAsBase);
    ZODIV_METHOD(getObjectType);
}

ZODIV_CONCRETE_CLASS(PParticleProcessUpdateOperation, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_elfSize);
    ZODIV_MEMBER(m_elfEntry);
    ZODIV_MEMBER(m_stateOffset);
    ZODIV_MEMBER(m_offsets);
}

ZODIV_CONCRETE_CLASS(PParticleProcessEmissionOperation, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_elfSize);
    ZODIV_MEMBER(m_elfEntry);
    ZODIV_MEMBER(m_stateOffset);
    ZODIV_MEMBER(m_offsets);
}

ZODIV_HEADER_CLASS(PParticleProcessHeader, PBase, VisitProcessHeader) {
    ZODIV_MEMBER(m_updateStateSize);
    ZODIV_MEMBER(m_emissionStateSize);
    ZODIV_MEMBER(m_stride);
    ZODIV_MEMBER(m_updateOperationCount);
    ZODIV_MEMBER(m_emissionOperationCount);
    ZODIV_MEMBER(m_capacity);
    ZODIV_MEMBER(m_offsetToParticleState);
}

void RegisterParticleElementClasses() {
    PType::registerType(GetTypeDescriptor<PParticleElementType>());
    PType::registerType(GetTypeDescriptor<PParticleEmissionType>());
    PType::registerType(GetTypeDescriptor<PParticleUpdateType>());
    PType::registerType(GetTypeDescriptor<PParticleGeomGenType>());
    RegisterClasses({GetTypeDescriptor<PParticleElementConfig>(), GetTypeDescriptor<PParticleElementConfigs>(),
                     GetTypeDescriptor<PStateObjectEntry>(), GetTypeDescriptor<PStateObjects>(),
                     GetTypeDescriptor<PParticleProcessUpdateOperation>(),
                     GetTypeDescriptor<PParticleProcessEmissionOperation>(),
                     GetTypeDescriptor<PParticleProcessHeader>()});
}

PResult PParticleElementConfigs::getOffset(const PParticleElementType* type, uint32_t* offset) const {
    for (const PParticleElementConfig& config : m_configs) {
        if (config.m_type == type) {
            *offset = config.m_offset;
            return PE_NOERR;
        }
    }
    return PE_NOT_FOUND;
}

PStateObjects* PStateObjects::Create(PCluster* cluster, const PArray<PClassDescriptor*, 8>& classes) {
    const uint32_t count = classes.getCount();
    if (count == 0) return nullptr;
    uint64_t objects = 0;
    for (const PClassDescriptor* c : classes) objects += RoundUp16(c->m_size);
    const uint64_t total = sizeof(PStateObjects) + 16ull * count + objects;
    if (total > 0x7FFFFFFFull) return nullptr;
    void* memory = nullptr;
    if (cluster) {
        PInstanceList* list =
            cluster->allocateInstanceList(1, GetTypeDescriptor<PStateObjects>(), uint32_t(total - sizeof(PStateObjects)));
        memory = list ? list->m_firstObject : nullptr;
    } else {
        memory = AllocateAlignedMemory(size_t(total), 32);
    }
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, size_t(total));
    auto* block = new (memory) PStateObjects();
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    auto* entries = reinterpret_cast<PStateObjectEntry*>(bytes + sizeof(PStateObjects) + objects);
    for (uint32_t i = 0; i < count; ++i) new (entries + i) PStateObjectEntry();
    block->m_objectTypes.setArray(entries, count | PARRAY_NOT_OWNED);
    block->m_additionalSize = uint32_t(objects);
    const PClassDescriptor* base = GetTypeDescriptor<PBase>();
    uint32_t offset = sizeof(PStateObjects);
    for (uint32_t i = 0; i < count; ++i) {
        PClassDescriptor* c = classes[i];
        entries[i].m_type = c;
        entries[i].m_offset = offset;
        if (c->isTypeOf(base)) c->constructObject(bytes + offset);
        offset += RoundUp16(c->m_size);
    }
    return block;
}

PStateObjects* PStateObjects::clone(PCluster* cluster) const {
    PArray<PClassDescriptor*, 8> classes;
    if (classes.resize(getObjectCount()) != PE_NOERR) return nullptr;
    for (uint32_t i = 0; i < getObjectCount(); ++i) classes[i] = m_objectTypes[i].m_type;
    PStateObjects* copy = Create(cluster, classes);
    if (copy == nullptr) return nullptr;
    for (uint32_t i = 0; i < getObjectCount(); ++i)
        std::memcpy(copy->getObjectAsBase(i), getObjectAsBase(i), m_objectTypes[i].m_type->m_size);
    return copy;
}

void PStateObjects::Destroy(PStateObjects* block) {
    if (block == nullptr) return;
    PInternal::PDeleteChildrenVisitor visitor;
    VisitStateObjects(block, &visitor);
    block->m_objectTypes.setArray(nullptr, 0);
}

void PStateObjects::Free(PStateObjects* block) {
    if (block == nullptr) return;
    Destroy(block);
    FreeMemory(block);
}

}  // namespace Zodiv::PParticle
