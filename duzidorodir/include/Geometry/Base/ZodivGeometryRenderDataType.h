#pragma once
// Render data types: what a vertex stream holds (positions, normals, texture
// coordinates, colours, skinning data, index roles, instance transform rows).
// Each is one static named object; streams and shader inputs point at it, and
// matching compares the pointers. Files store the name.
#include <cstdint>

#include "ZodivNamedSemantic.h"

namespace Zodiv::PGeometry {

class PRenderDataType : public PNamedSemantic<PRenderDataType> {
public:
    constexpr PRenderDataType(const char* name, uint8_t perInstance)
        : PNamedSemantic(name), m_perInstance(perInstance) {}

    bool isPerInstance() const { return m_perInstance != 0; }

    uint8_t m_perInstance;  // 1: one element per drawn instance, 0: per vertex
};

ZODIV_DECLARE_NAMED_SEMANTIC(PRenderDataType);

// The type's descriptor, built on the first call.
PNamedSemanticDescriptorForType<PRenderDataType>* GetRenderDataTypeDescriptor();

// The objects the engine names directly rather than by name.
extern PRenderDataType g_renderDataTypeVertex;
extern PRenderDataType g_renderDataTypeST;
extern PRenderDataType g_renderDataTypeColor;
extern PRenderDataType g_renderDataTypeNormal;
extern PRenderDataType g_renderDataTypeSkinnableVertex;
extern PRenderDataType g_renderDataTypeInstanceTransform0;
extern PRenderDataType g_renderDataTypeInstanceTransform1;
extern PRenderDataType g_renderDataTypeInstanceTransform2;
// Exists but is never registered, so no lookup finds it.
extern PRenderDataType g_renderDataTypeVertexIndexWithRestart;

// The 26 registered objects, in registration order (the geometry module's
// start and end). Results are ignored, as they are at start-up.
void RegisterRenderDataTypes();
void UnregisterRenderDataTypes();
// One of the 26 by name, registered or not (for records built before the
// geometry module starts); null for another name.
PRenderDataType* GetRenderDataTypeObject(const char* name);

}  // namespace Zodiv::PGeometry
