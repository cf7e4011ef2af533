/*
 * Runs the in-game display as a task that owns one Impl record, and drives the pictures of a
 * layout script by hashed part names. The constructor starts the script, Init adds the part tasks,
 * and Update first drops everything tied to a layout that has gone, then calls the step in m_step.
 * The steps go from waiting to running, move between running and hidden as the HUD variable
 * changes, and end in StepHudGone. Control operations reach the record between steps and mostly do
 * nothing once the image is null. Player swaps are split: the plates move at once, while a child
 * task slides the icons and changes the controlled slot midway.
 */
#include "THUD.h"

#include <cstdio>
#include <utility>

#include "FieldScreenParams.h"
#include "GameControl.h"
#include "HudCounters.h"
#include "HudCursors.h"
#include "HudGauges.h"
#include "HudPrompts.h"
#include "HudRecord.h"
#include "HudScore.h"
#include "NameHash.h"
#include "PartBlock.h"
#include "PolyBase.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "RecordData.h"
#include "ScoreManager.h"
#include "ScreenBlood.h"
#include "ScriptListeners.h"
#include "SoundRequest.h"
#include "TAvsImage.h"
#include "TAvsRun.h"

namespace {

// Set by the newest display and cleared only by the display it still points to.
THUD* s_live = nullptr;

// The order is fixed by the HUD_PART_ values, which index this table. A row of four players takes
// consecutive entries, so a slot number is simply added: face of slot 3 is 70 + 3 = 73, the last
// entry.
const char* const kPartNames[HUD_PART_NAME_COUNT] = {
    "weapon1", "weapon2", "weapon1inferior", "weapon2inferior", "weapon1reload", "weapon2reload",
    "main", "sub", "3p", "4p", "mainf", "subf", "3pf", "4pf", "xm1p", "xm2p", "xm3p", "xm4p",
    "vskill_1", "vskill_2", "vskill_3", "vskill_1b", "vskill_2b", "vskill_3b",
    "vskill2p_1", "vskill2p_2", "vskill2p_3", "vskill2p_1b", "vskill2p_2b", "vskill2p_3b",
    "vskill3p_1", "vskill3p_2", "vskill3p_3", "vskill3p_1b", "vskill3p_2b", "vskill3p_3b",
    "vskill4p_1", "vskill4p_2", "vskill4p_3", "vskill4p_1b", "vskill4p_2b", "vskill4p_3b",
    "ecstasy", "ex_1_0", "ex_1_1", "ex_1_2", "ex_1b_0", "ex_1b_1", "ex_1b_2",
    "ecstasy2p", "ex_2_0", "ex_2_1", "ex_2_2", "ex_2b_0", "ex_2b_1", "ex_2b_2",
    "ecstasy3p", "ex_3_0", "ex_3_1", "ex_3_2", "ex_3b_0", "ex_3b_1", "ex_3b_2",
    "ecstasy4p", "ex_4_0", "ex_4_1", "ex_4_2", "ex_4b_0", "ex_4b_1", "ex_4b_2",
    "face1p", "face2p", "face3p", "face4p",
};
// Runs parallel to kPartNames: entry i holds the hash of name i.
int32_t s_partKeys[HUD_PART_NAME_COUNT] = {};
bool s_partKeysReady = false;

const char* const kLayoutFolder = "make_data/AvsScript/Q5/game";
const char* const kLayoutScript = "hud";
const char* const kGaugeEmptiedCue = "055_katana_bright";

constexpr int32_t kCurveLinear = 0;
constexpr float kSwapMs = 250.0f;
constexpr float kIconSlideMs = 125.0f;
// The same span as kIconSlideMs, in the unit of the swap task's clock. The two must change
// together, or the textures change while the icons are still in view.
constexpr float kIconSlideSeconds = 0.125f;
// The gauge bar shortens along a 30-degree slant from its full 224 texels.
constexpr float kGaugeFullTexels = 224.0f;
constexpr float kCos30 = 0.8660254f;
constexpr float kSin30 = 0.5f;
constexpr float kBloodHealthRatio = 0.3f;

// Each bit picks one field of a target block for a transition, so fields outside the mask have no
// effect. kMaskPlate is 1 + 4 + 8: x and both scales, without y at 2.
constexpr uint32_t kMaskAlpha = 0x80;
constexpr uint32_t kMaskPlate = 0x0D;   // x, scale x, scale y
constexpr uint32_t kMaskIcon = 0x7F;    // x, y, scales, colour
constexpr uint32_t kMaskIconIn = 0x7E;  // y, scales, colour
constexpr uint32_t kMaskX = 0x01;
constexpr uint32_t kMaskEnd = 0x00;     // ends the part's transitions

// One value serves both scales and one serves all three colour channels; the fields not set here
// stay zero.
CgParams Block(float x, float y, float scale, float colour, float alpha) {
    CgParams p{};
    p.m_x = x;
    p.m_y = y;
    p.m_scaleX = p.m_scaleY = scale;
    p.m_red = p.m_green = p.m_blue = colour;
    p.m_alpha = alpha;
    return p;
}

// Both plate targets go out under kMaskPlate, so the alpha given here is not applied by a swap.
// ShowExtraMembers sets the alpha of plates 2 and 3 itself.
const CgParams kPlateControlled = Block(-496.0f, 0.0f, 0.6f, 1.0f, 1.0f);
const CgParams kPlateOther = Block(-504.0f, 0.0f, 0.48f, 1.0f, 0.6f);
// kMaskIcon and kMaskIconIn both leave out the alpha bit, so the zero alpha in these two targets
// does not hide an icon.
const CgParams kIconCurrent = Block(-504.0f, 4.0f, 0.8f, 1.0f, 0.0f);
const CgParams kIconOther = Block(-540.0f, 32.0f, 0.6f, 0.5f, 0.0f);
// Only x is taken from this target, as it is sent with kMaskX or with an empty mask. The zero
// scale and colour never reach the part.
const CgParams kIconAway = Block(-740.0f, 0.0f, 0.0f, 0.0f, 0.0f);

void HashPartNames() {
    // GetPartKey comes through here too, so keys can be asked for before a display has been made.
    if (s_partKeysReady) return;
    for (int32_t i = 0; i < HUD_PART_NAME_COUNT; ++i) s_partKeys[i] = int32_t(vor::CalcNameHash(kPartNames[i]));
    s_partKeysReady = true;
}

// The texture number of a weapon's icon; -1 for a weapon without one.
int32_t WeaponTextureNumber(int32_t slotNo, int32_t index) {
    // The same index can mean different icons in the two slots: index 18 gives 18 + 15 = 33 in
    // slot 0 but 18 in slot 1. The number ranges of the slots do not overlap, so no icon is shared
    // between them.
    if (slotNo == 0) {
        if (index >= 0 && index <= 2) return index;
        if (index >= 9 && index <= 11) return index + 3;
        if (index >= 18 && index <= 24) return index + 15;
        if (index >= 25 && index <= 28) return index;
    } else if (slotNo == 1) {
        if (index >= 3 && index <= 5) return index;
        if (index >= 12 && index <= 14) return index - 3;
        if (index >= 18 && index <= 24) return index;
        if (index >= 29 && index <= 32) return index;
    }
    return -1;
}

}  // namespace

// The record must exist before the runner, which is given the address of m_run inside it.
// DropLayout later takes a null m_run as the sign that the runner has gone.
THUD::THUD() {
    HashPartNames();
    m_impl = new Impl(this);
    s_live = this;
    SetHudControl(m_impl);
    AddChild(new TAvsRun(kLayoutFolder, kLayoutScript, &m_impl->m_run));
    m_impl->m_image = TAvsRun::GetAvsImage(m_impl->m_run);
}

THUD::~THUD() {
    ClearHudBosses();
    // The part tasks and the runner clear their places in the record when
    // they go, so they go before it.
    DeleteChildren();
    // Another display may have registered itself meanwhile, so only this display's own
    // registration is withdrawn.
    if (GetHudControl() == m_impl) SetHudControl(nullptr);
    delete m_impl;
    if (s_live == this) s_live = nullptr;
    // The result is thrown away on purpose: a mode still pending would otherwise be picked up by
    // the next display's Init.
    TakePendingHudScoreDisp();
}

THUD* THUD::GetLive() {
    return s_live;
}

const char* THUD::GetPartName(int32_t index) {
    return index >= 0 && index < HUD_PART_NAME_COUNT ? kPartNames[index] : nullptr;
}

// Gives 0 for an index outside the table, where GetPartName gives null.
int32_t THUD::GetPartKey(int32_t index) {
    HashPartNames();
    return index >= 0 && index < HUD_PART_NAME_COUNT ? s_partKeys[index] : 0;
}

// Only the even ids 0 to 6 have a face, numbered by half the id: 4 gives "hud_cha02". ShowFace
// leaves the picture as it is for the others.
const char* THUD::GetFaceTexture(int32_t charaId) {
    switch (charaId) {
    case 0: return "hud_cha00";
    case 2: return "hud_cha01";
    case 4: return "hud_cha02";
    case 6: return "hud_cha03";
    default: return nullptr;
    }
}

// The name is written only on success. The highest number is 39, so the text stays at 13
// characters plus the terminator.
bool THUD::GetWeaponTexture(int32_t slotNo, int32_t weaponIndex, char (&name)[32]) {
    const int32_t number = WeaponTextureNumber(slotNo, weaponIndex);
    if (number < 0) return false;
    std::snprintf(name, sizeof(name), "hud_weapon_%02d", number);
    return true;
}

vor::zodiv::C2DObject* THUD::SetWeaponIcon(const WeaponSlot* weapon, TAvsImage* image) {
    char texture[32];
    if (weapon == nullptr || image == nullptr || !GetWeaponTexture(weapon->m_slotNo, weapon->m_weapon, texture))
        return nullptr;
    vor::zodiv::C2DObject* changed = nullptr;
    // For slot 1 the loop visits entries 1 and 3, the icon and then its gauge. The gauge comes
    // last so that its picture is the one returned when both change, which the swap task stores as
    // the gauge picture.
    for (int32_t pair : {HUD_PART_WEAPON1, HUD_PART_WEAPON1_GAUGE}) {
        if (vor::zodiv::C2DObject* picture = image->ChangePartTexture(GetPartKey(pair + weapon->m_slotNo), texture))
            changed = picture;
    }
    return changed;
}

int32_t THUD::Init() {
    for (int32_t s = 0; s < 4; ++s) {
        PlayerStatus* status = CGameControl::GetPartyStatus(s);
        // Each of the four party slots gets its own three tasks, bound to the status the slot has
        // now. Only the skill gauge is kept by pointer, because swaps and equipment changes have
        // to reach it later.
        AddChild(new THpBar(m_impl->m_image, status, s));
        m_impl->m_skillGauges[s] = static_cast<TVampSkill*>(AddChild(new TVampSkill(m_impl->m_image, status, s)));
        AddChild(new TEcstasy(m_impl->m_image, status, s));
    }
    AddChild(new Impl::TBossHpManager(*m_impl));
    m_impl->m_hit = static_cast<Impl::THit*>(AddChild(new Impl::THit(*m_impl)));
    m_impl->m_chain = static_cast<Impl::TRenzetsu*>(AddChild(new Impl::TRenzetsu(*m_impl)));
    m_impl->m_lockOn = static_cast<Impl::TLockOnCursor*>(AddChild(new Impl::TLockOnCursor(*m_impl)));
    m_impl->m_qtkButton = static_cast<Impl::TQTKbutton*>(AddChild(new Impl::TQTKbutton(*m_impl)));
    m_impl->m_tips = static_cast<Impl::TTips*>(AddChild(new Impl::TTips(*m_impl)));
    // Applies a score-display mode that was left pending before this display could act on it.
    m_impl->SetScoreDisp(TakePendingHudScoreDisp());
    return vor::TASK_RUNNING;
}

int32_t THUD::Update() {
    // Must come before the step, which would otherwise go on using pictures of a layout that has
    // ended.
    m_impl->DropLayout();
    m_impl->m_step(*m_impl);
    return vor::TASK_RUNNING;
}

int32_t THUD::OnEvent(vor::TaskEventCode) {
    // The layout's runner tells its end this way, after it has gone.
    m_impl->DropLayout();
    return vor::TASK_RUNNING;
}

void THUD::Draw(Zodiv::PRendering::PRenderer*) {}

THUD::Impl::Impl(THUD* display) : m_display(display), m_step(&StepHudWaitLayout) {
    for (int32_t s = 0; s < 4; ++s) {
        // Weapons are stored in pairs by party slot, index 2 * slot + weapon: weapon 1 of slot 2
        // is entry 5. StepWeaponGauge uses the same index.
        const CPlayerStatusRef status(CGameControl::GetPartyStatus(s));
        m_weapons[2 * s] = status.GetWeapon(0);
        m_weapons[2 * s + 1] = status.GetWeapon(1);
    }
    // Starting at the real values keeps the bars from sweeping up from zero when the display
    // appears.
    for (int32_t i = 0; i < 8; ++i) m_shownGauge[i] = m_weapons[i] ? m_weapons[i]->m_gauge : 0.0f;
}

void THUD::Impl::DropLayout() {
    // Acts only in the span between the runner's end and the first call after it. Clearing m_image
    // makes later calls return here, so Update and OnEvent can both call it.
    if (m_run != nullptr || m_image == nullptr) return;
    m_image = nullptr;
    // The score display has a layout of its own and keeps its score.
    vor::Task* child = m_display->GetFirstChild();
    while (child != nullptr) {
        // Read before the child is deleted, as its sibling link goes with it.
        vor::Task* next = child->GetNextSibling();
        if (dynamic_cast<THudScore*>(child) == nullptr) {
            child->Unlink();
            delete child;
        }
        child = next;
    }
    // These pointers lead to tasks just deleted or to pictures of the ended layout. Their users
    // test for null, so they must be cleared before another operation runs.
    for (TVampSkill*& gauge : m_skillGauges) gauge = nullptr;
    m_timeCount = nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        m_gaugePictures[i] = nullptr;
        m_gaugeParams[i] = nullptr;
    }
    m_step = &StepHudGone;
}

void THUD::Impl::TransitionPart(int32_t part, float timeMs, const CgParams& target, uint32_t mask) {
    if (TAvsImage* image = Image())
        image->Transition(THUD::GetPartKey(part), timeMs, target, mask, kCurveLinear, 0.0f, nullptr);
}

void THUD::Impl::ShowFace(int32_t slot) {
    const char* texture = THUD::GetFaceTexture(CGameControl::GetPartyCharaId(slot));
    if (TAvsImage* image = Image(); texture && image)
        image->ChangePartTexture(THUD::GetPartKey(HUD_PART_FACE_1P + slot), texture);
}

// Finishes any swap still under way before adding the new one, so an older task cannot later put
// back its own slot and weapon textures.
void THUD::Impl::RestartPlayerSwap(PlayerStatus* status, int32_t weapon, int32_t slot) {
    for (vor::Task* child = m_display->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetId() == HUD_PLAYER_SWAP_WEAPON_ID) child->SetState(vor::TASK_FINISHED);
    m_display->AddChild(new TPlayerSwapWeapon(*this, status, weapon, slot), HUD_PLAYER_SWAP_WEAPON_ID);
}

void THUD::Impl::SwapPlayer(int32_t slot, PlayerStatus* status, int32_t weapon, bool immediate) {
    if (Image() == nullptr) return;
    const float ms = immediate ? 0.0f : kSwapMs;
    // Folds the slot into 0 to 3, since it indexes the gauges and is added to part numbers.
    slot &= 3;
    if (!immediate || slot != 0) {
        TransitionPart(HUD_PART_PLATE_MAIN + slot, ms, kPlateControlled, kMaskPlate);
        // The three remaining slots, wrapped by the mask: for slot 1 they are 2, 3 and 0.
        for (int32_t other : {(slot + 1) & 3, (slot - 2) & 3, (slot - 1) & 3})
            TransitionPart(HUD_PART_PLATE_MAIN + other, ms, kPlateOther, kMaskPlate);
    }
    // An immediate swap changes m_slot here. Otherwise the swap task does it once the old icons
    // are out of view, so the gauge bars keep following the old player until then.
    if (immediate) {
        SwapWeaponIcons(weapon, true);
        m_slot = slot;
    } else {
        RestartPlayerSwap(status, weapon, slot);
    }
    // The mark is taken from every gauge before one gets it, which leaves a single controlled
    // gauge whichever slot had it before.
    for (TVampSkill* gauge : m_skillGauges)
        if (gauge) gauge->SetControlled(false);
    if (m_skillGauges[slot]) m_skillGauges[slot]->SetControlled(true);
    m_sinceSwap = 0.0f;
}

void THUD::Impl::SwapWeaponIcons(int32_t weapon, bool immediate) {
    const float ms = immediate ? 0.0f : kSwapMs;
    // Only the lowest bit of weapon counts: 1 makes entry 1 current and entry 0 the other.
    TransitionPart(HUD_PART_WEAPON1 + (weapon & 1), ms, kIconCurrent, kMaskIcon);
    TransitionPart(HUD_PART_WEAPON1 + ((weapon ^ 1) & 1), ms, kIconOther, kMaskIcon);
}

// Looks for a swap task that is not yet finished. Only the low four state bits are compared, so
// other bits cannot make a finished task look busy.
bool THUD::Impl::IsWeaponSwapIdle() {
    for (vor::Task* child = m_display->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->GetId() == HUD_PLAYER_SWAP_WEAPON_ID && (child->GetState() & 0xF) != vor::TASK_FINISHED) return false;
    return true;
}

void THUD::Impl::RefreshEquipment(int32_t slot, int32_t weapon) {
    if (Image() == nullptr) return;
    // The party may have changed, so all four skill gauges are bound again to the current
    // characters and statuses; the icons follow through a fresh slide.
    for (int32_t s = 0; s < 4; ++s)
        if (m_skillGauges[s]) m_skillGauges[s]->Reset(CGameControl::GetPartyCharaId(s), CGameControl::GetPartyStatus(s));
    RestartPlayerSwap(CGameControl::GetPlayerStatus(), weapon, slot);
}

void THUD::Impl::ShowExtraMembers(int32_t show) {
    if (Image() == nullptr) return;
    // Only alpha is sent, so the zeros for position and scale do not move the plates. Values other
    // than 1 hide them.
    const CgParams target = Block(0.0f, 0.0f, 0.0f, 0.0f, show == 1 ? 0.6f : 0.0f);
    TransitionPart(HUD_PART_PLATE_MAIN + 2, 0.0f, target, kMaskAlpha);
    TransitionPart(HUD_PART_PLATE_MAIN + 3, 0.0f, target, kMaskAlpha);
    if (show != 1) return;
    // The members behind slots 2 and 3 can differ from those known at Init, so their gauges and
    // faces are set anew each time they are shown.
    for (int32_t s = 2; s < 4; ++s) {
        if (m_skillGauges[s]) m_skillGauges[s]->Reset(CGameControl::GetPartyCharaId(s), CGameControl::GetPartyStatus(s));
        ShowFace(s);
    }
}

void THUD::Impl::SetScoreDisp(int32_t mode) {
    // Repeating a mode has no effect: 0 opens a display only when there is none, 1 ends only an
    // existing one. The task receives the address of m_scoreDisplay instead of the pointer being
    // assigned here.
    if (mode == 0 && m_scoreDisplay == nullptr)
        m_display->AddChild(new THudScore(&m_scoreDisplay));
    else if (mode == 1 && m_scoreDisplay)
        m_scoreDisplay->Finish();
}

// The score can be taken once. The pointer is dropped with it, so a second call gives 0 and mode 0
// can open a new display.
int32_t THUD::Impl::TakeScore() {
    if (m_scoreDisplay == nullptr) return 0;
    const int32_t score = m_scoreDisplay->TakeScore();
    m_scoreDisplay = nullptr;
    return score;
}

void THUD::Impl::SetTimeCount(int32_t kind) {
    if (Image() == nullptr) return;
    switch (kind) {
    case 0:
        // Kind 0 also resumes a timer suspended by kind 1. The mission countdown is zeroed only
        // for a new timer, so a resume keeps it.
        if (m_timeCount) {
            m_timeCount->SetState(m_timeCount->GetState() & ~vor::TASK_SUSPENDED);
        } else {
            m_timeCount = static_cast<TTimeCount*>(m_display->AddChild(new TTimeCount(Image(), false)));
            if (GameControlData* data = CGameControl::GetData()) data->m_missionCountdown = 0.0f;
        }
        break;
    case 1:
        if (m_timeCount) m_timeCount->SetState(m_timeCount->GetState() | vor::TASK_SUSPENDED);
        break;
    case 2:
        if (m_timeCount) {
            // The frame is hidden while the timer can still be reached; after this the pointer is
            // given up and the task is left to end.
            m_timeCount->HideFrame();
            m_timeCount->SetState(vor::TASK_FINISHED);
            m_timeCount = nullptr;
        }
        break;
    case 3:
        // Unlike kind 0, this neither resumes a suspended timer nor touches the mission countdown.
        if (!m_timeCount) m_timeCount = static_cast<TTimeCount*>(m_display->AddChild(new TTimeCount(Image(), true)));
        break;
    default:
        break;
    }
}

bool THUD::Impl::ShowTips(const char* text) {
    // With its layout gone the display shows no tip, so hiding one succeeds:
    // who waits for the display to be up (a mission's clear check) goes on.
    if (!m_tips) return text == nullptr && m_step == &StepHudGone;
    m_tips->Show(text);
    return true;
}

void THUD::Impl::AwardPlate(int32_t kind, int32_t value) {
    if (m_scoreDisplay) m_scoreDisplay->AddPlate(kind, value);
}

int32_t THUD::Impl::AddHit(int32_t flags) {
    if (!m_hit) return 0;
    const int32_t count = m_hit->Count(flags);
    TScoreManager::RecordMaxHit(count);
    // Tests for exactly 500, so counts of 501 and above add no further progress.
    if (count == 500) AddQuestProgress(10, 1);
    return count;
}

int32_t THUD::Impl::AddChain(int32_t flags) {
    if (!m_chain) return 0;
    const int32_t count = m_chain->Count(flags);
    TScoreManager::RecordMaxChain(count);
    // The first link of a chain earns nothing: counts 1, 2, 3 and 4 add three steps of progress.
    if (count > 1) AddQuestProgress(0, 1);
    return count;
}

void THUD::Impl::KeepHitDisplay() {
    if (m_hit) m_hit->Keep();
}

int32_t THUD::Impl::GetHitCount() {
    return m_hit ? m_hit->GetCount() : 0;
}

int32_t THUD::Impl::GetChainCount() {
    return m_chain ? m_chain->GetCount() : 0;
}

void THUD::Impl::AddPlate(int32_t kind, int32_t value) {
    // Without a hit counter no plate is awarded, even when a score display is open.
    if (m_hit) AwardPlate(kind, value);
}

void THUD::Impl::SetLockOnTarget(const float point[3]) {
    if (m_lockOn) m_lockOn->SetTarget(point);
}

void THUD::Impl::ShowQtkPrompt(const float point[3]) {
    if (m_qtkButton) m_qtkButton->SetTarget(point);
}

void StepHudWaitLayout(THUD::Impl& impl) {
    // Holds the display here until the HUD variable is set; parts are looked up only after that.
    if (impl.m_hudReady.Get() == 0) return;
    const CPlayerStatusRef status(CGameControl::GetPlayerStatus());
    TAvsImage* image = impl.Image();
    THUD::SetWeaponIcon(status.GetCurrentWeapon(), image);
    THUD::SetWeaponIcon(status.GetOtherWeapon(), image);
    // Entries 2 to 5 of the name table: indices 0 and 1 become the gauge bars, 2 and 3 the reload
    // marks. FindPart also fills in the matching parameter block.
    for (int32_t i = 0; i < 4; ++i) {
        impl.m_gaugePictures[i] = image
            ? image->FindPart(THUD::GetPartKey(HUD_PART_WEAPON1_GAUGE + i), &impl.m_gaugeParams[i])
            : nullptr;
    }
    for (int32_t s = 0; s < 4; ++s) impl.ShowFace(s);
    CGameControl::ShowCurrentWeapon();
    impl.m_step = &StepHudRun;
}

namespace {

// One weapon's gauge bar and reload mark follow its gauge at one full gauge
// per second; an emptied gauge sounds once.
void StepWeaponGauge(THUD::Impl& impl, int32_t weapon, float dt) {
    // Only the controlled slot's two weapons are stepped, so the other slots' shown values wait
    // until their player is swapped in.
    const int32_t k = impl.m_slot * 2 + weapon;
    const float target = impl.m_weapons[k] ? impl.m_weapons[k]->m_gauge : 0.0f;
    float& shown = impl.m_shownGauge[k];
    const float before = shown;
    if (shown < target)
        shown = shown + dt < target ? shown + dt : target;
    else if (shown > target)
        shown = shown - dt > target ? shown - dt : target;
    // The clamping above lands exactly on the target, so comparing with 0 is exact. Needing a
    // nonzero value before keeps the cue from repeating on each frame at zero.
    if (before != 0.0f && shown == 0.0f) RequestSe(kGaugeEmptiedCue, 1.0f, nullptr, nullptr, 0.0f, nullptr);

    SetPartAlpha(impl.m_gaugePictures[2 + weapon], impl.m_gaugeParams[2 + weapon], shown == 1.0f ? 1.0f : 0.0f);
    vor::zodiv::C2DObject* bar = impl.m_gaugePictures[weapon];
    CgParams* params = impl.m_gaugeParams[weapon];
    if (shown == 0.0f) {
        SetPartAlpha(bar, params, 0.0f);
        return;
    }
    SetPartAlpha(bar, params, 1.0f);
    if (!bar || !params || !bar->GetTexture()) return;
    // With a 224-texel texture at half a gauge, width is 112 and d is -56, so the bar moves by
    // about -48.5 in x and -28 in y. At full gauge d is 0 and the bar sits at its rest position.
    const int32_t width = int32_t(float(bar->GetTexture()->m_width) * shown);
    const float d = (kGaugeFullTexels - float(width)) * -0.5f;
    params->m_sourceWidth = int16_t(width);
    SetPartPosition(bar, params, d * kCos30, d * kSin30);
    SetPartCell(bar, params, params->m_sourceX, params->m_sourceY, width, params->m_sourceHeight);
}

}  // namespace

void StepHudRun(THUD::Impl& impl) {
    // The blood and tone effects are reset here because this step, which keeps the vignette up to
    // date, stops running while the HUD is off.
    if (impl.m_hudReady.Get() == 0) {
        impl.m_display->SuspendChildren();
        impl.m_step = &StepHudHidden;
        vor::zodiv::ClearScreenBlood();
        vor::zodiv::ResetToneScale();
        return;
    }
    const float dt = vor::GetFrameTime();
    StepWeaponGauge(impl, 0, dt);
    StepWeaponGauge(impl, 1, dt);

    const CPlayerStatusRef status(CGameControl::GetPlayerStatus());
    const float maxHp = status.GetMaxHp();
    // A maximum of zero counts as full health, which avoids the division and shows no vignette.
    const float ratio = maxHp > 0.0f ? status.GetHp() / maxHp : 1.0f;
    if (ratio <= kBloodHealthRatio)
        vor::zodiv::SetBloodVignette(ratio);
    else
        vor::zodiv::ClearScreenBlood();
    impl.m_sinceSwap += dt;
}

// Sets no next step, so the display stays idle here after its layout has ended.
void StepHudGone(THUD::Impl&) {}

void StepHudHidden(THUD::Impl& impl) {
    if (impl.m_hudReady.Get() == 0) return;
    // The children were suspended when the HUD went off; they must run again before the running
    // step takes over.
    impl.m_display->ResumeChildren();
    impl.m_step = &StepHudRun;
    CGameControl::SetEnablePause(true);
}

int32_t THUD::Impl::TPlayerSwapWeapon::Init() {
    for (int32_t i = 0; i < 2; ++i) {
        // The empty mask first ends whatever the icons were doing, so an earlier transition cannot
        // compete with the slide out to the left.
        m_impl.TransitionPart(HUD_PART_WEAPON1 + i, 0.0f, kIconAway, kMaskEnd);
        m_impl.TransitionPart(HUD_PART_WEAPON1 + i, kIconSlideMs, kIconAway, kMaskX);
    }
    return vor::TASK_RUNNING;
}

int32_t THUD::Impl::TPlayerSwapWeapon::Update() {
    m_time += vor::GetFrameTime();
    if (m_time < kIconSlideSeconds) return vor::TASK_RUNNING;
    // From here on StepWeaponGauge reads the new player's weapons. It waits for the slide out so
    // that the change happens with the icons off to the left.
    m_impl.m_slot = m_slot & 3;
    const CPlayerStatusRef status(m_status);
    const int32_t w = m_weapon;
    // m_weapon must be 0 or 1 here, as it and its opposite index the gauge pictures directly.
    m_impl.m_gaugePictures[w] = THUD::SetWeaponIcon(status.GetCurrentWeapon(), m_impl.Image());
    m_impl.m_gaugePictures[w ^ 1] = THUD::SetWeaponIcon(status.GetOtherWeapon(), m_impl.Image());
    // Height, scale and colour jump at once while the icons are away, then x slides back in. The
    // 125 ms out and 125 ms in add up to the 250 ms in which the plates change.
    for (const auto& [ms, mask] : {std::pair{0.0f, kMaskIconIn}, std::pair{kIconSlideMs, kMaskX}}) {
        m_impl.TransitionPart(HUD_PART_WEAPON1 + w, ms, kIconCurrent, mask);
        m_impl.TransitionPart(HUD_PART_WEAPON1 + (w ^ 1), ms, kIconOther, mask);
    }
    return vor::TASK_FINISHED;
}
