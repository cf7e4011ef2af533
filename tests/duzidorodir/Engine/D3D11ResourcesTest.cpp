// A cluster written by the tools' writer with textures of every kind, a
// sampler, a pass state and a program: after it loads on a started engine its objects
// exist on the device once, a texture reads back its stored bytes, and
// destroying the cluster gives every device object back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Engine/ZodivEngineD3D11Resources.h"
#include "Gameplay/ZodivTrigger.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "PassPrograms.h"
#include "Rendering/Base/ZodivRenderingBufferBase.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClusterWriter.h"
#include "d3d11/D3D11Device.h"
#include "win32/Win32Window.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;
namespace w32 = platform::win32;
namespace d3d = platform::d3d11;
namespace binary = Zodiv::PSerialization::PBinary;

using scenetest::FirstOf;

// Fills a buffer with first, first + 7, first + 14 and so on, wrapping at 256. Since 7 is odd, no
// value repeats within 256 bytes, so a comparison notices data read from a wrong offset. Bytes(40,
// 1) starts 1, 8, 15, and its element 37 is 260, stored as 4.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i * 7);
    return bytes;
}

// Starts the engine and a render interface on a small window for each test, and counts the device
// objects alive before anything is loaded. A test builds a file in memory, passes it to Load and
// inspects m_cluster. TearDown destroys that cluster while the device still exists and expects the
// count to be back where it started, so every test also checks for leaks.
class ClusterD3D11Resources : public ::testing::Test {
protected:
    // The order matters: formats and class members are registered before the engine starts, and
    // the window exists before the render interface is initialised from it. A failed ASSERT here
    // makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        // What the rendering module registers before the Direct3D 11 step.
        PType::registerType(GetTypeDescriptor<PTextureFormatBase>());
        // The tests look up "RGBA8" by name among these formats. TearDown unregisters them again,
        // so each test starts with its own registration.
        PTextureFormatBase::RegisterFormats();
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PTextureCommonBase>(), GetTypeDescriptor<PTexture2DBase>(),
              GetTypeDescriptor<PTexture3DBase>(), GetTypeDescriptor<PTextureCubeMapBase>(),
              GetTypeDescriptor<PRenderTargetBase>(), GetTypeDescriptor<PSamplerStateBase>(),
              GetTypeDescriptor<PShaderPassStateBase>(), GetTypeDescriptor<PTexture2D>(),
              GetTypeDescriptor<PTexture3D>(), GetTypeDescriptor<PTextureCubeMap>(),
              GetTypeDescriptor<PSamplerState>(), GetTypeDescriptor<PShaderFragmentProgram>()}) {
            // The descriptors outlive a single test, so the check keeps a later test from
            // registering the same members a second time.
            if (!c->membersRegistered()) c->registerMembers();
        }
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        d3d::testing::ResetDevices();
        w32::testing::ResetWindows();
        w32::WNDCLASSEXA windowClass = {};
        // RegisterClassExA requires the structure's size to be filled in. The class name must be
        // the same string that CreateWindowExA is given below, or no window is created.
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = w32::DefWindowProcA;
        windowClass.lpszClassName = "ClusterResources";
        w32::RegisterClassExA(&windowClass);
        // A popup window has no border or caption, so its client area is the full 16 x 16.
        m_description.m_window = w32::CreateWindowExA(0, "ClusterResources", "", w32::WS_POPUP, 0, 0, 16, 16, nullptr,
                                                      nullptr, nullptr, nullptr);
        ASSERT_EQ(PRenderInterface::GetInstance().initializeFromWindow(&m_description), PE_NOERR);
        // Taken after the render interface is up, so the objects it makes for itself, such as the
        // default sampler, belong to the baseline and only those of a loaded cluster count above
        // it.
        m_liveAtStart = d3d::testing::LiveObjectCount();
    }
    // Takes things down in the reverse of their dependence: the cluster first, because its objects
    // belong to the device, then the render interface, the window and the engine. The first count
    // must equal the baseline and the last must be zero, which tells a cluster's leak from one of
    // the render interface. A test that has already reset m_cluster loses nothing, as resetting an
    // empty pointer does nothing.
    void TearDown() override {
        m_cluster.reset();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
        PRenderInterface::GetInstance().terminate();
        w32::testing::ResetWindows();
        TerminateEngine();
        PTextureFormatBase::UnregisterFormats();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), 0u);
    }

    // Reads the file into a fresh cluster and returns the loader's result. The new cluster is made
    // before the assignment destroys the previous one. On failure m_cluster still holds the partly
    // loaded cluster, so a test that checks the live count afterwards has to reset it first.
    PResult Load(const std::vector<uint8_t>& file) {
        m_cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        return binary::LoadCluster(stream, *m_cluster);
    }

    PRenderWindowDescription m_description;
    size_t m_liveAtStart = 0;
    std::unique_ptr<PCluster> m_cluster;
};

// The loader calls back through one installed function, so starting the engine must set it and
// stopping must remove it. The engine is started again at the end because TearDown terminates it
// once more.
TEST_F(ClusterD3D11Resources, StartUpInstallsTheStepAndShutDownTakesItOut) {
    EXPECT_EQ(binary::GetClusterResourceLoader(), &CreateClusterD3D11Resources);
    EXPECT_TRUE(GetTypeDescriptor<PTexture2DD3D11>()->membersRegistered());
    EXPECT_TRUE(GetTypeDescriptor<PRenderTargetD3D11>()->membersRegistered());
    TerminateEngine();
    EXPECT_NE(binary::GetClusterResourceLoader(), &CreateClusterD3D11Resources);
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_EQ(binary::GetClusterResourceLoader(), &CreateClusterD3D11Resources);
}

// Writes one object of each kind, loads the file and follows each object to its device
// counterpart. It then calls createResources on all of them again to show that nothing is made
// twice, and finally maps the 2D texture to compare its texels with the bytes that were stored.
TEST_F(ClusterD3D11Resources, EveryObjectReachesTheDeviceOnceAndGoesWithItsCluster) {
    PTexture2D flat;  // 4 x 2 and 2 x 1: 40 bytes
    // RGBA8 takes 4 bytes a texel, so level 0 is 4 * 2 * 4 = 32 bytes and level 1 is 2 * 1 * 4 =
    // 8, together the 40 bytes added as texture data below. A change to the size or the mip count
    // has to change that data too.
    flat.m_width = 4;
    flat.m_height = 2;
    flat.m_mipmapCount = 1;
    flat.m_maxMipLevel = 1;
    flat.m_textureFlags = 0;
    PTexture3D volume;  // 2 x 2 x 2: 32 bytes
    volume.m_width = volume.m_height = volume.m_depth = 2;
    volume.m_textureFlags = 0;
    PTextureCubeMap cube;  // six 2 x 2 faces: 96 bytes
    cube.m_size = 2;
    cube.m_textureFlags = 0;
    PSamplerState sampler;
    sampler.m_wrapS = PSAMPLER_WRAP_CLAMP;
    PShaderPassStateD3D11 state;
    state.m_rasterDesc.CullMode = D3D11_CULL_FRONT;
    PShaderFragmentProgram program;
    program.m_constantBufferSize = 16;
    program.m_shaderProfile = ShaderProfileCode("ps40");

    zodivtools::PClusterWriter writer(false);
    PTextureFormat* rgba = PTextureFormat::Find("RGBA8");
    ASSERT_NE(rgba, nullptr);
    // The returned list number names the list in later fixup, pointer and array calls. The sampler
    // and the pass state need none of those, so their numbers are dropped.
    const uint32_t flats = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &flat, 1);
    const uint32_t volumes = writer.addInstanceList(GetTypeDescriptor<PTexture3D>(), &volume, 1);
    const uint32_t cubes = writer.addInstanceList(GetTypeDescriptor<PTextureCubeMap>(), &cube, 1);
    // The format object is not part of the file, so the texture refers to it through a user fixup.
    // Without one the load fails, as the "unknown format" case further down shows.
    for (uint32_t list : {flats, volumes, cubes}) ASSERT_EQ(writer.addUserFixupPointer(list, 0, "m_format", rgba), PE_NOERR);
    writer.addInstanceList(GetTypeDescriptor<PSamplerState>(), &sampler, 1);
    writer.addInstanceList(GetTypeDescriptor<PShaderPassStateD3D11>(), &state, 1);
    const uint32_t programs = writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), &program, 1);
    // The two sizes are the array's bytes and its element count, which are equal here because the
    // code is an array of single bytes.
    ASSERT_EQ(writer.addArray(programs, 0, "m_compiledCode", enginetest::g_solidPS, enginetest::g_solidPSSize,
                              enginetest::g_solidPSSize),
              PE_NOERR);
    // Different first values give the three textures different contents.
    const std::vector<uint8_t> flatBytes = Bytes(40, 1), volumeBytes = Bytes(32, 2), cubeBytes = Bytes(96, 3);
    // These calls name no texture, so the order alone ties data to its owner: it follows the order
    // in which the instance lists were added, flat, volume, cube.
    writer.addTextureData(flatBytes.data(), 40);
    writer.addTextureData(volumeBytes.data(), 32);
    writer.addTextureData(cubeBytes.data(), 96);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);

    ASSERT_EQ(Load(file), PE_NOERR);
    PTexture2D* loadedFlat = FirstOf<PTexture2D>(*m_cluster);
    PTexture3D* loadedVolume = FirstOf<PTexture3D>(*m_cluster);
    PTextureCubeMap* loadedCube = FirstOf<PTextureCubeMap>(*m_cluster);
    PSamplerState* loadedSampler = FirstOf<PSamplerState>(*m_cluster);
    PShaderPassStateD3D11* loadedState = FirstOf<PShaderPassStateD3D11>(*m_cluster);
    PShaderFragmentProgram* loadedProgram = FirstOf<PShaderFragmentProgram>(*m_cluster);
    ASSERT_TRUE(loadedFlat && loadedVolume && loadedCube && loadedSampler && loadedState && loadedProgram);
    EXPECT_TRUE(loadedFlat->isCreated());
    EXPECT_TRUE(loadedVolume->isCreated());
    EXPECT_TRUE(loadedCube->isCreated());
    ASSERT_NE(loadedFlat->m_buffers[0].m_shaderResourceView, nullptr);
    ASSERT_NE(loadedVolume->m_buffers[0].m_shaderResourceView, nullptr);
    ASSERT_NE(loadedCube->m_buffers[0].m_shaderResourceView, nullptr);
    EXPECT_EQ(loadedVolume->m_desc.Depth, 2u);
    // Direct3D 11 describes a cube map as a 2D texture array of six faces with the cube flag set.
    EXPECT_EQ(loadedCube->m_desc.ArraySize, 6u);
    EXPECT_EQ(loadedCube->m_desc.MiscFlags, D3D11_RESOURCE_MISC_TEXTURECUBE);
    ASSERT_NE(loadedSampler->m_samplerState, nullptr);
    ASSERT_NE(loadedState->m_rasterizerState, nullptr);
    ASSERT_NE(loadedState->m_depthStencilState, nullptr);
    ASSERT_NE(loadedState->m_blendState, nullptr);
    ASSERT_NE(loadedProgram->m_shader, nullptr);
    ASSERT_NE(loadedProgram->m_constantBuffer, nullptr);
    // Slot 15 is the last of the 16 sampler slots a Direct3D 11 stage has. The program was written
    // with no samplers of its own, so the default one must reach even the end of the table.
    EXPECT_EQ(loadedProgram->m_samplers[15], PRenderInterface::GetInstance().getDefaultSampler().m_samplerState);

    // Once: asking again creates nothing more.
    const size_t live = d3d::testing::LiveObjectCount();
    EXPECT_GT(live, m_liveAtStart);
    // Kept to compare after the second round of calls: the live count alone would not notice a
    // texture that was released and replaced by a new one.
    ID3D11Texture2D* texture = loadedFlat->m_buffers[0].m_texture;
    EXPECT_EQ(loadedFlat->createResources(), PE_NOERR);
    EXPECT_EQ(loadedVolume->createResources(), PE_NOERR);
    EXPECT_EQ(loadedCube->createResources(), PE_NOERR);
    EXPECT_EQ(loadedSampler->createResources(), PE_NOERR);
    EXPECT_EQ(loadedState->createResources(), PE_NOERR);
    EXPECT_EQ(loadedProgram->createResources(), PE_NOERR);
    EXPECT_EQ(loadedFlat->m_buffers[0].m_texture, texture);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live);

    // Both levels of the 2D texture come back as they were stored.
    PTexture2DD3D11::PMappedLevel levels[2] = {};
    ASSERT_EQ(loadedFlat->mapForRead(0, levels, 2), PE_NOERR);
    // The stored rows are packed, 4 texels * 4 bytes = 16 bytes each, while the mapped rows lie
    // m_rowPitch apart, which may be more. Row 1 is therefore at byte 16 of the source but at
    // m_rowPitch in the mapping, and the level cannot be compared in one piece.
    for (uint32_t row = 0; row < 2; ++row) {
        EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(levels[0].m_data) + row * levels[0].m_rowPitch,
                              flatBytes.data() + row * 16, 16),
                  0);
    }
    // Level 1 follows the 32 bytes of level 0 and is a single row of 2 texels, 8 bytes, so the
    // pitch plays no part.
    EXPECT_EQ(std::memcmp(levels[1].m_data, flatBytes.data() + 32, 8), 0);
    EXPECT_EQ(loadedFlat->unmapForRead(0), PE_NOERR);
    m_cluster.reset();  // the fixture checks the live count
}

// Loads a file in the other byte order with a pass linked to its programs, a vertex program with
// an input layout, two pixel programs and a compute program. It checks which of them get device
// objects, including one whose code the device has to refuse, and that creating them again adds
// nothing.
TEST_F(ClusterD3D11Resources, PassesAndProgramsOfEveryStageReachTheDeviceOnce) {
    for (PClassDescriptor* c :
         {GetTypeDescriptor<PShaderPass>(), GetTypeDescriptor<PShaderVertexProgram>(),
          GetTypeDescriptor<PShaderFragmentProgram>(), GetTypeDescriptor<PShaderGeometryProgram>(),
          GetTypeDescriptor<PShaderComputeProgram>()}) {
        // SetUp has already registered the fragment program's members, so the check is needed even
        // for the first test that runs.
        if (!c->membersRegistered()) c->registerMembers();
    }
    PShaderPass pass;
    pass.m_state.m_rasterDesc.CullMode = D3D11_CULL_BACK;
    PShaderVertexProgram vertex;
    vertex.m_constantBufferSize = 32;
    vertex.m_shaderProfile = ShaderProfileCode("vs50");
    // The streams the vertex program reads, a list the layout's array takes as its elements.
    PStreamInputDescD3D11 inputs[2];
    // The position stream stays in the default input slot and the colour goes to slot 1. The
    // semantic names are added later through the writer, since they are arrays of their own.
    inputs[0].m_d3dFormat = DXGI_FORMAT_R32G32_FLOAT;
    inputs[1].m_d3dFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    inputs[1].m_inputSlot = 1;
    PShaderFragmentProgram fragments[2];  // the second one's profile is above the device's level
    fragments[0].m_constantBufferSize = 16;
    fragments[0].m_shaderProfile = ShaderProfileCode("ps40");
    fragments[1].m_shaderProfile = 0x70733630;  // "ps60": no gate of its own
    PShaderComputeProgram compute;
    compute.m_globalConstantBufferIndex = PShaderProgramD3D11::NO_CONSTANT_BUFFER;
    compute.m_shaderProfile = ShaderProfileCode("cs50");

    zodivtools::PClusterWriter writer(true);
    const uint32_t passes = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), &pass, 1);
    const uint32_t vertices = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertex, 1);
    const uint32_t pixels = writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), fragments, 2);
    const uint32_t computes = writer.addInstanceList(GetTypeDescriptor<PShaderComputeProgram>(), &compute, 1);
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs, 2);
    ASSERT_EQ(writer.addArray(vertices, 0, "m_compiledCode", enginetest::g_streamsVS, enginetest::g_streamsVSSize,
                              enginetest::g_streamsVSSize),
              PE_NOERR);
    // The lengths count the terminating zero: 8 letters and 1 for POSITION, 5 and 1 for COLOR.
    ASSERT_EQ(writer.addArray(inputList, 0, "m_semantic.m_buffer", "POSITION", 9, 9), PE_NOERR);
    ASSERT_EQ(writer.addArray(inputList, 1, "m_semantic.m_buffer", "COLOR", 6, 6), PE_NOERR);
    // Points the layout's element pointer at the first object of the input list, with 2 as the
    // element count. After loading, m_streams must report those 2 elements, although the
    // descriptions were written as a separate instance list.
    ASSERT_EQ(writer.addPointer(vertices, 0, "m_inputLayout.m_streams.m_els", inputList, 0, 0, 2), PE_NOERR);
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(writer.addArray(pixels, i, "m_compiledCode", enginetest::g_solidPS, enginetest::g_solidPSSize,
                                  enginetest::g_solidPSSize),
                  PE_NOERR);
    }
    // The compute program is given pixel shader code on purpose. Its shader stays null after
    // loading, yet the load as a whole must still return PE_NOERR.
    ASSERT_EQ(writer.addArray(computes, 0, "m_compiledCode", enginetest::g_solidPS, enginetest::g_solidPSSize,
                              enginetest::g_solidPSSize),
              PE_NOERR);
    // Only the first pixel program is linked to the pass. The second one and the compute program
    // stand alone and are still expected to be handled by the load.
    ASSERT_EQ(writer.addPointer(passes, 0, "m_vertexProgram", vertices, 0), PE_NOERR);
    ASSERT_EQ(writer.addPointer(passes, 0, "m_fragmentProgram", pixels, 0), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);

    ASSERT_EQ(Load(file), PE_NOERR);
    PShaderPass* loadedPass = FirstOf<PShaderPass>(*m_cluster);
    PShaderVertexProgram* loadedVertex = FirstOf<PShaderVertexProgram>(*m_cluster);
    PShaderFragmentProgram* loadedFragments = FirstOf<PShaderFragmentProgram>(*m_cluster);
    PShaderComputeProgram* loadedCompute = FirstOf<PShaderComputeProgram>(*m_cluster);
    ASSERT_TRUE(loadedPass && loadedVertex && loadedFragments && loadedCompute);
    EXPECT_NE(loadedPass->m_state.m_rasterizerState, nullptr);
    // The pass state holds a second rasterizer state for wireframe beside the ordinary one, and
    // both must exist after the load.
    EXPECT_NE(loadedPass->m_state.m_wireframeRasterizerState, nullptr);
    EXPECT_NE(loadedVertex->m_shader, nullptr);
    EXPECT_NE(loadedVertex->m_constantBuffer, nullptr);
    ASSERT_EQ(loadedVertex->m_inputLayout.m_streams.getCount(), 2u);
    // Direct3D checks an input layout against the input signature in the vertex shader's code, so
    // this also needs the semantics, formats and code to have arrived intact and to agree.
    EXPECT_NE(loadedVertex->m_inputLayout.m_deviceInputLayout, nullptr);
    EXPECT_NE(loadedFragments[0].m_shader, nullptr);
    EXPECT_NE(loadedFragments[1].m_shader, nullptr);
    EXPECT_EQ(loadedCompute->m_shader, nullptr) << "a pixel program's code makes no compute shader";
    ID3D11SamplerState* defaultSampler = PRenderInterface::GetInstance().getDefaultSampler().m_samplerState;
    // The compute program has no shader, but its sampler table is filled with the default all the
    // same: filling the table does not depend on the shader being created.
    EXPECT_EQ(loadedCompute->m_samplers[7], defaultSampler);
    EXPECT_EQ(loadedFragments[1].m_samplers[15], defaultSampler);

    const size_t live = d3d::testing::LiveObjectCount();
    EXPECT_EQ(loadedVertex->createResources(), PE_NOERR);
    EXPECT_EQ(loadedFragments[0].createResources(), PE_NOERR);
    EXPECT_EQ(loadedPass->m_state.createResources(), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), live);
    m_cluster.reset();  // the fixture checks the live count
}

// One way to spoil a texture file and the result the load must give. Each case departs in a single
// field from a good file, which would have a known format, one chunk and nothing cut off, so the
// expected error can come from that field alone.
struct BadTail {
    const char* what;
    // When set, the m_format fixup is left out, so the texture arrives with no format to size its
    // data by.
    bool unknownFormat;
    uint32_t chunks;     // the data written in this many pieces: the header names the largest
    uint32_t truncated;  // bytes cut off the end
    PResult expected;
};

// Every case stores a 4 x 2 RGBA8 texture with 32 bytes of data. Each failure must return its own
// error, and destroying the failed cluster must bring the live count back to the baseline,
// whatever the load had created before it stopped.
TEST_F(ClusterD3D11Resources, BadTexturesFailTheLoadAndLeaveNothingBehind) {
    const BadTail cases[] = {
        {"unknown format", true, 1, 0, PE_INSUFFICIENT_INFO},
        {"short texture data", false, 1, 3, PE_UNKNOWN_ERROR},
        {"larger than the header says", false, 4, 0, PE_CORRUPT},
    };
    for (const BadTail& c : cases) {
        SCOPED_TRACE(c.what);
        PTexture2D flat;
        flat.m_width = 4;
        flat.m_height = 2;
        flat.m_textureFlags = 0;
        zodivtools::PClusterWriter writer(false);
        const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &flat, 1);
        if (!c.unknownFormat) {
            ASSERT_EQ(writer.addUserFixupPointer(list, 0, "m_format", PTextureFormat::Find("RGBA8")), PE_NOERR);
        }
        const std::vector<uint8_t> bytes = Bytes(32, 5);
        // With 4 chunks the pieces are 8 bytes each, from offsets 0, 8, 16 and 24. All 32 bytes
        // are in the file, but the largest size in the header is 8, less than the texture needs.
        // The chunk count has to divide 32, or the rounding would drop bytes.
        for (uint32_t i = 0; i < c.chunks; ++i) writer.addTextureData(bytes.data() + i * 32 / c.chunks, 32 / c.chunks);
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        // Cutting 3 bytes leaves the final data short while the header and the object lists before
        // it stay whole.
        file.resize(file.size() - c.truncated);
        EXPECT_EQ(Load(file), c.expected);
        m_cluster.reset();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
    }
}

// Sizes in the header that the stream cannot hold are refused as a short
// file before anything of their size is allocated.
TEST_F(ClusterD3D11Resources, HeaderSizesBeyondTheStreamAllocateNothing) {
    PTexture2D flat;
    flat.m_width = 4;
    flat.m_height = 2;
    flat.m_textureFlags = 0;
    zodivtools::PClusterWriter writer(false);
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &flat, 1);
    ASSERT_EQ(writer.addUserFixupPointer(list, 0, "m_format", PTextureFormat::Find("RGBA8")), PE_NOERR);
    const std::vector<uint8_t> bytes = Bytes(32, 5);
    writer.addTextureData(bytes.data(), 32);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    // The unchanged file must load first, which shows that the failures below come from the
    // altered header field and from nothing else.
    ASSERT_EQ(Load(file), PE_NOERR);
    m_cluster.reset();
    // Index, vertex and largest-texture sizes of the header.
    for (const size_t at : {size_t(72), size_t(76), size_t(80)}) {
        // The first size is 1 GiB, far above the 256 MiB cap below. The second is 16 short of 4
        // GiB, so a 32-bit sum that adds 16 or more to it wraps round to a small number and could
        // slip past a careless comparison.
        for (const uint32_t size : {0x40000000u, 0xFFFFFFF0u}) {
            SCOPED_TRACE(::testing::Message() << at << " " << size);
            std::vector<uint8_t> bad = file;
            // The file was written in the machine's own byte order, so the four bytes can be
            // copied in as they are. Each round starts from a new copy, so only one field is wrong
            // at a time.
            std::memcpy(bad.data() + at, &size, 4);
            PResult result = PE_NOERR;
            {
                // The cap holds only inside these braces, around the load. An attempt to allocate
                // the claimed size would fail under it, and the checks that follow run without it.
                testsupport::AddressSpaceCap cap(size_t(256) << 20);
                result = Load(bad);
            }
            EXPECT_EQ(result, PE_UNKNOWN_ERROR);
            m_cluster.reset();
            EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
        }
    }
}

// ---- Data blocks ----

template <class T>
std::vector<T*> ObjectsOf(PCluster& cluster) {
    // Collects the objects of exactly type T: the class descriptors are compared for identity, so
    // lists of derived classes are passed over. The result keeps the order of the lists and of the
    // objects in them, which lets tests match results to what they wrote by index. The pointers
    // refer to objects of the cluster and are useless once it is reset.
    std::vector<T*> objects;
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        if (list->m_classDescriptor != GetTypeDescriptor<T>()) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) objects.push_back(static_cast<T*>(list->objectAtIndex(i)));
    }
    return objects;
}

// The bytes of a buffer, through a staging copy.
std::vector<uint8_t> ReadBuffer(ID3D11Buffer* buffer) {
    ID3D11Device* device = PRenderInterface::GetInstance().getDevice();
    ID3D11DeviceContext* context = PRenderInterface::GetInstance().getContext();
    D3D11_BUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    // An immutable buffer cannot be mapped by the CPU, so its contents go through a staging buffer
    // with read access. CopyResource needs both to be the same size, hence the ByteWidth taken
    // from the source.
    D3D11_BUFFER_DESC staging = {desc.ByteWidth, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* copy = nullptr;
    EXPECT_EQ(device->CreateBuffer(&staging, nullptr, &copy), S_OK);
    context->CopyResource(copy, buffer);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Mapping for reading without flags waits until the copy has finished. The checks here are
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(context->Map(copy, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const uint8_t* bytes = static_cast<const uint8_t*>(mapped.pData);
    // The bytes are copied out before Unmap, after which the mapped pointer is no longer valid.
    // The result covers the whole buffer, including any padding behind the data.
    std::vector<uint8_t> result(bytes, bytes + desc.ByteWidth);
    context->Unmap(copy, 0);
    copy->Release();
    return result;
}

// Two vertex blocks and two index blocks sharing their areas at different
// offsets, and loose streams carrying a render data type by name.
std::vector<uint8_t> WriteDataBlocks(const std::vector<uint8_t>& indexArea, const std::vector<uint8_t>& vertexArea,
                                     bool otherByteOrder, uint32_t secondVertexOffset = 16) {
    // The first block takes bytes 0 to 15 of the vertex area and the second, by default, bytes 16
    // to 39, which fills an area of 40 exactly. A caller can pass another offset for the second
    // block to push it over the end.
    PGeometry::PDataBlock vertices[2];
    vertices[0].m_stride = 8;
    vertices[0].m_elementCount = 2;
    vertices[0].m_dataSize = 16;
    vertices[1].m_stride = 12;
    vertices[1].m_elementCount = 2;
    vertices[1].m_dataSize = 24;
    vertices[1].m_offsetInVertexBuffer = secondVertexOffset;
    PGeometry::PVertexStream streams[2];
    streams[0].m_type = 1;
    streams[1].m_offset = 8;
    streams[1].m_type = 16;
    streams[1].m_streamSet = 0;
    // In the same way the first index block holds four 16-bit indices in bytes 0 to 7, and the
    // second three 32-bit ones in bytes 8 to 19, for an area of 20.
    PGeometry::PIndexDataBlock indices[2];
    indices[0].m_type = PGeometry::PINDEX_TYPE_16;
    indices[0].m_elementCount = 4;
    indices[0].m_dataSize = 8;
    indices[0].m_maximumIndex = 3;
    indices[1].m_type = PGeometry::PINDEX_TYPE_32;
    indices[1].m_elementCount = 3;
    indices[1].m_dataSize = 12;
    indices[1].m_offsetInIndexBuffer = 8;
    indices[1].m_minimumIndex = 1;

    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t blocks = writer.addInstanceList(GetTypeDescriptor<PGeometry::PDataBlock>(), vertices, 2);
    writer.addInstanceList(GetTypeDescriptor<PGeometry::PIndexDataBlock>(), indices, 2);
    // Only the second vertex block gets streams, stored as an array inside the block. The same two
    // descriptions are also written as a list of their own, where the second carries the render
    // data type.
    EXPECT_EQ(writer.addArray(blocks, 1, "m_streams", streams, sizeof(streams), 2), PE_NOERR);
    const uint32_t loose = writer.addInstanceList(GetTypeDescriptor<PGeometry::PVertexStream>(), streams, 2);
    EXPECT_EQ(writer.addUserFixupPointer(loose, 1, "m_renderDataType", &PGeometry::g_renderDataTypeNormal), PE_NOERR);
    writer.setIndexData(indexArea.data(), uint32_t(indexArea.size()));
    writer.setVertexData(vertexArea.data(), uint32_t(vertexArea.size()));
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// Loads the shared areas in both byte orders and checks that each block ends up with a buffer
// holding just its own slice, with the bytes unchanged, and a raw view over it.
TEST_F(ClusterD3D11Resources, TheDataAreasBecomeTheImmutableBuffersOfTheDataBlocks) {
    const std::vector<uint8_t> indexArea = Bytes(20, 40), vertexArea = Bytes(40, 90);
    for (bool otherByteOrder : {false, true}) {
        ASSERT_EQ(Load(WriteDataBlocks(indexArea, vertexArea, otherByteOrder)), PE_NOERR);
        std::vector<PGeometry::PDataBlock*> vertices = ObjectsOf<PGeometry::PDataBlock>(*m_cluster);
        ASSERT_EQ(vertices.size(), 2u);
        const uint32_t offsets[2] = {0, 16};
        for (int i = 0; i < 2; ++i) {
            PGeometry::PDataBlock& block = *vertices[i];
            ASSERT_TRUE(block.isBound()) << i;
            // The second block was stored with offset 16. Once it has a buffer of its own its data
            // starts at the beginning, so the offset must have become 0; leaving it would apply
            // the offset twice.
            EXPECT_EQ(block.m_offsetInVertexBuffer, 0u);
            ASSERT_EQ(block.m_buffers.getCount(), 1u);
            const PGeometry::PDataBlockBufferD3D11& slot = block.m_buffers[0];
            D3D11_BUFFER_DESC desc = {};
            slot.m_buffer->GetDesc(&desc);
            EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
            EXPECT_EQ(desc.BindFlags, D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_SHADER_RESOURCE);
            EXPECT_EQ(desc.MiscFlags, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
            ASSERT_NE(slot.m_shaderResourceView, nullptr);
            D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
            slot.m_shaderResourceView->GetDesc(&view);
            EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_BUFFEREX);
            // A raw view counts 32-bit words, not vertices: 16 / 4 = 4 for the first block and 24
            // / 4 = 6 for the second.
            EXPECT_EQ(view.BufferEx.NumElements, block.m_dataSize / 4);
            char name[16] = {};
            // The size goes in as the room available and comes back as the length of the stored
            // name. The string below is built from that length and does not rely on a terminator.
            UINT size = sizeof(name);
            ASSERT_EQ(slot.m_buffer->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
            EXPECT_EQ(std::string(name, size), "PDataBlock");
            const std::vector<uint8_t> expected(vertexArea.begin() + offsets[i],
                                                vertexArea.begin() + offsets[i] + block.m_dataSize);
            EXPECT_EQ(ReadBuffer(slot.m_buffer), expected) << i;
            // Immutable: read through a staging copy, never written.
            PGeometry::PDataBlockMapping mapping;
            ASSERT_EQ(block.mapForRead(0, &mapping), PE_NOERR);
            EXPECT_EQ(std::memcmp(mapping.m_pointer, expected.data(), expected.size()), 0);
            EXPECT_EQ(block.unmapForRead(0, &mapping), PE_NOERR);
            // Direct3D refuses to map an immutable buffer directly, so the write attempt must come
            // back as an error, while mapForRead above succeeds on the same block.
            EXPECT_EQ(PGeometry::MapBuffer(&mapping.m_pointer, slot.m_buffer, D3D11_MAP_WRITE), PE_UNKNOWN_ERROR);
        }
        ASSERT_EQ(vertices[1]->m_streams.getCount(), 2u);
        EXPECT_EQ(vertices[1]->m_streams[0].m_type, 1);
        EXPECT_EQ(vertices[1]->m_streams[1].m_offset, 8u);
        EXPECT_EQ(vertices[1]->m_streams[1].m_type, 16);
        EXPECT_EQ(vertices[1]->m_streams[1].m_streamSet, 0);
        EXPECT_EQ(vertices[1]->m_stride, 12u);
        std::vector<PGeometry::PVertexStream*> loose = ObjectsOf<PGeometry::PVertexStream>(*m_cluster);
        ASSERT_EQ(loose.size(), 2u);
        // The first loose stream was written without a fixup and must stay null; only the second
        // one resolves to the normal's render data type.
        EXPECT_EQ(loose[0]->m_renderDataType, nullptr);
        EXPECT_EQ(loose[1]->m_renderDataType, &PGeometry::g_renderDataTypeNormal);

        std::vector<PGeometry::PIndexDataBlock*> indices = ObjectsOf<PGeometry::PIndexDataBlock>(*m_cluster);
        ASSERT_EQ(indices.size(), 2u);
        EXPECT_EQ(indices[0]->m_type, PGeometry::PINDEX_TYPE_16);
        EXPECT_EQ(indices[0]->m_maximumIndex, 3u);
        EXPECT_EQ(indices[1]->m_type, PGeometry::PINDEX_TYPE_32);
        EXPECT_EQ(indices[1]->m_minimumIndex, 1u);
        const uint32_t indexOffsets[2] = {0, 8};
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(indices[i]->isBound());
            EXPECT_EQ(indices[i]->m_offsetInIndexBuffer, 0u);
            ID3D11Buffer* buffer = indices[i]->m_buffers[0].m_buffer;
            D3D11_BUFFER_DESC desc = {};
            buffer->GetDesc(&desc);
            EXPECT_EQ(desc.BindFlags, D3D11_BIND_INDEX_BUFFER | D3D11_BIND_SHADER_RESOURCE);
            // The expected slices are bytes 0 to 7 and 8 to 19 of the index area, matching the
            // offsets the blocks were stored with.
            const std::vector<uint8_t> expected(indexArea.begin() + indexOffsets[i],
                                                indexArea.begin() + indexOffsets[i] + indices[i]->m_dataSize);
            EXPECT_EQ(ReadBuffer(buffer), expected);
            PGeometry::PDataBlockMapping mapping;
            EXPECT_EQ(indices[i]->map(0, &mapping), PE_UNKNOWN_ERROR);  // immutable, and no staging path
        }
        // The cluster goes at the end of each round, so a leak shows up with the byte order that
        // caused it.
        m_cluster.reset();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
    }
}

// Three 16-bit indices fill six bytes: the buffer takes them padded to whole
// words for its raw view, never reading past the end of the area.
TEST_F(ClusterD3D11Resources, ThreeSixteenBitIndicesMakeAPaddedBuffer) {
    for (const bool otherByteOrder : {false, true}) {
        SCOPED_TRACE(otherByteOrder);
        PGeometry::PIndexDataBlock block;
        block.m_type = PGeometry::PINDEX_TYPE_16;
        block.m_elementCount = 3;
        block.m_dataSize = 6;
        block.m_maximumIndex = 2;
        zodivtools::PClusterWriter writer(otherByteOrder);
        writer.addInstanceList(GetTypeDescriptor<PGeometry::PIndexDataBlock>(), &block, 1);
        // The writer is given the indices in the machine's order, and the buffer is compared with
        // that same order in both rounds, so a file in the other byte order has to be swapped back
        // on the way in.
        const uint16_t indices[3] = {0, 1, 2};
        writer.setIndexData(indices, sizeof(indices));
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        ASSERT_EQ(Load(file), PE_NOERR);
        std::vector<PGeometry::PIndexDataBlock*> loaded = ObjectsOf<PGeometry::PIndexDataBlock>(*m_cluster);
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_TRUE(loaded[0]->isBound());
        // Only the device buffer grows to 8 bytes; the block itself keeps its true size of 6.
        EXPECT_EQ(loaded[0]->m_dataSize, 6u);
        const PGeometry::PIndexDataBlockBufferD3D11& slot = loaded[0]->m_buffers[0];
        // Six bytes of indices followed by two zero bytes: the padding has to be cleared, not left
        // with whatever lay in memory.
        std::vector<uint8_t> expected(8, 0);
        std::memcpy(expected.data(), indices, sizeof(indices));
        EXPECT_EQ(ReadBuffer(slot.m_buffer), expected);
        ASSERT_NE(slot.m_shaderResourceView, nullptr);
        D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
        slot.m_shaderResourceView->GetDesc(&view);
        // 8 padded bytes / 4 = 2 words. Without the padding, 6 / 4 would round down to 1 and the
        // view would miss the third index.
        EXPECT_EQ(view.BufferEx.NumElements, 2u);
        m_cluster.reset();
    }
}

// At offset 20 the second block's 24 bytes would end at 44, past the area of 40, which makes the
// file corrupt. In the second half the offsets are right but the file lacks its last 4 bytes,
// which is reported as a failed read instead.
TEST_F(ClusterD3D11Resources, ADataBlockOutsideItsAreaOrAShortAreaFailsTheLoad) {
    const std::vector<uint8_t> indexArea = Bytes(20, 40), vertexArea = Bytes(40, 90);
    EXPECT_EQ(Load(WriteDataBlocks(indexArea, vertexArea, false, 20)), PE_CORRUPT);
    m_cluster.reset();
    std::vector<uint8_t> file = WriteDataBlocks(indexArea, vertexArea, false);
    file.resize(file.size() - 4);
    EXPECT_EQ(Load(file), PE_UNKNOWN_ERROR);
}

// Blocks stored with two buffer slots: the slots are loaded where they lie and
// each gets its own immutable buffer with the block's bytes.
TEST_F(ClusterD3D11Resources, BlocksStoredWithSeveralSlotsLoadEverySlot) {
    // The test writes the slots through the path m_buffers.m_u, so the short arrays' class records
    // have to list that member, followed by the count.
    for (PClassDescriptor* slots : {GetTypeDescriptor<PSharray<PGeometry::PDataBlockBufferD3D11>>(),
                                    GetTypeDescriptor<PSharray<PGeometry::PIndexDataBlockBufferD3D11>>()}) {
        const PClassDataMember* first = slots->firstDataMember();
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->m_name, "m_u");
        ASSERT_NE(slots->nextDataMember(first), nullptr);
        EXPECT_STREQ(slots->nextDataMember(first)->m_name, "m_count");
    }
    const std::vector<uint8_t> indexArea = Bytes(8, 40), vertexArea = Bytes(16, 90);
    for (const bool otherByteOrder : {false, true}) {
        SCOPED_TRACE(otherByteOrder);
        PGeometry::PDataBlock vertices;
        vertices.m_stride = 8;
        vertices.m_elementCount = 2;
        vertices.m_dataSize = 16;
        PGeometry::PIndexDataBlock indices;
        indices.m_type = PGeometry::PINDEX_TYPE_16;
        indices.m_elementCount = 4;
        indices.m_dataSize = 8;
        indices.m_maximumIndex = 3;
        // The stored slots are empty and only reserve their places; the device buffers in them are
        // made during the load.
        const PGeometry::PDataBlockBufferD3D11 vertexSlots[2] = {};
        const PGeometry::PIndexDataBlockBufferD3D11 indexSlots[2] = {};
        zodivtools::PClusterWriter writer(otherByteOrder);
        const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PGeometry::PDataBlock>(), &vertices, 1);
        const uint32_t indexList = writer.addInstanceList(GetTypeDescriptor<PGeometry::PIndexDataBlock>(), &indices, 1);
        ASSERT_EQ(writer.addArray(vertexList, 0, "m_buffers.m_u", vertexSlots, sizeof(vertexSlots), 2), PE_NOERR);
        ASSERT_EQ(writer.addArray(indexList, 0, "m_buffers.m_u", indexSlots, sizeof(indexSlots), 2), PE_NOERR);
        writer.setIndexData(indexArea.data(), uint32_t(indexArea.size()));
        writer.setVertexData(vertexArea.data(), uint32_t(vertexArea.size()));
        std::vector<uint8_t> file;
        ASSERT_EQ(writer.write(file), PE_NOERR);
        ASSERT_EQ(Load(file), PE_NOERR);

        std::vector<PGeometry::PDataBlock*> loaded = ObjectsOf<PGeometry::PDataBlock>(*m_cluster);
        ASSERT_EQ(loaded.size(), 1u);
        ASSERT_EQ(loaded[0]->m_buffers.getCount(), 2u);
        // The slots lie in memory loaded with the cluster, so the array must not count them as its
        // own, or it would try to free them itself.
        EXPECT_FALSE(loaded[0]->m_buffers.isOwned());
        ASSERT_TRUE(loaded[0]->isBound());
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_NE(loaded[0]->m_buffers[i].m_buffer, nullptr) << i;
            // Each block starts at offset 0 and is as large as its area, 16 bytes of vertices and
            // 8 of indices, so every slot must hold the entire area.
            EXPECT_EQ(ReadBuffer(loaded[0]->m_buffers[i].m_buffer), vertexArea) << i;
        }
        // Equal contents are not enough: the two slots must hold separate buffers, not one buffer
        // shared between them.
        EXPECT_NE(loaded[0]->m_buffers[0].m_buffer, loaded[0]->m_buffers[1].m_buffer);
        std::vector<PGeometry::PIndexDataBlock*> loadedIndices = ObjectsOf<PGeometry::PIndexDataBlock>(*m_cluster);
        ASSERT_EQ(loadedIndices.size(), 1u);
        ASSERT_EQ(loadedIndices[0]->m_buffers.getCount(), 2u);
        for (uint32_t i = 0; i < 2; ++i) {
            ASSERT_NE(loadedIndices[0]->m_buffers[i].m_buffer, nullptr) << i;
            EXPECT_EQ(ReadBuffer(loadedIndices[0]->m_buffers[i].m_buffer), indexArea) << i;
        }
        m_cluster.reset();
        EXPECT_EQ(d3d::testing::LiveObjectCount(), m_liveAtStart);
    }
}

// Each short array's class record lists its two members in its own order:
// most put the elements first, the dependency names their count.
TEST(ShortArrayRecords, ListTheirMembersInTheirClassesOrder) {
    // This test runs without the fixture, so it starts the engine itself before reading the class
    // records. It needs no window or device.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    const struct {
        PClassDescriptor* record;
        const char* first;
        const char* second;
    } cases[] = {
        {GetTypeDescriptor<PSharray<PGeometry::PDataBlockBufferD3D11>>(), "m_u", "m_count"},
        {GetTypeDescriptor<PSharray<PGeometry::PIndexDataBlockBufferD3D11>>(), "m_u", "m_count"},
        {GetTypeDescriptor<PSharray<PMaterial*>>(), "m_u", "m_count"},
        {GetTypeDescriptor<PSharray<PGameplay::PTriggerReceiverComponent*>>(), "m_u", "m_count"},
        {GetTypeDescriptor<PSharray<uint32_t>>(), "m_u", "m_count"},
        {GetTypeDescriptor<PSharray<PString>>(), "m_count", "m_u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record->m_name);
        // Both positions are compared, so a record that lists the right members in the wrong order
        // fails as well. PString's array is the one case here with the count in front.
        const PClassDataMember* first = c.record->firstDataMember();
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->m_name, c.first);
        ASSERT_NE(c.record->nextDataMember(first), nullptr);
        EXPECT_STREQ(c.record->nextDataMember(first)->m_name, c.second);
    }
}

}  // namespace
