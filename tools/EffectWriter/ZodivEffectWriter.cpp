/*
 * Builds the cluster of the lit effect in memory: shader programs, shader passes, parameter
 * definitions, scene passes, the effect with its one variant, and on request a white material.
 * Rows fixes the offset of each parameter once, and the location tables, the buffer sizes and the
 * material's bytes are all taken from it, so they agree with what GetLitMaterialLayout reports.
 * EnumerateContextVariants fixes the order of the context variants, which is also the order of the
 * shaders inside a scene pass. WriteLitEffectCluster fills plain engine objects, hands them to the
 * cluster writer as lists, and then links them by list number and index. The engine must be
 * initialised first, since render data types and scene-wide definitions come from it.
 */
#include "ZodivEffectWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "Geometry/Base/ZodivGeometryRenderDataType.h"
#include "LitEffectLayout.h"
#include "LitEffectPrograms.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderPass.h"
#include "Rendering/D3D11/ZodivRenderingD3D11ShaderProgram.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingContextSwitch.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingSceneRenderPass.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingSceneWideParameterBuffer.h"
#include "Rendering/ZodivRenderingShader.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Serialization/ZodivAssetReference.h"
#include "ZodivClusterWriter.h"
#include "ZodivShaderCompiler.h"
#include "d3d11/D3D11Device.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using sampleeffects::LIT_EFFECT_PROGRAMS;
using sampleeffects::LIT_EFFECT_RESOURCES;
using sampleeffects::LIT_EFFECT_VALUES;
using sampleeffects::LitEffectProgram;
using sampleeffects::LitEffectValue;
namespace d3d = platform::d3d11;

namespace {

// The programs' code, compiled from LitEffect.hlsl when the tools were built.
struct ProgramCode {
    const char* m_entry;
    const uint8_t* m_bytes;
    uint32_t m_size;
};
// Entries are found by name, so their order is free, but an entry of LIT_EFFECT_PROGRAMS without a
// row here ends the write with PE_INVALID.
const ProgramCode kCode[] = {
    {"vsLit", litcode::g_vsLit, litcode::g_vsLitSize},
    {"vsLitSkinned", litcode::g_vsLitSkinned, litcode::g_vsLitSkinnedSize},
    {"vsDepth", litcode::g_vsDepth, litcode::g_vsDepthSize},
    {"vsDepthSkinned", litcode::g_vsDepthSkinned, litcode::g_vsDepthSkinnedSize},
    {"psLit", litcode::g_psLit, litcode::g_psLitSize},
    {"psLitUnshadowed", litcode::g_psLitUnshadowed, litcode::g_psLitUnshadowedSize},
    {"psDepth", litcode::g_psDepth, litcode::g_psDepthSize},
};

// Searches the values before the resources and returns null for an unknown name. The result points
// into one of the two tables, and that address serves as the value's identity: IsResource and
// Rows::find compare pointers, not names.
const LitEffectValue* FindValue(const char* name) {
    for (const LitEffectValue& value : LIT_EFFECT_VALUES)
        if (std::strcmp(value.name, name) == 0) return &value;
    for (const LitEffectValue& value : LIT_EFFECT_RESOURCES)
        if (std::strcmp(value.name, name) == 0) return &value;
    return nullptr;
}

// Tells the tables apart by address, so it needs the pointer FindValue returned and not the
// address of a copy.
bool IsResource(const LitEffectValue* value) {
    return value >= std::begin(LIT_EFFECT_RESOURCES) && value < std::end(LIT_EFFECT_RESOURCES);
}

// The vertex streams: position, normal and texture coordinates, then for the
// skinned programs the bone weights and indices. Each reads its own input
// slot; its record lies in the per-pass block at 16 + 24 x slot.
struct Stream {
    const char* m_renderType;
    const char* m_semantic;
    uint32_t m_format;
    uint8_t m_dataType;
};
const Stream kPlainStreams[] = {
    {"Vertex", "POSITION", d3d::DXGI_FORMAT_R32G32B32_FLOAT, 2},
    {"Normal", "NORMAL", d3d::DXGI_FORMAT_R32G32B32_FLOAT, 2},
    {"ST", "TEXCOORD", d3d::DXGI_FORMAT_R32G32_FLOAT, 1},
};
const Stream kSkinnedStreams[] = {
    {"SkinnableVertex", "POSITION", d3d::DXGI_FORMAT_R32G32B32_FLOAT, 2},
    {"SkinnableNormal", "NORMAL", d3d::DXGI_FORMAT_R32G32B32_FLOAT, 2},
    {"ST", "TEXCOORD", d3d::DXGI_FORMAT_R32G32_FLOAT, 1},
    {"SkinWeights", "BLENDWEIGHT", d3d::DXGI_FORMAT_R8G8B8A8_UNORM, 19},
    {"SkinIndices", "BLENDINDICES", d3d::DXGI_FORMAT_R8G8B8A8_UINT, 27},
};
constexpr uint32_t FIRST_STREAM_RECORD = 16;
constexpr uint32_t STREAM_RECORD_BYTES = sizeof(PShaderParameterCaptureBufferStream);
// Taken from the larger, skinned set: 16 + 24 x 5 = 136. Plain meshes fill the records up to 88
// and leave the rest unused, so the per-pass values behind the records start at the same offset
// for both sets.
constexpr uint32_t STREAMS_END = FIRST_STREAM_RECORD + STREAM_RECORD_BYTES * uint32_t(std::size(kSkinnedStreams));
constexpr uint32_t MATERIAL_HEADER = 32;
constexpr uint32_t PER_OBJECT_START = 16;

// Rounds up to a multiple of 16: 33 gives 48, and 48 stays 48.
uint32_t RoundUp16(uint32_t n) { return (n + 15) & ~15u; }

// The definitions of the rows the effect lays out itself: the material's
// (tweakable), the per-object (untweakable) and the per-pass values of the
// lit shaders, each row packed by the engine's packer. One list in the
// cluster; the arrays take ranges of it.
struct Rows {
    // Runs parallel to m_values: entry i of one belongs to entry i of the other, and to object i
    // of the definition list in the cluster.
    std::vector<PShaderParameterDefinition> m_definitions;
    std::vector<const LitEffectValue*> m_values;  // the value of each definition
    // Indexed by row, as are the two arrays below. Entry 0 stays 0, because row 0 is the
    // scene-wide row, whose definitions belong to the engine.
    uint32_t m_first[4] = {};
    uint32_t m_count[4] = {};
    // Where a row's block ends, rounded up to 16 and counted from the start of the block, so
    // m_end[1] is the size of a whole material block with its header.
    uint32_t m_end[4] = {};

    // Collects the values row by row, then packs each row from its own start offset. It appends to
    // m_values, so call it once on a fresh object. A failure of the packer is returned at once and
    // leaves the later rows unpacked.
    PResult build() {
        const uint32_t starts[4] = {0, MATERIAL_HEADER, PER_OBJECT_START, STREAMS_END};
        for (uint32_t row = 1; row < 4; ++row) {
            // Handling one row at a time keeps a row's definitions next to each other, which lets
            // the effect variant and the shaders refer to a row as a first index and a count. If
            // row 1 had 3 entries and row 2 had 2, row 3 would start at 5.
            m_first[row] = uint32_t(m_values.size());
            for (const LitEffectValue& value : LIT_EFFECT_VALUES)
                if (value.row == row) m_values.push_back(&value);
            for (const LitEffectValue& value : LIT_EFFECT_RESOURCES)
                if (value.row == row) m_values.push_back(&value);
            m_count[row] = uint32_t(m_values.size()) - m_first[row];
        }
        m_definitions = std::vector<PShaderParameterDefinition>(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i) {
            PShaderParameterDefinition& definition = m_definitions[i];
            definition.m_parameterType = m_values[i]->parameterType;
            definition.m_dataType = m_values[i]->dataType;
            definition.m_arrayElementCount = m_values[i]->elementCount;
        }
        for (uint32_t row = 1; row < 4; ++row) {
            // Offsets are assigned here. A row starts behind what already occupies its block: the
            // 32-byte header for the material, the stream records for the per-pass row.
            const PResult result = PackShaderParameterDefinitions(starts[row], m_definitions.data() + m_first[row],
                                                                  m_count[row], &m_end[row], nullptr);
            if (result != PE_NOERR) return result;
            m_end[row] = RoundUp16(m_end[row]);
        }
        return PE_NOERR;
    }

    // The definition a row's value has: its offset, size and data type.
    const PShaderParameterDefinition* find(const LitEffectValue* value) const {
        // Scene-wide values are matched by parameter type against the engine's own definitions.
        // Null comes back when the engine has none or does not know the type.
        if (value->row == 0) {
            const PShaderParameterDefinition* sceneWide = PSceneWideParameterBuffer::GetDefinitions();
            for (uint32_t i = 0; sceneWide && i < PSceneWideParameterBuffer::DEFINITION_COUNT; ++i)
                if (sceneWide[i].m_parameterType == value->parameterType) return &sceneWide[i];
            return nullptr;
        }
        // Matches by address, and the result points into m_definitions, so it is good for as long
        // as this object lives and is not built again.
        for (size_t i = 0; i < m_values.size(); ++i)
            if (m_values[i] == value) return &m_definitions[i];
        return nullptr;
    }
};

// A stage's location table for a program: the values it reads (or the
// resources it binds) grouped by row, each from its row's definition to
// the program's constant-buffer position (or register).
PResult LocationTable(const Rows& rows, const LitEffectProgram& program, bool resources,
                      std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer>& records,
                      PShaderPassParameterLocationTypesConstantBuffer& table) {
    records.clear();
    for (uint32_t row = 0; row < 4; ++row) {
        // The four rows share one array of records, and the table keeps a start and a count for
        // each. With 2 records for row 0 and 3 for row 1, the starts are 0, 2, 5 and so on. A row
        // without records keeps its start with a count of 0.
        table.m_parameterStart[row] = uint16_t(records.size());
        for (const char* name : program.reads) {
            // A null name ends the program's list.
            if (name == nullptr) break;
            const LitEffectValue* value = FindValue(name);
            // The lookup comes before the filter on row and kind, so an unknown name fails in the
            // first round, whichever table is being built.
            if (value == nullptr) return PE_INVALID;
            if (value->row != row || IsResource(value) != resources) continue;
            const PShaderParameterDefinition* definition = rows.find(value);
            if (definition == nullptr) return PE_INVALID;
            PShaderParameterCaptureBufferLocationTypeConstantBuffer record;
            record.m_offset = definition->m_bufferLoc.m_offset;
            record.m_constantBufferLocation = value->location;
            // m_size is masked to its size bits before it goes into the record.
            record.m_size = definition->m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
            // A resource's record has type 52 whatever its definition says; a value's record takes
            // the data type of its definition.
            record.m_type = resources ? 52 : definition->m_dataType;
            records.push_back(record);
        }
        table.m_parameterCount[row] = uint16_t(records.size() - table.m_parameterStart[row]);
    }
    return PE_NOERR;
}

// Member paths by table number: 0-3 are the value tables of the vertex, fragment, geometry and
// compute stages, 4-7 their resource tables. The order must match the locationTables array in
// WriteLitEffectCluster, because the same number picks the records, the table and the path.
const char* const kLocationTables[8] = {
    "m_vertexParameterLocation.m_parameterLocations.m_els",
    "m_fragmentParameterLocation.m_parameterLocations.m_els",
    "m_geometryParameterLocation.m_parameterLocations.m_els",
    "m_computeParameterLocation.m_parameterLocations.m_els",
    "m_vertexTexParameterLocation.m_parameterLocations.m_els",
    "m_fragmentTexParameterLocation.m_parameterLocations.m_els",
    "m_geometryTexParameterLocation.m_parameterLocations.m_els",
    "m_computeTexParameterLocation.m_parameterLocations.m_els",
};

// One context variant: its key and what it draws with.
struct ContextVariant {
    // The words of the light switch followed by those of the skinning switch. The two flags below
    // are read out of these words to choose the programs.
    std::vector<uint32_t> m_key;
    bool m_shadowed = false;
    bool m_skinned = false;
};

// Every key the effect's switches (lights, then skinning) can write, in the
// order the effect keeps them: by value count, then value by value.
PResult EnumerateContextVariants(std::vector<ContextVariant>& variants) {
    // A stand-alone effect, used just to ask the switches for their values. Its masks, light count
    // and supported types must equal those of the effect written to the cluster, or the keys would
    // not be the ones that effect's switches produce.
    PEffect effect;
    effect.m_supportedLightMask = GetDirectionalLightType().m_mask;
    effect.m_supportedShadowCasterMask = GetCascadedShadowMapType().m_mask;
    effect.m_maxLightCount = 1;
    if (effect.m_supportedLightTypes.resize(1) != PE_NOERR || effect.m_supportedShadowCasterTypes.resize(1) != PE_NOERR)
        return PE_OUT_OF_MEMORY;
    effect.m_supportedLightTypes[0] = &GetDirectionalLightType();
    effect.m_supportedShadowCasterTypes[0] = &GetCascadedShadowMapType();
    PArray<PContextSwitchValues> lights, skinning;
    if (PResult result = GetLightsSwitch().enumerateValues(effect, lights); result != PE_NOERR) return result;
    if (PResult result = GetSkinnedSwitch().enumerateValues(effect, skinning); result != PE_NOERR) return result;
    // Pairs each light value with each skinning value: 3 of the first and 2 of the second would
    // make 6 variants.
    for (const PContextSwitchValues& light : lights) {
        for (const PContextSwitchValues& skin : skinning) {
            ContextVariant variant;
            variant.m_key.assign(light.begin(), light.end());
            variant.m_key.insert(variant.m_key.end(), skin.begin(), skin.end());
            // A fragment of one light: its count in bits 0-3, its key (light
            // type, caster type times 32) in the 10 bits above.
            const uint32_t count = light.getCount() ? light[0] & 15u : 0;
            // Caster type 0 means no shadow, so a key of 32 or more has a caster. The word 0x201
            // has count 1 and key 0x20 = 32 and is shadowed; 0x011 has count 1 and key 1 and is
            // not.
            variant.m_shadowed = count != 0 && ((light[0] >> 4) & 0x3FFu) >= 32;
            variant.m_skinned = skin.getCount() && skin[0] != 0;
            variants.push_back(variant);
        }
    }
    // Shorter keys come first, then the words decide: {5} sorts before {0, 1}, and {0, 1} before
    // {0, 2}. A variant's place in this order becomes its number in the key list and in each scene
    // pass's shaders.
    std::sort(variants.begin(), variants.end(), [](const ContextVariant& a, const ContextVariant& b) {
        if (a.m_key.size() != b.m_key.size()) return a.m_key.size() < b.m_key.size();
        return a.m_key < b.m_key;
    });
    return PE_NOERR;
}

// The passes the scene render passes draw: the lit programs in the colour
// passes, the depth programs in the shadow passes.
struct ScenePass {
    // A function rather than a pointer, so the engine's pass type is not touched until the scene
    // passes are linked.
    PSceneRenderPassType& (*m_type)();
    bool m_depth;
    bool m_blended;
};
// A pass's place here is the p in the shader numbering. The transparent shadow pass draws depth
// like the opaque one, without blending.
const ScenePass kScenePasses[] = {
    {GetOpaquePassType, false, false},
    {GetTransparentPassType, false, true},
    {GetShadowPassType, true, false},
    {GetShadowTransparentPassType, true, false},
};

// Index in LIT_EFFECT_PROGRAMS of an entry point, -1 for none.
int32_t ProgramIndex(const char* entry) {
    for (size_t i = 0; i < std::size(LIT_EFFECT_PROGRAMS); ++i)
        if (std::strcmp(LIT_EFFECT_PROGRAMS[i].entry, entry) == 0) return int32_t(i);
    return -1;
}

}  // namespace

// Runs the same packing as the cluster writer, so the offsets hold for the materials it writes.
// They count from the start of the block and include the 32-byte header. The layout is left
// untouched when a step fails.
PResult GetLitMaterialLayout(PLitMaterialLayout* layout) {
    if (layout == nullptr) return PE_NULL_POINTER;
    Rows rows;
    if (PResult result = rows.build(); result != PE_NOERR) return result;
    const PShaderParameterDefinition* color = rows.find(FindValue("MaterialColour"));
    const PShaderParameterDefinition* texture = rows.find(FindValue("texture"));
    const PShaderParameterDefinition* sampler = rows.find(FindValue("sampler"));
    if (!color || !texture || !sampler) return PE_INVALID;
    layout->m_color = color->m_bufferLoc.m_offset;
    layout->m_texture = texture->m_bufferLoc.m_offset;
    layout->m_sampler = sampler->m_bufferLoc.m_offset;
    layout->m_size = rows.m_end[1];
    return PE_NOERR;
}

// Returns PE_NOT_INITIALIZED without the engine's scene-wide definitions and PE_INVALID when the
// effect's tables do not fit together. The file is handed to the writer in the last step, so an
// earlier failure leaves it as it was.
PResult WriteLitEffectCluster(std::vector<uint8_t>& file, bool withMaterial) {
    static_assert(sizeof(PParameterBuffer) == MATERIAL_HEADER, "a material's values follow its 32-byte header");
    if (PSceneWideParameterBuffer::GetDefinitions() == nullptr) return PE_NOT_INITIALIZED;
    Rows rows;
    if (PResult result = rows.build(); result != PE_NOERR) return result;
    std::vector<ContextVariant> contexts;
    if (PResult result = EnumerateContextVariants(contexts); result != PE_NOERR) return result;
    const uint32_t contextCount = uint32_t(contexts.size());

    PClusterWriter writer;
    PResult result = PE_NOERR;
    // Keeps the first failure and lets the later steps run, so the result tested at the end names
    // the step that went wrong first.
    auto check = [&](PResult step) {
        if (result == PE_NOERR) result = step;
    };
    // The closing zero is part of the array: "NORMAL" is written as 7 bytes.
    auto addText = [&](uint32_t list, uint32_t object, const char* member, const char* text) {
        const uint32_t length = uint32_t(std::strlen(text) + 1);
        check(writer.addArray(list, object, member, text, length, length));
    };

    // The programs, vertex then fragment, with their code; each vertex
    // program's inputs are descriptions of a list of their own.
    constexpr uint32_t VERTEX_PROGRAMS = 4, FRAGMENT_PROGRAMS = 3;
    static_assert(std::size(LIT_EFFECT_PROGRAMS) == VERTEX_PROGRAMS + FRAGMENT_PROGRAMS);
    auto vertexPrograms = std::make_unique<PShaderVertexProgram[]>(VERTEX_PROGRAMS);
    auto fragmentPrograms = std::make_unique<PShaderFragmentProgram[]>(FRAGMENT_PROGRAMS);
    // Pointers to the common base, so one loop can fill both kinds. Vertex programs take 0-3 and
    // fragment programs 4-6, the same numbering as LIT_EFFECT_PROGRAMS.
    PShaderProgramD3D11* programs[VERTEX_PROGRAMS + FRAGMENT_PROGRAMS];
    for (uint32_t i = 0; i < VERTEX_PROGRAMS; ++i) programs[i] = &vertexPrograms[i];
    for (uint32_t i = 0; i < FRAGMENT_PROGRAMS; ++i) programs[VERTEX_PROGRAMS + i] = &fragmentPrograms[i];
    // The name decides which streams a program gets, so the entry point of a skinned vertex
    // program must contain "Skinned".
    auto skinnedProgram = [](const LitEffectProgram& program) { return std::strstr(program.entry, "Skinned") != nullptr; };
    for (uint32_t i = 0; i < VERTEX_PROGRAMS + FRAGMENT_PROGRAMS; ++i) {
        const LitEffectProgram& source = LIT_EFFECT_PROGRAMS[i];
        const bool vertex = source.profile[0] == 'v';
        // The numbering relies on the vertex programs coming first in the table; a profile out of
        // place is refused.
        if (vertex != (i < VERTEX_PROGRAMS)) return PE_INVALID;
        // Resources are bound to registers and need no constant buffer. A program that reads
        // nothing else gets size 0 and the index NO_CONSTANT_BUFFER.
        const bool readsValues = std::any_of(std::begin(source.reads), std::end(source.reads), [](const char* name) {
            return name != nullptr && !IsResource(FindValue(name));
        });
        programs[i]->m_shaderProfile = ProfileCode(source.profile);
        programs[i]->m_constantBufferSize = readsValues ? sampleeffects::LIT_EFFECT_CONSTANT_BUFFER_SIZE : 0;
        programs[i]->m_globalConstantBufferIndex = readsValues ? 0u : uint32_t(PShaderProgramD3D11::NO_CONSTANT_BUFFER);
    }
    const uint32_t vertexList =
        writer.addInstanceList(GetTypeDescriptor<PShaderVertexProgram>(), &vertexPrograms[0], VERTEX_PROGRAMS);
    const uint32_t fragmentList =
        writer.addInstanceList(GetTypeDescriptor<PShaderFragmentProgram>(), &fragmentPrograms[0], FRAGMENT_PROGRAMS);
    // One flat list for all vertex programs, grouped by program. Two plain and two skinned
    // programs give 3 + 3 + 5 + 5 = 16 entries.
    std::vector<std::pair<uint32_t, const Stream*>> inputSources;  // program, stream
    for (uint32_t i = 0; i < VERTEX_PROGRAMS; ++i) {
        const bool skinned = skinnedProgram(LIT_EFFECT_PROGRAMS[i]);
        const Stream* streams = skinned ? kSkinnedStreams : kPlainStreams;
        const uint32_t count = skinned ? uint32_t(std::size(kSkinnedStreams)) : uint32_t(std::size(kPlainStreams));
        for (uint32_t s = 0; s < count; ++s) inputSources.push_back({i, &streams[s]});
    }
    std::vector<PStreamInputDescD3D11> inputs(inputSources.size());
    for (size_t k = 0, slot = 0; k < inputs.size(); ++k) {
        // The input slot starts again at 0 when the program changes, so the slots of a skinned
        // program run from 0 to 4. They have to follow the order of the stream tables, since the
        // stream records are placed by the same number.
        slot = k == 0 || inputSources[k].first != inputSources[k - 1].first ? 0 : slot + 1;
        inputs[k].m_d3dFormat = inputSources[k].second->m_format;
        inputs[k].m_inputSlot = uint32_t(slot);
    }
    const uint32_t inputList =
        writer.addInstanceList(GetTypeDescriptor<PStreamInputDescD3D11>(), inputs.data(), uint32_t(inputs.size()));
    for (uint32_t k = 0; k < inputs.size(); ++k) {
        const Stream& stream = *inputSources[k].second;
        addText(inputList, k, "m_semantic.m_buffer", stream.m_semantic);
        PGeometry::PRenderDataType* type = PGeometry::PRenderDataType::FindObject(stream.m_renderType);
        if (type == nullptr) return PE_INVALID;
        // Render data types are the engine's objects and not part of the cluster, so they are
        // recorded as user fix-ups instead of pointers into a list.
        check(writer.addUserFixupPointer(inputList, k, "m_renderType", type));
    }
    // first is where program i's inputs begin in the flat list. If program 0 is plain and program
    // 1 skinned, their ranges are 0-2 and 3-7, and first then stands at 8.
    for (uint32_t i = 0, first = 0; i < VERTEX_PROGRAMS + FRAGMENT_PROGRAMS; ++i) {
        const LitEffectProgram& source = LIT_EFFECT_PROGRAMS[i];
        const ProgramCode* code = std::find_if(std::begin(kCode), std::end(kCode), [&](const ProgramCode& c) {
            return std::strcmp(c.m_entry, source.entry) == 0;
        });
        if (code == std::end(kCode)) return PE_INVALID;
        const uint32_t list = i < VERTEX_PROGRAMS ? vertexList : fragmentList;
        // Program numbers run over both kinds, while each list counts from 0: program 5 is object
        // 1 of the fragment list.
        const uint32_t object = i < VERTEX_PROGRAMS ? i : i - VERTEX_PROGRAMS;
        check(writer.addArray(list, object, "m_compiledCode", code->m_bytes, code->m_size, code->m_size));
        if (i < VERTEX_PROGRAMS) {
            uint32_t count = 0;
            while (first + count < inputSources.size() && inputSources[first + count].first == i) ++count;
            check(writer.addPointer(vertexList, i, "m_inputLayout.m_streams.m_els", inputList, first, 0, count));
            first += count;
        }
    }

    // Definitions: the rows' in one list, then the stream definitions, the
    // plain set and the skinned set.
    const uint32_t definitionList = writer.addInstanceList(GetTypeDescriptor<PShaderParameterDefinition>(),
                                                           rows.m_definitions.data(),
                                                           uint32_t(rows.m_definitions.size()));
    for (uint32_t i = 0; i < rows.m_values.size(); ++i) addText(definitionList, i, "m_name.m_buffer", rows.m_values[i]->name);
    constexpr uint32_t PLAIN_STREAMS = uint32_t(std::size(kPlainStreams));
    constexpr uint32_t SKINNED_STREAMS = uint32_t(std::size(kSkinnedStreams));
    std::vector<PShaderStreamDefinition> streamDefinitions(PLAIN_STREAMS + SKINNED_STREAMS);
    for (uint32_t k = 0; k < streamDefinitions.size(); ++k) {
        const Stream& stream = k < PLAIN_STREAMS ? kPlainStreams[k] : kSkinnedStreams[k - PLAIN_STREAMS];
        // The slot starts again for the skinned set, so both sets place their records from offset
        // 16. Entry 4 is the second skinned stream: slot 1, offset 16 + 24 = 40.
        const uint32_t slot = k < PLAIN_STREAMS ? k : k - PLAIN_STREAMS;
        streamDefinitions[k].m_dataType = stream.m_dataType;
        streamDefinitions[k].m_bufferLoc.m_offset = uint16_t(FIRST_STREAM_RECORD + STREAM_RECORD_BYTES * slot);
        streamDefinitions[k].m_bufferLoc.m_size = uint16_t(STREAM_RECORD_BYTES);
    }
    const uint32_t streamList = writer.addInstanceList(GetTypeDescriptor<PShaderStreamDefinition>(),
                                                       streamDefinitions.data(), uint32_t(streamDefinitions.size()));
    for (uint32_t k = 0; k < streamDefinitions.size(); ++k) {
        const Stream& stream = k < PLAIN_STREAMS ? kPlainStreams[k] : kSkinnedStreams[k - PLAIN_STREAMS];
        check(writer.addUserFixupPointer(streamList, k, "m_renderType",
                                         PGeometry::PRenderDataType::FindObject(stream.m_renderType)));
    }

    // One shader with one shader pass per scene pass and context variant:
    // shader (p, c) at p x contexts + c.
    const uint32_t shaderCount = uint32_t(std::size(kScenePasses)) * contextCount;
    std::vector<PShader> shaders(shaderCount);
    auto passes = std::make_unique<PShaderPass[]>(shaderCount);
    // Holds the location records of a shader by table number until the pass list exists. The
    // starts and counts lie in the pass object itself and must be filled before that list is
    // added, whereas the arrays can be attached only afterwards.
    struct Tables {
        std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer> m_records[8];
    };
    std::vector<Tables> tables(shaderCount);
    // What the linking loop below needs to know about a shader; the two program numbers index
    // LIT_EFFECT_PROGRAMS.
    struct Choice {
        int32_t m_vertex, m_fragment;
        bool m_skinned, m_depth;
    };
    std::vector<Choice> choices(shaderCount);
    for (uint32_t p = 0; p < std::size(kScenePasses); ++p) {
        const ScenePass& scenePass = kScenePasses[p];
        for (uint32_t c = 0; c < contextCount; ++c) {
            const uint32_t s = p * contextCount + c;
            const ContextVariant& context = contexts[c];
            Choice& choice = choices[s];
            choice.m_skinned = context.m_skinned;
            choice.m_depth = scenePass.m_depth;
            // Depth passes look at skinning alone, so context variants that differ just in their
            // light share the same two depth programs. In the colour passes the shadow flag
            // chooses the fragment program.
            choice.m_vertex = ProgramIndex(scenePass.m_depth ? (context.m_skinned ? "vsDepthSkinned" : "vsDepth")
                                                             : (context.m_skinned ? "vsLitSkinned" : "vsLit"));
            choice.m_fragment =
                ProgramIndex(scenePass.m_depth ? "psDepth" : (context.m_shadowed ? "psLit" : "psLitUnshadowed"));
            if (choice.m_vertex < 0 || choice.m_fragment < 0) return PE_INVALID;

            PShader& shader = shaders[s];
            shader.m_parameterBufferFrequenciesRequired =
                PShader::ROW_SCENE_WIDE | PShader::ROW_MATERIAL | PShader::ROW_PER_OBJECT | PShader::ROW_PER_PASS;
            // A depth shader's per-pass block ends after the stream records, while the lit shaders
            // have the values of row 3 behind them. A depth program that read a value of that row
            // would need the longer block, and the definitions that depth shaders go without
            // below.
            shader.m_parameterBufferSize = scenePass.m_depth ? STREAMS_END : rows.m_end[3];
            PShaderPass& pass = passes[s];
            // Meshes are drawn from both sides, as the strip needs.
            pass.m_state.m_rasterDesc.CullMode = d3d::D3D11_CULL_NONE;
            pass.m_state.m_depthDesc.DepthFunc = d3d::D3D11_COMPARISON_LESS_EQUAL;
            if (scenePass.m_blended) {
                d3d::D3D11_RENDER_TARGET_BLEND_DESC& blend = pass.m_state.m_blendDesc.RenderTarget[0];
                // Ordinary blending by source alpha: a colour of 0.8 with alpha 0.25 over 0.2
                // gives 0.2 + 0.15 = 0.35. Alpha takes the source in full, so 0.5 over 0.5 gives
                // 0.75.
                blend.BlendEnable = 1;
                blend.SrcBlend = d3d::D3D11_BLEND_SRC_ALPHA;
                blend.DestBlend = d3d::D3D11_BLEND_INV_SRC_ALPHA;
                blend.BlendOp = d3d::D3D11_BLEND_OP_ADD;
                blend.SrcBlendAlpha = d3d::D3D11_BLEND_ONE;
                blend.DestBlendAlpha = d3d::D3D11_BLEND_INV_SRC_ALPHA;
                blend.BlendOpAlpha = d3d::D3D11_BLEND_OP_ADD;
                // Blended surfaces are tested against depth without writing it, so one drawn first
                // does not hide another behind it that is drawn later.
                pass.m_state.m_depthDesc.DepthWriteMask = d3d::D3D11_DEPTH_WRITE_MASK_ZERO;
            }
            PShaderPassParameterLocationTypesConstantBuffer* locationTables[8] = {
                &pass.m_vertexParameterLocation,      &pass.m_fragmentParameterLocation,
                &pass.m_geometryParameterLocation,    &pass.m_computeParameterLocation,
                &pass.m_vertexTexParameterLocation,   &pass.m_fragmentTexParameterLocation,
                &pass.m_geometryTexParameterLocation, &pass.m_computeTexParameterLocation,
            };
            // Just the vertex and fragment stages have programs here, so the geometry and compute
            // tables keep no records. Tables 0 and 1 take the values a program reads, 4 and 5 the
            // resources it binds.
            for (uint32_t t : {0u, 1u, 4u, 5u}) {
                const bool fragment = t == 1 || t == 5;
                const LitEffectProgram& program = LIT_EFFECT_PROGRAMS[fragment ? choice.m_fragment : choice.m_vertex];
                if (PResult built = LocationTable(rows, program, t >= 4, tables[s].m_records[t], *locationTables[t]);
                    built != PE_NOERR)
                    return built;
            }
        }
    }
    const uint32_t passList = writer.addInstanceList(GetTypeDescriptor<PShaderPass>(), &passes[0], shaderCount);
    const uint32_t shaderList = writer.addInstanceList(GetTypeDescriptor<PShader>(), shaders.data(), shaderCount);
    for (uint32_t s = 0; s < shaderCount; ++s) {
        const Choice& choice = choices[s];
        check(writer.addPointer(passList, s, "m_vertexProgram", vertexList, uint32_t(choice.m_vertex)));
        // The choice counts over both kinds of program, the fragment list from 0, so program 4
        // becomes object 0.
        check(writer.addPointer(passList, s, "m_fragmentProgram", fragmentList,
                                uint32_t(choice.m_fragment) - VERTEX_PROGRAMS));
        const uint32_t streams = choice.m_skinned ? SKINNED_STREAMS : PLAIN_STREAMS;
        // Must agree with the offsets in the stream definitions: 16, 40, 64 and, for skinned
        // meshes, 88 and 112.
        std::vector<PShaderParameterCaptureBufferLocation> streamLocations(streams);
        for (uint32_t k = 0; k < streams; ++k)
            streamLocations[k].m_offset = uint16_t(FIRST_STREAM_RECORD + STREAM_RECORD_BYTES * k);
        check(writer.addArray(passList, s, "m_streamLocations", streamLocations.data(),
                              uint32_t(streams * sizeof(streamLocations[0])), streams));
        for (uint32_t t = 0; t < 8; ++t) {
            const auto& records = tables[s].m_records[t];
            if (records.empty()) continue;
            check(writer.addArray(passList, s, kLocationTables[t], records.data(),
                                  uint32_t(records.size() * sizeof(records[0])), uint32_t(records.size())));
        }
        // Shader s owns pass s and no other, which is why the variant's largest pass count is 1.
        check(writer.addPointer(shaderList, s, "m_passes", passList, s, 0, 1));
        // The skinned definitions follow the plain ones in the list, so a skinned shader refers to
        // 5 entries from index 3 and a plain one to 3 entries from index 0.
        check(writer.addPointer(shaderList, s, "m_streamDefinitionsForPasses", streamList,
                                choice.m_skinned ? PLAIN_STREAMS : 0, 0, streams));
        if (!choice.m_depth)
            check(writer.addPointer(shaderList, s, "m_parameterDefinitionsForPasses", definitionList, rows.m_first[3],
                                    0, rows.m_count[3]));
    }

    // The scene passes, each with its shaders by context variant.
    std::vector<PSceneRenderPass> scenePasses(std::size(kScenePasses));
    const uint32_t scenePassList = writer.addInstanceList(GetTypeDescriptor<PSceneRenderPass>(), scenePasses.data(),
                                                          uint32_t(scenePasses.size()));
    for (uint32_t p = 0; p < scenePasses.size(); ++p) {
        check(writer.addUserFixupPointer(scenePassList, p, "m_passType", &kScenePasses[p].m_type()));
        // Takes a slice of the shader list. With 6 context variants, scene pass 2 would own
        // shaders 12 to 17, in the order of the keys.
        check(writer.addPointer(scenePassList, p, "m_shaders", shaderList, p * contextCount, 0, contextCount));
    }

    // The effect: the switches and the keys of its context variants, the
    // light it takes with the shadow it receives, and its one variant.
    PEffect effect;
    // These three values repeat what EnumerateContextVariants sets; change both places together.
    effect.m_supportedLightMask = GetDirectionalLightType().m_mask;
    effect.m_supportedShadowCasterMask = GetCascadedShadowMapType().m_mask;
    effect.m_maxLightCount = 1;
    const uint32_t effectList = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    addText(effectList, 0, "m_effectFile.m_buffer", "LitEffect.hlsl");
    // The pointer array is made with its length first, and its entries are then set by index. The
    // same pair of steps serves the arrays below.
    check(writer.addPointerArray(effectList, 0, "m_supportedLightTypes", 1));
    check(writer.addUserFixupPointer(effectList, 0, "m_supportedLightTypes", &GetDirectionalLightType(), 0));
    check(writer.addPointerArray(effectList, 0, "m_supportedShadowCasterTypes", 1));
    check(writer.addUserFixupPointer(effectList, 0, "m_supportedShadowCasterTypes", &GetCascadedShadowMapType(), 0));
    check(writer.addPointerArray(effectList, 0, "m_contextSwitches", 2));
    // Lights at 0 and skinning at 1, the order in which the keys' words were joined. Swapping them
    // would make the effect write keys that match none of the stored ones.
    check(writer.addUserFixupPointer(effectList, 0, "m_contextSwitches", &GetLightsSwitch(), 0));
    check(writer.addUserFixupPointer(effectList, 0, "m_contextSwitches", &GetSkinnedSwitch(), 1));
    std::vector<PNodeContext> keys(contextCount);
    const uint32_t keyList =
        writer.addInstanceList(GetTypeDescriptor<PNodeContext>(), keys.data(), uint32_t(keys.size()));
    // Key c is the key of shader c in each scene pass, so this list has to keep the sorted order.
    for (uint32_t c = 0; c < contextCount; ++c) {
        const std::vector<uint32_t>& key = contexts[c].m_key;
        check(writer.addArray(keyList, c, "m_packedSwitches", key.data(), uint32_t(key.size() * 4),
                              uint32_t(key.size())));
    }
    check(writer.addPointer(effectList, 0, "m_contextVariantSwitches", keyList, 0, 0, contextCount));

    PEffectVariant variant(nullptr);
    variant.m_largestShaderPassCount = 1;
    // Both sizes are stored in 16 bits, so a row's block must stay below 65536 bytes.
    variant.m_tweakableParameterBufferSize = uint16_t(rows.m_end[1]);
    variant.m_untweakableParameterBufferSize = uint16_t(rows.m_end[2]);
    const uint32_t variantList = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    check(writer.addPointer(variantList, 0, "m_effect", effectList, 0));
    check(writer.addPointer(variantList, 0, "m_sceneRenderPasses", scenePassList, 0, 0, uint32_t(scenePasses.size())));
    check(writer.addPointer(variantList, 0, "m_tweakableShaderParameterDefinitions", definitionList, rows.m_first[1], 0,
                            rows.m_count[1]));
    check(writer.addPointer(variantList, 0, "m_untweakableShaderParameterDefinitions", definitionList,
                            rows.m_first[2], 0, rows.m_count[2]));
    // The effect and its variant point at each other. This direction comes second because the
    // variant's list has to exist before the effect can refer to it.
    check(writer.addPointerArray(effectList, 0, "m_effectVariants", 1));
    check(writer.addPointer(effectList, 0, "m_effectVariants", variantList, 0, 0, 0));

    // The variant, published: written as raw bytes, its id and asset set by fix-ups.
    alignas(PAssetReference) uint8_t reference[sizeof(PAssetReference)] = {};
    const uint32_t referenceList = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), reference, 1);
    addText(referenceList, 0, "m_id.m_buffer", LIT_EFFECT_VARIANT_ID);
    // The published asset is the variant; the effect is reached from it through m_effect.
    check(writer.addPointer(referenceList, 0, "m_asset", variantList, 0));
    check(writer.addUserFixupPointer(referenceList, 0, "m_assetType", GetTypeDescriptor<PEffectVariant>()));

    if (withMaterial) {
        // A white material of the variant, no texture bound: its values in
        // the order they lie behind the header, typed as the loader reads them.
        const PShaderParameterDefinition* colour = rows.find(FindValue("MaterialColour"));
        const PShaderParameterDefinition* texture = rows.find(FindValue("texture"));
        const PShaderParameterDefinition* sampler = rows.find(FindValue("sampler"));
        if (!colour || !texture || !sampler) return PE_INVALID;
        struct Value {
            uint32_t m_offset, m_size, m_count;
            PType* m_type;
        };
        std::vector<Value> values = {
            {colour->m_bufferLoc.m_offset, 16, 4, GetTypeDescriptor<float>()},
            {texture->m_bufferLoc.m_offset, uint32_t(sizeof(PShaderParameterCaptureBufferTexture2D)), 1,
             GetTypeDescriptor<PShaderParameterCaptureBufferTexture2D>()},
            {sampler->m_bufferLoc.m_offset, uint32_t(sizeof(PShaderParameterCaptureBufferSampler)), 1,
             GetTypeDescriptor<PShaderParameterCaptureBufferSampler>()},
        };
        // The writer is told the gap before each value rather than its offset, so the values must
        // be visited in the order they lie in memory.
        std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.m_offset < b.m_offset; });
        std::vector<PClusterWriter::Child> children;
        for (uint32_t v = 0, end = MATERIAL_HEADER; v < values.size(); ++v) {
            // end is where the previous value stopped, at first the end of the header. A value at
            // 64 after one ending at 48 gets a gap of 16; a value that overlaps the previous one
            // or the header is refused, since the gap would wrap around.
            if (values[v].m_offset < end) return PE_INVALID;
            children.push_back({values[v].m_type, values[v].m_offset - end, values[v].m_count});
            end = values[v].m_offset + values[v].m_size;
        }
        PParameterBuffer header;
        header.m_parameterBufferSize = rows.m_end[1];
        // These bytes begin behind the header, so offsets into them are 32 less than offsets into
        // the block: a colour at 32 lands at byte 0. What is not set stays zero.
        std::vector<uint8_t> bytes(rows.m_end[1] - MATERIAL_HEADER, 0);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        std::memcpy(&bytes[colour->m_bufferLoc.m_offset - MATERIAL_HEADER], white, sizeof(white));
        const uint32_t bufferList = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
        // The parameter buffer and the material each keep their own pointer to the variant, and
        // both must name the same one, whose row 1 laid out these bytes.
        check(writer.addPointer(bufferList, 0, "m_effectVariant", variantList, 0));
        check(writer.setHeaderChildren(bufferList, bytes.data(), uint32_t(bytes.size()), children));
        PMaterial material(nullptr, nullptr);
        const uint32_t materialList = writer.addInstanceList(GetTypeDescriptor<PMaterial>(), &material, 1);
        check(writer.addPointer(materialList, 0, "m_effectVariant", variantList, 0));
        check(writer.addPointer(materialList, 0, "m_parameterBuffer", bufferList, 0));
    }

    // Returns the first failure that check recorded, before anything is written to the file.
    if (result != PE_NOERR) return result;
    return writer.write(file);
}

}  // namespace zodivtools
