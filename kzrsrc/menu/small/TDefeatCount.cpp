/*
 * Draws the counter from a row of digit parts cut out of one texture. Update retries Bind until
 * the layout has made every part, then calls Show; afterwards SetCount redraws on each new count.
 * Show hides all digits first and rebuilds the row from m_count and m_required, so it needs no
 * memory of what was drawn before.
 */
#include "TDefeatCount.h"

#include <cstdio>

#include "FieldScreenParams.h"
#include "MenuState.h"
#include "NameHash.h"
#include "PartBlock.h"
#include "ScriptListeners.h"
#include "TAvsImage.h"
#include "TAvsRun.h"

namespace {

constexpr int32_t CELL_WIDTH = 40;
constexpr int32_t CELL_HEIGHT = 48;
constexpr int32_t SEPARATOR_U = 400;
constexpr float SPACING = 30.0f;
constexpr float BACK_ALPHA = 0.7f;
// Indexed by the digit width less one, so a two-digit goal uses 0.40.
constexpr float BACK_SCALE[TDefeatCount::MAX_WIDTH] = {0.26f, 0.40f, 0.55f, 0.65f};

int32_t Key(const char* name) {
    return int32_t(vor::CalcNameHash(name));
}

// Zero and negative values count as one digit; 120 gives 3.
int32_t DigitCount(int32_t value) {
    int32_t n = 1;
    for (int32_t rest = value < 0 ? 0 : value; rest >= 10; rest /= 10) ++n;
    return n;
}

}  // namespace

TDefeatCount::TDefeatCount(int32_t required)
    : m_required(required), m_pauseNow("$pause_now"), m_battleSettingNow("$battlesetting_now") {}

TDefeatCount::~TDefeatCount() {
    TAvsRun::UnloadAsset("defeat_count");
}

int32_t TDefeatCount::Init() {
    m_layout.Start(this, MENU_SCRIPT_FOLDER, "defeat_count");
    m_pauseNow.Set(0);
    m_battleSettingNow.Set(0);
    return vor::TASK_RUNNING;
}

int32_t TDefeatCount::Update() {
    if (!m_bound && Bind()) {
        m_bound = true;
        Show();
    }
    return vor::TASK_RUNNING;
}

int32_t TDefeatCount::OnEvent(vor::TaskEventCode) {
    return vor::TASK_RUNNING;
}

void TDefeatCount::SetCount(int32_t count) {
    // A count set before the parts are bound is only stored; Update shows it after binding.
    m_count = count;
    Show();
}

// May fail with some parts already stored, which does no harm because Show draws nothing until
// m_bound is set.
bool TDefeatCount::Bind() {
    TAvsImage* image = GetImage();
    if (image == nullptr) return false;
    char name[24];
    for (int32_t i = 0; i < DIGIT_PARTS; ++i) {
        std::snprintf(name, sizeof(name), "digit_%d", i);
        m_digits[i] = image->FindPart(Key(name), &m_digitParams[i]);
        if (m_digits[i] == nullptr) return false;
    }
    m_back = image->FindPart(Key("digit_back"), &m_backParams);
    return m_backParams != nullptr;
}

void TDefeatCount::Show() {
    // The parts go with the layout's runner when its script ends.
    TAvsImage* image = GetImage();
    if (!m_bound || image == nullptr) return;
    CgParams* base = nullptr;
    vor::zodiv::C2DObject* basePicture = image->FindPart(Key("digit_base"), &base);
    SetPartAlpha(basePicture, base, m_pauseNow.Get() == 1 || m_battleSettingNow.Get() == 1 ? 0.0f : 1.0f);
    for (int32_t i = 0; i < DIGIT_PARTS; ++i) SetPartAlpha(m_digits[i], m_digitParams[i], 0.0f);
    const int32_t n = DigitCount(m_required);
    if (n > MAX_WIDTH) return;
    const float h = vor::zodiv::GetRenderHeight();
    // Positions are measured from the screen's centre, hence the half height taken off: a height
    // of 720 gives about 220.
    const float y = h * 0.8055f - h * 0.5f;
    // n count digits, a separator and n required digits: for n = 2, five parts at x -60, -30, 0,
    // 30 and 60.
    for (int32_t i = 0; i < 2 * n + 1; ++i) {
        SetPartPosition(m_digits[i], m_digitParams[i], -SPACING * float(n) + SPACING * float(i), y);
        SetPartAlpha(m_digits[i], m_digitParams[i], 1.0f);
        SetPartCell(m_digits[i], m_digitParams[i], 0, 0, CELL_WIDTH, CELL_HEIGHT);
    }
    SetPartCell(m_digits[n], m_digitParams[n], SEPARATOR_U, 0, CELL_WIDTH, CELL_HEIGHT);
    int32_t count = m_count < 0 ? 0 : m_count;
    int32_t required = m_required < 0 ? 0 : m_required;
    // Fills from the right, so a count of 7 at width 2 puts 7 in part 1 and a leading 0 in part 0.
    for (int32_t i = n - 1; i >= 0; --i, count /= 10) {
        SetPartCell(m_digits[i], m_digitParams[i], CELL_WIDTH * (count % 10), 0, CELL_WIDTH, CELL_HEIGHT);
    }
    for (int32_t i = 2 * n; i > n; --i, required /= 10) {
        SetPartCell(m_digits[i], m_digitParams[i], CELL_WIDTH * (required % 10), 0, CELL_WIDTH, CELL_HEIGHT);
    }
    if (m_backParams != nullptr) {
        m_backParams->m_scaleX = BACK_SCALE[n - 1];
        SetPartPosition(m_back, m_backParams, m_backParams->m_x, y);
        SetPartAlpha(m_back, m_backParams, BACK_ALPHA);
    }
}
