/*
 * Turns awards into points that ride on plates before they count. THudScore searches its layout
 * until the stars, effects and digits are there and then becomes active; awards before that are
 * dropped. An award makes a THudPts child, which slides in, moves up as earlier plates fold, and
 * hands over its points from its destructor. The score changes at that moment, while the shown
 * digits climb after it and the stars light one at a time. m_active gates awards and points, so
 * Finish collects what the plates still carry and clears it before they are destroyed.
 */
#include "HudScore.h"

#include <cmath>
#include <cstdio>

#include "NameHash.h"
#include "PartBlock.h"
#include "PolyBase.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"

namespace {

const char* const kScoreLayoutFolder = "make_data/AvsScript/Q5/game/hud";

// Points per unit, indexed by plate kind: kind 5 with a value of 3 gives 200 x 3 = 600.
constexpr int32_t kPlateUnits[HUD_PLATE_KINDS] = {10, 100, 1, 1, 20, 200, 30, 300, 30, 300, 100, 1000, 1};
constexpr int32_t kPointsPerStar = 50000;
// Seconds without a new award before the first fold; further plates then follow at kFoldInterval.
constexpr float kFoldAfterAward = 3.0f;
constexpr float kFoldInterval = 0.3f;
// A star's sprite sheet has 24 frames of 88 texels played at 30 a second.
constexpr float kStarFramesPerSecond = 30.0f;
constexpr int32_t kStarCell = 88;
constexpr int32_t kStarLastFrame = 23;
constexpr int32_t kStarFirstLitFrame = 5;
// Added once per update, not scaled by the frame time, so an effect lasts about 40 updates at any
// frame rate.
constexpr float kEffectStep = 0.025f;
constexpr int32_t kScoreDigitWidth = 32;
constexpr int32_t kScoreDigitHeight = 48;
constexpr int32_t kPlateDigitWidth = 16;
constexpr int32_t kPlateDigitHeight = 32;
constexpr float kRowHeight = 48.0f;
constexpr float kSlideFromX = 500.0f;
constexpr float kSlideBulge = 2.0f;
constexpr float kMovesPerSecond = 5.0f;  // a move takes 0.2 s

int32_t ScoreKey(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

// Callers judge success by the parameter block, not by the returned picture; a missing image
// leaves the block null.
vor::zodiv::C2DObject* ScoreFindNumbered(TAvsImage* image, const char* format, int32_t n, CgParams** params) {
    char name[32];
    std::snprintf(name, sizeof(name), format, n);
    *params = nullptr;
    return image ? image->FindPart(ScoreKey(name), params) : nullptr;
}

// The texel rectangle goes into the block and, for a picture, onto it.
void ScoreShowCell(vor::zodiv::C2DObject* picture, CgParams* params, int32_t u, int32_t width, int32_t height) {
    if (params == nullptr) return;
    // The largest offset used here is the last star frame, 23 x 88 = 2024, which fits in int16_t.
    params->m_sourceX = int16_t(u);
    params->m_sourceY = 0;
    params->m_sourceWidth = int16_t(width);
    params->m_sourceHeight = int16_t(height);
    if (picture) picture->SetUVRect(float(u), 0.0f, float(width), float(height));
    SetPartPosition(picture, params, params->m_x, params->m_y);
}

void ScoreSetScale(vor::zodiv::C2DObject* picture, CgParams* params, float scale) {
    if (params == nullptr) return;
    params->m_scaleX = params->m_scaleY = scale;
    SetPartPosition(picture, params, params->m_x, params->m_y);
}

// One cue per group of three stars, except that the last two groups (stars 9 to 14) share the
// fourth.
const char* ScoreStarCue(int32_t star) {
    switch (star / 3) {
    case 0: return "se105_star1";
    case 1: return "se105_star2";
    case 2: return "se105_star3";
    default: return "se105_star4";
    }
}

// Takes 64 bits so that a caller can add two 32-bit numbers without overflow before the clamp.
int32_t ScoreClampScore(int64_t score) {
    return score < 0 ? 0 : score > HUD_SCORE_MAX ? HUD_SCORE_MAX : int32_t(score);
}

}  // namespace

// --- THudScore -------------------------------------------------------------

THudScore::THudScore(THudScore** slot) : m_slot(slot), m_step(&THudScore::StepFindParts) {
    if (m_slot) *m_slot = this;
    for (float& phase : m_effectPhase) phase = -1.0f;
    // The runner is given the address of m_run, so it must be made before m_run is used to get the
    // image.
    AddChild(new TAvsRun(kScoreLayoutFolder, "hud_score", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
}

THudScore::~THudScore() {
    // The plates' destructors call ForgetPlate and AddPoints on this object. Clearing the flag
    // first turns those calls into no-ops, and deleting the children here makes them run while the
    // members still exist.
    m_active = false;
    // The plates tell this display of their points as they go.
    DeleteChildren();
    if (m_slot && *m_slot == this) *m_slot = nullptr;
}

int32_t THudScore::GetPlateUnit(int32_t kind) {
    return kind >= 0 && kind < HUD_PLATE_KINDS ? kPlateUnits[kind] : 0;
}

int32_t THudScore::Init() {
    return Update();
}

int32_t THudScore::Update() {
    // The parts belong to the layout's runner: once it has gone there is
    // nothing left to write.
    if (m_run) (this->*m_step)(vor::GetFrameTime());
    return vor::TASK_RUNNING;
}

int32_t THudScore::OnEvent(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}

void THudScore::AddPlate(int32_t kind, int32_t value) {
    if (!m_active) return;
    // Folding takes one off m_plateCount, so a sixth plate gets row 4 and the count returns to 5.
    // Plates already leaving are not counted.
    if (m_plateCount >= HUD_PLATES_SHOWN) FoldOldest();
    AddChild(new THudPts(this, kind, value, m_plateCount), HUD_PLATE_ID);
    ++m_plateCount;
    m_foldTimer = kFoldAfterAward;
}

// Walks the plates in child order: those already leaving are passed over, the first other one
// starts to leave, and the ones after it move up a row.
void THudScore::FoldOldest() {
    bool folded = false;
    for (vor::Task* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetId() != HUD_PLATE_ID) continue;
        auto* plate = static_cast<THudPts*>(child);
        if (folded) {
            plate->BumpUp();
        } else if (plate->TryFinish()) {
            folded = true;
            // Counted off here, when the plate starts to leave; its destructor sees IsLeaving and
            // does not call ForgetPlate a second time.
            --m_plateCount;
        }
    }
}

void THudScore::ForgetPlate() {
    if (m_active && m_plateCount > 0) --m_plateCount;
}

void THudScore::AddPoints(int32_t points) {
    if (m_active) m_score = ScoreClampScore(int64_t(m_score) + points);
}

void THudScore::Finish() {
    for (vor::Task* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetId() != HUD_PLATE_ID) continue;
        // An ended plate can still be in the child list, so this test keeps a repeated Finish from
        // adding its points twice.
        if ((child->GetState() & 0xF) == vor::TASK_FINISHED) continue;
        m_score = ScoreClampScore(int64_t(m_score) + static_cast<THudPts*>(child)->TakePoints());
    }
    m_shownScore = m_score;
    // The plates still call AddPoints when they are destroyed; with the flag cleared, the points
    // taken above are not added again.
    m_active = false;
}

int32_t THudScore::TakeScore() {
    m_hudScore.Set(0);
    // Points still riding on plates are not included unless Finish has gathered them first.
    return m_score;
}

// A missing part returns without changing the step, so the next update starts the whole search
// again.
void THudScore::StepFindParts(float) {
    for (int32_t i = 0; i < HUD_SCORE_STARS; ++i) {
        m_starPictures[i] = ScoreFindNumbered(m_image, "star_%d", i, &m_starParams[i]);
        if (m_starParams[i] == nullptr) return;
    }
    for (int32_t i = 0; i < HUD_SCORE_STARS; ++i) {
        m_effectPictures[i] = ScoreFindNumbered(m_image, "star_effect_%d", i, &m_effectParams[i]);
        m_effectPhase[i] = -1.0f;
        if (m_effectParams[i] == nullptr) return;
    }
    for (int32_t i = 0; i < HUD_SCORE_DIGITS; ++i) {
        m_digitPictures[i] = ScoreFindNumbered(m_image, "score_%d", i, &m_digitParams[i]);
        if (m_digitParams[i] == nullptr) return;
    }
    // m_image cannot be null here: without an image the search for the first star would already
    // have returned.
    m_thousandsPicture = m_image->FindPart(ScoreKey("camma_2"), &m_thousandsParams);
    m_millionsPicture = m_image->FindPart(ScoreKey("camma_1"), &m_millionsParams);
    m_active = true;
    m_step = &THudScore::StepRun;
}

void THudScore::StepRun(float dt) {
    // Star 0 needs 50,000 points and star 14 needs 750,000. A jump to 150,000 lights three stars
    // in turn, because each runs through StepLightStar before the next is tested. The fold timer
    // stands still during that step.
    if (m_stars < HUD_SCORE_STARS && m_score >= (m_stars + 1) * kPointsPerStar) {
        m_starTime = 0.0f;
        m_step = &THudScore::StepLightStar;
    }
    if (m_plateCount > 0) {
        if (m_foldTimer < 0.0f) {
            FoldOldest();
            m_foldTimer = kFoldInterval;
        } else {
            m_foldTimer -= dt;
        }
    }
    StepStarEffects();
    StepDigits();
}

// Stars come in five groups of three: the second and third star of a group
// take the place of the one before, which plays the first frames of the new
// star's animation before it goes out.
void THudScore::StepLightStar(float dt) {
    // b is the star to draw and c its sheet frame. For star 4, frames 0 to 4 play on star 3; from
    // frame 5 star 3 is hidden and star 4 carries on.
    int32_t b = m_stars;
    m_starTime += dt;
    int32_t c = int32_t(m_starTime * kStarFramesPerSecond);
    if (c >= kStarFirstLitFrame) {
        if (b % 3 != 0) SetPartAlpha(m_starPictures[b - 1], m_starParams[b - 1], 0.0f);
        // An alpha of zero marks a star not yet lit. The test must come before alpha is raised
        // below, or the effect and its sound would not start.
        if (m_starParams[b]->m_alpha <= 0.0f) StartStarEffect(b);
        SetPartAlpha(m_starPictures[b], m_starParams[b], 1.0f);
    } else if (b % 3 != 0) {
        b -= 1;
    } else {
        // The first star of a group has no predecessor to animate, so until frame 5 only the
        // digits move.
        StepDigits();
        return;
    }
    if (c > kStarLastFrame) {
        ++m_stars;
        m_step = &THudScore::StepRun;
        // After 0.8 seconds the star comes to rest on frame 0. b still names the star just lit,
        // although m_stars has moved on.
        c = 0;
    }
    ScoreShowCell(m_starPictures[b], m_starParams[b], c * kStarCell, kStarCell, kStarCell);
    StepStarEffects();
    StepDigits();
}

void THudScore::StartStarEffect(int32_t star) {
    m_effectPhase[star] = 0.0f;
    PlaySystemSe(ScoreStarCue(star), 1.0f);
}

void THudScore::StepStarEffects() {
    for (int32_t k = 0; k < HUD_SCORE_STARS; ++k) {
        float& phase = m_effectPhase[k];
        if (phase < 0.0f) continue;
        vor::zodiv::C2DObject* picture = m_effectPictures[k];
        CgParams* params = m_effectParams[k];
        phase += kEffectStep;
        if (phase > 1.0f) {
            phase = -1.0f;
            SetPartAlpha(picture, params, 0.0f);
            continue;
        }
        // s rises from 0 to 1 at a phase of about 1/3 and falls back to 0. The picture shrinks
        // from about 11 times its size to normal at that peak, where it is brightest, with alpha
        // 0.6, and then fades out.
        const float s = std::sin(std::sin(phase * 1.57f) * 3.14f);
        ScoreSetScale(picture, params, (10.0f - 13.0f * phase) * (1.0f - s) + 1.0f);
        SetPartColour(picture, params, s * s + 1.0f, s * s + 1.0f, s * s + 1.0f);
        SetPartAlpha(picture, params, 0.6f * s);
    }
}

// The digits climb toward the score: by 1000 a frame while far below it,
// then by 100, never past it.
void THudScore::StepDigits() {
    // From 0 toward 25,050: 16 updates of 1000 reach 16,000, 90 of 100 reach 25,000, and the last
    // adds just 50.
    if (m_shownScore < m_score - 10000) {
        m_shownScore += 1000;
    } else if (m_shownScore < m_score) {
        m_shownScore = m_shownScore + 100 < m_score ? m_shownScore + 100 : m_score;
    }
    int32_t n = m_shownScore;
    // Starts at 0 so that a score of 0 still shows its units digit. For 1020 it becomes 3, which
    // keeps the zeros below it visible.
    int32_t highest = 0;
    int32_t digits[HUD_SCORE_DIGITS];
    for (int32_t i = 0; i < HUD_SCORE_DIGITS; ++i) {
        digits[i] = n % 10;
        if (digits[i] != 0) highest = i;
        n /= 10;
    }
    for (int32_t i = 0; i < HUD_SCORE_DIGITS; ++i) {
        ScoreShowCell(m_digitPictures[i], m_digitParams[i], digits[i] * kScoreDigitWidth, kScoreDigitWidth,
                 kScoreDigitHeight);
        // Once shown a digit stays shown.
        if (i <= highest) SetPartAlpha(m_digitPictures[i], m_digitParams[i], 1.0f);
    }
    if (m_shownScore >= 1000) SetPartAlpha(m_thousandsPicture, m_thousandsParams, 1.0f);
    if (m_shownScore > 999999) SetPartAlpha(m_millionsPicture, m_millionsParams, 1.0f);
}

// --- THudPts ---------------------------------------------------------------

THudPts::THudPts(THudScore* scoreDisplay, int32_t kind, int32_t value, int32_t row)
    : m_kind(kind), m_value(value), m_row(row), m_scoreDisplay(scoreDisplay) {
    // Far beyond what any award gives; kept in range all the same.
    const int64_t points = int64_t(THudScore::GetPlateUnit(kind)) * value;
    m_points = points > HUD_SCORE_MAX ? HUD_SCORE_MAX : points < -HUD_SCORE_MAX ? -HUD_SCORE_MAX : int32_t(points);
    AddChild(new TAvsRun(kScoreLayoutFolder, "hud_pts", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
}

THudPts::~THudPts() {
    DeleteChildren();
    if (m_scoreDisplay == nullptr) return;
    // A plate that ends without being folded, for instance because its layout has gone, is still
    // in the count and must be taken off here.
    if (!IsLeaving()) m_scoreDisplay->ForgetPlate();
    m_scoreDisplay->AddPoints(m_points);
}

int32_t THudPts::Init() {
    return (this->*m_step)(vor::GetFrameTime());
}

int32_t THudPts::Update() {
    // The pictures belong to the layout's runner, so without it the plate ends, and its destructor
    // still delivers the points.
    return m_run ? (this->*m_step)(vor::GetFrameTime()) : vor::TASK_FINISHED;
}

int32_t THudPts::OnEvent(vor::TaskEventCode) {
    return vor::TASK_FINISHED;
}

bool THudPts::TryFinish() {
    if (IsLeaving()) return false;
    // Only a request: StepAnimate starts the move, so a plate still waiting for its parts keeps it
    // until then. IsLeaving is true from here on.
    m_finishing = true;
    return true;
}

void THudPts::BumpUp() {
    // Bumps add up until the next step uses them: two pending ones become a single move of 96.
    if (!IsLeaving()) ++m_shift;
}

int32_t THudPts::TakePoints() {
    SetState(vor::TASK_FINISHED);
    return m_points;
}

int32_t THudPts::StepInit(float) {
    if (m_image == nullptr) return vor::TASK_RUNNING;
    m_bodyPicture = m_image->FindPart(ScoreKey("plate_0_xbase"), &m_bodyParams);
    if (m_bodyParams == nullptr) return vor::TASK_RUNNING;
    for (int32_t i = 0; i < 4; ++i) {
        m_digitPictures[i] = ScoreFindNumbered(m_image, "plate_0_num_%d", i, &m_digitParams[i]);
        if (m_digitParams[i] == nullptr) return vor::TASK_RUNNING;
    }
    for (int32_t i = 0; i < 2; ++i) {
        CgParams* params = nullptr;
        m_signPictures[i] = ScoreFindNumbered(m_image, "plate_0_num_x%d", i, &params);
        if (params == nullptr) return vor::TASK_RUNNING;
    }
    char texture[32];
    std::snprintf(texture, sizeof(texture), "hud_score_03_%02d", m_kind);
    m_image->ChangePartTexture(ScoreKey("plate_0"), texture);
    vor::zodiv::C2DObject* offset = m_image->FindPart(ScoreKey("offset"), &m_offsetParams);
    // The starting row goes on the offset part (row 2 is 96 down), while later moves change the
    // body part.
    if (m_offsetParams) SetPartPosition(offset, m_offsetParams, m_offsetParams->m_x, float(m_row) * kRowHeight);

    // Copying the layout's block keeps its y and scale in both ends of the move; x and alpha alone
    // differ for the slide-in.
    m_from = m_to = *m_bodyParams;
    m_from.m_x = kSlideFromX;
    m_from.m_alpha = 0.0f;
    m_to.m_x = 0.0f;
    m_to.m_alpha = 1.0f;
    m_bulge = kSlideBulge;
    Apply(0.0f, 0.0f);
    m_anim = 0.0f;
    // Bumps that came before the parts were found. Rebase jumps to the end of the slide-in, so
    // such a plate appears in place and just moves up.
    if (m_shift != 0) {
        Rebase();
        m_anim = 0.0f;
        m_to.m_y -= float(m_shift) * kRowHeight;
        m_shift = 0;
    }
    // The value without leading zeros, at most four digits, units first.
    int32_t n = m_value < 0 ? 0 : m_value;
    // n is tested after drawing, so 0 still shows one digit. 305 draws 5, 0, 3; 12345 shows 2345,
    // though m_points counts it in full.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t d = n % 10;
        ScoreShowCell(m_digitPictures[k], m_digitParams[k], d * kPlateDigitWidth, kPlateDigitWidth, kPlateDigitHeight);
        SetPartAlpha(m_digitPictures[k], m_digitParams[k], 1.0f);
        n /= 10;
        if (n == 0) break;
    }
    m_step = &THudPts::StepAnimate;
    return vor::TASK_RUNNING;
}

int32_t THudPts::StepAnimate(float dt) {
    if (m_shift != 0) {
        // Rebase must run before m_to changes, since it copies m_to into m_from; the other way
        // round the plate would jump instead of moving.
        Rebase();
        m_anim = 0.0f;
        m_to.m_y -= float(m_shift) * kRowHeight;
        m_shift = 0;
    }
    if (m_finishing) {
        m_finishing = false;
        // Takes over from m_finishing so that IsLeaving stays true while this block runs just
        // once.
        m_closed = true;
        Rebase();
        m_to.m_alpha = 0.0f;
        m_anim = 0.0f;
        m_to.m_y -= kRowHeight;
    }
    if (m_anim < 1.0f) {
        m_anim = m_anim + kMovesPerSecond * dt < 1.0f ? m_anim + kMovesPerSecond * dt : 1.0f;
        // Carries the move past its target and back: at 0.75 the factor is about 1.07, so the
        // slide-in reaches x of about -33 before settling at 0. It also drives the swelling of the
        // scale.
        const float overshoot = 0.2f * std::sin(3.14f * m_anim);
        Apply(std::sin(1.57f * m_anim) + overshoot, overshoot);
    }
    return m_closed && m_anim >= 1.0f && m_to.m_alpha <= 0.0f ? vor::TASK_FINISHED : vor::TASK_RUNNING;
}

// a is the share of the way from m_from to m_to and may exceed 1; b adds m_bulge to the scale.
// With a = 1 and b = 0 the plate rests at m_to.
void THudPts::Apply(float a, float b) {
    CgParams& body = *m_bodyParams;
    body.m_x = m_from.m_x + (m_to.m_x - m_from.m_x) * a;
    body.m_y = m_from.m_y + (m_to.m_y - m_from.m_y) * a;
    body.m_alpha = m_from.m_alpha + (m_to.m_alpha - m_from.m_alpha) * a;
    body.m_scaleX = m_from.m_scaleX + (m_to.m_scaleX - m_from.m_scaleX) * a + b * m_bulge;
    body.m_scaleY = m_from.m_scaleY + (m_to.m_scaleY - m_from.m_scaleY) * a + b * m_bulge;
    SetPartPosition(m_bodyPicture, m_bodyParams, body.m_x, body.m_y);
    SetPartAlpha(m_bodyPicture, m_bodyParams, body.m_alpha);
}

// Ends the current move at once, even halfway, and makes its target the start of the next.
// Clearing the bulge leaves the swelling to the slide-in alone.
void THudPts::Rebase() {
    m_from = m_to;
    m_bulge = 0.0f;
    Apply(1.0f, 0.0f);
}
