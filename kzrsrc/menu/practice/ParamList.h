#pragma once
// An editor of a tree of named integer parameters: a cursor over the rows of
// one level, values changed with left and right (a row with names shows the
// name of its value), decision opening a row's sub-table or choosing a leaf,
// cancel going up a level or leaving, and a plain text drawing of itself.
#include <cstdint>
#include <string>

#include "ParamNode.h"

class ParamList {
public:
    static constexpr int32_t MAX_DEPTH = 16;
    static constexpr int32_t VISIBLE_ROWS = 16;
    enum : int32_t { STATE_RUNNING = 0, STATE_FINISHED = 1, STATE_DRAWN = 2 };

    void Reset();
    // Counts every row's value names (min 0, max count - 1; an empty list
    // becomes null) and puts the cursor on the first row of the top.
    void Init(ParamNode* root);
    // One input step of the pad slot; true once the list finished.
    bool Step(int32_t padSlot);
    // A row of the current level; SetValue wraps past either end.
    int32_t GetValue(int32_t row) const;
    void SetValue(int32_t row, int32_t value);
    // Draws the list as text: positions are fractions of the screen, a line
    // 1/24 high; valueX 0 puts values after the names.
    void Draw(float x, float y, float valueX);

    // The text a row's value is drawn with: its name, or the number with its
    // decimals; empty when there is nothing to draw.
    static std::string ValueText(const ParamNode& row);

    int32_t GetState() const { return m_state; }
    int32_t GetResultId() const { return m_resultId; }
    int32_t GetResultValue() const { return m_resultValue; }
    int32_t GetDepth() const { return m_depth; }
    int32_t GetCursor(int32_t level) const { return level >= 0 && level < MAX_DEPTH ? m_cursor[level] : 0; }
    void SetCursor(int32_t level, int32_t row);
    int32_t GetFirstVisible(int32_t level) const {
        return level >= 0 && level < MAX_DEPTH ? m_firstVisible[level] : 0;
    }
    ParamNode* GetCurrent() const { return m_current; }
    // The table of the current level.
    ParamNode* GetTable() const;
    static int32_t CountRows(const ParamNode* table);

private:
    void Finish(int32_t id, int32_t value);

    int32_t m_state = STATE_RUNNING;
    int32_t m_resultId = -1;
    int32_t m_resultValue = 0;
    int32_t m_depth = 0;
    int32_t m_cursor[MAX_DEPTH] = {};
    int32_t m_firstVisible[MAX_DEPTH] = {};
    ParamNode* m_current = nullptr;
    ParamNode* m_root = nullptr;
};
