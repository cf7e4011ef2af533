// The engine's own particle life: emission at a rate, motion and ageing, and
// camera-facing quads; the pool that keeps a budget block's records.
#include "Particle/ZodivParticleSimulation.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "ZodivClassRegistration.h"
#include "ZodivMemory.h"

namespace Zodiv::PParticle {

namespace {

// Stands for an element or stream that is not there. Offset 0 is a real place, the layout below
// puts the state there, so absence needs a value no record offset reaches.
constexpr uint32_t NO_ELEMENT = 0xFFFFFFFFu;

// A small deterministic generator: [-1, 1].
float Signed(uint32_t& seed) {
    // The product wraps modulo 2^32, which unsigned arithmetic defines. The low eight bits, the
    // weakest of such a generator, are dropped; the 24 left fit a float exactly and divide into
    // [0, 2). From seed 0: 1013904223 >> 8 is 3960563, over 8388608 about 0.472, so the result is
    // about -0.528.
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 23) - 1.0f;
}

// What the quads loop needs, held apart from the job so no vertex store can
// alias it.
struct QuadsInput {
    float m_left[3], m_up[3], m_facing[3];
    float m_scale;
    const uint8_t* m_records;
    uint32_t m_count, m_stride;
    // m_size may be NO_ELEMENT, and m_colourIn too as long as the loop is built without colour.
    // m_state must be a real offset, since the loop reads it unchecked.
    uint32_t m_state, m_size, m_colourIn;  // element offsets in a record
    uint8_t* m_out;
    uint32_t m_vertexStride, m_position, m_normal, m_colourOut;  // stream offsets in a vertex
};

// Six vertices per particle, corners in (left, up) units: (1,1) (1,-1)
// (-1,1) (-1,1) (1,-1) (-1,-1), i.e. triangles 0 1 2 and 2 1 3. Each corner
// is (position + a * left) + b * up with a, b = +-half extent; the four
// distinct corners are summed once and stored in that order.
template <bool WITH_NORMAL, bool WITH_COLOUR>
void WriteQuads(const QuadsInput& in) {
    // Locals for the same reason as the struct: stores through a byte pointer may alias anything
    // in memory, so fields read inside the loop would have to be loaded again after each store.
    const float l0 = in.m_left[0], l1 = in.m_left[1], l2 = in.m_left[2];
    const float u0 = in.m_up[0], u1 = in.m_up[1], u2 = in.m_up[2];
    const float f0 = in.m_facing[0], f1 = in.m_facing[1], f2 = in.m_facing[2];
    const float scale = in.m_scale;
    const uint8_t* record = in.m_records;
    const uint32_t count = in.m_count, stride = in.m_stride, vertexStride = in.m_vertexStride;
    const uint32_t stateAt = in.m_state, sizeAt = in.m_size, colourAt = in.m_colourIn;
    const uint32_t positionAt = in.m_position, normalAt = in.m_normal, colourOutAt = in.m_colourOut;
    uint8_t* out = in.m_out;
    for (uint32_t i = 0; i < count; ++i, record += stride) {
        // Despite its name, half holds the full width and height, and the factor 0.5 further down
        // halves them. A size of 2 at scale 1 gives w = 1, a quad 2 units wide; a record without a
        // size is drawn 0.5 wide and high.
        float p[3], half[2] = {0.5f, 0.5f}, rgba[4];
        std::memcpy(p, record + stateAt + offsetof(PParticleState, m_position), sizeof(p));
        if (sizeAt != NO_ELEMENT) std::memcpy(half, record + sizeAt + offsetof(PParticleSize, m_size), sizeof(half));
        if constexpr (WITH_COLOUR) std::memcpy(rgba, record + colourAt + offsetof(PParticleColor, m_rgba), sizeof(rgba));
        const float w = 0.5f * half[0] * scale, h = 0.5f * half[1] * scale;
        // (+-w) * l and (+-h) * u are exact negations of w * l and h * u.
        const float wl0 = w * l0, wl1 = w * l1, wl2 = w * l2, hu0 = h * u0, hu1 = h * u1, hu2 = h * u2;
        const float plus0 = p[0] + wl0, plus1 = p[1] + wl1, plus2 = p[2] + wl2;
        const float minus0 = p[0] - wl0, minus1 = p[1] - wl1, minus2 = p[2] - wl2;
        // Stores one vertex and steps to the next. The streams must have room for three floats of
        // position and normal and four of colour; bytes of the vertex outside these are left as
        // they were.
        const auto put = [&](float x, float y, float z) {
            uint8_t* at = out + positionAt;
            std::memcpy(at, &x, 4);
            std::memcpy(at + 4, &y, 4);
            std::memcpy(at + 8, &z, 4);
            if constexpr (WITH_NORMAL) {
                std::memcpy(out + normalAt, &f0, 4);
                std::memcpy(out + normalAt + 4, &f1, 4);
                std::memcpy(out + normalAt + 8, &f2, 4);
            }
            if constexpr (WITH_COLOUR) std::memcpy(out + colourOutAt, rgba, sizeof(rgba));
            out += vertexStride;
        };
        const float x0 = plus0 + hu0, y0 = plus1 + hu1, z0 = plus2 + hu2;
        const float x1 = plus0 - hu0, y1 = plus1 - hu1, z1 = plus2 - hu2;
        const float x2 = minus0 + hu0, y2 = minus1 + hu1, z2 = minus2 + hu2;
        // The second and third corners lie on the edge both triangles share, so each is stored
        // twice, in swapped order to keep the winding of the two triangles the same.
        put(x0, y0, z0);
        put(x1, y1, z1);
        put(x2, y2, z2);
        put(x2, y2, z2);
        put(x1, y1, z1);
        put(minus0 - hu0, minus1 - hu1, minus2 - hu2);
    }
}

}  // namespace

ZODIV_CONCRETE_CLASS(PEmitAtRateState, PBase) {
    // The fraction of a particle still owed from earlier steps. It must last from step to step, or
    // a rate below one particle per step would never emit.
    ZODIV_MEMBER(m_carry);
    ZODIV_MEMBER(m_position);
    ZODIV_MEMBER(m_velocity);
    ZODIV_MEMBER(m_spread);
    ZODIV_MEMBER(m_lifetime);
    ZODIV_MEMBER(m_size);
    ZODIV_MEMBER(m_colour);
    // Advanced by every random draw and kept here, so two states with equal members and equal
    // steps emit the same particles.
    ZODIV_MEMBER(m_seed);
}

ZODIV_CONCRETE_CLASS(PMoveAndAgeState, PBase) { ZODIV_MEMBER(m_acceleration); }

ZODIV_CONCRETE_CLASS(PCameraFacingQuadsState, PBase) { ZODIV_MEMBER(m_scale); }

void RegisterParticleSimulationClasses() {
    RegisterClasses({GetTypeDescriptor<PEmitAtRateState>(), GetTypeDescriptor<PMoveAndAgeState>(),
                     GetTypeDescriptor<PCameraFacingQuadsState>()});
}

// Built on the first call and the same object ever after. Registration compares addresses, so it
// relies on there being just one.
PEmitAtRate& GetEmitAtRate() {
    static PEmitAtRate s_type;
    return s_type;
}
PMoveAndAge& GetMoveAndAge() {
    static PMoveAndAge s_type;
    return s_type;
}
PCameraFacingQuads& GetCameraFacingQuads() {
    static PCameraFacingQuads s_type;
    return s_type;
}

// May be called again: a type already found under its name at the same address is skipped. A
// failure returns at once and leaves the earlier types registered, so a later call carries on from
// there.
PResult RegisterParticleSimulationTypes() {
    PParticleElementType* const* elements = GetParticleElementTypes();
    for (uint32_t i = 0; i < PARTICLE_ELEMENT_TYPE_COUNT; ++i) {
        if (PParticleElementType::FindObject(elements[i]->getName()) == elements[i]) continue;
        if (PResult result = PParticleElementType::RegisterObject(elements[i]); result != PE_NOERR) return result;
    }
    // Compares the address, not just the presence of the name: a different object under this name
    // does not count as ours, and RegisterObject's result then decides.
    if (PParticleEmissionType::FindObject("EmitAtRate") != &GetEmitAtRate())
        if (PResult result = PParticleEmissionType::RegisterObject(&GetEmitAtRate()); result != PE_NOERR) return result;
    if (PParticleUpdateType::FindObject("MoveAndAge") != &GetMoveAndAge())
        if (PResult result = PParticleUpdateType::RegisterObject(&GetMoveAndAge()); result != PE_NOERR) return result;
    if (PParticleGeomGenType::FindObject("CameraFacingQuads") != &GetCameraFacingQuads())
        return PParticleGeomGenType::RegisterObject(&GetCameraFacingQuads());
    return PE_NOERR;
}

void UnregisterParticleSimulationTypes() {
    PParticleElementType* const* elements = GetParticleElementTypes();
    for (uint32_t i = 0; i < PARTICLE_ELEMENT_TYPE_COUNT; ++i) PParticleElementType::UnregisterObject(elements[i]);
    PParticleEmissionType::UnregisterObject(&GetEmitAtRate());
    PParticleUpdateType::UnregisterObject(&GetMoveAndAge());
    PParticleGeomGenType::UnregisterObject(&GetCameraFacingQuads());
}

// State takes bytes 0 to 47, size 48 to 63 and colour 64 to 79. The stride of 80 is a multiple of
// 16, so in an array that starts on a 16-byte step each record and each element stays on one. If
// the resize fails, stride and alignment are not touched.
PResult MakeQuadParticleLayout(PParticleElementConfigs& configs) {
    if (PResult result = configs.m_configs.resize(3); result != PE_NOERR) return result;
    configs.m_configs[0].m_type = &g_particleElementPositionVelocityLifetime;
    configs.m_configs[0].m_offset = 0;
    configs.m_configs[1].m_type = &g_particleElementSize;
    configs.m_configs[1].m_offset = 48;
    configs.m_configs[2].m_type = &g_particleElementColor;
    configs.m_configs[2].m_offset = 64;
    configs.m_stride = 80;
    configs.m_alignment = 16;
    return PE_NOERR;
}

// ---- Operations ----

void PEmitAtRate::emit(PParticleStepContext& step) const {
    // The cast is unchecked: the emission's index must lead to a PEmitAtRateState. Without a state
    // there is nothing to emit from.
    auto* state = static_cast<PEmitAtRateState*>(step.m_state);
    if (state == nullptr || step.m_offsets->m_state == NO_ELEMENT) return;
    // At 50 particles a second and a step of 0.05, 2.5 are owed: 2 are emitted and 0.5 is carried.
    // The next step owes 3.0 and emits 3, so the average keeps to the rate.
    const float owed = state->m_carry + float(step.m_emissionRate) * step.m_timeStep;
    const float whole = std::floor(owed);
    // Stored before the count is limited, so particles that find no room are dropped for good and
    // do not burst out once room appears.
    state->m_carry = owed - whole;
    // Compared as floats first, because converting a float too large for uint32_t is undefined.
    uint32_t count = whole > float(step.m_capacity) ? step.m_capacity : uint32_t(whole);
    // Needs population <= capacity, or the subtraction wraps. With room for 100 and 97 alive, a
    // count of 5 becomes 3.
    if (count > step.m_capacity - step.m_population) count = step.m_capacity - step.m_population;
    for (uint32_t i = 0; i < count; ++i) {
        // Live records are packed at the front of the portion, so the slot at the old population
        // is the first free one.
        uint8_t* record = step.m_records + size_t(step.m_population++) * step.m_stride;
        auto* particle = reinterpret_cast<PParticleState*>(record + step.m_offsets->m_state);
        // The slot may hold the remains of a dead particle; clearing it puts the age back to zero
        // along with the members not set below.
        std::memset(particle, 0, sizeof(*particle));
        for (int k = 0; k < 3; ++k) {
            particle->m_position[k] = state->m_position[k];
            // One draw per axis, so the velocities fill a box of half-width m_spread around
            // m_velocity, not a sphere.
            particle->m_velocity[k] = state->m_velocity[k] + state->m_spread * Signed(state->m_seed);
        }
        particle->m_lifetime = state->m_lifetime;
        if (step.m_offsets->m_size != NO_ELEMENT) {
            auto* size = reinterpret_cast<PParticleSize*>(record + step.m_offsets->m_size);
            size->m_size[0] = state->m_size[0];
            size->m_size[1] = state->m_size[1];
            size->m_growth[0] = size->m_growth[1] = 0.0f;
        }
        if (step.m_offsets->m_color != NO_ELEMENT)
            std::memcpy(record + step.m_offsets->m_color, state->m_colour, sizeof(state->m_colour));
    }
}

void PMoveAndAge::update(PParticleStepContext& step) const {
    if (step.m_offsets->m_state == NO_ELEMENT) return;
    const auto* state = static_cast<const PMoveAndAgeState*>(step.m_state);
    const float dt = step.m_timeStep;
    // A missing state means no acceleration; particles still move and age. The products are the
    // same for every particle, so they are formed once.
    const float ax = state ? state->m_acceleration[0] * dt : 0.0f, ay = state ? state->m_acceleration[1] * dt : 0.0f,
                az = state ? state->m_acceleration[2] * dt : 0.0f;
    uint8_t* const records = step.m_records;
    const uint32_t stride = step.m_stride, at = step.m_offsets->m_state;
    uint32_t population = step.m_population;
    // The loop header does not advance i: after a removal the slot holds another particle, which
    // has yet to be aged and moved.
    for (uint32_t i = 0; i < population;) {
        auto* p = reinterpret_cast<PParticleState*>(records + size_t(i) * stride + at);
        p->m_age += dt;
        // With 5 alive and slot 1 expired, the population drops to 4, record 4 is copied over
        // record 1, and slot 1 is looked at again. The copy takes the whole stride, so size and
        // colour go along. Records therefore change order, and an index does not identify a
        // particle between steps. When the last one expires, there is nothing to copy.
        if (p->m_age >= p->m_lifetime) {
            // The last live record takes its place.
            if (--population != i) std::memcpy(records + size_t(i) * stride, records + size_t(population) * stride, stride);
            continue;
        }
        p->m_velocity[0] += ax;
        p->m_velocity[1] += ay;
        p->m_velocity[2] += az;
        // Uses the velocity just updated. From rest, with acceleration 10 and a step of 0.1,
        // velocity becomes 1 and the particle moves 0.1 in this same step.
        p->m_position[0] += p->m_velocity[0] * dt;
        p->m_position[1] += p->m_velocity[1] * dt;
        p->m_position[2] += p->m_velocity[2] * dt;
        ++i;
    }
    step.m_population = population;
}

PCameraFacingQuads::PCameraFacingQuads() : PParticleGeomGenType("CameraFacingQuads") {
    // This order is what generate relies on: offsets[0] is the state, offsets[1] the size and
    // offsets[2] the colour.
    m_inputElementTypes[0] = &g_particleElementPositionVelocityLifetime;
    m_inputElementTypes[1] = &g_particleElementSize;
    m_inputElementTypes[2] = &g_particleElementColor;
    m_outputDataTypes[0] = &PGeometry::g_renderDataTypeVertex;
}

void PCameraFacingQuads::generate(const PParticleGeomGenType*, const PEmitterJobData* job, void* dataBlock,
                                  const uint32_t* offsets, PBase* state) const {
    const auto* block = static_cast<PGeometry::PDataBlock*>(dataBlock);
    // The address that the pool's publish stored as an integer. It is null for a portion with no
    // place, and then no vertex is written.
    const uint8_t* records = reinterpret_cast<const uint8_t*>(uintptr_t(job->m_generatorData));
    if (records == nullptr || job->m_elementConfigs == nullptr || offsets[0] == NO_ELEMENT) return;
    uint32_t position = NO_ELEMENT, normal = NO_ELEMENT, colour = NO_ELEMENT;
    // Streams are matched by type, so their order in the block does not matter. Types other than
    // these three are passed over, and the last stream of a type wins.
    for (const PGeometry::PVertexStream& stream : block->m_streams) {
        if (stream.m_renderDataType == &PGeometry::g_renderDataTypeVertex) position = stream.m_offset;
        else if (stream.m_renderDataType == &PGeometry::g_renderDataTypeNormal) normal = stream.m_offset;
        else if (stream.m_renderDataType == &PGeometry::g_renderDataTypeColor) colour = stream.m_offset;
    }
    if (position == NO_ELEMENT) return;
    // Everything the loop reads is copied out first: the vertex stores could
    // otherwise alias the job, the offsets and the state, forcing reloads.
    QuadsInput in;
    in.m_scale = state ? static_cast<const PCameraFacingQuadsState*>(state)->m_scale : 1.0f;
    std::memcpy(in.m_left, job->m_cameraLeft, sizeof(in.m_left));
    std::memcpy(in.m_up, job->m_cameraUp, sizeof(in.m_up));
    const float* left = in.m_left;
    const float* up = in.m_up;
    // Towards the camera: left x up.
    in.m_facing[0] = left[1] * up[2] - left[2] * up[1];
    // The product is not normalised: it has unit length only if left and up are perpendicular unit
    // vectors. Left (1,0,0) and up (0,1,0) give (0,0,1).
    in.m_facing[1] = left[2] * up[0] - left[0] * up[2];
    in.m_facing[2] = left[0] * up[1] - left[1] * up[0];
    in.m_records = records;
    in.m_count = job->m_particleCount;
    in.m_stride = job->m_elementConfigs->m_stride;
    in.m_state = offsets[0];
    in.m_size = offsets[1];
    in.m_colourIn = offsets[2];
    // The memory must hold six vertices per particle: 10 particles at a vertex stride of 40 fill
    // 2400 bytes.
    in.m_out = static_cast<uint8_t*>(block->m_cpuData);
    in.m_vertexStride = block->m_stride;
    in.m_position = position;
    in.m_normal = normal;
    in.m_colourOut = colour;
    // Colour needs both a stream to write and an element to read. The choice is made once here, so
    // the loop carries no test for it per vertex.
    const bool withNormal = normal != NO_ELEMENT, withColour = colour != NO_ELEMENT && offsets[2] != NO_ELEMENT;
    if (withNormal && withColour) WriteQuads<true, true>(in);
    else if (withNormal) WriteQuads<true, false>(in);
    else if (withColour) WriteQuads<false, true>(in);
    else WriteQuads<false, false>(in);
}

// ---- Pool ----

PParticlePool::PParticlePool(PParticleBudgetBlock* block, uint32_t capacity)
    : m_block(block), m_capacity(capacity), m_stride(block->m_particleElements.m_stride) {
    // The 16-byte alignment of the first record, with a stride that is a multiple of 16, carries
    // over to all of them.
    if (capacity != 0 && m_stride != 0)
        m_records = static_cast<uint8_t*>(AllocateAlignedMemory(size_t(capacity) * m_stride, 16));
    // Without storage the capacity becomes 0, so arrange finds no room for any portion with a size
    // and nothing is stepped there.
    if (m_records == nullptr) m_capacity = 0;
    const PParticleElementConfigs& configs = block->m_particleElements;
    // getOffset writes only when it finds the type; an absent element keeps the initial value of
    // its offset.
    configs.getOffset(&g_particleElementPositionVelocityLifetime, &m_offsets.m_state);
    configs.getOffset(&g_particleElementSize, &m_offsets.m_size);
    configs.getOffset(&g_particleElementColor, &m_offsets.m_color);
    // Every portion starts unplaced in this pool.
    for (PEmitterInstancePortion& portion : m_block->m_emitterInstancePortions) {
        portion.m_portionStart = PEmitterInstancePortion::NOT_PLACED;
        portion.m_portionPopulation = 0;
    }
    // Makes the next arrange lay out the portions.
    m_block->m_state |= PParticleBudgetBlock::STATE_PORTIONS_CHANGED;
}

// The block must outlive the pool, since its portions are walked here. Each instance's draws
// finish before the records are freed, and its count and address are zeroed so that a later
// generate finds nothing to read.
PParticlePool::~PParticlePool() {
    for (PEmitterInstancePortion& portion : m_block->m_emitterInstancePortions) {
        PEmitterInstance* instance = portion.m_emitterInstance;
        if (instance == nullptr) continue;
        instance->waitForPendingDraws();
        instance->m_particleCount = 0;
        instance->m_generatorData = 0;
    }
    FreeMemory(m_records);
}

// The pointer holds only until the portion is next relocated.
uint8_t* PParticlePool::getRecords(const PEmitterInstancePortion& portion) const {
    return portion.m_portionStart == PEmitterInstancePortion::NOT_PLACED
               ? nullptr
               : m_records + size_t(portion.m_portionStart) * m_stride;
}

// Hands the instance what generate reads. The configs are pointed to inside the block, not copied.
// Call this after any change of place or population, or the instance keeps the old address or
// count.
void PParticlePool::publish(PEmitterInstancePortion& portion) const {
    PEmitterInstance* instance = portion.m_emitterInstance;
    if (instance == nullptr) return;
    uint8_t* records = getRecords(portion);
    instance->m_elementConfigs = &m_block->m_particleElements;
    instance->m_generatorData = uint64_t(uintptr_t(records));
    instance->m_particleCount = records ? portion.m_portionPopulation : 0;
}

// Moves the portion's particles to a new start, or drops them when it has none.
void PParticlePool::relocate(PEmitterInstancePortion& portion, uint32_t start) {
    // Its draws may still read the records where they are.
    if (portion.m_emitterInstance) portion.m_emitterInstance->waitForPendingDraws();
    // Old and new ranges may overlap, as when 8 particles go from slot 10 to slot 4, hence
    // memmove. A portion placed for the first time has no records to bring and starts empty.
    if (start != PEmitterInstancePortion::NOT_PLACED && portion.m_portionStart != PEmitterInstancePortion::NOT_PLACED &&
        portion.m_portionPopulation)
        std::memmove(m_records + size_t(start) * m_stride, getRecords(portion),
                     size_t(portion.m_portionPopulation) * m_stride);
    else
        portion.m_portionPopulation = 0;
    // Set last, because getRecords above works out the source from the old start.
    portion.m_portionStart = start;
}

void PParticlePool::arrange() {
    bool unplaced = false;
    for (const PEmitterInstancePortion& portion : m_block->m_emitterInstancePortions)
        unplaced = unplaced || portion.m_portionStart == PEmitterInstancePortion::NOT_PLACED;
    // A portion that did not fit stays unplaced, so the layout is tried again on each call until
    // it does.
    if (!unplaced && !(m_block->m_state & PParticleBudgetBlock::STATE_PORTIONS_CHANGED)) return;
    auto& portions = m_block->m_emitterInstancePortions;
    // Front to back, every portion that does not move up: its new place lies
    // below its old one, so it overwrites nothing that is still to move.
    uint32_t next = 0;
    for (PEmitterInstancePortion& portion : portions) {
        // next never passes the capacity, so the subtraction cannot wrap, while next + size might.
        // With capacity 100 and sizes 40, 70 and 30, the first goes to 0, the second finds only 60
        // left and is dropped, and the third goes to 40.
        const bool fits = portion.m_portionSize <= m_capacity - next;
        const uint32_t start = fits ? next : PEmitterInstancePortion::NOT_PLACED;
        const bool movesUp = fits && portion.m_portionStart != PEmitterInstancePortion::NOT_PLACED &&
                             portion.m_portionStart < start;
        if (start != portion.m_portionStart && !movesUp) relocate(portion, start);
        if (fits) next += portion.m_portionSize;
    }
    // Back to front, those that move up: each lands above where the ones
    // before it still lie. The placed portions end at `next`, one after
    // another; a portion still below its place is one that moves up.
    for (uint32_t i = portions.getCount(); i-- > 0;) {
        // Say the first of three portions grew from 20 to 30, with the others, sized 20 and 10, at
        // 20 and 40. The first pass moves nothing and ends with next at 60. Here the third goes
        // from 40 to 50, and then the second from 20 to 30, into space the third has left. The
        // other way round, it would overwrite the third.
        PEmitterInstancePortion& portion = portions[i];
        // Skipped before the subtraction, because an unplaced portion added nothing to next.
        if (portion.m_portionStart == PEmitterInstancePortion::NOT_PLACED) continue;
        next -= portion.m_portionSize;
        if (portion.m_portionStart < next) relocate(portion, next);
    }
    for (PEmitterInstancePortion& portion : portions) publish(portion);
    m_block->m_state &= ~PParticleBudgetBlock::STATE_PORTIONS_CHANGED;
}

void PParticlePool::step(float dt) {
    // Must come first: new portions have no place, and moving one later would invalidate the
    // record pointers taken below.
    arrange();
    for (PEmitterInstancePortion& portion : m_block->m_emitterInstancePortions) {
        PEmitterInstance* instance = portion.m_emitterInstance;
        uint8_t* records = getRecords(portion);
        if (instance == nullptr || records == nullptr) continue;
        // The operations rewrite records in place, and draws still pending may read them.
        instance->waitForPendingDraws();
        const PEmitter* emitter = instance->getEmitter();
        PParticleStepContext context;
        context.m_records = records;
        // The portion's own size, not the pool's capacity, so emission cannot run into the next
        // portion's records.
        context.m_capacity = portion.m_portionSize;
        context.m_population = portion.m_portionPopulation;
        context.m_offsets = &m_offsets;
        context.m_stride = m_stride;
        context.m_timeStep = dt;
        context.m_emissionRate = instance->m_emissionRate;
        // A null block, an index that is negative or past the end, or a class outside PBase all
        // give a null state, which each operation must accept.
        const auto stateOf = [](const PStateObjects* block, int8_t index) -> PBase* {
            if (block == nullptr || index < 0 || uint32_t(index) >= block->getObjectCount()) return nullptr;
            const PClassDescriptor* c = block->getObjectType(uint32_t(index));
            return c && c->isTypeOf(GetTypeDescriptor<PBase>()) ? block->getObjectAsBase(uint32_t(index)) : nullptr;
        };
        // The emissions share one context, so each finds only the room the ones before it left,
        // and each is given the instance's full rate. They run before the updates, so new
        // particles are aged and moved in the step that makes them.
        for (const PParticleEmission& emission : emitter->m_emissions) {
            if (emission.m_type == nullptr) continue;
            context.m_state = stateOf(instance->m_emissionState, emission.m_index);
            emission.m_type->emit(context);
        }
        for (const PParticleUpdate& update : emitter->m_updates) {
            if (update.m_type == nullptr) continue;
            context.m_state = stateOf(instance->m_updateState, update.m_index);
            update.m_type->update(context);
        }
        // The operations changed only the context's copy of the population. It goes back to the
        // portion first, because publish takes the count from there.
        portion.m_portionPopulation = context.m_population;
        publish(portion);
    }
}

}  // namespace Zodiv::PParticle
