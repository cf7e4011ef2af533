/*
 * Binds the pass, parameter rows and vertex streams of one draw after another, touching only what
 * differs from the draw before. It remembers that draw by pointer, so a record must stay valid and
 * unchanged until another is applied or reset is called.
 */
#include "Rendering/ZodivRenderingRenderPassStateCache.h"

#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"

namespace Zodiv::PRendering {

namespace {

// Copies the pass and row pointers into the form the bind functions take; the row contents are not
// copied.
PShaderParameterCapture CaptureOf(const PRenderDrawRecord& record) {
    PShaderParameterCapture capture;
    capture.m_pass = record.m_pass;
    for (uint32_t row = 0; row < 4; ++row) capture.m_rows[row] = record.m_rows[row];
    return capture;
}

}  // namespace

PRenderPassStateCache::PRenderPassStateCache(PRenderInterface* renderInterface) : m_renderInterface(renderInterface) {
    m_binding.m_renderInterface = renderInterface;
}

bool PRenderPassStateCache::applyDraw(const PRenderDrawRecord* record) {
    PShaderPassD3D11* pass = record->m_pass;
    if (pass == nullptr) return false;
    bool dirty[4] = {true, true, true, true};
    if (m_last != nullptr) {
        const bool passChanged = pass != m_last->m_pass;
        const PShaderParameterCapture last = CaptureOf(*m_last);
        for (uint32_t row = 0; row < 4; ++row) {
            // Another pass may lay out its rows differently, so a change of pass makes all four
            // dirty.
            dirty[row] = passChanged || record->m_rows[row] != m_last->m_rows[row];
            // Unbinding uses the old record, since its pass and row tell which slots were filled,
            // and comes before the new programs are bound.
            if (dirty[row]) UnbindShaderParameterRow(&m_binding, &last, row);
        }
        if (passChanged) {
            pass->applyRenderStates(m_renderInterface);
            pass->clearBoundPrograms(&m_binding);
            pass->bindPrograms(&m_binding);
        }
    } else {
        pass->bindPrograms(&m_binding);
        pass->applyRenderStates(m_renderInterface);
    }
    m_effectVariant = record->m_effectVariant;
    const PShaderParameterCapture capture = CaptureOf(*record);
    for (uint32_t row = 0; row < 4; ++row) {
        if (!dirty[row]) continue;
        BindShaderConstantBufferRow(&m_binding, &capture, row);
        BindShaderResourceRow(&m_binding, &capture, row);
    }
    // Every draw: a drawn clear in between replaces the input layout and the
    // vertex buffers. Streams that cannot be bound leave the last draw's
    // buffers in place, so the draw must not be issued.
    const bool streamsBound = BindShaderVertexStreams(&m_binding, &capture);
    BindShaderProgramResources(&m_binding);
    m_last = record;
    return streamsBound;
}

// Does nothing when no draw has been applied since the last reset.
void PRenderPassStateCache::reset() {
    if (m_last == nullptr) return;
    const PShaderParameterCapture last = CaptureOf(*m_last);
    for (uint32_t row = 0; row < 4; ++row) UnbindShaderParameterRow(&m_binding, &last, row);
    ResetShaderPassBinding(&m_binding);
    m_effectVariant = nullptr;
    m_last = nullptr;
}

}  // namespace Zodiv::PRendering
