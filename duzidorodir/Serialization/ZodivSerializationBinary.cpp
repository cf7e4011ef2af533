// The cluster loader. Every count, size and offset of the file is checked
// against the stream and against the memory it leads to before it is used.
#include "Serialization/ZodivSerializationBinary.h"

#include <cstring>

#include "Serialization/ZodivSerializationClassMapping.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationPackedFixups.h"
#include "Serialization/ZodivSerializationStream.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivAssetReference.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivCluster.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"
#include "ZodivPrint.h"

namespace Zodiv::PSerialization::PBinary {

namespace {

using PInternal::PInstanceListHeader;

uint64_t AlignUp(uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// An aligned heap buffer freed with its owner.
class PBuffer {
public:
    PBuffer() = default;
    ~PBuffer() { FreeMemory(m_data); }
    PBuffer(const PBuffer&) = delete;
    PBuffer& operator=(const PBuffer&) = delete;
    bool allocate(uint64_t size, uint32_t alignment) {
        FreeMemory(m_data);
        m_data = nullptr;
        m_size = 0;
        if (size > 0xFFFFFFFFu) return false;
        m_data = static_cast<uint8_t*>(AllocateAlignedMemory(size ? size_t(size) : 1, alignment));
        if (!m_data) return false;
        std::memset(m_data, 0, size ? size_t(size) : 1);
        m_size = uint32_t(size);
        return true;
    }
    uint8_t* data() const { return m_data; }
    uint32_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
};

// One stored list and what the load made of it.
struct PListState {
    PInstanceListHeader m_header;
    PClassMappingClassEntry* m_entry;
    PInstanceList* m_list;
    uint8_t* m_arrays;     // the list's array data
    uint8_t* m_slots;      // its pointer slots (converting loads)
    bool m_converted;      // objects went through member-wise conversion
};

struct PResolvedUserFixup {
    void* m_value;
    const uint8_t* m_data;
    uint32_t m_size;
    bool m_defer;  // chained to an import for each pointer that uses it
};

PResult SkipResources(PD3D11LoadContext& context, PStreamReader& stream, PCluster&) {
    const uint64_t bytes = uint64_t(context.m_indexDataSize) + context.m_vertexDataSize;
    if (bytes == 0) return PE_NOERR;
    if (bytes > 0xFFFFFFFFu || stream.skip(uint32_t(bytes)) != bytes) return PE_UNKNOWN_ERROR;
    return PE_NOERR;
}

PClusterResourceLoader s_resourceLoader = SkipResources;

class PLoader {
public:
    PLoader(PStreamReader& stream, PCluster& cluster) : m_stream(stream), m_cluster(cluster) {}
    ~PLoader() {
        delete m_mapping;
        FreeMemory(m_lists);
        FreeMemory(m_createdLists);
    }
    PResult load();

private:
    // False when the stream is known to end before n more bytes.
    bool available(uint64_t n) const {
        const uint32_t size = m_stream.getSize();
        if (size == PStreamReader::SIZE_UNKNOWN) return n <= 0xFFFFFFFFu;
        const uint32_t at = m_stream.getPosition();
        return at <= size && n <= uint64_t(size - at);
    }
    PResult readBuffer(PBuffer& buffer, uint64_t size, uint32_t alignment) {
        if (!available(size)) return PE_UNKNOWN_ERROR;
        if (!buffer.allocate(size, alignment)) return PE_OUT_OF_MEMORY;
        return size ? m_stream.read(buffer.data(), uint32_t(size)) : PE_NOERR;
    }
    PResult readNamespace();
    PResult convertHeader();
    PResult readLists();
    PResult createLists();
    PResult readObjects();
    PResult readUserFixups();
    PResult readHeaderClassChildren();
    PResult applyPointerArrayFixups();
    PResult applyPointerFixups();
    PResult applyArrayFixups();
    PResult runLoadHooks();
    void adoptRebuiltClasses();

    PResult finishList(PListState& state, const uint8_t* stored);
    PClassMappingMemberEntry* findMember(PListState& state, uint32_t member, uint8_t** base, uint32_t* element,
                                         const char* missingText, bool pointer);
    bool holdsRange(const PInstanceList* list, const void* data, uint64_t bytes) const;
    PResult attachArray(PClassDataMember* member, uint8_t* base, void* data, uint32_t count);

    PStreamReader& m_stream;
    PCluster& m_cluster;
    PClusterHeader m_header;
    uint8_t m_raw[CLUSTER_HEADER_SIZE];  // the header's bytes as stored
    bool m_swap = false;
    PBuffer m_namespace;
    PBuffer m_largeHeader;
    PClassMapping* m_mapping = nullptr;
    PListState* m_lists = nullptr;
    PInstanceList** m_createdLists = nullptr;
    uint32_t m_listCount = 0;
    bool m_inPlace = false;
    uint8_t* m_blockData = nullptr;
    uint8_t* m_globalSlots = nullptr;
    uint8_t* m_globalSlotsEnd = nullptr;
    uint8_t* m_auxiliary = nullptr;
    uint32_t m_largestList = 0;
    uint64_t m_auxiliaryTotal = 0;
    uint32_t m_auxiliaryAlignment = 1;
    PBuffer m_userFixupData;
    PBuffer m_userFixupRecords;
    PBuffer m_userFixups;
};

PResult PLoader::load() {
    if (!PUtilitySerialization::IsInitialized()) return PE_NOT_INITIALIZED;
    if (!m_stream.isOpen()) return PE_ACCESS_DENIED;
    if (m_stream.read(m_raw, CLUSTER_HEADER_SIZE) != PE_NOERR) return PE_UNKNOWN_ERROR;
    std::memcpy(&m_header, m_raw, CLUSTER_HEADER_SIZE);
    if (m_header.m_zodivMarker != CLUSTER_MARKER) {
        SwapClusterHeader(m_header);
        if (m_header.m_zodivMarker != CLUSTER_MARKER) return PE_CORRUPT;
        m_swap = true;
    }
    if (m_header.m_platformID != CLUSTER_PLATFORM_D3D11_X64) return PE_CORRUPT;
    if (m_header.m_physicsEngineID != CLUSTER_PHYSICS_BULLET && m_header.m_physicsEngineID != 0) return PE_CORRUPT;
    if (m_header.m_packedNamespaceSize == 0) return PE_CORRUPT;
    PResult result = readNamespace();
    if (result != PE_NOERR) return result;
    if (CheckPackedNamespace(m_namespace.data(), m_namespace.size()) != PE_NOERR) return PE_CORRUPT;
    m_mapping = new PClassMapping(m_namespace.data(), m_namespace.size(), PNamespace::GetGlobalNamespace(), true, true);
    if (!m_mapping->isValid()) return PE_CORRUPT;
    if ((result = convertHeader()) != PE_NOERR) return result;
    if (m_header.m_platformID != CLUSTER_PLATFORM_D3D11_X64) return PE_CORRUPT;
    if ((result = m_mapping->createDynamicClasses(&m_cluster, true, true)) != PE_NOERR) return result;
    PD3D11LoadContext resources = {m_header.m_vertexBufferSize, m_header.m_indexBufferSize,
                                   m_header.m_maxTextureBufferSize};
    if ((result = readLists()) != PE_NOERR) return result;
    if ((result = createLists()) != PE_NOERR) return result;
    if ((result = readObjects()) != PE_NOERR) return result;
    if ((result = readUserFixups()) != PE_NOERR) return result;
    if ((result = readHeaderClassChildren()) != PE_NOERR) return result;
    if ((result = applyPointerArrayFixups()) != PE_NOERR) return result;
    if ((result = applyPointerFixups()) != PE_NOERR) return result;
    if ((result = applyArrayFixups()) != PE_NOERR) return result;
    if ((result = runLoadHooks()) != PE_NOERR) return result;
    adoptRebuiltClasses();
    return s_resourceLoader ? s_resourceLoader(resources, m_stream, m_cluster) : PE_NOERR;
}

PResult PLoader::readNamespace() {
    const uint32_t size = m_header.m_packedNamespaceSize;
    const uint32_t headerSize = m_header.m_size;
    uint32_t already = 0;
    if (headerSize > CLUSTER_HEADER_SIZE) {
        PResult result = PE_NOERR;
        if (!available(headerSize - CLUSTER_HEADER_SIZE)) return PE_UNKNOWN_ERROR;
        if (!m_largeHeader.allocate(headerSize, 4)) return PE_OUT_OF_MEMORY;
        std::memcpy(m_largeHeader.data(), m_raw, CLUSTER_HEADER_SIZE);
        result = m_stream.read(m_largeHeader.data() + CLUSTER_HEADER_SIZE, headerSize - CLUSTER_HEADER_SIZE);
        if (result != PE_NOERR) return result;
    } else if (headerSize < CLUSTER_HEADER_SIZE) {
        // The namespace began inside the 84 bytes already read.
        already = CLUSTER_HEADER_SIZE - headerSize;
        if (size < already) return PE_CORRUPT;
    }
    if (!available(size - already)) return PE_UNKNOWN_ERROR;
    if (!m_namespace.allocate(size, 4)) return PE_OUT_OF_MEMORY;
    std::memcpy(m_namespace.data(), m_raw + headerSize * (already != 0), already);
    if (size > already) {
        const PResult result = m_stream.read(m_namespace.data() + already, size - already);
        if (result != PE_NOERR) return result;
    }
    if (m_swap && EndianSwapPackedNamespace(m_namespace.data(), size) != PE_NOERR) return PE_CORRUPT;
    return PE_NOERR;
}

PResult PLoader::convertHeader() {
    PClassMappingClassEntry* entry = m_mapping->findClassEntry(GetTypeDescriptor<PClusterHeader>());
    if (!entry) return PE_NOT_FOUND;
    if (entry->m_differenceFlags == 0) return PE_NOERR;
    const uint8_t* stored = m_largeHeader.data() ? m_largeHeader.data() : m_raw;
    const uint32_t storedSize = m_largeHeader.data() ? m_largeHeader.size() : CLUSTER_HEADER_SIZE;
    const PPackedClass* record = entry->m_storedClass;
    PClassDescriptor* program = entry->m_programClass;
    PClusterHeader fresh;
    // Swapped into this machine's order first, in the stored layout, so that
    // converted values and the fresh header's defaults come out right.
    PBuffer copy;
    if (m_swap) {
        if (!copy.allocate(storedSize, 4)) return PE_OUT_OF_MEMORY;
        std::memcpy(copy.data(), stored, storedSize);
        const int64_t own = int64_t(entry->m_storedClass->m_offsetToBaseInAllocatedBlock) -
                            int32_t(entry->m_storedClass->m_offsetToBase);
        m_mapping->endianSwapStored(entry, copy.data() + own, copy.data(), copy.data() + storedSize);
        stored = copy.data();
    }
    const int64_t storedOwn = int64_t(record->m_offsetToBaseInAllocatedBlock) - int32_t(record->m_offsetToBase);
    const int64_t programOwn = int64_t(program->m_offsetToBaseInAllocatedBlock) - program->m_offsetToBase;
    const PConversionRange range = {1, record->instanceSize(), uint32_t(sizeof(PClusterHeader)), 1, 0};
    m_mapping->convertObjects(entry, range, stored + storedOwn, reinterpret_cast<uint8_t*>(&fresh) + programOwn, stored,
                              stored + storedSize);
    m_header = fresh;
    return PE_NOERR;
}

PResult PLoader::readLists() {
    m_listCount = m_header.m_instanceListCount;
    if (!available(uint64_t(m_listCount) * sizeof(PInstanceListHeader))) return PE_UNKNOWN_ERROR;
    if (m_listCount) {
        m_lists = static_cast<PListState*>(AllocateAlignedMemory(sizeof(PListState) * m_listCount, 8));
        m_createdLists = static_cast<PInstanceList**>(AllocateAlignedMemory(sizeof(PInstanceList*) * m_listCount, 8));
        if (!m_lists || !m_createdLists) return PE_OUT_OF_MEMORY;
        std::memset(static_cast<void*>(m_lists), 0, sizeof(PListState) * m_listCount);
        std::memset(m_createdLists, 0, sizeof(PInstanceList*) * m_listCount);
    }
    m_cluster.setState(m_cluster.getState() & ~uint32_t(PCluster::STATE_REFERENCES_RESOLVED | PCluster::STATE_FINISHED));
    uint64_t dataTotal = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        if (m_stream.read(&s.m_header, sizeof(PInstanceListHeader)) != PE_NOERR) return PE_UNKNOWN_ERROR;
        if (m_swap) SwapWords(&s.m_header, sizeof(PInstanceListHeader) / 4);
        const PInstanceListHeader& h = s.m_header;
        s.m_entry = m_mapping->classEntry(h.m_classID);
        if (!s.m_entry) return PE_CORRUPT;
        const uint64_t storedObjects = uint64_t(h.m_count) * s.m_entry->m_storedClass->instanceSize();
        if (storedObjects > h.m_objectsSize || uint64_t(h.m_objectsSize) + h.m_arraysSize > h.m_size) return PE_CORRUPT;
        dataTotal += h.m_size;
        if (h.m_size > m_largestList) m_largestList = h.m_size;
        if (PClassDescriptor* c = s.m_entry->m_programClass; c && c->m_instanceExtraSize) {
            const uint32_t a = c->m_instanceExtraAlignment ? c->m_instanceExtraAlignment : 1;
            m_auxiliaryTotal = AlignUp(m_auxiliaryTotal, a) + uint64_t(h.m_count) * c->m_instanceExtraSize;
            if (a > m_auxiliaryAlignment) m_auxiliaryAlignment = a;
        }
    }
    if (dataTotal != m_header.m_totalDataSize) return PE_CORRUPT;
    if (!available(dataTotal)) return PE_UNKNOWN_ERROR;
    const uint32_t differences = m_mapping->getDifferenceFlags();
    m_inPlace = (differences & (PClassMapping::DIFFERS_MEMBER | PClassMapping::DIFFERS_SIZE | 0x80000000u)) == 0;
    return PE_NOERR;
}

PResult PLoader::createLists() {
    if (m_inPlace) {
        if (!available(m_header.m_totalDataSize)) return PE_UNKNOWN_ERROR;
        const uint64_t slots = AlignUp(m_header.m_totalDataSize, 8);
        const uint64_t auxiliaryAt = AlignUp(slots + 8ull * m_header.m_pointersInArraysCount, m_auxiliaryAlignment);
        const uint64_t dataSize = auxiliaryAt + m_auxiliaryTotal;
        if (dataSize > 0xFFFFFFFFu) return PE_OUT_OF_MEMORY;
        if (dataSize) {
            const PResult result = m_cluster.reserveMemoryBlock(uint32_t(dataSize), m_header.m_totalDataSize, m_listCount);
            if (result != PE_NOERR) return result;
            m_blockData = m_cluster.m_memoryBlocks->m_data;
            std::memset(m_blockData, 0, size_t(dataSize));
            m_globalSlots = m_blockData + slots;
            m_globalSlotsEnd = m_globalSlots + 8ull * m_header.m_pointersInArraysCount;
            m_auxiliary = m_blockData + auxiliaryAt;
        }
    }
    uint64_t at = 0;  // where the list's block starts in the instance data
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const PInstanceListHeader& h = s.m_header;
        PClassDescriptor* c = s.m_entry->m_programClass;
        const PPackedClass* record = s.m_entry->m_storedClass;
        if (!c) {
            if (m_inPlace && h.m_size && m_cluster.carve(h.m_size, record->alignment()) != m_blockData + at)
                return PE_CORRUPT;
            at += h.m_size;
            if (record->m_flags & PPackedClass::FLAG_HEADER) return PE_CORRUPT;
            continue;
        }
        if (h.m_count == 0) return PE_OUT_OF_MEMORY;
        const bool header = (c->m_flags & PClassDescriptor::FLAG_HEADER) != 0;
        if (header && c->m_size > record->instanceSize()) return PE_UNKNOWN_ERROR;  // grew: reported with the children
        const uint64_t objects = uint64_t(h.m_count) * c->m_size;
        const uint64_t extra = header ? h.m_objectsSize - uint64_t(h.m_count) * record->instanceSize() : 0;
        PInstanceList* list = nullptr;
        if (m_inPlace) {
            void* storage = m_cluster.carve(h.m_objectsSize + h.m_arraysSize, c->m_alignment);
            if (!storage || storage != m_blockData + at) return PE_CORRUPT;
            list = m_cluster.createInstanceListIn(h.m_count, c, h.m_objectsSize + h.m_arraysSize, storage);
            if (!list) return PE_OUT_OF_MEMORY;
            s.m_arrays = static_cast<uint8_t*>(storage) + h.m_objectsSize;
        } else {
            s.m_converted = m_mapping->conversionNeeds(s.m_entry) != 0;
            const uint64_t arraysAt = s.m_converted ? AlignUp(objects + extra, 16) : h.m_objectsSize;
            const uint64_t slotsAt = AlignUp(arraysAt + h.m_arraysSize, 8);
            uint64_t total = slotsAt + 8ull * h.m_pointersInArraysCount;
            if (c->m_instanceExtraSize)
                total = AlignUp(total, c->m_instanceExtraAlignment ? c->m_instanceExtraAlignment : 1) +
                        uint64_t(h.m_count) * c->m_instanceExtraSize;
            if (total > 0xFFFFFFFFu) return PE_OUT_OF_MEMORY;
            list = m_cluster.createInstanceListIn(h.m_count, c, uint32_t(total), nullptr);
            if (!list) return PE_OUT_OF_MEMORY;
            std::memset(list->m_storage, 0, size_t(total));
            s.m_arrays = static_cast<uint8_t*>(list->m_storage) + arraysAt;
            s.m_slots = static_cast<uint8_t*>(list->m_storage) + slotsAt;
        }
        list->m_objectsLive = 0;
        s.m_list = list;
        m_createdLists[i] = list;
        at += h.m_size;
    }
    return PE_NOERR;
}

PResult PLoader::finishList(PListState& s, const uint8_t* stored) {
    PInstanceList* list = s.m_list;
    PClassDescriptor* c = list->m_classDescriptor;
    const PInstanceListHeader& h = s.m_header;
    if (!stored) {
        c->restoreMaskedDefaults(list->m_firstObject, h.m_count);
        // Bytes a writer never stores (pointers, array storage, the not-owned
        // bit of counts) come from the default image, never from the file.
        const uint8_t* image = c->getDefaultImage();
        const uint8_t* mask = c->getWriteMaskImage();
        uint8_t* block = static_cast<uint8_t*>(list->m_storage);
        for (uint32_t o = 0; image && mask && o < h.m_count; ++o, block += c->m_size)
            for (uint32_t b = 0; b < c->m_size; ++b) block[b] = uint8_t((block[b] & mask[b]) | (image[b] & ~mask[b]));
    } else {
        const uint8_t* image = c->getDefaultImage();
        uint8_t* storage = static_cast<uint8_t*>(list->m_storage);
        for (uint32_t o = 0; o < h.m_count; ++o)
            if (image) std::memcpy(storage + uint64_t(o) * c->m_size, image, c->m_size);
        const PPackedClass* record = s.m_entry->m_storedClass;
        const uint32_t storedSize = record->instanceSize();
        const int64_t storedOwn = int64_t(record->m_offsetToBaseInAllocatedBlock) - int32_t(record->m_offsetToBase);
        const int64_t programOwn = int64_t(c->m_offsetToBaseInAllocatedBlock) - c->m_offsetToBase;
        const PConversionRange range = {h.m_count, storedSize, c->m_size, 1, 0};
        if (m_swap) {
            // The stored bytes come into this machine's order before they are
            // converted: the program's defaults must not be swapped, nor values
            // converted while still in the other order.
            uint8_t* scratch = const_cast<uint8_t*>(stored);
            for (uint32_t o = 0; o < h.m_count; ++o) {
                uint8_t* object = scratch + uint64_t(o) * storedSize;
                m_mapping->endianSwapStored(s.m_entry, object + storedOwn, object, object + storedSize);
            }
        }
        m_mapping->convertObjects(s.m_entry, range, stored + storedOwn, storage + programOwn, stored, stored + storedSize);
        const uint64_t objects = uint64_t(h.m_count) * c->m_size;
        uint64_t objectsEnd = objects;
        if (c->m_flags & PClassDescriptor::FLAG_HEADER) {
            const uint32_t children = h.m_objectsSize - h.m_count * storedSize;
            std::memcpy(storage + objects, stored + uint64_t(h.m_count) * storedSize, children);
            objectsEnd += children;
        }
        std::memcpy(s.m_arrays, stored + h.m_objectsSize, h.m_arraysSize);
        (void)objectsEnd;
    }
    if (m_swap && !stored)
        for (uint32_t o = 0; o < h.m_count; ++o)
            c->endianSwapMembers(static_cast<uint8_t*>(list->m_firstObject) + uint64_t(o) * c->m_size, true);
    return PE_NOERR;
}

PResult PLoader::readObjects() {
    if (m_inPlace) {
        if (m_header.m_totalDataSize && m_stream.read(m_blockData, m_header.m_totalDataSize) != PE_NOERR)
            return PE_UNKNOWN_ERROR;
        uint64_t auxiliary = 0;
        for (uint32_t i = 0; i < m_listCount; ++i) {
            PListState& s = m_lists[i];
            if (!s.m_list) continue;
            finishList(s, nullptr);
            PClassDescriptor* c = s.m_list->m_classDescriptor;
            if (c->m_instanceExtraSize) {
                auxiliary = AlignUp(auxiliary, c->m_instanceExtraAlignment ? c->m_instanceExtraAlignment : 1);
                s.m_list->m_auxiliaryStorage = m_auxiliary + auxiliary;
                auxiliary += uint64_t(s.m_header.m_count) * c->m_instanceExtraSize;
            }
        }
        return PE_NOERR;
    }
    PBuffer scratch;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const PInstanceListHeader& h = s.m_header;
        if (!s.m_list) {
            if (h.m_size && m_stream.skip(h.m_size) != h.m_size) return PE_UNKNOWN_ERROR;
            continue;
        }
        if (s.m_converted) {
            if (!scratch.data() && !scratch.allocate(m_largestList, 16)) return PE_OUT_OF_MEMORY;
            if (h.m_size && m_stream.read(scratch.data(), h.m_size) != PE_NOERR) return PE_UNKNOWN_ERROR;
            finishList(s, scratch.data());
        } else {
            const uint32_t straight = h.m_objectsSize + h.m_arraysSize;
            if (straight && m_stream.read(s.m_list->m_storage, straight) != PE_NOERR) return PE_UNKNOWN_ERROR;
            if (h.m_size > straight && m_stream.skip(h.m_size - straight) != h.m_size - straight)
                return PE_UNKNOWN_ERROR;
            finishList(s, nullptr);
        }
        PClassDescriptor* c = s.m_list->m_classDescriptor;
        if (c->m_instanceExtraSize) {
            const uint64_t bytes = uint64_t(h.m_count) * c->m_instanceExtraSize;
            const uint64_t length = uint64_t(s.m_list->m_count) * c->m_size + s.m_list->m_extraBytes;
            s.m_list->m_auxiliaryStorage = static_cast<uint8_t*>(s.m_list->m_storage) + (length - bytes);
        }
    }
    return PE_NOERR;
}

PResult PLoader::readUserFixups() {
    PResult result = readBuffer(m_userFixupData, m_header.m_userFixupDataSize, 16);
    if (result != PE_NOERR) return result;
    const uint32_t count = m_header.m_userFixupCount;
    if ((result = readBuffer(m_userFixupRecords, uint64_t(count) * sizeof(PUserFixup), 4)) != PE_NOERR) return result;
    if (!m_userFixups.allocate(uint64_t(count) * sizeof(PResolvedUserFixup), 8)) return PE_OUT_OF_MEMORY;
    PUserFixup* records = reinterpret_cast<PUserFixup*>(m_userFixupRecords.data());
    PResolvedUserFixup* resolved = reinterpret_cast<PResolvedUserFixup*>(m_userFixups.data());
    const PUserFixupContext context = {m_createdLists, m_listCount};
    PClassDescriptor* importClass = GetTypeDescriptor<PAssetReferenceImport>();
    for (uint32_t i = 0; i < count; ++i) {
        PUserFixup& r = records[i];
        if (m_swap) SwapWords(&r, 3);
        if (uint64_t(r.m_dataOffset) + r.m_dataSize > m_userFixupData.size()) return PE_CORRUPT;
        PClassMappingTypeEntry* typeEntry = nullptr;
        PClassMappingClassEntry* classEntry = nullptr;
        m_mapping->lookupTypeId(r.m_typeId, &typeEntry, &classEntry);
        PType* type = typeEntry ? typeEntry->m_programType : classEntry ? classEntry->m_programClass : nullptr;
        if (!type) return PE_NOT_FOUND;
        const uint8_t* data = m_userFixupData.data() + r.m_dataOffset;
        resolved[i] = {nullptr, data, r.m_dataSize, type == importClass};
        if (resolved[i].m_defer) continue;
        void* value = nullptr;
        if (type->resolveUserFixup(&value, data, r.m_dataSize, const_cast<PUserFixupContext*>(&context)) != PE_NOERR)
            value = nullptr;
        resolved[i].m_value = value;
        if (value) continue;
        PrintTTY(PTTY_WARNING, "Resolving fixup for '%s' returned NULL pointer\n", type->m_name ? type->m_name : "UNKNOWN");
        if (r.m_dataSize < 32) {
            char line[32 * 4 + 8];
            uint32_t at = 0;
            line[at++] = '\t';
            for (uint32_t b = 0; b < r.m_dataSize; ++b) at += uint32_t(std::snprintf(line + at, 4, "%02x ", data[b]));
            line[at] = 0;
            PrintTTY(PTTY_WARNING, "%s\n\t", line);
            at = 0;
            for (uint32_t b = 0; b < r.m_dataSize; ++b)
                at += uint32_t(std::snprintf(line + at, 4, " %c ", data[b] < 32 ? '?' : char(data[b])));
            line[at] = 0;
            PrintTTY(PTTY_WARNING, "%s\n", line);
        }
    }
    return PE_NOERR;
}

PResult PLoader::readHeaderClassChildren() {
    PBuffer counts, children;
    PResult result = readBuffer(counts, uint64_t(m_header.m_headerClassInstanceCount) * 4, 4);
    if (result != PE_NOERR) return result;
    result = readBuffer(children, uint64_t(m_header.m_headerClassChildCount) * sizeof(PHeaderClassChild), 4);
    if (result != PE_NOERR) return result;
    if (m_swap) {
        SwapWords(counts.data(), m_header.m_headerClassInstanceCount);
        SwapWords(children.data(), m_header.m_headerClassChildCount * 4);
    }
    // The children of loaded header classes stay as stored: nothing in this
    // program declares a header class yet, so any such list is refused here.
    for (uint32_t i = 0; i < m_listCount; ++i)
        if (m_lists[i].m_list && (m_lists[i].m_list->m_classDescriptor->m_flags & PClassDescriptor::FLAG_HEADER))
            return PE_UNSUPPORTED;
    return PE_NOERR;
}

// The member a fix-up names, with the object that holds it (base address in and out).
PClassMappingMemberEntry* PLoader::findMember(PListState& s, uint32_t member, uint8_t** base, uint32_t* element,
                                              const char* missingText, bool pointer) {
    PClassMappingMemberEntry* entry = nullptr;
    const char* className = s.m_entry->m_name ? s.m_entry->m_name : "UNKNOWN";
    if (member & FIXUP_MEMBER_BY_OFFSET) {
        const uint32_t offset = member & ~FIXUP_MEMBER_BY_OFFSET;
        entry = m_mapping->findMemberAtOffsetWithElement(s.m_entry, base, offset, element);
        if (!entry) {
            PrintTTY(PTTY_WARNING,
                     pointer ? "Unable to find a pointer data member in class '%s' offset at %d bytes (of %d bytes).\n"
                             : "Unable to find a data member in class '%s' offset at %d bytes (of %d bytes).\n",
                     className, int(offset), int(s.m_entry->m_storedClass->instanceSize()));
            return nullptr;
        }
    } else {
        entry = m_mapping->memberEntry(member);
        if (!entry) return nullptr;
        // A member of another class would be written outside the object.
        if (entry->m_programMember &&
            !s.m_list->m_classDescriptor->isTypeOf(entry->m_programMember->m_classDescriptor))
            return nullptr;
    }
    if (!entry->m_programMember) {
        PrintTTY(PTTY_WARNING, missingText, entry->m_classEntry->m_name ? entry->m_classEntry->m_name : "UNKNOWN",
                 entry->m_name ? entry->m_name : "UNKNOWN");
        return nullptr;
    }
    return entry;
}

bool PLoader::holdsRange(const PInstanceList* list, const void* data, uint64_t bytes) const {
    const uint8_t* start = static_cast<const uint8_t*>(list->m_storage);
    const uint64_t length = uint64_t(list->m_count) * list->m_classDescriptor->m_size + list->m_extraBytes;
    const uint8_t* at = static_cast<const uint8_t*>(data);
    return at >= start && uint64_t(at - start) <= length && bytes <= length - uint64_t(at - start);
}

// Makes an out-of-line array member refer to count elements at data.
PResult PLoader::attachArray(PClassDataMember* member, uint8_t* base, void* data, uint32_t count) {
    PClassDataMemberArray* array = member->asArray();
    if (!array || count > 0x7FFFFFFFu) return PE_INVALID;
    const uint32_t kind = array->m_arrayKind;
    if (kind == PARRAY_DYNAMIC) {
        void* none = nullptr;
        std::memcpy(member->addressIn(base), &none, sizeof(none));
        // Without an adopt hook the storage pointer is the array; with one the
        // member decides (a string borrows its text, an array its elements).
        const PResult result = array->adopt(base, data, int32_t(count));
        if (result == PE_NOT_INITIALIZED) std::memcpy(member->addressIn(base), &data, sizeof(data));
        else if (result != PE_NOERR) return result;
        // A count kept elsewhere in the object must not claim more than was attached.
        return array->getCount(base) > count ? PE_CORRUPT : PE_NOERR;
    }
    if (kind == PARRAY_ZODIV_ARRAY || kind == PARRAY_ZODIV_SHARRAY) return array->adopt(base, data, int32_t(count));
    return PE_INVALID;
}

PResult PLoader::applyPointerArrayFixups() {
    PBuffer section, decoded;
    PResult result = readBuffer(section, m_header.m_pointerArrayFixupSize, 4);
    if (result != PE_NOERR) return result;
    const uint32_t total = m_header.m_pointerArrayFixupCount;
    if (!decoded.allocate(uint64_t(total) * sizeof(PArrayFixup), 8)) return PE_OUT_OF_MEMORY;
    PArrayFixup* entries = reinterpret_cast<PArrayFixup*>(decoded.data());
    PFixupCursor cursor(section.data(), section.size());
    uint8_t* globalCursor = m_globalSlots;
    uint32_t used = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const uint32_t count = s.m_header.m_pointerArrayFixupCount;
        if (!count) continue;
        if (count > total - used) return PE_CORRUPT;
        if ((result = DecodeArrayFixups(cursor, count, s.m_header.m_count, entries + used)) != PE_NOERR) return result;
        PArrayFixup* mine = entries + used;
        used += count;
        if (!s.m_list) continue;
        uint8_t* slot = m_inPlace ? globalCursor : s.m_slots;
        uint8_t* const slotsEnd = m_inPlace ? m_globalSlotsEnd : s.m_slots + 8ull * s.m_header.m_pointersInArraysCount;
        for (uint32_t k = 0; k < count; ++k) {
            const PArrayFixup& f = mine[k];
            uint8_t* base = static_cast<uint8_t*>(s.m_list->objectAtIndex(f.m_objectIndex));
            if (!base) return PE_NOT_FOUND;
            uint32_t element = 0;
            PClassMappingMemberEntry* e = findMember(s, f.m_member, &base, &element,
                                                     "Pointer array fixup refers to array '%s::%s' not in current runtime\n", false);
            if (!e) continue;
            if (!slot || f.m_count > uint64_t(slotsEnd - slot) / 8) return PE_CORRUPT;
            if (attachArray(e->m_programMember, base, slot, f.m_count) != PE_NOERR)
                PrintTTY(PTTY_WARNING, "Error occurred when setting '%s::%s' to refer to an external buffer\n",
                         e->m_classEntry->m_name ? e->m_classEntry->m_name : "UNKNOWN", e->m_name ? e->m_name : "UNKNOWN");
            slot += 8ull * f.m_count;
        }
        if (m_inPlace) globalCursor = slot;
    }
    return PE_NOERR;
}

PResult PLoader::applyPointerFixups() {
    PBuffer section, decoded;
    PResult result = readBuffer(section, m_header.m_pointerFixupSize, 4);
    if (result != PE_NOERR) return result;
    const uint32_t total = m_header.m_pointerFixupCount;
    if (!decoded.allocate(uint64_t(total) * sizeof(PPointerFixup), 8)) return PE_OUT_OF_MEMORY;
    PPointerFixup* entries = reinterpret_cast<PPointerFixup*>(decoded.data());
    const PResolvedUserFixup* userFixups = reinterpret_cast<const PResolvedUserFixup*>(m_userFixups.data());
    const PUserFixupContext context = {m_createdLists, m_listCount};
    PFixupCursor cursor(section.data(), section.size());
    uint32_t used = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const uint32_t count = s.m_header.m_pointerFixupCount;
        if (!count) continue;
        if (count > total - used) return PE_CORRUPT;
        if ((result = DecodePointerFixups(cursor, count, s.m_header.m_count, entries + used)) != PE_NOERR) return result;
        PPointerFixup* mine = entries + used;
        used += count;
        if (!s.m_list) continue;
        for (uint32_t k = 0; k < count; ++k) {
            const PPointerFixup& f = mine[k];
            uint8_t* base = static_cast<uint8_t*>(s.m_list->objectAtIndex(f.m_objectIndex));
            if (!base) return PE_NOT_FOUND;
            uint32_t element = f.m_elementIndex;
            PClassMappingMemberEntry* e = findMember(s, f.m_member, &base, &element,
                                                     "Pointer fixup refers to array '%s::%s' not in current runtime\n", true);
            if (!e) continue;
            PClassDataMember* pm = e->m_programMember;
            // An engine array's type is its container class; its elements point at the element class.
            const PClassDataMemberArray* pointers = pm->asArray();
            PClassDescriptor* memberClass =
                AsClass(pointers && pointers->elementsArePointers() ? pointers->getElementType() : pm->m_type);

            // The value.
            void* value = nullptr;
            const PResolvedUserFixup* deferred = nullptr;
            if (f.m_userFixupIndex >= 0 && uint32_t(f.m_userFixupIndex) < m_header.m_userFixupCount) {
                const PResolvedUserFixup& u = userFixups[f.m_userFixupIndex];
                if (u.m_defer) deferred = &u;
                else value = u.m_value;
            } else {
                if (f.m_targetListIndex >= m_listCount) return PE_NOT_FOUND;
                PListState& t = m_lists[f.m_targetListIndex];
                if (!t.m_list) return PE_NOT_FOUND;
                uint8_t* target = static_cast<uint8_t*>(t.m_list->objectAtIndex(f.m_targetObjectIndex));
                if (!target) return PE_NOT_FOUND;
                PClassDescriptor* targetClass = t.m_list->m_classDescriptor;
                if (!memberClass) {
                    if (f.m_targetOffset > t.m_header.m_arraysSize) return PE_CORRUPT;
                    value = t.m_arrays + f.m_targetOffset;
                } else if (f.m_targetOffset == 0 && targetClass->isTypeOf(memberClass)) {
                    value = target - memberClass->m_offsetToBase;
                } else {
                    uint8_t* at = target;
                    PClassMappingMemberEntry* found = m_mapping->findMemberAtOffset(t.m_entry, &at, f.m_targetOffset, memberClass);
                    if (!found) return PE_NOT_FOUND;
                    PClassDescriptor* embedded = AsClass(found->m_programMember->m_type);
                    // The search stops at an embedded object of the member's class.
                    if (at != target && embedded && embedded->isTypeOf(memberClass) && found->m_classEntry != nullptr &&
                        !found->m_programMember->isPointer())
                        value = at - memberClass->m_offsetToBase;
                    else
                        value = found->m_programMember->addressIn(at);
                }
            }

            // The write.
            const uint32_t kind = pm->getArrayKind();
            if (kind == PARRAY_NONE || kind == PARRAY_FIXED_SIZE) {
                if (!pm->isPointer()) continue;
                const uint32_t slots = kind == PARRAY_FIXED_SIZE ? pm->asArray()->getCount(base) : 1;
                if (element >= slots) return PE_CORRUPT;
                void** slot = reinterpret_cast<void**>(pm->addressIn(base) + 8ull * element);
                if (deferred) {
                    if (PAssetReferenceImport::ChainSlot(slot, deferred->m_data, deferred->m_size, &context) != PE_NOERR)
                        return PE_INSUFFICIENT_INFO;
                } else {
                    std::memcpy(slot, &value, sizeof(value));
                }
            } else if (pm->asArray()->elementsArePointers()) {
                // An array of pointers: its elements are pointer slots of this load.
                uint8_t* data = static_cast<uint8_t*>(pm->asArray()->getData(base));
                uint8_t* const slotsBegin = m_inPlace ? m_globalSlots : s.m_slots;
                uint8_t* const slotsEnd = m_inPlace ? m_globalSlotsEnd : s.m_slots + 8ull * s.m_header.m_pointersInArraysCount;
                if (!data || data < slotsBegin || data >= slotsEnd || element >= uint64_t(slotsEnd - data) / 8)
                    return PE_CORRUPT;
                void** slot = reinterpret_cast<void**>(data + 8ull * element);
                if (deferred) {
                    if (PAssetReferenceImport::ChainSlot(slot, deferred->m_data, deferred->m_size, &context) != PE_NOERR)
                        return PE_INSUFFICIENT_INFO;
                } else {
                    std::memcpy(slot, &value, sizeof(value));
                }
            } else {
                // Any other array takes the target as its storage, element index as its count.
                if (deferred || !value) return PE_CORRUPT;
                PType* elementType = pm->asArray()->getElementType();
                const uint64_t bytes = uint64_t(element) * (elementType ? elementType->m_size : 0);
                bool inside = false;
                for (uint32_t l = 0; l < m_listCount && !inside; ++l)
                    inside = m_lists[l].m_list && holdsRange(m_lists[l].m_list, value, bytes);
                if (!inside) return PE_CORRUPT;
                attachArray(pm, base, value, element);
            }
        }
    }
    return PE_NOERR;
}

PResult PLoader::applyArrayFixups() {
    PBuffer section, decoded;
    PResult result = readBuffer(section, m_header.m_arrayFixupSize, 4);
    if (result != PE_NOERR) return result;
    const uint32_t total = m_header.m_arrayFixupCount;
    if (!decoded.allocate(uint64_t(total) * sizeof(PArrayFixup), 8)) return PE_OUT_OF_MEMORY;
    PArrayFixup* entries = reinterpret_cast<PArrayFixup*>(decoded.data());
    PFixupCursor cursor(section.data(), section.size());
    uint32_t used = 0;
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        const uint32_t count = s.m_header.m_arrayFixupCount;
        if (!count) continue;
        if (count > total - used) return PE_CORRUPT;
        if ((result = DecodeArrayFixups(cursor, count, s.m_header.m_count, entries + used)) != PE_NOERR) return result;
        PArrayFixup* mine = entries + used;
        used += count;
        if (!s.m_list) continue;
        for (uint32_t k = 0; k < count; ++k) {
            const PArrayFixup& f = mine[k];
            uint8_t* base = static_cast<uint8_t*>(s.m_list->objectAtIndex(f.m_objectIndex));
            if (!base) return PE_NOT_FOUND;
            uint32_t element = 0;
            PClassMappingMemberEntry* e = findMember(s, f.m_member, &base, &element,
                                                     "Array fixup refers to array '%s::%s' not in current runtime\n", false);
            if (!e) continue;
            PClassDataMemberArray* array = e->m_programMember->asArray();
            if (!array || array->m_arrayKind == PARRAY_FIXED_SIZE) continue;
            PType* elementType = array->getElementType();
            const bool pointers = array->elementsArePointers();
            const uint64_t elementSize = pointers ? 8 : (elementType ? elementType->m_size : 0);
            if (uint64_t(f.m_offset) + uint64_t(f.m_count) * elementSize > s.m_header.m_arraysSize) return PE_CORRUPT;
            uint8_t* data = s.m_arrays + f.m_offset;
            if (m_swap && elementType && !pointers && !elementType->asClassDescriptor())
                elementType->endianSwapArray(data, f.m_count, true);
            if (attachArray(e->m_programMember, base, data, f.m_count) == PE_CORRUPT) return PE_CORRUPT;
        }
    }
    return PE_NOERR;
}

PResult PLoader::runLoadHooks() {
    PClassDescriptor* reference = GetTypeDescriptor<PAssetReference>();
    PClassDescriptor* dynamicClass = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* dynamicMember = GetTypeDescriptor<PClassDataMemberDynamic>();
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list) continue;
        list->m_objectsLive = 1;
        if (list->m_classDescriptor == reference || list->m_classDescriptor == dynamicClass) {
            const PResult result = list->m_classDescriptor->postLoad(list);
            if (result != PE_NOERR) return result;
        }
    }
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PInstanceList* list = m_createdLists[i];
        if (!list || list->m_classDescriptor != dynamicMember) continue;
        const PResult result = list->m_classDescriptor->postLoad(list);
        if (result != PE_NOERR) return result;
    }
    return PE_NOERR;
}

// Lists of classes the file defines take the cluster's own class of that name
// when a stored class object replaced the one built for the load.
void PLoader::adoptRebuiltClasses() {
    for (uint32_t i = 0; i < m_listCount; ++i) {
        PListState& s = m_lists[i];
        if (!s.m_list || !(s.m_entry->m_storedClass->m_flags & PPackedClass::FLAG_DYNAMIC) || !s.m_entry->m_name)
            continue;
        PClassDescriptor* own = m_cluster.getClassDescriptor(s.m_entry->m_name);
        if (!own || own == s.m_list->m_classDescriptor || own->m_size != s.m_list->m_classDescriptor->m_size) continue;
        if (s.m_entry->m_defaultData) MergeDefaultImage(own, s.m_entry->m_defaultData);
        s.m_list->m_classDescriptor = own;
    }
}

}  // namespace

PResult LoadCluster(PStreamReader& stream, PCluster& cluster) {
    PLoader loader(stream, cluster);
    return loader.load();
}

void SetClusterResourceLoader(PClusterResourceLoader loader) { s_resourceLoader = loader ? loader : SkipResources; }
PClusterResourceLoader GetClusterResourceLoader() { return s_resourceLoader; }

}  // namespace Zodiv::PSerialization::PBinary
