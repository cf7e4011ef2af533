/*
 * Gives each shader pass its own Direct3D rasterizer, depth-stencil and blend state, and describes
 * the structures behind them to the class-descriptor system. A pass state starts from default
 * descriptions, createResources turns these into state objects, and bindStates puts them on the
 * context when the pass is used. Copies share the state objects through COM reference counts, so
 * addReferences and releaseStates must stay in balance. The descriptions outlive the objects, so
 * released states can be built again from them.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv {

// A pass state a cluster holds on its own has no pass to release its state
// objects: destroying the object gives them back. An embedded one finds them
// already released by its pass.
template <class T>
class PClassDescriptorPassState final : public PClassDescriptorConcrete<T> {
public:
    using PClassDescriptorConcrete<T>::PClassDescriptorConcrete;
    // The references are given back before the destructor runs, while the pointers can still be
    // read.
    bool destructInPlace(void* baseAddress) const override {
        T* state = this->objectAt(baseAddress);
        state->releaseStates();
        std::destroy_at(state);
        return true;
    }
};

// A Direct3D structure reflected as it stands: building or destroying one
// through its record touches none of its bytes.
template <class T>
class PClassDescriptorStoredValue final : public PClassDescriptorWrapper<T> {
public:
    using PClassDescriptorWrapper<T>::PClassDescriptorWrapper;
    bool constructInPlace(void* blockStart) const override {
        // Written without parentheses on purpose: default-initialisation leaves the bytes of a
        // plain structure as they are, while T() would zero them.
        new (blockStart) T;
        return true;
    }
    // The structures hold only plain values, so there is nothing to give back.
    bool destructInPlace(void*) const override { return true; }
};

}  // namespace Zodiv

// Every member read-only; enumerations carry the largest value Direct3D gives them.
#define ZODIV_STORED_VALUE_CLASS(T)                                                              \
    ::Zodiv::PClassDescriptor* ZodivClassDescriptorOf(const T*) {                                \
        static ::Zodiv::PClassDescriptorStoredValue<T> s_descriptor(#T, ZODIV_REGISTER_FUNCTION(T)); \
        return &s_descriptor;                                                                    \
    }                                                                                            \
    ZODIV_REGISTRATION_BODY(T)
// The record is a function-local static, so it is built once, the first time the registration body
// runs, and lives until the program ends. It relies on zodivClass and ZODIV_SELF, so it can stand
// only where a registration body provides them.
#define ZODIV_STATE_MEMBER(name, Type)                                                                         \
    static ::Zodiv::PClassDataMember zodivMember_##name(zodivClass, ::Zodiv::GetTypeDescriptor<Type>(), #name, \
                                                        offsetof(ZODIV_SELF, name), ::Zodiv::PCLASSMEMBER_READ_ONLY)
// Direct3D enumerations take four bytes, which is why they can be read through the int32_t
// descriptor. The last argument is the largest valid value itself, not a count.
#define ZODIV_STATE_ENUM(name, largest)                                                                         \
    static ::Zodiv::PClassDataMemberEnum zodivMember_##name(zodivClass, ::Zodiv::GetTypeDescriptor<int32_t>(), \
                                                            #name, offsetof(ZODIV_SELF, name),                  \
                                                            ::Zodiv::PCLASSMEMBER_READ_ONLY, largest)

namespace platform::d3d11 {

// Both stencil operations and comparison functions run from 1 to 8 in Direct3D, so all four
// members share one limit.
ZODIV_STORED_VALUE_CLASS(D3D11_DEPTH_STENCILOP_DESC) {
    ZODIV_STATE_ENUM(StencilFailOp, 8);
    ZODIV_STATE_ENUM(StencilDepthFailOp, 8);
    ZODIV_STATE_ENUM(StencilPassOp, 8);
    ZODIV_STATE_ENUM(StencilFunc, 8);
}

// The limits are the last enumerators: 19 is D3D11_BLEND_INV_SRC1_ALPHA and 5 is
// D3D11_BLEND_OP_MAX.
ZODIV_STORED_VALUE_CLASS(D3D11_RENDER_TARGET_BLEND_DESC) {
    ZODIV_STATE_MEMBER(BlendEnable, int32_t);
    ZODIV_STATE_ENUM(SrcBlend, 19);
    ZODIV_STATE_ENUM(DestBlend, 19);
    ZODIV_STATE_ENUM(BlendOp, 5);
    ZODIV_STATE_ENUM(SrcBlendAlpha, 19);
    ZODIV_STATE_ENUM(DestBlendAlpha, 19);
    ZODIV_STATE_ENUM(BlendOpAlpha, 5);
    ZODIV_STATE_MEMBER(RenderTargetWriteMask, uint8_t);
}

}  // namespace platform::d3d11

namespace Zodiv::PRendering {

using namespace platform::d3d11;

// Ten members of four bytes each make 40.
static_assert(sizeof(CD3D11_RASTERIZER_DESC) == 40 && alignof(CD3D11_RASTERIZER_DESC) == 4);
// Four members of four bytes make 16, the two mask bytes are padded to 20, and two faces of 16
// bytes each bring it to 52.
static_assert(sizeof(CD3D11_DEPTH_STENCIL_DESC) == 52 && alignof(CD3D11_DEPTH_STENCIL_DESC) == 4);
// Two flags take 8 bytes. Each target has seven four-byte members and a mask byte, 29 bytes padded
// to 32, so eight targets add 256 and the total is 264.
static_assert(sizeof(CD3D11_BLEND_DESC) == 264 && alignof(CD3D11_BLEND_DESC) == 4);

ZODIV_STORED_VALUE_CLASS(CD3D11_RASTERIZER_DESC) {
    ZODIV_STATE_ENUM(FillMode, 3);
    ZODIV_STATE_ENUM(CullMode, 3);
    ZODIV_STATE_MEMBER(FrontCounterClockwise, int32_t);
    ZODIV_STATE_MEMBER(DepthBias, int32_t);
    ZODIV_STATE_MEMBER(DepthBiasClamp, float);
    ZODIV_STATE_MEMBER(SlopeScaledDepthBias, float);
    ZODIV_STATE_MEMBER(DepthClipEnable, int32_t);
    ZODIV_STATE_MEMBER(ScissorEnable, int32_t);
    ZODIV_STATE_MEMBER(MultisampleEnable, int32_t);
    ZODIV_STATE_MEMBER(AntialiasedLineEnable, int32_t);
}

// The write mask is either zero or all, hence the limit of 1. Each face is recorded as a nested
// structure with its own descriptor.
ZODIV_STORED_VALUE_CLASS(CD3D11_DEPTH_STENCIL_DESC) {
    ZODIV_STATE_MEMBER(DepthEnable, int32_t);
    ZODIV_STATE_ENUM(DepthWriteMask, 1);
    ZODIV_STATE_ENUM(DepthFunc, 8);
    ZODIV_STATE_MEMBER(StencilEnable, int32_t);
    ZODIV_STATE_MEMBER(StencilReadMask, uint8_t);
    ZODIV_STATE_MEMBER(StencilWriteMask, uint8_t);
    ZODIV_STATE_MEMBER(FrontFace, D3D11_DEPTH_STENCILOP_DESC);
    ZODIV_STATE_MEMBER(BackFace, D3D11_DEPTH_STENCILOP_DESC);
}

ZODIV_STORED_VALUE_CLASS(CD3D11_BLEND_DESC) {
    ZODIV_STATE_MEMBER(AlphaToCoverageEnable, int32_t);
    ZODIV_STATE_MEMBER(IndependentBlendEnable, int32_t);
    // Written out because the two member macros describe single values, while this is a fixed
    // array of eight elements.
    static PClassDataMemberArrayFixedSize zodivMember_RenderTarget(
        zodivClass, GetTypeDescriptor<D3D11_RENDER_TARGET_BLEND_DESC>(), "RenderTarget",
        offsetof(CD3D11_BLEND_DESC, RenderTarget), PCLASSMEMBER_READ_ONLY, 8);
}

// The nested structures stand in the list before the ones that contain them: the stencil-face type
// before the depth-stencil type, the target type before the blend type.
void RegisterRenderStateTypes() {
    for (PClassDescriptor* type :
         {GetTypeDescriptor<CD3D11_RASTERIZER_DESC>(), GetTypeDescriptor<D3D11_DEPTH_STENCILOP_DESC>(),
          GetTypeDescriptor<CD3D11_DEPTH_STENCIL_DESC>(), GetTypeDescriptor<D3D11_RENDER_TARGET_BLEND_DESC>(),
          GetTypeDescriptor<CD3D11_BLEND_DESC>()}) {
        type->registerMembers();
    }
}

// Uses the pass-state descriptor above, so that destruction through the descriptor releases the
// state objects. Only the descriptions and the stencil reference are recorded; the state-object
// pointers are not, and createResources makes those objects from the descriptions.
ZODIV_DEFINE_CLASS(PClassDescriptorPassState, PShaderPassStateD3D11, "PShaderPassStateD3D11", PShaderPassStateBase) {
    ZODIV_MEMBER(m_rasterDesc, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_depthDesc, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_blendDesc, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_stencilRef, PCLASSMEMBER_READ_ONLY);
}

// The values largely follow Direct3D's own defaults, with two differences: culling is off, where
// Direct3D culls back faces, and multisampling is on.
PShaderPassStateD3D11::PShaderPassStateD3D11() {
    m_rasterDesc.FillMode = D3D11_FILL_SOLID;
    m_rasterDesc.CullMode = D3D11_CULL_NONE;
    m_rasterDesc.FrontCounterClockwise = 0;
    m_rasterDesc.DepthBias = 0;
    m_rasterDesc.DepthBiasClamp = 0.0f;
    m_rasterDesc.SlopeScaledDepthBias = 0.0f;
    m_rasterDesc.DepthClipEnable = 1;
    m_rasterDesc.ScissorEnable = 0;
    m_rasterDesc.MultisampleEnable = 1;
    m_rasterDesc.AntialiasedLineEnable = 0;

    m_depthDesc.DepthEnable = 1;
    m_depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    m_depthDesc.DepthFunc = D3D11_COMPARISON_LESS;
    m_depthDesc.StencilEnable = 0;
    m_depthDesc.StencilReadMask = 0xFF;
    m_depthDesc.StencilWriteMask = 0xFF;
    // With ALWAYS and KEEP on both faces, switching on StencilEnable alone changes nothing: every
    // pixel passes and the stored stencil values stay.
    const D3D11_DEPTH_STENCILOP_DESC keep = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_COMPARISON_ALWAYS};
    m_depthDesc.FrontFace = keep;
    m_depthDesc.BackFace = keep;

    m_blendDesc.AlphaToCoverageEnable = 0;
    m_blendDesc.IndependentBlendEnable = 0;
    // All eight targets get valid values, although only target 0 counts while
    // IndependentBlendEnable is 0.
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : m_blendDesc.RenderTarget) {
        target = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
    }
}

namespace {

// One state object, each under its own hold of the lock.
template <class Desc, class State>
PResult CreateStateObject(HRESULT (ID3D11Device::*create)(const Desc*, State**), const std::type_identity_t<Desc>& desc,
                          State*& state, const char* name) {
    // An existing object is kept, so a changed description has no effect on it until releaseStates
    // has run.
    if (state != nullptr) return PE_NOERR;
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    // The tests run in this order so that no call is made on a null device. Unlike
    // createBlendPresets, a missing device is an error here.
    if (device == nullptr || (device->*create)(&desc, &state) != S_OK || state == nullptr) return PE_UNKNOWN_ERROR;
    if (name != nullptr) SetDebugName(state, name);
    return PE_NOERR;
}

}  // namespace

// Stops at the first failure and returns it. Objects made before that stay, and a later call
// creates only the ones still lacking.
PResult PShaderPassStateD3D11::createResources() {
    // Works on a copy, so m_rasterDesc keeps its own fill mode and the two rasterizer states
    // differ in nothing else.
    D3D11_RASTERIZER_DESC wireframe = m_rasterDesc;
    wireframe.FillMode = D3D11_FILL_WIREFRAME;
    // The description type is deduced from the creation method alone, because std::type_identity_t
    // blocks deduction from the second argument. This lets a description of a derived type be
    // passed where the method expects the base structure.
    PResult result = CreateStateObject(&ID3D11Device::CreateRasterizerState, m_rasterDesc, m_rasterizerState, "RasterState");
    if (result == PE_NOERR) {
        result = CreateStateObject(&ID3D11Device::CreateRasterizerState, wireframe, m_wireframeRasterizerState, nullptr);
    }
    if (result == PE_NOERR) {
        result = CreateStateObject(&ID3D11Device::CreateBlendState, m_blendDesc, m_blendState, "BlendState");
    }
    if (result == PE_NOERR) {
        result = CreateStateObject(&ID3D11Device::CreateDepthStencilState, m_depthDesc, m_depthStencilState,
                                   "DepthStencilState");
    }
    return result;
}

PShaderPassStateD3D11& PShaderPassStateD3D11::operator=(const PShaderPassStateD3D11& other) {
    // Without this test a self-assignment would release and clear its own pointers, then copy the
    // cleared pointers back and lose the objects.
    if (this == &other) return *this;
    // The source's references first: its objects may be the ones held here.
    other.addReferences();
    releaseStates();
    PShaderPassStateBase::operator=(other);
    m_rasterDesc = other.m_rasterDesc;
    m_depthDesc = other.m_depthDesc;
    m_blendDesc = other.m_blendDesc;
    // The pointers are copied as they are; the references taken above now belong to this object.
    m_rasterizerState = other.m_rasterizerState;
    m_wireframeRasterizerState = other.m_wireframeRasterizerState;
    m_depthStencilState = other.m_depthStencilState;
    m_blendState = other.m_blendState;
    m_stencilRef = other.m_stencilRef;
    return *this;
}

// Must cover the same four objects as releaseStates, otherwise a copy would release a reference it
// never took. It can be const because only the counts inside the objects change.
void PShaderPassStateD3D11::addReferences() const {
    if (m_rasterizerState) m_rasterizerState->AddRef();
    if (m_wireframeRasterizerState) m_wireframeRasterizerState->AddRef();
    if (m_depthStencilState) m_depthStencilState->AddRef();
    if (m_blendState) m_blendState->AddRef();
}

void PShaderPassStateD3D11::releaseStates() {
    ReleaseAndClear(m_rasterizerState);
    ReleaseAndClear(m_wireframeRasterizerState);
    ReleaseAndClear(m_blendState);
    ReleaseAndClear(m_depthStencilState);
}

// The blend state goes through the render interface's presets: the pass's
// own blend object only says that blending was set up; it is never bound.
PResult PShaderPassStateD3D11::bindStates(PRenderInterface* renderInterface) const {
    // A missing interface or context is not an error: nothing is bound and the call succeeds.
    ID3D11DeviceContext* context = renderInterface ? renderInterface->getContext() : nullptr;
    if (context == nullptr) return PE_NOERR;
    // A state that was never created is skipped, so whatever was bound before stays in effect.
    if (m_rasterizerState) context->RSSetState(m_rasterizerState);
    if (m_blendState) renderInterface->selectBlendPreset(m_blendDesc);
    // The stencil reference is an argument of the bind and not part of the state object, so
    // changing m_stencilRef needs no rebuild.
    if (m_depthStencilState) context->OMSetDepthStencilState(m_depthStencilState, m_stencilRef);
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
