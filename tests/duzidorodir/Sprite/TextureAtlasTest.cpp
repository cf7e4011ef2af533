// Texture atlases and sprite animations: frames added by index and by name
// (first match, the very pointer or the same text), counts after failures,
// names set and cleared, copies that share no text, default instances.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Sprite/ZodivTextureAtlas.h"

namespace spritetest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PSprite;

// Builds small atlases of named sub-textures in memory and checks how an animation turns names and
// indices into its list of sub-texture IDs. The build helper fills the atlas and points the
// animation at it, and frames() returns the ID list in the order of addition, ready for
// comparison. Each test gets a new fixture, so the animation has no atlas until build or the test
// itself sets one. The later tests cover copying, default values and the reflected type names;
// they need the engine initialized but no window.
class TextureAtlas : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeEngine(), PE_NOERR); }
    // Sub-textures of the given names, side by side in one row.
    void build(std::initializer_list<const char*> names) {
        ASSERT_EQ(m_atlas.m_subTextures.resize(uint32_t(names.size())), PE_NOERR);
        uint32_t i = 0;
        for (const char* name : names) {
            PSubTextureInfo& sub = m_atlas.m_subTextures[i];
            ASSERT_EQ(sub.m_name.assign(name), PE_NOERR);
            // The cells split the row evenly: four names give a width of 0.25 and origins at 0,
            // 0.25, 0.5 and 0.75.
            sub.m_uOrigin = float(i) / float(names.size());
            sub.m_textureSizeX = 1.0f / float(names.size());
            ++i;
        }
        m_animation.m_textureAtlasInfo = &m_atlas;
    }
    std::vector<uint32_t> frames() const {
        return std::vector<uint32_t>(m_animation.m_subTextureIDs.begin(), m_animation.m_subTextureIDs.end());
    }

    PTextureAtlasInfo m_atlas;
    PSpriteAnimationInfo m_animation;
};

TEST_F(TextureAtlas, FramesAreFoundByNameFirstMatchWinning) {
    build({"idle0", "idle1", "run0", "idle1"});
    struct Case {
        const char* name;
        PResult result;
        std::vector<uint32_t> frames;
    };
    // The rows share one animation, so each expected list contains the frames added by the rows
    // before it, and a failing row repeats the previous list. Reordering the rows changes what
    // they must expect.
    const Case cases[] = {
        {"run0", PE_NOERR, {2}},
        {"walk", PE_NOT_FOUND, {2}},
        {"idle1", PE_NOERR, {2, 1}},  // the first of the two
        {"", PE_NOT_FOUND, {2, 1}},
        {"idle0", PE_NOERR, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_animation.addSubTextureByName(c.name), c.result) << c.name;
        EXPECT_EQ(frames(), c.frames) << c.name;
    }
    // A null name has an error code of its own, apart from a name that matches nothing.
    EXPECT_EQ(m_animation.addSubTextureByName(nullptr), PE_NULL_POINTER);
    EXPECT_EQ(m_animation.getSubTextureCount(), 3u) << "three additions, three failures";
}

TEST_F(TextureAtlas, ANameMatchesByItsVeryPointerToo) {
    static const char borrowed[] = "run0";  // 2-aligned literal storage, marked as not owned
    build({"idle0"});
    ASSERT_EQ(m_atlas.m_subTextures.resize(2), PE_NOERR);
    // The name keeps this pointer without owning it, so the text must outlive the atlas; the
    // static array does.
    ASSERT_EQ(m_atlas.m_subTextures[1].m_name.adopt(borrowed), PE_NOERR);
    EXPECT_FALSE(m_atlas.m_subTextures[1].m_name.isOwned());
    EXPECT_EQ(m_animation.addSubTextureByName(borrowed), PE_NOERR);
    EXPECT_EQ(frames(), std::vector<uint32_t>{1});
}

TEST_F(TextureAtlas, ByNameNeedsAnAtlasWithSubTextures) {
    // This has to come before the atlas is set: no atlas at all and an atlas without sub-textures
    // give different errors.
    EXPECT_EQ(m_animation.addSubTextureByName("run0"), PE_NOT_INITIALIZED);
    m_animation.m_textureAtlasInfo = &m_atlas;
    EXPECT_EQ(m_animation.addSubTextureByName("run0"), PE_NOT_FOUND);
    EXPECT_EQ(m_animation.getSubTextureCount(), 0u);
}

TEST_F(TextureAtlas, IndicesAreAppendedUntested) {
    build({"idle0", "idle1", "run0"});
    EXPECT_EQ(m_animation.addSubTextureID(99), PE_NOERR);
    EXPECT_EQ(m_animation.addSubTextureID(0), PE_NOERR);
    EXPECT_EQ(frames(), (std::vector<uint32_t>{99, 0}));
}

TEST_F(TextureAtlas, NamesAreCopiedAndNullClears) {
    char text[] = "walk";
    m_animation.setName(text);
    // Had setName kept the caller's pointer, the name would now read "talk".
    text[0] = 't';
    ASSERT_NE(m_animation.m_name.text(), nullptr);
    EXPECT_STREQ(m_animation.m_name.text(), "walk") << "a copy of its own";
    EXPECT_TRUE(m_animation.m_name.isOwned());
    m_animation.setName(nullptr);
    EXPECT_EQ(m_animation.m_name.text(), nullptr);
}

TEST_F(TextureAtlas, CopiesShareNoText) {
    build({"idle0", "run0", "x"});
    ASSERT_EQ(AssignDuplicateString(m_atlas.m_subTextures[2].m_name, nullptr), PE_NOERR);  // the third unnamed
    m_animation.setName("anim");
    ASSERT_EQ(m_animation.addSubTextureID(1), PE_NOERR);
    {
        // The copies live in an inner scope so that their destructors run before the last check.
        // If a copy shared its text with the original, that text would be gone by then.
        PTextureAtlasInfo atlas(m_atlas);
        ASSERT_EQ(atlas.m_subTextures.getCount(), 3u);
        EXPECT_NE(atlas.m_subTextures[1].m_name.text(), m_atlas.m_subTextures[1].m_name.text());
        EXPECT_STREQ(atlas.m_subTextures[1].m_name.text(), "run0");
        EXPECT_EQ(atlas.m_subTextures[1].m_uOrigin, m_atlas.m_subTextures[1].m_uOrigin);
        EXPECT_EQ(atlas.m_subTextures[2].m_name.text(), nullptr) << "a null name stays null";
        PSpriteAnimationInfo animation(m_animation);
        EXPECT_NE(animation.m_name.text(), m_animation.m_name.text());
        EXPECT_STREQ(animation.m_name.text(), "anim");
        EXPECT_NE(animation.m_subTextureIDs.getData(), m_animation.m_subTextureIDs.getData());
        EXPECT_EQ(animation.getSubTextureCount(), 1u);
        // The atlas is referenced, not copied along: the new animation points to the fixture's
        // atlas, not to the local copy above.
        EXPECT_EQ(animation.m_textureAtlasInfo, &m_atlas);
    }
    EXPECT_STREQ(m_atlas.m_subTextures[1].m_name.text(), "run0") << "the original keeps its texts";
}

TEST_F(TextureAtlas, ADefaultAnimationInstanceHasNoSpriteAndNoMatrix) {
    PSpriteAnimationInfoInstance instance;
    EXPECT_EQ(instance.getSpriteID(), -1);
    EXPECT_EQ(instance.getLocalToWorldMatrix(), nullptr);
    EXPECT_FLOAT_EQ(instance.m_interval, 0.033f);
    EXPECT_FALSE(instance.m_flipX);
    EXPECT_FALSE(instance.m_flipY);
    instance.m_spriteID = 5;
    const PSpriteAnimationInfoInstance copy(instance);
    EXPECT_EQ(copy.getSpriteID(), 5) << "copies carry the sprite ID";
}

TEST_F(TextureAtlas, TheReflectionNamesTheArraysAndTheirWriteMask) {
    PClassDescriptor* atlas = GetTypeDescriptor<PTextureAtlasInfo>();
    ASSERT_TRUE(atlas->membersRegistered());
    // The extra parentheses keep the macro from splitting its arguments at the comma between the
    // template arguments. The second of these, 8 here and 4 below, does not show in the name.
    EXPECT_STREQ((GetArrayClassDescriptor<PSubTextureInfo, 8>()->m_name), "PArray<PSubTextureInfo>");
    EXPECT_STREQ((GetArrayClassDescriptor<uint32_t, 4>()->m_name), "PArray<PUInt32>");
    EXPECT_EQ(sizeof(PSpriteAnimationInfoInstance), 56u);
    EXPECT_EQ(alignof(PSpriteAnimationInfoInstance), 8u);
}

}  // namespace
}  // namespace spritetest
