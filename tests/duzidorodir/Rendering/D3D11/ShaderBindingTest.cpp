// Binding a pass for a draw: parameter rows into the programs' constant-buffer
// images and slot tables, the tables sent through the stage caches, and the
// pixels the programs then draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PassRig.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "TestSupport.h"
#include "d3d11/D3DCompiler.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;
using namespace platform::d3d11;

using Location = PShaderParameterCaptureBufferLocationTypeConstantBuffer;

// Describes one copy from a row block into a program's constant-buffer image: size bytes at offset
// go to position, in the way the type code selects. In these tests, 48 and 49 mark arrays of
// affine and of 4 x 4 matrices, which are transposed on the way.
Location Value(uint16_t offset, uint32_t position, uint32_t size, uint8_t type) {
    Location location;
    location.m_offset = offset;
    location.m_constantBufferLocation = position;
    location.m_size = size;
    location.m_type = type;
    return location;
}
// For a resource the position field carries the slot number and the size is unused. The type is
// the same 52 for every kind, because the capture record found at the offset tells which table the
// slot belongs to.
Location Resource(uint16_t offset, uint32_t slot) { return Value(offset, slot, 0, 52); }

// Adds a texture and a sampler to the pass rig. The tests fill a row block, describe it with
// locations, bind pass and row, then look at the fragment program's tables or at drawn pixels.
class ShaderBinding : public PassRig {
protected:
    // The fixture's own resources go before the rig is taken down. Tests that never created them
    // pass through here too.
    void TearDown() override {
        m_texture.releaseResources();
        m_sampler.releaseResources();
        PassRig::TearDown();
    }

    PTexture2D m_texture;
    PSamplerState m_sampler;
};

// The material row as the renderer lays it out: a tint, a scale, a bias
// packed behind it, an affine matrix (four columns of x, y, z), then the
// capture records of a texture and of a sampler.
struct MaterialRow {
    // The first word of every row block is its size in bytes; the binding code uses it as the
    // limit for what it may read.
    uint32_t m_size = sizeof(MaterialRow);
    uint32_t m_unused[3] = {};
    float m_tint[4] = {0.5f, 0.9f, 0.1f, 1.0f};  // 16
    float m_scale[2] = {0.8f, 0.5f};             // 32
    float m_bias = 0.2f;                          // 40
    // Fills bytes 44 to 47, so that the matrix starts at 48, the offset used by its location.
    float m_padding = 0;
    // 48: columns x, y, z and the translation of a matrix whose rows 1 and 2
    // turn the probe point (0.5, 0.25, 0.125) into 0.75 and 0.9.
    float m_affine[12] = {0, 0.5f, 0.8f, 0, 1.0f, 0.4f, 0, 0, 0, 0, 0.25f, 0.4f};
    PShaderParameterCaptureBufferTexture2D m_texture;  // 96
    PShaderParameterCaptureBufferSampler m_sampler;    // 120
};

TEST_F(ShaderBinding, RowValuesAndResourcesReachWhatTheProgramReads) {
    useFragment(g_paramsPS, g_paramsPSSize, ShaderProfileCode("ps50"), 80, 1);  // register(b1)
    // The image is packed: the tint fills bytes 0 to 15, the scale 16 to 23, the bias 24 to 27,
    // and the matrix runs from 32 to 79, the end of the 80-byte buffer.
    SetRow(m_pass.m_fragmentParameterLocation, 1,
           {Value(16, 0, 16, 3), Value(32, 16, 8, 1), Value(40, 24, 4, 0), Value(48, 32, 48, 48)});
    // The texture record at byte 96 goes to resource slot 3, the sampler record at byte 120 to
    // sampler slot 2.
    SetRow(m_pass.m_fragmentTexParameterLocation, 1, {Resource(96, 3), Resource(120, 2)});
    // A 2 x 1 texture: the probe reads the left texel, green 0x40.
    const uint32_t texels[2] = {0xFF004000u, 0xFFFFFFFFu};
    ASSERT_EQ(m_texture.setDimensions(2, 1, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    ASSERT_EQ(m_texture.createTexture(texels, true, false, false), PE_NOERR);
    ASSERT_EQ(m_sampler.createResources(), PE_NOERR);
    MaterialRow row;
    // The locations above use literal offsets, so a change in the layout of the struct has to stop
    // the test here.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(&row.m_sampler) - reinterpret_cast<uint8_t*>(&row), 120);
    row.m_texture.m_texture = &m_texture;
    row.m_sampler.m_samplerState = &m_sampler;
    // The index must match the row given to SetRow and to the bind calls, here 1.
    m_capture.m_rows[1] = reinterpret_cast<uint8_t*>(&row);

    // Comes before the row calls, since it puts into the binding the programs whose images and
    // tables they fill.
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    EXPECT_EQ(m_binding.m_pass, &m_pass);
    EXPECT_EQ(m_binding.m_fragmentProgram, &m_fragment);
    EXPECT_EQ(m_binding.m_geometryProgram, nullptr);
    ASSERT_NE(m_fragment.m_shader, nullptr) << "binding created the programs";
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &m_capture, 1), PE_NOERR);
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 1), PE_NOERR);
    EXPECT_EQ(m_fragment.m_shaderResources[3], m_texture.m_buffers[0].m_shaderResourceView);
    EXPECT_EQ(m_fragment.m_slotOwnerRows[3], 1u);
    EXPECT_EQ(m_fragment.m_samplers[2], m_sampler.m_samplerState);
    // One owner array serves both tables: resource slot n is entry n, sampler slot n is entry 128
    // + n.
    EXPECT_EQ(m_fragment.m_slotOwnerRows[128 + 2], 1u);

    clear(0, 0, 0, 0);
    drawQuad(-1, 1, 1, -1);
    const uint32_t centre = pixel(4, 4);
    // Red is tint times scale plus bias: 0.5 * 0.8 + 0.2 = 0.6, which gives 153.
    EXPECT_NEAR(Channel(centre, 0), int(255 * (0.5f * 0.8f + 0.2f)), 2) << std::hex << centre;
    // Row 1 of the matrix is 0, 1, 0, 0.25 with 0.5 in its first place: 0.5 * 0.5 + 1 * 0.25 +
    // 0.25 = 0.75, or 191. A matrix copied without transposing would give another value.
    EXPECT_NEAR(Channel(centre, 1), int(255 * 0.75f), 2) << "row 1 of the transposed matrix";
    // Row 2 gives 0.8 * 0.5 + 0.4 * 0.25 + 0.4 = 0.9; times the second scale value, 0.5, that is
    // 0.45, or 114.
    EXPECT_NEAR(Channel(centre, 2), int(255 * 0.9f * 0.5f), 2) << "row 2, scaled by the pair's second value";
    EXPECT_EQ(Channel(centre, 3), 0x40) << "the texture through the row's sampler";

    // Unbinding the row clears what it set; another row's slots stay.
    m_fragment.m_shaderResources[5] = m_texture.m_buffers[0].m_shaderResourceView;
    // Marks slot 5 as set by row 0, so unbinding row 1 has a filled slot it must leave alone.
    m_fragment.m_slotOwnerRows[5] = 0;
    ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 1), PE_NOERR);
    EXPECT_EQ(m_fragment.m_shaderResources[3], nullptr);
    EXPECT_EQ(m_fragment.m_samplers[2], nullptr);
    EXPECT_NE(m_fragment.m_shaderResources[5], nullptr);
    EXPECT_NE(m_fragment.m_samplers[0], nullptr) << "the default sampler belongs to no row";
    // Takes the borrowed view out of the table before the texture is released in TearDown.
    m_fragment.m_shaderResources[5] = nullptr;
}

TEST_F(ShaderBinding, MatrixArraysGoInTransposedAndEndAtAFirstWordWithAllBitsSet) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 384, 0);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    // Starts from zeros, so any place the bind leaves out can be told from one it wrote.
    std::memset(m_fragment.m_constantBufferData.getData(), 0, 384);
    // One size word, three affine matrices of 12 floats and three 4 x 4 matrices of 16. The first
    // array therefore starts at byte 4 and the second at 4 + 144 = 148.
    float block[1 + 36 + 48] = {};
    const uint32_t blockSize = sizeof(block);
    // The size goes in as raw bits; a plain assignment would convert the integer to a float.
    std::memcpy(block, &blockSize, 4);
    for (int i = 0; i < 12; ++i) block[1 + i] = float(i + 1);         // affine matrix 0
    const uint32_t end = 0xFFFFFFFFu;
    // Index 13 is 1 + 12, the first word of the second affine matrix. The end mark is compared as
    // bits, so it is copied in the same way as the size.
    std::memcpy(&block[13], &end, 4);                                   // affine matrix 1 ends the array
    for (int i = 0; i < 16; ++i) block[37 + i] = float(100 + i);       // 4 x 4 matrix 0
    for (int i = 0; i < 16; ++i) block[53 + i] = float(200 + i);       // 4 x 4 matrix 1
    // Index 69 is 37 + 2 * 16, the first word of the third 4 x 4 matrix.
    std::memcpy(&block[69], &end, 4);                                   // 4 x 4 matrix 2 ends it
    // The sizes cover all three matrices of each array, 3 * 48 = 144 and 3 * 64 = 192 bytes, so it
    // is the end mark and not the size that stops each copy.
    SetRow(m_pass.m_fragmentParameterLocation, 2,
           {Value(4, 0, 144, 48), Value(148, 144, 192, 49), Value(4, 384, 16, 0) /* position at the size: skipped */});
    m_capture.m_rows[2] = reinterpret_cast<uint8_t*>(block);
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &m_capture, 2), PE_NOERR);
    // Points into the program's own image, so the checks at the end of the test see later binds
    // through it as well.
    const float* image = reinterpret_cast<const float*>(m_fragment.m_constantBufferData.getData());
    // Row k of the affine matrix holds component k of its four columns.
    const float affineRows[12] = {1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12};
    // The source holds 1, 2, 3 as its first column, so the first row in the image takes every
    // third value: 1, 4, 7, 10.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image[i], affineRows[i]) << i;
    for (int i = 12; i < 36; ++i) EXPECT_EQ(image[i], 0.0f) << "the second affine matrix was never written";
    // Row k of a 4 x 4 matrix likewise.
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 4; ++c) {
            // The second array starts at byte 144, float 36. For k = 1 and c = 2, source value 100
            // + 8 + 1 = 109 has to land in image[42].
            EXPECT_EQ(image[36 + 4 * k + c], float(100 + 4 * c + k));
            EXPECT_EQ(image[52 + 4 * k + c], float(200 + 4 * c + k));
        }
    }
    for (int i = 68; i < 84; ++i) EXPECT_EQ(image[i], 0.0f) << "the third 4 x 4 matrix was never written";

    // Without a pass or a row nothing is written.
    PShaderParameterCapture none;
    // This capture has the row pointer but no pass; the second call below has the pass but names
    // row 1, which this test never sets.
    none.m_rows[2] = m_capture.m_rows[2];
    std::memset(m_fragment.m_constantBufferData.getData(), 0, 384);
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &none, 2), PE_NOERR);
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &m_capture, 1), PE_NOERR);
    // Either call would have put the first matrix value, 1, here if it had copied anything.
    EXPECT_EQ(image[0], 0.0f);
}

TEST_F(ShaderBinding, ResourceRecordsBindByKindAndReportWhatTheyCannotBind) {
    // The program has no constant buffer of its own, so what appears in the constant-buffer table
    // can only come from the records.
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 0, PShaderProgramD3D11::NO_CONSTANT_BUFFER);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    PConstantBuffer constants;
    // The size has to be known before the device buffer is created.
    constants.m_size = 16;
    ASSERT_EQ(constants.createResources(), PE_NOERR);
    PIndirectArgsBuffer arguments;
    struct Row {
        uint32_t m_size = sizeof(Row);
        uint32_t m_unused = 0;
        PShaderParameterCaptureConstantBuffer m_constants;        // 8
        PShaderParameterCaptureConstantBuffer m_badSlot;          // 32
        PShaderParameterCaptureBufferRWByteAddressBuffer m_args;  // 56
        // A bare header with kind 255, which matches no known record, to reach the message about
        // unknown types.
        PShaderParameterCaptureBufferTextureBase m_header{255};   // 96
        PShaderParameterCaptureBufferDataBlock m_block;           // 112
        PShaderParameterCaptureBufferTexture2D m_skipped;         // 136
    } row;
    // The numbers in the comments above are used as literal offsets below, so the last one is
    // checked against the real layout.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(&row.m_skipped) - reinterpret_cast<uint8_t*>(&row), 136);
    row.m_constants.m_constantBuffer = &constants;
    row.m_badSlot.m_constantBuffer = &constants;
    row.m_args.m_rwIndirectArgsBuffer = &arguments;
    // Any pointer that is not null will do: the test only checks that the record clears it, and
    // nothing is drawn with it.
    m_fragment.m_shaderResources[6] = reinterpret_cast<ID3D11ShaderResourceView*>(&row);  // cleared by the block record
    // Slot 8 is one past the last constant-buffer slot and must be reported, while 0xFFFFFFFF
    // means no slot and is passed over without a message.
    SetRow(m_pass.m_fragmentTexParameterLocation, 0,
           {Resource(8, 5), Resource(32, 8), Resource(56, 2), Resource(96, 1), Resource(112, 6),
            Resource(136, 0xFFFFFFFFu)});
    m_capture.m_rows[0] = reinterpret_cast<uint8_t*>(&row);
    // Capturing starts before the row is bound, because the messages are printed during that call.
    testsupport::CapturedOutput output;
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 0), PE_NOERR);
    EXPECT_EQ(m_fragment.m_constantBuffers[5], constants.m_buffers[0].m_buffer);
    // The refused record for slot 8 must not have landed in some other slot either.
    for (int slot : {0, 1, 2, 3, 4, 6, 7}) EXPECT_EQ(m_fragment.m_constantBuffers[slot], nullptr) << slot;
    EXPECT_EQ(m_fragment.m_unorderedAccessViews[2], arguments.m_sourceView);
    EXPECT_EQ(arguments.m_copyPending, 1) << "the indirect-argument buffer is marked as written";
    EXPECT_EQ(m_fragment.m_shaderResources[6], nullptr);
    EXPECT_EQ(m_fragment.m_shaderResources[0], nullptr) << "a location of slot 0xFFFFFFFF is skipped";
    const std::string printed = output.take();
    EXPECT_NE(printed.find("Invalid constant buffer location : 8"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unknown texture type for captured texture : 255\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unable to provide a data block for data block shader parameter\n"), std::string::npos);
    // The table only borrows the buffer, so the entry goes before the buffer is released.
    m_fragment.m_constantBuffers[5] = nullptr;
    constants.releaseResources();
}

// The per-pass block names the mesh's own vertex data (code 222): the pixel
// program reads the block's first vertex through the view of its first
// buffer slot. The slot belongs to no row: unbinding a row keeps it.
TEST_F(ShaderBinding, AVertexDataBlockRecordGivesTheProgramTheMeshsData) {
    useFragment(g_vertexDataPS, g_vertexDataPSSize, ShaderProfileCode("ps50"), 0,
                PShaderProgramD3D11::NO_CONSTANT_BUFFER);
    // Two vertices of 16 bytes. The 9s of the second would saturate to 255, so reading the wrong
    // vertex shows in red and green.
    const float vertices[8] = {0.25f, 0.5f, 1.0f, 1.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    PGeometry::PDataBlock block;
    ASSERT_EQ(block.initialize(16, 2, 1), PE_NOERR);
    // The data size follows from the layout set by initialize(), so it is brought up to date
    // before the device buffer is filled.
    block.updateDataSize();
    ASSERT_EQ(block.createFromClusterData(reinterpret_cast<const uint8_t*>(vertices)), PE_NOERR);
    ASSERT_NE(block.m_buffers[0].m_shaderResourceView, nullptr);
    struct Row {
        uint32_t m_size = sizeof(Row);
        uint32_t m_unused = 0;
        PShaderParameterCaptureBufferDataBlock m_vertices;  // 8
    } row;
    row.m_vertices.m_dataBlock = &block;
    SetRow(m_pass.m_fragmentTexParameterLocation, 3, {Resource(8, 4)});
    m_capture.m_rows[3] = reinterpret_cast<uint8_t*>(&row);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    testsupport::CapturedOutput output;
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 3), PE_NOERR);
    // A block with a view binds without a message, unlike a block record that has no block at all.
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(m_fragment.m_shaderResources[4], block.m_buffers[0].m_shaderResourceView);
    clear(0, 0, 0, 0);
    drawQuad(-1, 1, 1, -1);
    const uint32_t drawn = pixel(4, 4);
    // 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5; the tolerance of 1 covers the rounding of both.
    EXPECT_NEAR(Channel(drawn, 0), 64, 1) << std::hex << drawn;
    EXPECT_NEAR(Channel(drawn, 1), 128, 1);
    EXPECT_EQ(Channel(drawn, 2), 255);
    ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 3), PE_NOERR);
    EXPECT_EQ(m_fragment.m_shaderResources[4], block.m_buffers[0].m_shaderResourceView)
        << "only the next record replaces it";

    // A block off the device gives no view, silently.
    block.unbind();
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 3), PE_NOERR);
    EXPECT_EQ(m_fragment.m_shaderResources[4], nullptr);
    EXPECT_EQ(output.take(), "");
}

// Buffer records without their buffer fall back on a vertex data block on the
// device: its view for reading (72, 75), its writable view for writing (73,
// and 76 without an indirect-argument buffer).
TEST_F(ShaderBinding, BufferRecordsWithoutABufferBindTheirDataBlock) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 0, PShaderProgramD3D11::NO_CONSTANT_BUFFER);
    PRenderInterface& renderInterface = PRenderInterface::GetInstance();
    const float vertices[4] = {1, 2, 3, 4};
    // Three states of a block: one created from data with a view for reading, one placed in the
    // writable vertex buffers, and one only initialized, which has no device buffer.
    PGeometry::PDataBlock readable, writable, offDevice;
    ASSERT_EQ(readable.initialize(16, 1, 1), PE_NOERR);
    readable.updateDataSize();
    ASSERT_EQ(readable.createFromClusterData(reinterpret_cast<const uint8_t*>(vertices)), PE_NOERR);
    // The GPU-writable buffers give a block its writable view.
    ASSERT_EQ(writable.initialize(16, 1, 1), PE_NOERR);
    writable.updateDataSize();
    // The dynamic set is selected before the call that takes buffers from it for the block.
    ASSERT_EQ(renderInterface.selectDynamicSet(0), PE_NOERR);
    ASSERT_EQ(renderInterface.setVertexBuffers(1, &writable, 1, nullptr), PE_NOERR);
    ASSERT_NE(writable.m_buffers[0].m_unorderedAccessView, nullptr);
    ASSERT_EQ(offDevice.initialize(16, 1, 1), PE_NOERR);
    struct Row {
        uint32_t m_size = sizeof(Row);
        uint32_t m_unused = 0;
        PShaderParameterCaptureBufferStructuredBuffer m_structured;      // 8
        PShaderParameterCaptureBufferByteAddressBuffer m_bytes;          // 40
        PShaderParameterCaptureBufferStructuredBuffer m_offDevice;       // 72
        PShaderParameterCaptureBufferRWStructuredBuffer m_rwStructured;  // 104
        PShaderParameterCaptureBufferRWByteAddressBuffer m_rwBytes;      // 136
    } row;
    ASSERT_EQ(reinterpret_cast<uint8_t*>(&row.m_rwBytes) - reinterpret_cast<uint8_t*>(&row), 136);
    row.m_structured.m_dataBlock = &readable;
    row.m_bytes.m_dataBlock = &readable;
    row.m_offDevice.m_dataBlock = &offDevice;
    row.m_rwStructured.m_rwDataBlock = &writable;
    row.m_rwBytes.m_rwDataBlock = &writable;
    // A stale entry that is not null, to show that a block without a view overwrites the slot and
    // does not merely skip it.
    m_fragment.m_shaderResources[3] = reinterpret_cast<ID3D11ShaderResourceView*>(&row);  // replaced by none
    // Slots 1 to 3 are read bindings and go to the resource table; slots 4 and 5 are write
    // bindings and go to the table of writable views.
    SetRow(m_pass.m_fragmentTexParameterLocation, 2,
           {Resource(8, 1), Resource(40, 2), Resource(72, 3), Resource(104, 4), Resource(136, 5)});
    m_capture.m_rows[2] = reinterpret_cast<uint8_t*>(&row);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 2), PE_NOERR);
    EXPECT_EQ(m_fragment.m_shaderResources[1], readable.m_buffers[0].m_shaderResourceView);
    EXPECT_EQ(m_fragment.m_shaderResources[2], readable.m_buffers[0].m_shaderResourceView);
    EXPECT_EQ(m_fragment.m_shaderResources[3], nullptr);
    // Data-block views reached through buffer records are owned by their row, unlike the per-pass
    // vertex block in the test before.
    EXPECT_EQ(m_fragment.m_slotOwnerRows[1], 2u);
    EXPECT_EQ(m_fragment.m_unorderedAccessViews[4], writable.m_buffers[0].m_unorderedAccessView);
    EXPECT_EQ(m_fragment.m_unorderedAccessViews[5], writable.m_buffers[0].m_unorderedAccessView);
    // The blocks are locals of this test, so their borrowed views must leave the program's tables
    // before the blocks go.
    for (uint32_t slot = 1; slot <= 5; ++slot) {
        m_fragment.m_shaderResources[slot] = nullptr;
        m_fragment.m_unorderedAccessViews[slot] = nullptr;
    }
    readable.unbind();
}

// A pass's locations are read only inside the row block, behind its size
// word: values and records that would end past the block, and locations in
// the size word, are passed over; so are stream records past row 3.
TEST_F(ShaderBinding, LocationsAreReadOnlyInsideTheRowBlock) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 64, 0);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    ASSERT_EQ(m_texture.setDimensions(2, 1, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    const uint32_t texels[2] = {0, 0};
    ASSERT_EQ(m_texture.createTexture(texels, true, false, false), PE_NOERR);
    // The block is 48 bytes; the storage behind it holds what must not be read.
    struct Storage {
        // States less than the real size of the struct: m_past begins exactly at byte 48, with a
        // valid texture, so a read past the limit would succeed and be noticed.
        uint32_t m_size = 48;
        uint32_t m_value = 0x11111111u;                // 4
        PShaderParameterCaptureBufferTexture2D m_in;    // 8
        uint32_t m_tail[4] = {0x22222222u, 0x22222222u, 0x22222222u, 0x22222222u};  // 32
        PShaderParameterCaptureBufferTexture2D m_past;  // 48
    } storage;
    storage.m_in.m_texture = &m_texture;
    storage.m_past.m_texture = &m_texture;
    // Each location has its own target, at words 0, 4, 8 and 12. The third ends at 32 + 16 = 48,
    // just inside the block; the fourth ends at 36 + 16 = 52 and must be left out.
    SetRow(m_pass.m_fragmentParameterLocation, 2,
           {Value(4, 0, 4, 8), Value(0, 16, 4, 8), Value(32, 32, 16, 0), Value(36, 48, 16, 0)});
    // Only the record at 8 is bound. The one at 32 starts inside the block, but its 24 bytes would
    // end at 56; 48 is already behind the block, and 2 lies in the size word.
    SetRow(m_pass.m_fragmentTexParameterLocation, 2,
           {Resource(8, 1), Resource(32, 2), Resource(48, 3), Resource(2, 4), Resource(12, 5)});
    m_capture.m_rows[2] = reinterpret_cast<uint8_t*>(&storage);
    uint8_t* image = m_fragment.m_constantBufferData.getData();
    // Zero marks a word that was not written; none of the values in the block is zero.
    std::memset(image, 0, 64);
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &m_capture, 2), PE_NOERR);
    uint32_t words[16];
    std::memcpy(words, image, sizeof(words));
    EXPECT_EQ(words[0], 0x11111111u);
    EXPECT_EQ(words[4], 0u) << "the size word is no value";
    EXPECT_EQ(words[8], 0x22222222u) << "a value that ends at the block's end";
    EXPECT_EQ(words[12], 0u) << "a value that ends past it";
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 2), PE_NOERR);
    EXPECT_EQ(m_fragment.m_shaderResources[1], m_texture.m_buffers[0].m_shaderResourceView);
    for (uint32_t slot : {2u, 3u, 4u, 5u}) EXPECT_EQ(m_fragment.m_shaderResources[slot], nullptr) << slot;
    // The view belongs to m_texture, which TearDown releases, so the table lets go of it first.
    m_fragment.m_shaderResources[1] = nullptr;
}

TEST_F(ShaderBinding, TablesThatChangeNothingReachTheDeviceNoMore) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 16, 0);
    ASSERT_EQ(m_texture.setDimensions(2, 1, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    const uint32_t texels[2] = {0, 0};
    ASSERT_EQ(m_texture.createTexture(texels, true, false, false), PE_NOERR);
    ID3D11ShaderResourceView* view = m_texture.m_buffers[0].m_shaderResourceView;

    // Recording starts before the first bind, so the log holds the calls that fill the stage
    // caches.
    d3d::testing::RecordCalls(true);
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    BindShaderProgramResources(&m_binding);
    std::vector<std::string> first = d3d::testing::TakeCallLog();
    // Counts the calls that begin with the prefix. PSSetShader is also the start of
    // PSSetShaderResources, so a count of 1 for it means that no pixel resource call was sent
    // either.
    auto count = [](const std::vector<std::string>& log, const std::string& prefix) {
        int n = 0;
        for (const std::string& call : log) n += call.rfind(prefix, 0) == 0;
        return n;
    };
    EXPECT_EQ(count(first, "VSSetShader"), 1);
    EXPECT_EQ(count(first, "PSSetShader"), 1);
    EXPECT_EQ(count(first, "PSSetSamplers"), 1);
    EXPECT_EQ(count(first, "PSSetConstantBuffers"), 1);
    EXPECT_EQ(count(first, "OMSetRenderTargetsAndUnorderedAccessViews"), 1)
        << "the pixel stage's views after the bound colour target";

    // The same pass and tables again: only the own constant buffer's update and the compute views.
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    BindShaderProgramResources(&m_binding);
    // Taking the log also empties it, so this loop sees only the calls of the second bind.
    for (const std::string& call : d3d::testing::TakeCallLog()) {
        EXPECT_TRUE(call.rfind("UpdateSubresource", 0) == 0 || call.rfind("CSSetUnorderedAccessViews", 0) == 0)
            << call;
    }

    // Slots 3 and 9 changed: one call for the range between them.
    m_fragment.m_shaderResources[3] = view;
    m_fragment.m_shaderResources[9] = view;
    BindShaderProgramResources(&m_binding);
    std::vector<std::string> changed = d3d::testing::TakeCallLog();
    EXPECT_EQ(count(changed, "PSSetShaderResources"), 1);
    // The arguments are the first slot and the count: slots 3 to 9 make 9 - 3 + 1 = 7, with the
    // unchanged slots between them sent along.
    EXPECT_EQ(count(changed, "PSSetShaderResources(3, 7)"), 1) << ::testing::PrintToString(changed);
    m_fragment.m_shaderResources[3] = nullptr;
    m_fragment.m_shaderResources[9] = nullptr;
    // Sends the empty slots, so the device no longer holds the view and the tables match the
    // caches again before the next step.
    BindShaderProgramResources(&m_binding);
    // After a compute pass took the writable slots the pixel stage sends its views again.
    PRenderInterface::GetInstance().forgetPixelShaderUnorderedAccessViews();
    // Throws away the calls made so far, leaving only those of the next bind to be counted.
    d3d::testing::TakeCallLog();
    BindShaderProgramResources(&m_binding);
    EXPECT_EQ(count(d3d::testing::TakeCallLog(), "OMSetRenderTargetsAndUnorderedAccessViews"), 1);
    d3d::testing::RecordCalls(false);
    clear(0, 0, 0, 0);
    setColour(0, 1, 0, 1);
    drawQuad(-1, 1, 1, -1);
    // Red is the lowest byte of a pixel, so this is opaque green, the colour set for the quad.
    EXPECT_EQ(pixel(4, 4), 0xFF00FF00u) << "the chosen target stayed bound";
}

// A pixel program's unordered-access views take the slots after the bound
// colour targets: what it writes there reaches the buffer, and the target
// still receives its colour.
TEST_F(ShaderBinding, PixelProgramsWriteThroughTheSlotsAfterTheColourTargets) {
    // The shader writes 5 at y * 8 + x, one word per pixel, so its literal 8 has to agree with the
    // SIZE used for the buffer. Register u1 is the first slot free behind a single colour target.
    const char* source = R"(
struct VsOut { float4 position : SV_Position; float2 uv : TEXCOORD0; };
RWStructuredBuffer<uint> written : register(u1);
float4 psWrite(VsOut input) : SV_Target {
    written[uint(input.position.y) * 8 + uint(input.position.x)] = 5;
    return float4(0, 0, 1, 1);
}
)";
    ID3DBlob* code = nullptr;
    ASSERT_EQ(D3DCompile(source, std::strlen(source), "write.hlsl", nullptr, nullptr, "psWrite", "ps_5_0", 0, 0, &code,
                         nullptr),
              S_OK);
    useFragment(static_cast<const uint8_t*>(code->GetBufferPointer()), uint32_t(code->GetBufferSize()),
                ShaderProfileCode("ps50"), 0, PShaderProgramD3D11::NO_CONSTANT_BUFFER);
    code->Release();
    PStructuredBuffer buffer;
    // One 4-byte element for each pixel of the target.
    ASSERT_EQ(buffer.createBuffers(SIZE * SIZE, 4, 0, nullptr), PE_NOERR);
    // The shader's register u1 is right only with exactly one colour target bound, so this is
    // checked before drawing.
    ASSERT_EQ(PRenderInterface::GetInstance().getBoundColourCount(), 1u);
    // Slot 0 belongs to the colour target and is never taken from the table.
    m_fragment.m_unorderedAccessViews[0] = buffer.m_buffers[0].m_unorderedAccessView;
    m_fragment.m_unorderedAccessViews[1] = buffer.m_buffers[0].m_unorderedAccessView;

    clear(0, 0, 0, 0);
    drawQuad(-1, 1, 1, -1);
    // Opaque blue, with red in the lowest byte: the target in slot 0 was not pushed out by the
    // view placed there in the table.
    EXPECT_EQ(pixel(4, 4), 0xFFFF0000u);
    // The CPU cannot map the GPU's buffer for reading, so the words go through a staging buffer.
    // CopyResource needs both buffers to have the same size.
    D3D11_BUFFER_DESC desc = {SIZE * SIZE * 4, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer* staging = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&desc, nullptr, &staging), S_OK);
    m_context->CopyResource(staging, buffer.m_buffers[0].m_buffer);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping without the do-not-wait flag blocks until the GPU has finished the draw and the
    // copy.
    ASSERT_EQ(m_context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    std::vector<uint32_t> words(SIZE * SIZE);
    std::memcpy(words.data(), mapped.pData, words.size() * 4);
    m_context->Unmap(staging, 0);
    staging->Release();
    // The quad covers the whole target, so every word must have been written.
    for (uint32_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], 5u) << i;

    m_fragment.m_unorderedAccessViews[0] = nullptr;
    m_fragment.m_unorderedAccessViews[1] = nullptr;
    // Sending the emptied tables makes the device let go of the views before the buffer is
    // released.
    BindShaderProgramResources(&m_binding);
    buffer.releaseResources();
}

TEST_F(ShaderBinding, ReleasingAPassesBindingsUnbindsEveryRowAndForgetsThePrograms) {
    useFragment(g_solidPS, g_solidPSSize, ShaderProfileCode("ps40"), 16, 0);
    ASSERT_EQ(m_sampler.createResources(), PE_NOERR);
    struct Row {
        uint32_t m_size = sizeof(Row);
        uint32_t m_unused[3] = {};
        PShaderParameterCaptureBufferSampler m_sampler;  // 16
    } rows[4];
    for (uint32_t r = 0; r < 4; ++r) {
        rows[r].m_sampler.m_samplerState = &m_sampler;
        // All four blocks have the same layout and sampler; only the slot in their locations
        // differs.
        m_capture.m_rows[r] = reinterpret_cast<uint8_t*>(&rows[r]);
    }
    // Row r binds sampler slot r + 4.
    m_pass.m_fragmentTexParameterLocation.m_parameterLocations.resize(4);
    // The locations of all rows lie in one list, and each row names its part by a start and a
    // count. Here row r owns just entry r.
    for (uint16_t r = 0; r < 4; ++r) {
        m_pass.m_fragmentTexParameterLocation.m_parameterLocations[r] = Resource(16, r + 4u);
        m_pass.m_fragmentTexParameterLocation.m_parameterStart[r] = r;
        m_pass.m_fragmentTexParameterLocation.m_parameterCount[r] = 1;
    }
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    for (uint32_t r = 0; r < 4; ++r) ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, r), PE_NOERR);
    for (uint32_t slot = 4; slot < 8; ++slot) EXPECT_EQ(m_fragment.m_samplers[slot], m_sampler.m_samplerState);
    // Row 1 bound slot 5, so only that slot may become empty.
    ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 1), PE_NOERR);
    EXPECT_EQ(m_fragment.m_samplers[5], nullptr);
    EXPECT_NE(m_fragment.m_samplers[4], nullptr) << "rows 0, 2 and 3 keep their slots";
    EXPECT_NE(m_fragment.m_samplers[6], nullptr);
    // Row 1 is already unbound at this point; releasing goes over it again without an error and
    // clears the slots of rows 0, 2 and 3.
    ASSERT_EQ(m_pass.releaseBindings(&m_binding, &m_capture), PE_NOERR);
    for (uint32_t slot = 4; slot < 8; ++slot) EXPECT_EQ(m_fragment.m_samplers[slot], nullptr) << slot;
    // The default sampler in slot 0 was set by no row, so it outlives the release of the bindings.
    EXPECT_NE(m_fragment.m_samplers[0], nullptr);
    EXPECT_EQ(m_binding.m_pass, nullptr);
    EXPECT_EQ(m_binding.m_fragmentProgram, nullptr);
}

}  // namespace
