/*
 * Loads sound data through a chain of tasks: Init starts a child, Update waits, and OnEvent moves
 * on when the child's code arrives. File paths come from hashed names, and TLoad gets the address
 * of m_size, which OnEvent reads together with GetLoadBuffer. TSndSetup must have its settings in
 * before it starts TSndLoad, since RegisterSheet is called only when the manager exists. Each way
 * out goes through a Finish that posts m_eventCode, so a missing path does not leave the parent
 * waiting.
 */
#include "SoundLoad.h"

#include "FnameTable.h"
#include "Sound.h"
#include "TLoad.h"
#include "ZodivPrint.h"

namespace {

constexpr vor::TaskEventCode kReadFailed = -1;

// The path of (group "SOUND", name, type), first match; null when missing.
const char* SoundPath(const std::string& name, const char* type) {
    return FnameTable::GetPath(vor::CalcNameHash("SOUND"), vor::CalcNameHash(name.c_str()), vor::CalcNameHash(type), 0);
}

// A task without a parent finishes without posting.
int32_t PostAndFinish(vor::Task* task, vor::TaskEventCode code) {
    if (vor::Task* parent = task->GetParent()) parent->PostEvent(code);
    return vor::TASK_FINISHED;
}

}  // namespace

// --- TSndSetup --------------------------------------------------------------

TSndSetup::TSndSetup(int32_t sheetId, const char* sheetName, vor::TaskEventCode eventCode)
    : m_sheetId(sheetId), m_sheetName(sheetName ? sheetName : ""), m_eventCode(eventCode) {}

int32_t TSndSetup::Finish() {
    return PostAndFinish(this, m_eventCode);
}

int32_t TSndSetup::Init() {
    // The global settings are read once per run.
    if (CSound::Exists()) return Finish();
    m_size = 0;
    const char* path = SoundPath(m_sheetName, "ACF");
    if (!path || !AddChild(new TLoad(path, &m_size, ACF_LOADED, kReadFailed, 0))) return Finish();
    return vor::TASK_WAITING;
}

int32_t TSndSetup::Update() {
    return vor::TASK_WAITING;
}

// SHEET_LOADED from the TSndLoad child and a failed settings read both take the first return;
// after a failed read no sheet is loaded.
int32_t TSndSetup::OnEvent(vor::TaskEventCode code) {
    if (code != ACF_LOADED) return Finish();
    // An empty settings file creates no manager; the sheet is still read, but TSndLoad then skips
    // its registration.
    if (m_size >= 1) CSound::Create(GetLoadBuffer(), uint32_t(m_size));
    if (!AddChild(new TSndLoad(m_sheetName.c_str(), m_sheetId, SHEET_LOADED))) return Finish();
    return vor::TASK_WAITING;
}

// --- TSndLoad ---------------------------------------------------------------

TSndLoad::TSndLoad(const char* sheetName, int32_t sheetId, vor::TaskEventCode eventCode)
    : m_sheetName(sheetName ? sheetName : ""), m_sheetId(sheetId), m_eventCode(eventCode) {}

int32_t TSndLoad::Finish() {
    return PostAndFinish(this, m_eventCode);
}

int32_t TSndLoad::Init() {
    m_size = 0;
    const char* path = SoundPath(m_sheetName, "ACB");
    if (!path || !AddChild(new TLoad(path, &m_size, SHEET_LOADED, kReadFailed, 0))) return Finish();
    return vor::TASK_WAITING;
}

int32_t TSndLoad::Update() {
    return vor::TASK_WAITING;
}

int32_t TSndLoad::OnEvent(vor::TaskEventCode code) {
    if (code == SHEET_LOADED) {
        // A missing wave bank does not stop the registration; an empty path is passed in its
        // place.
        const char* awb = SoundPath(m_sheetName, "AWB");
        if (CSound::Exists())
            CSound::RegisterSheet(m_sheetId, GetLoadBuffer(), uint32_t(m_size), awb ? awb : "");
        return Finish();
    }
    if (code == kReadFailed) {
        // The parent waits for exactly one event: a sheet that cannot be read
        // is left out rather than stalling it.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Cue sheet %s could not be read\n", m_sheetName.c_str());
        return Finish();
    }
    return GetState();
}
