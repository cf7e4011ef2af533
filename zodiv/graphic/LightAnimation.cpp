/*
 * Turns up to three lights of a cluster by quaternion keys of an animation clip and, apart from
 * that, poses a mesh instance from the nodes of a cluster. Setup collects lights and channels into
 * slots, Start lines the clock up, Update reads the clock and writes the light matrices, and Reset
 * lets go of everything. A light and a channel belong together when they share a slot number. The
 * light pointers are borrowed from the cluster, so Reset or a new Setup has to come before that
 * cluster is freed.
 */
#include "LightAnimation.h"

#include <cstring>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "ClusterObject.h"
#include "DrawingUtility.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingLight.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Serialization/ZodivCluster.h"
#include "ShadowSetup.h"
#include "ZodivClassDescriptor.h"
#include "ZodivMatrix.h"

namespace vor::zodiv {

using Zodiv::PAnimation::PAnimationChannel;
using Zodiv::PAnimation::PAnimationClip;
using Zodiv::PAnimation::PTimeController;
using Zodiv::PRendering::PLight;

namespace {

// The position in this table is the slot number. Channels find their slot by these names, while
// lights take theirs by their order in the cluster, so the two orders have to agree.
constexpr const char* CHANNEL_NAMES[LightAnimation::LIGHT_SLOTS] = {
    "light_base_directionalLight1", "light_base_chara_light_game1", "light_base_chara_light_game2"};

// The shadow must not stay on a light whose cluster may go next.
void LetShadowGo(PLight* light) {
    // The comparison leaves a shadow alone that has since been bound to another light.
    if (light != nullptr && GetShadowLight() == light) ClearShadowLight(light);
}

}  // namespace

LightAnimation::LightAnimation(Zodiv::PArray<PLight*>* lights) : m_lightList(lights) {}

PLight* LightAnimation::GetLight(int32_t slot) const {
    return slot >= 0 && slot < LIGHT_SLOTS ? m_lights[slot] : nullptr;
}
PAnimationChannel* LightAnimation::GetChannel(int32_t slot) const {
    return slot >= 0 && slot < LIGHT_SLOTS ? m_channels[slot] : nullptr;
}

bool LightAnimation::Setup(Zodiv::PCluster* cluster, PAnimationClip* chosen) {
    // Has to run before the slots are emptied: m_lights[0] is the record of which light the shadow
    // was bound to.
    LetShadowGo(m_lights[0]);
    m_playing = 0;
    m_clip = nullptr;
    m_cluster = nullptr;
    for (int32_t i = 0; i < LIGHT_SLOTS; ++i) {
        m_channels[i] = nullptr;
        m_lights[i] = nullptr;
    }
    PAnimationClip* clip = chosen != nullptr ? chosen : FindFirstAnimationClip(cluster);
    // Leaving here keeps m_clip null, and with that Start and Update do nothing.
    if (clip == nullptr || FindFirstAnimationSet(cluster) == nullptr) return false;
    m_clip = clip;
    m_cluster = cluster;

    uint32_t count = 0;
    // The first pass counts so that the list can be sized once, and the second fills it. With 5
    // lights all 5 enter the list and the first 3 also take the slots.
    ForEachInstance<PLight>(cluster, [&](PLight*) { ++count; });
    if (m_lightList != nullptr && m_lightList->resize(count) == Zodiv::PE_NOERR) {
        uint32_t i = 0;
        ForEachInstance<PLight>(cluster, [&](PLight* light) {
            (*m_lightList)[i] = light;
            if (i < uint32_t(LIGHT_SLOTS)) m_lights[i] = light;
            ++i;
        });
    }
    // This passes null when the cluster has no light or the list could not be sized.
    SetShadowLight(m_lights[0]);

    for (uint32_t c = 0; c < clip->getAnimationChannelCount(); ++c) {
        PAnimationChannel* channel = clip->getAnimationChannel(c);
        if (channel == nullptr || channel->m_index != 0 || channel->getTargetName() == nullptr) continue;
        // The lights are turned by quaternions: keys of another width would be read past their end.
        if (channel->m_keyType == nullptr || channel->m_keyType->m_componentCount != 4) continue;
        for (int32_t slot = 0; slot < LIGHT_SLOTS; ++slot) {
            // When two channels carry the same name, the later one in the clip wins.
            if (std::strcmp(channel->getTargetName(), CHANNEL_NAMES[slot]) == 0) m_channels[slot] = channel;
        }
    }

    m_clock.m_parent = nullptr;
    m_clock.m_scale = 1.0f;
    m_clock.m_offset = -PTimeController::GetGlobalTime();
    float start = 0.0f, end = 0.0f;
    // A range that cannot be read becomes 0 to 0, so playing stops at the first Update after
    // Start.
    if (clip->getTimeRange(&start, &end) != Zodiv::PE_NOERR) start = end = 0.0f;
    m_startTime = start;
    m_endTime = end;
    m_currentTime = start;
    return true;
}

void LightAnimation::Start() {
    if (m_clip == nullptr || m_playing != 0) return;
    const float t = m_currentTime >= m_endTime ? m_startTime : m_currentTime;
    // Chosen so that the clock reads t at this moment. With a global time of 100 and t = 2.5 the
    // offset is -97.5, and half a second later the clock gives 3.0.
    m_clock.m_offset = t - PTimeController::GetGlobalTime();
    m_playing = 1;
}

void LightAnimation::Update() {
    if (m_clip == nullptr) return;
    if (m_playing != 0) {
        m_currentTime = m_clock.getTime();
        // Just the playing stops here. The lights are still written below, in this call and in
        // later ones, from the time reached last; between Setup and Start they are held at the
        // start frame in the same way.
        if (m_currentTime >= m_endTime) m_playing = 0;
    }
    // The cast cuts the fraction off: 0.5 s gives frame 30, and 0.049 s gives 2.94 and so frame 2.
    // There is no blending between neighbouring keys.
    const int32_t frame = int32_t(m_currentTime * 60.0f);
    if (frame < 0) return;
    for (int32_t slot = 0; slot < LIGHT_SLOTS; ++slot) {
        PLight* light = m_lights[slot];
        PAnimationChannel* channel = m_channels[slot];
        if (light == nullptr || channel == nullptr || light->m_localToWorldMatrix == nullptr) continue;
        const float* key = channel->getValueKey(uint32_t(frame));
        if (key == nullptr) continue;
        // The key holds a rotation and no position, so the position is taken from the current
        // matrix before that is replaced.
        const Vectormath::Aos::Vector3 t = light->m_localToWorldMatrix->getMatrix4().getTranslation();
        const float position[3] = {t.getX(), t.getY(), t.getZ()};
        Vectormath::Aos::Matrix4 matrix;
        QuatToMatrix(&matrix, key, position);
        light->m_localToWorldMatrix->setMatrix(matrix);
    }
}

void LightAnimation::Reset() {
    LetShadowGo(m_lights[0]);
    m_playing = 0;
    m_clip = nullptr;
    m_cluster = nullptr;
    for (int32_t i = 0; i < LIGHT_SLOTS; ++i) {
        m_channels[i] = nullptr;
        m_lights[i] = nullptr;
    }
    m_startTime = m_endTime = m_currentTime = 0.0f;
    // The list belongs to whoever passed it to the constructor, so it is emptied here and not
    // freed.
    if (m_lightList != nullptr) m_lightList->resize(0);
}

void ApplyNodePose(Zodiv::PRendering::PMeshInstance* pose, Zodiv::PCluster* cluster) {
    if (pose == nullptr || pose->m_mesh == nullptr || cluster == nullptr) return;
    Zodiv::PGeometry::PMesh& mesh = *pose->m_mesh;
    ForEachInstance<Zodiv::PScene::PNode>(cluster, [&](Zodiv::PScene::PNode* node) {
        const char* name = node->getName().text();
        if (name == nullptr || name[0] == '\0') return;
        const int32_t index = mesh.findMatrix(name);
        // The same index is used on the default pose and on the current pose, so it has to lie
        // inside both arrays.
        if (index < 0 || uint32_t(index) >= mesh.m_defaultPose.getCount() ||
            uint32_t(index) >= pose->m_currentPose.getCount()) {
            return;
        }
        const Vectormath::Aos::Matrix4 local = node->getLocalMatrix();
        const Vectormath::Aos::Matrix4 base = mesh.m_defaultPose[uint32_t(index)];
        Vectormath::Aos::Matrix4 out;
        // One diagonal element that is exactly zero is enough to fall back to the default pose.
        if (local.getCol0().getX() == 0.0f || local.getCol1().getY() == 0.0f || local.getCol2().getZ() == 0.0f) {
            out = base;
        } else if (std::strcmp(name, "root") == 0) {
            // This is the one entry that takes its translation from the node, so the place of the
            // whole figure comes from here.
            out = local;
        } else {
            // With its translation removed, the node can turn and scale the entry but not shift
            // it: the product keeps the translation of the default pose.
            Vectormath::Aos::Matrix4 turn = local;
            turn.setTranslation(Vectormath::Aos::Vector3(0.0f, 0.0f, 0.0f));
            AffineMultiply(&base, &out, &turn);
        }
        pose->m_currentPose[uint32_t(index)] = out;
    });
}

}  // namespace vor::zodiv
