#pragma once
// One switchable piece of scenery: a field actor with two looks (touch off,
// touch on) and the actions "switch_on" and "switch_off". The records are
// kept by the chapter control, so a gimmick's state outlives the field that
// shows it. What a record does each frame, when touched and when its field
// comes back is defined here, beside the actors it drives; binding a record
// to loaded packages needs the actor manager and is defined with the gimmick
// control (GimmickSetup.cpp, kzr_placement_task).
#include <cstdint>

#include "Scene/ZodivWorldMatrix.h"

class CCatAssetManager;
class TActor;
class TAcrEntity;
namespace Zodiv {
class PCluster;
}

// What a saved field keeps of a gimmick: its state and whether its entity
// was fully enabled.
struct CGimmickState {
    int32_t m_state;
    int32_t m_active;
};

class CGimmick {
public:
    enum : int32_t {
        STATE_NONE = 0,
        STATE_IDLE = 1,
        STATE_ON = 2,
        STATE_OFF = 3,
        STATE_ON_BY_EVENT = 4,  // set by a chapter event on a gimmick that is on
    };
    enum : int32_t { ORDER_NONE = 0, ORDER_BEFORE = 1, ORDER_AFTER = 2 };
    static constexpr int32_t NAME_SIZE = 64;
    static constexpr int32_t ACTION_NAME_SIZE = 32;

    // Empty: no name, state 0, slots and number -1.
    CGimmick();
    // A record for the gimmick, bound to its packages (Setup), state 1.
    CGimmick(const char* name, CCatAssetManager* container, int32_t slot, int32_t actSlot);
    // The gimmick's entity forgets the record.
    ~CGimmick();
    CGimmick(const CGimmick&) = delete;
    CGimmick& operator=(const CGimmick&) = delete;

    void Clear();
    // What the constructor for a gimmick does, on a record in place (the
    // chapter control hands out its free records).
    void Setup(const char* name, CCatAssetManager* container, int32_t slot, int32_t actSlot);
    // Binds a record that kept its name and state to newly loaded packages.
    void Attach(CCatAssetManager* container, int32_t slot, int32_t actSlot);

    // Another gimmick's name: the record leaves the actor and the packages
    // of the old one until it is attached again. The same name keeps them.
    void Rename(const char* name);
    void SetState(int32_t state);
    // Only 2 starts the "switch_on" action.
    void RequestState(int32_t state);
    // Active: the gimmick entity's enable mask is complete.
    CGimmickState GetState() const;
    // The gimmick was hit: it switches on unless "$barrier_active" is set.
    void OnTouched();
    // Every frame, from the chapter control.
    void Update();
    // When the field is shown: a gimmick that was on takes its on look and
    // the end of its switch action; false for the other states.
    bool Restore();
    // State 2 shows the touch-on look, 3 the touch-off look.
    void ApplyTouch();

    // The gimmick's actor; null while missing.
    TActor* FindActor() const;
    // The actor's model draws at the transform: its entity then keeps this
    // record, a gimmick entity for its hits too.
    void HoldModel(TActor* actor);
    // The entity that keeps this record leaves play (restore: its model still
    // draws, at its own matrix again) or is deleted: the two forget each other.
    void ForgetEntity(TAcrEntity* entity, bool restore);
    // The entity now keeps this record (TAcrEntity::SetGimmick); one kept
    // before lets go of it.
    void KeptBy(TAcrEntity* entity);
    const char* GetName() const { return m_name; }
    bool IsUsed() const { return m_state != STATE_NONE; }

    char m_name[NAME_SIZE];
    char m_actionName[ACTION_NAME_SIZE];
    int32_t m_state;
    int32_t m_requested;
    int32_t m_order;
    CCatAssetManager* m_container;
    int32_t m_slot;
    int32_t m_actSlot;
    int32_t m_number;  // the number after "before_"/"after_"; chapter events match it
    uint8_t m_attached;
    Zodiv::PCluster* m_touchOff;
    Zodiv::PCluster* m_touchOn;
    // The placement the gimmick model's mesh instances read (twelve floats,
    // packed as every world matrix is), refreshed every frame from the
    // model's node.
    Zodiv::PWorldMatrix m_transform;

private:
    void Bind(CCatAssetManager* container, int32_t slot, int32_t actSlot);
    // Takes back the transform from the bound entity's model, found through
    // the link and not by name: a killed or renamed actor still draws.
    void Unbind();

    // The entity that keeps this record, whose mesh reads the transform
    // while lent (its m_transformLender is this); it clears this when it goes.
    TAcrEntity* m_holder = nullptr;
};

// Reads the order and number of a gimmick from the name of its package's
// first entry: "before_" (looked for first) gives order 1, "after_" order 2;
// the decimal number after the marker (or, without one, at the start of the
// name) becomes the number when it is above 0, else -1.
void ParseGimmickOrder(const char* entryName, int32_t* order, int32_t* number);
