// Engine start-up and shut-down over the real module list. Modules made by a
// test link in front of the engine's own, so they see start-up and shut-down
// first and record what reached them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DeveloperExtensions/ZodivDeveloperExtensionsUtility.h"
#include "Engine/ZodivEngine.h"
#include "Physics/ZodivPhysicsUtility.h"
#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"
#include "ZodivReflect.h"
#include "ZodivThreadPool.h"
#include "ZodivUtility.h"
#include "win32/Win32Time.h"

namespace {

using namespace Zodiv;
namespace wintime = platform::win32::testing;

// Follows the links from the head to the null that ends the list and copies each name into a
// string, so the result stays usable after the test modules it names have been destroyed.
std::vector<std::string> NamesFromHead() {
    std::vector<std::string> names;
    for (const PUtility* module = PUtility::GetFirst(); module != nullptr; module = module->getNext()) {
        names.emplace_back(module->getName());
    }
    return names;
}

// The expected list from head to tail, which is the reverse of construction order and also the
// order start-up visits. The comparison is exact, so a module added, removed or constructed at
// another point changes this table too.
const std::vector<std::string> kEngineModules = {
    "DeveloperExtensions", "Game", "Inputs", "Scripting", "DynamicGeometry", "Video",
    "Text", "LOD", "OccluderGeometry", "Scene", "Gameplay", "Rendering",
    "Geometry", "Serialization", "Animation", "PostProcessing", "Character", "Physics",
};

// Constructing one links it into the engine's module list, and destroying it takes it out again.
// Its log is borrowed and must outlive it.
class RecordingModule : public PUtility {
public:
    // With the default result start-up carries on past this module; with any error passed here
    // start-up stops at it and returns that error.
    RecordingModule(const char* name, std::vector<std::string>* log, PResult initializeResult = PE_NOERR)
        : PUtility(name), m_log(log), m_initializeResult(initializeResult) {}
    // The entry is written before the result is returned, so a module that fails still shows that
    // it was reached.
    PResult initialize() override {
        m_log->push_back(std::string("initialize ") + getName());
        return m_initializeResult;
    }
    // Since this reports an error each time, a test with several modules also proves that one
    // failed terminate does not keep the later ones from being visited.
    PResult terminate() override {
        m_log->push_back(std::string("terminate ") + getName());
        return PE_OUT_OF_MEMORY;  // shut-down ignores it
    }

private:
    std::vector<std::string>* m_log;
    PResult m_initializeResult;
};

class EngineTest : public ::testing::Test {
protected:
    // Other tests of this process may leave the engine started.
    void SetUp() override { TerminateEngine(); }
    // Runs after the test body's own modules have gone out of scope. Clearing both clock failures
    // here keeps a test that stops early at an ASSERT from passing them on to later tests.
    void TearDown() override {
        TerminateEngine();
        wintime::FailTimeBeginPeriod(false);
        wintime::FailQueryPerformanceFrequency(false);
    }
    // Kept in the fixture rather than in the test body, so it outlives the local modules that
    // write to it.
    std::vector<std::string> m_log;
};

TEST_F(EngineTest, ModuleListNamesTheEngineModulesFromTheHead) {
    EXPECT_EQ(NamesFromHead(), kEngineModules);
    // The head is the last module constructed, the tail the first.
    EXPECT_NE(dynamic_cast<PDeveloperExtensions::PUtilityDeveloperExtensions*>(PUtility::GetFirst()), nullptr);
    const PUtility* tail = PUtility::GetFirst();
    while (tail->getNext() != nullptr) tail = tail->getNext();
    EXPECT_NE(dynamic_cast<const PPhysics::PUtilityPhysics*>(tail), nullptr);
}

TEST_F(EngineTest, TestModulesLinkAtTheHeadAndLeaveTheListAsTheyFound) {
    {
        // Each new module goes in front of the previous one: "First" is constructed first and ends
        // up second, directly before the engine's own head.
        RecordingModule first("First", &m_log);
        RecordingModule second("Second", &m_log);
        std::vector<std::string> expected = {"Second", "First"};
        expected.insert(expected.end(), kEngineModules.begin(), kEngineModules.end());
        EXPECT_EQ(NamesFromHead(), expected);
    }
    EXPECT_EQ(NamesFromHead(), kEngineModules);
}

TEST_F(EngineTest, StartUpAndShutDownVisitModulesInListOrder) {
    // Constructed back to front on purpose: C, then B, then A at the head, so list order reads A,
    // B, C.
    RecordingModule last("C", &m_log);
    RecordingModule middle("B", &m_log);
    RecordingModule first("A", &m_log);

    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_TRUE(PSerialization::PUtilitySerialization::IsInitialized());
    TerminateEngine();
    EXPECT_FALSE(PSerialization::PUtilitySerialization::IsInitialized());

    // Shut-down walks from the head as well, not in reverse of start-up: A is terminated before B
    // and C.
    const std::vector<std::string> expected = {"initialize A", "initialize B", "initialize C",
                                               "terminate A",  "terminate B",  "terminate C"};
    EXPECT_EQ(m_log, expected);
}

TEST_F(EngineTest, FirstFailingModuleStopsStartUp) {
    // Constructed before the failing module, so it sits after it in the list. It must leave no
    // entry, because start-up returns before reaching it.
    RecordingModule behind("Behind", &m_log);
    RecordingModule failing("Failing", &m_log, PE_OUT_OF_MEMORY);
    RecordingModule ahead("Ahead", &m_log);

    EXPECT_EQ(InitializeEngine(), PE_OUT_OF_MEMORY);
    const std::vector<std::string> initialised = {"initialize Ahead", "initialize Failing"};
    EXPECT_EQ(m_log, initialised);
    EXPECT_FALSE(PSerialization::PUtilitySerialization::IsInitialized());  // an engine module behind it

    // The engine never came up, so shut-down has nothing to do.
    TerminateEngine();
    // Ahead did initialise, yet it gets no terminate: a failed start-up does not count as started,
    // and the modules that had succeeded are not unwound.
    EXPECT_EQ(m_log, initialised);
}

TEST_F(EngineTest, FailedClockLeavesTheEngineDownUntilStartUpSucceeds) {
    RecordingModule module("Probe", &m_log);
    // Both time sources are made to fail before start-up, which then reports PE_UNSUPPORTED. The
    // log still holds Probe's initialize, so the modules have already been visited when the clock
    // fails.
    wintime::FailTimeBeginPeriod(true);
    wintime::FailQueryPerformanceFrequency(true);
    EXPECT_EQ(InitializeEngine(), PE_UNSUPPORTED);
    TerminateEngine();  // not initialised: does nothing
    EXPECT_EQ(m_log, std::vector<std::string>{"initialize Probe"});

    // Nothing was undone; a new start-up runs every step again.
    wintime::FailTimeBeginPeriod(false);
    wintime::FailQueryPerformanceFrequency(false);
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    TerminateEngine();
    // Two initialize entries against one terminate: the first comes from the failed start-up. A
    // module therefore has to cope with being initialised again without a terminate in between.
    const std::vector<std::string> expected = {"initialize Probe", "initialize Probe", "terminate Probe"};
    EXPECT_EQ(m_log, expected);
}

TEST_F(EngineTest, SecondStartUpAndSecondShutDownDoNothing) {
    RecordingModule module("Probe", &m_log);
    TerminateEngine();  // before any start-up
    EXPECT_TRUE(m_log.empty());

    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    // A repeated start-up reports success without visiting the modules, so the log still has its
    // single entry.
    EXPECT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_EQ(m_log, std::vector<std::string>{"initialize Probe"});

    TerminateEngine();
    TerminateEngine();
    const std::vector<std::string> expected = {"initialize Probe", "terminate Probe"};
    EXPECT_EQ(m_log, expected);
}

TEST_F(EngineTest, AssetRegistryKeepsWorkingAfterShutDownClosesItsLock) {
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_TRUE(GetAssetRegistryLock().isInitialised());
    // Registered while the engine runs and alive until the test body ends, so it spans the
    // shut-down and the second start-up. Its address is what the lookups are compared with.
    PAssetReference before("Engine/Registry/Before", nullptr, nullptr);
    TerminateEngine();
    EXPECT_FALSE(GetAssetRegistryLock().isInitialised());

    // The registry opens the lock again rather than lock a closed one.
    EXPECT_EQ(PAssetReference::Find("Engine/Registry/Before"), &before);
    EXPECT_TRUE(GetAssetRegistryLock().isInitialised());
    {
        // The inner scope ends this reference before the next lookup, which must then find
        // nothing: destroying a reference removes its name, even with the engine down.
        PAssetReference after("Engine/Registry/After", nullptr, nullptr);
        EXPECT_TRUE(after.isRegistered());
    }
    EXPECT_EQ(PAssetReference::Find("Engine/Registry/After"), nullptr);

    // A later start-up finds the lock open and keeps it.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    EXPECT_EQ(PAssetReference::Find("Engine/Registry/Before"), &before);
    // A count of zero shows that the registrations and lookups above released the lock as often as
    // they took it.
    EXPECT_EQ(GetAssetRegistryLock().getLockCount(), 0);
}

TEST_F(EngineTest, StartUpRegistersTheCoreClassesAndShutDownTakesThemOut) {
    // Fetched once, before start-up, and used in both rounds, so the global namespace must remain
    // the same object across a shut-down.
    PNamespace* global = PNamespace::GetGlobalNamespace();
    // The second round starts from the namespace the first one emptied, so it fails if
    // registration works only once per process or leaves something behind.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(InitializeEngine(), PE_NOERR) << "round " << round;
        EXPECT_EQ(global->firstClass(), GetTypeDescriptor<PBase>());
        for (const char* name : {"PBase", "PNamespace", "PClassMember", "PClassDataMemberDynamic", "PClassDescriptor",
                                 "PClassDescriptorDynamic", "PCluster", "PWorld", "PTypedObject",
                                 // The device classes clusters store, found by name when the game loads one.
                                 "PShaderPass", "PShaderVertexProgram", "PShaderFragmentProgram",
                                 "PShaderGeometryProgram", "PShaderComputeProgram", "PTexture2D", "PSamplerState",
                                 "PConstantBuffer"}) {
            // Each class is looked up by two routes, through the namespace and through the type
            // table, and both must give the same descriptor. The ASSERT guards the uses of the
            // pointer below it.
            PClassDescriptor* descriptor = global->getClassDescriptor(name);
            ASSERT_NE(descriptor, nullptr) << name;
            EXPECT_TRUE(descriptor->membersRegistered()) << name;
            EXPECT_EQ(PType::FindType(name), descriptor) << name;
            EXPECT_GE(descriptor->m_classId, 0) << name;
        }
        // Basic and value types, and what the modules add: cluster headers, input semantics.
        for (const char* name : {"PType", "bool", "PChar", "PUInt32", "PInt64", "double", "PUInt128", "PTimer",
                                 "PClusterHeader", "PInstanceListHeader", "PInputKeySemantic"}) {
            EXPECT_NE(PType::FindType(name), nullptr) << name;
        }
        // Compared for equality, so any further state bit left set after start-up fails the test
        // too.
        EXPECT_EQ(global->m_state, uint32_t(PNamespace::STATE_INITIALISED));
        TerminateEngine();
        EXPECT_TRUE(global->isEmpty());
    }
}

// Keeps the scratch buffer it was given so the test can look at it. The fields have no
// synchronisation, so they can be read straight after addJob only if the pool runs the job inside
// that call.
class ScratchProbe : public PThreadPoolJob {
public:
    void run(void* scratch, uint32_t scratchSize, uint32_t) override {
        m_scratch = scratch;
        m_scratchSize = scratchSize;
    }
    void* m_scratch = nullptr;
    uint32_t m_scratchSize = 0;
};

TEST_F(EngineTest, WithOneWorkerJobsRunAtOnceWithAWorkerScratchBuffer) {
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    PThreadPool* pool = PThreadPool::GetInstance();
    EXPECT_EQ(pool->getWorkerCount(), 0u);  // the immediate pool: no worker threads
    // The job lives on the stack and is read without a wait, which relies on run having finished
    // before addJob returns.
    ScratchProbe job;
    ASSERT_EQ(pool->addJob(&job), PE_NOERR);
    EXPECT_NE(job.m_scratch, nullptr);
    EXPECT_EQ(job.m_scratchSize, 0x40000u);
}

// The pool kind is chosen once per process, so this runs in a fresh one; its
// exit also runs the shut-down registered by start-up.
TEST(EngineDeathTest, WithEightWorkersThePoolIsTheWorkStealingPool) {
    // In this style the child process runs the test program again from the start, so no earlier
    // test has chosen a pool in it. The body's exit code tells the cases apart: 0 for the expected
    // pool, 1 for a failed start-up, 2 for a wrong pool type, worker count or scratch size.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetWorkerThreadCount(8);
            if (InitializeEngine() != PE_NOERR) std::exit(1);
            PThreadPool* pool = PThreadPool::GetInstance();
            const bool workStealing = dynamic_cast<PThreadPoolWorkStealing*>(pool) != nullptr;
            std::exit(workStealing && pool->getWorkerCount() == 8 && pool->getScratchSize() == 0x40000 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
