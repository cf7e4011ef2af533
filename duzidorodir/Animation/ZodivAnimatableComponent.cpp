/*
 * Plays animation clips on an entity through numbered slots, each with its own clock, speed and
 * weight. A play call restarts the slot's clock on the new clip, hands the slot's controller to
 * the weighted blender and brings the network up to date, which ties the blended values to the
 * entity's instances. Slots, blenders and network hold pointers into one another, so a resize, a
 * copy or a change of set has to remake those links. The single-slot and by-name calls need an
 * animation set first. Stopping only takes the set away from the last blender and leaves slots and
 * clocks alone.
 */
#include "Animation/ZodivAnimatableComponent.h"

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivInstanceList.h"

namespace Zodiv::PAnimation {
namespace {

// A one-shot runs on its scaled clock; the looping clock follows it over this range.
constexpr float ONE_SHOT_RANGE = 1000000.0f;

template <class T>
void Register() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    // The check lets registration run more than once: a class whose members are already in place
    // is left as it is.
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

}  // namespace

// ---- Reflection: every member read-only to scripts ----

ZODIV_CONCRETE_CLASS(PBlendableAnimationSource, PBase) {
    ZODIV_MEMBER(m_animationClip, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_timeIntervalController, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_timeScaleOffsetController, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animationController, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_speed, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_weight, PCLASSMEMBER_READ_ONLY);
}

ZODIV_LOAD_HOOKED_CLASS(PAnimatableComponent, PComponent) {
    ZODIV_MEMBER(m_animationSet, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animationClips, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animationWeightedBlenderController, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animationTargetBlenderController, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animationNetworkInstance, PCLASSMEMBER_READ_ONLY);
    // Scripts change playback through these methods, which keep slot, blender and network in step;
    // a plain write to a member would change just one of them.
    ZODIV_SCRIPT_METHOD(setSpeed);
    ZODIV_SCRIPT_METHOD(setAnimationSet);
    ZODIV_SCRIPT_METHOD(getAnimationSet);
    ZODIV_SCRIPT_METHOD(playOnce);
    ZODIV_SCRIPT_METHOD(playLooping);
    ZODIV_SCRIPT_METHOD(playOnceByName);
    ZODIV_SCRIPT_METHOD(playLoopingByName);
    ZODIV_SCRIPT_METHOD(stop);
    ZODIV_SCRIPT_METHOD(getAnimationTime);
    ZODIV_SCRIPT_METHOD(hasOneShotAnimationFinished);
    ZODIV_SCRIPT_METHOD(getSpeedForSlot);
    ZODIV_SCRIPT_METHOD(setSpeedForSlot);
    ZODIV_SCRIPT_METHOD(setMaximumClipCount);
    ZODIV_SCRIPT_METHOD(getMaximumClipCount);
    ZODIV_SCRIPT_METHOD(getWeightForSlot);
    ZODIV_SCRIPT_METHOD(getAnimationClipForSlot);
    ZODIV_SCRIPT_METHOD(playOnceInSlot);
    ZODIV_SCRIPT_METHOD(playLoopingInSlot);
    ZODIV_SCRIPT_METHOD(playOnceByNameInSlot);
    ZODIV_SCRIPT_METHOD(playLoopingByNameInSlot);
    ZODIV_SCRIPT_METHOD(setWeightForSlot);
    ZODIV_SCRIPT_METHOD(getAnimationTimeForSlot);
    ZODIV_SCRIPT_METHOD(hasOneShotAnimationFinishedInSlot);
}

void RegisterAnimatableComponentClasses() {
    Register<PBlendableAnimationSource>();
    Register<PAnimatableComponent>();
}

// ---- Playback slots ----

PResult PBlendableAnimationSource::restart(PAnimationClip* clip, float* start, float* end) {
    // Common to both play modes. The clock is read at rate one and again at the slot's speed with
    // the same offset, and the difference goes into the offset, so that switching the scale causes
    // no jump in time.
    PTimeScaleOffsetController& clock = m_timeScaleOffsetController;
    clock.m_scale = 1.0f;
    clock.m_offset = -PTimeController::GetGlobalTime();
    const float atRateOne = clock.getTime();
    clock.m_scale = m_speed;
    const float atSpeed = clock.getTime();
    // Recorded before anything can fail.
    m_animationClip = clip;
    // With a clock that reads global time times scale plus offset, global time 10 and speed 2 give
    // 0 at rate one and 10 at speed. The offset then goes from -10 to -20, and the clock reads 0
    // again.
    clock.m_offset += atRateOne - atSpeed;
    if (PResult result = m_animationController.setAnimationClip(clip); result != PE_NOERR) return result;
    return clip->getTimeRange(start, end);
}

// The interval clock keeps time inside the clip's range: a clip from 0.5 to 2.0 gets base 0.5 and
// range 1.5. Its parent is the scaled clock, a link made by attachToAnimationSet, so a slot has to
// be attached before it is played.
PResult PBlendableAnimationSource::startLooping(PAnimationClip* clip) {
    float start = 0.0f, end = 0.0f;
    if (PResult result = restart(clip, &start, &end); result != PE_NOERR) return result;
    m_timeIntervalController.m_localBase = start;
    m_timeIntervalController.m_localRange = end - start;
    m_animationController.setTimeController(&m_timeIntervalController);
    return PE_NOERR;
}

// The controller is driven by the scaled clock itself rather than the interval clock, so time can
// run on past the clip's end.
PResult PBlendableAnimationSource::startOnce(PAnimationClip* clip) {
    float start = 0.0f, end = 0.0f;
    if (PResult result = restart(clip, &start, &end); result != PE_NOERR) return result;
    m_timeIntervalController.m_localBase = 0.0f;
    // The offset has to be zero while the clock is read below, so that the reading is the bare
    // scaled time. With a scaled time of 20 and a clip starting at 0.5, the new offset is -19.5
    // and the clock reads 0.5 at this moment.
    m_timeScaleOffsetController.m_offset = 0.0f;
    m_timeIntervalController.m_localRange = ONE_SHOT_RANGE;
    m_timeScaleOffsetController.m_offset = start - m_timeScaleOffsetController.getTime();
    m_animationController.setTimeController(&m_timeScaleOffsetController);
    return PE_NOERR;
}

// The clock links come before the early return because they point into the slot itself: after the
// slot array has moved, a call with the same set still has to renew them. With the same set the
// recorded clip survives; with another set, or null, the slot ends up empty.
void PBlendableAnimationSource::attachToAnimationSet(PAnimationSet* set) {
    m_timeIntervalController.m_parent = &m_timeScaleOffsetController;
    m_animationController.setTimeController(&m_timeScaleOffsetController);
    if (m_animationController.m_animationSet == set) return;
    m_animationController.m_animationSet = set;
    if (set && set->m_animationClips.getCount() != 0) m_animationController.setAnimationClip(set->m_animationClips[0]);
    // Empty although the controller holds the set's first clip.
    m_animationClip = nullptr;
}

void PBlendableAnimationSource::setSpeed(float speed) {
    // Kept as well as applied, since restart sets the scale from m_speed for each new clip.
    m_speed = speed;
    m_timeScaleOffsetController.setScaleKeepingTime(speed);
}

// ---- The component ----

PAnimatableComponent::PAnimatableComponent(const PAnimatableComponent& other)
    : PComponent(other.m_componentType) {
    *this = other;
}

// Copying the members brings over pointers that still lead into the source object, so
// relinkCopiedFrom has to run last, once the arrays it walks have been filled.
PAnimatableComponent& PAnimatableComponent::operator=(const PAnimatableComponent& other) {
    if (this == &other) return *this;
    // Entity membership and class are the copy's own: a script may hand over
    // an object of a derived class.
    m_animationSet = other.m_animationSet;
    m_animationClips = other.m_animationClips;
    m_animationWeightedBlenderController = other.m_animationWeightedBlenderController;
    m_animationTargetBlenderController = other.m_animationTargetBlenderController;
    m_animationNetworkInstance = other.m_animationNetworkInstance;
    relinkCopiedFrom(other);
    return *this;
}

PAnimatableComponent::~PAnimatableComponent() = default;

// Turns every link that leads into the source's slots or blenders into the matching link of this
// object. Without it the copy would run on the source's clocks and break when the source is
// destroyed. When the slot counts differ, no slot is matched and links to the source's slots
// become null.
void PAnimatableComponent::relinkCopiedFrom(const PAnimatableComponent& other) {
    const uint32_t sourceCount = other.m_animationClips.getCount();
    // Fewer slots than the source's only when the copy ran out of memory.
    const uint32_t count = m_animationClips.getCount() == sourceCount ? sourceCount : 0;
    for (uint32_t i = 0; i < count; ++i) {
        PBlendableAnimationSource& slot = m_animationClips[i];
        const PBlendableAnimationSource& from = other.m_animationClips[i];
        slot.m_timeIntervalController.m_parent = MovedLink<PTimeController>(
            slot.m_timeIntervalController.m_parent, &from.m_timeScaleOffsetController, &slot.m_timeScaleOffsetController);
        PTimeController*& clock = slot.m_animationController.m_timeController;
        // A slot's controller runs on one of two clocks, the interval clock when looping or the
        // scaled clock otherwise, so both are tried. A link already moved by the first call no
        // longer matches the second.
        clock = MovedLink<PTimeController>(clock, &from.m_timeIntervalController, &slot.m_timeIntervalController);
        clock = MovedLink<PTimeController>(clock, &from.m_timeScaleOffsetController, &slot.m_timeScaleOffsetController);
    }

    // The source's nodes and ours: each slot's controller (none for a slot the
    // copy lacks), then the weighted blender.
    auto ours = [&](PAnimationDataSource* node) -> PAnimationDataSource* {
        // A node that belongs to neither the source's slots nor its weighted blender is returned
        // unchanged, so links to outside objects, and null links, stay as they are.
        for (uint32_t i = 0; i < sourceCount; ++i) {
            if (node == &other.m_animationClips[i].m_animationController)
                return i < count ? &m_animationClips[i].m_animationController : nullptr;
        }
        return node == &other.m_animationWeightedBlenderController ? &m_animationWeightedBlenderController : node;
    };
    for (PAnimationDataSource*& source : m_animationWeightedBlenderController.m_sources) source = ours(source);
    PAnimationDataSource*& top = m_animationTargetBlenderController.m_animDataSource;
    top = ours(top);

    PArray<const PAnimationDataSource*> fromNodes;
    PArray<PAnimationDataSource*> toNodes;
    // Without memory for the two tables the network cannot be relinked. It is dropped, since
    // otherwise it would keep pointing at the source's nodes.
    if (fromNodes.resize(sourceCount + 1) != PE_NOERR || toNodes.resize(sourceCount + 1) != PE_NOERR) {
        m_animationNetworkInstance.reset();
        return;
    }
    // The tables are read in pairs: entry i of one is replaced by entry i of the other. With two
    // slots they hold three entries, 0 and 1 for the slot controllers and 2 for the weighted
    // blender; the target blenders are passed separately.
    for (uint32_t i = 0; i < sourceCount; ++i) {
        fromNodes[i] = &other.m_animationClips[i].m_animationController;
        toNodes[i] = i < count ? &m_animationClips[i].m_animationController : nullptr;
    }
    fromNodes[sourceCount] = &other.m_animationWeightedBlenderController;
    toNodes[sourceCount] = &m_animationWeightedBlenderController;
    m_animationNetworkInstance.relinkDataSources(fromNodes.getData(), toNodes.getData(), sourceCount + 1,
                                                 &other.m_animationTargetBlenderController,
                                                 &m_animationTargetBlenderController);
}

// The slot takes the set first because setSource refuses a source whose set differs from the
// blender's. Without a set it would refuse every source, so that step is left out and the call
// still succeeds.
PResult PAnimatableComponent::attachSlot(uint32_t index) {
    PBlendableAnimationSource& slot = m_animationClips[index];
    slot.attachToAnimationSet(m_animationSet);
    if (!m_animationSet) return PE_NOERR;
    return m_animationWeightedBlenderController.setSource(index, &slot.m_animationController);
}

void PAnimatableComponent::setSpeed(float speed) {
    for (PBlendableAnimationSource& slot : m_animationClips) slot.setSpeed(speed);
}

PResult PAnimatableComponent::setSpeedForSlot(uint32_t index, float speed) {
    if (index >= m_animationClips.getCount()) return PE_OUT_OF_RANGE;
    m_animationClips[index].setSpeed(speed);
    return PE_NOERR;
}

// A bad index gives 0.0, which a caller cannot tell from a slot whose speed really is zero.
float PAnimatableComponent::getSpeedForSlot(uint32_t index) const {
    return index < m_animationClips.getCount() ? m_animationClips[index].m_speed : 0.0f;
}

PResult PAnimatableComponent::setWeightForSlot(uint32_t index, float weight) {
    if (index >= m_animationClips.getCount()) return PE_OUT_OF_RANGE;
    // The weight is held twice: the slot keeps the wanted value, while the blender's copy may be
    // zeroed to silence the slot. playInSlot copies the slot's value back.
    m_animationClips[index].m_weight = weight;
    m_animationWeightedBlenderController.setSourceWeight(index, weight);
    return PE_NOERR;
}

float PAnimatableComponent::getWeightForSlot(uint32_t index) const {
    return index < m_animationClips.getCount() ? m_animationClips[index].m_weight : 0.0f;
}

PAnimationClip* PAnimatableComponent::getAnimationClipForSlot(uint32_t index) const {
    return index < m_animationClips.getCount() ? m_animationClips[index].m_animationClip : nullptr;
}

PResult PAnimatableComponent::setAnimationSet(PAnimationSet* set) {
    // An empty set is refused before anything changes, so the former set goes on playing.
    if (set && set->m_animationClips.getCount() == 0) return PE_INSUFFICIENT_INFO;
    // The network is bound to the old set and has to go before the set is replaced.
    m_animationNetworkInstance.reset();
    m_animationSet = set;
    // Both blenders need the new set before any source is joined, because setAnimDataSource and
    // setSource compare the sets of the two nodes.
    m_animationWeightedBlenderController.m_animationSet = set;
    m_animationTargetBlenderController.m_animationSet = set;
    if (set) {
        PResult result = m_animationTargetBlenderController.setAnimDataSource(&m_animationWeightedBlenderController);
        if (result != PE_NOERR) return result;
    }
    for (uint32_t i = 0; i < m_animationClips.getCount(); ++i) {
        // A slot left empty by the change is silent.
        m_animationClips[i].attachToAnimationSet(set);
        if (!set) continue;
        if (!m_animationClips[i].m_animationClip) m_animationWeightedBlenderController.setSourceWeight(i, 0.0f);
        PResult result = m_animationWeightedBlenderController.setSource(i, &m_animationClips[i].m_animationController);
        if (result != PE_NOERR) return result;
    }
    if (set) return bindNetworkToInstances();
    m_animationTargetBlenderController.m_animationSet = nullptr;
    return PE_NOERR;
}

PResult PAnimatableComponent::setMaximumClipCount(uint32_t count) {
    // A count from a script sizes slots, sources and weights: 256 is far above any network's use.
    if (count > 256) return PE_INVALID;
    // The blender grows before the slots, so that the weights written below have entries to go to.
    if (PResult result = m_animationWeightedBlenderController.setSourceCount(count); result != PE_NOERR)
        return result;
    const uint32_t old = m_animationClips.getCount();
    // Loaded slots are not ours: any count gives the component storage of its own.
    const bool changed = count != m_animationClips.m_count;
    if (changed) {
        if (PResult result = m_animationClips.resizeWithPreserve(count); result != PE_NOERR) return result;
    }
    // Only added slots get the default weight: going from 2 to 4 slots sets slots 2 and 3 to 1.0
    // and leaves 0 and 1 as they were.
    for (uint32_t i = old; i < count; ++i) {
        m_animationClips[i].m_weight = 1.0f;
        m_animationWeightedBlenderController.setSourceWeight(i, 1.0f);
    }
    // The slots may have moved: every link into them is made again.
    for (uint32_t i = 0; i < count; ++i) {
        if (PResult result = attachSlot(i); result != PE_NOERR) return result;
    }
    // Binding is left out when the count is unchanged, and its result does not affect the call:
    // the slots are already in place.
    if (m_animationSet && changed) bindNetworkToInstances();
    return PE_NOERR;
}

void PAnimatableComponent::stop() {
    // With no set on the target blender, applyToTargets returns before writing, so the targets
    // keep their last values. The clips stay in their slots.
    m_animationTargetBlenderController.m_animationSet = nullptr;
}

PResult PAnimatableComponent::playInSlot(uint32_t index, PAnimationClip* clip, PlayMode mode) {
    if (index >= m_animationClips.getCount()) return PE_OUT_OF_RANGE;
    if (!clip) return PE_NULL_POINTER;
    PBlendableAnimationSource& slot = m_animationClips[index];
    // A failed start returns here, before the blender or the network is touched.
    PResult result = mode == PLAY_ONCE ? slot.startOnce(clip) : slot.startLooping(clip);
    if (result != PE_NOERR) return result;
    m_animationWeightedBlenderController.setSource(index, &slot.m_animationController);
    // Brings back a weight that was zeroed in the blender, either by single-slot playback for the
    // other slots or by setAnimationSet for an empty one.
    m_animationWeightedBlenderController.setSourceWeight(index, slot.m_weight);
    bindNetworkToInstances();
    // Undoes a stop.
    m_animationTargetBlenderController.m_animationSet = m_animationSet;
    return PE_NOERR;
}

PResult PAnimatableComponent::playOnceInSlot(uint32_t index, PAnimationClip* clip) {
    return playInSlot(index, clip, PLAY_ONCE);
}

PResult PAnimatableComponent::playLoopingInSlot(uint32_t index, PAnimationClip* clip) {
    return playInSlot(index, clip, PLAY_LOOPING);
}

// Makes sure that slot 0 exists and is the one that is heard. It does not start the clip;
// playInSlot does that afterwards.
PResult PAnimatableComponent::prepareSingleSlotPlayback(PAnimationClip* clip) {
    if (!clip) return PE_NULL_POINTER;
    if (!m_animationSet) return PE_INSUFFICIENT_DATA;
    PAnimationWeightedBlenderController& blender = m_animationWeightedBlenderController;
    if (m_animationClips.getCount() == 0) {
        // The source count comes first: setSourceWeight and attachSlot both fail on an index the
        // blender does not have yet.
        if (PResult result = blender.setSourceCount(1); result != PE_NOERR) return result;
        if (PResult result = m_animationClips.resizeWithPreserve(1); result != PE_NOERR) return result;
        m_animationClips[0].m_weight = 1.0f;
        blender.setSourceWeight(0, 1.0f);
        if (PResult result = attachSlot(0); result != PE_NOERR) return result;
        bindNetworkToInstances();
    }
    // Slot 0 at full weight, every other slot silent with its weight kept.
    for (uint32_t i = 0; i < m_animationClips.getCount(); ++i) blender.setSourceWeight(i, i == 0 ? 1.0f : 0.0f);
    blender.setSource(0, &m_animationClips[0].m_animationController);
    m_animationTargetBlenderController.m_animationSet = m_animationSet;
    return PE_NOERR;
}

// playInSlot replaces the 1.0 in the blender with slot 0's kept weight. For blended values a lone
// positive weight cancels out: 6 at weight 0.5 sums to 3, and 3 / 0.5 is 6 again.
PResult PAnimatableComponent::playSingle(PAnimationClip* clip, PlayMode mode) {
    if (PResult result = prepareSingleSlotPlayback(clip); result != PE_NOERR) return result;
    return playInSlot(0, clip, mode);
}

PResult PAnimatableComponent::playOnce(PAnimationClip* clip) { return playSingle(clip, PLAY_ONCE); }

PResult PAnimatableComponent::playLooping(PAnimationClip* clip) { return playSingle(clip, PLAY_LOOPING); }

PResult PAnimatableComponent::playOnceByName(const char* name) {
    if (!m_animationSet) return PE_INSUFFICIENT_DATA;
    PAnimationClip* clip = m_animationSet->findAnimationClipByName(name);
    // A name that is not in the set leaves the present playback untouched.
    return clip ? playSingle(clip, PLAY_ONCE) : PE_NOT_FOUND;
}

PResult PAnimatableComponent::playLoopingByName(const char* name) {
    if (!m_animationSet) return PE_INSUFFICIENT_DATA;
    PAnimationClip* clip = m_animationSet->findAnimationClipByName(name);
    return clip ? playSingle(clip, PLAY_LOOPING) : PE_NOT_FOUND;
}

PResult PAnimatableComponent::playByNameInSlot(uint32_t index, const char* name, PlayMode mode) {
    if (!m_animationSet) return PE_INSUFFICIENT_DATA;
    PAnimationClip* clip = m_animationSet->findAnimationClipByName(name);
    return clip ? playInSlot(index, clip, mode) : PE_NOT_FOUND;
}

PResult PAnimatableComponent::playOnceByNameInSlot(uint32_t index, const char* name) {
    return playByNameInSlot(index, name, PLAY_ONCE);
}

PResult PAnimatableComponent::playLoopingByNameInSlot(uint32_t index, const char* name) {
    return playByNameInSlot(index, name, PLAY_LOOPING);
}

// Reports the first slot that holds a clip, whatever its weight: with slot 0 empty and slots 1 and
// 2 filled, it is the time of slot 1. With no clip at all the result is 0.0.
float PAnimatableComponent::getAnimationTime() const {
    for (const PBlendableAnimationSource& slot : m_animationClips) {
        if (slot.m_animationClip) return slot.getTime();
    }
    return 0.0f;
}

float PAnimatableComponent::getAnimationTimeForSlot(uint32_t index) const {
    if (index >= m_animationClips.getCount() || !m_animationClips[index].m_animationClip) return 0.0f;
    return m_animationClips[index].getTime();
}

bool PAnimatableComponent::hasOneShotAnimationFinishedInSlot(uint32_t index) const {
    if (index >= m_animationClips.getCount()) return false;
    const PBlendableAnimationSource& slot = m_animationClips[index];
    if (!slot.m_animationClip) return false;
    float start = 0.0f, end = 0.0f;
    if (slot.m_animationClip->getTimeRange(&start, &end) != PE_NOERR) return false;
    // A looping slot stays inside its range and never finishes.
    return slot.getTime() > end;
}

PResult PAnimatableComponent::bindNetworkToInstances() {
    if (!m_animationSet) return PE_INSUFFICIENT_INFO;
    // A component without an entity, or whose entity has no instances component, is not an error.
    // Nothing is bound then, and a later play call tries again.
    if (!m_entity) return PE_NOERR;
    PClassDescriptor* instancesClass = GetTypeDescriptor<PInstancesComponent>();
    PInstancesComponent* instances = nullptr;
    for (PComponent* c = m_entity->m_firstComponent; c && !instances; c = c->m_next) {
        // Derived classes do not count.
        if (c->m_componentType == instancesClass) instances = static_cast<PInstancesComponent*>(c);
    }
    if (!instances) return PE_NOERR;
    PAnimationTargetBlenderController& root = m_animationTargetBlenderController;
    if (m_animationNetworkInstance.getBoundSet() == m_animationSet) {
        // Already bound: the tree is rebuilt, the targets stay.
        PAnimationSet* const playing = root.m_animationSet;
        // A stopped root has no set, so it is lent one for the rebuild. Putting the former value
        // back afterwards keeps a stopped component stopped.
        root.m_animationSet = m_animationSet;
        m_animationNetworkInstance.rebuild(&root, nullptr, 0);
        root.m_animationSet = playing;
        return PE_NOERR;
    }
    return PAnimationNetworkInstance::bindTargets(&m_animationNetworkInstance, &root, m_animationSet,
                                                 &instances->m_instances);
}

// Runs over all loaded components of the list after the base class has done its part; a failure
// there ends the work before any component is touched.
PResult PAnimatableComponent::fixupAfterLoad(PInstanceList* list) {
    if (PResult result = PComponent::AfterLoad(list); result != PE_NOERR) return result;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        void* base = list->objectAtIndex(i);
        if (!base) continue;
        // The untyped pointer is taken as a PBase first, so that the compiler can adjust the
        // address on the way to the derived class.
        PAnimatableComponent* component = static_cast<PAnimatableComponent*>(static_cast<PBase*>(base));
        // The result is dropped, so one component that cannot be bound does not make the whole
        // load fail.
        if (component->m_animationSet) component->bindNetworkToInstances();
        if (component->m_animationClips.getCount() != 1) continue;
        // A component stored with one clip plays it looping at once.
        PAnimationClip* clip = component->m_animationClips[0].m_animationClip;
        if (clip && component->prepareSingleSlotPlayback(clip) == PE_NOERR) component->playLoopingInSlot(0, clip);
    }
    return PE_NOERR;
}

}  // namespace Zodiv::PAnimation
