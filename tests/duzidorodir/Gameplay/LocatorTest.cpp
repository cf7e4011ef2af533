// Locators and their shape types: the registry's order and refusals, names
// owned or borrowed, and locators loaded in both byte orders and driven from Lua.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Gameplay/ZodivLocator.h"
#include "GameplayTestSupport.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ZodivGameplayWriter.h"

namespace gameplaytest {
namespace {

using namespace Zodiv;
using namespace Zodiv::PGameplay;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

using LocatorShapes = GameplayTest;

TEST_F(LocatorShapes, RunNewestFirstAndAreFoundByExactName) {
    PArray<void*> all;
    ASSERT_EQ(GetLocatorShapeTypeDescriptor()->getAllObjects(all), PE_NOERR);
    // The registry is shared by the whole process, so the count of 3 also depends on other tests
    // taking their extra shape types out again.
    ASSERT_EQ(all.getCount(), 3u);
    const char* expected[] = {"Plane", "Cube", "Cross"};
    // The array holds plain void pointers. The cast back is right only because this descriptor's
    // registry stores PLocatorShapeType objects.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_STREQ(static_cast<PLocatorShapeType*>(all[i])->getName(), expected[i]);
    // Collecting into an array of the right size keeps its storage.
    void* const* storage = all.getData();
    ASSERT_EQ(GetLocatorShapeTypeDescriptor()->getAllObjects(all), PE_NOERR);
    EXPECT_EQ(all.getData(), storage);

    struct Case {
        const char* name;
        PLocatorShapeType* found;
    };
    // A repeated lookup must give the same object. Names are matched by case, and an empty or null
    // name finds nothing instead of failing.
    const Case cases[] = {{"Cube", &GetCubeShapeType()}, {"Cube", &GetCubeShapeType()}, {"cube", nullptr},
                          {"Sphere", nullptr},          {"", nullptr},                 {nullptr, nullptr}};
    for (const Case& c : cases) {
        // The label replaces a null name with a word, as a null C string cannot be streamed.
        EXPECT_EQ(PLocatorShapeType::FindObject(c.name), c.found) << (c.name ? c.name : "null");
        EXPECT_EQ(GetLocatorShapeTypeDescriptor()->findObject(c.name), c.found);
    }
    EXPECT_EQ(PType::FindType("PLocatorShapeType"), GetLocatorShapeTypeDescriptor());
}

TEST_F(LocatorShapes, RefuseDuplicateAndUnnamedTypes) {
    struct Case {
        const char* name;
        PResult result;
        const char* report;
    };
    const Case cases[] = {
        {"Cube", PE_DUPLICATE, "Duplicate object defined (Cube)"},
        {nullptr, PE_INSUFFICIENT_DATA, "Unnamed object"},
    };
    for (const Case& c : cases) {
        // Drops what earlier steps printed, so the search below sees only the report of this
        // constructor.
        m_output.take();
        PLocatorShapeType extra(c.name);  // refused by its own registration
        EXPECT_NE(m_output.take().find(c.report), std::string::npos);
        // A constructor cannot return a result, so the refusal is asked for again through
        // RegisterObject to read its code.
        EXPECT_EQ(PLocatorShapeType::RegisterObject(&extra), c.result);
        PArray<void*> all;
        ASSERT_EQ(GetLocatorShapeTypeDescriptor()->getAllObjects(all), PE_NOERR);
        EXPECT_EQ(all.getCount(), 3u);
        // The refused type must not take the place of the real one. In the second pass this also
        // shows that destroying the refused "Cube" of the first pass did not remove the built-in
        // shape.
        EXPECT_EQ(PLocatorShapeType::FindObject("Cube"), &GetCubeShapeType());
    }
    {
        PLocatorShapeType hexagon("Hexagon");  // leaves the registry when it goes
        EXPECT_EQ(PLocatorShapeType::FindObject("Hexagon"), &hexagon);
    }
    // The hexagon went out of scope above. If its entry had stayed, the registry would hold a
    // pointer to a dead object and the counts of 3 would no longer hold.
    EXPECT_EQ(PLocatorShapeType::FindObject("Hexagon"), nullptr);
}

using Locator = GameplayTest;

TEST_F(Locator, DefaultsNamesAndCopies) {
    PLocator locator;
    EXPECT_EQ(locator.getLocalToWorldMatrix(), nullptr);
    EXPECT_EQ(locator.getName(), nullptr);
    EXPECT_EQ(locator.m_shapeType, &GetCrossShapeType());
    ASSERT_EQ(locator.setName("gate"), PE_NOERR);
    // Setting an equal name again must work like any other rename, replacing the owned copy.
    ASSERT_EQ(locator.setName("gate"), PE_NOERR);
    EXPECT_STREQ(locator.getName(), "gate");
    EXPECT_TRUE(locator.m_name.isOwned());
    // Here the argument points into the very buffer that is being replaced. The new copy has to be
    // made before the old text is freed, or it would be read from released memory.
    ASSERT_EQ(locator.setName(locator.getName()), PE_NOERR);  // its own text
    EXPECT_STREQ(locator.getName(), "gate");
    // Null is a valid name: it clears the current one and succeeds.
    EXPECT_EQ(locator.setName(nullptr), PE_NOERR);
    EXPECT_EQ(locator.getName(), nullptr);

    // A borrowed name (as loaded) is never freed; the copy owns its own.
    alignas(2) static const char loaded[] = "loaded";
    // adopt borrows the text, so the array has to live at least as long as the locator uses it. A
    // static array does.
    ASSERT_EQ(locator.m_name.adopt(loaded), PE_NOERR);
    PWorldMatrix matrix;
    locator.setLocalToWorldMatrix(&matrix);
    locator.m_shapeType = &GetPlaneShapeType();
    // The copy shares the matrix and the shape type by pointer but duplicates the name, so the two
    // locators can be renamed independently.
    PLocator copy(locator);
    EXPECT_EQ(copy.getLocalToWorldMatrix(), &matrix);
    EXPECT_EQ(copy.m_shapeType, &GetPlaneShapeType());
    EXPECT_STREQ(copy.getName(), "loaded");
    EXPECT_NE(copy.getName(), loaded);
    EXPECT_TRUE(copy.m_name.isOwned());
    // Renaming swaps in an owned copy. The borrowed text must be neither freed nor overwritten,
    // and the next check reads it again.
    ASSERT_EQ(locator.setName("renamed"), PE_NOERR);
    EXPECT_STREQ(loaded, "loaded");
}

TEST_F(Locator, SetNameOutOfMemoryKeepsTheName) {
    PLocator locator;
    ASSERT_EQ(locator.setName("kept"), PE_NOERR);
    // The 64 MiB string is built before the cap is set, because under the cap the test's own
    // allocation would fail first.
    const std::string big(size_t(64) << 20, 'x');
    {
        // The cap lives only in this inner scope, so the check of the kept name runs after it has
        // gone. 16 MiB is too little for a copy of 64 MiB, which forces setName to fail.
        testsupport::AddressSpaceCap cap(size_t(16) << 20);
        EXPECT_EQ(locator.setName(big.c_str()), PE_OUT_OF_MEMORY);
    }
    // The old name survives only if setName allocates the new copy before it lets go of the old
    // one.
    EXPECT_STREQ(locator.getName(), "kept");
}

using LocatorCluster = GameplayClusterTest;

TEST_P(LocatorCluster, LoadsWithPlacementNameAndShapeAndAnswersScripts) {
    const std::vector<zodivtools::PLocatorSource> sources = {
        {"spawn_a", "Cube", Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f))},
        {"", "Plane", Matrix4::identity()},
    };
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteLocatorCluster(sources, file, GetParam()), PE_NOERR);
    std::unique_ptr<PCluster> cluster;
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
    uint32_t count = 0;
    PLocator* locators = FirstOf<PLocator>(*cluster, &count);
    ASSERT_NE(locators, nullptr);
    // Both locators come from one instance list, so the pointer can be indexed, but only up to
    // this count.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(locators[0].getName(), "spawn_a");
    // A loaded name is borrowed, not copied, so the cluster has to stay alive while the name is in
    // use.
    EXPECT_FALSE(locators[0].m_name.isOwned());
    EXPECT_EQ(locators[0].m_shapeType, &GetCubeShapeType());
    ASSERT_NE(locators[0].getLocalToWorldMatrix(), nullptr);
    EXPECT_EQ(locators[0].getLocalToWorldMatrix()->getMatrix4().getCol3().getZ(), 3.0f);
    // The source gave an empty name, which loads as no name at all: null here and nil in scripts.
    EXPECT_EQ(locators[1].getName(), nullptr);
    EXPECT_EQ(locators[1].m_shapeType, &GetPlaneShapeType());

    setGlobal("a", &locators[0]);
    setGlobal("b", &locators[1]);
    EXPECT_EQ(eval("return a:getName()"), "spawn_a");
    EXPECT_EQ(eval("return b:getName()"), "nil");
    // Scripts see a shape type as its name, not as an object, and assign it by name in the same
    // way further down.
    EXPECT_EQ(eval("return a.m_shapeType"), "Cube");
    EXPECT_EQ(eval("return a:getLocalToWorldMatrix().m_matrix ~= nil"), "true");
    // Renaming a loaded locator copies; the file's text stays as it was.
    const char* loadedText = locators[0].getName();
    EXPECT_EQ(eval("return a:setName('spawn_b')"), "0");
    EXPECT_STREQ(loadedText, "spawn_a");
    EXPECT_STREQ(locators[0].getName(), "spawn_b");
    EXPECT_EQ(eval("return a:setName(nil)"), "0");
    EXPECT_EQ(locators[0].getName(), nullptr);
    // Placement and shape from scripts, by object and by name.
    EXPECT_EQ(eval("b:setLocalToWorldMatrix(a:getLocalToWorldMatrix()); return b:getLocalToWorldMatrix() == "
                   "a:getLocalToWorldMatrix()"),
              "true");
    EXPECT_EQ(eval("a:setLocalToWorldMatrix(nil); return a:getLocalToWorldMatrix()"), "nil");
    EXPECT_EQ(eval("b.m_shapeType = 'Cross'; return b.m_shapeType"), "Cross");
    EXPECT_EQ(locators[1].m_shapeType, &GetCrossShapeType());
    // An unknown name raises an error in the script and leaves the member alone, so the shape is
    // still the Cross assigned just before.
    EXPECT_NE(eval("b.m_shapeType = 'Sphere'").find("PLocatorShapeType 'Sphere' not found (19)"), std::string::npos);
    EXPECT_EQ(locators[1].m_shapeType, &GetCrossShapeType());
    // Something other than a locator is refused by the accessor.
    EXPECT_NE(eval("return a.getName(b:getLocalToWorldMatrix())").find("was of type \"PWorldMatrix\""),
              std::string::npos);
    // Nil in place of the locator raises no error: the call returns no values, so select counts 0.
    // An unnamed locator differs, as its getName does return a nil.
    EXPECT_EQ(eval("return select('#', a.getName(nil))"), "0");
}

// The reference fails (the loader warns and leaves it null); the rest loads.
TEST_P(LocatorCluster, AShapeTheProgramLacksIsLeftUnset) {
    std::vector<uint8_t> file;
    ASSERT_EQ(zodivtools::WriteLocatorCluster({{"odd", "Hexagon", Matrix4::identity()}}, file, GetParam()), PE_NOERR);
    // Starts as some non-null address, so that finding null afterwards proves the failed lookup
    // wrote to it.
    void* found = &file;
    // The size of 8 is the seven letters of the name plus its terminator.
    EXPECT_EQ(GetLocatorShapeTypeDescriptor()->resolveUserFixup(&found, "Hexagon", 8, nullptr), PE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    m_output.take();
    std::unique_ptr<PCluster> cluster;
    // A shape that cannot be resolved is only warned about. The load itself succeeds, so code that
    // uses m_shapeType has to expect null.
    ASSERT_EQ(LoadCluster(file, cluster), PE_NOERR);
    EXPECT_NE(m_output.take().find("Resolving fixup for 'PLocatorShapeType' returned NULL pointer"), std::string::npos);
    PLocator* locator = FirstOf<PLocator>(*cluster);
    ASSERT_NE(locator, nullptr);
    EXPECT_EQ(locator->m_shapeType, nullptr);
    EXPECT_STREQ(locator->getName(), "odd");
    setGlobal("odd", locator);
    EXPECT_EQ(eval("return odd.m_shapeType"), "nil");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, LocatorCluster, ::testing::Bool());

}  // namespace
}  // namespace gameplaytest
