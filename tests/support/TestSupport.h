#pragma once
// Helpers shared by the test suites.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace testsupport {

inline bool AlignedTo(const void* p, uintptr_t alignment) {
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Keeps everything the engine prints (through the debugger-output stand-in)
// for the test while it lives.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // What was printed since the last take.
    std::string take();
};

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Caps the address space a little above what the process already maps, so a
// large allocation is refused while small ones still succeed.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(size_t headroom);
    ~AddressSpaceCap();
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    unsigned long m_oldSoft;
    unsigned long m_oldHard;
};

}  // namespace testsupport

// Expects statement, run in a fresh process of this test program, to end it
// with exit code 0. The process is started anew rather than forked, so that
// neither the threads nor the state of this one (a choice made once per
// process, say) carry over.
#define EXPECT_ZERO_EXIT_IN_FRESH_PROCESS(statement)                        \
    do {                                                                  \
        const std::string savedStyle = GTEST_FLAG_GET(death_test_style);  \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                   \
        EXPECT_EXIT(statement, ::testing::ExitedWithCode(0), "");         \
        GTEST_FLAG_SET(death_test_style, savedStyle);                     \
    } while (false)
