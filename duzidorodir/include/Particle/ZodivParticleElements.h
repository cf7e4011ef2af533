#pragma once
// The particle data model: one particle is a packed record of typed elements
// whose places an element configuration list gives; operations on particles
// are named type objects; each operation keeps its state in a state-object
// block (several reflected objects in one allocation); a process header with
// its operation records describes a particle process flat.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivNamedSemantic.h"
#include "ZodivReflect.h"

namespace Zodiv {
class PCluster;
class PInstanceList;
namespace PGeometry {
class PRenderDataType;
}
}  // namespace Zodiv

namespace Zodiv::PParticle {

// ---- Element records ----

struct alignas(16) PParticleState {
    float m_position[3];
    float m_age;  // seconds lived
    float m_velocity[3];
    float m_lifetime;  // seconds it lives; aged out at m_age >= m_lifetime
    float m_acceleration[3];
    uint32_t m_flags;
};
struct alignas(16) PParticleSize {
    float m_size[2];  // width and height of the quad
    float m_growth[2];
};
struct alignas(16) PParticleColor {
    float m_rgba[4];
};
struct alignas(16) PParticleOrientation2D {
    float m_angle, m_spin, m_unused[2];
};
struct alignas(16) PParticleOrientation3D {
    float m_quaternion[4];
    float m_spin[4];
};
struct alignas(16) PParticleTexCoords {
    float m_st[4];  // top-left s, t, then width and height
};
struct alignas(16) PParticleEnvelopeInterpolators {
    float m_values[4];
};
static_assert(sizeof(PParticleState) == 48 && sizeof(PParticleOrientation3D) == 32);
static_assert(sizeof(PParticleSize) == 16 && sizeof(PParticleColor) == 16 && sizeof(PParticleTexCoords) == 16);

// ---- Named types ----

class PParticleElementType : public PNamedSemantic<PParticleElementType> {
public:
    constexpr explicit PParticleElementType(const char* name) : PNamedSemantic(name) {}
    virtual uint32_t getSize() const { return 0; }
    virtual uint32_t getAlignment() const { return 1; }
};
ZODIV_DECLARE_NAMED_SEMANTIC(PParticleElementType);

template <class Record>
class PTypedParticleElementType : public PParticleElementType {
public:
    constexpr explicit PTypedParticleElementType(const char* name) : PParticleElementType(name) {}
    uint32_t getSize() const override { return sizeof(Record); }
    uint32_t getAlignment() const override { return alignof(Record); }
};

// The seven element types; static, never registered by the engine itself.
extern PTypedParticleElementType<PParticleState> g_particleElementPositionVelocityLifetime;
extern PTypedParticleElementType<PParticleSize> g_particleElementSize;
extern PTypedParticleElementType<PParticleColor> g_particleElementColor;
extern PTypedParticleElementType<PParticleOrientation2D> g_particleElementOrientation2D;
extern PTypedParticleElementType<PParticleOrientation3D> g_particleElementOrientation3D;
extern PTypedParticleElementType<PParticleTexCoords> g_particleElementTexCoords;
extern PTypedParticleElementType<PParticleEnvelopeInterpolators> g_particleElementEnvelopeInterpolators;
// The seven in table order.
PParticleElementType* const* GetParticleElementTypes();
constexpr uint32_t PARTICLE_ELEMENT_TYPE_COUNT = 7;

// Where the elements sit in a record; all bits set for a missing one.
struct PParticleElementOffsets {
    uint32_t m_state = 0xFFFFFFFFu, m_size = 0xFFFFFFFFu, m_color = 0xFFFFFFFFu;
};

// One step of one instance's particles: its portion of the pool, the record
// layout, and the state object of the operation that runs.
struct PParticleStepContext {
    uint8_t* m_records = nullptr;  // the portion's first record
    uint32_t m_capacity = 0;       // records the portion holds
    uint32_t m_population = 0;     // live records, first to last; operations change it
    const PParticleElementOffsets* m_offsets = nullptr;
    uint32_t m_stride = 0;
    float m_timeStep = 0.0f;     // seconds
    uint32_t m_emissionRate = 0;  // particles per second
    PBase* m_state = nullptr;
};

class PParticleEmissionType : public PNamedSemantic<PParticleEmissionType> {
public:
    constexpr explicit PParticleEmissionType(const char* name) : PNamedSemantic(name) {}
    // Adds particles behind the live ones.
    virtual void emit(PParticleStepContext&) const {}
};
ZODIV_DECLARE_NAMED_SEMANTIC(PParticleEmissionType);

class PParticleUpdateType : public PNamedSemantic<PParticleUpdateType> {
public:
    constexpr explicit PParticleUpdateType(const char* name) : PNamedSemantic(name) {}
    // Advances the live particles, keeping them first to last.
    virtual void update(PParticleStepContext&) const {}
};
ZODIV_DECLARE_NAMED_SEMANTIC(PParticleUpdateType);

struct PEmitterJobData;

// A geometry generator: the element types it reads and the render data types
// it writes (read up to the first null).
class PParticleGeomGenType : public PNamedSemantic<PParticleGeomGenType> {
public:
    constexpr explicit PParticleGeomGenType(const char* name) : PNamedSemantic(name) {}
    // Writes the job's particles into the data block; offsets[k] is the byte
    // offset of input k in a particle record, all bits set when missing.
    virtual void generate(const PParticleGeomGenType* type, const PEmitterJobData* job, void* dataBlock,
                          const uint32_t* offsets, PBase* state) const = 0;
    // Vertices (or instance records) written into the block per particle.
    virtual uint32_t verticesPerParticle() const { return 1; }

    uint32_t m_flags = 0;
    const PParticleElementType* m_inputElementTypes[4] = {nullptr, nullptr, nullptr, nullptr};
    const PGeometry::PRenderDataType* m_outputDataTypes[4] = {nullptr, nullptr, nullptr, nullptr};
    void* m_unused = nullptr;
};
ZODIV_DECLARE_NAMED_SEMANTIC(PParticleGeomGenType);

// ---- Element configuration ----

class PParticleElementConfig : public PBase {
    ZODIV_CLASS(PParticleElementConfig);

public:
    PParticleElementType* m_type = nullptr;
    uint32_t m_offset = 0;  // in one particle record
};

class PParticleElementConfigs : public PBase {
    ZODIV_CLASS(PParticleElementConfigs);

public:
    // 0 and the offset of the first entry of that type (by identity); 19,
    // offset untouched, when none has it.
    PResult getOffset(const PParticleElementType* type, uint32_t* offset) const;

    PArray<PParticleElementConfig, 8> m_configs;
    uint32_t m_stride = 0;
    uint32_t m_alignment = 0;
};

// ---- State objects ----

class PStateObjectEntry : public PBase {
    ZODIV_CLASS(PStateObjectEntry);

public:
    PClassDescriptor* m_type = nullptr;
    uint32_t m_offset = 0;  // from the start of the block
};
static_assert(sizeof(PStateObjectEntry) == 16);

// A 32-byte header, the objects (each its instance size rounded to 16), then
// the entries, all in one allocation.
// Aligned to 16 as a class (the reflection's images are 16-aligned); blocks
// from the heap start on 32 bytes.
class alignas(16) PStateObjects : public PBase {
    ZODIV_CLASS(PStateObjects);

public:
    PStateObjects() = default;
    PStateObjects(const PStateObjects&) = delete;
    PStateObjects& operator=(const PStateObjects&) = delete;

    // A block of one object per class, built in place; null for no classes,
    // a class whose objects may own storage (strings, arrays: a clone copies
    // bytes and would share it) or without memory. Without a cluster the
    // block comes from the aligned heap and is freed with Free.
    static PStateObjects* Create(PCluster* cluster, const PArray<PClassDescriptor*, 8>& classes);
    // The same classes with the object bytes copied; null on failure.
    PStateObjects* clone(PCluster* cluster) const;
    // Destroys the objects through their classes and forgets the entries.
    static void Destroy(PStateObjects* block);
    // Destroys and frees a block made without a cluster.
    static void Free(PStateObjects* block);
    // Refuses (corrupt) a loaded block whose entries do not each lead to an
    // object within it, in order, with a class that owns no storage.
    static PResult AfterLoad(PInstanceList* list);

    uint32_t getObjectCount() const { return m_objectTypes.getCount(); }
    // Unchecked: index below the object count.
    PBase* getObjectAsBase(uint32_t index) const {
        return reinterpret_cast<PBase*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(this)) +
                                        m_objectTypes[index].m_offset);
    }
    PClassDescriptor* getObjectType(uint32_t index) const { return m_objectTypes[index].m_type; }

    PArray<PStateObjectEntry, 8> m_objectTypes;
    uint32_t m_additionalSize = 0;  // bytes of the objects
};
static_assert(sizeof(PStateObjects) == 32);

// ---- Process header ----

class alignas(16) PParticleProcessUpdateOperation : public PBase {
    ZODIV_CLASS(PParticleProcessUpdateOperation);

public:
    PParticleUpdateType* m_type = nullptr;
    uint64_t m_code = 0;  // not reflected
    uint16_t m_elfSize = 0;
    uint16_t m_elfEntry = 0;
    uint32_t m_stateOffset = 0;
    uint8_t m_offsets[4] = {0, 0, 0, 0};
};

class alignas(16) PParticleProcessEmissionOperation : public PBase {
    ZODIV_CLASS(PParticleProcessEmissionOperation);

public:
    PParticleEmissionType* m_type = nullptr;
    uint64_t m_code = 0;  // not reflected
    uint16_t m_elfSize = 0;
    uint16_t m_elfEntry = 0;
    uint32_t m_stateOffset = 0;
    uint8_t m_offsets[4] = {0, 0, 0, 0};
};
static_assert(sizeof(PParticleProcessUpdateOperation) == 32 && sizeof(PParticleProcessEmissionOperation) == 32);

// Followed by its update operations, then its emission operations.
class alignas(16) PParticleProcessHeader : public PBase {
    ZODIV_CLASS(PParticleProcessHeader);

public:
    PParticleProcessUpdateOperation* updateOperations() {
        return reinterpret_cast<PParticleProcessUpdateOperation*>(reinterpret_cast<uint8_t*>(this) + 32);
    }
    PParticleProcessEmissionOperation* emissionOperations() {
        return reinterpret_cast<PParticleProcessEmissionOperation*>(reinterpret_cast<uint8_t*>(this) +
                                                                    32 * (1 + uint32_t(m_updateOperationCount)));
    }
    // Header and records.
    uint32_t getTotalSize() const { return 32 * (1 + uint32_t(m_updateOperationCount) + m_emissionOperationCount); }

    uint8_t m_reserved[16] = {};  // not reflected
    uint16_t m_updateStateSize = 0;
    uint16_t m_emissionStateSize = 0;
    uint16_t m_stride = 0;
    uint8_t m_updateOperationCount = 0;
    uint8_t m_emissionOperationCount = 0;
    uint32_t m_capacity = 0;
    uint8_t m_offsetToParticleState = 0;
};
static_assert(sizeof(PParticleProcessHeader) == 32);

// Member registration of the classes above and the four named types.
void RegisterParticleElementClasses();

}  // namespace Zodiv::PParticle
