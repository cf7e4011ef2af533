/*
 * Registers the shader pass classes, copies passes and applies a pass's render states to the
 * device context. A pass has up to four programs, location tables for each stage and an m_state
 * that holds the device state objects. Binding programs is handed to the shader binding functions,
 * which work on a PShaderPassBinding; releaseBindings undoes it by emptying the parameter rows
 * first and the binding last.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"

#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

ZODIV_CONCRETE_CLASS(PShaderPassBase, PBase) {
    ZODIV_MEMBER(m_vertexProgram, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_fragmentProgram, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_geometryProgram, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_computeProgram, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_streamLocations, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShaderPassD3D11, PShaderPassBase) {
    ZODIV_MEMBER(m_state, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_vertexParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_fragmentParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_geometryParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_computeParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_vertexTexParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_fragmentTexParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_geometryTexParameterLocation, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_computeTexParameterLocation, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PShaderPass, PShaderPassD3D11) {}

PShaderPassD3D11::PShaderPassD3D11(const PShaderPassD3D11& other)
    : PShaderPassBase(other),
      m_state(other.m_state),
      m_vertexParameterLocation(other.m_vertexParameterLocation),
      m_fragmentParameterLocation(other.m_fragmentParameterLocation),
      m_geometryParameterLocation(other.m_geometryParameterLocation),
      m_computeParameterLocation(other.m_computeParameterLocation),
      m_vertexTexParameterLocation(other.m_vertexTexParameterLocation),
      m_fragmentTexParameterLocation(other.m_fragmentTexParameterLocation),
      m_geometryTexParameterLocation(other.m_geometryTexParameterLocation),
      m_computeTexParameterLocation(other.m_computeTexParameterLocation) {
    // The copied state needs references of its own, so that releasing the objects through one pass
    // does not take them from the other.
    m_state.addReferences();
}

PShaderPassD3D11& PShaderPassD3D11::operator=(const PShaderPassD3D11& other) {
    if (this == &other) return *this;
    PShaderPassBase::operator=(other);
    m_state = other.m_state;  // references of its own
    // Walks the value tables and then the texture tables as one run that starts at
    // m_vertexParameterLocation. They must stay declared next to each other, with one type and 2 *
    // STAGE_COUNT in number.
    for (uint32_t table = 0; table < 2 * STAGE_COUNT; ++table) {
        (&m_vertexParameterLocation)[table] = (&other.m_vertexParameterLocation)[table];
    }
    return *this;
}

PResult PShaderPassD3D11::applyRenderStates(PRenderInterface* renderInterface) {
    // Creation comes first, and a failure returns before the context has been touched.
    const PResult created = m_state.createResources();
    if (created != PE_NOERR) return created;
    PRenderContextLock lock;
    ID3D11DeviceContext* context = renderInterface->getContext();
    if (context == nullptr) return PE_NOERR;
    // A null state object is skipped, which leaves the context's current state of that kind in
    // place.
    if (m_state.m_rasterizerState != nullptr) {
        // Wireframe is chosen by the render interface's current fill mode, not by the pass.
        // Without a wireframe object the normal rasterizer state is used.
        const bool wireframe = renderInterface->getRenderState().m_rasterDesc.FillMode == D3D11_FILL_WIREFRAME &&
                               m_state.m_wireframeRasterizerState != nullptr;
        context->RSSetState(wireframe ? m_state.m_wireframeRasterizerState : m_state.m_rasterizerState);
    }
    // All blending goes through the presets; the pass's own blend object is never bound.
    if (m_state.m_blendState != nullptr) renderInterface->selectBlendPreset(m_state.m_blendDesc);
    if (m_state.m_depthStencilState != nullptr) {
        context->OMSetDepthStencilState(m_state.m_depthStencilState, m_state.m_stencilRef);
    }
    return PE_NOERR;
}

PResult PShaderPassD3D11::bindPrograms(PShaderPassBinding* binding) { return BindShaderPass(binding, this); }

PResult PShaderPassD3D11::clearBoundPrograms(PShaderPassBinding* binding) { return ResetShaderPassBinding(binding); }

PResult PShaderPass::releaseBindings(PShaderPassBinding* binding, const PShaderParameterCapture* capture) {
    for (uint32_t row = 0; row < 4; ++row) {
        // Rows are unbound while the binding still names its programs; after clearBoundPrograms
        // there would be no tables left to reach. The first error stops the loop and leaves the
        // binding filled.
        if (PResult result = UnbindShaderParameterRow(binding, capture, row); result != PE_NOERR) return result;
    }
    return clearBoundPrograms(binding);
}

}  // namespace Zodiv::PRendering
