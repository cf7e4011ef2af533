// The render interface's render-state block, the state commands that change
// it and the preset blend states through which all blending reaches the device.
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// Index limit shared by both arrays, the rows of PresetDesc and the range check in setBlendPreset;
// adding a preset means raising it and adding a row.
constexpr uint32_t PRESET_COUNT = 7;
// One past the last preset index, so it equals no loop index in selectBlendPreset, and
// setBlendPreset refuses it.
constexpr uint32_t NO_PRESET = 7;

// Parallel arrays under one index: m_descs is what selectBlendPreset searches, m_states is what
// SendPreset binds.
struct BlendPresets {
    D3D11_BLEND_DESC m_descs[PRESET_COUNT];
    ID3D11BlendState* m_states[PRESET_COUNT];
    uint32_t m_current = NO_PRESET;
};
// Process-wide, as the device's blend state is: changed only on the thread
// that plays batches or under the render-context lock.
BlendPresets s_presets = {};

// Each target is written out because zero is not a valid D3D11_BLEND or D3D11_BLEND_OP value, so a
// merely zeroed description would be refused by the device. The two leading flags stay 0 from the
// initialiser.
D3D11_BLEND_DESC DefaultBlendDesc() {
    D3D11_BLEND_DESC desc = {};
    for (D3D11_RENDER_TARGET_BLEND_DESC& target : desc.RenderTarget) {
        target.BlendEnable = 0;
        target.SrcBlend = D3D11_BLEND_ONE;
        target.DestBlend = D3D11_BLEND_ZERO;
        target.BlendOp = D3D11_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D11_BLEND_ONE;
        target.DestBlendAlpha = D3D11_BLEND_ZERO;
        target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    }
    return desc;
}

// Replaces only target 0 of the default description. That is enough because IndependentBlendEnable
// stays 0, and Direct3D then applies target 0 to all eight targets. The operations stay ADD and
// the write mask stays full. The caller must pass an index below PRESET_COUNT. Row 5, for
// instance, with a source alpha of 0.25 gives 0.25 of the source colour plus 0.75 of the
// destination colour.
D3D11_BLEND_DESC PresetDesc(uint32_t preset) {
    struct Row {
        int32_t enable;
        D3D11_BLEND source, destination, alphaSource, alphaDestination;
    };
    static const Row s_rows[PRESET_COUNT] = {
        {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO},
        {1, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
        {1, D3D11_BLEND_ZERO, D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_ONE, D3D11_BLEND_ZERO},
        {1, D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_ONE, D3D11_BLEND_ZERO},
        {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
        {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
        {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO},
    };
    D3D11_BLEND_DESC desc = DefaultBlendDesc();
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = s_rows[preset].enable;
    target.SrcBlend = s_rows[preset].source;
    target.DestBlend = s_rows[preset].destination;
    target.SrcBlendAlpha = s_rows[preset].alphaSource;
    target.DestBlendAlpha = s_rows[preset].alphaDestination;
    return desc;
}

// Codes start at 0 while D3D11_BLEND starts at 1, hence the table. Codes 12 and 13 and anything
// from 15 up give ONE.
D3D11_BLEND BlendFactor(uint32_t code) {
    static const D3D11_BLEND s_factors[15] = {
        D3D11_BLEND_ZERO,         D3D11_BLEND_ONE,           D3D11_BLEND_SRC_COLOR,      D3D11_BLEND_INV_SRC_COLOR,
        D3D11_BLEND_DEST_COLOR,   D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_SRC_ALPHA,      D3D11_BLEND_INV_SRC_ALPHA,
        D3D11_BLEND_DEST_ALPHA,   D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_BLEND_FACTOR,   D3D11_BLEND_INV_BLEND_FACTOR,
        D3D11_BLEND_ONE,          D3D11_BLEND_ONE,           D3D11_BLEND_SRC_ALPHA_SAT};
    return code < 15 ? s_factors[code] : D3D11_BLEND_ONE;
}

// Adding one to the code would not do: code 2 means LESS_EQUAL, which is 4 in Direct3D, where 3 is
// EQUAL. A code of 8 or more gives ALWAYS.
D3D11_COMPARISON_FUNC Comparison(uint32_t code) {
    static const D3D11_COMPARISON_FUNC s_functions[8] = {
        D3D11_COMPARISON_NEVER,   D3D11_COMPARISON_LESS,      D3D11_COMPARISON_LESS_EQUAL,    D3D11_COMPARISON_EQUAL,
        D3D11_COMPARISON_GREATER, D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_GREATER_EQUAL, D3D11_COMPARISON_ALWAYS};
    return code < 8 ? s_functions[code] : D3D11_COMPARISON_ALWAYS;
}

// The order departs from Direct3D's at code 5, which is INCR here, while the Direct3D value 6 is
// INVERT. Unknown codes fall back to KEEP, which leaves the stencil value alone.
D3D11_STENCIL_OP StencilOperation(uint32_t code) {
    static const D3D11_STENCIL_OP s_operations[8] = {
        D3D11_STENCIL_OP_KEEP,     D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_REPLACE, D3D11_STENCIL_OP_INCR_SAT,
        D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_INCR, D3D11_STENCIL_OP_DECR,    D3D11_STENCIL_OP_INVERT};
    return code < 8 ? s_operations[code] : D3D11_STENCIL_OP_KEEP;
}

D3D11_BLEND_OP BlendOperation(uint32_t code) {
    static const D3D11_BLEND_OP s_operations[5] = {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT,
                                                   D3D11_BLEND_OP_REV_SUBTRACT, D3D11_BLEND_OP_MIN,
                                                   D3D11_BLEND_OP_MAX};
    return code < 5 ? s_operations[code] : D3D11_BLEND_OP_ADD;
}

// A state that is still null selects Direct3D's default blend state, which has blending off. The
// zero factor has no effect on the presets, as no row of PresetDesc uses a blend-factor term. The
// index is not checked here.
void SendPreset(ID3D11DeviceContext* context, uint32_t preset) {
    static const float s_noFactor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (context != nullptr) context->OMSetBlendState(s_presets.m_states[preset], s_noFactor, 0xFFFFFFFFu);
}

}  // namespace

// Takes no lock itself; selectBlendPreset calls it while holding one. The index is recorded even
// when there is no context to send it to.
void PRenderInterface::setBlendPreset(uint32_t preset) {
    if (preset >= PRESET_COUNT) return;
    s_presets.m_current = preset;
    SendPreset(m_context, preset);
}

uint32_t PRenderInterface::getBlendPreset() const { return s_presets.m_current; }

// Can be called again after a failure: if preset 3 fails, presets 0 to 2 are kept and the next
// call resumes at 3. Having no device yet counts as success and creates nothing.
PResult PRenderInterface::createBlendPresets() {
    if (m_device == nullptr) return PE_NOERR;
    PRenderContextLock lock;
    for (uint32_t preset = 0; preset < PRESET_COUNT; ++preset) {
        if (s_presets.m_states[preset] != nullptr) continue;
        s_presets.m_descs[preset] = PresetDesc(preset);
        if (m_device->CreateBlendState(&s_presets.m_descs[preset], &s_presets.m_states[preset]) != S_OK ||
            s_presets.m_states[preset] == nullptr) {
            // Cleared so that the next call tries this preset again instead of skipping it.
            s_presets.m_states[preset] = nullptr;
            return PE_UNKNOWN_ERROR;
        }
        SetDebugName(s_presets.m_states[preset], "BlendState");
    }
    return PE_NOERR;
}

// Forgets the state pointers without releasing them, so releaseBlendPresets has to run first if
// any were created.
PResult PRenderInterface::resetBlendPresets() {
    for (uint32_t preset = 0; preset < PRESET_COUNT; ++preset) {
        s_presets.m_descs[preset] = DefaultBlendDesc();
        s_presets.m_states[preset] = nullptr;
    }
    return PE_NOERR;
}

void PRenderInterface::releaseBlendPresets() {
    for (ID3D11BlendState*& state : s_presets.m_states) ReleaseAndClear(state);
    // With no current preset, the next selectBlendPreset sends its match even if it is the one
    // that was bound before.
    s_presets.m_current = NO_PRESET;
}

// Maps a full description to a preset by comparing only the two colour factors of target 0. The
// alpha factors, operations and write mask that reach the device are those of the chosen preset. A
// pair of factors found in no preset leaves the bound state as it is.
void PRenderInterface::selectBlendPreset(const D3D11_BLEND_DESC& desc) {
    PRenderContextLock lock;
    const D3D11_RENDER_TARGET_BLEND_DESC& wanted = desc.RenderTarget[0];
    // With blending off the factors do not matter, so the search is skipped and preset 6, whose
    // row has blending disabled, is sent each time.
    if (!wanted.BlendEnable) {
        s_presets.m_current = 6;
        SendPreset(m_context, 6);
        return;
    }
    for (uint32_t preset = 0; preset < PRESET_COUNT; ++preset) {
        const D3D11_RENDER_TARGET_BLEND_DESC& candidate = s_presets.m_descs[preset].RenderTarget[0];
        if (candidate.SrcBlend != wanted.SrcBlend || candidate.DestBlend != wanted.DestBlend) continue;
        // A match that is already current needs no device call. The scan still goes on, since rows
        // 0 and 6 hold the same factors.
        if (preset == s_presets.m_current) continue;
        setBlendPreset(preset);
        return;
    }
}

// ---- The state commands ----

void PRenderInterface::setBlendMode(bool enable, uint32_t source, uint32_t destination) {
    // Codes 6 and 7 are source alpha and inverse source alpha in BlendFactor. With
    // setBlendMode(true, 6, 7) the colour factors are the same pair, which selects preset 5;
    // (true, 1, 1) selects preset 1.
    setBlendModeSeparate(enable, source, destination, 6, 7);
}

// Stores the request in the render-state block, then selects at once, so the block and the device
// change in the same call.
void PRenderInterface::setBlendModeSeparate(bool enable, uint32_t source, uint32_t destination, uint32_t alphaSource,
                                            uint32_t alphaDestination) {
    m_renderState.m_blendDesc.IndependentBlendEnable = 0;
    D3D11_RENDER_TARGET_BLEND_DESC& target = m_renderState.m_blendDesc.RenderTarget[0];
    target.BlendEnable = enable ? 1 : 0;
    target.SrcBlend = BlendFactor(source);
    target.DestBlend = BlendFactor(destination);
    target.SrcBlendAlpha = BlendFactor(alphaSource);
    target.DestBlendAlpha = BlendFactor(alphaDestination);
    selectBlendPreset(m_renderState.m_blendDesc);
}

void PRenderInterface::setBlendOperation(uint32_t operation, uint32_t alphaOperation) {
    D3D11_RENDER_TARGET_BLEND_DESC& target = m_renderState.m_blendDesc.RenderTarget[0];
    target.BlendOp = BlendOperation(operation);
    target.BlendOpAlpha = BlendOperation(alphaOperation);
    selectBlendPreset(m_renderState.m_blendDesc);
}

// Like the cull, depth, stencil and write-mask setters below, this changes only the block and
// makes no device call.
void PRenderInterface::setFillMode(uint32_t fill) {
    m_renderState.m_rasterDesc.FillMode = fill == 1 ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
}

// A code of 3 or more keeps the previous cull mode, but the winding is still set back to clockwise
// front faces.
void PRenderInterface::setCullMode(uint32_t cull) {
    static const D3D11_CULL_MODE s_modes[3] = {D3D11_CULL_NONE, D3D11_CULL_FRONT, D3D11_CULL_BACK};
    if (cull < 3) m_renderState.m_rasterDesc.CullMode = s_modes[cull];
    m_renderState.m_rasterDesc.FrontCounterClockwise = 0;
}

void PRenderInterface::setDepthTest(bool enable, uint32_t comparison) {
    m_renderState.m_depthDesc.DepthEnable = enable ? 1 : 0;
    m_renderState.m_depthDesc.DepthFunc = Comparison(comparison);
}

void PRenderInterface::setDepthWrite(bool enable) {
    m_renderState.m_depthDesc.DepthWriteMask = enable ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
}

// The bits are Direct3D's own write-enable bits; red and alpha alone, for example, give 1 | 8 = 9.
void PRenderInterface::setColourWriteMask(bool red, bool green, bool blue, bool alpha) {
    m_renderState.m_blendDesc.RenderTarget[0].RenderTargetWriteMask =
        uint8_t((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

// The unnamed parameters are not read. Direct3D keeps a single read mask and write mask for both
// faces, so one pair is stored, cut to eight bits: 0x1FF becomes 0xFF.
void PRenderInterface::setStencil(bool enable, uint32_t frontComparison, uint32_t, uint32_t readMask,
                                  uint32_t frontFail, uint32_t frontDepthFail, uint32_t frontPass, uint32_t writeMask,
                                  uint32_t backComparison, uint32_t, uint32_t, uint32_t backFail,
                                  uint32_t backDepthFail, uint32_t backPass) {
    D3D11_DEPTH_STENCIL_DESC& depth = m_renderState.m_depthDesc;
    depth.StencilEnable = enable ? 1 : 0;
    depth.StencilReadMask = uint8_t(readMask);
    depth.StencilWriteMask = uint8_t(writeMask);
    depth.FrontFace = {StencilOperation(frontFail), StencilOperation(frontDepthFail), StencilOperation(frontPass),
                       Comparison(frontComparison)};
    depth.BackFace = {StencilOperation(backFail), StencilOperation(backDepthFail), StencilOperation(backPass),
                      Comparison(backComparison)};
}

// ---- The pixel stage's unordered-access views ----

void PRenderInterface::setPixelShaderUnorderedAccessViews(ID3D11UnorderedAccessView* const* views, uint32_t limit,
                                                          const uint32_t* initialCounts) {
    if (m_context == nullptr) return;
    if (limit > 8) limit = 8;
    // Render targets and writable views share one range of output slots, so the views start after
    // the last colour target. The views array is indexed by slot and limit is one past its last
    // slot: with one colour target and a limit of 4, views[1] to views[3] are bound. initialCounts
    // is indexed from the first bound view instead.
    const uint32_t first = m_boundColourCount;
    const uint32_t count = limit > first ? limit - first : 0;
    if (limit == m_boundUavCount) {
        bool same = true;
        for (uint32_t i = 0; i < count && same; ++i) {
            // An initial count of 0xFFFFFFFF keeps a view's hidden counter. Any other value has to
            // reach the device to set the counter, so the call cannot be skipped then, even for
            // the same views.
            same = views[first + i] == m_pixelWritableViews[i] && initialCounts[i] == 0xFFFFFFFFu;
        }
        if (same) return;
    }
    for (uint32_t i = 0; i < 8; ++i) m_pixelWritableViews[i] = i < count ? views[first + i] : nullptr;
    // This call sets colour targets, depth view and writable views together, so the targets
    // already bound are passed again to keep them.
    m_context->OMSetRenderTargetsAndUnorderedAccessViews(first, first ? m_boundViews : nullptr, m_boundDepthView,
                                                         first, count, m_pixelWritableViews, initialCounts);
    m_boundUavCount = limit;
}

}  // namespace Zodiv::PRendering
