#pragma once
// A shader pass: what the renderer binds to draw. Up to four stage programs,
// the input-slot order of its vertex streams, its fixed-function state and,
// per stage, where each parameter row's values and resources go.
#include <cstdint>

#include "Rendering/Base/ZodivRenderingShaderParameterLocation.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "ZodivArray.h"
#include "ZodivReflect.h"

namespace Zodiv::PRendering {

class PRenderInterface;
struct PShaderPassBinding;

class PShaderPassBase : public PBase {
    ZODIV_CLASS(PShaderPassBase);

public:
    PShaderPassBase() = default;
    // The programs are shared; the stream locations are copied.
    PShaderPassBase(const PShaderPassBase&) = default;
    PShaderPassBase& operator=(const PShaderPassBase&) = default;

    PShaderVertexProgram* m_vertexProgram = nullptr;
    PShaderFragmentProgram* m_fragmentProgram = nullptr;
    PShaderGeometryProgram* m_geometryProgram = nullptr;
    PShaderComputeProgram* m_computeProgram = nullptr;  // the pass is dispatched, not drawn
    // Per input slot of the vertex program, the offset in the per-pass block
    // (row 3) of the stream record that feeds it.
    PArray<PShaderParameterCaptureBufferLocation> m_streamLocations;
};

class PShaderPassD3D11 : public PShaderPassBase {
    ZODIV_CLASS(PShaderPassD3D11);

public:
    enum Stage : uint32_t { STAGE_VERTEX, STAGE_FRAGMENT, STAGE_GEOMETRY, STAGE_COMPUTE, STAGE_COUNT };

    PShaderPassD3D11() = default;
    // A copy shares this pass's state objects and takes a reference on each,
    // so that each pass releases its own and none is released twice.
    PShaderPassD3D11(const PShaderPassD3D11& other);
    PShaderPassD3D11& operator=(const PShaderPassD3D11& other);
    ~PShaderPassD3D11() { m_state.releaseStates(); }

    // Creates the missing state objects (9 when refused), then sets the
    // rasterizer (its wireframe twin while the fill mode is wireframe), the
    // preset matching the blend description and the depth-stencil state.
    PResult applyRenderStates(PRenderInterface* renderInterface);
    // The pass and its programs into the binding record, shaders created and set.
    PResult bindPrograms(PShaderPassBinding* binding);
    PResult clearBoundPrograms(PShaderPassBinding* binding);

    // The value and resource location tables of a stage.
    const PShaderPassParameterLocationTypesConstantBuffer& valueLocations(uint32_t stage) const {
        return (&m_vertexParameterLocation)[stage];
    }
    const PShaderPassParameterLocationTypesConstantBuffer& resourceLocations(uint32_t stage) const {
        return (&m_vertexTexParameterLocation)[stage];
    }

    PShaderPassStateD3D11 m_state;
    PShaderPassParameterLocationTypesConstantBuffer m_vertexParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_fragmentParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_geometryParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_computeParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_vertexTexParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_fragmentTexParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_geometryTexParameterLocation;
    PShaderPassParameterLocationTypesConstantBuffer m_computeTexParameterLocation;
};

struct PShaderParameterCapture;

// The pass every user names.
class PShaderPass : public PShaderPassD3D11 {
    ZODIV_CLASS(PShaderPass);

public:
    // Forgets what a draw bound: rows 0 to 3 unbound from every bound stage
    // program, then the programs forgotten. The first failure ends it.
    PResult releaseBindings(PShaderPassBinding* binding, const PShaderParameterCapture* capture);
};

}  // namespace Zodiv::PRendering
