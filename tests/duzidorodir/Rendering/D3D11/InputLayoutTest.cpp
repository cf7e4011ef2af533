// Stream input layouts: the device elements their descriptions give (named
// ones only, per-instance stepping from the render data type), copies and
// resizes of the description array, their reflection, and a device layout
// made from the elements against a compiled vertex program.
#include <cstring>
#include <vector>

#include "GeometryDeviceFixture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "d3d11/D3DCompiler.h"

namespace geometrytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;

void Describe(PStreamInputDescD3D11& desc, const char* semantic, PGeometry::PRenderDataType* type, uint32_t index,
              uint32_t format, uint32_t slot) {
    // ASSERT leaves only this helper, so after a failed assign the other fields keep their old
    // values and the calling test goes on.
    ASSERT_EQ(desc.m_semantic.assign(semantic), PE_NOERR);
    desc.m_renderType = type;
    desc.m_semanticIndex = index;
    desc.m_d3dFormat = format;
    desc.m_inputSlot = slot;
}

// Streams without a semantic leave no gap in the output: of three streams, numbers 0 and 2 are
// named and land in elements 0 and 1. No device is needed, as the elements are plain structures.
TEST(InputLayout, OnlyNamedStreamsBecomeDeviceElements) {
    PStreamInputLayoutD3D11 layout;
    ASSERT_EQ(layout.m_streams.resize(3), PE_NOERR);
    D3D11_INPUT_ELEMENT_DESC elements[3] = {};
    EXPECT_EQ(layout.fillInputElements(elements, 3), 0u);  // all semantics empty
    // An assigned empty text must count the same as a semantic that was never assigned. Stream 1
    // stays this way for the rest of the test, between the two named ones.
    ASSERT_EQ(layout.m_streams[1].m_semantic.assign(""), PE_NOERR);
    EXPECT_EQ(layout.fillInputElements(elements, 3), 0u);

    Describe(layout.m_streams[0], "POSITION", &PGeometry::g_renderDataTypeVertex, 0, DXGI_FORMAT_R32G32B32_FLOAT, 0);
    Describe(layout.m_streams[2], "TEXCOORD", &PGeometry::g_renderDataTypeInstanceTransform0, 4,
             DXGI_FORMAT_R32G32B32A32_FLOAT, 3);
    ASSERT_EQ(layout.fillInputElements(elements, 3), 2u);
    EXPECT_STREQ(elements[0].SemanticName, "POSITION");
    EXPECT_EQ(elements[0].SemanticIndex, 0u);
    EXPECT_EQ(elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(elements[0].InputSlot, 0u);
    EXPECT_EQ(elements[0].AlignedByteOffset, 0u);
    EXPECT_EQ(elements[0].InputSlotClass, D3D11_INPUT_PER_VERTEX_DATA);
    EXPECT_EQ(elements[0].InstanceDataStepRate, 0u);
    EXPECT_STREQ(elements[1].SemanticName, "TEXCOORD");
    EXPECT_EQ(elements[1].SemanticIndex, 4u);
    EXPECT_EQ(elements[1].InputSlot, 3u);
    // Nothing in the description asks for instancing directly; the class follows from the instance
    // transform type given to stream 2. A step rate of 1 moves on one element per instance, while
    // D3D11 requires 0 for the per-vertex element above.
    EXPECT_EQ(elements[1].InputSlotClass, D3D11_INPUT_PER_INSTANCE_DATA);
    EXPECT_EQ(elements[1].InstanceDataStepRate, 1u);

    // Too small an array is filled as far as it goes; the count says how many there are.
    D3D11_INPUT_ELEMENT_DESC one[1] = {};
    // The result can exceed the capacity passed in: here it is 2 with one element written. A
    // caller must therefore compare it with its array's size before using it as the number of
    // valid elements.
    EXPECT_EQ(layout.fillInputElements(one, 1), 2u);
    EXPECT_STREQ(one[0].SemanticName, "POSITION");
}

TEST(InputLayout, CopiesAndResizesGiveEachDescriptionItsOwnText) {
    PArray<PStreamInputDescD3D11, 8> streams;
    ASSERT_EQ(streams.resize(1), PE_NOERR);
    Describe(streams[0], "COLOR", &PGeometry::g_renderDataTypeColor, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 2);
    PArray<PStreamInputDescD3D11, 8> copy(streams);
    ASSERT_EQ(copy.getCount(), 1u);
    // Different addresses prove that the copy has its own text; a member-by-member copy of the
    // pointer would leave two descriptions owning one string.
    EXPECT_NE(copy[0].m_semantic.text(), streams[0].m_semantic.text());
    EXPECT_STREQ(copy[0].m_semantic.text(), "COLOR");
    // The render type, unlike the text, is shared: both descriptions point at the same global
    // object.
    EXPECT_EQ(copy[0].m_renderType, &PGeometry::g_renderDataTypeColor);
    EXPECT_EQ(copy[0].m_inputSlot, 2u);

    // Kept only to compare addresses; the text it points to may be gone after the resize, so it
    // must not be read.
    const char* before = streams[0].m_semantic.text();
    ASSERT_EQ(streams.resizeWithPreserve(3), PE_NOERR);
    EXPECT_STREQ(streams[0].m_semantic.text(), "COLOR");
    // Growing from 1 to 3 copies the old description into a new one, text included, rather than
    // carrying its pointer over.
    EXPECT_NE(streams[0].m_semantic.text(), before);
    EXPECT_EQ(streams[0].m_semanticIndex, 1u);
    for (uint32_t i = 1; i < 3; ++i) {
        // Elements added by the resize start with a null text, not an empty string, and with their
        // other fields cleared.
        EXPECT_EQ(streams[i].m_semantic.text(), nullptr);
        EXPECT_EQ(streams[i].m_renderType, nullptr);
        EXPECT_EQ(streams[i].m_d3dFormat, 0u);
    }
}

TEST(InputLayout, MembersAreReadOnlyAndInTheirOrder) {
    // This test has no fixture to do the start-up, so it runs it before asking for type
    // descriptors.
    backendtest::StartUp();
    PClassDescriptor* desc = GetTypeDescriptor<PStreamInputDescD3D11>();
    EXPECT_STREQ(desc->m_name, "PStreamInputDescD3D11");
    const struct {
        const char* name;
        uint32_t flags;
    } rows[] = {{"m_semantic", 0x10}, {"m_renderType", 0x12}, {"m_semanticIndex", 0x10}, {"m_d3dFormat", 0x10},
                {"m_inputSlot", 0x10}};
    PClassDataMember* member = desc->firstDataMember();
    for (const auto& row : rows) {
        // Stops at a missing member before the null pointer is used, while the null check after
        // the loop catches members beyond the five rows.
        ASSERT_NE(member, nullptr) << row.name;
        EXPECT_STREQ(member->getName(), row.name);
        // The mask drops bit 0, so 0x10 and 0x11 would both match a row of 0x10. Only m_renderType
        // also carries 0x02.
        EXPECT_EQ(member->m_flags & 0xFE, row.flags) << row.name;
        member = desc->nextDataMember(member);
    }
    EXPECT_EQ(member, nullptr);
    // For this pointer member, the descriptor names the type pointed to, without any pointer mark.
    EXPECT_STREQ(desc->findDataMember("m_renderType")->m_type->m_name, "PRenderDataType");

    PClassDescriptor* layout = GetTypeDescriptor<PStreamInputLayoutD3D11>();
    EXPECT_NE(layout->m_flags & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR, 0u);
    ASSERT_NE(layout->firstDataMember(), nullptr);
    EXPECT_STREQ(layout->firstDataMember()->getName(), "m_streams");
    EXPECT_STREQ(layout->firstDataMember()->m_type->m_name, "PArray<PStreamInputDescD3D11>");
    EXPECT_EQ(layout->firstDataMember()->m_flags & 0xFE, 0x10u);

    // A vertex program holds its layout in place, ahead of its shader.
    PClassDescriptor* vertex = GetTypeDescriptor<PShaderVertexProgramD3D11>();
    PClassDataMember* inputLayout = vertex->findDataMember("m_inputLayout");
    ASSERT_NE(inputLayout, nullptr);
    // Compared by address: the member refers to the very descriptor that GetTypeDescriptor returns
    // for the layout type.
    EXPECT_EQ(inputLayout->m_type, layout);
    EXPECT_FALSE(inputLayout->isPointer());
    EXPECT_EQ(inputLayout->m_flags & 0xFE, 0x10u);
    EXPECT_EQ(vertex->nextDataMember(inputLayout), nullptr) << "its only member";
    PShaderVertexProgram program;
    EXPECT_LT(reinterpret_cast<uintptr_t>(&program.m_inputLayout), reinterpret_cast<uintptr_t>(&program.m_shader));
}

// A separate suite name is needed because gtest does not let TEST and TEST_F tests share one
// suite.
class InputLayoutOnDevice : public GeometryDevice {};

TEST_F(InputLayoutOnDevice, TheElementsMakeADeviceLayoutReleasedOnce) {
    // HLSL splits TEXCOORD4 into the name TEXCOORD and index 4, which is how the second stream is
    // described below. CreateInputLayout checks the elements against the input signature in this
    // compiled code.
    const char* source = R"(
float4 vsMain(float3 p : POSITION, float4 row : TEXCOORD4) : SV_Position { return float4(p + row.xyz, 1); }
)";
    ID3DBlob* code = nullptr;
    ASSERT_EQ(D3DCompile(source, std::strlen(source), "layout.hlsl", nullptr, nullptr, "vsMain", "vs_4_0", 0, 0,
                         &code, nullptr),
              S_OK);
    // Taken after compiling, and the code blob is held until the last count, so only the layout
    // can change the number.
    const size_t live = platform::d3d11::testing::LiveObjectCount();
    {
        // The inner scope makes the layout's destructor run before the final count.
        PStreamInputLayoutD3D11 layout;
        ASSERT_EQ(layout.m_streams.resize(2), PE_NOERR);
        Describe(layout.m_streams[0], "POSITION", &PGeometry::g_renderDataTypeVertex, 0, DXGI_FORMAT_R32G32B32_FLOAT,
                 0);
        Describe(layout.m_streams[1], "TEXCOORD", &PGeometry::g_renderDataTypeInstanceTransform0, 4,
                 DXGI_FORMAT_R32G32B32A32_FLOAT, 1);
        D3D11_INPUT_ELEMENT_DESC elements[2] = {};
        ASSERT_EQ(layout.fillInputElements(elements, 2), 2u);
        ASSERT_EQ(m_device->CreateInputLayout(elements, 2, code->GetBufferPointer(), code->GetBufferSize(),
                                              &layout.m_deviceInputLayout),
                  S_OK);
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live + 1);
        layout.releaseDeviceLayout();
        // The pointer must be cleared on release, or the destructor could release the same device
        // layout again; the count after the scope must still equal live.
        EXPECT_EQ(layout.m_deviceInputLayout, nullptr);
        EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live);
    }
    EXPECT_EQ(platform::d3d11::testing::LiveObjectCount(), live);
    code->Release();
}

}  // namespace
}  // namespace geometrytest
