/*
 * Runs one dropped item through a fixed chain of phases: rise, hover, flight to the player,
 * collection and glow. Update advances the current phase by the frame's step, then moves the
 * effect and the model to the new position. Contact with actors goes through one shared hook table
 * whose entries are tested before use, so an item also runs with an empty table, though it then
 * waits in the flight phase. When an item finishes, End posts its slot-based done code to the
 * parent, which can then reuse the slot.
 */
#include "Item.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BisManager.h"
#include "GameControl.h"
#include "ItemData.h"
#include "ScoreManager.h"
#include "SoundRequest.h"

namespace {

constexpr const char* kItemAppear = "207_appear_item";
constexpr const char* kItemPickUp = "382_get_item";
constexpr const char* kOrbAppear = "379_yellow_appaer";
constexpr const char* kOrbPickUp = "208_get_yellow_aube";

#define ITEM_ROW(model, stock, scale, r, g, b) {"item", model, stock, scale, {r, g, b}, kItemAppear, kItemPickUp}
#define ORB_ROW(effect, scale, r, g, b) {effect, nullptr, 0, scale, {r, g, b}, kOrbAppear, kOrbPickUp}
// The index is the item kind, so the order of the rows matters: row 0 is the blank fallback, and
// the first orb row must stay at 15 to match ITEM_KIND_RED_ORB. Orb rows have no model and stock
// 0, so picking one up adds no consumable.
const ItemKindRecord kKinds[ITEM_KIND_COUNT] = {
    {nullptr, nullptr, 0, 1.0f, {0.0f, 0.0f, 0.0f}, nullptr, nullptr},
    ITEM_ROW("item00_04", 8, 1.0f, 1, 1, 1),
    ITEM_ROW("item01", 7, 1.0f, 1, 1, 1),
    ITEM_ROW("item02", 6, 1.0f, 1, 1, 1),
    ITEM_ROW("item00_00", 1, 1.5f, 1, 1, 1),
    ITEM_ROW("item00_00", 1, 1.5f, 1, 1, 1),
    ITEM_ROW("item00_00", 1, 1.5f, 1, 1, 1),
    ITEM_ROW("item00_01", 2, 1.5f, 2, 0, 0),
    ITEM_ROW("item00_01", 2, 1.5f, 2, 0, 0),
    ITEM_ROW("item00_01", 2, 1.5f, 2, 0, 0),
    ITEM_ROW("item00_02", 3, 1.5f, 0, 0, 2),
    ITEM_ROW("item00_02", 3, 1.5f, 0, 0, 2),
    ITEM_ROW("item00_02", 3, 1.5f, 0, 0, 2),
    ITEM_ROW("item03", 4, 1.5f, 1, 1, 1),
    ITEM_ROW("item00_03", 5, 1.5f, 1, 1, 1),
    ORB_ROW("redorb", 1.0f, 1, 0, 0),
    ORB_ROW("yelloworb", 1.0f, 1, 1, 0),
    ORB_ROW("yelloworb", 1.5f, 1, 1, 0),
    ORB_ROW("yelloworb", 2.0f, 1, 1, 0),
    ORB_ROW("yelloworb", 3.0f, 1, 1, 0),
};
#undef ITEM_ROW
#undef ORB_ROW

ItemActorHooks s_hooks{};

constexpr float kRiseFrames = 30.0f;
constexpr float kHoverFrames = 50.0f;
constexpr float kGlowFrames = 20.0f;
constexpr float kArrived = 0.2f;
constexpr float kFastest = 30.0f;
constexpr float kTwoPi = 6.283184f;
constexpr float kRedOrbHeal = 0.0375f;
constexpr float kRedOrbGauge = 0.125f;

// Any pause bit holds the items still.
constexpr int32_t kAnyPause = 0x7FFFFFFF;

// Elapsed time in sixtieths of a second: a frame time of 1/60 gives 1.0 and 1/30 gives 2.0, so the
// frame counts above last equally long at either rate.
float ItemFrameStep() { return vor::GetFrameTime() * 60.0f; }

// Moves v by step towards target, not past it.
float ItemApproach(float v, float step, float target) {
    const float next = v + step;
    // The sign of the step picks the side to clamp on. With v 9, step 2 and target 10 the result
    // is 10, not 11.
    return step >= 0.0f ? std::min(next, target) : std::max(next, target);
}

}  // namespace

const ItemKindRecord& GetItemKindRecord(int32_t kind) {
    return kKinds[kind >= 0 && kind < ITEM_KIND_COUNT ? kind : 0];
}

void SetItemActorHooks(const ItemActorHooks& hooks) { s_hooks = hooks; }
const ItemActorHooks& GetItemActorHooks() { return s_hooks; }
TActor* GetItemPlayerActor() { return s_hooks.m_playerActor != nullptr ? s_hooks.m_playerActor() : nullptr; }

// The record pointer refers to the static table, so it stays valid for the item's whole life.
// Effect and model are not made until Init.
TItem::TItem(int32_t slot, int32_t kind, const float position[3], int32_t amount)
    : m_kind(kind), m_slot(slot), m_amount(amount), m_position{position[0], position[1], position[2]},
      m_record(&GetItemKindRecord(kind)) {}

TItem::~TItem() {
    // Does nothing when Collect has already stopped them.
    StopVisuals();
    // A glow still held was cut short (a demo, the placement's end, a change
    // of player): its colour goes with it. The target is touched only while
    // the actor world still holds it.
    if (m_glowTarget != nullptr && s_hooks.m_isLive != nullptr && s_hooks.m_isLive(m_glowTarget) &&
        s_hooks.m_resetMaterialColour != nullptr)
        s_hooks.m_resetMaterialColour(m_glowTarget);
}

int32_t TItem::Init() {
    // Removed before its first step (a demo began in the frame it dropped):
    // it never appears.
    if (m_remove != 0) return End();
    m_targetScale = m_record->m_scale;
    // The scale starts at 0 and gains a thirtieth of its target per frame, so it grows in step
    // with the rise.
    m_scaleStep = m_targetScale / kRiseFrames;
    // Larger items rise higher: scale 1.0 lifts by 50, 1.5 by 55 and 3.0 by 70.
    const float lift = m_record->m_scale * 10.0f + 40.0f;
    for (int32_t i = 0; i < 3; ++i) m_appearTarget[i] = m_position[i];
    m_appearTarget[1] += lift;
    for (int32_t i = 0; i < 3; ++i) m_appearStep[i] = (m_appearTarget[i] - m_position[i]) / kRiseFrames;
    float matrix[16] = {m_scale, 0, 0, 0, 0, m_scale, 0, 0, 0, 0, m_scale, 0,
                        m_position[0], m_position[1], m_position[2], 1.0f};
    m_effect = CBisManager::Play(m_record->m_effect, matrix);
    const char* model = m_record->m_model;
    if (model != nullptr && s_hooks.m_hasAsset != nullptr && s_hooks.m_hasAsset(model) && s_hooks.m_makeModel != nullptr) {
        // The slot keeps actor names apart for items sharing a model: item01 in slot 7 becomes
        // item01_0007. Later calls find the actor by this name instead of keeping a pointer to it.
        std::snprintf(m_modelName, sizeof m_modelName, "%s_%04d", model, m_slot);
        TActor* actor = s_hooks.m_makeModel(m_modelName, model);
        if (actor == nullptr) {
            // An empty name means there is no model, and the later lookups are skipped.
            m_modelName[0] = '\0';
        } else if (s_hooks.m_sendAction != nullptr) {
            s_hooks.m_sendAction(actor, "ATN_SHOW");
        }
    }
    if (m_record->m_appearSound != nullptr) RequestSe(m_record->m_appearSound, 1.0f, nullptr, nullptr, 0.0f, nullptr);
    m_phase = PHASE_RISE;
    return vor::TASK_RUNNING;
}

// Reports to the parent before the task finishes, so TItemCtrl drops its pointer while the item
// still exists. Callers must return the result, as setting m_ended does not stop the item by
// itself.
int32_t TItem::End() {
    m_ended = 1;
    if (vor::Task* parent = GetParent()) parent->PostEvent(GetDoneCode());
    return vor::TASK_FINISHED;
}

void TItem::Rise(float f) {
    m_frames += f;
    m_scale = ItemApproach(m_scale, m_scaleStep * f, m_targetScale);
    for (int32_t i = 0; i < 3; ++i) m_position[i] = ItemApproach(m_position[i], m_appearStep[i] * f, m_appearTarget[i]);
    // With steps of exactly 1.0 the phase ends on frame 31, since 30 is not yet past the limit.
    // The clamped steps hold the item at its target meanwhile.
    if (m_frames <= kRiseFrames) return;
    // Sets the exact targets, removing any rounding left by the small steps.
    m_scale = m_targetScale;
    for (int32_t i = 0; i < 3; ++i) m_position[i] = m_appearTarget[i];
    // The next phase counts with the same field, so it must start from zero.
    m_frames = 0.0f;
    m_phase = PHASE_HOVER;
}

void TItem::Hover(float f) {
    m_bobAngle += f * 0.1f;
    if (m_bobAngle >= kTwoPi) m_bobAngle -= kTwoPi;
    // Swings 10 units either way around the risen height. At 0.1 radians per frame a full swing
    // takes about 63 frames, so the 50 hover frames end before one is complete and the flight
    // starts from wherever the swing is.
    m_position[1] = m_appearTarget[1] + std::sin(m_bobAngle) * 10.0f;
    m_frames += f;
    if (m_frames < kHoverFrames) return;
    m_frames = 0.0f;
    m_phase = PHASE_FLY;
}

void TItem::Fly(float f) {
    TActor* player = GetItemPlayerActor();
    // Without a player the item hangs where it is and tries again at the next update.
    if (player == nullptr || s_hooks.m_getPosition == nullptr) return;
    float target[3];
    s_hooks.m_getPosition(player, target);
    // Aims above the player's position: 85 units up at scale 1.0, 105 at scale 3.0.
    target[1] += m_record->m_scale * 10.0f + 75.0f;
    const float d[3] = {target[0] - m_position[0], target[1] - m_position[1], target[2] - m_position[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Also keeps the division below away from a distance of zero.
    if (distance >= kArrived) {
        // Capped at the remaining distance, so the item cannot overshoot.
        const float move = std::min(f * m_speed, distance);
        for (int32_t i = 0; i < 3; ++i) m_position[i] += d[i] / distance * move;
        if (move < distance) {
            // Speed starts at 1.0 and gains 0.5 per update, reaching the cap of 30 after 58
            // updates in flight.
            m_speed = std::min(m_speed + 0.5f, kFastest);
            return;
        }
    }
    m_phase = PHASE_COLLECT;
}

// Pays out once: it runs in the update after arrival and moves the phase on before returning.
void TItem::Collect() {
    StopVisuals();
    AddOrbs(m_amount);
    TScoreManager::AddScorePoints(m_amount);
    CPlayerStatusRef player(CGameControl::GetPlayerStatus());
    if (m_kind == ITEM_KIND_RED_ORB) {
        // A red orb heals during berserk and fills the gauge otherwise, never both.
        if (player.IsBerserk())
            player.Heal(kRedOrbHeal);
        else
            player.AddBerserkGauge(kRedOrbGauge);
    }
    if (m_record->m_stockItem != 0) AddItemStock(m_record->m_stockItem);
    TActor* actor = GetItemPlayerActor();
    const bool refused = actor != nullptr && s_hooks.m_refusesGlow != nullptr && s_hooks.m_refusesGlow(actor);
    // A null target makes Glow end the item at its next update.
    m_glowTarget = refused ? nullptr : actor;
    if (m_record->m_pickUpSound != nullptr) RequestSe(m_record->m_pickUpSound, 1.0f, nullptr, nullptr, 0.0f, nullptr);
    m_frames = 0.0f;
    m_phase = PHASE_GLOW;
}

int32_t TItem::Glow(float f) {
    // When the player actor has changed, the old target is kept in the field, so the destructor
    // can still reset its colour.
    if (m_glowTarget == nullptr || m_glowTarget != GetItemPlayerActor()) return End();
    m_frames = std::min(m_frames + f, kGlowFrames);
    // Half a sine wave over 20 frames: about 0.71 at frame 5, full at frame 10 and almost 0 at
    // frame 20.
    const float a = std::clamp(std::sin(m_frames / kGlowFrames * 3.14f), 0.0f, 1.0f);
    const float colour[4] = {m_record->m_glow[0], m_record->m_glow[1], m_record->m_glow[2], a};
    if (s_hooks.m_setMaterialColour != nullptr) s_hooks.m_setMaterialColour(m_glowTarget, colour);
    if (m_frames < kGlowFrames) return vor::TASK_RUNNING;
    if (s_hooks.m_resetMaterialColour != nullptr) s_hooks.m_resetMaterialColour(m_glowTarget);
    // Cleared so that the destructor does not reset the colour again.
    m_glowTarget = nullptr;
    return End();
}

void TItem::StopVisuals() {
    if (m_visualsStopped != 0) return;
    m_visualsStopped = 1;
    // The effect may already have ended by itself, so it is killed only while it still plays.
    if (m_effect != 0 && !CBisManager::IsEnd(m_effect)) CBisManager::Kill(m_effect);
    m_effect = 0;
    if (m_modelName[0] != '\0' && s_hooks.m_findActor != nullptr && s_hooks.m_sendAction != nullptr) {
        if (TActor* model = s_hooks.m_findActor(m_modelName)) s_hooks.m_sendAction(model, "ATN_DISAPPEAR");
    }
}

void TItem::FollowVisuals() {
    if (m_visualsStopped != 0) return;
    const float matrix[16] = {m_scale, 0, 0, 0, 0, m_scale, 0, 0, 0, 0, m_scale, 0,
                              m_position[0], m_position[1], m_position[2], 1.0f};
    if (m_effect != 0) CBisManager::SetMatrix(m_effect, matrix);
    if (m_modelName[0] != '\0' && s_hooks.m_findActor != nullptr && s_hooks.m_setBaseMatrix != nullptr) {
        if (TActor* model = s_hooks.m_findActor(m_modelName)) s_hooks.m_setBaseMatrix(model, matrix);
    }
}

int32_t TItem::Update() {
    // A pause stops the phases and also delays a requested removal until it is lifted.
    if (!CGameControl::IsPauseFlag(kAnyPause)) {
        if (m_remove != 0) return End();
        const float f = ItemFrameStep();
        switch (m_phase) {
            case PHASE_RISE:
                Rise(f);
                break;
            case PHASE_HOVER:
                Hover(f);
                break;
            case PHASE_FLY:
                Fly(f);
                break;
            case PHASE_COLLECT:
                Collect();
                break;
            // This is the glow phase, the one phase that can finish the task.
            default: {
                const int32_t state = Glow(f);
                if (state == vor::TASK_FINISHED) return state;
                break;
            }
        }
    }
    FollowVisuals();
    return vor::TASK_RUNNING;
}
