#include "TestSupport.h"

#include <atomic>
#include <unistd.h>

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

}  // namespace testsupport
