/*
 * Assembles the engine objects that one shader kind needs (programs, pass, shader, scene render
 * pass, effect, variant, parameter buffer, material) and writes them as one cluster. LayoutOf is
 * the table all of it rests on: its offsets, sizes and locations feed the location tables, the
 * parameter definitions and the buffer sizes, so they must agree with what the compiled programs
 * read. A list is added to the PClusterWriter before any name, array or pointer refers to its
 * number. The first error is kept, and the file is written only without one. WriteBaseBoneCluster
 * makes a separate cluster of named nodes the same way.
 */
#include "ShaderSetWriter.h"

#include <cstring>

#include "BasicShaderPrograms.h"
#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11InputLayout.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Scene/ZodivSceneNode.h"
#include "ZodivClusterWriter.h"
#include "ZodivEffectWriter.h"
#include "ZodivPostEffectWriter.h"
#include "ZodivShaderCompiler.h"
#include "ZodivVectormath.h"
#include "d3d11/D3D11Types.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
namespace d3d = platform::d3d11;

namespace {

// The parameter kinds and data types the basic shaders use.
constexpr uint8_t KIND_CONSTANT = 64, KIND_TEXTURE = 66, KIND_SAMPLER = 71, KIND_MODELVIEWPROJ = 132;
// DATA_NONE goes with textures and samplers, whose location entries carry the kind in place of a
// data type.
constexpr uint8_t DATA_FLOAT = 0, DATA_FLOAT4 = 3, DATA_MATRIX4 = 49, DATA_NONE = 52;
// Holds for the material's block (row 1); the per-object values in LayoutOf begin at 16.
constexpr uint16_t VALUES_START = 32;  // behind a parameter block's header
constexpr uint16_t TEXTURE_RECORD = uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D));
// Refraction, for one, puts its three records at 64, 88 and 112; a larger record would run into
// its neighbour.
static_assert(TEXTURE_RECORD <= 24, "texture records are laid 24 bytes apart");

// One vertex stream, in an input slot of its own. The render type is written twice, into the
// program's input description and into the shader's stream definition, and has to be the same in
// both. The pointers refer to string literals and engine globals and are not owned.
struct Stream {
    const char* m_semantic;
    PGeometry::PRenderDataType* m_renderType;
    uint32_t m_format;
};

// A value of a row: its place in the row's block, and where the program
// reads it (a byte position in b0, or a register for resources).
struct Value {
    const char* m_name;
    // 1 is the material's block (a tweakable parameter), 2 the per-object block (an untweakable
    // one). The row decides which definition list the value joins and which range of the location
    // table it falls in.
    uint8_t m_row;
    uint8_t m_kind;
    uint8_t m_dataType;
    // Values of one row must not overlap and must end within the row's block size, m_materialSize
    // or m_objectSize.
    uint16_t m_offset;
    uint16_t m_size;
    uint8_t m_stage;  // 0 vertex, 1 pixel
    uint32_t m_location;
};

// All that differs between the kinds written here. LayoutOf fills it by position, so a field added
// or moved means changing each of its initialisers; neighbouring integers would swap without a
// type error.
struct Layout {
    const uint8_t* m_vertexCode;
    uint32_t m_vertexSize;
    uint32_t m_vertexConstants;  // bytes of the vertex program's b0; 0 for none
    const uint8_t* m_pixelCode;
    uint32_t m_pixelSize;
    uint32_t m_pixelConstants;
    std::vector<Stream> m_streams;
    std::vector<Value> m_values;
    // Counts the 32 bytes ahead of VALUES_START too. LayoutOf rounds the end of the last value up
    // to a multiple of 16: in ScreenModel the texture slot ends at 128 + 24 = 152, which gives
    // 160.
    uint16_t m_materialSize;
    uint16_t m_objectSize;  // 0 without a per-object row
};

// The layout of a kind, built anew on each call from shared streams and values. The order of a
// stream list is the order of the input slots and of the records in the per-pass block, so the
// caller's vertex buffers follow it too.
Layout LayoutOf(BasicShader kind) {
    const Stream position{"POSITION", &PGeometry::g_renderDataTypeVertex, d3d::DXGI_FORMAT_R32G32B32_FLOAT};
    const Stream st{"TEXCOORD", &PGeometry::g_renderDataTypeST, d3d::DXGI_FORMAT_R32G32_FLOAT};
    const Stream colour{"COLOR", &PGeometry::g_renderDataTypeColor, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT};
    // Same semantic and render type as `position`, but four floats; the vertex program chosen with
    // it must take a four-component input. `wideSt` differs from `st` in the same way.
    const Stream screenPosition{"POSITION", &PGeometry::g_renderDataTypeVertex, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT};
    const Stream wideSt{"TEXCOORD", &PGeometry::g_renderDataTypeST, d3d::DXGI_FORMAT_R32G32B32A32_FLOAT};
    const Stream normal{"NORMAL", &PGeometry::g_renderDataTypeNormal, d3d::DXGI_FORMAT_R32G32B32_FLOAT};
    // The first value of the material's block: 16 bytes at 32, read by the pixel program at the
    // start of its b0. A layout that uses it therefore has pixel constants of at least 16 bytes
    // and its next value at 48.
    const Value colourScale{"ColorScale", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0};
    switch (kind) {
        // Two resources of different kinds may share location 0: textures and samplers are
        // numbered in separate register sets. The slots are 48 to 72 and 72 to 96, which makes the
        // block 96 bytes.
        case BasicShader::Textured:
            return {basicshaders::g_texturedVS,
                    basicshaders::g_texturedVSSize,
                    0,
                    basicshaders::g_texturedPS,
                    basicshaders::g_texturedPSSize,
                    16,
                    {position, st, colour},
                    {colourScale,
                     {"baseTexture", 1, KIND_TEXTURE, DATA_NONE, 48, uint16_t(sizeof(PShaderParameterCaptureBufferTexture2D)), 1, 0},
                     {"baseTextureSampler", 1, KIND_SAMPLER, DATA_NONE, 72, uint16_t(sizeof(PShaderParameterCaptureBufferSampler)), 1, 0}},
                    96,
                    0};
        case BasicShader::Plain:
            return {basicshaders::g_plainVS, basicshaders::g_plainVSSize, 0, basicshaders::g_plainPS,
                    basicshaders::g_plainPSSize, 16, {position, colour}, {colourScale}, 48, 0};
        // The two matrices come from different blocks but share the vertex program's b0: matWorld
        // is copied from offset 48 of the material's block to byte 0, modelviewproj from offset 16
        // of the object's block to byte 64. Together they make the 128 bytes of vertex constants,
        // and 16 + 64 gives the object size of 80.
        case BasicShader::World:
            return {basicshaders::g_worldVS,
                    basicshaders::g_worldVSSize,
                    128,
                    basicshaders::g_plainPS,
                    basicshaders::g_plainPSSize,
                    16,
                    {position, colour},
                    {colourScale,
                     {"matWorld", 1, KIND_CONSTANT, DATA_MATRIX4, 48, 64, 0, 0},
                     {"modelviewproj", 2, KIND_MODELVIEWPROJ, DATA_MATRIX4, 16, 64, 0, 64}},
                    112,
                    80};
        // Needs no per-object block: its matrix is a plain material value that whoever draws has
        // to set. The vertex constants are 64 bytes of matrix and 16 of UVScroll, 80 in all.
        case BasicShader::ScreenModel:
            return {basicshaders::g_screenModelVS,
                    basicshaders::g_screenModelVSSize,
                    80,
                    basicshaders::g_screenModelPS,
                    basicshaders::g_screenModelPSSize,
                    16,
                    {position, st},
                    {colourScale,
                     {"matWorld", 1, KIND_CONSTANT, DATA_MATRIX4, 48, 64, 0, 0},
                     {"UVScroll", 1, KIND_CONSTANT, DATA_FLOAT4, 112, 16, 0, 64},
                     {"TextureSampler", 1, KIND_TEXTURE, DATA_NONE, 128, TEXTURE_RECORD, 1, 0}},
                    160,
                    0};
        // Both kinds read the same values and differ in the pixel program alone; the code and its
        // size are picked by two separate conditions that must choose alike. The values fill 16 +
        // 4 + 4 = 24 bytes of b0, and the buffer is 32 because constant buffers come in multiples
        // of 16 bytes.
        case BasicShader::ScreenPass:
        case BasicShader::ScreenLuminance:
            return {basicshaders::g_screenPassVS,
                    basicshaders::g_screenPassVSSize,
                    0,
                    kind == BasicShader::ScreenPass ? basicshaders::g_screenPassPS : basicshaders::g_luminancePS,
                    kind == BasicShader::ScreenPass ? basicshaders::g_screenPassPSSize : basicshaders::g_luminancePSSize,
                    32,
                    {screenPosition, st},
                    {{"screenInPixels", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0},
                     {"screenWidthRcpHalf", 1, KIND_CONSTANT, DATA_FLOAT, 48, 4, 1, 16},
                     {"screenHeightRcpHalf", 1, KIND_CONSTANT, DATA_FLOAT, 52, 4, 1, 20},
                     {"g_ScreenTexture", 1, KIND_TEXTURE, DATA_NONE, 64, TEXTURE_RECORD, 1, 0}},
                    96,
                    0};
        // Each array is 16 float4 (256 bytes) under a single definition, so its m_size covers the
        // whole array and not one element. Offsets fill bytes 0 to 256 of b0 and weights 256 to
        // 512.
        case BasicShader::ScreenBlur:
            return {basicshaders::g_screenPassVS,
                    basicshaders::g_screenPassVSSize,
                    0,
                    basicshaders::g_sampleBlurPS,
                    basicshaders::g_sampleBlurPSSize,
                    512,
                    {screenPosition, st},
                    {{"g_avSampleOffsets", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 256, 1, 0},
                     {"g_avSampleWeights", 1, KIND_CONSTANT, DATA_FLOAT4, 288, 256, 1, 256},
                     {"g_ScreenTexture", 1, KIND_TEXTURE, DATA_NONE, 544, TEXTURE_RECORD, 1, 0}},
                    576,
                    0};
        // The locations of the textures are registers 0, 1 and 2, while their offsets step by 24;
        // the two numberings are independent, and a texture added here needs the next of both. The
        // last slot ends at 376, rounded up to 384.
        case BasicShader::BloomCombine:
            return {basicshaders::g_screenPassVS,
                    basicshaders::g_screenPassVSSize,
                    0,
                    basicshaders::g_bloomCombinePS,
                    basicshaders::g_bloomCombinePSSize,
                    272,
                    {screenPosition, st},
                    {{"g_avSampleWeights", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 256, 1, 0},
                     {"g_FilterColorScale", 1, KIND_CONSTANT, DATA_FLOAT4, 288, 16, 1, 256},
                     {"g_AddTexture1", 1, KIND_TEXTURE, DATA_NONE, 304, TEXTURE_RECORD, 1, 0},
                     {"g_AddTexture2", 1, KIND_TEXTURE, DATA_NONE, 328, TEXTURE_RECORD, 1, 1},
                     {"g_FilterTexture", 1, KIND_TEXTURE, DATA_NONE, 352, TEXTURE_RECORD, 1, 2}},
                    384,
                    0};
        case BasicShader::ToneMap:
            return {basicshaders::g_screenPassVS,
                    basicshaders::g_screenPassVSSize,
                    0,
                    basicshaders::g_toneMapPS,
                    basicshaders::g_toneMapPSSize,
                    32,
                    {screenPosition, st},
                    {{"gToneParam", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0},
                     {"gEffectColor", 1, KIND_CONSTANT, DATA_FLOAT4, 48, 16, 1, 16},
                     {"g_ScreenTexture", 1, KIND_TEXTURE, DATA_NONE, 64, TEXTURE_RECORD, 1, 0}},
                    96,
                    0};
        // The stream order here is position, colour, st, unlike the position, st of the screen
        // passes, since it goes with another vertex program.
        case BasicShader::ZoomBlur:
            return {basicshaders::g_markVS,
                    basicshaders::g_markVSSize,
                    0,
                    basicshaders::g_zoomBlurPS,
                    basicshaders::g_zoomBlurPSSize,
                    16,
                    {screenPosition, colour, st},
                    {colourScale, {"g_Texture", 1, KIND_TEXTURE, DATA_NONE, 48, TEXTURE_RECORD, 1, 0}},
                    80,
                    0};
        // The two thickness floats are packed behind Specular, at bytes 16 and 20 of b0, and lie
        // equally close in the block, at 48 and 52. The textures start at the next multiple of 16,
        // which is 64.
        case BasicShader::Refraction:
            return {basicshaders::g_markVS,
                    basicshaders::g_markVSSize,
                    0,
                    basicshaders::g_refractionPS,
                    basicshaders::g_refractionPSSize,
                    32,
                    {screenPosition, colour, st},
                    {{"Specular", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0},
                     {"ThicknessX", 1, KIND_CONSTANT, DATA_FLOAT, 48, 4, 1, 16},
                     {"ThicknessY", 1, KIND_CONSTANT, DATA_FLOAT, 52, 4, 1, 20},
                     {"g_ScreenTexture", 1, KIND_TEXTURE, DATA_NONE, 64, TEXTURE_RECORD, 1, 0},
                     {"g_RefractionMap", 1, KIND_TEXTURE, DATA_NONE, 88, TEXTURE_RECORD, 1, 1},
                     {"g_AlphaMap", 1, KIND_TEXTURE, DATA_NONE, 112, TEXTURE_RECORD, 1, 2}},
                    144,
                    0};
        // matWVP is a material value of kind KIND_CONSTANT, not KIND_MODELVIEWPROJ, and there is
        // no per-object block. It and gVimg both have location 0 without clashing, because one is
        // read from the vertex program's b0 and the other from the pixel program's.
        case BasicShader::BloodVignette:
            return {basicshaders::g_vignetteVS,
                    basicshaders::g_vignetteVSSize,
                    64,
                    basicshaders::g_vignettePS,
                    basicshaders::g_vignettePSSize,
                    32,
                    {screenPosition, st},
                    {{"gVimg", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0},
                     {"BloodColor", 1, KIND_CONSTANT, DATA_FLOAT4, 48, 16, 1, 16},
                     {"matWVP", 1, KIND_CONSTANT, DATA_MATRIX4, 64, 64, 0, 0},
                     {"g_ScreenTexture", 1, KIND_TEXTURE, DATA_NONE, 128, TEXTURE_RECORD, 1, 0},
                     {"NormalTex", 1, KIND_TEXTURE, DATA_NONE, 152, TEXTURE_RECORD, 1, 1},
                     {"ScreenAlphaTex", 1, KIND_TEXTURE, DATA_NONE, 176, TEXTURE_RECORD, 1, 2}},
                    208,
                    0};
        // The four textures fill 64 to 160 exactly, so the block needs no rounding. modelviewproj
        // is listed last but belongs to row 2, so its offset of 16 counts from the start of the
        // object's block, not the material's.
        case BasicShader::Trail:
            return {basicshaders::g_trailVS,
                    basicshaders::g_trailVSSize,
                    64,
                    basicshaders::g_trailPS,
                    basicshaders::g_trailPSSize,
                    32,
                    {screenPosition, colour, wideSt},
                    {{"vLag", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0},
                     {"vecEyeDir", 1, KIND_CONSTANT, DATA_FLOAT4, 48, 16, 1, 16},
                     {"g_ScreenTexture", 1, KIND_TEXTURE, DATA_NONE, 64, TEXTURE_RECORD, 1, 0},
                     {"g_AlphaTexture", 1, KIND_TEXTURE, DATA_NONE, 88, TEXTURE_RECORD, 1, 1},
                     {"g_FlickerTexture", 1, KIND_TEXTURE, DATA_NONE, 112, TEXTURE_RECORD, 1, 2},
                     {"NormalTex", 1, KIND_TEXTURE, DATA_NONE, 136, TEXTURE_RECORD, 1, 3},
                     {"modelviewproj", 2, KIND_MODELVIEWPROJ, DATA_MATRIX4, 16, 64, 0, 0}},
                    160,
                    80};
        // Shares the vertex program, the streams and the per-object block with Trail, so the same
        // geometry can feed either; only the pixel side and the material's values differ.
        case BasicShader::TrailPlain:
            return {basicshaders::g_trailVS,
                    basicshaders::g_trailVSSize,
                    64,
                    basicshaders::g_trailPlainPS,
                    basicshaders::g_trailPlainPSSize,
                    16,
                    {screenPosition, colour, wideSt},
                    {colourScale, {"modelviewproj", 2, KIND_MODELVIEWPROJ, DATA_MATRIX4, 16, 64, 0, 0}},
                    48,
                    80};
        // Has the longest stream list, four, with normals between position and colour; its
        // per-pass block grows by one record accordingly.
        case BasicShader::BloodStain:
            return {basicshaders::g_stainVS,
                    basicshaders::g_stainVSSize,
                    64,
                    basicshaders::g_stainPS,
                    basicshaders::g_stainPSSize,
                    16,
                    {position, normal, colour, st},
                    {{"gEffectColor", 1, KIND_CONSTANT, DATA_FLOAT4, VALUES_START, 16, 1, 0},
                     {"baseTexture", 1, KIND_TEXTURE, DATA_NONE, 48, TEXTURE_RECORD, 1, 0},
                     {"modelviewproj", 2, KIND_MODELVIEWPROJ, DATA_MATRIX4, 16, 64, 0, 0}},
                    80,
                    80};
        // The pixel program has no constants, so the texture record takes the place at
        // VALUES_START where other kinds keep their first constant: 32 + 24 = 56, rounded up to
        // 64.
        case BasicShader::GroundEffect:
            return {basicshaders::g_groundVS,
                    basicshaders::g_groundVSSize,
                    64,
                    basicshaders::g_groundPS,
                    basicshaders::g_groundPSSize,
                    0,
                    {position, colour, st},
                    {{"baseTexture", 1, KIND_TEXTURE, DATA_NONE, VALUES_START, TEXTURE_RECORD, 1, 0},
                     {"modelviewproj", 2, KIND_MODELVIEWPROJ, DATA_MATRIX4, 16, 64, 0, 0}},
                    64,
                    80};
        // DepthOfField, MotionBlur, FXAA and LitModel have no layout; WriteBasicShaderCluster
        // passes them to other writers before it asks for one.
        default:
            break;
    }
    return {};
}

// Resources are bound to registers and the other kinds are copied into b0, so the two go into
// separate location tables.
bool IsResource(const Value& value) { return value.m_kind == KIND_TEXTURE || value.m_kind == KIND_SAMPLER; }

// A stage's table of one kind (values or resources): the rows' ranges into
// the table, the locations into storage.
void FillLocationTable(const Layout& layout, uint8_t stage, bool resources,
                       PShaderPassParameterLocationTypesConstantBuffer& table,
                       std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer>& storage) {
    // The outer loop runs over the rows so that each row's entries end up side by side, whatever
    // order the layout lists them in. For World's vertex constants the starts become 0, 0, 1, 2
    // and the counts 0, 1, 1, 0: matWorld in row 1, modelviewproj in row 2. A row without entries
    // still gets a valid start. `storage` has to come in empty for the starts to count from the
    // table's beginning.
    for (uint8_t row = 0; row < 4; ++row) {
        table.m_parameterStart[row] = uint16_t(storage.size());
        for (const Value& value : layout.m_values) {
            if (value.m_row != row || value.m_stage != stage || IsResource(value) != resources) continue;
            PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
            location.m_offset = value.m_offset;
            location.m_constantBufferLocation = value.m_location;
            location.m_size = value.m_size;
            location.m_type = resources ? value.m_kind : value.m_dataType;
            storage.push_back(location);
        }
        table.m_parameterCount[row] = uint16_t(storage.size() - table.m_parameterStart[row]);
    }
}

// The terminating zero is part of the array, so "COLOR" is written as 6 bytes, which are also its
// 6 elements.
PResult AddName(PClusterWriter& writer, uint32_t list, uint32_t object, const char* member, const char* text) {
    const uint32_t size = uint32_t(std::strlen(text) + 1);
    return writer.addArray(list, object, member, text, size, size);
}

// Definitions of one row group as a list of their own (their names are arrays of each object).
uint32_t AddDefinitions(PClusterWriter& writer, const std::vector<PShaderParameterDefinition>& definitions,
                        const std::vector<const char*>& names, PResult& result) {
    // `names` runs parallel to `definitions`: name i is attached to object i. An error already in
    // `result` is kept and skips the names, but the list's number is returned in any case, so the
    // caller must look at `result` before it writes.
    const uint32_t list =
        writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(), definitions.data(), uint32_t(definitions.size()));
    for (uint32_t i = 0; i < names.size() && result == PE_NOERR; ++i) result = AddName(writer, list, i, "m_name.m_buffer", names[i]);
    return list;
}

}  // namespace

// Maps a shader index to the kind that stands in for it. Indices 4 to 20 belong to the screen
// passes, pass number plus 4, and those without a case of their own fall back to ScreenPass.
BasicShader SampleShaderKind(int32_t index) {
    switch (index) {
        case 1:
        case 33:
            return BasicShader::Plain;
        case 2:
            return BasicShader::GroundEffect;
        case 3:
            return BasicShader::World;
        case 4:  // pass 0, the bloom's one-dimensional blur
        case 8:  // pass 4, the 5 x 5 blur
            return BasicShader::ScreenBlur;
        case 5:
            return BasicShader::ScreenLuminance;
        case 9:
            return BasicShader::BloomCombine;
        case 12:
            return BasicShader::ToneMap;
        case 15:
            return BasicShader::FXAA;
        case 18:  // pass 14
            return BasicShader::BloodVignette;
        case 21:
            return BasicShader::ZoomBlur;
        case 24:
            return BasicShader::Trail;
        case 25:
            return BasicShader::ScreenModel;
        case 27:
            return BasicShader::TrailPlain;
        case 28:
        case 29:
        case 30:
        case 31:
            return BasicShader::Refraction;
        case 32:
            return BasicShader::BloodStain;
        case 19:
            return BasicShader::DepthOfField;
        case 20:
            return BasicShader::MotionBlur;
        case 22:
            return BasicShader::LitModel;
        default:
            // Reached by 6, 7, 10, 11, 13, 14, 16 and 17 within the range. Everything else that
            // has no case, such as 0, 23, 26 or a negative index, becomes Textured.
            if (index >= 4 && index <= 20) return BasicShader::ScreenPass;
            return BasicShader::Textured;
    }
}

// Covers kinds from both routes: those laid out in LayoutOf and the three that
// WritePostEffectCluster writes. A new full-screen kind has to be added by hand, as the default
// answers false.
bool IsPostProcessShader(BasicShader kind) {
    switch (kind) {
        case BasicShader::ScreenPass:
        case BasicShader::ScreenLuminance:
        case BasicShader::ScreenBlur:
        case BasicShader::BloomCombine:
        case BasicShader::ToneMap:
        case BasicShader::DepthOfField:
        case BasicShader::MotionBlur:
        case BasicShader::FXAA:
        case BasicShader::BloodVignette:
            return true;
        default:
            return false;
    }
}

// The two kinds that share g_trailVS and its three streams.
bool IsTraceShader(BasicShader kind) { return kind == BasicShader::Trail || kind == BasicShader::TrailPlain; }

bool IsNoZWriteShader(BasicShader kind) { return kind == BasicShader::GroundEffect; }

// Builds the objects from the inside out, programs first and material last, so that nearly every
// pointer refers to a list that already exists. `passType` matters only to the kinds written here;
// the four passed on to other writers ignore it.
PResult WriteBasicShaderCluster(BasicShader kind, const PSceneRenderPassType& passType, std::vector<uint8_t>& file) {
    switch (kind) {
        case BasicShader::DepthOfField:
            return WritePostEffectCluster(PostEffectShader::DepthOfField, file);
        case BasicShader::MotionBlur:
            return WritePostEffectCluster(PostEffectShader::MotionBlur, file);
        case BasicShader::FXAA:
            return WritePostEffectCluster(PostEffectShader::FXAA, file);
        case BasicShader::LitModel:
            return WriteLitEffectCluster(file, true);
        default:
            break;
    }
    const Layout layout = LayoutOf(kind);
    PClusterWriter writer;
    PResult result = PE_NOERR;
    // Keeps the first error and lets the later calls run on, so the sequence needs no early exits;
    // a later success cannot hide an earlier failure.
    auto check = [&](PResult r) {
        if (result == PE_NOERR) result = r;
    };

    // Programs, with their vertex input: one stream per input slot.
    PShaderVertexProgram vertex;
    vertex.m_shaderProfile = ProfileCode("vs_5_0");
    vertex.m_constantBufferSize = layout.m_vertexConstants;
    // A vertex program without constants gets the marker NO_CONSTANT_BUFFER and not index 0, which
    // would name a real buffer.
    vertex.m_globalConstantBufferIndex = layout.m_vertexConstants ? 0u : uint32_t(PShaderProgramD3D11::NO_CONSTANT_BUFFER);
    PShaderFragmentProgram pixel;
    pixel.m_shaderProfile = ProfileCode("ps_5_0");
    pixel.m_constantBufferSize = layout.m_pixelConstants;
    pixel.m_globalConstantBufferIndex = 0;
    const uint32_t streamCount = uint32_t(layout.m_streams.size());
    // Three arrays with one entry per stream, all in the layout's order: what the program takes
    // in, what the shader declares, and where the pass finds the stream's record.
    std::vector<PStreamInputDescD3D11> inputs(streamCount);
    std::vector<PShaderStreamDefinition> streamDefinitions(streamCount);
    std::vector<PShaderParameterCaptureBufferLocation> streamLocations(streamCount);
    for (uint32_t i = 0; i < streamCount; ++i) {
        inputs[i].m_d3dFormat = layout.m_streams[i].m_format;
        inputs[i].m_inputSlot = i;
        // The records follow a 16-byte start of the per-pass block without gaps, record i at 16 +
        // i times its size. The definition and the pass's location must carry the same offset,
        // hence the copy two lines on.
        streamDefinitions[i].m_bufferLoc.m_offset = uint16_t(16 + i * sizeof(PShaderParameterCaptureBufferStream));
        streamDefinitions[i].m_bufferLoc.m_size = uint16_t(sizeof(PShaderParameterCaptureBufferStream));
        streamLocations[i].m_offset = streamDefinitions[i].m_bufferLoc.m_offset;
    }
    const uint32_t vertexList = writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertex, 1);
    const uint32_t pixelList = writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), &pixel, 1);
    const uint32_t inputList = writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs.data(), streamCount);
    check(writer.addArray(vertexList, 0, "m_compiledCode", layout.m_vertexCode, layout.m_vertexSize, layout.m_vertexSize));
    check(writer.addArray(pixelList, 0, "m_compiledCode", layout.m_pixelCode, layout.m_pixelSize, layout.m_pixelSize));
    for (uint32_t i = 0; i < streamCount; ++i) {
        check(AddName(writer, inputList, i, "m_semantic.m_buffer", layout.m_streams[i].m_semantic));
        // The render type is a global of the engine and not an object in this cluster, so it is
        // recorded as a user fixup and not as a pointer between lists.
        check(writer.addUserFixupPointer(inputList, i, "m_renderType", layout.m_streams[i].m_renderType));
    }
    check(writer.addPointer(vertexList, 0, "m_inputLayout.m_streams.m_els", inputList, 0, 0, streamCount));

    // The pass: alpha blending over what is there, no depth, both faces.
    PShaderPass pass;
    d3d::D3D11_RENDER_TARGET_BLEND_DESC& blend = pass.m_state.m_blendDesc.RenderTarget[0];
    // The source is weighted by its alpha and the target by the remainder: at alpha 0.25 a quarter
    // of the new colour goes with three quarters of the old. GroundEffect changes the target's
    // colour factor to one further down and leaves the alpha factors as they are.
    blend.BlendEnable = 1;
    blend.SrcBlend = d3d::D3D11_BLEND_SRC_ALPHA;
    blend.DestBlend = d3d::D3D11_BLEND_INV_SRC_ALPHA;
    blend.SrcBlendAlpha = d3d::D3D11_BLEND_SRC_ALPHA;
    blend.DestBlendAlpha = d3d::D3D11_BLEND_INV_SRC_ALPHA;
    // The test is switched on but passes for every fragment, and the mask keeps the depth buffer
    // unchanged. What covers what is thus decided by the order of drawing alone.
    pass.m_state.m_depthDesc.DepthEnable = 1;
    pass.m_state.m_depthDesc.DepthFunc = d3d::D3D11_COMPARISON_ALWAYS;
    pass.m_state.m_depthDesc.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ZERO;
    pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
    // Effect objects on the ground are added over what is there.
    if (kind == BasicShader::GroundEffect) blend.DestBlend = d3d::D3D11_BLEND_ONE;
    // One table each for vertex constants, pixel constants and pixel resources. There is none for
    // vertex resources, so a texture or sampler given stage 0 in a layout would land in no table.
    // The starts and counts are filled into the pass before it is handed to the writer.
    std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer> tables[3];
    FillLocationTable(layout, 0, false, pass.m_vertexParameterLocation, tables[0]);
    FillLocationTable(layout, 1, false, pass.m_fragmentParameterLocation, tables[1]);
    FillLocationTable(layout, 1, true, pass.m_fragmentTexParameterLocation, tables[2]);
    const uint32_t passList = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), &pass, 1);
    const char* tableMembers[3] = {"m_vertexParameterLocation.m_parameterLocations.m_els",
                                   "m_fragmentParameterLocation.m_parameterLocations.m_els",
                                   "m_fragmentTexParameterLocation.m_parameterLocations.m_els"};
    // An empty table gets no array; its counts are all 0. Plain, for example, has neither vertex
    // values nor resources, so only the pixel constants' table is written.
    for (uint32_t t = 0; t < 3; ++t) {
        if (tables[t].empty()) continue;
        check(writer.addArray(passList, 0, tableMembers[t], tables[t].data(),
                              uint32_t(tables[t].size() * sizeof(tables[t][0])), uint32_t(tables[t].size())));
    }
    check(writer.addPointer(passList, 0, "m_vertexProgram", vertexList, 0));
    check(writer.addPointer(passList, 0, "m_fragmentProgram", pixelList, 0));
    check(writer.addArray(passList, 0, "m_streamLocations", streamLocations.data(),
                          uint32_t(streamLocations.size() * sizeof(streamLocations[0])), streamCount));

    // The shader: its per-pass block carries the stream records.
    PShader shader;
    // The size is rounded up to a multiple of 16 by adding 15 and clearing the low four bits: 72
    // bytes would become 87 and then 80. It has to cover the last stream record placed above.
    shader.m_parameterBufferSize = uint32_t(16 + streamCount * sizeof(PShaderParameterCaptureBufferStream) + 15) & ~15u;
    // The per-object row is asked for only when the layout has such a block; m_objectSize is
    // therefore what switches it on, and must not be 0 for a layout with row 2 values.
    shader.m_parameterBufferFrequenciesRequired =
        PShader::ROW_MATERIAL | PShader::ROW_PER_PASS | (layout.m_objectSize ? uint32_t(PShader::ROW_PER_OBJECT) : 0u);
    const uint32_t shaderList = writer.addInstanceList(GetTypeDescriptor<PShader>(), &shader, 1);
    const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PShaderStreamDefinition>(),
                                                       streamDefinitions.data(), streamCount);
    for (uint32_t i = 0; i < streamCount; ++i) {
        check(writer.addUserFixupPointer(streamList, i, "m_renderType", layout.m_streams[i].m_renderType));
    }
    check(writer.addPointer(shaderList, 0, "m_passes", passList, 0, 0, 1));
    check(writer.addPointer(shaderList, 0, "m_streamDefinitionsForPasses", streamList, 0, 0, streamCount));

    // The scene pass of the type, the variant with its definitions, and the effect.
    PSceneRenderPass scenePass;
    const uint32_t scenePassList = writer.addInstanceList(GetTypeDescriptor<PSceneRenderPass>(), &scenePass, 1);
    // Like the render types, the pass type is the caller's object outside the cluster and goes in
    // as a user fixup.
    check(writer.addUserFixupPointer(scenePassList, 0, "m_passType", &passType));
    check(writer.addPointer(scenePassList, 0, "m_shaders", shaderList, 0, 0, 1));

    // Definitions and names are pushed in step, so equal indices belong together; AddDefinitions
    // relies on that. The names are the layout's literals and are not copied here.
    std::vector<PShaderParameterDefinition> tweakable, untweakable;
    std::vector<const char*> tweakableNames, untweakableNames;
    for (const Value& value : layout.m_values) {
        PShaderParameterDefinition definition;
        definition.m_parameterType = value.m_kind;
        definition.m_dataType = value.m_dataType;
        definition.m_bufferLoc.m_offset = value.m_offset;
        definition.m_bufferLoc.m_size = value.m_size;
        definition.m_constantBufferLocation = value.m_location;
        (value.m_row == 1 ? tweakable : untweakable).push_back(definition);
        (value.m_row == 1 ? tweakableNames : untweakableNames).push_back(value.m_name);
    }
    PEffect effect;
    PNodeContext onlyContext;  // no switches: one context variant, of the empty key
    // Constructed without an effect; the link is made between the lists below.
    PEffectVariant variant(nullptr);
    variant.m_tweakableParameterBufferSize = layout.m_materialSize;
    variant.m_untweakableParameterBufferSize = layout.m_objectSize;
    // One shader with one pass is all this effect holds.
    variant.m_largestShaderPassCount = 1;
    const uint32_t effectList = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t variantList = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    // The key array and the pointer array both have length 1 and belong together by index: key 0
    // selects variant 0.
    check(writer.addArray(effectList, 0, "m_contextVariantSwitches", &onlyContext, sizeof(onlyContext), 1));
    check(writer.addPointerArray(effectList, 0, "m_effectVariants", 1));
    check(writer.addPointer(effectList, 0, "m_effectVariants", variantList, 0, 0, 0));
    // Effect and variant point at each other, which is why both lists are added before either
    // pointer.
    check(writer.addPointer(variantList, 0, "m_effect", effectList, 0));
    check(writer.addPointer(variantList, 0, "m_sceneRenderPasses", scenePassList, 0, 0, 1));
    const uint32_t tweakableList = AddDefinitions(writer, tweakable, tweakableNames, result);
    check(writer.addPointer(variantList, 0, "m_tweakableShaderParameterDefinitions", tweakableList, 0, 0,
                            uint32_t(tweakable.size())));
    // Kinds without a per-object value, such as Plain or the screen passes, leave the pointer
    // unset. The tweakable list needs no such test, since each layout in LayoutOf has at least one
    // value in row 1.
    if (!untweakable.empty()) {
        const uint32_t untweakableList = AddDefinitions(writer, untweakable, untweakableNames, result);
        check(writer.addPointer(variantList, 0, "m_untweakableShaderParameterDefinitions", untweakableList, 0, 0,
                                uint32_t(untweakable.size())));
    }

    // The material and its parameter buffer: "ColorScale" white, no texture yet.
    PParameterBuffer header;
    // The size stored is that of the whole block, while `values` holds only what lies behind
    // VALUES_START, as floats: (48 - 32) / 4 = 4 for Plain, (96 - 32) / 4 = 16 for Textured. The
    // zeros also fill the texture and sampler slots.
    header.m_parameterBufferSize = layout.m_materialSize;
    std::vector<float> values((layout.m_materialSize - VALUES_START) / 4, 0.0f);
    // These four floats are bytes 32 to 48 of the block, where colourScale sits in the layouts
    // that use it. They require a material size of at least 48, the smallest that LayoutOf gives.
    values[0] = values[1] = values[2] = values[3] = 1.0f;
    const uint32_t bufferList = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
    check(writer.addPointer(bufferList, 0, "m_effectVariant", variantList, 0));
    // The floats are attached to the parameter buffer as its children, described as one run of
    // plain floats from offset 0; the second argument pair gives bytes, the run gives elements.
    check(writer.setHeaderChildren(bufferList, values.data(), uint32_t(values.size() * 4),
                                   {{GetTypeDescriptor<float>(), 0, uint32_t(values.size())}}));
    // Both constructor arguments stay null, as the variant and the parameter buffer are linked
    // through the writer. The buffer and the material must name the same variant, because its
    // definitions describe the buffer's bytes.
    PMaterial material(nullptr, nullptr);
    const uint32_t materialList = writer.addInstanceList(GetTypeDescriptor<PMaterial>(), &material, 1);
    check(writer.addPointer(materialList, 0, "m_effectVariant", variantList, 0));
    check(writer.addPointer(materialList, 0, "m_parameterBuffer", bufferList, 0));

    // `file` is not touched before this point, so after an error it still holds what the caller
    // passed in.
    if (result != PE_NOERR) return result;
    return writer.write(file);
}

// Writes the nodes as one flat list in the order given, each with its name and a local matrix that
// is a pure translation; no links between nodes are added. An empty input is refused with
// PE_INVALID before anything is built.
PResult WriteBaseBoneCluster(const std::vector<BaseBoneNode>& nodes, std::vector<uint8_t>& file) {
    if (nodes.empty()) return PE_INVALID;
    std::vector<PScene::PNode> objects(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Three floats are read, x, y and z; a node at {0, 1.5, 0} gets an unrotated, unscaled
        // matrix that moves by 1.5 along y.
        const float* t = nodes[i].m_translation;
        objects[i].setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(t[0], t[1], t[2])));
    }
    PClusterWriter writer;
    const uint32_t list =
        writer.addInstanceList(GetTypeDescriptor<PScene::PNode>(), objects.data(), uint32_t(objects.size()));
    PResult result = PE_NOERR;
    // Names are attached by index after the list exists, and the loop ends at the first failure,
    // which is returned without writing the file.
    for (uint32_t i = 0; i < objects.size() && result == PE_NOERR; ++i) {
        result = AddName(writer, list, i, "m_name.m_buffer", nodes[i].m_name.c_str());
    }
    if (result != PE_NOERR) return result;
    return writer.write(file);
}

}  // namespace zodivtools
