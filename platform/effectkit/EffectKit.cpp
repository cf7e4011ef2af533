/*
 * Turns an effect description into an instance and, on each build, into vertex data and draw
 * commands. MakeInstance parses the description, NextPendingReference offers the files it needs in
 * two rounds, BindReferences fixes the drawn nodes and lists the resources for the caller to make,
 * and BuildGeometry then writes quads, mesh parts and commands. No particle is stored: its place,
 * size and colour are computed again from the instance's age, its birth frame and a hash. The
 * nodes, records and commands live in the memory hook's blocks, tied together by InstanceState
 * until DestroyInstance gives them back.
 */
#include "effectkit/EffectKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace platform::effectkit {

// A name in the kit's records.
struct Name {
    char16_t text[kMaxNameLength + 1];
};

namespace {

// HookFree goes to whichever hook is set at that moment, so a hook must stay in place while blocks
// it gave are still held.
MemoryHook g_hook = nullptr;
std::atomic<int32_t> g_liveInstances{0};


// Null means no hook, or a hook that refused. A size of 0 is asked for as 1, so the hook does not
// see an empty request.
void* HookAllocate(size_t size) {
    if (g_hook == nullptr) return nullptr;
    MemoryHookRequest request{};
    request.size = size == 0 ? 1 : size;
    request.operation = 0;
    return g_hook(request) ? request.result : nullptr;
}

void HookFree(void* block) {
    if (g_hook == nullptr || block == nullptr) return;
    MemoryHookRequest request{};
    request.block = block;
    request.operation = 1;
    g_hook(request);
}

// Arrays of the kit's records in the hook's memory.
template <class T>
T* HookNew(size_t count) {
    // A count of 0 gives null just as a refusal does, so a caller that may ask for nothing has to
    // tell the two apart by its own count.
    if (count == 0) return nullptr;
    void* block = HookAllocate(sizeof(T) * count);
    if (block == nullptr) return nullptr;
    T* items = static_cast<T*>(block);
    // The empty parentheses value-initialise plain types: an array of pointers starts as nulls.
    // ReleaseState and ForEachDrawnNode rely on this for children that were not read.
    for (size_t i = 0; i < count; ++i) new (items + i) T();
    return items;
}

// The count must be the one given to HookNew, as it decides how many destructors run. The block
// itself goes back even when the count is 0.
template <class T>
void HookDelete(T* items, size_t count) {
    if (items == nullptr) return;
    for (size_t i = 0; i < count; ++i) items[i].~T();
    HookFree(items);
}

// Cuts the text at kMaxNameLength, which leaves room for the terminator in Name.
void Widen(const std::string& text, char16_t* out) {
    const size_t length = std::min(text.size(), kMaxNameLength);
    // Going through uint8_t stops a signed char from extending its sign: byte 0xE9 becomes 0x00E9,
    // not 0xFFE9. SameName widens the same way, and the two must agree.
    for (size_t i = 0; i < length; ++i) out[i] = char16_t(uint8_t(text[i]));
    out[length] = 0;
}

bool SameName(const char16_t* wide, const std::string& text) {
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if (wide[i] != char16_t(uint8_t(text[i]))) return false;
    }
    // The wide name must end here too, or "fire" would match "fire2".
    return wide[i] == 0;
}

}  // namespace

// A node as drawn: a particle or mesh node of the effect or of a child.
struct DrawNode {
    // Points into the instance's description or into a child's, so both must outlive the drawn
    // nodes.
    const NodeDescription* node = nullptr;
    int32_t index = 0;  // among the drawn nodes; the texture query's argument
    // The bound on quads or parts written for this node, and for mesh nodes also the element count
    // with which ReleaseState frees the two arrays. It must not change once those are allocated.
    int32_t maxLive = 0;
    uint32_t stride = 0;        // particle nodes
    uint32_t vertexOffset = 0;  // bytes into the dynamic vertex buffer
    int32_t program = -1;       // resource indices
    int32_t textures[2] = {-1, -1};
    int32_t meshVertices = -1;
    int32_t meshIndices = -1;
    MeshFile mesh;
    MeshPart* parts = nullptr;  // mesh nodes: room for maxLive
    int32_t* partIndices = nullptr;
};

// Owns what its pointers lead to, apart from the descriptions that nodes refer to in the instance
// itself. The reference arrays run in parallel and share referenceCount; the resource arrays share
// resourceCount. Indices into resources stay good because that array is allocated once at full
// size.
struct InstanceState {
    int32_t stage = 0;  // reference offers made
    ReferenceRecord* references = nullptr;
    Name* referenceNames = nullptr;
    EffectDescription** children = nullptr;  // by reference, for resolved effect references
    int32_t referenceCount = 0;
    DrawNode* nodes = nullptr;
    int32_t nodeCount = 0;
    ResourceRecord* resources = nullptr;
    Name* resourceNames = nullptr;
    int32_t resourceCount = 0;
    uint8_t* quadIndices = nullptr;
    DrawCommand* commands = nullptr;
    int32_t commandCapacity = 0;
    int32_t quadIndexBuffer = -1;
};

namespace {

// A node of another type is taken as a reference to a child effect.
bool IsDrawn(const NodeDescription& node) { return node.type == NODE_PARTICLE || node.type == NODE_MESH; }

// The frame at which a node's emission ends; a burst (no emit frames) or an
// emitter stopped at once still emits on frame 0.
float EmitEnd(const InstanceRecord& instance, const NodeDescription& node) {
    // A negative stopAge means emission was not stopped. With 10 emit frames and a stop at age 3.5
    // the end is 3.5, so the last birth frame is ceil(3.5) - 1 = 3.
    const auto emit = float(node.emitFrames);
    return std::max(1.0f, instance.stopAge >= 0.0f ? std::min(emit, instance.stopAge) : emit);
}

bool NodeFinished(const InstanceRecord& instance, const NodeDescription& node) {
    // The last particle is born on the last emitting frame and lives its frames.
    return instance.age >= std::ceil(EmitEnd(instance, node)) - 1.0f + float(node.particleFrames);
}

// Birth frames of the particles alive at the instance's age: first..last.
bool AliveRange(const InstanceRecord& instance, const NodeDescription& node, int32_t& first, int32_t& last) {
    const float age = instance.age;
    // A particle lives while its age is below particleFrames. At age 5.5 with 3 frames of life,
    // floor(2.5) + 1 = 3, so births 3, 4 and 5 are alive; birth 2 is 3.5 frames old and gone.
    const float firstAlive = std::max(0.0f, std::floor(age - float(node.particleFrames)) + 1.0f);
    const float lastBorn = std::min(std::floor(age), std::ceil(EmitEnd(instance, node)) - 1.0f);
    // Happens before the first birth and after the last death; first and last are then left as
    // they were.
    if (lastBorn < firstAlive) return false;
    first = int32_t(firstAlive);
    last = int32_t(lastBorn);
    return true;
}

// Births overlap for at most particleFrames frames, and there are no more birth frames than
// emitFrames, with a burst counting as one. A life of 20, 10 emit frames and 2 particles a frame
// give min(20, 10) * 2 = 20.
int32_t MaxLive(const NodeDescription& node) {
    return std::min(node.particleFrames, std::max(node.emitFrames, 1)) * node.particlesPerFrame;
}

// Picks the vertex layout: 4 has a normal, 1 has texture coordinates and extra values, 0 has
// neither. BindReferences sizes the buffer by this choice and WriteParticles writes by it, so both
// must ask here.
uint32_t Layout(const NodeDescription& node) {
    if (node.drawKind == 4) return 4;
    if (node.drawKind == 2 || node.drawKind == 3) return 1;
    return !node.texture.empty() && node.textureMode >= 0 && node.textureMode <= 6 ? 1 : 0;
}

// The strides must equal what WriteParticles puts down per corner: 28 bytes for layout 4
// (position, normal, colour), 40 for layout 1 (position, colour, coordinates, four extras) and 16
// for layout 0.
uint32_t StrideOf(uint32_t layout) {
    return layout == 4 ? kLitVertexBytes : layout == 1 ? kTexturedVertexBytes : kPlainVertexBytes;
}

// A deterministic number in [0, 1) for a particle.
float Random(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is
    // not reached through rounding.
    return float(h >> 8) * (1.0f / 16777216.0f);
}

struct Vec3 {
    float x, y, z;
};

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The particle's place in the emitter's space at its age.
Vec3 ParticlePosition(const NodeDescription& node, int32_t nodeIndex, int32_t birth, int32_t j, float t) {
    const Vec3 velocity = {node.velocity[0], node.velocity[1], node.velocity[2]};
    const float speed = Length(velocity);
    Vec3 direction = speed > 0.0f ? Scale(velocity, 1.0f / speed) : Vec3{0.0f, 0.0f, 0.0f};
    const float spread = std::clamp(node.spread, 0.0f, 1.0f);
    if (spread > 0.0f && speed > 0.0f) {
        // A direction on the sphere, drawn towards the velocity by the spread.
        const float u = Random(uint32_t(nodeIndex), uint32_t(birth), uint32_t(2 * j)) * 2.0f - 1.0f;
        const float phi = Random(uint32_t(nodeIndex), uint32_t(birth), uint32_t(2 * j + 1)) * 6.2831853f;
        const float r = std::sqrt(std::max(0.0f, 1.0f - u * u));
        const Vec3 any = {r * std::cos(phi), u, r * std::sin(phi)};
        direction = Add(Scale(direction, 1.0f - spread), Scale(any, spread));
        const float length = Length(direction);
        // Blending shortens the vector, so it is brought back to length 1 to keep the node's
        // speed. If the two directions cancel out, the random one is used instead of dividing by
        // 0.
        direction = length > 0.0f ? Scale(direction, 1.0f / length) : any;
    }
    Vec3 p = Scale(direction, speed * t);
    p.y += 0.5f * node.gravity * t * t;
    return p;
}

// The matrix holds its axes in elements 0-2, 4-6 and 8-10 and its translation in 12-14. Rotate
// reads the same layout without the translation, but any scale in the axes stays in its result.
Vec3 Transform(const float* m, Vec3 p) {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vec3 Rotate(const float* m, Vec3 v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
            m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

// Clamps before scaling, so values past 1 cannot wrap the byte. 0.5 gives 127.5, which rounds to
// 128.
uint8_t Unit(float value) { return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

void Lerp4(const float* a, const float* b, float t, float* out) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

void PutFloats(uint8_t*& p, const float* values, int count) {
    std::memcpy(p, values, sizeof(float) * size_t(count));
    p += sizeof(float) * size_t(count);
}

void PutColour(uint8_t*& p, const float* colour) {
    const uint8_t bytes[4] = {Unit(colour[0]), Unit(colour[1]), Unit(colour[2]), Unit(colour[3])};
    std::memcpy(p, bytes, 4);
    p += 4;
}

void Identity(float* m) {
    // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Works on a half-filled state as well, since HookDelete and HookFree skip null. What an array's
// elements own is freed before the array, and the state itself goes last.
void ReleaseState(InstanceState* state) {
    if (state == nullptr) return;
    for (int32_t i = 0; i < state->referenceCount && state->children != nullptr; ++i) {
        if (state->children[i] != nullptr) HookDelete(state->children[i], 1);
    }
    HookDelete(state->children, size_t(state->referenceCount));
    HookDelete(state->references, size_t(state->referenceCount));
    HookDelete(state->referenceNames, size_t(state->referenceCount));
    for (int32_t i = 0; i < state->nodeCount; ++i) {
        HookDelete(state->nodes[i].parts, size_t(state->nodes[i].maxLive));
        HookDelete(state->nodes[i].partIndices, size_t(state->nodes[i].maxLive));
    }
    HookDelete(state->nodes, size_t(state->nodeCount));
    HookDelete(state->resources, size_t(state->resourceCount));
    HookDelete(state->resourceNames, size_t(state->resourceCount));
    HookFree(state->quadIndices);
    HookDelete(state->commands, size_t(state->commandCapacity));
    HookDelete(state, 1);
}

// Lists `extra` more references after the ones there are; false when the
// hook gives nothing.
bool GrowReferences(InstanceState& state, int32_t extra) {
    const int32_t count = state.referenceCount + extra;
    auto* references = HookNew<ReferenceRecord>(size_t(count));
    auto* names = HookNew<Name>(size_t(count));
    auto* children = HookNew<EffectDescription*>(size_t(count));
    // All three arrays or none: on a refusal the ones obtained are given back and the state keeps
    // its old list, so instance.references stays valid.
    if (references == nullptr || names == nullptr || children == nullptr) {
        HookDelete(references, size_t(count));
        HookDelete(names, size_t(count));
        HookDelete(children, size_t(count));
        return false;
    }
    for (int32_t i = 0; i < state.referenceCount; ++i) {
        // Copies the record whole, so data and size already filled in for earlier references
        // survive the move.
        references[i] = state.references[i];
        names[i] = state.referenceNames[i];
        // The copied pointer still leads to the old names array, which is freed below, so it is
        // pointed at the new copy.
        references[i].name = names[i].text;
        children[i] = state.children[i];
    }
    HookDelete(state.references, size_t(state.referenceCount));
    HookDelete(state.referenceNames, size_t(state.referenceCount));
    HookDelete(state.children, size_t(state.referenceCount));
    state.references = references;
    state.referenceNames = names;
    state.children = children;
    state.referenceCount = count;
    return true;
}

void AddReference(InstanceState& state, int32_t& at, int32_t kind, const std::string& name) {
    ReferenceRecord& record = state.references[at];
    Widen(name, state.referenceNames[at].text);
    record.kind = kind;
    record.name = state.referenceNames[at].text;
    ++at;
}

// Returns the first match. Two nodes naming the same file each get a record, but both are resolved
// through the earlier one.
const ReferenceRecord* FindReference(const InstanceState& state, int32_t kind, const std::string& name,
                                     int32_t* index = nullptr) {
    for (int32_t i = 0; i < state.referenceCount; ++i) {
        const ReferenceRecord& record = state.references[i];
        if (record.kind == kind && SameName(record.name, name)) {
            if (index != nullptr) *index = i;
            return &record;
        }
    }
    return nullptr;
}

// The drawn nodes in order: the effect's own, a child's in the child's place.
template <class F>
void ForEachDrawnNode(const InstanceRecord& instance, F&& visit) {
    const InstanceState* state = instance.state;
    for (const NodeDescription& node : instance.description->nodes) {
        if (IsDrawn(node)) {
            visit(node);
            continue;
        }
        int32_t at = -1;
        if (state == nullptr || FindReference(*state, REFERENCE_EFFECT, node.reference, &at) == nullptr) continue;
        if (const EffectDescription* child = state->children[at]) {
            for (const NodeDescription& inner : child->nodes) {
                if (IsDrawn(inner)) visit(inner);
            }
        }
    }
}

// Does not check for room: the caller's array must be large enough for what it adds, which
// BindReferences ensures by its capacity.
int32_t AddResource(InstanceState& state, int32_t& at, int32_t kind) {
    state.resources[at].kind = kind;
    return at++;
}

int32_t AddTexture(InstanceState& state, int32_t& at, const std::string& name) {
    // An empty name takes no record; TextureOf turns the -1 into a null texture.
    if (name.empty()) return -1;
    const int32_t index = AddResource(state, at, RESOURCE_TEXTURE);
    Widen(name, state.resourceNames[index].text);
    state.resources[index].name = state.resourceNames[index].text;
    return index;
}

}  // namespace

void SetMemoryHook(MemoryHook hook) { g_hook = hook; }

// Overwrites the record without releasing it, so an instance in use must go through
// DestroyInstance first. After a failure the record is left reset, which the other calls treat as
// no instance.
bool MakeInstance(InstanceRecord& instance, const void* data, size_t size) {
    instance = InstanceRecord{};
    EffectDescription description;
    std::string error;
    if (!ReadEffectDescription(data, size, description, error)) return false;
    auto* kept = HookNew<EffectDescription>(1);
    auto* state = HookNew<InstanceState>(1);
    if (kept == nullptr || state == nullptr) {
        HookDelete(kept, 1);
        HookDelete(state, 1);
        return false;
    }
    *kept = std::move(description);
    instance.description = kept;
    instance.state = state;
    ++g_liveInstances;
    return true;
}

// Returns 1 when references were offered and 0 when there is nothing more. Between two calls the
// caller fills in data and size of the offered records, because the second round reads the child
// effects from them.
int32_t NextPendingReference(InstanceRecord& instance) {
    InstanceState* state = instance.state;
    if (state == nullptr || instance.description == nullptr) return 0;
    int32_t count = 0;
    if (state->stage == 0) {
        // First the effect's own meshes and child effects.
        state->stage = 1;
        for (const NodeDescription& node : instance.description->nodes) count += node.type != NODE_PARTICLE;
        if (count == 0 || !GrowReferences(*state, count)) return 0;
        int32_t at = 0;
        for (const NodeDescription& node : instance.description->nodes) {
            if (node.type != NODE_PARTICLE) {
                AddReference(*state, at, node.type == NODE_MESH ? REFERENCE_MESH : REFERENCE_EFFECT, node.reference);
            }
        }
    } else if (state->stage == 1) {
        // Then the meshes of the child effects found; children of children
        // are not followed.
        state->stage = 2;
        const int32_t offered = state->referenceCount;
        for (int32_t i = 0; i < offered; ++i) {
            ReferenceRecord& record = state->references[i];
            // A child effect without data is skipped, and its nodes are then not drawn.
            if (record.kind != REFERENCE_EFFECT || record.data == nullptr) continue;
            auto* child = HookNew<EffectDescription>(1);
            std::string error;
            if (child != nullptr && !ReadEffectDescription(record.data, record.size, *child, error)) {
                HookDelete(child, 1);
                child = nullptr;
            }
            // A child that could not be read stays null here, which the loop below and
            // ForEachDrawnNode check for.
            state->children[i] = child;
            if (child == nullptr) continue;
            for (const NodeDescription& node : child->nodes) count += node.type == NODE_MESH;
        }
        if (count == 0 || !GrowReferences(*state, count)) return 0;
        // The first round's records keep their places at the front, so children[i] still belongs
        // to references[i]; the new meshes follow them.
        int32_t at = offered;
        for (int32_t i = 0; i < offered; ++i) {
            if (state->children[i] == nullptr) continue;
            for (const NodeDescription& node : state->children[i]->nodes) {
                if (node.type == NODE_MESH) AddReference(*state, at, REFERENCE_MESH, node.reference);
            }
        }
    } else {
        return 0;
    }
    // Growing moved the records, so the view is set again. It covers the whole list, including
    // first-round records that already hold their data.
    instance.references = {state->references, state->referenceCount};
    return 1;
}

void BindReferences(InstanceRecord& instance) {
    InstanceState* state = instance.state;
    if (state == nullptr || instance.description == nullptr || state->nodes != nullptr) return;
    // Ends the offers: NextPendingReference returns 0 from here on, and the children the drawn
    // nodes point into stay as they are. References not offered before this call remain
    // unresolved.
    state->stage = 2;
    int32_t nodeCount = 0;
    ForEachDrawnNode(instance, [&](const NodeDescription&) { ++nodeCount; });
    state->nodes = HookNew<DrawNode>(size_t(nodeCount));
    // Also the way out for an effect with no drawn nodes, for which HookNew(0) gives null; no
    // resources are listed then.
    if (state->nodes == nullptr) return;
    state->nodeCount = nodeCount;

    // Room for every resource: the dynamic vertex buffer and the quads'
    // index buffer, and per node a program, two textures and a mesh's two
    // buffers.
    const int32_t capacity = 2 + 5 * nodeCount;
    state->resources = HookNew<ResourceRecord>(size_t(capacity));
    state->resourceNames = HookNew<Name>(size_t(capacity));
    // Three commands a node: render state, geometry and draw, as BuildGeometry emits them.
    state->commands = HookNew<DrawCommand>(size_t(3 * nodeCount));
    if (state->resources == nullptr || state->resourceNames == nullptr || (nodeCount > 0 && state->commands == nullptr)) {
        return;
    }
    state->resourceCount = capacity;
    state->commandCapacity = 3 * nodeCount;

    int32_t index = 0;
    uint32_t vertexBytes = 0;
    int32_t maxQuads = 0;
    ForEachDrawnNode(instance, [&](const NodeDescription& node) {
        DrawNode& drawn = state->nodes[index];
        drawn.node = &node;
        drawn.index = index++;
        drawn.maxLive = MaxLive(node);
        if (node.type == NODE_PARTICLE) {
            drawn.stride = StrideOf(Layout(node));
            drawn.vertexOffset = vertexBytes;
            // Each node starts on a 16-byte vertex; nodes past the instance's
            // bound (child effects multiply them) draw nothing.
            const uint32_t bytes = (uint32_t(drawn.maxLive) * 4 * drawn.stride + 15) & ~15u;
            if (vertexBytes + bytes > kMaxInstanceVertexBytes) {
                // With a bound of 0 WriteParticles stops before its first quad. The total is left
                // alone, so a later, smaller node can still fit.
                drawn.maxLive = 0;
                return;
            }
            vertexBytes += bytes;
            // One index buffer serves all particle nodes, each bound at its own vertex offset, so
            // it needs to cover just the largest node.
            maxQuads = std::max(maxQuads, drawn.maxLive);
            return;
        }
        const ReferenceRecord* reference = FindReference(*state, REFERENCE_MESH, node.reference);
        std::string error;
        if (reference == nullptr || reference->data == nullptr ||
            !ReadMeshFile(reference->data, reference->size, drawn.mesh, error)) {
            // A cleared mesh marks a node that cannot be drawn: the resource loop below skips it
            // when its vertices are null, and BuildGeometry skips it by the missing buffer index.
            drawn.mesh = MeshFile{};
        }
        drawn.parts = HookNew<MeshPart>(size_t(drawn.maxLive));
        drawn.partIndices = HookNew<int32_t>(size_t(drawn.maxLive));
        // This also catches a maxLive of 0, for which HookNew returns null.
        if (drawn.parts == nullptr || drawn.partIndices == nullptr) drawn.mesh = MeshFile{};
        for (int32_t i = 0; drawn.partIndices != nullptr && i < drawn.maxLive; ++i) drawn.partIndices[i] = i;
    });

    int32_t at = 0;
    if (vertexBytes > 0) {
        const int32_t vb = AddResource(*state, at, RESOURCE_VERTEX_BUFFER);
        // The dynamic buffer's size is in 16-byte units, unlike the byte sizes of the other
        // buffers below. Each node's share was rounded up to 16, so the division loses nothing.
        state->resources[vb].size = vertexBytes / 16;
        instance.vertexBuffer = &state->resources[vb];
        // Two triangles a quad; 16-bit indices while the vertices allow.
        const uint32_t vertices = uint32_t(maxQuads) * 4;
        // 16384 quads have 65536 vertices and a highest index of 65535, the last that fits 16
        // bits. One more quad needs 32.
        const uint32_t indexBytes = vertices <= 65536 ? 2 : 4;
        state->quadIndices = static_cast<uint8_t*>(HookAllocate(size_t(maxQuads) * 6 * indexBytes));
        if (state->quadIndices != nullptr) {
            for (uint32_t q = 0; q < uint32_t(maxQuads); ++q) {
                // Corners run top left, top right, bottom left, bottom right, as WriteParticles
                // writes them, and both triangles wind the same way. Quad 1 gives 4, 5, 6 and 6,
                // 5, 7.
                const uint32_t corner[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 1, 4 * q + 3};
                for (int k = 0; k < 6; ++k) {
                    if (indexBytes == 2) {
                        const auto value = uint16_t(corner[k]);
                        std::memcpy(state->quadIndices + (6 * q + k) * 2, &value, 2);
                    } else {
                        std::memcpy(state->quadIndices + (6 * q + k) * 4, &corner[k], 4);
                    }
                }
            }
            const int32_t ib = AddResource(*state, at, RESOURCE_INDEX_BUFFER);
            state->resources[ib].size = uint32_t(maxQuads) * 6 * indexBytes;
            state->resources[ib].format = indexBytes * 8;
            state->resources[ib].data = state->quadIndices;
            state->quadIndexBuffer = ib;
        }
    }
    for (int32_t i = 0; i < state->nodeCount; ++i) {
        DrawNode& drawn = state->nodes[i];
        const NodeDescription& node = *drawn.node;
        if (node.type == NODE_MESH) {
            if (drawn.mesh.vertices == nullptr) continue;
            drawn.meshVertices = AddResource(*state, at, RESOURCE_VERTEX_BUFFER);
            state->resources[drawn.meshVertices].size = drawn.mesh.vertexCount * kMeshVertexBytes;
            state->resources[drawn.meshVertices].data = drawn.mesh.vertices;
            drawn.meshIndices = AddResource(*state, at, RESOURCE_INDEX_BUFFER);
            state->resources[drawn.meshIndices].size = drawn.mesh.indexCount * 2;
            state->resources[drawn.meshIndices].format = 16;
            state->resources[drawn.meshIndices].data = drawn.mesh.indices;
        }
        drawn.program = AddResource(*state, at, node.type == NODE_MESH ? RESOURCE_MESH_PROGRAM : RESOURCE_PARTICLE_PROGRAM);
        ResourceRecord& program = state->resources[drawn.program];
        program.nodeKind = node.type == NODE_MESH ? 4 : node.drawKind;
        program.node = &node;
        program.queryArgument = drawn.index;
        drawn.textures[0] = AddTexture(*state, at, node.texture);
        drawn.textures[1] = AddTexture(*state, at, node.texture1);
    }
    // Publishes just the records in use, at most capacity. Later calls read the buffers and
    // textures from these same records, so the caller fills them in place.
    instance.resources = {state->resources, at};
}

void UpdateInstance(InstanceRecord& instance, const UpdateRecord& update) {
    // Written as a negated test so that a NaN frame count is turned away along with zero and
    // negative ones.
    if (instance.description == nullptr || !(update.frames > 0.0f)) return;
    // A rate that is not finite counts as 1, which keeps NaN out of the age. 2 frames at rate 0.5
    // add 1.
    instance.age += update.frames * (std::isfinite(update.rate) ? update.rate : 1.0f);
}

// True for an instance with no drawn nodes or no description. Nodes of a child effect count once
// NextPendingReference has read that child.
bool IsFinished(const InstanceRecord& instance) {
    if (instance.description == nullptr) return true;
    bool finished = true;
    ForEachDrawnNode(instance, [&](const NodeDescription& node) { finished = finished && NodeFinished(instance, node); });
    return finished;
}

void StopEmission(InstanceRecord& instance) {
    // The first stop holds; a later call does not move it. Particles already born live out their
    // frames.
    if (instance.description != nullptr && instance.stopAge < 0.0f) instance.stopAge = instance.age;
}

void DestroyInstance(InstanceRecord& instance) {
    // The description is what marks a made instance, so a second call finds none and does not
    // lower the count again.
    if (instance.description != nullptr) {
        ReleaseState(instance.state);
        HookDelete(instance.description, 1);
        --g_liveInstances;
    }
    instance = InstanceRecord{};
}

int32_t LiveParticleCount(const InstanceRecord& instance) {
    if (instance.description == nullptr) return 0;
    int32_t live = 0;
    ForEachDrawnNode(instance, [&](const NodeDescription& node) {
        int32_t first = 0, last = 0;
        // Births 3 to 5 with 2 particles a frame count as 6. The bounds on room and maxLive are
        // not applied, so this can exceed what is drawn.
        if (AliveRange(instance, node, first, last)) live += (last - first + 1) * node.particlesPerFrame;
    });
    return live;
}

namespace {

// The four corners' offsets of a particle quad: top left, top right,
// bottom left, bottom right.
void QuadAxes(const NodeDescription& node, const CameraRecord& camera, const float* world, Vec3 motion, Vec3& right,
              Vec3& up) {
    // By default the quad faces the camera, using its first two rows as right and up.
    right = {camera.rows[0][0], camera.rows[0][1], camera.rows[0][2]};
    up = {camera.rows[1][0], camera.rows[1][1], camera.rows[1][2]};
    if (node.drawKind == 5) {
        // Flat on the emitter's ground plane.
        right = Rotate(world, {1.0f, 0.0f, 0.0f});
        up = Rotate(world, {0.0f, 0.0f, -1.0f});
        // Takes the emitter's scale out of the axes so that the node's size alone sets the quad's;
        // an axis scaled to nothing is left at zero.
        const float r = Length(right), u = Length(up);
        if (r > 0.0f) right = Scale(right, 1.0f / r);
        if (u > 0.0f) up = Scale(up, 1.0f / u);
    } else if (node.drawKind == 1) {
        // Stretched along the motion, twice as long as wide.
        const float length = Length(motion);
        // An up vector of length 2 against a right of length 1 gives the proportion. A particle at
        // rest keeps the camera's up.
        if (length > 0.0f) up = Scale(motion, 2.0f / length);
    }
}

void WriteParticles(const InstanceRecord& instance, const DrawNode& drawn, uint8_t* target, uint32_t room,
                    const CameraRecord& camera, const float* world, int32_t& written) {
    written = 0;
    const NodeDescription& node = *drawn.node;
    int32_t first = 0, last = 0;
    if (!AliveRange(instance, node, first, last)) return;
    const uint32_t layout = Layout(node);
    const Vec3 normal = {camera.rows[2][0], camera.rows[2][1], camera.rows[2][2]};
    uint8_t* p = target;
    const float life = float(node.particleFrames);
    // Newest births first, so when room or maxLive runs out it is the oldest particles that are
    // dropped.
    for (int32_t birth = last; birth >= first; --birth) {
        for (int32_t j = 0; j < node.particlesPerFrame; ++j) {
            // Tests the whole next quad before writing any of it. With a stride of 28 a quad takes
            // 112 bytes: 336 bytes of room hold exactly three, and the fourth returns here.
            if (uint32_t(written + 1) * 4 * drawn.stride > room || written >= drawn.maxLive) return;
            const float t = instance.age - float(birth);
            const float phase = std::clamp(t / life, 0.0f, 1.0f);
            const Vec3 centre = Transform(world, ParticlePosition(node, drawn.index, birth, j, t));
            // The place one frame later, so that the difference is the motion in world space, with
            // gravity and the emitter's turn included.
            const Vec3 later = Transform(world, ParticlePosition(node, drawn.index, birth, j, t + 1.0f));
            Vec3 right, up;
            QuadAxes(node, camera, world, Add(later, Scale(centre, -1.0f)), right, up);
            // The corners lie at -1 and 1, two units apart, so half the size gives the full width.
            const float half = 0.5f * (node.startSize + (node.endSize - node.startSize) * phase);
            float colour[4];
            Lerp4(node.startColour, node.endColour, phase, colour);
            const float corners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
            for (const auto& corner : corners) {
                const Vec3 position = Add(centre, Add(Scale(right, corner[0] * half), Scale(up, corner[1] * half)));
                const float xyz[3] = {position.x, position.y, position.z};
                PutFloats(p, xyz, 3);
                if (layout == 4) {
                    const float n[3] = {normal.x, normal.y, normal.z};
                    PutFloats(p, n, 3);
                }
                PutColour(p, colour);
                if (layout == 1) {
                    // Top left (-1, 1) maps to (0, 0) and bottom right (1, -1) to (1, 1), since v
                    // runs downwards.
                    const float uv[2] = {0.5f + 0.5f * corner[0], 0.5f - 0.5f * corner[1]};
                    // The second value is the particle's own random number, the same at all four
                    // corners and in each build.
                    const float extra[4] = {phase, Random(uint32_t(drawn.index), uint32_t(birth), uint32_t(j)), 0.0f,
                                            1.0f};
                    PutFloats(p, uv, 2);
                    PutFloats(p, extra, 4);
                }
            }
            ++written;
        }
    }
}

// Walks the births in the same order as WriteParticles, but fills one matrix block a particle
// instead of four vertices.
void WriteParts(const InstanceRecord& instance, DrawNode& drawn, const float* world, int32_t& written) {
    written = 0;
    const NodeDescription& node = *drawn.node;
    int32_t first = 0, last = 0;
    if (drawn.parts == nullptr || !AliveRange(instance, node, first, last)) return;
    for (int32_t birth = last; birth >= first; --birth) {
        for (int32_t j = 0; j < node.particlesPerFrame && written < drawn.maxLive; ++j) {
            const float t = instance.age - float(birth);
            const float phase = std::clamp(t / float(node.particleFrames), 0.0f, 1.0f);
            const Vec3 centre = Transform(world, ParticlePosition(node, drawn.index, birth, j, t));
            const float size = node.startSize + (node.endSize - node.startSize) * phase;
            MeshPart& part = drawn.parts[written++];
            float* m = part.matrices[0];
            // Scales the world matrix's three axes by the particle's size. This also scales
            // elements 3, 7 and 11, which the next line sets to 0.
            for (int i = 0; i < 12; ++i) m[i] = world[i] * size;
            m[3] = m[7] = m[11] = 0.0f;
            m[12] = centre.x;
            m[13] = centre.y;
            m[14] = centre.z;
            m[15] = 1.0f;
            // Normals turn with the world matrix; last frame's place is this one's.
            std::memcpy(part.matrices[1], world, sizeof(float) * 16);
            // Directions must not be shifted, so the translation is removed.
            part.matrices[1][12] = part.matrices[1][13] = part.matrices[1][14] = 0.0f;
            std::memcpy(part.matrices[2], m, sizeof(float) * 16);
            Lerp4(node.startColour, node.endColour, phase, part.colourScale);
        }
    }
}

DrawCommand RenderState(const NodeDescription& node) {
    DrawCommand command;
    command.kind = COMMAND_RENDER_STATE;
    command.a = node.blend;
    command.b = node.depthFunc;
    // The fields c, d and e are plain 0 or 1 whatever bit the flag occupies. f and g carry the
    // alpha function and reference even when e says the test is off.
    command.c = (node.flags & NODE_DEPTH_WRITE) != 0 ? 1 : 0;
    command.d = (node.flags & NODE_TWO_SIDED) != 0 ? 1 : 0;
    command.e = (node.flags & NODE_ALPHA_TEST) != 0 ? 1 : 0;
    command.f = node.alphaFunc;
    command.g = node.alphaReference;
    return command;
}

gxd::Texture* TextureOf(const InstanceState& state, int32_t resource) {
    return resource >= 0 ? state.resources[resource].texture : nullptr;
}

}  // namespace

void BuildGeometry(InstanceRecord& instance, void* target, uint32_t capacity, const CameraRecord& camera,
                   const float*, const float* worldMatrix) {
    // Cleared first, so an early return does not leave the previous build's commands in place.
    instance.commands = {};
    InstanceState* state = instance.state;
    if (state == nullptr || state->commands == nullptr) return;
    float identity[16];
    Identity(identity);
    const float* world = worldMatrix != nullptr ? worldMatrix : identity;
    // The capacity counts 16-byte units, like the resource's size. A null target means no room:
    // particle nodes are skipped, while mesh nodes still get their commands.
    const uint32_t room = target != nullptr ? capacity * 16 : 0;
    gxd::VertexBuffer* vertices = instance.vertexBuffer != nullptr ? instance.vertexBuffer->vertexBuffer : nullptr;
    gxd::IndexBuffer* quads = state->quadIndexBuffer >= 0 ? state->resources[state->quadIndexBuffer].indexBuffer : nullptr;
    int32_t count = 0;
    for (int32_t i = 0; i < state->nodeCount; ++i) {
        DrawNode& drawn = state->nodes[i];
        const NodeDescription& node = *drawn.node;
        DrawCommand geometry;
        geometry.kind = COMMAND_GEOMETRY;
        DrawCommand draw;
        draw.node = &node;
        draw.queryArgument = drawn.index;
        draw.textures[0] = TextureOf(*state, drawn.textures[0]);
        draw.textures[1] = TextureOf(*state, drawn.textures[1]);
        draw.filters[0] = node.filter[0];
        draw.filters[1] = node.filter[1];
        draw.address = node.address;
        int32_t written = 0;
        if (node.type == NODE_PARTICLE) {
            // Must come before the subtraction below, which is unsigned and would wrap to a huge
            // room.
            if (drawn.vertexOffset >= room) continue;
            WriteParticles(instance, drawn, static_cast<uint8_t*>(target) + drawn.vertexOffset, room - drawn.vertexOffset,
                           camera, world, written);
            geometry.vertexBuffer = vertices;
            geometry.vertexOffset = drawn.vertexOffset;
            geometry.vertexParameters[0] = drawn.stride;
            geometry.vertexParameters[1] = uint32_t(written) * 4;
            geometry.indexBuffer = quads;
            geometry.indexCount = uint32_t(written) * 6;
            draw.kind = COMMAND_PARTICLE_NODE;
            draw.nodeKind = node.drawKind;
        } else {
            if (drawn.meshVertices < 0) continue;
            WriteParts(instance, drawn, world, written);
            geometry.vertexBuffer = state->resources[drawn.meshVertices].vertexBuffer;
            geometry.vertexParameters[0] = kMeshVertexBytes;
            geometry.vertexParameters[1] = drawn.mesh.vertexCount;
            geometry.indexBuffer = state->resources[drawn.meshIndices].indexBuffer;
            geometry.indexCount = drawn.mesh.indexCount;
            draw.kind = COMMAND_MESH_NODE;
            draw.nodeKind = 4;
            draw.partCount = written;
            draw.partIndices = drawn.partIndices;
            draw.parts = drawn.parts;
        }
        // A node with nothing alive adds no commands, so count stays at or below three times the
        // node count.
        if (written == 0) continue;
        state->commands[count++] = RenderState(node);
        state->commands[count++] = geometry;
        state->commands[count++] = draw;
    }
    // The array is reused by the next build, so a list must be consumed before BuildGeometry runs
    // again on this instance.
    instance.commands = {state->commands, count};
}

bool QueryNodeTexture(const NodeDescription* node, int32_t argument) {
    // A mesh node's second texture serves the nodes after the first.
    return node != nullptr && argument > 0 && !node->texture1.empty();
}

void ComputeNodeConstants(int32_t, const NodeDescription* node, float out[4]) {
    // A strength of 0 is read as not set and becomes 1.
    out[0] = node != nullptr && node->strength != 0.0f ? node->strength : 1.0f;
    out[1] = node != nullptr && (node->flags & NODE_FLAG_MASK) != 0 ? 1.0f : 0.0f;
    out[2] = node != nullptr ? float(node->textureMode) : 0.0f;
    out[3] = node != nullptr ? float(node->drawKind) : 0.0f;
}

void ComputeNodeDepthConstants(int32_t, const NodeDescription* node, float nearPlane, float farPlane, float start,
                               float scale, float out[8]) {
    const float range = farPlane - nearPlane;
    out[0] = nearPlane;
    out[1] = farPlane;
    out[2] = range;
    // Equal planes give 0 instead of a division by zero. Planes at 1 and 101 give a range of 100
    // and an inverse of 0.01.
    out[3] = range != 0.0f ? 1.0f / range : 0.0f;
    out[4] = start;
    out[5] = scale;
    out[6] = node != nullptr && (node->flags & NODE_FLAG_FOG) != 0 ? 1.0f : 0.0f;
    out[7] = 0.0f;
}

void ComputeNodeTextureConstants(int32_t, const NodeDescription*, float out[4]) {
    // Offset and scale of the texture coordinates.
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
    out[3] = 1.0f;
}

void GetNodeColour(const NodeDescription* node, float out[4]) {
    // A mesh of type 1 keeps its own colours; the others are tinted by the node.
    const bool own = node == nullptr || node->meshType == 1;
    for (int i = 0; i < 4; ++i) out[i] = own ? 1.0f : node->startColour[i];
}

// Uses the translation of the part's first matrix as its place. An offset of (3, 0, 4) from the
// camera gives 5 and 0.2; a part exactly at the camera gives 0 for both.
void ComputePartCameraTerm(const MeshPart& part, const float cameraPosition[4], float out[4]) {
    const float dx = part.matrices[0][12] - cameraPosition[0];
    const float dy = part.matrices[0][13] - cameraPosition[1];
    const float dz = part.matrices[0][14] - cameraPosition[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    out[0] = distance;
    out[1] = distance > 0.0f ? 1.0f / distance : 0.0f;
    out[2] = 0.0f;
    out[3] = 1.0f;
}

namespace testing {
int32_t LiveInstanceCount() { return g_liveInstances; }
}  // namespace testing

}  // namespace platform::effectkit
