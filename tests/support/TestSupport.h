#pragma once
// Helpers shared by the test suites.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Waits for worker and reader threads are bounded by frames (or tries), not
// by the clock: a loaded machine makes a wait slower but does not fail it.
// The first frames of a wait only yield (waits on frame-driven logic stay
// fast); each later one leaves the workers a millisecond, so the bound is
// over a minute of it.
constexpr int32_t kWaitFrameLimit = 80000;
constexpr int32_t kBusyWaitFrames = 20000;
inline void PaceWaitingFrame(int32_t frame) {
    if (frame < kBusyWaitFrames)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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

// A picture of 0xAABBGGRR pixels (bytes R, G, B, A), rows from the top and
// pitch bytes apart, as a 24-bit BMP file: rows from the bottom, each padded
// to four bytes.
std::vector<uint8_t> EncodeBmp24(const void* pixels, uint32_t width, uint32_t height, size_t pitch);
// The same written to path, its folder made first; false when it could not
// be written. The vector form takes rows width pixels apart.
bool WriteBmp24(const std::filesystem::path& path, const void* pixels, uint32_t width, uint32_t height, size_t pitch);
bool WriteBmp24(const std::filesystem::path& path, const std::vector<uint32_t>& pixels, uint32_t width,
                uint32_t height);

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
