// One frame of the heads-up display in a busy fight: four party members'
// health bars, three boss bars, the hit and chain counters running, the score
// display and five point plates sliding, over the sample layouts "hud",
// "hud_score" and "hud_pts" with their pictures left out (every part a bare
// parameter block, which is what the display writes). Beside it, a plain
// loop writing the same number of parameter blocks with the same kinds of
// values (a slide, a fade, a scale and a texel rectangle each). The third run
// times both frame by frame in turns and reports their ratio, which stays
// readable on a loaded machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AvsScriptCompiler.h"
#include "EnemySpawn.h"
#include "GameControl.h"
#include "HudDisplay.h"
#include "HudRecord.h"
#include "HudScore.h"
#include "PackageWriter.h"
#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "TAvsRun.h"
#include "THUD.h"
#include "TLoadCatAsset.h"

#ifndef KZR_SAMPLE_SCRIPT_DIR
#define KZR_SAMPLE_SCRIPT_DIR "tools/SampleData/AvsScript"
#endif

namespace {

constexpr float kHudBenchFrame = 1.0f / 60.0f;
constexpr int32_t kHudBenchPlates = 5;
// Awards often enough that the counters and plates never run out.
constexpr int32_t kHudBenchAwardEvery = 150;

// A sample layout with its pictures taken out: every part a bare block.
std::string BareLayout(const char* relative, int32_t* parts) {
    std::ifstream file(std::string(KZR_SAMPLE_SCRIPT_DIR) + "/" + relative);
    std::string text, line;
    *parts = 0;
    while (std::getline(file, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 6, "Asset ") == 0) continue;
        if (first != std::string::npos && line.compare(first, 7, "Cg key=") == 0) ++*parts;
        const size_t name = line.find(" name=");
        if (name != std::string::npos) {
            const size_t value = name + 6;
            const size_t close = line[value] == '"' ? line.find('"', value + 1) : std::string::npos;
            const size_t end = line[value] == '"' ? (close == std::string::npos ? close : close + 1) : line.find(' ', value);
            line.replace(value, end == std::string::npos ? std::string::npos : end - value, "\"\"");
        }
        text += line + "\n";
    }
    return text;
}

// Records the events of its children (the package loader's report).
class HudBenchRoot : public vor::Task {
public:
    int32_t Init() override { return vor::TASK_WAITING; }
    int32_t OnEvent(vor::TaskEventCode code) override {
        m_events.push_back(code);
        return vor::TASK_WAITING;
    }
    std::vector<vor::TaskEventCode> m_events;
};

struct HudBenchScene {
    HudBenchScene() {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hud_display_bench";
        std::filesystem::create_directories(dir / "System");
        const std::pair<const char*, const char*> layouts[] = {
            {"hud", "Q5/game/hud.txt"}, {"hud_score", "Q5/game/hud/hud_score.txt"}, {"hud_pts", "Q5/game/hud/hud_pts.txt"}};
        zodivtools::PackageWriter package;
        int32_t parts[3] = {};
        for (int32_t i = 0; i < 3; ++i) {
            std::vector<uint8_t> compiled;
            std::string error;
            if (!avstools::CompileScript(BareLayout(layouts[i].second, &parts[i]), compiled, &error)) return;
            package.addFile(9, compiled, layouts[i].first);
        }
        m_blocks = parts[0] + parts[1] + kHudBenchPlates * parts[2];
        if (!package.writeFile((dir / "System" / "AvsScript.cat").string(), {})) return;
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        HudBenchRoot loading;
        loading.AddChild(LoadScriptPackage());
        // The package is read on the loader's thread.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (loading.m_events.empty() && std::chrono::steady_clock::now() < giveUp) {
            loading.RunRoot(kHudBenchFrame);
            std::this_thread::yield();
        }
        std::filesystem::current_path(previous);
        if (loading.m_events.empty() || loading.m_events[0] != 0) return;

        const char* const players[4] = {"$player1", "$player2", "$player3", "$player4"};
        for (int32_t s = 0; s < 4; ++s) VariableHandle(players[s]).Set(2 * s);
        CGameControl::InitParty();
        for (int32_t s = 0; s < 4; ++s) {
            PlayerStatus* status = CGameControl::GetPartyStatus(s);
            status->m_maxHp = 1.0f;
            status->m_hp = 0.25f + 0.2f * float(s);
            status->m_weapons[0] = WeaponSlot{0.5f, 0.0f, 0, 0.0f, 0, 1};
            status->m_weapons[1] = WeaponSlot{0.75f, 0.0f, 0, 0.0f, 1, 4};
        }
        for (EnemySpawnRecord& boss : m_bosses) {
            boss.m_bossMark = 1;
            boss.m_state = SPAWN_ALIVE;
            boss.m_maxHp = 200.0f;
            boss.m_hp = 120.0f;
        }
        VariableHandle("$hud").Set(0);
        m_hud = static_cast<THUD*>(m_root.AddChild(new THUD));
        for (int32_t i = 0; i < 600 && VariableHandle("$hud").Get() == 0; ++i) m_root.RunRoot(kHudBenchFrame);
        AddBosses();
        THUD::SetScoreDisp(0);
        for (int32_t i = 0; i < 600 && !Score()->IsActive(); ++i) m_root.RunRoot(kHudBenchFrame);
        for (int32_t i = 0; i < 25; ++i) THUD::AddHit(0);
        for (int32_t i = 0; i < 4; ++i) THUD::AddChain(0);
        for (int32_t i = 0; i < kHudBenchPlates; ++i) THUD::AddPlateValue(100 * (i + 1));
        for (int32_t i = 0; i < 30; ++i) Frame();
        m_ready = Score()->GetPlateCount() == kHudBenchPlates && THUD::GetHitCount() > 0;
    }
    ~HudBenchScene() { ClearHudBosses(); }

    void AddBosses() {
        for (EnemySpawnRecord& boss : m_bosses) THUD::AddBossRecord(&boss);
        m_root.RunRoot(kHudBenchFrame);
    }
    THudScore* Score() const { return m_hud->GetImpl()->m_scoreDisplay; }

    // One game frame of the display; the fight keeps its counters and plates
    // coming as play does.
    void Frame() {
        THUD::KeepHitDisplay();
        if (++m_frame % kHudBenchAwardEvery == 0) {
            THUD::AddChain(0);
            THUD::AddPlateValue(m_frame % 1000);
        }
        m_root.RunRoot(kHudBenchFrame);
    }

    CGameControl m_control;
    HudBenchRoot m_root;
    THUD* m_hud = nullptr;
    EnemySpawnRecord m_bosses[3] = {};
    int32_t m_blocks = 0;
    int32_t m_frame = 0;
    bool m_ready = false;
};

// The same number of blocks, each slid, faded, scaled and cut as a part
// task does it.
struct PlainBlocks {
    explicit PlainBlocks(int32_t count) : m_blocks(size_t(count), CgParams{}) {}
    void Frame(float dt) {
        m_time += dt;
        const float slide = std::sin(m_time * 1.1423973f);
        int32_t i = 0;
        for (CgParams& p : m_blocks) {
            const float k = float(i++ & 15) * 0.0625f;
            p.m_x = slide * 24.0f + 24.0f + k;
            p.m_y = k * 48.0f;
            p.m_alpha = 1.0f - k * 0.5f;
            p.m_scaleX = p.m_scaleY = 0.8f + k;
            p.m_sourceX = int16_t((i % 10) * 32);
            p.m_sourceWidth = int16_t(32.0f * (1.0f - k));
        }
    }
    std::vector<CgParams> m_blocks;
    float m_time = 0.0f;
};

HudBenchScene& Scene() {
    static HudBenchScene scene;
    return scene;
}

void BM_HudDisplayFrame(benchmark::State& state) {
    HudBenchScene& scene = Scene();
    if (!scene.m_ready) {
        state.SkipWithError("bench layouts");
        return;
    }
    for (auto _ : state) scene.Frame();
    state.counters["blocks"] = scene.m_blocks;
}
BENCHMARK(BM_HudDisplayFrame);

void BM_PlainBlockWrites(benchmark::State& state) {
    PlainBlocks plain(Scene().m_blocks);
    for (auto _ : state) {
        plain.Frame(kHudBenchFrame);
        benchmark::ClobberMemory();
    }
    state.counters["blocks"] = double(plain.m_blocks.size());
}
BENCHMARK(BM_PlainBlockWrites);

// Both, frame by frame in turns: the counter "ratio" is display over plain.
void BM_HudBesidePlain(benchmark::State& state) {
    HudBenchScene& scene = Scene();
    if (!scene.m_ready) {
        state.SkipWithError("bench layouts");
        return;
    }
    PlainBlocks plain(scene.m_blocks);
    using Clock = std::chrono::steady_clock;
    Clock::duration display{}, flat{};
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        scene.Frame();
        const Clock::time_point b = Clock::now();
        plain.Frame(kHudBenchFrame);
        benchmark::ClobberMemory();
        const Clock::time_point c = Clock::now();
        display += b - a;
        flat += c - b;
    }
    const double displayNs = std::chrono::duration<double, std::nano>(display).count();
    const double flatNs = std::chrono::duration<double, std::nano>(flat).count();
    state.counters["ratio"] = flatNs > 0.0 ? displayNs / flatNs : 0.0;
    state.counters["display_ns"] = benchmark::Counter(displayNs, benchmark::Counter::kAvgIterations);
    state.counters["plain_ns"] = benchmark::Counter(flatNs, benchmark::Counter::kAvgIterations);
    state.counters["blocks"] = scene.m_blocks;
}
BENCHMARK(BM_HudBesidePlain);

}  // namespace

BENCHMARK_MAIN();
