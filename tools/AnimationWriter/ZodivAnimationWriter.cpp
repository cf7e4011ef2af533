// Character animation data in memory and in clusters.
#include "ZodivAnimationWriter.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "Animation/ZodivAnimationClipBinding.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivSceneNode.h"
#include "ZodivClusterWriter.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PAnimation;
using namespace Zodiv::PCharacter;

namespace {

// A sway of the tip along x over a cycle: centred, out to +a at a quarter,
// back, out to -a at three quarters, centred again.
PAnimationClipSource Sway(const char* name, float length, float amplitude, float height) {
    // Five keys a quarter of the length apart. For a length of 1 and an amplitude of 0.9 they lie
    // at 0, 0.25, 0.5, 0.75 and 1 with x = 0, 0.9, 0, -0.9, 0. First and last pose are equal, so
    // the clip repeats without a jump.
    PAnimationClipSource clip;
    clip.m_name = name;
    const float xs[5] = {0.0f, amplitude, 0.0f, -amplitude, 0.0f};
    for (uint32_t k = 0; k < 5; ++k) {
        clip.m_times.push_back(length * float(k) / 4.0f);
        clip.m_translations.insert(clip.m_translations.end(), {xs[k], height, 0.0f});
    }
    // Events 1 and 2 fall on the two outermost keys, at a quarter and at three quarters.
    clip.m_events = {{length * 0.25f, 1}, {length * 0.75f, 2}};
    return clip;
}

// A lean of the tip towards `to` and back, with event 10 at its turn.
PAnimationClipSource Lean(const char* name, float length, const float (&to)[3]) {
    PAnimationClipSource clip;
    clip.m_name = name;
    clip.m_times = {0.0f, length * 0.5f, length};
    // The clip starts and ends at the upright tip (0, 0.75, 0), so it too can repeat without a
    // jump.
    clip.m_translations = {0.0f, 0.75f, 0.0f, to[0], to[1], to[2], 0.0f, 0.75f, 0.0f};
    clip.m_events = {{length * 0.5f, 10}};
    return clip;
}

}  // namespace

PCharacterAnimationSource MakeStripCharacterAnimation() {
    PCharacterAnimationSource source;
    // The order of these clips matters: gaits and idle entries below refer to them by position, 0
    // to 2 for the gaits, 3 and 4 for the idles.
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

// Turns the plain source into engine objects: per clip a set of key times, one to three channels,
// an event list and a clip, then the compiled set, then a configuration pointing at the clips.
// Channels point at their times, clips at their channels and the configuration at the clips, so
// the containers must keep element addresses while they grow. A failure returns at once and leaves
// the object partly filled.
PResult PCharacterAnimationData::build(const PCharacterAnimationSource& source) {
    // With no clips even index 0 is refused, so the clip pointers taken at the end stay within
    // m_clips.
    const uint32_t clips = uint32_t(source.m_clips.size());
    for (const PGaitSource& gait : source.m_gaits)
        if (gait.m_clip >= clips) return PE_INVALID;
    for (uint32_t idle : source.m_idleClips)
        if (idle >= clips) return PE_INVALID;
    m_bindNodes = source.m_bindNodes;
    // All three key types are required, even when no clip has rotations or fields of view.
    PAnimationKeyDataType* translation = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_TRANSLATION);
    PAnimationKeyDataType* rotation = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_ROTATION);
    PAnimationKeyDataType* fieldOfView = PAnimationKeyDataType::GetByIndex(PANIMATION_KEY_CAMERA_FOV);
    if (!translation || !rotation || !fieldOfView) return PE_NOT_INITIALIZED;
    for (const PAnimationClipSource& c : source.m_clips) {
        const uint32_t keys = uint32_t(c.m_times.size());
        // Sizes are tied to the key count: 3 keys need 9 translation floats, and, when given, 12
        // rotation floats and 3 fields of view.
        if (keys == 0 || c.m_translations.size() != 3 * size_t(keys)) return PE_INVALID;
        if (!c.m_rotations.empty() && c.m_rotations.size() != 4 * size_t(keys)) return PE_INVALID;
        if (!c.m_fieldsOfView.empty() && c.m_fieldsOfView.size() != keys) return PE_INVALID;
        // Times must rise strictly, so equal neighbours are refused; the negated comparison also
        // refuses a NaN.
        for (uint32_t k = 1; k < keys; ++k)
            if (!(c.m_times[k] > c.m_times[k - 1])) return PE_INVALID;
        PAnimationChannelTimes& times = m_times.emplace_back();
        if (times.m_timeKeys.resize(keys) != PE_NOERR) return PE_OUT_OF_MEMORY;
        for (uint32_t k = 0; k < keys; ++k) times.m_timeKeys[k] = c.m_times[k];
        times.m_keyCount = keys;
        // The translation channel is made for each clip and comes first, so channel 0 of a clip is
        // its translation.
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
        // Added even when the clip has no events, so that event list i belongs to clip i.
        PAnimationEventList& events = m_eventLists.emplace_back();
        if (events.m_events.resize(uint32_t(c.m_events.size())) != PE_NOERR) return PE_OUT_OF_MEMORY;
        for (uint32_t e = 0; e < c.m_events.size(); ++e) {
            events.m_events[e].m_time = c.m_events[e].first;
            events.m_events[e].m_id = c.m_events[e].second;
        }
        PAnimationClip& clip = m_clips.emplace_back();
        clip.setName(c.m_name.c_str());
        if (clip.m_channels.append(&channel) != PE_NOERR) return PE_OUT_OF_MEMORY;
        // The optional channels share the translation's key times.
        auto addChannel = [&](PAnimationKeyDataType* type, int32_t interp, PAnimationTargetType target, const char* name,
                              PClassDescriptor* objectType, const std::vector<float>& values) -> PResult {
            // Adds one further channel to the current clip. The caller gives the value count
            // through the vector, already checked against the key count; m_keyCount stays in keys,
            // not floats.
            PAnimationChannel& more = m_channels.emplace_back();
            more.m_type = target;
            more.m_name.assign(name);
            more.m_instanceObjectType = objectType;
            more.m_keyType = type;
            more.m_interp = interp;
            more.m_times = &times;
            if (more.m_valueKeys.resize(uint32_t(values.size())) != PE_NOERR) return PE_OUT_OF_MEMORY;
            for (uint32_t i = 0; i < values.size(); ++i) more.m_valueKeys[i] = values[i];
            more.m_keyCount = keys;
            return clip.m_channels.append(&more) != PE_NOERR ? PE_OUT_OF_MEMORY : PE_NOERR;
        };
        if (!c.m_rotations.empty())
            if (PResult result = addChannel(rotation, PANIMATION_INTERP_QUATERNION, PANIMATION_TARGET_SCENE_NODE,
                                            c.m_target.c_str(), GetTypeDescriptor<PScene::PNode>(), c.m_rotations);
                result != PE_NOERR)
                return result;
        // Unlike the other two channels, this one aims at the member m_FOV of a perspective camera
        // and does not use the clip's target name.
        if (!c.m_fieldsOfView.empty())
            if (PResult result = addChannel(fieldOfView, PANIMATION_INTERP_LINEAR, PANIMATION_TARGET_DATA_MEMBER, "m_FOV",
                                            GetTypeDescriptor<PCameraPerspective>(), c.m_fieldsOfView);
                result != PE_NOERR)
                return result;
        if (PResult result = m_set.appendAnimation(&clip); result != PE_NOERR) return result;
    }
    // Comes after all clips are in the set. The writer later reads each clip's m_binding and the
    // set's targets and slots, which this function does not fill by hand.
    if (PResult result = m_set.compile(&m_cluster); result != PE_NOERR) return result;

    m_config.m_animationSet = &m_set;
    m_config.m_motionAnimBlendInterval = source.m_motionAnimBlendInterval;
    m_config.m_animIdleBlendInterval = source.m_animIdleBlendInterval;
    m_config.m_animIdleSpeedThreshold = source.m_animIdleSpeedThreshold;
    m_config.m_animIdleTimeout = source.m_animIdleTimeout;
    // One transport with three gaits and two idle clips, matching the loops below and the indices
    // checked at the top.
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

// ---- Into a cluster ----

class PCharacterAnimationWriter {
public:
    // The writer keeps a reference to the data, so the data must live until write returns. A
    // damage form other than None makes the cluster differ from the data in one chosen place.
    PCharacterAnimationWriter(PCharacterAnimationData& data, bool otherByteOrder,
                              PAnimationDamage damage = PAnimationDamage::None)
        : m_data(data), m_writer(otherByteOrder), m_damage(damage) {}

    // The caller's objects first when given, then a camera when one is given;
    // the configuration unless left out.
    PResult write(std::vector<uint8_t>& file, const PCameraPerspective* camera = nullptr, bool config = true,
                  const std::function<PResult(PClusterWriter&)>* first = nullptr) {
        // Steps report through check and do not stop, so a failure here still lets the later steps
        // run before write returns it.
        if (first) check((*first)(m_writer));
        // The writer takes an object at its reflected base, past the vtable.
        if (camera)
            m_writer.addInstanceList(GetTypeDescriptor<PCameraPerspective>(),
                                     reinterpret_cast<const uint8_t*>(camera) +
                                         GetTypeDescriptor<PCameraPerspective>()->m_offsetToBase,
                                     1);
        // The order is needed: writeClip fills m_clipLists, writeSet points at those lists, and
        // writeConfig points at the set's list and at the clips again.
        for (uint32_t i = 0; i < m_data.clipCount(); ++i) writeClip(i);
        const uint32_t set = writeSet();
        if (config) writeConfig(set);
        writeBindNodes();
        // No bytes are produced once a step has failed.
        if (m_result != PE_NOERR) return m_result;
        return m_writer.write(file);
    }

private:
    // Keeps the first failure; later results cannot replace it.
    void check(PResult result) {
        if (m_result == PE_NOERR) m_result = result;
    }

    // A name held in a string member, with its terminating zero.
    void writeName(uint32_t list, uint32_t object, const char* text) {
        // A null or empty name adds no array.
        if (!text || !text[0]) return;
        // The terminating zero is counted: "strip_run" has 9 characters and is stored as 10. As
        // each element is one byte, the same number serves as byte size and count.
        const uint32_t length = uint32_t(std::strlen(text)) + 1;
        check(m_writer.addArray(list, object, "m_name.m_buffer", text, length, length));
    }

    // Writes what the clip refers to before the clip itself, because a pointer needs the number of
    // the list it leads to: times and channels first, then the binding, then the clip with its
    // pointers.
    void writeClip(uint32_t index) {
        PAnimationClip& clip = *m_data.clip(index);
        const uint32_t channels = clip.getAnimationChannelCount();
        std::vector<uint32_t> channelLists;
        for (uint32_t c = 0; c < channels; ++c) {
            const PAnimationChannel& channel = *clip.m_channels[c];
            const PAnimationChannelTimes& times = *channel.m_times;
            // In memory the channels of a clip share one set of times; here each channel gets its
            // own copy. A clip with translation, rotation and field of view therefore writes three
            // equal time lists.
            const uint32_t timesList = m_writer.addInstanceList(GetTypeDescriptor<PAnimationChannelTimes>(), &times, 1);
            check(m_writer.addArray(timesList, 0, "m_timeKeys", times.m_timeKeys.getData(), 4 * times.m_keyCount,
                                    times.m_keyCount));
            const uint32_t list = m_writer.addInstanceList(GetTypeDescriptor<PAnimationChannel>(), &channel, 1);
            // Counted in floats, not keys: a translation over 3 keys has 9 values and takes 36
            // bytes.
            const uint32_t values = channel.m_valueKeys.getCount();
            // KeysWithoutTimes drops this pointer for the first channel of the first clip and
            // leaves the other channels as they are.
            if (index != 0 || c != 0 || m_damage != PAnimationDamage::KeysWithoutTimes)
                check(m_writer.addPointer(list, 0, "m_times", timesList, 0));
            check(m_writer.addArray(list, 0, "m_valueKeys", channel.m_valueKeys.getData(), 4 * values, values));
            writeName(list, 0, channel.getTargetName());
            // The key type and the object type are the engine's own objects, not lists in this
            // cluster, so they are given as user fixups instead of plain pointers.
            check(m_writer.addUserFixupPointer(list, 0, "m_keyType", channel.m_keyType));
            check(m_writer.addUserFixupPointer(list, 0, "m_instanceObjectType", channel.m_instanceObjectType));
            channelLists.push_back(list);
        }
        // GroupOfMixedWidths touches the binding of the first clip and no other.
        const uint32_t binding = writeBinding(*clip.m_binding, index == 0 && m_damage == PAnimationDamage::GroupOfMixedWidths);
        const uint32_t list = m_writer.addInstanceList(GetTypeDescriptor<PAnimationClip>(), &clip, 1);
        // Clips are written in index order, so entry i is the list of clip i; writeSet and
        // clipListOf rely on this.
        m_clipLists.push_back(list);
        // The array is sized first and then filled, channel c going into slot c.
        check(m_writer.addPointerArray(list, 0, "m_channels", channels));
        for (uint32_t c = 0; c < channels; ++c) check(m_writer.addPointer(list, 0, "m_channels", channelLists[c], 0, 0, c));
        check(m_writer.addPointer(list, 0, "m_binding", binding, 0));
        writeName(list, 0, clip.getName().text());
        // The clip's events beside it, in its own time.
        const PAnimationEventList& events = *m_data.eventList(index);
        // Nothing points from the clip to its events; the event list simply follows the clip.
        const uint32_t eventList = m_writer.addInstanceList(GetTypeDescriptor<PAnimationEventList>(), &events, 1);
        m_writer.addObjectArray(eventList, 0, "m_events", events.m_events.getData(), events.m_events.getCount());
    }

    void writeBindNodes() {
        const uint32_t count = uint32_t(m_data.m_bindNodes.size());
        // Without bind nodes no node list is written at all.
        if (count == 0) return;
        std::vector<PScene::PNode> nodes(count);
        for (uint32_t i = 0; i < count; ++i) nodes[i].setLocalMatrix(m_data.m_bindNodes[i].second);
        const uint32_t list = m_writer.addInstanceList(GetTypeDescriptor<PScene::PNode>(), nodes.data(), count);
        // Name i goes to object i of the list, so names and matrices must be taken in the same
        // order.
        for (uint32_t i = 0; i < count; ++i) writeName(list, i, m_data.m_bindNodes[i].first.c_str());
    }

    // The binding's variable part as stored: its key pointers cleared, they
    // mean nothing in a file. Merged: the first kind group takes in the second.
    uint32_t writeBinding(const PAnimationClipBinding& binding, bool merged) {
        using ChannelMap = PAnimationClipBinding::PAnimationClipBindingChannelMap;
        using DataBlockCache = PAnimationClipBinding::PAnimationClipBindingDataBlockCache;
        // Channels, constant channels and the length of the kind counts; together they fix the
        // size and layout of the variable part.
        const uint32_t c = binding.m_channelCount, n = binding.m_constantChannelCount, k = binding.m_interpCountLength;
        const uint32_t extra = PAnimationClipBinding::ExtraBytes(c, n, k);
        // The variable part begins 8 bytes into the binding. It is copied so that the changes
        // below leave the binding in memory untouched.
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&binding) + 8,
                                   reinterpret_cast<const uint8_t*>(&binding) + 8 + extra);
        // CacheOffset counts from the start of the binding, but the copy starts 8 bytes later: an
        // offset of 40 is position 32 here.
        const uint32_t caches = PAnimationClipBinding::CacheOffset(c, n, k) - 8;
        for (uint32_t i = 0; i < c; ++i) {
            // Each cache entry is copied out, cleared and copied back, since the byte vector
            // promises no object of that type at that place.
            DataBlockCache cache;
            std::memcpy(static_cast<void*>(&cache), &bytes[caches + sizeof(DataBlockCache) * i], sizeof(cache));
            cache.m_timeKeys = nullptr;
            cache.m_valueKeys = nullptr;
            std::memcpy(&bytes[caches + sizeof(DataBlockCache) * i], static_cast<const void*>(&cache), sizeof(cache));
        }
        // Needs at least two kind counts; with fewer the binding is written unchanged.
        if (merged && k >= 2) {
            // The kind counts lead the variable part.
            uint16_t counts[2];
            std::memcpy(counts, bytes.data(), sizeof(counts));
            // The sum stays the same: counts of 1 and 1 become 2 and 0, so the number of channels
            // still agrees while the first group now spans both kinds.
            counts[0] = uint16_t(counts[0] + counts[1]);
            counts[1] = 0;
            std::memcpy(bytes.data(), counts, sizeof(counts));
        }
        const uint32_t list = m_writer.addInstanceList(GetTypeDescriptor<PAnimationClipBinding>(), &binding, 1);
        const uint32_t k4 = PAnimationClipBinding::PaddedKindCount(k);
        // The bytes between the end of the channel maps and the start of the caches. With 4 padded
        // counts, 3 maps and caches at 24, that is 24 - 8 - 12 = 4. The formula takes 2 bytes for
        // a count and 4 for a map.
        const uint32_t gap = caches - 2 * k4 - 4 * (c + n);
        // The entries describe the bytes in the order they lie there: kind counts, channel maps,
        // then the caches after the gap. A change to the binding's layout must be followed here.
        check(m_writer.setHeaderChildren(list, bytes.data(), extra,
                                         {{GetTypeDescriptor<uint16_t>(), 0, k4},
                                          {GetTypeDescriptor<ChannelMap>(), 0, c + n},
                                          {GetTypeDescriptor<DataBlockCache>(), gap, c}}));
        return list;
    }

    // Writes the compiled set with its targets, slots and clip pointers, and returns its list
    // number for the configuration. Runs after the clips, whose list numbers it needs.
    uint32_t writeSet() {
        PAnimationSet& set = *m_data.set();
        const uint32_t list = m_writer.addInstanceList(GetTypeDescriptor<PAnimationSet>(), &set, 1);
        const uint32_t targets = set.m_targets.getCount();
        // The returned list number is needed to attach a name and an object type to each target.
        const uint32_t targetList = m_writer.addObjectArray(list, 0, "m_targets", set.m_targets.getData(), targets);
        for (uint32_t i = 0; i < targets; ++i) {
            writeName(targetList, i, set.m_targets[i].getTargetName());
            check(m_writer.addUserFixupPointer(targetList, i, "m_instanceObjectType",
                                               &set.m_targets[i].getTargetObjectType()));
        }
        const uint32_t slots = set.m_slotArrayIndices.getCount();
        const uint32_t slotList =
            m_writer.addObjectArray(list, 0, "m_slotArrayIndices", set.m_slotArrayIndices.getData(), slots);
        for (uint32_t i = 0; i < slots; ++i)
            check(m_writer.addUserFixupPointer(slotList, i, "m_animKeyType", set.m_slotArrayIndices[i].m_animKeyType));
        // The short array's element field names its storage (two clips or more).
        const uint32_t clips = uint32_t(m_clipLists.size());
        // Clip i goes into slot i, so the order in the set is the order of the source clips.
        check(m_writer.addPointerArray(list, 0, "m_animationClips.m_u", clips));
        for (uint32_t i = 0; i < clips; ++i) check(m_writer.addPointer(list, 0, "m_animationClips.m_u", m_clipLists[i], 0, 0, i));
        return list;
    }

    // Finds the list of a clip by its address, not by its name. Callers pass clips that belong to
    // m_data, as build sets them for the gaits and idles.
    uint32_t clipListOf(const PAnimationClip* clip) const {
        for (uint32_t i = 0; i < m_data.clipCount(); ++i)
            if (m_data.clip(i) == clip) return m_clipLists[i];
        return 0;
    }

    void writeConfig(uint32_t setList) {
        // What the component derives at its start is not stored.
        PCharacterAnimationConfig config = m_data.config();
        // Cleared on a copy, so the caller's configuration keeps its state, and before the list is
        // added, so that the writer is given the cleared value.
        config.m_transportsInUse = 0;
        const uint32_t list = m_writer.addInstanceList(GetTypeDescriptor<PCharacterAnimationConfig>(), &config, 1);
        check(m_writer.addPointer(list, 0, "m_animationSet", setList, 0));
        const uint32_t count = config.m_transports.getCount();
        // The same for each transport: the sorted gait pointers are addresses in memory, and the
        // two counts go with them. This has to happen before the transports are handed over below.
        for (PCharacterAnimationTransportConfig& transport : config.m_transports) {
            for (PCharacterMotionGait*& sorted : transport.m_sortedGaits) sorted = nullptr;
            transport.m_gaitCount = transport.m_idleCount = 0;
        }
        const uint32_t transports = m_writer.addObjectArray(list, 0, "m_transports", config.m_transports.getData(), count);
        for (uint32_t t = 0; t < count; ++t) {
            const PCharacterAnimationTransportConfig& transport = config.m_transports[t];
            const uint32_t gaits = transport.m_gaits.getCount();
            // Gaits hang under object t of the transports list, so gaitList numbers the gaits of
            // this transport from 0.
            const uint32_t gaitList = m_writer.addObjectArray(transports, t, "m_gaits", transport.m_gaits.getData(), gaits);
            for (uint32_t g = 0; g < gaits; ++g) {
                // A gait without a clip gets no pointer; the idle slots below are treated alike.
                if (transport.m_gaits[g].m_animClip)
                    check(m_writer.addPointer(gaitList, g, "m_animClip", clipListOf(transport.m_gaits[g].m_animClip), 0));
            }
            const uint32_t idles = transport.m_idleAnimClips.getCount();
            // Sized to all idle entries, so a missing clip leaves its slot unfilled and does not
            // move the ones after it.
            check(m_writer.addPointerArray(transports, t, "m_idleAnimClips", idles));
            for (uint32_t i = 0; i < idles; ++i) {
                if (transport.m_idleAnimClips[i])
                    check(m_writer.addPointer(transports, t, "m_idleAnimClips", clipListOf(transport.m_idleAnimClips[i]),
                                              0, 0, i));
            }
        }
    }

    PCharacterAnimationData& m_data;
    PClusterWriter m_writer;
    PAnimationDamage m_damage;
    // List number of each written clip, by clip index. Empty until writeClip has run.
    std::vector<uint32_t> m_clipLists;
    // The first failure of the steps, or PE_NOERR while all have succeeded.
    PResult m_result = PE_NOERR;
};

PResult WriteCharacterAnimationCluster(const PCharacterAnimationSource& source, std::vector<uint8_t>& file,
                                       bool otherByteOrder) {
    // The engine objects live in this local and the writer refers to them, so build and write stay
    // within one call. A build failure returns before the file is touched.
    PCharacterAnimationData data;
    if (PResult result = data.build(source); result != PE_NOERR) return result;
    return PCharacterAnimationWriter(data, otherByteOrder).write(file);
}

PResult WriteAnimationClipCluster(const std::vector<PAnimationClipSource>& clips,
                                  const std::function<PResult(PClusterWriter&)>& first, std::vector<uint8_t>& file) {
    if (clips.empty()) return PE_INVALID;
    // Gaits and idle clips keep their defaults. build still checks them against the clips and
    // fills a configuration, but the call below leaves it out of the cluster.
    PCharacterAnimationSource source;
    source.m_clips = clips;
    PCharacterAnimationData data;
    if (PResult result = data.build(source); result != PE_NOERR) return result;
    return PCharacterAnimationWriter(data, false).write(file, nullptr, false, &first);
}

namespace {

// A key turning the camera by yaw about y (a camera looks down its -z axis).
void AddYawKey(std::vector<float>& keys, float yaw) {
    // A quaternion stored as x, y, z, w with half the angle: a yaw of 3.1415927 gives about (0, 1,
    // 0, 0), which turns a view along -z into one along +z.
    keys.insert(keys.end(), {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)});
}

}  // namespace

PCameraAnimationSource MakeSampleCameraAnimation() {
    PCameraAnimationSource source;
    PAnimationClipSource pan;
    pan.m_name = "cam_sample_pan";
    pan.m_target = "camera1";
    pan.m_times = {0.0f, 1.0f, 2.0f};
    // Three floats per key: the camera moves in x from 0 over 300 to 600 while z goes from -1500
    // to -1200 and the height stays at 300.
    pan.m_translations = {0.0f, 300.0f, -1500.0f, 300.0f, 300.0f, -1400.0f, 600.0f, 300.0f, -1200.0f};
    // From looking along +z (half a turn from -z) a quarter of a turn towards the origin.
    for (float yaw : {3.1415927f, 3.1415927f - 0.4f, 3.1415927f - 0.785f}) AddYawKey(pan.m_rotations, yaw);
    // One value per key. This makes the pan a clip of three channels, while the rise below has
    // only translation and rotation.
    pan.m_fieldsOfView = {0.595f, 0.7f, 0.8f};
    source.m_clips.push_back(pan);
    PAnimationClipSource rise;
    rise.m_name = "cam_sample_rise";
    rise.m_target = "camera1";
    rise.m_times = {0.0f, 1.0f};
    rise.m_translations = {0.0f, 100.0f, -800.0f, 0.0f, 600.0f, -800.0f};
    // The heading does not change, but rotations, when given, must hold four floats for each key,
    // so the same key is added twice.
    for (int32_t k = 0; k < 2; ++k) AddYawKey(rise.m_rotations, 3.1415927f);
    source.m_clips.push_back(rise);
    return source;
}

PResult WriteCameraAnimationCluster(const PCameraAnimationSource& source, std::vector<uint8_t>& file,
                                    bool otherByteOrder, PAnimationDamage damage) {
    // Without clips there is nothing to compile, so this fails before any data is built.
    if (source.m_clips.empty()) return PE_INVALID;
    // The set and its compilation are built as a character's; the camera's
    // clips carry no gaits, and no configuration is written.
    PCharacterAnimationSource clips;
    clips.m_clips = source.m_clips;
    PCharacterAnimationData data;
    if (PResult result = data.build(clips); result != PE_NOERR) return result;
    // This camera goes into the cluster ahead of the clips. Its m_FOV is the starting value of the
    // member that the field of view channels aim at.
    PCameraPerspective camera;
    camera.m_FOV = source.m_fieldOfView;
    return PCharacterAnimationWriter(data, otherByteOrder, damage).write(file, &camera, false);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> CameraAnimationSeedFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // Three forms, each in two byte orders, give six files: the plain clips and two with one
    // deliberate damage each.
    const std::pair<PAnimationDamage, std::string> forms[] = {
        {PAnimationDamage::None, "camera_clips"},
        {PAnimationDamage::KeysWithoutTimes, "camera_clips_keys_without_times"},
        {PAnimationDamage::GroupOfMixedWidths, "camera_clips_mixed_widths"}};
    for (const auto& [damage, name] : forms)
        for (const bool other : {false, true}) {
            std::vector<uint8_t> file;
            // A failed write leaves an empty file under its name, so the number and order of the
            // entries do not depend on success.
            if (WriteCameraAnimationCluster(MakeSampleCameraAnimation(), file, other, damage) != PE_NOERR) file.clear();
            // The form "camera_clips" becomes "camera_clips.clu" and "camera_clips_swapped.clu".
            files.emplace_back(name + (other ? "_swapped.clu" : ".clu"), std::move(file));
        }
    return files;
}

// Gives two files, one per byte order, each built afresh from the strip's source. The engine has
// to be running, because build asks it for the key types.
std::vector<std::pair<std::string, std::vector<uint8_t>>> CharacterAnimationSeedFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const bool other : {false, true}) {
        std::vector<uint8_t> file;
        if (WriteCharacterAnimationCluster(MakeStripCharacterAnimation(), file, other) != PE_NOERR) file.clear();
        files.emplace_back(other ? "strip_locomotion_swapped.clu" : "strip_locomotion.clu", std::move(file));
    }
    return files;
}

}  // namespace zodivtools
