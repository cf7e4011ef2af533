#pragma once
// An animated model's motions. Each motion package (a child asset of the
// actor's asset) becomes a clip: two animatable components, one per track,
// bound to the model's skinned instance. The list keeps the clips; track 0
// plays the body motion and track 1 an independent one (a face, an overlay).
// A request names what each track plays, how fast, from which frame, whether
// it loops and over how many frames the change blends; the joints the old
// and the new motion animate are cross-faded from the pose they had at the
// change.
//
// A frame: PreUpdate (clocks advance, queued requests are served, the stored
// pose goes back into the instance), the evaluation of both tracks (queued by
// QueueTrack), then Update (sub-bone correction and the cross-fade).
#include <cstdint>

#include "MotionSubBone.h"
#include "NameHash.h"
#include "Serialization/ZodivCluster.h"
#include "ZodivArray.h"
#include "ZodivMatrix.h"
#include "ZodivMemory.h"

class CAcrAsset;
class CAtMesh;
class CCreateAssetAnim;
struct CAtJoint;

namespace Zodiv {
class PEntity;
class PInstancesComponent;
}  // namespace Zodiv
namespace Zodiv::PAnimation {
class PAnimatableComponent;
class PAnimationClip;
class PAnimationEvaluationQueue;
class PAnimationNetworkInstance;
class PAnimationSet;
class PTimeScaleOffsetController;
}  // namespace Zodiv::PAnimation
namespace Zodiv::PRendering {
class PMeshInstance;
}

// The argument of every play call.
struct CMotionRequest {
    enum : uint8_t {
        FLAG_LOOP = 0x1,
        FLAG_RESTART_0 = 0x2,  // restart track 0 even when it plays this motion
        FLAG_RESTART_1 = 0x4,
        FLAG_QUEUED_DEFAULT = 0x1e,
    };
    const CHash* m_motion0 = nullptr;
    const CHash* m_motion1 = nullptr;
    float m_speed = 1.0f;
    float m_endFrame = 0.0f;  // written by the list: the started motion's end x 60
    float m_blendA = 0.0f;    // frames; the change blends over A + B
    float m_blendB = 0.0f;
    float m_startFrame = 0.0f;
    uint8_t m_flags = 0;
};
static_assert(sizeof(CMotionRequest) == 40, "a motion request is 40 bytes");

enum : int32_t {
    MOTION_TRACKS = 2,
};

// One motion package on the two tracks. On its own cache lines: a frame's
// advance reads only the first.
class alignas(64) CAtAnimClip : public Zodiv::PMemoryBase {
public:
    // Components bound to the instance over the package's set.
    CAtAnimClip(CCreateAssetAnim* package, Zodiv::PRendering::PMeshInstance* instance);
    ~CAtAnimClip();
    CAtAnimClip(const CAtAnimClip&) = delete;
    CAtAnimClip& operator=(const CAtAnimClip&) = delete;

    bool IsBound() const { return m_component[0] != nullptr && m_component[1] != nullptr; }
    // The set's clip of that name hash when it has channels, else null.
    Zodiv::PAnimation::PAnimationClip* FindMotion(NameHash name) const;
    // The track's component plays the clip from start seconds, at speed.
    void Start(int32_t track, Zodiv::PAnimation::PAnimationClip* motion, bool loop, float start, float speed);
    void Stop(int32_t track);
    // dt seconds at the track's speed; at the end a looping track wraps.
    void Advance(int32_t track, float dt);
    void SetSpeed(int32_t track, float speed);
    // Moves a started track to that time of its motion (within 0 and its end).
    void SetTime(int32_t track, float seconds);

    Zodiv::PAnimation::PAnimationClip* GetMotion(int32_t track) const { return m_motion[track]; }
    bool IsStarted(int32_t track) const { return m_started[track] != 0; }
    // Reached its end (or wrapped) in the last advance.
    bool HasEnded(int32_t track) const { return m_ended[track] != 0; }
    bool IsAtEnd(int32_t track) const;
    float GetTime(int32_t track) const { return m_time[track]; }
    float GetEndTime(int32_t track) const { return m_end[track]; }
    float GetSpeed(int32_t track) const { return m_speed[track]; }
    Zodiv::PAnimation::PAnimatableComponent* GetComponent(int32_t track) const { return m_component[track]; }
    Zodiv::PAnimation::PAnimationSet* GetSet() const { return m_set; }
    CCreateAssetAnim* GetPackage() const { return m_package; }

private:
    // The name hash of each of the set's clips, made once.
    NameHash* m_hashes = nullptr;
    // The component samples the track's own time.
    void ApplyTime(int32_t track);
    // The clock of the component's first slot, taken again whenever a call
    // may have changed its slot array.
    void RefreshClock(int32_t track);
    // What playOnce does on a component whose network is built, without the rebuild.
    bool Replay(int32_t track, Zodiv::PAnimation::PAnimationClip* motion);

    // What every frame reads comes first, on one cache line: the clock of
    // each started track's slot (the component's slot array changes only
    // when the track starts a motion) and the track's times.
    Zodiv::PAnimation::PTimeScaleOffsetController* m_clock[MOTION_TRACKS] = {};
    float m_time[MOTION_TRACKS] = {};
    float m_start[MOTION_TRACKS] = {};
    float m_end[MOTION_TRACKS] = {};
    float m_speed[MOTION_TRACKS] = {1.0f, 1.0f};
    uint8_t m_loop[MOTION_TRACKS] = {};
    uint8_t m_started[MOTION_TRACKS] = {};
    uint8_t m_ended[MOTION_TRACKS] = {};
    Zodiv::PAnimation::PAnimationClip* m_motion[MOTION_TRACKS] = {};
    Zodiv::PAnimation::PAnimatableComponent* m_component[MOTION_TRACKS] = {};
    Zodiv::PAnimation::PAnimationSet* m_set = nullptr;
    Zodiv::PEntity* m_entity[MOTION_TRACKS] = {};
    uint8_t m_networkBuilt[MOTION_TRACKS] = {};
    CCreateAssetAnim* m_package;
    Zodiv::PCluster m_cluster;
};

// On its own cache lines (see the fields).
class alignas(64) CAtAnimList : public Zodiv::PMemoryBase {
public:
    // Sub-bones from the asset's table, pose buffers sized by the mesh's
    // joints, a clip per motion package of the asset.
    CAtAnimList(CAcrAsset* asset, CAtMesh* mesh);
    ~CAtAnimList();
    CAtAnimList(const CAtAnimList&) = delete;
    CAtAnimList& operator=(const CAtAnimList&) = delete;

    // Into the first free slot (the array doubles when full); null when the
    // package has no set or the mesh nothing to animate.
    CAtAnimClip* AddClip(CCreateAssetAnim* package);
    // A clip playing on a track stops that track first.
    void RemoveClip(CCreateAssetAnim* package);

    // True when track 0 started.
    bool Play(CMotionRequest& request);
    // Served by the next PreUpdate; the names are copied.
    void QueueRequest(const CMotionRequest& request);
    void PreUpdate(float dt);
    void Update(float dt);
    // The evaluation of one track of every clip.
    void QueueTrack(int32_t track, Zodiv::PAnimation::PAnimationEvaluationQueue& queue);
    // Both tracks evaluated now, so the pose shows the motion at once.
    void EvaluateNow();

    // The byte is kept 1 while track 1 has something to evaluate, else 0
    // (null: none kept), so its owner can skip the list on idle frames.
    void WatchTrack1(uint8_t* mark);

    // Stopping track 0 stops track 1 too.
    void StopTrack0();
    void StopTrack1();
    // Track 1 takes speed x its ratio.
    void SetSpeed(float speed, int32_t track);

    // The current track-0 motion is at its end, or nothing plays.
    bool IsMotionEnd() const { return m_track0AtEnd != 0; }
    // Track 0 ended or wrapped in this frame, or nothing plays.
    bool HasWrapped() const { return m_track0Wrapped != 0; }
    bool IsPlayingMotion(NameHash name) const;
    bool IsTrackStarted(int32_t track) const {
        return track >= 0 && track < MOTION_TRACKS && m_playing[track] != nullptr;
    }
    // Seconds; -1 when nothing plays.
    float GetEndTime() const;
    float GetCurrentTime(int32_t track) const;
    // Nothing when the track's clip has not started.
    void SetCurrentTime(int32_t track, float seconds);
    float GetBlendWeight(int32_t track) const { return m_weight[track]; }
    float GetRatio(int32_t track) const { return m_track[track].m_ratio; }
    float GetBlendRemaining(int32_t track) const { return m_track[track].m_remaining; }
    Zodiv::PAnimation::PAnimationClip* GetCurrentMotion(int32_t track) const;
    CAtAnimClip* GetCurrentClip(int32_t track) const;
    int32_t GetClipSlots() const { return int32_t(m_clips.getCount()); }
    CAtAnimClip* GetClip(int32_t slot) const;
    // Joint i of the last pose (model space); false outside.
    bool GetLastPoseMatrix(int32_t joint, Vectormath::Aos::Matrix4* out) const;
    // The same in world space (through the root's world matrix of the last pose).
    bool GetLastWorldMatrix(int32_t joint, Vectormath::Aos::Matrix4* out) const;
    int32_t GetJointCount() const { return m_jointCount; }
    const CMotionSubBone& GetSubBone() const { return m_subBone; }

private:
    // 48 bytes; m_remaining first, which every frame reads for both tracks.
    struct Track {
        float m_remaining = 0.0f;
        float m_initial = 0.0f;
        float m_blendA = 0.0f;
        float m_blendB = 0.0f;
        float m_ratio = 1.0f;
        float m_copyA = 0.0f;
        float m_copyB = 0.0f;
        uint32_t* m_mask = nullptr;  // one bit per joint
        const Zodiv::PAnimation::PAnimationClip* m_previous = nullptr;
    };

    bool PlayTrack(int32_t track, const CHash* name, CMotionRequest& request, float blendA, float blendB);
    // After a play: the stored pose rebound to the bind pose of the playing
    // package's nodes (joint translations from their named nodes) and copied
    // back into the instance.
    void BindToPackage(const CAtAnimClip* clip);
    void SetUpCrossFade(int32_t track, const Zodiv::PAnimation::PAnimationClip* motion, float blendA, float blendB);
    void CaptureJoint(int32_t track, int32_t joint);
    // The snapshot of a joint and its split, which every blend frame reads.
    void SetSnapshot(int32_t joint, const Vectormath::Aos::Matrix4& pose);
    void Blend(int32_t track, float weight);
    void StopTrack(int32_t track);
    // The playing clip and network of each track, read every frame, made again
    // whenever a track's clip starts or stops.
    void RefreshPlaying();
    // The answers of IsMotionEnd and HasWrapped, taken from track 0's clip
    // whenever its clock or its clip changes (read each frame without a walk
    // to the clip).
    void RefreshTrack0End();
    // m_blending's bit of the track, after its m_remaining changed.
    void RefreshBlending(int32_t track) {
        const uint8_t bit = uint8_t(1u << track);
        m_blending = m_track[track].m_remaining <= 0.0f ? uint8_t(m_blending & ~bit) : uint8_t(m_blending | bit);
    }
    Zodiv::PRendering::PMeshInstance* Instance() const { return m_instance; }

    // What every frame reads comes first: line 0 what the list update and the
    // queueing read, line 1 the counts, flags and blend state, lines 2-3 the
    // tracks' cross-fades (both m_remaining on line 2). The skinned instance,
    // its pose array and the joint records are the mesh's for the list's
    // whole life (the mesh is made before the list and outlives it; the
    // buffers are sized by them; the instance's animation binds the same array).
    CAtAnimClip* m_playing[MOTION_TRACKS] = {};
    Zodiv::PAnimation::PAnimationNetworkInstance* m_network[MOTION_TRACKS] = {};
    Zodiv::PMatrix4* m_pose = nullptr;  // the instance's local pose (as its animation binds it)
    const CAtJoint* m_jointRecords = nullptr;  // root record, then joint i at i + 1
    const Vectormath::Aos::Matrix4* m_storedPose = nullptr;  // joint count
    Vectormath::Aos::Matrix4* m_lastPose = nullptr;    // joint count + 1
    int32_t m_jointRecordCount = 0;
    int32_t m_jointCount = 0;
    uint8_t m_isQueued[MOTION_TRACKS] = {};
    uint8_t m_subBoneOpen = 0;  // the table opens only when the list is made
    uint8_t m_track0Wrapped = 1;
    uint8_t m_track0AtEnd = 1;
    // The joint records changed since m_lastPose took them (see
    // CAtJointTable::WatchChanges): most frames nothing recomputes them.
    uint8_t m_recordsChanged = 1;
    // Bit t: track t's m_remaining is not <= 0 (its cross-fade runs), so
    // frames without one leave the tracks' lines alone.
    uint8_t m_blending = 0;
    float m_weight[MOTION_TRACKS] = {1.0f, 1.0f};
    struct SplitPose {
        Vectormath::Aos::Vector3 m_translation;
        Vectormath::Aos::Vector3 m_scale;
        Vectormath::Aos::Quat m_rotation;
    };
    SplitPose* m_snapshotSplit = nullptr;            // joint count
    Vectormath::Aos::Matrix4* m_snapshot = nullptr;  // joint count
    int32_t m_current[MOTION_TRACKS] = {-1, -1};
    CAtMesh* m_mesh;
    Zodiv::PRendering::PMeshInstance* m_instance = nullptr;
    alignas(64) Track m_track[MOTION_TRACKS];
    // The pose buffers above in one block, each array on its own lines.
    void* m_poseBlock = nullptr;
    Zodiv::PArray<CAtAnimClip*> m_clips;
    CMotionRequest m_queued[MOTION_TRACKS];
    CHash m_queuedNames[MOTION_TRACKS] = {CHash(nullptr), CHash(nullptr)};
    NameHash m_linkHashes[3];  // the blood-recovery motions
    CMotionSubBone m_subBone;
    uint8_t* m_track1Mark = nullptr;  // see WatchTrack1
    Vectormath::Aos::Matrix4* m_boundPose = nullptr;  // the stored pose once a package rebinds it
};
