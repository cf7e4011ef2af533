/*
 * Loads cue sheets one at a time through child loader tasks that report back by event. The
 * start-up task makes the system sheet, loads its English partner once that is ready, then posts 0
 * to its parent and ends, also when a step fails. The other task keeps a list of entries: Init
 * starts a loader for the first waiting entry, and the loader's event marks that entry loaded and
 * sends the task back to Init. Once none waits, Init posts the done value, and Update looks for
 * entries added since.
 */
#include "SoundSheets.h"

#include "FnameTable.h"
#include "Sound.h"
#include "SoundLoad.h"
#include "SoundRequest.h"

namespace {

enum : vor::TaskEventCode { SYSTEM_READY = 1, SYSTEM_EN_READY = 2, SHEET_DONE = 0x80 };

constexpr int32_t kSystemEnglishSheet = 21;

}  // namespace

// --- TSystemSoundLoad -------------------------------------------------------

namespace {

int32_t PostZeroAndFinish(vor::Task* task) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(0);
    return vor::TASK_FINISHED;
}

}  // namespace

int32_t TSystemSoundLoad::Init() {
    if (!AddChild(new TSndSetup(SHEET_SYSTEM, "SYSTEM", SYSTEM_READY))) return PostZeroAndFinish(this);
    return vor::TASK_WAITING;
}

int32_t TSystemSoundLoad::Update() {
    return vor::TASK_WAITING;
}

int32_t TSystemSoundLoad::OnEvent(vor::TaskEventCode code) {
    if (code == SYSTEM_READY && AddChild(new TSndLoad("SYSTEM_EN", kSystemEnglishSheet, SYSTEM_EN_READY)))
        return vor::TASK_WAITING;
    return PostZeroAndFinish(this);
}

// --- TSoundDataManager ------------------------------------------------------

TSoundDataManager::TSoundDataManager(vor::TaskEventCode doneValue) : m_doneValue(doneValue) {}

TSoundDataManager::~TSoundDataManager() {
    for (const Entry& entry : m_entries) CSound::ReleaseSheet(entry.m_sheetId);
}

bool TSoundDataManager::IsListed(const char* sheetName) const {
    const NameHash name = vor::CalcNameHash(sheetName);
    for (const Entry& entry : m_entries)
        if (vor::CalcNameHash(entry.m_name.c_str()) == name) return true;
    return false;
}

void TSoundDataManager::Append(const char* sheetName) {
    // A sheet's id is its position among the distinct cue-sheet names.
    const NameHash group = vor::CalcNameHash("SOUND");
    const NameHash name = vor::CalcNameHash(sheetName);
    const int32_t sheets = FnameTable::CountUnique(group, false, "ACB");
    for (int32_t n = 0; n < sheets; ++n) {
        if (vor::CalcNameHash(FnameTable::GetUnique(group, n, false, "ACB")) == name) {
            m_entries.push_back({n, sheetName, SHEET_WAITING});
            return;
        }
    }
}

bool TSoundDataManager::AddSheet(const char* sheetName, vor::TaskEventCode doneValue) {
    // A listed name is turned away before the done value is replaced, so the stored one stays.
    if (!sheetName || IsListed(sheetName)) return false;
    Append(sheetName);
    m_doneValue = doneValue;
    // Both languages of a voice sheet are loaded, whatever the option says.
    const char* partner = GetEnglishPartnerName(sheetName);
    if (partner && !IsListed(partner)) Append(partner);
    return true;
}

TSoundDataManager::Entry* TSoundDataManager::FirstWaiting() {
    for (Entry& entry : m_entries)
        if (entry.m_state == SHEET_WAITING) return &entry;
    return nullptr;
}

int32_t TSoundDataManager::Init() {
    if (Entry* entry = FirstWaiting()) {
        if (AddChild(new TSndLoad(entry->m_name.c_str(), entry->m_sheetId, SHEET_DONE))) return vor::TASK_WAITING;
        // Marked loaded so that the next Init moves on to the following entry instead of trying
        // this one forever.
        entry->m_state = SHEET_LOADED;  // no loader could be made: left out
        return vor::TASK_CREATED;
    }
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_doneValue);
    return vor::TASK_RUNNING;
}

int32_t TSoundDataManager::Update() {
    // TASK_CREATED makes Init run again, so the done value is posted once more after sheets added
    // later.
    return FirstWaiting() ? vor::TASK_CREATED : vor::TASK_RUNNING;
}

int32_t TSoundDataManager::OnEvent(vor::TaskEventCode code) {
    if (!(code & SHEET_DONE)) return GetState();
    // One loader runs at a time and new entries go to the end, so the first waiting entry is the
    // one just loaded.
    if (Entry* entry = FirstWaiting()) entry->m_state = SHEET_LOADED;
    return vor::TASK_CREATED;
}
