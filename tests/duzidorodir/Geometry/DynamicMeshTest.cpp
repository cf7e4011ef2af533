// Dynamic meshes drawn the way the render thread plays them: blocks made from
// the segment's streams, placed in the dynamic buffers, filled by the
// subclass for this frame, uploaded and drawn; the pixels show each frame's
// geometry.
#include <cstring>
#include <vector>

#include "Geometry/ZodivDynamicMesh.h"
#include "../Rendering/D3D11/GeometryDeviceFixture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "d3d11/D3DCompiler.h"

namespace geometrytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;
using namespace platform::d3d11;

// The fixture compiles a small shader pair, describes a quad as one mesh segment with three vertex
// streams, and draws it into a small square target. drawFrame goes through one frame in order:
// select a dynamic set, create the vertex blocks, bind them (which also calls the mesh's
// generator), wait on the handle, upload, draw. QuadMesh writes the corners and indices and counts
// its calls, so the tests can compare both pixels and counters. The second test stops before
// drawing and looks at the instance count and at a segment without blocks.
constexpr uint32_t kSize = 8;
// Both colours are bytes in R, G, B, A order read as a little-endian word, so red is the lowest
// byte and alpha the highest. The same constant goes into the vertices and is compared with the
// pixels read back.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Positions pass straight through as clip-space coordinates, so corners at -1 and 1 land on the
// target's edges and no constant buffer is needed. The POSITION and COLOR semantics must agree
// with the input elements in SetUp.
const char* const kShaders = R"(
struct VSIn { float2 position : POSITION; float4 colour : COLOR; };
struct VSOut { float4 position : SV_Position; float4 colour : COLOR; };
VSOut vsMain(VSIn v) { VSOut o; o.position = float4(v.position, 0.5, 1); o.colour = v.colour; return o; }
float4 psMain(VSOut v) : SV_Target { return v.colour; }
)";

// A quad over the whole target in one colour, made anew for every draw:
// four corners and six 16-bit indices.
class QuadMesh : public PDynamicMesh {
public:
    PBase* createInstance(PCluster*, PRendering::PDynamicMeshInstance* instance) override {
        return reinterpret_cast<PBase*>(instance);
    }
    // Needs at least two entries in blocks, the first one not null with room for 48 bytes, and 12
    // bytes in the index block. The mesh's own address serves as the handle, which waitForSegment
    // recognises later.
    void* generateSegment(uint32_t, PRendering::PDynamicMeshInstance*, void*, PDataBlock** blocks,
                          PIndexDataBlockD3D11* indices) override {
        ++m_generated;
        // Copies the pointers, nulls included, so drawFrame can check that the unread normals
        // block arrived as null.
        m_lastBlocks.assign(blocks, blocks + 2);
        // Twelve bytes a corner: position at offset 0, colour at offset 8. This must stay in step
        // with the first two stream offsets and with the D3D11 input elements in SetUp.
        struct Corner {
            float x, y;
            uint32_t colour;
        };
        const Corner corners[4] = {{-1, 1, m_colour}, {1, 1, m_colour}, {-1, -1, m_colour}, {1, -1, m_colour}};
        std::memcpy(blocks[0]->m_cpuData, corners, sizeof(corners));
        // The triangles top left, top right, bottom left and top right, bottom right, bottom left
        // share the diagonal between corners 1 and 2 and together cover the target. Both run
        // clockwise on screen, which is the front side under D3D11's default rasterizer state.
        const uint16_t triangles[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(indices->m_cpuData, triangles, sizeof(triangles));
        return this;
    }
    void* generateSegmentAndSignal(uint32_t segment, PRendering::PDynamicMeshInstance* instance, void* job,
                                   PDataBlock** blocks, PIndexDataBlockD3D11* indices, int32_t* counter,
                                   int32_t value) override {
        // The counter is written after this call returns, so its new value means that the
        // segment's data is complete.
        void* handle = generateSegment(segment, instance, job, blocks, indices);
        *counter = value;
        return handle;
    }
    // The data is already written when the handle is returned, so there is nothing to wait for.
    // The count goes up only if the handle is this mesh, which shows that the binding passed it on
    // unchanged.
    void waitForSegment(void* handle) override { m_waited += handle == this; }

    uint32_t m_colour = kRed;
    int m_generated = 0;
    int m_waited = 0;
    // Borrowed addresses into drawFrame's stack storage. They are good for comparing during that
    // frame and dangle after it.
    std::vector<PDataBlock*> m_lastBlocks;
};

class DynamicMeshDraws : public GeometryDevice {
protected:
    void SetUp() override {
        GeometryDevice::SetUp();
        // A fatal gtest assertion returns only from the function it stands in, so a failed base
        // set-up has to be noticed here before the device is used.
        if (HasFatalFailure()) return;
        // Other tests of this suite shut the engine down, which takes the
        // render data types out again.
        if (PRenderDataType::FindObject("Vertex") == nullptr) RegisterRenderDataTypes();
        const std::vector<uint8_t> vs = compile(kShaders, "dynamic.hlsl", "vsMain", "vs_4_0");
        const std::vector<uint8_t> ps = compile(kShaders, "dynamic.hlsl", "psMain", "ps_4_0");
        ID3D11VertexShader* vertexShader = nullptr;
        ID3D11PixelShader* pixelShader = nullptr;
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &vertexShader), S_OK);
        keep(vertexShader);
        ASSERT_EQ(m_device->CreatePixelShader(ps.data(), ps.size(), nullptr, &pixelShader), S_OK);
        keep(pixelShader);
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        // D3D11 checks the elements against the vertex shader's input signature, which is why the
        // compiled shader bytes are passed along.
        ASSERT_EQ(m_device->CreateInputLayout(elements, 2, vs.data(), vs.size(), &layout), S_OK);
        keep(layout);
        drawIntoSquareTarget(kSize);
        if (HasFatalFailure()) return;
        m_context->IASetInputLayout(layout);
        m_context->VSSetShader(vertexShader, nullptr, 0);
        m_context->PSSetShader(pixelShader, nullptr, 0);

        // The mesh: one triangle-list segment of three streams, positions and
        // colours interleaved in one block, normals (which the shader does
        // not read) in a second.
        ASSERT_EQ(m_mesh.m_meshSegments.resize(1), PE_NOERR);
        m_mesh.m_meshSegments[0].m_primitiveType = PPRIMITIVE_TRIANGLES;
        m_quad.m_mesh = &m_mesh;
        ASSERT_EQ(m_quad.m_dynamicStreams.resize(3), PE_NOERR);
        // An offset of 0 opens a new block: offsets 0, 8, 0 give the two blocks that drawFrame
        // expects, and 0, 0, 0 in the second test give three. Type 1 is two floats (8 bytes) and
        // type 19 four normalised bytes (4 bytes), hence the first block's stride of 12.
        const struct {
            uint32_t offset;
            uint8_t type;
            const char* name;
        } streams[3] = {{0, 1, "Vertex"}, {8, 19, "Color"}, {0, 2, "Normal"}};
        for (uint32_t i = 0; i < 3; ++i) {
            m_quad.m_dynamicStreams[i].m_offset = streams[i].offset;
            m_quad.m_dynamicStreams[i].m_type = streams[i].type;
            m_quad.m_dynamicStreams[i].m_renderDataType = PRenderDataType::FindObject(streams[i].name);
            ASSERT_NE(m_quad.m_dynamicStreams[i].m_renderDataType, nullptr) << streams[i].name;
        }
        ASSERT_EQ(m_quad.m_segments.resize(1), PE_NOERR);
        m_quad.m_segments[0].m_streamCount = 3;
        m_quad.m_segments[0].m_elementCount = 4;
        m_quad.m_segments[0].m_indexCount = -6;
        // The shader's inputs: positions and colours.
        ASSERT_EQ(m_inputs.m_streams.resize(2), PE_NOERR);
        m_inputs.m_streams[0].m_renderType = PRenderDataType::FindObject("Vertex");
        m_inputs.m_streams[1].m_renderType = PRenderDataType::FindObject("Color");
    }
    void TearDown() override {
        // The mesh is a member and outlives this call, so it is emptied before the base class
        // takes its part down.
        m_mesh.clear();
        GeometryDevice::TearDown();
    }

    // One frame of the render thread for the segment: blocks, placement and
    // generation, the wait, the upload, then the draw.
    void drawFrame(uint32_t set) {
        ASSERT_EQ(renderInterface().selectDynamicSet(set), PE_NOERR);
        ASSERT_EQ(m_quad.getSegmentDataBlockCount(0), 2u);
        // Raw aligned bytes, so no PDataBlock constructor or destructor runs by itself.
        // createSegmentDataBlocks sets up both blocks, the unread one too, and DestroyDataBlock
        // has to be called for each at the end.
        alignas(PDataBlock) uint8_t storage[2 * sizeof(PDataBlock)];
        PDataBlock* blocks = reinterpret_cast<PDataBlock*>(storage);
        PDataBlock* used[2] = {};
        ASSERT_EQ(m_quad.createSegmentDataBlocks(&m_inputs, 0, blocks, used), 2u);
        EXPECT_EQ(used[0], &blocks[0]);
        EXPECT_EQ(used[1], nullptr);  // the normals are not read
        EXPECT_EQ(blocks[0].m_stride, 12u);
        // Four corners of 12 bytes each.
        EXPECT_EQ(blocks[0].m_dataSize, 48u);
        EXPECT_EQ(blocks[1].m_dataSize, 0u);
        PIndexDataBlock indices;
        indices.m_type = PINDEX_TYPE_16;
        indices.m_elementCount = 6;
        indices.m_dataSize = 12;
        PArray<PDataBlock> view;
        // The count and the ownership flag share one word. Without the flag the array would take
        // the stack storage for its own and try to free it.
        view.setArray(blocks, 2 | PARRAY_NOT_OWNED);
        void* handle = nullptr;
        // Starts at a value the call would not produce, so the 0 below proves that
        // bindVertexStreams wrote it.
        uint32_t instances = 99;
        ASSERT_EQ(m_quad.bindVertexStreams(&renderInterface(), 0, &handle, &instances, 0, nullptr, nullptr, view, &indices),
                  PE_NOERR);
        EXPECT_EQ(instances, 0u);
        EXPECT_EQ(m_quad.m_lastBlocks, (std::vector<PDataBlock*>{&blocks[0], nullptr}));
        // The wait comes before the upload, because only finished data may be copied to the GPU
        // buffers.
        m_quad.waitForSegment(handle);
        ASSERT_EQ(renderInterface().uploadDynamicBuffers(set), PE_NOERR);
        // Read only now, since the binding decides which buffer the block lies in and at what
        // offset.
        ID3D11Buffer* buffer = blocks[0].m_buffers[blocks[0].m_currentBuffer].m_buffer;
        const UINT stride = blocks[0].m_stride;
        const UINT offset = blocks[0].m_offsetInVertexBuffer;
        m_context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
        EXPECT_TRUE(m_quad.draw(&renderInterface(), 0, &m_mesh.m_meshSegments[0], view, &indices,
                                uint16_t(indices.m_currentBuffer)));
        DestroyDataBlock(&blocks[0]);
        DestroyDataBlock(&blocks[1]);
    }

    PMesh m_mesh;
    QuadMesh m_quad;
    PRendering::PStreamInputLayoutD3D11 m_inputs;
};

TEST_F(DynamicMeshDraws, EachFrameDrawsTheGeometryGeneratedForIt) {
    const float black[4] = {0, 0, 0, 0};
    // An undrawn pixel would read 0, which is neither of the two colours. The target is not
    // cleared again before the second frame, so green has to replace the red in every pixel.
    m_context->ClearRenderTargetView(m_targetView, black);
    drawFrame(0);
    EXPECT_EQ(pixels(), std::vector<uint32_t>(kSize * kSize, kRed));
    m_quad.m_colour = kGreen;
    drawFrame(1);
    EXPECT_EQ(pixels(), std::vector<uint32_t>(kSize * kSize, kGreen));
    EXPECT_EQ(m_quad.m_generated, 2);
    EXPECT_EQ(m_quad.m_waited, 2);
}

TEST_F(DynamicMeshDraws, PerInstanceDataGivesTheInstanceCountAndNoBlocksStillGenerate) {
    // Streams: positions | instance rows | colours, one block each.
    const char* names[3] = {"Vertex", "InstanceTransform0", "Color"};
    for (uint32_t i = 0; i < 3; ++i) {
        m_quad.m_dynamicStreams[i].m_offset = 0;
        m_quad.m_dynamicStreams[i].m_renderDataType = PRenderDataType::FindObject(names[i]);
    }
    // The first two inputs from SetUp must survive the resize. The new one goes last although its
    // stream is second, so inputs and streams are not in the same order.
    ASSERT_EQ(m_inputs.m_streams.resizeWithPreserve(3), PE_NOERR);
    m_inputs.m_streams[2].m_renderType = PRenderDataType::FindObject("InstanceTransform0");
    ASSERT_EQ(m_quad.getSegmentDataBlockCount(0), 3u);
    alignas(PDataBlock) uint8_t storage[3 * sizeof(PDataBlock)];
    PDataBlock* blocks = reinterpret_cast<PDataBlock*>(storage);
    PDataBlock* used[3] = {};
    ASSERT_EQ(m_quad.createSegmentDataBlocks(&m_inputs, 0, blocks, used), 3u);
    PArray<PDataBlock> view;
    view.setArray(blocks, 3 | PARRAY_NOT_OWNED);
    // The per-instance block's count is the instance count; without data it is not.
    for (uint32_t withData : {1u, 0u}) {
        // The element count stays at the segment's 4 in both passes and only the size changes. The
        // first pass therefore gives 4 instances and the second 0, although the block still claims
        // four elements.
        blocks[1].m_dataSize = withData ? blocks[1].m_elementCount * blocks[1].m_stride : 0;
        ASSERT_EQ(renderInterface().selectDynamicSet(0), PE_NOERR);
        PIndexDataBlock indices;
        indices.m_type = PINDEX_TYPE_16;
        indices.m_elementCount = 6;
        indices.m_dataSize = 12;
        void* handle = nullptr;
        uint32_t instances = 99;
        ASSERT_EQ(m_quad.bindVertexStreams(&renderInterface(), 0, &handle, &instances, 0, nullptr, nullptr, view, &indices),
                  PE_NOERR);
        EXPECT_EQ(instances, withData ? 4u : 0u);
    }
    for (uint32_t i = 0; i < 3; ++i) DestroyDataBlock(&blocks[i]);

    // No blocks: nothing is placed, the subclass still generates.
    PArray<PDataBlock> none;
    PIndexDataBlock indices;
    void* handle = nullptr;
    uint32_t instances = 99;
    // The inherited generator would write through blocks[0], which does not exist here. This one
    // only counts the call and returns null, which then has to come back as the handle.
    struct NoBlocks final : QuadMesh {
        void* generateSegment(uint32_t, PRendering::PDynamicMeshInstance*, void*, PDataBlock**,
                              PIndexDataBlockD3D11*) override {
            ++m_generated;
            return nullptr;
        }
    } empty;
    ASSERT_EQ(empty.m_segments.resize(1), PE_NOERR);
    EXPECT_EQ(empty.getSegmentDataBlockCount(0), 0u);
    // The render interface and the index block may be null here because there is no block to
    // place.
    ASSERT_EQ(empty.bindVertexStreams(nullptr, 0, &handle, &instances, 0, nullptr, nullptr, none, nullptr), PE_NOERR);
    EXPECT_EQ(empty.m_generated, 1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(instances, 0u);
    // One call for each pass of the loop above; the call on the other mesh is counted there alone.
    EXPECT_EQ(m_quad.m_generated, 2);
}

}  // namespace
}  // namespace geometrytest
