#pragma once
// One quick-time prompt: while it lives the game runs at a sixtieth of its
// speed, the prompt's screen effect shows the wanted input, and the player
// has a short window to give it. The outcome goes to "$qtk_result" (1 the
// input came in time, 2 it did not) for the script that added the prompt.
#include <cstdint>

#include "GameTables.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TQtkButtonCtrl : public vor::zodiv::ZodivTask {
public:
    // The gesture prompt table's row of the key, by its name hash.
    explicit TQtkButtonCtrl(NameHash key);
    // The same over other rows.
    TQtkButtonCtrl(NameHash key, const TouchPromptRow* rows, int32_t rowCount);
    // Normal speed again, however the prompt ended.
    ~TQtkButtonCtrl() override;

    int32_t Init() override;
    int32_t Update() override;

    // The row in use; the row count when the key is in no row.
    int32_t GetRowIndex() const { return m_row; }
    int32_t GetPressCount() const { return m_presses; }
    float GetWindow() const { return m_window; }
    int64_t GetPromptEffect() const { return m_effect; }

private:
    bool CheckInput();
    void Finish(int32_t result, const char* cue);

    const TouchPromptRow* m_rows;
    int32_t m_row = 0;
    int32_t m_presses = 0;
    VariableHandle m_result{"$qtk_result"};
    float m_window = 0.05f;
    int64_t m_effect = 0;
};
