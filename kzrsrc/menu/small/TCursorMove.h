#pragma once
// Moves one script picture part to the position that a script keeps in
// "$cursor_x" and "$cursor_y": over "$cursor_move_time" milliseconds, or at
// once when that is 0. A new target met mid-way starts again from where the
// part stands.
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
struct CgParams;

class TCursorMove : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t NAME_SIZE = 32;

    TCursorMove();

    // The name keeps at most 31 characters.
    void SetPart(TAvsImage* host, const char* name);
    int32_t Update() override;

private:
    char m_name[NAME_SIZE] = {};
    TAvsImage* m_host = nullptr;
    CgParams* m_part = nullptr;
    int32_t m_startX = 0;
    int32_t m_startY = 0;
    int32_t m_targetX = 0;
    int32_t m_targetY = 0;
    float m_clock = 0.0f;  // milliseconds
    VariableHandle m_cursorX;
    VariableHandle m_cursorY;
    VariableHandle m_moveTime;
};
