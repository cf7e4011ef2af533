/*
 * Loads the shared data one item after another. An update step starts a child through Await and
 * sets m_after; the child's code reaches m_event, which in most of the chain moves m_after into
 * m_update, so the next step runs on the following update. The tables at the end work differently:
 * ReadTable handles one file and starts the next itself. The chain rests at Idle with Ignore, the
 * pair that HasLoaded looks for.
 */
#include "TTitleInit.h"

#include <string>

#include "BisManager.h"
#include "CPostProcessCtrl.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FieldScreenParams.h"
#include "ItemData.h"
#include "LipSyncPackage.h"
#include "NameHash.h"
#include "PolyBase.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "SoundSheets.h"
#include "TAvsRun.h"
#include "TLoad.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"

namespace {

// The tables read after the sheets, in order; each event code is the index
// of the file that finished.
struct TableFile {
    const char* m_path;
    bool (*m_parse)(const void* data, size_t size, std::string* error);
};
// The position is the event code: LoadTables starts entry 0, and ReadTable on code 0 parses
// QuestPrize.bin and starts GemItem.bin with code 1. Reordering entries changes only the load
// order, as path and parser move together.
constexpr TableFile kTables[] = {
    {"System/QuestPrize.bin", LoadQuestPrizeTable}, {"System/GemItem.bin", LoadGemTable},
    {"System/RingItem.bin", LoadRingTable},         {"System/SkillItem.bin", LoadSkillTable},
    {"System/WeaponItem.bin", LoadWeaponTable},     {"System/MissionPrize.bin", LoadMissionPrizeTable},
};
constexpr int32_t TABLE_COUNT = int32_t(sizeof(kTables) / sizeof(kTables[0]));

constexpr vor::TaskEventCode LIP_SYNC_LOADED = 2;
constexpr vor::TaskEventCode SHEETS_LOADED = 1;

}  // namespace

const char* const TTitleInit::kSheets[SHEET_COUNT] = {"BGM",    "GAME_SE", "MOVIE",  "ACT_V0", "ACT_V1",
                                                      "ACT_V2", "ACT_V3",  "ACT_V6", "QTKHD"};

// The size is fixed in the header, so it must match the list: a missing entry would be a null name
// handed to CalcNameHash by the constructor's loop.
const char* const TTitleInit::kDefaultAccessories[DEFAULT_ACCESSORY_COUNT] = {
    "pl00_00_pl00", "pl00_00_pl01",     "pl00_00_pl02",     "pl00_00_pl03",   "pl01_00_pl00", "pl01_00_pl01",
    "pl01_00_pl02", "pl01_00_pl03",     "pl02_00_pl00",     "pl02_00_pl01",   "pl02_00_pl02", "pl02_00_pl03",
    "pl03_00_pl00", "pl03_00_pl01",     "pl03_00_pl02",     "pl03_00_pl03",   "hair_pl00",    "hair_pl01",
    "hair_pl02",    "hair_pl03",        "pl00_00_pl00_hat", "pl02_00_pl02_hat", "pl00_evol",  "hair_pl00_evol",
    "pl01_evol",    "hair_pl01_evol",   "pl02_evol",        "hair_pl02_evol", "pl03_evol",    "hair_pl03_evol",
};

TTitleInit::TTitleInit()
    : m_sounds(new TSoundDataManager(SHEETS_LOADED)), m_update(&TTitleInit::LoadLipSync), m_event(&TTitleInit::Next) {
    VariableHandle("$player1").Set(0);
    VariableHandle("$player2").Set(2);
    // Makes slot 0, which LoadLipSync fills and the destructor compares with.
    m_packages.Resize(1);
    CBisManager::Create();
    for (const char* name : kDefaultAccessories) UnlockAccessory(vor::CalcNameHash(name));
}

TTitleInit::~TTitleInit() {
    TermScreenEffects();
    ClearEffectTextures();
    CBisManager::Destroy();
    // The shared pointer is cleared only if it still points at this object's slot, which goes away
    // with m_packages; a package set by someone else stays.
    if (GetLipSyncPackage() == m_packages.GetAsset(0)) SetLipSyncPackage(nullptr);
    delete m_sounds;  // only while it was never added
}

int32_t TTitleInit::Update() {
    AddPlayTime(vor::GetFrameTime());
    return (this->*m_update)();
}

int32_t TTitleInit::OnEvent(vor::TaskEventCode code) { return (this->*m_event)(code); }

// The code is not looked at, so a failed load (-1 from Await, for one) moves the chain on just as
// a finished one does.
int32_t TTitleInit::Next(vor::TaskEventCode) {
    m_update = m_after;
    return vor::TASK_RUNNING;
}

int32_t TTitleInit::FinishPackage(vor::TaskEventCode code) {
    CBisManager::FinishPackage(code);
    return Next(code);
}

int32_t TTitleInit::Ignore(vor::TaskEventCode) { return vor::TASK_RUNNING; }

int32_t TTitleInit::Idle() { return vor::TASK_RUNNING; }

int32_t TTitleInit::LoadLipSync() {
    const char* path = FnameTable::GetPath(vor::CalcNameHash("SYSTEM"), vor::CalcNameHash("LipSync"), 0, 0);
    SetLipSyncPackage(m_packages.GetAsset(0));
    m_after = &TTitleInit::LoadResident;
    return Await(new vor::zodiv::TLoadCatAsset(path, m_packages.GetAsset(0), LIP_SYNC_LOADED, -1, 0), "the lip-sync package");
}

// m_after and m_event must be set before the call, because a failure runs the event method at once
// with -1: Next then goes on to m_after, while ReadTable ends the table chain. On success, waiting
// keeps the step that is still in m_update from starting its child again.
int32_t TTitleInit::Await(vor::Task* child, const char* what) {
    if (AddChild(child) != nullptr) return vor::TASK_WAITING;
    // Nothing would ever post: the set-up goes on as after a failed load.
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Title set-up: %s could not be started\n", what);
    return OnEvent(-1);
}

int32_t TTitleInit::LoadEffectPackage(int32_t kind, UpdateStep next) {
    // Each code names the package slot that has loaded, to be finished.
    m_event = &TTitleInit::FinishPackage;
    m_after = next;
    return Await(CBisManager::LoadPackage(kind, kind), "an effect package");
}

int32_t TTitleInit::LoadResident() { return LoadEffectPackage(CBisManager::RESIDENT, &TTitleInit::LoadDisposable); }
int32_t TTitleInit::LoadDisposable() { return LoadEffectPackage(CBisManager::DISPOSABLE, &TTitleInit::LoadShader); }
int32_t TTitleInit::LoadShader() { return LoadEffectPackage(CBisManager::SHADER, &TTitleInit::LoadKiseki); }

int32_t TTitleInit::LoadKiseki() { return LoadEffectPackage(CBisManager::KISEKI, &TTitleInit::LoadArrow); }

int32_t TTitleInit::LoadArrow() { return LoadEffectPackage(CBisManager::YAJIRUSHI, &TTitleInit::RunAssetsScript); }

int32_t TTitleInit::RunAssetsScript() {
    // Puts Next back as the event method; FinishPackage has stood there since the first effect
    // package and must not get the script's code.
    Go(&TTitleInit::Idle, &TTitleInit::Next);
    m_after = &TTitleInit::LoadSheets;
    return Await(new TAvsRun("make_data/AvsScript/Q5/menu", "assets_2d", nullptr), "the script assets_2d");
}

int32_t TTitleInit::LoadSheets() {
    TSoundDataManager* sounds = m_sounds;
    // Given up before the set joins the task tree, which owns it from then on; otherwise the
    // destructor would delete it a second time.
    m_sounds = nullptr;
    m_after = &TTitleInit::StartEffects;
    if (sounds != nullptr)
        for (const char* sheet : kSheets) sounds->AddSheet(sheet, SHEETS_LOADED);
    return Await(sounds, "the sound set");
}

int32_t TTitleInit::StartEffects() {
    InitScreenEffects(vor::zodiv::GetScreenWidth(), vor::zodiv::GetScreenHeight(),
                      vor::zodiv::GetPolyScreenMetrics().m_verticalScale);
    SetupEffectTextures();
    return LoadTables();
}

int32_t TTitleInit::LoadTables() {
    Go(&TTitleInit::Idle, &TTitleInit::ReadTable);
    return Await(new TLoad(kTables[0].m_path, &m_tableSize, 0, -1, 0), kTables[0].m_path);
}

// Parses the file the code names before starting the next, since the loads share m_tableSize. A
// parser's failure is only printed and the chain goes on, while a negative code stops it. After
// code 5, the last of six, the step settles on Idle and Ignore.
int32_t TTitleInit::ReadTable(vor::TaskEventCode code) {
    if (code < 0 || code >= TABLE_COUNT) {
        // A file that could not be read ends the chain; its tables stay empty.
        Go(&TTitleInit::Idle, &TTitleInit::Ignore);
        return vor::TASK_RUNNING;
    }
    std::string error;
    if (!kTables[code].m_parse(GetLoadBuffer(), size_t(m_tableSize < 0 ? 0 : m_tableSize), &error)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "%s: %s\n", kTables[code].m_path, error.c_str());
    }
    if (code + 1 == TABLE_COUNT) {
        Go(&TTitleInit::Idle, &TTitleInit::Ignore);
        return vor::TASK_RUNNING;
    }
    return Await(new TLoad(kTables[code + 1].m_path, &m_tableSize, code + 1, -1, 0), kTables[code + 1].m_path);
}
