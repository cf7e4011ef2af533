/*
 * Flattens typed swing descriptions into the fixed-size records of a SwingBlockSource, sections 0
 * to 10, and gathers bone names into one list that the records point into by index.
 * BuildSwingBlock walks the descriptions in a fixed order, so equal input gives equal records and
 * equal name indices. WriteSwingBlock hands the result to the overload that takes a
 * SwingBlockSource. Fields that are not stored keep the zeros addRecord gave them. The pointer
 * from addRecord leads into its section's byte vector, so it is used up before another record
 * joins that section.
 */
#include "SwingBlockWriter.h"

#include <algorithm>

namespace {

// Gives each distinct bone name one index, in order of first use. It holds a reference to the
// block's own name list, so that list must outlive it.
class SwingNames {
public:
    explicit SwingNames(std::vector<std::string>& names) : m_names(names) {}
    int32_t Index(const std::string& name) {
        // An empty name is not stored but becomes -1, which the 16-bit bone fields hold as 0xFFFF.
        if (name.empty()) return -1;
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) return int32_t(i);
        m_names.push_back(name);
        return int32_t(m_names.size() - 1);
    }

private:
    std::vector<std::string>& m_names;
};

void PutSharedProfile(uint8_t* at, const SwingProfileDesc& p) {
    PutFloat(at + 0, p.m_pullRoot);
    PutFloat(at + 4, p.m_pullTip);
    PutFloat(at + 8, p.m_gainRoot);
    PutFloat(at + 12, p.m_gainTip);
    PutFloat(at + 16, p.m_retentionRoot);
    PutFloat(at + 20, p.m_retentionTip);
    PutFloat(at + 24, p.m_damping);
    PutFloat(at + 28, p.m_stretch);
    // The two bytes at 36 stay zero; the pass count is the 16-bit value at 38.
    PutInt(at + 32, p.m_pullMode);
    PutShort(at + 38, int16_t(p.m_collisionPasses));
}

void PutChain(uint8_t* at, const SwingChainDesc& c, SwingNames& names) {
    PutInt(at + 0, c.m_profile);
    for (int i = 0; i < 3; ++i) PutInt(at + 4 + 4 * i, c.m_axis[i] ? 1 : 0);
    PutInt(at + 16, c.m_guard ? 1 : 0);
    PutInt(at + 20, c.m_subdivisions);
    const size_t n = std::min<size_t>(c.m_bones.size(), 16);
    // With 5 bones and no override the count is 5, with 20 bones it is 16, and with an override of
    // 20 it is 20 though the entries past the real bones stay zero.
    PutInt(at + 24, c.m_boneCountOverride >= 0 ? c.m_boneCountOverride : int32_t(n));
    for (size_t b = 0; b < n; ++b) {
        // Radii may be fewer than bones; the rest get 0. The 16 floats from 28 end at 92, where
        // the 16 bone indices begin.
        PutFloat(at + 28 + 4 * b, b < c.m_radii.size() ? c.m_radii[b] : 0.0f);
        PutShort(at + 92 + 2 * b, int16_t(names.Index(c.m_bones[b])));
    }
}

}  // namespace

SwingBlockSource BuildSwingBlock(const SwingBlockDesc& desc) {
    SwingBlockSource source;
    SwingNames names(source.m_names);
    for (const SwingSpringDesc& s : desc.m_springs) {
        uint8_t* params = source.addRecord(0);
        PutFloat(params + 0, s.m_stiffness);
        PutFloat(params + 4, s.m_stiffnessVariation);
        PutFloat(params + 8, s.m_damping);
        PutFloat(params + 12, s.m_dampingVariation);
        for (int i = 0; i < 6; ++i) PutFloat(params + 24 + 4 * i, s.m_box[i]);
        for (int i = 0; i < 3; ++i) PutFloat(params + 48 + 4 * i, s.m_scale[i]);
    }
    // The count record exists only when there are springs, so a block without them leaves sections
    // 0 to 2 empty. Chains and groups follow the same rule.
    if (!desc.m_springs.empty()) PutInt(source.addRecord(1), int32_t(desc.m_springs.size()));
    for (size_t i = 0; i < desc.m_springs.size(); ++i) {
        uint8_t* bone = source.addRecord(2);
        const SwingSpringDesc& s = desc.m_springs[i];
        const size_t n = std::min<size_t>(s.m_bones.size(), 16);
        // Spring i names parameter record i, which works because both loops run over m_springs in
        // the same order.
        PutInt(bone + 0, int32_t(i));
        PutInt(bone + 4, int32_t(n));
        for (size_t b = 0; b < n; ++b) PutShort(bone + 8 + 2 * b, int16_t(names.Index(s.m_bones[b])));
    }
    for (const SwingProfileDesc& p : desc.m_chainProfiles) {
        uint8_t* at = source.addRecord(3);
        PutSharedProfile(at, p);
        PutInt(at + 40, p.m_colliderMask);
        PutFloat(at + 44, p.m_stretchLimit);
        PutInt(at + 48, p.m_wind ? 1 : 0);
    }
    if (!desc.m_chains.empty()) PutInt(source.addRecord(4), int32_t(desc.m_chains.size()));
    for (const SwingChainDesc& c : desc.m_chains) PutChain(source.addRecord(5), c, names);
    for (const SwingProfileDesc& p : desc.m_groupProfiles) {
        uint8_t* at = source.addRecord(6);
        PutSharedProfile(at, p);
        PutFloat(at + 40, p.m_linkRoot);
        PutFloat(at + 44, p.m_linkTip);
        PutInt(at + 48, p.m_edgeWrap ? 1 : 0);
        PutInt(at + 52, p.m_colliderMask);
    }
    if (!desc.m_groups.empty()) PutInt(source.addRecord(7), int32_t(desc.m_groups.size()));
    // Index in section 9 of the group's first chain. Groups of 4 and 3 chains store (4, 0) and (3,
    // 4), so the chains must be appended below in the same group order.
    int32_t first = 0;
    for (const SwingGroupDesc& g : desc.m_groups) {
        uint8_t* at = source.addRecord(8);
        PutInt(at + 0, int32_t(g.m_chains.size()));
        PutInt(at + 4, first);
        first += int32_t(g.m_chains.size());
    }
    for (const SwingGroupDesc& g : desc.m_groups)
        for (const SwingChainDesc& c : g.m_chains) PutChain(source.addRecord(9), c, names);
    for (const SwingColliderDesc& c : desc.m_colliders) {
        uint8_t* at = source.addRecord(10);
        for (int i = 0; i < 3; ++i) {
            PutFloat(at + 4 * i, c.m_offsetA[i]);
            PutFloat(at + 12 + 4 * i, c.m_offsetB[i]);
        }
        // An empty bone name is written as -1.
        PutInt(at + 24, names.Index(c.m_boneA));
        PutInt(at + 28, names.Index(c.m_boneB));
        PutInt(at + 32, int32_t(c.m_groups));
        PutFloat(at + 36, c.m_radius);
        PutFloat(at + 40, c.m_factor);
        PutShort(at + 44, c.m_horizontal ? 1 : 0);
        PutShort(at + 46, c.m_capsule ? 1 : 0);
    }
    return source;
}

// The inner call picks the overload for SwingBlockSource, so this does not call itself.
std::vector<uint8_t> WriteSwingBlock(const SwingBlockDesc& desc) { return WriteSwingBlock(BuildSwingBlock(desc)); }

SwingBlockDesc MakeSampleHeroineSwingDesc() {
    SwingBlockDesc desc;
    SwingSpringDesc pouch;
    pouch.m_stiffness = 0.25f;
    pouch.m_damping = 0.6f;
    for (float& edge : pouch.m_box) edge *= 0.5f;
    pouch.m_bones = {"Pouch"};
    desc.m_springs.push_back(pouch);

    SwingProfileDesc hair;
    hair.m_pullMode = 1;
    hair.m_colliderMask = 0x3;  // body and head
    hair.m_stretchLimit = 1.2f;
    hair.m_wind = true;
    desc.m_chainProfiles.push_back(hair);
    for (const char* side : {"HairL", "HairR"}) {
        // m_profile stays 0, the hair profile just added.
        SwingChainDesc chain;
        chain.m_subdivisions = 1;
        for (int i = 0; i < 4; ++i) {
            chain.m_bones.push_back(std::string(side) + char('0' + i));
            chain.m_radii.push_back(0.3f);
        }
        desc.m_chains.push_back(chain);
    }

    SwingProfileDesc skirt;
    skirt.m_pullMode = 3;
    skirt.m_colliderMask = 0x1;
    skirt.m_edgeWrap = true;
    skirt.m_linkRoot = 1.2f;
    skirt.m_linkTip = 1.5f;
    desc.m_groupProfiles.push_back(skirt);
    SwingGroupDesc group;
    for (int k = 0; k < 4; ++k) {
        SwingChainDesc chain;
        for (int i = 0; i < 3; ++i) {
            chain.m_bones.push_back("Skirt" + std::to_string(k) + "_" + std::to_string(i));
            chain.m_radii.push_back(0.4f);
        }
        group.m_chains.push_back(chain);
    }
    desc.m_groups.push_back(group);

    SwingColliderDesc body;
    body.m_capsule = true;
    body.m_boneA = "Hips";
    body.m_boneB = "Spine";
    body.m_radius = 1.0f;
    body.m_groups = 0x1;
    desc.m_colliders.push_back(body);
    SwingColliderDesc head;
    // Both ends name the head, so neither index is -1.
    head.m_boneA = "Head";
    head.m_boneB = "Head";
    head.m_radius = 1.2f;
    head.m_groups = 0x2;
    desc.m_colliders.push_back(head);
    return desc;
}
