#pragma once
// Locomotion animation of a character entity, driven by its measured speed:
// up to three gait clips cross-faded by the forward speed and kept in phase,
// a random idle clip after the character has stood still for a while, and
// named one-shot clips over the locomotion with blend-in and blend-out times
// and a script callback when they end. A script calls updateSpeed and update
// every frame; the component's network is bound to the entity's instances
// and queued for evaluation by its owner, like the animatable component's.
#include "Animation/ZodivAnimationBlender.h"
#include "Animation/ZodivAnimationController.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "Gameplay/ZodivScriptedComponent.h"
#include "ZodivArray.h"
#include "ZodivString.h"
#include "ZodivMatrix.h"
#include "ZodivVectormath.h"

namespace Zodiv::PScene {
class PNode;
}

namespace Zodiv::PCharacter {

class PCharacterAnimationComponent;

class PCharacterMotionGait : public PBase {
    ZODIV_CLASS(PCharacterMotionGait);

public:
    PAnimation::PAnimationClip* m_animClip = nullptr;  // a gait without a clip is skipped
    float m_animSpeedLimit = 0.0f;                      // upper end of the gait's speed band
    bool m_speedAdjust = false;                         // runs on the speed-driven clock
    float m_speedMultiplier = 1.0f;                     // clock rate per unit of speed
};

class PCharacterAnimationTransportConfig : public PBase {
    ZODIV_CLASS(PCharacterAnimationTransportConfig);

public:
    static constexpr uint32_t GAIT_COUNT = 3;
    static constexpr uint32_t IDLE_COUNT = 2;

    PCharacterAnimationTransportConfig() = default;
    // The arrays get storage of their own; the sorted pointers follow them.
    PCharacterAnimationTransportConfig(const PCharacterAnimationTransportConfig& other) { *this = other; }
    PCharacterAnimationTransportConfig& operator=(const PCharacterAnimationTransportConfig& other);

    // The sorted pointers at the first three gait records, ascending by
    // speed limit (missing records last), and the gait and idle counts.
    void prepare();
    // The gait record at a position of m_gaits, or null past its end.
    PCharacterMotionGait* gaitAt(uint32_t index);
    // The idle entry at a position of m_idleAnimClips, or null past its end.
    PAnimation::PAnimationClip* idleAt(uint32_t index) const;

    PArray<PCharacterMotionGait> m_gaits;
    PArray<PAnimation::PAnimationClip*> m_idleAnimClips;
    float m_motionAnimSpeedScale = 1.0f;  // divides the common gait cycle time

    // Derived from the members above by prepare().
    PCharacterMotionGait* m_sortedGaits[GAIT_COUNT] = {};
    uint32_t m_gaitCount = 0;
    uint32_t m_idleCount = 0;
};

class PCharacterAnimationConfig : public PBase {
    ZODIV_CLASS(PCharacterAnimationConfig);

public:
    PAnimation::PAnimationSet* m_animationSet = nullptr;
    float m_motionAnimBlendInterval = 1.0f;  // speed band over which neighbouring gaits cross-fade
    float m_animIdleBlendInterval = 1.0f;    // fade of an idle clip, seconds
    float m_animIdleSpeedThreshold = 0.5f;   // below it the character stands still
    float m_animIdleTimeout = 1.0f;          // standing time before an idle clip, seconds
    PArray<PCharacterAnimationTransportConfig> m_transports;  // only the first is used
    uint32_t m_transportsInUse = 0;
};

// What a one-shot's script callback receives.
class POneShotAnimationCallbackData : public PBase {
    ZODIV_CLASS(POneShotAnimationCallbackData);

public:
    PCharacterAnimationComponent* m_characterAnimationComponent = nullptr;
    PString m_animationName;
};

class PCharacterAnimationComponent : public PGameplay::PScriptedComponent {
    ZODIV_CLASS(PCharacterAnimationComponent);

public:
    // What runs when a layer clip's time is over.
    using EndCallback = void (*)(PCharacterAnimationComponent* component, void* userData);

    enum LayerMode : uint32_t { LAYER_LOCOMOTION = 0, LAYER_INTERRUPTIBLE = 1, LAYER_ONE_SHOT = 2 };

    PCharacterAnimationComponent();
    // A script's copy by value: every member, the unreflected state too, in
    // storage of its own; every link into the source's clocks, players and
    // blenders is moved onto the copy's, so it plays on once the source is
    // gone. Entity membership and scheduling stay the copy's own.
    PCharacterAnimationComponent& operator=(const PCharacterAnimationComponent& other);
    ~PCharacterAnimationComponent() override;

    // Script settings, the scripted start, the configuration applied and the
    // network bound to the entity's instances: 0.
    PResult initialiseScript(PScripting::PScheduler* scheduler, PScripting::PScript* script,
                             lua_State* context) override;

    // ---- Script-callable ----
    PResult update(float dt);
    PResult updateSpeed(float dt);
    void setIsOnGround(bool onGround) { m_isOnGround = onGround; }
    bool getPlayingIdleAnim() const { return m_mode == LAYER_LOCOMOTION; }
    bool getPlayingOneShotInteruptableAnim() const { return m_mode == LAYER_INTERRUPTIBLE; }
    bool getPlayingOneShotAnim() const { return m_mode == LAYER_ONE_SHOT; }
    void playOneShotAnim(const char* name, float speed, float blendIn, float blendOut, const char* callbackName);
    void playOneShotAnimWithoutCallBack(const char* name, float speed, float blendIn, float blendOut);

    // ---- Engine ----
    PResult applyConfig(const PCharacterAnimationConfig& config);
    void selectTransport(uint32_t index);
    float startLayerClip(PAnimation::PAnimationClip* clip, float speed);
    void measureMotion(const Vectormath::Aos::Matrix4& matrix, float dt);
    PAnimation::PAnimationNetworkInstance* getNetworkInstance() { return &m_networkInstance; }
    float getSmoothedSpeed() const { return m_smoothedSpeed; }
    float getLayerWeight() const { return m_layerWeight; }
    float getRemainingTime() const { return m_remainingTime; }
    bool getIsOnGround() const { return m_isOnGround; }
    uint32_t getGaitSourceCount() const { return m_gaitSourceCount; }
    PAnimation::PAnimationClip* getLayerClip() const { return m_layerClip; }
    const PAnimation::PAnimationWeightedBlenderController& getBlender() const { return m_weightedBlender; }
    const PAnimation::PTimeScaleOffsetController& getLocomotionClock() const { return m_locomotionClock; }
    // The clock on which gait player i samples its clip.
    const PAnimation::PTimeIntervalController& getGaitClock(uint32_t i) const { return m_gaits[i].m_interval; }
    const PString& getCallbackName() const { return m_callbackName; }

    PCharacterAnimationConfig m_config;
    PScene::PNode* m_motionNode = nullptr;

private:
    struct GaitPlayer {
        PAnimation::PTimeScaleOffsetController m_clock;
        PAnimation::PTimeIntervalController m_interval;
        PAnimation::PAnimationController m_controller;
    };

    void playOneShot(const char* name, float speed, float blendIn, float blendOut, const char* callbackName,
                     bool withCallback);
    // The end callbacks: an idle clip goes back to locomotion; a one-shot also
    // schedules its script function.
    static void EndIdle(PCharacterAnimationComponent* component, void* userData);
    static void EndOneShot(PCharacterAnimationComponent* component, void* userData);
    void scheduleOneShotCallback();
    // After a copy: links that named the source's objects name ours.
    void relinkCopiedFrom(const PCharacterAnimationComponent& other);

    GaitPlayer m_gaits[PCharacterAnimationTransportConfig::GAIT_COUNT];
    PAnimation::PTimeScaleOffsetController m_layerClock;
    PAnimation::PAnimationController m_layerController;
    PAnimation::PTimeController m_rootClock;
    PAnimation::PTimeScaleOffsetController m_locomotionClock;
    PAnimation::PAnimationWeightedBlenderController m_weightedBlender;
    PAnimation::PAnimationTargetBlenderController m_targetBlender;
    PAnimation::PAnimationNetworkInstance m_networkInstance;

    // The first transport's clips, present ones first, and its cycle time.
    PAnimation::PAnimationClip* m_gaitClips[PCharacterAnimationTransportConfig::GAIT_COUNT] = {};
    PAnimation::PAnimationClip* m_idleClips[PCharacterAnimationTransportConfig::IDLE_COUNT] = {};
    float m_referenceCycleTime = 0.0f;

    Vectormath::Aos::Point3 m_previousPosition{0.0f, 0.0f, 0.0f};
    bool m_hasPreviousSample = false;
    float m_smoothedSpeed = 0.0f;

    uint32_t m_mode = LAYER_LOCOMOTION;
    float m_layerWeight = 0.0f;
    float m_blendInInterval = 0.0f;
    float m_blendOutInterval = 0.0f;
    float m_remainingTime = 0.0f;
    PAnimation::PAnimationClip* m_layerClip = nullptr;
    float m_idleTimer = 0.0f;
    EndCallback m_endCallback = nullptr;
    void* m_endCallbackUserData = nullptr;
    PString m_callbackName;

    uint32_t m_currentTransport = 0;
    uint32_t m_gaitSourceCount = 0;
    bool m_isOnGround = true;
};

// The part of the start shared by the character components: the script
// attached and its entry points and execution interval adopted. 1 without a
// script, 19 for an entry point the script lacks, 13 out of memory, 5 for an
// interval of 0, 9 while the component's script runs; else 0.
PResult applyScriptSettings(PGameplay::PScriptedComponent* component, PScripting::PScript* script);

// Completes the reflection registration of the configuration classes and the component.
void RegisterCharacterAnimationClasses();

}  // namespace Zodiv::PCharacter
