#pragma once
// Character animation data: clips that move one named node or skeleton
// matrix by translation keys, each with its list of timed events, their
// animation set and a character-animation configuration of three gaits and
// two idle clips. Built in memory (the set compiled) or written into one
// cluster in either byte order. Both need the animation and character
// classes registered (the engine started).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationEvent.h"
#include "Animation/ZodivAnimationSet.h"
#include "Character/ZodivCharacterAnimationComponent.h"
#include "Serialization/ZodivCluster.h"

namespace zodivtools {

struct PAnimationClipSource {
    std::string m_name;
    std::string m_target = "Tip";  // a scene node's or skeleton matrix's name
    std::vector<float> m_times;    // ascending
    std::vector<float> m_translations;  // x, y, z per key
    std::vector<std::pair<float, uint32_t>> m_events;  // time and id, ascending by time
    // Optional channels at the same times: the target's rotation (a
    // quaternion x, y, z, w per key) and a perspective camera's "m_FOV" (one
    // value per key).
    std::vector<float> m_rotations;
    std::vector<float> m_fieldsOfView;
};

struct PGaitSource {
    uint32_t m_clip = 0;  // index into the clips
    float m_speedLimit = 0.0f;
    bool m_speedAdjust = true;
    float m_speedMultiplier = 1.0f;
};

struct PCharacterAnimationSource {
    std::vector<PAnimationClipSource> m_clips;
    PGaitSource m_gaits[3];
    uint32_t m_idleClips[2] = {0, 0};
    float m_motionAnimBlendInterval = 1.0f;
    float m_animIdleBlendInterval = 1.0f;
    float m_animIdleSpeedThreshold = 0.5f;
    float m_animIdleTimeout = 1.0f;
    float m_motionAnimSpeedScale = 1.0f;
    // Scene nodes written beside the clips: the skeleton's bind pose the
    // motions were made on, a local matrix per joint name.
    std::vector<std::pair<std::string, Vectormath::Aos::Matrix4>> m_bindNodes;
};

// The sample scene's skinned strip: its "Tip" sways from side to side in
// three gaits ("strip_walk" 1 s, "strip_run" 0.6 s, "strip_sprint" 0.4 s,
// footfalls as events 1 and 2) and leans in two idles ("strip_idle_lean",
// "strip_idle_bow", their turn as event 10). The walk sways 0.9 to either
// side, at a quarter and three quarters of its cycle; at speed v the walk
// cycles 2v times a second.
PCharacterAnimationSource MakeStripCharacterAnimation();

// The source's objects in memory: channels, clips, the compiled set and a
// configuration pointing at them. Addresses stay put.
class PCharacterAnimationData {
public:
    // 5 for a source that names clips it lacks or keys of the wrong length,
    // else the set's compilation result.
    Zodiv::PResult build(const PCharacterAnimationSource& source);

    Zodiv::PAnimation::PAnimationSet* set() { return &m_set; }
    Zodiv::PAnimation::PAnimationClip* clip(uint32_t index) { return &m_clips[index]; }
    // The events of clip i, in its own time.
    Zodiv::PAnimation::PAnimationEventList* eventList(uint32_t index) { return &m_eventLists[index]; }
    uint32_t clipCount() const { return uint32_t(m_clips.size()); }
    const Zodiv::PCharacter::PCharacterAnimationConfig& config() const { return m_config; }

private:
    friend class PCharacterAnimationWriter;
    Zodiv::PCluster m_cluster;  // the set's clip bindings
    std::deque<Zodiv::PAnimation::PAnimationChannelTimes> m_times;
    std::deque<Zodiv::PAnimation::PAnimationChannel> m_channels;
    std::deque<Zodiv::PAnimation::PAnimationClip> m_clips;
    std::deque<Zodiv::PAnimation::PAnimationEventList> m_eventLists;
    Zodiv::PAnimation::PAnimationSet m_set;
    Zodiv::PCharacter::PCharacterAnimationConfig m_config;
    std::vector<std::pair<std::string, Vectormath::Aos::Matrix4>> m_bindNodes;
};

// One cluster: per clip its channel's times, the channel, the clip's binding,
// the clip and its event list; then the set, then the configuration (its
// transport, gaits and idle clips as lists of their own), then the bind
// nodes when there are any. 5 for a source
// build() refuses; 13 or 5 from the cluster writer.
Zodiv::PResult WriteCharacterAnimationCluster(const PCharacterAnimationSource& source, std::vector<uint8_t>& file,
                                              bool otherByteOrder = false);

// A camera's animation as a package carries it: the perspective camera the
// clips were made with (its field of view) and clips that move the camera's
// node and its field of view. Written as one cluster: the camera, then the
// clips with their channels and the set (no character configuration).
struct PCameraAnimationSource {
    float m_fieldOfView = 0.595f;
    std::vector<PAnimationClipSource> m_clips;  // each with rotations, and fields of view if it zooms
};
// The sample camera clips, on the node "camera1" (the node the script camera plays): "cam_sample_pan" (two
// seconds, from behind the plateau's start at (0, 300, -1500) to (600, 300,
// -1200), turning a quarter towards the origin, the field of view from 0.595
// to 0.8) and "cam_sample_rise" (one second straight up from (0, 100, -800)
// to (0, 600, -800), looking along +z, without a field-of-view channel).
PCameraAnimationSource MakeSampleCameraAnimation();
// Damage written on purpose into the first clip, for loader tests: its first
// channel stored without its key times, or its binding's first two kind
// groups merged into one whose channels differ in width.
enum class PAnimationDamage { None, KeysWithoutTimes, GroupOfMixedWidths };

// 5 for a clip without keys, with keys of the wrong length or times out of order.
Zodiv::PResult WriteCameraAnimationCluster(const PCameraAnimationSource& source, std::vector<uint8_t>& file,
                                           bool otherByteOrder = false,
                                           PAnimationDamage damage = PAnimationDamage::None);
class PClusterWriter;
// Clips and their set, neither camera nor configuration, after the objects
// that first adds to the cluster (a light package's lights, say; the clips'
// targets name them); first's error ends the writing with it.
Zodiv::PResult WriteAnimationClipCluster(const std::vector<PAnimationClipSource>& clips,
                                         const std::function<Zodiv::PResult(PClusterWriter&)>& first,
                                         std::vector<uint8_t>& file);

// The sample camera clips in both byte orders, and both damaged forms, by
// file name: seeds of the cluster loader's corpus.
std::vector<std::pair<std::string, std::vector<uint8_t>>> CameraAnimationSeedFiles();

// The strip's sample in both byte orders, by file name: seeds of the cluster
// loader's corpus and the sample data's files.
std::vector<std::pair<std::string, std::vector<uint8_t>>> CharacterAnimationSeedFiles();

}  // namespace zodivtools
