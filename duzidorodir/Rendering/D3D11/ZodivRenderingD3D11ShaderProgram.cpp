/*
 * Registers the shader program classes and turns their compiled bytecode into D3D11 shaders,
 * constant buffers and, for the vertex stage, an input layout. Each stage's createResources goes
 * through CreateStage, which makes the shader and then the constant buffer under the context lock;
 * existing objects are kept, so new bytecode takes effect only after releaseResources. Before a
 * draw, bindVertexStreams turns the stream records in row 3 of a parameter capture into vertex
 * buffer bindings, and it needs the device input layout to exist by then.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"

#include <cstring>
#include <memory>
#include <new>

#include "Geometry/Base/ZodivGeometryVertexStream.h"
#include "Rendering/D3D11/ZodivRenderingD3D11BufferSlot.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "ZodivPrint.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// Programs are built only by their records (the loader); these are the records' operations.
template <class T>
bool ConstructProgram(void* blockStart) {
    // Placement new runs only the constructor; the caller provides storage that is large enough
    // and aligned for T.
    new (blockStart) T();
    return true;
}
template <class T>
bool DestroyProgram(void* objectStart) {
    // Only the destructor runs here. The storage stays with the caller, matching ConstructProgram,
    // which did not allocate it.
    std::destroy_at(static_cast<T*>(objectStart));
    return true;
}

}  // namespace

ZODIV_ABSTRACT_CLASS(PShaderProgramBase, PBase) {}

// The null operations mean this common base has no way to be built or destroyed through its
// record; only the stage classes registered below supply them.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PShaderProgramD3D11, PShaderProgramBase, nullptr, nullptr) {
    ZODIV_MEMBER(m_compiledCode, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_constantBufferSize, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_globalConstantBufferIndex, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_shaderProfile, PCLASSMEMBER_READ_ONLY);
}

#define ZODIV_PROGRAM_CLASS(T, Parent) \
    ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(T, Parent, ConstructProgram<T>, DestroyProgram<T>)

ZODIV_PROGRAM_CLASS(PShaderVertexProgramD3D11, PShaderProgramD3D11) {
    ZODIV_MEMBER(m_inputLayout, PCLASSMEMBER_READ_ONLY);
}
ZODIV_PROGRAM_CLASS(PShaderFragmentProgramD3D11, PShaderProgramD3D11) {}
ZODIV_PROGRAM_CLASS(PShaderGeometryProgramD3D11, PShaderProgramD3D11) {}
ZODIV_PROGRAM_CLASS(PShaderComputeProgramD3D11, PShaderProgramD3D11) {}
ZODIV_PROGRAM_CLASS(PShaderVertexProgram, PShaderVertexProgramD3D11) {}
ZODIV_PROGRAM_CLASS(PShaderFragmentProgram, PShaderFragmentProgramD3D11) {}
ZODIV_PROGRAM_CLASS(PShaderGeometryProgram, PShaderGeometryProgramD3D11) {}
ZODIV_PROGRAM_CLASS(PShaderComputeProgram, PShaderComputeProgramD3D11) {}

PShaderProgramD3D11::PShaderProgramD3D11() {
    for (uint32_t& row : m_slotOwnerRows) row = NO_ROW;
}

// Just two profiles can be refused, each against its own minimum level; any other profile code
// passes. For example, a vs50 program on a 10_1 device is refused because 10_1 is below 11_0,
// while a vs41 program on the same device is accepted.
bool PShaderProgramD3D11::profileSupported(uint32_t code50, uint32_t code41, const char* stage) const {
    const uint32_t level = PRenderInterface::GetInstance().getFeatureLevel();
    const bool refused = (m_shaderProfile == code50 && level < D3D_FEATURE_LEVEL_11_0) ||
                         (m_shaderProfile == code41 && level < D3D_FEATURE_LEVEL_10_1);
    if (refused) PrintTTY(PTTY_WARNING, "Unable to compile %s shader - profile not supported.\n", stage);
    return !refused;
}

// Does nothing when the buffer exists, when the program has no constants or when there is no
// device, and reports success in all three cases. The size is passed on unrounded, and D3D11 takes
// constant buffers only in multiples of 16 bytes, so a size of 20 would end in PE_INVALID.
PResult PShaderProgramD3D11::createConstantBuffer() {
    if (m_constantBuffer != nullptr || m_constantBufferSize == 0) return PE_NOERR;
    ID3D11Device* device = GetDevice();
    if (device == nullptr) return PE_NOERR;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = m_constantBufferSize;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    if (device->CreateBuffer(&desc, nullptr, &m_constantBuffer) != S_OK || m_constantBuffer == nullptr) {
        // A null pointer is what lets a later call try again.
        m_constantBuffer = nullptr;
        PrintTTY(PTTY_WARNING, "Constant buffer creation failed");
        return PE_INVALID;
    }
    SetDebugName(m_constantBuffer, "PShaderProgramConstantBuffer");
    // The image keeps its storage when it already has the size; otherwise fresh
    // storage, or the old image when the heap refuses.
    if (m_constantBufferData.getCount() != m_constantBufferSize || !m_constantBufferData.isOwned()) {
        uint8_t* storage = static_cast<uint8_t*>(AllocateAlignedMemory(m_constantBufferSize, 16));
        if (storage != nullptr) m_constantBufferData.setArray(storage, m_constantBufferSize);
    }
    return PE_NOERR;
}

// The slots share one plain pointer and no reference is taken here, so the default sampler has to
// outlive its use by the program.
void PShaderProgramD3D11::resetSamplers() {
    ID3D11SamplerState* sampler = PRenderInterface::GetInstance().getDefaultSampler().m_samplerState;
    for (ID3D11SamplerState*& slot : m_samplers) slot = sampler;
}

// Emptying the image together with the buffer makes the next createConstantBuffer start afresh:
// the null buffer passes its first check and the zero count forces new storage.
void PShaderProgramD3D11::releaseConstantBuffer() {
    ReleaseAndClear(m_constantBuffer);
    m_constantBufferData.setArray(nullptr, 0);
}

// ---- The stages: the same steps with their own shader kind ----

namespace {

template <class Program, class Create>
PResult CreateStage(Program* program, uint32_t code50, uint32_t code41, const char* stage, Create create) {
    // The lock is held until the function returns, so it covers both the shader and the constant
    // buffer.
    PRenderContextLock lock;
    ID3D11Device* device = GetDevice();
    // An existing shader skips the profile check as well as the creation, which makes repeated
    // createResources calls cheap.
    if (program->m_shader == nullptr) {
        if (device == nullptr) return PE_NOERR;
        // An unsupported profile is not an error: the shader stays null and the constant buffer is
        // still created.
        if (program->profileSupported(code50, code41, stage)) {
            // A refused creation leaves the stage unbound; the draw goes on without it.
            if (create(device, program->m_compiledCode.getData(), program->m_compiledCode.getCount(),
                       &program->m_shader) != S_OK) {
                program->m_shader = nullptr;
            }
        }
    }
    // Reached without a device only when the shader already existed, since the branch above has
    // returned otherwise.
    if (device == nullptr) return PE_NOERR;
    return program->createConstantBuffer();
}

}  // namespace

PResult PShaderVertexProgramD3D11::createResources() {
    const PResult result = CreateStage(this, ShaderProfileCode("vs50"), ShaderProfileCode("vs41"), "vertex",
                                       [](ID3D11Device* device, const void* code, SIZE_T size, ID3D11VertexShader** out) {
                                           return device->CreateVertexShader(code, size, nullptr, out);
                                       });
    // CreateStage also answers PE_NOERR when there is no device, so the device is checked again
    // before the layout is built.
    if (result != PE_NOERR || GetDevice() == nullptr) return result;
    // The layout is given the bytecode because D3D11 matches an input layout against the vertex
    // shader's input signature. A failure here returns before the samplers are reset.
    const PResult layout = m_inputLayout.createResources(m_compiledCode);
    if (layout != PE_NOERR) return layout;
    resetSamplers();
    return PE_NOERR;
}

PResult PShaderFragmentProgramD3D11::createResources() {
    // The stage result is not passed on. A constant buffer failure shows only as the printed
    // warning, and this method returns PE_NOERR either way, unlike the vertex stage. The geometry
    // and compute stages do the same.
    CreateStage(this, ShaderProfileCode("ps50"), ShaderProfileCode("ps41"), "pixel",
                [](ID3D11Device* device, const void* code, SIZE_T size, ID3D11PixelShader** out) {
                    return device->CreatePixelShader(code, size, nullptr, out);
                });
    if (GetDevice() != nullptr) resetSamplers();
    return PE_NOERR;
}

PResult PShaderGeometryProgramD3D11::createResources() {
    CreateStage(this, ShaderProfileCode("gs50"), ShaderProfileCode("gs41"), "geometry",
                [](ID3D11Device* device, const void* code, SIZE_T size, ID3D11GeometryShader** out) {
                    return device->CreateGeometryShader(code, size, nullptr, out);
                });
    if (GetDevice() != nullptr) resetSamplers();
    return PE_NOERR;
}

PResult PShaderComputeProgramD3D11::createResources() {
    CreateStage(this, ShaderProfileCode("cs50"), ShaderProfileCode("cs41"), "compute",
                [](ID3D11Device* device, const void* code, SIZE_T size, ID3D11ComputeShader** out) {
                    return device->CreateComputeShader(code, size, nullptr, out);
                });
    if (GetDevice() != nullptr) resetSamplers();
    return PE_NOERR;
}

// Collects everything into local arrays first and touches the context only at the end, so a false
// return leaves the previous bindings as they were.
bool PShaderVertexProgramD3D11::bindVertexStreams(PRenderInterface* renderInterface,
                                                  const PShaderParameterCapture* capture) {
    if (m_inputLayout.m_deviceInputLayout == nullptr) return false;
    // Nothing captured for the streams counts as success and binds nothing, but only once the
    // input layout is known to exist.
    if (capture == nullptr || capture->m_pass == nullptr || capture->m_rows[3] == nullptr) return true;
    constexpr uint32_t SLOTS = D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
    // Zeroed entries matter: slots without a stream are passed as null buffers, which unbinds what
    // an earlier draw left there.
    ID3D11Buffer* buffers[SLOTS] = {};
    UINT strides[SLOTS] = {};
    UINT offsets[SLOTS] = {};
    const PArray<PShaderParameterCaptureBufferLocation>& locations = capture->m_pass->m_streamLocations;
    const uint32_t count = locations.getCount() < SLOTS ? locations.getCount() : SLOTS;
    // A record is read only inside row 3, behind its size word.
    uint32_t rowSize;
    std::memcpy(&rowSize, capture->m_rows[3], sizeof(rowSize));
    for (uint32_t slot = 0; slot < count; ++slot) {
        const uint32_t offset = locations[slot].m_offset;
        // The record is read in place, so its offset must be a multiple of 8; with the size word
        // in front, the smallest accepted offset is 8, as 4 passes the first test and fails the
        // second. The sum is taken in 64 bits because an offset such as 0xFFFFFFF8 plus 16 would
        // wrap to 8 in 32 bits and pass.
        if (offset < 4 || offset % 8 != 0 || uint64_t(offset) + sizeof(PShaderParameterCaptureBufferStream) > rowSize) {
            return false;
        }
        const auto* record = reinterpret_cast<const PShaderParameterCaptureBufferStream*>(capture->m_rows[3] +
                                                                                          locations[slot].m_offset);
        const PGeometry::PDataBlock* block = record->m_dataBlock;
        if (block == nullptr || !block->isBound()) return false;
        // An index past the block's buffers leaves the slot's buffer null instead of failing the
        // whole call.
        if (record->m_bufferIndex < block->m_buffers.getCount()) {
            buffers[slot] = block->m_buffers[record->m_bufferIndex].m_buffer;
        }
        strides[slot] = block->m_stride;
        // The block's start and the stream's place within it add up: a block at 256 with a stream
        // at 12 gives 268. A null stream counts as 0.
        offsets[slot] = block->m_offsetInVertexBuffer + (record->m_vertexStream ? record->m_vertexStream->m_offset : 0);
    }
    PRenderContextLock lock;
    ID3D11DeviceContext* context = renderInterface->getContext();
    if (context == nullptr) return false;
    // A 10_0 device has 16 input slots.
    const UINT slots = renderInterface->getFeatureLevel() == D3D_FEATURE_LEVEL_10_0 ? 16 : SLOTS;
    context->IASetVertexBuffers(0, slots, buffers, strides, offsets);
    context->IASetInputLayout(m_inputLayout.m_deviceInputLayout);
    return true;
}

bool BindShaderVertexStreams(PShaderPassBinding* binding, const PShaderParameterCapture* capture) {
    // A pass without a vertex program has no streams to bind, which is success and not a failure.
    if (binding->m_vertexProgram == nullptr) return true;
    return binding->m_vertexProgram->bindVertexStreams(binding->m_renderInterface, capture);
}

// Clearing the shader pointer is what makes CreateStage build it again on the next
// createResources.
void PShaderVertexProgramD3D11::releaseResources() {
    ReleaseAndClear(m_shader);
    releaseConstantBuffer();
    m_inputLayout.releaseDeviceLayout();
}
void PShaderFragmentProgramD3D11::releaseResources() {
    ReleaseAndClear(m_shader);
    releaseConstantBuffer();
}
void PShaderGeometryProgramD3D11::releaseResources() {
    ReleaseAndClear(m_shader);
    releaseConstantBuffer();
}
void PShaderComputeProgramD3D11::releaseResources() {
    ReleaseAndClear(m_shader);
    releaseConstantBuffer();
}

}  // namespace Zodiv::PRendering
