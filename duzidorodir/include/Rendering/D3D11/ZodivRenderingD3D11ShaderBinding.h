#pragma once
// Binding shader passes for a draw: the pass's programs, each parameter row's
// values into the programs' constant-buffer images and its resources into
// their slot tables, and the tables sent to the device. Every stage keeps a
// cache of what the device was last sent, so only changed slot ranges reach
// it and binding the same tables again makes no call at all.
#include <cstdint>

#include "ZodivResult.h"

namespace platform::d3d11 {
class ID3D11Buffer;
}

namespace Zodiv::PRendering {

class PRenderInterface;
class PShaderPassD3D11;
class PShaderProgramD3D11;
class PShaderVertexProgramD3D11;
class PShaderFragmentProgramD3D11;
class PShaderGeometryProgramD3D11;
class PShaderComputeProgramD3D11;

// What the render thread has bound: the pass and its programs (each may be none).
struct PShaderPassBinding {
    PRenderInterface* m_renderInterface = nullptr;
    PShaderPassD3D11* m_pass = nullptr;
    PShaderVertexProgramD3D11* m_vertexProgram = nullptr;
    PShaderFragmentProgramD3D11* m_fragmentProgram = nullptr;
    PShaderGeometryProgramD3D11* m_geometryProgram = nullptr;
    PShaderComputeProgramD3D11* m_computeProgram = nullptr;
};

// A draw's parameters: the pass they were captured for and the blocks of the
// four parameter rows (null: the row is not bound).
struct PShaderParameterCapture {
    PShaderPassD3D11* m_pass = nullptr;
    uint8_t* m_rows[4] = {nullptr, nullptr, nullptr, nullptr};
};

// The pass and its programs recorded; each present program created when
// needed and its shader set through its stage's cache (vertex, geometry,
// pixel, compute). 0.
PResult BindShaderPass(PShaderPassBinding* binding, PShaderPassD3D11* pass);
// Sends each bound program's tables: own constant buffer, unordered-access
// views, shader, constant buffers, shader resources and samplers.
void BindShaderProgramResources(PShaderPassBinding* binding);
// Row values into each bound program's constant-buffer image. 0.
PResult BindShaderConstantBufferRow(PShaderPassBinding* binding, const PShaderParameterCapture* capture, uint32_t row);
// Row resources into each bound program's slot tables. 0.
PResult BindShaderResourceRow(PShaderPassBinding* binding, const PShaderParameterCapture* capture, uint32_t row);
// Clears the shader-resource and sampler slots the row set. 0.
PResult UnbindShaderParameterRow(PShaderPassBinding* binding, const PShaderParameterCapture* capture, uint32_t row);
// Forgets the pass and its programs. 0.
PResult ResetShaderPassBinding(PShaderPassBinding* binding);
// The bound vertex program's streams for a draw (its bindVertexStreams);
// true without a vertex program.
bool BindShaderVertexStreams(PShaderPassBinding* binding, const PShaderParameterCapture* capture);

// The caches start empty again: the device they described is gone.
void ResetShaderBindingCaches();
// No shader resource stays bound at any of the six stages (through their
// caches): what is about to be drawn into must not be read at once.
void ClearShaderResourceCaches(PRenderInterface* renderInterface);
// The render interface's own programs go through the same caches: a shader
// (null unsets it) of stage 0 vertex, 1 pixel, 2 geometry or 3 compute, and
// one constant buffer into a slot of a stage.
void SetShaderThroughCache(PRenderInterface* renderInterface, uint32_t stage, const void* shader);
void SetConstantBufferThroughCache(PRenderInterface* renderInterface, uint32_t stage, uint32_t slot,
                                   platform::d3d11::ID3D11Buffer* buffer);

}  // namespace Zodiv::PRendering
