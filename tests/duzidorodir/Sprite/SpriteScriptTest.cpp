// The sprite classes from Lua: a collection driven through its script
// methods (map, add, set, remove, unmap), sprite attributes copied member for
// member, animations built by index and by name, animation instances asked.
#include <gtest/gtest.h>

#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "ScriptTestSupport.h"
#include "SpriteTestSupport.h"
#include "Sprite/ZodivTextureAtlas.h"

namespace spritetest {
namespace {

// Runs Lua snippets against native sprite objects and checks both sides: the text a snippet
// returns and the fields the C++ object holds afterwards. Each test builds its objects on the
// stack, publishes them with setGlobal and then calls eval. Results are compared as strings, so a
// result code appears as its number and a boolean goes through tostring before it is joined.
// Globals a snippet assigns are read by later snippets, so the order of the eval calls matters.
// The script context opens after the base fixture's setup and closes before its teardown.
class SpriteScript : public SpriteTest, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        ASSERT_NE(openScriptContext(), nullptr);
    }
    void TearDown() override {
        closeScriptContext();
        SpriteTest::TearDown();
    }
};

TEST_F(SpriteScript, ACollectionIsDrivenThroughItsMethods) {
    PSpriteCollection collection;
    ASSERT_EQ(collection.setMaxSpriteCount(4), PE_NOERR);
    PRendering::PTexture2D atlas;
    // The size turns texel arguments into fractions: the origin 64 gives 64 / 256 = 0.25 across,
    // and the height 64 gives 64 / 128 = 0.5, as checked at the end.
    atlas.m_width = 256;
    atlas.m_height = 128;
    collection.m_textureAtlas = &atlas;
    setGlobal("sprites", &collection);
    EXPECT_EQ(eval("return sprites:addSprite()"), "-1") << "not mapped";
    EXPECT_EQ(eval("return sprites:map()"), "0");
    // No local here: a and b have to stay Lua globals, as the later snippets pass them as sprite
    // IDs.
    EXPECT_EQ(eval("a = sprites:addSprite(); b = sprites:addSprite(); return a .. ' ' .. b"), "0 1");
    EXPECT_EQ(eval("return sprites:setPosition(b, 3, 4)"), "0");
    EXPECT_EQ(eval("return sprites:setRotation(b, 0.5)"), "0");
    EXPECT_EQ(eval("return sprites:setSpriteTextureOrigin(b, 64, 32)"), "0");
    EXPECT_EQ(eval("return sprites:setSpriteTextureSize(b, 128, 64)"), "0");
    EXPECT_EQ(eval("return sprites:setPosition(9, 3, 4)"), "5") << "an ID past the maximum";
    // Removing a moves b's record to another slot, yet b stays a valid ID, so scripts need not
    // follow the move.
    EXPECT_EQ(eval("return sprites:removeSprite(a)"), "0");
    EXPECT_EQ(eval("return tostring(sprites:isInCollection(b)) .. ' ' .. tostring(sprites:isInCollection(5))"),
              "true false");
    EXPECT_EQ(eval("return sprites:getCurrentSpriteCount() .. ' of ' .. sprites:getMaxSpriteCount()"), "1 of 4");
    EXPECT_EQ(eval("return sprites:setBufferCount(0)"), "0");
    EXPECT_EQ(eval("return sprites:unmap()"), "0");
    EXPECT_EQ(eval("return sprites:setDepth(b, 1)"), "9") << "unmapped";
    const PSpriteAttributes& moved = collection.m_spriteStore[0];  // b moved into a's slot
    EXPECT_EQ(moved.m_posX, 3.0f);
    EXPECT_EQ(moved.m_posY, 4.0f);
    EXPECT_FLOAT_EQ(moved.m_phi, 0.5f);
    EXPECT_FLOAT_EQ(moved.m_uOrigin, 0.25f);
    EXPECT_FLOAT_EQ(moved.m_textureSizeY, 0.5f);
    // Unlike setDepth above, this succeeds while the collection is unmapped.
    EXPECT_EQ(eval("return sprites:removeAllSprites()"), "0");
    EXPECT_EQ(collection.getCurrentSpriteCount(), 0u);
    // The texture is declared after the collection and so destroyed before it; clearing the
    // pointer keeps the collection from outliving what it points to.
    collection.m_textureAtlas = nullptr;
}

TEST_F(SpriteScript, AttributesAreCopiedMemberForMember) {
    PSpriteCollection collection;
    ASSERT_EQ(collection.setMaxSpriteCount(2), PE_NOERR);
    PSpriteAttributes attributes;
    setGlobal("sprites", &collection);
    setGlobal("attributes", &attributes);
    EXPECT_EQ(eval("return attributes.m_cosPhi .. ' ' .. attributes.m_spriteSizeX .. ' ' .. attributes.m_depth"),
              "1 100 -10");
    EXPECT_EQ(eval("sprites:map(); id = sprites:addSprite(); attributes.m_posX = 7; attributes.m_depth = 2; "
                   "return sprites:setSpriteAttributes(id, attributes)"),
              "0");
    // The source changes only after the copy was taken: the store must still hold 7 while the
    // script's own object reads 8.
    EXPECT_EQ(eval("attributes.m_posX = 8; return sprites:unmap()"), "0");
    EXPECT_EQ(collection.m_spriteStore[0].m_posX, 7.0f) << "a copy, not a reference";
    EXPECT_EQ(collection.m_spriteStore[0].m_depth, 2.0f);
    EXPECT_EQ(attributes.m_posX, 8.0f);
}

TEST_F(SpriteScript, AnimationsAndInstancesAnswerScripts) {
    PTextureAtlasInfo atlas;
    ASSERT_EQ(atlas.m_subTextures.resize(3), PE_NOERR);
    const char* const names[3] = {"idle0", "idle1", "run0"};
    for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(atlas.m_subTextures[i].m_name.assign(names[i]), PE_NOERR);
    PSpriteAnimationInfo animation;
    animation.m_textureAtlasInfo = &atlas;
    PSpriteAnimationInfoInstance instance;
    setGlobal("animation", &animation);
    setGlobal("instance", &instance);
    EXPECT_EQ(eval("return animation:addSubTextureByName('run0')"), "0");
    EXPECT_EQ(eval("return animation:addSubTextureByName('walk')"), "19");
    EXPECT_EQ(eval("return animation:addSubTextureID(99)"), "0");
    // Two, not three: run0 and the untested 99 were added, while the failed lookup of walk left
    // the list alone.
    EXPECT_EQ(eval("animation:setName('run'); return animation:getSubTextureCount()"), "2");
    EXPECT_STREQ(animation.m_name.text(), "run");
    EXPECT_EQ(animation.m_subTextureIDs[0], 2u);
    EXPECT_EQ(animation.m_subTextureIDs[1], 99u);
    EXPECT_EQ(eval("return instance:getSpriteID()"), "-1");
    EXPECT_EQ(eval("return tostring(instance:getLocalToWorldMatrix())"), "nil");
}

}  // namespace
}  // namespace spritetest
