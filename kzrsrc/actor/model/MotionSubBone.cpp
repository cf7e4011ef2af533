/*
 * Corrects a mesh's pose for the motions named in a binary table. The table is checked once and
 * read in place, so its bytes must stay alive; a binary search finds a motion's entry, which names
 * a base bone. Setup builds one group of joint offsets for each distinct base bone, from the
 * difference between that bone's cluster nodes and the mesh's default pose. Apply then finds the
 * motion's group and subtracts its offsets from the current pose, so Setup has to come first.
 */
#include "MotionSubBone.h"

#include <cstring>
#include <strings.h>

#include "Animation/ZodivAnimationChannel.h"
#include "Animation/ZodivAnimationClip.h"
#include "ClusterObject.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "SubBoneData.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

uint32_t ReadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadHalf(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool Refuse(const char** why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

// Case-blind compare of the motion name's first `length` characters with the key.
int CompareKey(const char* motion, const char* key, size_t length) { return strncasecmp(motion, key, length); }

// Whether one of the clip's channels targets the joint's name.
bool Animates(const Zodiv::PAnimation::PAnimationClip* clip, const char* joint) {
    if (clip == nullptr || joint == nullptr) return false;
    for (uint32_t c = 0; c < clip->getAnimationChannelCount(); ++c) {
        const char* target = clip->getAnimationChannel(c)->getTargetName();
        if (target != nullptr && std::strcmp(target, joint) == 0) return true;
    }
    return false;
}

}  // namespace

// ---- Table ----

bool CSubBoneTable::Open(const uint8_t* bytes, uint32_t size, const char** why) {
    // Closing first means that a refused table leaves this one closed instead of still holding the
    // previous bytes.
    Close();
    if (bytes == nullptr || size < subbonetable::HEADER_SIZE) return Refuse(why, "shorter than the header");
    const uint32_t count = ReadWord(bytes);
    const uint32_t entries = ReadWord(bytes + 4);
    const uint32_t offsets = ReadWord(bytes + 8);
    const uint32_t area = ReadWord(bytes + 12);
    if (count > 0x7FFFFFFFu) return Refuse(why, "a negative entry count");
    // The offset is tested before it is subtracted, so size - entries cannot wrap, and the product
    // is taken in 64 bits so that a huge count cannot wrap either.
    if (entries > size || uint64_t(count) * subbonetable::ENTRY_SIZE > size - entries) return Refuse(why, "entries past the table");
    if (offsets > area || area > size || (area - offsets) % 4 != 0) return Refuse(why, "string offsets outside the table");
    // The offset list ends where the string area begins, which gives the number of strings:
    // offsets at 64 and the area at 80 make 4.
    const uint32_t strings = (area - offsets) / 4;
    // Every string an entry names must lie whole inside the table.
    for (uint32_t i = 0; i < strings; ++i) {
        const uint32_t offset = ReadWord(bytes + offsets + 4 * i);
        // A string is a 16-bit length followed by its characters, so at least 2 bytes must remain.
        // With size 100, area 80 and offset 10 there are 10 bytes left, and the length may be 8 at
        // most.
        if (offset > size - area || size - area - offset < 2) return Refuse(why, "a string past the table");
        const uint32_t length = ReadHalf(bytes + area + offset);
        if (length > size - area - offset - 2) return Refuse(why, "a string past the table");
    }
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* entry = bytes + entries + e * subbonetable::ENTRY_SIZE;
        // GetMotionName and GetBaseBoneName rely on this: for an entry in range they always find a
        // string, so their callers copy the text without a null test.
        if (ReadHalf(entry) >= strings || ReadHalf(entry + 2) >= strings) return Refuse(why, "an entry names no string");
    }
    m_bytes = bytes;
    m_size = size;
    m_count = int32_t(count);
    m_entries = entries;
    m_stringOffsets = offsets;
    m_stringArea = area;
    m_stringCount = strings;
    return true;
}

// The text points into the table and no terminator is checked for, so callers must go by the
// length and copy it out before using it as a C string.
const char* CSubBoneTable::GetString(uint32_t index, int32_t* length) const {
    if (m_bytes == nullptr || index >= m_stringCount) return nullptr;
    const uint32_t offset = ReadWord(m_bytes + m_stringOffsets + 4 * index);
    const uint8_t* text = m_bytes + m_stringArea + offset;
    if (length != nullptr) *length = ReadHalf(text);
    return reinterpret_cast<const char*>(text + 2);
}

const char* CSubBoneTable::GetMotionName(int32_t entry, int32_t* length) const {
    if (entry < 0 || entry >= m_count) return nullptr;
    return GetString(ReadHalf(m_bytes + m_entries + uint32_t(entry) * subbonetable::ENTRY_SIZE), length);
}

const char* CSubBoneTable::GetBaseBoneName(int32_t entry, int32_t* length) const {
    if (entry < 0 || entry >= m_count) return nullptr;
    return GetString(ReadHalf(m_bytes + m_entries + uint32_t(entry) * subbonetable::ENTRY_SIZE + 2), length);
}

// The search needs the entries sorted by motion name without regard to case. Only as many
// characters as the key has are compared, so a key "run" also matches the motion "RUN_fast". If
// several keys fit, the one probed first wins.
int32_t CSubBoneTable::FindMotion(const char* motion) const {
    if (motion == nullptr || m_count == 0) return -1;
    int32_t low = 0, high = m_count - 1;
    char key[subbonetable::KEY_MAX + 1];
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        int32_t length = 0;
        const char* text = GetMotionName(middle, &length);
        if (length > subbonetable::KEY_MAX) length = subbonetable::KEY_MAX;
        std::memcpy(key, text, size_t(length));
        key[length] = '\0';
        const int order = CompareKey(motion, key, size_t(length));
        if (order == 0 && length > 0) return middle;
        if (order == 0 || order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

// ---- Corrector ----

bool CMotionSubBone::Setup(const uint8_t* table, uint32_t size, Zodiv::PRendering::PMeshInstance* mesh) {
    m_mesh = mesh;
    m_groupCount = 0;
    if (!m_table.Open(table, size)) return false;
    // A sound table without a mesh still counts as success; no groups are made and Apply returns
    // early.
    if (mesh == nullptr || mesh->m_mesh == nullptr) return true;
    const Zodiv::PGeometry::PMesh& shape = *mesh->m_mesh;
    for (int32_t e = 0; e < m_table.GetCount() && m_groupCount < GROUP_MAX; ++e) {
        int32_t length = 0;
        const char* text = m_table.GetBaseBoneName(e, &length);
        char name[subbonetable::KEY_MAX + 1];
        if (length > subbonetable::KEY_MAX) length = subbonetable::KEY_MAX;
        std::memcpy(name, text, size_t(length));
        name[length] = '\0';
        const int32_t index = TSubBoneData::FindIndex(name);
        bool known = false;
        // Several motions may share a base bone, so a bone that already has a group is skipped and
        // does not use up another of the GROUP_MAX places.
        for (int32_t g = 0; g < m_groupCount && !known; ++g) known = m_groups[g].m_baseBone == index;
        if (known || index < 0) continue;
        Group& group = m_groups[m_groupCount++];
        group.m_baseBone = index;
        group.m_count = 0;
        Zodiv::PCluster* cluster = TSubBoneData::GetCluster(index);
        // The group is already counted here, so a bone without a cluster keeps an empty group and
        // later entries naming it are passed over as known.
        if (cluster == nullptr) continue;
        vor::zodiv::ForEachInstance<Zodiv::PScene::PNode>(cluster, [&](Zodiv::PScene::PNode* node) {
            if (group.m_count >= OFFSET_MAX) return false;
            if (node->getName().text() == nullptr) return true;
            const int32_t joint = shape.findMatrix(node->getName().text());
            if (joint < 0 || uint32_t(joint) >= shape.m_defaultPose.getCount()) return true;
            // A node at x 1.5 whose joint rests at 1.0 in the default pose gives an offset of 0.5.
            // Zero differences are not stored, which leaves the OFFSET_MAX places to joints that
            // need moving.
            const Vector3 offset =
                node->getLocalMatrix().getTranslation() - shape.m_defaultPose[uint32_t(joint)].getTranslation();
            if (offset.getX() == 0.0f && offset.getY() == 0.0f && offset.getZ() == 0.0f) return true;
            Offset& entry = group.m_offsets[group.m_count++];
            entry.m_offset[0] = offset.getX();
            entry.m_offset[1] = offset.getY();
            entry.m_offset[2] = offset.getZ();
            entry.m_offset[3] = 0.0f;
            entry.m_joint = joint;
            return true;
        });
    }
    return true;
}

// Changes the current pose in place, so it should run once on each newly animated pose; a second
// call on the same pose subtracts the offsets again.
void CMotionSubBone::Apply(const Zodiv::PAnimation::PAnimationClip* motion) {
    if (motion == nullptr || m_mesh == nullptr || m_mesh->m_mesh == nullptr || !m_table.IsOpen()) return;
    const int32_t entry = m_table.FindMotion(motion->getName().text());
    if (entry < 0) return;
    int32_t length = 0;
    const char* text = m_table.GetBaseBoneName(entry, &length);
    char name[subbonetable::KEY_MAX + 1];
    if (length > subbonetable::KEY_MAX) length = subbonetable::KEY_MAX;
    std::memcpy(name, text, size_t(length));
    name[length] = '\0';
    // The name was cut to the same KEY_MAX as in Setup, so both reach the same index. An unknown
    // bone gives a negative index, which no group holds, and the pose is left alone.
    const int32_t index = TSubBoneData::FindIndex(name);
    const Group* group = nullptr;
    for (int32_t g = 0; g < m_groupCount && group == nullptr; ++g)
        if (m_groups[g].m_baseBone == index) group = &m_groups[g];
    if (group == nullptr) return;
    const Zodiv::PArray<Zodiv::PString, 8>& names = m_mesh->m_mesh->m_matrixNames;
    for (int32_t k = 0; k < group->m_count; ++k) {
        const Offset& offset = group->m_offsets[k];
        const uint32_t joint = uint32_t(offset.m_joint);
        if (joint >= m_mesh->getPoseCount() || joint >= names.getCount()) continue;
        // Joints the clip does not drive are left out: their matrix is not rewritten by this
        // motion, and repeated calls would push them further by the offset each time.
        if (!Animates(motion, names[joint].text())) continue;
        Matrix4& local = m_mesh->m_currentPose[joint];
        const Vector3 v(offset.m_offset[0], offset.m_offset[1], offset.m_offset[2]);
        Vector3 turned;
        // The offset is turned by the joint's current rotation before it is subtracted. With a
        // quarter turn about Z, (1, 0, 0) becomes (0, 1, 0), so a translation of (5, 2, 0) ends as
        // (5, 1, 0).
        AffineRotateVector(&local, &turned, &v);
        local.setTranslation(local.getTranslation() - turned);
    }
}
