// The effect manager's device bridge: what an effect instance needs of the
// packages and the device, and its draw commands turned into device calls.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "BisManager.h"
#include "BisShaderKeys.h"
#include "CCatAssetManager.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Scene/ZodivCamera.h"
#include "ZodivMatrix.h"

using namespace platform::effectkit;
using Vectormath::Aos::Matrix4;

namespace {

// These numbers mean something only together with the package they are looked up in: 8 is a
// texture in the disposable package but a pixel shader in the shader package, and 9 is an effect
// in the resident package but a vertex shader in the shader one.
constexpr int32_t RAW_TYPE_KIT_MESH = 7;
constexpr int32_t RAW_TYPE_KIT_TEXTURE = 8;
constexpr int32_t RAW_TYPE_PIXEL_SHADER = 8;
constexpr int32_t RAW_TYPE_KIT_EFFECT = 9;
constexpr int32_t RAW_TYPE_VERTEX_SHADER = 9;
constexpr uint32_t VERTEX_CONSTANT_BYTES = 464;
constexpr uint32_t PIXEL_CONSTANT_BYTES = 160;

// Fixed lighting of every kit drawing.
constexpr float kInverseLightLength = 0.70014004f;  // 1 / sqrt(2.04)
// The direction is (-1, -1, 0.2) brought to unit length: 1 + 1 + 0.04 = 2.04, hence the factor
// above.
constexpr float kLightDirection[4] = {-kInverseLightLength, -kInverseLightLength, 0.2f * kInverseLightLength, 1.0f};
constexpr float kLightColours[3][4] = {{0.2f, 0.2f, 0.2f, 0.0f}, {0.6f, 0.6f, 0.2f, 0.0f}, {0.2f, 0.2f, 0.2f, 0.0f}};
constexpr float kConstant[4] = {0.0f, 0.5f, 1.0f, 0.5f};

// The vertex constants' layout (KitPrograms.hlsl).
struct VertexConstants {
    float m_view[16];
    float m_projection[16];
    float m_world[16];
    float m_lightDirection[4];
    float m_lightColours[3][4];
    float m_constant[4];
    float m_partColour[4];
    float m_normalMatrix[16];
    float m_lastWorld[16];
    float m_cameraTerm[4];
    float m_cameraPosition[4];
    float m_partWeight[4];
};
// Five matrices of 64 bytes and nine four-float vectors of 16 give 320 + 144 = 464. The block goes
// to the device as raw bytes, so a field added or moved here has to be matched in the shader.
static_assert(sizeof(VertexConstants) == VERTEX_CONSTANT_BYTES);

struct PixelConstants {
    float m_colour[4];
    float m_node[4];
    float m_depth[8];
    float m_texture[4];
    float m_constant[4];
    float m_inverseProjection[16];
};
// 24 single floats and one matrix: 96 + 64 = 160 bytes.
static_assert(sizeof(PixelConstants) == PIXEL_CONSTANT_BYTES);

// Keeps the low byte of each UTF-16 unit, so names have to stay within one-byte characters: 0x0141
// would come out as 0x41. A null name gives an empty string.
std::string Narrow(const char16_t* name) {
    std::string text;
    for (; name != nullptr && *name != 0; ++name) text.push_back(char(uint8_t(*name)));
    return text;
}

// Element 12 of the input lands in element 3 of the output. The two arrays must not be the same,
// because the output is written while the input is still being read.
void Transpose(const float* in, float* out) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) out[r * 4 + c] = in[c * 4 + r];
    }
}

void Identity(float* m) {
    // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// Texture slot settings: filters 0-2 and address modes 0-1 pass, other
// values leave the slot as it is.
void BindSlot(gxd::GraphicsDevice* device, uint32_t slot, gxd::Texture* texture, int32_t filter, int32_t address) {
    gxd::BindTexture(device, slot, texture);
    // The bind above is made for a null texture too; only the filter and address settings are
    // skipped.
    if (texture == nullptr) return;
    if (filter >= 0 && filter <= 2) gxd::SetSlotFilter(device, slot, filter);
    if (address >= 0 && address <= 1) gxd::SetSlotAddressMode(device, slot, address);
}

void BindTextures(gxd::GraphicsDevice* device, const DrawCommand& command) {
    BindSlot(device, 0, command.textures[0], command.filters[0], command.address);
    BindSlot(device, 1, command.textures[1], command.filters[1], command.address);
}

// Looks a program up without creating it, so CreateResources must have run for the instance first.
// The id holds the vertex shader index in its upper 16 bits and the pixel shader index in its
// lower 16: 2 and 5 give 131077. CreateResources builds its ids the same way, and the two have to
// stay alike or the lookup finds nothing.
gxd::Program* ProgramOf(gxd::GraphicsDevice* device, int32_t key) {
    const int32_t v = GetVertexShaderIndex(key);
    const int32_t p = GetPixelShaderIndex(key);
    return gxd::FindProgram(device, uint32_t(v) * 65536u + uint32_t(p));
}

// Fills the whole block anew for each node, so nothing is carried over from the node before. The
// 0.1 and 10000000 are fixed here and equal what Create stores as m_near and m_far; they do not
// follow the camera's own planes.
void FillPixelConstants(PixelConstants& pixel, const float* colour, int32_t nodeKind, const NodeDescription* node,
                        const float* inverseProjection) {
    pixel.m_colour[0] = colour[0];
    pixel.m_colour[1] = colour[1];
    pixel.m_colour[2] = colour[2];
    // The fourth component of the instance's colour is not used; the value sent is 1 whatever the
    // caller gave.
    pixel.m_colour[3] = 1.0f;
    ComputeNodeConstants(nodeKind, node, pixel.m_node);
    ComputeNodeDepthConstants(nodeKind, node, 0.1f, 10000000.0f, 0.0f, 1.0f, pixel.m_depth);
    ComputeNodeTextureConstants(nodeKind, node, pixel.m_texture);
    std::memcpy(pixel.m_constant, kConstant, sizeof(kConstant));
    std::memcpy(pixel.m_inverseProjection, inverseProjection, sizeof(pixel.m_inverseProjection));
}

}  // namespace

// PlayDirect calls this in rounds, so records that already have data are passed over and only new
// ones cost a search. Meshes come from the disposable package and nested effects from the resident
// one. A name that is not found leaves the data null, and the record is tried again if there is
// another round.
void CBisManager::ResolveReferences(ReferenceList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        ReferenceRecord& record = list.records[i];
        if (record.data != nullptr || (record.kind != REFERENCE_MESH && record.kind != REFERENCE_EFFECT)) continue;
        const std::string name = Narrow(record.name);
        CCatAsset* slot = UsablePackage(record.kind == REFERENCE_MESH ? DISPOSABLE : RESIDENT);
        const int32_t type = record.kind == REFERENCE_MESH ? RAW_TYPE_KIT_MESH : RAW_TYPE_KIT_EFFECT;
        uint32_t size = 0;
        record.data = CCatAssetManager::FindData(slot, name.c_str(), 0, CCatAssetManager::GetFirstIndex(slot, type),
                                                 CCatAssetManager::GetCount(slot, type), &size);
        // The kit reads the data by its size: it is never trusted to end by itself.
        record.size = record.data != nullptr ? size : 0;
        record.companion = nullptr;
    }
}

// Touches the device, so the caller holds the render-context lock. A resource that is already
// there is kept, which makes a second call harmless to it. The result is true whatever happened: a
// resource that could not be made shows only as a null pointer in its record.
bool CBisManager::CreateResources(ResourceList& list) {
    for (int32_t i = 0; i < list.count; ++i) {
        ResourceRecord& record = list.records[i];
        switch (record.kind) {
        case RESOURCE_VERTEX_BUFFER:
            if (record.vertexBuffer != nullptr) break;
            // Without data the size counts 16-byte vertices.
            record.vertexBuffer = record.data != nullptr
                                      ? gxd::CreateStaticVertexBuffer(m_device, record.size, record.data)
                                      : gxd::CreateDynamicVertexBuffer(m_device, record.size * 16);
            break;
        case RESOURCE_INDEX_BUFFER:
            if (record.indexBuffer != nullptr) break;
            record.indexBuffer = record.data != nullptr
                                     ? gxd::CreateStaticIndexBuffer(m_device, record.size, record.format, record.data)
                                     : gxd::CreateDynamicIndexBuffer(m_device, record.size, record.format);
            break;
        case RESOURCE_PARTICLE_PROGRAM:
        case RESOURCE_MESH_PROGRAM: {
            if (record.program != nullptr) break;
            // The key must come from the same node values that DrawInstance uses later, since
            // drawing finds the program again by its key alone.
            const int32_t key = record.kind == RESOURCE_PARTICLE_PROGRAM
                                    ? CalcParticleShaderKey(record.nodeKind, record.node)
                                    : CalcMeshShaderKey(record.node, record.queryArgument);
            const int32_t v = GetVertexShaderIndex(key);
            const int32_t p = GetPixelShaderIndex(key);
            const uint32_t id = uint32_t(v) * 65536u + uint32_t(p);
            // Programs are shared by id between instances: the first one that needs a program
            // makes it and later ones find it. ReleaseInstance therefore leaves programs alone.
            record.program = gxd::FindProgram(m_device, id);
            if (record.program == nullptr) record.program = CreateShaderProgram(v, p, id);
            break;
        }
        case RESOURCE_TEXTURE: {
            if (record.texture != nullptr) break;
            // Textures are shared in the same way, with the hash of the name as the key on the
            // device.
            const uint32_t hash = HashEffectTextureName(record.name);
            record.texture = gxd::FindTexture(m_device, hash);
            if (record.texture != nullptr) break;
            CCatAsset* slot = UsablePackage(DISPOSABLE);
            uint32_t size = 0;
            const uint8_t* data = CCatAssetManager::FindData(
                slot, Narrow(record.name).c_str(), 0, CCatAssetManager::GetFirstIndex(slot, RAW_TYPE_KIT_TEXTURE),
                CCatAssetManager::GetCount(slot, RAW_TYPE_KIT_TEXTURE), &size);
            // When the package has no such texture the record stays null and the loop goes on, so
            // the effect still starts.
            if (data != nullptr) record.texture = gxd::CreateTextureFromFile(m_device, hash, 1, size, data);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// Both shader numbers are positions among the entries of their own type in the shader package, so
// the order of entries there is part of the contract with the shader keys.
gxd::Program* CBisManager::CreateShaderProgram(int32_t vertexShader, int32_t pixelShader, uint32_t id) {
    // The description's reserved areas make it large; it is not kept.
    auto description = std::make_unique<gxd::ProgramDescription>();
    // Clearing the whole block gives every field that is not set below a zero value.
    std::memset(description.get(), 0, sizeof(gxd::ProgramDescription));
    description->id = id;
    description->version = 1;
    CCatAsset* slot = UsablePackage(SHADER);
    description->vertexCode = CCatAssetManager::GetData(slot, vertexShader, RAW_TYPE_VERTEX_SHADER, &description->vertexSize);
    description->pixelCode = CCatAssetManager::GetData(slot, pixelShader, RAW_TYPE_PIXEL_SHADER, &description->pixelSize);
    // The layout depends on the vertex shader alone; programs that differ only in the pixel shader
    // get the same one.
    BuildVertexLayout(*description, GetVertexLayoutKind(vertexShader));
    return gxd::CreateProgram(m_device, *description);
}

void CBisManager::Draw(void* camera) {
    CBisManager* manager = GetInstance();
    if (manager == nullptr) return;
    // The render-context lock comes before m_lock, as in Update and the destructor. Taking them
    // the other way round in one place could leave two threads waiting for each other.
    Zodiv::PRenderContextLock lock;
    std::lock_guard<std::mutex> guard(manager->m_lock);
    manager->DrawLocked(camera);
}

// Runs with both locks held and walks the list twice. The first pass lets the kit build the
// geometry of each live instance into its mapped buffer; the second issues the draw commands
// between Begin and End. The split keeps the buffers unmapped again before the first draw.
void CBisManager::DrawLocked(void* userData) {
    // The 3D camera (the application's perspective camera): the kit's camera
    // form of the view, and the projection with depth 0 to 1 between the
    // camera's own planes.
    const auto* camera = static_cast<const Zodiv::PCameraPerspective*>(userData);
    Matrix4 view = Matrix4::identity();
    Matrix4 projection = Matrix4::identity();
    // Without a camera both matrices stay the identity and the drawing still goes ahead.
    if (camera != nullptr) {
        view = camera->m_viewMatrix.toMatrix4();
        projection = camera->m_projectionMatrix;
        Zodiv::SetProjectionMatrixNearFar(&projection, camera->m_nearPlane, camera->m_farPlane);
    }
    // The elements are stored column by column: v[12] to v[14] are the view's translation, while
    // v[0], v[4] and v[8] form its first row. Each of the three axis entries below is thus one row
    // of the view.
    const float* v = view.m_elements;
    const CameraRecord camera3d = {{v[12], v[13], v[14], 0.0f},
                                   {{v[0], v[4], v[8], 0.0f}, {v[1], v[5], v[9], 0.0f}, {v[2], v[6], v[10], 1.0f}}};
    // The 2D camera: a 1024 x 576 screen centred on the origin, depth +-2000.
    const CameraRecord camera2d = {{0.0f, 0.0f, 0.0f, 0.0f},
                                   {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}}};
    Matrix4 projection2d = Matrix4::identity();
    // An x of 512 becomes 1, the right edge, a y of 288 becomes 1, the top, and a z of 2000
    // becomes -1.
    projection2d.m_elements[0] = 1.0f / 512.0f;
    projection2d.m_elements[5] = 1.0f / 288.0f;
    projection2d.m_elements[10] = -0.0005f;

    CBisInstance* const sentinel = &m_sentinel;
    for (CBisInstance* i = sentinel->m_next; i != sentinel; i = i->m_next) {
        if (i->m_state <= 0) continue;
        gxd::VertexBuffer* buffer = i->m_kit.vertexBuffer != nullptr ? i->m_kit.vertexBuffer->vertexBuffer : nullptr;
        // The build below also runs when nothing was mapped, then with a null target and room for
        // 0 vertices.
        void* target = gxd::MapVertexBuffer(m_device, buffer);
        // A vertex takes 16 bytes, the same factor CreateResources uses: a buffer of 1600 bytes
        // has room for 100.
        const uint32_t capacity = target != nullptr ? gxd::GetVertexBufferSize(buffer) / 16 : 0;
        const bool screen = i->m_screen != 0;
        BuildGeometry(i->m_kit, target, capacity, screen ? camera2d : camera3d,
                      screen ? projection2d.m_elements : projection.m_elements, i->m_matrix);
        if (target != nullptr) gxd::UnmapVertexBuffer(m_device, buffer);
    }

    Matrix4 inverseView, inverseProjection, inverseProjection2d;
    InvertMatrix(&inverseView, &view);
    InvertMatrix(&inverseProjection, &projection);
    InvertMatrix(&inverseProjection2d, &projection2d);
    // The translation part of the inverted view is the camera's position in the world. Screen
    // instances are given this same position.
    const float cameraPosition[4] = {inverseView.m_elements[12], inverseView.m_elements[13],
                                     inverseView.m_elements[14], 1.0f};
    // The shader constants take the matrices transposed. They are the same for all instances of a
    // kind, so they are worked out once here and not inside the loop.
    float view3[16], projection3[16], inverse3[16], identity[16], projection2[16], inverse2[16];
    Transpose(view.m_elements, view3);
    Transpose(projection.m_elements, projection3);
    Transpose(inverseProjection.m_elements, inverse3);
    Identity(identity);
    Transpose(projection2d.m_elements, projection2);
    Transpose(inverseProjection2d.m_elements, inverse2);

    gxd::Begin(m_device);
    for (CBisInstance* i = sentinel->m_next; i != sentinel; i = i->m_next) {
        if (i->m_state > 0) {
            if (i->m_screen != 0) {
                // Screen instances are drawn with an identity view, so the 3D camera does not move
                // them.
                DrawInstance(*i, i->m_colour, identity, projection2, inverse2, cameraPosition);
            } else {
                DrawInstance(*i, i->m_colour, view3, projection3, inverse3, cameraPosition);
            }
        } else {
            // A dead instance is not drawn but counted down. Kill sets -1, this pass makes it -2,
            // and the next Update that runs releases it, so its buffers outlive at least one draw
            // pass after the kill.
            --i->m_state;
        }
    }
    gxd::End(m_device);
}

// Carries out the kit's commands in order. A geometry command sets buffers, counts and primitive
// on the device, and the node commands after it draw with whatever is set, so the order of the
// list matters. The vertex block is prepared once with an identity world matrix: particle nodes
// send it as it is, mesh nodes send a changed copy for each part.
void CBisManager::DrawInstance(CBisInstance& instance, const float* colour, const float* view, const float* projection,
                               const float* inverseProjection, const float* cameraPosition) {
    VertexConstants vertex{};
    std::memcpy(vertex.m_view, view, sizeof(vertex.m_view));
    std::memcpy(vertex.m_projection, projection, sizeof(vertex.m_projection));
    Identity(vertex.m_world);
    std::memcpy(vertex.m_lightDirection, kLightDirection, sizeof(kLightDirection));
    std::memcpy(vertex.m_lightColours, kLightColours, sizeof(kLightColours));
    std::memcpy(vertex.m_constant, kConstant, sizeof(kConstant));
    std::memcpy(vertex.m_cameraPosition, cameraPosition, sizeof(vertex.m_cameraPosition));
    PixelConstants pixel{};

    const DrawCommandList& commands = instance.m_kit.commands;
    for (int32_t n = 0; n < commands.count; ++n) {
        const DrawCommand& command = commands.records[n];
        switch (command.kind) {
        case COMMAND_GEOMETRY:
            if (command.vertexBuffer != nullptr) {
                gxd::BindVertexBuffer(m_device, command.vertexBuffer, command.vertexOffset);
                gxd::SetVertexParameters(m_device, command.vertexParameters[0], command.vertexParameters[1]);
            }
            // Without an index buffer the start and count are set to 0, so the values of an
            // earlier command do not linger. A null vertex buffer, by contrast, leaves the earlier
            // binding in place.
            gxd::BindIndexBuffer(m_device, command.indexBuffer, command.indexBuffer != nullptr ? command.indexStart : 0);
            gxd::SetIndexCount(m_device, command.indexBuffer != nullptr ? command.indexCount : 0);
            // A primitive outside 0 to 2 keeps the kind set before.
            if (command.primitive >= 0 && command.primitive <= 2) gxd::SetPrimitiveKind(m_device, command.primitive);
            break;
        case COMMAND_PARTICLE_NODE:
            gxd::SetProgram(m_device, ProgramOf(m_device, CalcParticleShaderKey(command.nodeKind, command.node)));
            gxd::SetVertexConstants(m_device, &vertex, sizeof(vertex));
            FillPixelConstants(pixel, colour, command.nodeKind, command.node, inverseProjection);
            gxd::SetPixelConstants(m_device, &pixel, sizeof(pixel));
            BindTextures(m_device, command);
            gxd::Draw(m_device);
            break;
        case COMMAND_MESH_NODE: {
            gxd::SetProgram(m_device, ProgramOf(m_device, CalcMeshShaderKey(command.node, command.queryArgument)));
            BindTextures(m_device, command);
            float nodeColour[4];
            GetNodeColour(command.node, nodeColour);
            // Meshes pass the fixed kind 4, while a particle command brings its own.
            FillPixelConstants(pixel, colour, 4, command.node, inverseProjection);
            // Each part is a draw of its own. The index list picks parts from the table, so a
            // command can draw some of them and in its own order.
            for (int32_t k = 0; k < command.partCount; ++k) {
                const MeshPart& part = command.parts[command.partIndices[k]];
                // A fresh copy for each part keeps one part's matrices and colour out of the next
                // and leaves the shared block fit for later particle nodes.
                VertexConstants meshVertex = vertex;
                Transpose(part.matrices[0], meshVertex.m_world);
                // The two colours multiply: a node value of 0.5 and a part scale of 0.5 send 0.25.
                for (int c = 0; c < 4; ++c) meshVertex.m_partColour[c] = nodeColour[c] * part.colourScale[c];
                Transpose(part.matrices[1], meshVertex.m_normalMatrix);
                Transpose(part.matrices[2], meshVertex.m_lastWorld);
                ComputePartCameraTerm(part, cameraPosition, meshVertex.m_cameraTerm);
                meshVertex.m_partWeight[0] = 1.0f;
                gxd::SetVertexConstants(m_device, &meshVertex, sizeof(meshVertex));
                gxd::SetPixelConstants(m_device, &pixel, sizeof(pixel));
                gxd::DrawIndexed(m_device);
            }
            break;
        }
        case COMMAND_RENDER_STATE: {
            // The first six functions move up by one, 6 becomes 0, and 7 and 8 stay as they are.
            static constexpr int32_t kAlphaFunctions[9] = {1, 2, 3, 4, 5, 6, 0, 7, 8};
            gxd::SetBlendMode(m_device, command.a >= 0 && command.a <= 6 ? command.a : 0);
            // Depth functions 0 to 7 become 1 to 8, and a value outside that range gives 0. Blend
            // modes outside 0 to 6 fall back to 0 as well.
            gxd::SetDepthFunction(m_device, command.b >= 0 && command.b <= 7 ? command.b + 1 : 0);
            gxd::SetDepthWrite(m_device, command.c);
            gxd::SetWireframe(m_device, 0);
            gxd::SetTwoSided(m_device, command.d != 0 ? 1 : 0);
            // A zero in e turns the test function to 0 whatever f says. With e set, an f of 2
            // gives 3 and an f of 9 gives 0.
            const int32_t alpha = command.e == 0 ? 0 : command.f >= 0 && command.f <= 8 ? kAlphaFunctions[command.f] : 0;
            gxd::SetAlphaTest(m_device, alpha, command.g);
            break;
        }
        default:
            break;
        }
    }
}
