/*
 * Runs an enemy's health, the wear and loss of its body parts, their regrowth and its death. HP
 * lives in the spawn record, while durabilities and broken bits live here, filled by Init.
 * OnDamage picks and wears a part, tries to break it, then stores the reaction. A break sets bits
 * in m_brokenParts and queues a slot; BreakPartSlot later hides the model parts and throws the
 * pieces. Update posts emotion actions, regrows kind 73 and steps the death clock, which acts on
 * the times that Die sets.
 */
#include "TAcrEnemyState.h"

#include <algorithm>
#include <cmath>

#include "AcnManager.h"
#include "ActorAsset.h"
#include "DamageInfo.h"
#include "DrawingUtility.h"
#include "EnemyLostParts.h"
#include "EnemySpawn.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GameMath.h"
#include "GroupChara.h"
#include "HudDisplay.h"
#include "LostPartsSet.h"
#include "RecordData.h"
#include "ScriptVariables.h"
#include "SoundRequest.h"
#include "TAcrAcnEffect.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TTwinCombination.h"
#include "win32/Win32Crt.h"

namespace {

constexpr uint32_t kEnemyKindNoPartBreak = 16;
constexpr uint32_t kEnemyKindArmoured = 0x8000;
// Losing all three is fatal even with HP left: TryBreakPart sets HP to 0, and StepDeathClock kills
// unless the enemy is fixed or of kind 73.
constexpr uint32_t kEnemyArmsAndLegs = BROKEN_ARM_L | BROKEN_ARM_R | BROKEN_LEGS;

bool IsKindOneOf(int32_t kind, std::initializer_list<int32_t> kinds) {
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

// What a pending slot of a part hides and throws.
struct EnemyPieceSet {
    const char* m_bone;
    int32_t m_pieces[2];
    // Needed because an unused entry of m_pieces is 0, which is also a real piece index.
    int32_t m_count;
};

// Unused names and sets stay null, and BreakPartSlot skips them.
struct EnemyPartLoss {
    const char* m_hidden[5];
    EnemyPieceSet m_sets[2];
};

// The numbers are those AddLostPartSlot is given by the Break methods. Others return null, and
// such a slot is freed without hiding or throwing anything.
const EnemyPartLoss* FindPartLoss(int32_t part) {
    static const EnemyPartLoss kHead = {{"PARTS_HEAD"}, {{"head", {3}, 1}}};
    static const EnemyPartLoss kArmL = {{"PARTS_ARML", "PARTS_ARM1", "PARTS_ARM3BR", "PARTS_ARM3", "PARTS_ARM4"},
                                        {{"shoulder_L", {0, 10}, 2}}};
    static const EnemyPartLoss kArmR = {{"PARTS_ARMR"}, {{"shoulder_R", {1, 14}, 2}}};
    static const EnemyPartLoss kLegs = {{"PARTS_LEGL", "PARTS_LEGR"}, {{"knee_L", {4, 9}, 2}, {"knee_R", {5, 11}, 2}}};
    static const EnemyPartLoss kLower = {{"PARTS_BOTTOM"}, {{"root", {2}, 1}}};
    static const EnemyPartLoss kBody = {{"PARTS_BODY"}, {{"root", {6}, 1}}};
    static const EnemyPartLoss kWings = {{"PARTS_WING"}, {{"clavicle_L", {7}, 1}, {"clavicle_R", {8}, 1}}};
    switch (part) {
    case 0: return &kHead;
    case 1: return &kArmL;
    case 2: return &kArmR;
    case 3: return &kLegs;
    case 4: return &kLower;
    case 8: return &kBody;
    case 9: return &kWings;
    default: return nullptr;
    }
}

void NormaliseEnemyVector(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays as it is, as dividing by its length would give NaN. The negated test
    // catches a NaN length too.
    if (!(length > 0.0f)) return;
    for (int32_t i = 0; i < 3; ++i) v[i] /= length;
}

// Regrowing joints: the head; left shoulder, elbow, hand; right shoulder,
// elbow, hand; knees, ankles, toes (both sides together).
const char* const kRegrowthJoints[ENEMY_REGROWTH_JOINTS][2] = {
    {"head", nullptr},       {"shoulder_L", nullptr}, {"elbow_L", nullptr}, {"hand_L", nullptr},
    {"shoulder_R", nullptr}, {"elbow_R", nullptr},    {"hand_R", nullptr},  {"knee_L", "knee_R"},
    {"ankle_L", "ankle_R"},  {"toe_L", "toe_R"},
};

}  // namespace

// --- spawn record and health ----------------------------------------------

EnemySpawnRecord* TAcrEnemyState::GetSpawnRecord() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr ? static_cast<EnemySpawnRecord*>(entity->GetSpawnRecord()) : nullptr;
}

// A fixed enemy wears and breaks no parts through OnDamage, cannot be grabbed and does not die
// from lost limbs.
bool TAcrEnemyState::IsFixed() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr && record->m_bossMark != 0;
}

TAcrCoreChara* TAcrEnemyState::Chara() const {
    TAcrEntity* entity = GetEntity();
    return entity != nullptr && entity->IsChara() ? static_cast<TAcrCoreChara*>(entity) : nullptr;
}

bool TAcrEnemyState::IsBoss() const {
    const TAcrCoreChara* chara = Chara();
    return chara != nullptr && chara->IsBoss();
}

float TAcrEnemyState::GetSpawnRate() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr && record->m_param != nullptr ? record->m_param->m_rate : 1.0f;
}

int32_t TAcrEnemyState::GetSpawnGroup() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr ? record->m_spawnNumber : 0;
}

void TAcrEnemyState::SetMaxHpAndHp(float value) {
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->m_maxHp = record->m_hp = value;
}

float TAcrEnemyState::GetMaxHp() const {
    const EnemySpawnRecord* record = GetSpawnRecord();
    return record != nullptr ? record->m_maxHp : 1.0f;
}

// Returns the new HP, which may be below 0. Without a record the delta itself comes back, so
// AddHp(-5) returns -5.
float TAcrEnemyState::AddHp(float delta) {
    EnemySpawnRecord* record = GetSpawnRecord();
    if (record == nullptr) return delta;
    record->m_hp += delta;
    return record->m_hp;
}

void TAcrEnemyState::SetHp(float value) {
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->m_hp = value;
}

float TAcrEnemyState::GetHpRate() {
    const EnemySpawnRecord* record = GetSpawnRecord();
    // A maximum of 0 would divide by zero, so it reads as an empty gauge, as does a missing
    // record.
    if (record == nullptr || record->m_maxHp == 0.0f) return 0.0f;
    return record->m_hp / record->m_maxHp;
}

void TAcrEnemyState::SetHpRate(float rate) {
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->m_hp = rate * record->m_maxHp;
}

void TAcrEnemyState::CreateArmorGauge() {
    const EnemySpawnRecord* record = GetSpawnRecord();
    // The mark is set only after a gauge was asked for, so a call made before the record has its
    // parameters can be repeated later.
    if (m_armorGaugeMade || record == nullptr || record->m_param == nullptr) return;
    MakeArmorGauge(record->m_param->m_armorThresholds[0], record->m_param->m_armorThresholds[1]);
    m_armorGaugeMade = true;
}

// --- task steps -----------------------------------------------------------

int32_t TAcrEnemyState::Init() {
    static const VariableHandle difficulty("$difficulty");
    const EnemySpawnRecord* record = GetSpawnRecord();
    const EnemyParamRecord* param = record != nullptr ? record->m_param : nullptr;
    if (param != nullptr) {
        const int32_t d = difficulty.Get();
        // A difficulty outside 0 to 4 leaves the durabilities unscaled. With a rate of 1.5, a part
        // of 50 starts at 75.
        const float rate = d >= 0 && d < 5 ? param->m_difficultyRates[d] : 1.0f;
        for (int32_t i = 0; i < ENEMY_PARTS; ++i)
            m_partDurability[i] = static_cast<float>(param->m_partDurability[i]) * rate;
    }
    ShowModelPart("default_off", false);
    UseOneSkin();
    CreateArmorGauge();
    return vor::TASK_RUNNING;
}

int32_t TAcrEnemyState::Update() {
    const float dt = vor::GetFrameTime();
    const int32_t kind = GetKindId();
    // Breaking a part switches to the full skin; kind 73 goes back to the single skin once its
    // last broken bit has regrown.
    if (kind == 73 && m_brokenParts == 0) UseOneSkin();
    TAcrEntity* entity = GetEntity();
    // Posted in each frame that meets this test. Nothing here remembers that it was sent, so it
    // ends when a proxy becomes active or the mode is locked.
    if (entity != nullptr && !entity->IsBerserkModeLocked() && !entity->IsProxyActive() && GetActor() != nullptr) {
        static const CHash kBerserk("ATN_EMO_BERSERK");
        GetActor()->PostAction(&kBerserk, false, false, 1.0f);
    }
    if (kind == 73) StepRegrowth();
    TickHitStop(dt);
    StepDeathClock(dt);
    // The count is put back to 1 in the same frame, so the angry action is posted once for each
    // time the count runs out.
    if (IsStaggerCountOut()) {
        static const CHash kAngry("ATN_EMO_ANGRY");
        if (GetActor() != nullptr) GetActor()->PostAction(&kAngry, false, false, 1.0f);
        SetStaggerCount(1.0f);
    }
    // Light hits add up only while the enemy is off the ground, which makes AdjustDamageKind a
    // rule for air combos.
    if (IsOnGround()) ResetLightHitCount();
    UpdateTimeScale();
    return vor::TASK_RUNNING;
}

// --- skins and model parts ------------------------------------------------

void TAcrEnemyState::ShowModelPart(const char* name, bool show) {
    if (TAcrModel* model = GetModel()) model->SetPartDisplay(name, show, -1);
}

void TAcrEnemyState::UseOneSkin() {
    const TAcrEntity* entity = GetEntity();
    // Sub actors are left alone, and a model without the single skin keeps its parts and its bit
    // unchanged.
    if ((entity != nullptr && entity->IsSub()) || (m_enemyBits & ENEMY_ONE_SKIN) != 0) return;
    TAcrModel* model = GetModel();
    if (model == nullptr || !model->HasPartGroup("PARTS_ONE_SKIN", -1)) return;
    ShowModelPart("PARTS_ONE_SKIN", true);
    ShowModelPart("PARTS_FULL_SKIN", false);
    m_enemyBits |= ENEMY_ONE_SKIN;
}

bool TAcrEnemyState::RestoreFullSkin() {
    // True only when the skin really changed. BreakSide relies on this to relink the swing just
    // once.
    if ((m_enemyBits & ENEMY_ONE_SKIN) == 0) return false;
    ShowModelPart("PARTS_ONE_SKIN", false);
    ShowModelPart("PARTS_FULL_SKIN", true);
    m_enemyBits &= static_cast<uint8_t>(~ENEMY_ONE_SKIN);
    return true;
}

// --- damage ----------------------------------------------------------------

void TAcrEnemyState::AdjustDamageKind(CDamageInfo* hit) {
    // Needs at least two light hits before the heavy one. The count then restarts, so the next
    // heavy hit needs two more.
    if (hit == nullptr || m_lightHitCount <= 1 || !hit->IsHeavyKindStrict()) return;
    // A boss gets 41 because ApplyArmor lets that kind past a boss's guard and armour.
    hit->SetKind(IsBoss() ? 41 : 3);
    ResetLightHitCount();
}

float TAcrEnemyState::GetDamageTakenRate(const CDamageInfo* hit) const {
    // An armoured kind takes no damage at all from a hit that is not strong.
    if (hit != nullptr && HasKindFlag(kEnemyKindArmoured) && !hit->IsStrongHit()) return 0.0f;
    float r = 1.0f;
    const TAcrEntity* entity = GetEntity();
    if (hit != nullptr && HasKindFlag(0x80000000u) && entity != nullptr && entity->GetPhysics() != nullptr) {
        float own[3];
        entity->GetPhysics()->GetWorldPosition(own);
        const float* p = hit->GetAttackerPosition();
        const float d2 = (p[0] - own[0]) * (p[0] - own[0]) + (p[1] - own[1]) * (p[1] - own[1]) +
                         (p[2] - own[2]) * (p[2] - own[2]);
        // Works on the squared distance: up to 100000 (about 316 units) t is 0, from 300000 (about
        // 548 units) it is 1.
        const float t = std::min(std::max(d2 - 100000.0f, 0.0f), 200000.0f) / 200000.0f;
        // Falls from 1.3 close by to 0.7 far away; a squared distance of 200000 gives t = 0.5 and
        // a rate of 1.0.
        r = 1.3f + (0.7f - 1.3f) * t;
    }
    ApplyRingModifier1(&r);
    r = ApplyEmotionFactor9(r);
    r = r * GetGroupRateB();
    return GetStateDamageTakenRate(r) * r;
}

// Takes HP off, but holds an enemy with a boss mark at the threshold of its current phase, so that
// one large hit cannot skip the phase. Returns the HP that is left.
float TAcrEnemyState::ApplyDamage(float amount, bool* refused) {
    const EnemySpawnRecord* record = GetSpawnRecord();
    TAcrCtrl* ctrl = GetCtrl();
    if (record == nullptr || record->m_bossMark == 0 || ctrl == nullptr) return AddHp(-amount);
    const int32_t kind = GetKindId();
    // In their last phase, kinds 19 to 21 have no floor and their HP may fall below 0.
    if (kind >= 19 && kind <= 21 && ctrl->IsLastPhase()) return AddHp(-amount);
    const int32_t phase = ctrl->GetPhaseIndex();
    if (phase < 0 || phase >= 4) return AddHp(-amount);
    // The threshold is a share of the maximum HP, not an amount.
    const float threshold = record->m_param != nullptr ? record->m_param->m_phases[phase][0] : 0.0f;
    const float floor = threshold > 0.0f ? threshold : 0.0f;
    const float max = GetMaxHp();
    // With a maximum of 1000, HP 400 and a floor of 0.3, a hit of 200 would leave 0.2, so HP stops
    // at 300 and the hit is reported as refused. With a floor of 0, HP stops at 0 and nothing is
    // refused, so the enemy can still die.
    if (max != 0.0f && GetHpRate() - amount / max < floor) {
        SetHpRate(floor);
        if (floor > 0.0f && refused != nullptr) *refused = true;
        return GetHp();
    }
    return AddHp(-amount);
}

void TAcrEnemyState::OnDamage(CDamageInfo* hit) {
    if (hit == nullptr) return;
    // Cleared for each hit, because the Break methods compare it with ENEMY_PART_BODY and would
    // otherwise see the previous choice.
    m_chosenPart = -1;
    // Without a spawn record, or on a fixed enemy, no part wears or breaks.
    const bool parts = GetSpawnRecord() != nullptr && !IsFixed();
    if (parts) ChooseAndWearPart(hit);
    const bool broke = parts && TryBreakPart(hit);
    if (broke) {
        BreakArmor();
    } else {
        BreakArmorInAir(hit);
        // Has to come before SetDamageMotion, which copies the hit type. Only a hit that broke
        // something passes it on.
        hit->ClearHitTypeCopy();
    }
    // Comes after the break, since a lost leg or lower body changes the hit's kind to 33 and the
    // reaction must show that.
    SetDamageMotion(hit);
    const int32_t* motion = GetDamageMotion();
    // When SetDamageMotion refused the hit, this is still the value of the earlier reaction.
    const int32_t finish = motion != nullptr ? motion[1] : 0;
    hit->StartThrowFloat();
    // A break may just have killed the enemy, so death is tested here and not at the start.
    if (IsDead()) hit->OnFinish(finish);
    ReactToDamage(this, hit);
}

void TAcrEnemyState::ChooseAndWearPart(CDamageInfo* hit) {
    const float amount = hit->GetDamage();
    // Written as a negated test so that a NaN amount is turned away together with 0 and less.
    if (!(amount > 0.0f)) return;
    // A berserk hit on an enemy without HP empties the body's durability, which lets TryBreakPart
    // take the whole body apart in this same hit.
    if (hit->IsBerserkHit() && GetHp() <= 0.0f) {
        m_chosenPart = ENEMY_PART_BODY;
        m_partDurability[ENEMY_PART_BODY] = 0.0f;
        return;
    }
    // One arm is drawn in advance for hit types 6 to 8, which do not say which side was struck.
    m_chosenPart = (platform::win32::rand() & 0x100) != 0 ? ENEMY_PART_ARM_R : ENEMY_PART_ARM_L;
    const int32_t arm = m_chosenPart;
    if (HasKindFlag(kEnemyKindArmoured)) {
        if (hit->GetKind() == 14) {
            m_chosenPart = ENEMY_PART_BODY;
            m_partDurability[ENEMY_PART_BODY] = 0.0f;
            return;
        }
        // A weak hit on an armoured kind wears nothing and leaves the drawn arm as the chosen
        // part.
        if (!hit->IsStrongHit()) return;
    }
    // Once the legs or lower body are gone, no part is chosen, unless flag 0x40000000 allows it.
    if (HasKindFlag(0x40000000u) || (m_brokenParts & (BROKEN_LEGS | BROKEN_LOWER)) == 0) {
        switch (hit->GetHitType()) {
        case 1: m_chosenPart = ENEMY_PART_LEGS; break;
        case 2: m_chosenPart = ENEMY_PART_LOWER; break;
        case 3: m_chosenPart = ENEMY_PART_SIDE; break;
        case 4: m_chosenPart = ENEMY_PART_HEAD; break;
        case 5: m_chosenPart = ENEMY_PART_BODY; break;
        case 6:
        case 7:
        case 8: m_chosenPart = arm; break;
        default: m_chosenPart = -1; break;
        }
    } else {
        m_chosenPart = -1;
    }
    if (m_chosenPart < 0) return;
    const bool isArm = m_chosenPart == ENEMY_PART_ARM_L || m_chosenPart == ENEMY_PART_ARM_R;
    // Arms wear slowly and by chance; other parts use a fixed factor.
    const float a = isArm ? vor::zodiv::RandRange(0.1f, 0.5f) : 2.0f;
    for (int32_t i = 0; i < ENEMY_PARTS; ++i) {
        if (m_partDurability[i] < 0.0f) continue;
        // Half of the scaled amount goes to the chosen part and a small share to the rest. Damage
        // 10 to the head takes 10 * 2 * 0.5 = 10 from it and 1.44 from each other part. A part
        // already below 0 is not worn further.
        m_partDurability[i] -= amount * a * (i == m_chosenPart ? 0.5f : 0.072f);
    }
}

// Breaks at most one chosen part per hit and reports whether it came off. Kind 73 goes by HP; the
// others need an emptied durability and pass the limits set by their kind flags.
bool TAcrEnemyState::TryBreakPart(CDamageInfo* hit) {
    bool broke = false;
    if (GetKindId() == 73) {
        // By the HP rate's band, each band its own part once; then the legs.
        const float rate = GetHpRate();
        // Only the band the rate is in now counts: a drop from 0.7 to 0.2 takes the left arm and
        // leaves the head on.
        int32_t band = -1;
        uint32_t bit = 0;
        if (rate <= 0.1f) {
            band = ENEMY_PART_ARM_R;
            bit = BROKEN_ARM_R;
        } else if (rate <= 0.3f) {
            band = ENEMY_PART_ARM_L;
            bit = BROKEN_ARM_L;
        } else if (rate <= 0.6f) {
            band = ENEMY_PART_HEAD;
            bit = BROKEN_HEAD;
        }
        if (band >= 0 && (m_brokenParts & bit) == 0)
            broke = BreakPart(band, hit);
        else if (m_chosenPart == ENEMY_PART_LEGS && !(m_partDurability[ENEMY_PART_LEGS] > 0.0f))
            broke = BreakPart(ENEMY_PART_LEGS, hit);
    } else {
        if (!(hit->GetDamage() > 0.0f) || m_chosenPart < 0) return false;
        // These kinds lose no parts; the hit becomes kind 1 instead.
        if (HasKindFlag(0x4000000u)) {
            hit->SetKind(1);
            return false;
        }
        bool eligible;
        if (HasKindFlag(0x8000000u))
            eligible = m_chosenPart == ENEMY_PART_SIDE;
        else if (HasKindFlag(0x10000000u))
            eligible = m_chosenPart == ENEMY_PART_ARM_L || m_chosenPart == ENEMY_PART_ARM_R ||
                       m_chosenPart == ENEMY_PART_SIDE;
        else
            eligible = !(m_chosenPart == ENEMY_PART_ARM_R && GetKindId() == 11);
        const bool whole = (m_brokenParts & (BROKEN_LEGS | BROKEN_LOWER)) == 0 || HasKindFlag(0x40000000u);
        // The side can still be cut after the legs are lost, as long as the lower body is there.
        const bool side = m_chosenPart == ENEMY_PART_SIDE && (m_brokenParts & BROKEN_LOWER) == 0;
        if (eligible && !(m_partDurability[m_chosenPart] > 0.0f) && (whole || side))
            broke = BreakPart(m_chosenPart, hit);
    }
    if (GetHp() > 0.0f && (m_brokenParts & kEnemyArmsAndLegs) == kEnemyArmsAndLegs) SetHp(0.0f);
    return broke;
}

bool TAcrEnemyState::BreakPart(int32_t part, CDamageInfo* hit) {
    switch (part) {
    case ENEMY_PART_HEAD: return BreakHead(hit);
    case ENEMY_PART_ARM_L: return BreakArmL(hit);
    case ENEMY_PART_ARM_R: return BreakArmR(hit);
    case ENEMY_PART_LEGS: return BreakLegs(hit);
    case ENEMY_PART_LOWER: return BreakLower(hit);
    case ENEMY_PART_SIDE: return BreakSide(hit);
    case ENEMY_PART_BODY: return BreakBody(hit);
    default: return false;
    }
}

bool TAcrEnemyState::BreakHead(CDamageInfo* hit) {
    // The bit makes a second break do nothing, so no slot, kill or plate is repeated. The arm, leg
    // and lower methods guard themselves in the same way.
    if ((m_brokenParts & BROKEN_HEAD) != 0) return false;
    RestoreFullSkin();
    AddLostPartSlot(0, hit);
    m_brokenParts |= BROKEN_HEAD;
    // Progress restarts at 0, so that GrowLimb grows the joint from nothing.
    m_regrowth[0] = 0.0f;
    // Kind 73 survives the loss of its head and can grow it back.
    if (GetKindId() != 73)
        if (TAcrEntity* entity = GetEntity()) entity->Kill(hit);
    // When the whole body is coming apart, BreakBody adds the plate itself.
    if (m_chosenPart != ENEMY_PART_BODY) AddHudPlate200();
    return true;
}

bool TAcrEnemyState::BreakArmL(CDamageInfo* hit) {
    if ((m_brokenParts & BROKEN_ARM_L) != 0) return false;
    RestoreFullSkin();
    AddLostPartSlot(1, hit);
    // Both bits are set together, and GrowLimb clears them together once joints 1 to 3 are back.
    m_brokenParts |= BROKEN_ARM_L | BROKEN_ARM_L2;
    for (int32_t j = 1; j <= 3; ++j) m_regrowth[j] = 0.0f;
    return true;
}

bool TAcrEnemyState::BreakArmR(CDamageInfo* hit) {
    if ((m_brokenParts & BROKEN_ARM_R) != 0) return false;
    RestoreFullSkin();
    AddLostPartSlot(2, hit);
    m_brokenParts |= BROKEN_ARM_R | BROKEN_ARM_R2;
    for (int32_t j = 4; j <= 6; ++j) m_regrowth[j] = 0.0f;
    return true;
}

bool TAcrEnemyState::BreakLegs(CDamageInfo* hit) {
    if ((m_brokenParts & BROKEN_LEGS) != 0) return false;
    RestoreFullSkin();
    AddLostPartSlot(3, hit);
    m_brokenParts |= BROKEN_LEGS;
    if (m_chosenPart != ENEMY_PART_BODY) {
        // Left out when the body is the chosen part, so the hit keeps its own kind there.
        if (hit != nullptr) hit->SetKind(33);
        AddHudPlate100();
    }
    if (hit != nullptr) hit->MarkLegsBroken();
    for (int32_t j = 7; j <= 9; ++j) m_regrowth[j] = 0.0f;
    return true;
}

bool TAcrEnemyState::BreakLower(CDamageInfo* hit) {
    if ((m_brokenParts & BROKEN_LOWER) != 0) return false;
    RestoreFullSkin();
    AddLostPartSlot(4, hit);
    // The legs go with the lower body, so a later BreakLegs finds its bit set and does nothing.
    m_brokenParts |= BROKEN_LEGS | BROKEN_LOWER;
    if (m_chosenPart != ENEMY_PART_BODY && hit != nullptr) hit->SetKind(33);
    return true;
}

bool TAcrEnemyState::BreakSide(CDamageInfo* hit) {
    TAcrModel* model = GetModel();
    if (RestoreFullSkin() && model != nullptr) model->RelinkSwing();
    // A model without a separate left half cannot be cut in two, and the hit then counts as having
    // broken nothing.
    if (model == nullptr || !model->HasPartGroup("PARTS_BODY_LEFT", -1)) return false;
    // It turns its back squarely to an attacker far off its facing.
    TAcrEntity* entity = GetEntity();
    TAcrCtrl* ctrl = GetCtrl();
    if (hit != nullptr && entity != nullptr && ctrl != nullptr && entity->GetPhysics() != nullptr) {
        float own[3];
        entity->GetPhysics()->GetWorldPosition(own);
        const float* p = hit->GetAttackerPosition();
        const float dx = p[0] - own[0], dz = p[2] - own[2];
        // An attacker straight above or below gives no direction to turn to.
        if (dx != 0.0f || dz != 0.0f) {
            const float yaw = std::atan2(dx, dz);
            float off = std::fabs(WrapAngle(yaw - entity->GetPhysics()->GetRotY()));
            // 2.355 is about 135 degrees. Facing 0 with the attacker at 3.0, it turns to 3.0 +
            // 3.14, which wraps to about -0.14: a slight turn with its back to the attacker. At
            // 1.0 it turns to face the attacker.
            ctrl->FaceTo(off > 2.355f ? WrapAngle(yaw + 3.14f) : yaw);
        }
    }
    // The cut-off half is the sub actor: it dies, bleeds and follows this body.
    TActor* sub = entity != nullptr ? entity->GetSubActor() : nullptr;
    if (TAcrEntity* half = sub != nullptr ? sub->GetEntity() : nullptr) {
        half->Kill(hit);
        if (TAcrAcnEffect* effect = half->GetEffect()) effect->StartDevideBlood();
        if (TAcrModel* halfModel = half->GetModel()) halfModel->LinkToActor(GetActor());
    }
    ShowModelPart("PARTS_BODY_LEFT", false);
    if (TAcrAcnEffect* effect = GetEffect()) effect->StartDevideBlood();
    m_brokenParts |= BROKEN_SIDE;
    if (entity != nullptr) entity->Kill(hit);
    AddHudPlate200();
    // The attacker's zoom; a partner's cut zooms the controlled heroine.
    constexpr float kThird = 0.33333334f;
    TAcrCoreChara* attacker = hit != nullptr ? hit->GetAttacker() : nullptr;
    if (!CGroupChara(attacker).StartCameraZoom(kThird, 0.1f, kThird))
        CGroupChara(CGroupChara::GetCurrentPlayer()).StartCameraZoom(kThird, 0.1f, kThird);
    return true;
}

// Takes off everything that is still attached, then kills the enemy. It returns true even if some
// parts were already gone.
bool TAcrEnemyState::BreakBody(CDamageInfo* hit) {
    if (hit != nullptr && hit->IsRampageStartHit()) {
        // Lowered before the slots are queued, because AddLostPartSlot decides at that moment
        // whether a slot throws pieces. It is raised again near the end.
        m_enemyBits &= static_cast<uint8_t>(~ENEMY_PIECES_ALLOWED);
    } else if (hit != nullptr && hit->IsBerserkHit()) {
        m_enemyBits &= static_cast<uint8_t>(~ENEMY_PIECES_ALLOWED);
        StartDeadEffect(1);
    }
    BreakHead(hit);
    BreakArmL(hit);
    BreakArmR(hit);
    // The legs must come before the lower body: BreakLower sets the legs' bit as well, and in the
    // other order the legs would get no slot.
    BreakLegs(hit);
    BreakLower(hit);
    if ((m_brokenParts & BROKEN_BODY) == 0) {
        RestoreFullSkin();
        AddLostPartSlot(8, hit);
        m_brokenParts |= BROKEN_BODY;
    }
    if ((m_brokenParts & 0x200) == 0) {
        AddLostPartSlot(9, hit);
        m_brokenParts |= BROKEN_WINGS;
    }
    if (TAcrEntity* entity = GetEntity()) entity->Kill(hit);
    m_enemyBits |= ENEMY_PIECES_ALLOWED;
    // With every bit set, the methods that check their own bit do nothing on later hits, and
    // IsPartSlotBroken is true for 0 to 31.
    m_brokenParts = 0xFFFFFFFFu;
    AddHudPlate200();
    return true;
}

// --- severed parts ---------------------------------------------------------

void TAcrEnemyState::AddLostPartSlot(int32_t part, const CDamageInfo* hit) {
    // Takes the first free slot. When none is free, the request is dropped and the caller is not
    // told.
    for (LostPartSlot& slot : m_lostPartSlots) {
        if (slot.m_part != LOST_PART_SLOT_FREE) continue;
        slot.m_part = part;
        slot.m_flags = CanSpawnLostParts() ? LostPartSlot::PIECES : 0;
        // Direction, type and strength are copied because the slot is worked off later, apart from
        // the hit. Without a hit they keep their defaults.
        if (hit != nullptr) {
            for (int32_t i = 0; i < 3; ++i) slot.m_direction[i] = hit->GetNormal()[i];
            slot.m_hitType = hit->GetHitType();
            slot.m_strength = hit->GetDamage();
            if (hit->IsHeavyKind()) slot.m_flags |= LostPartSlot::THROW_UP;
        }
        return;
    }
}

bool TAcrEnemyState::HasPendingPartSlot() const {
    for (const LostPartSlot& slot : m_lostPartSlots)
        if (slot.m_part != LOST_PART_SLOT_FREE) return true;
    return false;
}

// Works off one waiting slot per call, the first in the array, so a body break that queued several
// needs as many calls. HasPendingPartSlot tells whether more are waiting.
void TAcrEnemyState::BreakPartSlot() {
    for (LostPartSlot& slot : m_lostPartSlots) {
        if (slot.m_part == LOST_PART_SLOT_FREE) continue;
        if (const EnemyPartLoss* loss = FindPartLoss(slot.m_part)) {
            for (const char* name : loss->m_hidden)
                if (name != nullptr) ShowModelPart(name, false);
            if ((slot.m_flags & LostPartSlot::PIECES) != 0)
                for (const EnemyPieceSet& set : loss->m_sets)
                    if (set.m_bone != nullptr) ThrowPieces(slot, set.m_pieces, set.m_count, set.m_bone);
        }
        // Resetting the slot to its defaults frees it for the next lost part.
        slot = LostPartSlot();
        return;
    }
}

void TAcrEnemyState::ThrowPieces(const LostPartSlot& slot, const int32_t* pieces, int32_t count, const char* bone) {
    TAcrCoreChara* chara = Chara();
    if (chara == nullptr) return;
    // A model without the bone throws the piece from its body.
    float position[4] = {};
    if (!chara->GetBonePoint(bone, position)) chara->GetWorldPosition(position);
    for (int32_t n = 0; n < count; ++n) {
        // Hit type 5 throws the pieces against the stored direction.
        const float sign = slot.m_hitType == 5 ? -1.0f : 1.0f;
        float direction[3] = {slot.m_direction[0] * sign, slot.m_direction[1] * sign, slot.m_direction[2] * sign};
        NormaliseEnemyVector(direction);
        // Heavy hits send the pieces upwards, as does one throw in ten by chance. A level
        // direction (1, 0, 0) becomes about (0.71, 0.71, 0).
        if ((slot.m_flags & LostPartSlot::THROW_UP) != 0 || platform::win32::rand() % 10 == 0) {
            direction[1] += 1.0f;
            NormaliseEnemyVector(direction);
        }
        // Strength counts up to 10: damage 3 gives a speed of 300 to 600, and damage 10 or more
        // gives 1000 to 2000.
        const float speed = vor::zodiv::RandRange(100.0f, 200.0f) * std::min(slot.m_strength, 10.0f);
        const float velocity[3] = {direction[0] * speed, direction[1] * speed, direction[2] * speed};
        SpawnLostPart(pieces[n], position, velocity);
    }
}

void TAcrEnemyState::SpawnLostPart(int32_t index, const float position[3], const float velocity[3]) {
    // Tested again here, since the permission may have changed after the slot was queued and
    // SpawnLostPartRandom uses no slot.
    if (!CanSpawnLostParts()) return;
    CAcrAsset* asset = GetAsset();
    TAcrCoreChara* chara = Chara();
    if (asset == nullptr || chara == nullptr) return;
    const EnemySpawnRecord* record = GetSpawnRecord();
    const float scale = record != nullptr ? record->m_pieceScale : 1.0f;
    TActor* piece = asset->GetLostParts()->Spawn(index, position, scale);
    if (piece == nullptr) return;
    auto* task = new TEnemyLostParts(piece, position, index, (m_enemyBits & ENEMY_SHORT_PIECES) != 0, chara);
    task->SetImpulse(velocity);
    // The character takes over the task that moves the piece, so nothing is kept here.
    chara->AddChildTask(task);
}

void TAcrEnemyState::SpawnLostPartRandom(int32_t index, const float position[3]) {
    float velocity[3];
    // Each axis gets its own speed from -1000 to 999.
    for (float& v : velocity) v = (static_cast<float>(platform::win32::rand() % 2000) / 2000.0f - 0.5f) * 2000.0f;
    SpawnLostPart(index, position, velocity);
}

void TAcrEnemyState::SetPartDisplayByName(const CHash* name, bool broken) {
    const LostPartEntry* entry = FindLostPartEntry(name);
    if (entry == nullptr) return;
    // Changes the display and the bits alone: no slot is queued, no piece is thrown and nobody is
    // killed.
    ShowModelPart(entry->m_name, !broken);
    if (broken)
        m_brokenParts |= entry->m_bit;
    else
        m_brokenParts &= ~entry->m_bit;
}

// --- regrowth --------------------------------------------------------------

// One joint of the limb grows at a time; the later ones stay at their
// progress. True once the whole limb is back.
bool TAcrEnemyState::GrowLimb(uint32_t bits, const char* part, int32_t first, int32_t count) {
    TAcrModel* model = GetModel();
    ShowModelPart(part, true);
    int32_t growing = -1;
    for (int32_t j = first; j < first + count; ++j) {
        if (m_regrowth[j] < 1.0f) {
            growing = j;
            break;
        }
    }
    // One step of 0.01 per call makes about 100 calls for a joint, so roughly 300 for an arm of
    // three.
    if (growing >= 0) m_regrowth[growing] = std::min(m_regrowth[growing] + 0.01f, 1.0f);
    for (int32_t j = first; j < first + count && model != nullptr; ++j) {
        // Joints still waiting have progress 0 after a break and are drawn at scale 0, so the limb
        // grows outwards from its first joint.
        const float g = growing >= 0 ? m_regrowth[j] : 1.0f;
        const float scale[3] = {g, g, g};
        for (const char* joint : kRegrowthJoints[j])
            if (joint != nullptr) model->SetJointScale(scale, joint);
    }
    // Joints finish in order, so a complete last one means the whole limb is back. Only then are
    // the bits cleared, which allows the part to break again.
    if (m_regrowth[first + count - 1] < 1.0f) return false;
    m_brokenParts &= ~bits;
    return true;
}

void TAcrEnemyState::StepRegrowth() {
    float rate = GetHpRate();
    if (rate < 1.0f) {
        // Heals a thousandth of the maximum per frame, so a tenth takes about 100 frames.
        SetHpRate(std::min(rate + 0.001f, 1.0f));
        rate = GetHpRate();
    }
    // These marks match the bands in TryBreakPart: the head is lost at 0.6 or below and grows only
    // above it, so a returning part is not at once due to break again.
    if (rate > 0.6f && (m_brokenParts & BROKEN_HEAD) != 0) GrowLimb(BROKEN_HEAD, "PARTS_HEAD", 0, 1);
    if (rate > 0.3f && (m_brokenParts & BROKEN_ARM_L) != 0)
        GrowLimb(BROKEN_ARM_L | BROKEN_ARM_L2, "PARTS_ARML", 1, 3);
    if (rate > 0.1f && (m_brokenParts & BROKEN_ARM_R) != 0)
        GrowLimb(BROKEN_ARM_R | BROKEN_ARM_R2, "PARTS_ARMR", 4, 3);
    if ((m_brokenParts & BROKEN_LEGS) != 0) {
        // The legs are two model parts but one limb. The left is shown here and the right by
        // GrowLimb, which scales both sides through the paired joints. No HP mark applies to them.
        ShowModelPart("PARTS_LEGL", true);
        GrowLimb(BROKEN_LEGS, "PARTS_LEGR", 7, 3);
    }
}

// --- death -----------------------------------------------------------------

bool TAcrEnemyState::Die(CDamageInfo* hit, bool instant) {
    // Only the first call counts, so points, quest progress and the clock are not started twice.
    if (IsDead()) return false;
    TAcrEntity* entity = GetEntity();
    const int32_t kind = GetKindId();
    if (entity != nullptr && entity->IsCollisionCandidate()) {
        float points = 20.0f;
        if (HasKindFlag(0x800)) points = 1000.0f;
        // The later test wins, so a kind with both flags is worth 3000 and not 4000.
        if (HasKindFlag(0x1000)) points = 3000.0f;
        if (HasKindFlag(0x800 | 0x1000)) AddQuestProgress(24, 1);
        if (!IsOnGround()) AddQuestProgress(3, 1);
        if (TTwinCombination::IsActive()) AddQuestProgress(19, 1);
        if (hit != nullptr) {
            if (hit->GetDamageValue(0) > 0.0f) AddQuestProgress(4, 1);
            if (hit->GetDamageValue(1) > 0.0f) AddQuestProgress(5, 1);
            if (hit->IsSpecialBullet() || hit->IsKind4Flagged()) AddQuestProgress(6, 1);
            if (hit->IsBerserkHitA()) AddQuestProgress(16, 1);
            if (hit->IsBerserkHitB()) AddQuestProgress(15, 1);
            if (hit->GetKind() == 9) AddQuestProgress(23, 1);
        }
        AddQuestProgress(25, 1);
        // Factor 0 of this enemy's own emotion scales the points: 20 at a factor of 1.5 gives 30.
        CGameControl::AddPoints(ApplyEmotionFactor0(points));
        // The display's kill counter, with the killing hit's counter flags.
        AddHudChain(hit != nullptr ? hit->GetHudFlags() : 0);
        static const VariableHandle target("$mission_clear_target");
        static const VariableHandle counts("$mission_counts");
        if (kind == target.Get()) counts.Set(counts.Get() + 1);
    }
    if (EnemySpawnRecord* record = GetSpawnRecord()) record->OnDefeated();
    SetDead(true);
    SetDeathTime(0.0f);
    if (TAcrCtrl* ctrl = GetCtrl()) {
        // Kind 22 changes mode only when the current QTK is ready, and is then also moved to the
        // origin without rotation.
        if (kind != 22) {
            ctrl->SetMode(2);
        } else if (CGameControl::IsCurrentQtkReady()) {
            ctrl->SetMode(2);
            if (TActor* actor = GetActor()) {
                actor->SetPosition(0.0f, 0.0f, 0.0f);
                actor->SetRotation(0.0f, 0.0f, 0.0f);
            }
        }
    }
    // Sets the three marks, in seconds from death, that StepDeathClock acts on. A normal death
    // starts its effect at about 2.02, hides at 2.35 and disappears at 2.5.
    if (instant) {
        m_deathTotalTime = 0.1f;
        m_deathSoundTime = 0.0f;
        m_deathHideTime = 0.05f;
    } else if (hit != nullptr && hit->IsBerserkHit()) {
        m_deathTotalTime = 1.0f;
        m_deathSoundTime = 0.0f;
        m_deathHideTime = 0.5f;
        float position[3] = {};
        if (TAcrCoreChara* chara = Chara()) chara->GetWorldPosition(position);
        RequestSe("220_down_e_2", 1.0f, position, nullptr, 0.0f, nullptr);
    } else if (HasKindFlag(8)) {
        m_deathTotalTime = 14.0f;
        m_deathSoundTime = 7.0f;
        m_deathHideTime = 10.5f;
    } else {
        m_deathTotalTime = 2.5f;
        m_deathSoundTime = 2.0166667f;
        m_deathHideTime = 2.35f;
    }
    // Kind 18 is hidden in the same step that plays its grenade sound.
    if (kind == 18) m_deathHideTime = m_deathSoundTime;
    return true;
}

void TAcrEnemyState::StartDeadEffect(int32_t kind) {
    TAcrAcnEffect* effect = GetEffect();
    // The first effect wins: the kind 1 that BreakBody starts for a berserk hit keeps out the kind
    // 0 of the death clock.
    if (m_deadEffectStarted || effect == nullptr) return;
    effect->StartDeath(kind);
    m_deadEffectStarted = true;
}

void TAcrEnemyState::HoldDeathClock() {
    // Moves the clock forward to the sound mark and never back: 0.5 in a normal death becomes
    // about 2.02. The mark still acts in the next step, because passes accepts a clock that stands
    // exactly on it.
    if (IsDead() && !IsFixed() && IsOnGround()) SetDeathTime(std::max(GetDeathTime(), m_deathSoundTime));
}

void TAcrEnemyState::StepDeathClock(float dt) {
    static const VariableHandle chapter("$chapter");
    const int32_t kind = GetKindId();
    // For these kinds the clock stands still once the chapter is above 0, so they stay in place.
    // Leaving collision and stopping the motion still happen.
    const bool held = IsKindOneOf(kind, {27, 28, 32, 33, 34, 35, 83, 84}) && chapter.Get() > 0;
    TAcrEntity* entity = GetEntity();
    if (entity == nullptr || !entity->IsInGameControl()) return;
    if (!IsDead()) {
        // Catches limbs lost without a killing hit, for instance through SetPartDisplayByName.
        if (!IsFixed() && kind != 73 && (m_brokenParts & kEnemyArmsAndLegs) == kEnemyArmsAndLegs) KillNow();
        return;
    }
    entity->ExitCollision();
    if (HasKindFlag(0x2000000u) && IsOnGround()) {
        SetMotionRate(0.0f);
        entity->SetMotionSpeed(0.0f, 0);
    }
    if (held) return;
    // The start of the step is included and its end is not, so a mark of 0 acts in the first step
    // that takes any time. In a step of zero length no mark acts.
    const float p = GetDeathTime();
    const float c = p + dt;
    // Each mark acts once, in the frame whose clock steps over it.
    auto passes = [p, c](float mark) { return p <= mark && mark < c; };
    if (passes(m_deathTotalTime)) entity->Disappear();
    if (!IsKindOneOf(kind, {0, 23, 27, 28, 32, 33, 34, 35})) {
        // Darkens the body over the first half second: 1.0 at the start, 0.8375 at 0.25 and 0.675
        // from 0.5 on.
        const float k = 0.675f + 0.325f * (1.0f - std::min(2.0f * c, 1.0f));
        const float colour[4] = {k, k, k, 1.0f};
        if (TAcrModel* model = GetModel()) model->SetMaterialColour(colour);
    }
    if (passes(m_deathSoundTime) && !IsKindOneOf(kind, {0, 27, 28, 32, 33, 34, 35})) {
        // A hidden enemy gets no effect, but its sound still plays.
        if (entity->IsShown()) StartDeadEffect(0);
        float position[3] = {};
        if (TAcrCoreChara* chara = Chara()) chara->GetWorldPosition(position);
        RequestSe("220_down_e", 1.0f, position, nullptr, 0.0f, nullptr);
        if (kind == 18) RequestSe("077_grenade2", 1.0f, position, nullptr, 0.0f, nullptr);
    }
    if (passes(m_deathHideTime) && GetActor() != nullptr) {
        static const CHash kHide("ATN_HIDE");
        GetActor()->PostAction(&kHide, false, false, 1.0f);
    }
    SetDeathTime(c);
}

// --- queries ---------------------------------------------------------------

bool TAcrEnemyState::IsPartSlotBroken(int32_t n) const {
    // The range check keeps the shift valid; numbers outside 0 to 31 read as not broken.
    return n >= 0 && n < 32 && ((m_brokenParts >> n) & 1u) != 0;
}

bool TAcrEnemyState::IsLegBroken() const {
    return CheckFlag(23) || (m_brokenParts & BROKEN_LEGS) != 0;
}

bool TAcrEnemyState::CanBeGrabbed(TAcrCoreChara* grabber) const {
    if (IsFixed()) return false;
    const int32_t kind = GetKindId();
    // These two kinds can be grabbed from anywhere and in any mood, even with no grabber given.
    if (kind == 13 || kind == 77) return true;
    TAcrEntity* entity = GetEntity();
    if (grabber == nullptr || entity == nullptr || entity->GetPhysics() == nullptr) return false;
    if (IsEmotionAngry() || entity->GetControlPhase() == CONTROL_HOLDED) return false;
    if (TAcrCtrl* ctrl = GetCtrl(); ctrl != nullptr && ctrl->TestMode(0)) return false;
    float point[3];
    entity->GetPhysics()->GetWorldPosition(point);
    if (!grabber->IsPointInFrontCone(point, 0.5f, 100000.0f, 100.0f)) return false;
    // The grab itself spends one count (kinds flagged 0x4000 only).
    CAcnManager* data = nullptr;
    if (GetActData(&data) && data->GetKindFlags() != nullptr && !HasKindFlag(0x4000)) return false;
    // Foretells the result of ConsumeStaggerCount without spending anything: a count of 1 allows
    // the grab, a count of 2 does not yet.
    return GetStaggerCount() - 1.0f <= 0.0f;
}

float TAcrEnemyState::GetPartBreakRate() const {
    CAcnManager* data = nullptr;
    if (!GetActData(&data)) return 1.0f;
    // Tested first, so a kind with both flags gets 0 and not 3.
    if (HasKindFlag(kEnemyKindNoPartBreak)) return 0.0f;
    return HasKindFlag(kEnemyKindArmoured) ? 3.0f : 1.0f;
}

float TAcrEnemyState::GetDamageRate(int32_t i) const {
    static const VariableHandle mission("$mission");
    static const VariableHandle condition("$mission_condition");
    if (mission.Get() != 0) {
        // During a mission, condition 13 lets only damage part 0 count and condition 14 only part
        // 1; the other part is multiplied by 0.
        if (condition.Get() == 13) return i == 0 ? TAcrState::GetDamageRate(i) : 0.0f;
        if (condition.Get() == 14) return i == 1 ? TAcrState::GetDamageRate(i) : 0.0f;
    }
    return TAcrState::GetDamageRate(i);
}
