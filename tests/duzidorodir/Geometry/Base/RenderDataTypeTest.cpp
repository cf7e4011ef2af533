// Render data types: the 26 registered objects and the one that never is,
// lookups by exact name, refusals, collection order and the state after the
// module lets them go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "ZodivDataType.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;

// The objects are static but their list is shared by the program, so each test registers them and
// takes them out again.
class RenderDataTypes : public ::testing::Test {
protected:
    void SetUp() override { RegisterRenderDataTypes(); }
    void TearDown() override { UnregisterRenderDataTypes(); }
};

std::vector<std::string> Names(const PArray<void*>& objects) {
    std::vector<std::string> names;
    for (void* object : objects) names.push_back(static_cast<PRenderDataType*>(object)->getName());
    return names;
}

TEST_F(RenderDataTypes, LookupsAreExactAndFindTheStaticObjects) {
    EXPECT_EQ(PRenderDataType::FindObject("Vertex"), &g_renderDataTypeVertex);
    EXPECT_EQ(PRenderDataType::FindObject("ST"), &g_renderDataTypeST);
    EXPECT_EQ(PRenderDataType::FindObject("Color"), &g_renderDataTypeColor);
    EXPECT_EQ(PRenderDataType::FindObject("Normal"), &g_renderDataTypeNormal);
    EXPECT_EQ(PRenderDataType::FindObject("SkinnableVertex"), &g_renderDataTypeSkinnableVertex);
    // Case matters here, unlike in the lookup of trigger types.
    EXPECT_EQ(PRenderDataType::FindObject("vertex"), nullptr);
    EXPECT_EQ(PRenderDataType::FindObject("VertexIndexWithRestart"), nullptr);
    // The object exists and carries its name, so the failed lookup above comes from its not being
    // registered.
    EXPECT_STREQ(g_renderDataTypeVertexIndexWithRestart.getName(), "VertexIndexWithRestart");
    EXPECT_EQ(PRenderDataType::FindObject(nullptr), nullptr);
    // The four letters NULL are an ordinary registered name, not to be confused with the null
    // pointer passed just before.
    ASSERT_NE(PRenderDataType::FindObject("NULL"), nullptr);

    // Only the three instance transform rows are per instance.
    PArray<void*> all;
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    for (void* object : all) {
        const PRenderDataType* type = static_cast<PRenderDataType*>(object);
        // Searching backwards from position 0 can match at the very start only, which makes this a
        // test for the prefix.
        const bool transform = std::string(type->getName()).rfind("InstanceTransform", 0) == 0;
        EXPECT_EQ(type->m_perInstance, transform ? 1 : 0) << type->getName();
    }
    EXPECT_EQ(PRenderDataType::FindObject("InstanceTransform1"), &g_renderDataTypeInstanceTransform1);
}

// Writer and resolver are used as a pair: what one stores for an object, the other must turn back
// into the same object.
TEST_F(RenderDataTypes, TheDescriptorResolvesStoredNames) {
    PNamedSemanticDescriptorForType<PRenderDataType>* descriptor = GetRenderDataTypeDescriptor();
    EXPECT_STREQ(descriptor->m_name, "PRenderDataType");
    EXPECT_EQ(descriptor->m_alignment, 8u);
    EXPECT_EQ(descriptor->findObject("ST"), &g_renderDataTypeST);
    EXPECT_STREQ(descriptor->getObjectName(&g_renderDataTypeColor), "Color");

    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(descriptor->m_userFixupWriter(&g_renderDataTypeNormal, &data, &size), PE_NOERR);
    // Six letters of Normal and the terminator make 7.
    EXPECT_EQ(size, 7u);
    void* found = nullptr;
    EXPECT_EQ(descriptor->m_userFixupResolver(&found, data, size, nullptr), PE_NOERR);
    EXPECT_EQ(found, &g_renderDataTypeNormal);
    // One letter more than the registered Binormal, so a comparison that stopped at the shorter
    // name would wrongly succeed. The variable still holds Normal from the call before, so null
    // afterwards shows that a failure clears it.
    EXPECT_EQ(descriptor->m_userFixupResolver(&found, "Binormals", 10, nullptr), PE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
}

// Covers the same object twice, another object with a taken name and an object with no name. The
// lookup at the end proves that none of them displaced the first.
TEST_F(RenderDataTypes, DuplicatesAndUnnamedObjectsAreRefused) {
    EXPECT_EQ(PRenderDataType::RegisterObject(&g_renderDataTypeNormal), PE_DUPLICATE);
    PRenderDataType other("Normal", 0);
    EXPECT_EQ(PRenderDataType::RegisterObject(&other), PE_DUPLICATE);
    PRenderDataType unnamed(nullptr, 0);
    EXPECT_EQ(PRenderDataType::RegisterObject(&unnamed), PE_INSUFFICIENT_DATA);
    EXPECT_EQ(PRenderDataType::FindObject("Normal"), &g_renderDataTypeNormal);
}

TEST_F(RenderDataTypes, CollectListsTheLatestFirstAndReusesStorage) {
    PArray<void*> all;
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    // The reverse of the order of registration: ScreenVertex went in first and NULL last. A type
    // added or moved has to be added or moved here too.
    const std::vector<std::string> expected = {
        "NULL", "InstanceTransform2", "InstanceTransform1", "InstanceTransform0", "VertexIndex",
        "BoundaryTriangleVertexIndex", "EdgeFaceIndex", "EdgeVertexIndex", "TriangleEdgeIndex",
        "TriangleVertexIndex", "Binormal", "Tangent", "Color", "ST", "LightMapST", "Normal", "Vertex",
        "SkinIndices", "SkinWeights", "SkinnableBinormal", "SkinnableTangent", "SkinnableNormal",
        "SkinnableVertex", "WorldNormal", "WorldVertex", "ScreenVertex"};
    EXPECT_EQ(Names(all), expected);
    // The second call needs the same 26 slots, so it must fill the old storage; a changed pointer
    // would mean a needless allocation.
    void** storage = all.m_els;
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.m_els, storage);
    EXPECT_EQ(all.getCount(), 26u);
}

// A plain test without the fixture, because it has to look at the state after the objects are
// unregistered.
TEST(RenderDataTypesUnregistered, NothingIsFoundOnceTheModuleLetsThemGo) {
    RegisterRenderDataTypes();
    UnregisterRenderDataTypes();
    EXPECT_EQ(PRenderDataType::FindObject("Vertex"), nullptr);
    // The link inside the object is cleared too, so it no longer leads into a list it has left.
    EXPECT_EQ(g_renderDataTypeVertex.m_next, nullptr);
    PArray<void*> all;
    // Starting with three elements shows that an empty registry sets the count to 0 and doesn't
    // leave old entries in the array.
    ASSERT_EQ(all.resize(3), PE_NOERR);
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 0u);
}

TEST(DataTypeSizes, EveryCodeHasTheSizeOfItsGroup) {
    // Twelve groups of one to four components, then the matrices and the packed word.
    const uint32_t widths[12] = {4, 2, 4, 2, 1, 2, 1, 4, 2, 1, 2, 1};
    // The group is code / 4 and the number of components code % 4 + 1. Code 6 lies in group 1 with
    // width 2 and has three components, so its size is 6 bytes.
    for (uint32_t code = 0; code < 48; ++code) {
        EXPECT_EQ(PRendering::GetDataTypeSize(code), widths[code / 4] * (code % 4 + 1)) << code;
    }
    EXPECT_EQ(PRendering::GetDataTypeSize(48), 48u);
    EXPECT_EQ(PRendering::GetDataTypeSize(49), 64u);
    EXPECT_EQ(PRendering::GetDataTypeSize(50), 4u);
    // Codes without a type give 0 and not an error, up to the largest value a byte can hold. The
    // 52 of a new vertex stream is among them.
    for (uint32_t code = 51; code < 256; ++code) EXPECT_EQ(PRendering::GetDataTypeSize(code), 0u) << code;
}

}  // namespace
