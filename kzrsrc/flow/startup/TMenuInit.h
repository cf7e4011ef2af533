#pragma once
// The menu scene: the shared package cache, a task agent under which the
// menu scripts and the menu controller run (their codes reach this task's
// parent through it), the scene's field manager, and the menu characters'
// script. It reports once the scene has loaded and again with the main
// menu's choice, then ends with the scene. Menus that end without a choice
// open again.
#include <cstdint>

#include "ZodivTask.h"

class TAvsRun;

class TMenuInit : public vor::zodiv::ZodivTask {
public:
    // The menu the menus reopen at (0 main menu, 2 chapter select, 3
    // missions, 4 practice).
    explicit TMenuInit(int32_t returnMode);
    ~TMenuInit() override;

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // A script run under the agent; its end reaches this task's parent.
    TAvsRun* RunScript(const char* folder, const char* name);
    // Opens the menus, after the loading tips while the players' models load.
    void StartMenu();

    int32_t GetReturnMode() const { return m_returnMode; }
    vor::Task* GetAgent() const { return m_agent; }

private:
    using UpdateStep = int32_t (TMenuInit::*)();
    using EventStep = int32_t (TMenuInit::*)(vor::TaskEventCode);

    int32_t WaitLoaded();
    int32_t WaitPlayers();
    int32_t Forward(vor::TaskEventCode code);
    int32_t MenuResult(vor::TaskEventCode code);
    void OpenMenu();
    // A menu controller still runs under the agent.
    bool IsMenuOpen() const;

    vor::TaskAgent* m_agent = nullptr;
    int32_t m_returnMode;
    UpdateStep m_update = &TMenuInit::WaitLoaded;
    EventStep m_event = &TMenuInit::Forward;
};

// A dialog task without behaviour of its own: it runs until its parent
// deletes it.
class TMsgDialog : public vor::zodiv::ZodivTask {
public:
    explicit TMsgDialog(int32_t kind);
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
};
