// The character animation component: configuration, gait players in phase,
// speed measurement, the layer of idle and one-shot clips, script callbacks.
#include "Character/ZodivCharacterAnimationComponent.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationSet.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScheduler.h"
#include "Scripting/ZodivScriptingScript.h"
#include "ZodivPrint.h"

namespace Zodiv::PCharacter {

using namespace PAnimation;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

// Caps the speed that update works with and bounds the outermost gait bands, so the slowest gait
// reaches down past zero and the fastest is not held to its own limit.
constexpr float SPEED_LIMIT = 10000.0f;
// Weight change per second when a blend interval is 0: an ordinary time step takes the layer
// weight straight to 0 or 1. Being finite, it still gives 0 for a step of 0, where infinity would
// give a non-number.
constexpr float INSTANT_RATE = 1e20f;

template <class T>
void Register() {
    PClassDescriptor* descriptor = GetTypeDescriptor<T>();
    if (!descriptor->membersRegistered()) descriptor->registerMembers();
}

// The component a callback record made by a script points at.
PCharacterAnimationComponent* DefaultComponent() {
    static PCharacterAnimationComponent* const s_default = new PCharacterAnimationComponent();
    return s_default;
}

bool ConstructCallbackData(void* blockStart) {
    POneShotAnimationCallbackData* data = ::new (blockStart) POneShotAnimationCallbackData();
    data->m_characterAnimationComponent = DefaultComponent();
    return true;
}

bool DestroyCallbackData(void* blockStart) {
    std::destroy_at(static_cast<POneShotAnimationCallbackData*>(blockStart));
    return true;
}

// A missing clip or a failed range query counts as start 0 and length 0; start may be null when
// only the length is wanted.
float ClipLength(const PAnimationClip* clip, float* start) {
    float s = 0.0f, e = 0.0f;
    if (!clip || clip->getTimeRange(&s, &e) != PE_NOERR) s = e = 0.0f;
    if (start) *start = s;
    return e - s;
}

// Ascending by speed limit; missing records last.
int CompareGaits(const void* a, const void* b) {
    const PCharacterMotionGait* x = *static_cast<PCharacterMotionGait* const*>(a);
    const PCharacterMotionGait* y = *static_cast<PCharacterMotionGait* const*>(b);
    // The difference gives 1 when only x is missing, -1 when only y is and 0 when both are, which
    // sends missing records to the end.
    if (!x || !y) return (x == nullptr) - (y == nullptr);
    if (x->m_animSpeedLimit < y->m_animSpeedLimit) return -1;
    return x->m_animSpeedLimit > y->m_animSpeedLimit ? 1 : 0;
}

}  // namespace

// ---- Reflection: the configuration is read-only to scripts ----

ZODIV_CONCRETE_CLASS(PCharacterMotionGait, PBase) {
    ZODIV_MEMBER(m_animClip, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animSpeedLimit, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_speedAdjust, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_speedMultiplier, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PCharacterAnimationTransportConfig, PBase) {
    ZODIV_MEMBER(m_gaits, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_idleAnimClips, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_motionAnimSpeedScale, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CONCRETE_CLASS(PCharacterAnimationConfig, PBase) {
    ZODIV_MEMBER(m_animationSet, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_motionAnimBlendInterval, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animIdleBlendInterval, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animIdleSpeedThreshold, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_animIdleTimeout, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_transports, PCLASSMEMBER_READ_ONLY);
}

ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(POneShotAnimationCallbackData, PBase, ConstructCallbackData,
                                        DestroyCallbackData) {
    ZODIV_MEMBER(m_characterAnimationComponent);
    ZODIV_MEMBER(m_animationName);
}

ZODIV_LOAD_HOOKED_CLASS(PCharacterAnimationComponent, PGameplay::PScriptedComponent) {
    ZODIV_MEMBER(m_config, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_motionNode, PCLASSMEMBER_READ_ONLY);
    ZODIV_SCRIPT_METHOD(update);
    ZODIV_SCRIPT_METHOD(updateSpeed);
    ZODIV_SCRIPT_METHOD(setIsOnGround);
    ZODIV_SCRIPT_METHOD(getPlayingIdleAnim);
    ZODIV_SCRIPT_METHOD(getPlayingOneShotInteruptableAnim);
    ZODIV_SCRIPT_METHOD(getPlayingOneShotAnim);
    ZODIV_SCRIPT_METHOD(playOneShotAnim);
    ZODIV_SCRIPT_METHOD(playOneShotAnimWithoutCallBack);
}

void RegisterCharacterAnimationClasses() {
    Register<PCharacterMotionGait>();
    Register<PCharacterAnimationTransportConfig>();
    Register<PCharacterAnimationConfig>();
    Register<POneShotAnimationCallbackData>();
    Register<PCharacterAnimationComponent>();
}

// ---- Configuration ----

PCharacterAnimationTransportConfig& PCharacterAnimationTransportConfig::operator=(
    const PCharacterAnimationTransportConfig& other) {
    if (this == &other) return *this;
    m_gaits = other.m_gaits;
    m_idleAnimClips = other.m_idleAnimClips;
    m_motionAnimSpeedScale = other.m_motionAnimSpeedScale;
    m_gaitCount = other.m_gaitCount;
    m_idleCount = other.m_idleCount;
    // The same records, in this copy's own storage.
    for (uint32_t i = 0; i < GAIT_COUNT; ++i) {
        const PCharacterMotionGait* sorted = other.m_sortedGaits[i];
        const uint32_t n = other.m_gaits.getCount();
        // A sorted pointer is carried over as an index: one at record 2 of the other array becomes
        // record 2 of this one. A pointer outside that array, or a copy that came out with another
        // count, gives null instead of a link into foreign storage.
        const bool inside = sorted && sorted >= other.m_gaits.begin() && sorted < other.m_gaits.begin() + n;
        m_sortedGaits[i] = inside && m_gaits.getCount() == n ? m_gaits.begin() + (sorted - other.m_gaits.begin())
                                                             : nullptr;
    }
    return *this;
}

PCharacterMotionGait* PCharacterAnimationTransportConfig::gaitAt(uint32_t index) {
    return index < m_gaits.getCount() ? &m_gaits[index] : nullptr;
}

PAnimationClip* PCharacterAnimationTransportConfig::idleAt(uint32_t index) const {
    return index < m_idleAnimClips.getCount() ? m_idleAnimClips[index] : nullptr;
}

// Counts the gaits and idle clips that are present and sorts pointers to the gait records by speed
// limit, leaving m_gaits itself in its order. The pointers aim into m_gaits, so this has to run
// again once the records live in other storage.
void PCharacterAnimationTransportConfig::prepare() {
    m_gaitCount = 0;
    m_idleCount = 0;
    for (uint32_t i = 0; i < GAIT_COUNT; ++i) {
        // Short arrays have fewer records: the missing ones count as records without a clip.
        m_sortedGaits[i] = gaitAt(i);
        if (m_sortedGaits[i] && m_sortedGaits[i]->m_animClip) ++m_gaitCount;
    }
    for (uint32_t i = 0; i < IDLE_COUNT; ++i) {
        if (idleAt(i)) ++m_idleCount;
    }
    std::qsort(m_sortedGaits, GAIT_COUNT, sizeof(m_sortedGaits[0]), CompareGaits);
}

// ---- The component ----

PCharacterAnimationComponent::PCharacterAnimationComponent()
    : PScriptedComponent(GetTypeDescriptor<PCharacterAnimationComponent>()) {}

// Copies member by member, which leaves clock and source links pointing into the other component;
// relinkCopiedFrom has to come last to turn them to this one's own.
PCharacterAnimationComponent& PCharacterAnimationComponent::operator=(const PCharacterAnimationComponent& other) {
    if (this == &other) return *this;
    copyScriptedPartFrom(other);
    m_config = other.m_config;
    m_motionNode = other.m_motionNode;
    for (uint32_t i = 0; i < PCharacterAnimationTransportConfig::GAIT_COUNT; ++i) {
        m_gaits[i] = other.m_gaits[i];
        m_gaitClips[i] = other.m_gaitClips[i];
    }
    for (uint32_t i = 0; i < PCharacterAnimationTransportConfig::IDLE_COUNT; ++i) m_idleClips[i] = other.m_idleClips[i];
    m_layerClock = other.m_layerClock;
    m_layerController = other.m_layerController;
    m_rootClock = other.m_rootClock;
    m_locomotionClock = other.m_locomotionClock;
    m_weightedBlender = other.m_weightedBlender;
    m_targetBlender = other.m_targetBlender;
    m_networkInstance = other.m_networkInstance;
    m_referenceCycleTime = other.m_referenceCycleTime;
    m_previousPosition = other.m_previousPosition;
    m_hasPreviousSample = other.m_hasPreviousSample;
    m_smoothedSpeed = other.m_smoothedSpeed;
    m_mode = other.m_mode;
    m_layerWeight = other.m_layerWeight;
    m_blendInInterval = other.m_blendInInterval;
    m_blendOutInterval = other.m_blendOutInterval;
    m_remainingTime = other.m_remainingTime;
    m_layerClip = other.m_layerClip;
    m_idleTimer = other.m_idleTimer;
    m_endCallback = other.m_endCallback;
    // A callback set by playOneShot is handed the component itself, so a copy has to hand over the
    // copy.
    m_endCallbackUserData = other.m_endCallbackUserData == &other ? this : other.m_endCallbackUserData;
    m_callbackName = other.m_callbackName;
    m_currentTransport = other.m_currentTransport;
    m_gaitSourceCount = other.m_gaitSourceCount;
    m_isOnGround = other.m_isOnGround;
    relinkCopiedFrom(other);
    return *this;
}

void PCharacterAnimationComponent::relinkCopiedFrom(const PCharacterAnimationComponent& other) {
    constexpr uint32_t GAITS = PCharacterAnimationTransportConfig::GAIT_COUNT;
    // Clocks: the root, the locomotion clock and each player's own.
    auto clock = [&](PTimeController* link) -> PTimeController* {
        // Each call passes its result on to the next. The new addresses lie in this component and
        // the tested ones in the other, so a link already turned is left alone by the remaining
        // tests.
        link = MovedLink<PTimeController>(link, &other.m_rootClock, &m_rootClock);
        link = MovedLink<PTimeController>(link, &other.m_locomotionClock, &m_locomotionClock);
        link = MovedLink<PTimeController>(link, &other.m_layerClock, &m_layerClock);
        for (uint32_t i = 0; i < GAITS; ++i) {
            link = MovedLink<PTimeController>(link, &other.m_gaits[i].m_clock, &m_gaits[i].m_clock);
            link = MovedLink<PTimeController>(link, &other.m_gaits[i].m_interval, &m_gaits[i].m_interval);
        }
        return link;
    };
    m_locomotionClock.m_parent = clock(m_locomotionClock.m_parent);
    m_layerClock.m_parent = clock(m_layerClock.m_parent);
    m_layerController.m_timeController = clock(m_layerController.m_timeController);
    for (GaitPlayer& player : m_gaits) {
        player.m_clock.m_parent = clock(player.m_clock.m_parent);
        player.m_interval.m_parent = clock(player.m_interval.m_parent);
        player.m_controller.m_timeController = clock(player.m_controller.m_timeController);
    }

    // Nodes: the gait players, the layer player, then the weighted blender.
    const PAnimationDataSource* from[GAITS + 2];
    PAnimationDataSource* to[GAITS + 2];
    for (uint32_t i = 0; i < GAITS; ++i) {
        from[i] = &other.m_gaits[i].m_controller;
        to[i] = &m_gaits[i].m_controller;
    }
    from[GAITS] = &other.m_layerController;
    to[GAITS] = &m_layerController;
    from[GAITS + 1] = &other.m_weightedBlender;
    to[GAITS + 1] = &m_weightedBlender;
    auto node = [&](PAnimationDataSource* link) -> PAnimationDataSource* {
        for (uint32_t i = 0; i < GAITS + 2; ++i) link = MovedLink<PAnimationDataSource>(link, from[i], to[i]);
        return link;
    };
    for (PAnimationDataSource*& source : m_weightedBlender.m_sources) source = node(source);
    m_targetBlender.m_animDataSource = node(m_targetBlender.m_animDataSource);
    m_networkInstance.relinkDataSources(from, to, GAITS + 2, &other.m_targetBlender, &m_targetBlender);
}

PCharacterAnimationComponent::~PCharacterAnimationComponent() {
    // The transports first, then the network, as the members are destroyed.
    m_config.m_transports.resize(0);
}

// Takes over the script, its entry points and its interval in that order and stops at the first
// failure, with what was set before left in place. Empty names are skipped, so the component keeps
// its own.
PResult applyScriptSettings(PGameplay::PScriptedComponent* component, PScripting::PScript* script) {
    if (!script) return PE_NULL_POINTER;
    component->setScript(script);
    struct Entry {
        const PString& from;
        PString& to;
    };
    const char* entry = script->m_defaultEntryPoint.text();
    if (entry && entry[0]) {
        if (PResult result = component->setEntryPoint(entry); result != PE_NOERR) return result;
    }
    for (Entry e : {Entry{script->m_onLoadEntryPoint, component->m_onLoadEntryPoint},
                    Entry{script->m_onUnloadEntryPoint, component->m_onUnloadEntryPoint}}) {
        const char* name = e.from.text();
        if (!name || !name[0]) continue;
        if (!component->isScriptFunction(name)) return PE_NOT_FOUND;
        if (PResult result = e.to.assign(name); result != PE_NOERR) return result;
    }
    if (script->m_executionInterval == 0) return PE_INVALID;
    if (component->getIsRunning()) return PE_UNKNOWN_ERROR;
    component->m_executionInterval = script->m_executionInterval;
    return PE_NOERR;
}

// Sets up the script, then the first transport and the players, and last binds the network
// instance to the entity's instances. Binding comes after applyConfig because that attaches the
// weighted blender to m_targetBlender, which bindTargets is given. The results of the earlier
// steps are not passed on: the method returns PE_NOERR on every path.
PResult PCharacterAnimationComponent::initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                                                       lua_State* context) {
    applyScriptSettings(this, script);
    PScriptedComponent::initialiseScript(scheduler, script, context);
    if (m_config.m_transports.getCount() != 0) {
        m_config.m_transports[0].prepare();
        // update does nothing for a transport index at or beyond this count, so only the first
        // transport plays.
        m_config.m_transportsInUse = 1;
    }
    applyConfig(m_config);
    if (m_config.m_animationSet && m_entity) {
        PClassDescriptor* instancesClass = GetTypeDescriptor<PInstancesComponent>();
        PInstancesComponent* instances = nullptr;
        for (PComponent* c = m_entity->m_firstComponent; c && !instances; c = c->m_next) {
            if (c->m_componentType == instancesClass) instances = static_cast<PInstancesComponent*>(c);
        }
        if (instances) {
            const PResult bound = PAnimationNetworkInstance::bindTargets(&m_networkInstance, &m_targetBlender,
                                                                        m_config.m_animationSet,
                                                                        &instances->m_instances);
            if (bound != PE_NOERR) return PE_NOERR;
        }
    }
    PAnimationNetworkInstance::ReserveSlotArrayElements(m_networkInstance.getSlotArrayElementsRequired());
    return PE_NOERR;
}

// Returns the component to its start state, takes in the configuration and rebuilds the players
// and blender sources from the first transport. Play state is cleared before the first check that
// can fail, so even a failed call ends a running idle or one-shot clip without its callback.
PResult PCharacterAnimationComponent::applyConfig(const PCharacterAnimationConfig& config) {
    m_hasPreviousSample = false;
    m_smoothedSpeed = 0.0f;
    m_mode = LAYER_LOCOMOTION;
    m_layerWeight = m_idleTimer = m_remainingTime = m_blendInInterval = m_blendOutInterval = 0.0f;
    m_endCallback = nullptr;
    m_endCallbackUserData = nullptr;
    m_layerClip = nullptr;
    m_isOnGround = true;

    // Copied before anything is released: the source may be m_config itself.
    PArray<PCharacterAnimationTransportConfig> transports(config.m_transports);
    // A differing count is the sign of a failed copy; m_config has not been touched yet.
    if (transports.getCount() != config.m_transports.getCount()) return PE_OUT_OF_MEMORY;
    // Swapping hands the old storage to the local array, which gives it up on return, and copies
    // no record a second time.
    std::swap(transports.m_count, m_config.m_transports.m_count);
    std::swap(transports.m_els, m_config.m_transports.m_els);
    m_config.m_animationSet = config.m_animationSet;
    m_config.m_transportsInUse = config.m_transportsInUse;
    m_config.m_motionAnimBlendInterval = config.m_motionAnimBlendInterval;
    m_config.m_animIdleBlendInterval = config.m_animIdleBlendInterval;
    m_config.m_animIdleSpeedThreshold = config.m_animIdleSpeedThreshold;
    m_config.m_animIdleTimeout = config.m_animIdleTimeout;
    PAnimationSet* const set = m_config.m_animationSet;

    uint32_t gaitCount = 0;
    std::memset(m_gaitClips, 0, sizeof(m_gaitClips));
    std::memset(m_idleClips, 0, sizeof(m_idleClips));
    m_referenceCycleTime = 0.0f;
    if (m_config.m_transports.getCount() != 0) {
        PCharacterAnimationTransportConfig& transport = m_config.m_transports[0];
        uint32_t n = 0;
        for (uint32_t i = 0; i < PCharacterAnimationTransportConfig::GAIT_COUNT; ++i) {
            const PCharacterMotionGait* gait = transport.gaitAt(i);
            // Clips are packed without gaps: with clips in records 0 and 2 only, the clip of
            // record 2 lands in slot 1.
            if (gait && gait->m_animClip) m_gaitClips[n++] = gait->m_animClip;
        }
        n = 0;
        for (uint32_t i = 0; i < PCharacterAnimationTransportConfig::IDLE_COUNT; ++i) {
            if (PAnimationClip* clip = transport.idleAt(i)) m_idleClips[n++] = clip;
        }
        // The sorted pointers follow this copy's records.
        transport.prepare();
        // The first gait clip, in record order and not in speed order, sets the cycle to which the
        // others are fitted.
        m_referenceCycleTime = ClipLength(m_gaitClips[0], nullptr);
        gaitCount = transport.m_gaitCount;
    }

    m_locomotionClock.m_parent = &m_rootClock;
    m_weightedBlender.m_animationSet = set;
    m_gaitSourceCount = gaitCount;
    m_weightedBlender.setSourceCount(0);
    // One source for each gait, the idle and one-shot layer at index gaitCount, and one more that
    // is left unset here.
    if (PResult result = m_weightedBlender.setSourceCount(gaitCount + 2); result != PE_NOERR) return result;
    for (uint32_t i = 0; i < gaitCount; ++i) {
        // The controller reads the interval, which wraps the player's clock, which scales the
        // locomotion clock until selectTransport picks the parent it needs. The first gait starts
        // with the whole weight.
        GaitPlayer& player = m_gaits[i];
        player.m_controller.m_animationSet = set;
        player.m_clock.m_parent = &m_locomotionClock;
        player.m_interval.m_parent = &player.m_clock;
        player.m_controller.setTimeController(&player.m_interval);
        m_weightedBlender.setSource(i, &player.m_controller);
        m_weightedBlender.setSourceWeight(i, i == 0 ? 1.0f : 0.0f);
    }
    const bool hasIdle = m_config.m_transports.getCount() != 0 && m_config.m_transports[0].m_idleCount != 0;
    // Without idle clips the first gait's clip fills the layer source; its weight stays 0 until a
    // layer clip is played.
    PAnimationClip* layer = hasIdle ? m_idleClips[0] : m_gaitClips[0];
    if (layer) {
        m_layerClock.m_scale = 1.0f;
        m_layerClock.m_parent = &m_rootClock;
        m_layerController.m_animationSet = set;
        m_layerController.setTimeController(&m_layerClock);
        m_layerController.setAnimationClip(layer);
        m_weightedBlender.setSource(gaitCount, &m_layerController);
        m_weightedBlender.setSourceWeight(gaitCount, 0.0f);
    }
    // Needs the clips, the reference cycle and the source count set above.
    selectTransport(0);
    m_targetBlender.m_animationSet = set;
    return set ? m_targetBlender.setAnimDataSource(&m_weightedBlender) : PE_NOERR;
}

void PCharacterAnimationComponent::selectTransport(uint32_t index) {
    if (index >= m_config.m_transports.getCount()) return;
    PCharacterAnimationTransportConfig& transport = m_config.m_transports[index];
    // One cycle in parent time. With a reference clip of length 1 and a speed scale of 2 it is
    // 0.5; a gait clip of length 0.75 then gets clock scale 1.5 and passes through once in 0.5.
    // Clips of different lengths so stay in step.
    const float cycle = m_referenceCycleTime / transport.m_motionAnimSpeedScale;
    uint32_t filled = 0;
    for (PCharacterMotionGait& gait : transport.m_gaits) {
        if (!gait.m_animClip || filled >= m_gaitSourceCount) continue;
        GaitPlayer& player = m_gaits[filled];
        PAnimationClip* clip = m_gaitClips[filled];
        float start = 0.0f;
        const float length = ClipLength(clip, &start);
        player.m_clock.m_offset = 0.0f;
        // Speed-adjusted gaits follow the locomotion clock, whose rate update sets from the
        // measured speed; the others run straight off the root clock and ignore it.
        player.m_clock.m_parent = gait.m_speedAdjust ? static_cast<PTimeController*>(&m_locomotionClock) : &m_rootClock;
        // Every gait runs one cycle per reference cycle of its parent clock.
        player.m_clock.m_scale = length / cycle;
        player.m_interval.m_localBase = start;
        player.m_interval.m_localRange = length;
        player.m_controller.setAnimationClip(clip);
        m_weightedBlender.setSourceWeight(filled, filled == 0 ? 1.0f : 0.0f);
        ++filled;
    }
    m_currentTransport = index;
}

float PCharacterAnimationComponent::startLayerClip(PAnimationClip* clip, float speed) {
    float start = 0.0f;
    const float length = ClipLength(clip, &start);
    m_layerClock.m_scale = speed;
    m_layerClock.m_offset = 0.0f;
    // With the offset at 0 the clock reads root time times speed, and the new offset cancels that
    // so the clip begins at its start now. Root time 7, speed 2 and start 0.5 first read 14, so
    // the offset becomes -13.5; one unit later the clock reads 2.5.
    m_layerClock.m_offset = start - m_layerClock.getTime();
    m_layerController.setAnimationClip(clip);
    // A clip that does not advance (speed 0, or no number) has no playing
    // time: its one-shot ends at the next update rather than never.
    if (!(speed > 0.0f || speed < 0.0f)) return 0.0f;
    // Playing time shrinks with speed: a clip of length 3 at speed 2 lasts 1.5.
    return length / speed;
}

void PCharacterAnimationComponent::measureMotion(const Matrix4& matrix, float dt) {
    const Vectormath::Aos::Point3 position(matrix.getTranslation());
    // A frame without time (the game held, focus regained) gives no speed sample.
    if (m_hasPreviousSample && dt != 0.0f) {
        // The third matrix column is taken as forward and normalized, so scaling in the matrix
        // does not change the speed. Only movement along it counts; a purely sideways step gives
        // 0.
        const Vector3 forward = normalize(matrix.getCol2().getXYZ());
        const float sample = dot(position - m_previousPosition, forward) / dt;
        // The mean of the new sample and the old value: starting from 0, samples of 4 give 2, 3,
        // 3.5. The sign is kept, so backward motion is negative.
        m_smoothedSpeed = (sample + m_smoothedSpeed) * 0.5f;
    }
    // Taken over even on a frame without time, so movement made meanwhile is not charged to the
    // next sample.
    m_previousPosition = position;
    m_hasPreviousSample = true;
}

// Call it before update, which works from the smoothed speed and does not measure. A motion node
// takes precedence over the entity's own matrix; with neither, the old speed is kept.
PResult PCharacterAnimationComponent::updateSpeed(float dt) {
    Matrix4 matrix;
    if (m_motionNode) {
        m_motionNode->calculateWorldMatrix(&matrix);
    } else if (m_entity && m_entity->m_worldMatrix) {
        matrix = m_entity->m_worldMatrix->getMatrix4();
    } else {
        return PE_NOERR;
    }
    measureMotion(matrix, dt);
    return PE_NOERR;
}

void PCharacterAnimationComponent::EndIdle(PCharacterAnimationComponent* component, void*) {
    component->m_mode = LAYER_LOCOMOTION;
}

void PCharacterAnimationComponent::EndOneShot(PCharacterAnimationComponent* component, void*) {
    component->scheduleOneShotCallback();
}

void PCharacterAnimationComponent::scheduleOneShotCallback() {
    if (!m_script || !m_layerClip || !m_scheduler) return;
    // The record and its copy of the name live in the scheduler's temporary storage.
    const char* name = m_layerClip->getName().text();
    const uint32_t nameBytes = name ? uint32_t(std::strlen(name)) + 1 : 0;
    // Rounded up to a multiple of 16, so a size of 40 would become 48; the text of the name
    // follows there, and one allocation holds both.
    const uint32_t recordBytes = (uint32_t(sizeof(POneShotAnimationCallbackData)) + 15u) & ~15u;
    void* block = m_scheduler->getAsyncProcessBuffer().allocateBlock(recordBytes + nameBytes);
    if (!block) return;
    POneShotAnimationCallbackData* data = ::new (block) POneShotAnimationCallbackData();
    data->m_characterAnimationComponent = this;
    if (nameBytes != 0) {
        char* text = static_cast<char*>(block) + recordBytes;
        std::memcpy(text, name, nameBytes);
        data->m_animationName.adopt(text);
    }
    m_scheduler->scheduleScript(m_script, data, GetTypeDescriptor<POneShotAnimationCallbackData>(),
                                m_callbackName.text(), m_context);
}

// Decides the layer's mode, moves its weight, shares the rest among the gaits by speed and sets
// the rate of the locomotion clock. Nothing is done for a transport that is not in use.
PResult PCharacterAnimationComponent::update(float dt) {
    const uint32_t t = m_currentTransport;
    if (t >= m_config.m_transportsInUse || t >= m_config.m_transports.getCount()) return PE_NOERR;
    PCharacterAnimationTransportConfig& transport = m_config.m_transports[t];

    float v = std::fabs(m_smoothedSpeed);
    if (!(v <= SPEED_LIMIT)) v = SPEED_LIMIT;  // a non-number too
    // Fading out is the default; only an idle or one-shot clip already playing turns it round
    // below. An interval of 0.25 gives -4 per second.
    float rate = m_blendOutInterval != 0.0f ? -1.0f / m_blendOutInterval : -INSTANT_RATE;
    // A one-shot is exempt: it plays on whatever the speed.
    if (v >= m_config.m_animIdleSpeedThreshold && m_mode != LAYER_ONE_SHOT) {
        // Moving abandons an idle clip without its callback.
        m_mode = LAYER_LOCOMOTION;
        m_idleTimer = 0.0f;
    } else if (m_mode == LAYER_LOCOMOTION) {
        m_idleTimer += dt;
        if (m_idleTimer > m_config.m_animIdleTimeout) {
            if (transport.m_idleCount != 0) {
                // The low 8 bits, weak in some generators, are dropped before the remainder picks
                // one of the idle clips.
                const uint32_t index = uint32_t(std::rand() >> 8) % transport.m_idleCount;
                m_blendInInterval = m_blendOutInterval = m_config.m_animIdleBlendInterval;
                m_endCallback = &EndIdle;
                m_endCallbackUserData = nullptr;
                m_layerClip = m_idleClips[index];
                m_remainingTime = startLayerClip(m_layerClip, 1.0f);
                // The update that starts an idle clip still uses the fade-out rate, so the weight
                // begins to rise at the next one.
                m_mode = LAYER_INTERRUPTIBLE;
            }
            // The count starts over even with no idle clip to play, so the next try comes a whole
            // timeout later.
            m_idleTimer = 0.0f;
        }
    } else {
        rate = m_blendInInterval != 0.0f ? 1.0f / m_blendInInterval : INSTANT_RATE;
        m_remainingTime -= dt;
        if (m_remainingTime < 0.0f) {
            // The mode changes before the callback runs, so a callback that sets another mode is
            // not overwritten here.
            m_mode = LAYER_LOCOMOTION;
            if (m_endCallback) m_endCallback(this, m_endCallbackUserData);
        }
    }

    float w = m_layerWeight + rate * dt;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    m_layerWeight = w;
    const uint32_t gaits = m_gaitSourceCount;
    m_weightedBlender.setSourceWeight(gaits, w);

    // Each gait owns a band of speeds up to its limit, and neighbours cross-fade over width around
    // the limit they share. With limit 3 and width 2, speed 2.5 gives the slower gait (4 - 2.5) /
    // 2 = 0.75 and the faster (2.5 - 2) / 2 = 0.25. A width of 0 enters neither ramp, so nothing
    // is divided by it.
    const float width = m_config.m_motionAnimBlendInterval;
    const float h = width * 0.5f;
    float lower = -SPEED_LIMIT;
    float weightSum = 0.0f, rateSum = 0.0f;
    for (uint32_t k = 0; k < gaits; ++k) {
        const PCharacterMotionGait* gait = transport.m_sortedGaits[k];
        if (!gait || !gait->m_animClip) continue;
        const float upper = k == gaits - 1 ? SPEED_LIMIT : gait->m_animSpeedLimit;
        float weight = 0.0f;
        if (lower - h < v && v < upper + h) {
            if (v < lower + h)
                weight = (v - (lower - h)) / width;
            else if (v > upper - h)
                weight = ((upper + h) - v) / width;
            else
                weight = 1.0f;
        }
        lower = upper;
        // The sorted order served to find the bands; the source is numbered by the record's place
        // in m_gaits.
        const uint32_t source = uint32_t(gait - transport.m_gaits.begin());
        // Scaled by what the layer leaves over, so that layer and gaits together make 1 when the
        // gait weights do.
        m_weightedBlender.setSourceWeight(source, weight * (1.0f - w));
        // The sums use the weight before that scaling, so a fading layer does not change the
        // locomotion rate.
        weightSum += weight;
        rateSum += weight * gait->m_speedMultiplier;
    }
    const float locomotionRate = weightSum != 0.0f ? rateSum / weightSum : 0.0f;
    // The signed speed is used here, so with a positive multiplier moving backwards runs the cycle
    // in reverse. The clock keeps its reading while its rate changes, so the pose does not jump. A
    // multiplier of 0.5 at speed 2 gives a rate of 1.
    m_locomotionClock.setScaleKeepingTime(locomotionRate * m_smoothedSpeed);
    return PE_NOERR;
}

void PCharacterAnimationComponent::playOneShot(const char* name, float speed, float blendIn, float blendOut,
                                               const char* callbackName, bool withCallback) {
    PAnimationSet* set = m_config.m_animationSet;
    PAnimationClip* clip = set ? set->findAnimationClipByName(name) : nullptr;
    if (!clip)
        PrintTTY(PTTY_WARNING, "One shot animation clip '%s' not found in animation set.", name ? name : "");
    // The new settings replace those of whatever the layer was playing; a one-shot still running
    // loses its end callback.
    m_endCallback = withCallback ? &EndOneShot : nullptr;
    m_endCallbackUserData = withCallback ? this : nullptr;
    m_blendInInterval = blendIn;
    m_blendOutInterval = blendOut;
    m_layerClip = clip;
    if (withCallback) {
        // A failed copy keeps the previous name.
        m_callbackName.assign(callbackName);
    }
    if (clip) m_remainingTime = startLayerClip(clip, speed);
    m_mode = LAYER_ONE_SHOT;
}

void PCharacterAnimationComponent::playOneShotAnim(const char* name, float speed, float blendIn, float blendOut,
                                                   const char* callbackName) {
    playOneShot(name, speed, blendIn, blendOut, callbackName, true);
}

void PCharacterAnimationComponent::playOneShotAnimWithoutCallBack(const char* name, float speed, float blendIn,
                                                                  float blendOut) {
    // No callback name is stored, so the one from an earlier call stays, but the null end callback
    // means this clip's end does not use it.
    playOneShot(name, speed, blendIn, blendOut, nullptr, false);
}

}  // namespace Zodiv::PCharacter
