/*
 * Steps through a fixed run of tips that a script lays out. Init starts the script and fills in
 * the text; Update finds the script's parts, changes the tip index on input and places the bar to
 * match, and OnEvent advances the index and ends the task. The index is kept outside the object in
 * g_tipIndex, so it outlives each instance.
 */
#include "TLoadingTips.h"

#include "Mouse.h"
#include "MouseHit.h"
#include "NameHash.h"
#include "Pad.h"
#include "ScriptListeners.h"
#include "ScriptOverlays.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TextBank.h"

namespace {

constexpr int32_t kLastTip = overlay::TIP_COUNT - 1;
// The bar steps one tip width along its track.
constexpr float kBarStep = 25.142859f;
constexpr float kBarFirstX = -405.42856f;
constexpr float kBarScaleX = 0.6984127f;

int32_t g_tipIndex = 0;

CgParams* FindBlock(TAvsImage* image, const char* name) {
    CgParams* params = nullptr;
    image->FindPart(int32_t(vor::CalcNameHash(name)), &params);
    return params;
}

bool IsClickOn(const CgParams& arrow) {
    return IsMouseInRect(arrow.m_x, arrow.m_y, 45.0, 25.0) && vor::GetMouse(0).IsPressed(1);
}

}  // namespace

TLoadingTips::TLoadingTips(int32_t post, vor::TaskEventCode value)
    : m_text("item_info"), m_post(post), m_value(value) {}

TLoadingTips::~TLoadingTips() = default;

int32_t TLoadingTips::GetTipIndex() {
    return g_tipIndex;
}

void TLoadingTips::SetTipIndex(int32_t index) {
    g_tipIndex = index;
}

void TLoadingTips::ShowTip() {
    // SetTipIndex stores any value, so the range is checked here; an index outside it leaves the
    // text unchanged.
    if (g_tipIndex < 0 || g_tipIndex > kLastTip) return;
    m_text.SetText(GetBankText(overlay::TIP_TEXT_GROUP, g_tipIndex));
}

int32_t TLoadingTips::Init() {
    AddChild(new TAvsRun(overlay::SCRIPT_FOLDER, "loading_tips", &m_run));
    m_image = TAvsRun::GetAvsImage(m_run);
    ShowTip();
    return vor::TASK_RUNNING;
}

// Runs on each Update, so part pointers are never carried over from an earlier one. All three must
// be found before input is read or the bar is moved.
bool TLoadingTips::FindParts() {
    // The parts appear once the script has loaded its pictures, and go with
    // the runner.
    if (m_run == nullptr) return false;
    m_bar = FindBlock(m_image, "bar");
    m_left = FindBlock(m_image, "load_l1");
    m_right = FindBlock(m_image, "load_r1");
    return m_bar != nullptr && m_left != nullptr && m_right != nullptr;
}

int32_t TLoadingTips::Update() {
    if (!FindParts()) return vor::TASK_RUNNING;
    const vor::Pad pad = vor::GetPad(0);
    // Both directions are tested in the same update: with both pressed at tip 10, the index goes
    // to 9 and back to 10. Stepping by hand stops at either end, without the wrap of OnEvent.
    if (pad.IsRepeat(vor::PAD_L1) || IsClickOn(*m_left)) {
        if (g_tipIndex > 0) {
            --g_tipIndex;
            ShowTip();
        }
    }
    if (pad.IsRepeat(vor::PAD_R1) || IsClickOn(*m_right)) {
        if (g_tipIndex < kLastTip) {
            ++g_tipIndex;
            ShowTip();
        }
    }
    // Tip 0 puts the bar at about -405.43, tip 27 at 27 * 25.142859 - 405.42856, about 273.43.
    m_bar->m_x = float(g_tipIndex) * kBarStep + kBarFirstX;
    m_bar->m_scaleX = kBarScaleX;
    return vor::TASK_RUNNING;
}

int32_t TLoadingTips::OnEvent(vor::TaskEventCode) {
    m_bar = nullptr;
    // Tip 5 is followed by 6 and tip 27 by 0; an index beyond the last also returns to 0.
    g_tipIndex = g_tipIndex >= kLastTip ? 0 : g_tipIndex + 1;
    if (m_post != 0 && GetParent() != nullptr) GetParent()->PostEvent(m_value);
    return vor::TASK_FINISHED;
}
