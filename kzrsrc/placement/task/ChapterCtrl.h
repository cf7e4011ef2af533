#pragma once
// The chapter control: the one task of a story or mission run that outlives
// the placements of a chapter. It carries the chapter's end list (what
// earlier placements of the chapter finished, which the next one takes over)
// and the twelve gimmick records of the chapter's fields, and it parents the
// checkpoint game saves so that they outlive the placement that asked.
#include <cstdint>
#include <vector>

#include "Gimmick.h"
#include "PlacementState.h"
#include "ZodivTask.h"

class TChapterCtrl : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { GIMMICK_COUNT = 12, TAG_SIZE = 64 };

    // Breaks into an attached debugger when a chapter control exists already;
    // the new one becomes the current one all the same.
    static TChapterCtrl* Create();
    static TChapterCtrl* GetInstance();

    TChapterCtrl();
    ~TChapterCtrl() override;
    TChapterCtrl(const TChapterCtrl&) = delete;
    TChapterCtrl& operator=(const TChapterCtrl&) = delete;

    int32_t Init() override { return vor::TASK_RUNNING; }
    // Every record runs its update, used or not.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode) override { return GetState(); }

    // A tag other than the stored one is stored and empties the end list
    // (true); the same tag changes nothing (false).
    bool SetChapterTag(const char* tag);
    const char* GetChapterTag() const { return m_chapterTag; }
    std::vector<DoneInfo> GetEndList() const { return m_endList; }
    // The state's done entries not yet listed (same kind and parameter),
    // kind 4 left out, in order.
    void AddEndInfo(const PlacementState& state);

    // The first used record of that name; null when none.
    CGimmick* FindGimmick(const char* name);
    // The first unused record; null, with an assertion report, when all
    // twelve are used.
    CGimmick* GetFreeGimmick();
    CGimmick& GetGimmick(int32_t i) { return m_gimmicks[i]; }
    // The first record (in slot order) asking for a chapter demo: state 2
    // with a number of 0 or more; -1 when none.
    int32_t GetRequestedDemo() const;
    // The first such record whose number is the demo goes on to state 4.
    void OnDemoStarted(int32_t demo);
    // The saved form of slot 0 to 11; an empty entry for any other slot.
    SavedGimmickSlot GetGimmickSave(int32_t slot) const;
    // Names and states back from the placement block of the current play;
    // nothing without one. The active word is not restored.
    void RestoreGimmicks();

private:
    char m_chapterTag[TAG_SIZE] = {};
    std::vector<DoneInfo> m_endList;
    CGimmick m_gimmicks[GIMMICK_COUNT];
};
