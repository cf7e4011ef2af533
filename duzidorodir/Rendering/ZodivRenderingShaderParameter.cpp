// Packing of shader-parameter blocks.
#include "Rendering/ZodivRenderingShaderParameter.h"

#include <algorithm>

#include "ZodivClassDescriptor.h"
#include "ZodivClassLayout.h"
#include "ZodivMemory.h"

namespace Zodiv::PRendering {

namespace {

// The capture-buffer class whose slot a parameter kind fills; null for plain values.
const char* CaptureClassName(uint32_t parameterType) {
    switch (parameterType) {
        case 18: case 66: case 71: case 217: case 218: case 219: case 220:
            return "PShaderParameterCaptureBufferTexture2D";
        case 67:
            return "PShaderParameterCaptureBufferTexture3D";
        case 68:
            return "PShaderParameterCaptureBufferTextureCubeMap";
        case 19: case 74: case 144: case 145:
            return "PShaderParameterCaptureConstantBuffer";
        case 20: case 21: case 73:
            return "PShaderParameterCaptureBufferRWStructuredBuffer";
        case 72:
            return "PShaderParameterCaptureBufferStructuredBuffer";
        case 75:
            return "PShaderParameterCaptureBufferByteAddressBuffer";
        case 76:
            return "PShaderParameterCaptureBufferRWByteAddressBuffer";
        case 77:
            return "PShaderParameterCaptureBufferRWTexture2D";
        case 78:
            return "PShaderParameterCaptureBufferRWTexture3D";
        case 222: case 223: case 224: case 225:
            return "PShaderParameterCaptureBufferDataBlock";
        case 226:
            return "PShaderParameterCaptureBufferIndexDataBlock";
        default:
            return nullptr;
    }
}

// The largest power of two dividing size, at most 16; 1 for size 0.
uint32_t PlainAlignment(uint32_t size) {
    if (size == 0) return 1;
    uint32_t lowest = size & (~size + 1);
    return lowest > 16 ? 16 : lowest;
}

struct PackEntry {
    uint16_t m_offset = 0;
    uint16_t m_size = 0;
    uint32_t m_alignment = 1;
    int32_t m_index = -1;
    bool m_placed = false;
};

// Larger first; equal sizes by index, higher first.
bool PlacedBefore(const PackEntry* a, const PackEntry* b) {
    if (a->m_size != b->m_size) return a->m_size > b->m_size;
    return a->m_index > b->m_index;
}

uint32_t RoundUp(uint32_t value, uint32_t alignment) {
    uint32_t rest = value % alignment;
    return rest == 0 ? value : value + (alignment - rest);
}

// Size and alignment of every entry; false when a capture class is missing.
bool Measure(const PShaderParameterDefinition* definitions, uint32_t count, const PClassLayoutInterface* layout,
             PackEntry* entries) {
    for (uint32_t i = 0; i < count; ++i) {
        const PShaderParameterDefinition& definition = definitions[i];
        uint32_t elementSize;
        uint32_t alignment;
        if (const char* className = CaptureClassName(definition.m_parameterType)) {
            const PClassDescriptor* captureClass = AsClass(PType::FindType(className));
            if (captureClass == nullptr) return false;
            elementSize = layout->getClassSize(captureClass);
            alignment = layout->getClassAlignment(captureClass);
            if (alignment == 0) alignment = 1;
        } else {
            elementSize = GetDataTypeSize(definition.m_dataType);
            alignment = PlainAlignment(elementSize);
        }
        const uint32_t elements = definition.m_arrayElementCount ? definition.m_arrayElementCount : 1;
        entries[i].m_size = static_cast<uint16_t>(elementSize * elements);
        entries[i].m_alignment = alignment;
        entries[i].m_index = static_cast<int32_t>(i);
    }
    return true;
}

void Place(PackEntry* entry, uint32_t offset) {
    entry->m_offset = static_cast<uint16_t>(offset);
    entry->m_placed = true;
}

// Places the sorted entries from the cursor on; returns the end.
uint32_t PlaceAll(PackEntry** sorted, uint32_t count, uint32_t cursor) {
    for (uint32_t i = 0; i < count; ++i) {
        PackEntry* entry = sorted[i];
        if (entry->m_placed) continue;
        const uint32_t aligned = RoundUp(cursor, entry->m_alignment);
        uint32_t gap = aligned - cursor;
        // Fill the alignment gap with later, smaller entries that fit at the cursor.
        while (gap != 0) {
            bool placedAny = false;
            for (uint32_t j = i + 1; j < count && gap != 0; ++j) {
                PackEntry* filler = sorted[j];
                if (filler->m_placed || filler->m_size > gap || cursor % filler->m_alignment != 0) continue;
                Place(filler, cursor);
                cursor += filler->m_size;
                gap -= filler->m_size;
                placedAny = true;
            }
            if (!placedAny) break;
        }
        Place(entry, aligned);
        cursor = aligned + entry->m_size;
    }
    return cursor;
}

}  // namespace

PResult PackShaderParameterDefinitions(uint32_t startOffset, PShaderParameterDefinition* definitions, uint32_t count,
                                       uint32_t* endOffset, const PClassLayoutInterface* layout) {
    if (count == 0) {
        if (endOffset) *endOffset = startOffset;
        return PE_NOERR;
    }
    if (definitions == nullptr) return PE_NULL_POINTER;
    if (layout == nullptr) layout = PClassLayoutInterface::GetDefault();

    // Entries and the sort's pointers in one block: the count is data-driven,
    // so the pointers stay off the stack.
    void* block = AllocateMemory(size_t(count) * (sizeof(PackEntry) + sizeof(PackEntry*)));
    if (block == nullptr) return PE_OUT_OF_MEMORY;
    PackEntry* entries = static_cast<PackEntry*>(block);
    PackEntry** sorted = reinterpret_cast<PackEntry**>(entries + count);
    for (uint32_t i = 0; i < count; ++i) {
        new (&entries[i]) PackEntry();
        sorted[i] = &entries[i];
    }

    if (!Measure(definitions, count, layout, entries)) {
        FreeMemory(block);
        return PE_NOT_INITIALIZED;
    }
    std::sort(sorted, sorted + count, PlacedBefore);
    const uint32_t end = PlaceAll(sorted, count, startOffset);

    for (uint32_t i = 0; i < count; ++i) {
        PShaderParameterCaptureBufferLocationSize& location = definitions[i].m_bufferLoc;
        location.m_offset = entries[i].m_offset;
        location.m_size = static_cast<uint16_t>((location.m_size & ~PShaderParameterDefinition::SIZE_MASK) |
                                                (entries[i].m_size & PShaderParameterDefinition::SIZE_MASK));
    }
    if (endOffset) *endOffset = end;
    FreeMemory(block);
    return PE_NOERR;
}

}  // namespace Zodiv::PRendering
