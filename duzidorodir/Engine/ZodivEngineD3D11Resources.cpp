/*
 * Reads the index, vertex and texture bytes of a cluster from its stream and creates the buffers
 * and textures of the cluster's objects from them, then creates samplers, pass states and shader
 * programs, which are not handed the stream. RegisterD3D11Platform installs
 * CreateClusterD3D11Resources as the binary loader's resource loader. The stream is read strictly
 * forward, so the order of the steps, and for textures the order of the objects, must match the
 * order of the stored bytes. The first failure ends the work and is returned.
 */
#include "Engine/ZodivEngineD3D11Resources.h"

#include <algorithm>
#include <optional>

#include "Rendering/D3D11/ZodivRenderingD3D11Classes.h"
#include "Rendering/D3D11/ZodivRenderingD3D11DataBlock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11MeshSegment.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderContextLock.h"
#include "Rendering/D3D11/ZodivRenderingD3D11RenderStates.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "Serialization/ZodivSerializationStream.h"
#include "ZodivClassDescriptor.h"
#include "ZodivMemory.h"

namespace Zodiv {

using namespace PRendering;
using PSerialization::PStreamReader;
using PSerialization::PBinary::PD3D11LoadContext;

namespace {

// Every live object of T's class or a class derived from it, list by list
// and slot by slot; the first failure stops the walk.
template <class T, class Visit>
PResult ForEachObject(PCluster& cluster, Visit visit) {
    PClassDescriptor* type = GetTypeDescriptor<T>();
    for (PInstanceList* list = cluster.firstInstanceList(); list; list = cluster.nextInstanceList(list)) {
        // A list has one class for its objects, so a list of another class is skipped as a whole.
        if (list->m_liveCount == 0 || list->m_classDescriptor == nullptr || !list->m_classDescriptor->isTypeOf(type)) {
            continue;
        }
        // Runs over m_count slots rather than m_liveCount, because empty slots may lie between
        // live objects.
        for (uint32_t i = 0; i < list->m_count; ++i) {
            void* base = list->objectAtIndex(i);
            if (base == nullptr) continue;
            // The slot's address is taken as that of its PBase part. Casting through PBase lets
            // the compiler adjust the pointer where T's own address differs.
            if (PResult result = visit(*static_cast<T*>(static_cast<PBase*>(base))); result != PE_NOERR) return result;
        }
    }
    return PE_NOERR;
}

// Owned bytes, freed on every way out.
class PScratch {
public:
    ~PScratch() { FreeMemory(m_data); }
    // Call this once per object: it does not free an earlier block.
    bool allocate(uint64_t size) {
        m_size = size;
        // A size of 0 still asks for one byte, so that an empty block is not mistaken for a failed
        // allocation; size() reports 0 all the same.
        m_data = static_cast<uint8_t*>(AllocateAlignedMemory(size ? size : 1, 16));
        return m_data != nullptr;
    }
    uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

// Whether the stream still holds n bytes: sizes come from the file's header
// and are never allocated before the data behind them is known to be there.
bool StreamHolds(const PStreamReader& stream, uint64_t n) {
    const uint32_t size = stream.getSize();
    // With no known length the test can just require that the count fits 32 bits; a short stream
    // then shows up when it is read.
    if (size == PStreamReader::SIZE_UNKNOWN) return n <= 0xFFFFFFFFu;
    const uint32_t at = stream.getPosition();
    // The position is compared first because the subtraction is unsigned and would wrap. At
    // position 60 of 100 bytes, up to 40 more are accepted.
    return at <= size && n <= uint64_t(size - at);
}

// The order matters: a size the stream cannot back is refused before memory is asked for. A failed
// read is reported as PE_UNKNOWN_ERROR, whatever code the stream gave.
PResult ReadBlock(PStreamReader& stream, uint32_t size, PScratch& block) {
    if (!StreamHolds(stream, size)) return PE_UNKNOWN_ERROR;
    if (!block.allocate(size)) return PE_OUT_OF_MEMORY;
    return stream.read(block.data(), size) == PE_NOERR ? PE_NOERR : PE_UNKNOWN_ERROR;
}

// Bytes of a texture's stored levels: width x height (4 x 4 blocks for a
// compressed format) x depth per level, each size halved per level and never
// below 1; nothing when the levels cannot be valid.
std::optional<uint64_t> StoredBytes(const PTextureFormatBase& format, uint32_t width, uint32_t height, uint32_t depth,
                                    uint32_t mipmapCount, uint32_t faces) {
    // A shift by 32 or more is undefined for 32-bit sizes, so such a count is refused before the
    // loop.
    if (mipmapCount >= 32) return std::nullopt;
    uint64_t total = 0;
    // mipmapCount counts the levels after the first, hence the <=. A compressed 10 x 10 texture
    // with 4 bits per pixel and a count of 2 takes 12 x 12 / 2 = 72, 8 x 8 / 2 = 32 and 4 x 4 / 2
    // = 8 bytes, 112 in total.
    for (uint32_t level = 0; level <= mipmapCount; ++level) {
        uint64_t w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        const uint64_t d = std::max(depth >> level, 1u);
        if (format.isBlockCompressed()) {
            w = (w + 3) & ~uint64_t(3);
            h = (h + 3) & ~uint64_t(3);
        }
        total += format.m_bitsPerPixel * w * h / 8 * d;
    }
    return total * faces;
}

// Reads one texture's levels into the scratch buffer and creates it from them.
template <class Texture>
PResult CreateTextureFromStream(Texture& texture, uint32_t width, uint32_t height, uint32_t depth, uint32_t faces,
                                PStreamReader& stream, const PScratch& scratch) {
    const PTextureFormatBase* format = texture.m_format;
    if (format == nullptr) return PE_INSUFFICIENT_INFO;
    const std::optional<uint64_t> bytes =
        StoredBytes(*format, width, height, depth, texture.m_mipmapCount, faces);
    // A texture larger than the header's largest cannot fit the scratch buffer.
    if (!bytes || *bytes > scratch.size()) return PE_CORRUPT;
    if (stream.read(scratch.data(), uint32_t(*bytes)) != PE_NOERR) return PE_UNKNOWN_ERROR;
    if (format == PTextureFormatBase::GetUnknown()) return PE_INSUFFICIENT_INFO;
    // A cube map, read with six faces, gets no unordered view even when its flag asks for one.
    const bool unorderedView = faces == 1 && (texture.m_textureFlags & PTEXTURE_UNORDERED_ACCESS) != 0;
    if (PResult result = texture.createTexture(scratch.data(), true, unorderedView, false); result != PE_NOERR) {
        return result;
    }
    // When createTexture reports no error but has left the texture uncreated, createResources
    // decides the result.
    return texture.isCreated() ? PE_NOERR : texture.createResources();
}

// A data block's immutable buffers from its bytes in the area, its offset
// then 0. Bytes outside the area make the file corrupt: never read past it.
template <class Block>
PResult CreateBlockBuffers(Block& block, uint32_t& offset, const PScratch& area) {
    // Added in 64 bits, so a large offset cannot wrap round and pass the test.
    if (uint64_t(offset) + block.m_dataSize > area.size()) return PE_CORRUPT;
    // The block gets the start of the area, not of its own bytes, so its offset must still be
    // intact here and is cleared only afterwards.
    const PResult result = block.createFromClusterData(area.data());
    offset = 0;
    return result;
}

// Steps 2 to 4 of the tail, under the render-context lock.
PResult CreateDataResources(PD3D11LoadContext& context, PStreamReader& stream, PCluster& cluster) {
    // A size of 0 means that the stream holds no such part, and nothing is read for it. Each area
    // is freed at the end of its block, before the next part is read.
    if (context.m_indexDataSize != 0) {
        PScratch indices;
        if (PResult result = ReadBlock(stream, context.m_indexDataSize, indices); result != PE_NOERR) return result;
        if (PResult result = ForEachObject<PGeometry::PIndexDataBlockD3D11>(
                cluster, [&](PGeometry::PIndexDataBlockD3D11& block) {
                    return CreateBlockBuffers(block, block.m_offsetInIndexBuffer, indices);
                });
            result != PE_NOERR) {
            return result;
        }
        // Then the blocks that mesh segments embed.
        if (PResult result = ForEachObject<PGeometry::PMeshSegmentD3D11>(
                cluster, [&](PGeometry::PMeshSegmentD3D11& segment) {
                    // An embedded block is a member of its segment and not an entry of an instance
                    // list, so the walk above does not reach it. Its offset counts from the start
                    // of the same index area.
                    return CreateBlockBuffers(segment.m_indexData, segment.m_indexData.m_offsetInIndexBuffer, indices);
                });
            result != PE_NOERR) {
            return result;
        }
    }
    if (context.m_vertexDataSize != 0) {
        PScratch vertices;
        if (PResult result = ReadBlock(stream, context.m_vertexDataSize, vertices); result != PE_NOERR) return result;
        if (PResult result = ForEachObject<PGeometry::PDataBlockD3D11>(cluster, [&](PGeometry::PDataBlockD3D11& block) {
                return CreateBlockBuffers(block, block.m_offsetInVertexBuffer, vertices);
            });
            result != PE_NOERR) {
            return result;
        }
    }
    if (context.m_textureDataSize == 0) return PE_NOERR;
    // The largest texture lies in the rest of the stream.
    if (!StreamHolds(stream, context.m_textureDataSize)) return PE_UNKNOWN_ERROR;
    PScratch scratch;
    // One buffer serves the textures in turn, each read overwriting the last. It has twice the
    // declared size, and CreateTextureFromStream checks against that: with 4096 declared, a
    // texture of up to 8192 bytes is accepted.
    if (!scratch.allocate(uint64_t(context.m_textureDataSize) * 2)) return PE_OUT_OF_MEMORY;
    // Textures carry no offsets: each takes the next bytes of the stream. Changing the order of
    // the three walks would give textures each other's bytes.
    if (PResult result = ForEachObject<PTexture2D>(cluster, [&](PTexture2D& texture) {
            return CreateTextureFromStream(texture, texture.m_width, texture.m_height, 1, 1, stream, scratch);
        });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = ForEachObject<PTexture3D>(cluster, [&](PTexture3D& texture) {
            return CreateTextureFromStream(texture, texture.m_width, texture.m_height, texture.m_depth, 1, stream, scratch);
        });
        result != PE_NOERR) {
        return result;
    }
    return ForEachObject<PTextureCubeMap>(cluster, [&](PTextureCubeMap& texture) {
        // Six square faces share one size and one mipmap count, so the stored size is that of one
        // face times six.
        return CreateTextureFromStream(texture, texture.m_size, texture.m_size, 1, 6, stream, scratch);
    });
}

}  // namespace

PResult CreateClusterD3D11Resources(PD3D11LoadContext& context, PStreamReader& stream, PCluster& cluster) {
    if (context.m_indexDataSize != 0 || context.m_vertexDataSize != 0 || context.m_textureDataSize != 0) {
        // The lock covers just the steps that use the stream's data; it is released before the
        // samplers, states and programs are created.
        PRenderContextLock lock;
        if (PResult result = CreateDataResources(context, stream, cluster); result != PE_NOERR) return result;
    }
    if (PResult result = ForEachObject<PSamplerState>(cluster, [](PSamplerState& s) { return s.createResources(); });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = ForEachObject<PShaderPassStateD3D11>(
            cluster, [](PShaderPassStateD3D11& state) { return state.createResources(); });
        result != PE_NOERR) {
        return result;
    }
    // These states are members of their passes, which the walk over separate state objects does
    // not visit.
    if (PResult result = ForEachObject<PShaderPassD3D11>(
            cluster, [](PShaderPassD3D11& pass) { return pass.m_state.createResources(); });
        result != PE_NOERR) {
        return result;
    }
    // The programs by stage: vertex, fragment, geometry, compute.
    if (PResult result = ForEachObject<PShaderVertexProgramD3D11>(
            cluster, [](PShaderVertexProgramD3D11& program) { return program.createResources(); });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = ForEachObject<PShaderFragmentProgramD3D11>(
            cluster, [](PShaderFragmentProgramD3D11& program) { return program.createResources(); });
        result != PE_NOERR) {
        return result;
    }
    if (PResult result = ForEachObject<PShaderGeometryProgramD3D11>(
            cluster, [](PShaderGeometryProgramD3D11& program) { return program.createResources(); });
        result != PE_NOERR) {
        return result;
    }
    return ForEachObject<PShaderComputeProgramD3D11>(
        cluster, [](PShaderComputeProgramD3D11& program) { return program.createResources(); });
}

PResult RegisterD3D11Platform() {
    RegisterD3D11Classes();
    PSerialization::PBinary::SetClusterResourceLoader(CreateClusterD3D11Resources);
    return PE_NOERR;
}

void UnregisterD3D11Platform() {
    // Clears the loader, so the binary loader no longer calls into this code. The class
    // registration is not undone here.
    PSerialization::PBinary::SetClusterResourceLoader(nullptr);
}

}  // namespace Zodiv
