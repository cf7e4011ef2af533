#include "d3d11/D3D11Context.h"

#include <algorithm>
#include <cstdio>

namespace platform::d3d11 {

void RecordCall(const char* call, UINT a, UINT b);
bool RecordingCalls();

namespace {

template <typename T>
void Assign(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

constexpr D3D11_RASTERIZER_DESC kDefaultRasterizer = {D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
constexpr D3D11_DEPTH_STENCILOP_DESC kKeepAlways = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                    D3D11_COMPARISON_ALWAYS};
constexpr D3D11_DEPTH_STENCIL_DESC kDefaultDepthStencil = {1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0,
                                                           0xFF, 0xFF, kKeepAlways, kKeepAlways};

GLenum Comparison(D3D11_COMPARISON_FUNC f) {
    static const GLenum map[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f >= 1 && f <= 8 ? map[f] : GL_ALWAYS;
}

GLenum StencilOp(D3D11_STENCIL_OP op) {
    static const GLenum map[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op >= 1 && op <= 8 ? map[op] : GL_KEEP;
}

GLenum BlendFactor(D3D11_BLEND b) {
    switch (b) {
        case D3D11_BLEND_ZERO: return GL_ZERO;
        case D3D11_BLEND_ONE: return GL_ONE;
        case D3D11_BLEND_SRC_COLOR: return GL_SRC_COLOR;
        case D3D11_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3D11_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
        case D3D11_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3D11_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
        case D3D11_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3D11_BLEND_DEST_COLOR: return GL_DST_COLOR;
        case D3D11_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3D11_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
        case D3D11_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
        case D3D11_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        case D3D11_BLEND_SRC1_COLOR: return GL_SRC1_COLOR;
        case D3D11_BLEND_INV_SRC1_COLOR: return GL_ONE_MINUS_SRC1_COLOR;
        case D3D11_BLEND_SRC1_ALPHA: return GL_SRC1_ALPHA;
        case D3D11_BLEND_INV_SRC1_ALPHA: return GL_ONE_MINUS_SRC1_ALPHA;
    }
    return GL_ONE;
}

GLenum BlendOp(D3D11_BLEND_OP op) {
    static const GLenum map[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return op >= 1 && op <= 5 ? map[op] : GL_FUNC_ADD;
}

// GL_POINTS is 0, so "no GL primitive" needs a value of its own.
constexpr GLenum kNoTopology = ~0u;

GLenum Topology(D3D11_PRIMITIVE_TOPOLOGY t) {
    switch (t) {
        case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST: return GL_POINTS;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST: return GL_LINES;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP: return GL_LINE_STRIP;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST: return GL_TRIANGLES;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
        case D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ: return GL_LINES_ADJACENCY;
        case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ: return GL_LINE_STRIP_ADJACENCY;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ: return GL_TRIANGLES_ADJACENCY;
        case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ: return GL_TRIANGLE_STRIP_ADJACENCY;
        default: return kNoTopology;
    }
}

void SetEnabled(GLenum capability, bool on) {
    on ? gl::Enable(capability) : gl::Disable(capability);
}

}  // namespace

ContextImpl::ContextImpl(DeviceImpl* device) : Child(device) {
    gl::Hold hold(device->gl());
    gl::CreateFramebuffers(1, &m_framebuffer);
    gl::CreateProgramPipelines(1, &m_pipeline);
    gl::CreateVertexArrays(1, &m_emptyVertexArray);
    // An empty sampler slot samples as Direct3D's default sampler does.
    gl::CreateSamplers(1, &m_defaultSampler);
    gl::SamplerParameteri(m_defaultSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl::SamplerParameteri(m_defaultSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        gl::SamplerParameteri(m_defaultSampler, wrap, GL_CLAMP_TO_EDGE);
    }
}

ContextImpl::~ContextImpl() {
    ClearState();
    gl::Hold hold(m_device->gl());
    gl::DeleteFramebuffers(1, &m_framebuffer);
    gl::DeleteProgramPipelines(1, &m_pipeline);
    gl::DeleteVertexArrays(1, &m_emptyVertexArray);
    gl::DeleteSamplers(1, &m_defaultSampler);
    m_device->m_context = nullptr;
}

void ContextImpl::log(const char* call, UINT a, UINT b) {
    if (RecordingCalls()) RecordCall(call, a, b);
}

bool ContextImpl::bindsTexture(const TextureData* texture) const {
    auto binds = [&](ID3D11View* view) {
        if (view == nullptr) return false;
        ID3D11Resource* resource = nullptr;
        view->GetResource(&resource);
        const bool same = AsTexture(resource) == texture;
        resource->Release();
        return same;
    };
    for (ID3D11RenderTargetView* v : m_targets) {
        if (binds(v)) return true;
    }
    return binds(m_depth);
}

// Input assembler.

void ContextImpl::IASetInputLayout(ID3D11InputLayout* layout) {
    log("IASetInputLayout", 0, 0);
    Assign(m_layout, layout);
    m_inputDirty = true;
}

void ContextImpl::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                     const UINT* offsets) {
    log("IASetVertexBuffers", start, count);
    for (UINT i = 0; i < count && start + i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i) {
        VertexBuffer& vb = m_vertexBuffers[start + i];
        Assign(vb.buffer, buffers ? buffers[i] : nullptr);
        vb.stride = strides ? strides[i] : 0;
        vb.offset = offsets ? offsets[i] : 0;
    }
    m_inputDirty = true;
}

void ContextImpl::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) {
    log("IASetIndexBuffer", offset, 0);
    Assign(m_indexBuffer, buffer);
    m_indexFormat = format;
    m_indexOffset = offset;
    m_inputDirty = true;
}

void ContextImpl::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) {
    log("IASetPrimitiveTopology", static_cast<UINT>(topology), 0);
    m_topology = topology;
}

// Shader stages.

void ContextImpl::setConstantBuffers(Stage& s, UINT start, UINT count, ID3D11Buffer* const* buffers) {
    for (UINT i = 0; i < count && start + i < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; ++i) {
        Assign(s.constantBuffers[start + i], buffers ? buffers[i] : nullptr);
    }
}

void ContextImpl::setResources(Stage& s, UINT start, UINT count, ID3D11ShaderResourceView* const* views) {
    for (UINT i = 0; i < count && start + i < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT; ++i) {
        Assign(s.resources[start + i], views ? views[i] : nullptr);
    }
}

void ContextImpl::setSamplers(Stage& s, UINT start, UINT count, ID3D11SamplerState* const* samplers) {
    for (UINT i = 0; i < count && start + i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i) {
        Assign(s.samplers[start + i], samplers ? samplers[i] : nullptr);
    }
}

void ContextImpl::setUavs(ID3D11UnorderedAccessView** slots, UINT start, UINT count,
                          ID3D11UnorderedAccessView* const* views, const UINT* initialCounts) {
    for (UINT i = 0; i < count && start + i < D3D11_PS_CS_UAV_REGISTER_COUNT; ++i) {
        ID3D11UnorderedAccessView* view = views ? views[i] : nullptr;
        Assign(slots[start + i], view);
        auto* v = static_cast<UnorderedAccessViewImpl*>(view);
        if (v != nullptr && v->m_counter != 0 && initialCounts != nullptr && initialCounts[i] != 0xFFFFFFFFu) {
            gl::Hold hold(m_device->gl());
            gl::NamedBufferSubData(v->m_counter, 0, 4, &initialCounts[i]);
        }
    }
}

#define ZODIV_STAGE_CALLS(Prefix, index, ShaderType)                                                              \
    void ContextImpl::Prefix##SetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) {        \
        log(#Prefix "SetConstantBuffers", start, count);                                                         \
        setConstantBuffers(m_stages[index], start, count, buffers);                                              \
    }                                                                                                            \
    void ContextImpl::Prefix##SetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) { \
        log(#Prefix "SetShaderResources", start, count);                                                         \
        setResources(m_stages[index], start, count, views);                                                      \
    }                                                                                                            \
    void ContextImpl::Prefix##SetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) {        \
        log(#Prefix "SetSamplers", start, count);                                                                \
        setSamplers(m_stages[index], start, count, samplers);                                                    \
    }

ZODIV_STAGE_CALLS(VS, STAGE_VERTEX, ID3D11VertexShader)
ZODIV_STAGE_CALLS(PS, STAGE_PIXEL, ID3D11PixelShader)
ZODIV_STAGE_CALLS(GS, STAGE_GEOMETRY, ID3D11GeometryShader)
ZODIV_STAGE_CALLS(CS, STAGE_COMPUTE, ID3D11ComputeShader)
#undef ZODIV_STAGE_CALLS

void ContextImpl::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) {
    log("VSSetShader", 0, 0);
    Assign(m_vs, shader);
    m_shadersDirty = m_inputDirty = true;
}

void ContextImpl::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) {
    log("PSSetShader", 0, 0);
    Assign(m_ps, shader);
    m_shadersDirty = true;
}

void ContextImpl::GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT) {
    log("GSSetShader", 0, 0);
    Assign(m_gs, shader);
    m_shadersDirty = true;
}

void ContextImpl::CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT) {
    log("CSSetShader", 0, 0);
    Assign(m_cs, shader);
}

void ContextImpl::CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                            const UINT* initialCounts) {
    log("CSSetUnorderedAccessViews", start, count);
    setUavs(m_csUavs, start, count, views, initialCounts);
}

// The device makes no hull or domain shaders: these stages stay empty.
void ContextImpl::HSSetShader(ID3D11HullShader*, ID3D11ClassInstance* const*, UINT) {
    log("HSSetShader", 0, 0);
}

void ContextImpl::HSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const*) {
    log("HSSetShaderResources", start, count);
}

void ContextImpl::DSSetShader(ID3D11DomainShader*, ID3D11ClassInstance* const*, UINT) {
    log("DSSetShader", 0, 0);
}

void ContextImpl::DSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const*) {
    log("DSSetShaderResources", start, count);
}

// Rasterizer and output merger.

void ContextImpl::RSSetState(ID3D11RasterizerState* state) {
    log("RSSetState", 0, 0);
    Assign(m_rasterizer, state);
    m_rasterizerDirty = true;
}

void ContextImpl::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) {
    log("RSSetViewports", count, 0);
    m_viewportCount = viewports ? std::min<UINT>(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE) : 0;
    std::copy_n(viewports, m_viewportCount, m_viewports);
    m_viewportsDirty = true;
}

void ContextImpl::RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) {
    if (count == nullptr) return;
    if (viewports != nullptr) std::copy_n(m_viewports, std::min(*count, m_viewportCount), viewports);
    *count = m_viewportCount;
}

void ContextImpl::RSSetScissorRects(UINT count, const D3D11_RECT* rects) {
    log("RSSetScissorRects", count, 0);
    m_scissorCount = rects ? std::min<UINT>(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE) : 0;
    std::copy_n(rects, m_scissorCount, m_scissors);
    m_viewportsDirty = true;
}

void ContextImpl::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) {
    log("OMSetRenderTargets", count, 0);
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        Assign(m_targets[i], (views != nullptr && i < count) ? views[i] : nullptr);
    }
    Assign(m_depth, depth);
    m_targetsDirty = true;
}

void ContextImpl::OMSetRenderTargetsAndUnorderedAccessViews(UINT targetCount, ID3D11RenderTargetView* const* views,
                                                            ID3D11DepthStencilView* depth, UINT uavStart,
                                                            UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                            const UINT* initialCounts) {
    log("OMSetRenderTargetsAndUnorderedAccessViews", targetCount, uavCount);
    if (targetCount != D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL) {
        for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
            Assign(m_targets[i], (views != nullptr && i < targetCount) ? views[i] : nullptr);
        }
        Assign(m_depth, depth);
        m_targetsDirty = true;
    }
    if (uavCount != D3D11_KEEP_UNORDERED_ACCESS_VIEWS) {
        for (UINT i = 0; i < D3D11_PS_CS_UAV_REGISTER_COUNT; ++i) {
            if (i < uavStart || i >= uavStart + uavCount) Assign(m_psUavs[i], static_cast<ID3D11UnorderedAccessView*>(nullptr));
        }
        setUavs(m_psUavs, uavStart, uavCount, uavs, initialCounts);
    }
}

void ContextImpl::OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth) {
    for (UINT i = 0; views != nullptr && i < count; ++i) {
        views[i] = i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT ? m_targets[i] : nullptr;
        if (views[i]) views[i]->AddRef();
    }
    if (depth) {
        *depth = m_depth;
        if (m_depth) m_depth->AddRef();
    }
}

void ContextImpl::OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) {
    log("OMSetBlendState", sampleMask, 0);
    Assign(m_blend, state);
    for (int i = 0; i < 4; ++i) m_blendFactor[i] = blendFactor ? blendFactor[i] : 1.0f;
    m_sampleMask = sampleMask;
    m_blendDirty = true;
}

void ContextImpl::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) {
    log("OMSetDepthStencilState", stencilRef, 0);
    Assign(m_depthStencil, state);
    m_stencilRef = stencilRef;
    m_depthStencilDirty = true;
}

// Sending the state to GL.

void ContextImpl::applyTargets() {
    GLenum drawBuffers[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        auto* v = static_cast<RenderTargetViewImpl*>(m_targets[i]);
        AttachView(m_framebuffer, GL_COLOR_ATTACHMENT0 + i, v ? &v->m_range : nullptr);
        drawBuffers[i] = v ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    auto* d = static_cast<DepthStencilViewImpl*>(m_depth);
    AttachView(m_framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, nullptr);
    if (d != nullptr) {
        AttachView(m_framebuffer, (d->m_format->flags & FORMAT_STENCIL) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                   &d->m_range);
    }
    gl::NamedFramebufferDrawBuffers(m_framebuffer, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, drawBuffers);
    m_targetsDirty = false;
    m_depthStencilDirty = true;  // a read-only depth view masks depth writes
}

void ContextImpl::applyRasterizer() {
    const D3D11_RASTERIZER_DESC& r =
        m_rasterizer ? static_cast<RasterizerStateImpl*>(m_rasterizer)->m_desc : kDefaultRasterizer;
    gl::PolygonMode(GL_FRONT_AND_BACK, r.FillMode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    SetEnabled(GL_CULL_FACE, r.CullMode != D3D11_CULL_NONE);
    gl::CullFace(r.CullMode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
    // The clip-control origin does not change how GL judges facing: it
    // sees the clip-space triangle, where Direct3D's clockwise stays clockwise.
    gl::FrontFace(r.FrontCounterClockwise ? GL_CCW : GL_CW);
    const bool bias = r.DepthBias != 0 || r.SlopeScaledDepthBias != 0.0f;
    SetEnabled(GL_POLYGON_OFFSET_FILL, bias);
    SetEnabled(GL_POLYGON_OFFSET_LINE, bias);
    SetEnabled(GL_POLYGON_OFFSET_POINT, bias);
    if (bias) gl::PolygonOffset(r.SlopeScaledDepthBias, static_cast<float>(r.DepthBias));
    SetEnabled(GL_DEPTH_CLAMP, !r.DepthClipEnable);
    SetEnabled(GL_SCISSOR_TEST, r.ScissorEnable != 0);
    m_rasterizerDirty = false;
}

void ContextImpl::applyBlend() {
    static const D3D11_RENDER_TARGET_BLEND_DESC off = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                                       D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                                                       D3D11_COLOR_WRITE_ENABLE_ALL};
    const D3D11_BLEND_DESC* b = m_blend ? &static_cast<BlendStateImpl*>(m_blend)->m_desc : nullptr;
    for (GLuint i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) {
        const D3D11_RENDER_TARGET_BLEND_DESC& t = b ? b->RenderTarget[b->IndependentBlendEnable ? i : 0] : off;
        t.BlendEnable ? gl::Enablei(GL_BLEND, i) : gl::Disablei(GL_BLEND, i);
        gl::BlendFuncSeparatei(i, BlendFactor(t.SrcBlend), BlendFactor(t.DestBlend), BlendFactor(t.SrcBlendAlpha),
                               BlendFactor(t.DestBlendAlpha));
        gl::BlendEquationSeparatei(i, BlendOp(t.BlendOp), BlendOp(t.BlendOpAlpha));
        const uint8_t m = t.RenderTargetWriteMask;
        gl::ColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }
    SetEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, b != nullptr && b->AlphaToCoverageEnable);
    gl::BlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
    SetEnabled(GL_SAMPLE_MASK, m_sampleMask != D3D11_DEFAULT_SAMPLE_MASK);
    gl::SampleMaski(0, m_sampleMask);
    m_blendDirty = false;
}

void ContextImpl::applyDepthStencil() {
    const D3D11_DEPTH_STENCIL_DESC& d =
        m_depthStencil ? static_cast<DepthStencilStateImpl*>(m_depthStencil)->m_desc : kDefaultDepthStencil;
    auto* view = static_cast<DepthStencilViewImpl*>(m_depth);
    const UINT readOnly = view ? view->m_desc.Flags : 0;
    SetEnabled(GL_DEPTH_TEST, d.DepthEnable != 0);
    gl::DepthFunc(Comparison(d.DepthFunc));
    gl::DepthMask(d.DepthWriteMask == D3D11_DEPTH_WRITE_MASK_ALL && !(readOnly & D3D11_DSV_READ_ONLY_DEPTH));
    SetEnabled(GL_STENCIL_TEST, d.StencilEnable != 0);
    gl::StencilFuncSeparate(GL_FRONT, Comparison(d.FrontFace.StencilFunc), static_cast<GLint>(m_stencilRef & 0xFF),
                            d.StencilReadMask);
    gl::StencilFuncSeparate(GL_BACK, Comparison(d.BackFace.StencilFunc), static_cast<GLint>(m_stencilRef & 0xFF),
                            d.StencilReadMask);
    gl::StencilOpSeparate(GL_FRONT, StencilOp(d.FrontFace.StencilFailOp), StencilOp(d.FrontFace.StencilDepthFailOp),
                          StencilOp(d.FrontFace.StencilPassOp));
    gl::StencilOpSeparate(GL_BACK, StencilOp(d.BackFace.StencilFailOp), StencilOp(d.BackFace.StencilDepthFailOp),
                          StencilOp(d.BackFace.StencilPassOp));
    gl::StencilMask((readOnly & D3D11_DSV_READ_ONLY_STENCIL) ? 0 : d.StencilWriteMask);
    m_depthStencilDirty = false;
}

void ContextImpl::applyViewports() {
    if (m_viewportCount == 0) gl::ViewportIndexedf(0, 0, 0, 0, 0);  // nothing is drawn without a viewport
    for (UINT i = 0; i < m_viewportCount; ++i) {
        const D3D11_VIEWPORT& v = m_viewports[i];
        gl::ViewportIndexedf(i, v.TopLeftX, v.TopLeftY, v.Width, v.Height);
        gl::DepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
    }
    for (UINT i = 0; i < m_scissorCount; ++i) {
        const D3D11_RECT& r = m_scissors[i];
        gl::ScissorIndexed(i, r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
    }
    if (m_scissorCount == 0) gl::ScissorIndexed(0, 0, 0, 0, 0);
    m_viewportsDirty = false;
}

// Binds what a program reads and writes from the stage's slots.
void ContextImpl::bindProgram(const ShaderProgram& program, Stage& s, ID3D11UnorderedAccessView* const* uavs) {
    for (const ShaderBinding& b : program.bindings) {
        switch (b.kind) {
            case ShaderBinding::UNIFORM: {
                auto* buffer = static_cast<BufferImpl*>(s.constantBuffers[b.slot]);
                gl::BindBufferBase(GL_UNIFORM_BUFFER, b.binding, buffer ? buffer->m_gl : 0);
                break;
            }
            case ShaderBinding::TEXTURE: {
                auto* view = static_cast<ShaderResourceViewImpl*>(s.resources[b.slot]);
                gl::BindTextureUnit(b.binding, view ? view->m_range.texture : 0);
                auto* sampler = b.sampler != 0xFF ? static_cast<SamplerStateImpl*>(s.samplers[b.sampler]) : nullptr;
                gl::BindSampler(b.binding, sampler ? sampler->m_gl : m_defaultSampler);
                break;
            }
            case ShaderBinding::STORAGE: {
                const BufferImpl* buffer = nullptr;
                GLintptr offset = 0;
                GLsizeiptr size = 0;
                if (b.uav) {
                    if (auto* v = static_cast<UnorderedAccessViewImpl*>(uavs ? uavs[b.slot] : nullptr)) {
                        buffer = v->m_buffer, offset = v->m_offset, size = v->m_size;
                    }
                } else if (auto* v = static_cast<ShaderResourceViewImpl*>(s.resources[b.slot])) {
                    buffer = v->m_buffer, offset = v->m_offset, size = v->m_size;
                }
                if (buffer) {
                    gl::BindBufferRange(GL_SHADER_STORAGE_BUFFER, b.binding, buffer->m_gl, offset, size);
                } else {
                    gl::BindBufferBase(GL_SHADER_STORAGE_BUFFER, b.binding, 0);
                }
                break;
            }
            case ShaderBinding::COUNTER: {
                auto* v = static_cast<UnorderedAccessViewImpl*>(uavs ? uavs[b.slot] : nullptr);
                gl::BindBufferBase(GL_SHADER_STORAGE_BUFFER, b.binding, v ? v->m_counter : 0);
                break;
            }
            case ShaderBinding::IMAGE: {
                auto* v = static_cast<UnorderedAccessViewImpl*>(uavs ? uavs[b.slot] : nullptr);
                if (v == nullptr) {
                    gl::BindImageTexture(b.binding, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
                } else {
                    gl::BindImageTexture(b.binding, v->m_range.texture, v->m_range.level, v->m_range.layer < 0,
                                         std::max(0, v->m_range.layer), GL_READ_WRITE, v->m_range.internal);
                }
                break;
            }
        }
    }
}

bool ContextImpl::prepareDraw() {
    auto* vs = static_cast<VertexShaderImpl*>(m_vs);
    if (vs == nullptr || Topology(m_topology) == kNoTopology) return false;
    auto* ps = static_cast<PixelShaderImpl*>(m_ps);
    auto* gs = static_cast<GeometryShaderImpl*>(m_gs);
    if (!m_pipelineBound) {
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        gl::UseProgram(0);
        gl::BindProgramPipeline(m_pipeline);
        m_pipelineBound = true;
    }
    if (m_targetsDirty) applyTargets();
    if (m_shadersDirty) {
        gl::UseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, vs->m_program.program);
        gl::UseProgramStages(m_pipeline, GL_GEOMETRY_SHADER_BIT, gs ? gs->m_program.program : 0);
        gl::UseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, ps ? ps->m_program.program : 0);
        m_shadersDirty = false;
    }
    bindProgram(vs->m_program, m_stages[STAGE_VERTEX], nullptr);
    if (gs) bindProgram(gs->m_program, m_stages[STAGE_GEOMETRY], nullptr);
    if (ps) bindProgram(ps->m_program, m_stages[STAGE_PIXEL], m_psUavs);

    if (m_inputDirty) applyInput(vs->m_program);

    if (m_rasterizerDirty) applyRasterizer();
    if (m_blendDirty) applyBlend();
    if (ps == nullptr) {
        // Without a pixel shader no colour is written (GL's outputs would be
        // undefined); the blend state's masks come back with the next one.
        for (GLuint i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i) gl::ColorMaski(i, false, false, false, false);
        m_blendDirty = true;
    }
    if (m_depthStencilDirty) applyDepthStencil();
    if (m_viewportsDirty) applyViewports();
    return true;
}

// The vertex array of the layout for the shader's inputs, with the bound
// vertex and index buffers.
void ContextImpl::applyInput(const ShaderProgram& vs) {
    auto* layout = static_cast<InputLayoutImpl*>(m_layout);
    const GLuint vao = layout ? layout->vertexArray(vs) : m_emptyVertexArray;
    if (layout != nullptr) {
        GLuint binding = 0;
        for (UINT slot = 0; slot < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++slot) {
            if (!(layout->m_slotMask & (1u << slot))) continue;
            const VertexBuffer& vb = m_vertexBuffers[slot];
            auto* buffer = static_cast<BufferImpl*>(vb.buffer);
            gl::VertexArrayVertexBuffer(vao, binding++, buffer ? buffer->m_gl : 0, vb.offset, vb.stride);
        }
    }
    auto* index = static_cast<BufferImpl*>(m_indexBuffer);
    gl::VertexArrayElementBuffer(vao, index ? index->m_gl : 0);
    gl::BindVertexArray(vao);
    m_inputDirty = false;
}

// Writes through unordered access are seen by whatever reads next.
void ContextImpl::afterDraw() {
    for (ID3D11UnorderedAccessView* v : m_psUavs) {
        if (v != nullptr) {
            gl::MemoryBarrier(GL_ALL_BARRIER_BITS);
            return;
        }
    }
}

void ContextImpl::Draw(UINT vertexCount, UINT startVertex) {
    DrawInstanced(vertexCount, 1, startVertex, 0);
}

void ContextImpl::DrawIndexed(UINT indexCount, UINT startIndex, int32_t baseVertex) {
    DrawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

void ContextImpl::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex, UINT startInstance) {
    log("Draw", vertexCount, instanceCount);
    gl::Hold hold(m_device->gl());
    if (vertexCount == 0 || instanceCount == 0 || !prepareDraw()) return;
    gl::DrawArraysInstancedBaseInstance(Topology(m_topology), static_cast<GLint>(startVertex),
                                        static_cast<GLsizei>(vertexCount), static_cast<GLsizei>(instanceCount),
                                        startInstance);
    afterDraw();
}

void ContextImpl::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, int32_t baseVertex,
                                       UINT startInstance) {
    log("DrawIndexed", indexCount, instanceCount);
    gl::Hold hold(m_device->gl());
    if (indexCount == 0 || instanceCount == 0 || m_indexBuffer == nullptr || !prepareDraw()) return;
    const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
    const uintptr_t offset = m_indexOffset + uintptr_t(startIndex) * (wide ? 4 : 2);
    gl::DrawElementsInstancedBaseVertexBaseInstance(Topology(m_topology), static_cast<GLsizei>(indexCount),
                                                    wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                                    reinterpret_cast<const void*>(offset),
                                                    static_cast<GLsizei>(instanceCount), baseVertex, startInstance);
    afterDraw();
}

void ContextImpl::DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset) {
    log("DrawInstancedIndirect", offset, 0);
    auto* b = static_cast<BufferImpl*>(arguments);
    if (b == nullptr || !(b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) || offset % 4 != 0 ||
        uint64_t(offset) + 16 > b->m_desc.ByteWidth) {
        return;
    }
    gl::Hold hold(m_device->gl());
    if (!prepareDraw()) return;
    // Direct3D's argument layout is GL's: count, instances, first, base instance.
    gl::BindBuffer(GL_DRAW_INDIRECT_BUFFER, b->m_gl);
    gl::DrawArraysIndirect(Topology(m_topology), reinterpret_cast<const void*>(uintptr_t(offset)));
    gl::BindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    afterDraw();
}

void ContextImpl::DrawIndexedInstancedIndirect(ID3D11Buffer* arguments, UINT offset) {
    log("DrawIndexedInstancedIndirect", offset, 0);
    auto* b = static_cast<BufferImpl*>(arguments);
    if (b == nullptr || !(b->m_desc.MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) || offset % 4 != 0 ||
        uint64_t(offset) + 20 > b->m_desc.ByteWidth || m_indexBuffer == nullptr) {
        return;
    }
    gl::Hold hold(m_device->gl());
    if (!prepareDraw()) return;
    // GL adds no index-buffer offset of its own to indirect draws; Direct3D's
    // offset must be a whole number of indices, which the first index covers.
    const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
    gl::BindBuffer(GL_DRAW_INDIRECT_BUFFER, b->m_gl);
    if (m_indexOffset == 0) {
        gl::DrawElementsIndirect(Topology(m_topology), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(uintptr_t(offset)));
    } else {
        std::fprintf(stderr, "d3d11: indexed indirect draws need index-buffer offset 0\n");
    }
    gl::BindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    afterDraw();
}

void ContextImpl::Dispatch(UINT x, UINT y, UINT z) {
    log("Dispatch", x, y);
    auto* cs = static_cast<ComputeShaderImpl*>(m_cs);
    if (cs == nullptr || x == 0 || y == 0 || z == 0) return;
    gl::Hold hold(m_device->gl());
    gl::UseProgram(cs->m_program.program);
    bindProgram(cs->m_program, m_stages[STAGE_COMPUTE], m_csUavs);
    gl::DispatchCompute(x, y, z);
    gl::MemoryBarrier(GL_ALL_BARRIER_BITS);
    gl::UseProgram(0);
    m_pipelineBound = false;
    // The compute stage's bindings share GL's binding points with the vertex
    // stage's: draws send theirs again.
}

void ContextImpl::ClearState() {
    log("ClearState", 0, 0);
    IASetInputLayout(nullptr);
    for (VertexBuffer& vb : m_vertexBuffers) vb = (Assign(vb.buffer, static_cast<ID3D11Buffer*>(nullptr)), VertexBuffer{});
    Assign(m_indexBuffer, static_cast<ID3D11Buffer*>(nullptr));
    m_indexFormat = DXGI_FORMAT_UNKNOWN;
    m_indexOffset = 0;
    m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    Assign(m_vs, static_cast<ID3D11VertexShader*>(nullptr));
    Assign(m_ps, static_cast<ID3D11PixelShader*>(nullptr));
    Assign(m_gs, static_cast<ID3D11GeometryShader*>(nullptr));
    Assign(m_cs, static_cast<ID3D11ComputeShader*>(nullptr));
    for (Stage& s : m_stages) {
        setConstantBuffers(s, 0, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT, nullptr);
        setResources(s, 0, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, nullptr);
        setSamplers(s, 0, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT, nullptr);
    }
    for (auto& v : m_csUavs) Assign(v, static_cast<ID3D11UnorderedAccessView*>(nullptr));
    for (auto& v : m_psUavs) Assign(v, static_cast<ID3D11UnorderedAccessView*>(nullptr));
    Assign(m_rasterizer, static_cast<ID3D11RasterizerState*>(nullptr));
    m_viewportCount = m_scissorCount = 0;
    for (auto& t : m_targets) Assign(t, static_cast<ID3D11RenderTargetView*>(nullptr));
    Assign(m_depth, static_cast<ID3D11DepthStencilView*>(nullptr));
    Assign(m_blend, static_cast<ID3D11BlendState*>(nullptr));
    std::fill_n(m_blendFactor, 4, 1.0f);
    m_sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
    Assign(m_depthStencil, static_cast<ID3D11DepthStencilState*>(nullptr));
    m_stencilRef = 0;
    m_targetsDirty = m_shadersDirty = m_inputDirty = m_rasterizerDirty = m_blendDirty = m_depthStencilDirty =
        m_viewportsDirty = true;
}

void ContextImpl::Flush() {
    log("Flush", 0, 0);
    gl::Hold hold(m_device->gl());
    gl::Flush();
}

}  // namespace platform::d3d11
