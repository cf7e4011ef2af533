#pragma once
// The particle-effect kit: effect instances made from effect descriptions
// (see EffectDescription.h) and drawn through the kit's device layer (gxd,
// EffectDevice.h) over the game's Direct3D 11 device.
//
// An instance lists what it needs of its owner: references (external data
// by name: meshes, child effects) and resources (the device objects it draws
// with). The owner resolves the references and creates the resources, then
// every frame lets the kit build the instance's geometry into its dynamic
// vertex buffer and walks the draw commands the build leaves, turning them
// into device calls. Time advances in frames; particles are placed in the
// emitter's space, so an instance follows its world matrix.
#include <cstddef>
#include <cstdint>

#include "effectkit/EffectDescription.h"
#include "effectkit/EffectDevice.h"

namespace platform::effectkit {

// The kit's general allocations: operation 0 allocates `size` bytes into
// `result`, operation 1 frees `block`; the hook answers whether it did.
struct MemoryHookRequest {
    union {
        size_t size;
        void* block;
    };
    void* result;
    int32_t operation;
};
using MemoryHook = bool (*)(MemoryHookRequest& request);
// Without a hook the kit allocates nothing and makes no instances.
void SetMemoryHook(MemoryHook hook);

// A device object an instance needs; the owner fills the result of its kind.
enum ResourceKind : int32_t {
    RESOURCE_VERTEX_BUFFER = 0,
    RESOURCE_INDEX_BUFFER = 1,
    RESOURCE_PARTICLE_PROGRAM = 3,
    RESOURCE_MESH_PROGRAM = 4,
    RESOURCE_TEXTURE = 5,
};
struct ResourceRecord {
    int32_t kind = 0;
    uint32_t size = 0;            // buffers: bytes (vertex buffers without data: 16-byte vertices)
    uint32_t format = 0;          // index buffers: 16 or 32 bits
    const void* data = nullptr;   // buffers: initial data, or null for a dynamic buffer
    int32_t nodeKind = 0;         // programs
    const NodeDescription* node = nullptr;
    int32_t queryArgument = 0;    // mesh programs: the texture query's argument
    const char16_t* name = nullptr;  // textures: zero-terminated
    gxd::VertexBuffer* vertexBuffer = nullptr;
    gxd::IndexBuffer* indexBuffer = nullptr;
    gxd::Program* program = nullptr;
    gxd::Texture* texture = nullptr;
};
struct ResourceList {
    ResourceRecord* records = nullptr;
    int32_t count = 0;
};

// External data an effect names: 6 a mesh of the disposable package, 7 an
// effect of the resident package.
enum ReferenceKind : int32_t { REFERENCE_MESH = 6, REFERENCE_EFFECT = 7 };
struct ReferenceRecord {
    int32_t kind = 0;
    const char16_t* name = nullptr;  // zero-terminated
    const void* data = nullptr;      // null until resolved, and when the name is missing
    uint32_t size = 0;               // the data's bytes
    void* companion = nullptr;       // the kit's own; cleared when the data is stored
};
struct ReferenceList {
    ReferenceRecord* records = nullptr;
    int32_t count = 0;
};

// One copy of a mesh node's mesh: its world matrix, its normal matrix, its
// world matrix of the last frame, and its colour.
struct MeshPart {
    float matrices[3][16];
    float colourScale[4];
};

enum DrawCommandKind : int32_t {
    COMMAND_GEOMETRY = 1,
    COMMAND_PARTICLE_NODE = 3,
    COMMAND_MESH_NODE = 4,
    COMMAND_RENDER_STATE = 6,
};
// A draw command; the fields of its kind are set.
struct DrawCommand {
    int32_t kind = 0;
    // Geometry: the vertex parameters are the vertex stride and count;
    // primitive 0 triangle list, 1 triangle strip, 2 line list.
    gxd::VertexBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexParameters[2] = {};
    gxd::IndexBuffer* indexBuffer = nullptr;
    uint32_t indexStart = 0;
    uint32_t indexCount = 0;
    int32_t primitive = 0;
    // Particle and mesh nodes.
    int32_t nodeKind = 0;
    const NodeDescription* node = nullptr;
    int32_t queryArgument = 0;
    gxd::Texture* textures[2] = {};
    int32_t filters[2] = {};
    int32_t address = 0;
    int32_t partCount = 0;
    const int32_t* partIndices = nullptr;
    const MeshPart* parts = nullptr;
    // Render state: blend (0-6), depth comparison (0-7), depth write, a
    // spare byte, two-sidedness, alpha test on with its comparison and
    // reference.
    int32_t a = 0;
    int32_t b = 0;
    uint8_t c = 0;
    uint8_t d = 0;
    uint8_t e = 0;
    int32_t f = 0;
    float g = 0.0f;
};
struct DrawCommandList {
    DrawCommand* records = nullptr;
    int32_t count = 0;
};

struct InstanceState;

// One playing effect; the owner holds it by value.
struct InstanceRecord {
    EffectDescription* description = nullptr;  // through the memory hook
    InstanceState* state = nullptr;            // through the memory hook
    float age = 0.0f;                          // frames since the start
    float stopAge = -1.0f;                     // when emission was stopped; -1: not stopped
    ResourceRecord* vertexBuffer = nullptr;    // the dynamic vertex buffer's record; null: none
    ReferenceList references;
    ResourceList resources;
    DrawCommandList commands;                  // as the last geometry build left them
};

// The frames to advance, the rate (1.0) and the emitter's world matrix.
struct UpdateRecord {
    float frames;
    float rate;
    const float* worldMatrix;
};

// The kit's camera: the view's translation, then its three rotation rows
// (the last with 1 in its fourth place).
struct CameraRecord {
    float translation[4];
    float rows[3][4];
};

// False for bytes that are not an effect description or when the memory hook
// gives nothing; the record is then empty.
bool MakeInstance(InstanceRecord& instance, const void* data, size_t size);
// Nonzero while references remain to be offered; each call lists the next
// ones (with the resolved ones before them) in the reference list. A
// reference offered once is not offered again, resolved or not.
int32_t NextPendingReference(InstanceRecord& instance);
// Takes the resolved references in and lists the resources.
void BindReferences(InstanceRecord& instance);
void UpdateInstance(InstanceRecord& instance, const UpdateRecord& update);
bool IsFinished(const InstanceRecord& instance);
void StopEmission(InstanceRecord& instance);
void DestroyInstance(InstanceRecord& instance);
// Particles (and mesh copies) alive at the instance's age.
int32_t LiveParticleCount(const InstanceRecord& instance);

// Writes the live particles' vertices into `target` (room for `capacity`
// 16-byte vertices; null with 0 draws nothing) and lists the draw commands.
// View and projection are the camera's; the world matrix places the emitter.
void BuildGeometry(InstanceRecord& instance, void* target, uint32_t capacity, const CameraRecord& camera,
                   const float* projection, const float* worldMatrix);

// The kit's view of a node for program choice: the texture query answers
// whether a mesh node draws with a texture for the argument.
bool QueryNodeTexture(const NodeDescription* node, int32_t argument);
// Node constants for the pixel program: the colour scale and mask; the
// depth fade from the planes; the texture's scroll.
void ComputeNodeConstants(int32_t nodeKind, const NodeDescription* node, float out[4]);
void ComputeNodeDepthConstants(int32_t nodeKind, const NodeDescription* node, float nearPlane, float farPlane,
                               float start, float scale, float out[8]);
void ComputeNodeTextureConstants(int32_t nodeKind, const NodeDescription* node, float out[4]);
// A mesh node's colour, and a mesh part's distance term from the camera.
void GetNodeColour(const NodeDescription* node, float out[4]);
void ComputePartCameraTerm(const MeshPart& part, const float cameraPosition[4], float out[4]);

// The vertex layouts the kit builds: bytes per vertex.
constexpr uint32_t kPlainVertexBytes = 16;     // position, colour
constexpr uint32_t kTexturedVertexBytes = 40;  // position, colour, texture coordinate 0 and 2
constexpr uint32_t kLitVertexBytes = 28;       // position, normal, colour
// The most vertex bytes one instance's particles take.
constexpr uint32_t kMaxInstanceVertexBytes = 4u << 20;

namespace testing {
int32_t LiveDeviceCount();
int32_t LiveInstanceCount();
}  // namespace testing

}  // namespace platform::effectkit
