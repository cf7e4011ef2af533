/*
 * Holds the live state of a four-slot party and of the running game: health, gauges, equipment,
 * points, pause and time scale. InitParty builds the slots from the script variables and the saved
 * equipment, and RefreshParty rereads the equipment later without touching health. A change of the
 * controlled member moves s_current first, then writes the party back to the script variables in
 * rotated order and informs the display. The reference classes edit one slot through a pointer
 * that may be null. The GameControlData block exists only between construction and destruction of
 * a CGameControl, while the party arrays are static and outlast it.
 */
#include "GameControl.h"

#include <algorithm>

#include "CMaterial.h"
#include "CSmartCatAsset.h"
#include "CustomData.h"
#include "HudDisplay.h"
#include "ItemData.h"
#include "OptionApply.h"
#include "RecordData.h"
#include "ScreenBlood.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"

namespace {

// Null until a CGameControl is constructed, so the accessors test it and fall back to false, null
// or zero.
GameControlData* s_data = nullptr;
int32_t s_pauseFlags = 0;
bool s_qtkActive = false;
float s_timeScale = 1.0f;
// Runs parallel to s_partyIds: the same index names one member in both. An id of -1 marks an empty
// slot, whatever its status holds.
PlayerStatus s_party[PARTY_SLOTS]{};
int32_t s_partyIds[PARTY_SLOTS] = {-1, -1, -1, -1};
int32_t s_current = 0;

// Gain per unit of dt by party slot, not by character. Slot 0 fills an empty gauge in 25 units,
// slot 3 in 85.
const float kCrossGaugeRates[PARTY_SLOTS] = {0.04f, 1.0f / 45.0f, 1.0f / 65.0f, 1.0f / 85.0f};
const float kPointsMultipliers[5] = {1.0f, 1.1f, 1.2f, 1.3f, 2.0f};

VariableHandle PlayerVariable(int32_t slot) {
    VariableHandle handle("$player1");
    handle.Advance(slot);
    return handle;
}

int32_t Difficulty() { return VariableHandle("$difficulty").Get(); }
bool HideElder() { return VariableHandle("$hide_elder").Get() != 0; }

// The first matching slot wins. An argument of -1 matches an empty slot if there is one.
int32_t SlotOf(int32_t charaId) {
    for (int32_t i = 0; i < PARTY_SLOTS; ++i)
        if (s_partyIds[i] == charaId) return i;
    return -1;
}

// On difficulty 4 the berserk gauge is held full, except in practice mode.
bool BerserkFixedByDifficulty() {
    return !CGameControl::IsPracticeMode() && Difficulty() == 4;
}

// Rings, vampire skill and weapons from the character's equipment; whether
// a ring fixes the berserk gauge.
bool ReadEquipment(PlayerStatus& status, int32_t id) {
    CCharaRef chara(id);
    bool fixed = false;
    for (int32_t i = 0; i < 3; ++i) {
        status.m_rings[i] = chara.GetEquippedRing(i);
        // One ring of kind 12 or 13 in any of the three slots is enough; the result accumulates,
        // so a later slot cannot undo it.
        fixed |= status.m_rings[i] == 12 || status.m_rings[i] == 13;
    }
    for (int32_t k = 0; k < 3; ++k) {
        WeaponSlot& slot = status.m_weapons[k];
        // The weapon gauge is emptied on every read, so RefreshParty also costs the member her
        // stored weapon gauge.
        slot.m_gauge = 0.0f;
        slot.m_slotNo = k;
        slot.m_gainRate = GetWeaponGainRate(id, k);
        slot.m_weapon = chara.GetEquippedWeapon(k);
        slot.m_kind = GetWeaponKindInGroup(slot.m_weapon);
        slot.m_parameter = GetWeaponParameter(slot.m_weapon);
    }
    return fixed;
}

// The display's plates move over to the new controlled member.
void ShowPlayerChange() {
    // Reads s_current, so it must run after the index has moved to the new member.
    SwapHudPlayer(s_current, &s_party[s_current], s_party[s_current].m_currentWeapon, false);
}

// Writes the party as seen from the controlled member: herself, the next, the opposite, the
// previous. With ids 0, 2, 4, 6 and slot 1 in control the variables become 2, 4, 6, 0.
void UpdatePartyVariables() {
    PlayerVariable(0).Set(s_partyIds[s_current]);
    const int32_t next = (s_current + 1) & 3;
    // In a pair party with slot 1 in control the next slot is empty, so the partner is the one
    // before, slot 0. The last two variables are then left as they are.
    if (s_partyIds[next] < 0) {
        PlayerVariable(1).Set(s_partyIds[(s_current - 1) & 3]);
    } else {
        PlayerVariable(1).Set(s_partyIds[next]);
        PlayerVariable(2).Set(s_partyIds[(s_current - 2) & 3]);
        PlayerVariable(3).Set(s_partyIds[(s_current - 1) & 3]);
    }
    ShowPlayerChange();
}

int32_t CountFullOthers() {
    int32_t count = 0;
    for (int32_t i = 0; i < PARTY_SLOTS; ++i)
        if (i != s_current && s_party[i].m_crossGauge >= 1.0f) ++count;
    return count;
}

// A partner calls out when her gauge fills.
const char* CrossGaugeVoice(int32_t charaId) {
    static const char* const kVoices[4] = {"pl00act07_02", "pl01act07_03", "pl02act02_01", "pl03act05_02"};
    // Two neighbouring ids share a line: 4 and 5 both give the third. Id 8 and an empty slot have
    // none.
    return charaId >= 0 && charaId < 8 ? kVoices[charaId / 2] : nullptr;
}

void AddCrossGaugeOf(int32_t slot, float amount) {
    PlayerStatus& status = s_party[slot];
    // A fallen member gains nothing, so the gauge Drain emptied stays empty.
    if (status.m_hp <= 0.0f) return;
    const float before = status.m_crossGauge;
    // InitParty gives an empty slot health too, so the health test above does not stop it. Taking
    // off a whole gauge pins it at 0 through the clamp and it never counts as full.
    const float x = s_partyIds[slot] < 0 ? -1.0f : amount;
    status.m_crossGauge = std::clamp(status.m_crossGauge + x, 0.0f, 1.0f);
    // The voice plays only on the step that reaches 1.0, say from 0.98 to 1.0, and not for the
    // controlled member. A gauge that was already full stays silent.
    if (slot == s_current || before >= 1.0f || status.m_crossGauge < 1.0f) return;
    if (const char* voice = CrossGaugeVoice(s_partyIds[slot])) PlayVoice(voice, 1.0f, nullptr, nullptr);
}

CGameControl::TwinCombinationQuery s_twinQuery = nullptr;

bool TwinCombinationRuns() { return s_twinQuery != nullptr && s_twinQuery(); }

// A member the controls may move to: in the party's list, alive, and joined
// while a twin combination runs.
bool Selectable(int32_t slot, bool twin) {
    return (s_party[slot].m_joined || !twin) && s_partyIds[slot] >= 0 && s_party[slot].m_hp != 0.0f;
}

// Shared fallback objects for references built on null, which lets their methods skip the null
// test. A write through such a reference lands here and is seen by all the others.
WeaponSlot s_defaultSlot{};
ItemEffectState s_defaultEffect{};

}  // namespace

// Turns a weapon number into its position within its group. Numbers 0..17 form groups of three, so
// 7 gives 1; the later groups start at 18, 25 and 29, so 27 gives 2. A number outside 0..32 gives
// 0.
int32_t GetWeaponKindInGroup(int32_t weapon) {
    if (weapon >= 0 && weapon < 18) return weapon % 3;
    if (weapon >= 18 && weapon <= 24) return weapon - 18;
    if (weapon >= 25 && weapon <= 28) return weapon - 25;
    if (weapon >= 29 && weapon <= 32) return weapon - 29;
    return 0;
}

// Ids share a row in pairs, 0 and 1 the first, and 8 has the last to itself. The third weapon slot
// has rate 0, so its gauge never gains through AddGauge.
float GetWeaponGainRate(int32_t character, int32_t slot) {
    static const float kRates[5][3] = {
        {1.0f, 0.6f, 0.0f}, {1.0f, 0.6f, 0.0f}, {0.75f, 0.75f, 0.0f},
        {0.75f, 0.75f, 0.0f}, {0.25f, 0.25f, 0.0f},
    };
    if (character < 0 || character > 8 || slot < 0 || slot > 2) return 0.0f;
    return kRates[character / 2][slot];
}

void CPlayerStatusRef::SetEcstasyGauge(float value) {
    if (m_status) m_status->m_ecstasyGauge = value;
}

void CPlayerStatusRef::SetHpUpLevel(int32_t count) {
    if (!m_status) return;
    // Each HP-up adds a twentieth to the base of 1.0, so ten give 1.5. Health is refilled to the
    // new maximum as well.
    m_status->m_maxHp = float(count) / 20.0f + 1.0f;
    m_status->m_hp = m_status->m_recoverableHp = m_status->m_maxHp;
}

void CPlayerStatusRef::SetRecoverableHp(float value) {
    if (m_status)
        m_status->m_recoverableHp =
            std::clamp(value, m_status->m_hp, std::max(m_status->m_hp, m_status->m_maxHp));
}

// Can pass the recoverable mark and pulls it up along with health. With health 0.4, recoverable
// 0.7 and maximum 1.0, healing 0.5 leaves both at 0.9, where Regenerate would stop at 0.7.
void CPlayerStatusRef::Heal(float amount) {
    if (!m_status) return;
    m_status->m_hp = std::min(m_status->m_hp + amount, m_status->m_maxHp);
    m_status->m_recoverableHp = std::max(m_status->m_recoverableHp, m_status->m_hp);
}

void CPlayerStatusRef::Regenerate(float amount) {
    if (!m_status) return;
    m_status->m_hp = std::min(m_status->m_hp + amount, m_status->m_recoverableHp);
}

void CPlayerStatusRef::Damage(float amount) {
    // Drain tests the barrier again, but without the test here a blocked hit would still be
    // counted as taken.
    if (!m_status || CGameControl::GetBarrierResult()) return;
    Drain(amount);
    CountHitTaken();
}

// Leaves the recoverable mark where it was; the gap this opens is what Regenerate can fill again.
// Unlike Damage it counts no hit.
void CPlayerStatusRef::Drain(float amount) {
    if (!m_status || CGameControl::GetBarrierResult()) return;
    m_status->m_hp -= amount;
    if (m_status->m_hp < 0.0f) {
        // Health stops at exactly 0, which the selection code relies on when it compares with 0 to
        // find the fallen.
        m_status->m_hp = 0.0f;
        m_status->m_crossGauge = 0.0f;
    }
}

void CPlayerStatusRef::AddBerserkGauge(float amount) {
    // A fixed gauge refuses losses only; gains still pass and end at the clamp.
    if (!m_status || (amount < 0.0f && m_status->m_berserkFixed)) return;
    m_status->m_berserkGauge = std::clamp(m_status->m_berserkGauge + amount, 0.0f, 1.0f);
}

void CPlayerStatusRef::AddCrossGauge(float amount) {
    if (!m_status || m_status->m_hp <= 0.0f) return;
    m_status->m_crossGauge = std::clamp(m_status->m_crossGauge + amount, 0.0f, 1.0f);
}

void CPlayerStatusRef::SetQtkReady(uint8_t ready) {
    if (m_status) m_status->m_qtkReady = ready;
}

void CPlayerStatusRef::SetEquippedVampSkill(int32_t skill) {
    if (m_status) m_status->m_vampSkill = skill;
}

int32_t CPlayerStatusRef::GetRingNo(int32_t i) const {
    return m_status && i >= 0 && i < 3 ? m_status->m_rings[i] : 0;
}

// The index must be 0..2; it is not checked here.
WeaponSlot* CPlayerStatusRef::GetWeapon(int32_t i) const {
    return m_status ? &m_status->m_weapons[i] : nullptr;
}

WeaponSlot* CPlayerStatusRef::GetCurrentWeapon() const {
    // Only weapons 0 and 1 take turns as the current one; the mask keeps the third out.
    return m_status ? &m_status->m_weapons[m_status->m_currentWeapon & 1] : nullptr;
}

WeaponSlot* CPlayerStatusRef::GetOtherWeapon() const {
    return m_status ? &m_status->m_weapons[(m_status->m_currentWeapon ^ 1) & 1] : nullptr;
}

// With animate set, consent is asked before the index flips, so a refused swap changes nothing.
// Without it the weapon flips silently and succeeds whenever there is a status.
bool CPlayerStatusRef::ToggleWeapon(bool animate) {
    if (!m_status) return false;
    // The controlled member's swap waits for the display's consent and
    // shows there.
    if (animate && !CanHudSwapWeapon()) return false;
    m_status->m_currentWeapon ^= 1;
    if (animate) ShowHudWeaponSwap(m_status->m_currentWeapon, false);
    return true;
}

float CPlayerStatusRef::GetItemMultiplierA() const {
    return m_status ? m_status->m_itemEffect.m_multiplierA : 1.0f;
}

float CPlayerStatusRef::GetItemMultiplierB() const {
    return m_status ? m_status->m_itemEffect.m_multiplierB : 1.0f;
}

float CPlayerStatusRef::GetAttackFactor() const {
    // Grows as health falls and scales with the berserk gauge. At a full gauge, health 1.0 gives
    // about 0.33, health 0 gives 1.0 and health 1.5 about 0.
    return m_status ? (1.0f - m_status->m_hp * 0.6666666f) * m_status->m_berserkGauge : 0.0f;
}

CWeaponSlotRef::CWeaponSlotRef(WeaponSlot* slot) : m_slot(slot ? slot : &s_defaultSlot) {}

void CWeaponSlotRef::AddGauge(float amount) {
    // The rate applies to gains only. At rate 0.6 a gain of 0.5 adds 0.3, while spending 0.5 takes
    // the full 0.5.
    if (amount > 0.0f) amount *= m_slot->m_gainRate;
    m_slot->m_gauge = std::clamp(m_slot->m_gauge + amount, 0.0f, 1.0f);
}

CItemEffectRef::CItemEffectRef(ItemEffectState* effect)
    : m_effect(effect ? effect : &s_defaultEffect) {}

CGameControl::CGameControl() {
    // An existing block is kept with its points and modes; the pause flags, the qtk state and the
    // time scale are reset in either case.
    if (!s_data) {
        s_data = new GameControlData;
        s_data->m_qtkTarget = nullptr;
        s_data->m_qtkSecond = nullptr;
        s_data->m_points = 0.0f;
        s_data->m_pauseAllowed = false;
        s_data->m_barrierResult = nullptr;
        s_data->m_practice = false;
        s_data->m_gameOver = false;
    }
    s_pauseFlags = 0;
    s_qtkActive = false;
    s_timeScale = 1.0f;
}

CGameControl::~CGameControl() {
    delete s_data;
    s_data = nullptr;
    s_pauseFlags = 0;
    s_qtkActive = false;
    s_timeScale = 1.0f;
}

GameControlData* CGameControl::GetData() { return s_data; }
void CGameControl::SetPauseFlags(int32_t flags) {
    // The draw clock is switched only when the flags leave or reach zero. Going 0, 1, 3, 0 pauses
    // it once and resumes it once, so the old flags must be compared before they are replaced.
    if (s_pauseFlags == 0 && flags != 0) vor::zodiv::PauseDrawClock();
    if (s_pauseFlags != 0 && flags == 0) vor::zodiv::ResumeDrawClock();
    s_pauseFlags = flags;
}
int32_t CGameControl::GetPauseFlags() { return s_pauseFlags; }
bool CGameControl::IsPauseFlag(int32_t mask) { return (s_pauseFlags & mask) != 0; }

void CGameControl::SetEnablePause(bool allowed) {
    if (s_data) s_data->m_pauseAllowed = allowed;
}
bool CGameControl::IsEnablePause() { return s_data && s_data->m_pauseAllowed; }

void CGameControl::SetPracticeMode(bool practice) {
    if (s_data) s_data->m_practice = practice;
}
bool CGameControl::IsPracticeMode() { return s_data && s_data->m_practice; }

void CGameControl::SetGameOver() {
    if (s_data) s_data->m_gameOver = true;
}
void CGameControl::ClearGameOver() {
    if (s_data) s_data->m_gameOver = false;
}
bool CGameControl::IsGameOver() { return s_data && s_data->m_gameOver; }

void CGameControl::SetBarrierResult(void* task) {
    // While this is not null, Damage and Drain have no effect on any member.
    if (s_data) s_data->m_barrierResult = task;
}
void* CGameControl::GetBarrierResult() { return s_data ? s_data->m_barrierResult : nullptr; }

void CGameControl::SetQtkActive(bool active) { s_qtkActive = active; }
bool CGameControl::IsQtkActive() { return s_qtkActive; }
void CGameControl::SetTimeScale(float scale) { s_timeScale = scale; }
float CGameControl::GetTimeScale() { return s_timeScale; }

void CGameControl::SetQtkTarget(void* second, void* target, const float placement[4]) {
    if (!s_data) return;
    s_data->m_qtkSecond = second;
    s_data->m_qtkTarget = target;
    // The four floats are copied, so the caller's array need not live on.
    std::copy(placement, placement + 4, s_data->m_qtkPlacement);
}

void* CGameControl::GetQtkTarget() { return s_data ? s_data->m_qtkTarget : nullptr; }
void* CGameControl::GetQtkSecond() { return s_data ? s_data->m_qtkSecond : nullptr; }

void CGameControl::GetQtkPlacement(float out[4]) {
    for (int32_t i = 0; i < 4; ++i) out[i] = s_data ? s_data->m_qtkPlacement[i] : 0.0f;
}

void CGameControl::AddPoints(float points) {
    if (!s_data) return;
    const int32_t difficulty = Difficulty();
    // Only gains are scaled: 10 points on difficulty 4 count as 20, a loss stays as given. A
    // difficulty outside 0..4 scales nothing.
    if (points > 0.0f && difficulty >= 0 && difficulty < 5) points *= kPointsMultipliers[difficulty];
    s_data->m_points = std::clamp(s_data->m_points + points, 0.0f, 9999.0f);
}

float CGameControl::GetPoints() { return s_data ? s_data->m_points : 0.0f; }

void CGameControl::ApplyOptions() { ApplyOptionSettings(); }

void CGameControl::InitParty() {
    for (int32_t i = 0; i < PARTY_SLOTS; ++i) {
        const int32_t id = PlayerVariable(i).Get();
        s_partyIds[i] = id;
        PlayerStatus& status = s_party[i];
        // The one field carried across the reset; everything else in the status starts afresh.
        const uint8_t replaced = status.m_mainModelReplaced;
        status = PlayerStatus{};
        status.m_mainModelReplaced = replaced;
        status.m_berserkFixed = BerserkFixedByDifficulty();
        CCharaRef chara(id);
        status.m_vampSkill = chara.GetEquippedVampSkill(0);
        // A ring can add the fixed state but not lift the one set by difficulty, so this comes
        // after that assignment.
        if (ReadEquipment(status, id)) status.m_berserkFixed = true;
        if (status.m_berserkFixed) status.m_berserkGauge = 1.0f;
        const int32_t hpUps = id >= 0 && id < CHARACTER_COUNT ? chara.GetHpUpCount() : 0;
        // An empty slot ends up with health 1.0 like a member without HP-ups, which is why party
        // checks test the id beside the health.
        status.m_hp = status.m_maxHp = status.m_recoverableHp = float(hpUps) / 20.0f + 1.0f;
    }
    s_current = 0;
    s_party[0].m_joined = true;
    // A new party starts with a clean screen.
    vor::zodiv::ClearScreenBlood();
}

void CGameControl::RefreshParty() {
    for (int32_t i = 0; i < PARTY_SLOTS; ++i) {
        const int32_t id = s_partyIds[i];
        if (id < 0) continue;
        PlayerStatus& status = s_party[i];
        // Remembered before it is overwritten: a gauge that was full only because it was fixed
        // drops to 0 once released, while one that was never fixed keeps its value.
        const bool wasFixed = status.m_berserkFixed;
        status.m_berserkFixed = BerserkFixedByDifficulty();
        status.m_vampSkill = CCharaRef(id).GetEquippedVampSkill(0);
        if (ReadEquipment(status, id)) status.m_berserkFixed = true;
        if (status.m_berserkFixed)
            status.m_berserkGauge = 1.0f;
        else if (wasFixed)
            status.m_berserkGauge = 0.0f;
    }
    RefreshHudEquipment(s_current, s_party[s_current].m_currentWeapon);
}

int32_t CGameControl::GetPlayerSlot() { return s_current; }

int32_t CGameControl::GetPartyCharaId(int32_t slot) {
    return slot >= 0 && slot < PARTY_SLOTS ? s_partyIds[slot] : -1;
}

PlayerStatus* CGameControl::GetPartyStatus(int32_t slot) {
    return slot >= 0 && slot < PARTY_SLOTS ? &s_party[slot] : nullptr;
}

PlayerStatus* CGameControl::GetPlayerStatus() { return &s_party[s_current]; }

void CGameControl::ShowCurrentWeapon() {
    SwapHudPlayer(s_current, &s_party[s_current], s_party[s_current].m_currentWeapon, true);
}
// The mask wraps the index over four slots, also below zero: from slot 0 the previous one is 3. It
// depends on PARTY_SLOTS being 4.
PlayerStatus* CGameControl::GetNextPlayerStatus() { return &s_party[(s_current + 1) & 3]; }
PlayerStatus* CGameControl::GetPrevPlayerStatus() { return &s_party[(s_current - 1) & 3]; }
PlayerStatus* CGameControl::GetOppositePlayerStatus() { return &s_party[(s_current - 2) & 3]; }
float CGameControl::GetCurrentCrossGauge() { return s_party[s_current].m_crossGauge; }
bool CGameControl::IsCurrentQtkReady() { return s_party[s_current].m_qtkReady != 0; }

bool CGameControl::CanChangePlayer() {
    // With $hide_elder set the party is a pair in slots 0 and 1, and flipping the lowest bit gives
    // the partner.
    if (HideElder())
        return PlayerVariable(1).Get() >= 0 && s_party[s_current ^ 1].m_hp > 0.0f;
    for (int32_t step = 1; step < PARTY_SLOTS; ++step) {
        const int32_t slot = (s_current + step) & 3;
        if (s_partyIds[slot] >= 0 && s_party[slot].m_hp > 0.0f) return true;
    }
    return false;
}

bool CGameControl::ChangePlayer(int32_t step) {
    // The pair swaps without looking at the partner's health; CanChangePlayer is the test for
    // that.
    if (HideElder()) {
        s_current ^= 1;
        PlayerVariable(0).Set(s_partyIds[s_current]);
        PlayerVariable(1).Set(s_partyIds[s_current ^ 1]);
        ShowPlayerChange();
        return true;
    }
    const int32_t start = s_current;
    // A step of -1 becomes 255, and after the wrap over four slots that is still one back: from 1,
    // 256 & 3 is 0.
    const int32_t delta = step & 0xff;
    const bool twin = TwinCombinationRuns();
    // Four equal steps lead back to the starting slot, so when nobody else qualifies s_current is
    // unchanged and the result is false.
    for (int32_t tries = 0; tries < PARTY_SLOTS; ++tries) {
        s_current = (s_current + delta) & 3;
        if (Selectable(s_current, twin)) break;
    }
    if (s_current == start) return false;
    UpdatePartyVariables();
    return true;
}

bool CGameControl::SelectPlayer(int32_t charaId) {
    const int32_t start = s_current;
    const int32_t slot = SlotOf(charaId);
    if (slot >= 0) s_current = slot;
    PlayerStatus& status = s_party[s_current];
    // Restores full health even when control does not move. An id outside the party therefore
    // heals the member already in control, and the result is false.
    status.m_hp = status.m_recoverableHp = status.m_maxHp;
    if (s_current == start) return false;
    UpdatePartyVariables();
    return true;
}

void CGameControl::UpdatePartnerVariable() {
    // The controlled member stands in as her own partner when no other qualifies.
    int32_t taken = s_current;
    if (HideElder()) {
        if (s_party[s_current ^ 1].m_hp > 0.0f) taken = s_current ^ 1;
    } else {
        const bool twin = TwinCombinationRuns();
        for (int32_t step = 1; step <= PARTY_SLOTS; ++step) {
            const int32_t slot = (s_current + step) & 3;
            if (Selectable(slot, twin)) {
                taken = slot;
                break;
            }
        }
    }
    VariableHandle("$p2").Set(s_partyIds[taken]);
}

void CGameControl::StorePartyVariables() {
    // Slot order, not the rotated order of UpdatePartyVariables, so the controlled member need not
    // be in the first variable.
    for (int32_t i = 0; i < PARTY_SLOTS; ++i) PlayerVariable(i).Set(s_partyIds[i]);
}

void CGameControl::EnterFullParty() {
    if (!HideElder()) return;
    VariableHandle("$hide_elder").Set(0);
    PlayerVariable(2).Set(0);
    PlayerVariable(3).Set(4);
    // Only the ids change here. The equipment of both slots is not read until RefreshParty or
    // InitParty runs.
    s_partyIds[2] = 0;
    s_partyIds[3] = 4;
    ShowHudExtraMembers(1);
}

void CGameControl::EnterPairParty() {
    PlayerVariable(2).Set(-1);
    PlayerVariable(3).Set(-1);
    s_partyIds[2] = s_partyIds[3] = -1;
}

void CGameControl::SetJoined(int32_t charaId, bool joined) {
    const int32_t slot = SlotOf(charaId);
    if (slot >= 0) s_party[slot].m_joined = joined;
}

void CGameControl::SetMainModelReplaced(int32_t charaId, uint8_t replaced) {
    const int32_t slot = SlotOf(charaId);
    if (slot >= 0) s_party[slot].m_mainModelReplaced = replaced;
}

namespace {
CGameControl::BerserkLookChanger s_berserkLookChanger = nullptr;
}  // namespace

void CGameControl::SetBerserkLookChanger(BerserkLookChanger changer) { s_berserkLookChanger = changer; }

void CGameControl::SetBerserk(int32_t charaId, bool on, bool keep) {
    // The look changes for any id, in the party or not. It is recorded in the status only when
    // keep is set and the character has a slot.
    if (s_berserkLookChanger != nullptr) s_berserkLookChanger(charaId, on);
    const int32_t slot = SlotOf(charaId);
    if (keep && slot >= 0) s_party[slot].m_berserkLook = on;
}

bool CGameControl::IsOtherPartyMemberAlive() {
    for (int32_t i = 0; i < PARTY_SLOTS; ++i)
        if (i != s_current && s_partyIds[i] >= 0 && s_party[i].m_hp > 0.0f) return true;
    return false;
}

void AddDeathCount(int32_t n) {
    // The deaths are the record block's player-state events, saved with it.
    AddPlayerEventCount(n);
}

void CGameControl::SetTwinCombinationQuery(TwinCombinationQuery query) { s_twinQuery = query; }

void CGameControl::ResetCrossGauges() {
    for (PlayerStatus& status : s_party) status.m_crossGauge = 0.0f;
}

int32_t CGameControl::AddCrossGauges(float dt) {
    const int32_t before = CountFullOthers();
    for (int32_t i = 0; i < PARTY_SLOTS; ++i) AddCrossGaugeOf(i, dt * kCrossGaugeRates[i]);
    const int32_t after = CountFullOthers();
    // Reports the number of full gauges among the others only in the call where it grew. If one
    // was full and a second fills, this gives 2, and 0 on the next call.
    return after > before ? after : 0;
}

void CGameControl::DecayCrossGauges(float dt) {
    int32_t joined = 0;
    // Fallen members still count as joined and so speed up the decay, though their own gauges are
    // skipped below. With fewer than two joined nothing decays.
    for (const PlayerStatus& status : s_party) joined += status.m_joined;
    const float rate = joined == 2 ? -1.0f / 60.0f
                       : joined == 3 ? -1.0f / 45.0f
                       : joined == 4 ? -1.0f / 35.0f
                                     : 0.0f;
    for (PlayerStatus& status : s_party)
        if (status.m_joined && status.m_hp > 0.0f)
            status.m_crossGauge = std::clamp(status.m_crossGauge + rate * dt, 0.0f, 1.0f);
}

namespace {
CSmartCatAsset* g_sharedPackages = nullptr;
uint32_t g_sharedPackagesSerial = 0;
}

void CreateSharedPackageCache(int32_t slots) {
    // The old cache goes first, so at most one exists and every pointer taken from it ends here.
    // The serial rises with each new cache, which tells them apart even if the address is the
    // same.
    DestroySharedPackageCache();
    g_sharedPackages = new CSmartCatAsset(slots);
    ++g_sharedPackagesSerial;
}

void DestroySharedPackageCache() {
    delete g_sharedPackages;
    g_sharedPackages = nullptr;
}

// Null before the first creation and after a destruction.
CSmartCatAsset* GetSmartCatAsset() { return g_sharedPackages; }

uint32_t GetSharedPackageCacheSerial() { return g_sharedPackagesSerial; }
