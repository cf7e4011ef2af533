#pragma once
// Prop actors that model lines show: the handle and the hand-out of the
// manager's live props by kind.
#include <cstdint>

#include "AcrEffect.h"
#include "NameHash.h"

class CAcnLineModel;
class TActor;

// Shows a prop actor while its model line runs.
class CAcrEffModel : public CAcrEffect {
public:
    CAcrEffModel() = default;
    ~CAcrEffModel() override;
    const char* GetClassName() const override { return "CAcrEffModel"; }
    size_t GetSize() const override { return sizeof(*this); }

    bool Start(const CAcnLineModel* line, TAcrCoreChara* owner);
    bool End(const CAcnLineModel* line);
    TActor* GetActor() const { return m_actor; }

private:
    const CAcnLineModel* m_line = nullptr;
    TActor* m_actor = nullptr;
};

// The prop actors model lines show: 24 kinds by name; of each kind the
// actors numbered 0 to 99 are handed out once until hidden.
enum : int32_t {
    EFFECT_MODEL_KINDS = 24,
    EFFECT_MODEL_THROW = 23,
};
// 24 for a name not in the table.
int32_t EffectModelKind(const char* name);
// The first live prop of the kind not handed out, or null; the throwable
// kind is not searched.
TActor* FindEffectModel(NameHash hash, int32_t kind, TAcrCoreChara* owner);
TActor* FindEffectModelByIndex(int32_t kind, TAcrCoreChara* owner);
// Disconnects, hides and hands back the prop.
void HideEffectModel(TActor* actor);
