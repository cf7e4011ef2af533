/*
 * Lends out the manager's live prop actors by kind and takes them back. A name becomes a kind
 * number through a hash lookup; FindEffectModel then searches that kind's actors for one whose bit
 * is clear in g_propInUse, and HideEffectModel clears the bit again. The bits go by an actor's
 * number in the manager, so they must be reset when the numbering starts afresh.
 */
#include "EffectModel.h"

#include "AcnLine.h"
#include "EntityKinds.h"
#include "TAcrManager.h"
#include "TActor.h"

// --- prop actors ---------------------------------------------------------------------

namespace {

// The position in this table is the kind number, so the order must stay in step with the enum:
// "throw_boom" is entry 23, EFFECT_MODEL_THROW.
const char* const kEffectModelNames[EFFECT_MODEL_KINDS] = {
    "grenade", "pl04_missile", "vampskill_barrier", "vampskill_bomb", "brokgrim_gaia00", "brokgrim_gaia01",
    "vampskill_gaia00", "vampskill_gaia01", "vampskill_gaia02", "vampskill_hammer", "vampskill_knife",
    "vampskill_missile", "vampskill_scythe", "vampskill_bunshin_pl00", "vampskill_bunshin_pl00_prop00",
    "vampskill_bunshin_pl00_prop01", "vampskill_bunshin_pl00_wep00", "vampskill_bunshin_pl00_wep01",
    "vampskill_bunshin_pl00_wep02", "vampskill_bunshin_pl01", "vampskill_bunshin_pl01_wep00",
    "vampskill_bunshin_pl01_wep01", "vampskill_bunshin_pl01_wep02", "throw_boom"};

constexpr int32_t kMarkedProps = 100;
// One bit for each prop: 13 bytes give 104 bits, enough for the numbers 0 to 99. Raising
// kMarkedProps above 104 needs wider rows.
uint8_t g_propInUse[EFFECT_MODEL_KINDS][13] = {};

// Prop 10 sits in byte 1 (10 >> 3) at bit 2 (10 & 7), mask 4. The caller must keep kind and n in
// range.
bool IsPropMarked(int32_t kind, int32_t n) { return (g_propInUse[kind][n >> 3] & (1u << (n & 7))) != 0; }
void MarkProp(int32_t kind, int32_t n, bool on) {
    if (on)
        g_propInUse[kind][n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
    else
        g_propInUse[kind][n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7)));
}

}  // namespace

// Names are compared by hash only. A null or unknown name gives 24, one past the last kind, which
// FindEffectModel answers with null.
int32_t EffectModelKind(const char* name) {
    if (name == nullptr) return EFFECT_MODEL_KINDS;
    static NameHash hashes[EFFECT_MODEL_KINDS] = {};
    // The static initialiser fills the hash table once, at the first call with a name.
    static const bool ready = [] {
        for (int32_t i = 0; i < EFFECT_MODEL_KINDS; ++i) hashes[i] = vor::CalcNameHash(kEffectModelNames[i]);
        return true;
    }();
    (void)ready;
    const NameHash hash = vor::CalcNameHash(name);
    for (int32_t i = 0; i < EFFECT_MODEL_KINDS; ++i)
        if (hashes[i] == hash) return i;
    return EFFECT_MODEL_KINDS;
}

TActor* FindEffectModel(NameHash, int32_t kind, TAcrCoreChara* owner) {
    // The throwable is its owner's own flying weapon, made by the owner's
    // weapon render and hidden until shown.
    if (kind == EFFECT_MODEL_THROW) {
        TActor* thrown = owner != nullptr ? owner->GetHeldWeapon() : nullptr;
        static const CHash kHide("ATN_HIDE");
        // The hide action goes out on each lookup, so asking for the throwable again hides one
        // that is already shown.
        if (thrown != nullptr) thrown->SendAction(&kHide, false, false, 1.0f, false);
        return thrown;
    }
    if (kind < 0 || kind >= EFFECT_MODEL_THROW) return nullptr;
    TAcrManager* manager = GetActorManager();
    if (manager == nullptr) return nullptr;
    const CHash name(kEffectModelNames[kind]);
    const int32_t count = manager->CountActors(name);
    for (int32_t n = 0; n < count; ++n) {
        TActor* actor = manager->FindActor(name, n);
        if (actor == nullptr) continue;
        // Numbers from 100 up have no bit: once the lower ones are taken, the first such actor is
        // returned on each call, to several users at a time.
        if (n >= kMarkedProps) return actor;
        if (!IsPropMarked(kind, n)) {
            MarkProp(kind, n, true);
            return actor;
        }
    }
    return nullptr;
}

TActor* FindEffectModelByIndex(int32_t kind, TAcrCoreChara* owner) {
    // The range is checked here as well, because the name table is read before FindEffectModel can
    // test the kind.
    if (kind < 0 || kind >= EFFECT_MODEL_KINDS) return nullptr;
    return FindEffectModel(vor::CalcNameHash(kEffectModelNames[kind]), kind, owner);
}

// The actor does not tell its kind, so each kind's actors are searched for the pointer. One that
// the manager does not list under these names is neither disconnected nor hidden.
void HideEffectModel(TActor* actor) {
    TAcrManager* manager = GetActorManager();
    if (actor == nullptr || manager == nullptr) return;
    static const CHash kHide("ATN_HIDE");
    for (int32_t kind = 0; kind < EFFECT_MODEL_KINDS; ++kind) {
        const CHash name(kEffectModelNames[kind]);
        const int32_t count = manager->CountActors(name);
        for (int32_t n = 0; n < count; ++n) {
            if (manager->FindActor(name, n) != actor) continue;
            actor->Disconnect();
            actor->PostAction(&kHide, false, false, 1.0f);
            if (n < kMarkedProps) MarkProp(kind, n, false);
        }
    }
}

void ResetEffectModels() {
    for (uint8_t(&kind)[13] : g_propInUse)
        for (uint8_t& bits : kind) bits = 0;
}

namespace {

TActor* FindEffectModelByName(const char* name) {
    if (name == nullptr) return nullptr;
    // No owner is passed, so the throwable kind yields null by this route.
    return FindEffectModel(vor::CalcNameHash(name), EffectModelKind(name), nullptr);
}

const EffectModelHandout kEffectModelHandout = {&FindEffectModelByName, &HideEffectModel, &FindEffectModelByIndex};

}  // namespace

const EffectModelHandout* GetEffectModelHandout() { return &kEffectModelHandout; }
