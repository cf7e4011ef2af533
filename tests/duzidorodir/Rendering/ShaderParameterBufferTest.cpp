// Parameter definitions found by name, values set into a parameter block
// under the block's size word, and a block packed from definitions feeding
// the constant buffer an HLSL program reads, checked through its pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "D3D11/PassRig.h"
#include "EffectsTestSupport.h"
#include "TestSupport.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "ZodivClassLayout.h"
#include "ZodivClusterWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace backendtest;

PShaderParameterDefinition TypedDefinition(const char* name, uint8_t parameterType, uint8_t dataType) {
    PShaderParameterDefinition definition;
    definition.m_name.assign(name);
    definition.m_parameterType = parameterType;
    definition.m_dataType = dataType;
    return definition;
}

PArray<PShaderParameterDefinition> Definitions(const std::vector<PShaderParameterDefinition>& list) {
    PArray<PShaderParameterDefinition> array;
    EXPECT_EQ(array.resize(uint32_t(list.size())), PE_NOERR);
    for (uint32_t i = 0; i < list.size(); ++i) array[i] = list[i];
    return array;
}

TEST(ShaderParameter, NamesAreFoundAmongTheTweakableDefinitionsFirst) {
    StartUp();
    RegisterShaderParameterClasses();
    PEffectVariant variant(nullptr);
    PArray<PShaderParameterDefinition>& tweakable = variant.m_tweakableShaderParameterDefinitions;
    PArray<PShaderParameterDefinition>& untweakable = variant.m_untweakableShaderParameterDefinitions;
    tweakable = Definitions(
        {TypedDefinition("diffuse", 66, 52), TypedDefinition("tint", 64, 3), TypedDefinition("tint", 64, 0)});
    untweakable = Definitions({TypedDefinition("model", 130, 49), TypedDefinition("tint", 64, 2)});
    EXPECT_EQ(FindShaderParameter(&variant, "tint"), &tweakable[1]);
    EXPECT_EQ(FindShaderParameter(&variant, "model"), &untweakable[0]);
    EXPECT_EQ(FindShaderParameter(&variant, "Tint"), nullptr) << "names match case and all";
    EXPECT_EQ(FindShaderParameter(&variant, "tin"), nullptr);
    EXPECT_EQ(FindShaderParameter(&variant, nullptr), nullptr);
    EXPECT_EQ(FindShaderParameter(nullptr, "tint"), nullptr);
}

TEST(ShaderParameter, ParameterKindsHaveTheirNamesAndResourceKindsAreKnown) {
    const struct {
        uint32_t code;
        const char* name;
        bool resource;
    } table[] = {{0, "eyeDirectionWS", false},       {18, "ditherNoiseTexture", true},
                 {21, "RWCapturedTriangleBuffer", true}, {22, nullptr, false},
                 {64, "constant", false},            {66, "texture", true},
                 {70, "unknown", false},             {71, "sampler", false},
                 {78, "rwtexture3d", true},          {145, "PrevBoneTransformConstantBuffer", true},
                 {141, "modelviewprojt", false},     {143, "boneTransforms", false},     {211, "shadowTransformSplit0", false},
                 {217, "shadowMapSplit0", true},     {221, nullptr, false},
                 {226, "ObjectIndexBuffer", true},   {227, "lodBlendValue", false},
                 {228, nullptr, false}};
    for (const auto& row : table) {
        const char* name = GetShaderParameterTypeName(row.code);
        EXPECT_STREQ(name, row.name) << row.code;
        EXPECT_EQ(IsResourceParameterType(row.code), row.resource) << row.code;
    }
}

// A material buffer's values lie behind its 32-byte header (size word,
// variant, definitions view) and inside its size word.
TEST(ShaderParameter, ValuesAreWrittenOnlyBehindTheHeaderAndInsideTheBlocksSizeWord) {
    alignas(16) uint8_t block[96] = {};
    const uint32_t size = 80;
    std::memcpy(block, &size, 4);
    const uint8_t value[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        uint16_t offset;
        uint16_t size;
        PResult result;
    } table[] = {{32, 4, PE_NOERR},  {2, 4, PE_OUT_OF_RANGE},  {8, 16, PE_OUT_OF_RANGE}, {28, 4, PE_OUT_OF_RANGE},
                 {64, 16, PE_NOERR}, {65, 16, PE_OUT_OF_RANGE}, {80, 0, PE_NOERR},        {76, 8, PE_OUT_OF_RANGE}};
    for (const auto& row : table) {
        PShaderParameterDefinition definition;
        definition.m_bufferLoc.m_offset = row.offset;
        definition.m_bufferLoc.m_size = uint16_t(row.size | 0x4000);  // a light slot above the size bits
        EXPECT_EQ(PParameterBuffer::setParameter(block, &definition, value, sizeof(value)), row.result) << row.offset;
        if (row.result == PE_NOERR) {
            EXPECT_EQ(std::memcmp(block + row.offset, value, row.size), 0);
        }
    }
    for (uint32_t i = 4; i < 32; ++i) EXPECT_EQ(block[i], 0) << "byte " << i << " is the header's";
    PShaderParameterDefinition definition;
    definition.m_bufferLoc.m_offset = 40;
    EXPECT_EQ(PParameterBuffer::setParameter(block, &definition, nullptr, 4), PE_NULL_POINTER);

    // Textures only through texture kinds; samplers as their record.
    PShaderParameterCaptureBufferTexture2D record;
    definition.m_bufferLoc.m_size = sizeof(record);
    definition.m_parameterType = 67;
    EXPECT_EQ(PParameterBuffer::setTextureParameter(block, &definition, &record), PE_INVALID);
    for (uint8_t type : {18, 66, 217, 220}) {
        definition.m_parameterType = type;
        EXPECT_EQ(PParameterBuffer::setTextureParameter(block, &definition, &record), PE_NOERR) << int(type);
    }
    EXPECT_EQ(PParameterBuffer::setTextureParameter(block, &definition, nullptr), PE_NULL_POINTER);
    PSamplerState* sampler = reinterpret_cast<PSamplerState*>(block + 72);  // only its address is stored
    definition.m_parameterType = 71;
    EXPECT_EQ(PParameterBuffer::setSamplerParameter(block, &definition, sampler), PE_NOERR);
    PShaderParameterCaptureBufferSampler written;
    std::memcpy(static_cast<void*>(&written), block + 40, sizeof(written));
    EXPECT_EQ(written.m_parameterType, 71u);
    EXPECT_EQ(written.m_textureBufferIndex, 0u);
    EXPECT_EQ(written.m_samplerState, sampler);
    definition.m_bufferLoc.m_offset = 64;
    EXPECT_EQ(PParameterBuffer::setSamplerParameter(block, &definition, sampler), PE_OUT_OF_RANGE);
}

// A texture record is 24 bytes whatever size the shader data gives its
// definition (up to 8191): exactly those bytes are copied, and a record that
// would end past the block is refused.
TEST(ShaderParameter, ATextureRecordIsCopiedAtItsOwnSize) {
    constexpr uint8_t FILL = 0xCD;
    std::vector<uint8_t> block(8300, FILL);
    const uint32_t size = 8300;
    std::memcpy(block.data(), &size, 4);
    PShaderParameterCaptureBufferTexture2D record;
    record.m_textureBufferIndex = 3;
    PShaderParameterDefinition definition;
    definition.m_parameterType = 66;
    definition.m_bufferLoc.m_offset = 32;
    definition.m_bufferLoc.m_size = 0x1FFF;  // 8191 bytes claimed
    ASSERT_EQ(PParameterBuffer::setTextureParameter(block.data(), &definition, &record), PE_NOERR);
    EXPECT_EQ(std::memcmp(block.data() + 32, &record, sizeof(record)), 0);
    for (size_t i = 32 + sizeof(record); i < block.size(); ++i) ASSERT_EQ(block[i], FILL) << "byte " << i;
    definition.m_bufferLoc.m_offset = uint16_t(size - sizeof(record) + 1);
    EXPECT_EQ(PParameterBuffer::setTextureParameter(block.data(), &definition, &record), PE_OUT_OF_RANGE);
    definition.m_bufferLoc.m_offset = uint16_t(size - sizeof(record));
    EXPECT_EQ(PParameterBuffer::setTextureParameter(block.data(), &definition, &record), PE_NOERR);
}

// A material block packed from its definitions, set by name and bound
// through locations that place each value where the HLSL constant buffer has it.
class PackedParameters : public PassRig {
protected:
    void TearDown() override {
        m_texture.releaseResources();
        m_sampler.releaseResources();
        PassRig::TearDown();
    }
    PTexture2D m_texture;
    PSamplerState m_sampler;
};

TEST_F(PackedParameters, ValuesSetByNameReachTheProgramInItsConstantBufferLayout) {
    RegisterShaderParameterClasses();
    RegisterCaptureBufferClasses();
    // The program's Params buffer (register b1): g_tint at 0, g_scale at 16,
    // g_bias at 24, g_rows (three float4 rows) at 32; the texture at t3 and the sampler at s2.
    struct Parameter {
        const char* name;
        uint8_t parameterType;
        uint8_t dataType;
        uint32_t position;  // in the constant buffer, or the device slot
    } parameters[] = {{"g_bias", 64, 0, 24},  {"g_texture", 66, 52, 3}, {"g_rows", 64, 48, 32},
                      {"g_scale", 64, 1, 16}, {"g_sampler", 71, 52, 2}, {"g_tint", 64, 3, 0}};
    std::vector<PShaderParameterDefinition> list;
    for (const Parameter& p : parameters) list.push_back(TypedDefinition(p.name, p.parameterType, p.dataType));
    PEffectVariant variant(nullptr);
    PArray<PShaderParameterDefinition>& tweakable = variant.m_tweakableShaderParameterDefinitions;
    tweakable = Definitions(list);
    uint32_t end = 0;
    ASSERT_EQ(PackShaderParameterDefinitions(sizeof(PParameterBuffer), tweakable.getData(), tweakable.getCount(),
                                             &end, nullptr),
              PE_NOERR);

    // What the tool that writes shaders does: a location per parameter, by its packed offset.
    std::vector<PShaderParameterCaptureBufferLocationTypeConstantBuffer> values, resources;
    for (uint32_t i = 0; i < tweakable.getCount(); ++i) {
        PShaderParameterCaptureBufferLocationTypeConstantBuffer location;
        location.m_offset = tweakable[i].m_bufferLoc.m_offset;
        location.m_constantBufferLocation = parameters[i].position;
        location.m_size = tweakable[i].m_bufferLoc.m_size & PShaderParameterDefinition::SIZE_MASK;
        location.m_type = tweakable[i].m_dataType;
        (IsResourceParameterType(parameters[i].parameterType) || parameters[i].parameterType == 71 ? resources
                                                                                                    : values)
            .push_back(location);
    }
    SetRow(m_pass.m_fragmentParameterLocation, 1, values);
    SetRow(m_pass.m_fragmentTexParameterLocation, 1, resources);

    // The block, its values set by name, one row of each kind.
    std::vector<uint8_t> storage((end + 15) & ~15u, 0);
    uint8_t* block = storage.data();
    std::memcpy(block, &end, 4);
    const uint32_t texels[2] = {0xFF004000u, 0xFFFFFFFFu};
    ASSERT_EQ(m_texture.setDimensions(2, 1, PTextureFormat::Find("RGBA8"), 0), PE_NOERR);
    ASSERT_EQ(m_texture.createTexture(texels, true, false, false), PE_NOERR);
    ASSERT_EQ(m_sampler.createResources(), PE_NOERR);
    PShaderParameterCaptureBufferTexture2D textureRecord;
    textureRecord.m_texture = &m_texture;
    const float tint[4] = {0.5f, 0.9f, 0.1f, 1.0f};
    const float scale[2] = {0.8f, 0.5f};
    const float bias = 0.2f;
    const float affine[12] = {0, 0.5f, 0.8f, 0, 1.0f, 0.4f, 0, 0, 0, 0, 0.25f, 0.4f};
    auto find = [&](const char* name) { return FindShaderParameter(&variant, name); };
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_tint"), tint, sizeof(tint)), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_scale"), scale, sizeof(scale)), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_bias"), &bias, sizeof(bias)), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setParameter(block, find("g_rows"), affine, sizeof(affine)), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setTextureParameter(block, find("g_texture"), &textureRecord), PE_NOERR);
    ASSERT_EQ(PParameterBuffer::setSamplerParameter(block, find("g_sampler"), &m_sampler), PE_NOERR);

    useFragment(g_paramsPS, g_paramsPSSize, ShaderProfileCode("ps50"), 80, 1);
    m_capture.m_rows[1] = block;
    ASSERT_EQ(BindShaderPass(&m_binding, &m_pass), PE_NOERR);
    ASSERT_EQ(BindShaderConstantBufferRow(&m_binding, &m_capture, 1), PE_NOERR);
    ASSERT_EQ(BindShaderResourceRow(&m_binding, &m_capture, 1), PE_NOERR);
    clear(0, 0, 0, 0);
    drawQuad(-1, 1, 1, -1);
    const uint32_t centre = pixel(4, 4);
    EXPECT_NEAR(Channel(centre, 0), int(255 * (0.5f * 0.8f + 0.2f)), 2) << std::hex << centre;
    EXPECT_NEAR(Channel(centre, 1), int(255 * 0.75f), 2);
    EXPECT_NEAR(Channel(centre, 2), int(255 * 0.9f * 0.5f), 2);
    EXPECT_EQ(Channel(centre, 3), 0x40);
    ASSERT_EQ(UnbindShaderParameterRow(&m_binding, &m_capture, 1), PE_NOERR);
}

// What a parameter buffer's child walk reports: (offset into the buffer,
// count, type name, flags), and the second addresses of a second layout.
class RecordingVisitor : public PParameterBufferLayoutVisitor {
public:
    RecordingVisitor(const uint8_t* buffer, const PArray<PShaderParameterDefinition>* second = nullptr)
        : PParameterBufferLayoutVisitor(PClassLayoutInterface::GetDefault()), m_buffer(buffer), m_second(second) {}
    void visit(void* children, uint32_t count, PType* type, uint32_t flags) override {
        m_visits.push_back(Describe(children, count, type, flags));
    }
    void visitAgain(void* children, uint32_t count, PType* type, uint32_t flags) override {
        m_again.push_back(Describe(children, count, type, flags));
    }
    const PArray<PShaderParameterDefinition>* getSecondLayout() const override { return m_second; }

    std::string Describe(void* children, uint32_t count, PType* type, uint32_t flags) const {
        return std::to_string(static_cast<const uint8_t*>(children) - m_buffer) + " " + std::to_string(count) + " " +
               type->m_name + ((flags & PCLASSMEMBER_POINTER) ? "*" : "");
    }
    const uint8_t* m_buffer;
    const PArray<PShaderParameterDefinition>* m_second;
    std::vector<std::string> m_visits, m_again;
};

PShaderParameterDefinition Placed(const char* name, uint8_t parameterType, uint8_t dataType, uint16_t offset,
                                  uint16_t size, uint16_t elements = 0) {
    PShaderParameterDefinition definition;
    if (name) definition.m_name.assign(name);
    definition.m_parameterType = parameterType;
    definition.m_dataType = dataType;
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    definition.m_arrayElementCount = elements;
    return definition;
}

class ParameterBufferValues : public ::testing::Test {
protected:
    void SetUp() override { effectstest::StartRenderingModule(); }
};

// Values are visited by their data type, resources as one reference of their
// class; kinds the table leaves out, values outside the size word and data
// types outside the table are not visited.
TEST_F(ParameterBufferValues, AreVisitedByDataTypeAndResourceClassInsideTheSizeWord) {
    PEffectVariant variant(nullptr);
    variant.m_tweakableShaderParameterDefinitions = Definitions({
        Placed("colours", 64, 3, 32, 48, 3),     // float4[3]: 12 floats
        Placed("albedo", 66, 52, 80, 40),        // texture record: its texture word
        Placed("filter", 71, 52, 120, 32),       // sampler record: its sampler word
        Placed("rows", 64, 48, 160, 48),         // affine matrix: 12 floats
        Placed("letter", 64, 36, 208, 1),        // one character
        Placed("halves", 64, 5, 210, 4),         // PUInt16 x 2
        Placed("signed", 64, 29, 216, 8),        // PInt32 x 2
        Placed("packed", 64, 20, 224, 2),        // a kind that is not visited
        Placed("odd", 64, 51, 228, 4),           // outside the table
        Placed("early", 64, 8, 2, 4),            // below the size word's end
        Placed("past", 64, 11, 225, 16),         // one byte past the block
        Placed("last", 64, 50, 236, 4),          // ends at the block's end
    });
    variant.m_tweakableParameterBufferSize = 240;
    PCluster cluster;
    PParameterBuffer* buffer = variant.createParameterBuffer(&cluster);
    ASSERT_NE(buffer, nullptr);

    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    RecordingVisitor visitor(bytes);
    PClassDescriptor* descriptor = GetTypeDescriptor<PParameterBuffer>();
    EXPECT_TRUE(descriptor->getFlags() & PClassDescriptor::FLAG_HEADER);
    descriptor->visitChildren(buffer, &visitor);
    EXPECT_EQ(visitor.m_visits,
              (std::vector<std::string>{"32 12 float", "96 1 PTexture2D*", "128 1 PSamplerState*", "160 12 float",
                                        "208 1 PChar", "210 2 PUInt16", "216 2 PInt32", "236 1 PUInt32"}));
    EXPECT_TRUE(visitor.m_again.empty());

    // A second layout: each value at both offsets, without the value rule.
    PArray<PShaderParameterDefinition> second = variant.m_tweakableShaderParameterDefinitions;
    for (PShaderParameterDefinition& definition : second) definition.m_bufferLoc.m_offset += 4;
    RecordingVisitor twice(bytes, &second);
    descriptor->visitChildren(buffer, &twice);
    ASSERT_EQ(twice.m_visits.size(), 10u);
    EXPECT_EQ(twice.m_visits[7], "2 1 PUInt32") << "the early value, visited without the rule";
    EXPECT_EQ(twice.m_again[0], "36 12 float");
    EXPECT_EQ(twice.m_again[1], "100 1 PTexture2D*");

    // The visitor that deletes children passes over them.
    struct Passing : PIChildClassVisitor {
        Passing() : PIChildClassVisitor(PClassLayoutInterface::GetDefault()) {}
        void visit(void*, uint32_t, PType*, uint32_t) override { ++m_calls; }
        bool query() const override { return true; }
        int m_calls = 0;
    } passing;
    descriptor->visitChildren(buffer, &passing);
    EXPECT_EQ(passing.m_calls, 0);
}

// The default instance belongs to the default effect variant and holds no
// more than its header.
TEST_F(ParameterBufferValues, TheDefaultBufferBelongsToTheDefaultVariant) {
    PClassDescriptor* variants = GetTypeDescriptor<PEffectVariant>();
    void* variant = variants->getDefaultInstance();
    ASSERT_NE(variant, nullptr);
    const auto* buffer = static_cast<const PParameterBuffer*>(GetTypeDescriptor<PParameterBuffer>()->getDefaultInstance());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(static_cast<void*>(buffer->m_effectVariant), static_cast<uint8_t*>(variant) - variants->m_offsetToBase);
    EXPECT_LE(buffer->m_parameterBufferSize, sizeof(PParameterBuffer));
    EXPECT_FALSE(buffer->m_tweakableShaderParameterDefinitions.isOwned());
}

// A resource record behind the two values: its definition's type, the kind
// word the file gives it and its three resource words (the resource, then the
// fallbacks), which the file carries as plain bytes, as it does the word
// behind the kind (a sampler's state). The resource (for a sampler its state)
// may instead be a pointer fix-up to an object of the file.
enum class RecordLink { NONE, SAMPLER_STATE, EFFECT, IMPORT };
struct StoredRecord {
    uint8_t m_type = 76;
    uint32_t m_kind = 76;
    uint64_t m_words[3] = {};
    uint64_t m_head = 0;
    RecordLink m_link = RecordLink::NONE;
    // The class an IMPORT asks for; none resolves to null.
    PClassDescriptor* m_importClass = nullptr;
};

// A variant and a buffer of it with its values behind the header, as tools
// write them: size word, values and the variant pointer; with a record, the
// record follows them. The tint's definition lies where `tintOffset` says.
std::vector<uint8_t> WriteBuffer(bool otherByteOrder, uint32_t sizeWord, const StoredRecord* record = nullptr,
                                 uint16_t tintOffset = 32) {
    PEffect effect;
    PEffectVariant variant(&effect);
    PShaderParameterDefinition definitions[3] = {Placed(nullptr, 64, 3, tintOffset, 16), Placed(nullptr, 64, 8, 48, 4),
                                                 Placed(nullptr, record ? record->m_type : 76, 52, 56, 40)};
    const uint32_t definitionCount = record ? 3 : 2;
    variant.m_tweakableParameterBufferSize = record ? 96 : 52;
    PParameterBuffer header;
    header.m_parameterBufferSize = sizeWord;
    struct Values {
        float tint[4];
        uint32_t count;
        uint32_t padding;
        uint8_t record[40];
    } values = {{0.25f, 0.5f, 0.75f, 1.0f}, 0x01020304u, 0, {}};
    if (record) {
        std::memcpy(values.record, &record->m_kind, 4);
        std::memcpy(values.record + 8, &record->m_head, sizeof(record->m_head));
        std::memcpy(values.record + 16, record->m_words, sizeof(record->m_words));
    }
    std::vector<zodivtools::PClusterWriter::Child> children = {{GetTypeDescriptor<float>(), 0, 4},
                                                   {GetTypeDescriptor<uint32_t>(), 0, 1}};
    if (record) children.push_back({GetTypeDescriptor<uint8_t>(), 4, 40});

    zodivtools::PClusterWriter writer(otherByteOrder);
    const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
    const uint32_t variantList = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    const uint32_t bufferList = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
    EXPECT_EQ(writer.addPointer(variantList, 0, "m_effect", effects, 0), PE_NOERR);
    EXPECT_EQ(writer.addArray(variantList, 0, "m_tweakableShaderParameterDefinitions", definitions,
                              uint32_t(sizeof(PShaderParameterDefinition)) * definitionCount, definitionCount),
              PE_NOERR);
    EXPECT_EQ(writer.addPointer(bufferList, 0, "m_effectVariant", variantList, 0), PE_NOERR);
    EXPECT_EQ(writer.setHeaderChildren(bufferList, &values, record ? uint32_t(sizeof(values)) : 20u, children),
              PE_NOERR);
    if (record && record->m_link == RecordLink::IMPORT) {
        PAssetReferenceImport import;
        const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
        const char id[] = "sharedSampler";
        EXPECT_EQ(writer.addArray(imports, 0, "m_id.m_buffer", id, sizeof(id), sizeof(id)), PE_NOERR);
        if (record->m_importClass) {
            EXPECT_EQ(writer.addUserFixupPointer(imports, 0, "m_targetAssetType", record->m_importClass), PE_NOERR);
        }
        EXPECT_EQ(writer.addImportPointerAtOffset(bufferList, 0, 56 + (record->m_type == 71 ? 8 : 16), 0), PE_NOERR);
    } else if (record && record->m_link != RecordLink::NONE) {
        PSamplerState state;
        const uint32_t target = record->m_link == RecordLink::EFFECT
                                    ? effects
                                    : writer.addInstanceList(GetTypeDescriptor<PSamplerState>(), &state, 1);
        EXPECT_EQ(writer.addPointerAtOffset(bufferList, 0, 56 + (record->m_type == 71 ? 8 : 16), target, 0), PE_NOERR);
    }
    std::vector<uint8_t> file;
    EXPECT_EQ(writer.write(file), PE_NOERR);
    return file;
}

// The same buffer in a cluster of its own, its variant imported from an
// effect cluster that publishes it: the record's resource word is plain
// bytes, or (IMPORT) filled by a second import of a sampler state.
struct ImportingFiles {
    std::vector<uint8_t> m_effect;
    std::vector<uint8_t> m_buffer;
};
ImportingFiles WriteImportingBuffer(bool otherByteOrder, const StoredRecord& record) {
    ImportingFiles files;
    PEffect effect;
    PEffectVariant variant(&effect);
    PShaderParameterDefinition definitions[3] = {Placed(nullptr, 64, 3, 32, 16), Placed(nullptr, 64, 8, 48, 4),
                                                 Placed(nullptr, record.m_type, 52, 56, 40)};
    variant.m_tweakableParameterBufferSize = 96;
    const char variantId[] = "tests/imported#Variant";
    {
        zodivtools::PClusterWriter writer(otherByteOrder);
        alignas(PAssetReference) uint8_t reference[sizeof(PAssetReference)] = {};
        const uint32_t effects = writer.addInstanceList(GetTypeDescriptor<PEffect>(), &effect, 1);
        const uint32_t variants = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
        const uint32_t references = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), reference, 1);
        EXPECT_EQ(writer.addPointer(variants, 0, "m_effect", effects, 0), PE_NOERR);
        EXPECT_EQ(writer.addArray(variants, 0, "m_tweakableShaderParameterDefinitions", definitions,
                                  uint32_t(sizeof(definitions)), 3),
                  PE_NOERR);
        EXPECT_EQ(writer.addArray(references, 0, "m_id.m_buffer", variantId, sizeof(variantId), sizeof(variantId)),
                  PE_NOERR);
        EXPECT_EQ(writer.addUserFixupPointer(references, 0, "m_assetType", GetTypeDescriptor<PEffectVariant>()),
                  PE_NOERR);
        EXPECT_EQ(writer.addPointer(references, 0, "m_asset", variants, 0), PE_NOERR);
        EXPECT_EQ(writer.write(files.m_effect), PE_NOERR);
    }
    PParameterBuffer header;
    header.m_parameterBufferSize = 96;
    struct Values {
        float tint[4];
        uint32_t count;
        uint32_t padding;
        uint8_t record[40];
    } values = {{0.25f, 0.5f, 0.75f, 1.0f}, 7, 0, {}};
    std::memcpy(values.record, &record.m_kind, 4);
    std::memcpy(values.record + 8, &record.m_head, sizeof(record.m_head));
    std::memcpy(values.record + 16, record.m_words, sizeof(record.m_words));
    zodivtools::PClusterWriter writer(otherByteOrder);
    PAssetReferenceImport imports[2];
    const uint32_t importList = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), imports, 2);
    const char samplerId[] = "sharedSampler";
    EXPECT_EQ(writer.addArray(importList, 0, "m_id.m_buffer", variantId, sizeof(variantId), sizeof(variantId)),
              PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(importList, 0, "m_targetAssetType", GetTypeDescriptor<PEffectVariant>()),
              PE_NOERR);
    EXPECT_EQ(writer.addArray(importList, 1, "m_id.m_buffer", samplerId, sizeof(samplerId), sizeof(samplerId)),
              PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(importList, 1, "m_targetAssetType", GetTypeDescriptor<PSamplerState>()),
              PE_NOERR);
    const uint32_t bufferList = writer.addInstanceList(GetTypeDescriptor<PParameterBuffer>(), &header, 1);
    EXPECT_EQ(writer.addImportPointer(bufferList, 0, "m_effectVariant", 0), PE_NOERR);
    EXPECT_EQ(writer.setHeaderChildren(bufferList, &values, uint32_t(sizeof(values)),
                                       {{GetTypeDescriptor<float>(), 0, 4},
                                        {GetTypeDescriptor<uint32_t>(), 0, 1},
                                        {GetTypeDescriptor<uint8_t>(), 4, 40}}),
              PE_NOERR);
    if (record.m_link == RecordLink::IMPORT) {
        EXPECT_EQ(writer.addImportPointerAtOffset(bufferList, 0, 56 + (record.m_type == 71 ? 8 : 16), 1), PE_NOERR);
    }
    EXPECT_EQ(writer.write(files.m_buffer), PE_NOERR);
    return files;
}

// What a refused resource word of the record's parameter prints.
std::string UnfilledRefusal(uint8_t type) {
    return "Parameter buffer holds a resource no link of its file fills: '', type " + std::to_string(type) +
           " at offset 56\n";
}

class ParameterBufferCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { effectstest::StartRenderingModule(); }
    // The post-load step froze the pass type numbers: number them again, as
    // a fresh start of the module would.
    void TearDown() override {
        PSceneRenderPassType::ReleaseIndices();
        ASSERT_EQ(PSceneRenderPassType::AssignIndices(), PE_NOERR);
    }
    // The cluster of a written buffer with the given size word, loaded; the
    // post-load step is the caller's.
    std::unique_ptr<PCluster> load(uint32_t sizeWord, const StoredRecord* record = nullptr) {
        const std::vector<uint8_t> file = WriteBuffer(GetParam(), sizeWord, record);
        auto cluster = std::make_unique<PCluster>();
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        EXPECT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
        stream.close();
        return cluster;
    }
};

// After the load the buffer views its variant's definitions, and its values,
// in this machine's byte order, are found through them.
TEST_P(ParameterBufferCluster, LoadedBuffersViewTheirVariantsDefinitions) {
    std::unique_ptr<PCluster> cluster = load(52);
    ASSERT_EQ(cluster->finish(cluster.get()), PE_NOERR);

    PEffectVariant* variant = FirstOf<PEffectVariant>(*cluster);
    PParameterBuffer* buffer = FirstOf<PParameterBuffer>(*cluster);
    ASSERT_NE(variant, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_effectVariant, variant);
    EXPECT_EQ(buffer->m_parameterBufferSize, 52u);
    const PArray<PShaderParameterDefinition>& view = buffer->m_tweakableShaderParameterDefinitions;
    EXPECT_EQ(view.getData(), variant->m_tweakableShaderParameterDefinitions.getData());
    EXPECT_EQ(view.getCount(), 2u);
    EXPECT_FALSE(view.isOwned());

    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    RecordingVisitor visitor(bytes);
    GetTypeDescriptor<PParameterBuffer>()->visitChildren(buffer, &visitor);
    EXPECT_EQ(visitor.m_visits, (std::vector<std::string>{"32 4 float", "48 1 PUInt32"}));
    float tint[4];
    std::memcpy(tint, bytes + view[0].m_bufferLoc.m_offset, sizeof(tint));
    EXPECT_EQ(tint[2], 0.75f);
    uint32_t count = 0;
    std::memcpy(&count, bytes + view[1].m_bufferLoc.m_offset, 4);
    EXPECT_EQ(count, 0x01020304u);
}

// A size word that reaches past the loaded values is refused.
TEST_P(ParameterBufferCluster, ASizeWordPastTheStoredValuesFailsTheLoad) {
    std::unique_ptr<PCluster> cluster = load(4096);
    EXPECT_EQ(cluster->finish(cluster.get()), PE_CORRUPT);
}

// The stored form carries one resource per record: a data-block or
// indirect-argument word that a loaded record holds came from the file's
// bytes, and the load is refused rather than the renderer following it.
TEST_P(ParameterBufferCluster, ARecordHoldingAFallbackTheStoredFormDoesNotCarryFailsTheLoad) {
    StoredRecord clean;
    std::unique_ptr<PCluster> loaded = load(96, &clean);
    EXPECT_EQ(loaded->finish(loaded.get()), PE_NOERR);
    StoredRecord fallback;
    fallback.m_words[1] = 0x0000123456789ABCull;
    testsupport::CapturedOutput output;
    std::unique_ptr<PCluster> corrupt = load(96, &fallback);
    EXPECT_EQ(corrupt->finish(corrupt.get()), PE_CORRUPT);
    EXPECT_NE(output.take().find("Parameter buffer holds a resource its stored form does not carry: '', type 76 at "
                                 "offset 56\n"),
              std::string::npos);
}

// The renderer reads the words behind a record's header by the record's own
// kind word: a record of a kind it binds that is not its definition's (a
// texture marked as a writable byte-address buffer would have its file bytes
// taken for a buffer and its fallbacks) is refused, and so is any word of a
// kind the load does not fix up. A kind of 0, or a word the renderer binds
// nothing for (the shader set's ground effect stores a colour over its
// texture record), is read no further and loads.
TEST_P(ParameterBufferCluster, ARecordOfAnotherKindThanItsDefinitionFailsTheLoad) {
    const uint64_t bytes = 0x0000123456789ABCull;
    const struct {
        const char* name;
        StoredRecord record;
        const char* refusal;  // null: loads
    } cases[] = {
        {"texture", {66, 66, {}}, nullptr},
        {"texture bound to nothing", {66, 0, {}}, nullptr},
        {"texture under a colour's bits", {66, 0x3F800000u, {}}, nullptr},
        {"texture marked byte-address", {66, 76, {0, bytes, bytes}}, "whose kind is not its definition's"},
        {"texture marked sampler", {66, 71, {}}, "whose kind is not its definition's"},
        {"sampler marked texture", {71, 66, {}}, "whose kind is not its definition's"},
        {"buffer marked texture", {72, 66, {}}, "whose kind is not its definition's"},
        {"mesh data block, none named", {222, 222, {}}, nullptr},
        {"mesh data block named by the file", {222, 222, {bytes}}, "a resource its stored form does not carry"},
        {"shadow map of the texture kind", {217, 66, {}}, nullptr},
        {"shadow map named by the file", {217, 66, {bytes}}, "a resource its stored form does not carry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CapturedOutput output;
        std::unique_ptr<PCluster> cluster = load(96, &c.record);
        const PResult result = cluster->finish(cluster.get());
        const std::string text = output.take();
        if (c.refusal == nullptr) {
            EXPECT_EQ(result, PE_NOERR) << text;
        } else {
            EXPECT_EQ(result, PE_CORRUPT);
            EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
        }
    }
}

// A record of its definition's kind is bound through its resource word (a
// sampler's through its state word): a word the file stores as plain bytes,
// or one linked to an object of another class, would be followed as a
// pointer, and the load itself is refused, naming the parameter. Null, a
// link to an object of the resource's class, an import (checked once
// resolved), or a record bound to nothing (its bytes another value's) loads.
// An import of another class than the resource's is refused at the finish.
TEST_P(ParameterBufferCluster, AResourceWordNoLinkOfTheFileFillsFailsTheLoad) {
    const uint64_t bytes = 0x0000123456789ABCull;
    PClassDescriptor* const effects = GetTypeDescriptor<PEffect>();
    PClassDescriptor* const states = GetTypeDescriptor<PSamplerState>();
    const struct {
        const char* name;
        StoredRecord record;
        bool loads;
        bool finishes = true;
    } cases[] = {
        {"texture given as bytes", {66, 66, {bytes}}, false},
        {"volume given as bytes", {67, 67, {bytes}}, false},
        {"structured buffer given as bytes", {72, 72, {bytes}}, false},
        {"constant buffer given as bytes", {74, 74, {bytes}}, false},
        {"sampler state given as bytes", {71, 71, {}, bytes}, false},
        {"sampler state linked to the effect", {71, 71, {}, 0, RecordLink::EFFECT}, false},
        {"sampler state of the file", {71, 71, {}, 0, RecordLink::SAMPLER_STATE}, true},
        {"sampler state another file's", {71, 71, {}, 0, RecordLink::IMPORT}, true},
        {"texture another file's", {66, 66, {}, 0, RecordLink::IMPORT}, true},
        {"sampler state imported as one", {71, 71, {}, 0, RecordLink::IMPORT, states}, true},
        {"sampler state imported as an effect", {71, 71, {}, 0, RecordLink::IMPORT, effects}, true, false},
        {"texture imported as a sampler state", {66, 66, {}, 0, RecordLink::IMPORT, states}, true, false},
        {"sampler with none", {71, 71, {}}, true},
        {"texture bound to nothing over a value's bits", {66, 0, {bytes}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = WriteBuffer(GetParam(), 96, &c.record);
        PCluster cluster;
        testsupport::CapturedOutput output;
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        const PResult result = PSerialization::PBinary::LoadCluster(stream, cluster);
        stream.close();
        const std::string text = output.take();
        if (c.loads) {
            ASSERT_EQ(result, PE_NOERR) << text;
            PCluster* clusters[] = {&cluster};
            const PResult finished = PFramework::ResolveLoadedClusters(clusters, 1);
            const std::string atFinish = output.take();
            if (c.finishes) {
                EXPECT_EQ(finished, PE_NOERR) << atFinish;
            } else {
                EXPECT_EQ(finished, PE_CORRUPT);
                EXPECT_NE(atFinish.find(UnfilledRefusal(c.record.m_type)), std::string::npos) << atFinish;
            }
        } else {
            EXPECT_EQ(result, PE_CORRUPT);
            EXPECT_NE(text.find(UnfilledRefusal(c.record.m_type)), std::string::npos) << text;
        }
    }
}

// A tweakable definition inside the buffer's header would let a setter write
// over the buffer's size, variant or definitions: its variant is refused by
// the load itself, with its reason.
TEST_P(ParameterBufferCluster, AVariantPlacingAValueInsideTheHeaderIsRefused) {
    for (const uint16_t offset : {uint16_t(8), uint16_t(16), uint16_t(31)}) {
        SCOPED_TRACE(offset);
        const std::vector<uint8_t> file = WriteBuffer(GetParam(), 52, nullptr, offset);
        PCluster cluster;
        testsupport::CapturedOutput output;
        PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
        EXPECT_EQ(PSerialization::PBinary::LoadCluster(stream, cluster), PE_CORRUPT);
        stream.close();
        EXPECT_NE(output.take().find("Effect variant 0 refused: a tweakable parameter at offset " +
                                     std::to_string(offset) + " lies in the parameter buffer's header\n"),
                  std::string::npos);
    }
}

// A buffer whose variant another cluster holds cannot have its resource
// words laid out while it loads: they are checked when the cluster is
// finished, its imports resolved. Plain bytes there would be bound as a
// texture or sampler state; null and what an import of the resource's class
// filled in pass.
TEST_P(ParameterBufferCluster, AnImportedVariantsBufferHasItsResourceWordsCheckedAtTheFinish) {
    const uint64_t bytes = 0x0000123456789ABCull;
    const struct {
        const char* name;
        StoredRecord record;
        bool finishes;
    } cases[] = {
        {"texture given as bytes", {66, 66, {bytes}}, false},
        {"cube map given as bytes", {68, 68, {bytes}}, false},
        {"sampler state given as bytes", {71, 71, {}, bytes}, false},
        {"texture with none", {66, 66, {}}, true},
        {"sampler state another file's", {71, 71, {}, 0, RecordLink::IMPORT}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportingFiles files = WriteImportingBuffer(GetParam(), c.record);
        PCluster effect, buffer;
        testsupport::CapturedOutput output;
        for (auto [file, cluster] : {std::pair{&files.m_effect, &effect}, std::pair{&files.m_buffer, &buffer}}) {
            PSerialization::PStreamReaderMemory stream(file->data(), uint32_t(file->size()));
            ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR) << output.take();
            stream.close();
        }
        PCluster* clusters[] = {&effect, &buffer};
        const PResult result = PFramework::ResolveLoadedClusters(clusters, 2);
        const std::string text = output.take();
        if (c.finishes) {
            EXPECT_EQ(result, PE_NOERR) << text;
        } else {
            EXPECT_EQ(result, PE_CORRUPT);
            EXPECT_NE(text.find(UnfilledRefusal(c.record.m_type)), std::string::npos) << text;
        }
        buffer.destroyAllInstanceLists();
        effect.destroyAllInstanceLists();
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ParameterBufferCluster, ::testing::Bool());

}  // namespace

namespace definitionlookuptest {

using namespace Zodiv;
using namespace Zodiv::PRendering;

struct PWiderDefinition : PShaderParameterDefinition {
    ZODIV_CLASS(PWiderDefinition);
    uint32_t m_extra = 0;
};
ZODIV_CONCRETE_CLASS(PWiderDefinition, PShaderParameterDefinition) { ZODIV_MEMBER(m_extra); }

}  // namespace definitionlookuptest

namespace {

using definitionlookuptest::PWiderDefinition;

// An owner that answers every key with one object and class.
class AnsweringOwner : public RecordingVisitor {
public:
    using RecordingVisitor::RecordingVisitor;
    void lookup(uint32_t key, void** object, PClassDescriptor** objectClass) const override {
        const bool answered = key < m_answered;
        *object = answered ? m_object : nullptr;
        *objectClass = answered ? m_class : nullptr;
    }
    void* m_object = nullptr;
    PClassDescriptor* m_class = nullptr;
    uint32_t m_answered = ~0u;
};

class DefinitionLookup : public ::testing::Test {
protected:
    void SetUp() override { effectstest::StartRenderingModule(); }
};

// The owner's object is answered only as a definition: of the class, of a
// class derived from it, or without a class; anything else, or nothing, is null.
TEST_F(DefinitionLookup, AnswersOnlyDefinitions) {
    PShaderParameterDefinition definition = Placed("colour", 64, 3, 16, 16);
    PWiderDefinition wider;
    PShaderParameterCaptureBufferLocationSize location;
    PClassDescriptor* definitionClass = GetTypeDescriptor<PShaderParameterDefinition>();
    const struct {
        void* m_object;
        PClassDescriptor* m_class;
        bool m_answered;
    } cases[] = {
        {&definition, definitionClass, true},
        {&wider, GetTypeDescriptor<PWiderDefinition>(), true},
        {&definition, nullptr, true},
        {&location, GetTypeDescriptor<PShaderParameterCaptureBufferLocationSize>(), false},
        {&definition, GetTypeDescriptor<PParameterBuffer>(), false},
        {nullptr, definitionClass, false},
    };
    PArray<PShaderParameterDefinition> layout;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_class ? c.m_class->m_name : "no class");
        AnsweringOwner owner(nullptr, &layout);
        owner.m_object = c.m_object;
        owner.m_class = c.m_class;
        EXPECT_EQ(PShaderParameterDefinitionLookup(&owner, 3),
                  c.m_answered ? static_cast<const PShaderParameterDefinition*>(c.m_object) : nullptr);
    }
    EXPECT_EQ(PShaderParameterDefinitionLookup(nullptr, 0), nullptr);

    // A visitor's own lookup answers its second layout's definition of that index.
    PArray<PShaderParameterDefinition> second =
        Definitions({Placed("a", 64, 0, 4, 4), Placed("b", 64, 0, 8, 4)});
    RecordingVisitor layered(nullptr, &second);
    EXPECT_EQ(PShaderParameterDefinitionLookup(&layered, 1), &second[1]);
    EXPECT_EQ(PShaderParameterDefinitionLookup(&layered, 2), nullptr);
    RecordingVisitor plain(nullptr);
    EXPECT_EQ(PShaderParameterDefinitionLookup(&plain, 0), nullptr);
}

// A buffer's second layout comes through the lookup: each value's second
// address is that of the definition answered, and the walk ends at a
// parameter the owner answers with something other than a definition.
TEST_F(DefinitionLookup, ParameterBuffersTakeTheSecondLayoutFromIt) {
    PEffectVariant variant(nullptr);
    variant.m_tweakableShaderParameterDefinitions =
        Definitions({Placed("first", 64, 0, 16, 4), Placed("second", 64, 1, 24, 8), Placed("third", 64, 0, 40, 4)});
    variant.m_tweakableParameterBufferSize = 64;
    PCluster cluster;
    PParameterBuffer* buffer = variant.createParameterBuffer(&cluster);
    ASSERT_NE(buffer, nullptr);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    PClassDescriptor* descriptor = GetTypeDescriptor<PParameterBuffer>();

    PArray<PShaderParameterDefinition> layout;  // never read: the owner answers
    PWiderDefinition elsewhere;
    elsewhere.m_bufferLoc.m_offset = 48;
    AnsweringOwner owner(bytes, &layout);
    owner.m_object = &elsewhere;
    owner.m_class = GetTypeDescriptor<PWiderDefinition>();
    descriptor->visitChildren(buffer, &owner);
    EXPECT_EQ(owner.m_visits, (std::vector<std::string>{"16 1 float", "24 2 float", "40 1 float"}));
    EXPECT_EQ(owner.m_again, (std::vector<std::string>{"48 1 float", "48 2 float", "48 1 float"}));

    PShaderParameterCaptureBufferLocationSize notADefinition;
    AnsweringOwner foreign(bytes, &layout);
    foreign.m_object = &notADefinition;
    foreign.m_class = GetTypeDescriptor<PShaderParameterCaptureBufferLocationSize>();
    descriptor->visitChildren(buffer, &foreign);
    EXPECT_TRUE(foreign.m_visits.empty());
    EXPECT_TRUE(foreign.m_again.empty());

    // Answered for the first two parameters only: the walk ends at the third.
    AnsweringOwner shorter(bytes, &layout);
    shorter.m_object = &elsewhere;
    shorter.m_class = nullptr;
    shorter.m_answered = 2;
    descriptor->visitChildren(buffer, &shorter);
    EXPECT_EQ(shorter.m_visits, (std::vector<std::string>{"16 1 float", "24 2 float"}));
    EXPECT_EQ(shorter.m_again.size(), 2u);
}

}  // namespace
