#pragma once
// The entity component that plays clips of one animation set on the objects
// of its entity. Each playback slot plays one clip on its own pair of clocks;
// a weighted blender mixes the slots and a target blender on top of it is
// the root of the component's network, bound to the targets found in the
// entity's instances component. The component only sets the network up and
// steers it: its owner queues the network instance for evaluation each frame.
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Scene/ZodivEntity.h"
#include "ZodivArray.h"

namespace Zodiv {
class PInstanceList;
}

namespace Zodiv::PAnimation {

class PAnimationClip;
class PAnimationSet;

// One playback slot: a clip, its two clocks and the controller that samples
// the clip on one of them.
class PBlendableAnimationSource : public PBase {
    ZODIV_CLASS(PBlendableAnimationSource);

public:
    // Restart the slot on a clip from the clip's start, looping over its range.
    PResult startLooping(PAnimationClip* clip);
    // Restart the slot on a clip from the clip's start, running on past its end.
    PResult startOnce(PAnimationClip* clip);
    // Re-links the slot's clocks and points its controller at the set; a new
    // set leaves the slot empty.
    void attachToAnimationSet(PAnimationSet* set);
    // A new rate from now on; the slot's time does not jump.
    void setSpeed(float speed);
    // The looping clock's time, which follows the slot in both play modes.
    float getTime() const { return m_timeIntervalController.getTime(); }

    PAnimationClip* m_animationClip = nullptr;
    PTimeIntervalController m_timeIntervalController;
    PTimeScaleOffsetController m_timeScaleOffsetController;
    PAnimationController m_animationController;
    float m_speed = 1.0f;
    float m_weight = 1.0f;

private:
    // Steps shared by both starts: the scaled clock restarted at 0 and the
    // clip handed to the controller; the clip's range comes back.
    PResult restart(PAnimationClip* clip, float* start, float* end);
};

class PAnimatableComponent : public PComponent {
    ZODIV_CLASS(PAnimatableComponent);

public:
    PAnimatableComponent() : PComponent(GetTypeDescriptor<PAnimatableComponent>()) {}
    // A script's copy by value: the source's set, slots, blenders and network
    // in storage of their own, every link into the source moved onto the copy.
    // The copy stays in its own entity (or none).
    PAnimatableComponent(const PAnimatableComponent& other);
    PAnimatableComponent& operator=(const PAnimatableComponent& other);
    virtual ~PAnimatableComponent();

    // ---- Script-callable ----
    void setSpeed(float speed);
    PResult setAnimationSet(PAnimationSet* set);
    PAnimationSet* getAnimationSet() const { return m_animationSet; }
    PResult playOnce(PAnimationClip* clip);
    PResult playLooping(PAnimationClip* clip);
    PResult playOnceByName(const char* name);
    PResult playLoopingByName(const char* name);
    // The network keeps its last values until the next play.
    void stop();
    float getAnimationTime() const;
    bool hasOneShotAnimationFinished() const { return hasOneShotAnimationFinishedInSlot(0); }
    float getSpeedForSlot(uint32_t index) const;
    PResult setSpeedForSlot(uint32_t index, float speed);
    PResult setMaximumClipCount(uint32_t count);
    uint32_t getMaximumClipCount() const { return m_animationClips.getCount(); }
    float getWeightForSlot(uint32_t index) const;
    PAnimationClip* getAnimationClipForSlot(uint32_t index) const;
    PResult playOnceInSlot(uint32_t index, PAnimationClip* clip);
    PResult playLoopingInSlot(uint32_t index, PAnimationClip* clip);
    PResult playOnceByNameInSlot(uint32_t index, const char* name);
    PResult playLoopingByNameInSlot(uint32_t index, const char* name);
    PResult setWeightForSlot(uint32_t index, float weight);
    float getAnimationTimeForSlot(uint32_t index) const;
    bool hasOneShotAnimationFinishedInSlot(uint32_t index) const;

    // ---- Engine ----
    PResult bindNetworkToInstances();
    PResult prepareSingleSlotPlayback(PAnimationClip* clip);
    PAnimationNetworkInstance* getNetworkInstance() { return &m_animationNetworkInstance; }
    // The after-load step of every loaded list of this class or a derived one:
    // binds each network and starts a single stored clip looping.
    static PResult fixupAfterLoad(PInstanceList* list);
    static PResult AfterLoad(PInstanceList* list) { return fixupAfterLoad(list); }

    PAnimationSet* m_animationSet = nullptr;
    PArray<PBlendableAnimationSource> m_animationClips;
    PAnimationWeightedBlenderController m_animationWeightedBlenderController;
    PAnimationTargetBlenderController m_animationTargetBlenderController;
    PAnimationNetworkInstance m_animationNetworkInstance;

protected:
    // Derived classes record their own class as the component type.
    explicit PAnimatableComponent(PClassDescriptor* componentType) : PComponent(componentType) {}

private:
    enum PlayMode { PLAY_ONCE, PLAY_LOOPING };
    PResult playInSlot(uint32_t index, PAnimationClip* clip, PlayMode mode);
    PResult playByNameInSlot(uint32_t index, const char* name, PlayMode mode);
    PResult playSingle(PAnimationClip* clip, PlayMode mode);
    // Slot i attached to the set and, with a set, made the blender's source i.
    PResult attachSlot(uint32_t index);
    // After a copy: links that named the source's slots and blenders name ours.
    void relinkCopiedFrom(const PAnimatableComponent& other);
};

// Completes the reflection registration of the slot, its array and the component.
void RegisterAnimatableComponentClasses();

}  // namespace Zodiv::PAnimation
