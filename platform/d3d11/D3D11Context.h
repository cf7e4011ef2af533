/*
 * Implements ID3D11DeviceContext on top of OpenGL by separating what the application binds from
 * what GL has been told. Binding calls meet in the private fields, where shader stages share one
 * slot layout, and the dirty flags divide the rest into groups that can be resent separately. The
 * private prepare, bind and apply methods turn those fields into GL state around a draw. Draws
 * share one framebuffer and one program pipeline, which a dispatch displaces, so the order of
 * draws and dispatches matters as well as the order of binding calls.
 */
#pragma once
// The immediate context: Direct3D's pipeline state, kept with references on
// what is bound, and sent to GL when a draw or dispatch needs it.
#include <string>

#include "d3d11/D3D11Objects.h"

namespace platform::d3d11 {

// GL calls act on the context current in the calling thread, so the methods that reach GL depend
// on that thread having the right one.
class ContextImpl final : public Child<ID3D11DeviceContext> {
public:
    explicit ContextImpl(DeviceImpl* device);
    ~ContextImpl() override;

    void IASetInputLayout(ID3D11InputLayout* layout) override;
    void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override;
    // The offset is in bytes, while a draw's startIndex counts indices. With offset 64, startIndex
    // 6 and 16-bit indices, reading begins at byte 64 + 6 * 2 = 76.
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void VSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void VSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void GSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void GSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void GSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void CSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) override;
    void CSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void CSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) override;
    void CSSetUnorderedAccessViews(UINT startSlot, UINT count, ID3D11UnorderedAccessView* const* views,
                                   const UINT* initialCounts) override;
    void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void HSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const*, UINT) override;
    void DSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) override;
    void RSSetState(ID3D11RasterizerState* state) override;
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects) override;
    // Direct3D replaces the whole set here: target slots from count upwards become unbound rather
    // than keeping their old views.
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override;
    // Direct3D numbers pixel-stage UAVs and render targets in one slot range, so with two targets
    // the first usable UAV slot is 2. Special count values mean "keep the current targets" or
    // "keep the current UAVs", so neither count is simply an array length.
    void OMSetRenderTargetsAndUnorderedAccessViews(UINT targetCount, ID3D11RenderTargetView* const* views,
                                                   ID3D11DepthStencilView* depth, UINT uavStartSlot, UINT uavCount,
                                                   ID3D11UnorderedAccessView* const* uavs,
                                                   const UINT* initialCounts) override;
    // By COM convention each view handed back carries a new reference, which the caller must
    // release.
    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth) override;
    // A null blendFactor means {1, 1, 1, 1} in Direct3D, the same value m_blendFactor starts with.
    void OMSetBlendState(ID3D11BlendState* state, const float blendFactor[4], UINT sampleMask) override;
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void Draw(UINT vertexCount, UINT startVertex) override;
    // baseVertex is added to each index after it is fetched: index 3 with baseVertex 100 reads
    // vertex 103. It is signed because it may be negative.
    void DrawIndexed(UINT indexCount, UINT startIndex, int32_t baseVertex) override;
    void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) override;
    void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, int32_t baseVertex,
                              UINT startInstance) override;
    void DrawInstancedIndirect(ID3D11Buffer* arguments, UINT alignedByteOffset) override;
    // The argument record is five 32-bit values: index count, instance count, start index, signed
    // base vertex and start instance. The non-indexed form has four, without the base vertex.
    void DrawIndexedInstancedIndirect(ID3D11Buffer* arguments, UINT alignedByteOffset) override;
    void Dispatch(UINT groupsX, UINT groupsY, UINT groupsZ) override;
    // A subresource number packs mip level and array slice as mip + slice * mipLevels, so mip 1 of
    // slice 2 in a texture with 5 levels is 1 + 2 * 5 = 11.
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void Unmap(ID3D11Resource* resource, UINT subresource) override;
    // A null box means the whole subresource. For a buffer, the box's left and right are byte
    // positions.
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT depthPitch) override;
    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                               ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* sourceBox) override;
    void CopyStructureCount(ID3D11Buffer* destination, UINT alignedByteOffset,
                            ID3D11UnorderedAccessView* source) override;
    void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format) override;
    // Direct3D clears the view whatever the scissor and write masks are, whereas GL framebuffer
    // clears obey both.
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override;
    void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth, uint8_t stencil) override;
    void ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* view, const UINT values[4]) override;
    void ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* view, const float values[4]) override;
    void ClearState() override;
    void Flush() override;

    // Whether a texture is bound as a target (its swap-chain buffer cannot
    // be resized while it is).
    bool bindsTexture(const TextureData* texture) const;

private:
    // Holds the bindings that shader stages have in common. UAVs are kept apart, in m_csUavs and
    // m_psUavs, so code handling a whole stage needs both places.
    struct Stage {
        ID3D11Buffer* constantBuffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
        ID3D11ShaderResourceView* resources[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
        ID3D11SamplerState* samplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
    };
    // Stride and offset belong to the binding and not to the input layout, so GL's vertex setup
    // depends on these as well as on m_layout.
    struct VertexBuffer {
        ID3D11Buffer* buffer = nullptr;
        UINT stride = 0, offset = 0;
    };

    void log(const char* call, UINT a, UINT b);
    void setConstantBuffers(Stage& s, UINT start, UINT count, ID3D11Buffer* const* buffers);
    void setResources(Stage& s, UINT start, UINT count, ID3D11ShaderResourceView* const* views);
    void setSamplers(Stage& s, UINT start, UINT count, ID3D11SamplerState* const* samplers);
    // The slots pointer carries no length; start + count must stay within
    // D3D11_PS_CS_UAV_REGISTER_COUNT. An initial count of -1 asks Direct3D to keep a view's hidden
    // counter.
    void setUavs(ID3D11UnorderedAccessView** slots, UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                 const UINT* initialCounts);
    // Takes no draw arguments, so it can work only from stored state; counts, start positions and
    // instances remain the draw method's business.
    bool prepareDraw();
    void bindProgram(const ShaderProgram& program, Stage& s, ID3D11UnorderedAccessView* const* uavs);
    void applyTargets();
    void applyRasterizer();
    void applyBlend();
    void applyDepthStencil();
    void applyViewports();
    // Needs the vertex program as well as the layout, so a change of vertex shader can matter to
    // vertex input too.
    void applyInput(const ShaderProgram& vs);
    void afterDraw();
    void copyTexture(TextureData& dst, UINT dstSub, UINT x, UINT y, UINT z, TextureData& src, UINT srcSub,
                     const D3D11_BOX* box);

    ID3D11InputLayout* m_layout = nullptr;
    VertexBuffer m_vertexBuffers[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT];
    ID3D11Buffer* m_indexBuffer = nullptr;
    DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
    UINT m_indexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11VertexShader* m_vs = nullptr;
    ID3D11PixelShader* m_ps = nullptr;
    ID3D11GeometryShader* m_gs = nullptr;
    ID3D11ComputeShader* m_cs = nullptr;
    Stage m_stages[STAGE_COUNT];
    ID3D11UnorderedAccessView* m_csUavs[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
    ID3D11UnorderedAccessView* m_psUavs[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
    ID3D11RasterizerState* m_rasterizer = nullptr;
    D3D11_VIEWPORT m_viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    // Entries of m_viewports at or beyond this count are not part of the current state.
    UINT m_viewportCount = 0;
    D3D11_RECT m_scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    UINT m_scissorCount = 0;
    ID3D11RenderTargetView* m_targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* m_depth = nullptr;
    ID3D11BlendState* m_blend = nullptr;
    float m_blendFactor[4] = {1, 1, 1, 1};
    UINT m_sampleMask = D3D11_DEFAULT_SAMPLE_MASK;
    ID3D11DepthStencilState* m_depthStencil = nullptr;
    UINT m_stencilRef = 0;

    // GL objects and what was last sent.
    GLuint m_framebuffer = 0;
    GLuint m_pipeline = 0;
    // Core-profile GL refuses to draw with no vertex array bound, even when the shader reads no
    // attributes.
    GLuint m_emptyVertexArray = 0;
    GLuint m_defaultSampler = 0;
    // These start true because GL has been sent nothing yet. Constant buffers, resources, samplers
    // and UAVs have no flag of their own here.
    bool m_targetsDirty = true, m_shadersDirty = true, m_inputDirty = true, m_rasterizerDirty = true,
         m_blendDirty = true, m_depthStencilDirty = true, m_viewportsDirty = true;
    // The draw framebuffer and program pipeline, bound by the first draw and
    // again after a dispatch (which uses a program of its own).
    bool m_pipelineBound = false;
};

}  // namespace platform::d3d11
