#pragma once
// The exit confirmation window. It lives for the whole game; while the shell
// asks whether to close (close state 1) it lets its script "exit_window" show
// the question, hands the player's input from the system input state to the
// script through named variables, and turns the script's answer into the
// close state: declined goes back to running, confirmed closes the window.
#include <cstdint>

#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;

class TExitWin : public vor::zodiv::ZodivTask {
public:
    TExitWin() = default;
    ~TExitWin() override;

    int32_t Init() override;
    int32_t Update() override;

    // The window's script runner and its picture host; null once the script
    // has ended.
    TAvsRun* GetRun() const { return m_run; }
    TAvsImage* GetImage() const;

private:
    void ReadInput();
    // True when button 1 of the system mouse was pressed on the part.
    bool IsClickOn(const char* part) const;

    TAvsRun* m_run = nullptr;  // cleared by the runner when it ends
    TAvsImage* m_image = nullptr;
};
