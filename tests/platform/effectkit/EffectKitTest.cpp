// The particle-effect kit: effect descriptions, textures and meshes read
// back as written and refused when cut or corrupt; instances that emit, die
// out and finish, stop early, offer their references, list their resources,
// build their geometry and keep their memory in the hook; the device on its
// allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EffectKitWriter.h"
#include "effectkit/EffectKit.h"

namespace {

using namespace platform::effectkit;

// Builds a one-node effect whose type and other unset fields keep the NodeDescription defaults,
// which make it a particle node. At most perFrame * min(emit, life) particles live at once:
// Sample(3, 5) peaks at 2 * 3 = 6. An emit of 0 is a burst, with everything born at the start.
EffectDescription Sample(int32_t emit, int32_t life, int32_t perFrame = 2) {
    EffectDescription effect;
    effect.name = "blood_hit00_red";
    NodeDescription node;
    node.texture = "blood_00";
    node.emitFrames = emit;
    node.particleFrames = life;
    node.particlesPerFrame = perFrame;
    node.startSize = 1.5f;
    node.startColour[1] = 0.25f;
    effect.nodes.push_back(node);
    return effect;
}

// Blocks taken through the hook and not yet given back, not a running total. It is never reset, so
// a block leaked in one test also fails the tests that run after it.
int32_t g_hookAllocations = 0;

// Serves operation 0 as allocate and 1 as free, and answers false to others. A block comes from
// new[] and must go back through delete[] of the same element type, hence the cast.
bool CountingHook(MemoryHookRequest& request) {
    if (request.operation == 0) {
        request.result = new uint8_t[request.size];
        ++g_hookAllocations;
        return true;
    }
    if (request.operation == 1) {
        delete[] static_cast<uint8_t*>(request.block);
        --g_hookAllocations;
        return true;
    }
    return false;
}

// Gives fields values unlike their neighbours, so that a field skipped or read from the wrong
// offset shows up as a mismatch. The three nodes cover each node type, and texts left empty must
// come back empty instead of picking up another node's text.
TEST(EffectDescription, ReadsWhatTheWriterWrote) {
    EffectDescription written = Sample(6, 20);
    NodeDescription& particle = written.nodes[0];
    particle.drawKind = 5;
    particle.endSize = 3.0f;
    particle.endColour[3] = 0.0f;
    particle.velocity[1] = 0.5f;
    particle.spread = 0.25f;
    particle.gravity = -0.01f;
    particle.flags = NODE_MODE_SET | NODE_FLAG_MASK | NODE_ALPHA_TEST;
    particle.mode = 2;
    particle.strength = 1.5f;
    particle.textureMode = 3;
    particle.blend = 2;
    particle.depthFunc = 7;
    particle.alphaFunc = 4;
    particle.alphaReference = 0.5f;
    particle.filter[1] = 0;
    particle.address = 1;
    particle.texture1 = "effect00";
    NodeDescription mesh;
    mesh.type = NODE_MESH;
    mesh.meshType = 1;
    mesh.reference = "cube";
    NodeDescription child;
    child.type = NODE_CHILD;
    child.reference = "hit_cool";
    written.nodes.push_back(mesh);
    written.nodes.push_back(child);
    const std::vector<uint8_t> bytes = tools::effectkit::WriteEffectDescription(written);
    EffectDescription read;
    std::string error;
    ASSERT_TRUE(ReadEffectDescription(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.name, written.name);
    ASSERT_EQ(read.nodes.size(), 3u);
    const NodeDescription& p = read.nodes[0];
    EXPECT_EQ(p.type, NODE_PARTICLE);
    EXPECT_EQ(p.drawKind, 5);
    EXPECT_EQ(p.emitFrames, 6);
    EXPECT_EQ(p.particleFrames, 20);
    EXPECT_EQ(p.particlesPerFrame, 2);
    EXPECT_FLOAT_EQ(p.startSize, 1.5f);
    EXPECT_FLOAT_EQ(p.endSize, 3.0f);
    EXPECT_FLOAT_EQ(p.startColour[1], 0.25f);
    EXPECT_FLOAT_EQ(p.endColour[3], 0.0f);
    EXPECT_FLOAT_EQ(p.velocity[1], 0.5f);
    EXPECT_FLOAT_EQ(p.spread, 0.25f);
    EXPECT_FLOAT_EQ(p.gravity, -0.01f);
    EXPECT_EQ(p.flags, NODE_MODE_SET | NODE_FLAG_MASK | NODE_ALPHA_TEST);
    EXPECT_EQ(p.mode, 2);
    EXPECT_FLOAT_EQ(p.strength, 1.5f);
    EXPECT_EQ(p.textureMode, 3);
    EXPECT_EQ(p.blend, 2);
    EXPECT_EQ(p.depthFunc, 7);
    EXPECT_EQ(p.alphaFunc, 4);
    EXPECT_FLOAT_EQ(p.alphaReference, 0.5f);
    EXPECT_EQ(p.filter[0], 1);
    EXPECT_EQ(p.filter[1], 0);
    EXPECT_EQ(p.address, 1);
    EXPECT_EQ(p.texture, "blood_00");
    EXPECT_EQ(p.texture1, "effect00");
    EXPECT_EQ(p.reference, "");
    EXPECT_EQ(read.nodes[1].type, NODE_MESH);
    EXPECT_EQ(read.nodes[1].meshType, 1);
    EXPECT_EQ(read.nodes[1].reference, "cube");
    EXPECT_EQ(read.nodes[1].texture, "");
    EXPECT_EQ(read.nodes[2].type, NODE_CHILD);
    EXPECT_EQ(read.nodes[2].reference, "hit_cool");
}

// Most cases are valid bytes with a single thing changed, so a refusal can be put down to that
// change. A refusal must also leave an error text.
TEST(EffectDescription, RefusesCutAndCorruptBytes) {
    const std::vector<uint8_t> good = tools::effectkit::WriteEffectDescription(Sample(6, 20));
    // Copies the word bytewise because the offset is into a byte vector; at + 4 must not pass the
    // end.
    auto putWord = [](std::vector<uint8_t>& bytes, size_t at, uint32_t word) { std::memcpy(&bytes[at], &word, 4); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    // The header takes 24 bytes, so 60 bytes stop 36 bytes into the only node record.
    cases.push_back({"node cut", std::vector<uint8_t>(good.begin(), good.begin() + 60)});
    cases.push_back({"text table cut", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto changed = [&](const char* what, size_t at, uint32_t word) {
        std::vector<uint8_t> bytes = good;
        putWord(bytes, at, word);
        cases.push_back({what, bytes});
    };
    // The node record starts at 24.
    changed("magic", 0, 0x12345678);
    changed("version", 4, 1);
    changed("record size", 8, 40);
    // The bytes hold one record, so a count of 2 would run the second record into the text table
    // and past it.
    changed("more nodes than the bytes", 12, 2);
    // One more than the sixteen of kMaxNodes.
    changed("too many nodes", 12, 17);
    changed("name outside the table", 20, 1000);
    changed("unknown node type", 24, 3);
    changed("unknown draw kind", 28, 6);
    changed("negative emit frames", 32, uint32_t(-1));
    // A life of zero is refused, while zero emit frames are valid and mean a burst.
    changed("no particle frames", 36, 0);
    changed("too many particles a frame", 40, 100000);
    // This bit pattern is a quiet NaN. Comparisons with NaN are false, so a plain "below minimum
    // or above maximum" test would let it through.
    changed("size not a number", 44, 0x7FC00000);
    changed("texture outside the table", 24 + 128, 1000);
    {
        // One description is reused for two cases: the empty reference is refused first, then
        // replaced by one of 64 characters so that only its length is at fault. The last case has
        // 100 * 50 = 5,000 live particles in a node, whereas the 4,096 of the child-effect bound
        // test below are accepted.
        EffectDescription mesh = Sample(6, 20);
        mesh.nodes[0].type = NODE_MESH;  // names no mesh
        cases.push_back({"mesh without a reference", tools::effectkit::WriteEffectDescription(mesh)});
        mesh.nodes[0].reference = std::string(64, 'm');
        cases.push_back({"name too long", tools::effectkit::WriteEffectDescription(mesh)});
        // A hundred frames of fifty alive at once.
        cases.push_back({"too many live particles", tools::effectkit::WriteEffectDescription(Sample(600, 100, 50))});
    }
    {
        // Replacing the last byte instead of dropping it keeps the length right, so only the
        // missing terminator can be the reason for refusal.
        std::vector<uint8_t> bytes(good.begin(), good.end() - 1);
        bytes.push_back('x');  // the last text loses its NUL
        cases.push_back({"unterminated text", bytes});
    }
    for (const Case& c : cases) {
        EffectDescription read;
        std::string error;
        EXPECT_FALSE(ReadEffectDescription(c.bytes.data(), c.bytes.size(), read, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(EffectFiles, TexturesAndMeshesReadBackAndRefuseBadBytes) {
    // On a little-endian machine this colour is stored as the bytes FF 00 00 FF, so the first and
    // fourth bytes of the first texel are both 0xFF.
    const std::vector<uint8_t> texture = tools::effectkit::WriteSolidTexture(2, 3, 0xFF0000FFu);
    TextureFile file;
    std::string error;
    ASSERT_TRUE(ReadTextureFile(texture.data(), texture.size(), file, error)) << error;
    EXPECT_EQ(file.width, 2u);
    EXPECT_EQ(file.height, 3u);
    EXPECT_EQ(file.texels[0], 0xFF);
    EXPECT_EQ(file.texels[3], 0xFF);
    // A cube has 6 faces of 4 vertices, which makes 24, and 6 faces of 2 triangles, which makes 36
    // indices. The corners are not shared between faces.
    const std::vector<uint8_t> cube = tools::effectkit::WriteCubeMesh(0xFFFFFFFFu);
    MeshFile mesh;
    ASSERT_TRUE(ReadMeshFile(cube.data(), cube.size(), mesh, error)) << error;
    EXPECT_EQ(mesh.vertexCount, 24u);
    EXPECT_EQ(mesh.indexCount, 36u);

    // Takes the bytes by value, so the good original stays intact for the next case.
    auto withWord = [](std::vector<uint8_t> bytes, size_t at, uint32_t word) {
        std::memcpy(&bytes[at], &word, 4);
        return bytes;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> textures = {
        {"cut", std::vector<uint8_t>(texture.begin(), texture.end() - 1)},
        {"magic", withWord(texture, 0, 1)},
        {"no width", withWord(texture, 4, 0)},
        {"huge", withWord(texture, 8, 100000)},
    };
    // The file and error still hold what earlier reads left in them, so only the return value is
    // checked here.
    for (const auto& [what, bytes] : textures) {
        EXPECT_FALSE(ReadTextureFile(bytes.data(), bytes.size(), file, error)) << what;
    }
    std::vector<uint8_t> farIndex = cube;
    // The indices are 16-bit and end the file, so this is the low byte of the last one. Its high
    // byte is already 0, as valid indices run from 0 to 23.
    farIndex[farIndex.size() - 2] = 24;  // the last index names vertex 24 of 24
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> meshes = {
        {"cut", std::vector<uint8_t>(cube.begin(), cube.end() - 1)},
        {"magic", withWord(cube, 0, 1)},
        {"no vertices", withWord(cube, 4, 0)},
        {"indices not in threes", withWord(cube, 8, 35)},
        {"index out of range", farIndex},
    };
    for (const auto& [what, bytes] : meshes) {
        EXPECT_FALSE(ReadMeshFile(bytes.data(), bytes.size(), mesh, error)) << what;
    }
    // A null pointer with size zero must be refused without being read.
    EXPECT_FALSE(ReadTextureFile(nullptr, 0, file, error));
    EXPECT_FALSE(ReadMeshFile(nullptr, 0, mesh, error));
}

// Puts the counting hook in place before each test and checks afterwards that no block or instance
// is left, so every test that makes an instance has to destroy it.
class EffectInstance : public ::testing::Test {
protected:
    void SetUp() override { SetMemoryHook(CountingHook); }
    void TearDown() override {
        SetMemoryHook(nullptr);
        EXPECT_EQ(g_hookAllocations, 0);
        EXPECT_EQ(platform::effectkit::testing::LiveInstanceCount(), 0);
    }
    // The bytes are gone when this returns, yet the tests go on using the instance, so it must
    // keep its own copy of the description. That copy is one of the two hook blocks counted below.
    static bool Make(InstanceRecord& instance, const EffectDescription& effect) {
        const std::vector<uint8_t> bytes = tools::effectkit::WriteEffectDescription(effect);
        return MakeInstance(instance, bytes.data(), bytes.size());
    }
    // Makes a single update of the given length, which may be a fraction of a frame or span many.
    // The matrix is static, so its pointer stays valid after the call.
    static void Advance(InstanceRecord& instance, float frames) {
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        UpdateInstance(instance, {frames, 1.0f, kIdentity});
    }
};

TEST_F(EffectInstance, EmitsThenDiesOutAndFinishes) {
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, Sample(3, 5)));
    EXPECT_EQ(g_hookAllocations, 2);  // the description and the instance's state
    // The node names a texture and still nothing is pending: textures are listed as resources, and
    // only meshes and child effects are offered as references.
    EXPECT_EQ(NextPendingReference(instance), 0);
    // Frame by frame: born on frames 0-2, each lives 5 frames.
    const int32_t expected[] = {2, 4, 6, 6, 6, 4, 2, 0};
    // The check comes before the advance, so entry 0 is the state straight after making, with the
    // first two already born. On frame 5 the pair born on frame 0 reaches age 5 and dies, leaving
    // 4. The last pair, born on frame 2, dies on frame 2 + 5 = 7, and the effect is finished from
    // then on.
    for (int32_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(LiveParticleCount(instance), expected[frame]) << "frame " << frame;
        EXPECT_EQ(IsFinished(instance), frame >= 7) << "frame " << frame;
        Advance(instance, 1.0f);
    }
    EXPECT_TRUE(IsFinished(instance));
    DestroyInstance(instance);
    EXPECT_EQ(instance.description, nullptr);
}

// Stopping at frame 4 leaves the births of frames 0 to 3. At frame 12 the last pair is 9 frames
// old and still alive; at frame 13 it reaches its life of 10 and the effect finishes, long before
// its 600 emit frames are over.
TEST_F(EffectInstance, StoppedEmitterFinishesWhenItsParticlesDie) {
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, Sample(600, 10)));
    Advance(instance, 4.0f);
    StopEmission(instance);
    Advance(instance, 8.0f);
    EXPECT_FALSE(IsFinished(instance));
    EXPECT_GT(LiveParticleCount(instance), 0);
    Advance(instance, 1.0f);
    EXPECT_TRUE(IsFinished(instance));
    EXPECT_EQ(LiveParticleCount(instance), 0);
    DestroyInstance(instance);
}

// All four are born at once and live while their age is below 30: at 29.5 they are all there, at
// exactly 30 they are gone.
TEST_F(EffectInstance, BurstEmitsOnce) {
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, Sample(0, 30, 4)));
    EXPECT_EQ(LiveParticleCount(instance), 4);
    Advance(instance, 29.5f);
    EXPECT_EQ(LiveParticleCount(instance), 4);
    EXPECT_FALSE(IsFinished(instance));
    Advance(instance, 0.5f);
    EXPECT_TRUE(IsFinished(instance));
    DestroyInstance(instance);
}

// Keeps the low byte of each character, which is enough for the ASCII names used here. A null name
// gives an empty string, so a comparison fails instead of crashing.
std::string NarrowName(const char16_t* name) {
    std::string text;
    for (; name != nullptr && *name != 0; ++name) text.push_back(char(*name));
    return text;
}

// The reference must not be empty, since the reader refuses a mesh node that names no mesh.
NodeDescription MeshNode(const char* mesh) {
    NodeDescription node;
    node.type = NODE_MESH;
    node.reference = mesh;
    node.particleFrames = 4;
    return node;
}

// Follows the order a caller has to keep: ask for pending references, fill in their data and size,
// ask again until the answer is 0, then bind. Asking again matters because a child effect, once
// supplied, brings references of its own.
TEST_F(EffectInstance, ReferencesAreOfferedOnceAndChildMeshesFollow) {
    EffectDescription child;
    child.name = "child_fx";
    child.nodes = {Sample(1, 3).nodes[0], MeshNode("child_mesh")};
    child.nodes[0].particleFrames = 40;  // the child keeps the effect alive
    EffectDescription effect = Sample(1, 3);
    NodeDescription childNode;
    childNode.type = NODE_CHILD;
    childNode.reference = "child_fx";
    effect.nodes.push_back(MeshNode("cube"));
    effect.nodes.push_back(childNode);
    effect.nodes.push_back(MeshNode("missing_mesh"));
    const std::vector<uint8_t> childBytes = tools::effectkit::WriteEffectDescription(child);
    const std::vector<uint8_t> cube = tools::effectkit::WriteCubeMesh(0xFFFFFFFFu);

    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, effect));
    ASSERT_NE(NextPendingReference(instance), 0);
    // One record for each mesh or child node, in node order; the particle node adds none.
    ASSERT_EQ(instance.references.count, 3);
    const ReferenceRecord* r = instance.references.records;
    EXPECT_EQ(r[0].kind, REFERENCE_MESH);
    EXPECT_EQ(NarrowName(r[0].name), "cube");
    EXPECT_EQ(r[1].kind, REFERENCE_EFFECT);
    EXPECT_EQ(NarrowName(r[1].name), "child_fx");
    EXPECT_EQ(NarrowName(r[2].name), "missing_mesh");
    // A reference is resolved by writing its data and size into the record. Record 2 is left
    // untouched, which is how a caller reports that it has no such mesh.
    instance.references.records[0].data = cube.data();
    instance.references.records[0].size = uint32_t(cube.size());
    instance.references.records[1].data = childBytes.data();
    instance.references.records[1].size = uint32_t(childBytes.size());
    // The missing mesh stays unresolved and is not offered again; the child's
    // mesh comes next.
    ASSERT_NE(NextPendingReference(instance), 0);
    // New references are appended, so earlier records keep their index and the data written into
    // them.
    ASSERT_EQ(instance.references.count, 4);
    EXPECT_EQ(instance.references.records[0].data, cube.data());
    EXPECT_EQ(instance.references.records[2].data, nullptr);
    EXPECT_EQ(NarrowName(instance.references.records[3].name), "child_mesh");
    instance.references.records[3].data = cube.data();
    instance.references.records[3].size = uint32_t(cube.size());
    // The answer is 0 although record 2 still has no data. Pending means not yet offered, so a
    // caller's loop ends even when something cannot be found.
    EXPECT_EQ(NextPendingReference(instance), 0);
    BindReferences(instance);

    // The particles' dynamic buffer and quads, then per drawn node in order:
    // particle (program, texture), cube (buffers, program), the child's
    // particle (program, texture) and mesh (buffers, program). The missing
    // mesh draws nothing.
    struct Expected {
        int32_t kind;
        bool data;
        int32_t nodeKind;
    };
    // 2 shared records, then 2 for the particle, 3 for the cube, 2 for the child's particle and 3
    // for its mesh, 12 in all. The first vertex buffer has no data because BuildGeometry fills it
    // later, and textures carry a name for the caller to look up.
    const Expected expected[] = {{RESOURCE_VERTEX_BUFFER, false, 0}, {RESOURCE_INDEX_BUFFER, true, 0},
                                 {RESOURCE_PARTICLE_PROGRAM, false, 0}, {RESOURCE_TEXTURE, false, 0},
                                 {RESOURCE_VERTEX_BUFFER, true, 0},   {RESOURCE_INDEX_BUFFER, true, 0},
                                 {RESOURCE_MESH_PROGRAM, false, 4},   {RESOURCE_PARTICLE_PROGRAM, false, 0},
                                 {RESOURCE_TEXTURE, false, 0},        {RESOURCE_VERTEX_BUFFER, true, 0},
                                 {RESOURCE_INDEX_BUFFER, true, 0},    {RESOURCE_MESH_PROGRAM, false, 4}};
    // Stops the test on a mismatch, as the loop below indexes the expected table by the instance's
    // count.
    ASSERT_EQ(instance.resources.count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < instance.resources.count; ++i) {
        const ResourceRecord& record = instance.resources.records[i];
        EXPECT_EQ(record.kind, expected[i].kind) << i;
        EXPECT_EQ(record.data != nullptr, expected[i].data) << i;
        if (record.kind == RESOURCE_PARTICLE_PROGRAM || record.kind == RESOURCE_MESH_PROGRAM) {
            EXPECT_EQ(record.nodeKind, expected[i].nodeKind) << i;
        }
    }
    EXPECT_EQ(instance.vertexBuffer, &instance.resources.records[0]);
    EXPECT_EQ(NarrowName(instance.resources.records[3].name), "blood_00");
    // Mesh buffers give their size in bytes, unlike the dynamic vertex buffer, whose size is
    // multiplied by 16 to get bytes in the tests below.
    EXPECT_EQ(instance.resources.records[4].size, 24u * kMeshVertexBytes);
    EXPECT_EQ(instance.resources.records[5].size, 36u * 2);
    EXPECT_EQ(instance.resources.records[5].format, 16u);
    // Two quads at most (one frame of two) in 16-bit indices.
    EXPECT_EQ(instance.resources.records[1].size, 2u * 6 * 2);

    // The child's particles outlive the effect's own.
    Advance(instance, 10.0f);
    // At frame 10 the effect's own particles, with a life of 3, are gone, and the 2 counted are
    // the child's. They die at frame 40, and only then does the parent count as finished.
    EXPECT_FALSE(IsFinished(instance));
    EXPECT_EQ(LiveParticleCount(instance), 2);
    Advance(instance, 30.0f);
    EXPECT_TRUE(IsFinished(instance));
    DestroyInstance(instance);
}

// Uses a single untextured particle of constant size, so that the corners and colours can be
// worked out by hand.
TEST_F(EffectInstance, GeometryFollowsTheWorldMatrixAndFadesOverLife) {
    EffectDescription effect;
    effect.name = "dot";
    NodeDescription node;
    node.emitFrames = 0;
    node.particleFrames = 10;
    node.startSize = 2.0f;
    node.endSize = 2.0f;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(node.startColour, red, sizeof(red));
    std::memcpy(node.endColour, blue, sizeof(blue));
    node.flags = NODE_TWO_SIDED;
    effect.nodes = {node};
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, effect));
    EXPECT_EQ(NextPendingReference(instance), 0);
    BindReferences(instance);
    ASSERT_NE(instance.vertexBuffer, nullptr);
    EXPECT_EQ(instance.vertexBuffer->size, 4u);  // one quad of 16-byte vertices

    const CameraRecord camera = {{0, 0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}}};
    // The translation sits in elements 12 to 14, which puts the particle at (10, 20, 0).
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    // Mirrors the plain vertex, 12 bytes of position and 4 of colour. The assertion below ties it
    // to kPlainVertexBytes, without which the array could not be read back as these structs.
    struct Vertex {
        float position[3];
        uint8_t colour[4];
    };
    static_assert(sizeof(Vertex) == kPlainVertexBytes);
    Vertex vertices[4] = {};
    BuildGeometry(instance, vertices, 4, camera, nullptr, world);
    // One visible node takes three commands in this order: its render state, its geometry, then
    // the node itself.
    ASSERT_EQ(instance.commands.count, 3);
    const DrawCommand* c = instance.commands.records;
    EXPECT_EQ(c[0].kind, COMMAND_RENDER_STATE);
    EXPECT_EQ(c[0].a, 1);
    EXPECT_EQ(c[0].b, 3);
    EXPECT_EQ(c[0].d, 1);
    EXPECT_EQ(c[1].kind, COMMAND_GEOMETRY);
    EXPECT_EQ(c[1].vertexParameters[0], kPlainVertexBytes);
    EXPECT_EQ(c[1].vertexParameters[1], 4u);
    EXPECT_EQ(c[1].indexCount, 6u);
    EXPECT_EQ(c[2].kind, COMMAND_PARTICLE_NODE);
    EXPECT_EQ(c[2].nodeKind, 0);
    // A size of 2 reaches 1 to each side of (10, 20), giving x of 9 and 11 and y of 21 and 19. The
    // order is upper left, upper right, lower left, lower right.
    const float corners[4][2] = {{9, 21}, {11, 21}, {9, 19}, {11, 19}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(vertices[v].position[0], corners[v][0]) << v;
        EXPECT_FLOAT_EQ(vertices[v].position[1], corners[v][1]) << v;
        EXPECT_EQ(vertices[v].colour[0], 255);
        EXPECT_EQ(vertices[v].colour[2], 0);
    }
    // Half its life later it is half way from red to blue, where the matrix
    // has moved it.
    Advance(instance, 5.0f);
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 0, 0, 1};
    BuildGeometry(instance, vertices, 4, camera, nullptr, moved);
    // The new matrix puts the centre at x = -4, so the left edge is at -4 - 1 = -5. A particle
    // already born follows the matrix given to the build.
    EXPECT_FLOAT_EQ(vertices[0].position[0], -5.0f);
    // Half of 255 is 127.5, which is rounded up to 128 for both colours.
    EXPECT_EQ(vertices[0].colour[0], 128);
    EXPECT_EQ(vertices[0].colour[2], 128);
    // No room, no particles.
    BuildGeometry(instance, nullptr, 0, camera, nullptr, moved);
    // The commands of the previous build must be gone too, or a caller would draw from vertices
    // that were never written.
    EXPECT_EQ(instance.commands.count, 0);
    // This brings the particle to age 10, its whole life, so there is nothing to draw even with
    // room in the buffer.
    Advance(instance, 5.0f);
    BuildGeometry(instance, vertices, 4, camera, nullptr, moved);
    EXPECT_EQ(instance.commands.count, 0);
    DestroyInstance(instance);
}

TEST_F(EffectInstance, ChildEffectsCannotMultiplyTheVerticesBeyondTheBound) {
    // Sixteen children of sixteen nodes of 4,096 textured quads each would
    // want 168 MB of vertices; the nodes past the bound draw nothing.
    EffectDescription big;
    big.name = "big";
    // 16 frames of 256 particles that live 16 frames make 4,096 alive at once. With 16 * 16 such
    // nodes, 4 vertices a quad and 40 bytes a vertex, that comes to 167,772,160 bytes.
    NodeDescription node = Sample(16, 16, 256).nodes[0];
    big.nodes.assign(kMaxNodes, node);
    EffectDescription effect;
    effect.name = "many";
    NodeDescription child;
    child.type = NODE_CHILD;
    child.reference = "big";
    effect.nodes.assign(kMaxNodes, child);
    const std::vector<uint8_t> bigBytes = tools::effectkit::WriteEffectDescription(big);
    InstanceRecord instance;
    ASSERT_TRUE(Make(instance, effect));
    // Each round answers all records, including those already answered, with the same bytes. The
    // loop ends because a reference is offered once and the child has none of its own.
    while (NextPendingReference(instance) != 0) {
        for (int32_t i = 0; i < instance.references.count; ++i) {
            instance.references.records[i].data = bigBytes.data();
            instance.references.records[i].size = uint32_t(bigBytes.size());
        }
    }
    BindReferences(instance);
    ASSERT_NE(instance.vertexBuffer, nullptr);
    EXPECT_LE(instance.vertexBuffer->size * 16, kMaxInstanceVertexBytes);
    // The lower limit shows that nodes are kept until the bound is nearly reached, instead of the
    // whole effect being dropped.
    EXPECT_GT(instance.vertexBuffer->size * 16, kMaxInstanceVertexBytes / 2);
    DestroyInstance(instance);
}

TEST_F(EffectInstance, NothingIsMadeOfBadBytesOrWithoutTheHook) {
    InstanceRecord instance;
    // Twenty bytes are fewer than the 24 of a description's header, and the ones not listed are
    // zero.
    const uint8_t junk[20] = {1, 2, 3};
    EXPECT_FALSE(MakeInstance(instance, junk, sizeof(junk)));
    // A record that holds no instance counts as finished, so a caller waiting for the end does not
    // wait forever after a failed make.
    EXPECT_TRUE(IsFinished(instance));
    // The description below is valid, so the missing hook is what makes this fail. TearDown clears
    // the hook again and finds no block left by either failure.
    SetMemoryHook(nullptr);
    EXPECT_FALSE(Make(instance, Sample(3, 5)));
    DestroyInstance(instance);  // harmless on an empty record
}

// Counts the blocks out at the moment. Allocate and Free pair the global operator new and delete,
// so a block must come back to the allocator that gave it.
class CountingAllocator : public gxd::MemoryAllocatorInterface {
public:
    void* Allocate(const gxd::AllocateRequest& request) override {
        ++m_blocks;
        return ::operator new(request.size);
    }
    void Free(const gxd::FreeRequest& request) override {
        --m_blocks;
        ::operator delete(request.block);
    }
    int32_t m_blocks = 0;
};

// The device lives in one block of the given allocator, which is declared first and so outlives
// it. Settings can be read only after a successful initialisation, and a refused attempt does not
// prevent a later one.
TEST(EffectDevice, LivesOnItsAllocatorAndKeepsItsSettings) {
    CountingAllocator allocator;
    gxd::GraphicsDevice* device = gxd::CreateDevice(allocator);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(allocator.m_blocks, 1);
    EXPECT_EQ(platform::effectkit::testing::LiveDeviceCount(), 1);
    EXPECT_EQ(gxd::GetDeviceSettings(device), nullptr);
    EXPECT_FALSE(gxd::InitializeDevice(device, gxd::DeviceSettings{}));
    gxd::DeviceSettings settings;
    int fake = 0;
    settings.device = reinterpret_cast<platform::d3d11::ID3D11Device*>(&fake);
    settings.context = reinterpret_cast<platform::d3d11::ID3D11DeviceContext*>(&fake);
    settings.value = 1;
    ASSERT_TRUE(gxd::InitializeDevice(device, settings));
    ASSERT_NE(gxd::GetDeviceSettings(device), nullptr);
    EXPECT_EQ(gxd::GetDeviceSettings(device)->value, 1);
    // Destroying the device must hand its block back to the allocator as well as lower the live
    // count.
    gxd::DestroyDevice(device);
    EXPECT_EQ(allocator.m_blocks, 0);
    EXPECT_EQ(platform::effectkit::testing::LiveDeviceCount(), 0);
}

}  // namespace
