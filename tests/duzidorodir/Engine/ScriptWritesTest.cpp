// Script writes on a started engine: the numbers that size, count or lay out
// memory the engine already holds, and the names records point into, are
// read by scripts but never written by them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "ScriptTestSupport.h"
#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"

namespace {

using namespace Zodiv;

class ScriptWrites : public ::testing::Test, protected testsupport::ScriptContext {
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
