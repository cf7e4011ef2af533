#pragma once
// One field item: an orb or a consumable that rises out of the ground,
// hovers, flies to the player and is collected, then lights her up for a
// moment. The actors it touches live above this library; the game installs
// what the items need of them (ItemActorHooks).
#include <cstdint>

#include "ZodivTask.h"

class TActor;
class CCatAssetManager;

enum : int32_t {
    // Item kinds 1 to 19 drop; 0 is none.
    ITEM_KIND_COUNT = 20,
    ITEM_KIND_RED_ORB = 15,
    // An item's end report to its control: this plus its slot.
    ITEM_DONE_CODE = 0x8000,
};

struct ItemKindRecord {
    const char* m_effect;       // null for kind 0
    const char* m_model;        // actor asset, or null
    int32_t m_stockItem;        // consumable 1 to 8 gaining one on pick-up; 0 none
    float m_scale;
    float m_glow[3];
    const char* m_appearSound;
    const char* m_pickUpSound;
};

// The kind's record; kind 0's for a kind outside 0 to 19.
const ItemKindRecord& GetItemKindRecord(int32_t kind);

// What the items ask of the actor world. A missing hook answers as if
// there were no actor manager.
struct ItemActorHooks {
    // The controlled heroine's actor, or null.
    TActor* (*m_playerActor)();
    bool (*m_hasAsset)(const char* name);
    // Registers the asset of a name from a loaded package slot.
    bool (*m_registerAsset)(const char* name, CCatAssetManager* packages, int32_t slot);
    void (*m_releaseAsset)(const char* name);
    // A model actor of the asset, by actor name; null when none was made.
    TActor* (*m_makeModel)(const char* actorName, const char* assetName);
    TActor* (*m_findActor)(const char* actorName);
    // Whether the actor is still one of the manager's actors.
    bool (*m_isLive)(const TActor* actor);
    void (*m_sendAction)(TActor* actor, const char* action);
    void (*m_setBaseMatrix)(TActor* actor, const float matrix[16]);
    void (*m_getPosition)(const TActor* actor, float out[3]);
    void (*m_setMaterialColour)(TActor* actor, const float colour[4]);
    void (*m_resetMaterialColour)(TActor* actor);
    void (*m_setGlowColour)(TActor* actor, const float colour[4]);
    void (*m_setGlowRate)(TActor* actor, float rate);
    void (*m_resetGlow)(TActor* actor);
    // True when the character's state refuses an item's glow.
    bool (*m_refusesGlow)(const TActor* actor);
};
void SetItemActorHooks(const ItemActorHooks& hooks);
const ItemActorHooks& GetItemActorHooks();
TActor* GetItemPlayerActor();

class TItem : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { PHASE_RISE = 1, PHASE_HOVER = 2, PHASE_FLY = 3, PHASE_COLLECT = 4, PHASE_GLOW = 5 };

    TItem(int32_t slot, int32_t kind, const float position[3], int32_t amount);
    // Stops its visuals; a glow it did not finish is taken off its target.
    ~TItem() override;
    TItem(const TItem&) = delete;
    TItem& operator=(const TItem&) = delete;

    int32_t Init() override;
    int32_t Update() override;

    // Ends (reporting to its control) at its next update.
    void MarkForRemoval() { m_remove = 1; }
    bool IsMarkedForRemoval() const { return m_remove != 0; }
    bool IsCollected() const { return m_phase >= PHASE_COLLECT; }

    int32_t GetSlot() const { return m_slot; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetAmount() const { return m_amount; }
    int32_t GetPhase() const { return m_phase; }
    float GetScale() const { return m_scale; }
    float GetSpeed() const { return m_speed; }
    const float* GetPosition() const { return m_position; }
    int32_t GetDoneCode() const { return ITEM_DONE_CODE + m_slot; }
    int64_t GetEffect() const { return m_effect; }
    const char* GetModelName() const { return m_modelName; }
    TActor* GetGlowTarget() const { return m_glowTarget; }

private:
    int32_t End();
    void Rise(float f);
    void Hover(float f);
    void Fly(float f);
    void Collect();
    int32_t Glow(float f);
    void StopVisuals();
    void FollowVisuals();

    uint8_t m_ended = 0;
    uint8_t m_remove = 0;
    uint8_t m_visualsStopped = 0;
    int32_t m_kind;
    int32_t m_phase = PHASE_RISE;
    int32_t m_slot;
    int32_t m_amount;
    float m_frames = 0.0f;
    float m_scale = 0.0f;
    float m_targetScale = 0.0f;
    float m_scaleStep = 0.0f;
    float m_speed = 1.0f;
    float m_position[3];
    float m_appearTarget[3] = {};
    float m_appearStep[3] = {};
    const ItemKindRecord* m_record;
    TActor* m_glowTarget = nullptr;
    int64_t m_effect = 0;
    char m_modelName[48] = {};
    float m_bobAngle = 0.0f;
};
