// The effect manager's device bridge: the shader key tables and input
// layouts against the shader package; effects started by name drawn on the
// render thread where their matrix puts them (world effects through the
// camera, "2d_" effects on the 1024 x 576 screen), moved, killed, ended on
// the effect clock, frozen by a world step of 0, swapped by the blood-colour
// option; programs and textures made once and shared, buffers made per
// instance and released; and the main thread working on effects while the
// render thread draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../../../duzidorodir/Rendering/RenderingTestWindow.h"
#include "BisManager.h"
#include "BisShaderKeys.h"
#include "CCatAssetManager.h"
#include "EffectKitWriter.h"
#include "Engine/ZodivEngine.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "OptionSettings.h"
#include "PackageWriter.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace kit = platform::effectkit;
namespace gxd = platform::effectkit::gxd;
namespace w32 = platform::win32;
using kit::EffectDescription;
using kit::NodeDescription;

// Shader keys and tables.

TEST(BisShaderKeys, TableRowsAndLayoutKinds) {
    struct Row {
        int32_t key, vertex, pixel;
    };
    // The tables are many to one, so a program pair does not lead back to one key: keys 1 and 129
    // both give vertex 0 and pixel 1, and keys 16 and 2432 both give vertex 4 and pixel 16.
    const Row rows[] = {{0, 0, 0},      {1, 0, 1},      {8, 2, 8},       {16, 4, 16},     {17, 4, 17},
                        {129, 0, 1},    {384, 16, 128}, {385, 16, 129},  {2432, 4, 16},   {2433, 4, 17},
                        {2434, 4, 18},  {2435, 4, 19}};
    for (const Row& row : rows) {
        EXPECT_EQ(GetVertexShaderIndex(row.key), row.vertex) << "key " << row.key;
        EXPECT_EQ(GetPixelShaderIndex(row.key), row.pixel) << "key " << row.key;
    }
    // Each entry is first index, last index and layout kind, both ends included. The ranges join
    // up without a gap from 0 to 127, so a moved boundary shows up on either side of it.
    const int32_t layoutRanges[][3] = {{0, 3, 0}, {4, 7, 1}, {8, 11, 2}, {12, 15, 3}, {16, 31, 4}, {32, 63, 5}, {64, 127, 6}};
    for (const auto& range : layoutRanges) {
        for (int32_t v = range[0]; v <= range[1]; ++v) EXPECT_EQ(GetVertexLayoutKind(v), range[2]) << v;
    }
}

TEST(BisShaderKeys, EveryKeyNamesProgramsTheShaderPackageHolds) {
    // The package's numbering, its layouts and texture use agree with the
    // tables for every key; textured pixel programs get texture coordinates.
    for (int32_t key = 0; key < SHADER_KEY_COUNT; ++key) {
        const int32_t v = GetVertexShaderIndex(key);
        const int32_t p = GetPixelShaderIndex(key);
        // The upper bounds are asserted, not just expected, because v and p are passed on to the
        // kit's own lookups below.
        ASSERT_LT(v, tools::effectkit::kKitVertexProgramCount) << key;
        ASSERT_LT(p, tools::effectkit::kKitPixelProgramCount) << key;
        ASSERT_LT(p, 496) << key;
        EXPECT_EQ(tools::effectkit::KitVertexLayoutKind(v), GetVertexLayoutKind(v)) << key;
        const int32_t layout = GetVertexLayoutKind(v);
        if (tools::effectkit::KitPixelTextured(p)) {
            // Kinds 0 and 4 are the two of the seven layouts whose element lists, in
            // InputLayoutsAndTheTextureHash below, hold no element of usage 4. A textured pixel
            // program paired with either would have no coordinates to read.
            EXPECT_TRUE(layout != 0 && layout != 4) << key;
        }
    }
}

TEST(BisShaderKeys, ParticleAndMeshKeysFollowTheirFormulas) {
    // One node serves all the cases. That works because each case sets every field the loop
    // varies, so nothing is left over from the case before.
    NodeDescription node;
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t mode;
        float strength;
        const char* texture;
        int32_t textureMode;
        int32_t kinds[6];  // keys of node kinds 0-5
    };
    // Mode unset counts as 7 (group 0); modes 0-1, 2-3, 4-5 are groups 1-3.
    const Case cases[] = {
        {"plain", 0, 0, 0.0f, "", 0, {0, 128, 2432, 272, 384, 256}},
        {"mode 1", kit::NODE_MODE_SET, 1, 0.0f, "", 0, {1, 129, 2433, 273, 384, 257}},
        {"mode 5 masked", kit::NODE_MODE_SET | kit::NODE_FLAG_MASK, 5, 0.0f, "", 0, {7, 135, 2435, 275, 384, 263}},
        {"mode 6", kit::NODE_MODE_SET, 6, 0.0f, "", 0, {0, 128, 2432, 272, 384, 256}},
        {"strength", 0, 0, 2.0f, "", 0, {8, 136, 2432, 280, 384, 264}},
        {"texture mode 0", 0, 0, 0.0f, "t", 0, {16, 144, 2432, 272, 384, 272}},
        {"texture mode 6", kit::NODE_MODE_SET, 2, 0.0f, "t", 6, {114, 242, 2434, 274, 384, 370}},
        {"texture mode 7", 0, 0, 0.0f, "t", 7, {0, 128, 2432, 272, 384, 256}},
        {"mode without a texture", 0, 0, 0.0f, "", 3, {0, 128, 2432, 272, 384, 256}},
    };
    // The rows add up from separate terms. "texture mode 6" is mode group 2 plus 16 * (6 + 1), so
    // 114 for kind 0, 128 + 114 = 242 for kind 1 and 256 + 114 = 370 for kind 5. Kinds 2 and 3
    // take the mode group but not the texture or mask terms: 2432 + 2 and 272 + 2. Strength adds 8
    // to every kind but 2 and 4, and kind 4 stays at 384 throughout.
    for (const Case& c : cases) {
        node.flags = c.flags;
        node.mode = c.mode;
        node.strength = c.strength;
        node.texture = c.texture;
        node.textureMode = c.textureMode;
        for (int32_t kind = 0; kind < 6; ++kind) {
            EXPECT_EQ(CalcParticleShaderKey(kind, &node), c.kinds[kind]) << c.what << ", node kind " << kind;
        }
    }
    // A mesh node with nothing else set gives the bare base of 384, and the later expectations are
    // written as that base plus their terms.
    NodeDescription mesh;
    mesh.type = kit::NODE_MESH;
    EXPECT_EQ(CalcMeshShaderKey(&mesh, 0), 384);
    mesh.flags = kit::NODE_MODE_SET | kit::NODE_FLAG_LIT | kit::NODE_FLAG_FOG | kit::NODE_FLAG_RIM;
    mesh.mode = 4;
    mesh.strength = 1.0f;
    // Mode 4 is in group 3 and gives the 3. The other five terms are separate bits, one for each
    // further setting turned on here: lit, fog, rim, strength and mesh type. Together they make
    // the 191 used further down.
    mesh.meshType = 1;
    EXPECT_EQ(CalcMeshShaderKey(&mesh, 0), 384 + 3 + 4 + 8 + 16 + 32 + 128);
    mesh.texture = "t";
    // The texture term 1792 is 7 * 256, just as a particle with the same texture mode gets 7 * 16
    // = 112.
    mesh.textureMode = 6;
    EXPECT_EQ(CalcMeshShaderKey(&mesh, 0), 384 + 3 + 4 + 8 + 16 + 32 + 128 + 1792);
    // The texture query answers for a second texture and a later argument.
    mesh.texture.clear();
    // The flags, mode, strength and mesh type set earlier still stand, so the base remains 384 +
    // 191 and just the texture term can differ between the two argument values.
    mesh.texture1 = "u";
    mesh.textureMode = 1;
    EXPECT_EQ(CalcMeshShaderKey(&mesh, 0), 384 + 191);
    EXPECT_EQ(CalcMeshShaderKey(&mesh, 1), 384 + 191 + 1024);
}

TEST(BisShaderKeys, KitVerticesMatchTheirProgramsLayout) {
    // Whatever a particle node says, the vertices the kit builds for it are
    // the ones its program's layout reads.
    for (int32_t kind = 0; kind < 6; ++kind) {
        for (const char* texture : {"", "t"}) {
            // The values -1 and 7 lie just outside the accepted range 0 to 6, and 0 and 6 are its
            // ends, so an off-by-one in the range test is caught on both sides.
            for (int32_t textureMode : {-1, 0, 3, 6, 7}) {
                NodeDescription node;
                node.drawKind = kind;
                node.texture = texture;
                node.textureMode = textureMode;
                const int32_t layout = GetVertexLayoutKind(GetVertexShaderIndex(CalcParticleShaderKey(kind, &node)));
                const bool textured = !node.texture.empty() && textureMode >= 0 && textureMode <= 6;
                // The order of the choices matters: kind 4 has its own layout with or without a
                // texture, and kinds 2 and 3 carry texture coordinates even when untextured. For
                // kinds 0, 1 and 5 the texture decides. Kind 0 with a texture and mode 3 has key
                // 16 * 4 = 64 and needs layout 1; with mode 7 its key is 0 and it needs layout 0.
                const int32_t kitLayout = kind == 4 ? 4 : kind == 2 || kind == 3 || textured ? 1 : 0;
                EXPECT_EQ(layout, kitLayout) << "kind " << kind << " texture '" << texture << "' mode " << textureMode;
            }
        }
    }
}

TEST(BisShaderKeys, InputLayoutsAndTheTextureHash) {
    // The same description is reused for all the cases on purpose. After the nine elements of kind
    // 3 come the three of kind 4, so a builder that left old elements behind would fail the
    // comparison of all 16 slots.
    gxd::ProgramDescription description{};
    struct Case {
        int32_t kind;
        std::vector<std::array<int32_t, 3>> elements;
    };
    // Each triple is type, usage and index, in the order the elements must stand. Kinds 7 and -1
    // fall outside the known layouts on either side and must give a count of 0.
    const Case cases[] = {
        {0, {{2, 0, 0}, {6, 3, 0}}},
        {1, {{2, 0, 0}, {6, 3, 0}, {1, 4, 0}, {3, 4, 2}}},
        {2, {{2, 0, 0}, {6, 3, 0}, {1, 4, 0}, {1, 4, 1}, {3, 4, 2}, {3, 4, 3}}},
        {3, {{2, 0, 0}, {6, 3, 0}, {1, 4, 0}, {1, 4, 1}, {3, 4, 2}, {3, 4, 3}, {2, 5, 0}, {2, 6, 0}, {2, 1, 0}}},
        {4, {{2, 0, 0}, {2, 1, 0}, {6, 3, 0}}},
        {5, {{2, 0, 0}, {2, 1, 0}, {6, 3, 0}, {1, 4, 0}}},
        {6, {{2, 0, 0}, {2, 1, 0}, {6, 3, 0}, {1, 4, 0}, {1, 4, 1}}},
        {7, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        BuildVertexLayout(description, c.kind);
        ASSERT_EQ(description.elementCount, c.elements.size()) << c.kind;
        for (size_t i = 0; i < 16; ++i) {
            const gxd::InputElement& e = description.elements[i];
            // Slots past the element count have to read -1, -1, 0; a zeroed slot would fail here,
            // as 0 is itself a usage in the lists above.
            const std::array<int32_t, 3> expected = i < c.elements.size() ? c.elements[i] : std::array<int32_t, 3>{-1, -1, 0};
            EXPECT_EQ((std::array<int32_t, 3>{e.type, e.usage, e.index}), expected) << c.kind << " element " << i;
        }
    }
    // 32-bit FNV-1a over 16-bit units: "a" is 0x811C9DC5 ^ 0x61 times the prime.
    const char16_t a[] = u"a";
    EXPECT_EQ(HashEffectTextureName(a), (2166136261u ^ 0x61u) * 16777619u);
    // One character above 0xFF shows that the hash takes a whole 16-bit unit in a single round.
    // Hashing it byte by byte would run two rounds and give another value.
    const char16_t wide[] = {0x3042, 0};
    EXPECT_EQ(HashEffectTextureName(wide), (2166136261u ^ 0x3042u) * 16777619u);
    EXPECT_EQ(HashEffectTextureName(u""), 2166136261u);
}

// Drawing.

constexpr int kWidth = 128;
// 128 x 72 has the shape of the 1024 x 576 effect screen at one eighth of its size, so screen
// units divide by 8 to give pixels: the 40 unit "2d_dot" is 5 pixels wide.
constexpr int kHeight = 72;

// Start and end values are equal, so size and colour hold still and a test may sample the dot on
// any frame. Life is counted in frames: 600 of them at 1/60 second are ten seconds, more than any
// test here plays.
NodeDescription Dot(float size, float r, float g, float b, int32_t life = 600) {
    NodeDescription node;
    node.emitFrames = 0;
    node.particleFrames = life;
    node.startSize = node.endSize = size;
    const float colour[4] = {r, g, b, 1.0f};
    for (int i = 0; i < 4; ++i) node.startColour[i] = node.endColour[i] = colour[i];
    node.flags = kit::NODE_TWO_SIDED;
    return node;
}

EffectDescription MakeEffect(const char* name, std::vector<NodeDescription> nodes) {
    EffectDescription effect;
    effect.name = name;
    effect.nodes = std::move(nodes);
    return effect;
}

// The suite starts the engine and writes the packages once; every test then gets its own window,
// render thread, renderer and effect manager, and loads the packages afresh. A test starts effects
// from the main thread and calls DrawFrame, which has the render thread draw them and reads the
// picture back for Near and Black. TearDown takes everything down again and checks that no
// instance, buffer, program, texture or device object is left.
class BisDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        s_dir = new testsupport::TempDir;
        WritePackages(s_dir->path());
    }
    static void TearDownTestSuite() {
        FnameTable::Free();
        delete s_dir;
        TerminateEngine();
    }

    static void WritePackages(const std::filesystem::path& dir) {
        zodivtools::FnameWriter table;
        // Writes one package to disk and notes its path in the name table under "SYSTEM", the name
        // and the type. The table is parsed after the last call, so a package added later than
        // that could not be found.
        auto add = [&](const zodivtools::PackageWriter& package, const char* file, const char* name, const char* type) {
            const std::string path = (dir / file).string();
            ASSERT_TRUE(zodivtools::WriteBytes(path, package.write({})));
            table.add("SYSTEM", name, type, path);
        };
        // The dot is white so that the colour read back is that of the texture itself.
        NodeDescription textured = Dot(1.0f, 1.0f, 1.0f, 1.0f);
        textured.texture = "blue";
        NodeDescription missing = textured;
        missing.texture = "no_such_texture";
        // Yellow has equal red and green and no blue, so the mesh test can check the hue without
        // knowing how bright the light makes it.
        NodeDescription cube = Dot(1.0f, 1.0f, 1.0f, 0.0f);
        cube.type = kit::NODE_MESH;
        cube.reference = "cube";
        // This is an assignment, so it replaces the two-sided flag that Dot set, and the cube is
        // left with the lit flag alone.
        cube.flags = kit::NODE_FLAG_LIT;
        NodeDescription child;
        child.type = kit::NODE_CHILD;
        child.reference = "red_dot";
        NodeDescription screenDot = Dot(40.0f, 0.0f, 1.0f, 0.0f);
        screenDot.depthFunc = 7;
        // Five frames of life and three of emission make the effect last seven frames in all: the
        // last particle is born on frame 2 and is gone at frame 7.
        NodeDescription shortLived = Dot(1.0f, 1.0f, 0.0f, 0.0f, 5);
        shortLived.emitFrames = 3;
        NodeDescription fading = Dot(1.0f, 1.0f, 1.0f, 1.0f, 60);
        fading.endColour[1] = fading.endColour[2] = 0.0f;  // white to red over its life
        zodivtools::PackageWriter resident;
        for (const EffectDescription& effect :
             {MakeEffect("red_dot", {Dot(1.0f, 1.0f, 0.0f, 0.0f)}), MakeEffect("2d_dot", {screenDot}),
              MakeEffect("blood_hit00_red", {Dot(1.0f, 1.0f, 0.0f, 0.0f)}),
              MakeEffect("blood_hit00_white", {Dot(1.0f, 1.0f, 1.0f, 1.0f)}), MakeEffect("textured", {textured}),
              MakeEffect("missing_texture", {missing}), MakeEffect("cube_fx", {cube}), MakeEffect("parent", {child}),
              MakeEffect("short", {shortLived}), MakeEffect("fading", {fading})}) {
            resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
        }
        add(resident, "resident.cat", "Bishamon", "resident");
        zodivtools::PackageWriter disposable;
        // The names given here must match the texture and reference strings of the nodes above.
        // "no_such_texture" is left out of the package, which is what makes the "missing_texture"
        // effect a test of that case.
        disposable.addFile(7, tools::effectkit::WriteCubeMesh(0xFFFFFFFFu), "cube");
        // Red is in the low byte of the texture's colour word and blue in the third, so 0xFFFF0000
        // is opaque blue; the drawing test reads it back as 0, 0, 255.
        disposable.addFile(8, tools::effectkit::WriteSolidTexture(4, 4, 0xFFFF0000u), "blue");
        add(disposable, "disposable.cat", "Bishamon", "disposable");
        zodivtools::PackageWriter shader;
        tools::effectkit::AddKitPrograms(
            [&shader](int32_t type, const std::vector<uint8_t>& bytes) { shader.addFile(type, bytes); });
        add(shader, "shader.cat", "Bishamon", "shader");
        const std::vector<uint8_t> bytes = table.write();
        FnameTable::Clear();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "effect.fnm"), PE_NOERR);
    }

    void SetUp() override {
        // Counted before anything is created, so that TearDown can compare against it once
        // everything made for the test has been given back.
        m_liveObjects = platform::d3d11::testing::LiveObjectCount();
        m_description.m_window = renderingtest::OpenTestWindow("EffectDraw", m_width, m_height);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        ASSERT_EQ(PRenderThread::GetInstance().initialize(), PE_NOERR);
        // One block holds both rings: 1048576 + 524288 = 1572864 bytes. It has to outlive the
        // renderer's use of it, which is why TearDown terminates the renderer before freeing it.
        m_storage = AllocateAlignedMemory(1572864, 16);
        ASSERT_EQ(m_renderer.initializeRings(m_storage, 1048576, 524288), PE_NOERR);
        // The aspect goes in before the projection matrix is worked out from it: 128 / 72 is about
        // 1.78, and the square window of the derived fixture gives 1.
        m_camera.m_aspect = float(m_width) / float(m_height);
        m_camera.updateProjectionMatrix();
        m_camera.updateViewMatrices();
        // The option outlives a single test, and the blood colour test leaves it at 2, so every
        // test begins by putting it back to 0.
        SetOptionBloodColor(0);
        CBisManager::Create();
        ASSERT_NE(CBisManager::GetInstance(), nullptr);
        Load();
    }
    void TearDown() override {
        // The render thread may still be inside the callback, using the manager and the camera.
        // Destroying the manager before it has finished would pull both the instances and their
        // buffers from under it.
        m_renderer.waitForRenderThread();
        CBisManager::Destroy();
        EXPECT_EQ(kit::testing::LiveInstanceCount(), 0);
        EXPECT_EQ(kit::testing::LiveDeviceCount(), 0);
        EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 0);
        EXPECT_EQ(gxd::testing::LiveIndexBufferCount(), 0);
        EXPECT_EQ(gxd::testing::LiveProgramCount(), 0);
        EXPECT_EQ(gxd::testing::LiveTextureCount(), 0);
        m_renderer.terminate();
        FreeMemory(m_storage);
        PRenderThread::GetInstance().terminate();
        PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        // Compared last, because the render interface still holds device objects of its own until
        // it has been terminated.
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), m_liveObjects);
    }

    // Runs the three loads as children of one recorder task and steps frames until each has
    // reported an event. A negative event code means a failed load; the others are handed to
    // FinishPackage. The manager must exist before this is called.
    static void Load() {
        auto* root = new testsupport::EventRecorder;
        for (int32_t kind : {0, 1, 4}) root->AddChild(CBisManager::LoadPackage(kind, kind));
        ASSERT_GE(testsupport::RunFramesUntil(root, [&] { return root->m_events.size() == 3; }), 0);
        for (vor::TaskEventCode code : root->m_events) {
            ASSERT_GE(code, 0) << "a package did not load";
            CBisManager::FinishPackage(code);
        }
        delete root;
    }

    // One frame: the steps, then a black picture with the effects drawn by
    // the render thread; read back as a capture reads it.
    void DrawFrame(float worldStep = 1.0f / 60.0f, float screenStep = 1.0f / 60.0f) {
        // The steps are set before the frame is handed over, since the render thread's update for
        // this frame works with them.
        CBisManager::SetTimeStep(worldStep, screenStep);
        Submit();
        // The picture is complete once the render thread is idle, and only then is the context
        // lock taken to copy it out on this thread.
        m_renderer.waitForRenderThread();
        PRenderContextLock lock;
        m_pixels = renderingtest::ReadBackBuffer(PRenderInterface::GetInstance());
        ASSERT_EQ(m_pixels.size() % size_t(m_height), 0u);
        // The row pitch is worked out from what came back instead of being assumed to be width *
        // 4, so rows with padding are still addressed correctly. Without padding, 36864 bytes over
        // 72 rows give 512.
        m_pitch = m_pixels.size() / size_t(m_height);
    }
    // Queues one frame and returns without waiting. The camera goes along as a pointer, so it has
    // to stay alive and unchanged until waitForRenderThread has returned.
    void Submit() {
        ASSERT_EQ(m_renderer.setClearColor(0.0f, 0.0f, 0.0f, 0.0f), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        ASSERT_EQ(m_renderer.insertCallback(CBisManager::RenderCallback, &m_camera), PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    }
    // Four bytes a pixel, with row 0 at the top. The pointer leads into m_pixels, which the next
    // DrawFrame replaces, so a value to be compared across frames must be copied first.
    const uint8_t* Pixel(int x, int y) const { return &m_pixels[size_t(y) * m_pitch + size_t(x) * 4]; }
    bool Black(int x, int y) const { return Pixel(x, y)[0] < 8 && Pixel(x, y)[1] < 8 && Pixel(x, y)[2] < 8; }
    ::testing::AssertionResult Near(int x, int y, int r, int g, int b) const {
        const uint8_t* p = Pixel(x, y);
        if (std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1])
                                             << ", " << int(p[2]) << ", not " << r << ", " << g << ", " << b;
    }

    // An unrotated, unscaled matrix with the position in its last four floats. To the default
    // camera x is right, y is up and negative z is ahead; for "2d_" effects x and y are screen
    // units from the centre.
    static std::array<float, 16> At(float x, float y, float z) {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    }

    static inline testsupport::TempDir* s_dir = nullptr;
    // The size is a member and not the constant itself so that a derived fixture can change it in
    // its constructor, before SetUp opens the window.
    int m_width = kWidth;
    int m_height = kHeight;
    size_t m_liveObjects = 0;
    PRenderWindowDescription m_description;
    void* m_storage = nullptr;
    PRenderer m_renderer;
    PCameraPerspective m_camera;
    std::vector<uint8_t> m_pixels;
    size_t m_pitch = 0;
};

TEST_F(BisDrawTest, AnEffectIsDrawnAtItsMatrixFollowsItAndGoesWhenKilled) {
    // Five units ahead of the camera a unit quad is about 17 pixels wide.
    const int64_t id = CBisManager::Play("red_dot", At(0.0f, 0.0f, -5.0f).data());
    ASSERT_NE(id, 0);
    DrawFrame();
    EXPECT_TRUE(Near(kWidth / 2, kHeight / 2, 255, 0, 0));
    // The quad reaches about 8.5 pixels to either side of the centre, so 15 pixels out is clear of
    // it with room to spare.
    EXPECT_TRUE(Black(kWidth / 2 + 15, kHeight / 2));
    EXPECT_TRUE(Black(2, 2));
    // Moved one and a half units to the right: about 26 pixels.
    CBisManager::SetMatrix(id, At(1.5f, 0.0f, -5.0f).data());
    DrawFrame();
    EXPECT_TRUE(Black(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(Near(kWidth / 2 + 26, kHeight / 2, 255, 0, 0));
    CBisManager::Kill(id);
    DrawFrame();
    EXPECT_TRUE(Black(kWidth / 2 + 26, kHeight / 2));
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 1);  // waiting to be released
    DrawFrame();
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0);
    EXPECT_TRUE(CBisManager::IsEnd(id));
    EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 0);
    EXPECT_EQ(gxd::testing::LiveIndexBufferCount(), 0);
}

// The kit binds its own constant buffers and shaders on the engine's device:
// afterwards the engine sends its own bindings again instead of trusting
// what its caches last sent.
TEST_F(BisDrawTest, AfterTheKitDrawsTheEngineSendsItsOwnBindingsAgain) {
    namespace d3d = platform::d3d11;
    PRenderInterface& ri = PRenderInterface::GetInstance();
    d3d::ID3D11Buffer* constants = nullptr;
    {
        PRenderContextLock lock;
        d3d::D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = 64;
        desc.Usage = d3d::D3D11_USAGE_DEFAULT;
        desc.BindFlags = d3d::D3D11_BIND_CONSTANT_BUFFER;
        ASSERT_EQ(ri.getDevice()->CreateBuffer(&desc, nullptr, &constants), d3d::S_OK);
        // The first call puts the buffer in the engine's cache; the checks below then ask for the
        // same binding again.
        SetConstantBufferThroughCache(&ri, 0, 0, constants);
    }
    // Repeats the binding with call recording on and tells whether it reached the device exactly
    // once. The log is emptied first so that earlier calls are not counted, and the lock is given
    // back on return so that frames can be drawn between two checks.
    auto sendsAgain = [&] {
        PRenderContextLock lock;
        d3d::testing::TakeCallLog();
        d3d::testing::RecordCalls(true);
        SetConstantBufferThroughCache(&ri, 0, 0, constants);
        d3d::testing::RecordCalls(false);
        const std::vector<std::string> log = d3d::testing::TakeCallLog();
        return std::count(log.begin(), log.end(), std::string("VSSetConstantBuffers(0, 1)")) == 1;
    };
    EXPECT_FALSE(sendsAgain()) << "the same binding twice makes no call";
    CBisManager::Play("red_dot", At(0.0f, 0.0f, -5.0f).data());
    DrawFrame();
    EXPECT_TRUE(Near(kWidth / 2, kHeight / 2, 255, 0, 0));
    EXPECT_TRUE(sendsAgain()) << "the kit's vertex constants took slot 0";
    CBisManager::KillAll();
    DrawFrame();
    DrawFrame();
    PRenderContextLock lock;
    // Slot 0 is unbound through the cache before the buffer is released, so the cache does not
    // keep a pointer to a buffer that is gone.
    SetConstantBufferThroughCache(&ri, 0, 0, nullptr);
    constants->Release();
}

TEST_F(BisDrawTest, WorldEffectsAreSeenThroughTheCamera) {
    // The camera a unit and a half to the left, turned to look down the
    // world's -x axis, sees a dot five units along it in the middle.
    PWorldMatrix place;
    // A quarter turn about y takes the camera's forward direction from -z to -x. Standing at x =
    // -1.5, it has the dot at x = -6.5 five units ahead, the same distance as in the other tests.
    place.setMatrix(Vectormath::Aos::Matrix4(Vectormath::Aos::Matrix3::rotationY(1.5707964f),
                                             Vectormath::Aos::Vector3(-1.5f, 0.0f, 0.0f)));
    m_camera.m_localToWorldMatrix = &place;
    m_camera.updateViewMatrices();
    CBisManager::Play("red_dot", At(-6.5f, 0.0f, 0.0f).data());
    DrawFrame();
    EXPECT_TRUE(Near(kWidth / 2, kHeight / 2, 255, 0, 0));
    // A unit up in the world is a unit up on the screen: about 17 pixels.
    CBisManager::KillAll();
    CBisManager::Play("red_dot", At(-6.5f, 1.0f, 0.0f).data());
    DrawFrame();
    DrawFrame();
    EXPECT_TRUE(Black(kWidth / 2, kHeight / 2));
    EXPECT_TRUE(Near(kWidth / 2, kHeight / 2 - 17, 255, 0, 0));
    // The camera points at a local matrix, and the render thread reads the camera. It must be idle
    // before the pointer is cleared, and the pointer must be cleared before the matrix goes out of
    // scope.
    m_renderer.waitForRenderThread();
    m_camera.m_localToWorldMatrix = nullptr;
}

TEST_F(BisDrawTest, EffectsEndOnTheEffectClockAndAStoppedWorldFreezesThem) {
    const int64_t shortId = CBisManager::Play("short", At(-1.5f, 0.0f, -5.0f).data());
    const int64_t fadingId = CBisManager::Play("fading", At(1.5f, 0.0f, -5.0f).data());
    DrawFrame();
    EXPECT_TRUE(Near(kWidth / 2 - 26, kHeight / 2, 255, 0, 0));
    const int fadingX = kWidth / 2 + 26;
    EXPECT_EQ(Pixel(fadingX, kHeight / 2)[0], 255);  // white, one frame into its second
    // One frame of sixty has passed, so green has dropped to about 255 * 59 / 60 = 251.
    EXPECT_GE(Pixel(fadingX, kHeight / 2)[1], 245);
    // The world stopped (pause bit 8 in the game): nothing advances or ends.
    std::vector<uint8_t> before(Pixel(fadingX, kHeight / 2), Pixel(fadingX, kHeight / 2) + 4);
    for (int i = 0; i < 20; ++i) DrawFrame(0.0f);
    EXPECT_FALSE(CBisManager::IsEnd(shortId));
    EXPECT_EQ(std::vector<uint8_t>(Pixel(fadingX, kHeight / 2), Pixel(fadingX, kHeight / 2) + 4), before);
    // Running again: born on frames 0-2, each living five frames, it has
    // ended once seven frames have passed.
    for (int frame = 1; frame < 7; ++frame) {
        // The count includes the frame drawn before the stop, so frame n is checked after n
        // running frames. The six turns of this loop bring the total to seven; the twenty stopped
        // frames count for nothing.
        EXPECT_FALSE(CBisManager::IsEnd(shortId)) << frame;
        DrawFrame();
    }
    EXPECT_TRUE(CBisManager::IsEnd(shortId));
    DrawFrame();
    EXPECT_TRUE(Black(kWidth / 2 - 26, kHeight / 2));
    // Half a second on the other fades half way to red.
    for (int i = 0; i < 22; ++i) DrawFrame();
    // By now 1 + 6 + 1 + 22 = 30 running frames have passed out of a life of 60, which puts green
    // at half of 255, about 128.
    const uint8_t* half = Pixel(fadingX, kHeight / 2);
    EXPECT_EQ(half[0], 255);
    EXPECT_NEAR(half[1], 128, 8);
    EXPECT_FALSE(CBisManager::IsEnd(fadingId));
}

TEST_F(BisDrawTest, ScreenEffectsAreOnTheScreenWhateverTheCamera) {
    // x 256 of the 1024-wide screen centred on 0 is three quarters across.
    CBisManager::Play("2d_dot", At(256.0f, 0.0f, 0.0f).data());
    // Twenty units in from the left and top edges is 2.5 pixels at one eighth scale, so the five
    // pixel dot fills the corner and covers pixel (2, 2).
    CBisManager::Play("2d_dot", At(-512.0f + 20.0f, 288.0f - 20.0f, 0.0f).data());
    DrawFrame();
    EXPECT_TRUE(Near(kWidth * 3 / 4, kHeight / 2, 0, 255, 0));
    EXPECT_TRUE(Near(2, 2, 0, 255, 0));  // the top left corner
    EXPECT_TRUE(Black(kWidth / 2, kHeight / 2));
    // A world step of 0 does not stop a screen effect's drawing.
    DrawFrame(0.0f);
    EXPECT_TRUE(Near(kWidth * 3 / 4, kHeight / 2, 0, 255, 0));
}

// The same screen effects in a square window: the 1024 x 576 screen fills
// the window whatever its shape.
class BisSquareDrawTest : public BisDrawTest {
protected:
    // The base constructor has already set 128 x 72; SetUp runs after this body and uses the new
    // size for both the window and the camera's aspect.
    BisSquareDrawTest() {
        m_width = 64;
        m_height = 64;
    }
};

TEST_F(BisSquareDrawTest, ScreenEffectsFillTheWindowWhateverItsShape) {
    // Each axis scales by itself: (256 + 512) / 1024 and (288 + 144) / 576 are both three
    // quarters, which is pixel 48 of 64. Pixel (48, 16), checked below, is where the dot would
    // land if y were upside down.
    CBisManager::Play("2d_dot", At(256.0f, -144.0f, 0.0f).data());
    DrawFrame();
    // Three quarters across, three quarters down.
    EXPECT_TRUE(Near(48, 48, 0, 255, 0));
    EXPECT_TRUE(Black(32, 32));
    EXPECT_TRUE(Black(48, 16));
}

TEST_F(BisDrawTest, BloodNamesAreSwappedByTheBloodColourOption) {
    struct Case {
        int32_t option;
        int r, g, b;
    };
    const Case cases[] = {{0, 255, 0, 0}, {1, 255, 255, 255}, {2, 0, 0, 0}};  // no black effect: nothing drawn
    for (const Case& c : cases) {
        // The option is set before Play because the name is swapped when the effect starts. With
        // option 2 the swapped name matches no effect, so Play returns 0 and the picture stays
        // black.
        SetOptionBloodColor(c.option);
        const int64_t id = CBisManager::Play("blood_hit00_red", At(0.0f, 0.0f, -5.0f).data());
        EXPECT_EQ(id != 0, c.option != 2);
        DrawFrame();
        EXPECT_TRUE(Near(kWidth / 2, kHeight / 2, c.r, c.g, c.b)) << "option " << c.option;
        CBisManager::KillAll();
        // Lets the killed dot disappear before the next colour is drawn in the same place.
        DrawFrame();
    }
}

TEST_F(BisDrawTest, TexturesMeshesAndChildEffectsDraw) {
    const int64_t textured = CBisManager::Play("textured", At(-2.0f, 0.0f, -5.0f).data());
    const int64_t cube = CBisManager::Play("cube_fx", At(0.0f, 0.0f, -5.0f).data());
    const int64_t parent = CBisManager::Play("parent", At(2.0f, 0.0f, -5.0f).data());
    ASSERT_NE(textured, 0);
    ASSERT_NE(cube, 0);
    ASSERT_NE(parent, 0);
    DrawFrame();
    EXPECT_TRUE(Near(kWidth / 2 - 35, kHeight / 2, 0, 0, 255));  // the blue texture
    EXPECT_TRUE(Near(kWidth / 2 + 35, kHeight / 2, 255, 0, 0));  // the child's red dot
    // The cube's front face, lit by the ambient light only, in its yellow.
    const uint8_t* front = Pixel(kWidth / 2, kHeight / 2);
    // The brightness depends on the ambient light, so red just has to be clearly above black,
    // while equal red and green with almost no blue identify the cube's own yellow.
    EXPECT_GT(front[0], 20);
    EXPECT_EQ(front[0], front[1]);
    EXPECT_LT(front[2], 8);
}

TEST_F(BisDrawTest, MissingTexturesStillDrawWithNothingBound) {
    // The counter runs on from earlier tests, so the check is on the difference: one node, one
    // draw call.
    const int before = gxd::testing::DrawCallCount();
    const int64_t id = CBisManager::Play("missing_texture", At(0.0f, 0.0f, -5.0f).data());
    ASSERT_NE(id, 0);
    EXPECT_EQ(gxd::testing::LiveTextureCount(), 0);
    DrawFrame();
    EXPECT_EQ(gxd::testing::DrawCallCount(), before + 1);
}

TEST_F(BisDrawTest, ADeviceObjectThatCannotBeMadeStaysNull) {
    // The dynamic vertex buffer is the first object made: without it the
    // instance lives on and draws nothing; the next start gets its own.
    platform::d3d11::testing::FailNextCall("CreateBuffer");
    // The failure applies to a single CreateBuffer call, which this Play uses up; the later Play
    // therefore gets its buffers. The id is still valid, since a missing buffer does not stop the
    // instance from existing.
    const int64_t failed = CBisManager::Play("red_dot", At(0.0f, 0.0f, -5.0f).data());
    ASSERT_NE(failed, 0);
    EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 0);
    DrawFrame();
    EXPECT_TRUE(Black(kWidth / 2, kHeight / 2));
    CBisManager::Play("red_dot", At(0.0f, 0.0f, -5.0f).data());
    DrawFrame();
    EXPECT_TRUE(Near(kWidth / 2, kHeight / 2, 255, 0, 0));
    EXPECT_FALSE(CBisManager::IsEnd(failed));
}

TEST_F(BisDrawTest, ProgramsAndTexturesAreSharedAndBuffersAreEachInstances) {
    const int64_t first = CBisManager::Play("textured", At(0.0f, 0.0f, -5.0f).data());
    const int32_t programs = gxd::testing::LiveProgramCount();
    EXPECT_EQ(programs, 1);
    EXPECT_EQ(gxd::testing::LiveTextureCount(), 1);
    EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 1);
    EXPECT_EQ(gxd::testing::LiveIndexBufferCount(), 1);
    const int64_t second = CBisManager::Play("textured", At(1.0f, 0.0f, -5.0f).data());
    EXPECT_EQ(gxd::testing::LiveProgramCount(), programs);
    EXPECT_EQ(gxd::testing::LiveTextureCount(), 1);
    EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 2);
    EXPECT_EQ(gxd::testing::LiveIndexBufferCount(), 2);
    CBisManager::Play("cube_fx", At(0.0f, 0.0f, -5.0f).data());  // its own program and mesh buffers
    EXPECT_EQ(gxd::testing::LiveProgramCount(), programs + 1);
    // The two textured instances own one vertex buffer each and the cube adds a third. Killing the
    // first instance brings the count down to 2, while its program stays.
    EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 3);
    CBisManager::Kill(first);
    // Two frames are needed: after the first the killed instance is no longer drawn but still
    // waits to be released, and the second lets it go.
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(gxd::testing::LiveVertexBufferCount(), 2);
    EXPECT_EQ(gxd::testing::LiveProgramCount(), programs + 1);  // kept as long as the device
    EXPECT_FALSE(CBisManager::IsEnd(second));
}

TEST_F(BisDrawTest, TheMainThreadWorksOnEffectsWhileTheRenderThreadDraws) {
    // Frames are handed over without waiting, so the render thread's update
    // and drawing run beside the starts, moves and kills.
    std::vector<int64_t> ids;
    for (int frame = 0; frame < 24; ++frame) {
        CBisManager::SetTimeStep(1.0f / 60.0f, 1.0f / 60.0f);
        Submit();
        ids.push_back(CBisManager::Play(frame % 2 == 0 ? "red_dot" : "2d_dot", At(0.0f, 0.0f, -5.0f).data()));
        for (int64_t id : ids) CBisManager::SetMatrix(id, At(0.1f * float(frame % 5), 0.0f, -5.0f).data());
        // Ids are reused on purpose after they were killed. Id 1 is killed on frame 2 and stopped
        // on frame 3, and the loop above goes on moving killed ids, so calls on dead instances
        // have to be harmless. Eight of the 24 effects are killed this way.
        if (frame % 3 == 2) CBisManager::Kill(ids[size_t(frame) / 2]);
        if (frame % 4 == 3) CBisManager::Stop(ids[size_t(frame) / 3]);
        // The answer is not used; the call is there so that a query also runs beside the render
        // thread's work.
        CBisManager::IsEnd(ids.front());
    }
    // The render thread has to be idle before the instances are counted, or the number could
    // change during the check.
    m_renderer.waitForRenderThread();
    EXPECT_GT(CBisManager::GetInstance()->GetInstanceCount(), 0);
    CBisManager::KillAll();
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(CBisManager::GetInstance()->GetInstanceCount(), 0);
}

}  // namespace
