// The run command's frames without its boot: the game program itself, on a
// fresh sample-data folder, driven by the run command's own script, with each
// frame timed from the moment the shell hands it over until it returns (the
// frame limiter's wait left out) and split by phase:
//   update       input poll, physics hand-off and the task tree (itself timed)
//   animate      camera and the world-matrix jobs
//   render       culling (timed) and recording the frame's commands
//   hand-off     swap and submit: mostly waiting for the render thread to
//                finish the frame before, then the script's own work
// and, beside them, the processor time each thread (render thread, job
// workers, rasteriser threads, ...) spent per frame over the same frames.
//
//   runframe_bench [data folder]   (without one, a fresh folder is built)
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Framework/ZodivFrameworkEntry.h"
#include "Framework/ZodivFrameworkWindow.h"
#include "GameApplication.h"
#include "GameResources.h"
#include "win32/Win32CommandLine.h"
#include "win32/Win32System.h"

namespace vor {
class Task;
}
class CSceneRenderContext;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

enum Phase { TOTAL, UPDATE, TASK_TREE, ANIMATE, RENDER, CULLING, HAND_OFF, PHASES };
const char* const kPhaseNames[PHASES] = {"frame", "update", "  task tree", "animate", "render", "  culling",
                                          "hand-off"};

struct FrameTimes {
    double phase[PHASES] = {};
};

std::vector<FrameTimes> g_frames;
FrameTimes g_current;
bool g_inFrame = false;

// Processor time of every thread of this process, by thread id, in seconds.
struct ThreadTime {
    std::string name;
    double seconds = 0;
};
std::map<int, ThreadTime> ReadThreadTimes() {
    std::map<int, ThreadTime> times;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return times;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(base + "/comm");
        std::ifstream schedstat(base + "/schedstat");
        ThreadTime time;
        std::getline(comm, time.name);
        unsigned long long ns = 0;
        if (!(schedstat >> ns)) continue;
        time.seconds = double(ns) * 1e-9;
        times[std::atoi(entry->d_name)] = time;
    }
    closedir(tasks);
    return times;
}

std::map<int, ThreadTime> g_threadsAtStart;
std::map<int, ThreadTime> g_threadsAtEnd;
Clock::time_point g_loopStart;
double g_loopSeconds = 0;

template <class Call>
double Timed(Call&& call) {
    const auto start = Clock::now();
    call();
    return Seconds(Clock::now() - start);
}

class TimedApplication final : public GameApplication {
public:
    Zodiv::PResult initScene() override {
        const Zodiv::PResult result = GameApplication::initScene();
        // The shell's callback for a turn of the loop: the script's, which runs
        // a command or a frame. Timed around, once the boot is done.
        s_shellCallback = m_frameCallback;
        m_frameCallback = &TimedCallback;
        return result;
    }
    Zodiv::PResult update() override {
        g_inFrame = true;
        g_current = {};
        Zodiv::PResult result;
        g_current.phase[UPDATE] = Timed([&] { result = GameApplication::update(); });
        return result;
    }
    Zodiv::PResult animate() override {
        Zodiv::PResult result;
        g_current.phase[ANIMATE] = Timed([&] { result = GameApplication::animate(); });
        return result;
    }
    Zodiv::PResult render() override {
        Zodiv::PResult result;
        g_current.phase[RENDER] = Timed([&] { result = GameApplication::render(); });
        return result;
    }
    // The first step of shut-down, after the last frame: the threads still run.
    Zodiv::PResult exitScene() override {
        g_threadsAtEnd = ReadThreadTimes();
        g_loopSeconds = Seconds(Clock::now() - g_loopStart);
        return GameApplication::exitScene();
    }

private:
    static Zodiv::PResult TimedCallback(Zodiv::PFramework::PApplication* app) {
        if (g_frames.empty() && !g_inFrame) {
            g_threadsAtStart = ReadThreadTimes();
            g_loopStart = Clock::now();
        }
        g_inFrame = false;
        Zodiv::PResult result;
        const double total = Timed([&] { result = s_shellCallback(app); });
        if (g_inFrame) {  // this turn ran a frame, not only a command
            g_current.phase[TOTAL] = total;
            g_current.phase[HAND_OFF] =
                total - g_current.phase[UPDATE] - g_current.phase[ANIMATE] - g_current.phase[RENDER];
            g_frames.push_back(g_current);
        }
        return result;
    }

    static inline Zodiv::PFramework::PFrameCallback s_shellCallback = nullptr;
};

// The program's resources, then the one application, as the game's own main has them.
const bool g_resources = (AddGameResources(), true);
TimedApplication g_application;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void Report() {
    const std::map<int, ThreadTime>& end = g_threadsAtEnd;
    const double loopSeconds = g_loopSeconds;
    const size_t n = g_frames.size();
    std::printf("\n%zu frames of the run command's script (boot and start-up left out), %.2f s in the loop\n", n,
                loopSeconds);
    if (n == 0) return;
    std::printf("%-14s %9s %9s %9s %9s   (ms a frame)\n", "phase", "mean", "median", "p90", "max");
    for (int p = 0; p < PHASES; ++p) {
        std::vector<double> values(n);
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += values[i] = g_frames[i].phase[p] * 1e3;
        std::printf("%-14s %9.3f %9.3f %9.3f %9.3f\n", kPhaseNames[p], sum / double(n), Percentile(values, 0.5),
                    Percentile(values, 0.9), Percentile(values, 1.0));
    }
    size_t over = 0;
    for (const FrameTimes& frame : g_frames) over += frame.phase[TOTAL] > 1.0 / 60.0 ? 1 : 0;
    std::printf("frames over 1/60 s: %zu (%.1f%%)\n", over, 100.0 * double(over) / double(n));
    // Threads grouped by name without their trailing index.
    std::map<std::string, std::pair<double, int>> groups;
    for (const auto& [id, time] : end) {
        const auto before = g_threadsAtStart.find(id);
        const double spent = time.seconds - (before != g_threadsAtStart.end() ? before->second.seconds : 0.0);
        std::string name = id == getpid() ? std::string("main thread") : time.name;
        while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
        auto& group = groups[name];
        group.first += spent;
        group.second += 1;
    }
    std::printf("\n%-22s %7s %14s\n", "threads", "count", "CPU ms a frame");
    for (const auto& [name, group] : groups)
        if (group.first * 1e3 / double(n) >= 0.005)
            std::printf("%-22s %7d %14.3f\n", name.c_str(), group.second, group.first * 1e3 / double(n));
}

}  // namespace

// The two parts of the frame that other libraries call, timed where they are
// called (the link routes those calls here).
extern "C" {
void __real__ZN3vor4Task7RunRootEf(vor::Task* task, float dt);
void __wrap__ZN3vor4Task7RunRootEf(vor::Task* task, float dt) {
    g_current.phase[TASK_TREE] += Timed([&] { __real__ZN3vor4Task7RunRootEf(task, dt); });
}
void __real__ZN19CSceneRenderContext16BuildVisibleListEv(CSceneRenderContext* context);
void __wrap__ZN19CSceneRenderContext16BuildVisibleListEv(CSceneRenderContext* context) {
    g_current.phase[CULLING] += Timed([&] { __real__ZN19CSceneRenderContext16BuildVisibleListEv(context); });
}
}

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path folder;
    if (argc > 1) {
        folder = fs::absolute(argv[1]);
    } else {
        folder = fs::temp_directory_path() / ("runframe_bench_" + std::to_string(getpid()));
        fs::remove_all(folder);
        const std::string build = std::string("'") + KZR_SAMPLEDATA_PATH + "' '" + folder.string() + "' > /dev/null";
        if (std::system(build.c_str()) != 0) {
            std::fprintf(stderr, "the sample data could not be built in %s\n", folder.c_str());
            return 1;
        }
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "no data folder %s\n", folder.c_str());
        return 1;
    }
    // The folder is the session's runtime folder too: the single-copy check
    // then never meets another program running at the same time.
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    std::string script = std::string("-script=") + KZR_MAIN_JOB_PATH;
    std::string log = "-log=" + (folder / "main_job_input.log").string();
    char* arguments[] = {argv[0], script.data(), log.data()};
    Zodiv::PFramework::QuitConfirmed = true;
    platform::win32::SetProcessCommandLine(3, arguments);
    const int status = WinMain(platform::win32::GetModuleHandleA(nullptr), nullptr, argv[0], 1);
    Report();
    if (argc <= 1) fs::remove_all(folder);
    return status;
}
