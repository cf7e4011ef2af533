/*
 * Holds what a chapter carries from one placement to the next, reached through one global pointer
 * that the constructor sets and the destructor clears. Finished entries of a placement state are
 * merged into the end list, and a changed chapter tag empties that list, so a new tag has to be
 * set before the new chapter's entries are added. The gimmick records are updated each frame,
 * looked up by name, and matched with saved entries by slot index. A record in state 2 offers its
 * demo number until the demo's start moves it to state 4.
 */
#include "ChapterCtrl.h"

#include <cstdio>
#include <cstring>

#include "PlacementData.h"
#include "ScriptVariables.h"
#include "ZodivPrint.h"
#include "win32/Win32Debug.h"

namespace {

TChapterCtrl* g_chapterCtrl = nullptr;

constexpr const char* kChapterSource = "kzrsrc/placement/TChapterCtrl";

bool SameEntry(const DoneInfo& a, const DoneInfo& b) { return a.m_kind == b.m_kind && a.m_param == b.m_param; }

}  // namespace

TChapterCtrl* TChapterCtrl::Create() {
    if (g_chapterCtrl != nullptr && platform::win32::IsDebuggerPresent()) platform::win32::DebugBreak();
    return new TChapterCtrl;
}

TChapterCtrl* TChapterCtrl::GetInstance() { return g_chapterCtrl; }

TChapterCtrl::TChapterCtrl() {
    g_chapterCtrl = this;
    VariableHandle("$warp_id").Set(0);
}

TChapterCtrl::~TChapterCtrl() {
    VariableHandle("$warp_id").Set(0);
    // A second control may have become the current one meanwhile; the older one must not clear the
    // pointer to it.
    if (g_chapterCtrl == this) g_chapterCtrl = nullptr;
}

int32_t TChapterCtrl::Update() {
    for (CGimmick& gimmick : m_gimmicks) gimmick.Update();
    return vor::TASK_RUNNING;
}

bool TChapterCtrl::SetChapterTag(const char* tag) {
    const char* text = tag != nullptr ? tag : "";
    // Compares 63 characters, as many as the buffer keeps, so an overlong tag still matches its
    // own shortened copy. Null counts as the empty tag.
    if (std::strncmp(m_chapterTag, text, sizeof m_chapterTag - 1) == 0) return false;
    std::snprintf(m_chapterTag, sizeof m_chapterTag, "%s", text);
    m_endList.clear();
    return true;
}

void TChapterCtrl::AddEndInfo(const PlacementState& state) {
    for (const DoneInfo& entry : state.m_done) {
        if (entry.m_kind == DONE_LOAD) continue;
        bool listed = false;
        // The search covers entries pushed during this same call, so a duplicate within the
        // state's own list is added once.
        for (const DoneInfo& known : m_endList) listed = listed || SameEntry(known, entry);
        if (!listed) m_endList.push_back(entry);
    }
}

CGimmick* TChapterCtrl::FindGimmick(const char* name) {
    if (name == nullptr) return nullptr;
    for (CGimmick& gimmick : m_gimmicks)
        if (gimmick.m_state != 0 && std::strcmp(gimmick.m_name, name) == 0) return &gimmick;
    return nullptr;
}

// The record is not marked as taken here: until its state leaves 0, the next call returns the same
// one.
CGimmick* TChapterCtrl::GetFreeGimmick() {
    for (CGimmick& gimmick : m_gimmicks)
        if (gimmick.m_state == 0) return &gimmick;
    Zodiv::ReportAssertionFailure(kChapterSource, 0, "\nギミックが一杯一杯。\n");
    return nullptr;
}

int32_t TChapterCtrl::GetRequestedDemo() const {
    for (const CGimmick& gimmick : m_gimmicks)
        if (gimmick.m_state == 2 && gimmick.m_number >= 0) return gimmick.m_number;
    return -1;
}

void TChapterCtrl::OnDemoStarted(int32_t demo) {
    for (CGimmick& gimmick : m_gimmicks) {
        if (gimmick.m_state != 2 || gimmick.m_number != demo) continue;
        gimmick.RequestState(4);
        return;
    }
}

SavedGimmickSlot TChapterCtrl::GetGimmickSave(int32_t slot) const {
    SavedGimmickSlot saved{};
    if (slot < 0 || slot >= GIMMICK_COUNT) return saved;
    const CGimmick& gimmick = m_gimmicks[slot];
    std::snprintf(saved.m_name, sizeof saved.m_name, "%.31s", gimmick.m_name);
    const CGimmickState state = gimmick.GetState();
    saved.m_state = state.m_state;
    saved.m_switchReported = state.m_active;
    return saved;
}

void TChapterCtrl::RestoreGimmicks() {
    const PlacementStateBlock* block = GetPlacementState(-1);
    if (block == nullptr) return;
    for (int32_t i = 0; i < GIMMICK_COUNT; ++i) {
        const SavedGimmickSlot& saved = block->m_gimmicks[i];
        // The saved name is a raw 32 bytes: it need not end in a NUL.
        char name[sizeof saved.m_name + 1];
        std::snprintf(name, sizeof name, "%.*s", int(sizeof saved.m_name), saved.m_name);
        // A record that now stands for another gimmick leaves the old one's actor.
        m_gimmicks[i].Rename(name);
        m_gimmicks[i].SetState(saved.m_state);
    }
}
