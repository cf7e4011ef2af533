/*
 * Turns a block of bytes into springs, chains and chain groups and moves them once per Update.
 * CSwingData checks the block, copies it and rewrites its bone references from name-table indices
 * to skeleton joints; CSwingSet builds the parts from that copy and keeps pointers into it, so the
 * copy must live as long as the parts. ShareColliders gives the chains the collider buffers of
 * this set or of another. Update then makes the palette, places the colliders and steps springs,
 * chains and groups in that order, later parts reading the joints that earlier ones wrote.
 */
#include "SwingSet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "SpringBone.h"
#include "SwingChainGroup.h"
#include "PoseMath.h"


namespace {

// Little-endian, put together byte by byte, so records may lie at an odd address and the host's
// byte order does not matter. The shifts are unsigned because one into the sign bit of an int
// would not be well defined in older C++.
int32_t ReadInt(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

float ReadFloat(const uint8_t* p) {
    return std::bit_cast<float>(uint32_t(ReadInt(p)));
}

// The cast brings back the sign: bytes FF FF read as -1, which the rest of the code takes as no
// bone.
int16_t ReadShort(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

void WriteShort(uint8_t* p, int16_t v) {
    p[0] = uint8_t(uint16_t(v) & 0xFF);
    p[1] = uint8_t(uint16_t(v) >> 8);
}

void WriteInt(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Returns false so that a check can report and leave in one statement. The pointer is stored as it
// is, so the text must be a literal or live as long.
bool Fail(const char** why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

// ---- Reader ----

CSwingData::~CSwingData() { Release(); }

// The header, name and section pointers point into m_copy, so they are cleared together with it.
void CSwingData::Release() {
    delete[] m_copy;
    delete[] m_remap;
    m_copy = nullptr;
    m_remap = nullptr;
    m_header = m_names = nullptr;
    for (const uint8_t*& section : m_sections) section = nullptr;
    m_nameCount = 0;
    m_length = 0;
}

// Checks the whole block in the caller's memory before copying it. The layout is a header of
// section counts, the sections back to back in index order, then the bone-name table. Since the
// old data is released first, a failure leaves the reader empty. The rest of the class reads the
// copy with few checks of its own, so a new field that is used as an index or a count needs its
// check here.
bool CSwingData::Read(const uint8_t* block, uint32_t length, const char** why) {
    Release();
    if (block == nullptr || length < swingblock::HEADER_SIZE) return Fail(why, "shorter than the header");
    uint64_t at = swingblock::HEADER_SIZE;
    uint64_t starts[swingblock::SECTION_COUNT] = {};
    int32_t counts[swingblock::SECTION_COUNT] = {};
    for (int32_t s = 0; s < swingblock::SECTION_COUNT; ++s) {
        counts[s] = ReadInt(block + 4 * s);
        starts[s] = at;
        // A count of zero or less takes no room. Three records of 40 bytes would move the next
        // section on by 120; the sum is 64-bit, so a huge count cannot wrap round and pass the
        // test below.
        if (counts[s] > 0) at += uint64_t(counts[s]) * swingblock::RECORD_SIZE[s];
        if (at > length) return Fail(why, "a section runs past the block");
    }
    // The bone-name table: count, offset array, string area.
    const uint64_t table = at;
    // The table starts with three 4-byte fields, 12 bytes in all, which must be inside the block
    // before they are read.
    if (table + 12 > length) return Fail(why, "no bone-name table");
    const int32_t nameCount = ReadInt(block + table);
    const int32_t offsetArray = ReadInt(block + table + 4);
    const int32_t stringArea = ReadInt(block + table + 8);
    // Has to come before the casts to unsigned below, which would turn a negative field into a
    // huge one.
    if (nameCount < 0 || offsetArray < 0 || stringArea < 0) return Fail(why, "a negative name-table field");
    if (table + uint64_t(offsetArray) + uint64_t(nameCount) * 4 > length) return Fail(why, "name offsets past the block");
    for (int32_t i = 0; i < nameCount; ++i) {
        const int32_t offset = ReadInt(block + table + uint64_t(offsetArray) + 4 * uint64_t(i));
        const uint64_t name = table + uint64_t(stringArea) + uint64_t(offset);
        if (offset < 0 || name + 2 > length) return Fail(why, "a name past the block");
        const uint16_t size = uint16_t(block[name] | block[name + 1] << 8);
        // A name is a 2-byte length, its text and one byte more: a text of 5 takes 8 bytes.
        if (name + 2 + size + 1 > length) return Fail(why, "a name past the block");
    }
    // Every reference must name a table entry (or be negative) and every
    // record index stay inside its section.
    auto boneOk = [&](int32_t bone) { return bone < nameCount; };
    for (int32_t r = 0; r < counts[swingblock::SECTION_SPRING_BONES]; ++r) {
        const uint8_t* record = block + starts[swingblock::SECTION_SPRING_BONES] + uint64_t(r) * swingblock::RECORD_SIZE[swingblock::SECTION_SPRING_BONES];
        const int32_t params = ReadInt(record);
        const int32_t n = ReadInt(record + 4);
        if (params < 0 || params >= counts[swingblock::SECTION_SPRING_PARAMS]) return Fail(why, "a spring bone without parameters");
        // Refused rather than cut, because RemapBones goes through this count as it stands and the
        // record has bones for 16.
        if (n < 0 || n > 16) return Fail(why, "a spring bone of too many bones");
        for (int32_t b = 0; b < n; ++b)
            if (!boneOk(ReadShort(record + 8 + 2 * b))) return Fail(why, "a bone outside the name table");
    }
    // Chains of both kinds share one record layout; what differs is the section their profile
    // index points into.
    for (int32_t s : {int32_t(swingblock::SECTION_CHAINS), int32_t(swingblock::SECTION_GROUP_CHAINS)}) {
        for (int32_t r = 0; r < counts[s]; ++r) {
            const uint8_t* record = block + starts[s] + uint64_t(r) * swingblock::RECORD_SIZE[s];
            const int32_t profile = ReadInt(record);
            const int32_t profiles = s == swingblock::SECTION_CHAINS ? counts[swingblock::SECTION_CHAIN_PROFILES] : counts[swingblock::SECTION_GROUP_PROFILES];
            if (profile < 0 || profile >= profiles) return Fail(why, "a chain without its profile");
            int32_t n = ReadInt(record + 24);
            if (n < 0) return Fail(why, "a chain of a negative bone count");
            // A larger count is let through here, so the other readers of chain records,
            // RemapBones and ReadChainRecord, must cut it to 16 as well.
            if (n > 16) n = 16;
            for (int32_t b = 0; b < n; ++b)
                if (!boneOk(ReadShort(record + 92 + 2 * b))) return Fail(why, "a bone outside the name table");
        }
    }
    for (int32_t r = 0; r < counts[swingblock::SECTION_GROUPS]; ++r) {
        const uint8_t* record = block + starts[swingblock::SECTION_GROUPS] + uint64_t(r) * swingblock::RECORD_SIZE[swingblock::SECTION_GROUPS];
        const int32_t n = ReadInt(record);
        const int32_t first = ReadInt(record + 4);
        // Added in 64 bits, since two large 32-bit values could overflow to a negative sum and
        // pass.
        if (n < 0 || first < 0 || int64_t(first) + n > counts[swingblock::SECTION_GROUP_CHAINS])
            return Fail(why, "a group outside its chains");
    }
    for (int32_t r = 0; r < counts[swingblock::SECTION_COLLIDERS]; ++r) {
        const uint8_t* record = block + starts[swingblock::SECTION_COLLIDERS] + uint64_t(r) * swingblock::RECORD_SIZE[swingblock::SECTION_COLLIDERS];
        if (!boneOk(ReadInt(record + 24)) || !boneOk(ReadInt(record + 28))) return Fail(why, "a collider bone outside the name table");
    }
    // The float fields: stiffness, damping and the box and scale of the spring
    // parameters; the rates, damping, stretch and links of the profiles; the
    // chains' radii; the colliders' offsets, radius and place between ends.
    struct FloatRun {
        // A stretch of count floats that begins offset bytes into each record of the section.
        int32_t section;
        uint32_t offset, count;
    };
    // For chains, 16 floats from byte 28 reach to byte 91, right before the bones at 92. A float
    // field added to a record needs an entry here to be checked.
    static constexpr FloatRun kFloats[] = {
        {swingblock::SECTION_SPRING_PARAMS, 0, 4}, {swingblock::SECTION_SPRING_PARAMS, 24, 9},
        {swingblock::SECTION_CHAIN_PROFILES, 0, 8}, {swingblock::SECTION_CHAIN_PROFILES, 44, 1},
        {swingblock::SECTION_GROUP_PROFILES, 0, 8}, {swingblock::SECTION_GROUP_PROFILES, 40, 2},
        {swingblock::SECTION_CHAINS, 28, 16},       {swingblock::SECTION_GROUP_CHAINS, 28, 16},
        {swingblock::SECTION_COLLIDERS, 0, 6},      {swingblock::SECTION_COLLIDERS, 36, 2},
    };
    for (const FloatRun& run : kFloats) {
        for (int32_t r = 0; r < counts[run.section]; ++r) {
            const uint8_t* record = block + starts[run.section] + uint64_t(r) * swingblock::RECORD_SIZE[run.section];
            // An infinity or NaN would spread from one node to whatever is computed from it and
            // stay in the positions from step to step.
            for (uint32_t i = 0; i < run.count; ++i)
                if (!std::isfinite(ReadFloat(record + run.offset + 4 * i)))
                    return Fail(why, "a value that is not finite");
        }
    }
    const struct {
        int32_t head, items;
    } heads[3] = {{swingblock::SECTION_SPRING_HEAD, swingblock::SECTION_SPRING_BONES}, {swingblock::SECTION_CHAIN_HEAD, swingblock::SECTION_CHAINS}, {swingblock::SECTION_GROUP_HEAD, swingblock::SECTION_GROUPS}};
    for (const auto& head : heads) {
        if (counts[head.head] <= 0) continue;
        // The head says how many of the records are in use. It may be fewer than there are, but
        // not more, so the build loops can fetch records by index without meeting null.
        const int32_t n = ReadInt(block + starts[head.head]);
        if (n < 0 || n > counts[head.items]) return Fail(why, "a list head beyond its records");
    }

    // A copy of its own, because RemapBones rewrites the records and the parts use and change the
    // profiles in place; the caller's block stays as it was and may be freed.
    m_copy = new (std::nothrow) uint8_t[length];
    if (m_copy == nullptr) return Fail(why, "out of memory");
    std::memcpy(m_copy, block, length);
    m_length = length;
    m_header = m_copy;
    for (int32_t s = 0; s < swingblock::SECTION_COUNT; ++s) m_sections[s] = counts[s] > 0 ? m_copy + starts[s] : nullptr;
    m_names = m_copy + table;
    m_nameCount = nameCount;
    return true;
}

// Negative counts read as 0 here just as Read gave them no room.
int32_t CSwingData::GetCount(int32_t section) const {
    if (m_header == nullptr || section < 0 || section >= swingblock::SECTION_COUNT) return 0;
    const int32_t n = ReadInt(m_header + 4 * section);
    return n > 0 ? n : 0;
}

const uint8_t* CSwingData::GetSection(int32_t section) const {
    return section >= 0 && section < swingblock::SECTION_COUNT ? m_sections[section] : nullptr;
}

// Null for an empty section or an index outside it, so a caller that has not checked the index
// must test the result.
const uint8_t* CSwingData::GetRecord(int32_t section, int32_t index) const {
    const uint8_t* base = GetSection(section);
    if (base == nullptr || index < 0 || index >= GetCount(section)) return nullptr;
    return base + uint64_t(index) * swingblock::RECORD_SIZE[section];
}

int32_t CSwingData::GetSpringBoneCount() const {
    const uint8_t* head = GetSection(swingblock::SECTION_SPRING_HEAD);
    return head != nullptr ? ReadInt(head) : 0;
}

int32_t CSwingData::GetChainCount() const {
    const uint8_t* head = GetSection(swingblock::SECTION_CHAIN_HEAD);
    return head != nullptr ? ReadInt(head) : 0;
}

int32_t CSwingData::GetGroupCount() const {
    const uint8_t* head = GetSection(swingblock::SECTION_GROUP_HEAD);
    return head != nullptr ? ReadInt(head) : 0;
}

// The offsets were checked in Read, so a valid index is enough. The text comes with its length and
// should be read by that, not up to a zero byte.
const char* CSwingData::GetName(int32_t index, int32_t* length) const {
    if (m_names == nullptr || index < 0 || index >= m_nameCount) return nullptr;
    const int32_t offsetArray = ReadInt(m_names + 4);
    const int32_t stringArea = ReadInt(m_names + 8);
    const int32_t offset = ReadInt(m_names + offsetArray + 4 * index);
    const uint8_t* name = m_names + stringArea + offset;
    if (length != nullptr) *length = int32_t(uint16_t(name[0] | name[1] << 8));
    return reinterpret_cast<const char*>(name + 2);
}

int32_t CSwingData::GetRemapped(int32_t index) const {
    return m_remap != nullptr && index >= 0 && index < m_nameCount ? m_remap[index] : -1;
}

// Looks up each table name in the mesh and replaces the bone references in the copy with joint
// indices. Load calls it once, right after Read: afterwards the records no longer hold name
// indices, so a second run would look up joints as if they were names.
void CSwingData::RemapBones(const Zodiv::PRendering::PMeshInstance* skeleton) {
    if (m_copy == nullptr || skeleton == nullptr || skeleton->m_mesh == nullptr) return;
    delete[] m_remap;
    m_remap = new (std::nothrow) int32_t[size_t(m_nameCount) + 1];
    if (m_remap == nullptr) return;
    // A name the mesh lacks takes the joint of the last name that was found, or joint 0 before the
    // first. If name 0 is joint 7 and name 1 is missing, both map to 7.
    int32_t current = 0;
    char name[swingblock::BONE_NAME_MAX + 1];
    for (int32_t i = 0; i < m_nameCount; ++i) {
        int32_t length = 0;
        const char* text = GetName(i, &length);
        // Longer names are cut to fit the buffer, which has one place more for the closing zero
        // that findMatrix is given.
        if (length > swingblock::BONE_NAME_MAX) length = swingblock::BONE_NAME_MAX;
        std::memcpy(name, text, size_t(length));
        name[length] = '\0';
        const int32_t found = skeleton->m_mesh->findMatrix(name);
        if (found >= 0) current = found;
        m_remap[i] = current;
    }
    // Negative references mean no bone and are kept as they are.
    auto remap = [&](int32_t bone) { return bone >= 0 ? m_remap[bone] : bone; };
    for (int32_t r = 0; r < GetCount(swingblock::SECTION_SPRING_BONES); ++r) {
        uint8_t* record = const_cast<uint8_t*>(GetRecord(swingblock::SECTION_SPRING_BONES, r));
        const int32_t n = ReadInt(record + 4);
        for (int32_t b = 0; b < n; ++b) WriteShort(record + 8 + 2 * b, int16_t(remap(ReadShort(record + 8 + 2 * b))));
    }
    for (int32_t s : {int32_t(swingblock::SECTION_CHAINS), int32_t(swingblock::SECTION_GROUP_CHAINS)}) {
        for (int32_t r = 0; r < GetCount(s); ++r) {
            uint8_t* record = const_cast<uint8_t*>(GetRecord(s, r));
            int32_t n = ReadInt(record + 24);
            // The same cut as in Read: slots past 16 are not bones but whatever follows them in
            // the record.
            if (n > 16) n = 16;
            for (int32_t b = 0; b < n; ++b) WriteShort(record + 92 + 2 * b, int16_t(remap(ReadShort(record + 92 + 2 * b))));
        }
    }
    for (int32_t r = 0; r < GetCount(swingblock::SECTION_COLLIDERS); ++r) {
        uint8_t* record = const_cast<uint8_t*>(GetRecord(swingblock::SECTION_COLLIDERS, r));
        WriteInt(record + 24, remap(ReadInt(record + 24)));
        WriteInt(record + 28, remap(ReadInt(record + 28)));
    }
}

// A collider carries a bit mask and may belong to several groups: a mask of 5 counts in groups 0
// and 2. The result sizes the buffers that BuildColliders fills, so both must pick records by the
// same tests on mask and kind.
int32_t CSwingData::CountColliders(int32_t group, int32_t kind) const {
    if (group < 0 || group >= swingblock::COLLIDER_GROUPS) return 0;
    int32_t n = 0;
    for (int32_t r = 0; r < GetCount(swingblock::SECTION_COLLIDERS); ++r) {
        const uint8_t* record = GetRecord(swingblock::SECTION_COLLIDERS, r);
        const uint32_t groups = uint32_t(ReadInt(record + 32));
        const int32_t type = int32_t(uint16_t(record[46] | record[47] << 8));
        if ((groups & (1u << group)) != 0 && type == kind) ++n;
    }
    return n;
}

// ---- Set ----

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The skeleton's arrays as the parts take them: bind and current local
// matrices and parents, over the joints all three have.
struct SwingSkeleton {
    const Zodiv::PMatrix4* m_bind = nullptr;
    Zodiv::PMatrix4* m_local = nullptr;
    const int32_t* m_parents = nullptr;
    uint32_t m_count = 0;
};

// With 60 poses, 58 bind matrices and 58 parents the count is 58, so one bound serves the three
// arrays. Without an instance, a mesh or joints the result is empty, with null pointers. The
// pointers belong to the mesh and the instance and are fetched anew by each user instead of being
// stored.
SwingSkeleton SkeletonOf(Zodiv::PRendering::PMeshInstance* instance) {
    SwingSkeleton skeleton;
    if (instance == nullptr || instance->m_mesh == nullptr) return skeleton;
    Zodiv::PGeometry::PMesh& mesh = *instance->m_mesh;
    uint32_t count = instance->getPoseCount();
    count = std::min(count, mesh.m_defaultPose.getCount());
    count = std::min(count, mesh.m_matrixParents.getCount());
    if (count == 0) return skeleton;
    skeleton.m_bind = mesh.m_defaultPose.getData();
    skeleton.m_local = instance->m_currentPose.getData();
    skeleton.m_parents = mesh.m_matrixParents.getData();
    skeleton.m_count = count;
    return skeleton;
}

// Gives either a joint inside the skeleton or -1, so callers can index with a result of 0 or more
// without another check.
int32_t ParentOf(const SwingSkeleton& skeleton, int32_t joint) {
    if (joint < 0 || uint32_t(joint) >= skeleton.m_count) return -1;
    const int32_t parent = skeleton.m_parents[joint];
    return parent >= 0 && uint32_t(parent) < skeleton.m_count ? parent : -1;
}

// A chain record's bones and radii (at most the 16 the record holds).
struct ChainRecord {
    // Holds its own copies of the bones and radii. Group descriptions point into these arrays, so
    // a record has to stay in place while a description of it is in use.
    int16_t m_bones[16];
    float m_radii[16];
    int32_t m_boneCount;
    int32_t m_subdivisions;
    uint32_t m_axisBits;
    bool m_guard;
    int32_t m_profile;
};

ChainRecord ReadChainRecord(const uint8_t* record) {
    ChainRecord chain = {};
    chain.m_profile = ReadInt(record);
    // Three separate flags become bits 0 to 2: set, clear, set gives 5.
    chain.m_axisBits = (ReadInt(record + 4) != 0 ? 1u : 0u) | (ReadInt(record + 8) != 0 ? 2u : 0u) |
                       (ReadInt(record + 12) != 0 ? 4u : 0u);
    chain.m_guard = ReadInt(record + 16) != 0;
    chain.m_subdivisions = ReadInt(record + 20);
    chain.m_boneCount = std::clamp(ReadInt(record + 24), 0, 16);
    // The 16 slots are read whatever the bone count says; users go by m_boneCount, and the slots
    // past it have no meaning.
    for (int32_t b = 0; b < 16; ++b) {
        chain.m_radii[b] = ReadFloat(record + 28 + 4 * b);
        chain.m_bones[b] = ReadShort(record + 92 + 2 * b);
    }
    return chain;
}

}  // namespace

CSwingSet::~CSwingSet() { Release(); }

// Grows but does not shrink. Growing throws the old matrices away, which is fine for buffers
// refilled in each Update. When memory runs out the capacity is back at 0, so the next call tries
// again.
Matrix4* CSwingSet::PaletteBuffer::Reserve(uint32_t count) {
    if (count > m_capacity) {
        Release();
        m_matrices = new (std::nothrow) Matrix4[count];
        if (m_matrices == nullptr) return nullptr;
        m_capacity = count;
    }
    return m_matrices;
}

void CSwingSet::PaletteBuffer::Release() {
    delete[] m_matrices;
    m_matrices = nullptr;
    m_capacity = 0;
}

CSpringBone& CSwingSet::GetSpringBone(int32_t index) { return m_springBones[index]; }
CSwingChainGroup& CSwingSet::GetGroup(int32_t index) { return m_groups[index]; }

// Does nothing while data is held. A block that Read refuses is dropped, and Load may be called
// again; if building the parts fails, the data stays, the set is not ready, and Release is needed
// before another Load.
void CSwingSet::Load(Zodiv::PRendering::PMeshInstance* skeleton, Zodiv::PRendering::PMeshInstance* colliderSkeleton,
                     const uint8_t* block, uint32_t length) {
    if (skeleton == nullptr || block == nullptr || skeleton->getPoseCount() == 0 || m_data != nullptr) return;
    m_skeleton = skeleton;
    m_colliderSkeleton = colliderSkeleton;
    m_data = new CSwingData;
    if (m_data == nullptr) return;
    if (!m_data->Read(block, length)) {
        delete m_data;
        m_data = nullptr;
        return;
    }
    // Must come before the parts are built, as they take their bones from the records and expect
    // joint indices.
    m_data->RemapBones(skeleton);
    if (!BuildParts()) return;
    m_ready = 1;
}

// Springs, chains and groups come first, since the batches and palette marks are worked out from
// the finished chains. On false the set is half built; the pointers and counts already stored are
// what Release needs to free it.
bool CSwingSet::BuildParts() {
    const SwingSkeleton skeleton = SkeletonOf(m_skeleton);
    CSwingData& data = *m_data;
    // Records live in the reader's copy; the profiles are used in place.
    const int32_t springs = std::max(0, data.GetSpringBoneCount());
    if (springs > 0) {
        m_springBones = new CSpringBone[size_t(springs)];
        if (m_springBones == nullptr) return false;
        m_springCount = springs;
        for (int32_t i = 0; i < springs; ++i) {
            const uint8_t* record = data.GetRecord(swingblock::SECTION_SPRING_BONES, i);
            const uint8_t* params = data.GetRecord(swingblock::SECTION_SPRING_PARAMS, ReadInt(record));
            m_springBones[i].SetParams(reinterpret_cast<const CSpringParams*>(params));
            int16_t bones[16];
            // Read has refused larger counts, so the clamp just keeps the index inside the local
            // array.
            const int32_t n = std::clamp(ReadInt(record + 4), 0, 16);
            for (int32_t b = 0; b < n; ++b) bones[b] = ReadShort(record + 8 + 2 * b);
            m_springBones[i].Setup(bones, n);
        }
    }

    const int32_t chains = std::max(0, data.GetChainCount());
    if (chains > 0) {
        m_chains = new CSwingChain[size_t(chains)];
        if (m_chains == nullptr) return false;
        m_chainCount = chains;
        for (int32_t i = 0; i < chains; ++i) {
            const ChainRecord record = ReadChainRecord(data.GetRecord(swingblock::SECTION_CHAINS, i));
            // The profile is used for writing too: ResetStretch sets its stretch through the
            // chain. Chains that name the same profile record share that change.
            auto* profile = reinterpret_cast<CSwingChainProfile*>(
                const_cast<uint8_t*>(data.GetRecord(swingblock::SECTION_CHAIN_PROFILES, record.m_profile)));
            CSwingChain& chain = m_chains[i];
            chain.Setup(skeleton.m_bind, skeleton.m_parents, skeleton.m_count, record.m_bones, record.m_radii,
                        record.m_boneCount, record.m_subdivisions, nullptr);
            chain.SetProfile(&profile->m_base);
            chain.SetStretchLimit(profile->m_stretchLimit);
            chain.SetWind(profile->m_wind != 0);
            chain.SetAxisBits(record.m_axisBits);
            chain.SetGuard(record.m_guard);
        }
    }

    const int32_t groups = std::max(0, data.GetGroupCount());
    if (groups > 0) {
        m_groups = new CSwingChainGroup[size_t(groups)];
        if (m_groups == nullptr) return false;
        m_groupCount = groups;
        for (int32_t i = 0; i < groups; ++i) {
            const uint8_t* group = data.GetRecord(swingblock::SECTION_GROUPS, i);
            const int32_t n = ReadInt(group);
            const int32_t first = ReadInt(group + 4);
            // Such a group gets no chains and stays in its first state, where its Step returns at
            // once.
            if (n <= 0) continue;
            // The descriptions point at the arrays inside these records, so both are kept until
            // Setup has returned and then freed.
            ChainRecord* records = new (std::nothrow) ChainRecord[size_t(n)];
            CSwingGroupChainDesc* descs = new (std::nothrow) CSwingGroupChainDesc[size_t(n)];
            if (records == nullptr || descs == nullptr) {
                delete[] records;
                delete[] descs;
                return false;
            }
            for (int32_t k = 0; k < n; ++k) {
                records[k] = ReadChainRecord(data.GetRecord(swingblock::SECTION_GROUP_CHAINS, first + k));
                descs[k] = {records[k].m_bones, records[k].m_radii, records[k].m_boneCount, records[k].m_subdivisions};
            }
            CSwingChainGroup& target = m_groups[i];
            target.Setup(skeleton.m_bind, skeleton.m_parents, skeleton.m_count, descs, n);
            // The group's profile, axis bits and guard come from its first chain's record; those
            // fields in the other chains' records are not used.
            target.SetProfile(reinterpret_cast<CSwingGroupProfile*>(
                const_cast<uint8_t*>(data.GetRecord(swingblock::SECTION_GROUP_PROFILES, records[0].m_profile))));
            for (int32_t k = 0; k < target.GetChainCount(); ++k) {
                target.GetChain(k).SetAxisBits(records[0].m_axisBits);
                target.GetChain(k).SetGuard(records[0].m_guard);
            }
            delete[] records;
            delete[] descs;
        }
        // One joint stands for all groups: the parent of the first bone in the first chain of
        // group 0. It stays -1 if that group or chain is empty or the bone has no parent, and the
        // groups then step from the base matrix alone.
        m_groupParentBone = -1;
        const uint8_t* group = data.GetRecord(swingblock::SECTION_GROUPS, 0);
        if (ReadInt(group) > 0) {
            const ChainRecord chain = ReadChainRecord(data.GetRecord(swingblock::SECTION_GROUP_CHAINS, ReadInt(group + 4)));
            if (chain.m_boneCount > 0) m_groupParentBone = ParentOf(skeleton, chain.m_bones[0]);
        }
    }

    if (!MarkBatches()) return false;
    MarkPaletteReads();

    for (int32_t g = 0; g < swingblock::COLLIDER_GROUPS; ++g) {
        ColliderGroup& colliders = m_colliders[g];
        const int32_t spheres = data.CountColliders(g, 0);
        const int32_t capsules = data.CountColliders(g, 1);
        // Two copies of each buffer: 0 without the actor's translation, for the groups, and 1 with
        // it, for the single chains. The trailing () zeroes them, so a step before the first
        // BuildColliders reads defined values.
        for (int32_t space = 0; space < 2; ++space) {
            if (spheres > 0) {
                colliders.m_spheres[space] = new (std::nothrow) CSwingSphere[size_t(spheres)]();
                if (colliders.m_spheres[space] == nullptr) return false;
            }
            if (capsules > 0) {
                colliders.m_capsules[space] = new (std::nothrow) CSwingCapsule[size_t(capsules)]();
                if (colliders.m_capsules[space] == nullptr) return false;
            }
        }
        colliders.m_sphereCount = spheres;
        colliders.m_capsuleCount = capsules;
    }
    return true;
}

void CSwingSet::StopBorrowing() {
    if (m_lender != nullptr) {
        // Walks the links themselves rather than the sets, so taking out the first borrower needs
        // no special case.
        for (CSwingSet** at = &m_lender->m_borrowers; *at != nullptr; at = &(*at)->m_nextBorrower) {
            if (*at == this) {
                *at = m_nextBorrower;
                break;
            }
        }
        // The slots point at the lender's buffers, which may be freed once this set is off its
        // list.
        ClearChainSlots();
    }
    m_lender = nullptr;
    m_nextBorrower = nullptr;
    m_externalColliders = 0;
}

void CSwingSet::ClearChainSlots() {
    for (int32_t i = 0; i < m_chainCount; ++i) m_chains[i].ClearSlots();
    for (int32_t i = 0; i < m_groupCount; ++i)
        for (int32_t k = 0; k < m_groups[i].GetChainCount(); ++k) m_groups[i].GetChain(k).ClearSlots();
}

void CSwingSet::Release() {
    StopBorrowing();
    // The sets whose chains hold this one's collider buffers let go of them
    // before the buffers are freed.
    while (m_borrowers != nullptr) {
        // Takes the borrowers off the front one at a time. They go back to placing their own
        // colliders, but their chains collide with nothing until ShareColliders fills the slots
        // again.
        CSwingSet* borrower = m_borrowers;
        m_borrowers = borrower->m_nextBorrower;
        borrower->m_nextBorrower = nullptr;
        borrower->m_lender = nullptr;
        borrower->m_externalColliders = 0;
        borrower->ClearChainSlots();
    }
    for (PaletteBuffer& buffer : m_palettes) buffer.Release();
    delete[] m_paletteNeeds;
    m_paletteNeeds = nullptr;
    m_paletteNeedsCount = 0;
    delete[] m_batchStarts;
    m_batchStarts = nullptr;
    delete[] m_paletteSteps;
    m_paletteSteps = nullptr;
    m_paletteStepCount = 0;
    delete m_data;
    m_data = nullptr;
    delete[] m_springBones;
    delete[] m_chains;
    delete[] m_groups;
    m_springBones = nullptr;
    m_chains = nullptr;
    m_groups = nullptr;
    m_springCount = m_chainCount = m_groupCount = 0;
    for (ColliderGroup& colliders : m_colliders) {
        for (int32_t space = 0; space < 2; ++space) {
            delete[] colliders.m_spheres[space];
            delete[] colliders.m_capsules[space];
        }
        // Nulls the pointers just freed along with the counts, so a second Release, such as the
        // destructor's, finds nothing to free.
        colliders = ColliderGroup();
    }
    m_groupParentBone = -1;
    m_ready = 0;
    m_paused = m_resetPending = m_wind = m_stretch = 0;
    m_steps = 0;
}

void CSwingSet::Pause() {
    if (!m_ready) return;
    m_paused = 1;
    for (int32_t i = 0; i < m_springCount; ++i) m_springBones[i].Pause();
    for (int32_t i = 0; i < m_chainCount; ++i) m_chains[i].Pause();
    for (int32_t i = 0; i < m_groupCount; ++i) m_groups[i].Pause();
}

void CSwingSet::Resume() {
    if (!m_ready) return;
    m_paused = 0;
    for (int32_t i = 0; i < m_springCount; ++i) m_springBones[i].Resume();
    for (int32_t i = 0; i < m_chainCount; ++i) m_chains[i].Resume();
    for (int32_t i = 0; i < m_groupCount; ++i) m_groups[i].Resume();
}

// Asks the parts to reset and leaves the work to them; the pending mark lasts until the next
// Update. The chains' stage wind is restarted here, while the groups do that in their own
// RequestReset.
void CSwingSet::ResetPose() {
    if (!m_ready) return;
    m_resetPending = 1;
    for (int32_t i = 0; i < m_springCount; ++i) m_springBones[i].RequestReset();
    for (int32_t i = 0; i < m_chainCount; ++i) {
        m_chains[i].RequestReset();
        m_chains[i].GetStageWind().Reset();
    }
    for (int32_t i = 0; i < m_groupCount; ++i) m_groups[i].RequestReset();
}

// Switches the chains' stretch A along with the wind and restarts their own wind when turned on,
// not when turned off. The groups' chains are not told.
void CSwingSet::SetWindEnable(bool on) {
    if (!m_ready) return;
    m_wind = on ? 1 : 0;
    for (int32_t i = 0; i < m_chainCount; ++i) {
        m_chains[i].SetStretchEnableA(on);
        if (on) m_chains[i].GetOwnWind().Reset();
    }
}

void CSwingSet::SetStretchEnable(bool on) {
    if (!m_ready) return;
    m_stretch = on ? 1 : 0;
    for (int32_t i = 0; i < m_chainCount; ++i) m_chains[i].SetStretchEnableB(on);
}

// Writes 1 into the profiles in the reader's copy, so the stretch that was loaded is gone until
// the block is loaded again.
void CSwingSet::ResetStretch() {
    if (!m_ready) return;
    m_wind = 0;
    for (int32_t i = 0; i < m_chainCount; ++i) {
        m_chains[i].GetProfile()->m_stretch = 1.0f;
        m_chains[i].SetStretchEnableA(false);
    }
}

// Points the chains' slots at the collider buffers of another set, or of this one for null or
// itself. The old loan is ended first, so a set is on one lender's list at most. Being on that
// list is what lets the lender's Release clear these slots before it frees the buffers.
void CSwingSet::ShareColliders(CSwingSet* other) {
    StopBorrowing();
    const CSwingSet* chosen = other != nullptr ? other : this;
    m_externalColliders = other != nullptr && other != this ? 1 : 0;
    if (m_data == nullptr) return;
    if (m_externalColliders != 0) {
        m_lender = other;
        m_nextBorrower = other->m_borrowers;
        other->m_borrowers = this;
    }
    auto fill = [&](CSwingChain& chain, int32_t mask, int32_t space) {
        // Cleared first, so that groups outside the mask do not keep pointers from an earlier
        // call. Slot g holds collider group g.
        chain.ClearSlots();
        for (int32_t g = 0; g < swingblock::COLLIDER_GROUPS; ++g) {
            if ((uint32_t(mask) & (1u << g)) == 0) continue;
            const ColliderGroup& colliders = chosen->m_colliders[g];
            CSwingColliderSlot slot;
            slot.m_spheres = colliders.m_spheres[space];
            // A count of 0 goes with a null buffer, so loops over the slot do not touch it.
            slot.m_sphereCount = slot.m_spheres != nullptr ? colliders.m_sphereCount : 0;
            slot.m_capsules = colliders.m_capsules[space];
            slot.m_capsuleCount = slot.m_capsules != nullptr ? colliders.m_capsuleCount : 0;
            chain.SetSlot(g, slot);
        }
    };
    for (int32_t i = 0; i < m_chainCount; ++i) {
        const ChainRecord record = ReadChainRecord(m_data->GetRecord(swingblock::SECTION_CHAINS, i));
        const uint8_t* profile = m_data->GetRecord(swingblock::SECTION_CHAIN_PROFILES, record.m_profile);
        // The mask is read from byte 40 of the profile record. Single chains take copy 1, which
        // includes the actor's translation.
        fill(m_chains[i], profile != nullptr ? ReadInt(profile + 40) : 0, 1);
    }
    for (int32_t i = 0; i < m_groupCount; ++i) {
        const CSwingGroupProfile* profile = m_groups[i].GetProfile();
        // Groups step around the origin, so they take copy 0, without the translation.
        for (int32_t k = 0; k < m_groups[i].GetChainCount(); ++k) fill(m_groups[i].GetChain(k), profile->m_colliderMask, 0);
    }
}

void CSwingSet::BuildColliders(const Matrix4* colliderPalette, const float* position, const float* rotation) {
    if (!m_ready || colliderPalette == nullptr) return;
    const float zero[4] = {};
    if (position == nullptr) position = zero;
    if (rotation == nullptr) rotation = zero;
    // The caller's palette is the collider skeleton's pose.
    BuildColliders(colliderPalette, SkeletonOf(m_colliderSkeleton).m_count, position, SwingRotation(rotation));
}

// Moves the colliders from bone space into the buffers that the slots point at. The buffers are
// overwritten in place, so borrowing sets see the new places without calling ShareColliders again.
void CSwingSet::BuildColliders(const Matrix4* colliderPalette, uint32_t count, const float* position,
                               const Matrix4& turn) {
    if (!m_ready || colliderPalette == nullptr) return;
    // W is 0, so adding the move leaves the W of a point alone, while the offsets below carry 1 so
    // that the matrices' translation applies to them.
    const Vector4 move(position[0], position[1], position[2], 0.0f);
    // The next free index per group, for spheres and capsules. It starts at 0 in each call and
    // follows record order, so a collider keeps its index from frame to frame.
    int32_t filled[swingblock::COLLIDER_GROUPS][2] = {};
    // Colliders mostly hang on a few bones: each bone's turned matrix is
    // made once for a run of ends on it.
    const Matrix4* lastJoint = nullptr;
    Matrix4 lastTurned{};  // set on the first call; zeroed only for the compiler
    // Remembers one joint by its address. Ends on bones 4, 4, 4, 9 cost two multiplications; ends
    // that alternate between two bones cost one each time.
    auto turned = [&](int32_t bone) -> const Matrix4& {
        const Matrix4& joint = SwingJointOf(colliderPalette, bone, count);
        if (&joint != lastJoint) {
            lastTurned = posemath::Multiply(turn, joint);
            lastJoint = &joint;
        }
        return lastTurned;
    };
    for (int32_t r = 0; r < m_data->GetCount(swingblock::SECTION_COLLIDERS); ++r) {
        const uint8_t* record = m_data->GetRecord(swingblock::SECTION_COLLIDERS, r);
        const Vector4 offsetA(ReadFloat(record), ReadFloat(record + 4), ReadFloat(record + 8), 1.0f);
        const Vector4 offsetB(ReadFloat(record + 12), ReadFloat(record + 16), ReadFloat(record + 20), 1.0f);
        // The first end is transformed before the second matrix is asked for, because turned
        // returns a reference to one shared matrix that the next call may overwrite.
        const Vector4 a = posemath::Transform(turned(ReadInt(record + 24)), offsetA);
        const Vector4 b = posemath::Transform(turned(ReadInt(record + 28)), offsetB);
        const uint32_t groups = uint32_t(ReadInt(record + 32));
        const float radius = ReadFloat(record + 36);
        const float factor = ReadFloat(record + 40);
        // A 16-bit flag: either byte being non-zero sets it.
        const uint8_t horizontal = (record[44] | record[45]) != 0 ? 1 : 0;
        const int32_t kind = int32_t(uint16_t(record[46] | record[47] << 8));
        for (int32_t g = 0; g < swingblock::COLLIDER_GROUPS; ++g) {
            if ((groups & (1u << g)) == 0) continue;
            ColliderGroup& colliders = m_colliders[g];
            // The limit is the count that sized the buffer, and a group without spheres has a null
            // buffer and a limit of 0, so nothing is written there.
            if (kind == 0 && filled[g][0] < colliders.m_sphereCount) {
                const int32_t at = filled[g][0]++;
                // The factor places the sphere between its ends: with ends at 0 and 10 a factor of
                // 0.25 puts the centre at 2.5. Capsules use both ends and ignore the factor.
                const Vector4 centre = a + (b - a) * factor;
                colliders.m_spheres[0][at] = {centre, radius, horizontal};
                colliders.m_spheres[1][at] = {centre + move, radius, horizontal};
            } else if (kind == 1 && filled[g][1] < colliders.m_capsuleCount) {
                const int32_t at = filled[g][1]++;
                colliders.m_capsules[0][at] = {a, b, radius};
                colliders.m_capsules[1][at] = {a + move, b + move, radius};
            }
        }
    }
}

// Advances the set by one frame: palette, then colliders, then parts, each step reading the one
// before. Null position or rotation counts as zeros. A palette passed in is written to as well,
// despite the const, since the parts store their new bone matrices in it.
void CSwingSet::Update(const Matrix4& base, const float* position, const float* rotation, const Matrix4* palette,
                       const Matrix4* colliderPalette) {
    if (!m_ready) return;
    ++m_steps;
    m_resetPending = 0;
    const float zero[4] = {};
    if (position == nullptr) position = zero;
    if (rotation == nullptr) rotation = zero;
    const SwingSkeleton skeleton = SkeletonOf(m_skeleton);
    // Without palettes the set builds them from the current local matrices;
    // entry -1 is the identity that stands for "no bone".
    // The buffers stay from frame to frame.
    Matrix4* work = const_cast<Matrix4*>(palette);
    if (work == nullptr && skeleton.m_count > 0) {
        // One matrix more than there are joints: joint 0 is at built + 1, which leaves room for
        // the identity at index -1.
        Matrix4* built = m_palettes[0].Reserve(skeleton.m_count + 1);
        if (built == nullptr) return;
        // With a plan just the joints the parts need are made; without one, the whole skeleton.
        if (MarkPaletteNeeds(skeleton.m_count) && m_paletteSteps != nullptr)
            RunSwingPalette(built, skeleton.m_local, m_paletteSteps, m_paletteStepCount);
        else
            BuildSwingPalette(built, skeleton.m_local, skeleton.m_parents, skeleton.m_count);
        work = built + 1;
    }
    // The collider bones are read only as far as the palette they are read
    // from goes: the pose counts of a skeleton may exceed its palette.
    const SwingSkeleton body = SkeletonOf(m_colliderSkeleton);
    uint32_t colliderCount = body.m_count;
    if (colliderPalette == nullptr && m_externalColliders == 0) {
        // When the colliders sit on this skeleton, or on none, the palette just made serves them
        // too, and the bound changes with it.
        if (m_colliderSkeleton == m_skeleton || body.m_count == 0) {
            colliderPalette = work;
            colliderCount = skeleton.m_count;
        } else {
            Matrix4* builtColliders = m_palettes[1].Reserve(body.m_count + 1);
            // If memory runs out the palette stays null, BuildColliders returns at once and the
            // colliders keep their last places.
            if (builtColliders != nullptr) {
                BuildSwingPalette(builtColliders, body.m_local, body.m_parents, body.m_count);
                colliderPalette = builtColliders + 1;
            }
        }
    }
    const Matrix4 turn = SwingRotation(rotation);
    // Borrowed colliders are left to their owner, so this set's chains see them where the lender
    // last placed them. To collide with this frame's places the lender has to be updated first.
    if (m_externalColliders == 0) BuildColliders(colliderPalette, colliderCount, position, turn);
    if (work != nullptr) StepParts(base, position, rotation, turn, work, skeleton.m_count, palette == nullptr);
}

// Cuts the chains, in their given order, into runs that can be stepped side by side. Within a run
// no chain writes a joint that another one reads or writes. If chains 0 and 1 are independent and
// chain 2 hangs on a joint chain 0 writes, the marks are 1, 0, 1.
bool CSwingSet::MarkBatches() {
    if (m_chainCount <= 0) return true;
    m_batchStarts = new (std::nothrow) uint8_t[size_t(m_chainCount)];
    const SwingSkeleton skeleton = SkeletonOf(m_skeleton);
    // The extra entry keeps the array from being empty when there are no joints.
    uint8_t* marks = new (std::nothrow) uint8_t[size_t(skeleton.m_count) + 1]();
    if (m_batchStarts == nullptr || marks == nullptr) {
        delete[] marks;
        return false;
    }
    // marks[joint]: bit 0 written by a chain of the batch, bit 1 read by one
    // (the parent of one of its bones).
    enum : uint8_t { WRITTEN = 1, READ = 2 };
    std::vector<int32_t> touched;
    int32_t inBatch = 0;
    for (int32_t i = 0; i < m_chainCount; ++i) {
        const CSwingChain& chain = m_chains[i];
        uint16_t written[CSwingChain::MAX_BONES];
        const int32_t n = chain.GetWrittenBones(written);
        int32_t reads[CSwingChain::MAX_BONES + 1];
        int32_t readCount = 0;
        reads[readCount++] = ParentOf(skeleton, chain.GetFirstBone());
        for (int32_t k = 0; k < n; ++k) reads[readCount++] = ParentOf(skeleton, written[k]);
        bool clash = false;
        // A write clashes with any earlier mark, a read just with a write, so chains hanging on
        // the same parent can share a batch. The chain's own marks are added further down, so it
        // cannot clash with itself.
        for (int32_t k = 0; k < n; ++k)
            if (written[k] < skeleton.m_count && marks[written[k]] != 0) clash = true;
        for (int32_t k = 0; k < readCount; ++k)
            if (reads[k] >= 0 && (marks[reads[k]] & WRITTEN) != 0) clash = true;
        // A chain that steps in no batch (one node) changes nothing.
        if (chain.GetNodeCount() > 1 && (clash || inBatch == CSwingChain::MAX_TOGETHER)) {
            // Clears the joints that were marked instead of the whole array; a joint listed twice
            // does no harm.
            for (int32_t joint : touched) marks[joint] = 0;
            touched.clear();
            inBatch = 0;
        }
        // One-node chains get a value too, but it has no effect, as StepParts passes over them
        // before looking at it.
        m_batchStarts[i] = inBatch == 0 ? 1 : 0;
        if (chain.GetNodeCount() <= 1) continue;
        ++inBatch;
        for (int32_t k = 0; k < n; ++k) {
            if (written[k] >= skeleton.m_count) continue;
            marks[written[k]] |= WRITTEN;
            touched.push_back(written[k]);
        }
        for (int32_t k = 0; k < readCount; ++k) {
            if (reads[k] < 0) continue;
            marks[reads[k]] |= READ;
            touched.push_back(reads[k]);
        }
    }
    delete[] marks;
    return true;
}

// Tells each single chain which of its bones other parts read from the palette, so that it knows
// which entries it has to keep up to date there.
void CSwingSet::MarkPaletteReads() {
    const SwingSkeleton skeleton = SkeletonOf(m_skeleton);
    // reads[joint]: how many times the parts read the joint's palette entry
    // in a step, chains through the parents of their bones, after the
    // colliders are placed.
    std::vector<int32_t> reads(size_t(skeleton.m_count) + 1, 0);
    auto read = [&](int32_t joint, int32_t times) {
        if (joint >= 0 && uint32_t(joint) < skeleton.m_count) reads[size_t(joint)] += times;
    };
    auto chainReads = [&](const CSwingChain& chain, int32_t times) {
        if (chain.GetNodeCount() <= 1) return;
        read(ParentOf(skeleton, chain.GetFirstBone()), times);
        uint16_t written[CSwingChain::MAX_BONES];
        const int32_t n = chain.GetWrittenBones(written);
        for (int32_t k = 0; k < n; ++k) read(ParentOf(skeleton, written[k]), times);
    };
    for (int32_t i = 0; i < m_chainCount; ++i) chainReads(m_chains[i], 1);
    read(m_groupParentBone, 1);
    for (int32_t i = 0; i < m_groupCount; ++i)
        for (int32_t k = 0; k < m_groups[i].GetChainCount(); ++k) chainReads(m_groups[i].GetChain(k), 1);
    for (int32_t r = 0; r < m_data->GetCount(swingblock::SECTION_COLLIDERS); ++r) {
        const uint8_t* record = m_data->GetRecord(swingblock::SECTION_COLLIDERS, r);
        read(ReadInt(record + 24), 1);
        read(ReadInt(record + 28), 1);
    }
    for (int32_t i = 0; i < m_chainCount; ++i) {
        CSwingChain& chain = m_chains[i];
        // A chain's reads of the parents of its own bones are its own
        // affair (it keeps those entries itself); its first bone's parent
        // is read before it steps.
        uint16_t written[CSwingChain::MAX_BONES];
        const int32_t n = chain.GetWrittenBones(written);
        // Takes the chain's own reads out, looks at what is left and puts them back below. A joint
        // read by its own chain once and by a collider once goes from 2 to 1 and is still marked;
        // without the collider it goes to 0 and is not. The two loops must match, or the counts
        // would be wrong for the chains after it.
        for (int32_t k = 0; k < n; ++k) read(ParentOf(skeleton, written[k]), -1);
        uint32_t bits = 0;
        // written[0] is bone 1, hence the shift by k + 1. With springs in the set the bones are
        // marked whatever the counts say, since spring reads are not counted above.
        for (int32_t k = 0; k < n; ++k)
            if (m_springCount > 0 || written[k] >= skeleton.m_count || reads[written[k]] > 0) bits |= 1u << (k + 1);
        for (int32_t k = 0; k < n; ++k) read(ParentOf(skeleton, written[k]), 1);
        chain.SetPaletteReads(bits);
    }
}

// Works out which joints the parts read from the palette, with their ancestors, and plans how to
// make them. The result is kept for the same joint count. True means the marks stand, though the
// plan may still be missing; on false the caller builds the whole palette.
bool CSwingSet::MarkPaletteNeeds(uint32_t jointCount) {
    if (m_paletteNeeds != nullptr && m_paletteNeedsCount == jointCount) return true;
    delete[] m_paletteNeeds;
    m_paletteNeeds = nullptr;
    m_paletteNeedsCount = 0;
    delete[] m_paletteSteps;
    m_paletteSteps = nullptr;
    m_paletteStepCount = 0;
    // Spring bones read and write the palette their own way: all of it.
    if (m_springCount > 0 || jointCount == 0) return false;
    uint8_t* seeds = new (std::nothrow) uint8_t[jointCount]();
    m_paletteNeeds = new (std::nothrow) uint8_t[jointCount]();
    if (seeds == nullptr || m_paletteNeeds == nullptr) {
        delete[] seeds;
        delete[] m_paletteNeeds;
        m_paletteNeeds = nullptr;
        return false;
    }
    const SwingSkeleton skeleton = SkeletonOf(m_skeleton);
    // Takes -1 and joints out of range without complaint, so callers can pass a missing parent
    // straight in.
    auto seed = [&](int32_t joint) {
        if (joint >= 0 && uint32_t(joint) < jointCount) seeds[joint] = 1;
    };
    // The colliders' bones, when they are placed on this palette.
    for (int32_t r = 0; r < m_data->GetCount(swingblock::SECTION_COLLIDERS); ++r) {
        const uint8_t* record = m_data->GetRecord(swingblock::SECTION_COLLIDERS, r);
        seed(ReadInt(record + 24));
        seed(ReadInt(record + 28));
    }
    // A chain reads its first bone's parent, and in writing its bones the
    // parent of each, unless the chain wrote that parent itself just before.
    auto chainNeeds = [&](const CSwingChain& chain) {
        if (chain.GetNodeCount() <= 1) return;
        seed(ParentOf(skeleton, chain.GetFirstBone()));
        // Bone i is node i times stride; the nodes between are subdivisions and have no part in
        // this.
        const int32_t stride = chain.GetSubdivisions() + 1;
        for (int32_t i = 1; i < chain.GetBoneCount(); ++i) {
            const int32_t bone = chain.GetNode(i * stride).m_bone;
            if (uint32_t(bone) >= jointCount) continue;
            const int32_t parent = skeleton.m_parents != nullptr && jointCount == skeleton.m_count ? skeleton.m_parents[bone] : -1;
            bool written = false;
            for (int32_t k = 1; k < chain.GetBoneCount(); ++k)
                if (int32_t(chain.GetNode(k * stride).m_bone) == parent) written = true;
            // A parent the chain writes itself will be in place by the time it is read, so it need
            // not be made beforehand.
            if (!written) seed(parent);
        }
    };
    for (int32_t i = 0; i < m_chainCount; ++i) chainNeeds(m_chains[i]);
    seed(m_groupParentBone);
    for (int32_t i = 0; i < m_groupCount; ++i)
        for (int32_t k = 0; k < m_groups[i].GetChainCount(); ++k) chainNeeds(m_groups[i].GetChain(k));
    // Every seed with its ancestors (a cycle ends the walk).
    for (uint32_t j = 0; j < jointCount; ++j) {
        if (!seeds[j]) continue;
        // Stops at a joint already marked, whose ancestors are marked too. With parents 3 to 2 to
        // 0 and seeds 2 and 3, the first walk marks 2 and 0, the second marks 3 and ends at 2.
        for (int32_t at = int32_t(j); at >= 0 && uint32_t(at) < jointCount && !m_paletteNeeds[at];) {
            m_paletteNeeds[at] = 1;
            at = skeleton.m_parents != nullptr && jointCount == skeleton.m_count ? skeleton.m_parents[at] : -1;
        }
    }
    delete[] seeds;
    m_paletteNeedsCount = jointCount;
    // The joints' order of making is the same every frame: planned once.
    m_paletteSteps = new (std::nothrow) int32_t[2 * size_t(jointCount)];
    // A failed plan is not an error: the steps stay null and Update falls back to the full build.
    if (m_paletteSteps != nullptr &&
        !PlanSwingPalette(m_paletteSteps, &m_paletteStepCount, skeleton.m_parents, jointCount, m_paletteNeeds)) {
        delete[] m_paletteSteps;
        m_paletteSteps = nullptr;
    }
    return true;
}

// Steps the parts on a finished palette. Springs go first, then the single chains, then the
// groups, so a part hanging on a joint moved by an earlier kind sees its new place.
void CSwingSet::StepParts(const Matrix4& base, const float* position, const float* rotation, const Matrix4& turn,
                          Matrix4* palette, uint32_t jointCount, bool ownPalette) {
    const SwingSkeleton skeleton = SkeletonOf(m_skeleton);
    // The skeleton's arrays are used if their length is the palette's joint count; otherwise the
    // parts get null instead of arrays they could run past.
    Zodiv::PMatrix4* local = jointCount == skeleton.m_count ? skeleton.m_local : nullptr;
    const Zodiv::PMatrix4* bind = jointCount == skeleton.m_count ? skeleton.m_bind : nullptr;
    const int32_t* parents = jointCount == skeleton.m_count ? skeleton.m_parents : nullptr;
    for (int32_t i = 0; i < m_springCount; ++i)
        m_springBones[i].Step(local, palette, bind, parents, jointCount, position, rotation);
    // Chains go in the batches set up at load, stepped side by side (one by
    // one at a lane width of 1).
    const bool alone = CSwingChain::GetLaneWidth() == 1;
    CSwingChain* batch[CSwingChain::MAX_TOGETHER];
    Matrix4 inputs[CSwingChain::MAX_TOGETHER];
    const Matrix4* aboves[CSwingChain::MAX_TOGETHER];
    int32_t batchCount = 0;
    // Steps the chains gathered so far and writes their bones. With none waiting it does nothing,
    // so the call at the first batch mark is harmless; a lone chain takes the plain one-chain
    // step.
    auto flush = [&] {
        if (batchCount == 1) {
            batch[0]->Step(inputs[0], position, rotation, aboves[0], turn);
            batch[0]->WriteBones(local, palette, parents, jointCount);
        } else if (batchCount > 1) {
            CSwingChain::StepTogether(batch, batchCount, inputs, aboves, position, rotation, turn, local, palette,
                                      parents, jointCount, ownPalette);
        }
        batchCount = 0;
    };
    for (int32_t i = 0; i < m_chainCount; ++i) {
        CSwingChain& chain = m_chains[i];
        if (chain.GetNodeCount() <= 1) continue;
        // The flush has to come before the parent's matrix is read below, because the waiting
        // chains may be about to write that very joint.
        if (alone || batchCount == CSwingChain::MAX_TOGETHER || m_batchStarts == nullptr || m_batchStarts[i] != 0)
            flush();
        const int32_t parent = ParentOf(skeleton, chain.GetFirstBone());
        const Matrix4& above = SwingJointOf(palette, parent, jointCount);
        batch[batchCount] = &chain;
        // Chains on one joint share its input.
        inputs[batchCount] = batchCount > 0 && aboves[batchCount - 1] == &above ? inputs[batchCount - 1]
                                                                                 : posemath::Multiply(base, above);
        // The address is kept for the chain's step and to spot a next chain on the same joint,
        // whose input is then copied rather than multiplied again.
        aboves[batchCount] = &above;
        ++batchCount;
    }
    // The loop flushes when a new batch begins, so the last one is still waiting here.
    flush();
    // Groups move without the actor's translation and collide in model orientation.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < m_groupCount; ++i) {
        CSwingChainGroup& group = m_groups[i];
        // Read again for each group, since the bones written by the group before may include this
        // joint.
        if (m_groupParentBone >= 0) {
            const Matrix4& above = SwingJointOf(palette, m_groupParentBone, jointCount);
            group.Step(base * above, origin, rotation, &above);
        } else {
            group.Step(base, origin, rotation, nullptr);
        }
        // The group's Step moves nodes and leaves the skeleton alone. Bones are written
        // afterwards, when the edge pushes and side links have settled the positions; chains that
        // are not running leave their joints as they are.
        for (int32_t k = 0; k < group.GetChainCount(); ++k) {
            CSwingChain& chain = group.GetChain(k);
            if (chain.GetState() == CSwingChain::STATE_RUNNING) chain.WriteBones(local, palette, parents, jointCount);
        }
    }
}
