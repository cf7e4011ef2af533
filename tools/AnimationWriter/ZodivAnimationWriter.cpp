// Character animation data in memory and in clusters.
#include "ZodivAnimationWriter.h"

#include "Scene/ZodivSceneNode.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using namespace Zodiv::PCharacter;

namespace {

// A sway of the tip along x over a cycle: centred, out to +a at a quarter,
// back, out to -a at three quarters, centred again.
PAnimationClipSource Sway(const char* name, float length, float amplitude, float height) {
    PAnimationClipSource clip;
    clip.m_name = name;
    const float xs[5] = {0.0f, amplitude, 0.0f, -amplitude, 0.0f};
    for (uint32_t k = 0; k < 5; ++k) {
        clip.m_times.push_back(length * float(k) / 4.0f);
        clip.m_translations.insert(clip.m_translations.end(), {xs[k], height, 0.0f});
    }
    clip.m_events = {{length * 0.25f, 1}, {length * 0.75f, 2}};
    return clip;
}

// A lean of the tip towards `to` and back, with event 10 at its turn.
PAnimationClipSource Lean(const char* name, float length, const float (&to)[3]) {
    PAnimationClipSource clip;
    clip.m_name = name;
    clip.m_times = {0.0f, length * 0.5f, length};
    clip.m_translations = {0.0f, 0.75f, 0.0f, to[0], to[1], to[2], 0.0f, 0.75f, 0.0f};
    clip.m_events = {{length * 0.5f, 10}};
    return clip;
}

}  // namespace

PCharacterAnimationSource MakeStripCharacterAnimation() {
    PCharacterAnimationSource source;
    source.m_clips.push_back(Sway("strip_walk", 1.0f, 0.9f, 0.75f));
    source.m_clips.push_back(Sway("strip_run", 0.6f, 1.2f, 0.7f));
    source.m_clips.push_back(Sway("strip_sprint", 0.4f, 1.5f, 0.6f));
    source.m_clips.push_back(Lean("strip_idle_lean", 2.0f, {0.0f, 0.75f, 0.6f}));
    source.m_clips.push_back(Lean("strip_idle_bow", 3.0f, {0.0f, 0.4f, 0.4f}));
    // Each gait cycles once per walk cycle of its clock; the multipliers make
    // the walk cycle 2v times a second, the run 0.5v, the sprint 0.25v.
    source.m_gaits[0] = {0, 1.0f, true, 2.0f};
    source.m_gaits[1] = {1, 3.0f, true, 0.5f};
    source.m_gaits[2] = {2, 10.0f, true, 0.25f};
    source.m_idleClips[0] = 3;
    source.m_idleClips[1] = 4;
    return source;
}

PResult PCharacterAnimationData::build(const PCharacterAnimationSource& source) {
    const uint32_t clips = uint32_t(source.m_clips.size());
    for (const PGaitSource& gait : source.m_gaits)
        if (gait.m_clip >= clips) return PE_INVALID;
    for (uint32_t idle : source.m_idleClips)
        if (idle >= clips) return PE_INVALID;
    PAnimationKeyDataType* translation = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION);
    if (!translation) return PE_NOT_INITIALIZED;
    for (const PAnimationClipSource& c : source.m_clips) {
        const uint32_t keys = uint32_t(c.m_times.size());
        if (keys == 0 || c.m_translations.size() != 3 * size_t(keys)) return PE_INVALID;
        PAnimationChannelTimes& times = m_times.emplace_back();
        if (times.m_timeKeys.resize(keys) != PE_NOERR) return PE_OUT_OF_MEMORY;
        for (uint32_t k = 0; k < keys; ++k) times.m_timeKeys[k] = c.m_times[k];
        times.m_keyCount = keys;
        PAnimationChannel& channel = m_channels.emplace_back();
        channel.m_type = PANIMATION_TARGET_SCENE_NODE;
        channel.m_name.assign(c.m_target.c_str());
        channel.m_instanceObjectType = GetTypeDescriptor<PScene::PNode>();
        channel.m_keyType = translation;
        channel.m_interp = PANIMATION_INTERP_LINEAR;
        channel.m_times = &times;
        if (channel.m_valueKeys.resize(3 * keys) != PE_NOERR) return PE_OUT_OF_MEMORY;
        for (uint32_t i = 0; i < 3 * keys; ++i) channel.m_valueKeys[i] = c.m_translations[i];
        channel.m_keyCount = keys;
        PAnimationClip& clip = m_clips.emplace_back();
        clip.setName(c.m_name.c_str());
        if (clip.m_channels.append(&channel) != PE_NOERR) return PE_OUT_OF_MEMORY;
        if (PResult result = m_set.appendAnimation(&clip); result != PE_NOERR) return result;
    }
    if (PResult result = m_set.compile(&m_cluster); result != PE_NOERR) return result;

    m_config.m_animationSet = &m_set;
    m_config.m_motionAnimBlendInterval = source.m_motionAnimBlendInterval;
    m_config.m_animIdleBlendInterval = source.m_animIdleBlendInterval;
    m_config.m_animIdleSpeedThreshold = source.m_animIdleSpeedThreshold;
    m_config.m_animIdleTimeout = source.m_animIdleTimeout;
    if (m_config.m_transports.resize(1) != PE_NOERR) return PE_OUT_OF_MEMORY;
    PCharacterAnimationTransportConfig& transport = m_config.m_transports[0];
    transport.m_motionAnimSpeedScale = source.m_motionAnimSpeedScale;
    if (transport.m_gaits.resize(3) != PE_NOERR || transport.m_idleAnimClips.resize(2) != PE_NOERR)
        return PE_OUT_OF_MEMORY;
    for (uint32_t g = 0; g < 3; ++g) {
        PCharacterMotionGait& gait = transport.m_gaits[g];
        gait.m_animClip = &m_clips[source.m_gaits[g].m_clip];
        gait.m_animSpeedLimit = source.m_gaits[g].m_speedLimit;
        gait.m_speedAdjust = source.m_gaits[g].m_speedAdjust;
        gait.m_speedMultiplier = source.m_gaits[g].m_speedMultiplier;
    }
    for (uint32_t i = 0; i < 2; ++i) transport.m_idleAnimClips[i] = &m_clips[source.m_idleClips[i]];
    return PE_NOERR;
}

}  // namespace zodivtools
