#pragma once
// The mission's defeat counter: the enemies defeated against the number the
// mission asks for, "07/12", the count padded with zeros to the width of the
// required number (at most four digits; a longer one shows nothing), in the
// small layout "defeat_count" over a backing plate that fits the width.
#include <cstdint>

#include "ScreenLayout.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
struct CgParams;

namespace vor::zodiv {
class C2DObject;
}

class TDefeatCount : public vor::zodiv::ZodivTask {
public:
    static constexpr int32_t DIGIT_PARTS = 10;
    static constexpr int32_t MAX_WIDTH = 4;

    explicit TDefeatCount(int32_t required);
    ~TDefeatCount() override;

    // Starts the layout script and clears the pause and battle-setting marks.
    int32_t Init() override;
    // Binds the parts once the script has made them, then shows the count.
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
    void SetCount(int32_t count);

    bool IsBound() const { return m_bound; }
    // The picture host while the layout runs, else null.
    TAvsImage* GetImage() const { return m_layout.GetImage(); }

private:
    bool Bind();
    void Show();

    bool m_bound = false;
    ScreenLayout m_layout;
    int32_t m_count = 0;
    int32_t m_required = 0;
    VariableHandle m_pauseNow;
    VariableHandle m_battleSettingNow;
    CgParams* m_digitParams[DIGIT_PARTS] = {};
    CgParams* m_backParams = nullptr;
    vor::zodiv::C2DObject* m_digits[DIGIT_PARTS] = {};
    vor::zodiv::C2DObject* m_back = nullptr;
};
