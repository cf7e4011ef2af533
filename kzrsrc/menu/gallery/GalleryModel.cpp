/*
 * Shows one gallery character as a live actor and swaps its model, costume, action or voice on
 * request. The work is a chain of steps: Set installs the method for the coming updates together
 * with the one for the next event, and a step that starts a child waits for that child's event. A
 * character begins with its model list, then playable ones go through load scripts while the
 * others load packages, build assets and create an actor; both paths meet in ShowActor and rest in
 * Idle. Choose re-enters the chain at the earliest step the choice affects.
 */
#include "GalleryModel.h"

#include <cstdio>
#include <cstring>

#include "ActorAsset.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "GalleryEvents.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "MotionTasks.h"
#include "NameHash.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAcrManager.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAvsRun.h"
#include "TLoadCatAsset.h"
#include "TextBank.h"

namespace {

constexpr const char* VIEWER_GROUP = "Gallery";
constexpr const char* VIEWER_SCRIPT_FOLDER = "make_data/AvsScript/Q5/menu";
// The index in this table is stored as a package's kind and compared with the GALLERY_ constants
// in FindPackage, so the order has to match them. BASE must stay first, because BuildExtraAssets
// takes m_packages[0] as the base package.
constexpr const char* VIEWER_KIND_TYPES[GALLERY_PACKAGE_KINDS] = {"BASE", "TEX", "MOT", "OPT", "OPT_TEX", "OPT_MOT"};
constexpr const char* VIEWER_COLOUR_NAMES[] = {"Color 1", "Color 2", "Color 3", "Color 4", "Color 5"};
constexpr int32_t VIEWER_COLOUR_COUNT = 5;
constexpr int32_t VIEWER_COSTUME_SETS = 10;
constexpr int32_t VIEWER_PROFILE_GROUP = 4;
constexpr int32_t VIEWER_MODEL_CLUSTER = 1;
constexpr int32_t VIEWER_MOTION_TASKS = 2;
// These codes belong to the model list's loader; the package loaders share the failure code but
// number their successes from 1 upward.
constexpr vor::TaskEventCode VIEWER_LIST_LOADED = 1, VIEWER_LOAD_FAILED = -1;
const CModelViewCamera::Focus VIEWER_FIRST_FOCUS = {60.0f, 120.0f, 400.0f};

NameHash ViewerHash(const char* text) { return vor::CalcNameHash(text); }

// A null actor is accepted, so callers can pass on the result of FindShownActor without a test of
// their own.
void PostViewerAction(TActor* actor, const char* action, bool first, bool second) {
    if (actor == nullptr) return;
    CHash key(action);
    actor->PostAction(&key, first, second, 1.0f);
}

Zodiv::PCamera* ViewerSceneCamera() {
    CGameWorld* world = GetGameWorld();
    return world != nullptr ? &world->m_camera : nullptr;
}

}  // namespace

// One slot is enough, since it is emptied and reused for the model list of the next character.
ModelViewerState::ModelViewerState(TGalleryModel* owner) : m_owner(owner) {
    m_listPackage.Resize(1);
    ReadCharacterList();
}

ModelViewerState::~ModelViewerState() {
    // The step of 2 visits the odd character numbers, and of those just the ones whose load was
    // started by PlayablePath.
    for (int32_t c = 1; c < PLAYABLE_COUNT; c += 2) {
        if (m_loadedOnce[c] != 0) ReleaseCharacterAccessories(c);
    }
    ReleasePackages();
    ReleaseListPackage();
}

void ModelViewerState::ReadCharacterList() {
    const NameHash group = ViewerHash(VIEWER_GROUP);
    const int32_t count = FnameTable::CountUnique(group, false, "BASE");
    for (int32_t n = 0; n < count; ++n) {
        const char* name = FnameTable::GetUnique(group, n, false, "BASE");
        // The position in m_characterNames is the number m_character holds, and for playable
        // characters the same number goes to CCharaRef and "$player1". The order of the table
        // therefore has to agree with the character ids, and a skipped name would shift those
        // after it.
        if (name != nullptr) m_characterNames.emplace_back(name);
    }
}

const char* ModelViewerState::BaseName() const {
    return m_character >= 0 && size_t(m_character) < m_characterNames.size() ? m_characterNames[size_t(m_character)].c_str()
                                                                               : nullptr;
}

// Playable actors are registered under the name CCharaRef gives, the others under their base name,
// which is also what CreateExtraActor registers.
const char* ModelViewerState::ActorName() const {
    return IsPlayable() ? CCharaRef(m_character).GetActorName() : BaseName();
}

// The actor is looked up by name at each use and not kept, because costume and character changes
// replace or release it between frames. The result is null while nothing is registered under the
// name.
TActor* ModelViewerState::FindShownActor() const {
    TAcrManager* manager = GetLiveActorManager();
    const char* name = ActorName();
    return manager != nullptr && name != nullptr ? manager->FindActor(CHash(name), 0) : nullptr;
}

bool ModelViewerState::IsLoadedOnce(int32_t character) const {
    return character >= 0 && character < PLAYABLE_COUNT && m_loadedOnce[character] != 0;
}

// The vector is a copy but its strings are borrowed. Character names last as long as this object;
// action and voice names should not be kept past the next ReleaseListPackage, which drops the list
// they came from.
std::vector<const char*> ModelViewerState::GetList(int32_t k) const {
    switch (k) {
        case LIST_CHARACTERS: {
            std::vector<const char*> names;
            for (const std::string& name : m_characterNames) names.push_back(name.c_str());
            return names;
        }
        case LIST_COSTUMES:
            return m_costumeNames;
        case LIST_ACTIONS:
            return m_actionDisplayNames;
        case LIST_VOICES:
            return m_voiceDisplayNames;
        default:
            return {};
    }
}

const char* ModelViewerState::GetEntryName(int32_t k, int32_t n) const {
    const std::vector<const char*> list = GetList(k);
    // The temporary vector holds pointers, not text, so the returned name outlives it.
    return n >= 0 && size_t(n) < list.size() ? list[size_t(n)] : nullptr;
}

const char* ModelViewerState::GetProfileText() const { return GetBankText(VIEWER_PROFILE_GROUP, m_character); }

// --- Start and the model list ---

int32_t ModelViewerState::Start() {
    // The sound manager becomes a child of the task, so m_voiceManager is a borrowed pointer. Its
    // first event, whatever the code, starts the loading of the model list.
    m_voiceManager = static_cast<TSoundDataManager*>(m_owner->AddChild(new TSoundDataManager(0)));
    Set(&ModelViewerState::Waiting, &ModelViewerState::StartDone);
    return vor::TASK_WAITING;
}

int32_t ModelViewerState::StartDone(vor::TaskEventCode) {
    Set(&ModelViewerState::LoadModelList, &ModelViewerState::Ignore);
    return vor::TASK_RUNNING;
}

// The parsed list and the names taken from it are dropped before the slot, so that none is left
// referring to released package data. The pending action lines go too, which stops a running
// sequence of the former character.
void ModelViewerState::ReleaseListPackage() {
    m_list = gallery::ModelList{};
    m_actionNames.clear();
    m_actionDisplayNames.clear();
    m_voiceNames.clear();
    m_voiceDisplayNames.clear();
    m_actionLines.clear();
    if (CCatAsset* slot = m_listPackage.GetAsset(0)) CCatAssetManager::ReleaseAsset(slot);
}

int32_t ModelViewerState::LoadModelList() {
    ReleaseListPackage();
    const char* base = BaseName();
    const char* path =
        base != nullptr ? FnameTable::GetPath(ViewerHash(VIEWER_GROUP), ViewerHash(base), ViewerHash("LIST_BIN"), 0) : nullptr;
    if (path == nullptr) {
        // Nothing to show: the gallery keeps its loading mark.
        Set(&ModelViewerState::Idle, &ModelViewerState::Ignore);
        return vor::TASK_RUNNING;
    }
    m_owner->AddChild(new vor::zodiv::TLoadCatAsset(path, m_listPackage.GetAsset(0), VIEWER_LIST_LOADED, VIEWER_LOAD_FAILED, 0));
    Set(&ModelViewerState::Waiting, &ModelViewerState::ReadModelList);
    return vor::TASK_WAITING;
}

int32_t ModelViewerState::ReadModelList(vor::TaskEventCode code) {
    CCatAsset* slot = m_listPackage.GetAsset(0);
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    // FinishAsset has to succeed before data is fetched. A failed load leaves data null and size
    // 0, so the reader below reports it and there is one error path for a failed load and a bad
    // list.
    if (code == VIEWER_LIST_LOADED && CCatAssetManager::FinishAsset(slot) == Zodiv::PE_NOERR) {
        data = CCatAssetManager::GetData(slot, 0, gallery::LIST_DATA_TYPE, &size);
    }
    const gallery::ListError error = gallery::ReadModelList(data, size, &m_list);
    if (error != gallery::LIST_OK) {
        // A list that cannot be read shows nothing, as a missing one.
        std::fprintf(stderr, "Gallery model list of %s: %s\n", BaseName(), gallery::DescribeListError(error));
        Set(&ModelViewerState::Idle, &ModelViewerState::Ignore);
        return vor::TASK_RUNNING;
    }
    for (const gallery::ListEntry& entry : m_list.m_actions) {
        m_actionNames.push_back(entry.m_name);
        m_actionDisplayNames.push_back(entry.m_display);
    }
    for (const gallery::ListEntry& entry : m_list.m_voices) {
        m_voiceNames.push_back(entry.m_name);
        m_voiceDisplayNames.push_back(entry.m_display);
    }
    m_scale = m_list.m_scale;
    // The list gives offsets from the default focus, not a position: offsets of 10, -20 and 50
    // turn 60, 120, 400 into 70, 100, 450.
    m_camera.SetFocus({VIEWER_FIRST_FOCUS.m_offsetX + m_list.m_targetOffset[0], VIEWER_FIRST_FOCUS.m_height + m_list.m_targetOffset[1],
                       VIEWER_FIRST_FOCUS.m_distance + m_list.m_targetOffset[2]});
    // Both choices are reset before BuildCostumeList, which may replace m_costume with the costume
    // a playable character is wearing.
    m_costume = 0;
    m_action = 0;
    BuildCostumeList();
    ContinueWithCharacter();
    return vor::TASK_RUNNING;
}

// Playable characters offer ten costume sets and start on the current one, with a negative number
// taken as 0. For the others a costume is a texture package: seven of them give Color 1 to Color 5
// and two empty names, so the index still matches the package number.
void ModelViewerState::BuildCostumeList() {
    m_costumeNames.clear();
    if (IsPlayable()) {
        for (int32_t set = 0; set < VIEWER_COSTUME_SETS; ++set) m_costumeNames.push_back(GetCostumeSetName(m_character, set));
        const int32_t current = GetCharacterCostume(m_character);
        m_costume = current >= 0 ? current : 0;
        return;
    }
    const char* base = BaseName();
    const int32_t textures = base != nullptr ? FnameTable::Count(VIEWER_GROUP, base, "TEX") : 0;
    // Names exist for five colours; further ones show empty.
    for (int32_t i = 0; i < textures; ++i) m_costumeNames.push_back(i < VIEWER_COLOUR_COUNT ? VIEWER_COLOUR_NAMES[i] : "");
}

void ModelViewerState::ContinueWithCharacter() {
    if (IsPlayable()) Set(&ModelViewerState::PlayablePath, &ModelViewerState::Ignore);
    else Set(&ModelViewerState::LoadExtraPackages, &ModelViewerState::Ignore);
}

// --- Playable characters ---

int32_t ModelViewerState::PlayablePath() {
    VariableHandle("$player1").Set(m_character);
    // The script runs on the first visit only; afterwards the actor is expected to be there,
    // merely hidden by HideCurrent, and is shown at once. The mark is set when the load starts,
    // not when it ends.
    if (m_loadedOnce[m_character] != 0) {
        ShowActor();
        return vor::TASK_RUNNING;
    }
    m_loadedOnce[m_character] = 1;
    m_owner->AddChild(new TAvsRun(VIEWER_SCRIPT_FOLDER, "gallary_playerload", nullptr));
    Set(&ModelViewerState::Waiting, &ModelViewerState::ShowOnEvent);
    return vor::TASK_WAITING;
}

int32_t ModelViewerState::ShowOnEvent(vor::TaskEventCode) {
    ShowActor();
    return vor::TASK_RUNNING;
}

// Second half of the costume change for even character numbers: it runs once the playerload script
// has reported, and the script started here leads on to ShowOnEvent.
int32_t ModelViewerState::AfterPlayerLoad(vor::TaskEventCode) {
    m_owner->AddChild(new TAvsRun(VIEWER_SCRIPT_FOLDER, "gallary_playerload", nullptr));
    Set(&ModelViewerState::Waiting, &ModelViewerState::ShowOnEvent);
    return vor::TASK_WAITING;
}

// Common end of both paths. The gallery is told the model is ready even if no actor was found, so
// it does not wait forever. m_action is 0 after a new list but survives a costume change, so the
// chosen action is posted again to the new actor.
void ModelViewerState::ShowActor() {
    if (TActor* actor = FindShownActor()) {
        PostViewerAction(actor, "ATN_SHOW", false, true);
        PostViewerAction(actor, "ATN_RESET_SHK", false, true);
        PostViewerAction(actor, "ATN_GALLERY_ON", false, true);
        actor->SetRotationY(0.0f);
        if (m_action >= 0 && size_t(m_action) < m_actionNames.size()) PostViewerAction(actor, m_actionNames[size_t(m_action)], true, false);
        actor->SetScale(m_scale, m_scale, m_scale);
        actor->SetPosition(-40.0f, 6.0f, 0.0f);
    }
    if (vor::Task* gallery = m_owner->GetParent()) gallery->PostEvent(GALLERY_MODEL_READY);
    Set(&ModelViewerState::Idle, &ModelViewerState::Ignore);
}

// Camera input is taken in this step alone, so the view stays still while something loads. Input
// comes before Update so that a frame shows its own movement.
int32_t ModelViewerState::Idle() {
    m_camera.Input(vor::GetFrameTime());
    m_camera.Update();
    StepActionLines();
    return vor::TASK_RUNNING;
}

// An action name may hold several actions, one per line. A single line is posted directly and
// leaves m_actionLines empty; a text of "A", a break and "B" is split into two lines, of which the
// first is posted here and the rest by StepActionLines. The old lines are cleared before the range
// test, so an invalid number also ends a running sequence.
void ModelViewerState::PlayAction(int32_t n) {
    TActor* actor = FindShownActor();
    m_actionLines.clear();
    m_actionLine = 0;
    if (n < 0 || size_t(n) >= m_actionNames.size()) return;
    const char* text = m_actionNames[size_t(n)];
    const char* lineBreak = std::strchr(text, '\n');
    if (actor != nullptr) actor->SetRotationY(0.0f);
    if (lineBreak == nullptr) {
        PostViewerAction(actor, text, true, false);
        return;
    }
    for (const char* start = text;;) {
        const char* end = std::strchr(start, '\n');
        std::string line = end != nullptr ? std::string(start, end) : std::string(start);
        // A break written as CR LF leaves its CR behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_actionLines.push_back(line);
        if (end == nullptr) break;
        start = end + 1;
    }
    PostViewerAction(actor, m_actionLines[0].c_str(), false, false);
}

void ModelViewerState::StepActionLines() {
    if (m_actionLines.empty()) return;
    TActor* actor = FindShownActor();
    if (actor == nullptr) return;
    TAcrEntity* entity = actor->GetEntity();
    TAcrModel* model = entity != nullptr ? entity->GetModel() : nullptr;
    // The next line waits until the current motion has ended; without a model there is no motion
    // to wait for.
    if (model != nullptr && !model->IsMotionEnd()) return;
    // The sequence loops: three lines play as 0, 1, 2, 0 and so on until PlayAction or a new list
    // clears them.
    m_actionLine = m_actionLine + 1 < int32_t(m_actionLines.size()) ? m_actionLine + 1 : 0;
    PostViewerAction(actor, m_actionLines[size_t(m_actionLine)].c_str(), false, true);
}

int32_t ModelViewerState::ChangePlayableCostume() {
    ReleaseCharacterAccessories(m_character);
    SetCharacterCostume(m_character, m_costume);
    // Odd numbers need just the gallery script, even ones the playerload script first and the
    // gallery script after it through AfterPlayerLoad. Character 1 thus waits for one script and
    // character 2 for two.
    if (m_character % 2 == 1) {
        m_owner->AddChild(new TAvsRun(VIEWER_SCRIPT_FOLDER, "gallary_playerload", nullptr));
        Set(&ModelViewerState::Waiting, &ModelViewerState::ShowOnEvent);
    } else {
        m_owner->AddChild(new TAvsRun(VIEWER_SCRIPT_FOLDER, "playerload", nullptr));
        Set(&ModelViewerState::Waiting, &ModelViewerState::AfterPlayerLoad);
    }
    return vor::TASK_WAITING;
}

// --- Choices ---

bool ModelViewerState::Choose(int32_t k, int32_t n) {
    switch (k) {
        case LIST_CHARACTERS:
            if (n == m_character) return false;
            // HideCurrent finds its actor through m_character, so it must run before the number
            // changes.
            HideCurrent();
            m_character = n;
            Set(&ModelViewerState::LoadModelList, &ModelViewerState::Ignore);
            return true;
        case LIST_COSTUMES:
            if (n == m_costume) return false;
            m_costume = n;
            if (!IsPlayable()) {
                // A new colour needs no loading: the packages are still held, so the asset is
                // released and the chain re-enters at BuildExtraAssets.
                ReleaseExtra();
                Set(&ModelViewerState::BuildExtraAssets, &ModelViewerState::Ignore);
                return true;
            }
            HideCurrent();
            Set(&ModelViewerState::ChangePlayableCostume, &ModelViewerState::Ignore);
            return true;
        case LIST_ACTIONS:
            m_action = n;
            PlayAction(n);
            return true;
        case LIST_VOICES:
            if (n >= 0 && size_t(n) < m_voiceNames.size()) PlayVoice(m_voiceNames[size_t(n)], 1.0f, nullptr, nullptr);
            return true;
        default:
            return true;
    }
}

// A playable actor is kept and told to leave gallery mode and hide, the reverse of ShowActor. For
// the others the assets are released, while their packages stay until ReleasePackages.
void ModelViewerState::HideCurrent() {
    if (!IsPlayable()) {
        ReleaseExtra();
        return;
    }
    TActor* actor = FindShownActor();
    PostViewerAction(actor, "ATN_GALLERY_OFF", false, true);
    PostViewerAction(actor, "ATN_HIDE", false, true);
}

// --- Extra characters ---

bool ModelViewerState::HasChild(bool (*match)(vor::Task*)) const {
    // Looks at direct children alone. The match is a plain function pointer, so a lambda passed
    // here cannot capture anything.
    for (vor::Task* t = m_owner->GetFirstChild(); t != nullptr; t = t->GetNextSibling())
        if (match(t)) return true;
    return false;
}

namespace {

// A package refused as it was finished is not used.
bool Usable(int32_t slot) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    const CCatAsset* package = cache != nullptr ? cache->GetManager().GetAsset(slot) : nullptr;
    return package != nullptr && package->m_refusal == Zodiv::PE_NOERR;
}

}  // namespace

int32_t ModelViewerState::FindPackage(int32_t kind, int32_t n) const {
    for (const Package& package : m_packages) {
        if (package.m_kind != kind) continue;
        // n counts down over packages of this kind in load order. A refused package keeps its
        // number: if the second of three textures is refused, n = 1 gives -1 and n = 2 still gives
        // the third.
        if (n-- == 0) return Usable(package.m_slot) ? package.m_slot : -1;
    }
    return -1;
}

// Counts refused packages as well, so a number below this count can still give -1 from
// FindPackage.
int32_t ModelViewerState::CountPackages(int32_t kind) const {
    int32_t count = 0;
    for (const Package& package : m_packages) count += package.m_kind == kind ? 1 : 0;
    return count;
}

int32_t ModelViewerState::LoadExtraPackages() {
    // The former character's packages are given back first, since m_packages describes one
    // character and its order gives both the event codes and the numbers FindPackage uses.
    ReleasePackages();
    CSmartCatAsset* cache = GetSmartCatAsset();
    const char* base = BaseName();
    int32_t loads = 0;
    if (cache != nullptr && base != nullptr) {
        const NameHash group = ViewerHash(VIEWER_GROUP), name = ViewerHash(base);
        for (int32_t kind = 0; kind < GALLERY_PACKAGE_KINDS; ++kind) {
            const NameHash type = ViewerHash(VIEWER_KIND_TYPES[kind]);
            for (int32_t i = 0;; ++i) {
                const char* path = FnameTable::GetPath(group, name, type, i);
                const char* packageName = FnameTable::GetBaseName(group, name, type, i);
                // Entries of a kind are numbered without gaps, so the first missing one ends the
                // search for that kind.
                if (path == nullptr || packageName == nullptr) break;
                int32_t count = 0;
                const int32_t slot = cache->Add(packageName, &count);
                // A package held already is neither loaded again nor listed.
                if (slot < 0 || count != 1) continue;
                m_packages.push_back({kind, slot, packageName});
                // The size after the push is the code, one more than the index: BASE, two TEX and
                // a MOT report as 1, 2, 3 and 4. ExtraPackageLoaded subtracts the 1 again.
                vor::Task* loader = m_owner->AddChild(new vor::zodiv::TLoadCatAsset(
                    path, cache->GetManager().GetAsset(slot), vor::TaskEventCode(m_packages.size()), VIEWER_LOAD_FAILED, 0));
                // The id tells these loaders from other children, such as the sound manager, when
                // ExtraPackageLoaded looks for loads still running.
                loader->SetId(PACKAGE_TASK_ID);
                ++loads;
            }
        }
    }
    Set(&ModelViewerState::Waiting, &ModelViewerState::ExtraPackageLoaded);
    // Nothing to load: go on at once rather than wait for a load that never reports.
    if (loads == 0) {
        Set(&ModelViewerState::LoadExtraVoices, &ModelViewerState::Ignore);
        return vor::TASK_RUNNING;
    }
    return vor::TASK_WAITING;
}

int32_t ModelViewerState::ExtraPackageLoaded(vor::TaskEventCode code) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    // The range test keeps the failure code -1 from being used as an index; a failed load finishes
    // nothing here but still goes on to the check for remaining loaders.
    if (code >= 1 && size_t(code) <= m_packages.size() && cache != nullptr) {
        CCatAssetManager::FinishAsset(cache->GetManager().GetAsset(m_packages[size_t(code) - 1].m_slot));
    }
    // A task keeps one pending event: the loaders still among the children,
    // not a count of the events seen, tell whether more are to come.
    if (HasChild([](vor::Task* t) { return t->GetId() == PACKAGE_TASK_ID; })) return vor::TASK_WAITING;
    Set(&ModelViewerState::LoadExtraVoices, &ModelViewerState::Ignore);
    return vor::TASK_RUNNING;
}

int32_t ModelViewerState::LoadExtraVoices() {
    const char* base = BaseName();
    const char* voice = base != nullptr ? FnameTable::GetBaseName(ViewerHash(VIEWER_GROUP), ViewerHash(base), ViewerHash("VOICE"), 0)
                                        : nullptr;
    // Building is installed first as the default, so a character without a voice sheet, or a sheet
    // that is not accepted, goes straight on. Only a started load replaces it with a wait.
    Set(&ModelViewerState::BuildExtraAssets, &ModelViewerState::Ignore);
    // The sheet is requested without the first character of its table name, which is why an empty
    // name has to be ruled out before the + 1.
    if (voice != nullptr && voice[0] != '\0' && m_voiceManager != nullptr && m_voiceManager->AddSheet(voice + 1, 0)) {
        Set(&ModelViewerState::Waiting, &ModelViewerState::ExtraVoicesLoaded);
        return vor::TASK_WAITING;
    }
    return vor::TASK_RUNNING;
}

int32_t ModelViewerState::ExtraVoicesLoaded(vor::TaskEventCode) {
    Set(&ModelViewerState::BuildExtraAssets, &ModelViewerState::Ignore);
    return vor::TASK_RUNNING;
}

int32_t ModelViewerState::BuildExtraAssets() {
    TAcrManager* manager = GetLiveActorManager();
    CSmartCatAsset* cache = GetSmartCatAsset();
    const char* base = BaseName();
    // Without a usable base package no asset can be made, so the chain stops in Idle and the
    // gallery gets no ready event.
    if (manager == nullptr || cache == nullptr || base == nullptr || m_packages.empty() || !Usable(m_packages[0].m_slot)) {
        Set(&ModelViewerState::Idle, &ModelViewerState::Ignore);
        return vor::TASK_RUNNING;
    }
    CCatAssetManager* packages = &cache->GetManager();
    const CHash name(base);
    CAcrAsset* asset = manager->FindAsset(name);
    // An asset already registered under the name is reused; the colour is then copied onto it from
    // the chosen texture package, and skipped if FindPackage has none for m_costume.
    if (asset == nullptr) asset = manager->EntryAssetFromPackage(name, packages, m_packages[0].m_slot, 3);
    const int32_t colour = FindPackage(GALLERY_TEX, m_costume);
    if (asset != nullptr && colour >= 0) asset->CopyColFromDefault(packages, colour, m_packages[0].m_slot);
    const int32_t option = FindPackage(GALLERY_OPT, 0);
    if (option >= 0) {
        char optionName[64];
        // CreateExtraActor and ReleaseExtra build this name with the same format and buffer size,
        // so the three agree even if a long name is cut. A base of "abc" gives "abc_opt00".
        std::snprintf(optionName, sizeof optionName, "%s_opt%02d", base, 0);
        const CHash optionHash(optionName);
        if (manager->FindAsset(optionHash) == nullptr) manager->EntryAssetFromPackage(optionHash, packages, option, 3);
    }
    int32_t motionTasks = 0;
    for (int32_t i = 0; i < VIEWER_MOTION_TASKS && asset != nullptr; ++i) {
        const int32_t motion = FindPackage(GALLERY_MOT, i);
        // Motions are taken in order and the first one missing or refused ends the loop, so a
        // second motion is not added without the first.
        if (motion < 0) break;
        m_owner->AddChild(new TAcrAddMotion(asset, packages, motion));
        ++motionTasks;
    }
    // With no motion task there would be no event to wake the step, so the actor is created
    // directly.
    if (motionTasks == 0) return CreateExtraActor();
    Set(&ModelViewerState::Waiting, &ModelViewerState::MotionsAdded);
    return vor::TASK_WAITING;
}

int32_t ModelViewerState::MotionsAdded(vor::TaskEventCode) {
    // Both motion tasks report in the same frame and one event is kept: go
    // on once none of them is left among the children.
    if (HasChild([](vor::Task* t) { return dynamic_cast<TAcrAddMotion*>(t) != nullptr; })) return vor::TASK_WAITING;
    return CreateExtraActor();
}

int32_t ModelViewerState::CreateExtraActor() {
    TAcrManager* manager = GetLiveActorManager();
    const char* base = BaseName();
    CSmartCatAsset* cache = GetSmartCatAsset();
    // Actor and asset share the base name, which is what lets FindShownActor find the actor later.
    TActor* actor = manager != nullptr && base != nullptr ? manager->EntryActor(CHash(base), CHash(base), 1, 0) : nullptr;
    const int32_t option = FindPackage(GALLERY_OPT, 0);
    if (actor != nullptr && option >= 0 && cache != nullptr) {
        char optionName[64];
        std::snprintf(optionName, sizeof optionName, "%s_opt%02d", base, 0);
        manager->EntryParts(CHash(optionName), CHash(optionName), 1, 0);
        TActor* parts = manager->FindActor(CHash(optionName), 0);
        CCatAsset* slot = cache->GetManager().GetAsset(option);
        // Entry names are indexed over the whole package, so the search starts at the first model
        // entry and takes the first name that is not empty.
        const int32_t first = CCatAssetManager::GetFirstIndex(slot, VIEWER_MODEL_CLUSTER);
        const int32_t count = CCatAssetManager::GetCount(slot, VIEWER_MODEL_CLUSTER);
        const char* entry = nullptr;
        for (int32_t i = 0; i < count && entry == nullptr; ++i) {
            const CatEntryName* record = CCatAssetManager::GetEntryName(slot, first + i);
            if (record != nullptr && record->m_name[0] != '\0') entry = record->m_name;
        }
        if (parts != nullptr && entry != nullptr) {
            // The entry name tells where the option part is attached: "copy_hand" connects to bone
            // "hand" with flag 1, plain "hand" to the same bone with flag 0. The 5 is the length
            // of "copy_".
            const char* copy = std::strstr(entry, "copy_");
            const CHash bone(copy != nullptr ? copy + 5 : entry);
            actor->Connect(parts, &bone, copy != nullptr ? 1 : 0);
        }
    }
    Set(&ModelViewerState::ShowExtra, &ModelViewerState::Ignore);
    return vor::TASK_RUNNING;
}

int32_t ModelViewerState::ShowExtra() {
    // ShowActor comes first because it shows the actor and installs Idle; PlayAction then prepares
    // the lines of a multi-line action, which Idle goes on stepping.
    ShowActor();
    PlayAction(m_action);
    return vor::TASK_RUNNING;
}

// Depends on m_character and m_packages as they were when the assets were made, so it must run
// before either changes. The packages themselves are left alone.
void ModelViewerState::ReleaseExtra() {
    TAcrManager* manager = GetLiveActorManager();
    const char* base = BaseName();
    if (manager == nullptr || base == nullptr) return;
    manager->ReleaseAssetLater(vor::CalcNameHash(base));
    if (FindPackage(GALLERY_OPT, 0) >= 0) {
        char optionName[64];
        std::snprintf(optionName, sizeof optionName, "%s_opt%02d", base, 0);
        manager->ReleaseAsset(vor::CalcNameHash(optionName));
    }
}

void ModelViewerState::ReleasePackages() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (cache != nullptr) {
        for (const Package& package : m_packages) {
            int32_t count = 0;
            const int32_t pair = cache->Remove(package.m_baseName.c_str(), &count);
            // The cache counts the holders of a package by name. The buffer is reset just when the
            // last holder has gone, as another user may still need it; a negative pair means there
            // is nothing to reset.
            if (pair >= 0 && count <= 0) cache->ResetBuff(pair);
        }
    }
    m_packages.clear();
}

// --- The task ---

TGalleryModel::TGalleryModel() : m_state(new ModelViewerState(this)) {
    // The camera is attached and given the default focus at once, so the view is set before any
    // model list has arrived with its own offsets.
    m_state->GetCamera().Attach(ViewerSceneCamera());
    m_state->GetCamera().Reset(VIEWER_FIRST_FOCUS);
    m_state->GetCamera().Update();
}

TGalleryModel::~TGalleryModel() {
    // The view camera is part of the state, so it is detached from the scene camera before the
    // state is deleted.
    m_state->GetCamera().Detach(ViewerSceneCamera());
    delete m_state;
}
