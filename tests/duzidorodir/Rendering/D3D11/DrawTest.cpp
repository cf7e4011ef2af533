// Draws and dispatches through the render interface with pixels (or buffer
// contents) checked: every draw form, 16- and 32-bit indices, indirect
// arguments, the shared dynamic and GPU-writable buffers with their placement,
// upload and start again at the end of a frame, structure counts and
// unordered-access clears.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GeometryDeviceFixture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "TestSupport.h"
#include "d3d11/D3DCompiler.h"

namespace geometrytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;

// An even size, so the middle of the target falls between columns 3 and 4 and each half is exactly
// four pixels wide.
constexpr uint32_t kSize = 8;
constexpr uint32_t kRed = 0xFF0000FFu;  // RGBA8 bytes read as a little-endian word

// A point of the drawn geometry: position and colour, 12 bytes.
struct Vertex {
    // The order and sizes must match the input elements in SetUp: the position takes bytes 0 to 7
    // and the colour starts at byte 8.
    float x, y;
    uint32_t colour;
};

// vsMain shifts each instance by one unit in x, which is half the width of clip space, so instance
// 1 of a left-half shape covers the right half. csMain stores 3 * n + 1 in word n, and one group
// of eight threads fills words 0 to 7, or 32 bytes.
const char* const kShaders = R"(
struct VSIn { float2 position : POSITION; float4 colour : COLOR; uint instance : SV_InstanceID; };
struct VSOut { float4 position : SV_Position; float4 colour : COLOR; };
VSOut vsMain(VSIn v) {
    VSOut o;
    o.position = float4(v.position.x + v.instance, v.position.y, 0.5, 1);
    o.colour = v.colour;
    return o;
}
float4 psMain(VSOut v) : SV_Target { return v.colour; }
RWByteAddressBuffer words : register(u0);
[numthreads(8, 1, 1)]
void csMain(uint3 id : SV_DispatchThreadID) { words.Store(id.x * 4, id.x * 3 + 1); }
)";

class Draws : public GeometryDevice {
protected:
    void SetUp() override {
        GeometryDevice::SetUp();
        // A fatal assertion leaves just the function it is in, so a failure in the base SetUp has
        // to be checked here before the device is used.
        if (HasFatalFailure()) return;
        const std::vector<uint8_t> vs = compile(kShaders, "draws.hlsl", "vsMain", "vs_4_0");
        const std::vector<uint8_t> ps = compile(kShaders, "draws.hlsl", "psMain", "ps_4_0");
        const std::vector<uint8_t> cs = compile(kShaders, "draws.hlsl", "csMain", "cs_5_0");
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &m_vs), S_OK);
        keep(m_vs);
        ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &m_ps), S_OK);
        keep(m_ps);
        ASSERT_EQ(m_device->CreateComputeShader(cs.data(), cs.size(), nullptr, &m_cs), S_OK);
        keep(m_cs);
        // The colour is read as normalised bytes, so 0xFF reaches the shader as 1.0. The instance
        // number is generated by the pipeline and needs no element here.
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        ASSERT_EQ(m_device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &m_layout), S_OK);
        keep(m_layout);
        drawIntoSquareTarget(kSize);
        if (HasFatalFailure()) return;
        m_context->IASetInputLayout(m_layout);
        m_context->VSSetShader(m_vs, nullptr, 0);
        m_context->PSSetShader(m_ps, nullptr, 0);
        clearTarget();
    }

    void clearTarget() {
        // Zero alpha as well, so an untouched pixel reads back as the word 0 and a cleared target
        // equals Halves(0, 0).
        const float zero[4] = {0, 0, 0, 0};
        m_context->ClearRenderTargetView(m_targetView, zero);
    }

    // What a target looks like with the left and right halves in these colours.
    static std::vector<uint32_t> Halves(uint32_t left, uint32_t right) {
        std::vector<uint32_t> words(kSize * kSize);
        // The column is i % 8, and columns 0 to 3 are the left half. For example, i = 11 is row 1,
        // column 3, and takes the left colour.
        for (uint32_t i = 0; i < words.size(); ++i) words[i] = (i % kSize) < kSize / 2 ? left : right;
        return words;
    }

    // A bound block holding the vertices, written through its ring.
    void fill(PDataBlock& block, const std::vector<Vertex>& vertices) {
        ASSERT_EQ(block.initialize(sizeof(Vertex), uint32_t(vertices.size()), 1), PE_NOERR);
        // Has to come before bind, which makes no buffers for a block of size 0. If the size has
        // changed it also unbinds the block, and the check below then binds it again.
        block.updateDataSize();
        if (!block.isBound()) {
            ASSERT_EQ(block.bind(), PE_NOERR);
        }
        PDataBlockMapping mapping;
        ASSERT_EQ(block.beginWrite(&mapping), PE_NOERR);
        // Copies m_dataSize bytes, which is the vertex count times 12 and therefore the whole
        // vector.
        std::memcpy(mapping.m_pointer, vertices.data(), block.m_dataSize);
        ASSERT_EQ(block.endWrite(&mapping), PE_NOERR);
    }

    template <class Index>
    void fill(PIndexDataBlock& indices, uint8_t type, const std::vector<Index>& values) {
        indices.m_type = type;
        indices.m_elementCount = uint32_t(values.size());
        indices.updateDataSize();
        // Catches a type that disagrees with Index: six 16-bit values must give 12 bytes. Without
        // this check the copy below could run past the end of the vector.
        ASSERT_EQ(indices.m_dataSize, values.size() * sizeof(Index));
        ASSERT_EQ(indices.bind(), PE_NOERR);
        PDataBlockMapping mapping;
        ASSERT_EQ(indices.beginWrite(&mapping), PE_NOERR);
        std::memcpy(mapping.m_pointer, values.data(), indices.m_dataSize);
        ASSERT_EQ(indices.endWrite(&mapping), PE_NOERR);
    }

    // As the playback binds a matched stream: the recorded slot's buffer,
    // the block's stride, its offset plus the stream's.
    void bindStream(PDataBlock& block) {
        // The ring moves on with each write, so the slot has to be looked up at the time of
        // binding to get the data written last.
        ID3D11Buffer* buffer = block.m_buffers[block.m_currentBuffer].m_buffer;
        const UINT stride = block.m_stride;
        // Zero for a block with its own buffer. For a block placed in a shared buffer it skips the
        // data of the blocks before it.
        const UINT offset = block.m_offsetInVertexBuffer;
        m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    }

    ID3D11VertexShader* m_vs = nullptr;
    ID3D11PixelShader* m_ps = nullptr;
    ID3D11ComputeShader* m_cs = nullptr;
    ID3D11InputLayout* m_layout = nullptr;
};

// Two triangles over the left half, and over the whole target.
std::vector<Vertex> LeftHalf(uint32_t colour) {
    // Both triangles run clockwise on screen, which Direct3D 11 takes as front-facing by default;
    // reversed, they would be culled. In x they reach from -1 to 0, the left four columns.
    return {{-1, 1, colour}, {0, 1, colour}, {-1, -1, colour}, {0, 1, colour}, {0, -1, colour}, {-1, -1, colour}};
}
// The order matters to the tests: vertices 3 to 5 form the lower right triangle on their own.
std::vector<Vertex> Whole(uint32_t colour) {
    return {{-1, 1, colour}, {1, 1, colour}, {-1, -1, colour}, {1, 1, colour}, {1, -1, colour}, {-1, -1, colour}};
}
// Top left, top middle, top right, then the bottom row.
std::vector<Vertex> Grid(uint32_t colour) {
    // Indices 0 to 2 run along the top and 3 to 5 along the bottom, so triangles 1, 2, 4 and 2, 5,
    // 4 make the right half and 0, 1, 3 and 1, 4, 3 the left.
    return {{-1, 1, colour}, {0, 1, colour}, {1, 1, colour}, {-1, -1, colour}, {0, -1, colour}, {1, -1, colour}};
}

TEST_F(Draws, PlainDrawsFollowThePrimitiveTypeTable) {
    PDataBlock block;
    fill(block, Whole(kRed));
    bindStream(block);
    // A zero count is accepted and reported as success, while a type without a topology is
    // refused. Neither may touch the target, as the pixels below confirm.
    EXPECT_TRUE(renderInterface().draw(2, 0, 0));  // nothing to draw
    EXPECT_FALSE(renderInterface().draw(6, 0, 6));  // no topology
    EXPECT_EQ(pixels(), Halves(0, 0));
    EXPECT_TRUE(renderInterface().draw(2, 0, 6));
    EXPECT_EQ(pixels(), Halves(kRed, kRed));

    // From the fourth vertex on: the second triangle only (lower right).
    clearTarget();
    EXPECT_TRUE(renderInterface().draw(2, 3, 3));
    const std::vector<uint32_t> lower = pixels();
    // The index is 7 + 8 * 7 = 63, the bottom right pixel. Pixel 0 is the opposite corner and lies
    // outside the second triangle; pixels along the diagonal are not examined.
    EXPECT_EQ(lower[kSize - 1 + kSize * (kSize - 1)], kRed);
    EXPECT_EQ(lower[0], 0u);

    // Points (types 0 and 5) and lines have topologies too.
    for (uint32_t type : {0u, 1u, 3u, 5u}) EXPECT_TRUE(renderInterface().draw(type, 0, 2)) << type;
}

TEST_F(Draws, AFanDrawsAsAStripAndIsReportedOncePerProcess) {
    testsupport::CapturedOutput output;
    PDataBlock block;
    const uint32_t green = 0xFF00FF00u;
    // The corners are in strip order: top left, top right, bottom left, bottom right. Drawn as a
    // true fan from the first corner they would leave a gap at the right edge, so a fully green
    // target shows that a strip was drawn.
    fill(block, {{-1, 1, green}, {1, 1, green}, {-1, -1, green}, {1, -1, green}});
    bindStream(block);
    EXPECT_TRUE(renderInterface().draw(4, 0, 4));
    EXPECT_EQ(pixels(), Halves(green, green));
    // Reported by the first fan of the process, which may have been an earlier test's.
    const std::string first = output.take();
    // Equal positions mean that the message occurs at most once. If it is absent both searches
    // return npos, so the check also holds when an earlier test has used up the report.
    EXPECT_EQ(first.find("FAN_NOT_SUPPORTED"), first.rfind("FAN_NOT_SUPPORTED"));
    EXPECT_TRUE(renderInterface().draw(4, 0, 4));
    EXPECT_EQ(output.take().find("FAN_NOT_SUPPORTED"), std::string::npos);
}

TEST_F(Draws, IndexedDrawsReadSixteenAndThirtyTwoBitIndices) {
    PDataBlock block;
    fill(block, Grid(kRed));
    bindStream(block);
    // The right half: read at the wrong width these would cover the left half.
    PIndexDataBlock narrow;
    fill<uint16_t>(narrow, PINDEX_TYPE_16, {1, 2, 4, 2, 5, 4});
    // The slot is passed along with the block, so the draw uses the slot that was current when it
    // was issued, even if the ring has moved on since.
    EXPECT_TRUE(renderInterface().drawIndexed(2, 6, &narrow, narrow.m_currentBuffer));
    EXPECT_EQ(pixels(), Halves(0, kRed));

    clearTarget();
    PIndexDataBlock wide;
    fill<uint32_t>(wide, PINDEX_TYPE_32, {1, 2, 4, 2, 5, 4});
    EXPECT_TRUE(renderInterface().drawIndexed(2, 6, &wide, wide.m_currentBuffer));
    EXPECT_EQ(pixels(), Halves(0, kRed));

    // The left half, twice: the second instance moves one unit right.
    clearTarget();
    PIndexDataBlock left;
    fill<uint16_t>(left, PINDEX_TYPE_16, {0, 1, 3, 1, 4, 3});
    EXPECT_TRUE(renderInterface().drawIndexedInstanced(2, 6, &left, left.m_currentBuffer, 2));
    EXPECT_EQ(pixels(), Halves(kRed, kRed));
    // Type 7 has no topology, and the indexed form refuses it just as the plain form does.
    EXPECT_FALSE(renderInterface().drawIndexed(7, 6, &left, 0));
}

TEST_F(Draws, InstancedDrawsRepeatTheVerticesPerInstance) {
    PDataBlock block;
    fill(block, LeftHalf(kRed));
    bindStream(block);
    // Zero instances here and zero vertices on the next line both succeed without drawing.
    EXPECT_TRUE(renderInterface().drawInstanced(2, 0, 6, 0));
    EXPECT_TRUE(renderInterface().drawInstanced(2, 0, 0, 2));
    EXPECT_EQ(pixels(), Halves(0, 0));
    EXPECT_TRUE(renderInterface().drawInstanced(2, 0, 6, 1));
    EXPECT_EQ(pixels(), Halves(kRed, 0));
    // No clear is needed between these draws, since each covers at least what the one before it
    // painted.
    EXPECT_TRUE(renderInterface().drawInstanced(2, 0, 6, 2));
    EXPECT_EQ(pixels(), Halves(kRed, kRed));
}

TEST_F(Draws, IndirectDrawsTakeArgumentsComputePassesLeftPending) {
    PDataBlock block;
    fill(block, LeftHalf(kRed));
    bindStream(block);
    auto makeArguments = [&](const uint32_t* words, uint32_t bytes, uint32_t misc, uint32_t bind) {
        D3D11_BUFFER_DESC desc = {bytes, D3D11_USAGE_DEFAULT, bind, 0, misc, 0};
        D3D11_SUBRESOURCE_DATA data = {words, 0, 0};
        ID3D11Buffer* buffer = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&desc, &data, &buffer), S_OK);
        return buffer;
    };
    PIndirectArgsBuffer arguments;
    // The words are vertices per instance, instances, first vertex and first instance. The fifth
    // is not used by this form; it fills the 20 bytes that the indexed form needs.
    const uint32_t twoInstances[5] = {6, 2, 0, 0, 0};
    arguments.m_argumentBuffer = makeArguments(twoInstances, 20, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, 0);
    EXPECT_TRUE(renderInterface().drawInstancedIndirect(2, &arguments));
    EXPECT_EQ(pixels(), Halves(kRed, kRed));

    // A compute pass left one instance in the source: it is copied before the draw.
    clearTarget();
    const uint32_t oneInstance[5] = {6, 1, 0, 0, 0};
    // This buffer can be written by compute shaders but lacks the flag for indirect arguments, so
    // its contents have to reach the argument buffer before a draw can use them.
    arguments.m_sourceBuffer = makeArguments(oneInstance, 20, 0, D3D11_BIND_UNORDERED_ACCESS);
    arguments.m_copyPending = 1;
    EXPECT_TRUE(renderInterface().drawInstancedIndirect(2, &arguments));
    // The draw clears the flag once it has made the copy.
    EXPECT_EQ(arguments.m_copyPending, 0);
    // The argument buffer held two instances before, so an empty right half proves that the copy
    // came ahead of the draw.
    EXPECT_EQ(pixels(), Halves(kRed, 0));

    // Indexed: six indices over the left half, two instances.
    clearTarget();
    PIndexDataBlock indices;
    fill<uint32_t>(indices, PINDEX_TYPE_32, {0, 1, 2, 3, 4, 5});
    // The indexed form has its own layout: indices per instance, instances, first index, base
    // vertex and first instance.
    const uint32_t indexedTwo[5] = {6, 2, 0, 0, 0};
    PIndirectArgsBuffer indexed;
    indexed.m_argumentBuffer = makeArguments(indexedTwo, 20, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, 0);
    EXPECT_TRUE(renderInterface().drawIndexedInstancedIndirect(2, &indexed, &indices, indices.m_currentBuffer));
    EXPECT_EQ(pixels(), Halves(kRed, kRed));
    EXPECT_FALSE(renderInterface().drawInstancedIndirect(9, &indexed));
}

TEST_F(Draws, BlocksArePackedInTheCurrentSetAtSixteenByteSteps) {
    // Held by reference, so the used byte counts read further down are the live ones.
    PDynamicBuffers const& shared = renderInterface().getDynamicBuffers(0);
    EXPECT_EQ(shared.m_vertexCapacity, 0x100000u);
    EXPECT_EQ(shared.m_indexCapacity, 0x40000u);
    ASSERT_EQ(renderInterface().selectDynamicSet(0), PE_NOERR);
    PDataBlock blocks[3];
    blocks[0].m_dataSize = 10;
    blocks[1].m_dataSize = 20;
    blocks[2].m_dataSize = 33;
    PIndexDataBlock indices;
    indices.m_dataSize = 6;
    ASSERT_EQ(renderInterface().setVertexBuffers(0, blocks, 3, &indices), PE_NOERR);
    // Each size is rounded up to a multiple of 16: 10 becomes 16, 20 becomes 32 and 33 becomes 48.
    // The starts are thus 0, 16 and 16 + 32 = 48, and the end is 96, the used count checked below.
    const uint32_t offsets[3] = {0, 16, 48};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i].m_offsetInVertexBuffer, offsets[i]);
        EXPECT_TRUE(blocks[i].isBound());
        EXPECT_EQ(blocks[i].m_buffers[0].m_buffer, shared.m_vertexBuffers[0]);
        // The caller writes its data through this pointer. It lies at the same offset as the
        // block's piece of the device buffer, so one upload can carry all blocks over in place.
        EXPECT_EQ(blocks[i].m_cpuData, static_cast<uint8_t*>(shared.m_vertexCpu[0]) + offsets[i]);
        EXPECT_EQ(blocks[i].m_accessState, 0);
    }
    EXPECT_EQ(shared.m_usedVertexBytes[0], 96u);
    // The rounded size is stored back into the index block: 6 bytes asked for, 16 recorded.
    EXPECT_EQ(indices.m_dataSize, 16u);
    EXPECT_EQ(indices.m_offsetInIndexBuffer, 0u);
    EXPECT_EQ(indices.m_buffers[0].m_buffer, shared.m_indexBuffers[0]);
    EXPECT_EQ(shared.m_usedIndexBytes[0], 16u);

    // The end of a frame: the other set starts empty, and this one again when it comes back.
    ASSERT_EQ(renderInterface().selectDynamicSet(1), PE_NOERR);
    PDataBlock next;
    next.m_dataSize = 4;
    ASSERT_EQ(renderInterface().setVertexBuffers(0, &next, 1, nullptr), PE_NOERR);
    EXPECT_EQ(next.m_offsetInVertexBuffer, 0u);
    EXPECT_EQ(next.m_buffers[0].m_buffer, shared.m_vertexBuffers[1]);
    // Filling set 1 leaves the count of set 0 alone. Set 0 starts again when it is selected, not
    // when it is left.
    EXPECT_EQ(shared.m_usedVertexBytes[0], 96u);
    ASSERT_EQ(renderInterface().selectDynamicSet(0), PE_NOERR);
    EXPECT_EQ(shared.m_usedVertexBytes[0], 0u);
    EXPECT_EQ(shared.m_usedIndexBytes[0], 0u);
    ASSERT_EQ(renderInterface().setVertexBuffers(0, &blocks[2], 1, nullptr), PE_NOERR);
    // This block sat at offset 48 before. A block that is already bound can be placed again and
    // simply receives its new position.
    EXPECT_EQ(blocks[2].m_offsetInVertexBuffer, 0u);
    // There are two sets, 0 and 1, so index 2 is out of range.
    EXPECT_EQ(renderInterface().selectDynamicSet(2), PE_OUT_OF_RANGE);
}

TEST_F(Draws, BlocksThatDoNotFitAreRefusedAndNothingChanges) {
    // Replaces the shared buffers with tiny ones, 64 vertex bytes and 32 index bytes, so that they
    // can be filled up with a few blocks.
    ASSERT_EQ(renderInterface().createDynamicBuffers(m_device, 64, 32), PE_NOERR);
    ASSERT_EQ(renderInterface().selectDynamicSet(0), PE_NOERR);
    PDataBlock blocks[2];
    blocks[0].m_dataSize = 48;
    blocks[1].m_dataSize = 16;
    // 48 + 16 = 64 fits exactly: a full buffer is still accepted.
    ASSERT_EQ(renderInterface().setVertexBuffers(0, blocks, 2, nullptr), PE_NOERR);
    PDataBlock late;
    // Even a single byte takes a step of 16, which would end at 80 of 64.
    late.m_dataSize = 1;
    EXPECT_EQ(renderInterface().setVertexBuffers(0, &late, 1, nullptr), PE_OUT_OF_MEMORY);
    EXPECT_FALSE(late.isBound());
    EXPECT_EQ(late.m_cpuData, nullptr);
    PIndexDataBlock indices;
    // 33 rounds up to 48, more than the 32 available. The size must still read 33 after the
    // refusal, so the rounded value may be stored only on success.
    indices.m_dataSize = 33;
    EXPECT_EQ(renderInterface().setVertexBuffers(0, nullptr, 0, &indices), PE_OUT_OF_MEMORY);
    EXPECT_EQ(indices.m_dataSize, 33u);
    EXPECT_EQ(renderInterface().getDynamicBuffers(0).m_usedVertexBytes[0], 64u);
    EXPECT_EQ(renderInterface().getDynamicBuffers(0).m_usedIndexBytes[0], 0u);
}

TEST_F(Draws, DynamicGeometryIsUploadedOnceAndDrawnFromTheSharedBuffer) {
    ASSERT_EQ(renderInterface().selectDynamicSet(1), PE_NOERR);
    PDataBlock blocks[2];
    // Four bytes take up one step of 16, so the vertices start at offset 16. A draw that ignored
    // the offset would read the wrong data.
    blocks[0].m_dataSize = 4;  // someone else's data first
    blocks[1].m_stride = sizeof(Vertex);
    blocks[1].m_elementCount = 6;
    blocks[1].m_dataSize = 6 * sizeof(Vertex);
    PIndexDataBlock indices;
    indices.m_type = PINDEX_TYPE_16;
    indices.m_elementCount = 3;
    indices.m_dataSize = 6;
    ASSERT_EQ(renderInterface().setVertexBuffers(0, blocks, 2, &indices), PE_NOERR);
    const std::vector<Vertex> vertices = Whole(kRed);
    // Goes to the CPU copy and reaches the device with uploadDynamicBuffers below.
    std::memcpy(blocks[1].m_cpuData, vertices.data(), blocks[1].m_dataSize);
    const uint16_t triangle[3] = {3, 4, 5};
    std::memcpy(indices.m_cpuData, triangle, sizeof(triangle));
    // A failed upload has to leave the data pending. If it were already marked as sent, the second
    // call would succeed without copying anything and the target would stay empty.
    platform::d3d11::testing::FailNextCall("Map");
    EXPECT_EQ(renderInterface().uploadDynamicBuffers(1), PE_UNKNOWN_ERROR);
    ASSERT_EQ(renderInterface().uploadDynamicBuffers(1), PE_NOERR);
    bindStream(blocks[1]);
    EXPECT_TRUE(renderInterface().draw(2, 0, 6));
    EXPECT_EQ(pixels(), Halves(kRed, kRed));

    // The index block reads its own piece of the shared index buffer.
    clearTarget();
    // Indices 3, 4 and 5 count from the vertex offset bound above, so they pick the lower right
    // triangle of the second block.
    EXPECT_TRUE(renderInterface().drawIndexed(2, 3, &indices, indices.m_currentBuffer));
    const std::vector<uint32_t> lower = pixels();
    EXPECT_EQ(lower[kSize * kSize - 1], kRed);
    EXPECT_EQ(lower[0], 0u);
}

TEST_F(Draws, ADispatchFillsGpuWritableBlocks) {
    ASSERT_EQ(renderInterface().selectDynamicSet(0), PE_NOERR);
    PDataBlock blocks[2];
    blocks[0].m_dataSize = 16;
    blocks[1].m_dataSize = 16;
    PIndexDataBlock empty;
    // The first argument 1 picks the GPU-writable buffers, where 0 picks the dynamic ones. The
    // index block has size 0, so it is left unbound and the call still succeeds.
    ASSERT_EQ(renderInterface().setVertexBuffers(1, blocks, 2, &empty), PE_NOERR);
    const PDynamicBuffers& writable = renderInterface().getDynamicBuffers(1);
    for (const PDataBlock& block : blocks) {
        EXPECT_TRUE(block.isBound());
        // These blocks have no CPU copy. The pointer is the bare value 1: not null, yet not an
        // address, so it must never be dereferenced.
        EXPECT_EQ(block.m_cpuData, reinterpret_cast<void*>(uintptr_t(1)));
        // Both blocks carry the same view of the whole shared buffer and are told apart by their
        // offsets alone.
        EXPECT_EQ(block.m_buffers[0].m_unorderedAccessView, writable.m_vertexViews[0]);
    }
    EXPECT_EQ(blocks[1].m_offsetInVertexBuffer, 16u);
    EXPECT_FALSE(empty.isBound());

    ID3D11UnorderedAccessView* view = blocks[0].m_buffers[0].m_unorderedAccessView;
    m_context->CSSetShader(m_cs, nullptr, 0);
    m_context->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
    // One group writes 32 bytes from the start of the shared buffer, which covers both 16-byte
    // blocks.
    EXPECT_EQ(renderInterface().dispatch(1, 1, 1), PE_NOERR);
    ID3D11UnorderedAccessView* none = nullptr;
    // Takes the buffer off the compute stage, so that it is no longer bound for writing when it is
    // read back.
    m_context->CSSetUnorderedAccessViews(0, 1, &none, nullptr);

    // The second block's words, read through its own mapping.
    PDataBlockMapping mapping;
    ASSERT_EQ(blocks[1].mapForRead(0, &mapping), PE_NOERR);
    std::vector<uint32_t> words(4);
    std::memcpy(words.data(), mapping.m_pointer, 16);
    // The second block starts at byte 16, which is word 4, so it holds 3 * 4 + 1 = 13 and then 16,
    // 19 and 22. Reading from the start of the buffer would give 1, 4, 7 and 10 instead.
    EXPECT_EQ(words, (std::vector<uint32_t>{13, 16, 19, 22}));
    EXPECT_EQ(blocks[1].unmapForRead(0, &mapping), PE_NOERR);
}

TEST_F(Draws, StructureCountsAndUnorderedAccessViews) {
    PStructuredBuffer append;
    ASSERT_EQ(append.createBuffers(16, 4, PSTRUCTURED_BUFFER_APPEND, nullptr), PE_NOERR);
    PStructuredBuffer words;
    const uint32_t zeros[4] = {};
    ASSERT_EQ(words.createBuffers(4, 4, PSTRUCTURED_BUFFER_STAGED_UPLOAD, zeros), PE_NOERR);
    PStructuredBuffer wide;
    ASSERT_EQ(wide.createBuffers(4, 8, PSTRUCTURED_BUFFER_STAGED_UPLOAD, nullptr), PE_NOERR);

    // Sets the append buffer's hidden counter directly to 5, so the copy can be checked without a
    // shader that appends elements.
    EXPECT_EQ(renderInterface().setUnorderedAccessViewCounter(&append, 5, 0), PE_NOERR);
    // The destination comes first: the counter of append is written to the start of words, which
    // began as zeros.
    EXPECT_EQ(renderInterface().copyStructureCount(&words, &append), PE_NOERR);
    std::vector<uint8_t> bytes = readBuffer(words.m_buffers[0].m_buffer);
    uint32_t count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(renderInterface().copyStructureCount(&wide, &append), PE_INVALID);
    EXPECT_EQ(renderInterface().copyStructureCount(&words, &words), PE_INVALID);

    EXPECT_EQ(renderInterface().clearUnorderedAccessView(&append, 7, 0), PE_NOERR);
    bytes = readBuffer(append.m_buffers[0].m_buffer);
    // Clearing stores 7 as a 32-bit word, so the bytes are 7, 0, 0, 0 over and over. An all-zero
    // buffer would pass this check too, which is why the last word is compared as well.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 7 || b == 0; }));
    std::memcpy(&count, bytes.data() + 60, 4);
    EXPECT_EQ(count, 7u);
    // The same call succeeds with a last argument of 0. With 1 both this function and the counter
    // function below report PE_INVALID.
    EXPECT_EQ(renderInterface().clearUnorderedAccessView(&append, 7, 1), PE_INVALID);
    EXPECT_EQ(renderInterface().setUnorderedAccessViewCounter(&append, 1, 1), PE_INVALID);
}

}  // namespace
}  // namespace geometrytest
