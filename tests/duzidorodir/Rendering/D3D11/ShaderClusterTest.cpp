// Programs and a pass stored in a cluster by the tools' writer load in either
// byte order with their code, vertex streams, state and location tables, get
// their device objects once, draw from vertex streams, and give every device
// object back with the cluster.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PassRig.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;
using namespace platform::d3d11;

// Builds the cluster file in memory and returns its bytes. Every object starts as an ordinary
// local, is handed to the writer as an instance list, and is then linked to the others by list
// number, element index and member path. The flag goes straight to the writer, so both byte orders
// are written from the same values and the test can expect identical results after loading.
std::vector<uint8_t> WriteShaderCluster(bool otherByteOrder) {
    PShaderVertexProgram vertex;
    vertex.m_constantBufferSize = 32;
    vertex.m_globalConstantBufferIndex = 0;
    // The profile code packs its four characters with the first in the highest byte: "vs40" is
    // 0x76, 0x73, 0x34, 0x30 and has to load as 0x76733430 in either byte order.
    vertex.m_shaderProfile = ShaderProfileCode("vs40");
    // The vertex input: objects of a list of their own, which the layout's
    // array takes as its elements; texts and data types by fix-up.
    PStreamInputDescD3D11 inputs[2];
    // The slot of this element is left at its default, which the test expects to load as 0; the
    // second element sets slot 1, so the two streams come from different vertex buffers.
    inputs[0].m_d3dFormat = DXGI_FORMAT_R32G32_FLOAT;
    inputs[1].m_d3dFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
    inputs[1].m_inputSlot = 1;
    inputs[1].m_semanticIndex = 0;
    PShaderFragmentProgram fragment;
    fragment.m_constantBufferSize = 16;
    fragment.m_globalConstantBufferIndex = 0;
    fragment.m_shaderProfile = ShaderProfileCode("ps40");
    PShaderPass pass;
    pass.m_state.m_importantState = 3;
    pass.m_state.m_rasterDesc.CullMode = D3D11_CULL_BACK;
    pass.m_state.m_depthDesc.DepthFunc = D3D11_COMPARISON_LESS_EQUAL;
    pass.m_state.m_stencilRef = 7;
    // Start and count select a row's records in the shared location table. Start 1 with count 1
    // gives row 1 exactly record 1, the one at offset 16; row 0 keeps a count of zero.
    pass.m_fragmentParameterLocation.m_parameterStart[1] = 1;
    pass.m_fragmentParameterLocation.m_parameterCount[1] = 1;
    pass.m_fragmentTexParameterLocation.m_parameterCount[0] = 0;

    // Row 1 holds the colour at 16: the table's second record (the first belongs to row 0).
    PShaderParameterCaptureBufferLocationTypeConstantBuffer locations[2];
    // A decoy: its offset of 4 differs from the 16 of the next record, so a lookup that ignored
    // the row's start index would be caught by the offset check after loading.
    locations[0].m_offset = 4;
    locations[0].m_constantBufferLocation = 0xFFFFFFFFu;
    locations[1].m_offset = 16;
    locations[1].m_constantBufferLocation = 0;
    locations[1].m_size = 16;
    locations[1].m_type = 3;
    PShaderParameterCaptureBufferLocation streams[2];
    // These offsets have to match the places where the test later writes its stream records into
    // the row, 40 for the position and 64 for the colour.
    streams[0].m_offset = 40;
    streams[1].m_offset = 64;

    // The lists are added before any link because each link names its lists by the numbers that
    // addInstanceList returns.
    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertex, 1);
    const uint32_t fragmentList = writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), &fragment, 1);
    const uint32_t passList = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), &pass, 1);
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs, 2);
    EXPECT_EQ(writer.addArray(vertexList, 0, "m_compiledCode", g_streamsVS, g_streamsVSSize, g_streamsVSSize),
              PE_NOERR);
    // The size counts the terminating zero, eight letters and one more byte, because the loaded
    // semantic is read back as a C string.
    EXPECT_EQ(writer.addArray(inputList, 0, "m_semantic.m_buffer", "POSITION", 9, 9), PE_NOERR);
    EXPECT_EQ(writer.addArray(inputList, 1, "m_semantic.m_buffer", "COLOR", 6, 6), PE_NOERR);
    // A data type is a global object of the running program, not something stored in the file, so
    // it goes in as a user fix-up and must load as the address of that same global.
    EXPECT_EQ(writer.addUserFixupPointer(inputList, 0, "m_renderType", &PGeometry::g_renderDataTypeVertex), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(inputList, 1, "m_renderType", &PGeometry::g_renderDataTypeColor), PE_NOERR);
    // The final 2 is the element count: the layout's array points at the first object of the input
    // list and spans both, which is why it loads with a count of two without owning them.
    EXPECT_EQ(writer.addPointer(vertexList, 0, "m_inputLayout.m_streams.m_els", inputList, 0, 0, 2), PE_NOERR);
    EXPECT_EQ(writer.addArray(fragmentList, 0, "m_compiledCode", g_solidPS, g_solidPSSize, g_solidPSSize), PE_NOERR);
    EXPECT_EQ(writer.addPointer(passList, 0, "m_vertexProgram", vertexList, 0), PE_NOERR);
    EXPECT_EQ(writer.addPointer(passList, 0, "m_fragmentProgram", fragmentList, 0), PE_NOERR);
    EXPECT_EQ(writer.addArray(passList, 0, "m_fragmentParameterLocation.m_parameterLocations.m_els", locations,
                              sizeof(locations), 2),
              PE_NOERR);
    EXPECT_EQ(writer.addArray(passList, 0, "m_streamLocations", streams, sizeof(streams), 2), PE_NOERR);
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// The parameter is the writer's byte order flag: true stores the file in the order opposite to
// this machine's.
class ShaderCluster : public PassRig, public ::testing::WithParamInterface<bool> {};

TEST_P(ShaderCluster, ProgramsAndPassesLoadAreCreatedOnceDrawAndAreReleasedWithTheirCluster) {
    const std::vector<uint8_t> file = WriteShaderCluster(GetParam());
    // The baseline is taken before the cluster exists, so the last check of the test can demand
    // exactly this count again.
    const size_t liveBefore = d3d::testing::LiveObjectCount();
    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();

    PShaderVertexProgram* vertex = FirstOf<PShaderVertexProgram>(*cluster);
    PShaderFragmentProgram* fragment = FirstOf<PShaderFragmentProgram>(*cluster);
    PShaderPass* pass = FirstOf<PShaderPass>(*cluster);
    // Everything below dereferences these three pointers, so a missing object has to end the test
    // here.
    ASSERT_TRUE(vertex && fragment && pass);
    ASSERT_EQ(vertex->m_compiledCode.getCount(), g_streamsVSSize);
    EXPECT_FALSE(vertex->m_compiledCode.isOwned()) << "the code stays in the cluster's memory";
    EXPECT_EQ(std::memcmp(vertex->m_compiledCode.getData(), g_streamsVS, g_streamsVSSize), 0);
    EXPECT_EQ(vertex->m_constantBufferSize, 32u);
    EXPECT_EQ(vertex->m_shaderProfile, 0x76733430u);
    const PArray<PStreamInputDescD3D11, 8>& inputs = vertex->m_inputLayout.m_streams;
    ASSERT_EQ(inputs.getCount(), 2u);
    EXPECT_FALSE(inputs.isOwned()) << "the descriptions stay in the cluster's memory";
    EXPECT_STREQ(inputs[0].m_semantic.text(), "POSITION");
    EXPECT_EQ(inputs[0].m_renderType, &PGeometry::g_renderDataTypeVertex);
    EXPECT_EQ(inputs[0].m_d3dFormat, uint32_t(DXGI_FORMAT_R32G32_FLOAT));
    EXPECT_EQ(inputs[0].m_inputSlot, 0u);
    EXPECT_STREQ(inputs[1].m_semantic.text(), "COLOR");
    EXPECT_EQ(inputs[1].m_renderType, &PGeometry::g_renderDataTypeColor);
    EXPECT_EQ(inputs[1].m_d3dFormat, uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(inputs[1].m_inputSlot, 1u);
    // Loading alone makes no device objects: the layout, shader, constant buffer and rasterizer
    // state pointers must all still be null until createResources() is called.
    EXPECT_EQ(vertex->m_inputLayout.m_deviceInputLayout, nullptr);
    EXPECT_EQ(fragment->m_shaderProfile, 0x70733430u);
    EXPECT_EQ(vertex->m_shader, nullptr);
    EXPECT_EQ(vertex->m_constantBuffer, nullptr);
    for (uint32_t row : fragment->m_slotOwnerRows) ASSERT_EQ(row, PShaderProgramD3D11::NO_ROW);
    EXPECT_EQ(pass->m_vertexProgram, vertex);
    EXPECT_EQ(pass->m_fragmentProgram, fragment);
    EXPECT_EQ(pass->m_geometryProgram, nullptr);
    EXPECT_EQ(pass->m_state.m_importantState, 3u);
    EXPECT_EQ(pass->m_state.m_rasterDesc.CullMode, D3D11_CULL_BACK);
    EXPECT_EQ(pass->m_state.m_depthDesc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_EQ(pass->m_state.m_stencilRef, 7);
    EXPECT_EQ(pass->m_state.m_rasterizerState, nullptr);
    ASSERT_EQ(pass->m_streamLocations.getCount(), 2u);
    EXPECT_EQ(pass->m_streamLocations[1].m_offset, 64);
    uint32_t count = 0;
    EXPECT_EQ(pass->m_fragmentParameterLocation.m_parameterStart[1], 1);
    EXPECT_EQ(pass->m_fragmentParameterLocation.m_parameterCount[1], 1);
    EXPECT_EQ(pass->m_fragmentParameterLocation.m_parameterLocations.getCount(), 2u);
    // With start 1 and count 1 the lookup returns a pointer to the table's second record, hence
    // offset 16. The count comes back through the second argument.
    const auto* row1 = pass->m_fragmentParameterLocation.rowLocations(1, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(row1->m_offset, 16);
    EXPECT_EQ(row1->m_size, 16u);
    EXPECT_EQ(row1->m_type, 3);
    // A row without records is reported through the count alone, so the returned pointer is not
    // looked at.
    pass->m_fragmentParameterLocation.rowLocations(0, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pass->m_vertexTexParameterLocation.m_parameterLocations.getCount(), 0u);

    // The load's device step: pass states, then the programs by stage.
    ASSERT_EQ(pass->m_state.createResources(), PE_NOERR);
    ASSERT_EQ(vertex->createResources(), PE_NOERR);
    ASSERT_EQ(fragment->createResources(), PE_NOERR);
    ASSERT_NE(vertex->m_shader, nullptr);
    ASSERT_NE(vertex->m_inputLayout.m_deviceInputLayout, nullptr);
    ASSERT_NE(fragment->m_shader, nullptr);
    const size_t liveCreated = d3d::testing::LiveObjectCount();
    EXPECT_GT(liveCreated, liveBefore);
    // A repeated call has to succeed and leave the live count as it was. Without that, a second
    // creation would replace pointers and leave the earlier objects unreleased.
    ASSERT_EQ(vertex->createResources(), PE_NOERR);
    ASSERT_EQ(pass->m_state.createResources(), PE_NOERR);
    EXPECT_EQ(d3d::testing::LiveObjectCount(), liveCreated) << "created once";

    // Drawn as loaded: positions and colours from a block through the pass's
    // stream locations (40: position, 64: colour), the colour of row 1
    // through the pass's table.
    PGeometry::PDataBlock block;
    FillStreamBlock(block, WholeTarget(0xFF0000FFu, 0xFF00FF00u));
    uint8_t streamRow[96] = {};
    const uint32_t streamRowSize = sizeof(streamRow);
    // The first four bytes of a row hold its size in bytes, here 96; the material row below starts
    // with its own size of 32 in the same way.
    std::memcpy(streamRow, &streamRowSize, 4);
    PutStreamRecord(streamRow, 40, &block, &block.m_streams[0], block.m_currentBuffer);
    PutStreamRecord(streamRow, 64, &block, &block.m_streams[1], block.m_currentBuffer);
    // The layout has to agree with the location table: 4 bytes of size and 12 unused bytes put the
    // colour at offset 16, and its four floats fill the 16 bytes that the record names, 32 in all.
    struct {
        uint32_t size = 32;
        uint32_t unused[3] = {};
        float colour[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    } material;
    PShaderPassBinding binding;
    // The caller supplies the render interface. The pass does not own this member, and clearing
    // the programs later leaves it in place.
    binding.m_renderInterface = &PRenderInterface::GetInstance();
    PShaderParameterCapture capture;
    capture.m_pass = pass;
    // Row 1 is the row whose table entry names the colour. Both rows are passed as plain pointers,
    // so the material and the stream row must stay alive until they have been bound.
    capture.m_rows[1] = reinterpret_cast<uint8_t*>(&material);
    capture.m_rows[3] = streamRow;
    // The pass puts its programs into the binding first; the constant row, the vertex streams and
    // the program resources are then bound through that same binding, and all of it has to be done
    // before the draw.
    ASSERT_EQ(pass->bindPrograms(&binding), PE_NOERR);
    ASSERT_EQ(BindShaderConstantBufferRow(&binding, &capture, 1), PE_NOERR);
    ASSERT_TRUE(BindShaderVertexStreams(&binding, &capture));
    BindShaderProgramResources(&binding);
    ASSERT_EQ(pass->applyRenderStates(&PRenderInterface::GetInstance()), PE_NOERR);
    clear(0, 0, 0, 0);
    m_context->Draw(6, 0);
    // The colour comes from the material row, not from the vertices: 0.2 becomes 51 (0x33), 0.6
    // becomes 153 (0x99), and blue and alpha become 0xFF. Red is in the lowest byte, which gives
    // 0xFFFF9933.
    EXPECT_EQ(pixel(3, 5), 0xFFFF9933u);
    EXPECT_EQ(pixel(0, 0), 0xFFFF9933u);
    EXPECT_EQ(pixel(7, 7), 0xFFFF9933u);
    ASSERT_EQ(pass->clearBoundPrograms(&binding), PE_NOERR);
    EXPECT_EQ(binding.m_pass, nullptr);
    EXPECT_EQ(binding.m_vertexProgram, nullptr);
    EXPECT_EQ(binding.m_renderInterface, &PRenderInterface::GetInstance());

    // The context lets go of what it holds before the objects go.
    m_context->ClearState();
    ResetShaderBindingCaches();
    // The block is still in scope when the live objects are counted, so it has to give up its
    // buffers here; its destructor would run too late for the check.
    block.unbind();
    // From here on the vertex, fragment, pass, inputs and row1 pointers dangle, because they all
    // point into the cluster's memory.
    cluster.reset();
    EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore) << "releasing the cluster released its device objects";
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, ShaderCluster, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The name becomes part of the test's full name, so it may hold only
                             // letters, digits and underscores.
                             return info.param ? "OtherByteOrder" : "ThisByteOrder";
                         });

class ShaderPassCopy : public PassRig {};

// Copies a pass by constructor and by assignment. State objects are reference counted and shared,
// while the location tables are duplicated, so each pass can be destroyed without harming the
// other.
TEST_F(ShaderPassCopy, ACopySharesTheStateObjectsAndCopiesItsTables) {
    const size_t liveBefore = d3d::testing::LiveObjectCount();
    // Declared outside the inner block so that it outlives the passes that point at it. It is
    // never created on the device and adds nothing to the counts.
    PShaderVertexProgram vertex;
    {
        PShaderPass pass;
        pass.m_state.m_stencilRef = 5;
        ASSERT_EQ(pass.m_state.createResources(), PE_NOERR);
        pass.m_fragmentParameterLocation.m_parameterLocations.resize(3);
        pass.m_fragmentParameterLocation.m_parameterCount[2] = 3;
        pass.m_streamLocations.resize(2);
        pass.m_vertexProgram = &vertex;
        const size_t liveWithStates = d3d::testing::LiveObjectCount();
        {
            PShaderPass copy(pass);
            EXPECT_EQ(copy.m_vertexProgram, &vertex);
            EXPECT_EQ(copy.m_state.m_stencilRef, 5);
            EXPECT_EQ(copy.m_state.m_rasterizerState, pass.m_state.m_rasterizerState);
            EXPECT_EQ(copy.m_state.m_blendState, pass.m_state.m_blendState);
            EXPECT_EQ(copy.m_fragmentParameterLocation.m_parameterCount[2], 3);
            ASSERT_EQ(copy.m_fragmentParameterLocation.m_parameterLocations.getCount(), 3u);
            // Different addresses show that the table was really duplicated; a shared one would be
            // freed by both passes.
            EXPECT_NE(copy.m_fragmentParameterLocation.m_parameterLocations.getData(),
                      pass.m_fragmentParameterLocation.m_parameterLocations.getData());
            EXPECT_NE(copy.m_streamLocations.getData(), pass.m_streamLocations.getData());
            EXPECT_EQ(copy.m_fragmentParameterLocation.m_parameterLocations[1].m_type, 52) << "added locations default";
            EXPECT_EQ(d3d::testing::LiveObjectCount(), liveWithStates) << "no new device objects";
        }
        EXPECT_EQ(d3d::testing::LiveObjectCount(), liveWithStates) << "the copy let go of its references only";
        // This pass lives until the end of the block together with the source, so the same state
        // objects are let go twice. The final count only matches if assignment took its own
        // references.
        PShaderPass assigned;
        assigned = pass;
        EXPECT_EQ(assigned.m_state.m_depthStencilState, pass.m_state.m_depthStencilState);
    }
    EXPECT_EQ(d3d::testing::LiveObjectCount(), liveBefore) << "each state object released exactly once";
}

}  // namespace
