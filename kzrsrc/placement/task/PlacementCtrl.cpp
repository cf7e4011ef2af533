/*
 * Brings up one stage placement through a numbered chain of loading steps, then runs it each frame
 * until its end is confirmed. Init carries out the current step: TASK_CREATED asks for another
 * pass, while TASK_WAITING holds until a child posts EVENT_CHILD_DONE and OnEvent raises the step
 * by one. The child controls work on the m_state and m_data owned here. A failure that stops the
 * loading goes through Refuse, which still posts the done code. Afterwards triggers change the
 * place status, and Update watches $placement_end to report an end code to the parent.
 */
#include "PlacementCtrl.h"

#include <cstdio>
#include <cstring>

#include "BreakObjCtrl.h"
#include "CSmartCatAsset.h"
#include "ChapterCtrl.h"
#include "EnemyPlaceCtrl.h"
#include "EventPlaceCtrl.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "ItemCtrl.h"
#include "MegamiCtrl.h"
#include "MissionTarget.h"
#include "NameHash.h"
#include "PosResetCtrl.h"
#include "ScriptVariables.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TBarrierCtrl.h"
#include "TEnemyCtrl.h"
#include "TLoadCatAsset.h"
#include "TPlacementSave.h"
#include "TrapCtrl.h"
#include "BarrierResult.h"
#include "UIArrow.h"
#include "ActorAsset.h"
#include "ZodivPrint.h"

namespace {

constexpr const char* kCastGroup = "Q5CastEdit";
constexpr int32_t kRawType = 9;
constexpr int32_t kModelType = 1;

// The fence packages every placement with enemies loads: group "Object",
// any type.
constexpr const char* kFencePackages[TPlacementCtrl::FENCE_PACKAGES] = {"fence", "fence_nobone", "fence_collision"};

// Null text matches no mode, so the constructor then keeps MODE_NORMAL.
bool IsMode(const char* text, const char* mode) { return text != nullptr && std::strcmp(text, mode) == 0; }

}  // namespace

TPlacementCtrl::TPlacementCtrl(void*, const char* name, const char* modeText, vor::TaskEventCode doneCode)
    : m_doneCode(doneCode) {
    if (IsMode(modeText, "continue")) m_mode = MODE_CONTINUE;
    else if (IsMode(modeText, "only_break_obj")) m_mode = MODE_ONLY_BREAK_OBJ;
    m_state.Reset();
    m_state.m_difficulty = PlacementState::DifficultyOf(VariableHandle("$difficulty").Get());
    VariableHandle("$is_demo").Set(0);
    std::snprintf(m_name, sizeof m_name, "%s", name != nullptr ? name : "");
    m_number = GetPlacementNumber(m_name);
    // With breakables only, no enemy or event placement is made and both pointers stay null. The
    // steps that use them without a check are passed over in that mode: step 6 jumps to 13 and
    // step 14 ends the loading.
    if (m_mode != MODE_ONLY_BREAK_OBJ) {
        m_enemyPlace = static_cast<TEnemyPlaceCtrl*>(AddChild(new TEnemyPlaceCtrl(&m_data, &m_state, EVENT_CHILD_DONE)));
        m_eventPlace = static_cast<TEventPlaceCtrl*>(AddChild(new TEventPlaceCtrl(&m_data, &m_state)));
        m_state.m_guideArrow = static_cast<TUIArrow*>(AddChild(new TUIArrow));
        // A continued placement begins at step 0 to read its save first; a normal one goes
        // straight to its packages at step 3.
        m_initStep = m_mode == MODE_NORMAL ? 3 : 0;
    } else {
        m_initStep = 3;
    }
    m_appearIcon = static_cast<TAppearIcon*>(AddChild(new TAppearIcon));
}

TPlacementCtrl::~TPlacementCtrl() {
    // The children are gone already (a task ends after its subtree): only
    // the published pointers are compared, never followed.
    if (m_publishedEnemies != nullptr && TEnemyCtrl::GetCurrent() == m_publishedEnemies) TEnemyCtrl::SetCurrent(nullptr);
    if (m_publishedFences != nullptr && GetFenceList() == m_publishedFences) SetFenceList(nullptr);
    if (GetMissionTarget() == &m_state) SetMissionTarget(nullptr);
    m_data.Clear();
    CSmartCatAsset* cache = GetSmartCatAsset();
    for (int32_t i = 0; i < FENCE_PACKAGES && cache != nullptr; ++i) {
        // A slot stays at -1 unless LoadFencePackage took a reference, so packages that were
        // passed over are not released here.
        if (m_fenceSlots[i] < 0) continue;
        cache->Release(kFencePackages[i], [i] {
            if (TAcrManager* manager = GetLiveActorManager()) manager->ReleaseAsset(vor::CalcNameHash(kFencePackages[i]));
        });
    }
    RemoveAllItems();
}

// --- loading -----------------------------------------------------------------------

int32_t TPlacementCtrl::Init() {
    // A refused placement has posted its done code already and must not post it again. One without
    // a name has nothing to load and counts as done at once.
    if (m_refused != 0) return vor::TASK_RUNNING;
    if (m_name[0] == '\0') return PostDone(vor::TASK_RUNNING);
    return InitStep();
}

// OnEvent adds exactly one to the step, so the numbering matters. Steps 1, 4, 7 and 9 are pure
// waiting numbers that become 2, 5, 8 and 10. Steps 11, 13 and 15 add a child and wait under their
// own number, so the child's event leads to 12, 14 and 16. A step that needs no child must set the
// next number itself and return TASK_CREATED.
int32_t TPlacementCtrl::InitStep() {
    switch (m_initStep) {
    case 0:
        // Only the saved placement can be continued: nothing else would
        // ever wake step 1.
        if (std::strcmp(m_name, "continue") != 0) return Refuse("a continued placement must be named \"continue\"");
        AddChild(new TPlacementLoad(EVENT_CHILD_DONE, &m_state));
        m_initStep = 1;
        return vor::TASK_WAITING;
    case 2:
        // The load child was given m_state, and the name found there replaces "continue". The
        // number taken in the constructor belonged to the old name, so it is worked out again
        // before the packages are looked up.
        std::snprintf(m_name, sizeof m_name, "%s", m_state.m_name);
        m_number = GetPlacementNumber(m_name);
        VariableHandle("$chapter").Set(GetPlacementChapter(m_name));
        m_initStep = 3;
        return m_name[0] == '\0' ? PostDone(vor::TASK_RUNNING) : vor::TASK_CREATED;
    case 3: return LoadPlacementPackage();
    case 5:
        // With two packages, step 3 raises the counter to 1, and 1 < 2 sends it back; the next
        // round raises it to 2 and the data is copied. The counter then returns to 0 because the
        // fence steps count with it too.
        if (m_packageCounter < CountPlacementPackages(m_name)) {
            m_initStep = 3;
            return vor::TASK_CREATED;
        }
        CopyPlacementData();
        m_initStep = 6;
        m_packageCounter = 0;
        return vor::TASK_CREATED;
    case 6:
        if (m_mode == MODE_ONLY_BREAK_OBJ) {
            m_initStep = 13;
            return vor::TASK_CREATED;
        }
        m_initStep = 7;
        // The enemy placement was made with EVENT_CHILD_DONE as its code; that event takes step 7
        // to 8, where the fences begin.
        m_enemyPlace->RegisterEnemyIds();
        return vor::TASK_WAITING;
    case 8: return LoadFencePackage();
    case 10:
        if (m_packageCounter < FENCE_PACKAGES) {
            m_initStep = 8;
            return vor::TASK_CREATED;
        }
        RegisterFenceAssets();
        m_initStep = 11;
        m_packageCounter = 0;
        return vor::TASK_CREATED;
    case 11:
        m_trap = static_cast<TTrapCtrl*>(AddChild(new TTrapCtrl(m_eventPlace, &m_data, &m_state, EVENT_CHILD_DONE)));
        return vor::TASK_WAITING;
    case 12:
        m_initStep = 13;
        return vor::TASK_CREATED;
    case 13:
        m_breakObj = static_cast<TBreakObjCtrl*>(AddChild(new TBreakObjCtrl(&m_data, &m_state, EVENT_CHILD_DONE)));
        return vor::TASK_WAITING;
    case 14:
        if (m_mode == MODE_ONLY_BREAK_OBJ) return PostDone(vor::TASK_RUNNING);
        m_initStep = 15;
        return vor::TASK_CREATED;
    case 15:
        m_megami = static_cast<TMegamiCtrl*>(AddChild(new TMegamiCtrl(&m_data, &m_state, EVENT_CHILD_DONE)));
        return vor::TASK_WAITING;
    case 16:
        m_initStep = 17;
        return vor::TASK_CREATED;
    case 17:
        m_posReset = static_cast<TPosResetCtrl*>(AddChild(new TPosResetCtrl(&m_data, &m_state, &m_data)));
        m_initStep = 18;
        return vor::TASK_CREATED;
    case 18:
        // Breakables-only loading ended at step 14, so both placement pointers are set here. A
        // continued placement neither starts its enemies nor resets its events at this point.
        if (m_mode == MODE_NORMAL) {
            m_enemyPlace->Start();
            m_eventPlace->Reset();
        }
        m_eventPlace->SetEnemyCtrl(m_enemyPlace->GetEnemyCtrl());
        // A continued placement takes its start points when it resumes.
        if (m_mode == MODE_NORMAL) SetStartPoints();
        return PostDone(vor::TASK_RUNNING);
    default:
        // Steps 1, 4, 7 and 9 wait for their child's event.
        return vor::TASK_WAITING;
    }
}

int32_t TPlacementCtrl::Refuse(const char* reason) {
    Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "TPlacementCtrl : placement \"%s\" refused: %s\n", m_name, reason);
    // Init, Update and the loading events in OnEvent test this flag, which keeps the task idle
    // from here on.
    m_refused = 1;
    return PostDone(vor::TASK_RUNNING);
}

// Hands the given result back so that a step can report and return in one statement. The code goes
// up once per finished loading, since the callers return TASK_RUNNING and leave Init.
int32_t TPlacementCtrl::PostDone(int32_t result) {
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneCode);
    return result;
}

int32_t TPlacementCtrl::LoadPlacementPackage() {
    // Tested for the first package alone: later rounds come from step 5, which has already
    // compared the counter with the number of packages.
    if (m_packageCounter == 0 && CountPlacementPackages(m_name) <= 0)
        return Refuse("it has no \"Q5CastEdit\" row");
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache == nullptr) return Refuse("no package cache exists");
    const NameHash group = vor::CalcNameHash(kCastGroup);
    const NameHash name = vor::CalcNameHash(m_name);
    const char* path = FnameTable::GetPath(group, name, 0, m_packageCounter);
    const char* baseName = FnameTable::GetBaseName(group, name, 0, m_packageCounter);
    if (m_packageCounter == 0)
        std::snprintf(m_chapterTag, sizeof m_chapterTag, "%s",
                      GetPlacementChapterTag(m_name) != nullptr ? GetPlacementChapterTag(m_name) : "");
    // Raised before the returns below, so a package that is passed over still counts and step 5
    // cannot ask for the same one again.
    ++m_packageCounter;
    int32_t count = 0;
    const int32_t slot = cache->Add(baseName != nullptr ? baseName : "", &count);
    if (count <= 0) {
        ReportCacheFull(baseName);
        // Without a slot there is nothing to load into: the package is passed over.
        m_initStep = 5;
        return vor::TASK_CREATED;
    }
    // Each package that gets a slot overwrites the one before, so CopyPlacementData reads its
    // tables from the last of them.
    m_lastPackageSlot = slot;
    // Nothing is loaded when there is no path or another user holds the package. No child would
    // then send an event, so the waiting step 4 is skipped.
    if (path == nullptr || path[0] == '\0' || count >= 2) {
        m_initStep = 5;
        return vor::TASK_CREATED;
    }
    // The loader reports success with EVENT_CHILD_DONE and failure with -1; OnEvent turns the
    // first into step 5 and the second into a refusal.
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(slot), EVENT_CHILD_DONE, -1, 0));
    m_initStep = 4;
    return vor::TASK_WAITING;
}

// The child controls hold the address of m_data, so it is emptied and refilled in place rather
// than replaced.
void TPlacementCtrl::CopyPlacementData() {
    // A blob that is missing or refused leaves its tables empty.
    m_data.Clear();
    CSmartCatAsset* cache = GetSmartCatAsset();
    CCatAsset* package = cache != nullptr && m_lastPackageSlot >= 0 ? cache->GetManager().GetAsset(m_lastPackageSlot)
                                                                    : nullptr;
    if (package == nullptr) return;
    const int32_t first = CCatAssetManager::GetFirstIndex(package, kRawType);
    const int32_t count = CCatAssetManager::GetCount(package, kRawType);
    uint32_t size = 0;
    if (const uint8_t* ev = CCatAssetManager::FindData(package, "ev", 0, first, count, &size))
        m_data.LoadEv(ev, size, m_name);
    if (const uint8_t* enm = CCatAssetManager::FindData(package, "enm", 0, first, count, &size))
        m_data.LoadEnm(enm, size, m_name);
}

// A fence package without a slot is passed over and the loading goes on, but one whose files fail
// to load refuses the whole placement through the -1 event.
int32_t TPlacementCtrl::LoadFencePackage() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    const int32_t n = m_packageCounter++;
    const NameHash group = vor::CalcNameHash("Object");
    const NameHash name = vor::CalcNameHash(kFencePackages[n]);
    const char* path = FnameTable::GetPath(group, name, 0, 0);
    int32_t count = 0;
    const int32_t slot = cache != nullptr ? cache->Add(kFencePackages[n], &count) : -1;
    // A null cache leaves the count at 0, so this return also covers that case and the cache can
    // be used without a test further down.
    if (count <= 0) {
        ReportCacheFull(kFencePackages[n]);
        m_initStep = 10;
        return vor::TASK_CREATED;
    }
    m_fenceSlots[n] = slot;
    // A package another user holds is loaded already.
    m_fenceLoaded[n] = path != nullptr && path[0] != '\0' ? 1 : 0;
    if (path == nullptr || path[0] == '\0' || count >= 2) {
        m_initStep = 10;
        return vor::TASK_CREATED;
    }
    AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(slot), EVENT_CHILD_DONE, -1, 0));
    m_initStep = 9;
    return vor::TASK_WAITING;
}

void TPlacementCtrl::RegisterFenceAssets() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    TAcrManager* manager = GetLiveActorManager();
    if (cache == nullptr) return;
    CCatAssetManager* packages = &cache->GetManager();
    for (int32_t i = 0; i < FENCE_PACKAGES; ++i) {
        // Packages without a slot or a path have no files to build an actor asset from.
        if (m_fenceSlots[i] < 0 || m_fenceLoaded[i] == 0) continue;
        CCatAsset* package = packages->GetAsset(m_fenceSlots[i]);
        // A refused package is left out: no actor asset is made from its files.
        if (CCatAssetManager::FinishAsset(package) != Zodiv::PE_NOERR) continue;
        // The asset goes by the package's own name, the same one the destructor hashes for
        // ReleaseAsset; the two must stay alike.
        const CHash assetName(kFencePackages[i]);
        // An asset already registered under this name is kept with its setup, so the child asset,
        // action data and touch cluster are not added to it twice.
        if (manager == nullptr || manager->HasAsset(assetName)) continue;
        CAcrAsset* asset = manager->EntryAssetFromPackage(assetName, packages, m_fenceSlots[i], 3);
        if (asset == nullptr) continue;
        asset->AddChildAsset(packages, m_fenceSlots[i]);
        asset->LoadActBin(packages, m_fenceSlots[i], 0);
        const int32_t first = CCatAssetManager::GetFirstIndex(package, kModelType);
        const int32_t count = CCatAssetManager::GetCount(package, kModelType);
        if (Zodiv::PCluster* touch = CCatAssetManager::FindCluster(package, "touch", 0, first, count))
            asset->SetPhysicsCluster(touch);
    }
}

int32_t TPlacementCtrl::OnEvent(vor::TaskEventCode code) {
    switch (code) {
    case EVENT_SCRIPT_END: {
        // With nothing pending the kind is -1, which Trigger ignores.
        const int32_t kind = m_pendingKind, parameter = m_pendingParameter;
        Trigger(kind, parameter);
        m_pendingKind = -1;
        m_pendingParameter = 0;
        return GetState();
    }
    case EVENT_SAVE_END: return GetState();
    case EVENT_CHILD_DONE:
        // A done event counts only while a step is waiting; in any other state it would skip a
        // step that has not been carried out.
        if (GetState() != vor::TASK_WAITING || m_refused != 0) return GetState();
        ++m_initStep;
        return vor::TASK_CREATED;
    case -1:
        // A child that could not load would leave the loading waiting for good.
        if (GetState() == vor::TASK_WAITING && m_refused == 0) {
            Refuse("a package or child failed to load");
            return vor::TASK_RUNNING;
        }
        return GetState();
    default: return GetState();
    }
}

// --- running -----------------------------------------------------------------------

int32_t TPlacementCtrl::Update() {
    if (m_refused != 0 || !m_state.IsRunning()) return vor::TASK_RUNNING;
    UpdateGuideArrow();
    ProcessRequests();
    CheckExit();
    // SetPlaceStatus writes 0 on a change of status and 1 when an exit is chosen; 2 is the
    // script's confirmation of the end.
    if (VariableHandle("$placement_end").Get() != 2) return vor::TASK_RUNNING;
    // The end info is handed over first, while the state still counts as running. PLACE_STOPPED
    // then clears both m_running and $placement_end, so the confirmation is used up.
    if (TChapterCtrl* chapter = TChapterCtrl::GetInstance()) chapter->AddEndInfo(m_state);
    SetPlaceStatus(PLACE_STOPPED);
    if (vor::Task* parent = GetParent()) parent->PostEvent(GetEndCode());
    return vor::TASK_WAITING;
}

// The top bit tells the parent which kind of end it got. Within the chapter the next placement
// sits above the low eight bits and the current number in them: next 12 and number 11 give
// 0x80000C0B. Otherwise the finished chapter goes up with the top bit clear, so chapter 2 gives
// 0x7F000002. The number must stay below 256 to keep clear of the next placement.
vor::TaskEventCode TPlacementCtrl::GetEndCode() const {
    uint32_t code;
    if (IsSameChapter(m_name, m_nextPlacement))
        code = ((uint32_t(m_nextPlacement) | 0xFF800000u) << 8) | uint32_t(m_number);
    else
        code = uint32_t(GetPlacementChapter(m_name)) | 0x7F000000u;
    return static_cast<vor::TaskEventCode>(code);
}

void TPlacementCtrl::Trigger(int32_t kind, int32_t parameter) {
    switch (kind) {
    case TRIGGER_START_GROUPS:
        // Groups start on request in normal mode only; in the other modes this trigger does
        // nothing.
        if (m_mode == MODE_NORMAL && m_enemyPlace != nullptr) m_enemyPlace->StartRequestedGroups();
        break;
    case TRIGGER_PLACE_PARTY: SetStartPosition(); break;
    case TRIGGER_STOP: SetPlaceStatus(PLACE_STOPPED); break;
    case TRIGGER_DEMO_END: DemoEnd(parameter); break;
    case TRIGGER_START: SetPlaceStatus(PLACE_RUNNING); break;
    case TRIGGER_SAVE: Save(false); break;
    case TRIGGER_RESUME: Resume(); break;
    case TRIGGER_TALK_WINDOW_END: TalkWindoEnd(parameter); break;
    case TRIGGER_PUBLISH: PublishEnemies(); break;
    case TRIGGER_SAVE_NOT_RESUMABLE: Save(true); break;
    // The order matters: going to PLACE_RUNNING copies the placement's name into m_state, and the
    // save child works from m_state. Step 2 reads that name back when the placement is continued.
    case TRIGGER_PLACE_START_SAVE:
        SetStartPosition();
        if (m_placeStatus != PLACE_RUNNING) SetPlaceStatus(PLACE_RUNNING);
        Save(false);
        break;
    default: break;
    }
}

void TPlacementCtrl::SetPlaceStatus(int32_t status) {
    // A repeated status changes nothing, so StartEndInfo does not run again and a $placement_end
    // already set is not wiped.
    if (status == m_placeStatus) return;
    // Cleared before the switch so that the 1 written for PLACE_EXIT stands.
    VariableHandle("$placement_end").Set(0);
    m_prevPlaceStatus = m_placeStatus;
    m_placeStatus = status;
    switch (status) {
    case PLACE_RUNNING:
        m_state.m_running = 1;
        // Copies as many bytes as the state's name holds, so m_name must be at least that large.
        std::memcpy(m_state.m_name, m_name, sizeof m_state.m_name);
        StartEndInfo();
        break;
    case PLACE_STOPPED: m_state.m_running = 0; break;
    // m_running is left as it was, so Update goes on running and can see the script's answer.
    case PLACE_EXIT: VariableHandle("$placement_end").Set(1); break;
    default: break;
    }
}

void TPlacementCtrl::SetFieldDisplay(bool shown) {
    // Both controls are null until steps 13 and 15 make them, and breakables-only mode never makes
    // the statues. Showing the field also makes this placement's statue control the current one.
    if (m_breakObj != nullptr) m_breakObj->SetVisible(shown);
    if (m_megami != nullptr) m_megami->SetStatuesVisible(shown);
}

int32_t TPlacementCtrl::FindZoneParam(int32_t type, const float point[3]) const {
    return m_eventPlace != nullptr ? m_eventPlace->FindZoneParam(type, point) : -1;
}

const char* TPlacementCtrl::FindEnemyByOtherName(const char* name) {
    TEnemyCtrl* enemies = m_enemyPlace != nullptr ? m_enemyPlace->GetEnemyCtrl() : nullptr;
    const TEnemyAssetCtrl::OtherNameRecord* record = enemies != nullptr ? enemies->FindByOtherName(name) : nullptr;
    return record != nullptr ? record->m_name : nullptr;
}

void TPlacementCtrl::SummonEnemies() {
    if (m_enemyPlace != nullptr) m_enemyPlace->Summon();
}

void TPlacementCtrl::Save(bool notResumable) {
    // The save runs as a child beside the placement. Its EVENT_SAVE_END leaves the task's state
    // unchanged, so nothing here waits for it.
    AddChild(new TPlacementSave(EVENT_SAVE_END, &m_state, notResumable));
}

void TPlacementCtrl::PublishEnemies() {
    if (m_enemyPlace == nullptr) return;
    // The published pointers are kept in members because the enemy placement is gone by the time
    // the destructor runs and could not be asked for them again.
    m_publishedEnemies = m_enemyPlace->GetEnemyCtrl();
    m_publishedFences = &m_enemyPlace->GetFences();
    TEnemyCtrl::SetCurrent(m_publishedEnemies);
    SetFenceList(m_publishedFences);
}

bool TPlacementCtrl::IsFenceEnding() const { return m_enemyPlace != nullptr && m_enemyPlace->IsFenceEnding(); }
