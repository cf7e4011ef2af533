// Script methods on a started engine: every method and static function that
// the binding can reach has a caller, and the methods of the libraries under
// the binding (clusters, asset references, input actions, samplers and
// textures) answer from Lua. Script writes: the numbers that size, count or
// lay out memory the engine already holds, and the names records point into,
// are read by scripts but never written by them.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Inputs/ZodivInputsMap.h"
#include "Inputs/ZodivInputsSource.h"
#include "Rendering/D3D11/ZodivRenderingD3D11SamplerState.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScriptCallerWalk.h"
#include "ScriptTestSupport.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"

namespace {

using namespace Zodiv;

class ScriptCallers : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override {
        closeScriptContext();
        TerminateEngine();
    }
};

TEST_F(ScriptCallers, EveryMethodAndFunctionScriptsCanReachHasACaller) {
    // The walk must see the classes of every floor, down to the core.
    PNamespace* global = PNamespace::GetGlobalNamespace();
    for (const char* name : {"PString", "PCluster", "PAssetReference", "PInputAction", "PSamplerState", "PTexture2D",
                             "PNode", "PEmitterInstance"})
        ASSERT_NE(global->getClassDescriptor(name), nullptr) << name;
    EXPECT_EQ(testsupport::CallsWithoutCallers(), std::vector<std::string>{});
}

TEST_F(ScriptCallers, MethodsOfTheLowerLibrariesAnswerFromLua) {
    PInputs::PInputAction action;
    ASSERT_EQ(action.m_inputSources.resize(1), PE_NOERR);
    PInputs::PInputSourceKey* key = new PInputs::PInputSourceKey();  // the action owns it
    action.m_inputSources[0] = key;
    setGlobal("action", &action);
    setGlobal("key", key);

    PCluster cluster, other;
    setGlobal("cluster", &cluster);
    setGlobal("other", &other);

    PScene::PNode published, unpublished;
    PCluster references;
    PAssetReference* reference =
        PAssetReference::Create("Engine/Callers#node", &published, GetTypeDescriptor<PScene::PNode>(), &references);
    ASSERT_NE(reference, nullptr);
    setGlobal("reference", reference);
    setGlobal("published", &published);
    setGlobal("unpublished", &unpublished);

    PRendering::PSamplerState sampler, created;
    created.m_flags |= PRendering::PSAMPLER_CREATED;
    setGlobal("sampler", &sampler);
    setGlobal("created", &created);
    PRendering::PTexture2D texture;
    setGlobal("texture", &texture);

    const struct {
        const char* chunk;
        const char* answer;
    } rows[] = {
        // The source as a PBase object, its kind as its class; nil past the end.
        {"local source = action:getInputAt(0)\n"
         "return table.concat({select('#', action:getInputAt(0)), tostring(source == key),\n"
         "    tostring(Zodiv.GetTypeOf(source) == Zodiv.PBase),\n"
         "    tostring(action:getInputType(0) == Zodiv.PInputSourceKey),\n"
         "    tostring(action:getInputAt(1)), tostring(action:getInputType(1))}, ' ')",
         "1 true true true nil nil"},
        // Created, deleted (twice: the second finds no list), absorbed, deleted by class.
        {"local node = cluster:create(Zodiv.PNode)\n"
         "local world = other:create(Zodiv.PWorldMatrix); other:create(Zodiv.PNode)\n"
         "local answers = {tostring(Zodiv.GetTypeOf(node) == Zodiv.PNode), cluster:deleteObject(node),\n"
         "    cluster:deleteObject(node), cluster:deleteObject(nil)}\n"
         "cluster:absorb(other); cluster:deleteInstancesOfType(Zodiv.PNode)\n"
         "answers[#answers + 1] = tostring(Zodiv.GetTypeOf(world) == Zodiv.PWorldMatrix)\n"
         "return table.concat(answers, ' ')",
         "true 0 19 1 true"},
        {"return table.concat({reference:getID(), tostring(reference:getAsset() == published),\n"
         "    tostring(Zodiv.GetTypeOf(reference:getAsset()) == Zodiv.PNode),\n"
         "    tostring(reference:getAssetType() == Zodiv.PNode),\n"
         "    tostring(Zodiv.PAssetReference.GetAssetReferenceByAsset(published) == reference),\n"
         "    tostring(Zodiv.PAssetReference.GetAssetReferenceByAsset(unpublished))}, ' ')",
         "Engine/Callers#node true true true true nil"},
        // Each setter's result code; a created sampler refuses every one with 22.
        {"local answers = {}\n"
         "for _, s in ipairs({sampler, created}) do\n"
         "    for _, code in ipairs({s:setMinFilter(200), s:setMagFilter(2), s:setMagFilter(1), s:setWrapS(1),\n"
         "        s:setWrapT(2), s:setWrapR(3), s:setLodBias(0.5), s:setMaxAnisotropy(8), s:setBorderColor(7),\n"
         "        s:setBaseLevel(1), s:setMaxLevel(6), s:setEnableCompare(true)}) do\n"
         "        answers[#answers + 1] = code\n"
         "    end\n"
         "end\n"
         "return table.concat(answers, ' ')",
         "0 5 0 0 0 0 0 0 0 0 0 0 22 22 22 22 22 22 22 22 22 22 22 22"},
        {"return texture:getFormatName()", "UNKNOWN"},
    };
    for (const auto& row : rows) EXPECT_EQ(eval(row.chunk), row.answer) << row.chunk;

    // What the calls did to the objects.
    EXPECT_EQ(other.firstInstanceList(), nullptr);
    const PInstanceList* list = cluster.firstInstanceList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_classDescriptor, GetTypeDescriptor<PWorldMatrix>());
    EXPECT_EQ(cluster.nextInstanceList(list), nullptr);
    EXPECT_EQ(sampler.m_minFilter, 200u);
    EXPECT_EQ(sampler.m_magFilter, 1u);
    EXPECT_EQ(sampler.m_wrapS, 1u);
    EXPECT_EQ(sampler.m_wrapT, 2u);
    EXPECT_EQ(sampler.m_wrapR, 3u);
    EXPECT_EQ(sampler.m_lodBias, 0.5f);
    EXPECT_EQ(sampler.m_maxAnisotropy, 8.0f);
    EXPECT_EQ(sampler.m_borderColor, 7u);
    EXPECT_EQ(sampler.m_baseLevel, 1u);
    EXPECT_EQ(sampler.m_maxLevel, 6u);
    EXPECT_TRUE(sampler.m_flags & PRendering::PSAMPLER_COMPARE);
    EXPECT_EQ(created.m_minFilter, PRendering::PSamplerState().m_minFilter);
    EXPECT_FALSE(created.m_flags & PRendering::PSAMPLER_COMPARE);
}

// The same started engine, for what scripts may not write.
using ScriptWrites = ScriptCallers;

TEST_F(ScriptWrites, SizesCountsLayoutsAndRecordNamesAreReadOnly) {
    const struct {
        const char* m_class;
        const char* m_member;
        const char* m_value;
    } rows[] = {
        // Classes built at load time, their member records and every member record's flags.
        {"PClassDescriptorDynamic", "m_size", "4096"},
        {"PClassDescriptorDynamic", "m_parent", "nil"},
        {"PClassDescriptorDynamic", "m_offsetFromParent", "-4096"},
        {"PClassDescriptorDynamic", "m_offsetToBase", "4096"},
        {"PClassDescriptorDynamic", "m_offsetToBaseInAllocatedBlock", "4096"},
        {"PClassDescriptorDynamic", "m_currentMemberCount", "4096"},
        {"PClassDescriptorDynamic", "m_actualSize", "4096"},
        {"PClassDescriptorDynamic", "m_nameAsString", "'renamed'"},
        {"PClassDataMemberDynamic", "m_type", "nil"},
        {"PClassDataMemberDynamic", "m_offset", "4096"},
        {"PClassDataMemberDynamic", "m_nameAsString", "'renamed'"},
        {"PClassMember", "m_flags", "1"},
        {"PClassMember", "m_classDescriptor", "nil"},
        {"PClassCallableMethodScript", "m_nameAsString", "'renamed'"},
        // An occluder's counts size the data behind it.
        {"POccluderGeometryObject", "m_planeCount", "4096"},
        {"POccluderGeometryObject", "m_vertexCount", "4096"},
        {"POccluderGeometryObject", "m_edgeCount", "4096"},
        // Where particles lie in their pool, and how their records are laid out.
        {"PEmitterInstancePortion", "m_portionStart", "4096"},
        {"PEmitterInstancePortion", "m_portionSize", "4096"},
        {"PEmitterInstancePortion", "m_portionPopulation", "4096"},
        {"PParticleElementConfig", "m_offset", "4096"},
        {"PParticleElementConfigs", "m_stride", "4096"},
        {"PStateObjectEntry", "m_offset", "4096"},
        {"PStateObjects", "m_additionalSize", "4096"},
        {"PParticleProcessHeader", "m_updateOperationCount", "4096"},
        {"PParticleProcessHeader", "m_emissionOperationCount", "4096"},
        // Parameter buffers and the per-pass blocks sized by their shaders.
        {"PParameterBufferBase", "m_parameterBufferSize", "4096"},
        {"PShader", "m_parameterBufferSize", "4096"},
    };
    PNamespace* global = PNamespace::GetGlobalNamespace();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.m_class) + "::" + row.m_member);
        PClassDescriptor* c = global->getClassDescriptor(row.m_class);
        ASSERT_NE(c, nullptr);
        c->ensureImagesBuilt();
        const uint8_t* image = c->getDefaultImage();
        ASSERT_NE(image, nullptr);
        // A copy of the default object stands for a live one: a refused write leaves it as it was.
        std::vector<uint64_t> storage(c->m_size / 8 + 1);
        uint8_t* object = reinterpret_cast<uint8_t*>(storage.data());
        std::memcpy(object, image, c->m_size);
        PScripting::PushObject(m_state, object + c->m_offsetToBaseInAllocatedBlock, c);
        lua_setglobal(m_state, "object");
        const std::string chunk = std::string("object.") + row.m_member + " = " + row.m_value + "\nreturn 'written'";
        const std::string answer = eval(chunk.c_str());
        EXPECT_NE(answer.find(std::string("Class member '") + row.m_member + "' from '" + row.m_class +
                              "' is read only"),
                  std::string::npos)
            << answer;
        EXPECT_EQ(std::memcmp(object, image, c->m_size), 0);
        lua_pushnil(m_state);
        lua_setglobal(m_state, "object");
    }
}

}  // namespace
