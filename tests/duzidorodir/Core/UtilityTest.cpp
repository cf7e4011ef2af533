// The module list on its own: this suite links no engine modules, so the
// list holds only what a test constructs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ZodivUtility.h"

namespace {

using namespace Zodiv;

// Follows the list from GetFirst() through getNext() until null. Each name is copied into a
// std::string, so the result can still be compared once the modules are gone. An empty list gives
// an empty vector.
std::vector<std::string> NamesFromHead() {
    std::vector<std::string> names;
    for (const PUtility* module = PUtility::GetFirst(); module != nullptr; module = module->getNext()) {
        names.emplace_back(module->getName());
    }
    return names;
}

// Constructs modules of the given names in that order; destroys them in reverse.
class ModuleSet {
public:
    // Each module lives on the heap, so when the vector grows only the pointers move. The modules
    // keep their addresses, which the pointers from GetFirst() and getNext() depend on.
    explicit ModuleSet(const std::vector<const char*>& names) {
        for (const char* name : names) m_modules.push_back(std::make_unique<PUtility>(name));
    }
    // Popping from the back fixes the reverse order, which the standard does not promise for a
    // vector's own destructor. Slots that destroy() has emptied hold null and pop without effect.
    ~ModuleSet() {
        while (!m_modules.empty()) m_modules.pop_back();
    }
    // Empties the matching slot but leaves it in the vector, so the loop's iterators stay valid.
    // The null test skips slots emptied earlier, which makes a repeated or unknown name a no-op.
    void destroy(const std::string& name) {
        for (auto& module : m_modules) {
            if (module && name == module->getName()) module.reset();
        }
    }

private:
    std::vector<std::unique_ptr<PUtility>> m_modules;
};

const std::vector<const char*> kConstructionOrder = {
    "Physics", "Character", "PostProcessing", "Animation", "Serialization", "Geometry",
    "Rendering", "Gameplay", "Scene", "OccluderGeometry", "LOD", "Text",
    "Video", "DynamicGeometry", "Scripting", "Inputs", "Game", "DeveloperExtensions",
};

std::vector<std::string> Reversed(const std::vector<const char*>& names) {
    return std::vector<std::string>(names.rbegin(), names.rend());
}

TEST(UtilityListTest, EachNewModuleBecomesTheHead) {
    // The list is global, so a module left over from elsewhere would show up in the names compared
    // below.
    ASSERT_EQ(PUtility::GetFirst(), nullptr);
    {
        ModuleSet modules(kConstructionOrder);
        EXPECT_EQ(NamesFromHead(), Reversed(kConstructionOrder));
        for (const PUtility* m = PUtility::GetFirst(); m != nullptr; m = m->getNext()) {
            EXPECT_EQ(m->getPriority(), 255u) << m->getName();
        }
    }
    EXPECT_EQ(PUtility::GetFirst(), nullptr);
}

TEST(UtilityListTest, DestroyingAModuleRelinksItsNeighbours) {
    struct Case {
        const char* removed;
        std::vector<std::string> expected;
    };
    const std::vector<const char*> order = {"Scene", "Text", "Video", "DynamicGeometry"};
    const Case cases[] = {
        {"Video", {"DynamicGeometry", "Text", "Scene"}},  // middle: Text directly behind DynamicGeometry
        {"DynamicGeometry", {"Video", "Text", "Scene"}},  // the head
        {"Scene", {"DynamicGeometry", "Video", "Text"}},  // the tail
    };
    for (const Case& c : cases) {
        // Built anew for each case and destroyed at the end of the pass, so every case starts from
        // DynamicGeometry, Video, Text, Scene.
        ModuleSet modules(order);
        modules.destroy(c.removed);
        EXPECT_EQ(NamesFromHead(), c.expected) << "removed " << c.removed;
    }
    EXPECT_EQ(PUtility::GetFirst(), nullptr);
}

TEST(UtilityListTest, ModulesDestroyedInAnyOrderLeaveAnEmptyList) {
    ModuleSet modules(kConstructionOrder);
    for (const char* name : {"Text", "DeveloperExtensions", "Physics", "Video"}) modules.destroy(name);
    EXPECT_EQ(NamesFromHead().size(), kConstructionOrder.size() - 4);
    // Goes through all 18 names although four are already gone; those match nothing. The rest go
    // oldest first, so each one removed is the current tail.
    for (const char* name : kConstructionOrder) modules.destroy(name);
    EXPECT_EQ(PUtility::GetFirst(), nullptr);
}

TEST(UtilityListTest, BaseOperationsSucceed) {
    PUtility module("Video");
    EXPECT_EQ(module.initialize(), PE_NOERR);
    EXPECT_EQ(module.terminate(), PE_NOERR);
}

}  // namespace
