/*
 * Loads in small steps, one per run of Init, and then plays entries by index. m_step holds the
 * next step and is moved on before a wait, so a report that arrives while the task waits simply
 * continues from there. The parent hears first that the lists are read and then that the voices
 * are ready, even when the group has no list file or no voice sheet. Names and cues come out of
 * m_lists, which is emptied before the list file it was read from is released.
 */
#include "GallerySound.h"

#include "CSmartCatAsset.h"
#include "FnameTable.h"
#include "GameControl.h"
#include "NameHash.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"

namespace {

constexpr const char* GALLERY_GROUP = "Gallery";
constexpr vor::TaskEventCode LIST_LOADED = 0, LIST_LOAD_FAILED = -1;
constexpr vor::TaskEventCode VOICE_SHEETS_DONE = 1;

// Null for an index outside the list, which PlayTrack and PlayVoice take as nothing to play. The
// pointer comes straight from the entry, so it must not be kept once m_lists is replaced.
const char* EntryName(const std::vector<gallery::ListEntry>& entries, int32_t n, bool display) {
    if (n < 0 || size_t(n) >= entries.size()) return nullptr;
    return display ? entries[size_t(n)].m_display : entries[size_t(n)].m_name;
}

}  // namespace

TGallerySound::TGallerySound(vor::TaskEventCode voicesCode, vor::TaskEventCode listsCode)
    : m_listsCode(listsCode), m_voicesCode(voicesCode) {
    m_voices = static_cast<TSoundDataManager*>(AddChild(new TSoundDataManager(0)));
    // The manager's first report (nothing to load yet) starts the loading.
    SetState(vor::TASK_WAITING);
}

TGallerySound::~TGallerySound() {
    // Has to run before the lists are emptied, as it needs the first track's cue. m_lastTrack is 0
    // both when no track was played and when the first was played last, and then the music is left
    // alone.
    if (m_lastTrack != 0 && !m_lists.m_tracks.empty()) PlayBgm(m_lists.m_tracks[0].m_name, 1.0f, true);
    StopVoice();
    m_lists = gallery::SoundList{};
    DropListFile();
}

void TGallerySound::DropListFile() {
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (m_listName.empty() || cache == nullptr) return;
    int32_t count = 0;
    const int32_t pair = cache->Remove(m_listName.c_str(), &count);
    // The buffer is reset only when no reference is left, so a file that another holder still uses
    // stays loaded.
    if (pair >= 0 && count <= 0) cache->ResetBuff(pair);
    m_listName.clear();
}

int32_t TGallerySound::Init() {
    const NameHash group = vor::CalcNameHash(GALLERY_GROUP);
    const NameHash sound = vor::CalcNameHash("SOUND");
    switch (m_step) {
        case 0: {
            const NameHash listBin = vor::CalcNameHash("LIST_BIN");
            const char* path = FnameTable::GetPath(group, sound, listBin, m_counter);
            const char* base = FnameTable::GetBaseName(group, sound, listBin, m_counter);
            ++m_counter;
            m_step = 1;
            m_lists = gallery::SoundList{};
            CSmartCatAsset* cache = GetSmartCatAsset();
            // A file that cannot be found does not stop the loading: m_step and m_counter have
            // already moved on, so the next run takes the next file or reads the lists.
            if (path == nullptr || base == nullptr || cache == nullptr) return vor::TASK_CREATED;
            // Only the last file's lists are read: an earlier one's reference goes.
            if (m_listName != base) DropListFile();
            int32_t count = 0;
            // A repeated base name keeps the reference already held: Find leaves count at 0, so no
            // load follows. After Add, a count of 1 marks the first reference, and only then is
            // the file loaded here.
            const int32_t pair = m_listName == base ? cache->Find(base) : cache->Add(base, &count);
            if (pair < 0) return vor::TASK_CREATED;
            m_listName = base;
            if (count != 1) return vor::TASK_CREATED;  // held already: no load
            AddChild(new vor::zodiv::TLoadCatAsset(path, cache->GetManager().GetAsset(pair), LIST_LOADED,
                                                   LIST_LOAD_FAILED, 0));
            return vor::TASK_WAITING;
        }
        case 1:
            // m_counter is already one past the file just handled. With two files it is 1 after
            // the first, so step 0 runs again, and 2 after the second, so the lists are read. With
            // no file it is 1 against 0, and empty lists are reported.
            if (m_counter < FnameTable::Count(GALLERY_GROUP, "SOUND", "LIST_BIN")) {
                m_step = 0;
                return vor::TASK_CREATED;
            }
            m_counter = 0;
            ReadLists();
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_listsCode);
            m_step = 2;
            return vor::TASK_CREATED;
        case 2: {
            const NameHash voice = vor::CalcNameHash("VOICE");
            const int32_t sheets = FnameTable::Count(GALLERY_GROUP, "SOUND", "VOICE");
            // No voice sheets: nothing to wait for, and the gallery's loading
            // mark goes only with the ready report.
            if (sheets == 0 || m_voices == nullptr) {
                m_step = 3;
                return vor::TASK_CREATED;
            }
            for (int32_t i = 0; i < sheets; ++i) {
                const char* base = FnameTable::GetBaseName(group, sound, voice, i);
                // The sheet is added under the base name without its first character; the test for
                // an empty string keeps base + 1 inside the string.
                if (base != nullptr && base[0] != '\0') m_voices->AddSheet(base + 1, VOICE_SHEETS_DONE);
            }
            m_step = 3;
            // Sheets that were listed already or that the sound group lacks
            // load nothing, and the manager would not report.
            for (const TSoundDataManager::Entry& entry : m_voices->GetEntries())
                if (entry.m_state == TSoundDataManager::SHEET_WAITING) return vor::TASK_WAITING;
            return vor::TASK_CREATED;
        }
        default:
            if (vor::Task* parent = GetParent()) parent->PostEvent(m_voicesCode);
            return vor::TASK_RUNNING;
    }
}

void TGallerySound::ReadLists() {
    m_lists = gallery::SoundList{};
    CSmartCatAsset* cache = GetSmartCatAsset();
    if (m_listName.empty() || cache == nullptr) return;
    const int32_t pair = cache->Find(m_listName.c_str());
    CCatAsset* slot = pair >= 0 ? cache->GetManager().GetAsset(pair) : nullptr;
    uint32_t size = 0;
    const uint8_t* data = slot != nullptr ? CCatAssetManager::GetData(slot, 0, gallery::LIST_DATA_TYPE, &size) : nullptr;
    const gallery::ListError error = gallery::ReadSoundList(data, size, &m_lists);
    if (error != gallery::LIST_OK)
        Zodiv::PrintTTY(Zodiv::PTTY_MESSAGE, "gallery: sound list \"%s\" not read: %s\n", m_listName.c_str(),
                        gallery::DescribeListError(error));
}

int32_t TGallerySound::Update() { return vor::TASK_RUNNING; }

// The code is not looked at, so LIST_LOAD_FAILED moves the steps on just as LIST_LOADED does.
int32_t TGallerySound::OnEvent(vor::TaskEventCode) {
    // While waiting any report runs the next load step; otherwise the state stays.
    return GetState() == vor::TASK_WAITING ? vor::TASK_CREATED : GetState();
}

const char* TGallerySound::GetTrackName(int32_t n) const { return EntryName(m_lists.m_tracks, n, true); }

const char* TGallerySound::GetVoiceName(int32_t n) const { return EntryName(m_lists.m_voices, n, true); }

void TGallerySound::PlayTrack(int32_t n) {
    const char* cue = EntryName(m_lists.m_tracks, n, false);
    if (cue == nullptr) return;
    PlayBgm(cue, 1.0f, true);
    // Stored only for a valid entry, so a refused index changes neither the music nor what the
    // destructor decides.
    m_lastTrack = n;
}

void TGallerySound::PlayVoice(int32_t n) {
    // Comes before the lookup, so an index outside the list still silences the running voice.
    StopVoice();
    const char* cue = EntryName(m_lists.m_voices, n, false);
    if (cue != nullptr) m_voiceSlot = PlaySeAnySheet(cue, 1.0f, nullptr, nullptr);
}

void TGallerySound::StopVoice() {
    // A negative slot means that no voice is held. Forgetting the slot afterwards makes a second
    // call do nothing.
    if (m_voiceSlot >= 0) StopSoundSlot(m_voiceSlot);
    m_voiceSlot = -1;
}
