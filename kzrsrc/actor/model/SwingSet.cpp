#include "SwingSet.h"

#include <cstring>
#include <new>

#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"


namespace {

int32_t ReadInt(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int16_t ReadShort(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

void WriteShort(uint8_t* p, int16_t v) {
    p[0] = uint8_t(uint16_t(v) & 0xFF);
    p[1] = uint8_t(uint16_t(v) >> 8);
}

void WriteInt(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

bool Fail(const char** why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

// ---- Reader ----

CSwingData::~CSwingData() { Release(); }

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

bool CSwingData::Read(const uint8_t* block, uint32_t length, const char** why) {
    Release();
    if (block == nullptr || length < swingblock::HEADER_SIZE) return Fail(why, "shorter than the header");
    uint64_t at = swingblock::HEADER_SIZE;
    uint64_t starts[swingblock::SECTION_COUNT] = {};
    int32_t counts[swingblock::SECTION_COUNT] = {};
    for (int32_t s = 0; s < swingblock::SECTION_COUNT; ++s) {
        counts[s] = ReadInt(block + 4 * s);
        starts[s] = at;
        if (counts[s] > 0) at += uint64_t(counts[s]) * swingblock::RECORD_SIZE[s];
        if (at > length) return Fail(why, "a section runs past the block");
    }
    // The bone-name table: count, offset array, string area.
    const uint64_t table = at;
    if (table + 12 > length) return Fail(why, "no bone-name table");
    const int32_t nameCount = ReadInt(block + table);
    const int32_t offsetArray = ReadInt(block + table + 4);
    const int32_t stringArea = ReadInt(block + table + 8);
    if (nameCount < 0 || offsetArray < 0 || stringArea < 0) return Fail(why, "a negative name-table field");
    if (table + uint64_t(offsetArray) + uint64_t(nameCount) * 4 > length) return Fail(why, "name offsets past the block");
    for (int32_t i = 0; i < nameCount; ++i) {
        const int32_t offset = ReadInt(block + table + uint64_t(offsetArray) + 4 * uint64_t(i));
        const uint64_t name = table + uint64_t(stringArea) + uint64_t(offset);
        if (offset < 0 || name + 2 > length) return Fail(why, "a name past the block");
        const uint16_t size = uint16_t(block[name] | block[name + 1] << 8);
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
        if (n < 0 || n > 16) return Fail(why, "a spring bone of too many bones");
        for (int32_t b = 0; b < n; ++b)
            if (!boneOk(ReadShort(record + 8 + 2 * b))) return Fail(why, "a bone outside the name table");
    }
    for (int32_t s : {int32_t(swingblock::SECTION_CHAINS), int32_t(swingblock::SECTION_GROUP_CHAINS)}) {
        for (int32_t r = 0; r < counts[s]; ++r) {
            const uint8_t* record = block + starts[s] + uint64_t(r) * swingblock::RECORD_SIZE[s];
            const int32_t profile = ReadInt(record);
            const int32_t profiles = s == swingblock::SECTION_CHAINS ? counts[swingblock::SECTION_CHAIN_PROFILES] : counts[swingblock::SECTION_GROUP_PROFILES];
            if (profile < 0 || profile >= profiles) return Fail(why, "a chain without its profile");
            int32_t n = ReadInt(record + 24);
            if (n < 0) return Fail(why, "a chain of a negative bone count");
            if (n > 16) n = 16;
            for (int32_t b = 0; b < n; ++b)
                if (!boneOk(ReadShort(record + 92 + 2 * b))) return Fail(why, "a bone outside the name table");
        }
    }
    for (int32_t r = 0; r < counts[swingblock::SECTION_GROUPS]; ++r) {
        const uint8_t* record = block + starts[swingblock::SECTION_GROUPS] + uint64_t(r) * swingblock::RECORD_SIZE[swingblock::SECTION_GROUPS];
        const int32_t n = ReadInt(record);
        const int32_t first = ReadInt(record + 4);
        if (n < 0 || first < 0 || int64_t(first) + n > counts[swingblock::SECTION_GROUP_CHAINS])
            return Fail(why, "a group outside its chains");
    }
    for (int32_t r = 0; r < counts[swingblock::SECTION_COLLIDERS]; ++r) {
        const uint8_t* record = block + starts[swingblock::SECTION_COLLIDERS] + uint64_t(r) * swingblock::RECORD_SIZE[swingblock::SECTION_COLLIDERS];
        if (!boneOk(ReadInt(record + 24)) || !boneOk(ReadInt(record + 28))) return Fail(why, "a collider bone outside the name table");
    }
    const struct {
        int32_t head, items;
    } heads[3] = {{swingblock::SECTION_SPRING_HEAD, swingblock::SECTION_SPRING_BONES}, {swingblock::SECTION_CHAIN_HEAD, swingblock::SECTION_CHAINS}, {swingblock::SECTION_GROUP_HEAD, swingblock::SECTION_GROUPS}};
    for (const auto& head : heads) {
        if (counts[head.head] <= 0) continue;
        const int32_t n = ReadInt(block + starts[head.head]);
        if (n < 0 || n > counts[head.items]) return Fail(why, "a list head beyond its records");
    }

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

int32_t CSwingData::GetCount(int32_t section) const {
    if (m_header == nullptr || section < 0 || section >= swingblock::SECTION_COUNT) return 0;
    const int32_t n = ReadInt(m_header + 4 * section);
    return n > 0 ? n : 0;
}

const uint8_t* CSwingData::GetSection(int32_t section) const {
    return section >= 0 && section < swingblock::SECTION_COUNT ? m_sections[section] : nullptr;
}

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

void CSwingData::RemapBones(const Zodiv::PRendering::PMeshInstance* skeleton) {
    if (m_copy == nullptr || skeleton == nullptr || skeleton->m_mesh == nullptr) return;
    delete[] m_remap;
    m_remap = new (std::nothrow) int32_t[size_t(m_nameCount) + 1];
    if (m_remap == nullptr) return;
    int32_t current = 0;
    char name[swingblock::BONE_NAME_MAX + 1];
    for (int32_t i = 0; i < m_nameCount; ++i) {
        int32_t length = 0;
        const char* text = GetName(i, &length);
        if (length > swingblock::BONE_NAME_MAX) length = swingblock::BONE_NAME_MAX;
        std::memcpy(name, text, size_t(length));
        name[length] = '\0';
        const int32_t found = skeleton->m_mesh->findMatrix(name);
        if (found >= 0) current = found;
        m_remap[i] = current;
    }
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

CSwingSet::~CSwingSet() { Release(); }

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
    m_data->RemapBones(skeleton);
    // The parts' own steps come with the chain and spring-bone layers; the
    // set knows how many the block asks for.
    m_springCount = m_data->GetSpringBoneCount();
    m_chainCount = m_data->GetChainCount();
    m_groupCount = m_data->GetGroupCount();
    if (m_groupCount > 0) {
        const uint8_t* group = m_data->GetRecord(swingblock::SECTION_GROUPS, 0);
        const uint8_t* chain = group != nullptr ? m_data->GetRecord(swingblock::SECTION_GROUP_CHAINS, ReadInt(group + 4)) : nullptr;
        const int32_t bone = chain != nullptr && ReadInt(chain + 24) > 0 ? ReadShort(chain + 92) : -1;
        const Zodiv::PArray<int32_t>& parents = skeleton->m_mesh->m_matrixParents;
        m_groupParentBone = bone >= 0 && uint32_t(bone) < parents.getCount() ? parents[uint32_t(bone)] : -1;
    }
    m_ready = 1;
}

void CSwingSet::Release() {
    delete m_data;
    m_data = nullptr;
    m_springBones = nullptr;
    m_chains = nullptr;
    m_groups = nullptr;
    m_springCount = m_chainCount = m_groupCount = 0;
    m_groupParentBone = -1;
    m_colliderSource = nullptr;
    m_externalColliders = 0;
    m_ready = 0;
    m_paused = m_resetPending = m_wind = m_stretch = 0;
    m_steps = 0;
}

void CSwingSet::Pause() {
    if (m_ready) m_paused = 1;
}

void CSwingSet::Resume() {
    if (m_ready) m_paused = 0;
}

void CSwingSet::ResetPose() {
    if (m_ready) m_resetPending = 1;
}

void CSwingSet::SetWindEnable(bool on) {
    if (m_ready) m_wind = on ? 1 : 0;
}

void CSwingSet::SetStretchEnable(bool on) {
    if (m_ready) m_stretch = on ? 1 : 0;
}

void CSwingSet::ResetStretch() {
    if (m_ready) m_wind = 0;
}

void CSwingSet::ShareColliders(CSwingSet* other) {
    m_colliderSource = other != nullptr ? other : this;
    m_externalColliders = other != nullptr && other != this ? 1 : 0;
}

void CSwingSet::BuildColliders(const Vectormath::Aos::Matrix4*, const float*, const float*) {}

void CSwingSet::Update(const Vectormath::Aos::Matrix4&, const float*, const float*, const Vectormath::Aos::Matrix4*,
                       const Vectormath::Aos::Matrix4*) {
    if (!m_ready) return;
    // A step puts a pending reset into effect.
    m_resetPending = 0;
    ++m_steps;
}
