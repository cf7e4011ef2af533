/*
 * Maps name hashes to row numbers in two fixed tables, one of action names an entity answers
 * itself and one of attack hit cues, and maps row numbers back to names. A caller first turns a
 * hash into an index and then hands that index to the other functions; a miss gives -1, which they
 * turn into false or null. The tables start without hashes, and the first search of a table fills
 * them in.
 */
#include "EntityActionNames.h"

#include "TAcrEntity.h"

namespace {

struct BuiltinAction {
    const char* m_name;
    NameHash m_hash;
    uint8_t m_flag;
};

// The row number is what RunBuiltIn receives, so inserting or moving a row changes which operation
// a name triggers. The table is not const because the first search writes the hashes.
BuiltinAction s_builtins[BUILTIN_ACTION_COUNT] = {
    {"ATN_SHOW", 0, 1},
    {"ATN_HIDE", 0, 1},
    {"ATN_SHOW_RENDER", 0, 1},
    {"ATN_HIDE_RENDER", 0, 1},
    {"ATN_ENABLE_MAIN_MODEL", 0, 0},
    {"ATN_DISBLE_MAIN_MODEL", 0, 0},
    {"ATN_ENABLE_PROXY_MODEL", 0, 0},
    {"ATN_DISBLE_PROXY_MODEL", 0, 0},
    {"ATN_SHOW_MODEL", 0, 0},
    {"ATN_HIDE_MODEL", 0, 0},
    {"ATN_ON_TOUCH", 0, 0},
    {"ATN_OFF_TOUCH", 0, 0},
    {"ATN_SHOW_TOUCH", 0, 0},
    {"ATN_HIDE_TOUCH", 0, 0},
    {"ATN_DISAPPEAR", 0, 0},
    {"ATN_GALLERY_ON", 0, 0},
    {"ATN_GALLERY_OFF", 0, 0},
    {"ATN_PRACTICE_NDEATH_ON", 0, 0},
    {"ATN_PRACTICE_NDEATH_OFF", 0, 0},
    {"ATN_PRACTICE_BEHAVIOR_ON", 0, 0},
    {"ATN_PRACTICE_BEHAVIOR_OFF", 0, 0},
    {"ATN_BEF_GAMECTRL", 0, 0},
    {"ATN_AFT_GAMECTRL", 0, 0},
    {"ATN_WAIT_EVENT_ON", 0, 0},
    {"ATN_WAIT_EVENT_OFF", 0, 0},
    {"ATN_PAD", 0, 0},
    {"ATN_AI", 0, 0},
    {"ATN_PLAYER_AI", 0, 0},
    {"ATN_APPEAR_PARTNER", 0, 0},
    {"ATN_DISAPPEAR_PARTNER", 0, 0},
    {"ATN_STANDBY", 0, 0},
    {"ATN_ANIM", 0, 0},
    {"ATN_QTK", 0, 0},
    {"ATN_HOLDED", 0, 0},
    {"ATN_RESET_SHK", 0, 0},
    {"ATN_EMO_NORMAL", 0, 0},
    {"ATN_EMO_ANGRY", 0, 0},
    {"ATN_EMO_BERSERK", 0, 0},
    {"ATN_PURIFY", 0, 0},
    {"ATN_REVIVAL", 0, 0},
    {"ENABLE_DEMO_BERSERK", 0, 0},
    {"DISBLE_DEMO_BERSERK", 0, 0},
    {"ATN_CALC_CAM_ALPHA", 0, 0},
};

struct HitSound {
    const char* m_name;
    NameHash m_hash;
};

HitSound s_hitSounds[HIT_SOUND_COUNT] = {
    {"077_hit_tsuki1", 0},    {"078_hit_tsuki2", 0},    {"124_hit_sword1", 0},  {"125_hit_sword2", 0},
    {"126_hit_sword3", 0},    {"083_dagger_hit1", 0},   {"084_dagger_hit2", 0}, {"085_dagger_hit3", 0},
    {"168_hit_chainsaw1", 0}, {"169_hit_chainsaw3", 0}, {"170_hit_chainsaw2", 0}, {"151_hit_punch1", 0},
    {"152_hit_punch2", 0},    {"153_hit_punch3", 0},    {"155_hit_kick1", 0},   {"156_hit_kick2", 0},
    {"157_hit_kick3", 0},     {"176_hit_tekkyu1", 0},   {"178_hit_tekky3", 0},  {"n_punch1", 0},
    {"n_punch2", 0},          {"n_punch3", 0},
};
// The row of "151_hit_punch1". CoolHitSoundName compares only row numbers with it, so a stab cue
// has to be added before this row and the constant moved along.
constexpr int32_t FIRST_PUNCH = 11;

// Hashes left unset are filled on the first search.
template <class Entry, int32_t N>
int32_t Search(Entry (&table)[N], NameHash key) {
    // This pass ends before the first comparison, so a row whose hash is still unset cannot match
    // a key of 0.
    for (Entry& entry : table)
        if (entry.m_hash == 0) entry.m_hash = vor::CalcNameHash(entry.m_name);
    // Should two rows share a hash, the lower index wins.
    for (int32_t i = 0; i < N; ++i)
        if (table[i].m_hash == key) return i;
    return -1;
}

}  // namespace

int32_t FindBuiltinAction(NameHash key) {
    return Search(s_builtins, key);
}

const char* GetBuiltinActionName(int32_t index) {
    return index >= 0 && index < BUILTIN_ACTION_COUNT ? s_builtins[index].m_name : nullptr;
}

bool IsBuiltinActionFlagged(int32_t index) {
    return index >= 0 && index < BUILTIN_ACTION_COUNT && s_builtins[index].m_flag != 0;
}

bool CallBuiltinAction(int32_t index, TAcrEntity* entity, const CActionRequest&) {
    // The caller cannot tell this false from a false answered by the entity.
    if (index < 0 || index >= BUILTIN_ACTION_COUNT || entity == nullptr) return false;
    return entity->RunBuiltIn(index);
}

int32_t FindHitSound(NameHash key) {
    return Search(s_hitSounds, key);
}

const char* GetHitSoundName(int32_t index) {
    return index >= 0 && index < HIT_SOUND_COUNT ? s_hitSounds[index].m_name : nullptr;
}

const char* CoolHitSoundName(int32_t index) {
    if (index < 0 || index >= HIT_SOUND_COUNT) return nullptr;
    // Index 10, "170_hit_chainsaw2", still gives the stab cue; index 11 is the first to give the
    // punch cue.
    return index < FIRST_PUNCH ? "065_hit_cool_stab" : "066_hit_cool_punch";
}
