/*
 * Runs the gallery as a state machine: Update picks a handler by m_mode, and m_step tells that
 * handler whether to set itself up, take input or follow an open list. Lists are child windows
 * that borrow m_names; the handler polls WindowDecided, acts on the row and then calls
 * ResumeWindow, without which the window goes on holding its decision. Children report loading and
 * closing through OnEvent, which moves m_step or m_mode on. The focused row lives in a script
 * variable that scripts may change too, so handlers read it afresh. Names reach the layouts
 * through named text slots.
 */
#include "TGallery.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "FnameTable.h"
#include "GalleryEvents.h"
#include "GalleryIllustration.h"
#include "GalleryModel.h"
#include "GallerySound.h"
#include "GalleryWindow.h"
#include "MenuCursor.h"
#include "MenuState.h"
#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "PolyBase.h"
#include "RecordData.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuHelp.h"
#include "TextBank.h"
#include "TextSlotTable.h"

namespace {

// The profile fills name1 to name4 and the sound player name5 and name6; Init and the destructor
// walk this table to cover both.
constexpr const char* kNameSlots[] = {"name5", "name6", "name1", "name2", "name3", "name4"};
// Goes into a slot whenever a name lookup gives null, so SetText receives null only from the
// destructor.
constexpr const char kNoName[] = "";
constexpr uint32_t GALLERY_LEFT = 1, GALLERY_RIGHT = 2;
// First help line of each menu; HelpLine adds the focused row. The top menu's three rows use 273
// to 275, the profile's five 276 to 280, so another row in either would run into the next menu's
// lines.
constexpr int32_t HELP_TOP = 273, HELP_PROFILE = 276, HELP_SOUND = 281;
// Rows 0 to 3 double as list numbers for GetList and as indexes into the current choices in
// OpenProfileList, so reordering the rows means changing those as well.
constexpr int32_t PROFILE_ROWS = 5, VOICE_ROW = 3, PROFILE_TEXT_ROW = 4;
constexpr uint32_t PAD_DECIDE = 0x2;
constexpr int32_t ILLUSTRATION_NAME_GROUP = 4, ILLUSTRATION_NAME_FIRST = 94;

}  // namespace

TGallery::TGallery(vor::TaskEventCode exitCode) : m_exitCode(exitCode) {}

TGallery::~TGallery() {
    // The slots point at the sound player's and the bank's texts.
    for (const char* slot : kNameSlots) TextSlotTable::SetText(slot, nullptr);
}

// The slots are filled before any layout is added, and the focus and help request are reset so
// that values left in the script variables do not carry over.
int32_t TGallery::Init() {
    for (const char* slot : kNameSlots) TextSlotTable::SetText(slot, kNoName);
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "gallery_base", nullptr));
    m_helpPanel = static_cast<TMenuHelp*>(AddChild(new TMenuHelp));
    m_select.Set(0);
    m_help.Set(0);
    return vor::TASK_RUNNING;
}

int32_t TGallery::Update() {
    switch (m_mode) {
        case MODE_TOP:
            return UpdateTop();
        case MODE_PROFILE:
            return UpdateProfile();
        case MODE_SOUND:
            return UpdateSound();
        case MODE_ILLUSTRATIONS:
            return UpdateIllustrations();
        default:
            // Reached in MODE_LEAVE. The parent is told before the task reports itself finished.
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_exitCode);
            return vor::TASK_FINISHED;
    }
}

// m_run is handed over by address and may still be null afterwards, which is why its users test it
// before asking for the image.
void TGallery::StartModeLayout(const char* name) {
    AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, name, &m_run));
}

void TGallery::NextMode() {
    const int32_t select = m_select.Get();
    if (m_mode == MODE_TOP) {
        // Rows 0, 1 and 2 become modes 1, 2 and 3; row 3 gives 4, which is MODE_LEAVE as well. The
        // model viewer exists only once the profile has been entered, hence the null test.
        if (select < 0 && m_model != nullptr) m_model->GetState()->HideCurrent();
        // Any entry past the menu's leaves, the largest a script can give too.
        m_mode = select < 0 || select >= MODE_LEAVE ? MODE_LEAVE : select + 1;
    } else if (select < 0) {
        // Puts the focus back on the top entry that led here: the sound player is mode 2, so row
        // 1. This has to happen before m_mode is overwritten.
        m_select.Set(m_mode - 1);
        m_mode = MODE_TOP;
    }
    // Each mode sets itself up at step 0; keeping the old step would skip its layout or, for the
    // illustrations, its list.
    m_step = 0;
}

// Serves a help request once: 1 shows the focused row's line and a negative value clears the
// panel, and both put the variable back to 0.
void TGallery::HelpLine(int32_t base) {
    const int32_t help = m_help.Get();
    if (help == 1) {
        m_help.Set(0);
        if (m_helpPanel != nullptr) {
            // Summed in 64 bits and capped, because a script could store a row near INT32_MAX and
            // adding the base would overflow.
            m_helpPanel->SetHelpId(int32_t(std::min<int64_t>(int64_t(base) + m_select.Get(), INT32_MAX)), 2);
            m_helpPanel->Refresh();
        }
    } else if (help < 0) {
        m_help.Set(0);
        if (m_helpPanel != nullptr) m_helpPanel->Clear();
    }
}

void TGallery::MouseHits(int32_t first, int32_t last, float width, float height, float dy) {
    const vor::Mouse mouse = vor::GetMouse(0);
    TAvsImage* image = m_run != nullptr ? TAvsRun::GetAvsImage(m_run) : nullptr;
    VariableHandle next("$gallery_mouseon_next_flg");
    VariableHandle back("$gallery_mouseon_back_flg");
    // A click is taken only while the flag is 0, so a second one cannot replace a click that has
    // not been consumed yet.
    if (image != nullptr && mouse.IsPressed(GALLERY_LEFT) && next.Get() == 0) {
        for (int32_t k = first; k <= last; ++k) {
            char name[32], baseName[40];
            std::snprintf(name, sizeof(name), "profile_frame_a_%d", k);
            std::snprintf(baseName, sizeof(baseName), "profile_frame_a_%d_base", k);
            CgParams* entry = nullptr;
            CgParams* base = nullptr;
            image->FindPart(int32_t(vor::CalcNameHash(name)), &entry);
            image->FindPart(int32_t(vor::CalcNameHash(baseName)), &base);
            // A layout may lack some of the entries; those are passed over rather than ending the
            // search.
            if (entry == nullptr || base == nullptr) continue;
            if (IsMouseInRectEx((entry->m_x + base->m_x) * base->m_scaleX, (entry->m_y + base->m_y + dy) * base->m_scaleY,
                                width, height, false)) {
                // Stored as k + 1 so that 0 keeps meaning no click: row 0 gives 1, row 4 gives 5.
                // The loop runs on after a hit, so where rectangles overlap the highest row wins.
                next.Set(k + 1);
                m_select.Set(k);
            }
        }
    }
    if (mouse.IsPressed(GALLERY_RIGHT) && back.Get() == 0) back.Set(1);
}

int32_t TGallery::UpdateTop() {
    if (m_step == 0) {
        StartModeLayout("gallery");
        m_step = 1;
        return vor::TASK_RUNNING;
    }
    MouseHits(0, 2, 510.0f, 60.0f, 5.0f);
    // A negative row is a request to go back and must reach NextMode unchanged, so the selector is
    // not run on it.
    if (int32_t row = m_select.Get(); row >= 0) {
        int32_t column = 0;
        vor::Selector(0, 1, 3, vor::Selector::MODE_WRAP).Step(&column, &row);
        m_select.Set(row);
    }
    HelpLine(HELP_TOP);
    return vor::TASK_RUNNING;
}

// Steps: 0 starts the layout, 1 fills the names, 2 takes input, 3 follows the open window, 4
// refreshes the names after a model change and returns to 3.
int32_t TGallery::UpdateProfile() {
    switch (m_step) {
        case 0:
            StartModeLayout("profilemenu");
            m_step = 1;
            // The viewer is created on the first visit and kept, so later visits neither raise the
            // loading flag nor wait.
            if (m_model == nullptr) {
                m_model = static_cast<TGalleryModel*>(AddChild(new TGalleryModel));
                VariableHandle("$nowloading").Set(1);
                return vor::TASK_WAITING;
            }
            return vor::TASK_RUNNING;
        case 1:
            ShowProfileNames();
            m_step = 2;
            return vor::TASK_RUNNING;
        case 2:
            ProfileInput();
            return vor::TASK_RUNNING;
        case 3:
            ProfileListResult();
            // ProfileListResult sets step 4 when a new character or costume was accepted; only
            // then does the task wait.
            return m_step == 4 ? vor::TASK_WAITING : vor::TASK_RUNNING;
        default:
            ShowProfileNames();
            ResumeWindow();
            m_step = 3;
            return vor::TASK_RUNNING;
    }
}

void TGallery::ShowProfileNames() {
    const ModelViewerState* state = m_model != nullptr ? m_model->GetState() : nullptr;
    auto name = [&](int32_t list, int32_t n) {
        const char* text = state != nullptr ? state->GetEntryName(list, n) : nullptr;
        return text != nullptr ? text : kNoName;
    };
    TextSlotTable::SetText("name1", name(ModelViewerState::LIST_CHARACTERS, m_character));
    TextSlotTable::SetText("name2", name(ModelViewerState::LIST_COSTUMES, m_costume));
    TextSlotTable::SetText("name3", name(ModelViewerState::LIST_ACTIONS, m_action));
    const char* voice = state != nullptr ? state->GetEntryName(ModelViewerState::LIST_VOICES, m_voiceEntry) : nullptr;
    TAvsImage* image = m_run != nullptr ? TAvsRun::GetAvsImage(m_run) : nullptr;
    CgParams* frame = nullptr;
    vor::zodiv::C2DObject* window = nullptr;
    if (image != nullptr) {
        image->FindPart(int32_t(vor::CalcNameHash("profile_frame_a_3")), &frame);
        window = image->FindPart(int32_t(vor::CalcNameHash("profile_window_00_3")));
    }
    // The voice entry's missing name is what disables the voice row: ProfileInput steps over it
    // and refuses clicks on it while this flag is set, and the row is dimmed below.
    m_noVoices = voice == nullptr ? 1 : 0;
    TextSlotTable::SetText("name4", voice != nullptr ? voice : kNoName);
    if (frame != nullptr) frame->m_alpha = voice != nullptr ? 1.0f : 0.25f;
    if (window != nullptr) window->SetVisible(voice != nullptr);
}

void TGallery::ProfileInput() {
    // Must come before HelpLine, which resets the request to 0 and would hide it from this test.
    if (m_help.Get() == 1) ShowProfileNames();
    HelpLine(HELP_PROFILE);
    if (m_select.Get() >= 0) {
        if ((vor::GetPad(0).GetPressed() & PAD_DECIDE) != 0) {
            OpenProfileList();
            return;
        }
        int32_t row = m_select.Get(), column = 0;
        const int32_t old = row;
        vor::Selector(0, 1, PROFILE_ROWS, vor::Selector::MODE_WRAP).Step(&column, &row);
        // The disabled voice row is stepped over.
        if (row == VOICE_ROW && m_noVoices != 0) row = 6 - old;
        if (row != old) {
            PlaySystemSe("008_sys_cursor", 1.0f);
            m_select.Set(row);
        }
    }
    // Read after the pad has moved the focus, so undoing a refused click returns to the row the
    // pad chose.
    const int32_t before = m_select.Get();
    VariableHandle next("$gallery_mouseon_next_flg");
    const int32_t nextBefore = next.Get();
    if (m_window == nullptr) {
        MouseHits(0, PROFILE_ROWS - 1, 300.0f, 40.0f, 0.0f);
    } else {
        // A right click counts only while no window is open.
        VariableHandle back("$gallery_mouseon_back_flg");
        const int32_t backBefore = back.Get();
        MouseHits(0, PROFILE_ROWS - 1, 300.0f, 40.0f, 0.0f);
        back.Set(backBefore);
    }
    // Comparing with the earlier value limits this to a click made in this update. A click on row
    // 3 turns the flag from 0 to 4; both flag and focus are then put back.
    if (m_noVoices != 0 && next.Get() == VOICE_ROW + 1 && nextBefore != next.Get()) {
        PlaySystemSe("007_sys_ng", 1.0f);
        next.Set(nextBefore);
        m_select.Set(before);
    }
    // MouseHits stores at most 5 here, so 7 is not a fresh click but a value set outside this
    // class; it opens the focused row.
    if (next.Get() == 7) {
        next.Set(0);
        OpenProfileList();
    }
}

void TGallery::OpenProfileList() {
    const ModelViewerState* state = m_model != nullptr ? m_model->GetState() : nullptr;
    m_openList = m_select.Get();
    // Leaves m_step and the wait flag alone, so the profile stays in its input step when nothing
    // can be opened.
    if (state == nullptr || m_openList < 0 || m_openList > PROFILE_TEXT_ROW) return;
    if (m_openList < PROFILE_TEXT_ROW) {
        const int32_t current[4] = {m_character, m_costume, m_action, m_voiceEntry};
        // Kept in a member because the window holds a pointer to this vector for as long as it is
        // open.
        m_names = state->GetList(m_openList);
        m_window = static_cast<GallProfWindowBase*>(
            AddChild(new TGalleryWindow(&m_names, current[m_openList], GALLERY_LIST_CLOSED, 0)));
    } else {
        m_window = static_cast<GallProfWindowBase*>(AddChild(new TProfileWindow(state->GetProfileText(), GALLERY_LIST_CLOSED)));
    }
    PlaySystemSe("002_sys_decision1", 1.0f);
    m_wait.Set(1);
    m_step = 3;
}

void TGallery::ProfileListResult() {
    if (m_window != nullptr && m_openList != 0) {
        const vor::Mouse mouse = vor::GetMouse(0);
        VariableHandle back("$galleryprof_mouseon_back_flg");
        if (mouse.IsPressed(GALLERY_RIGHT) && back.Get() == 0) back.Set(1);
    }
    int32_t row = 0;
    if (!WindowDecided(&row) || m_model == nullptr) return;
    ModelViewerState* state = m_model->GetState();
    switch (m_openList) {
        case ModelViewerState::LIST_CHARACTERS:
            if (state->Choose(0, row)) {
                PlaySystemSe("002_sys_decision1", 1.0f);
                m_character = row;
                // Costume, action and voice indexes belong to the old character's lists, so they
                // start again at 0; the costume is read back from the viewer once it is ready.
                m_costume = m_action = m_voiceEntry = 0;
                for (const char* slot : {"name1", "name2", "name3", "name4"}) TextSlotTable::SetText(slot, kNoName);
                VariableHandle("$nowloading").Set(1);
                // Returns without resuming the window: it stays decided, and so takes no input,
                // until step 4 resumes it.
                m_step = 4;
                return;
            }
            break;
        case ModelViewerState::LIST_COSTUMES:
            if (state->Choose(1, row)) {
                PlaySystemSe("002_sys_decision1", 1.0f);
                m_costume = row;
                VariableHandle("$nowloading").Set(1);
                m_step = 4;
                return;
            }
            break;
        case ModelViewerState::LIST_ACTIONS:
            if (state->Choose(2, row)) {
                PlaySystemSe("002_sys_decision1", 1.0f);
                m_action = row;
                ShowProfileNames();
            }
            break;
        case ModelViewerState::LIST_VOICES:
            if (state->Choose(3, row)) {
                m_voiceEntry = row;
                ShowProfileNames();
            }
            break;
        default:
            break;
    }
    // Reached by action and voice choices and by any choice the viewer refused, none of which wait
    // for a load.
    ResumeWindow();
}

int32_t TGallery::UpdateSound() {
    switch (m_step) {
        case 0:
            StartModeLayout("soundmenu");
            if (m_sound == nullptr) {
                m_sound = static_cast<TGallerySound*>(AddChild(new TGallerySound(GALLERY_SOUND_READY, GALLERY_SOUND_LISTS)));
                VariableHandle("$nowloading").Set(1);
            }
            m_step = 1;
            break;
        case 1:
            HelpLine(HELP_SOUND);
            // Both are needed: the wait flag asks for a list and the focus says which one.
            if (m_select.Get() >= 0 && m_wait.Get() == 1) OpenSoundList();
            MouseHits(0, 0, 510.0f, 60.0f, 5.0f);
            break;
        default:
            SoundListResult();
            break;
    }
    return vor::TASK_RUNNING;
}

void TGallery::OpenSoundList() {
    m_openList = m_select.Get();
    m_names.clear();
    if (m_sound == nullptr || m_openList < 0 || m_openList > 1) {
        // Drops a request that cannot be met; otherwise step 1 would try it again on every update.
        m_wait.Set(0);
        return;
    }
    const int32_t count = m_openList == 0 ? m_sound->GetTrackCount() : m_sound->GetVoiceCount();
    for (int32_t i = 0; i < count; ++i)
        m_names.push_back(m_openList == 0 ? m_sound->GetTrackName(i) : m_sound->GetVoiceName(i));
    m_window = static_cast<GallProfWindowBase*>(
        AddChild(new TGalleryWindow(&m_names, m_openList == 0 ? m_track : m_voice, GALLERY_LIST_CLOSED, 0)));
    m_step = 2;
}

bool TGallery::WindowDecided(int32_t* row) const {
    if (m_window == nullptr || !m_window->IsDecided()) return false;
    *row = m_window->GetChosenRow();
    return true;
}

void TGallery::ResumeWindow() {
    if (m_window != nullptr) m_window->Resume();
}

void TGallery::SoundListResult() {
    int32_t row = 0;
    if (!WindowDecided(&row)) return;
    if (m_openList == 0) {
        // Step 2 is entered only by OpenSoundList after it found m_sound set, so the pointer is
        // used untested here.
        m_sound->PlayTrack(row);
        m_track = row;
    } else {
        m_sound->PlayVoice(row);
        m_voice = row;
    }
    ShowSoundNames();
    ResumeWindow();
}

void TGallery::ShowSoundNames() {
    const char* track = m_sound != nullptr ? m_sound->GetTrackName(m_track) : nullptr;
    const char* voice = m_sound != nullptr ? m_sound->GetVoiceName(m_voice) : nullptr;
    TextSlotTable::SetText("name5", track != nullptr ? track : kNoName);
    TextSlotTable::SetText("name6", voice != nullptr ? voice : kNoName);
}

int32_t TGallery::UpdateIllustrations() {
    if (m_step == 0) {
        const NameHash group = vor::CalcNameHash("Gallery");
        const int32_t count = FnameTable::CountKey(group, true, "ILLUST");
        m_names.clear();
        m_pictures.clear();
        for (int32_t i = 0; i < count; ++i) {
            // Locked pictures are left out, so list rows and picture numbers drift apart. With 0,
            // 2 and 5 unlocked, row 1 is picture 2, which m_pictures records.
            if (!IsIllustrationUnlocked(i)) continue;
            const char* name = GetBankText(ILLUSTRATION_NAME_GROUP, ILLUSTRATION_NAME_FIRST + i);
            // A picture without a name still gets an entry, keeping m_names and m_pictures the
            // same length.
            m_names.push_back(name != nullptr ? name : kNoName);
            m_pictures.push_back(i);
        }
        m_openList = 0;
        m_window = static_cast<GallProfWindowBase*>(AddChild(new TGalleryWindow(&m_names, 0, GALLERY_LIST_CLOSED, 1)));
        m_step = 1;
        return vor::TASK_RUNNING;
    }
    int32_t row = 0;
    if (!WindowDecided(&row)) return vor::TASK_RUNNING;
    const char* path = row >= 0 && size_t(row) < m_pictures.size()
                           ? FnameTable::GetPath(vor::CalcNameHash("Gallery"), vor::CalcNameHash("ILLUST"), 0,
                                                 m_pictures[size_t(row)])
                           : nullptr;
    if (path == nullptr) {
        ResumeWindow();
        return vor::TASK_RUNNING;
    }
    AddChild(new TGalleryIllustration(path, GALLERY_PICTURE_CLOSED));
    // The list stays decided while the picture is up; carrying on as running would find the same
    // decision and open the picture again. GALLERY_PICTURE_CLOSED resumes the list.
    return vor::TASK_WAITING;
}

int32_t TGallery::OnEvent(vor::TaskEventCode code) {
    switch (code) {
        case 0:
            NextMode();
            break;
        case GALLERY_LIST_CLOSED:
            // Dropped first, as the window has ended and WindowDecided and ResumeWindow rely on
            // null to mean that none is open.
            m_window = nullptr;
            m_select.Set(m_openList);
            m_wait.Set(0);
            if (m_mode == MODE_PROFILE) {
                m_step = 2;
            } else if (m_mode == MODE_SOUND) {
                if (m_sound != nullptr) m_sound->StopVoice();
                m_step = 1;
            } else if (m_mode == MODE_ILLUSTRATIONS) {
                // Replaces the row set above: the illustrations have no menu of their own, so
                // closing the list leads straight back to row 2 of the top menu.
                m_select.Set(MODE_ILLUSTRATIONS - 1);
                m_mode = MODE_TOP;
                m_step = 0;
            }
            break;
        case GALLERY_MODEL_READY:
            VariableHandle("$nowloading").Set(0);
            // The viewer's costume replaces the local index before the names are looked up with
            // it.
            if (m_model != nullptr) m_costume = m_model->GetState()->GetCostume();
            ShowProfileNames();
            break;
        case GALLERY_SOUND_READY:
            VariableHandle("$nowloading").Set(0);
            break;
        case GALLERY_SOUND_LISTS:
            ShowSoundNames();
            break;
        case GALLERY_PICTURE_CLOSED:
            ResumeWindow();
            break;
        default:
            break;
    }
    return vor::TASK_RUNNING;
}
