#pragma once
// The save indicators, each a layout script of the game folder:
//   TCheckPointIcon    the "checking" animation of a checkpoint; posts 0 to
//                      its parent (the checkpoint's game save) when the
//                      script ends;
//   TSaveLoadIcon      one indicator: 0 "loading" (ring and three dots),
//                      1 "saveing";
//   TIconSaveLoadCheck both indicators for the whole run.
// Whether an indicator shows is its script's choice, through "$nowloading"
// and "$nowsaveing".
#include <cstdint>

#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;

constexpr const char* GAME_SCRIPT_FOLDER = "make_data/AvsScript/Q5/game";

class TCheckPointIcon : public vor::zodiv::ZodivTask {
public:
    TCheckPointIcon();
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    VariableHandle m_nowCheckpointing;
    TAvsImage* m_image = nullptr;
    bool m_placed = false;
};

class TSaveLoadIcon : public vor::zodiv::ZodivTask {
public:
    // x, y: the indicator's place in screen units (0 to 1 across and down).
    TSaveLoadIcon(int32_t index, float x, float y);
    ~TSaveLoadIcon() override;
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    bool HasFoundParts() const { return m_found; }

private:
    int32_t m_index;
    float m_x;
    float m_y;
    TAvsImage* m_image = nullptr;
    bool m_found = false;
    float m_dotTimer = 0.0f;
    int32_t m_dotsLit = 0;
    float m_ringAngle = 0.0f;
    // A later indicator 0 holds back the first one while it lives.
    TSaveLoadIcon* m_suspended = nullptr;
};

class TIconSaveLoadCheck : public vor::zodiv::ZodivTask {
public:
    TIconSaveLoadCheck() = default;
    // Deletes the saving indicator when it was never added.
    ~TIconSaveLoadCheck() override;
    int32_t Init() override;
    int32_t Update() override;

private:
    TSaveLoadIcon* m_loading = nullptr;
    TSaveLoadIcon* m_saving = nullptr;
    bool m_savingAdded = false;
};
