// The particle data model's reflection, the element types, the named-type
// registries, state-object blocks and the child walks of the two header
// classes.
#include "Particle/ZodivParticleElements.h"

#include <lua.hpp>

#include <cstdint>
#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassRegistration.h"
#include "ZodivDataMember.h"
#include "ZodivMemory.h"
#include "ZodivPrint.h"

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

// Whether objects of the class may own storage: a string or an array among
// its members, or among those of a class it holds by value. A clone copies
// object bytes, so such storage would be shared by the clone and its source
// and freed by both; blocks do not take these classes.
bool HoldsStorage(PClassDescriptor* c) {
    for (PClassDescriptor* walked = c; walked; walked = walked->getParent()) {
        if (!walked->membersRegistered()) walked->registerMembers();
        for (PClassDataMember* m = walked->firstDataMember(); m; m = walked->nextDataMember(m)) {
            const uint32_t kind = m->getArrayKind();
            if (kind == PARRAY_DYNAMIC || kind == PARRAY_ZODIV_ARRAY || kind == PARRAY_ZODIV_SHARRAY) return true;
            PClassDescriptor* held = m->isPointer() ? nullptr : AsClass(m->m_type);
            if (held && HoldsStorage(held)) return true;
        }
    }
    return false;
}

// The entries whose objects can be reached: the entries sit behind the
// object bytes, and each of the leading ones names a class whose object lies
// whole within those bytes, on a 16-byte step, after the object before it.
// The entry run itself lies on its records' alignment. Blocks built in place
// are sound throughout; a loaded one may not be.
uint32_t SoundEntryCount(const PStateObjects& block) {
    const uint64_t objectsEnd = sizeof(PStateObjects) + uint64_t(block.m_additionalSize);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
    if (block.getObjectCount() != 0 &&
        (reinterpret_cast<const uint8_t*>(block.m_objectTypes.getData()) != bytes + objectsEnd ||
         reinterpret_cast<uintptr_t>(bytes + objectsEnd) % alignof(PStateObjectEntry) != 0))
        return 0;
    uint64_t end = sizeof(PStateObjects);
    for (uint32_t i = 0; i < block.getObjectCount(); ++i) {
        const PStateObjectEntry& entry = block.m_objectTypes[i];
        if (!entry.m_type || entry.m_offset < end || entry.m_offset % 16 != 0 ||
            uint64_t(entry.m_offset) + entry.m_type->m_size > objectsEnd)
            return i;
        end = uint64_t(entry.m_offset) + entry.m_type->m_size;
    }
    return block.getObjectCount();
}

// The entry run, then the objects by their entries, each through its class.
// Entries are followed only once pointers are live (the deleting walk, checks
// after the fix-ups), and only those that are sound; a walk during loading
// sees the entry run behind the objects, so the loader bounds both.
void VisitStateObjects(void* base, PIChildClassVisitor* visitor) {
    auto* block = static_cast<PStateObjects*>(base);
    uint8_t* bytes = static_cast<uint8_t*>(base);
    // The entries are plain records: nothing of them to destroy.
    if (!visitor->query() && block->getObjectCount() != 0)
        visitor->visit(bytes + sizeof(PStateObjects) + uint64_t(block->m_additionalSize), block->getObjectCount(),
                       GetTypeDescriptor<PStateObjectEntry>(), 0);
    if (!visitor->pointersLive()) return;
    const uint32_t sound = SoundEntryCount(*block);
    for (uint32_t i = 0; i < sound; ++i) {
        const PStateObjectEntry& entry = block->m_objectTypes[i];
        if (entry.m_type->isTypeOf(GetTypeDescriptor<PBase>())) visitor->visit(bytes + entry.m_offset, 1, entry.m_type, 0);
    }
}

// The block and the entry that scripts name by the second argument: null,
// with nil pushed, past the end or for a nil block.
const PStateObjectEntry* ScriptEntry(lua_State* state, PStateObjects** block) {
    const lua_Integer index = luaL_checkinteger(state, 2);
    lua_settop(state, 1);
    *block = PScripting::PScriptAccessors::PObjectAccessor<PStateObjects*>::Get(state);
    if (*block && index >= 0 && index < lua_Integer((*block)->getObjectCount()))
        return &(*block)->m_objectTypes[uint32_t(index)];
    lua_pushnil(state);
    return nullptr;
}

// "getObjectAsBase" for scripts: the object as one of its own class; nil for
// an object of a class outside PBase, which has no script form.
int ScriptGetObjectAsBase(lua_State* state) {
    PStateObjects* block = nullptr;
    const PStateObjectEntry* entry = ScriptEntry(state, &block);
    if (!entry) return 1;
    if (entry->m_type && entry->m_type->isTypeOf(GetTypeDescriptor<PBase>()))
        PScripting::PushObject(state, reinterpret_cast<uint8_t*>(block) + entry->m_offset, entry->m_type);
    else
        lua_pushnil(state);
    return 1;
}

// "getObjectType" for scripts: the object's class.
int ScriptGetObjectType(lua_State* state) {
    PStateObjects* block = nullptr;
    const PStateObjectEntry* entry = ScriptEntry(state, &block);
    if (!entry) return 1;
    if (entry->m_type)
        PScripting::PushClassObject(state, entry->m_type);
    else
        lua_pushnil(state);
    return 1;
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

// Offsets and strides lay out particle records that pools already hold: scripts read them.
ZODIV_CONCRETE_CLASS(PParticleElementConfig, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_offset, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PParticleElementConfigs, PBase) {
    ZODIV_MEMBER(m_configs);
    ZODIV_MEMBER(m_stride, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_alignment);
}

ZODIV_CONCRETE_CLASS(PStateObjectEntry, PBase) {
    ZODIV_MEMBER(m_type, PCLASSMEMBER_POINTER);
    ZODIV_MEMBER(m_offset, PCLASSMEMBER_READ_ONLY);
}

ZODIV_HEADER_CLASS(PStateObjects, PBase, VisitStateObjects) {
    ZODIV_MEMBER(m_objectTypes);
    ZODIV_MEMBER(m_additionalSize, PCLASSMEMBER_READ_ONLY);
    // Their Lua functions read the index themselves and refuse one out of range.
    static PScripting::PCallerFor<&ScriptGetObjectAsBase> s_getObjectAsBase;
    static PScripting::PCallerFor<&ScriptGetObjectType> s_getObjectType;
    ZODIV_METHOD(getObjectAsBase, PCLASSMEMBER_VARARGS);
    zodivMethod_getObjectAsBase.m_caller = &s_getObjectAsBase;
    ZODIV_METHOD(getObjectType, PCLASSMEMBER_VARARGS);
    zodivMethod_getObjectType.m_caller = &s_getObjectType;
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
    ZODIV_MEMBER(m_updateOperationCount, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_emissionOperationCount, PCLASSMEMBER_READ_ONLY);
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

// Clone, teardown, generation and simulation reach each object by its entry:
// a block whose entries do not lead to its objects is refused.
PResult PStateObjects::AfterLoad(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* block = static_cast<const PStateObjects*>(static_cast<PBase*>(list->objectAtIndex(i)));
        if (!block) continue;
        const uint32_t sound = SoundEntryCount(*block);
        if (sound != block->getObjectCount()) {
            PrintTTY(PTTY_ERROR,
                     "State objects %u refused: entry %u lies outside its block, out of order or has no class\n",
                     unsigned(i), unsigned(sound));
            return PE_CORRUPT;
        }
        for (uint32_t k = 0; k < sound; ++k) {
            if (!HoldsStorage(block->m_objectTypes[k].m_type)) continue;
            PrintTTY(PTTY_ERROR, "State objects %u refused: the class '%s' of entry %u holds strings or arrays\n",
                     unsigned(i), block->m_objectTypes[k].m_type->m_name, unsigned(k));
            return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

PStateObjects* PStateObjects::Create(PCluster* cluster, const PArray<PClassDescriptor*, 8>& classes) {
    const uint32_t count = classes.getCount();
    if (count == 0) return nullptr;
    for (PClassDescriptor* c : classes)
        if (HoldsStorage(c)) return nullptr;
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
