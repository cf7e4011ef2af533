#include "win32/Win32WindowRegistry.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform::win32 {

namespace {

namespace fs = std::filesystem;

struct Registry {
    std::mutex lock;
    std::string folder;  // empty: the per-user default
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// The platform scopes the single-copy check to one login session: the
// session's runtime folder, else the temporary folder its environment names.
// Runs given their own environment (tests, CI, the run command) thus never
// see each other's windows. Relative values are not trusted.
std::string SessionFolder() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] == '/') return value;
    }
    return "/tmp";
}

std::string DefaultFolder() {
    return SessionFolder() + "/kazerin-win32-windows-" + std::to_string(getuid());
}

// The registry folder, created private to the user. A folder that exists but
// is not ours alone (another user could plant entries or links) is not used.
bool UsableFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 0077) == 0;
}

std::string Folder() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::string folder = r.folder.empty() ? DefaultFolder() : r.folder;
    return UsableFolder(folder) ? folder : std::string();
}

// Field 22 of /proc/<pid>/stat: start time in clock ticks, so that a reused
// process id is not taken for the process that wrote the entry.
unsigned long long ProcessStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long start = 0;
    fields >> start;
    return start;
}

// The kernel hands out process ids below this and no higher, whatever
// pid_max says; a larger number would wrap when cast to pid_t (to -1: every
// process) and could never be a process.
constexpr long kProcessIdLimit = 4194304;

// Every process has a start time of its own; 0 is what a failed read gives.
bool ProcessAlive(long pid, unsigned long long startTime) {
    if (pid <= 0 || pid >= kProcessIdLimit || startTime == 0) return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    return ProcessStartTime(pid) == startTime;
}

std::string EntryName(HWND window) {
    return std::to_string(getpid()) + "." + std::to_string(reinterpret_cast<uintptr_t>(window));
}

bool Matches(const std::string& value, const char* wanted) {
    return wanted == nullptr || strcasecmp(value.c_str(), wanted) == 0;
}

}  // namespace

namespace detail {

void RegisterLiveWindow(HWND window, const std::string& className, const std::string& caption) {
    std::string folder = Folder();
    if (folder.empty()) return;
    // Written whole under a temporary name, then renamed, so readers never
    // see half an entry.
    std::string path = folder + "/" + EntryName(window);
    std::string temporary = path + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string text = std::to_string(ProcessStartTime(getpid())) + "\n" + className + "\n" + caption + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

void UnregisterLiveWindow(HWND window) {
    std::string folder = Folder();
    if (!folder.empty()) unlink((folder + "/" + EntryName(window)).c_str());
}

bool FindForeignWindow(const char* className, const char* caption, ForeignWindow* found) {
    std::string folder = Folder();
    if (folder.empty()) return false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        char* end = nullptr;
        long pid = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '.') continue;
        char* handleEnd = nullptr;
        unsigned long long handle = std::strtoull(end + 1, &handleEnd, 10);
        if (*handleEnd != '\0') continue;  // temporaries and strangers

        std::ifstream in(entry.path());
        std::string startLine, entryClass, entryCaption;
        const bool whole =
            std::getline(in, startLine) && std::getline(in, entryClass) && std::getline(in, entryCaption);
        in.close();
        const unsigned long long startTime = whole ? std::strtoull(startLine.c_str(), nullptr, 10) : 0;
        if (pid == getpid() && startTime == ProcessStartTime(pid) && startTime != 0) continue;  // ours
        // Left behind by a process that died, or naming none that could run:
        // such an entry would otherwise stand for a running copy for good.
        if (handle == 0 || !ProcessAlive(pid, startTime)) {
            fs::remove(entry.path(), error);
            continue;
        }
        if (Matches(entryClass, className) && Matches(entryCaption, caption)) {
            *found = {pid, startTime, static_cast<uintptr_t>(handle)};
            return true;
        }
    }
    return false;
}

}  // namespace detail

namespace testing {

void SetWindowRegistryFolder(const std::string& folder) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.folder = folder;
}

std::string WindowRegistryFolder() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.folder.empty() ? DefaultFolder() : r.folder;
}

}  // namespace testing
}  // namespace platform::win32
