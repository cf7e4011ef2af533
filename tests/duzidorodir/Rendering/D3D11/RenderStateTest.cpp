// The Direct3D 11 state descriptions as reflection sees them, byte for byte,
// and a shader pass's state: its defaults and the release of its objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D11TestStartUp.h"
#include "ZodivDataMember.h"
#include "d3d11/D3D11Device.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace platform::d3d11;

// Compares the reflected Direct3D state descriptions with a table of names, offsets, types and
// enumeration limits, then checks the shader pass state that holds three of them. Two tests walk
// the table: one compares layouts, the other builds and destroys each description over filled
// memory. The remaining tests cover the pass state's defaults, its reflected members and its hold
// on device objects, where extra references let a test read the counts. Each test calls StartUp
// before it looks up a type or makes a state.
struct MemberRow {
    const char* m_name;
    uint32_t m_offset;
    const char* m_type;
    int32_t m_largest;  // -1: not an enumeration
};

// The members stand in the order reflection lists them, since the test walks both lists in step.
struct DescriptionRow {
    const char* m_name;
    uint32_t m_size;
    std::vector<MemberRow> m_members;
};

// Padding counts. In the depth-stencil description two single bytes sit at 16 and 17, so FrontFace
// starts at 20, BackFace at 20 + 16 = 36, and the whole is 52 bytes. The blend description has 8
// bytes before eight targets of 32, which gives 264.
const DescriptionRow kDescriptions[] = {
    {"CD3D11_RASTERIZER_DESC",
     40,
     {{"FillMode", 0, "PInt32", 3},
      {"CullMode", 4, "PInt32", 3},
      {"FrontCounterClockwise", 8, "PInt32", -1},
      {"DepthBias", 12, "PInt32", -1},
      {"DepthBiasClamp", 16, "float", -1},
      {"SlopeScaledDepthBias", 20, "float", -1},
      {"DepthClipEnable", 24, "PInt32", -1},
      {"ScissorEnable", 28, "PInt32", -1},
      {"MultisampleEnable", 32, "PInt32", -1},
      {"AntialiasedLineEnable", 36, "PInt32", -1}}},
    {"D3D11_DEPTH_STENCILOP_DESC",
     16,
     {{"StencilFailOp", 0, "PInt32", 8},
      {"StencilDepthFailOp", 4, "PInt32", 8},
      {"StencilPassOp", 8, "PInt32", 8},
      {"StencilFunc", 12, "PInt32", 8}}},
    {"CD3D11_DEPTH_STENCIL_DESC",
     52,
     {{"DepthEnable", 0, "PInt32", -1},
      {"DepthWriteMask", 4, "PInt32", 1},
      {"DepthFunc", 8, "PInt32", 8},
      {"StencilEnable", 12, "PInt32", -1},
      {"StencilReadMask", 16, "PUInt8", -1},
      {"StencilWriteMask", 17, "PUInt8", -1},
      {"FrontFace", 20, "D3D11_DEPTH_STENCILOP_DESC", -1},
      {"BackFace", 36, "D3D11_DEPTH_STENCILOP_DESC", -1}}},
    {"D3D11_RENDER_TARGET_BLEND_DESC",
     32,
     {{"BlendEnable", 0, "PInt32", -1},
      {"SrcBlend", 4, "PInt32", 19},
      {"DestBlend", 8, "PInt32", 19},
      {"BlendOp", 12, "PInt32", 5},
      {"SrcBlendAlpha", 16, "PInt32", 19},
      {"DestBlendAlpha", 20, "PInt32", 19},
      {"BlendOpAlpha", 24, "PInt32", 5},
      {"RenderTargetWriteMask", 28, "PUInt8", -1}}},
    {"CD3D11_BLEND_DESC",
     264,
     {{"AlphaToCoverageEnable", 0, "PInt32", -1},
      {"IndependentBlendEnable", 4, "PInt32", -1},
      {"RenderTarget", 8, "D3D11_RENDER_TARGET_BLEND_DESC", -1}}},
};

TEST(RenderStateDescription, MembersSitAtTheirStoredOffsetsReadOnly) {
    backendtest::StartUp();
    for (const DescriptionRow& row : kDescriptions) {
        SCOPED_TRACE(row.m_name);
        // Found by its name as text, so a type that is not registered under exactly this name
        // fails here.
        PClassDescriptor* type = AsClass(PType::FindType(row.m_name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->m_size, row.m_size);
        EXPECT_EQ(type->m_alignment, 4u);
        EXPECT_EQ(type->getParent(), nullptr);
        size_t index = 0;
        for (PClassDataMember* member = type->firstDataMember(); member != nullptr;
             member = type->nextDataMember(member), ++index) {
            // Stops at a member the table does not have, before the row is read past its end. The
            // count after the loop catches the opposite case, a member that is missing.
            ASSERT_LT(index, row.m_members.size());
            const MemberRow& expected = row.m_members[index];
            SCOPED_TRACE(expected.m_name);
            EXPECT_STREQ(member->m_name, expected.m_name);
            EXPECT_EQ(member->m_offset, expected.m_offset);
            EXPECT_STREQ(member->m_type->getName(), expected.m_type);
            EXPECT_NE(member->m_flags & PCLASSMEMBER_READ_ONLY, 0u);
            // Enumerations are reflected as plain PInt32, so this flag alone sets them apart. It
            // must be absent where the table says -1, as for DepthBias.
            EXPECT_EQ((member->m_flags & PCLASSMEMBER_ENUM) != 0, expected.m_largest >= 0);
            if (expected.m_largest >= 0) {
                // m_enumValue is the largest enumerator: 8 for StencilFunc, the value of
                // D3D11_COMPARISON_ALWAYS.
                EXPECT_EQ(static_cast<PClassDataMemberEnum*>(member)->m_enumValue, uint32_t(expected.m_largest));
            }
        }
        EXPECT_EQ(index, row.m_members.size());
    }
    // The table sees only the element type of RenderTarget, so its length is checked here. A null
    // instance will do because the array's length is fixed.
    PClassDataMember* targets = GetTypeDescriptor<CD3D11_BLEND_DESC>()->findDataMember("RenderTarget");
    ASSERT_NE(targets, nullptr);
    ASSERT_NE(targets->asArray(), nullptr);
    EXPECT_EQ(targets->asArray()->getCount(nullptr), 8u);
}

TEST(RenderStateDescription, ItsRecordBuildsAndDestroysWithoutTouchingTheBytes) {
    backendtest::StartUp();
    for (const DescriptionRow& row : kDescriptions) {
        SCOPED_TRACE(row.m_name);
        PClassDescriptor* type = AsClass(PType::FindType(row.m_name));
        ASSERT_NE(type, nullptr);
        // 264 bytes fit the largest row, the blend description, and an alignment of 8 more than
        // meets the 4 these types need.
        alignas(8) uint8_t bytes[264];
        // A pattern that is neither zero nor a default makes any write show up. Construction in
        // place must keep the bytes already there, and so must destruction.
        std::memset(bytes, 0xA5, sizeof(bytes));
        ASSERT_TRUE(type->constructInPlace(bytes));
        ASSERT_TRUE(type->destructInPlace(bytes));
        for (uint32_t i = 0; i < row.m_size; ++i) ASSERT_EQ(bytes[i], 0xA5) << i;
    }
}

TEST(ShaderPassState, DefaultsCullNothingAndRasteriseMultisampled) {
    backendtest::StartUp();
    PShaderPassStateD3D11 state;
    EXPECT_EQ(state.m_importantState, 0u);
    EXPECT_EQ(state.m_rasterDesc.FillMode, D3D11_FILL_SOLID);
    // Direct3D's own rasterizer default culls back faces and has MultisampleEnable off; a pass
    // state starts with neither, so both are pinned here.
    EXPECT_EQ(state.m_rasterDesc.CullMode, D3D11_CULL_NONE);
    EXPECT_EQ(state.m_rasterDesc.MultisampleEnable, 1);
    EXPECT_EQ(state.m_rasterDesc.DepthClipEnable, 1);
    EXPECT_EQ(state.m_rasterDesc.ScissorEnable, 0);
    EXPECT_EQ(state.m_depthDesc.DepthEnable, 1);
    EXPECT_EQ(state.m_depthDesc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(state.m_depthDesc.DepthFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(state.m_depthDesc.StencilReadMask, 0xFF);
    EXPECT_EQ(state.m_depthDesc.StencilWriteMask, 0xFF);
    // Both faces get the same check, as a default set on one and forgotten on the other would show
    // only on triangles facing that way.
    for (const D3D11_DEPTH_STENCILOP_DESC& face : {state.m_depthDesc.FrontFace, state.m_depthDesc.BackFace}) {
        EXPECT_EQ(face.StencilFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(face.StencilDepthFailOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(face.StencilPassOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(face.StencilFunc, D3D11_COMPARISON_ALWAYS);
    }
    // Walks all eight targets and not just the first. One times the source plus zero times the
    // destination leaves the source colour as it is.
    for (const D3D11_RENDER_TARGET_BLEND_DESC& target : state.m_blendDesc.RenderTarget) {
        EXPECT_EQ(target.BlendEnable, 0);
        EXPECT_EQ(target.SrcBlend, D3D11_BLEND_ONE);
        EXPECT_EQ(target.DestBlend, D3D11_BLEND_ZERO);
        EXPECT_EQ(target.BlendOp, D3D11_BLEND_OP_ADD);
        // The four low bits switch on writing of red, green, blue and alpha.
        EXPECT_EQ(target.RenderTargetWriteMask, 0x0F);
    }
    EXPECT_EQ(state.m_rasterizerState, nullptr);
    EXPECT_EQ(state.m_stencilRef, 0);
}

TEST(ShaderPassState, ReflectsItsDescriptionsAndStencilReferenceReadOnly) {
    backendtest::StartUp();
    PClassDescriptor* type = GetTypeDescriptor<PShaderPassStateD3D11>();
    EXPECT_EQ(type->getParent(), GetTypeDescriptor<PShaderPassStateBase>());
    const char* names[] = {"m_rasterDesc", "m_depthDesc", "m_blendDesc", "m_stencilRef"};
    // Paired with the names above by index, so a new entry must go into both arrays at the same
    // place.
    const char* types[] = {"CD3D11_RASTERIZER_DESC", "CD3D11_DEPTH_STENCIL_DESC", "CD3D11_BLEND_DESC", "PUInt8"};
    for (int i = 0; i < 4; ++i) {
        PClassDataMember* member = type->findDataMember(names[i]);
        ASSERT_NE(member, nullptr) << names[i];
        EXPECT_STREQ(member->m_type->getName(), types[i]);
        EXPECT_NE(member->m_flags & PCLASSMEMBER_READ_ONLY, 0u);
    }
    EXPECT_NE(type->findDataMember("m_importantState"), nullptr);
    // A device object's pointer means nothing outside the running program, so it must stay out of
    // reflection, unlike the description it is made from.
    EXPECT_EQ(type->findDataMember("m_rasterizerState"), nullptr);
}

TEST(ShaderPassState, ReleasingTwiceReleasesEachObjectOnceAndBindingWithoutObjectsIsHarmless) {
    backendtest::StartUp();
    ID3D11Device* device = nullptr;
    // The test makes its own device and does not go through the render interface, so the state
    // holds the sole outside reference to each object made below.
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                &device, nullptr, nullptr),
              S_OK);
    PShaderPassStateD3D11 state;
    // With no objects made yet, binding must still report success.
    EXPECT_EQ(state.bindStates(&PRenderInterface::GetInstance()), PE_NOERR);
    ASSERT_EQ(device->CreateRasterizerState(&state.m_rasterDesc, &state.m_rasterizerState), S_OK);
    ASSERT_EQ(device->CreateDepthStencilState(&state.m_depthDesc, &state.m_depthStencilState), S_OK);
    ASSERT_EQ(device->CreateBlendState(&state.m_blendDesc, &state.m_blendState), S_OK);
    ID3D11RasterizerState* raster = state.m_rasterizerState;
    ID3D11BlendState* blend = state.m_blendState;
    // An extra reference keeps each object alive past releaseStates, so that its count can be read
    // afterwards.
    raster->AddRef();
    blend->AddRef();
    state.releaseStates();
    EXPECT_EQ(state.m_rasterizerState, nullptr);
    EXPECT_EQ(state.m_depthStencilState, nullptr);
    EXPECT_EQ(state.m_blendState, nullptr);
    // The pointers are null by now, so this must do nothing. A second release would use up the
    // test's own reference.
    state.releaseStates();
    // Creation gives 1, AddRef makes 2, the first releaseStates leaves 1 and this call brings it
    // to 0.
    EXPECT_EQ(raster->Release(), 0u);  // ours was the last reference left
    EXPECT_EQ(blend->Release(), 0u);
    device->Release();
}

// Assigning one standalone pass state to another: the target lets go of its
// own objects and holds references of its own to the source's, so each side's
// release is its own and nothing is released twice.
TEST(ShaderPassState, AnAssignmentHoldsReferencesOfItsOwn) {
    backendtest::StartUp();
    ID3D11Device* device = nullptr;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                &device, nullptr, nullptr),
              S_OK);
    PShaderPassStateD3D11 source;
    // Neither value is the default, which is 1 for DepthEnable and 0 for the stencil reference, so
    // the copy can be told from a fresh state.
    source.m_depthDesc.DepthEnable = 0;
    source.m_stencilRef = 7;
    // The source has a rasterizer and a blend object but no depth-stencil one, and the target the
    // reverse. One assignment thus covers both taking an object on and replacing one with null.
    ASSERT_EQ(device->CreateRasterizerState(&source.m_rasterDesc, &source.m_rasterizerState), S_OK);
    ASSERT_EQ(device->CreateBlendState(&source.m_blendDesc, &source.m_blendState), S_OK);
    PShaderPassStateD3D11 target;
    ASSERT_EQ(device->CreateDepthStencilState(&target.m_depthDesc, &target.m_depthStencilState), S_OK);
    ID3D11DepthStencilState* own = target.m_depthStencilState;
    // Creation and this call make 2; the assignment must take away one, so the test's Release
    // returns 0.
    own->AddRef();

    target = source;
    EXPECT_EQ(own->Release(), 0u) << "the target let go of its own object";
    EXPECT_EQ(target.m_depthStencilState, nullptr);
    EXPECT_EQ(target.m_rasterizerState, source.m_rasterizerState);
    EXPECT_EQ(target.m_blendState, source.m_blendState);
    EXPECT_EQ(target.m_depthDesc.DepthEnable, 0);
    EXPECT_EQ(target.m_stencilRef, 7u);
    // Assigning to itself must not drop the references before taking them again. The counts at the
    // end show whether this changed anything.
    target = target;
    ID3D11RasterizerState* raster = source.m_rasterizerState;
    ID3D11BlendState* blend = source.m_blendState;
    raster->AddRef();
    blend->AddRef();
    source.releaseStates();
    target.releaseStates();
    // The count runs 1 at creation, 2 after the assignment, still 2 after the self-assignment and
    // 3 with AddRef. The two releaseStates calls leave 1, and this Release returns 0.
    EXPECT_EQ(raster->Release(), 0u) << "ours was the last reference left";
    EXPECT_EQ(blend->Release(), 0u);
    device->Release();
}

}  // namespace
