#pragma once
// Typed records of the packed swing block: spring bones with their
// parameters, chain profiles and chains, group profiles (side links, edge
// wrap) with their chains, and colliders on named bones. The builder turns
// them into a SwingBlockSource, bone names into the block's name table.
#include <cstdint>
#include <string>
#include <vector>

#include "ModelDataWriter.h"

struct SwingSpringDesc {
    float m_stiffness = 0.2f;
    float m_stiffnessVariation = 0.0f;
    float m_damping = 0.5f;
    float m_dampingVariation = 0.0f;
    float m_box[6] = {-2.0f, 2.0f, -2.0f, 2.0f, -2.0f, 2.0f};
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    std::vector<std::string> m_bones;
};

// The fields chain and group profiles share.
struct SwingProfileDesc {
    float m_pullRoot = 1.6333334f;
    float m_pullTip = 0.8166667f;
    float m_gainRoot = 0.6f;
    float m_gainTip = 0.6f;
    float m_retentionRoot = 0.5f;
    float m_retentionTip = 0.5f;
    float m_damping = 1.0f;
    float m_stretch = 1.0f;
    int32_t m_pullMode = 0;
    uint16_t m_collisionPasses = 1;
    int32_t m_colliderMask = 0;
    // Chain profiles only.
    float m_stretchLimit = 1.0f;
    bool m_wind = false;
    // Group profiles only.
    float m_linkRoot = 3.0f;
    float m_linkTip = 3.0f;
    bool m_edgeWrap = false;
};

struct SwingChainDesc {
    int32_t m_profile = 0;
    bool m_axis[3] = {false, false, false};  // all clear: every axis free
    bool m_guard = true;
    int32_t m_subdivisions = 0;
    std::vector<std::string> m_bones;  // at most 16 are written
    std::vector<float> m_radii;
    // Written as the bone count when not negative (records may claim more
    // bones than they hold).
    int32_t m_boneCountOverride = -1;
};

struct SwingGroupDesc {
    std::vector<SwingChainDesc> m_chains;  // the first gives profile, axes and guard
};

struct SwingColliderDesc {
    float m_offsetA[3] = {0.0f, 0.0f, 0.0f};
    float m_offsetB[3] = {0.0f, 0.0f, 0.0f};
    std::string m_boneA;  // empty: the model origin
    std::string m_boneB;
    uint32_t m_groups = 1;
    float m_radius = 1.0f;
    float m_factor = 0.0f;
    bool m_horizontal = false;
    bool m_capsule = false;
};

struct SwingBlockDesc {
    std::vector<SwingSpringDesc> m_springs;
    std::vector<SwingProfileDesc> m_chainProfiles;
    std::vector<SwingChainDesc> m_chains;
    std::vector<SwingProfileDesc> m_groupProfiles;
    std::vector<SwingGroupDesc> m_groups;
    std::vector<SwingColliderDesc> m_colliders;
};

SwingBlockSource BuildSwingBlock(const SwingBlockDesc& desc);
std::vector<uint8_t> WriteSwingBlock(const SwingBlockDesc& desc);

// The sample heroine's swing over a figure of joints "Hips" (root), "Spine",
// "Head"; hair chains "HairL0".."HairL3" and "HairR0".."HairR3" under the
// head, a skirt of four chains "Skirt<k>_0".."Skirt<k>_2" under the hips, a
// spring bone on "Pouch" and a body capsule and head sphere.
SwingBlockDesc MakeSampleHeroineSwingDesc();
