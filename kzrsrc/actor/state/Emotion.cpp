/*
 * Supplies the numbered factors of each emotion and decides when one asks to return to normal. A
 * lookup starts in the concrete class and falls back through its bases to the normal table. The
 * Updates here never finish by themselves: they post ATN_EMO_NORMAL and keep running until the
 * emotion is replaced. Both heroine berserk forms share DrainHeroine, which lowers HP and moves
 * the berserk rate each frame.
 */
#include "Emotion.h"

#include <cstring>

#include "AcnManager.h"
#include "EntityKinds.h"
#include "NameHash.h"
#include "TAcrAcnEffect.h"
#include "TAcrCharaState.h"
#include "TActor.h"

namespace {

constexpr float kThird = 1.0f / 3.0f;

// The factors of the normal emotion; the others change a few.
constexpr float kNormalFactors[EMOTION_FACTORS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// The berserk maximum of the "EnParam" chunk (an integer at byte 76); 0
// without action data or chunk.
float EnParamBerserkMax(const TAcrEntity* entity) {
    CAcnManager* data = nullptr;
    if (entity == nullptr || !entity->GetActData(&data)) return 0.0f;
    const uint8_t* chunk = data->GetChunk(ACN_EN_PARAM);
    // 80 is the offset 76 plus the four bytes read. The copy avoids an unaligned read.
    if (chunk == nullptr || data->GetChunkSize(ACN_EN_PARAM) < 80) return 0.0f;
    int32_t value;
    std::memcpy(&value, chunk + 76, sizeof(value));
    return static_cast<float>(value);
}

}  // namespace

// IsChara guards the downcast; for other entities and for null the state stays null, so its users
// have to test it.
TEmotion::TEmotion(TAcrEntity* entity)
    : m_entity(entity),
      m_charaState(entity != nullptr && entity->IsChara() ? static_cast<TAcrCharaState*>(entity->GetState())
                                                          : nullptr) {}

float TEmotion::GetFactor(int32_t n) const {
    // Numbers outside the table give 1.0.
    return n >= 0 && n < EMOTION_FACTORS ? kNormalFactors[n] : 1.0f;
}

void TEmotion::RequestNormal() const {
    TActor* actor = m_entity != nullptr ? m_entity->GetActor() : nullptr;
    if (actor == nullptr) return;
    CHash key("ATN_EMO_NORMAL");
    actor->PostAction(&key, false, false, 1.0f);
}

TEmoAngry::TEmoAngry(TAcrEntity* entity) : TEmotion(entity) {
    // Starts each anger at the plain duration; Update reads the rate anew every frame, so a later
    // change stretches or shortens the anger in progress.
    if (GetCharaState() != nullptr) GetCharaState()->SetAngryTimeRate(1.0f);
}

int32_t TEmoAngry::Update() {
    // The limit is ten seconds times the rate: 1.5 gives 15 seconds.
    m_elapsed += vor::GetFrameTime();
    const float rate = GetCharaState() != nullptr ? GetCharaState()->GetAngryTimeRate() : 1.0f;
    // Asked again every frame until the state replaces this emotion.
    if (m_elapsed >= rate * 10.0f) RequestNormal();
    return vor::TASK_RUNNING;
}

float TEmoAngry::GetFactor(int32_t n) const {
    return n == 0 || n == 1 ? 2.0f : TEmotion::GetFactor(n);
}

float TEmoBerserk::GetFactor(int32_t n) const {
    switch (n) {
    case 3: return 1.21f;
    case 4: return 1.1f;
    case 7: return kThird;
    case 8: return 0.0f;
    default: return TEmotion::GetFactor(n);
    }
}

float TEmoEnemyBerserk::GetFactor(int32_t n) const {
    return n == 2 ? 2.0f : TEmoBerserk::GetFactor(n);
}

float TEmoEnemyEcstasyDrive::GetFactor(int32_t n) const {
    if (n == 2) return 1.5f;
    if (n == 3) return 4.0f;
    return TEmoBerserk::GetFactor(n);
}

// Factors 5 and 6 are amounts for DrainHeroine, 5 already scaled by the frame time and 6 not.
// Factor 2 is the caller's attack value, and numbers without a case take the berserk ones.
float TEmoBerserk::GetHeroineFactor(int32_t n, float attack) const {
    TAcrCharaState* state = GetCharaState();
    switch (n) {
    case 2: return attack;
    case 5: {
        // With a runaway ring the gauge stays full.
        float level = 0.0f;
        if (state != nullptr && state->ApplyRingModifier6(&level)) return level;
        const float maximum = EnParamBerserkMax(GetOwner());
        // With a maximum of 90 the rate falls by 0.05 a second, so 1.0 lasts 20 seconds. A maximum
        // of 0, also the result of a missing chunk, gives no drain instead of a division by zero.
        return maximum != 0.0f ? vor::GetFrameTime() * (-4.5f / maximum) : 0.0f;
    }
    case 6: {
        // The share of maximum HP lost each second, unless a ring changes it: 3.42 HP of 1000.
        float rate = 0.00342f;
        if (state != nullptr) state->ApplyRingModifier5(&rate);
        return rate;
    }
    case 9: return 1.1f;
    default: return TEmoBerserk::GetFactor(n);
    }
}

// True promises that state and owner exist, and the Updates below use both without a test of their
// own. Outside game control nothing is drained, and neither form asks for normal.
bool TEmoBerserk::DrainHeroine() const {
    TAcrCharaState* state = GetCharaState();
    if (state == nullptr || GetOwner() == nullptr || !GetOwner()->IsInGameControl()) return false;
    state->AddHp(-(vor::GetFrameTime() * state->GetMaxHp() * GetFactor(6)));
    state->AddBerserkRate(GetFactor(5));
    return true;
}

int32_t TEmoPlayerBerserk::Update() {
    if (!DrainHeroine()) return vor::TASK_RUNNING;
    CAcnManager* data = nullptr;
    // Kinds with this flag are drained like the others but stay berserk when the rate reaches 0.
    if (GetOwner()->GetActData(&data) && CheckKindFlag(data->GetKindFlags(), 1)) return vor::TASK_RUNNING;
    if (GetCharaState()->GetBerserkRate() <= 0.0f) RequestNormal();
    return vor::TASK_RUNNING;
}

int32_t TEmoPlayerEcstasyDrive::Update() {
    // The short circuit keeps the state from being read when DrainHeroine returned false.
    if (DrainHeroine() && GetCharaState()->GetBerserkRate() <= 0.0f) RequestNormal();
    return vor::TASK_RUNNING;
}

void TEmoAngry::SwitchLook(TAcrAcnEffect* effect, bool on) {
    if (on)
        effect->StartAngry();
    else
        effect->EndAngry();
}

void TEmoBerserk::SwitchLook(TAcrAcnEffect* effect, bool on) {
    if (on)
        effect->StartBerserk();
    else
        effect->EndBerserk();
}

namespace {

void SwitchDriveLook(TAcrAcnEffect* effect, bool on) {
    if (on)
        effect->StartTransform();
    else
        effect->FinishTransform();
}

}  // namespace

void TEmoEnemyEcstasyDrive::SwitchLook(TAcrAcnEffect* effect, bool on) { SwitchDriveLook(effect, on); }
void TEmoPlayerEcstasyDrive::SwitchLook(TAcrAcnEffect* effect, bool on) { SwitchDriveLook(effect, on); }

TEmotion* MakeEmotionAngry(TAcrEntity* entity) {
    return new TEmoAngry(entity);
}

TEmotion* MakeEmotionBerserk(TAcrEntity* entity) {
    // A null entity counts as locked and is no player, so it gets TEmoEnemyBerserk. Each call
    // creates a new object.
    const bool locked = entity == nullptr || entity->IsBerserkModeLocked();
    if (entity != nullptr && entity->IsPlayer()) {
        if (locked) return new TEmoPlayerBerserk(entity);
        return new TEmoPlayerEcstasyDrive(entity);
    }
    if (locked) return new TEmoEnemyBerserk(entity);
    return new TEmoEnemyEcstasyDrive(entity);
}

TEmotion* GetSharedEmotion() {
    // One object shared by all callers, so it must not be deleted like those of the Make
    // functions. With no entity, RequestNormal does nothing on it.
    static TEmotion s_normal(nullptr);
    return &s_normal;
}
