// Mesh-instance drawing: material copies name the slots current when they
// were recorded, a segment's reference list holds every slot its draw reads,
// and each shader pass gets one draw command.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "MeshInstanceTestSupport.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshDrawContext.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingMeshInstanceDraw.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingSceneWideSettings.h"
#include "RenderingTestWindow.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "TestSupport.h"
#include "ZodivPreprocessRingBuffer.h"

namespace {

using namespace renderingtest;
using PGeometry::PDataBlock;
using PGeometry::PIndexDataBlock;

// Sets just the kind and the place in the block, an offset and a size in bytes; the other fields
// keep their defaults. A test that needs one of those sets it on the result, as the one with the
// "model" matrix does.
PShaderParameterDefinition SlotDefinition(uint8_t parameterType, uint16_t offset, uint16_t size) {
    PShaderParameterDefinition definition;
    definition.m_parameterType = parameterType;
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    return definition;
}

// Put and Get go through memcpy rather than a cast pointer, so an offset may be unaligned for T
// and no object of type T has to live in the byte block. T must be trivially copyable, and the
// caller keeps offset plus size inside the block.
template <class T>
void Put(uint8_t* block, uint32_t offset, const T& value) {
    std::memcpy(block + offset, &value, sizeof(value));
}
template <class T>
T Get(const uint8_t* block, uint32_t offset) {
    T value;
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

// A resource record: kind, slot, sampler, then the resource words.
void PutRecord(uint8_t* block, uint32_t offset, uint32_t kind, uint32_t slot, std::vector<const void*> resources) {
    // The kind is at +0, the slot at +4, the sampler at +8 and the resources from +16, 8 bytes
    // each. A record of one resource therefore takes 24 bytes and one of two takes 32, the sizes
    // the definitions in these tests give. For a record at 120 the second resource lies at 120 +
    // 16 + 8 = 144.
    Put(block, offset, kind);
    Put(block, offset + 4, slot);
    Put<const void*>(block, offset + 8, nullptr);
    for (size_t i = 0; i < resources.size(); ++i) Put(block, uint32_t(offset + 16 + 8 * i), resources[i]);
}

// A material's parameter buffer: the header object, then its values.
struct MaterialBuffer {
    // The header is built in place at the start of these bytes and the values follow in the same
    // storage, so a definition's offset counts from the start of the header. m_buffer points into
    // the object's own bytes: a copied MaterialBuffer would still point at the first one's.
    alignas(16) uint8_t m_bytes[256] = {};
    PParameterBuffer* m_buffer;

    MaterialBuffer(uint32_t size, const std::vector<PShaderParameterDefinition>& definitions) {
        m_buffer = new (m_bytes) PParameterBuffer();
        // This is the size the renderer goes by, not the 256 bytes of storage. A test may give
        // less than its last record needs in order to see where the renderer stops.
        m_buffer->m_parameterBufferSize = size;
        EXPECT_EQ(m_buffer->m_tweakableShaderParameterDefinitions.resize(uint32_t(definitions.size())), PE_NOERR);
        for (size_t i = 0; i < definitions.size(); ++i) m_buffer->m_tweakableShaderParameterDefinitions[i] = definitions[i];
    }
    // An object made by placement new is not destroyed with its storage, so the destructor is
    // called by hand to let the header release its definition array.
    ~MaterialBuffer() { m_buffer->~PParameterBuffer(); }
};

using MeshInstanceDraw = RecordingFixture;

TEST_F(MeshInstanceDraw, MaterialCopiesNameTheSlotsCurrentWhenRecorded) {
    PDataBlock vertices;
    ASSERT_EQ(vertices.setBufferCount(3), PE_NOERR);
    // The current slots are chosen to differ: 2 for this block, 0 for the indices and 1 for the
    // fallback. Each copied slot word then tells which block it was taken from.
    vertices.m_currentBuffer = 2;
    PIndexDataBlock indices;
    indices.m_currentBuffer = 0;
    PDataBlock fallback;
    ASSERT_EQ(fallback.setBufferCount(2), PE_NOERR);
    fallback.m_currentBuffer = 1;
    // The places, from start to end: tint 32 to 48, texture 48 to 72, data block 72 to 96, index
    // block 96 to 120, buffer with fallback 120 to 152. The last record would run from 184 to 208,
    // past the size of 200.
    MaterialBuffer material(200,
                            {SlotDefinition(64, 32, 16), SlotDefinition(66, 48, 24), SlotDefinition(222, 72, 24),
                             SlotDefinition(226, 96, 24), SlotDefinition(72, 120, 32), SlotDefinition(222, 184, 24)});
    uint8_t* values = material.m_bytes;
    const float tint[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Put(values, 32, tint);
    // The records start with slots 7 and 9, which no block here has as its current one, so a slot
    // word that reads 0, 1 or 2 in the copy was written by the copying.
    PutRecord(values, 48, 66, 7, {nullptr});         // no texture: slot 0
    PutRecord(values, 72, 222, 9, {&vertices});      // the block's current slot
    PutRecord(values, 96, 226, 9, {&indices});
    PutRecord(values, 120, 72, 9, {nullptr, &fallback});  // no buffer: the fallback's slot
    PutRecord(values, 184, 222, 9, {&vertices});     // runs past the size: left as it is

    uint8_t* copy = m_renderer.copyMaterialParameters(material.m_buffer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
    // The first word of a parameter block is its size in bytes, here the 200 given to the
    // material.
    EXPECT_EQ(Get<uint32_t>(copy, 0), 200u);
    EXPECT_EQ(std::memcmp(copy + 32, tint, sizeof(tint)), 0);
    // A record's slot word lies 4 bytes into it: 48 + 4 = 52 for the texture, and likewise 76,
    // 100, 124 and 188 for the others. The resource read at 88 is 72 + 16, and it keeps the
    // block's address.
    EXPECT_EQ(Get<uint32_t>(copy, 52), 0u);
    EXPECT_EQ(Get<uint32_t>(copy, 76), 2u);
    EXPECT_EQ(Get<PDataBlock*>(copy, 88), &vertices);
    EXPECT_EQ(Get<uint32_t>(copy, 100), 0u);
    EXPECT_EQ(Get<uint32_t>(copy, 124), 1u);
    EXPECT_EQ(Get<uint32_t>(copy, 188), 9u);
    EXPECT_EQ(Get<uint32_t>(values, 76), 9u) << "the material itself is not changed";
    // A material without a parameter buffer is allowed: there is nothing to copy and the result is
    // null.
    EXPECT_EQ(m_renderer.copyMaterialParameters(nullptr), nullptr);
}

TEST_F(MeshInstanceDraw, DataSizesCountRowsAndReferenceEntries) {
    PEffectVariant variant(nullptr);
    // None of the three block sizes, 200, 100 and 72, is a multiple of 16, so the rounding shows
    // in each row of the table below.
    variant.m_untweakableParameterBufferSize = 200;
    PShader shader;
    shader.m_parameterBufferSize = 100;
    ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(3), PE_NOERR);
    ASSERT_EQ(shader.m_parameterDefinitionsForPasses.resize(2), PE_NOERR);
    // Only one of these two adds a reference entry. The second is 16 bytes long, too short for
    // even a one-resource record of 24, so it is a plain value and holds no slot.
    shader.m_parameterDefinitionsForPasses[0] = SlotDefinition(217, 16, 40);
    shader.m_parameterDefinitionsForPasses[1] = SlotDefinition(192, 56, 16);
    MaterialBuffer material(72, {SlotDefinition(66, 32, 40), SlotDefinition(64, 16, 16)});

    // Entries: 3 streams + 1 per-pass resource + 1 material resource + 2.
    EXPECT_EQ(ReferenceListBytes(7), 64u);
    // Seven 8-byte counter pointers and the list's header fit in 64 bytes; an eighth pointer does
    // not, and the size goes up to the next multiple of 16.
    EXPECT_EQ(ReferenceListBytes(8), 80u);
    // Each wanted row adds its block, rounded up to 16 bytes, to the 64 of the list: the
    // material's 72 becomes 80, the per-object 200 becomes 208 and the per-pass 100 becomes 112.
    // The scene-wide row adds nothing, so 0xF, all four rows, comes to 64 + 80 + 208 + 112 = 464.
    const struct {
        uint32_t frequencies;
        uint32_t dataBytes;
    } table[] = {{0, 64}, {PShader::ROW_MATERIAL, 64 + 80}, {PShader::ROW_PER_OBJECT, 64 + 208},
                 {PShader::ROW_PER_PASS | PShader::ROW_SCENE_WIDE, 64 + 112}, {0xF, 64 + 80 + 208 + 112}};
    for (const auto& row : table) {
        const PDrawDataSize size = m_renderer.computeDrawDataSize(row.frequencies, material.m_buffer, variant, shader);
        // The list is reserved whichever rows are asked for, since its size depends on the
        // definitions and not on the row mask.
        EXPECT_EQ(size.m_referenceBytes, 64u);
        EXPECT_EQ(size.m_dataBytes, row.dataBytes) << row.frequencies;
    }
    // Without a material its one resource drops out, leaving six entries.
    EXPECT_EQ(m_renderer.computeDrawDataSize(0xF, nullptr, variant, shader).m_referenceBytes, ReferenceListBytes(6));
}

TEST_F(MeshInstanceDraw, EveryPassGetsACommandAndEverySlotReadIsCounted) {
    PDataBlock positions;
    ASSERT_EQ(positions.setBufferCount(2), PE_NOERR);
    PDataBlock texels;
    PGeometry::PMeshSegment segment;
    ASSERT_EQ(segment.m_vertexData.resize(1), PE_NOERR);
    // The two counts differ so that the element count in a command shows its source: 36 for an
    // indexed draw, 24 for one without indices.
    segment.m_vertexData[0].m_elementCount = 24;
    segment.m_indexData.m_elementCount = 36;

    PShader shader;
    ASSERT_EQ(shader.m_passes.resize(2), PE_NOERR);
    ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(2), PE_NOERR);
    shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
    // The per-pass block stays zero at this offset, so the stream's data block is null and it must
    // add no counter.
    shader.m_streamDefinitionsForPasses[1].m_bufferLoc.m_offset = 40;  // bound to nothing
    ASSERT_EQ(shader.m_parameterDefinitionsForPasses.resize(1), PE_NOERR);
    shader.m_parameterDefinitionsForPasses[0] = SlotDefinition(222, 64, 24);
    shader.m_parameterBufferSize = 96;
    alignas(16) uint8_t perPass[96] = {};
    // The per-pass block is laid out as the shader's definitions say: the size word at 0, stream
    // bindings of 24 bytes at 16 and 40, and a resource record from 64 to 88.
    Put<uint32_t>(perPass, 0, 96);
    PShaderParameterCaptureBufferStream binding{};
    binding.m_dataBlock = &positions;
    // The stream reads slot 1 of the block while the material below reads its slot 0. The two uses
    // must be counted apart, each on its own slot.
    binding.m_bufferIndex = 1;
    std::memcpy(perPass + 16, static_cast<const void*>(&binding), sizeof(binding));
    PutRecord(perPass, 64, 222, 0, {&texels});

    MaterialBuffer material(64, {SlotDefinition(222, 32, 24)});
    PutRecord(material.m_bytes, 32, 222, 0, {&positions});
    uint8_t* copy = m_renderer.copyMaterialParameters(material.m_buffer);
    ASSERT_NE(copy, nullptr);

    PEffectVariant variant(nullptr);
    // Room for the worst case: two streams, one per-pass resource, one material resource and two
    // more entries make six. The size is an array bound, so ReferenceListBytes has to work at
    // compile time.
    alignas(16) uint8_t listBytes[ReferenceListBytes(6)] = {};
    auto* list = reinterpret_cast<PRenderReferenceList*>(listBytes);
    // The rows stand in the order of the command's fields: scene-wide, material, per-object,
    // per-pass. A null row is simply handed on as null.
    uint8_t* rows[4] = {nullptr, copy, nullptr, perPass};
    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    // New commands are appended at the batch's end, so the address taken here is that of the first
    // one, and the array index below counts the commands written from now on.
    const auto* before = reinterpret_cast<const PRenderCommand*>(m_renderer.getBatchEnd());
    // The 3 is the segment's index, found again at offset 64 of the command. The last argument is
    // the instance count, and 0 asks for an ordinary draw.
    m_renderer.writeDrawCommands(&variant, shader, material.m_buffer, &segment, 3, rows, list, 0);

    // The stream's slot, the material's block, the per-pass block, the indices.
    ASSERT_EQ(list->m_count, 4u);
    EXPECT_EQ(list->m_counters[0], &positions.m_buffers[1].m_useCount);
    EXPECT_EQ(list->m_counters[1], &positions.m_buffers[0].m_useCount);
    EXPECT_EQ(list->m_counters[2], &texels.m_buffers[0].m_useCount);
    EXPECT_EQ(list->m_counters[3], &segment.m_indexData.m_buffers[0].m_useCount);
    // One list serves both passes, so each counter goes up by the number of commands, two, and not
    // by one. Each command gives back one when it is done.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(*list->m_counters[i], 2) << i;

    // Exactly two commands were appended: the batch now ends where a third would start.
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(before + 2), m_renderer.getBatchEnd());
    // The commands of one draw differ in the pass at offset 48 alone. The segment, the rows and
    // the reference list are the same pointers in both.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        const PRenderCommand& command = before[pass];
        EXPECT_EQ(command.m_type, uint32_t(PRC_DRAW));
        EXPECT_EQ(command.get<PEffectVariant*>(40), &variant);
        EXPECT_EQ(command.get<const PShaderPass*>(48), &shader.m_passes[pass]);
        EXPECT_EQ(command.get<PGeometry::PMeshSegment*>(56), &segment);
        EXPECT_EQ(command.get<uint16_t>(64), 3u);
        EXPECT_EQ(command.get<uint8_t*>(72), nullptr);
        EXPECT_EQ(command.get<uint8_t*>(80), copy);
        EXPECT_EQ(command.get<uint8_t*>(96), perPass);
        EXPECT_EQ(command.get<PRenderReferenceList*>(104), list);
        EXPECT_EQ(command.get<const void*>(112), &segment.m_indexData);
        EXPECT_EQ(command.get<uint32_t>(120), 36u);
    }
    // What the render thread does after playing each of them.
    list->release();
    // The counters reach zero only with the second release, so a slot stays in use until the last
    // command that reads it is through.
    list->release();
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(*list->m_counters[i], 0) << i;

    // An instanced draw without indices counts the first block's vertices.
    segment.m_indexData.m_elementCount = 0;
    // The list is filled anew and not added to: the earlier four entries are replaced. This is
    // sound only because both earlier commands have already given back their counts.
    m_renderer.writeDrawCommands(&variant, shader, material.m_buffer, &segment, 0, rows, list, 5);
    // With an index count of 0 the index slot is not read and not counted, which leaves the
    // stream, the material's block and the per-pass block.
    EXPECT_EQ(list->m_count, 3u);
    // Two commands were recorded before, so this draw's first one is the third from the starting
    // address.
    const PRenderCommand& instanced = before[2];
    EXPECT_EQ(instanced.m_type, uint32_t(PRC_DRAW_INSTANCED));
    EXPECT_EQ(instanced.get<const void*>(112), nullptr);
    EXPECT_EQ(instanced.get<uint32_t>(120), 24u);
    EXPECT_EQ(instanced.get<uint32_t>(128), 5u);
    // The shader's two passes again made two commands, so the new list too is released twice.
    list->release();
    list->release();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
}

// A record is read by its definition's kind, never by the kind word the row
// holds: a place whose word names another kind names no resource, counts
// nothing, and the material's copy the render thread binds holds no record
// there. A record of its definition's kind is counted as before.
TEST_F(MeshInstanceDraw, RecordsAreReadByTheirDefinitionsKind) {
    PDataBlock vertices;
    ASSERT_EQ(vertices.setBufferCount(1), PE_NOERR);
    // The first place is defined as kind 72 over bytes 32 to 64, the second as kind 222 over 64 to
    // 88. The same data-block record is put in both, so only the definition can make the
    // difference.
    MaterialBuffer material(96, {SlotDefinition(72, 32, 32), SlotDefinition(222, 64, 24)});
    PutRecord(material.m_bytes, 32, 222, 0, {&vertices});  // a data block's record where a buffer's is defined
    PutRecord(material.m_bytes, 64, 222, 0, {&vertices});
    int32_t* counters[4] = {};
    int32_t** end =
        CollectParameterUseCounters(material.m_bytes, material.m_buffer->m_tweakableShaderParameterDefinitions, counters);
    // The function returns the position after the last counter it wrote, so the difference is the
    // number found: one, from the record at 64.
    ASSERT_EQ(end - counters, 1);
    EXPECT_EQ(counters[0], &vertices.m_buffers[0].m_useCount);

    const uint8_t* copy = m_renderer.copyMaterialParameters(material.m_buffer);
    ASSERT_NE(copy, nullptr);
    // The record put here is not copied as it stood: all 32 bytes of the place are zero in the
    // copy, kind, slot and pointer included.
    for (uint32_t i = 32; i < 64; ++i) EXPECT_EQ(copy[i], 0) << "byte " << i;
    EXPECT_EQ(Get<uint32_t>(copy, 64), 222u);
}

// A dispatch records one command per compute pass of the variant's first
// shader for the pass type, outside a scene only, with the material's copy
// in row 1 and its slots counted once per command.
TEST_F(MeshInstanceDraw, DispatchesRecordEveryComputePassOutsideAScene) {
    PDataBlock output;
    ASSERT_EQ(output.setBufferCount(2), PE_NOERR);
    output.m_currentBuffer = 1;
    MaterialBuffer material(64, {SlotDefinition(222, 32, 24)});
    PutRecord(material.m_bytes, 32, 222, 0, {&output});

    PShaderComputeProgram compute;
    PEffectVariant variant(nullptr);
    // The refusals are tried one by one, and after each the missing piece is supplied: first the
    // renderer's pass type, then a pass of that type in the variant, then a shader in that pass.
    EXPECT_EQ(m_renderer.dispatch(&variant, material.m_buffer, 1, 1, 1), PE_NOT_INITIALIZED) << "no pass type";
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    EXPECT_EQ(m_renderer.dispatch(&variant, material.m_buffer, 1, 1, 1), PE_INSUFFICIENT_INFO) << "no such pass";
    ASSERT_EQ(variant.m_sceneRenderPasses.resize(1), PE_NOERR);
    variant.m_sceneRenderPasses[0].m_passType = &GetOpaquePassType();
    EXPECT_EQ(m_renderer.dispatch(&variant, material.m_buffer, 1, 1, 1), PE_INSUFFICIENT_INFO) << "no shader";
    ASSERT_EQ(variant.m_sceneRenderPasses[0].m_shaders.resize(1), PE_NOERR);
    PShader& shader = variant.m_sceneRenderPasses[0].m_shaders[0];
    ASSERT_EQ(shader.m_passes.resize(3), PE_NOERR);
    // A pass counts as a compute pass when its compute program is set. Passes 0 and 2 have one, so
    // two commands are expected from three passes.
    shader.m_passes[0].m_computeProgram = &compute;
    shader.m_passes[2].m_computeProgram = &compute;  // the middle pass is drawn, not dispatched
    shader.m_parameterBufferFrequenciesRequired = PShader::ROW_MATERIAL | PShader::ROW_PER_PASS;
    shader.m_parameterBufferSize = 48;

    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    // Dispatches and draws exclude each other by scene state: a dispatch inside a scene gets the
    // same PE_SET_ONCE that a mesh instance drawn outside one gets.
    EXPECT_EQ(m_renderer.dispatch(&variant, material.m_buffer, 1, 1, 1), PE_SET_ONCE) << "inside a scene";
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);

    // Taken only now, after the refused calls and the scene, so that before[0] is the first
    // dispatch command.
    const auto* before = reinterpret_cast<const PRenderCommand*>(m_renderer.getBatchEnd());
    // Three different group counts, so that a mix-up of their order would show at offsets 64, 68
    // and 72.
    ASSERT_EQ(m_renderer.dispatch(&variant, material.m_buffer, 4, 5, 6), PE_NOERR);
    ASSERT_EQ(reinterpret_cast<const uint8_t*>(before + 2), m_renderer.getBatchEnd());
    // A dispatch command has its own layout: variant at 8, pass at 16, the four rows from 24 to 48
    // and the reference list at 56, where a draw command has its list at 104.
    const auto* list = before[0].get<PRenderReferenceList*>(56);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_count, 1u);
    EXPECT_EQ(list->m_counters[0], &output.m_buffers[1].m_useCount) << "the slot current when recorded";
    // Two commands read the slot, so its count is 2, although the list names it once.
    EXPECT_EQ(output.m_buffers[1].m_useCount, 2);
    const uint32_t passes[2] = {0, 2};
    for (uint32_t i = 0; i < 2; ++i) {
        const PRenderCommand& command = before[i];
        EXPECT_EQ(command.m_type, uint32_t(PRC_DISPATCH));
        EXPECT_EQ(command.get<PEffectVariant*>(8), &variant);
        // The pass pointers must be those of passes 0 and 2. Taking the command's number for the
        // pass number would give pass 1 for the second command.
        EXPECT_EQ(command.get<const PShaderPass*>(16), &shader.m_passes[passes[i]]);
        EXPECT_EQ(command.get<uint8_t*>(24), nullptr);
        const uint8_t* copy = command.get<uint8_t*>(32);
        ASSERT_NE(copy, nullptr);
        // The material's record starts at 32, so its slot word is at 36. It holds 1, the slot that
        // was current at the time of the dispatch, where the material itself still says 0.
        EXPECT_EQ(Get<uint32_t>(copy, 36), 1u);
        EXPECT_EQ(command.get<uint8_t*>(40), nullptr);
        EXPECT_EQ(command.get<uint8_t*>(48), nullptr) << "the per-pass block is reserved, not written";
        EXPECT_EQ(command.get<PRenderReferenceList*>(56), list);
        EXPECT_EQ(command.get<uint32_t>(64), 4u);
        EXPECT_EQ(command.get<uint32_t>(68), 5u);
        EXPECT_EQ(command.get<uint32_t>(72), 6u);
    }
    // What the render thread does after playing each of them.
    before[0].get<PRenderReferenceList*>(56)->release();
    // The first release leaves the slot at 1 and this one at 0: both commands share the one list.
    before[1].get<PRenderReferenceList*>(56)->release();
    EXPECT_EQ(output.m_buffers[1].m_useCount, 0);
}

// Streams bound into a per-pass block: explicit bindings by semantic name or
// index and stream set, the rest by render data type, per-instance data from
// the instance segment.
TEST_F(MeshInstanceDraw, VertexStreamsAreMatchedExplicitlyThenByType) {
    using namespace PGeometry;
    PVertexStream streams[3];
    // Two streams have the same render data type and differ only in their stream set, so matching
    // by type alone cannot reach the second of them.
    streams[0].m_renderDataType = &g_renderDataTypeVertex;
    streams[1].m_renderDataType = &g_renderDataTypeST;
    streams[1].m_streamSet = 0;
    streams[2].m_renderDataType = &g_renderDataTypeST;
    streams[2].m_streamSet = 1;
    PMeshSegment segment;
    ASSERT_EQ(segment.m_vertexData.resize(2), PE_NOERR);
    ASSERT_EQ(segment.m_vertexData[0].setStreams(&streams[0], 2), PE_NOERR);
    ASSERT_EQ(segment.m_vertexData[1].setStreams(&streams[2], 1), PE_NOERR);
    // Only this block has a second slot, and it is current. A binding to it must therefore carry
    // slot 1, while the other blocks give 0.
    ASSERT_EQ(segment.m_vertexData[1].setBufferCount(2), PE_NOERR);
    segment.m_vertexData[1].m_currentBuffer = 1;
    PVertexStream transform;
    transform.m_renderDataType = &g_renderDataTypeInstanceTransform0;
    PMeshSegment instances;
    ASSERT_EQ(instances.m_vertexData.resize(1), PE_NOERR);
    ASSERT_EQ(instances.m_vertexData[0].setStreams(&transform, 1), PE_NOERR);
    // The element count of the per-instance block is what the matching must report back as the
    // number of instances.
    instances.m_vertexData[0].m_elementCount = 12;

    // Definitions: position, two texture coordinates, an instance transform.
    PShader shader;
    ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(4), PE_NOERR);
    const PRenderDataType* types[4] = {&g_renderDataTypeVertex, &g_renderDataTypeST, &g_renderDataTypeST,
                                       &g_renderDataTypeInstanceTransform0};
    for (uint32_t i = 0; i < 4; ++i) {
        PShaderStreamDefinition& definition = shader.m_streamDefinitionsForPasses[i];
        definition.m_renderType = types[i];
        // A binding takes 24 bytes: data block pointer, stream pointer, then slot. The offsets are
        // 8, 32, 56 and 80, and the last binding ends at 104, inside the block of 112.
        definition.m_bufferLoc.m_offset = uint16_t(8 + 24 * i);
    }
    ASSERT_EQ(shader.m_streamDefinitionsForPasses[2].m_name.assign("TEXCOORD1"), PE_NOERR);
    // The hash is set by hand here and on the binding below. Both must agree, along with the name,
    // for the binding to belong to this definition.
    shader.m_streamDefinitionsForPasses[2].m_nameHash = 0x51;
    // Only the binding by index further down refers to this number. In the first call nothing asks
    // for index 3, so this definition is matched by type.
    shader.m_streamDefinitionsForPasses[1].m_index = 3;
    // The second set goes to "TEXCOORD1" by name; the first is bound by type.
    PMeshInstanceSegmentStreamBinding byName;
    byName.m_renderDataType = &g_renderDataTypeST;
    ASSERT_EQ(byName.m_name.assign("TEXCOORD1"), PE_NOERR);
    byName.m_nameHash = 0x51;
    byName.m_inputSet = 1;
    PMeshInstanceSegmentContext segmentContext;
    ASSERT_EQ(segmentContext.addStreamBinding(&byName), PE_NOERR);

    alignas(16) uint8_t block[112] = {};
    // The block's first word is its size, and it has to be in place before streams are bound into
    // the block.
    Put<uint32_t>(block, 0, sizeof(block));
    PMeshDrawContext context;
    context.m_meshSegment = &segment;
    context.m_instanceSegment = &instances;
    uint32_t instanceCount = 0;
    // The last argument is a mask of definitions that are already satisfied, one bit for each.
    // With 0 all four have to be matched.
    ASSERT_EQ(m_renderer.matchVertexStreams(block, context, shader, &segmentContext, &instanceCount, 0), PE_NOERR);
    // At 56 the name leads to stream set 1 and so to the second data block. At 32 no explicit
    // binding applies, and the first texture-coordinate stream by type is taken. At 80 the stream
    // comes from the instance segment and not from the mesh.
    const struct {
        uint32_t offset;
        const void* block;
        const void* stream;
        uint32_t slot;
    } expected[4] = {{8, &segment.m_vertexData[0], &streams[0], 0},
                     {32, &segment.m_vertexData[0], &streams[1], 0},
                     {56, &segment.m_vertexData[1], &streams[2], 1},
                     {80, &instances.m_vertexData[0], &transform, 0}};
    for (const auto& row : expected) {
        EXPECT_EQ(Get<const void*>(block, row.offset), row.block) << row.offset;
        EXPECT_EQ(Get<const void*>(block, row.offset + 8), row.stream) << row.offset;
        EXPECT_EQ(Get<uint32_t>(block, row.offset + 16), row.slot) << row.offset;
    }
    EXPECT_EQ(instanceCount, 12u);

    // An explicit binding matched by index; definitions already satisfied stay as they are.
    PMeshInstanceSegmentStreamBinding byIndex;
    byIndex.m_renderDataType = &g_renderDataTypeST;
    byIndex.m_index = 3;
    byIndex.m_inputSet = 1;
    PMeshInstanceSegmentContext indexed;
    ASSERT_EQ(indexed.addStreamBinding(&byIndex), PE_NOERR);
    // Everything but the size word is cleared, so whatever is found afterwards was written by the
    // second call.
    std::memset(block + 4, 0, sizeof(block) - 4);
    // 0x4 is bit 2, which marks the third definition as satisfied. Its place at 56 must stay null,
    // while the definition with index 3 now takes stream set 1: its stream pointer at 32 + 8 = 40
    // is streams[2].
    ASSERT_EQ(m_renderer.matchVertexStreams(block, context, shader, &indexed, &instanceCount, 0x4), PE_NOERR);
    EXPECT_EQ(Get<const void*>(block, 40), &streams[2]);
    EXPECT_EQ(Get<const void*>(block, 56), nullptr);

    // Without the instance segment the transform is looked for in the mesh segment.
    testsupport::CapturedOutput out;
    context.m_instanceSegment = nullptr;
    // The mesh segment has no such stream, so the match fails. The number in the message is the
    // definition's position, 3, not a stream's.
    EXPECT_EQ(m_renderer.matchVertexStreams(block, context, shader, nullptr, &instanceCount, 0), PE_NOT_FOUND);
    EXPECT_NE(out.take().find("Failed to find data block/vertex stream to satisfy RDT InstanceTransform0 for stream 3"),
              std::string::npos);
}

// A mesh of two segments drawn with a material whose variant has an Opaque
// pass (one shader pass) and a Shadow pass (two), every shader binding the
// segment's positions into a per-pass block.
class RenderMeshInstance : public RecordingFixture {
protected:
    void SetUp() override {
        // The shared start-up comes first, before the recording fixture makes its renderer state
        // and before any mesh is built.
        meshinstancetest::StartUp();
        RecordingFixture::SetUp();
        m_positions.m_renderDataType = &PGeometry::g_renderDataTypeVertex;
        m_transforms.m_renderDataType = &PGeometry::g_renderDataTypeInstanceTransform0;
        // Two segments and no joints: these draws are about streams and passes, so the mesh needs
        // no pose.
        meshinstancetest::BuildMesh(m_mesh, 2, {});
        for (uint32_t i = 0; i < 2; ++i) {
            PGeometry::PMeshSegment& segment = m_mesh.m_meshSegments[i];
            ASSERT_EQ(segment.m_vertexData.resize(1), PE_NOERR);
            ASSERT_EQ(segment.m_vertexData[0].setStreams(&m_positions, 1), PE_NOERR);
            segment.m_vertexData[0].m_elementCount = 4;
            // Index counts of 6 and 12 tell the two segments apart in the recorded commands.
            segment.m_indexData.m_elementCount = 6 * (i + 1);
            segment.m_materialIndex = i;
        }
        ASSERT_EQ(m_instanceData.m_vertexData.resize(1), PE_NOERR);
        ASSERT_EQ(m_instanceData.m_vertexData[0].setStreams(&m_transforms, 1), PE_NOERR);
        m_instanceData.m_vertexData[0].m_elementCount = 9;

        ASSERT_EQ(m_variant.m_sceneRenderPasses.resize(2), PE_NOERR);
        m_variant.m_sceneRenderPasses[0].m_passType = &GetOpaquePassType();
        m_variant.m_sceneRenderPasses[1].m_passType = &GetShadowPassType();
        for (uint32_t p = 0; p < 2; ++p) {
            ASSERT_EQ(m_variant.m_sceneRenderPasses[p].m_shaders.resize(1), PE_NOERR);
            PShader& shader = m_variant.m_sceneRenderPasses[p].m_shaders[0];
            // One shader pass for Opaque and two for Shadow, so the number of commands alone shows
            // which pass type was drawn.
            ASSERT_EQ(shader.m_passes.resize(p + 1), PE_NOERR);
            shader.m_parameterBufferFrequenciesRequired = PShader::ROW_PER_PASS;
            // The 64-byte block holds the size word at 0 and one 24-byte stream binding from 16 to
            // 40.
            shader.m_parameterBufferSize = 64;
            ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(1), PE_NOERR);
            shader.m_streamDefinitionsForPasses[0].m_renderType = &PGeometry::g_renderDataTypeVertex;
            shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
        }
        ASSERT_EQ(m_materials.m_materials.resize(2), PE_NOERR);
        m_materials.setMaterial(0, &m_material);
        m_materials.setMaterial(1, &m_material);
        // Made only after the mesh and its segments are complete, and on the heap, so that
        // TearDown can destroy it before the mesh it points to is cleared.
        m_instance = new PMeshInstance(&m_mesh);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
        // Taken after beginScene, so that the commands counted from here are the draws a test
        // makes.
        m_first = reinterpret_cast<const PRenderCommand*>(m_renderer.getBatchEnd());
    }
    void TearDown() override {
        // The order matters: the slots are given back while the commands and their lists are still
        // there, the scene ends, the instance goes before its mesh, and the recording fixture
        // shuts down last.
        releaseDraws();
        m_renderer.endScene();
        delete m_instance;
        m_mesh.clear();
        RecordingFixture::TearDown();
    }
    // The commands are never played: their slots are given back as playing would.
    void releaseDraws() {
        // One release for each command and not for each list: commands of several passes share a
        // list, and each of them added one to its counters.
        for (const PRenderCommand* c = m_first; reinterpret_cast<const uint8_t*>(c) < m_renderer.getBatchEnd(); ++c) {
            if (c->m_type == PRC_DRAW || c->m_type == PRC_DRAW_INSTANCED) c->get<PRenderReferenceList*>(104)->release();
        }
        // Moving the start past the released commands keeps them from being released twice, and
        // lets the next draws() return only what is recorded after this.
        m_first = reinterpret_cast<const PRenderCommand*>(m_renderer.getBatchEnd());
    }
    // Commands of every type are returned, so a test that checks the number also checks that
    // nothing but its draws was recorded. The pointers lead into the batch itself.
    std::vector<const PRenderCommand*> draws() const {
        std::vector<const PRenderCommand*> result;
        for (const PRenderCommand* c = m_first; reinterpret_cast<const uint8_t*>(c) < m_renderer.getBatchEnd(); ++c) {
            result.push_back(c);
        }
        return result;
    }
    const PShader& shaderOf(uint32_t pass) { return m_variant.m_sceneRenderPasses[pass].m_shaders[0]; }

    PGeometry::PVertexStream m_positions;
    PGeometry::PVertexStream m_transforms;
    PGeometry::PMesh m_mesh;
    PGeometry::PMeshSegment m_instanceData;
    // Declared before the material, which takes its address. Without an effect there are no
    // switches to choose by, and draws use the variant at index 0.
    PEffectVariant m_variant{nullptr};
    PMaterial m_material{&m_variant, nullptr};
    PGeometry::PMaterialSet m_materials;
    PMeshInstance* m_instance = nullptr;
    // Start of the commands not yet released. A test that begins a new scene has to set it again.
    const PRenderCommand* m_first = nullptr;
};

TEST_F(RenderMeshInstance, EverySegmentIsDrawnWithItsStreamsBound) {
    // No instance segment is passed, so these are ordinary draws; the last argument is the frame
    // number, which the instance is expected to keep as its last skin update.
    ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, nullptr, 1), PE_NOERR);
    const auto commands = draws();
    ASSERT_EQ(commands.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const PRenderCommand& command = *commands[i];
        EXPECT_EQ(command.m_type, uint32_t(PRC_DRAW));
        EXPECT_EQ(command.get<const PShaderPass*>(48), &shaderOf(0).m_passes[0]);
        EXPECT_EQ(command.get<const PGeometry::PMeshSegment*>(56), &m_mesh.m_meshSegments[i]);
        EXPECT_EQ(command.get<uint16_t>(64), i);
        EXPECT_EQ(command.get<uint32_t>(120), 6 * (i + 1));
        const uint8_t* perPass = command.get<uint8_t*>(96);
        ASSERT_NE(perPass, nullptr);
        EXPECT_EQ(Get<uint32_t>(perPass, 0), 64u);
        // The binding starts at the definition's offset, 16: first the segment's data block, then
        // at 24 the stream within it.
        EXPECT_EQ(Get<const void*>(perPass, 16), &m_mesh.m_meshSegments[i].m_vertexData[0]);
        EXPECT_EQ(Get<const void*>(perPass, 24), &m_positions);
        // The stream's slot and the index slot, each read by one command.
        const auto* references = command.get<PRenderReferenceList*>(104);
        // The Opaque shader has one pass and each segment its own list, so the counters stand at
        // 1.
        ASSERT_EQ(references->m_count, 2u);
        EXPECT_EQ(*references->m_counters[0], 1);
    }
    // The variant chosen is kept for the segment.
    EXPECT_EQ(m_instance->m_segmentContext[1].m_cachedEffectVariant, &m_variant);
    // With no effect to ask, the first variant is the one chosen and remembered.
    EXPECT_EQ(m_instance->m_segmentContext[1].m_cachedVariantIndex, 0);
    EXPECT_EQ(m_instance->m_lastSkinUpdateFrame, 1);
}

TEST_F(RenderMeshInstance, EveryRowTheShaderAsksForIsFilled) {
    // "model" in the per-object block, placed by the instance's world matrix.
    PShaderParameterDefinition model = SlotDefinition(130, 16, 64);
    model.m_dataType = 49;
    ASSERT_EQ(m_variant.m_untweakableShaderParameterDefinitions.resize(1), PE_NOERR);
    m_variant.m_untweakableShaderParameterDefinitions[0] = model;
    // The per-object block's size covers the 64-byte matrix at offset 16: 16 + 64 = 80.
    m_variant.m_untweakableParameterBufferSize = 80;
    // All four rows are asked for, which is why the camera and the world matrix are set up before
    // the draw.
    m_variant.m_sceneRenderPasses[0].m_shaders[0].m_parameterBufferFrequenciesRequired = 0xF;
    PWorldMatrix place;
    place.setMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(3.0f, 4.0f, 5.0f)));
    // The instance keeps a bare pointer to this local, which has to be taken back before the test
    // ends.
    m_instance->m_localToWorldMatrix = &place;
    PCameraPerspective camera;
    m_renderer.setCamera(&camera);

    ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, nullptr, 0), PE_NOERR);
    const auto commands = draws();
    ASSERT_EQ(commands.size(), 2u);
    const PRenderCommand& command = *commands[0];
    uint8_t* sceneWide = reinterpret_cast<uint8_t*>(m_renderer.getSceneWideParameterBlock());
    // The renderer has one scene-wide block at a time, and the command refers to it directly
    // instead of to a copy of its own.
    EXPECT_EQ(command.get<uint8_t*>(72), sceneWide);
    EXPECT_EQ(command.get<uint8_t*>(80), nullptr) << "the material has no parameter buffer";
    const uint8_t* perObject = command.get<uint8_t*>(88);
    ASSERT_NE(perObject, nullptr);
    EXPECT_EQ(Get<uint32_t>(perObject, 0), 80u);
    const float* matrix = reinterpret_cast<const float*>(perObject + 16);
    // The matrix is stored column after column, so elements 12 to 14 are the fourth column: the
    // translation (3, 4, 5).
    EXPECT_FLOAT_EQ(matrix[12], 3.0f);
    EXPECT_FLOAT_EQ(matrix[13], 4.0f);
    EXPECT_FLOAT_EQ(matrix[14], 5.0f);
    EXPECT_NE(command.get<uint8_t*>(96), nullptr);
    // The scene-wide block is held first, by both draws.
    ASSERT_NE(sceneWide, nullptr);
    const auto* references = command.get<PRenderReferenceList*>(104);
    EXPECT_EQ(references->m_counters[0], &reinterpret_cast<PSceneWideParameterBuffer*>(sceneWide)->m_useCount);
    // Two segments with one pass each make two commands, and both hold the same block.
    EXPECT_EQ(*references->m_counters[0], 2);
    releaseDraws();
    // The camera and the matrix live in this test's body, which ends before TearDown runs. The
    // renderer and the instance must let go of them here.
    m_renderer.setCamera(nullptr);
    m_instance->m_localToWorldMatrix = nullptr;
}

TEST_F(RenderMeshInstance, ARemappedMaterialDrawsTheOtherPassTypesPasses) {
    m_material.setSceneRenderPassRemap(&GetOpaquePassType(), &GetShadowPassType());
    // The remap works both ways: drawing Shadow now takes the Opaque pass, and drawing Opaque
    // takes the Shadow pass.
    m_renderer.m_sceneRenderPassType = &GetShadowPassType();
    ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, nullptr, 0), PE_NOERR);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, nullptr, 0), PE_NOERR);
    const auto commands = draws();
    // Shadow drawn through Opaque gives one command for each of the two segments. Opaque drawn
    // through Shadow then gives two for each, so commands 2 and 3 are segment 0's two passes and 4
    // and 5 are segment 1's.
    ASSERT_EQ(commands.size(), 2u + 4u);
    EXPECT_EQ(commands[0]->get<const PShaderPass*>(48), &shaderOf(0).m_passes[0]);
    EXPECT_EQ(commands[2]->get<const PShaderPass*>(48), &shaderOf(1).m_passes[0]);
    EXPECT_EQ(commands[3]->get<const PShaderPass*>(48), &shaderOf(1).m_passes[1]);
    // Two commands share one list: each counter counts both.
    EXPECT_EQ(commands[2]->get<PRenderReferenceList*>(104), commands[3]->get<PRenderReferenceList*>(104));
    // Segment 0's index slot: once for the first draw, twice for these.
    EXPECT_EQ(*commands[2]->get<PRenderReferenceList*>(104)->m_counters[1], 3);

    // A pass type the variant has no pass for records nothing and is no failure.
    m_renderer.m_sceneRenderPassType = &GetTransparentPassType();
    ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, nullptr, 0), PE_NOERR);
    // The call succeeds and the batch still holds just the earlier six.
    EXPECT_EQ(draws().size(), 6u);
}

// The effect's variants differ by "ORTHO_CAMERA" alone: one instance drawn
// through a perspective, an orthographic and again the perspective camera
// picks the variant of each draw's camera.
TEST_F(RenderMeshInstance, EachDrawPicksTheVariantOfItsCamera) {
    PEffect effect;
    ASSERT_EQ(effect.m_contextSwitches.resize(1), PE_NOERR);
    // The effect's key consists of this one switch. Each variant lists the packed value it is made
    // for: variant 0 answers to 0 and variant 1 to 1.
    effect.m_contextSwitches[0] = &GetOrthoCameraSwitch();
    ASSERT_EQ(effect.m_contextVariantSwitches.resize(2), PE_NOERR);
    for (uint32_t value = 0; value < 2; ++value) {
        ASSERT_EQ(effect.m_contextVariantSwitches[value].m_packedSwitches.resize(1), PE_NOERR);
        effect.m_contextVariantSwitches[value].m_packedSwitches[0] = value;
    }
    m_variant.m_effect = &effect;
    auto& shaders = m_variant.m_sceneRenderPasses[0].m_shaders;
    // The pass needs one shader for each variant of the effect, since the variant's index picks
    // the shader.
    ASSERT_EQ(shaders.resize(2), PE_NOERR);
    for (PShader& shader : shaders) {
        ASSERT_EQ(shader.m_passes.resize(1), PE_NOERR);
        shader.m_parameterBufferFrequenciesRequired = PShader::ROW_PER_PASS;
        shader.m_parameterBufferSize = 64;
        ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(1), PE_NOERR);
        shader.m_streamDefinitionsForPasses[0].m_renderType = &PGeometry::g_renderDataTypeVertex;
        shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
    }
    PCameraPerspective perspective;
    perspective.m_projectionMatrix = Vectormath::Aos::Matrix4::identity();
    // The bottom-right element tells the two projections apart: a perspective one has 0 there, an
    // orthographic one has 1, as the identity does.
    perspective.m_projectionMatrix.m_elements[15] = 0.0f;
    PCameraOrthographic orthographic;
    orthographic.m_projectionMatrix = Vectormath::Aos::Matrix4::identity();
    // The third draw returns to the first camera, so a variant merely remembered from the second
    // draw would give 1 where 0 is expected.
    const struct {
        PCamera* camera;
        int32_t variant;
    } draws_[] = {{&perspective, 0}, {&orthographic, 1}, {&perspective, 0}};
    for (const auto& draw : draws_) {
        SCOPED_TRACE(draw.variant);
        m_renderer.setCamera(draw.camera);
        ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, nullptr, 0), PE_NOERR);
        const auto commands = draws();
        ASSERT_EQ(commands.size(), 2u);
        for (const PRenderCommand* command : commands)
            EXPECT_EQ(command->get<const PShaderPass*>(48), &shaders[uint32_t(draw.variant)].m_passes[0]);
        EXPECT_EQ(m_instance->m_segmentContext[0].m_cachedVariantIndex, draw.variant);
        // Without this the next round's draws() would also return this round's commands.
        releaseDraws();
    }
    m_renderer.setCamera(nullptr);
    // The effect is a local of this test while the variant belongs to the fixture, so the pointer
    // must not stay behind.
    m_variant.m_effect = nullptr;
}

// A switch of the test's own that counts how often a draw asks it.
class CountedSwitch final : public PContextSwitch {
public:
    CountedSwitch() : PContextSwitch("MESH_DRAW_TEST_COUNTED", 1) {}
    // Writes its value at the cursor and moves the cursor past it, so that a following switch
    // would write behind it. The value is 1 on every call, which selects variant 1.
    PResult writeValues(const PEffect&, const PContextSwitchDrawArguments&, uint32_t*& cursor) const override {
        ++m_asked;
        *cursor++ = 1;
        return PE_NOERR;
    }
    // Mutable because writeValues is const, yet has to count its calls.
    mutable int m_asked = 0;
};

// An effect of two variants keyed by one switch ({0} and {1}), each with its
// own shader in the Opaque pass.
class RenderMeshInstanceVariants : public RenderMeshInstance {
protected:
    void SetUp() override {
        RenderMeshInstance::SetUp();
        ASSERT_EQ(m_effect.m_contextVariantSwitches.resize(2), PE_NOERR);
        // Variant 0 gets the key {0} and variant 1 the key {1}, so the single switch's value is
        // also the index of the variant it selects.
        for (uint32_t value = 0; value < 2; ++value) {
            ASSERT_EQ(m_effect.m_contextVariantSwitches[value].m_packedSwitches.resize(1), PE_NOERR);
            m_effect.m_contextVariantSwitches[value].m_packedSwitches[0] = value;
        }
        m_variant.m_effect = &m_effect;
        auto& shaders = m_variant.m_sceneRenderPasses[0].m_shaders;
        // The base fixture's one shader becomes two, and the loop sets up both alike. Only the
        // address of the pass a command names tells them apart.
        ASSERT_EQ(shaders.resize(2), PE_NOERR);
        for (PShader& shader : shaders) {
            ASSERT_EQ(shader.m_passes.resize(1), PE_NOERR);
            shader.m_parameterBufferFrequenciesRequired = PShader::ROW_PER_PASS;
            shader.m_parameterBufferSize = 64;
            ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(1), PE_NOERR);
            shader.m_streamDefinitionsForPasses[0].m_renderType = &PGeometry::g_renderDataTypeVertex;
            shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
        }
    }
    void TearDown() override {
        // The effect is a member of this class and is destroyed before the base's variant, so the
        // variant gives up its pointer first.
        m_variant.m_effect = nullptr;
        RenderMeshInstance::TearDown();
    }
    void useSwitch(PContextSwitch* item) {
        ASSERT_EQ(m_effect.m_contextSwitches.resize(1), PE_NOERR);
        m_effect.m_contextSwitches[0] = item;
    }
    // Draws the instance and checks that both segments used that variant's shader.
    void drawExpecting(const PGeometry::PMeshSegment* instanceSegment, int32_t variant) {
        ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, instanceSegment, 0), PE_NOERR);
        const auto commands = draws();
        ASSERT_EQ(commands.size(), 2u);
        const PShader& shader = m_variant.m_sceneRenderPasses[0].m_shaders[uint32_t(variant)];
        for (const PRenderCommand* command : commands)
            EXPECT_EQ(command->get<const PShaderPass*>(48), &shader.m_passes[0]);
        // Releasing here lets a test call this several times and find two commands each time. If
        // an assertion above returns early, TearDown releases what was recorded.
        releaseDraws();
    }

    PEffect m_effect;
};

// A key that no draw can change is chosen once per segment; later draws take
// the segment's cached variant without asking the effect.
TEST_F(RenderMeshInstanceVariants, ASegmentKeepsTheVariantItsEffectChoseOnce) {
    CountedSwitch counted;
    useSwitch(&counted);
    // The switch always writes 1, so variant 1 is expected each time. Asking for every draw of
    // every segment would make six calls; the cache leaves two.
    for (int draw = 0; draw < 3; ++draw) drawExpecting(nullptr, 1);
    EXPECT_EQ(counted.m_asked, 2) << "once for each segment";
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_instance->m_segmentContext[i].m_cachedEffectVariant, &m_variant);
        EXPECT_EQ(m_instance->m_segmentContext[i].m_cachedVariantIndex, 1);
    }
    // A cache held for another variant is chosen anew.
    PEffectVariant other(&m_effect);
    // Only segment 0's cache is spoiled: it names another variant and the index 0. Trusting that
    // index would draw with the wrong shader, so the cached variant has to be compared first.
    m_instance->m_segmentContext[0].m_cachedEffectVariant = &other;
    m_instance->m_segmentContext[0].m_cachedVariantIndex = 0;
    drawExpecting(nullptr, 1);
    // One call more than before: segment 0 asked again, while segment 1 still used its cache.
    EXPECT_EQ(counted.m_asked, 3);
    EXPECT_EQ(m_instance->m_segmentContext[0].m_cachedEffectVariant, &m_variant);
}

// "INSTANCING_ENABLED" follows the call's instance segment: each draw picks
// the variant of its own call.
TEST_F(RenderMeshInstanceVariants, EachDrawPicksTheVariantOfItsInstanceSegment) {
    useSwitch(&GetInstancingSwitch());
    drawExpecting(nullptr, 0);
    // The shaders here read no per-instance stream. The segment passed to the call is enough to
    // turn the switch from 0 to 1.
    drawExpecting(&m_instanceData, 1);
    drawExpecting(nullptr, 0);
}

// The renderer's owner, which its constructor alone sets.
struct OwnerOfRenderer : PRenderer {
    // A member pointer formed through a derived class can reach a protected member. Its type
    // belongs to PRendererBase, so it works on the fixture's renderer, and no OwnerOfRenderer is
    // ever made.
    static void* PRendererBase::*member() { return &OwnerOfRenderer::m_ownerContext; }
};
// At namespace scope so that the reader, a lambda without captures, can see the value the test is
// changing.
float g_levelWeight = 1.0f;

// "LOD_BLEND" follows the weight the instance's level keeps for the owner's
// view, which moves from frame to frame while levels blend: each draw picks
// the variant of its weight.
TEST_F(RenderMeshInstanceVariants, EachDrawPicksTheVariantOfItsLODBlend) {
    PLODLevelReaders readers;
    readers.m_blendWeight = [](const PLOD::PLODLevel*, uint32_t) { return g_levelWeight; };
    // The readers are set through a free function and not on the renderer, so they would outlast
    // this test; the defaults are put back at the end.
    SetLODLevelReaders(readers);
    PSceneWideSettings owner;
    owner.m_lodBlendEnabled = 1;
    void* PRendererBase::*ownerOf = OwnerOfRenderer::member();
    m_renderer.*ownerOf = &owner;
    alignas(16) static uint8_t level[16];  // read by the reader above alone
    m_instance->m_lodLevel = reinterpret_cast<PLOD::PLODLevel*>(level);
    useSwitch(&GetLODBlendSwitch());
    // Only a weight strictly between 0 and 1 blends: 0.5 picks variant 1, while a level shown
    // fully or not at all picks variant 0. The return to 0 at the end shows that the choice of 1
    // is not kept.
    for (const auto& [weight, variant] : {std::pair{1.0f, 0}, std::pair{0.5f, 1}, std::pair{0.0f, 0}}) {
        SCOPED_TRACE(weight);
        g_levelWeight = weight;
        drawExpecting(nullptr, variant);
    }
    m_instance->m_lodLevel = nullptr;
    // The owner is a local, so the renderer must drop its pointer before the test body ends.
    m_renderer.*ownerOf = nullptr;
    SetLODLevelReaders(PLODLevelReaders());
}

// "SHADER_LOD_LEVEL" follows the level every selection of the instance's LOD
// group derives from the camera's distance: each draw picks the variant of
// the level it is drawn at.
uint32_t g_shaderLevel = 0;
TEST_F(RenderMeshInstanceVariants, EachDrawPicksTheVariantOfItsShaderLODLevel) {
    PLODLevelReaders readers;
    readers.m_shaderLODLevel = [](const PLOD::PLODLevel*) { return g_shaderLevel; };
    SetLODLevelReaders(readers);
    // Two supported levels, 0 and 1, one for each of the two variants.
    m_effect.m_numSupportedShaderLODLevels = 2;
    alignas(16) static uint8_t level[16];  // read by the reader above alone
    m_instance->m_lodLevel = reinterpret_cast<PLOD::PLODLevel*>(level);
    useSwitch(&GetShaderLODLevelSwitch());
    // The level goes up and comes back, so the last draw would fail if the variant of level 1 were
    // kept.
    for (const uint32_t shaderLevel : {0u, 1u, 0u}) {
        SCOPED_TRACE(shaderLevel);
        g_shaderLevel = shaderLevel;
        drawExpecting(nullptr, int32_t(shaderLevel));
    }
    // The level pointer and the readers are withdrawn together: later draws must not hand this
    // placeholder to a reader that would look inside it.
    m_instance->m_lodLevel = nullptr;
    SetLODLevelReaders(PLODLevelReaders());
}

// "NUM_LIGHTS" follows the owner's active lights, which come and go with the
// stage's lights: each draw picks the variant, and hands on the lights, of
// the list it is drawn with.
TEST_F(RenderMeshInstanceVariants, EachDrawPicksTheVariantAndTheLightsOfTheOwnersList) {
    PLight sun;
    sun.m_lightType = &GetDirectionalLightType();
    // The effect has to support the light's type and allow at least one light, or the sun would
    // not count towards the key.
    m_effect.m_supportedLightMask = GetDirectionalLightType().m_mask;
    m_effect.m_maxLightCount = 1;
    // The keys: no light {0}, one light {1 | its key << 4}.
    m_effect.m_contextVariantSwitches[1].m_packedSwitches[0] = 1u | (GetDirectionalLightType().m_index << 4);
    PSceneWideSettings owner;
    void* PRendererBase::*ownerOf = OwnerOfRenderer::member();
    m_renderer.*ownerOf = &owner;
    useSwitch(&GetLightsSwitch());
    for (const auto& [lit, variant] : {std::pair{false, 0}, std::pair{true, 1}, std::pair{false, 0}}) {
        SCOPED_TRACE(lit);
        // The list is emptied again for the third draw, which must then find neither the light's
        // variant nor the light.
        ASSERT_EQ(owner.m_activeLights.resize(lit ? 1 : 0), PE_NOERR);
        if (lit) owner.m_activeLights[0] = &sun;
        drawExpecting(nullptr, variant);
        for (uint32_t i = 0; i < 2; ++i) {
            const PMeshInstanceSegmentContext& segment = m_instance->m_segmentContext[i];
            // The segment context holds the lights of the latest draw, so its count has to fall
            // back to 0 and not stay at 1. The array is read only when there is a light in it.
            ASSERT_EQ(segment.m_lightCount, lit ? 1u : 0u);
            if (lit) {
                EXPECT_EQ(segment.m_lights[0], &sun);
            }
        }
    }
    m_renderer.*ownerOf = nullptr;
}

TEST_F(RenderMeshInstance, StateAndDataFailuresStopTheRecording) {
    PGeometry::PMeshSegment* none = nullptr;
    // Each failure is caused by one change that is undone before the next, so every result has a
    // single cause.
    m_renderer.m_sceneRenderPassType = nullptr;
    EXPECT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, none, 0), PE_NOT_INITIALIZED);
    m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
    ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
    // Drawing needs an open scene. The same instance and materials are refused between endScene
    // and the next beginScene.
    EXPECT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, none, 0), PE_SET_ONCE);
    ASSERT_EQ(m_renderer.beginScene(0), PE_NOERR);
    // A new scene has begun, so the start is taken again: the commands counted from here on belong
    // to it.
    m_first = reinterpret_cast<const PRenderCommand*>(m_renderer.getBatchEnd());

    // The second segment has no material: the first one's draw stays.
    m_materials.setMaterial(1, nullptr);
    // Segments are recorded in order and the first failure ends the call. Segment 0 is already in
    // the batch when segment 1 turns out to have no material.
    EXPECT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, none, 0), PE_INSUFFICIENT_INFO);
    EXPECT_EQ(draws().size(), 1u);
    m_materials.setMaterial(1, &m_material);

    // A stream of a type the segment lacks.
    testsupport::CapturedOutput out;
    PShader& shader = m_variant.m_sceneRenderPasses[0].m_shaders[0];
    shader.m_streamDefinitionsForPasses[0].m_renderType = &PGeometry::g_renderDataTypeNormal;
    EXPECT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, none, 0), PE_NOT_FOUND);
    EXPECT_NE(out.take().find("Failed to find data block/vertex stream to satisfy RDT Normal for stream 0"),
              std::string::npos);
    // Still the one draw from before: the streams are matched before any command is written, so a
    // segment that fails there leaves nothing in the batch.
    EXPECT_EQ(draws().size(), 1u);
    // A stream without a render data type: refused as well, without a message.
    shader.m_streamDefinitionsForPasses[0].m_renderType = nullptr;
    EXPECT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, none, 0), PE_NOT_FOUND);
    // The earlier message was removed when it was taken, so an empty text here means that this
    // call printed nothing.
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(draws().size(), 1u);
}

TEST_F(RenderMeshInstance, PerInstanceStreamsMakeInstancedDraws) {
    PShader& shader = m_variant.m_sceneRenderPasses[0].m_shaders[0];
    ASSERT_EQ(shader.m_streamDefinitionsForPasses.resize(2), PE_NOERR);
    // Both definitions are filled in after the resize. The second binding runs from 40 to 64 and
    // so just fits the shader's 64-byte block.
    shader.m_streamDefinitionsForPasses[0].m_renderType = &PGeometry::g_renderDataTypeVertex;
    shader.m_streamDefinitionsForPasses[0].m_bufferLoc.m_offset = 16;
    shader.m_streamDefinitionsForPasses[1].m_renderType = &PGeometry::g_renderDataTypeInstanceTransform0;
    shader.m_streamDefinitionsForPasses[1].m_bufferLoc.m_offset = 40;
    ASSERT_EQ(m_renderer.renderMeshInstance(m_instance, &m_materials, &m_instanceData, 0), PE_NOERR);
    const auto commands = draws();
    ASSERT_EQ(commands.size(), 2u);
    for (const PRenderCommand* command : commands) {
        EXPECT_EQ(command->m_type, uint32_t(PRC_DRAW_INSTANCED));
        // The instance count is the element count of the per-instance block, 9, and not a number
        // passed to the call.
        EXPECT_EQ(command->get<uint32_t>(128), 9u);
        // The binding at 40 must name the instance segment's data block, as the mesh segments hold
        // only positions.
        EXPECT_EQ(Get<const void*>(command->get<uint8_t*>(96), 40), &m_instanceData.m_vertexData[0]);
    }
}

TEST_F(RenderMeshInstance, LargePosesBorrowTheirMatricesFromThePreprocessRing) {
    alignas(16) static uint8_t ring[32768];
    PPreprocessRingBuffer* preprocess = PPreprocessRingBuffer::GetInstance();
    // The ring only borrows this static memory, which the test takes back with clearMemory once
    // nothing is allocated from it.
    ASSERT_EQ(preprocess->setMemory(ring, sizeof(ring)), PE_NOERR);
    PGeometry::PMesh big;
    // One segment and 200 joints, each a root with parent -1. With the extra entry in front that
    // makes 201 world matrices of 64 bytes.
    meshinstancetest::BuildMesh(big, 1, std::vector<int32_t>(200, -1));
    PGeometry::PMeshSegment& segment = big.m_meshSegments[0];
    ASSERT_EQ(segment.m_vertexData.resize(1), PE_NOERR);
    ASSERT_EQ(segment.m_vertexData[0].setStreams(&m_positions, 1), PE_NOERR);
    // The segment is placed by the last joint, so the draw reads the far end of the world pose.
    segment.m_matrixIndex = 199;
    {
        // The inner scope destroys the instance before the ring's memory is withdrawn and before
        // the mesh it points to is cleared.
        PMeshInstance instance(&big);
        ASSERT_EQ(m_renderer.renderMeshInstance(&instance, &m_materials, nullptr, 0), PE_NOERR);
        ASSERT_EQ(draws().size(), 1u);
        releaseDraws();
        // 201 matrices took 12,880 bytes; they are free again, so a block
        // larger than the rest of the ring fits.
        PPreprocessRingBufferBlock* block = preprocess->tryAllocateBlock(20000);
        // If the matrices were still held, 32,768 - 12,880 = 19,888 bytes would remain, too few
        // for 20,000. The allocation can succeed only once the draw has given them back.
        ASSERT_NE(block, nullptr);
        block->release();
    }
    preprocess->clearMemory();
    big.clear();
}

}  // namespace
