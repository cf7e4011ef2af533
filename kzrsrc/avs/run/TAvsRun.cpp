/*
 * Runs one compiled event script as a task. The constructor makes the record and the picture host.
 * Init joins the other hosts to the engine as listeners, loads the script and takes its first
 * step. Each Update lets the engine run until it returns a result code, which stays in
 * m_lastResult because the next Update and OnEvent act on it. Mouse input becomes script variables
 * right after a step that ended in a wait, so the script finds them when it next runs. The picture
 * and script packages are shared by all runners in the process.
 */
#include "TAvsRun.h"

#include <cstdio>
#include <cstring>

#include "CCatAssetManager.h"
#include "GameControl.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "ScriptEngine.h"
#include "ScriptVariables.h"
#include "TAvsImage.h"
#include "TAvsSound.h"
#include "TDemoText.h"
#include "TLoadCatAsset.h"
#include "TextBank.h"
#include "TextSlotTable.h"
#include "VariableManager.h"
#include "ZodivPrint.h"

namespace {

// Counts the closing null, so 255 characters fit.
constexpr int32_t kNameSize = 256;
constexpr int32_t kScriptType = 9;  // compiled scripts are raw files of type 9
constexpr int32_t kPictureSlots = 128;
// While a quick-time prompt slows the world, waits still count real frames.
constexpr float kQtkFrameTime = 0.016666668f;
// Node steps a script may take in one frame: far above what any script
// does between its waits, yet a loop that never waits ends with a message
// instead of holding the frame for ever.
constexpr uint32_t kFrameStepBudget = 100000;

// What the engine's Update returns. A value not listed here, such as 5, takes the default branch
// of TAvsRun::Update, and the engine is simply stepped again next time.
enum : int32_t {
    RESULT_END = 1,
    RESULT_WAIT = 2,
    RESULT_JUMP = 3,
    RESULT_CHOICE = 4,
    RESULT_CHILD = 6,
};

// Script base names that have a "_jp" variant, chosen when the language is 1.
const char* const kJapaneseVariants[] = {
    "kd01",    "kd02",    "kd03",    "kd04",    "kd05",    "kd06",    "kd07",      "kd08",    "kd09",
    "kd10",    "kd12",    "pd01",    "pd02",    "pd03",    "pd04",    "pd05",      "pd06",    "pd07",
    "pd08",    "pd09",    "pd10",    "pd11",    "pd12",    "pd13",    "pd14",      "pd15",    "pd16",
    "pd17",    "pd18",    "pd19",    "pd20",    "pd21",    "pd22",    "pd23",      "pd24",    "pd25",
    "pd27",    "pd28",    "pd29",    "pd30",    "pd31",    "pd32",    "pd33",      "pd34",    "pd35",
    "pd36",    "pd37",    "pd38",    "pd39",    "pd40",    "pd41",    "pd42",      "pd43",    "pd44",
    "pd45",    "pd46",    "pd47",    "pd50",    "pd51",    "pd52",    "pd99",      "bd_eb00", "bd_eb03",
    "bd_eb09", "bd_eb10", "bd_eb11", "bd_eb1213", "bd_eb14", "bd_em01", "bd_em02", "bd_em03",   "bd_em05",
    "rd00",    "rd01",    "rd02",    "rd03",    "rd04",    "rd05",      "rd06",    "rd07",    "rd08",
    "rd09",    "rd10",    "rd11",    "rd12",
};
// A name added to or dropped from the table must change this count too, or the build stops.
static_assert(sizeof(kJapaneseVariants) / sizeof(kJapaneseVariants[0]) == 85);

// The match is exact, case included, and takes the name without its folder. A name missing from
// the table, such as "pd26", plays its base script in either language.
bool HasJapaneseVariant(const char* base) {
    for (const char* name : kJapaneseVariants) {
        if (std::strcmp(name, base) == 0) return true;
    }
    return false;
}

// Cuts a longer name and closes it with a null; a null source gives an empty name. The source must
// not overlap the destination.
void CopyName(char (&destination)[kNameSize], const char* source) {
    std::snprintf(destination, kNameSize, "%s", source ? source : "");
}

CCatAssetManager* g_pictureAssets = nullptr;
// Null until SetAvs3DMaker is called; runners then start without a 3D host.
TAvsRun::Avs3DMaker g_avs3DMaker = nullptr;

// Made on first use and never freed, like the picture packages: scripts and
// pictures stay reachable until the process ends.
CCatAssetManager& ScriptManager(int32_t which) {
    // The first call makes both managers, whichever index it asks for; the index must be 0 or 1.
    static CCatAssetManager* managers[2] = {new CCatAssetManager, new CCatAssetManager};
    return *managers[which];
}

vor::zodiv::TLoadCatAsset* LoadInto(CCatAssetManager& manager, const char* path) {
    // The slot has to exist before its address is handed to the loader on the next line.
    manager.Resize(1);
    return new vor::zodiv::TLoadCatAsset(path, manager.GetAsset(0), 0, SCRIPT_PACKAGE_FAILED, 0);
}

}  // namespace

struct AvsRunRecord : Zodiv::PMemoryBase {
    avs::ScriptEngine m_engine;
    // The engine's last result, or 0 after Init and after a one-frame wait. Only RESULT_WAIT makes
    // Update count down, and only RESULT_CHOICE lets OnEvent pass an option on.
    int32_t m_lastResult = 0;
    float m_waitCountdown = 0.0f;  // seconds
    char m_folder[kNameSize];
    char m_name[kNameSize];
    VariableManager m_variables;
    TAvsImage* m_image = nullptr;  // a child of the runner
    // The caller's pointer variable, not owned. The destructor writes null through it, so it has
    // to outlive the runner.
    TAvsRun** m_owner = nullptr;
    // Any value but 0 cuts the running wait short.
    VariableHandle m_skip{"$demoskip"};
    vor::zodiv::ZodivTask* m_avs3D = nullptr;  // a child of the runner
};

TAvsRun::TAvsRun(const char* folder, const char* name, TAvsRun** owner) : m_record(new AvsRunRecord) {
    m_record->m_owner = owner;
    if (owner) *owner = this;
    CopyName(m_record->m_folder, folder);
    CopyName(m_record->m_name, name);
    // The first runner makes the shared packages; later ones find them here and hand the same
    // manager to their own picture host.
    if (g_pictureAssets == nullptr) {
        g_pictureAssets = new CCatAssetManager;
        g_pictureAssets->Resize(kPictureSlots);
    }
    m_record->m_image = new TAvsImage(g_pictureAssets);
    m_record->m_engine.SetImageListener(m_record->m_image);
    // When a step uses up this budget the engine reports RESULT_END, and Update tells it from a
    // normal end by IsStepLimitReached.
    m_record->m_engine.SetStepLimit(kFrameStepBudget);
    AddChild(m_record->m_image);
}

TAvsRun::~TAvsRun() {
    if (m_record->m_owner) *m_record->m_owner = nullptr;
    delete m_record;
}

int32_t TAvsRun::Init() {
    AvsRunRecord& r = *m_record;
    r.m_lastResult = 0;
    r.m_engine.Reset();
    r.m_engine.SetVariableListener(&r.m_variables);
    // The starting value for the key help's comparison in RunClickHandlers: only a change after
    // this point is reported to the script.
    m_guideSetting = r.m_variables.Get("$guide_setting");
    // The hosts end with the runner, as its children. The 3D host exists
    // wherever the game-play packages do, menus included.
    if (GetSmartCatAsset() != nullptr && g_avs3DMaker != nullptr && r.m_avs3D == nullptr) {
        // The maker gets the engine because it registers the 3D listener itself, unlike the text
        // and sound hosts below, which are registered here.
        r.m_avs3D = g_avs3DMaker(r.m_engine);
        AddChild(r.m_avs3D);
    }
    auto* text = new TDemoText;
    r.m_engine.SetTextListener(text);
    AddChild(text);
    auto* sound = new TAvsSound;
    r.m_engine.SetSoundListener(sound);
    AddChild(sound);
    // Comes after the listeners are set, since the Update below already runs script commands that
    // may need them.
    LoadScript(r.m_name);
    // The script's first frame runs in the frame the runner starts.
    return Update();
}

void TAvsRun::LoadScript(const char* requested) {
    // The name may point into the script being replaced: work on a copy.
    char name[kNameSize];
    CopyName(name, requested);
    const char* slash = std::strrchr(name, '/');
    // A variant is chosen only for a name with a folder. In language 1 "demo/kd01" becomes
    // "demo/kd01_jp", while a bare "kd01" stays as it is.
    if (slash != nullptr && m_record->m_variables.Get("$language_setting") == 1 && HasJapaneseVariant(slash + 1)) {
        // The bound is the room left without the closing null: "demo/kd01" has 9 characters, so up
        // to 246 more may follow.
        std::strncat(name, "_jp", kNameSize - 1 - std::strlen(name));
        slash = std::strrchr(name, '/');
    }
    // The package is searched by the last part of the path alone; the folder only matters for the
    // variant test above and the error message.
    const char* leaf = slash ? slash + 1 : name;

    const uint8_t* script = nullptr;
    uint32_t size = 0;
    CCatAssetManager& packages = GetScriptPackages();
    // Without a slot, as before the package loader has sized the manager, the script stays null
    // with size 0.
    if (CCatAsset* slot = packages.GetSlotCount() > 0 ? packages.GetAsset(0) : nullptr) {
        // The first index and count limit the search to the entries of the script type.
        script = CCatAssetManager::FindData(slot, leaf, 0, CCatAssetManager::GetFirstIndex(slot, kScriptType),
                                            CCatAssetManager::GetCount(slot, kScriptType), &size);
    }
    // A script that was not found arrives here as null with size 0. When the engine refuses the
    // data, the reason is printed and the runner carries on.
    if (!m_record->m_engine.SetData(script, size)) {
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "script %s: %s\n", name, m_record->m_engine.GetLoadError());
    }
}

int32_t TAvsRun::Update() {
    AvsRunRecord& r = *m_record;
    const float frameTime = CGameControl::IsQtkActive() ? kQtkFrameTime : vor::GetFrameTime();
    // A wait still running returns before the engine is stepped, so neither the script nor the
    // click handlers run until it is over. A wait of 500 is 0.5 seconds, about 30 frames at 60 a
    // second. Time beyond the end is not carried into the next wait.
    if (r.m_lastResult == RESULT_WAIT && r.m_skip.Get() == 0) {
        r.m_waitCountdown -= frameTime;
        if (r.m_waitCountdown > 0.0f) return 1;
    }

    r.m_lastResult = r.m_engine.Update();
    switch (r.m_lastResult) {
        case RESULT_END:
            // A runaway script ends like any other, with event 0 to the parent; only the message
            // differs.
            if (r.m_engine.IsStepLimitReached()) {
                Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "script %s: more than %u steps without a wait in one frame; ended\n",
                                r.m_name, r.m_engine.GetStepLimit());
            }
            if (vor::Task* parent = GetParent()) parent->PostEvent(0);
            return 3;
        case RESULT_WAIT:
            // A wait of exactly 1 means "until the next frame".
            if (r.m_engine.GetWaitTime() == 1.0f) {
                // Clearing the result makes the next Update step the engine at once, whatever the
                // frame time.
                r.m_lastResult = 0;
            } else {
                // The engine gives milliseconds, the countdown is in seconds: 250 becomes 0.25.
                r.m_waitCountdown = r.m_engine.GetWaitTime() / 1000.0f;
            }
            // Reached once for each wait the script begins, so a script that waits one frame at a
            // time has its clicks tested every frame.
            RunClickHandlers();
            return 1;
        case RESULT_JUMP:
            // The new script takes its first step in the next Update. m_name keeps the name given
            // at construction, so the click handlers and the step limit message still go by that
            // one after a jump.
            LoadScript(r.m_engine.GetNextScript());
            return 1;
        case RESULT_CHOICE:
            // Only the children (the text host with its choice) run until
            // the chosen option arrives as an event.
            return 2;
        case RESULT_CHILD:
            // The child shares the folder but gets no owner slot. Its start leaves no wait in
            // m_lastResult, so this runner's next Update steps its own script again.
            AddChild(new TAvsRun(r.m_folder, r.m_engine.GetNextScript(), nullptr));
            return 1;
        default:
            return 1;
    }
}

int32_t TAvsRun::OnEvent(vor::TaskEventCode code) {
    // The code is the chosen option's offset. Events that arrive in any other state are dropped.
    if (m_record->m_lastResult == RESULT_CHOICE) m_record->m_engine.SelectOption(code);
    return 1;
}

namespace {

// The layout position of a picture part (null when the script has none).
const CgParams* PartBlock(TAvsImage* image, const char* name) {
    CgParams* block = nullptr;
    image->FindPart(int32_t(vor::CalcNameHash(name)), &block);
    return block;
}

// A null part counts as not hit, so callers need no test of their own. Only the position is
// checked here; the button is the caller's to test.
bool ClickIn(const CgParams* part, float dx, float dy, float width, float height) {
    return part != nullptr && IsMouseInRect(part->m_x + dx, part->m_y + dy, width, height);
}

// A text of the current language, shown by the script through a text slot,
// each time the language changed since the script last took it.
void FollowLanguage(VariableManager& variables, const char* seen, const char* slot, int32_t group, int32_t n) {
    const int32_t language = variables.Get("$language_setting");
    if (language == variables.Get(seen)) return;
    TextSlotTable::SetText(slot, GetBankText(group, n));
    // Remembering the language keeps the text from being set again at every call until the setting
    // changes.
    variables.Set(seen, language);
}

void ChooseHeroine(VariableManager& variables, bool left, bool right) {
    struct Heroine {
        float m_x, m_y, m_width, m_height;
        const char* m_flag;
    };
    static const Heroine kHeroines[] = {
        {-400, 32, 300, 500, "$charsel_on_hinata"},
        {-80, 32, 180, 500, "$charsel_on_kaede"},
        {130, 32, 180, 400, "$charsel_on_miyu"},
        {400, 32, 300, 500, "$charsel_on_ena"},
    };
    const int32_t windowOpen = variables.Get("$charsel_mouseon_winopen_flg");
    if (left) {
        for (int32_t i = 0; i < 4; ++i) {
            const Heroine& h = kHeroines[i];
            if (!IsMouseInRect(h.m_x, h.m_y, h.m_width, h.m_height)) continue;
            // The script receives the place in the table counted from 1, so kaede gives 2. A
            // heroine whose own flag is set cannot be picked, and neither can anyone while the
            // window is open.
            if (variables.Get(h.m_flag) == 0 && windowOpen == 0) variables.Set("$charsel_mouseon_ok_flg", i + 1);
            break;
        }
    }
    if (right && windowOpen == 0) variables.Set("$charsel_mouseon_cancel_flg", 1);
}

}  // namespace

void TAvsRun::RunClickHandlers() {
    const char* name = m_record->m_name;
    VariableManager& variables = m_record->m_variables;
    TAvsImage* image = m_record->m_image;
    const vor::Mouse mouse = vor::GetMouse(0);
    const bool left = mouse.IsPressed(1) != 0;
    const bool right = mouse.IsPressed(2) != 0;
    // Compares the whole name as given at construction, which is why some names below include a
    // folder.
    auto is = [name](const char* script) { return std::strcmp(name, script) == 0; };

    if (is("story_chr_select")) FollowLanguage(variables, "$chr_select_change_text", "chr_select_font", 2, 474);
    if (is("exit_window")) FollowLanguage(variables, "$win_language_change_text", "yes_no", 9, 2);
    if (is("gameover") && CGameControl::IsGameOver() && !CGameControl::IsPracticeMode() && left) {
        if (ClickIn(PartBlock(image, "gameover_restart_a"), 0, 0, 240, 80)) {
            variables.Set("$acce_gameover_on_button_id", 1);
        }
        if (ClickIn(PartBlock(image, "gameover_giveup_a"), 0, 0, 240, 80)) {
            variables.Set("$acce_gameover_on_button_id", 2);
        }
    }
    if (is("yes_no_window") && variables.Get("$charsel_mouseon_winopen_flg") == 1) {
        // The left button goes first: the right one counts as "back" only when the left is not
        // pressed.
        if (left) {
            if (ClickIn(PartBlock(image, "common_yes"), 5, 5, 140, 80)) variables.Set("$charsel_mouseon_next_flg", 1);
            if (ClickIn(PartBlock(image, "common_no"), 5, 5, 140, 80)) variables.Set("$charsel_mouseon_back_flg", 1);
        } else if (right) {
            variables.Set("$charsel_mouseon_back_flg", 1);
        }
    }
    if (is("story_chr_select") && variables.Get("$battlesetting_now") == 0) ChooseHeroine(variables, left, right);
    if (is("stage_select") && left) {
        if (const CgParams* map = PartBlock(image, "map")) {
            const char* const stages[] = {"usa", "peru", "arab", "china", "japan"};
            for (int32_t i = 0; i < 5; ++i) {
                // The stage parts are placed relative to the map: with the map at x 100 and a part
                // at x 50, the area is tested at 150. The script gets 1 for "usa" up to 5 for
                // "japan".
                if (ClickIn(PartBlock(image, stages[i]), map->m_x, map->m_y, 80, 80)) variables.Set("$stagesel_on", i + 1);
            }
        }
    }
    if (is("../demo/demoskip") && left) variables.Set("$demoskip_mouse", 1);
    if (is("hud/hud_keyhelp")) {
        const int32_t guide = variables.Get("$guide_setting");
        // Writes once for each change: going from 1 to 0 sets 1, going from 0 to 1 sets 2.
        if (guide != m_guideSetting) {
            variables.Set("$guide_megami_change", guide == 0 ? 1 : 2);
            m_guideSetting = guide;
        }
    }
}

void TAvsRun::UnloadAsset(const char* name) {
    if (g_pictureAssets == nullptr) return;
    const int32_t slot = g_pictureAssets->FindAsset(name);
    // A negative slot means no package has that name, and the call does nothing.
    if (slot >= 0) CCatAssetManager::ReleaseAsset(g_pictureAssets->GetAsset(slot));
}

CCatAssetManager* TAvsRun::GetPictureAssets() {
    return g_pictureAssets;
}

CCatAssetManager& TAvsRun::GetScriptPackages() {
    return ScriptManager(0);
}

CCatAssetManager& TAvsRun::GetScriptPackagesJp() {
    return ScriptManager(1);
}

void TAvsRun::SetAvs3DMaker(Avs3DMaker maker) { g_avs3DMaker = maker; }

vor::zodiv::ZodivTask* TAvsRun::GetAvs3D() const { return m_record->m_avs3D; }

TAvsImage* TAvsRun::GetAvsImage(TAvsRun* task) {
    return task != nullptr ? task->m_record->m_image : nullptr;
}

avs::ScriptEngine& TAvsRun::GetEngine() {
    return m_record->m_engine;
}

const char* TAvsRun::GetFolder() const {
    return m_record->m_folder;
}

const char* TAvsRun::GetName() const {
    return m_record->m_name;
}

vor::zodiv::TLoadCatAsset* LoadScriptPackage() {
    return LoadInto(TAvsRun::GetScriptPackages(), SCRIPT_PACKAGE_PATH);
}

vor::zodiv::TLoadCatAsset* LoadScriptPackageJp() {
    return LoadInto(TAvsRun::GetScriptPackagesJp(), SCRIPT_PACKAGE_JP_PATH);
}
