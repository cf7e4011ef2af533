// The kit's file system: its configuration, its allocator, its loaders and
// the errors it reports through the kit's callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/AudioFileSystem.h"
#include "audio/AudioTesting.h"

namespace {

namespace audio = platform::audio;

// Filled through the error callback, which carries no object of the test's own; SetUp clears it.
std::vector<std::string> g_errors;

void Record(const char* errid, uint32_t p1, uint32_t p2, uint32_t*) {
    g_errors.emplace_back(audio::GetErrorMessage(errid, p1, p2));
}

// Counts requests through the object pointer and never counts down. Blocks still held are asked of
// the kit with GetFileSystemBlocks.
void* Allocate(void* object, uint32_t size) {
    ++*static_cast<int*>(object);
    return std::malloc(size);
}

void Free(void*, void* block) {
    std::free(block);
}

// The third value limits the loaders. The 256 is maxPath, which the refusal test sets to 0 and
// finally reads back.
audio::FileSystemConfig Config(uint32_t loaders) {
    return audio::FileSystemConfig{0, 16, loaders, 2, 16, 1, 16, 16, 256, audio::kFileSystemVersion};
}

// Resets the process-wide file system before and after a test. In TearDown the callback goes
// first, so the reset cannot add messages, and the reset runs while m_allocations, whose address
// the kit holds, is still alive.
class FileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        audio::testing::ResetFileSystem();
        g_errors.clear();
        audio::SetErrorCallback(Record);
    }
    void TearDown() override {
        audio::SetErrorCallback(nullptr);
        audio::testing::ResetFileSystem();
    }
    // One call registers both functions with one object, so Free receives the counter too and
    // ignores it.
    void installAllocator() { audio::SetFileSystemAllocator(Allocate, Free, &m_allocations); }
    int m_allocations = 0;
};

// Two loaders fit and the third comes back null without a request to the allocator, hence exactly
// 2 allocations. Initialising requests none either.
TEST_F(FileSystem, LoadersComeFromItsAllocatorUpToTheConfiguredNumber) {
    installAllocator();
    ASSERT_TRUE(audio::InitializeFileSystem(Config(2)));
    audio::FsLoader* a = audio::CreateLoader();
    audio::FsLoader* b = audio::CreateLoader();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(audio::CreateLoader(), nullptr);
    EXPECT_EQ(m_allocations, 2);
    EXPECT_EQ(audio::testing::GetFileSystemBlocks(), 2);

    // The refusal must change nothing: both loaders can still be destroyed, and finalising
    // succeeds once they are gone.
    EXPECT_FALSE(audio::FinalizeFileSystem()) << "loaders are alive";
    EXPECT_TRUE(audio::DestroyLoader(a));
    // The pointer no longer names a live loader, so the kit must find that out without reading
    // through it.
    EXPECT_FALSE(audio::DestroyLoader(a)) << "destroyed once";
    EXPECT_TRUE(audio::DestroyLoader(b));
    EXPECT_EQ(audio::testing::GetFileSystemBlocks(), 0);
    EXPECT_TRUE(audio::FinalizeFileSystem());
    EXPECT_FALSE(audio::IsFileSystemInitialized());
    // Three refused calls, three messages in the order of the calls: the third CreateLoader, the
    // early finalisation and the second DestroyLoader.
    EXPECT_EQ(g_errors, (std::vector<std::string>{"E-FS: no loader is left", "E-FS: loaders are still alive",
                                                  "E-FS: no such loader"}));
}

// Each row spoils one thing in an otherwise good setup, so the single expected message names the
// check that refused it. The steps after the table follow one file system from uninitialised to
// running.
TEST_F(FileSystem, InitializationIsRefusedWithAReason) {
    struct Case {
        const char* m_what;
        bool m_allocator;
        uint32_t m_version;
        uint32_t m_maxPath;
        const char* m_error;
    };
    const Case cases[] = {
        {"no allocator", false, audio::kFileSystemVersion, 256, "E-FS: no allocator for the file system"},
        {"another version", true, 0x02710000, 256, "E-FS: a configuration of another version"},
        {"no path length", true, audio::kFileSystemVersion, 0, "E-FS: a configuration without a path length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        audio::testing::ResetFileSystem();
        g_errors.clear();
        if (c.m_allocator) installAllocator();
        audio::FileSystemConfig config = Config(1);
        config.version = c.m_version;
        config.maxPath = c.m_maxPath;
        EXPECT_FALSE(audio::InitializeFileSystem(config));
        EXPECT_EQ(g_errors, std::vector<std::string>{c.m_error});
        EXPECT_FALSE(audio::IsFileSystemInitialized());
    }

    g_errors.clear();
    EXPECT_EQ(audio::CreateLoader(), nullptr);
    // Affects the next initialisation only, so the identical call after it succeeds.
    audio::testing::FailNextFileSystemInitialize();
    EXPECT_FALSE(audio::InitializeFileSystem(Config(1)));
    EXPECT_TRUE(audio::InitializeFileSystem(Config(1)));
    EXPECT_FALSE(audio::InitializeFileSystem(Config(1)));
    // Unlike the table, this collects several refusals in one list; the successful initialisation
    // between the second and third adds nothing.
    EXPECT_EQ(g_errors, (std::vector<std::string>{"E-FS: the file system is not initialised",
                                                  "E-FS: the file system could not start",
                                                  "E-FS: the file system is initialised already"}));
    // The configuration of the successful call is the one in force, and the refused call after it
    // has not disturbed it.
    EXPECT_EQ(audio::testing::GetFileSystemConfig().maxPath, 256u);
}

}  // namespace
