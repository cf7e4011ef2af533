// Materials: their reflected members, the seven parameter setters (from code,
// scripts and argument lists) and materials loaded from clusters with their
// variant, buffer and remap in both byte orders.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MeshInstanceTestSupport.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/ZodivRenderingEffect.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingSceneRenderPassType.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationBinary.h"
#include "Serialization/ZodivSerializationStreamMemory.h"
#include "TestSupport.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClusterWriter.h"
#include "ZodivDataMember.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The tests describe shader parameters by hand, create materials from those variants and compare
// the raw bytes of the parameter buffer after each setter. Definition makes one such description;
// its offset counts from the start of the buffer, header included, and its parameter type keeps
// the default unless a test sets it. The buffer size must be in the variant before createMaterial
// is called, since the setters are held to it. The same setters are then driven from Lua and from
// argument lists, and the last test sends a material with its variant through a cluster file.
PShaderParameterDefinition Definition(const char* name, uint16_t offset, uint16_t size) {
    PShaderParameterDefinition definition;
    EXPECT_EQ(definition.m_name.assign(name), PE_NOERR);
    definition.m_bufferLoc.m_offset = offset;
    definition.m_bufferLoc.m_size = size;
    return definition;
}

// A variant whose 160-byte buffer holds: gloss@32 (4), count@36 (4), big@40
// (16), tint@64 (16, untweakable only), world@80 (64), edge@156 (4, the last
// bytes), over@157 (4, one byte past the end), low@2 (4, inside the size word),
// head@8 (16, over the variant pointer) and model@16 (64, untweakable only:
// the per-object block starts sooner, over the definitions view).
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        meshinstancetest::StartUp();
        const std::vector<PShaderParameterDefinition> tweakable = {
            Definition("gloss", 32, 4), Definition("count", 36, 4), Definition("big", 40, 16),
            Definition("world", 80, 64), Definition("edge", 156, 4), Definition("over", 157, 4),
            Definition("low", 2, 4), Definition("head", 8, 16)};
        // The array is sized first and then filled by index, because the definitions are gathered
        // in a std::vector to keep the table above readable.
        ASSERT_EQ(m_variant.m_tweakableShaderParameterDefinitions.resize(uint32_t(tweakable.size())), PE_NOERR);
        for (uint32_t i = 0; i < tweakable.size(); ++i) m_variant.m_tweakableShaderParameterDefinitions[i] = tweakable[i];
        ASSERT_EQ(m_variant.m_untweakableShaderParameterDefinitions.resize(2), PE_NOERR);
        m_variant.m_untweakableShaderParameterDefinitions[0] = Definition("tint", 64, 16);
        m_variant.m_untweakableShaderParameterDefinitions[1] = Definition("model", 16, 64);
        // This has to come before createMaterial: 160 is the limit that makes edge, 156 + 4, the
        // last value that fits and over, 157 + 4 = 161, one that does not.
        m_variant.m_tweakableParameterBufferSize = 160;
        m_material = m_variant.createMaterial(&m_cluster);
        ASSERT_NE(m_material, nullptr);
    }
    // Starts at the buffer's header and not behind it, so a definition's offset can be used
    // directly as an index.
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(m_material->m_parameterBuffer); }
    template <class T>
    T at(uint32_t offset) {
        T value;
        // Copying the bytes allows a read of any plain type at any offset, without alignment or
        // aliasing trouble.
        std::memcpy(&value, bytes() + offset, sizeof(T));
        return value;
    }

    // The order of these members matters. The variant is built with the address of the effect, and
    // on destruction the cluster in which the material was created goes before the variant and the
    // effect.
    PEffect m_effect;
    PEffectVariant m_variant{&m_effect};
    PCluster m_cluster;
    PMaterial* m_material = nullptr;
};

TEST_F(MaterialTest, MembersAreTheFourPointersInOrder) {
    PClassDescriptor* materials = GetTypeDescriptor<PMaterial>();
    const char* names[] = {"m_effectVariant", "m_parameterBuffer", "m_remapFrom", "m_remapTo"};
    // The walk has to end in null after the fourth name, so an added, missing or reordered member
    // fails the test.
    PClassDataMember* member = materials->firstDataMember();
    for (const char* name : names) {
        ASSERT_NE(member, nullptr) << name;
        EXPECT_STREQ(member->getName(), name);
        EXPECT_TRUE(member->isPointer()) << name;
        member = materials->nextDataMember(member);
    }
    EXPECT_EQ(member, nullptr);
    EXPECT_EQ(materials->findDataMember("m_remapTo")->m_type, GetTypeDescriptor<PSceneRenderPassType>());
    for (const char* method : {"setParameterFloat", "setParameterInt32", "setParameterUInt32", "setParameterPoint3",
                               "setParameterVector3", "setParameterVector4", "setParameterMatrix4"})
        EXPECT_NE(materials->findMethod(method), nullptr) << method;
}

TEST_F(MaterialTest, SettersWriteOnlyInsideTheBufferBehindItsHeader) {
    // The pattern fills bytes 32 to 159 and leaves the first 32 alone, because the setters depend
    // on the size and the variant pointer kept there.
    std::memset(bytes() + 32, 0xEE, 128);
    // Kept so that the size can be put back after it is set to zero further down.
    const uint32_t headerWord = at<uint32_t>(0);
    m_material->setParameterFloat("gloss", 0.5f);
    EXPECT_EQ(at<float>(32), 0.5f);
    m_material->setParameterInt32("count", -1);
    EXPECT_EQ(at<uint32_t>(36), 0xFFFFFFFFu);
    // Zero goes in first. Without it the bits left by the -1 above would already equal 0xFFFFFFFF,
    // and the next write could fail unseen.
    m_material->setParameterUInt32("count", 0u);
    m_material->setParameterUInt32("count", 0xFFFFFFFFu);
    EXPECT_EQ(at<int32_t>(36), -1);
    m_material->setParameterVector4("tint", Vector4(1.0f, 2.0f, 3.0f, 4.0f));  // untweakable only
    // The fourth float of tint lies at 64 + 3 * 4 = 76.
    EXPECT_EQ(at<float>(76), 4.0f);
    m_material->setParameterMatrix4("world", Matrix4::translation(Vector3(7.0f, 8.0f, 9.0f)));
    // The matrix is stored column by column, so the translation fills elements 12 to 14. Element
    // 13 is its y, at byte 80 + 52 = 132.
    EXPECT_EQ(at<float>(80 + 13 * 4), 8.0f);
    m_material->setParameterUInt32("edge", 5u);
    EXPECT_EQ(at<uint32_t>(156), 5u);

    // A definition larger than the value takes the value's bytes only.
    m_material->setParameterFloat("big", 2.0f);
    EXPECT_EQ(at<float>(40), 2.0f);
    // The float covers bytes 40 to 43 of the 16-byte place, and the pattern must survive from 44
    // on.
    EXPECT_EQ(at<uint32_t>(44), 0xEEEEEEEEu);

    // Past the end, inside the header, unknown or null names: nothing.
    const std::vector<uint8_t> before(bytes(), bytes() + 160);
    m_material->setParameterUInt32("over", 1u);
    m_material->setParameterUInt32("low", 1u);
    m_material->setParameterVector4("head", Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    // The matrix would cover bytes 16 to 79, running from the header across gloss, count, big and
    // tint.
    m_material->setParameterMatrix4("model", Matrix4::translation(Vector3(7.0f, 8.0f, 9.0f)));
    m_material->setParameterUInt32("nothing", 1u);
    m_material->setParameterUInt32(nullptr, 1u);
    // With a size of zero no offset lies inside the buffer, so names that worked above must now be
    // refused. The size is restored before the comparison, since the snapshot holds it too.
    m_material->m_parameterBuffer->m_parameterBufferSize = 0;
    m_material->setParameterFloat("gloss", 9.0f);
    m_material->setParameterVector3("tint", Vector3(9.0f));
    m_material->m_parameterBuffer->m_parameterBufferSize = headerWord;
    EXPECT_EQ(std::vector<uint8_t>(bytes(), bytes() + 160), before);

    // With both pointers null the setter has to return before it follows either of them.
    PMaterial bare(nullptr, nullptr);  // no variant, no buffer: nothing to write
    bare.setParameterFloat("gloss", 1.0f);
}

// A resource's place holds the record the draw follows (its kind word and
// pointers): no value setter writes there, from code or from a script, and
// each refusal is reported with the parameter's name.
TEST_F(MaterialTest, ValueSettersNeverWriteOverAResourcesRecord) {
    // A separate variant is used, because the definitions of the fixture all keep the default
    // parameter type and this test needs resource types.
    PEffectVariant variant(&m_effect);
    const struct {
        const char* name;
        uint8_t type;
        uint16_t offset;
    } resources[] = {{"tex", 66, 32}, {"cube", 68, 56}, {"samp", 71, 80}, {"cb", 74, 104}, {"uav", 76, 128}};
    ASSERT_EQ(variant.m_tweakableShaderParameterDefinitions.resize(uint32_t(std::size(resources))), PE_NOERR);
    for (uint32_t i = 0; i < std::size(resources); ++i) {
        PShaderParameterDefinition& definition = variant.m_tweakableShaderParameterDefinitions[i];
        // The places follow one another without gaps: tex 32 to 55, cube 56 to 79, samp 80 to 103,
        // cb 104 to 127 and uav, with its 40 bytes, 128 to 167. The 176-byte buffer leaves 168 to
        // 175 free for the parameter named clear below.
        definition = Definition(resources[i].name, resources[i].offset, resources[i].type == 76 ? 40 : 24);
        definition.m_parameterType = resources[i].type;
    }
    variant.m_tweakableParameterBufferSize = 176;
    PMaterial* material = variant.createMaterial(&m_cluster);
    ASSERT_NE(material, nullptr);
    PShaderParameterCaptureBufferTexture2D texture;
    // Puts a real texture record into the buffer before the snapshot, so the test has live
    // contents to protect and not just empty bytes.
    ASSERT_EQ(PParameterBuffer::setTextureParameter(material->m_parameterBuffer,
                                                    &variant.m_tweakableShaderParameterDefinitions[0], &texture),
              PE_NOERR);
    const auto* bytes = reinterpret_cast<const uint8_t*>(material->m_parameterBuffer);
    const std::vector<uint8_t> before(bytes, bytes + 176);

    // The capture begins before the script runs, so the messages for its refused calls are caught
    // too.
    testsupport::CapturedOutput output;
    // From a script first, on its own: the texture's kind word stays 66.
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::PushObject(state, material, GetTypeDescriptor<PMaterial>());
    lua_setglobal(state, "material");
    const char* chunk =
        "material:setParameterInt32('tex', 74)\n"
        "material:setParameterMatrix4('tex', Matrix.Translation(1, 2, 3))\n";
    // A refused setter does not raise a Lua error: the chunk still has to finish with LUA_OK, and
    // the refusal shows only in the printed text. The 74 written to tex is the type of cb, so a
    // write that got through could turn one kind of record into another.
    ASSERT_EQ(luaL_dostring(state, chunk), LUA_OK) << lua_tostring(state, -1);
    PScripting::DestroyScriptContext(state);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 176), before);
    EXPECT_NE(output.take().find("'tex'"), std::string::npos);

    // A float or a Vector4 would fit into these places of 24 or 40 bytes, so the range check alone
    // would let it through. The parameter type has to stop it.
    for (const auto& resource : resources) {
        material->setParameterFloat(resource.name, 1.0f);
        material->setParameterInt32(resource.name, 74);
        material->setParameterUInt32(resource.name, 0xFFFFFFFFu);
        material->setParameterPoint3(resource.name, Vectormath::Aos::Point3(1.0f, 2.0f, 3.0f));
        material->setParameterVector3(resource.name, Vector3(1.0f));
        material->setParameterVector4(resource.name, Vector4(1.0f));
        material->setParameterMatrix4(resource.name, Matrix4::translation(Vector3(7.0f, 8.0f, 9.0f)));
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 176), before);
    const std::string printed = output.take();
    for (const auto& resource : resources) {
        // The quotes make sure that the parameter's name was printed and not, for example, the tex
        // at the start of a word like texture.
        EXPECT_NE(printed.find(std::string("'") + resource.name + "'"), std::string::npos) << resource.name;
    }

    // A name found only among the untweakable definitions lays its value out
    // by the per-object block: written into the material only where no
    // record of it lies (a value, or a texture record, over the texture's
    // pointers would be followed by the draw). Such a name is not found.
    PShaderParameterDefinition perObject[3] = {Definition("overTex", 40, 16), Definition("clear", 168, 8),
                                               Definition("otherTex", 48, 24)};
    // This one is itself a texture. Its bytes 48 to 71 run over the end of tex and into cube, so
    // it must be hidden even though both sides are resources.
    perObject[2].m_parameterType = 66;
    // The material exists already, so the lookups below have to read the variant's lists at the
    // time of the call.
    ASSERT_EQ(variant.m_untweakableShaderParameterDefinitions.resize(3), PE_NOERR);
    for (uint32_t i = 0; i < 3; ++i) variant.m_untweakableShaderParameterDefinitions[i] = perObject[i];
    material->setParameterVector4("overTex", Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    // overTex covers bytes 40 to 55, inside the record of tex, and is therefore not found.
    EXPECT_EQ(FindShaderParameter(&variant, "overTex"), nullptr);
    EXPECT_EQ(FindShaderParameter(&variant, "otherTex"), nullptr);
    // Bytes 168 to 175 start right after uav and end with the buffer, so this name is found. The
    // result is the address of the variant's own entry, which resizing the array may make invalid.
    EXPECT_EQ(FindShaderParameter(&variant, "clear"), &variant.m_untweakableShaderParameterDefinitions[1]);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 176), before);
    // The place is 8 bytes long and the float fills the first four, from 168 to 171.
    material->setParameterFloat("clear", 4.0f);
    float written;
    std::memcpy(&written, bytes + 168, sizeof(written));
    EXPECT_EQ(written, 4.0f);
}

TEST_F(MaterialTest, ScriptsSetValuesByNameAndArgumentListsCannotCarryVectors) {
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::PushObject(state, m_material, GetTypeDescriptor<PMaterial>());
    lua_setglobal(state, "material");
    const char* chunk =
        "material:setParameterFloat('gloss', 1.5)\n"
        "material:setParameterInt32('count', -2)\n"
        "material:setParameterVector4('tint', Vector(1, 2, 3, 4))\n"
        "material:setParameterPoint3('big', Vector(5, 6, 7))\n"
        "material:setParameterMatrix4('world', Matrix.Translation(1, 2, 3))\n";
    ASSERT_EQ(luaL_dostring(state, chunk), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(at<float>(32), 1.5f);
    EXPECT_EQ(at<int32_t>(36), -2);
    // The third float of tint lies at 64 + 2 * 4 = 72, and the second of big, set as a point, at
    // 40 + 4 = 44.
    EXPECT_EQ(at<float>(72), 3.0f);
    EXPECT_EQ(at<float>(44), 6.0f);
    // Element 14 is the z of the translation, at byte 80 + 56 = 136.
    EXPECT_EQ(at<float>(80 + 14 * 4), 3.0f);
    // The context goes first, while the material that its global refers to still exists.
    PScripting::DestroyScriptContext(state);

    // Through an argument list a float arrives as a double; a vector arrives zeroed.
    PType* const marker[1] = {nullptr};
    PCallResult result = {marker, 0};
    // C++ passes a float as a double through variable arguments, so the callee has to read a
    // double and narrow it before four bytes are written.
    ASSERT_TRUE(PScripting::CallMethodWithArguments(m_material, GetTypeDescriptor<PMaterial>(), "setParameterFloat",
                                                    nullptr, &result, "gloss", 0.25));
    EXPECT_EQ(at<float>(32), 0.25f);
    testsupport::CapturedOutput output;
    // Set up afresh, so nothing the first call may have left in it reaches the second.
    result = {marker, 0};
    // No vector is passed after the name; the setter gets a default instance in its place. The
    // script had left 1, 2, 3, 4 in tint, so the zeros found below prove that the call wrote to
    // the buffer.
    ASSERT_TRUE(PScripting::CallMethodWithArguments(m_material, GetTypeDescriptor<PMaterial>(), "setParameterVector4",
                                                    nullptr, &result, "tint"));
    EXPECT_EQ(output.take(), "Returning default instance since objects cannot be passed via varargs.\n");
    EXPECT_EQ(at<float>(64), 0.0f);
    EXPECT_EQ(at<float>(76), 0.0f);
}

class MaterialCluster : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { meshinstancetest::StartUp(); }
};

TEST_P(MaterialCluster, MaterialsLoadWithTheirVariantBufferAndRemap) {
    // This variant has no definitions. The test is about pointers, so a small buffer without
    // parameters is enough.
    PEffect effect;
    PEffectVariant variant(&effect);
    PCluster source;
    variant.m_tweakableParameterBufferSize = 48;
    PMaterial* material = variant.createMaterial(&source);
    ASSERT_NE(material, nullptr);

    zodivtools::PClusterWriter writer(GetParam());
    const uint32_t variants = writer.addInstanceList(GetTypeDescriptor<PEffectVariant>(), &variant, 1);
    const uint32_t materials = writer.addInstanceList(GetTypeDescriptor<PMaterial>(), material, 1);
    // The variant travels in the same file, so this link is a list and an index. The two pass
    // types belong to the running program and go in as user fixups.
    EXPECT_EQ(writer.addPointer(materials, 0, "m_effectVariant", variants, 0), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(materials, 0, "m_remapFrom", &GetOpaquePassType()), PE_NOERR);
    EXPECT_EQ(writer.addUserFixupPointer(materials, 0, "m_remapTo", &GetTransparentPassType()), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);

    auto cluster = std::make_unique<PCluster>();
    PSerialization::PStreamReaderMemory stream(file.data(), uint32_t(file.size()));
    ASSERT_EQ(PSerialization::PBinary::LoadCluster(stream, *cluster), PE_NOERR);
    stream.close();
    PMaterial* loaded = effectstest::FirstOf<PMaterial>(*cluster);
    PEffectVariant* loadedVariant = effectstest::FirstOf<PEffectVariant>(*cluster);
    ASSERT_NE(loaded, nullptr);
    // The link has to lead to the variant loaded from this file, not to the local one it was
    // written from.
    EXPECT_EQ(loaded->m_effectVariant, loadedVariant);
    // Not stored: the default material's buffer, the default parameter buffer.
    PClassDescriptor* buffers = GetTypeDescriptor<PParameterBuffer>();
    // No pointer was written for the buffer, so the loaded material keeps that of the default
    // material. The default instance is moved back by m_offsetToBase so that both sides give the
    // address at which the object begins.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(loaded->m_parameterBuffer),
              static_cast<uint8_t*>(buffers->getDefaultInstance()) - buffers->m_offsetToBase);
    EXPECT_EQ(loaded->m_remapFrom, &GetOpaquePassType());
    EXPECT_EQ(loaded->m_remapTo, &GetTransparentPassType());
    // The remap is read from the scene's side: asked for the transparent pass, which is m_remapTo,
    // the material answers with the opaque pass, its m_remapFrom.
    EXPECT_EQ(GetMaterialPassType(*loaded, &GetTransparentPassType()), &GetOpaquePassType());
}

// Bool() supplies false and true, one run for each byte order the writer can produce.
INSTANTIATE_TEST_SUITE_P(ByteOrders, MaterialCluster, ::testing::Bool());

}  // namespace
