/*
 * Describes the shader classes to the class system and finds which stream of a shader carries a
 * given render data type. PShaderSource alone is built and destroyed through the two local
 * functions, which its descriptor is given; the other classes use the concrete-class macro.
 * RegisterShaderClasses registers the parameter classes first, then the members of these four.
 */
#include "Rendering/ZodivRenderingShader.h"

#include <new>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"

namespace Zodiv::PRendering {

// The render data type is stored by its name, as every named record is.
ZODIV_CONCRETE_CLASS(PShaderStreamDefinition, PBase) {
    ZODIV_MEMBER(m_name, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_dataType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_renderType, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_bufferLoc, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_nameHash, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_index, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShaderProgramParamsAndStreams, PBase) {
    ZODIV_MEMBER(m_streamDefinitions, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_parameterDefinitions, PCLASSMEMBER_READ_ONLY);
}

namespace {
bool ConstructSource(void* blockStart) {
    // Constructs in the memory it is handed and allocates none for the object itself;
    // DestroySource likewise only ends the object.
    new (blockStart) PShaderSource();
    return true;
}
bool DestroySource(void* objectStart) {
    static_cast<PShaderSource*>(objectStart)->~PShaderSource();
    return true;
}
}  // namespace

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PShaderSource, PBase, ConstructSource, DestroySource) {
    ZODIV_MEMBER(m_code, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_entry, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_compileOptions, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_profile, PCLASSMEMBER_READ_ONLY);
}

// The code starts as PString's default instance, not null, so creating a source depends on that
// descriptor.
PShaderSource::PShaderSource()
    : m_code(static_cast<const PString*>(GetTypeDescriptor<PString>()->getDefaultInstance())) {}

ZODIV_CONCRETE_CLASS(PShader, PBase) {
    ZODIV_MEMBER(m_passes);
    ZODIV_MEMBER(m_parameterDefinitionsForPasses);
    ZODIV_MEMBER(m_streamDefinitionsForPasses);
    ZODIV_MEMBER(m_parameterBufferSize, PCLASSMEMBER_READ_ONLY);  // sizes every per-pass block
    ZODIV_MEMBER(m_parameterBufferFrequenciesRequired);
}

// Compares render types by address and returns the first match, or null. The result points into
// the shader's own array and lasts only as long as that array.
const PShaderStreamDefinition* PShader::findStreamDefinition(const PGeometry::PRenderDataType* renderType) const {
    if (renderType == nullptr) return nullptr;
    for (const PShaderStreamDefinition& definition : m_streamDefinitionsForPasses) {
        if (definition.m_renderType == renderType) return &definition;
    }
    return nullptr;
}

void RegisterShaderClasses() {
    RegisterShaderParameterClasses();
    for (PClassDescriptor* type :
         {GetTypeDescriptor<PShaderStreamDefinition>(), GetTypeDescriptor<PShaderProgramParamsAndStreams>(),
          GetTypeDescriptor<PShaderSource>(), GetTypeDescriptor<PShader>()}) {
        // The check makes repeated calls harmless, as members already registered are not added
        // twice.
        if (!type->membersRegistered()) type->registerMembers();
    }
}

}  // namespace Zodiv::PRendering
