#pragma once
// The stage task every mode plays in: it builds the game scene (fields,
// actors, the frame's sound requests, the mode's extra task), loads the
// display's pictures and the party, starts the mode's stage script and from
// then on hands every code its scripts and placements post to the mode. It
// also carries the scripts' demo pause ("$demopause").
#include <cstdint>
#include <string>
#include <vector>

#include "GameControl.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsRun;

class TGameInit : public vor::zodiv::ZodivTask {
public:
    static constexpr const char* GAME_FOLDER = "make_data/AvsScript/Q5/game";
    static constexpr int32_t PACKAGE_SLOTS = 256;

    // The extra task (a score manager, or null) joins the scene; keepParty
    // keeps the party records as they are instead of rebuilding them from
    // "$player1".."$player4".
    TGameInit(const char* folder, const char* script, vor::Task* extra, bool keepParty);
    ~TGameInit() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // A stage script under the agent, in the script slot.
    TAvsRun* RunScript(const char* folder, const char* name);
    // The scene stands still (actors, extra task, sound requests) with the
    // game sounds held; Resume lets it go again.
    void Suspend();
    void Resume();

    // Where the stage is, for traces and tests.
    enum class Step { LoadHud, LoadParty, WaitParty, ItemSetup, WaitItems, Playing, DemoPause };
    Step GetStep() const { return m_step; }
    TAvsRun* GetScript() const { return m_script; }
    const std::string& GetScriptName() const { return m_scriptName; }
    vor::Task* GetAgent() const { return m_agent; }
    vor::Task* GetExtra() const { return m_extra; }

private:
    class ScriptAgent;
    using UpdateStep = int32_t (TGameInit::*)();
    using EventStep = int32_t (TGameInit::*)(vor::TaskEventCode);

    void Go(Step step, UpdateStep update, EventStep event);
    int32_t Ignore(vor::TaskEventCode code);
    int32_t HudLoaded(vor::TaskEventCode code);
    int32_t LoadParty();
    int32_t PartyLoaded(vor::TaskEventCode code);
    int32_t ItemSetup();
    int32_t ItemsReady(vor::TaskEventCode code);
    int32_t Forward(vor::TaskEventCode code);
    int32_t DemoPauseWatch();
    int32_t DemoPauseWait();
    void PostToMode(vor::TaskEventCode code);
    // A code of the stage scripts (from the agent). Until the item control
    // is ready they wait, in order, and then reach the mode one a frame.
    void TakeScriptCode(vor::TaskEventCode code);

    CGameControl m_control;
    std::string m_folder;
    std::string m_scriptName;
    vor::TaskAgent* m_agent = nullptr;
    TAvsRun* m_script = nullptr;  // cleared by the runner when it ends
    vor::Task* m_extra;
    vor::Task* m_actors = nullptr;
    vor::Task* m_update = nullptr;
    bool m_keepParty;
    float m_savedTimeScale = 1.0f;
    VariableHandle m_demoPause{"$demopause"};
    std::vector<vor::TaskEventCode> m_heldCodes;
    Step m_step = Step::LoadHud;
    UpdateStep m_updateStep = nullptr;
    EventStep m_eventStep = &TGameInit::HudLoaded;
};

// Each party slot's actor carries its slot's record and is linked to the
// actor of the character's transformed form. Nothing without actors.
void LinkPartyActors();
// The party choice of the story, mission and practice modes: once the
// stage's script asks for it ("$story_chr_select" 2) the battle setting opens
// as the mode's child, whose close is the mode's next event; true when it
// opened. Its close lets the script go on ("$story_chr_select" 1).
bool OpenPartyChoice(vor::Task* mode);
void ClosePartyChoice();
// The party the battle setting chose, once the stage's load has made its
// actors: the records are rebuilt from "$player1".."$player4" (those the
// stage started with were for the party before the choice) and linked.
void TakeChosenParty();
