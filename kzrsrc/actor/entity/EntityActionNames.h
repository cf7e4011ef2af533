#pragma once
// The names an entity answers itself before its actions and motions (the
// built-in action table, in the order the entity's dispatch binds them), and
// the attack hit cues that have a cool-hit variant.
#include <cstdint>

#include "NameHash.h"

class TAcrEntity;
struct CActionRequest;

enum : int32_t {
    BUILTIN_ACTION_COUNT = 43,
    HIT_SOUND_COUNT = 22,
};

// The entry of the name hash, -1 when the name is not built in. The table's
// hashes are computed on the first search.
int32_t FindBuiltinAction(NameHash key);
const char* GetBuiltinActionName(int32_t index);
// Set for the four display entries, which a request may run on a hidden
// entity without showing it first; false for -1.
bool IsBuiltinActionFlagged(int32_t index);
// The entry's operation on the entity: false for -1 (or no entity), else its answer.
bool CallBuiltinAction(int32_t index, TAcrEntity* entity, const CActionRequest& request);

// The hit cue's index 0..21, -1 when it has no cool variant.
int32_t FindHitSound(NameHash key);
const char* GetHitSoundName(int32_t index);
// "065_hit_cool_stab" for indices 0-10, "066_hit_cool_punch" for 11-21; null otherwise.
const char* CoolHitSoundName(int32_t index);
