/*
 * Gives tests captured output, scratch folders, a lowered address-space limit and BMP files. The
 * first three are guards: the constructor changes something outside the object (the output
 * capture, the file system, a resource limit) and the destructor undoes it, so the change is
 * scoped to the object's life. The BMP functions keep no state: the vector form checks its size
 * and calls the pointer form, which encodes in memory and then writes the bytes out.
 */
#include "TestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "win32/Win32Debug.h"

namespace testsupport {

CapturedOutput::CapturedOutput() { platform::win32::testing::CaptureDebugOutput(true); }
CapturedOutput::~CapturedOutput() { platform::win32::testing::CaptureDebugOutput(false); }
std::string CapturedOutput::take() { return platform::win32::testing::TakeDebugOutput(); }

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter the folders within one.
    // A reused id may meet an old folder, hence the removal first.
    m_path = std::filesystem::temp_directory_path() /
             ("zodiv-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

namespace {

size_t MappedBytes() {
    size_t kilobytes = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::strtoull(line + 7, nullptr, 10);
        }
        std::fclose(status);
    }
    // The kernel reports VmSize in kB, the limit is in bytes. 0 when the status file can't be
    // opened.
    return kilobytes * 1024;
}

}  // namespace

AddressSpaceCap::AddressSpaceCap(size_t headroom) {
    rlimit old;
    getrlimit(RLIMIT_AS, &old);
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    rlimit capped = old;
    // Only the soft limit drops: an unprivileged process may raise it again up to the hard one,
    // which the destructor relies on.
    capped.rlim_cur = MappedBytes() + headroom;
    setrlimit(RLIMIT_AS, &capped);
}

AddressSpaceCap::~AddressSpaceCap() {
    const rlimit old = {m_oldSoft, m_oldHard};
    setrlimit(RLIMIT_AS, &old);
}

std::vector<uint8_t> EncodeBmp24(const void* pixels, uint32_t width, uint32_t height, size_t pitch) {
    // Rounds up to a multiple of four: width 3 gives 9 bytes, stored as 12.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> file(54 + rowBytes * height, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = 24;
    put32(34, uint32_t(rowBytes * height));
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; ++y) {
        // Output row 0 takes the last source row, matching the positive height in the header.
        const uint8_t* row = bytes + size_t(height - 1 - y) * pitch;
        uint8_t* out = &file[54 + size_t(y) * rowBytes];
        for (uint32_t x = 0; x < width; ++x) {
            // BMP stores B, G, R, so red and blue swap places; alpha is dropped.
            out[3 * x] = row[4 * x + 2];
            out[3 * x + 1] = row[4 * x + 1];
            out[3 * x + 2] = row[4 * x];
        }
    }
    return file;
}

bool WriteBmp24(const std::filesystem::path& path, const void* pixels, uint32_t width, uint32_t height, size_t pitch) {
    std::error_code ignored;
    // A failure here needs no check: the file then can't be opened and the stream reports it
    // below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    const std::vector<uint8_t> file = EncodeBmp24(pixels, width, height, pitch);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return bool(out);
}

bool WriteBmp24(const std::filesystem::path& path, const std::vector<uint32_t>& pixels, uint32_t width,
                uint32_t height) {
    if (pixels.size() < size_t(width) * height) return false;
    return WriteBmp24(path, pixels.data(), width, height, size_t(width) * 4);
}

}  // namespace testsupport
