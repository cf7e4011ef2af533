#pragma once
// A small debug read-out: a half-transparent black panel at the screen's
// left edge and four white texts on it, one per line. It neither updates nor
// draws the texts itself; whoever fills them in decides that.
#include "ZodivTask.h"

class CText;
namespace vor::zodiv {
class CPolygon2D;
}

class TDebugInfo : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t LINE_COUNT = 4;

    TDebugInfo();
    // The texts go back to the pool, then the panel goes.
    ~TDebugInfo() override;

    int32_t Update() override;

    vor::zodiv::CPolygon2D* GetPanel() const { return m_panel; }
    // Null when the pool had no text left.
    CText* GetLine(int32_t line) const { return line >= 0 && line < LINE_COUNT ? m_lines[line] : nullptr; }

private:
    vor::zodiv::CPolygon2D* m_panel;
    CText* m_lines[LINE_COUNT] = {};
};
