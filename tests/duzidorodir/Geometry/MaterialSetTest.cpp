// Material sets: fixed-size lists of material pointers, read and written by
// index from code and scripts, copied without touching the materials.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Scripting/ZodivScripting.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivClassDescriptor.h"
#include "ZodivDataMember.h"

// A short array keeps one element in place; after a resize to three, GCC's
// optimiser still counts the in-place slot and reports writes past it.
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace {

using namespace Zodiv;
using PGeometry::PMaterialSet;
using PRendering::PMaterial;

// The tests fill a PMaterialSet through its own array, then go through setMaterial and getMaterial
// and check results, storage and ownership. The fixture starts and ends the engine around each
// test, which gives the script test its class descriptors. The three materials are built from null
// arguments and serve only as distinct addresses to compare. A set holds pointers and does not own
// the materials, so they must outlive its use.
class MaterialSetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    void TearDown() override { TerminateEngine(); }

    PMaterial m_a{nullptr, nullptr};
    PMaterial m_b{nullptr, nullptr};
    PMaterial m_c{nullptr, nullptr};
};

TEST_F(MaterialSetTest, IndicesAtOrBeyondTheCountAreRefused) {
    PMaterialSet empty;
    EXPECT_EQ(empty.getMaterialCount(), 0u);
    EXPECT_EQ(empty.getMaterial(0), nullptr);
    EXPECT_EQ(empty.setMaterial(0, &m_a), PE_OUT_OF_RANGE);

    // One material lives in the field itself.
    PMaterialSet one;
    ASSERT_EQ(one.m_materials.resize(1), PE_NOERR);
    EXPECT_EQ(one.setMaterial(0, &m_a), PE_NOERR);
    EXPECT_EQ(*one.m_materials.inlineStorage(), &m_a);
    EXPECT_EQ(one.getMaterial(0), &m_a);
    EXPECT_EQ(one.setMaterial(1, &m_b), PE_OUT_OF_RANGE);
    EXPECT_EQ(one.getMaterial(1), nullptr);
    // Null is a valid entry. A null from getMaterial can thus mean an empty entry or an index out
    // of range, and only the result of setMaterial tells the two apart.
    EXPECT_EQ(one.setMaterial(0, nullptr), PE_NOERR);
    EXPECT_EQ(one.getMaterial(0), nullptr);
}

TEST_F(MaterialSetTest, CopiesHoldTheSamePointersInStorageOfTheirOwn) {
    PMaterialSet set;
    ASSERT_EQ(set.m_materials.resize(3), PE_NOERR);
    set.setMaterial(0, &m_a);
    set.setMaterial(1, &m_b);
    set.setMaterial(2, &m_c);
    PMaterialSet copy = set;
    ASSERT_EQ(copy.getMaterialCount(), 3u);
    EXPECT_NE(copy.m_materials.getData(), set.m_materials.getData());
    EXPECT_TRUE(copy.m_materials.isOwned());
    // Writing to the copy must not show in the source: entry 1 becomes m_a here while the original
    // keeps m_b.
    copy.setMaterial(1, &m_a);
    EXPECT_EQ(set.getMaterial(1), &m_b);
    EXPECT_EQ(copy.getMaterial(2), &m_c);
}

TEST_F(MaterialSetTest, StorageNotOwnedIsWrittenButNeverFreed) {
    PMaterial* loaded[2] = {&m_a, &m_b};
    {
        PMaterialSet set;
        // The array works directly on the local array above, with count 2 and the flag combined in
        // one word. The write to index 1 therefore shows up in loaded after the set is gone.
        set.m_materials.setStorage(loaded, 2 | PARRAY_NOT_OWNED);
        EXPECT_EQ(set.setMaterial(1, &m_c), PE_NOERR);
        EXPECT_EQ(set.getMaterialCount(), 2u);
    }  // leaves the storage alone (the sanitizer would see a bad free)
    EXPECT_EQ(loaded[1], &m_c);
}

TEST_F(MaterialSetTest, ScriptsReadAndWriteByIndexButNotTheArray) {
    PClassDescriptor* descriptor = GetTypeDescriptor<PMaterialSet>();
    EXPECT_STREQ(descriptor->m_name, "PMaterialSet");
    PClassDataMember* member = descriptor->findDataMember("m_materials");
    ASSERT_NE(member, nullptr);
    // Hidden keeps scripts from the member itself, while the set's methods stay callable from
    // them.
    EXPECT_NE(member->m_flags & PCLASSMEMBER_HIDDEN, 0u);
    EXPECT_STREQ(member->m_type->m_name, "PSharray<PMaterial *>");

    PMaterialSet set;
    ASSERT_EQ(set.m_materials.resize(2), PE_NOERR);
    set.setMaterial(0, &m_a);
    lua_State* state = PScripting::CreateScriptContext(nullptr, PScripting::ScriptAllocator);
    ASSERT_NE(state, nullptr);
    PScripting::PushObject(state, &set, descriptor);
    lua_setglobal(state, "set");
    PScripting::PushObject(state, &m_b, GetTypeDescriptor<PMaterial>());
    lua_setglobal(state, "b");
    // Index 2 equals the count and is refused, index 1 is the last valid one. The comparison with
    // b relies on the setMaterial call earlier in the same list, and first is read beforehand to
    // show that entry 0 was not b.
    const char* chunk =
        "local first = set:getMaterial(0)\n"
        "return set:getMaterialCount(), set:setMaterial(1, b), set:setMaterial(2, b), set:getMaterial(1) == b,\n"
        "       set:getMaterial(5) == nil, first ~= nil and first ~= b";
    ASSERT_EQ(luaL_loadstring(state, chunk), LUA_OK);
    // Asks for exactly six results, which land at stack positions 1 to 6 in the order of the
    // return list.
    ASSERT_EQ(lua_pcall(state, 0, 6, 0), LUA_OK) << lua_tostring(state, -1);
    EXPECT_EQ(lua_tointeger(state, 1), 2);
    EXPECT_EQ(lua_tointeger(state, 2), PE_NOERR);
    EXPECT_EQ(lua_tointeger(state, 3), PE_OUT_OF_RANGE);
    EXPECT_TRUE(lua_toboolean(state, 4));
    EXPECT_TRUE(lua_toboolean(state, 5));
    EXPECT_TRUE(lua_toboolean(state, 6));
    // The script worked on this very object and not on a copy, so its write is visible here.
    EXPECT_EQ(set.getMaterial(1), &m_b);
    // Drops the six results so that the next chunk starts on an empty stack.
    lua_settop(state, 0);
    // The array itself is hidden from scripts.
    EXPECT_NE(luaL_dostring(state, "return set.m_materials"), LUA_OK);
    PScripting::DestroyScriptContext(state);
}

}  // namespace
