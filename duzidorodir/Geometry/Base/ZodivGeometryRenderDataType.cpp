// The render data type objects and their registry.
#include "Geometry/Base/ZodivGeometryRenderDataType.h"

namespace Zodiv::PGeometry {

ZODIV_DEFINE_NAMED_SEMANTIC(PRenderDataType, "PRenderDataType", "Zodiv::PGeometry::PRenderDataType",
                            PNAMED_SEMANTIC_REPORTS)

PNamedSemanticDescriptorForType<PRenderDataType>* GetRenderDataTypeDescriptor() {
    return ZodivNamedSemanticDescriptorOf(static_cast<const PRenderDataType*>(nullptr));
}

// Constant initialisation makes these objects usable from any static initialiser. They do not
// enter the registry by themselves; RegisterRenderDataTypes does that.
constinit PRenderDataType g_renderDataTypeVertex("Vertex", 0);
constinit PRenderDataType g_renderDataTypeST("ST", 0);
constinit PRenderDataType g_renderDataTypeColor("Color", 0);
constinit PRenderDataType g_renderDataTypeNormal("Normal", 0);
constinit PRenderDataType g_renderDataTypeSkinnableVertex("SkinnableVertex", 0);
constinit PRenderDataType g_renderDataTypeInstanceTransform0("InstanceTransform0", 1);
constinit PRenderDataType g_renderDataTypeInstanceTransform1("InstanceTransform1", 1);
constinit PRenderDataType g_renderDataTypeInstanceTransform2("InstanceTransform2", 1);
// Not in s_registered, so code uses it through its address: registration passes it by, and
// GetRenderDataTypeObject does not find its name.
constinit PRenderDataType g_renderDataTypeVertexIndexWithRestart("VertexIndexWithRestart", 0);

namespace {

// Private to this source file, so other code gets at them by name through GetRenderDataTypeObject
// or by walking the registry, not through a variable.
constinit PRenderDataType s_screenVertex("ScreenVertex", 0);
constinit PRenderDataType s_worldVertex("WorldVertex", 0);
constinit PRenderDataType s_worldNormal("WorldNormal", 0);
constinit PRenderDataType s_skinnableNormal("SkinnableNormal", 0);
constinit PRenderDataType s_skinnableTangent("SkinnableTangent", 0);
constinit PRenderDataType s_skinnableBinormal("SkinnableBinormal", 0);
constinit PRenderDataType s_skinWeights("SkinWeights", 0);
constinit PRenderDataType s_skinIndices("SkinIndices", 0);
constinit PRenderDataType s_lightMapST("LightMapST", 0);
constinit PRenderDataType s_tangent("Tangent", 0);
constinit PRenderDataType s_binormal("Binormal", 0);
constinit PRenderDataType s_triangleVertexIndex("TriangleVertexIndex", 0);
constinit PRenderDataType s_triangleEdgeIndex("TriangleEdgeIndex", 0);
constinit PRenderDataType s_edgeVertexIndex("EdgeVertexIndex", 0);
constinit PRenderDataType s_edgeFaceIndex("EdgeFaceIndex", 0);
constinit PRenderDataType s_boundaryTriangleVertexIndex("BoundaryTriangleVertexIndex", 0);
constinit PRenderDataType s_vertexIndex("VertexIndex", 0);
// A real type whose name is the text "NULL". Looking that name up gives this object, while an
// unknown name gives a null pointer.
constinit PRenderDataType s_null("NULL", 0);

// Registration order; each goes to the head, so lists run from "NULL" back.
PRenderDataType* const s_registered[] = {
    &s_screenVertex,
    &s_worldVertex,
    &s_worldNormal,
    &g_renderDataTypeSkinnableVertex,
    &s_skinnableNormal,
    &s_skinnableTangent,
    &s_skinnableBinormal,
    &s_skinWeights,
    &s_skinIndices,
    &g_renderDataTypeVertex,
    &g_renderDataTypeNormal,
    &s_lightMapST,
    &g_renderDataTypeST,
    &g_renderDataTypeColor,
    &s_tangent,
    &s_binormal,
    &s_triangleVertexIndex,
    &s_triangleEdgeIndex,
    &s_edgeVertexIndex,
    &s_edgeFaceIndex,
    &s_boundaryTriangleVertexIndex,
    &s_vertexIndex,
    &g_renderDataTypeInstanceTransform0,
    &g_renderDataTypeInstanceTransform1,
    &g_renderDataTypeInstanceTransform2,
    &s_null,
};
// Stops the build when an entry is added or dropped without this number being changed too, as the
// table drives registration, removal and lookup alike.
static_assert(sizeof(s_registered) / sizeof(s_registered[0]) == 26);

}  // namespace

// Links the objects themselves and makes no copies, so a type found in the registry can be
// compared by address with the variables above.
void RegisterRenderDataTypes() {
    for (PRenderDataType* type : s_registered) PRenderDataType::RegisterObject(type);
}

// Walks the same table as the registration, so exactly the types entered there are taken out. The
// objects themselves live on.
void UnregisterRenderDataTypes() {
    for (PRenderDataType* type : s_registered) PRenderDataType::UnregisterObject(type);
}

// Searches the table and not the registry, so it works before RegisterRenderDataTypes and after
// UnregisterRenderDataTypes. The first match wins, and a caller has to expect null for a name that
// is not listed.
PRenderDataType* GetRenderDataTypeObject(const char* name) {
    for (PRenderDataType* type : s_registered)
        if (PNamedSemanticDetail::NamesEqual(type->m_name, name)) return type;
    return nullptr;
}

}  // namespace Zodiv::PGeometry
