// The audio kit's file system: its configuration, its allocator, its loaders
// and the errors it reports through the kit's callback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/CriFs.h"

namespace {

namespace audio = platform::audio;

// Global because the kit's callback is a plain function without a user pointer.
std::vector<std::string> g_errors;

// Turns the id and its two numbers into the full message at once, so the tests can compare
// readable text.
void Record(const char* errid, audio::CriUint32 p1, audio::CriUint32 p2, audio::CriUint32*) {
    g_errors.emplace_back(audio::criErr_ConvertIdToMessage(errid, p1, p2));
}

// The object is the fixture's counter. It goes up on each request and Free never lowers it, so it
// counts blocks ever requested, not blocks still held.
void* Allocate(void* obj, audio::CriUint32 size) {
    ++*static_cast<int*>(obj);
    return std::malloc(size);
}

void Free(void*, void* mem) {
    std::free(mem);
}

// The third value is the number of loaders and the last the version; the tests vary these two.
audio::CriFsConfig Config(audio::CriUint32 loaders) {
    return audio::CriFsConfig{0, 16, loaders, 2, 16, 1, 16, 16, 256, audio::CRI_FS_VERSION};
}

// The library's state belongs to the process, so it is reset on both sides of a test. The reset in
// TearDown also comes before the fixture dies, while the counter whose address the library was
// given still exists.
class CriFs : public ::testing::Test {
protected:
    void SetUp() override {
        audio::testing::ResetFs();
        g_errors.clear();
        audio::criErr_SetCallback(Record);
    }
    void TearDown() override {
        audio::criErr_SetCallback(nullptr);
        audio::testing::ResetFs();
    }
    // Called by the tests and not by SetUp, because one case needs a library without an allocator.
    void installAllocator() {
        audio::criFs_SetUserMallocFunction(Allocate, &m_allocations);
        audio::criFs_SetUserFreeFunction(Free, nullptr);
    }
    int m_allocations = 0;
};

// With room for two loaders, the third is refused, its handle stays null and no block is requested
// for it. The count of exactly 2 also shows that initialising takes nothing from the allocator.
TEST_F(CriFs, LoadersComeFromTheUserAllocatorUpToTheConfiguredNumber) {
    installAllocator();
    const audio::CriFsConfig config = Config(2);
    ASSERT_EQ(audio::criFs_InitializeLibrary(&config, nullptr, 0), audio::CRIERR_OK);
    audio::CriFsLoaderHn a = nullptr, b = nullptr, c = nullptr;
    EXPECT_EQ(audio::criFsLoader_Create(&a), audio::CRIERR_OK);
    EXPECT_EQ(audio::criFsLoader_Create(&b), audio::CRIERR_OK);
    EXPECT_EQ(audio::criFsLoader_Create(&c), audio::CRIERR_NG);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(m_allocations, 2);
    EXPECT_EQ(audio::testing::UserBlocksOutstanding(), 2);

    // A refused finalisation must leave the library running, since the loaders are still destroyed
    // through it afterwards.
    EXPECT_EQ(audio::criFs_FinalizeLibrary(), audio::CRIERR_UNSAFE_FUNCTION_CALL) << "loaders are alive";
    EXPECT_EQ(audio::criFsLoader_Destroy(a), audio::CRIERR_OK);
    // The handle is stale by now, so the library has to recognise it as unknown without reading
    // through it.
    EXPECT_EQ(audio::criFsLoader_Destroy(a), audio::CRIERR_INVALID_PARAMETER) << "destroyed once";
    EXPECT_EQ(audio::criFsLoader_Destroy(b), audio::CRIERR_OK);
    EXPECT_EQ(audio::testing::UserBlocksOutstanding(), 0);
    EXPECT_EQ(audio::criFs_FinalizeLibrary(), audio::CRIERR_OK);
    // One message for each refused call, in order; the successful calls add none.
    EXPECT_EQ(g_errors, (std::vector<std::string>{"criFsLoader_Create: no loader is left (num_loaders).",
                                                  "criFs_FinalizeLibrary: loaders are still alive.",
                                                  "criFs: invalid parameter."}));
}

// The table breaks one condition at a time, starting from a reset library. The part after it walks
// a single library through its states: not initialised, a forced failure, success, and a second
// initialisation.
TEST_F(CriFs, InitializationIsRefusedWithAReason) {
    struct Case {
        const char* m_what;
        bool m_allocator;
        audio::CriUint32 m_version;
        audio::CriError m_result;
        const char* m_error;
    };
    const Case cases[] = {
        {"no allocator, no work area", false, audio::CRI_FS_VERSION, audio::CRIERR_INVALID_PARAMETER,
         "criFs_InitializeLibrary: no work area and no user allocator."},
        {"another kit's version", true, 0x02710000, audio::CRIERR_INVALID_PARAMETER,
         "criFs_InitializeLibrary: the configuration's version does not match the library's."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        audio::testing::ResetFs();
        g_errors.clear();
        if (c.m_allocator) installAllocator();
        audio::CriFsConfig config = Config(1);
        config.version = c.m_version;
        EXPECT_EQ(audio::criFs_InitializeLibrary(&config, nullptr, 0), c.m_result);
        EXPECT_EQ(g_errors, std::vector<std::string>{c.m_error});
        EXPECT_EQ(audio::criFs_IsInitialized(), audio::CRI_FALSE);
    }

    installAllocator();
    const audio::CriFsConfig config = Config(1);
    audio::CriFsLoaderHn loader = nullptr;
    g_errors.clear();
    EXPECT_EQ(audio::criFsLoader_Create(&loader), audio::CRIERR_LIBRARY_NOT_INITIALIZED);
    // The forced failure lasts for one call: the same configuration is accepted on the next try.
    audio::testing::FailNextFsCall("criFs_InitializeLibrary");
    EXPECT_EQ(audio::criFs_InitializeLibrary(&config, nullptr, 0), audio::CRIERR_NG);
    EXPECT_EQ(audio::criFs_InitializeLibrary(&config, nullptr, 0), audio::CRIERR_OK);
    EXPECT_EQ(audio::criFs_InitializeLibrary(&config, nullptr, 0), audio::CRIERR_UNSAFE_FUNCTION_CALL);
    // Three calls since the clear are refused but two messages arrive, so one refusal shows in its
    // return value alone.
    EXPECT_EQ(g_errors.size(), 2u);
    // An unknown id still gives readable text, so a callback can pass on whatever it receives.
    EXPECT_STREQ(audio::criErr_ConvertIdToMessage("E9999", 0, 0), "Unknown error.");
}

}  // namespace
