#include "AtAnimList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ActorAsset.h"
#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "AssetAnim.h"
#include "AtMesh.h"
#include "ClusterObject.h"
#include "Geometry/ZodivMesh.h"
#include "PoseMath.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"

using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;
using Zodiv::PAnimation::PAnimatableComponent;
using Zodiv::PAnimation::PAnimationClip;
using Zodiv::PRendering::PMeshInstance;

namespace {

// A clock that stands still at 0: the components sample the time their clip
// keeps, which the clip advances frame by frame itself.
Zodiv::PAnimation::PTimeScaleOffsetController* StoppedClock() {
    static Zodiv::PAnimation::PTimeScaleOffsetController clock = [] {
        Zodiv::PAnimation::PTimeScaleOffsetController c;
        c.m_scale = 0.0f;
        c.m_offset = 0.0f;
        return c;
    }();
    return &clock;
}

NameHash MotionHash(const PAnimationClip* clip) {
    return clip != nullptr ? vor::CalcNameHash(clip->getName().text()) : 0;
}

bool Contains(const PAnimationClip* clip, const char* text) {
    const char* name = clip != nullptr ? clip->getName().text() : nullptr;
    return name != nullptr && std::strstr(name, text) != nullptr;
}

struct MotionLink {
    const char* m_from;
    const char* m_to;
    float m_frames;
};
constexpr MotionLink MOTION_LINKS[3] = {{"plcom_bloodrecovery_lp", "plcom_bloodrecovery_out", 20.0f},
                                        {"plcom_bloodrecovery_in", "plcom_bloodrecovery_out", 6.0f},
                                        {nullptr, nullptr, 0.0f}};

// Translation, column scales and the rotation of the normalised columns.
void Split(const Matrix4& m, Vector3* translation, Vector3* scale, Quat* rotation) {
    *translation = m.getTranslation();
    const Vector3 x = m.getCol0().getXYZ(), y = m.getCol1().getXYZ(), z = m.getCol2().getXYZ();
    const float sx = Vectormath::Aos::length(x), sy = Vectormath::Aos::length(y), sz = Vectormath::Aos::length(z);
    *scale = Vector3(sx, sy, sz);
    Matrix3 r(sx > 0.0f ? posemath::Divide(x, sx) : Vector3::xAxis(), sy > 0.0f ? posemath::Divide(y, sy) : Vector3::yAxis(),
              sz > 0.0f ? posemath::Divide(z, sz) : Vector3::zAxis());
    const Quat q = posemath::QuatOf(r);
    const bool valid = std::isfinite(q.getX()) && std::isfinite(q.getY()) && std::isfinite(q.getZ()) &&
                       std::isfinite(q.getW());
    *rotation = valid ? q : Quat::identity();
}

}  // namespace

// ---- Clip ----

CAtAnimClip::CAtAnimClip(CCreateAssetAnim* package, PMeshInstance* instance) : m_package(package) {
    m_set = package != nullptr ? package->GetAnimationSet() : nullptr;
    if (m_set == nullptr || instance == nullptr || m_set->getAnimationClipCount() == 0) return;
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        auto* entity = vor::zodiv::MakeInCluster<Zodiv::PEntity>(m_cluster);
        auto* instances = vor::zodiv::MakeInCluster<Zodiv::PInstancesComponent>(m_cluster);
        void* made = m_cluster.createInstances(1, Zodiv::GetTypeDescriptor<PAnimatableComponent>(), 0);
        auto* component = made != nullptr ? static_cast<PAnimatableComponent*>(static_cast<Zodiv::PBase*>(made)) : nullptr;
        if (entity == nullptr || instances == nullptr || component == nullptr) return;
        entity->addComponent(instances);
        entity->addComponent(component);
        Zodiv::PTypedObject object;
        object.m_object = instance;
        object.m_classDescriptor = Zodiv::GetTypeDescriptor<PMeshInstance>();
        if (instances->addInstance(object) != Zodiv::PE_NOERR) return;
        if (component->setAnimationSet(m_set) != Zodiv::PE_NOERR) return;
        m_entity[t] = entity;
        m_component[t] = component;
    }
    const uint32_t count = m_set->getAnimationClipCount();
    m_hashes = new (std::nothrow) NameHash[count];
    if (m_hashes != nullptr)
        for (uint32_t i = 0; i < count; ++i) m_hashes[i] = MotionHash(m_set->getAnimationClip(i));
}

CAtAnimClip::~CAtAnimClip() {
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (m_component[t] != nullptr) m_component[t]->stop();
    }
    // The cluster takes its entities and components with it.
    delete[] m_hashes;
}

PAnimationClip* CAtAnimClip::FindMotion(NameHash name) const {
    if (m_set == nullptr || name == 0) return nullptr;
    for (uint32_t i = 0; i < m_set->getAnimationClipCount(); ++i) {
        PAnimationClip* clip = m_set->getAnimationClip(i);
        if (clip != nullptr && clip->getAnimationChannelCount() > 0 &&
            (m_hashes != nullptr ? m_hashes[i] : MotionHash(clip)) == name)
            return clip;
    }
    return nullptr;
}

void CAtAnimClip::ApplyTime(int32_t track) {
    PAnimatableComponent* component = m_component[track];
    if (component == nullptr || component->m_animationClips.getCount() == 0) return;
    Zodiv::PAnimation::PTimeScaleOffsetController& clock = component->m_animationClips[0].m_timeScaleOffsetController;
    clock.m_parent = StoppedClock();
    clock.m_scale = 1.0f;
    clock.m_offset = m_start[track] + m_time[track];
}

bool CAtAnimClip::Replay(int32_t track, PAnimationClip* motion) {
    PAnimatableComponent* component = m_component[track];
    if (component->prepareSingleSlotPlayback(motion) != Zodiv::PE_NOERR) return false;
    Zodiv::PAnimation::PBlendableAnimationSource& slot = component->m_animationClips[0];
    if (slot.startOnce(motion) != Zodiv::PE_NOERR) return false;
    component->m_animationWeightedBlenderController.setSource(0, &slot.m_animationController);
    component->m_animationWeightedBlenderController.setSourceWeight(0, slot.m_weight);
    // A rebuild would find the same nodes, buffers and targets (they follow
    // the set, not the clip); of its work only the cleared key caches remain.
    Zodiv::PArray<Zodiv::PQWord, 16>& persistent = component->getNetworkInstance()->m_persistentBuffer;
    if (persistent.getCount() != 0) std::memset(persistent.getData(), 0, size_t(persistent.getCount()) * 16);
    component->m_animationTargetBlenderController.m_animationSet = component->m_animationSet;
    return true;
}

void CAtAnimClip::Start(int32_t track, PAnimationClip* motion, bool loop, float start, float speed) {
    PAnimatableComponent* component = m_component[track];
    if (component == nullptr || motion == nullptr) return;
    // Played once on the clip's own time: looping is the clip's business.
    // The single-slot network, once built, serves every later clip.
    if (m_networkBuilt[track] && component->m_animationClips.getCount() == 1) {
        if (!Replay(track, motion)) return;
    } else {
        if (component->playOnce(motion) != Zodiv::PE_NOERR) return;
        m_networkBuilt[track] = component->m_animationClips.getCount() == 1 ? 1 : 0;
    }
    // The evaluations' shared slot storage must hold this network's slots.
    if (Zodiv::PAnimation::PAnimationNetworkInstance::ReserveSlotArrayElements(
            component->getNetworkInstance()->getSlotArrayElementsRequired()) != Zodiv::PE_NOERR)
        return;
    float first = 0.0f, last = 0.0f;
    if (motion->getTimeRange(&first, &last) != Zodiv::PE_NOERR) first = last = 0.0f;
    m_motion[track] = motion;
    m_start[track] = first;
    m_end[track] = last - first;
    m_loop[track] = loop ? 1 : 0;
    m_speed[track] = 1.0f;
    m_time[track] = start;
    m_speed[track] = speed;
    m_started[track] = 1;
    m_ended[track] = 0;
    ApplyTime(track);
}

void CAtAnimClip::Stop(int32_t track) {
    if (m_component[track] != nullptr) m_component[track]->stop();
    m_motion[track] = nullptr;
    m_started[track] = 0;
    m_ended[track] = 0;
    m_time[track] = 0.0f;
}

void CAtAnimClip::SetSpeed(int32_t track, float speed) { m_speed[track] = speed; }

void CAtAnimClip::SetTime(int32_t track, float seconds) {
    if (!m_started[track]) return;
    m_time[track] = std::clamp(seconds, 0.0f, m_end[track]);
    ApplyTime(track);
}

bool CAtAnimClip::IsAtEnd(int32_t track) const {
    return m_started[track] != 0 && !m_loop[track] && m_time[track] >= m_end[track];
}

void CAtAnimClip::Advance(int32_t track, float dt) {
    if (!m_started[track]) return;
    m_ended[track] = 0;
    m_time[track] += dt * m_speed[track];
    if (m_time[track] >= m_end[track]) {
        m_ended[track] = 1;
        if (m_loop[track]) {
            m_time[track] = m_end[track] > 0.0f ? std::fmod(m_time[track], m_end[track]) : 0.0f;
        } else {
            m_time[track] = m_end[track];
        }
    }
    ApplyTime(track);
}

// ---- List ----

CAtAnimList::CAtAnimList(CAcrAsset* asset, CAtMesh* mesh) : m_mesh(mesh), m_asset(asset) {
    PMeshInstance* instance = Instance();
    m_jointCount = instance != nullptr ? int32_t(instance->getPoseCount()) : 0;
    if (asset != nullptr) {
        int32_t size = 0;
        const uint8_t* table = asset->GetSkl(&size);
        m_subBone.Setup(table, table != nullptr ? uint32_t(size) : 0u, instance);
        m_subBoneOpen = m_subBone.GetTable().IsOpen() ? 1 : 0;
    }
    if (m_jointCount > 0) {
        const size_t n = size_t(m_jointCount);
        m_lastPose = new (std::nothrow) Matrix4[n + 1];
        m_snapshot = new (std::nothrow) Matrix4[n];
        m_snapshotSplit = new (std::nothrow) SplitPose[n];
        m_storedPose = new (std::nothrow) Matrix4[n];
        const size_t words = (n + 31) / 32;
        for (Track& track : m_track) {
            track.m_mask = new (std::nothrow) uint32_t[words]();
        }
        if (m_lastPose != nullptr)
            for (size_t i = 0; i <= n; ++i) m_lastPose[i] = Matrix4::identity();
        if (m_storedPose != nullptr)
            for (size_t i = 0; i < n; ++i) m_storedPose[i] = instance->m_currentPose[uint32_t(i)];
        if (m_snapshot != nullptr)
            for (size_t i = 0; i < n; ++i) SetSnapshot(int32_t(i), instance->m_currentPose[uint32_t(i)]);
    }
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        m_queued[t].m_flags = CMotionRequest::FLAG_QUEUED_DEFAULT;
    }
    for (int32_t k = 0; k < 3; ++k) m_linkHashes[k] = vor::CalcNameHash(MOTION_LINKS[k].m_from);
    if (asset != nullptr)
        for (int32_t n = 0; n < asset->GetChildCount(); ++n)
            if (CCreateAssetAnim* child = asset->GetChild(n)) AddClip(child);
}

CAtAnimList::~CAtAnimList() {
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) delete m_clips[i];
    m_clips.resize(0);
    delete[] m_lastPose;
    delete[] m_snapshot;
    delete[] m_snapshotSplit;
    delete[] m_storedPose;
    for (Track& track : m_track) delete[] track.m_mask;
}

PMeshInstance* CAtAnimList::Instance() const { return m_mesh != nullptr ? m_mesh->GetSkinnedInstance() : nullptr; }

CAtAnimClip* CAtAnimList::GetClip(int32_t slot) const {
    return slot >= 0 && uint32_t(slot) < m_clips.getCount() ? m_clips[uint32_t(slot)] : nullptr;
}

CAtAnimClip* CAtAnimList::GetCurrentClip(int32_t track) const { return GetClip(m_current[track]); }

PAnimationClip* CAtAnimList::GetCurrentMotion(int32_t track) const {
    const CAtAnimClip* clip = GetCurrentClip(track);
    return clip != nullptr ? clip->GetMotion(track) : nullptr;
}

CAtAnimClip* CAtAnimList::AddClip(CCreateAssetAnim* package) {
    PMeshInstance* instance = Instance();
    if (package == nullptr || instance == nullptr || package->GetAnimationSet() == nullptr) return nullptr;
    auto* clip = new CAtAnimClip(package, instance);
    if (clip == nullptr) return nullptr;
    if (!clip->IsBound()) {
        delete clip;
        return nullptr;
    }
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) {
        if (m_clips[i] == nullptr) {
            m_clips[i] = clip;
            return clip;
        }
    }
    const uint32_t old = m_clips.getCount();
    if (m_clips.resizeWithPreserve(old == 0 ? 4 : old * 2) != Zodiv::PE_NOERR) {
        delete clip;
        return nullptr;
    }
    for (uint32_t i = old; i < m_clips.getCount(); ++i) m_clips[i] = nullptr;
    m_clips[old] = clip;
    return clip;
}

void CAtAnimList::RemoveClip(CCreateAssetAnim* package) {
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) {
        CAtAnimClip* clip = m_clips[i];
        if (clip == nullptr || clip->GetPackage() != package) continue;
        for (int32_t t = MOTION_TRACKS - 1; t >= 0; --t) {
            if (m_current[t] != int32_t(i)) continue;
            StopTrack(t);
            m_track[t].m_remaining = m_track[t].m_initial = 0.0f;
            m_track[t].m_blendA = m_track[t].m_blendB = 0.0f;
        }
        delete clip;
        m_clips[i] = nullptr;
        RefreshPlaying();
        return;
    }
}

void CAtAnimList::RefreshPlaying() {
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        CAtAnimClip* clip = GetCurrentClip(t);
        const bool playing = clip != nullptr && clip->IsStarted(t) && clip->GetComponent(t) != nullptr;
        m_playing[t] = playing ? clip : nullptr;
        m_network[t] = playing ? clip->GetComponent(t)->getNetworkInstance() : nullptr;
    }
}

void CAtAnimList::StopTrack(int32_t track) {
    CAtAnimClip* clip = GetCurrentClip(track);
    if (clip != nullptr) clip->Stop(track);
    m_current[track] = -1;
    RefreshPlaying();
}

void CAtAnimList::StopTrack0() {
    StopTrack(1);
    StopTrack(0);
}

void CAtAnimList::StopTrack1() { StopTrack(1); }

void CAtAnimList::SetSpeed(float speed, int32_t track) {
    if (track < 0 || track >= MOTION_TRACKS) return;
    CAtAnimClip* clip = GetCurrentClip(track);
    if (clip == nullptr) return;
    clip->SetSpeed(track, track == 1 ? speed * m_track[1].m_ratio : speed);
}

bool CAtAnimList::Play(CMotionRequest& request) {
    float blendA = request.m_blendA, blendB = request.m_blendB;
    const bool anyCurrent = m_current[0] >= 0 || m_current[1] >= 0;
    if (m_snapshot != nullptr && anyCurrent) {
        const CAtAnimClip* clip0 = GetCurrentClip(0);
        if (clip0 != nullptr && clip0->IsStarted(0) && request.m_motion0 != nullptr) {
            const NameHash playing = MotionHash(clip0->GetMotion(0));
            const NameHash wanted = NameHash(request.m_motion0->m_hash);
            bool linked = false;
            for (int32_t k = 0; MOTION_LINKS[k].m_from != nullptr; ++k) {
                if (playing == m_linkHashes[k] && wanted == vor::CalcNameHash(MOTION_LINKS[k].m_to)) {
                    blendA = MOTION_LINKS[k].m_frames;
                    blendB = 0.0f;
                    linked = true;
                    break;
                }
            }
            if (!linked && clip0->IsAtEnd(0) && playing == wanted) blendA = blendB = 0.0f;
        }
    } else {
        blendA = blendB = 0.0f;
    }
    const bool started = PlayTrack(0, request.m_motion0, request, blendA, blendB);
    PlayTrack(1, request.m_motion1, request, blendA, blendB);
    return started;
}

bool CAtAnimList::PlayTrack(int32_t track, const CHash* name, CMotionRequest& request, float blendA, float blendB) {
    if (name == nullptr) return false;
    const uint8_t restart = track == 0 ? CMotionRequest::FLAG_RESTART_0 : CMotionRequest::FLAG_RESTART_1;
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) {
        CAtAnimClip* clip = m_clips[i];
        PAnimationClip* motion = clip != nullptr ? clip->FindMotion(NameHash(name->m_hash)) : nullptr;
        if (motion == nullptr) continue;
        if (clip->IsStarted(track) && clip->GetMotion(track) == motion && (request.m_flags & restart) == 0) return false;
        clip->Start(track, motion, (request.m_flags & CMotionRequest::FLAG_LOOP) != 0, request.m_startFrame / 60.0f,
                    track == 0 ? request.m_speed : 1.0f);
        if (track == 0) request.m_endFrame = clip->GetEndTime(0) * 60.0f;
        if (m_current[track] != int32_t(i)) {
            if (CAtAnimClip* old = GetCurrentClip(track)) old->Stop(track);
            if (track == 0) {
                if (CAtAnimClip* other = GetCurrentClip(1)) other->Stop(1);
                m_current[1] = -1;
            }
            m_current[track] = int32_t(i);
        }
        RefreshPlaying();
        SetUpCrossFade(track, motion, blendA, blendB);
        const float total = blendA + blendB;
        if (track == 0) {
            if (total > 0.0f) m_track[0].m_ratio = blendA / total;
        } else {
            m_track[1].m_ratio = total > 0.0f ? blendA / total : request.m_speed;
            clip->SetSpeed(1, m_track[1].m_ratio * m_track[1].m_ratio);
        }
        return true;
    }
    return false;
}

void CAtAnimList::CaptureJoint(int32_t track, int32_t joint) {
    PMeshInstance* instance = Instance();
    Track& state = m_track[track];
    if (instance == nullptr || m_snapshot == nullptr || state.m_mask == nullptr) return;
    SetSnapshot(joint, instance->m_currentPose[uint32_t(joint)]);
    state.m_mask[joint / 32] |= 1u << (joint % 32);
}

void CAtAnimList::SetSnapshot(int32_t joint, const Matrix4& pose) {
    m_snapshot[joint] = pose;
    if (m_snapshotSplit == nullptr) return;
    SplitPose& split = m_snapshotSplit[joint];
    Split(pose, &split.m_translation, &split.m_scale, &split.m_rotation);
}

void CAtAnimList::SetUpCrossFade(int32_t track, const PAnimationClip* motion, float blendA, float blendB) {
    Track& state = m_track[track];
    PMeshInstance* instance = Instance();
    if (state.m_mask == nullptr || instance == nullptr || m_snapshot == nullptr) return;
    const uint32_t words = uint32_t(m_jointCount + 31) / 32;
    if (state.m_remaining > 0.0f) {
        for (int32_t j = 0; j < m_jointCount; ++j)
            if ((state.m_mask[j / 32] >> (j % 32)) & 1u) SetSnapshot(j, instance->m_currentPose[uint32_t(j)]);
    } else {
        for (uint32_t w = 0; w < words; ++w) state.m_mask[w] = 0;
    }
    state.m_blendA = state.m_copyA = blendA;
    state.m_blendB = state.m_copyB = blendB;
    state.m_remaining = state.m_initial = blendA + blendB;
    state.m_ratio = 1.0f;
    const bool skipRoot = Contains(state.m_previous, "downntrl_usu") && Contains(motion, "deficit_ntrl");
    const Zodiv::PGeometry::PMesh& mesh = *instance->m_mesh;
    for (const PAnimationClip* clip : {motion, state.m_previous}) {
        if (clip == nullptr) continue;
        if (clip->getAnimationChannelCount() == 0) {
            for (int32_t j = 0; j < m_jointCount; ++j)
                if (!((state.m_mask[j / 32] >> (j % 32)) & 1u)) CaptureJoint(track, j);
            continue;
        }
        for (uint32_t c = 0; c < clip->getAnimationChannelCount(); ++c) {
            const char* target = clip->getAnimationChannel(c)->getTargetName();
            if (target == nullptr || (skipRoot && std::strcmp(target, "root") == 0)) continue;
            const int32_t j = mesh.findMatrix(target);
            if (j < 0 || j >= m_jointCount) continue;
            if (!((state.m_mask[j / 32] >> (j % 32)) & 1u)) CaptureJoint(track, j);
        }
    }
    state.m_previous = motion;
}

void CAtAnimList::Blend(int32_t track, float weight) {
    PMeshInstance* instance = Instance();
    const Track& state = m_track[track];
    if (m_playing[track] == nullptr || instance == nullptr || state.m_mask == nullptr) return;
    const float w = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    for (int32_t j = 0; j < m_jointCount; ++j) {
        if (!((state.m_mask[j / 32] >> (j % 32)) & 1u)) continue;
        Vector3 t0, s0, t1, s1;
        Quat r0, r1, r;
        if (m_snapshotSplit != nullptr) {
            t0 = m_snapshotSplit[j].m_translation;
            s0 = m_snapshotSplit[j].m_scale;
            r0 = m_snapshotSplit[j].m_rotation;
        } else {
            Split(m_snapshot[j], &t0, &s0, &r0);
        }
        Split(instance->m_currentPose[uint32_t(j)], &t1, &s1, &r1);
        r = posemath::Slerp(w, r0, r1, 0.999f);
        const Vector3 t = t0 + (t1 - t0) * w;
        const Vector3 s = s0 + (s1 - s0) * w;
        // Rotation then scale per column, as the pose was split: continuous at w = 1.
        instance->m_currentPose[uint32_t(j)] =
            posemath::Multiply(posemath::Multiply(Matrix4::translation(t),
                                                  Matrix4(posemath::Rotation(Vectormath::Aos::normalize(r)), Vector3(0.0f))),
                               Matrix4::scale(s));
    }
}

void CAtAnimList::QueueRequest(const CMotionRequest& request) {
    const CHash* names[MOTION_TRACKS] = {request.m_motion0, request.m_motion1};
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (names[t] == nullptr) continue;
        CMotionRequest& slot = m_queued[t];
        slot = request;
        slot.m_motion0 = slot.m_motion1 = nullptr;
        m_queuedNames[t].Assign(names[t]);
        (t == 0 ? slot.m_motion0 : slot.m_motion1) = &m_queuedNames[t];
        m_isQueued[t] = 1;
    }
}

void CAtAnimList::PreUpdate(float dt) {
    // Only a track's current clip plays on it: the others have nothing to advance.
    for (int32_t t = 0; t < MOTION_TRACKS; ++t)
        if (m_playing[t] != nullptr) m_playing[t]->Advance(t, dt);
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (!m_isQueued[t]) continue;
        Play(m_queued[t]);
        m_isQueued[t] = 0;
    }
    PMeshInstance* instance = Instance();
    if (instance == nullptr) return;
    if (m_lastPose != nullptr && m_mesh != nullptr) m_mesh->CopyJointMatrices(m_lastPose, m_jointCount + 1);
    if (m_storedPose != nullptr)
        for (int32_t j = 0; j < m_jointCount; ++j) instance->m_currentPose[uint32_t(j)] = m_storedPose[j];
}

void CAtAnimList::Update(float dt) {
    // Most models have no sub-bone table: no call.
    if (m_subBoneOpen) m_subBone.Apply(GetCurrentMotion(0));
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        Track& state = m_track[t];
        if (state.m_remaining <= 0.0f) continue;
        const float w = state.m_initial > 0.0f ? 1.0f - state.m_remaining / state.m_initial : 1.0f;
        m_weight[t] = w;
        if (w < 1.0f) Blend(t, w);
        float frames = dt * 60.0f;
        const float fromB = frames < state.m_blendB ? frames : state.m_blendB;
        state.m_blendB -= fromB;
        frames -= fromB;
        state.m_blendA = frames < state.m_blendA ? state.m_blendA - frames : 0.0f;
        state.m_remaining = state.m_blendA + state.m_blendB;
        if (state.m_remaining <= 0.0f) {
            state.m_remaining = 0.0f;
            m_weight[t] = 1.0f;
            if (m_current[t] >= 0) state.m_ratio = 1.0f;
        }
    }
}

void CAtAnimList::QueueTrack(int32_t track, Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    // Only the track's current clip can have started on it.
    if (m_network[track] != nullptr) queue.enqueue(m_network[track]);
}

void CAtAnimList::EvaluateNow() {
    Zodiv::PAnimation::PAnimationNetworkInstance* slots[16];
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        Zodiv::PAnimation::PAnimationEvaluationQueue queue(slots, 16);
        QueueTrack(t, queue);
        queue.drain();
    }
}

bool CAtAnimList::IsMotionEnd() const {
    return m_playing[0] == nullptr || m_playing[0]->IsAtEnd(0);
}

bool CAtAnimList::HasWrapped() const {
    return m_playing[0] == nullptr || m_playing[0]->HasEnded(0);
}

bool CAtAnimList::IsPlayingMotion(NameHash name) const {
    for (int32_t t = 0; t < MOTION_TRACKS; ++t)
        if (GetCurrentMotion(t) != nullptr && MotionHash(GetCurrentMotion(t)) == name) return true;
    return false;
}

bool CAtAnimList::IsTrackStarted(int32_t track) const {
    return track >= 0 && track < MOTION_TRACKS && m_playing[track] != nullptr;
}

float CAtAnimList::GetEndTime() const {
    const CAtAnimClip* clip = GetCurrentClip(0);
    return clip != nullptr && clip->IsStarted(0) ? clip->GetEndTime(0) : -1.0f;
}

float CAtAnimList::GetCurrentTime(int32_t track) const {
    const CAtAnimClip* clip = GetCurrentClip(track);
    return clip != nullptr ? clip->GetTime(track) : 0.0f;
}

void CAtAnimList::SetCurrentTime(int32_t track, float seconds) {
    if (CAtAnimClip* clip = GetCurrentClip(track)) clip->SetTime(track, seconds);
}

bool CAtAnimList::GetLastPoseMatrix(int32_t joint, Matrix4* out) const {
    if (m_lastPose == nullptr || joint < 0 || joint >= m_jointCount) return false;
    *out = m_lastPose[joint + 1];
    return true;
}
