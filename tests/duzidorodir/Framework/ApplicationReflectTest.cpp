// What scripts reach of the application: its reflected methods and their
// results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/ZodivEngine.h"
#include "Framework/ZodivFrameworkApplication.h"
#include "Inputs/ZodivInputsMap.h"
#include "ScriptCallerWalk.h"
#include "ScriptTestSupport.h"
#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"
#include "ZodivVectormath.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PFramework;
using Vectormath::Aos::Vector4;

// The descriptors are looked up by type and need no started engine here. A method counts as
// callable from scripts only if its name is found and its record has a caller.
TEST(ApplicationReflection, ClassesCarryTheirScriptMethods) {
    struct Case {
        PClassDescriptor* descriptor;
        std::vector<const char*> methods;
    };
    const Case cases[] = {
        {GetTypeDescriptor<PApplication>(),
         {"getWidth", "getHeight", "getTotalElapsedTime", "getElapsedTime", "getFrameCount", "getWorld", "getInput",
          "getInputMapper", "getViewportCount", "getViewport", "setCamera", "getDebugUtils"}},
        {GetTypeDescriptor<PApplicationViewport>(), {"getAspect", "getWidth", "getHeight", "getX", "getY"}},
        {GetTypeDescriptor<PDebugUtils>(), {"drawLine", "clear"}},
        {GetTypeDescriptor<PInputMapper>(), {"getMouseX", "getMouseY"}},
    };
    for (const Case& c : cases) {
        // Registration comes before the lookups, and the checks on PApplication after the loop
        // rely on it as well.
        c.descriptor->registerMembers();
        for (const char* name : c.methods) {
            const PClassMethod* method = c.descriptor->findMethod(name);
            // A missing name ends the test here, because the next line reads through the pointer.
            ASSERT_NE(method, nullptr) << name;
            EXPECT_NE(method->m_caller, nullptr) << name;
        }
    }
    // This one is static, so it is looked up among the class's functions and not its methods.
    EXPECT_NE(GetTypeDescriptor<PApplication>()->findFunction("GetApplicationForScript"), nullptr);
    EXPECT_TRUE(GetTypeDescriptor<PApplication>()->getFlags() & PClassDescriptor::FLAG_ABSTRACT);
    EXPECT_TRUE(GetTypeDescriptor<PApplicationViewport>()->getFlags() & PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR);
}

TEST(ApplicationReflection, GetInputIsZeroWithoutAMapOrAnAction) {
    PApplication app;
    // Constructing an application is enough to make it the one scripts are given.
    EXPECT_EQ(PApplication::GetApplicationForScript(), &app);
    EXPECT_EQ(app.getInput("Jump"), 0.0f);
    // The empty map takes the lookup one step further than the call above: there is a map now, but
    // no action named Jump in it.
    PInputs::PInputMap map;
    app.getInputMapper().m_inputMap = &map;
    EXPECT_EQ(app.getInput("Jump"), 0.0f);
    EXPECT_EQ(app.getInput(nullptr), 0.0f);
    // The map is declared after the application and so is destroyed first; clearing the pointer
    // keeps the application from holding a dead map during its own destruction.
    app.getInputMapper().m_inputMap = nullptr;
}

TEST(ApplicationReflection, DrawLineStoresPointsWithUnitW) {
    PApplication app;
    PDebugUtils* lines = app.getDebugUtils();
    // The points come in with w of 9 and 0 and must both be stored with 1, while the start
    // colour's fourth component, 0.5, is kept as given.
    lines->drawLine(Vector4(1, 2, 3, 9), Vector4(4, 5, 6, 0), Vector4(1, 0, 0, 0.5f), Vector4(0, 1, 0, 1));
    ASSERT_EQ(lines->getLineCount(), 1u);
    const PDebugUtils::PLine& line = lines->getLine(0);
    EXPECT_EQ(line.m_start[3], 1.0f);
    EXPECT_EQ(line.m_end[3], 1.0f);
    EXPECT_EQ(line.m_end[2], 6.0f);
    EXPECT_EQ(line.m_startColour[3], 0.5f);
    lines->clear();
    EXPECT_EQ(lines->getLineCount(), 0u);
    // An application that was never run has no viewport, so even index 0 gives null.
    EXPECT_EQ(app.getViewport(0), nullptr);
}

// The shell's classes stand above the engine's: the walk over every class the
// binding can see is whole only where the shell is linked too.
class ShellScriptCallers : public ::testing::Test, protected testsupport::ScriptContext {
protected:
    void SetUp() override {
        ASSERT_EQ(InitializeEngine(), PE_NOERR);
        ASSERT_NE(openScriptContext(), nullptr);
    }
    // Teardown reverses the setup: the script context closes while the engine is still up. It also
    // runs when an assertion in SetUp fails.
    void TearDown() override {
        closeScriptContext();
        TerminateEngine();
    }
};

// The reflection test above registers the same four descriptors, so in a shared process they may
// already be registered; hence the check before each registration.
TEST_F(ShellScriptCallers, EveryMethodAndFunctionScriptsCanReachHasACaller) {
    // No engine module registers the shell's classes: they join the namespace
    // when a script first meets one of their objects, as here.
    for (PClassDescriptor* c : {GetTypeDescriptor<PApplication>(), GetTypeDescriptor<PApplicationViewport>(),
                                GetTypeDescriptor<PDebugUtils>(), GetTypeDescriptor<PInputMapper>()})
        if (!c->membersRegistered()) c->registerMembers();
    PNamespace* global = PNamespace::GetGlobalNamespace();
    // An empty result from the walk proves nothing about a class the namespace lacks, so a sample
    // of engine and shell classes must be present first.
    for (const char* name : {"PString", "PCluster", "PNode", "PApplication", "PApplicationViewport", "PDebugUtils",
                             "PInputMapper"})
        ASSERT_NE(global->getClassDescriptor(name), nullptr) << name;
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // entries that lack a caller.
    EXPECT_EQ(testsupport::CallsWithoutCallers(), std::vector<std::string>{});
}

}  // namespace
