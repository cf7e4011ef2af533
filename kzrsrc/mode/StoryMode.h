#pragma once
// The story: it chains the stages of a chapter, moves from chapter to
// chapter (chapters 6 to 10 in any order from a hub after chapter 5),
// reacts to the pause's restart and give-up, and ends after the last
// chapter with the staff roll. Kinds: 1 a new story, 2 continue, 3 one
// chapter chosen in the chapter select (0 is the plain story as well).
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TGameInit;

class TStoryMode : public vor::zodiv::ZodivTask {
public:
    explicit TStoryMode(int32_t kind);
    ~TStoryMode() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The running story, or null.
    static TStoryMode* GetRunning();

    enum class Step { Playing, WaitSelect, WaitHud, Wait, ChapterResult, StaffRoll, Ended };
    Step GetStep() const { return m_step; }
    TGameInit* GetStage() const { return m_stage; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetPendingStart() const { return m_pendingStart; }

private:
    using UpdateStep = int32_t (TStoryMode::*)();
    using EventStep = int32_t (TStoryMode::*)(vor::TaskEventCode);

    void Go(Step step, UpdateStep update, EventStep event);
    // A new stage task playing a story script, with the score kind of the
    // story kind; the chapter control goes beside it.
    void MakeStage(const char* script, int32_t scoreKind, bool keepParty);
    void StartStage();
    void RunStageScript(const char* name);

    int32_t Playing();
    int32_t WaitSelect();
    int32_t WaitHud();
    int32_t Wait();
    int32_t Idle();
    int32_t StaffRoll();
    int32_t SelectDone(vor::TaskEventCode code);
    int32_t BeginStage(vor::TaskEventCode code);
    int32_t StageEvent(vor::TaskEventCode code);
    int32_t ResultAfterRestore(vor::TaskEventCode code);
    int32_t ResultDone(vor::TaskEventCode code);
    int32_t DataWait(vor::TaskEventCode code);
    int32_t UploadDone(vor::TaskEventCode code);
    int32_t EndMode(vor::TaskEventCode code);
    void ChapterEnd();
    int32_t NextChapter();
    int32_t FreeChapters();
    int32_t Finale();

    TGameInit* m_stage = nullptr;
    VariableHandle m_hud{"$hud"};
    VariableHandle m_chapter{"$chapter"};
    VariableHandle m_demoSkip{"$demoskip"};
    int32_t m_pendingStart = 0;
    int32_t m_kind;
    int32_t m_endedChapter = 0;
    bool m_initialised = false;
    Step m_step = Step::Playing;
    UpdateStep m_update = &TStoryMode::Playing;
    EventStep m_event = &TStoryMode::StageEvent;
};

// The fixed party of "$chapter" into "$player1".."$player4" (character-table
// rows; -1 an empty slot, which makes the stage open the party choice).
void SetStoryParty(int32_t kind);
