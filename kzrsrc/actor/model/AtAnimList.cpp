/*
 * Plays skinned motions on one mesh instance over tracks 0 and 1 and fades from one motion to the
 * next. Each package becomes a CAtAnimClip that keeps its own time per track, and the list decides
 * which clip holds a track. In a frame PreUpdate comes first: it advances the time, starts queued
 * plays while the shown pose can still be captured, then puts the stored pose back. The networks
 * are evaluated next, and Update blends last, because the fade reads the evaluated matrices as its
 * target. The cached m_playing and m_network must follow each change of m_current.
 */
#include "AtAnimList.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "ActorAsset.h"
#include "Animation/ZodivAnimatableComponent.h"
#include "Animation/ZodivAnimationClip.h"
#include "Animation/ZodivAnimationNetwork.h"
#include "Animation/ZodivAnimationSet.h"
#include "AssetAnim.h"
#include "AtMesh.h"
#include "ClusterObject.h"
#include "Geometry/ZodivMesh.h"
#include "LightAnimation.h"
#include "PoseMath.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivEntity.h"
#include "Scene/ZodivEntityComponents.h"
#include "Scene/ZodivSceneNode.h"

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
    // One object serves as the parent of the clocks of all clips. With scale and offset both 0 it
    // gives 0 whatever the time fed to it, so a child clock yields just its own offset.
    static Zodiv::PAnimation::PTimeScaleOffsetController clock = [] {
        Zodiv::PAnimation::PTimeScaleOffsetController c;
        c.m_scale = 0.0f;
        c.m_offset = 0.0f;
        return c;
    }();
    return &clock;
}

// A missing clip hashes to 0, the value FindMotion refuses as a name, so 0 stands for no motion.
NameHash MotionHash(const PAnimationClip* clip) {
    return clip != nullptr ? vor::CalcNameHash(clip->getName().text()) : 0;
}

bool Contains(const PAnimationClip* clip, const char* text) {
    const char* name = clip != nullptr ? clip->getName().text() : nullptr;
    return name != nullptr && std::strstr(name, text) != nullptr;
}

// A pair of motions whose change has a blend length of its own, in frames of a sixtieth of a
// second.
struct MotionLink {
    const char* m_from;
    const char* m_to;
    float m_frames;
};
// Play puts m_frames in place of the blend the request asks for: from the first entry's motion to
// its follower the fade takes 20 frames. The null entry ends the search, and m_linkHashes runs
// parallel to this table, so a new entry also needs the constructor's loop and that array to grow.
constexpr MotionLink MOTION_LINKS[3] = {{"plcom_bloodrecovery_lp", "plcom_bloodrecovery_out", 20.0f},
                                        {"plcom_bloodrecovery_in", "plcom_bloodrecovery_out", 6.0f},
                                        {nullptr, nullptr, 0.0f}};

// The cross-fade's arithmetic on SSE lanes (posemath's formulas): every lane operation is the
// scalar formula's own multiplication, addition, division or square root in
// the same order, so the results are the scalar code's bit for bit; vectors
// stay in registers (no narrow stores read back wide; the helpers inlined and
// their short loops unrolled, else the compiler passes them through the stack).
inline __m128 Splat(__m128 v, int lane) {
    // The shuffle pattern has to be a compile-time constant, hence a case for each lane. A lane
    // outside 0 to 2 reads lane 3.
    switch (lane) {
        case 0:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        case 1:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        case 2:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        default:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// a * b of two matrices given by columns: each column ((a0 b.x + a1 b.y) + a2 b.z) + a3 b.w.
__attribute__((always_inline)) inline void MultiplyColumns(const __m128 a[4], const float b[16], __m128 out[4]) {
#pragma GCC unroll 4
    // Each output column reads all four columns of a, so out must not be the same array as a.
    for (int j = 0; j < 4; ++j) {
        const float* col = b + 4 * j;
        out[j] = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], _mm_set1_ps(col[0])), _mm_mul_ps(a[1], _mm_set1_ps(col[1]))),
                       _mm_mul_ps(a[2], _mm_set1_ps(col[2]))),
            _mm_mul_ps(a[3], _mm_set1_ps(col[3])));
    }
}

// The rotation's quaternion (posemath's formula) of the three columns m, four
// floats each; one with an element not finite is the identity.
__attribute__((always_inline)) inline void QuatOfColumns(const float* m, float q[4]) {
    // An element that is not finite would spread through the whole blend of the joint, so one bad
    // element replaces all four by the identity 0, 0, 0, 1.
    float e[4];
    posemath::QuatFromElements([m](int row, int col) { return m[4 * col + row]; }, e);
    const float x = e[0], y = e[1], z = e[2], w = e[3];
    const bool valid = std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
    q[0] = valid ? x : 0.0f;
    q[1] = valid ? y : 0.0f;
    q[2] = valid ? z : 0.0f;
    q[3] = valid ? w : 1.0f;
}

// Translation, column scales and the rotation of the normalised columns (a
// rotation with an invalid element is the identity); lane 3 of the
// translation and the scales is 0.
struct PoseLanes {
    __m128 m_translation;
    __m128 m_scale;
    __m128 m_rotation;
};

// A split's first stage: translation, column lengths and the normalised
// columns (a column of length 0, or not a number, is its axis).
struct SplitColumns {
    __m128 m_translation;
    __m128 m_scale;
    alignas(16) float m_rotation[12];
};

__attribute__((always_inline)) inline void SplitStage(const Matrix4& m, SplitColumns* out) {
    // Keeps lanes 0 to 2 and clears lane 3, which is 1 in the translation column of an affine
    // matrix.
    const __m128 keepXYZ = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 c0 = _mm_loadu_ps(m.m_elements), c1 = _mm_loadu_ps(m.m_elements + 4),
                 c2 = _mm_loadu_ps(m.m_elements + 8), c3 = _mm_loadu_ps(m.m_elements + 12);
    // Column k's length in lane k: sqrt((x x + y y) + z z).
    __m128 xs = _mm_mul_ps(c0, c0), ys = _mm_mul_ps(c1, c1), zs = _mm_mul_ps(c2, c2), ws = _mm_setzero_ps();
    // After the transpose xs holds the squared x of columns 0, 1 and 2, and ys and zs likewise, so
    // one square root gives the three lengths. The row of zeros makes lane 3 of the scale 0.
    _MM_TRANSPOSE4_PS(xs, ys, zs, ws);
    const __m128 scale = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(xs, ys), zs));
    // A length that is not a number compares false here just as 0 does, so both cases take the
    // axis below.
    const __m128 positive = _mm_cmpgt_ps(scale, _mm_setzero_ps());
    const __m128 axes[3] = {_mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f),
                            _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f)};
    const __m128 columns[3] = {c0, c1, c2};
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        const __m128 use = Splat(positive, k);
        // Column (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). For a length of 0 the quotient
        // is useless, but the mask then drops it and takes the axis instead.
        const __m128 divided = _mm_div_ps(columns[k], Splat(scale, k));
        _mm_store_ps(out->m_rotation + 4 * k, _mm_or_ps(_mm_and_ps(use, divided), _mm_andnot_ps(use, axes[k])));
    }
    out->m_translation = _mm_and_ps(c3, keepXYZ);
    out->m_scale = scale;
}

inline PoseLanes SplitLanes(const Matrix4& m) {
    SplitColumns columns;
    SplitStage(m, &columns);
    alignas(16) float q[4];
    QuatOfColumns(columns.m_rotation, q);
    return {columns.m_translation, columns.m_scale, _mm_load_ps(q)};
}

void Split(const Matrix4& m, Vector3* translation, Vector3* scale, Quat* rotation) {
    const PoseLanes split = SplitLanes(m);
    // Each store writes four floats, so the storage of a Vector3 must have room for a fourth after
    // x, y and z.
    _mm_storeu_ps(translation->m_elements, split.m_translation);
    _mm_storeu_ps(scale->m_elements, split.m_scale);
    _mm_storeu_ps(rotation->m_elements, split.m_rotation);
}

// ((a.x b.x + a.y b.y) + a.z b.z) + a.w b.w.
inline float Dot4(__m128 a, __m128 b) {
    // The sums are taken in the order x, y, z, w: float addition depends on the order, and another
    // one could change the last bits of the result.
    const __m128 p = _mm_mul_ps(a, b);
    __m128 sum = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_cvtss_f32(sum);
}

// N joints' poses from `from` (split) towards their current matrices by w:
// the translation and scales linearly, the rotation by Slerp (tolerance
// 0.999) then normalised; each matrix becomes translation x rotation x scale.
// The joints go through each stage together, so their chains of square
// roots and divisions overlap.
template <int N>
void CrossFade(const PoseLanes* from, float w, Matrix4* const* pose) {
    SplitColumns split[N];
    // The matrices are read in full here, before the last loop overwrites them in place.
    for (int k = 0; k < N; ++k) SplitStage(*pose[k], &split[k]);
    alignas(16) float target[N][4];
    for (int k = 0; k < N; ++k) QuatOfColumns(split[k].m_rotation, target[k]);
    __m128 q[N];
    for (int k = 0; k < N; ++k) {
        // Slerp along the shorter arc, a straight blend from the tolerance on.
        const __m128 to = _mm_load_ps(target[k]);
        __m128 q0 = from[k].m_rotation;
        float cosAngle = Dot4(q0, to);
        // A quaternion and its negative are the same rotation. With a negative cosine the blend
        // would go the long way round, so the starting one is negated by flipping its four sign
        // bits.
        if (cosAngle < 0.0f) {
            cosAngle = -cosAngle;
            q0 = _mm_xor_ps(q0, _mm_set1_ps(-0.0f));
        }
        float w0, w1;
        // At w = 0.5 and an angle of 60 degrees both weights are 0.5 / 0.866 = 0.577. From 0.999
        // on, the sine gets close to 0 and its inverse very large, so plain linear weights are
        // used.
        if (cosAngle < 0.999f) {
            const float angle = std::acos(cosAngle);
            const float inverse = 1.0f / std::sin(angle);
            w0 = std::sin((1.0f - w) * angle) * inverse;
            w1 = std::sin(w * angle) * inverse;
        } else {
            w0 = 1.0f - w;
            w1 = w;
        }
        q[k] = _mm_add_ps(_mm_mul_ps(q0, _mm_set1_ps(w0)), _mm_mul_ps(to, _mm_set1_ps(w1)));
    }
    float length[N];
    for (int k = 0; k < N; ++k) length[k] = std::sqrt(Dot4(q[k], q[k]));
    // The rotation formula below holds for unit quaternions only, and the linear branch gives a
    // slightly shorter one.
    for (int k = 0; k < N; ++k) q[k] = _mm_mul_ps(q[k], _mm_set1_ps(1.0f / length[k]));
    const __m128 weight = _mm_set1_ps(w);
    for (int k = 0; k < N; ++k) {
        // At w = 0.25 a coordinate going from 2 to 6 stands at 3. A weight of 0 gives the captured
        // value and a weight of 1 the current one.
        const __m128 t = _mm_add_ps(from[k].m_translation,
                                    _mm_mul_ps(_mm_sub_ps(split[k].m_translation, from[k].m_translation), weight));
        const __m128 s = _mm_add_ps(from[k].m_scale, _mm_mul_ps(_mm_sub_ps(split[k].m_scale, from[k].m_scale), weight));
        alignas(16) float qe[4], se[4];
        _mm_store_ps(qe, q[k]);
        _mm_store_ps(se, s);
        const float x = qe[0], y = qe[1], z = qe[2], qw = qe[3];
        // The rotation of the unit quaternion (posemath::Rotation) with a zero
        // translation, then the scale matrix; the translation matrix by columns.
        // clang-format off
        const float rotation[16] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + qw * z), 2.0f * (x * z - qw * y), 0.0f,
                                    2.0f * (x * y - qw * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + qw * x), 0.0f,
                                    2.0f * (x * z + qw * y), 2.0f * (y * z - qw * x), 1.0f - 2.0f * (x * x + y * y), 0.0f,
                                    0.0f, 0.0f, 0.0f, 1.0f};
        const float scale[16] = {se[0], 0.0f, 0.0f, 0.0f,
                                 0.0f, se[1], 0.0f, 0.0f,
                                 0.0f, 0.0f, se[2], 0.0f,
                                 0.0f, 0.0f, 0.0f, 1.0f};
        // clang-format on
        const __m128 keepXYZ = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        // Lane 3 of the blended translation is cleared and set to 1, so that the last column is
        // that of a proper affine matrix.
        const __m128 translation[4] = {_mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f),
                                       _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f),
                                       _mm_or_ps(_mm_and_ps(t, keepXYZ), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f))};
        __m128 rotated[4], out[4];
        MultiplyColumns(translation, rotation, rotated);
        MultiplyColumns(rotated, scale, out);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) _mm_storeu_ps(pose[k]->m_elements + 4 * j, out[j]);
    }
}

}  // namespace

// ---- Clip ----

CAtAnimClip::CAtAnimClip(CCreateAssetAnim* package, PMeshInstance* instance) : m_package(package) {
    m_set = package != nullptr ? package->GetAnimationSet() : nullptr;
    // This return and the ones in the loop leave the clip without components for the tracks not
    // yet set up; AddClip tests IsBound before it keeps the clip.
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
        // Stored once all steps for the track have succeeded, so a component found here has both
        // its instance and its animation set.
        m_entity[t] = entity;
        m_component[t] = component;
    }
    const uint32_t count = m_set->getAnimationClipCount();
    // The hashes only save work: if this allocation fails, FindMotion hashes the clip names on
    // each search instead.
    m_hashes = new (std::nothrow) NameHash[count];
    if (m_hashes != nullptr)
        for (uint32_t i = 0; i < count; ++i) m_hashes[i] = MotionHash(m_set->getAnimationClip(i));
}

CAtAnimClip::~CAtAnimClip() {
    // The components are stopped while they still exist; the cluster that holds them is destroyed
    // after this body.
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (m_component[t] != nullptr) m_component[t]->stop();
    }
    // The cluster takes its entities and components with it.
    delete[] m_hashes;
}

// The first clip of the name wins. A clip without channels is passed over, so a motion that moves
// nothing is not found, and the search can go on to another package.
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
    // The clock's scale of 1 acts on a parent that stands at 0, so the offset alone is the sampled
    // time. A clip whose range starts at 0.5 s and has run for 0.25 s is sampled at 0.75 s.
    Zodiv::PAnimation::PTimeScaleOffsetController* clock = m_clock[track];
    if (clock == nullptr) return;
    clock->m_parent = StoppedClock();
    clock->m_scale = 1.0f;
    clock->m_offset = m_start[track] + m_time[track];
}

// Keeps the address of the clock inside the component's array of playing clips. Starting and
// stopping can change that array, so this must follow each of them, or ApplyTime would write
// through an old address.
void CAtAnimClip::RefreshClock(int32_t track) {
    PAnimatableComponent* component = m_component[track];
    m_clock[track] = component != nullptr && component->m_animationClips.getCount() != 0
                         ? &component->m_animationClips[0].m_timeScaleOffsetController
                         : nullptr;
}

// Puts another clip into the existing single-slot network without building it again. Start calls
// it only when that network was built and exactly one slot is in use, which is why slot 0 can be
// taken without a test.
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
    // The count is in units of 16 bytes: 3 entries clear 48 bytes. Keys cached for the previous
    // clip would otherwise be taken for those of the new one.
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
        const bool replayed = Replay(track, motion);
        // Refreshed before the result is looked at, since a failed start may also have touched the
        // slot.
        RefreshClock(track);
        if (!replayed) return;
    } else {
        const bool played = component->playOnce(motion) == Zodiv::PE_NOERR;
        RefreshClock(track);
        if (!played) return;
        // Only a network with a single slot may be reused; otherwise the next Start goes through
        // playOnce again.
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
    // A length and not a point in time: a range from 0.5 to 2.0 s gives 1.5, and m_time counts
    // from 0 up to it. If the range can't be read, the length is 0 and a motion that does not loop
    // is at its end at once.
    m_end[track] = last - first;
    m_loop[track] = loop ? 1 : 0;
    m_speed[track] = 1.0f;
    m_time[track] = start;
    m_speed[track] = speed;
    m_started[track] = 1;
    m_ended[track] = 0;
    ApplyTime(track);
}

// Safe to repeat, also on a track that never started. Speed, range and loop keep their old values,
// as Start sets them anew.
void CAtAnimClip::Stop(int32_t track) {
    if (m_component[track] != nullptr) m_component[track]->stop();
    RefreshClock(track);
    m_motion[track] = nullptr;
    m_started[track] = 0;
    m_ended[track] = 0;
    m_time[track] = 0.0f;
}

void CAtAnimClip::SetSpeed(int32_t track, float speed) { m_speed[track] = speed; }

void CAtAnimClip::SetTime(int32_t track, float seconds) {
    if (!m_started[track]) return;
    // Held between 0 and the motion's length, so a jump past the end rests on the last moment and
    // does not begin another lap.
    m_time[track] = std::clamp(seconds, 0.0f, m_end[track]);
    ApplyTime(track);
}

bool CAtAnimClip::IsAtEnd(int32_t track) const {
    // Holds for as long as a motion that does not loop rests on its end. m_ended is different:
    // Advance renews it with each step, and it also marks the step in which a loop came round.
    return m_started[track] != 0 && !m_loop[track] && m_time[track] >= m_end[track];
}

void CAtAnimClip::Advance(int32_t track, float dt) {
    if (!m_started[track]) return;
    m_ended[track] = 0;
    m_time[track] += dt * m_speed[track];
    if (m_time[track] >= m_end[track]) {
        m_ended[track] = 1;
        if (m_loop[track]) {
            // A lap starts over from 0 and takes the whole step again.
            m_time[track] = dt * m_speed[track];
        } else {
            m_time[track] = m_end[track];
        }
    }
    ApplyTime(track);
}

// ---- List ----

CAtAnimList::CAtAnimList(CAcrAsset* asset, CAtMesh* mesh) : m_mesh(mesh) {
    m_instance = mesh != nullptr ? mesh->GetSkinnedInstance() : nullptr;
    if (CAtJointTable* table = mesh != nullptr ? mesh->GetJointTable() : nullptr) {
        // Index -1 gives the root's record, which lies just before joint 0. Seen from this pointer
        // the root is entry 0 and joint j is entry j + 1, hence the count of one more than the
        // joints.
        m_jointRecords = table->GetJoint(-1);
        m_jointRecordCount = m_jointRecords != nullptr ? table->GetJointCount() + 1 : 0;
        // The table keeps the address of this member and marks it when records change, so the
        // destructor has to withdraw it.
        table->WatchChanges(&m_recordsChanged);
    }
    PMeshInstance* instance = Instance();
    m_jointCount = instance != nullptr ? int32_t(instance->getPoseCount()) : 0;
    if (asset != nullptr) {
        int32_t size = 0;
        const uint8_t* table = asset->GetSkl(&size);
        m_subBone.Setup(table, table != nullptr ? uint32_t(size) : 0u, instance);
        m_subBoneOpen = m_subBone.GetTable().IsOpen() ? 1 : 0;
    }
    if (m_jointCount > 0) {
        // One block: the stored pose (unless the mesh's rest pose serves),
        // the last pose, the masks with the snapshots' splits (read on blend
        // frames), then the snapshots; each part starts a cache line.
        static_assert(std::is_trivially_destructible_v<Matrix4> && std::is_trivially_destructible_v<SplitPose>);
        static_assert(sizeof(Zodiv::PMatrix4) == sizeof(Matrix4));
        constexpr size_t kLine = 64;
        // Rounds up to whole cache lines of 64 bytes: 65 bytes take 128.
        const auto lines = [](size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; };
        const size_t n = size_t(m_jointCount);
        // This is the instance's own pose array, not a copy: what is written through m_pose is
        // what the mesh shows.
        m_pose = instance->m_currentPose.getData();
        // Most instances start in their mesh's rest pose, which every model
        // of the mesh then reads from one place (the mesh data never changes).
        const Zodiv::PGeometry::PMesh* shape = instance->m_mesh;
        const Matrix4* rest = shape != nullptr && shape->m_defaultPose.getCount() >= n ? shape->m_defaultPose.getData() : nullptr;
        // Sharing needs the same bytes in each matrix; one differing float gives this list a
        // stored pose of its own.
        if (rest != nullptr && std::memcmp(rest, m_pose, n * sizeof(Matrix4)) != 0) rest = nullptr;
        // One bit per joint: 33 joints need 2 words for each track. The masks together are then
        // rounded up to 16 bytes, so that the split poses after them stay aligned.
        const size_t words = (n + 31) / 32;
        const size_t masks = (MOTION_TRACKS * words * sizeof(uint32_t) + 15) / 16 * 16;
        // With a shared rest pose the first part takes no room. The last pose has one matrix more
        // than there are joints, because its entry 0 is the root's world matrix.
        const size_t stored = 0, last = stored + (rest != nullptr ? 0 : lines(n * sizeof(Matrix4))),
                     blend = last + lines((n + 1) * sizeof(Matrix4)),
                     snapshot = blend + lines(masks + n * sizeof(SplitPose)), size = snapshot + lines(n * sizeof(Matrix4));
        m_poseBlock = Zodiv::AllocateAlignedMemory(size, kLine);
        if (m_poseBlock != nullptr) {
            auto* bytes = static_cast<uint8_t*>(m_poseBlock);
            std::memset(bytes, 0, size);
            auto* stores = rest != nullptr ? nullptr : reinterpret_cast<Matrix4*>(bytes + stored);
            m_storedPose = rest != nullptr ? rest : stores;
            m_lastPose = reinterpret_cast<Matrix4*>(bytes + last);
            for (int32_t t = 0; t < MOTION_TRACKS; ++t)
                m_track[t].m_mask = reinterpret_cast<uint32_t*>(bytes + blend) + size_t(t) * words;
            m_snapshotSplit = reinterpret_cast<SplitPose*>(bytes + blend + masks);
            m_snapshot = reinterpret_cast<Matrix4*>(bytes + snapshot);
            for (size_t i = 0; i < n; ++i) {
                if (stores != nullptr) ::new (&stores[i]) Matrix4(instance->m_currentPose[uint32_t(i)]);
                ::new (&m_snapshotSplit[i]) SplitPose();
                ::new (&m_snapshot[i]) Matrix4();
                // Comes after both snapshot pointers are set and the objects constructed, since it
                // fills the matrix and its split together.
                SetSnapshot(int32_t(i), instance->m_currentPose[uint32_t(i)]);
            }
            // Identity until the first PreUpdate copies the joint records, so an early question
            // for a last pose gets a usable matrix.
            for (size_t i = 0; i <= n; ++i) ::new (&m_lastPose[i]) Matrix4(Matrix4::identity());
        }
    }
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        m_queued[t].m_flags = CMotionRequest::FLAG_QUEUED_DEFAULT;
    }
    for (int32_t k = 0; k < 3; ++k) m_linkHashes[k] = vor::CalcNameHash(MOTION_LINKS[k].m_from);
    if (asset != nullptr)
        for (int32_t n = 0; n < asset->GetChildCount(); ++n)
            if (CCreateAssetAnim* child = asset->GetChild(n)) AddClip(child);
}

// The mesh is asked for its joint table here, so it must outlive the list. The table must let go
// of m_recordsChanged before the member disappears.
CAtAnimList::~CAtAnimList() {
    if (CAtJointTable* table = m_mesh != nullptr ? m_mesh->GetJointTable() : nullptr)
        table->UnwatchChanges(&m_recordsChanged);
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) delete m_clips[i];
    m_clips.resize(0);
    Zodiv::FreeMemory(m_poseBlock);
    Zodiv::FreeMemory(m_boundPose);
}

CAtAnimClip* CAtAnimList::GetClip(int32_t slot) const {
    // A track without a clip holds -1, which fails the first test and gives null; the callers need
    // no test of their own.
    return slot >= 0 && uint32_t(slot) < m_clips.getCount() ? m_clips[uint32_t(slot)] : nullptr;
}

CAtAnimClip* CAtAnimList::GetCurrentClip(int32_t track) const { return GetClip(m_current[track]); }

PAnimationClip* CAtAnimList::GetCurrentMotion(int32_t track) const {
    const CAtAnimClip* clip = GetCurrentClip(track);
    return clip != nullptr ? clip->GetMotion(track) : nullptr;
}

// Makes a clip for the package and takes ownership of it. The result is null when the package has
// no animation set, the clip could not be bound or the array could not grow; a clip already made
// is then deleted.
CAtAnimClip* CAtAnimList::AddClip(CCreateAssetAnim* package) {
    PMeshInstance* instance = Instance();
    if (package == nullptr || instance == nullptr || package->GetAnimationSet() == nullptr) return nullptr;
    auto* clip = new CAtAnimClip(package, instance);
    if (clip == nullptr) return nullptr;
    if (!clip->IsBound()) {
        delete clip;
        return nullptr;
    }
    // Emptied slots are filled first and the clips are never moved together, because m_current
    // refers to them by index.
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) {
        if (m_clips[i] == nullptr) {
            m_clips[i] = clip;
            return clip;
        }
    }
    const uint32_t old = m_clips.getCount();
    // Grows 4, 8, 16 and so on. The new slots are set to null first, as the walks over the clips
    // take null for a free one.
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
            // StopTrack has to come before the delete: it still calls the clip and drops it from
            // m_playing and m_network. Setting the remaining blend to 0 then ends a fade towards a
            // motion that is no longer there.
            StopTrack(t);
            m_track[t].m_remaining = m_track[t].m_initial = 0.0f;
            RefreshBlending(t);
            m_track[t].m_blendA = m_track[t].m_blendB = 0.0f;
        }
        delete clip;
        m_clips[i] = nullptr;
        RefreshPlaying();
        return;
    }
}

// Rebuilds the pointers that PreUpdate, Blend and QueueTrack use in place of a search. It must run
// after each change of m_current or of a clip's started state; otherwise they could reach a
// stopped or deleted clip.
void CAtAnimList::RefreshPlaying() {
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        CAtAnimClip* clip = GetCurrentClip(t);
        const bool playing = clip != nullptr && clip->IsStarted(t) && clip->GetComponent(t) != nullptr;
        m_playing[t] = playing ? clip : nullptr;
        m_network[t] = playing ? clip->GetComponent(t)->getNetworkInstance() : nullptr;
    }
    if (m_track1Mark != nullptr) *m_track1Mark = m_network[1] != nullptr ? 1 : 0;
    RefreshTrack0End();
}

// The mark is written at once and again at each RefreshPlaying, so the caller's byte must stay
// valid until another mark or null is set.
void CAtAnimList::WatchTrack1(uint8_t* mark) {
    m_track1Mark = mark;
    if (mark != nullptr) *mark = m_network[1] != nullptr ? 1 : 0;
}

void CAtAnimList::RefreshTrack0End() {
    // With nothing on track 0 both marks are 1, so whoever waits for the end of a motion is not
    // held up by an empty track.
    m_track0Wrapped = m_playing[0] == nullptr || m_playing[0]->HasEnded(0) ? 1 : 0;
    m_track0AtEnd = m_playing[0] == nullptr || m_playing[0]->IsAtEnd(0) ? 1 : 0;
}

void CAtAnimList::StopTrack(int32_t track) {
    CAtAnimClip* clip = GetCurrentClip(track);
    if (clip != nullptr) clip->Stop(track);
    m_current[track] = -1;
    RefreshPlaying();
}

// Track 1 goes with it, so the second track is not left running without the first.
void CAtAnimList::StopTrack0() {
    StopTrack(1);
    StopTrack(0);
}

void CAtAnimList::StopTrack1() { StopTrack(1); }

void CAtAnimList::SetSpeed(float speed, int32_t track) {
    if (track < 0 || track >= MOTION_TRACKS) return;
    CAtAnimClip* clip = GetCurrentClip(track);
    if (clip == nullptr) return;
    // Track 1 runs at the asked speed times its blend ratio: 2.0 with a ratio of 0.25 gives 0.5.
    // Track 0 takes the speed as it is.
    clip->SetSpeed(track, track == 1 ? speed * m_track[1].m_ratio : speed);
}

// Decides the blend lengths, then starts the motions the request names. The fade is dropped when
// no track has a clip, as there is no pose to fade from. The result tells about track 0 only: a
// request that starts just track 1 returns false.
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
            // A motion started again from its own end cuts over without a fade, unless a link has
            // already set the length.
            if (!linked && clip0->IsAtEnd(0) && playing == wanted) blendA = blendB = 0.0f;
        }
    } else {
        blendA = blendB = 0.0f;
    }
    // Track 0 must go first: a change of its clip stops track 1, which would end a motion started
    // there just before.
    const bool started = PlayTrack(0, request.m_motion0, request, blendA, blendB);
    PlayTrack(1, request.m_motion1, request, blendA, blendB);
    // Comes after both tracks: PlayTrack captures the shown pose for the fade, and this call
    // overwrites that pose.
    if (started) BindToPackage(GetCurrentClip(0));
    return started;
}

void CAtAnimList::BindToPackage(const CAtAnimClip* clip) {
    PMeshInstance* instance = Instance();
    if (clip == nullptr || clip->GetPackage() == nullptr || instance == nullptr || m_storedPose == nullptr) return;
    // The play starts from the stored pose; most packages carry no bind pose
    // of their own, and then the stored pose stays as it is.
    const int32_t n = m_jointCount;
    // Puts the stored pose into the instance first, so that joints the package's nodes do not name
    // keep their stored matrices when the node pose is applied.
    for (int32_t j = 0; j < n; ++j) m_pose[j] = m_storedPose[j];
    Zodiv::PCluster* nodes = clip->GetPackage()->FindClipCluster(clip->GetMotion(0));
    if (vor::zodiv::FirstInstance<Zodiv::PScene::PNode>(nodes) == nullptr) return;
    vor::zodiv::ApplyNodePose(instance, nodes);
    // A package pose equal to the stored one needs no copy, and the list can go on reading the
    // shared rest pose.
    if (std::memcmp(static_cast<const void*>(m_pose), m_storedPose, size_t(n) * sizeof(Matrix4)) == 0) return;
    // The shared rest pose is the mesh's: a list bound elsewhere keeps its own.
    if (m_boundPose == nullptr) {
        // Allocated once and reused by later packages. If this fails, the stored pose stays the
        // one of before.
        m_boundPose = static_cast<Matrix4*>(Zodiv::AllocateAlignedMemory(size_t(n) * sizeof(Matrix4), 64));
        if (m_boundPose == nullptr) return;
    }
    for (int32_t j = 0; j < n; ++j) m_boundPose[j] = Matrix4(m_pose[j]);
    m_storedPose = m_boundPose;
}

// Starts the named motion from the first clip that has it and reports whether a play began. A
// motion already running on the track is left alone unless the request carries that track's
// restart flag.
bool CAtAnimList::PlayTrack(int32_t track, const CHash* name, CMotionRequest& request, float blendA, float blendB) {
    if (name == nullptr) return false;
    const uint8_t restart = track == 0 ? CMotionRequest::FLAG_RESTART_0 : CMotionRequest::FLAG_RESTART_1;
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) {
        CAtAnimClip* clip = m_clips[i];
        PAnimationClip* motion = clip != nullptr ? clip->FindMotion(NameHash(name->m_hash)) : nullptr;
        if (motion == nullptr) continue;
        if (clip->IsStarted(track) && clip->GetMotion(track) == motion && (request.m_flags & restart) == 0) return false;
        // Requests count in frames of a sixtieth of a second, clips in seconds: start frame 30 is
        // 0.5 s. The end goes back the other way, so a length of 1.5 s is reported to the caller
        // as frame 90.
        clip->Start(track, motion, (request.m_flags & CMotionRequest::FLAG_LOOP) != 0, request.m_startFrame / 60.0f,
                    track == 0 ? request.m_speed : 1.0f);
        if (track == 0) request.m_endFrame = clip->GetEndTime(0) * 60.0f;
        // A new motion from the same clip needs no stop, as Start has already replaced the old
        // one. Only a change of clip on track 0 also ends track 1.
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
            // Set after SetUpCrossFade, which resets the ratio to 1. A blendA of 6 and a blendB of
            // 2 give 6 / 8 = 0.75.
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
    // The bit says that the joint takes part in the track's fade: joint 37 is bit 5 of word 1.
    state.m_mask[joint / 32] |= 1u << (joint % 32);
}

// Keeps the matrix and its split in step. The split is made once at capture, which saves Blend the
// square roots for the starting pose in each frame of the fade.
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
    // A fade still running is taken over halfway: its joints are captured again as they now stand,
    // and the new fade starts from what is shown, without a jump. Otherwise the mask is cleared
    // and filled anew below.
    if (state.m_remaining > 0.0f) {
        for (int32_t j = 0; j < m_jointCount; ++j)
            if ((state.m_mask[j / 32] >> (j % 32)) & 1u) SetSnapshot(j, instance->m_currentPose[uint32_t(j)]);
    } else {
        for (uint32_t w = 0; w < words; ++w) state.m_mask[w] = 0;
    }
    state.m_blendA = state.m_copyA = blendA;
    state.m_blendB = state.m_copyB = blendB;
    // Remaining and initial start out equal, so the first weight is 0 and the first frame shows
    // the captured pose.
    state.m_remaining = state.m_initial = blendA + blendB;
    RefreshBlending(track);
    state.m_ratio = 1.0f;
    // For this pair of motions the root is not captured, so it takes the new motion's place at
    // once, unless a fade still running already had it in the mask.
    const bool skipRoot = Contains(state.m_previous, "downntrl_usu") && Contains(motion, "deficit_ntrl");
    const Zodiv::PGeometry::PMesh& mesh = *instance->m_mesh;
    // Joints of the previous motion count as well: those the new one does not move have to fade
    // back to the stored pose and would jump there otherwise.
    for (const PAnimationClip* clip : {motion, state.m_previous}) {
        if (clip == nullptr) continue;
        // A motion without channels names no joints, so the whole skeleton joins the fade.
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
    // Set at the very end, since the root test and the loop above still need the motion before
    // this one.
    state.m_previous = motion;
}

void CAtAnimList::Blend(int32_t track, float weight) {
    PMeshInstance* instance = Instance();
    const Track& state = m_track[track];
    if (m_playing[track] == nullptr || instance == nullptr || state.m_mask == nullptr) return;
    // A weight of 0 shows the captured pose and 1 the evaluated one; values outside are held at
    // these limits.
    const float w = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    // The masked joints in pairs. Rotation then scale per column, as the pose
    // was split: continuous at w = 1.
    PoseLanes from[2];
    Matrix4* pose[2];
    int32_t held = 0;
    for (int32_t j = 0; j < m_jointCount; ++j) {
        if (!((state.m_mask[j / 32] >> (j % 32)) & 1u)) continue;
        if (m_snapshotSplit != nullptr) {
            from[held].m_translation = _mm_loadu_ps(m_snapshotSplit[j].m_translation.m_elements);
            from[held].m_scale = _mm_loadu_ps(m_snapshotSplit[j].m_scale.m_elements);
            from[held].m_rotation = _mm_loadu_ps(m_snapshotSplit[j].m_rotation.m_elements);
        } else {
            from[held] = SplitLanes(m_snapshot[j]);
        }
        pose[held] = &m_pose[j];
        if (++held == 2) {
            CrossFade<2>(from, w, pose);
            held = 0;
        }
    }
    // An odd number of masked joints leaves one over: 7 make three pairs and this single one.
    if (held == 1) CrossFade<1>(from, w, pose);
}

void CAtAnimList::QueueRequest(const CMotionRequest& request) {
    const CHash* names[MOTION_TRACKS] = {request.m_motion0, request.m_motion1};
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (names[t] == nullptr) continue;
        CMotionRequest& slot = m_queued[t];
        // Each track gets its own copy that names just its own motion, so playing one slot does
        // not start the other track too. The name points at the list's own m_queuedNames, and a
        // later request for the same track replaces the waiting one.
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
    RefreshTrack0End();
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (!m_isQueued[t]) continue;
        // Played after the advance, so a motion started here begins at its start frame without
        // taking this frame's step. It also comes before the pose reset below, because the fade
        // has to capture the pose still on show.
        Play(m_queued[t]);
        m_isQueued[t] = 0;
    }
    PMeshInstance* instance = Instance();
    if (instance == nullptr) return;
    // The mesh's joint set as CAtMesh::CopyJointMatrices gives it: model
    // matrices, the root's world matrix first; unchanged records are not
    // copied again.
    if (m_recordsChanged != 0 && m_lastPose != nullptr && m_jointRecords != nullptr) {
        // The smaller of the two counts bounds the copy, so neither the records nor the last pose
        // are read or written past their end.
        const int32_t n = m_jointCount + 1 < m_jointRecordCount ? m_jointCount + 1 : m_jointRecordCount;
        for (int32_t k = 1; k < n; ++k) m_lastPose[k] = m_jointRecords[k].m_model;
        m_lastPose[0] = m_jointRecords[0].m_world;
        // Clears every bit but the one of value 2. While that one is set the mark never gets to 0,
        // and the records are copied in each frame.
        m_recordsChanged &= 2;
    }
    // Joints that the motion has no channel for are not written by the evaluation; without this
    // reset they would keep last frame's blended matrices.
    if (m_storedPose != nullptr)
        for (int32_t j = 0; j < m_jointCount; ++j) m_pose[j] = m_storedPose[j];
}

void CAtAnimList::Update(float dt) {
    // Most models have no sub-bone table: no call.
    if (m_subBoneOpen) m_subBone.Apply(GetCurrentMotion(0));
    if (m_blending == 0) return;
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        Track& state = m_track[t];
        if (state.m_remaining <= 0.0f) continue;
        // With 8 frames in all and 6 remaining the weight is 0.25. It is taken before this frame's
        // time is deducted.
        const float w = state.m_initial > 0.0f ? 1.0f - state.m_remaining / state.m_initial : 1.0f;
        m_weight[t] = w;
        if (w < 1.0f) Blend(t, w);
        float frames = dt * 60.0f;
        // The time is taken from blendB first and the rest from blendA: with 6 and 2 frames, a
        // step of 3 leaves 5 and 0.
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
        // Must follow each change of m_remaining, as the early return above relies on m_blending.
        RefreshBlending(t);
    }
}

void CAtAnimList::QueueTrack(int32_t track, Zodiv::PAnimation::PAnimationEvaluationQueue& queue) {
    // Only the track's current clip can have started on it.
    if (m_network[track] != nullptr) queue.enqueue(m_network[track]);
}

void CAtAnimList::EvaluateNow() {
    Zodiv::PAnimation::PAnimationNetworkInstance* slots[16];
    for (int32_t t = 0; t < MOTION_TRACKS; ++t) {
        if (m_network[t] == nullptr) continue;
        // The queue works on the local array and is drained before the next track, so track 1 is
        // evaluated after track 0 has finished.
        Zodiv::PAnimation::PAnimationEvaluationQueue queue(slots, 16);
        QueueTrack(t, queue);
        queue.drain();
    }
}

bool CAtAnimList::IsPlayingMotion(NameHash name) const {
    // Track 0 only: a face or an overlay on track 1 is not what the actor plays.
    for (uint32_t i = 0; i < m_clips.getCount(); ++i) {
        const CAtAnimClip* clip = m_clips[i];
        if (clip != nullptr && clip->IsStarted(0) && clip->GetMotion(0) != nullptr && MotionHash(clip->GetMotion(0)) == name)
            return true;
    }
    return false;
}

float CAtAnimList::GetEndTime() const {
    const CAtAnimClip* clip = GetCurrentClip(0);
    // Here -1 means that nothing runs on track 0, which sets it apart from a motion of length 0.
    return clip != nullptr && clip->IsStarted(0) ? clip->GetEndTime(0) : -1.0f;
}

float CAtAnimList::GetCurrentTime(int32_t track) const {
    const CAtAnimClip* clip = GetCurrentClip(track);
    return clip != nullptr ? clip->GetTime(track) : 0.0f;
}

void CAtAnimList::SetCurrentTime(int32_t track, float seconds) {
    if (CAtAnimClip* clip = GetCurrentClip(track)) clip->SetTime(track, seconds);
    // The jump may have reached or left the end of the motion, and the cached end marks would not
    // notice it before the next PreUpdate.
    RefreshTrack0End();
}

bool CAtAnimList::GetLastPoseMatrix(int32_t joint, Matrix4* out) const {
    // The joint is checked against the joint count and read one entry further on, because entry 0
    // holds the root's world matrix.
    if (m_lastPose == nullptr || joint < 0 || joint >= m_jointCount) return false;
    *out = m_lastPose[joint + 1];
    return true;
}

bool CAtAnimList::GetLastWorldMatrix(int32_t joint, Matrix4* out) const {
    Matrix4 model;
    if (!GetLastPoseMatrix(joint, &model)) return false;
    // Both matrices come from the same copy in PreUpdate, so the result belongs to one moment even
    // if the mesh has moved since.
    AffineMultiply(&m_lastPose[0], out, &model);
    return true;
}
