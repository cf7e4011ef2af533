#pragma once
// The display's running score during missions and arena fights: eight
// digits, two separators and fifteen stars laid out by the script
// "hud_score", and a point plate per award (script "hud_pts" each) that
// slides in below it, shows its kind and amount and is folded into the score
// a few seconds later. The display makes the score display on request
// (THUD::SetScoreDisp) and the result screens take its score.
#include <cstdint>

#include "ScriptListeners.h"
#include "ScriptVariables.h"
#include "ZodivTask.h"

class TAvsImage;
class TAvsRun;
class THudPts;

namespace vor::zodiv {
class C2DObject;
}

enum : int32_t {
    HUD_SCORE_MAX = 99999999,
    HUD_SCORE_STARS = 15,
    HUD_SCORE_DIGITS = 8,
    HUD_PLATE_KINDS = 13,
    // The child id of every plate under its score display.
    HUD_PLATE_ID = 1,
    // Plates on screen before the oldest is folded to make room.
    HUD_PLATES_SHOWN = 5,
};

class THudScore : public vor::zodiv::ZodivTask {
public:
    // Starts "hud_score" of "make_data/AvsScript/Q5/game/hud" as its first
    // child. The slot, when given, holds this task while it lives and is
    // cleared by its destruction (only while it still holds this task).
    explicit THudScore(THudScore** slot = nullptr);
    ~THudScore() override;
    THudScore(const THudScore&) = delete;
    THudScore& operator=(const THudScore&) = delete;

    // Both run the current step: finding the parts, running, lighting a star.
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Only while active: with five plates shown the oldest folds first, then
    // a new plate of unit[kind] x value points slides in.
    void AddPlate(int32_t kind, int32_t value);
    // The oldest plate still showing leaves and the later ones move up a row.
    void FoldOldest();
    // Only while active; the score stays within 0 .. 99,999,999.
    void AddPoints(int32_t points);
    // Every plate ends at once into the score, the digits show it, and the
    // display takes no more awards.
    void Finish();
    // "$hud_score" = 0 tells the layout to close; the score.
    int32_t TakeScore();
    int32_t GetPlateCount() const { return m_plateCount; }

    int32_t GetScore() const { return m_score; }
    int32_t GetShownScore() const { return m_shownScore; }
    int32_t GetStars() const { return m_stars; }
    bool IsActive() const { return m_active; }
    float GetEffectPhase(int32_t star) const { return m_effectPhase[star]; }
    TAvsImage* GetImage() const { return m_image; }

    // The points of one unit of a plate kind (0 for kinds outside 0-12).
    static int32_t GetPlateUnit(int32_t kind);
    // A plate that ends before it was folded leaves its row.
    void ForgetPlate();

private:
    using Step = void (THudScore::*)(float dt);
    void StepFindParts(float dt);
    void StepRun(float dt);
    void StepLightStar(float dt);
    void StartStarEffect(int32_t star);
    void StepStarEffects();
    void StepDigits();

    TAvsRun* m_run = nullptr;
    TAvsImage* m_image = nullptr;
    THudScore** m_slot;
    vor::zodiv::C2DObject* m_digitPictures[HUD_SCORE_DIGITS] = {};
    vor::zodiv::C2DObject* m_starPictures[HUD_SCORE_STARS] = {};
    vor::zodiv::C2DObject* m_effectPictures[HUD_SCORE_STARS] = {};
    CgParams* m_starParams[HUD_SCORE_STARS] = {};
    CgParams* m_effectParams[HUD_SCORE_STARS] = {};
    vor::zodiv::C2DObject* m_thousandsPicture = nullptr;
    vor::zodiv::C2DObject* m_millionsPicture = nullptr;
    CgParams* m_thousandsParams = nullptr;  // "camma_2"
    CgParams* m_millionsParams = nullptr;   // "camma_1"
    CgParams* m_digitParams[HUD_SCORE_DIGITS] = {};
    float m_starTime = 0.0f;
    float m_effectPhase[HUD_SCORE_STARS] = {};
    float m_foldTimer = 0.0f;
    int32_t m_stars = 0;
    int32_t m_score = 0;
    int32_t m_shownScore = 0;
    int32_t m_plateCount = 0;
    bool m_active = false;
    Step m_step;
    VariableHandle m_hudScore{"$hud_score"};
};

// One award on its way into the score: it slides in on its row, moves up
// when rows above it free, and rises while fading when it is folded; its
// points join the score when it ends.
class THudPts : public vor::zodiv::ZodivTask {
public:
    // row: the plates on screen when it is made. Starts "hud_pts" of
    // "make_data/AvsScript/Q5/game/hud" as its first child.
    THudPts(THudScore* scoreDisplay, int32_t kind, int32_t value, int32_t row);
    // Its points go to the score display (which ignores them once finished).
    ~THudPts() override;
    THudPts(const THudPts&) = delete;
    THudPts& operator=(const THudPts&) = delete;

    int32_t Init() override;
    int32_t Update() override;
    // Any event from its layout script ends the plate.
    int32_t OnEvent(vor::TaskEventCode code) override;

    // False while already leaving; else it starts to leave.
    bool TryFinish();
    // One more row to move up (not while leaving).
    void BumpUp();
    // The plate ends now; its points.
    int32_t TakePoints();

    int32_t GetKind() const { return m_kind; }
    int32_t GetPoints() const { return m_points; }
    int32_t GetRow() const { return m_row; }
    bool IsLeaving() const { return m_finishing || m_closed; }
    TAvsImage* GetImage() const { return m_image; }

private:
    using Step = int32_t (THudPts::*)(float dt);
    int32_t StepInit(float dt);
    int32_t StepAnimate(float dt);
    void Apply(float a, float b);
    void Rebase();

    int32_t m_kind;
    int32_t m_value;
    int32_t m_points;
    int32_t m_shift = 0;
    int32_t m_row;
    TAvsRun* m_run = nullptr;
    TAvsImage* m_image = nullptr;
    vor::zodiv::C2DObject* m_digitPictures[4] = {};
    CgParams* m_digitParams[4] = {};
    vor::zodiv::C2DObject* m_signPictures[2] = {};
    vor::zodiv::C2DObject* m_bodyPicture = nullptr;
    CgParams* m_bodyParams = nullptr;  // "plate_0_xbase"
    CgParams* m_offsetParams = nullptr;
    THudScore* m_scoreDisplay;
    CgParams m_from{};
    CgParams m_to{};
    float m_anim = 0.0f;
    float m_bulge = 0.0f;
    bool m_finishing = false;
    bool m_closed = false;
    Step m_step = &THudPts::StepInit;
};
