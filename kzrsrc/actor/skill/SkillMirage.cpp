/*
 * Makes a clone actor replay its owner's pose, actions and fighting factors from a ring of five
 * frames. Init fills the ring, gives the clone a mirage strategy and takes the first step; Update
 * repeats Step for as long as the clone is found alive. Each Step writes the newest frame and
 * plays the oldest, four steps behind. The destructor gives the clone its default strategy back
 * and hides it. The clone can vanish at any time between steps, so its pointer is used only after
 * IsCloneAlive.
 */
#include "SkillMirage.h"

#include <cmath>

#include "AcnData.h"
#include "ActorEntryHook.h"
#include "AcrMark.h"
#include "EntityKinds.h"
#include "TAcrAction.h"
#include "TAcrStrategy.h"
#include "TActor.h"
#include "Task.h"

namespace {

// The key an owner's history starts with, and the record hash that names
// no action to repeat.
constexpr NameHash kMirageStartKey = 0x82D85381u;
constexpr NameHash kMirageNoAction = 0x64BA982Fu;

}  // namespace

// --- mirage -------------------------------------------------------------------

TSkillMirage::TSkillMirage(TActor* owner, TActor* clone)
    : m_owner(owner), m_clone(clone), m_cloneKey(clone != nullptr ? clone->GetNameHash() : 0) {}

// The holder is told whether or not the clone still exists; everything after the alive test
// touches the clone and must stay behind it. The actor is not deleted, just reset and hidden.
TSkillMirage::~TSkillMirage() {
    const bool alive = IsCloneAlive();
    if (m_holder != nullptr) m_holder->ForgetMirage(this, alive);
    if (!alive) return;
    if (auto* chara = dynamic_cast<TAcrCoreChara*>(m_clone->GetEntity())) {
        chara->RestoreDefaultStrategy();
        if (TAcrAction* action = chara->GetAction()) action->SetAcceptAll(false);
    }
    m_clone->SetPosition(0.0f, 0.0f, 0.0f);
    m_clone->SetRotation(0.0f, 0.0f, 0.0f);
    m_clone->SetScale(1.0f, 1.0f, 1.0f);
    const CHash hide("ATN_HIDE");
    m_clone->SendAction(&hide, false, false, 1.0f, false);
}

// m_clone may point to an actor already gone, so it is compared and never dereferenced here; the
// key was saved at construction for this. A new actor under the same name has to sit at the same
// address to match.
bool TSkillMirage::IsCloneAlive() const {
    if (m_clone == nullptr) return false;
    CHash key(nullptr);
    key.m_hash = m_cloneKey;
    return FindActorThroughManager(key, 0) == m_clone;
}

// The pose is always written, the factors only with a strategy. Without one the slot keeps what it
// held before: zeros at first, later the values of five steps ago.
void TSkillMirage::Record(MirageFrame* frame, NameHash action) const {
    for (int i = 0; i < 3; ++i) {
        frame->m_position[i] = m_owner->GetPosition()[i];
        frame->m_rotation[i] = m_owner->GetRotation()[i];
        frame->m_scale[i] = m_owner->GetScale()[i];
    }
    frame->m_action = action;
    TAcrEntity* entity = m_owner->GetEntity();
    const TAcrStrategy* strategy = entity != nullptr ? entity->GetStrategy() : nullptr;
    if (strategy == nullptr) return;
    frame->m_timeScale = strategy->GetTimeScale();
    frame->m_factor4 = strategy->GetEmotionFactor4();
    frame->m_attackRate = strategy->GetAttackRate(nullptr);
    frame->m_chargeLevel = strategy->GetChargeLevel();
    // Step unpacks these bits with the same masks.
    frame->m_bits = static_cast<uint8_t>((strategy->IsWpnLvFinal() ? TAcrStrategyMirage::MIRAGE_WPN_LV_FINAL : 0) |
                                         (strategy->IsFinalDrive() ? TAcrStrategyMirage::MIRAGE_FINAL_DRIVE : 0) |
                                         (strategy->IsBerserk() ? TAcrStrategyMirage::MIRAGE_BERSERK : 0));
}

int32_t TSkillMirage::Init() {
    if (m_owner == nullptr || !IsCloneAlive()) return vor::TASK_FINISHED;
    // Every slot gets the present pose and the start key, so there is no empty frame to replay.
    // Init's Step writes slot 1 and plays slot 2; the next three play 3, 4 and 0, all start
    // frames, and the fifth plays slot 1, the first one recorded.
    for (MirageFrame& frame : m_history) Record(&frame, kMirageStartKey);
    const CHash anim("ATN_ANIM");
    m_clone->PostAction(&anim, false, false, 1.0f);
    m_clone->SetPosition(0.0f, 0.0f, 0.0f);
    m_clone->SetRotation(0.0f, 0.0f, 0.0f);
    m_clone->SetScale(1.0f, 1.0f, 1.0f);
    if (auto* chara = dynamic_cast<TAcrCoreChara*>(m_clone->GetEntity())) {
        chara->SetRootMotion(0.0f);
        // Stays null when the clone's entity is no TAcrCoreChara; Step then replays pose and
        // actions without the factors.
        m_cloneStrategy = new TAcrStrategyMirage(m_clone);
        chara->SetStrategy(m_cloneStrategy);
        if (TAcrAction* action = chara->GetAction()) action->SetAcceptAll(true);
    }
    // Comes after the strategy is set, so the first factors reach it. The position Step chooses is
    // replaced below.
    Step();
    // 50 units behind the owner.
    const float* p = m_owner->GetPosition();
    const float yaw = m_owner->GetRotation()[1];
    // At yaw 0 the sine is 0 and the cosine 1, which puts the clone at z - 50.
    m_clone->SetPosition(p[0] - 50.0f * std::sin(yaw), p[1], p[2] - 50.0f * std::cos(yaw));
    const float* r = m_owner->GetRotation();
    const float* s = m_owner->GetScale();
    m_clone->SetRotation(r[0], r[1], r[2]);
    m_clone->SetScale(s[0], s[1], s[2]);
    m_clone->ApplyTransform();
    return vor::TASK_RUNNING;
}

int32_t TSkillMirage::Update() {
    // A clone gone since the character's last look (its strategy went with
    // it) is not driven again: the task ends.
    if (!IsCloneAlive()) return vor::TASK_FINISHED;
    Step();
    return vor::TASK_RUNNING;
}

void TSkillMirage::Step() {
    TAcrEntity* owner = m_owner->GetEntity();
    TAcrAction* action = owner != nullptr ? owner->GetAction() : nullptr;
    float now[3], before[3];
    for (int i = 0; i < 3; ++i) {
        now[i] = m_owner->GetPosition()[i];
        // m_index still names the previous step's frame here; read after the advance, this would
        // be the oldest frame and the movement test would compare the wrong steps.
        before[i] = m_history[m_index].m_position[i];
    }
    const bool attacking = action != nullptr && action->IsAttacking();
    const bool firing = action != nullptr && action->IsFiringBullets();

    m_index = (m_index + 1) % MIRAGE_HISTORY;
    NameHash started = 0;
    if (const uint8_t* record = action != nullptr ? action->TakeActionData() : nullptr) {
        const NameHash key = AcnGetRecordNameHash(record);
        // 0 means that no action started, so this key is recorded as 0 and nothing is posted when
        // the frame is replayed.
        if (key != kMirageNoAction) started = key;
    }
    Record(&m_history[m_index], started);

    // The slot after the newest is the oldest: with m_index 4 it is slot 0, written four steps
    // earlier. The next Step overwrites it.
    const MirageFrame& oldest = m_history[(m_index + 1) % MIRAGE_HISTORY];
    if (oldest.m_action != 0) {
        CHash key(nullptr);
        key.m_hash = oldest.m_action;
        m_clone->PostAction(&key, false, false, 1.0f);
    }
    if (m_cloneStrategy != nullptr) {
        m_cloneStrategy->SetTimeScale(oldest.m_timeScale);
        m_cloneStrategy->SetFactor4(oldest.m_factor4);
        m_cloneStrategy->SetAttackRate(oldest.m_attackRate);
        m_cloneStrategy->SetWpnLvFinal((oldest.m_bits & TAcrStrategyMirage::MIRAGE_WPN_LV_FINAL) != 0);
        m_cloneStrategy->SetFinalDrive((oldest.m_bits & TAcrStrategyMirage::MIRAGE_FINAL_DRIVE) != 0);
        m_cloneStrategy->SetBerserk((oldest.m_bits & TAcrStrategyMirage::MIRAGE_BERSERK) != 0);
        m_cloneStrategy->SetChargeLevel(oldest.m_chargeLevel);
    }

    float d[3];
    // The clone's present offset from the replayed position; the part of it that survives the
    // falloff below is kept, so the clone need not stand exactly in the owner's track.
    for (int i = 0; i < 3; ++i) d[i] = m_clone->GetPosition()[i] - oldest.m_position[i];
    const bool moved = now[0] != before[0] || now[1] != before[1] || now[2] != before[2];
    if (attacking && !firing && moved) {
        // Stepping aside of the owner's line of attack.
        float nx = d[0], nz = d[2];
        float length = std::sqrt(nx * nx + nz * nz);
        // A clone exactly on the replayed spot has no horizontal direction; +z stands in, which
        // avoids a division by zero.
        if (!(length > 0.0f)) {
            nz = 1.0f;
            length = std::sqrt(nx * nx + 1.0f);
        }
        nx /= length;
        nz /= length;
        const float yaw = m_owner->GetRotation()[1];
        const float fx = std::sin(yaw), fz = std::cos(yaw);
        float c = nx * fx + nz * fz;
        // Rounding or a parallel offset can bring the cosine to 1 or beyond. Scaling it keeps the
        // root real and above zero: 1 becomes 0.9 and side about 0.44.
        if (std::fabs(c) >= 1.0f) c *= 0.9f;
        const float side = std::sqrt(1.0f - c * c);
        // Takes the forward part out of the direction and adds side times the facing. With the
        // offset square to the facing, c is 0 and side 1: the clone shifts 10 units sideways and
        // 10 forward.
        d[0] += (nx - fx * c + fx * side) * 10.0f;
        d[2] += (nz - fz * c + fz * side) * 10.0f;
    }
    constexpr float kNear = 70.0f * 70.0f, kFar = 200.0f * 200.0f;
    float r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - kNear;
    if (r2 < 0.0f) r2 = 0.0f;
    // Keeps the full offset within 70 units and none from 200 on, falling with the squared
    // distance: at 150, r2 is 22500 - 4900 = 17600 and k is 17500 / 35100, about 0.5.
    float k = (kFar - kNear - r2) / (kFar - kNear);
    if (k < 0.0f) k = 0.0f;
    // Height counts in the distance but is taken straight from the replayed frame.
    m_clone->SetPosition(oldest.m_position[0] + d[0] * k, oldest.m_position[1], oldest.m_position[2] + d[2] * k);
    m_clone->SetRotation(oldest.m_rotation[0], oldest.m_rotation[1], oldest.m_rotation[2]);
    m_clone->SetScale(oldest.m_scale[0], oldest.m_scale[1], oldest.m_scale[2]);
    m_clone->ApplyTransform();

    // The target is the owner's current one, not the one of four steps ago.
    TAcrEntity* clone = m_clone->GetEntity();
    if (owner != nullptr && clone != nullptr && clone->GetMark() != nullptr && owner->GetMark() != nullptr)
        clone->GetMark()->SetTarget(owner->GetMark()->GetTarget());
}
