#pragma once
// Shaders: one compiled form of an effect for one scene render pass and one
// context variant. The passes drawn one after the other for every draw that
// uses it, the definitions of its per-pass parameter block, the vertex
// streams its passes consume and the parameter rows it needs. Shaders and
// the records beside them come from clusters only.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PGeometry {
class PRenderDataType;
}

namespace Zodiv::PRendering {

// One vertex stream a shader consumes and where its binding record goes in
// the per-pass block (row 3).
class PShaderStreamDefinition : public PBase {
    ZODIV_CLASS(PShaderStreamDefinition);

public:
    PString m_name;
    uint8_t m_dataType = 52;
    const PGeometry::PRenderDataType* m_renderType = nullptr;
    PShaderParameterCaptureBufferLocationSize m_bufferLoc;
    uint16_t m_nameHash = 0;  // compared before the name text
    uint8_t m_index = 0;      // tells streams of one render data type apart
};

// The parameters and streams one compiled program declares.
class PShaderProgramParamsAndStreams : public PBase {
    ZODIV_CLASS(PShaderProgramParamsAndStreams);

public:
    PArray<PShaderStreamDefinition> m_streamDefinitions;
    PArray<PShaderParameterDefinition> m_parameterDefinitions;
};

// The source form of one program; devices are always made from compiled code.
class PShaderSource : public PBase {
    ZODIV_CLASS(PShaderSource);

public:
    PShaderSource();
    // The text m_code points at belongs to whoever made it.
    ~PShaderSource() { m_profile = 0; }
    PShaderSource(const PShaderSource&) = delete;
    PShaderSource& operator=(const PShaderSource&) = delete;

    const PString* m_code = nullptr;
    PString m_entry;
    PArray<PString> m_compileOptions;
    uint32_t m_profile = 0;
};

class PShader : public PBase {
    ZODIV_CLASS(PShader);

public:
    enum : uint32_t { STREAM_DEFINITION_LIMIT = 32 };
    // The parameter rows a draw provides (bit n: row n).
    enum : uint32_t {
        ROW_SCENE_WIDE = 0x1,
        ROW_MATERIAL = 0x2,
        ROW_PER_OBJECT = 0x4,
        ROW_PER_PASS = 0x8,
    };

    // The first stream definition of the render data type; null for a null type or none.
    const PShaderStreamDefinition* findStreamDefinition(const PGeometry::PRenderDataType* renderType) const;

    PArray<PShaderPass> m_passes;
    PArray<PShaderParameterDefinition> m_parameterDefinitionsForPasses;
    PArray<PShaderStreamDefinition> m_streamDefinitionsForPasses;
    uint32_t m_parameterBufferSize = 0;
    uint32_t m_parameterBufferFrequenciesRequired = ROW_SCENE_WIDE | ROW_MATERIAL | ROW_PER_OBJECT | ROW_PER_PASS;
};

// Registers the classes above.
void RegisterShaderClasses();

}  // namespace Zodiv::PRendering
