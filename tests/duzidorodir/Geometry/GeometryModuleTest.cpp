// The geometry module's start and end: the data-block classes and vertex
// streams get their members, the render data types become findable (also
// through the type registry), and the end lets them go again.
#include <gtest/gtest.h>

#include "Geometry/Base/ZodivGeometryDataBlockBase.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Geometry/ZodivGeometryUtility.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "ZodivType.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PGeometry;

TEST(GeometryModule, StartRegistersTheClassesAndTheRenderDataTypesAndEndLetsThemGo) {
    RegisterBasicTypes();
    // Another test of this suite may have started the engine, whose module registered them already.
    const bool startedBefore = PRenderDataType::FindObject("Vertex") != nullptr;
    PUtilityGeometry module;
    ASSERT_EQ(module.initialize(), PE_NOERR);
    for (PClassDescriptor* c : {GetTypeDescriptor<PDataBlockBase>(), GetTypeDescriptor<PIndexDataBlockBase>(),
                                GetTypeDescriptor<PDataBlock>(), GetTypeDescriptor<PIndexDataBlock>(),
                                GetTypeDescriptor<PVertexStream>()}) {
        EXPECT_TRUE(c->membersRegistered()) << c->m_name;
    }
    EXPECT_EQ(PType::FindType("PRenderDataType"), GetRenderDataTypeDescriptor());
    EXPECT_EQ(PRenderDataType::FindObject("Vertex"), &g_renderDataTypeVertex);
    PArray<void*> all;
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 26u);
    // A second start changes nothing: every registration is refused and ignored.
    ASSERT_EQ(module.initialize(), PE_NOERR);
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 26u);

    ASSERT_EQ(module.terminate(), PE_NOERR);
    EXPECT_EQ(PRenderDataType::FindObject("Vertex"), nullptr);
    ASSERT_EQ(PRenderDataType::GetAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getCount(), 0u);
    if (startedBefore) RegisterRenderDataTypes();
}

}  // namespace
