#pragma once
// Prop actors that model lines show: the hand-out of the manager's live
// props by kind, which the manager installs for the prop handles.
#include <cstdint>

#include "AcrEffect.h"
#include "NameHash.h"

class TActor;

// The prop actors model lines show: 24 kinds by name; of each kind the
// actors numbered 0 to 99 are handed out once until hidden.
enum : int32_t {
    EFFECT_MODEL_KINDS = 24,
    EFFECT_MODEL_THROW = 23,
};
// 24 for a name not in the table.
int32_t EffectModelKind(const char* name);
// The first live prop of the kind not handed out, or null; the throwable
// kind is the owner's own flying weapon (hidden at once), none without owner.
TActor* FindEffectModel(NameHash hash, int32_t kind, TAcrCoreChara* owner);
TActor* FindEffectModelByIndex(int32_t kind, TAcrCoreChara* owner);
// Disconnects, hides and hands back the prop.
void HideEffectModel(TActor* actor);
// Every prop free again: a new manager's actors are numbered afresh.
void ResetEffectModels();
// What the manager installs for the prop handles (CAcrEffModel).
const EffectModelHandout* GetEffectModelHandout();
