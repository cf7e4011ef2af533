/*
 * Carries shader parameters from captured blocks to the Direct3D 11 context in two steps.
 * BindShaderPass picks the programs; the row functions then copy values into each program's
 * constant buffer image and views, samplers and buffers into its slot tables.
 * BindShaderProgramResources finally uploads the images and sends the tables, so it has to run
 * after the rows are bound. Shaders, constant buffers, shader resources and samplers go through
 * s_caches, which skips what the context already has; writable views do not. The cache therefore
 * has to match the real state of the context at all times.
 */
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderBinding.h"

#include <cstring>

#include "Rendering/D3D11/ZodivRenderingD3D11Buffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderInterface.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "ZodivPrint.h"
#include "d3d11/D3D11Device.h"

namespace Zodiv::PRendering {

using namespace platform::d3d11;

namespace {

// Cache stages: the four program stages, then hull and domain (resources and shader only).
enum CacheStage : uint32_t { CACHE_VERTEX, CACHE_PIXEL, CACHE_GEOMETRY, CACHE_COMPUTE, CACHE_HULL, CACHE_DOMAIN };

// What the context was last given, by cache stage and slot. Samplers and constant buffers have
// rows for the four program stages only, so a hull or domain index must not reach them. The
// pointers are kept for comparison and hold no references.
struct BindingCaches {
    ID3D11ShaderResourceView* m_shaderResources[6][PShaderProgramD3D11::SHADER_RESOURCE_SLOTS];
    ID3D11SamplerState* m_samplers[4][PShaderProgramD3D11::SAMPLER_SLOTS];
    ID3D11Buffer* m_constantBuffers[4][PShaderProgramD3D11::CONSTANT_BUFFER_SLOTS];
    const void* m_shaders[6];
};
// Touched only by the thread that plays batches, under the render-context lock.
BindingCaches s_caches = {};

// Sends the range from the first to the last entry that differs from the
// cache, after copying it into the cache; nothing when no entry differs.
template <class T>
void SendChanged(ID3D11DeviceContext* context, void (ID3D11DeviceContext::*set)(UINT, UINT, T* const*), T** cache,
                 T* const* table, uint32_t count) {
    // With eight slots of which 2 and 5 differ, first becomes 2 and last becomes 5, and slots 2 to
    // 5 go out in one call, the unchanged 3 and 4 among them.
    uint32_t first = 0;
    while (first < count && table[first] == cache[first]) ++first;
    if (first == count) return;
    // The backward search needs no lower bound: the entry at first is known to differ and stops
    // it.
    uint32_t last = count - 1;
    while (table[last] == cache[last]) --last;
    std::memcpy(cache + first, table + first, (last - first + 1) * sizeof(*cache));
    (context->*set)(first, last - first + 1, cache + first);
}

using Context = ID3D11DeviceContext;

void SendShaderResources(Context* context, uint32_t stage, ID3D11ShaderResourceView* const* table) {
    // The setters stand in CacheStage order, since the stage is used directly as the index. A
    // change to the enum has to be made here and in the sampler and constant buffer lists too.
    static void (Context::*const s_set[6])(UINT, UINT, ID3D11ShaderResourceView* const*) = {
        &Context::VSSetShaderResources, &Context::PSSetShaderResources, &Context::GSSetShaderResources,
        &Context::CSSetShaderResources, &Context::HSSetShaderResources, &Context::DSSetShaderResources};
    SendChanged(context, s_set[stage], s_caches.m_shaderResources[stage], table,
                PShaderProgramD3D11::SHADER_RESOURCE_SLOTS);
}

// A compute pass may write what the other stages read: their views go first.
void ClearShaderResources(Context* context, uint32_t stage) {
    // An all-null table goes through the cache like any other, so only the span of slots that
    // still holds views is sent, and clearing a stage twice costs no second call.
    static ID3D11ShaderResourceView* const s_none[PShaderProgramD3D11::SHADER_RESOURCE_SLOTS] = {};
    SendShaderResources(context, stage, s_none);
}

void SendSamplers(Context* context, uint32_t stage, ID3D11SamplerState* const* table) {
    static void (Context::*const s_set[4])(UINT, UINT, ID3D11SamplerState* const*) = {
        &Context::VSSetSamplers, &Context::PSSetSamplers, &Context::GSSetSamplers, &Context::CSSetSamplers};
    SendChanged(context, s_set[stage], s_caches.m_samplers[stage], table, PShaderProgramD3D11::SAMPLER_SLOTS);
}

void SendConstantBuffers(Context* context, uint32_t stage, ID3D11Buffer* const* table) {
    static void (Context::*const s_set[4])(UINT, UINT, ID3D11Buffer* const*) = {
        &Context::VSSetConstantBuffers, &Context::PSSetConstantBuffers, &Context::GSSetConstantBuffers,
        &Context::CSSetConstantBuffers};
    SendChanged(context, s_set[stage], s_caches.m_constantBuffers[stage], table,
                PShaderProgramD3D11::CONSTANT_BUFFER_SLOTS);
}

void SetShader(ID3D11DeviceContext* context, uint32_t stage, const void* shader) {
    // The cache is compared and updated before the call. A null shader is a normal value here and
    // switches the stage off.
    if (s_caches.m_shaders[stage] == shader) return;
    s_caches.m_shaders[stage] = shader;
    switch (stage) {
        case CACHE_VERTEX:
            context->VSSetShader(static_cast<ID3D11VertexShader*>(const_cast<void*>(shader)), nullptr, 0);
            break;
        case CACHE_PIXEL:
            context->PSSetShader(static_cast<ID3D11PixelShader*>(const_cast<void*>(shader)), nullptr, 0);
            break;
        case CACHE_GEOMETRY:
            context->GSSetShader(static_cast<ID3D11GeometryShader*>(const_cast<void*>(shader)), nullptr, 0);
            break;
        case CACHE_COMPUTE:
            context->CSSetShader(static_cast<ID3D11ComputeShader*>(const_cast<void*>(shader)), nullptr, 0);
            break;
    }
}

// A bound program with the stage its caches and location tables belong to.
struct BoundStage {
    PShaderProgramD3D11* m_program;
    const void* m_shader;
    // Two separate numberings: m_cacheStage indexes s_caches and the setter lists, m_passStage
    // selects the location table of a pass. They must not be exchanged.
    uint32_t m_cacheStage;
    uint32_t m_passStage;
};

// Present programs in the given order: vertex, pixel, geometry, compute when
// values and resources are written; vertex, geometry, pixel, compute when sent.
uint32_t BoundStages(const PShaderPassBinding* binding, bool sendOrder, BoundStage* out) {
    // The shader pointer is read at the time of the call, so a program has to have its shader
    // created before the stages are collected for sending. The output array needs room for four
    // entries.
    const BoundStage all[4] = {
        {binding->m_vertexProgram, binding->m_vertexProgram ? binding->m_vertexProgram->m_shader : nullptr,
         CACHE_VERTEX, PShaderPassD3D11::STAGE_VERTEX},
        {binding->m_fragmentProgram, binding->m_fragmentProgram ? binding->m_fragmentProgram->m_shader : nullptr,
         CACHE_PIXEL, PShaderPassD3D11::STAGE_FRAGMENT},
        {binding->m_geometryProgram, binding->m_geometryProgram ? binding->m_geometryProgram->m_shader : nullptr,
         CACHE_GEOMETRY, PShaderPassD3D11::STAGE_GEOMETRY},
        {binding->m_computeProgram, binding->m_computeProgram ? binding->m_computeProgram->m_shader : nullptr,
         CACHE_COMPUTE, PShaderPassD3D11::STAGE_COMPUTE},
    };
    static const uint32_t s_writeOrder[4] = {0, 1, 2, 3};
    static const uint32_t s_sendOrder[4] = {0, 2, 1, 3};
    uint32_t count = 0;
    // Both orders are arrays of the same type, so the conditional yields the array itself and the
    // loop can walk it. With vertex, pixel and geometry programs present, send order gives entries
    // 0, 2, 1.
    for (uint32_t i : sendOrder ? s_sendOrder : s_writeOrder) {
        if (all[i].m_program != nullptr) out[count++] = all[i];
    }
    return count;
}

// A binding without a render interface uses the global instance. The context may be null, which
// callers have to check.
ID3D11DeviceContext* ContextOf(const PShaderPassBinding* binding) {
    PRenderInterface* renderInterface =
        binding->m_renderInterface ? binding->m_renderInterface : &PRenderInterface::GetInstance();
    return renderInterface->getContext();
}

template <class Program>
void CreateWhenMissing(Program* program) {
    // A program that already has a shader is left alone, and an absent program is allowed.
    if (program != nullptr && program->m_shader == nullptr) program->createResources();
}

// Matrices stored column by column (four columns of `components` floats) go
// in as rows: row k holds component k of every column. A matrix whose first
// word has all bits set ends a shorter array.
void CopyTransposed(uint8_t* out, const uint8_t* in, uint32_t size, uint32_t components) {
    // Three components make 48 bytes per matrix and four make 64. The integer division below drops
    // an incomplete matrix at the end: 100 bytes with three components copy two matrices and leave
    // 4 bytes untouched.
    const uint32_t matrixBytes = components * 16;
    for (uint32_t m = 0; m < size / matrixBytes; ++m) {
        const uint8_t* source = in + m * matrixBytes;
        uint32_t firstWord;
        // Copied out instead of read through a cast, because the source is a plain byte pointer
        // with no promise of alignment.
        std::memcpy(&firstWord, source, 4);
        // Matrices after the end mark are not written, so the image keeps what it held there
        // before.
        if (firstWord == 0xFFFFFFFFu) break;
        float columns[16];
        float rows[16];
        std::memcpy(columns, source, matrixBytes);
        for (uint32_t k = 0; k < components; ++k) {
            // With three components, row 0 takes floats 0, 3, 6 and 9 and row 1 takes 1, 4, 7 and
            // 10. Each row is four floats long, so the result is as large as the source.
            for (uint32_t c = 0; c < 4; ++c) rows[k * 4 + c] = columns[c * components + k];
        }
        std::memcpy(out + m * matrixBytes, rows, matrixBytes);
    }
}

// Every parameter block starts with its size: a pass's location is read
// only from offset 4 on and only when all it reads ends inside the block.
bool InsideRow(const uint8_t* rowData, uint32_t offset, uint32_t bytes) {
    uint32_t rowSize;
    std::memcpy(&rowSize, rowData, sizeof(rowSize));
    // The sum is made in 64 bits because a 32-bit one could wrap round and pass. In a block of 64
    // bytes, offset 40 with 24 bytes ends exactly at the limit and is accepted, while offset 48
    // with 24 bytes is refused.
    return offset >= 4 && uint64_t(offset) + bytes <= rowSize;
}

// The bytes a capture record of the kind takes: its header, then one word
// per resource it may name.
uint32_t RecordBytes(uint32_t parameterType) {
    // The sizes follow from a 16-byte header and 8-byte pointers: one pointer gives 24, two give
    // 32, and the three that kind 76 may name give 40. A kind added to BindResources needs its
    // size here as well, otherwise only its header is checked before the record is read.
    switch (parameterType) {
        case 66: case 67: case 68: case 71: case 74: case 77: case 78: case 222: case 226: return 24;
        case 72: case 73: case 75: return 32;
        case 76: return 40;
        default: return uint32_t(sizeof(PShaderParameterCaptureBufferTextureBase));
    }
}

// Copies the values of one row into the program's constant buffer image in main memory. The device
// sees them only when BindShaderProgramResources uploads that image. A location that fails a check
// is passed over, and the image keeps its earlier bytes there.
void WriteValues(PShaderProgramD3D11* program, const PShaderPassParameterLocationTypesConstantBuffer& table,
                 const uint8_t* rowData, uint32_t row) {
    uint32_t count;
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer* locations = table.rowLocations(row, &count);
    uint8_t* image = program->m_constantBufferData.getData();
    const uint32_t imageSize = program->m_constantBufferData.getCount();
    for (uint32_t i = 0; i < count; ++i) {
        const PShaderParameterCaptureBufferLocationTypeConstantBuffer& location = locations[i];
        if (location.m_constantBufferLocation >= program->m_constantBufferSize) continue;
        if (!InsideRow(rowData, location.m_offset, location.m_size)) continue;
        // A loaded location is never allowed to write past the image.
        if (image == nullptr || uint64_t(location.m_constantBufferLocation) + location.m_size > imageSize) continue;
        uint8_t* target = image + location.m_constantBufferLocation;
        const uint8_t* source = rowData + location.m_offset;
        // Types 48 and 49 are matrices with three and four floats per column and have to be
        // turned; every other type is copied byte for byte.
        if (location.m_type == 48) {
            CopyTransposed(target, source, location.m_size, 3);
        } else if (location.m_type == 49) {
            CopyTransposed(target, source, location.m_size, 4);
        } else {
            std::memcpy(target, source, location.m_size);
        }
    }
}

template <class Slots>
ID3D11ShaderResourceView* ShaderView(const Slots& slots, uint32_t slot) {
    // An index past the end gives null, so a bad buffer index empties the slot instead of reading
    // beyond the array.
    return slot < slots.getCount() ? slots[slot].m_shaderResourceView : nullptr;
}
template <class Slots>
ID3D11UnorderedAccessView* WritableView(const Slots& slots, uint32_t slot) {
    return slot < slots.getCount() ? slots[slot].m_unorderedAccessView : nullptr;
}

// A data block's views of a buffer slot, only while the block is on the device.
template <class Block>
ID3D11ShaderResourceView* BoundBlockView(const Block* block, uint32_t slot) {
    // A missing block and a block that is not bound both end as null, so a caller that wants to
    // report the missing one has to test for it separately.
    return block != nullptr && block->isBound() ? ShaderView(block->m_buffers, slot) : nullptr;
}
template <class Block>
ID3D11UnorderedAccessView* BoundBlockWritableView(const Block* block, uint32_t slot) {
    return block != nullptr && block->isBound() ? WritableView(block->m_buffers, slot) : nullptr;
}

// Fills the program's slot tables from the records of one row. The context does not learn of the
// views and samplers until BindShaderProgramResources sends the tables; only constant buffer
// contents are uploaded on the way.
void BindResources(PShaderProgramD3D11* program, const PShaderPassParameterLocationTypesConstantBuffer& table,
                   const uint8_t* rowData, uint32_t row) {
    uint32_t count;
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer* locations = table.rowLocations(row, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = locations[i].m_constantBufferLocation;
        // All bits set marks a location without a slot. Left in, it would reach the constant
        // buffer case and print a warning for slot -1.
        if (slot == 0xFFFFFFFFu) continue;
        const uint32_t offset = locations[i].m_offset;
        // Records hold pointers: they lie on 8-byte steps of the block.
        if (offset % 8 != 0) continue;
        // The check has two steps because the size of a record depends on its kind: the header
        // must lie inside the block before the kind can be read, then the whole record must. Kind
        // 76 at offset 32 of a 64-byte block passes the first step if the header fits but fails
        // the second, as 32 + 40 is 72.
        if (!InsideRow(rowData, offset, uint32_t(sizeof(PShaderParameterCaptureBufferTextureBase)))) continue;
        const auto* header = reinterpret_cast<const PShaderParameterCaptureBufferTextureBase*>(rowData + offset);
        if (!InsideRow(rowData, offset, RecordBytes(header->m_parameterType))) continue;
        // Chooses one of the resource's buffer slots; the view helpers check it against the slot
        // count.
        const uint32_t b = header->m_textureBufferIndex;
        // Slots past a table are never written.
        const bool resourceSlot = slot < PShaderProgramD3D11::SHADER_RESOURCE_SLOTS;
        const bool writableSlot = slot < PShaderProgramD3D11::UNORDERED_ACCESS_SLOTS;
        // Stores the view even when it is null, so a slot never keeps the view of an earlier
        // record, and notes the row so that UnbindShaderParameterRow can find the slot again.
        auto setShaderView = [&](ID3D11ShaderResourceView* view) {
            if (!resourceSlot) return;
            program->m_shaderResources[slot] = view;
            program->m_slotOwnerRows[slot] = row;
        };
        // The owner is overwritten as well as the view. If an older row number stayed behind,
        // unbinding that row would remove a view it did not set.
        auto setRowlessShaderView = [&](ID3D11ShaderResourceView* view) {
            if (!resourceSlot) return;
            program->m_shaderResources[slot] = view;
            program->m_slotOwnerRows[slot] = PShaderProgramD3D11::NO_ROW;
        };
        // Writable views have no owner entry, so unbinding a row leaves them in the table until
        // another record replaces them.
        auto setWritable = [&](ID3D11UnorderedAccessView* view) {
            if (writableSlot) program->m_unorderedAccessViews[slot] = view;
        };
        switch (header->m_parameterType) {
            case 0:
                break;
            case 66: {
                const PTexture2D* texture = static_cast<const PShaderParameterCaptureBufferTexture2D*>(header)->m_texture;
                setShaderView(texture ? ShaderView(texture->m_buffers, b) : nullptr);
                break;
            }
            case 67: {
                const PTexture3D* texture = static_cast<const PShaderParameterCaptureBufferTexture3D*>(header)->m_texture;
                setShaderView(texture ? ShaderView(texture->m_buffers, b) : nullptr);
                break;
            }
            case 68: {
                const PTextureCubeMap* texture =
                    static_cast<const PShaderParameterCaptureBufferTextureCubeMap*>(header)->m_texture;
                setShaderView(texture ? ShaderView(texture->m_buffers, b) : nullptr);
                break;
            }
            case 71:
                if (slot < PShaderProgramD3D11::SAMPLER_SLOTS) {
                    // Null leaves the slot to Direct3D's default sampler state.
                    program->m_samplers[slot] = header->m_samplerState ? header->m_samplerState->m_samplerState : nullptr;
                    // Samplers share the owner array with the shader views and come after them, so
                    // sampler 2 uses entry SHADER_RESOURCE_SLOTS + 2.
                    program->m_slotOwnerRows[PShaderProgramD3D11::SHADER_RESOURCE_SLOTS + slot] = row;
                }
                break;
            case 72:
            case 75: {
                // A vertex data block on the device stands in for a missing buffer.
                const auto* record = static_cast<const PShaderParameterCaptureBufferStructuredBuffer*>(header);
                // The structured buffer wins when the record names both; the data block is looked
                // at only when the buffer is null.
                if (record->m_structuredBuffer != nullptr) {
                    setShaderView(ShaderView(record->m_structuredBuffer->m_buffers, b));
                } else {
                    setShaderView(BoundBlockView(record->m_dataBlock, b));
                }
                break;
            }
            case 73: {
                const auto* record = static_cast<const PShaderParameterCaptureBufferRWStructuredBuffer*>(header);
                if (record->m_rwStructuredBuffer != nullptr) {
                    setWritable(WritableView(record->m_rwStructuredBuffer->m_buffers, b));
                } else {
                    setWritable(BoundBlockWritableView(record->m_rwDataBlock, b));
                }
                break;
            }
            case 74: {
                if (slot >= PShaderProgramD3D11::CONSTANT_BUFFER_SLOTS) {
                    PrintTTY(PTTY_WARNING, "Invalid constant buffer location : %d", int(slot));
                    break;
                }
                PConstantBuffer* buffer = static_cast<const PShaderParameterCaptureConstantBuffer*>(header)->m_constantBuffer;
                ID3D11Buffer* deviceBuffer = nullptr;
                if (buffer != nullptr && b < buffer->m_buffers.getCount()) {
                    // The upload comes before m_buffer is read, so the pointer taken is the one
                    // that is valid after it. A missing buffer or an index past its slots puts
                    // null in the table.
                    buffer->uploadSlot(b);
                    deviceBuffer = buffer->m_buffers[b].m_buffer;
                }
                program->m_constantBuffers[slot] = deviceBuffer;
                break;
            }
            case 76: {
                const auto* record = static_cast<const PShaderParameterCaptureBufferRWByteAddressBuffer*>(header);
                if (record->m_rwStructuredBuffer != nullptr) {
                    setWritable(WritableView(record->m_rwStructuredBuffer->m_buffers, b));
                } else if (record->m_rwIndirectArgsBuffer != nullptr) {
                    // Shaders write through m_sourceView, and m_copyPending is raised as soon as
                    // the view is put in the table, not when a dispatch has run.
                    setWritable(record->m_rwIndirectArgsBuffer->m_sourceView);
                    record->m_rwIndirectArgsBuffer->m_copyPending = 1;
                } else {
                    setWritable(BoundBlockWritableView(record->m_rwDataBlock, b));
                }
                break;
            }
            case 77: {
                const PTexture2D* texture = static_cast<const PShaderParameterCaptureBufferRWTexture2D*>(header)->m_texture;
                setWritable(texture ? WritableView(texture->m_buffers, b) : nullptr);
                break;
            }
            case 78: {
                const PTexture3D* texture = static_cast<const PShaderParameterCaptureBufferRWTexture3D*>(header)->m_texture;
                setWritable(texture ? WritableView(texture->m_buffers, b) : nullptr);
                break;
            }
            // The mesh's own data, read through the view of its first buffer
            // slot. These slots belong to no row: only the next draw's
            // records replace them.
            case 222: {
                const PGeometry::PDataBlock* block =
                    static_cast<const PShaderParameterCaptureBufferDataBlock*>(header)->m_dataBlock;
                if (block == nullptr) {
                    PrintTTY(PTTY_WARNING, "Unable to provide a data block for data block shader parameter\n");
                }
                // Buffer slot 0 is used whatever index the header carries. A block that exists but
                // is not bound empties the slot without a warning.
                setRowlessShaderView(BoundBlockView(block, 0));
                break;
            }
            case 226: {
                const PGeometry::PIndexDataBlock* block =
                    static_cast<const PShaderParameterCaptureBufferIndexDataBlock*>(header)->m_indexDataBlock;
                if (block == nullptr) {
                    PrintTTY(PTTY_WARNING,
                             "Unable to provide an index data block for index data block shader parameter\n");
                }
                setRowlessShaderView(BoundBlockView(block, 0));
                break;
            }
            default:
                // An unknown kind leaves the tables as they were, so the slot keeps its earlier
                // content.
                PrintTTY(PTTY_WARNING, "Unknown texture type for captured texture : %d\n", int(header->m_parameterType));
                break;
        }
    }
}

}  // namespace

// Has to come before the row functions, since they work on the programs stored in the binding
// here. A null pass is allowed and clears all four programs and their shaders.
PResult BindShaderPass(PShaderPassBinding* binding, PShaderPassD3D11* pass) {
    binding->m_pass = pass;
    binding->m_vertexProgram = pass ? pass->m_vertexProgram : nullptr;
    binding->m_fragmentProgram = pass ? pass->m_fragmentProgram : nullptr;
    binding->m_geometryProgram = pass ? pass->m_geometryProgram : nullptr;
    binding->m_computeProgram = pass ? pass->m_computeProgram : nullptr;
    // Missing shaders are created before the SetShader calls below, which would otherwise switch
    // those stages off.
    CreateWhenMissing(binding->m_vertexProgram);
    CreateWhenMissing(binding->m_geometryProgram);
    CreateWhenMissing(binding->m_fragmentProgram);
    CreateWhenMissing(binding->m_computeProgram);
    ID3D11DeviceContext* context = ContextOf(binding);
    // Without a context the binding is still filled in and success is returned; nothing is sent.
    if (context == nullptr) return PE_NOERR;
    // Every stage is set, also those the pass lacks, so no shader of an earlier pass stays active.
    SetShader(context, CACHE_VERTEX, binding->m_vertexProgram ? binding->m_vertexProgram->m_shader : nullptr);
    SetShader(context, CACHE_GEOMETRY, binding->m_geometryProgram ? binding->m_geometryProgram->m_shader : nullptr);
    SetShader(context, CACHE_PIXEL, binding->m_fragmentProgram ? binding->m_fragmentProgram->m_shader : nullptr);
    SetShader(context, CACHE_COMPUTE, binding->m_computeProgram ? binding->m_computeProgram->m_shader : nullptr);
    return PE_NOERR;
}

// Sends everything the row functions gathered. Direct3D does not let a resource be bound for
// reading and writing at once, so for each stage the conflicting bindings are removed before the
// new ones are set.
void BindShaderProgramResources(PShaderPassBinding* binding) {
    PRenderInterface* renderInterface =
        binding->m_renderInterface ? binding->m_renderInterface : &PRenderInterface::GetInstance();
    ID3D11DeviceContext* context = renderInterface->getContext();
    if (context == nullptr) return;
    const bool level11 = PRenderInterface::GetInstance().getFeatureLevel() >= D3D_FEATURE_LEVEL_11_0;
    // Below feature level 11.0 a compute shader has a single writable slot and a pixel shader has
    // none, hence 1 here and 0 in the pixel case.
    const UINT writableSlots = level11 ? UINT(PShaderProgramD3D11::UNORDERED_ACCESS_SLOTS) : 1u;
    // An initial count with all bits set tells Direct3D to keep the hidden counter of an append or
    // consume buffer instead of resetting it.
    static const UINT s_keepCounts[PShaderProgramD3D11::UNORDERED_ACCESS_SLOTS] = {
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    static ID3D11UnorderedAccessView* const s_noViews[PShaderProgramD3D11::UNORDERED_ACCESS_SLOTS] = {};

    BoundStage stages[4];
    const uint32_t count = BoundStages(binding, true, stages);
    for (uint32_t i = 0; i < count; ++i) {
        PShaderProgramD3D11* program = stages[i].m_program;
        const uint32_t stage = stages[i].m_cacheStage;
        if (stage == CACHE_VERTEX || stage == CACHE_GEOMETRY) {
            // Buffers a compute pass wrote may be read now.
            context->CSSetUnorderedAccessViews(0, writableSlots, s_noViews, s_keepCounts);
        } else if (stage == CACHE_PIXEL) {
            renderInterface->setPixelShaderUnorderedAccessViews(program->m_unorderedAccessViews,
                                                                level11 ? writableSlots : 0, s_keepCounts);
        } else if (stage == CACHE_COMPUTE) {
            // The compute stage's own views are cleared too and come back from the program's table
            // further down.
            for (uint32_t other = CACHE_VERTEX; other <= CACHE_DOMAIN; ++other) ClearShaderResources(context, other);
            // A render target could be what the compute shader writes. Drawing after this needs
            // its targets set again.
            context->OMSetRenderTargets(0, nullptr, nullptr);
        }
        const uint32_t own = program->m_globalConstantBufferIndex;
        if (own != PShaderProgramD3D11::NO_CONSTANT_BUFFER && own < PShaderProgramD3D11::CONSTANT_BUFFER_SLOTS) {
            if (program->m_constantBuffer != nullptr && program->m_constantBufferData.getData() != nullptr) {
                const UINT bytes = program->m_constantBufferData.getCount();
                // The whole image goes up on each call, because the pointer cache compares only
                // buffer addresses and cannot notice changed contents.
                context->UpdateSubresource(program->m_constantBuffer, 0, nullptr,
                                           program->m_constantBufferData.getData(), bytes, bytes);
            }
            // The program's own buffer takes its slot last and so replaces any buffer a resource
            // record put there.
            program->m_constantBuffers[own] = program->m_constantBuffer;
        }
        if (stage == CACHE_COMPUTE) {
            // Set only after the shader views and render targets are gone. These views bypass the
            // cache and are sent each time.
            context->CSSetUnorderedAccessViews(0, writableSlots, program->m_unorderedAccessViews, s_keepCounts);
            renderInterface->forgetPixelShaderUnorderedAccessViews();
        }
        SetShader(context, stage, stages[i].m_shader);
        SendConstantBuffers(context, stage, program->m_constantBuffers);
        SendShaderResources(context, stage, program->m_shaderResources);
        SendSamplers(context, stage, program->m_samplers);
    }
}

PResult BindShaderConstantBufferRow(PShaderPassBinding* binding, const PShaderParameterCapture* capture, uint32_t row) {
    // A capture has rows 0 to 3. An absent capture, pass or row counts as nothing to do and is no
    // error.
    if (capture == nullptr || capture->m_pass == nullptr || row > 3 || capture->m_rows[row] == nullptr) return PE_NOERR;
    BoundStage stages[4];
    const uint32_t count = BoundStages(binding, false, stages);
    for (uint32_t i = 0; i < count; ++i) {
        WriteValues(stages[i].m_program, capture->m_pass->valueLocations(stages[i].m_passStage), capture->m_rows[row],
                    row);
    }
    return PE_NOERR;
}

// Like the constant buffer variant, but for slots. Where two rows name the same slot, the one
// bound later supplies the view and becomes its owner.
PResult BindShaderResourceRow(PShaderPassBinding* binding, const PShaderParameterCapture* capture, uint32_t row) {
    if (capture == nullptr || capture->m_pass == nullptr || row > 3 || capture->m_rows[row] == nullptr) return PE_NOERR;
    BoundStage stages[4];
    const uint32_t count = BoundStages(binding, false, stages);
    for (uint32_t i = 0; i < count; ++i) {
        BindResources(stages[i].m_program, capture->m_pass->resourceLocations(stages[i].m_passStage),
                      capture->m_rows[row], row);
    }
    return PE_NOERR;
}

// Empties only the tables of the programs; the context keeps the old views until the tables are
// sent again. Constant buffers have no owner row and stay.
PResult UnbindShaderParameterRow(PShaderPassBinding* binding, const PShaderParameterCapture*, uint32_t row) {
    BoundStage stages[4];
    const uint32_t count = BoundStages(binding, false, stages);
    for (uint32_t i = 0; i < count; ++i) {
        PShaderProgramD3D11* program = stages[i].m_program;
        for (uint32_t slot = 0; slot < PShaderProgramD3D11::SHADER_RESOURCE_SLOTS; ++slot) {
            if (program->m_slotOwnerRows[slot] == row) program->m_shaderResources[slot] = nullptr;
        }
        for (uint32_t slot = 0; slot < PShaderProgramD3D11::SAMPLER_SLOTS; ++slot) {
            if (program->m_slotOwnerRows[PShaderProgramD3D11::SHADER_RESOURCE_SLOTS + slot] == row) {
                program->m_samplers[slot] = nullptr;
            }
        }
    }
    return PE_NOERR;
}

// Puts the members back to their defaults except the render interface. The programs and their
// tables are not touched, so rows have to be unbound beforehand, while the binding still names the
// programs.
PResult ResetShaderPassBinding(PShaderPassBinding* binding) {
    PRenderInterface* renderInterface = binding->m_renderInterface;
    *binding = PShaderPassBinding();
    binding->m_renderInterface = renderInterface;
    return PE_NOERR;
}

// Forgets the cached state without a call to the context. This is right only when the context's
// own bindings are cleared as well; otherwise a null entry would count as already sent and the old
// object would stay bound.
void ResetShaderBindingCaches() { s_caches = BindingCaches(); }

void SetShaderThroughCache(PRenderInterface* renderInterface, uint32_t stage, const void* shader) {
    ID3D11DeviceContext* context = renderInterface ? renderInterface->getContext() : nullptr;
    // Hull and domain are turned away because SetShader has calls for the four program stages
    // only.
    if (context != nullptr && stage <= CACHE_COMPUTE) SetShader(context, stage, shader);
}

void SetConstantBufferThroughCache(PRenderInterface* renderInterface, uint32_t stage, uint32_t slot,
                                   ID3D11Buffer* buffer) {
    ID3D11DeviceContext* context = renderInterface ? renderInterface->getContext() : nullptr;
    if (context == nullptr || stage > CACHE_COMPUTE || slot >= PShaderProgramD3D11::CONSTANT_BUFFER_SLOTS) return;
    ID3D11Buffer* table[PShaderProgramD3D11::CONSTANT_BUFFER_SLOTS];
    // Works on a copy of the cached row. Writing the buffer into the cache itself would make
    // SendChanged find no difference and send nothing.
    std::memcpy(table, s_caches.m_constantBuffers[stage], sizeof(table));
    table[slot] = buffer;
    SendConstantBuffers(context, stage, table);
}

// Takes the shader views off all six stages while the programs' tables keep theirs, so the next
// BindShaderProgramResources puts them back.
void ClearShaderResourceCaches(PRenderInterface* renderInterface) {
    ID3D11DeviceContext* context = renderInterface ? renderInterface->getContext() : nullptr;
    if (context == nullptr) return;
    for (uint32_t stage = CACHE_VERTEX; stage <= CACHE_DOMAIN; ++stage) ClearShaderResources(context, stage);
}

}  // namespace Zodiv::PRendering
