/*
 * Builds a sprite cluster in stages on one shared cluster writer, which belongs to the mesh
 * writer. A stage adds lists of objects, then records pointers between them by list number, so a
 * stage can only point at lists that already exist: effect, then texture and sampler, then the
 * material's parameter buffer, then the quad that uses them, then the collection, atlas
 * description and animations. Results of the single steps are gathered and looked at together, and
 * the first failure is returned before any file bytes are produced. The block offsets at the top
 * tie the parts together, since the effect's definitions, the copy ranges of its programs and the
 * parameter buffer's bytes must agree on them. The seed list at the end runs the same path on two
 * sample sources in both byte orders.
 */
#include "ZodivSpriteWriter.h"

#include <cstring>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/D3D11/ZodivRenderingD3D11TextureFormat.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scene/ZodivWorldMatrix.h"
#include "SpritePrograms.h"
#include "Sprite/ZodivSpriteCollection.h"
#include "Sprite/ZodivTextureAtlas.h"
#include "ZodivMeshWriter.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PSprite;
namespace d3d = platform::d3d11;

namespace {

// Where the sprite effect's values go: parameter blocks and the programs' b0
// (see Sprite.hlsl).
enum : uint16_t {
    // The material block is packed without gaps from here: colour 32 to 48, texture record 48 to
    // 72, sampler record 72 to 96. A record may therefore take at most 24 bytes; moving one offset
    // means moving those after it and MATERIAL_SIZE.
    COLOUR_OFFSET = 32,   // material block
    TEXTURE_OFFSET = 48,  // material block, a texture record
    SAMPLER_OFFSET = 72,  // material block, a sampler record
    MATERIAL_SIZE = 96,
    // One 4 x 4 float matrix of 64 bytes, so the block ends at 16 + 64 = 80.
    MVP_OFFSET = 16,      // per-object block
    PER_OBJECT_SIZE = 80,
    // The last of the four records starts at 16 + 3 * 24 = 88 and ends at 112, the block's size.
    STREAMS_OFFSET = 16,  // per-pass block: four stream records, 24 bytes apart
    PER_PASS_SIZE = 112,
    CONSTANTS_SIZE = 80,  // b0: spriteColor at 0, modelviewproj at 16
};
// One vertex stream and three instance transform streams. The type and semantic tables in
// AddEffect have an entry per stream, and PER_PASS_SIZE has to grow by 24 for another one.
constexpr uint32_t STREAM_COUNT = 4;

// The offset counts from the start of the whole parameter block, header included, which is why
// AddParameterBuffer subtracts the header size when it fills the bytes behind it.
PShaderParameterDefinition Definition(uint8_t parameterType, uint8_t dataType, uint16_t offset, uint16_t size) {
    PShaderParameterDefinition definition;
    definition.m_parameterType = parameterType;
    definition.m_dataType = dataType;
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    return definition;
}

// Describes one copy: size bytes at offset in a parameter block go to where in the program's
// constants. The colour goes from 32 in the material block to 0 in b0, the matrix from 16 in the
// per-object block to 16 in b0. For the texture and the sampler, where is 0 in both cases.
PShaderParameterCaptureBufferLocationTypeConstantBuffer Location(uint16_t offset, uint32_t where, uint32_t size,
                                                                 uint8_t type) {
    PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
    location.m_offset = offset;
    location.m_constantBufferLocation = where;
    location.m_size = size;
    location.m_type = type;
    return location;
}

// The terminating zero is counted, so "spin" is stored as 5 bytes and an empty name as 1.
// Characters are one byte each, which makes the byte size and the element count the same number.
PResult AddText(PClusterWriter& writer, uint32_t list, uint32_t object, const char* member, const std::string& text) {
    const uint32_t bytes = uint32_t(text.size() + 1);
    return writer.addArray(list, object, member, text.c_str(), bytes, bytes);
}

// The quad: four corners, two triangles, drawn with material 0.
PMeshSource MakeQuad(uint32_t variantList, uint32_t bufferList) {
    PMeshSource quad;
    PMeshSource::Segment segment;
    // Counter-clockwise seen from +z, starting at the lower left; the index list below relies on
    // this order.
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (const auto& corner : corners) {
        // The braces zero the members that are not set here, z among them, so the quad lies in the
        // plane z = 0.
        PMeshSource::Vertex vertex{};
        vertex.m_position[0] = corner[0];
        vertex.m_position[1] = corner[1];
        vertex.m_normal[2] = 1.0f;
        vertex.m_st[0] = corner[0] + 0.5f;
        // v runs against y because the atlas stores its top row first: the upper left corner
        // (-0.5, 0.5) gets (0, 0) and the lower left (-0.5, -0.5) gets (0, 1).
        vertex.m_st[1] = 0.5f - corner[1];
        segment.m_vertices.push_back(vertex);
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the same winding,
    // facing +z like the normals.
    segment.m_indices = {0, 1, 2, 0, 2, 3};
    quad.m_segments.push_back(segment);
    PMeshSource::Material material;
    // The material names its effect variant and parameter buffer by list number, so both lists
    // must be in the writer before the quad is made.
    material.m_variantList = int32_t(variantList);
    material.m_bufferList = int32_t(bufferList);
    quad.m_materials.push_back(material);
    return quad;
}

// The effect, its variant, pass, shader, programs and input layout. Returns
// the variant's list through variantList.
PResult AddEffect(PClusterWriter& writer, uint32_t* variantList) {
    using namespace spriteprograms;
    PEffect effect;
    PNodeContext noSwitches;
    // The variant starts without an effect; the link back to it is recorded as a pointer between
    // the two lists further down.
    PEffectVariant variant(nullptr);
    variant.m_largestShaderPassCount = 1;
    // Tweakable parameters live in the material block and untweakable ones in the per-object
    // block. The two definition ranges linked below follow the same split.
    variant.m_tweakableParameterBufferSize = MATERIAL_SIZE;
    variant.m_untweakableParameterBufferSize = PER_OBJECT_SIZE;
    PSceneRenderPass scenePass;
    PShader shader;
    shader.m_parameterBufferSize = PER_PASS_SIZE;
    // One flag for each of the three blocks the programs read: colour and resources, matrix, and
    // streams.
    shader.m_parameterBufferFrequenciesRequired = PShader::ROW_MATERIAL | PShader::ROW_PER_OBJECT | PShader::ROW_PER_PASS;
    PShaderStreamDefinition streams[STREAM_COUNT];
    PShaderParameterCaptureBufferLocation streamLocations[STREAM_COUNT];
    // The stream definitions and the pass's stream locations must give the same places in the
    // per-pass block: 16, 40, 64 and 88.
    for (uint32_t i = 0; i < STREAM_COUNT; ++i) {
        streams[i].m_bufferLoc.m_offset = uint16_t(STREAMS_OFFSET + 24 * i);
        streamLocations[i].m_offset = uint16_t(STREAMS_OFFSET + 24 * i);
    }
    // Index i means the same stream in this table, in the stream definitions, in the input layout
    // and in the semantics, so a change of order has to be made in all of them.
    PGeometry::PRenderDataType* const types[STREAM_COUNT] = {
        &PGeometry::g_renderDataTypeVertex, &PGeometry::g_renderDataTypeInstanceTransform0,
        &PGeometry::g_renderDataTypeInstanceTransform1, &PGeometry::g_renderDataTypeInstanceTransform2};
    // The order matters: the first three are linked as the tweakable range and the last as the
    // untweakable one. A new material parameter has to go before modelviewproj, and the ranges
    // below have to move with it.
    PShaderParameterDefinition definitions[4] = {
        Definition(65, 3, COLOUR_OFFSET, 16),
        Definition(66, 52, TEXTURE_OFFSET, uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D))),
        Definition(71, 52, SAMPLER_OFFSET, uint16_t(sizeof(PShaderParameterCaptureBufferSampler))),
        Definition(132, 49, MVP_OFFSET, 64)};
    // Matched to the definitions by index alone.
    const char* const names[4] = {"spriteColor", "SpriteAtlasTexture", "PointClampSampler", "modelviewproj"};

    // Back to front as uploaded: blended in order, no depth.
    PShaderPass pass;
    // With culling off, a sprite whose transform mirrors the quad, and so reverses its winding, is
    // still drawn.
    pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
    pass.m_state.m_depthDesc.DepthEnable = 0;
    pass.m_state.m_depthDesc.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ZERO;
    d3d::D3D11_RENDER_TARGET_BLEND_DESC& blend = pass.m_state.m_blendDesc.RenderTarget[0];
    // Colour becomes source * a + target * (1 - a). A texel of the "glass" cell has a = 0x80 /
    // 255, about 0.5, so white over black gives mid grey.
    blend.BlendEnable = 1;
    blend.SrcBlend = d3d::D3D11_BLEND_SRC_ALPHA;
    blend.DestBlend = d3d::D3D11_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = d3d::D3D11_BLEND_OP_ADD;
    // Alpha uses a factor of one so that coverage adds up as a + target * (1 - a): 0.5 over an
    // empty target stays 0.5, where SRC_ALPHA would make it 0.25.
    blend.SrcBlendAlpha = d3d::D3D11_BLEND_ONE;
    blend.DestBlendAlpha = d3d::D3D11_BLEND_INV_SRC_ALPHA;
    blend.BlendOpAlpha = d3d::D3D11_BLEND_OP_ADD;
    // Entry 2 of these tables covers values from the per-object block and entry 1 those from the
    // material block. Start and count select a range in the location arrays written below, so the
    // counts must equal the lengths of those arrays.
    pass.m_vertexParameterLocation.m_parameterStart[2] = 0;
    pass.m_vertexParameterLocation.m_parameterCount[2] = 1;
    pass.m_fragmentParameterLocation.m_parameterStart[1] = 0;
    pass.m_fragmentParameterLocation.m_parameterCount[1] = 1;
    // Two resources, the texture and then the sampler, both from the material block.
    pass.m_fragmentTexParameterLocation.m_parameterStart[1] = 0;
    pass.m_fragmentTexParameterLocation.m_parameterCount[1] = 2;
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer vertexValues[1] = {Location(MVP_OFFSET, 16, 64, 49)};
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer fragmentValues[1] = {
        Location(COLOUR_OFFSET, 0, 16, 3)};
    const PShaderParameterCaptureBufferLocationTypeConstantBuffer fragmentResources[2] = {
        Location(TEXTURE_OFFSET, 0, sizeof(PShaderParameterCaptureBufferTexture2D), 52),
        Location(SAMPLER_OFFSET, 0, sizeof(PShaderParameterCaptureBufferSampler), 52)};

    // Both programs declare the full 80 bytes of b0, although the vertex program's locations fill
    // only the matrix and the fragment program's only the colour.
    PShaderVertexProgram vertex;
    vertex.m_constantBufferSize = CONSTANTS_SIZE;
    vertex.m_globalConstantBufferIndex = 0;
    vertex.m_shaderProfile = ShaderProfileCode("vs50");
    PShaderFragmentProgram fragment;
    fragment.m_constantBufferSize = CONSTANTS_SIZE;
    fragment.m_globalConstantBufferIndex = 0;
    fragment.m_shaderProfile = ShaderProfileCode("ps50");
    PStreamInputDescD3D11 inputs[STREAM_COUNT];
    const char* const semantics[STREAM_COUNT] = {"POSITION", "TEXCOORD", "TEXCOORD", "TEXCOORD"};
    for (uint32_t i = 0; i < STREAM_COUNT; ++i) {
        // Positions are three floats; an instance transform stream delivers four floats per
        // element.
        inputs[i].m_d3dFormat = i == 0 ? d3d::DXGI_FORMAT_R32G32B32_FLOAT : d3d::DXGI_FORMAT_R32G32B32A32_FLOAT;
        inputs[i].m_inputSlot = i;
        // The index is that of the stream and does not restart per semantic, which gives
        // POSITION0, TEXCOORD1, TEXCOORD2 and TEXCOORD3. The vertex shader's input signature has
        // to use the same numbers.
        inputs[i].m_semanticIndex = i;
    }

    // All lists are added before the first link, because effect and variant point at each other
    // and a link needs the list numbers of both ends.
    const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t contexts = writer.addInstanceList(GetTypeDescriptor<PNodeContext>(), &noSwitches, 1);
    const uint32_t variants = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    const uint32_t scenePasses = writer.addInstanceList(GetTypeDescriptor<PSceneRenderPass>(), &scenePass, 1);
    const uint32_t shaders = writer.addInstanceList(GetTypeDescriptor<PShader>(), &shader, 1);
    const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PShaderStreamDefinition>(), streams, STREAM_COUNT);
    const uint32_t definitionList = writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(), definitions, 4);
    const uint32_t passes = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), &pass, 1);
    const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertex, 1);
    const uint32_t fragmentList = writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), &fragment, 1);
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs, STREAM_COUNT);
    *variantList = variants;

    // A braced list is evaluated from left to right, so the one-element array for m_effectVariants
    // is set up before the pointer that goes into it. The definitions are shared out here: three
    // from index 0 as tweakable, one from index 3 as untweakable. Pass type and render types are
    // engine objects that are in no list of the cluster, hence user fixups.
    std::vector<PResult> results = {
        writer.addPointer(effects, 0, "m_contextVariantSwitches", contexts, 0, 0, 1),
        writer.addPointerArray(effects, 0, "m_effectVariants", 1),
        writer.addPointer(effects, 0, "m_effectVariants", variants, 0, 0, 0),
        writer.addPointer(variants, 0, "m_effect", effects, 0),
        writer.addPointer(variants, 0, "m_sceneRenderPasses", scenePasses, 0, 0, 1),
        writer.addPointer(variants, 0, "m_tweakableShaderParameterDefinitions", definitionList, 0, 0, 3),
        writer.addPointer(variants, 0, "m_untweakableShaderParameterDefinitions", definitionList, 3, 0, 1),
        writer.addUserFixupPointer(scenePasses, 0, "m_passType", &GetTransparentPassType()),
        writer.addPointer(scenePasses, 0, "m_shaders", shaders, 0, 0, 1),
        writer.addPointer(shaders, 0, "m_passes", passes, 0, 0, 1),
        writer.addPointer(shaders, 0, "m_streamDefinitionsForPasses", streamList, 0, 0, STREAM_COUNT),
        writer.addPointer(passes, 0, "m_vertexProgram", vertexList, 0),
        writer.addPointer(passes, 0, "m_fragmentProgram", fragmentList, 0),
        writer.addArray(passes, 0, "m_streamLocations", streamLocations, sizeof(streamLocations), STREAM_COUNT),
        writer.addArray(passes, 0, "m_vertexParameterLocation.m_parameterLocations.m_els", vertexValues,
                        sizeof(vertexValues), 1),
        writer.addArray(passes, 0, "m_fragmentParameterLocation.m_parameterLocations.m_els", fragmentValues,
                        sizeof(fragmentValues), 1),
        writer.addArray(passes, 0, "m_fragmentTexParameterLocation.m_parameterLocations.m_els", fragmentResources,
                        sizeof(fragmentResources), 2),
        writer.addArray(vertexList, 0, "m_compiledCode", g_spriteVS, g_spriteVSSize, g_spriteVSSize),
        writer.addArray(fragmentList, 0, "m_compiledCode", g_spritePS, g_spritePSSize, g_spritePSSize),
        writer.addPointer(vertexList, 0, "m_inputLayout.m_streams.m_els", inputList, 0, 0, STREAM_COUNT),
    };
    for (uint32_t i = 0; i < 4; ++i) results.push_back(AddText(writer, definitionList, i, "m_name.m_buffer", names[i]));
    // A stream definition and its input element get the same render type, which keeps the effect's
    // view of stream i and the input layout's in step.
    for (uint32_t i = 0; i < STREAM_COUNT; ++i) {
        results.push_back(writer.addUserFixupPointer(streamList, i, "m_renderType", types[i]));
        results.push_back(writer.addUserFixupPointer(inputList, i, "m_renderType", types[i]));
        results.push_back(AddText(writer, inputList, i, "m_semantic.m_buffer", semantics[i]));
    }
    // The steps have all run by now; the caller gets the first error in the order in which they
    // were made.
    for (PResult result : results) {
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// The material's parameter buffer (a header list): white tint, the atlas
// texture's record and the sampler's. Returns its list through bufferList.
PResult AddParameterBuffer(PClusterWriter& writer, uint32_t variantList, uint32_t textureList, uint32_t samplerList,
                           uint32_t* bufferList) {
    // Default records that serve as byte patterns; their pointers to texture and sampler are
    // recorded separately below.
    PShaderParameterCaptureBufferTexture2D textureRecord;
    PShaderParameterCaptureBufferSampler samplerRecord;
    // Measures where a member lies inside its record from the two addresses, so the pointer
    // offsets follow the record's layout without numbers of their own.
    const auto at = [](const void* member, const void* object) {
        return uint32_t(static_cast<const uint8_t*>(member) - static_cast<const uint8_t*>(object));
    };
    const uint32_t header = sizeof(PParameterBuffer);
    // The colour must start at or behind the end of the header. Otherwise COLOUR_OFFSET - header,
    // being unsigned, would wrap to a huge index.
    if (header > COLOUR_OFFSET) return PE_INVALID;
    // Holds only what follows the header, so block offset p is found at bytes[p - header]. The gap
    // between header and colour stays zero.
    std::vector<uint8_t> bytes(MATERIAL_SIZE - header, 0);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(&bytes[COLOUR_OFFSET - header], white, sizeof(white));
    std::memcpy(&bytes[TEXTURE_OFFSET - header], static_cast<const void*>(&textureRecord), sizeof(textureRecord));
    std::memcpy(&bytes[SAMPLER_OFFSET - header], static_cast<const void*>(&samplerRecord), sizeof(samplerRecord));
    // Describes those same bytes in block order: four floats, which end at 48 where the texture
    // record starts, then the sampler record.
    const std::vector<PClusterWriter::Child> children = {
        {GetTypeDescriptor<float>(), COLOUR_OFFSET - header, 4},
        {GetTypeDescriptor<PShaderParameterCaptureBufferTexture2D>(), 0, 1},
        {GetTypeDescriptor<PShaderParameterCaptureBufferSampler>(), 0, 1},
    };
    PParameterBuffer buffer;
    // This size covers the whole block with its header, unlike bytes.size().
    buffer.m_parameterBufferSize = MATERIAL_SIZE;
    const uint32_t list = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &buffer, 1);
    *bufferList = list;
    // The child bytes are attached first, then pointers are placed inside them. These offsets
    // count from the block's start, so no header is subtracted. The sampler is linked twice, once
    // in the texture's record and once in its own.
    const PResult results[] = {
        writer.addPointer(list, 0, "m_effectVariant", variantList, 0),
        writer.setHeaderChildren(list, bytes.data(), uint32_t(bytes.size()), children),
        writer.addPointerAtOffset(list, 0, TEXTURE_OFFSET + at(&textureRecord.m_texture, &textureRecord), textureList, 0),
        writer.addPointerAtOffset(list, 0, TEXTURE_OFFSET + at(&textureRecord.m_samplerState, &textureRecord),
                                  samplerList, 0),
        writer.addPointerAtOffset(list, 0, SAMPLER_OFFSET + at(&samplerRecord.m_samplerState, &samplerRecord),
                                  samplerList, 0),
    };
    for (PResult result : results) {
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

}  // namespace

// The free list is kept in the index map itself: a free ID holds the next free one. For n = 3 the
// map is {1, 2, 3}, where the last entry equals the capacity and so names no ID. With n = 0 the
// map is empty and the cluster writer leaves the array out.
void SetFreshCollection(PSpriteSource& source, uint32_t n) {
    source.m_maxSpriteCount = n;
    source.m_currentSpriteCount = 0;
    source.m_nextAvailableSpriteID = 0;
    source.m_indexMap.resize(n);
    for (uint32_t i = 0; i < n; ++i) source.m_indexMap[i] = i + 1;
}

PSpriteSource MakeSampleSprites() {
    PSpriteSource source;
    SetFreshCollection(source, 8);
    source.m_atlasWidth = 3 * SAMPLE_CELL;
    source.m_atlasHeight = SAMPLE_CELL;
    // Widened before multiplying, so the product is not cut to 32 bits.
    source.m_atlasTexels.resize(size_t(source.m_atlasWidth) * source.m_atlasHeight);
    for (uint32_t y = 0; y < SAMPLE_CELL; ++y) {
        for (uint32_t x = 0; x < source.m_atlasWidth; ++x) {
            uint32_t texel = 0;
            if (x < SAMPLE_CELL)
                texel = x < SAMPLE_CELL / 2 ? 0xFF0000FFu : 0xFF00FF00u;  // red, then green
            else if (x < 2 * SAMPLE_CELL)
                texel = 0xFFFF0000u;  // blue
            else
                texel = 0x80FFFFFFu;  // white, half covering
            source.m_atlasTexels[size_t(y) * source.m_atlasWidth + x] = texel;
        }
    }
    const char* const names[3] = {"split", "blue", "glass"};
    // The cells start at x = 0, 16 and 32. Their order must match the SAMPLE_ constants, because
    // the animation below uses those as indices into this vector.
    for (uint32_t i = 0; i < 3; ++i) source.m_subTextures.push_back({names[i], i * SAMPLE_CELL, 0, SAMPLE_CELL, SAMPLE_CELL});
    source.m_animations.push_back({"spin", {SAMPLE_SPLIT, SAMPLE_BLUE, SAMPLE_GLASS}});
    source.m_animationInstances = 2;
    return source;
}

// The source is checked before anything is built, and the result of meshes.write is returned only
// if all links were recorded without error.
PResult WriteSpriteCluster(const PSpriteSource& source, std::vector<uint8_t>& file, bool otherByteOrder) {
    if (source.m_atlasTexels.size() != size_t(source.m_atlasWidth) * source.m_atlasHeight) return PE_INVALID;
    // The sums are made in 64 bits: x = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits and
    // pass. Touching the edge is allowed, as with the third sample cell, where 32 + 16 = 48 equals
    // the atlas width.
    for (const PSpriteSource::SubTexture& sub : source.m_subTextures) {
        if (uint64_t(sub.m_x) + sub.m_width > source.m_atlasWidth ||
            uint64_t(sub.m_y) + sub.m_height > source.m_atlasHeight)
            return PE_INVALID;
    }
    // Looked up by name among the engine's formats, so the engine must be running at this point.
    PTextureFormat* rgba = PTextureFormat::Find("RGBA8");
    if (rgba == nullptr) return PE_NOT_INITIALIZED;

    PMeshClusterWriter meshes(otherByteOrder);
    // A reference into the mesh writer: the lists added here and those added by addMesh end up in
    // the same cluster and share one numbering.
    PClusterWriter& writer = meshes.writer();
    uint32_t variantList = 0;
    if (PResult result = AddEffect(writer, &variantList); result != PE_NOERR) return result;

    PTexture2D atlas;
    atlas.m_width = source.m_atlasWidth;
    atlas.m_height = source.m_atlasHeight;
    atlas.m_mipmapCount = 0;
    atlas.m_maxMipLevel = 0;
    atlas.m_textureFlags = 0;
    const uint32_t textureList = writer.addInstanceList(GetTypeDescriptor<PTexture2D>(), &atlas, 1);
    // The format is an engine object and not part of any list here, so it is recorded as a user
    // fixup.
    std::vector<PResult> results = {writer.addUserFixupPointer(textureList, 0, "m_format", rgba)};
    // Four bytes per texel and the full-size level only: the sample atlas gives 48 * 16 * 4 = 3072
    // bytes.
    writer.addTextureData(source.m_atlasTexels.data(), uint32_t(source.m_atlasTexels.size() * 4));
    // Texels as they are: the cells' edges stay sharp.
    PSamplerState sampler;
    sampler.m_minFilter = PSAMPLER_FILTER_NEAREST;
    sampler.m_magFilter = PSAMPLER_FILTER_NEAREST;
    const uint32_t samplerList = writer.addInstanceList(GetTypeDescriptor<PSamplerState>(), &sampler, 1);
    uint32_t bufferList = 0;
    // Needs the numbers of all three lists made so far; the list it returns goes into the quad's
    // material.
    if (PResult result = AddParameterBuffer(writer, variantList, textureList, samplerList, &bufferList);
        result != PE_NOERR)
        return result;

    // The quad has no hierarchy, so its material list follows its mesh list.
    uint32_t meshList = 0;
    if (PResult result = meshes.addMesh(MakeQuad(variantList, bufferList), &meshList); result != PE_NOERR)
        return result;
    // This holds only while addMesh puts the material list directly behind the mesh list. If the
    // quad gained data that adds a list in between, m_material would point at the wrong list.
    const uint32_t materialList = meshList + 1;

    PSpriteCollection collection;
    // Counts and free-list head are taken over without comparing them with the index map, so a
    // source can describe any state of a collection.
    collection.m_maxSpriteCount = source.m_maxSpriteCount;
    collection.m_currentSpriteCount = source.m_currentSpriteCount;
    collection.m_nextAvailableSpriteID = source.m_nextAvailableSpriteID;
    collection.m_sort = source.m_sort;
    const uint32_t collectionList = writer.addInstanceList(GetTypeDescriptor<PSpriteCollection>(), &collection, 1);
    results.push_back(writer.addPointer(collectionList, 0, "m_mesh", meshList, 0));
    results.push_back(writer.addPointer(collectionList, 0, "m_material", materialList, 0));
    results.push_back(writer.addPointer(collectionList, 0, "m_textureAtlas", textureList, 0));
    // An empty map gets no array at all, whatever m_maxSpriteCount says.
    if (!source.m_indexMap.empty()) {
        results.push_back(writer.addArray(collectionList, 0, "m_indexMap", source.m_indexMap.data(),
                                          uint32_t(source.m_indexMap.size() * 4), uint32_t(source.m_indexMap.size())));
    }

    // The atlas description: its sub-textures in texture-size units.
    const uint32_t subCount = uint32_t(source.m_subTextures.size());
    PTextureAtlasInfo atlasInfo;
    // Written even when there are no sub-textures, since animations point at it in any case.
    const uint32_t atlasList = writer.addInstanceList(GetTypeDescriptor<PTextureAtlasInfo>(), &atlasInfo, 1);
    results.push_back(writer.addPointer(atlasList, 0, "m_texture", textureList, 0));
    if (subCount != 0) {
        std::vector<PSubTextureInfo> subs(subCount);
        for (uint32_t i = 0; i < subCount; ++i) {
            const PSpriteSource::SubTexture& in = source.m_subTextures[i];
            // Texels become fractions of the atlas: "blue" at x = 16 in a 48 x 16 atlas gets
            // uOrigin 1/3, vOrigin 0, width 1/3 and height 1.
            subs[i].m_uOrigin = float(in.m_x) / float(source.m_atlasWidth);
            subs[i].m_vOrigin = float(in.m_y) / float(source.m_atlasHeight);
            subs[i].m_textureSizeX = float(in.m_width) / float(source.m_atlasWidth);
            subs[i].m_textureSizeY = float(in.m_height) / float(source.m_atlasHeight);
        }
        const uint32_t subList = writer.addInstanceList(GetTypeDescriptor<PSubTextureInfo>(), subs.data(), subCount);
        for (uint32_t i = 0; i < subCount; ++i)
            results.push_back(AddText(writer, subList, i, "m_name.m_buffer", source.m_subTextures[i].m_name));
        results.push_back(writer.addPointer(atlasList, 0, "m_subTextures", subList, 0, 0, subCount));
    }

    const uint32_t animationCount = uint32_t(source.m_animations.size());
    // Instances are nested in this branch because they point at animation 0; without an animation
    // m_animationInstances has no effect.
    if (animationCount != 0) {
        // Default objects: name, atlas and frames are all attached through the writer below.
        std::vector<PSpriteAnimationInfo> animations(animationCount);
        const uint32_t animationList =
            writer.addInstanceList(GetTypeDescriptor<PSpriteAnimationInfo>(), animations.data(), animationCount);
        for (uint32_t i = 0; i < animationCount; ++i) {
            const PSpriteSource::Animation& in = source.m_animations[i];
            results.push_back(AddText(writer, animationList, i, "m_name.m_buffer", in.m_name));
            results.push_back(writer.addPointer(animationList, i, "m_textureAtlasInfo", atlasList, 0));
            // Frames are indices into m_subTextures. An animation without frames keeps its name
            // and atlas link but gets no array.
            if (!in.m_frames.empty()) {
                results.push_back(writer.addArray(animationList, i, "m_subTextureIDs", in.m_frames.data(),
                                                  uint32_t(in.m_frames.size() * 4), uint32_t(in.m_frames.size())));
            }
        }
        const uint32_t instanceCount = source.m_animationInstances;
        if (instanceCount != 0) {
            std::vector<PWorldMatrix> matrices(instanceCount);
            std::vector<PSpriteAnimationInfoInstance> instances(instanceCount);
            for (uint32_t i = 0; i < instanceCount; ++i) {
                // Instance i stands at x = i. The quad is one unit wide, so neighbours at the
                // quad's own size touch without overlapping.
                matrices[i].setMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(float(i), 0, 0)));
                instances[i].m_interval = source.m_interval;
                // Odd instances are flipped, so the sample's two instances cover both settings.
                instances[i].m_flipX = (i & 1) != 0;
            }
            const uint32_t matrixList =
                writer.addInstanceList(GetTypeDescriptor<PWorldMatrix>(), matrices.data(), instanceCount);
            const uint32_t instanceList = writer.addInstanceList(GetTypeDescriptor<PSpriteAnimationInfoInstance>(),
                                                                 instances.data(), instanceCount);
            for (uint32_t i = 0; i < instanceCount; ++i) {
                // Matrix i belongs to instance i alone, while collection and animation are shared
                // by all instances.
                results.push_back(writer.addPointer(instanceList, i, "m_localToWorldMatrix", matrixList, i));
                results.push_back(writer.addPointer(instanceList, i, "m_spriteCollection", collectionList, 0));
                results.push_back(writer.addPointer(instanceList, i, "m_spriteAnimInfo", animationList, 0));
            }
        }
    }
    // Any failed link stops here, before meshes.write is called.
    for (PResult result : results) {
        if (result != PE_NOERR) return result;
    }
    return meshes.write(file);
}

// Gives up to four files, the native byte order first. A cluster that cannot be written is left
// out without a message, so the list may be shorter or empty.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SpriteSeedFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    PSpriteSource live = MakeSampleSprites();
    // Two live sprites after a removal: IDs 0 and 2 in slots 0 and 1, ID 1 free first.
    live.m_currentSpriteCount = 2;
    live.m_nextAvailableSpriteID = 1;
    // Entries 0 and 2 are slots, the rest is the free list: from head 1 it runs 3, 4, 5, 6, 7 and
    // ends at 8, the capacity. Two live and six free IDs make up all eight; a change here must
    // keep this in step with the count and the head.
    live.m_indexMap = {0, 3, 1, 4, 5, 6, 7, 8};
    for (const bool swapped : {false, true}) {
        const std::string order = swapped ? "_swapped" : "";
        std::vector<uint8_t> bytes;
        if (WriteSpriteCluster(MakeSampleSprites(), bytes, swapped) == PE_NOERR)
            files.emplace_back("sprite_collection" + order, bytes);
        // The buffer is used again, so it is emptied first; the entry above keeps its own copy.
        bytes.clear();
        if (WriteSpriteCluster(live, bytes, swapped) == PE_NOERR) files.emplace_back("sprite_live" + order, bytes);
    }
    return files;
}

}  // namespace zodivtools
