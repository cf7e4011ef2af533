#include "TestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/Win32Debug.h"

namespace testsupport {

CapturedOutput::CapturedOutput() { platform::win32::testing::CaptureDebugOutput(true); }
CapturedOutput::~CapturedOutput() { platform::win32::testing::CaptureDebugOutput(false); }
std::string CapturedOutput::take() { return platform::win32::testing::TakeDebugOutput(); }

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             ("zodiv-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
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
    return kilobytes * 1024;
}

}  // namespace

AddressSpaceCap::AddressSpaceCap(size_t headroom) {
    rlimit old;
    getrlimit(RLIMIT_AS, &old);
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    rlimit capped = old;
    capped.rlim_cur = MappedBytes() + headroom;
    setrlimit(RLIMIT_AS, &capped);
}

AddressSpaceCap::~AddressSpaceCap() {
    const rlimit old = {m_oldSoft, m_oldHard};
    setrlimit(RLIMIT_AS, &old);
}

}  // namespace testsupport
