// The cluster writer: packed namespace from the reflection, instance data
// through the write masks, fix-ups in group coding, optional byte swap.
#include "ZodivClusterWriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationPackedFixups.h"
#include "Serialization/ZodivSerializationStreamFile.h"
#include "ZodivClusterImage.h"
#include "ZodivDataMember.h"

namespace zodivtools {

using namespace Zodiv;
using namespace Zodiv::PSerialization::PBinary;
// The file's list headers, not the reflection's internal visitors.
namespace PInternal = Zodiv::PSerialization::PBinary::PInternal;

namespace {

// Rounds v up to a multiple of a: 13 at 8 gives (13 + 7) / 8 * 8 = 16. An alignment of 0 or 1
// returns v as it is, which also avoids a division by zero.
uint32_t AlignUp(uint32_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// The smallest l with 1 << l at least v: 16 gives 4, 12 gives 4 too, and both 0 and 1 give 0.
uint32_t Log2(uint32_t v) {
    uint32_t l = 0;
    while ((1u << l) < v) ++l;
    return l;
}

// Copies the value's bytes as they lie in memory, so T must be a plain record. Byte order is the
// caller's concern: words are swapped before they get here, or later in the finished table.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), b, b + sizeof(T));
}

// The classes and types a file describes, in id order.
struct Namespace {
    // A class's id is its index here plus one, which leaves 0 free to mean no class, as for the
    // parent of a root class.
    std::vector<PClassDescriptor*> m_classes;
    // Basic types, numbered from 0 by index. Type ids of classes start behind them, so the length
    // of this list enters into the type id of a class.
    std::vector<PType*> m_types;
    // Filled by build(): the index of a member's record in the file's single member table, running
    // on across classes. write() names members by it in the fix-ups.
    std::map<const PClassDataMember*, uint32_t> m_memberIndex;
    std::vector<uint8_t> m_bytes;
    // Borrowed from the writer; null means that classes keep their own names.
    const std::vector<std::pair<const PClassDescriptor*, const char*>>* m_storedNames = nullptr;

    // The first entry for the class wins, so storing a second name for it has no effect.
    const char* nameOf(const PClassDescriptor* c) const {
        if (m_storedNames)
            for (const auto& n : *m_storedNames)
                if (n.first == c) return n.second;
        return c->m_name;
    }

    // A linear search; 0 says that the class has not been added, which addClass uses to stop.
    uint32_t classId(const PClassDescriptor* c) const {
        for (uint32_t i = 0; i < m_classes.size(); ++i)
            if (m_classes[i] == c) return i + 1;
        return 0;
    }

    // Adds the class with what it depends on, depth first. The parent goes in before the class
    // itself, so its record lies earlier in the table. The class is pushed before its members are
    // walked, so a member that leads back to it finds it listed and the recursion ends.
    void addClass(PClassDescriptor* c) {
        if (!c || classId(c)) return;
        // Has to come before the member walk below, because it registers the members as well.
        c->ensureImagesBuilt();
        addClass(c->m_parent);
        m_classes.push_back(c);
        // Pointer members are not told apart here: the class a pointer member's type names is
        // described just like an embedded one.
        for (PClassDataMember* m = c->firstDataMember(); m; m = c->nextDataMember(m)) {
            if (PClassDescriptor* mc = m->m_type->asClassDescriptor()) {
                addClass(mc);
            } else {
                bool known = false;
                for (PType* t : m_types) known |= t == m->m_type;
                if (!known) m_types.push_back(m->m_type);
            }
        }
    }

    // Basic types take ids 0 to n - 1 and a class takes n plus its class id. With 3 basic types
    // the second class gets 3 + 2 = 5. Adding a basic type later would shift the ids of the
    // classes, so ids are stored after the lists are complete.
    uint32_t typeId(PType* t) const {
        if (PClassDescriptor* c = t->asClassDescriptor()) return uint32_t(m_types.size()) + classId(c);
        for (uint32_t i = 0; i < m_types.size(); ++i)
            if (m_types[i] == t) return i;
        return 0;
    }

    // Turns the collected classes and types into the namespace's bytes: head, type names, class
    // records, member records, strings, default data. It runs once everything has been added, and
    // leaves the bytes in this machine's order; write() swaps the words afterwards if needed.
    void build() {
        std::vector<uint8_t> strings, defaults;
        std::map<std::string, uint32_t> stringAt;
        // Returns the offset of a string in the string table and stores equal strings once. If
        // "m_a" comes first it gets 0 and the next new string gets 4, past the three letters and
        // the terminator; asking for "m_a" again gives 0. A null name is stored as the empty
        // string.
        auto string = [&](const char* s) {
            std::string key = s ? s : "";
            auto found = stringAt.find(key);
            if (found != stringAt.end()) return found->second;
            const uint32_t at = uint32_t(strings.size());
            strings.insert(strings.end(), key.begin(), key.end());
            strings.push_back(0);
            stringAt[key] = at;
            return at;
        };
        std::vector<uint8_t> tables;
        for (PType* t : m_types) Append(tables, string(t->m_name));
        std::vector<PPackedDataMember> members;
        for (PClassDescriptor* c : m_classes) {
            PPackedClass record = {};
            record.m_parentClassId = classId(c->m_parent);
            // Size and alignment share one word: the size in the bits of SIZE_MASK, the
            // alignment's logarithm from bit 28 up. An alignment of 16 adds 4 << 28, which is
            // 0x40000000.
            record.m_sizeAndAlignment = (c->m_size & PPackedClass::SIZE_MASK) | (Log2(c->m_alignment) << 28);
            record.m_nameOffset = string(nameOf(c));
            record.m_offsetFromParent = uint32_t(c->m_offsetFromParent);
            record.m_offsetToBase = uint32_t(c->m_offsetToBase);
            record.m_offsetToBaseInAllocatedBlock = uint32_t(c->m_offsetToBaseInAllocatedBlock);
            record.m_flags = c->m_flags;
            if (c->m_size && c->m_defaultBuffer) {
                // Stored as the offset plus one, so that 0 can mean no default data. The first
                // class with defaults gets 1; if it is 64 bytes long, the next one gets 65.
                record.m_defaultData = uint32_t(defaults.size()) + 1;
                defaults.insert(defaults.end(), c->m_defaultBuffer, c->m_defaultBuffer + c->m_size);
            }
            // Members are appended class by class, so the members of one class lie together and
            // its count alone tells where the next class's records begin.
            for (PClassDataMember* m = c->firstDataMember(); m; m = c->nextDataMember(m)) {
                PPackedDataMember packed = {};
                packed.m_nameOffset = string(m->m_name);
                packed.m_typeId = typeId(m->m_type);
                packed.m_offset = m->m_offset;
                packed.m_size = PClassDescriptor::memberStorageSize(m, nullptr);
                packed.m_flags = m->m_flags;
                // Fixed-size arrays carry their element count in the member record; for other
                // members the count stays 0.
                if (m->getArrayKind() == PARRAY_FIXED_SIZE)
                    packed.m_count = static_cast<const PClassDataMemberArrayFixedSize*>(m->asArray())->m_count;
                // Taken before the push, when the size of the table is still the index this record
                // is about to get.
                m_memberIndex[m] = uint32_t(members.size());
                members.push_back(packed);
                ++record.m_dataMemberCount;
            }
            Append(tables, record);
        }
        // Member records follow all class records.
        std::vector<uint8_t> classTables(tables.begin(), tables.end());
        PPackedNamespaceHeader head = {};
        head.m_byteOrderCheck = PACKED_NAMESPACE_BYTE_ORDER;
        head.m_typeCount = uint32_t(m_types.size());
        head.m_classCount = uint32_t(m_classes.size());
        head.m_dataMemberCount = uint32_t(members.size());
        head.m_stringTableSize = uint32_t(strings.size());
        head.m_defaultDataSize = uint32_t(defaults.size());
        // Worked out from the head itself, so the counts and sizes above have to be set first.
        head.m_totalSize = uint32_t(PackedNamespaceSize(head));
        m_bytes.clear();
        Append(m_bytes, head);
        m_bytes.insert(m_bytes.end(), classTables.begin(), classTables.end());
        for (const PPackedDataMember& m : members) Append(m_bytes, m);
        m_bytes.insert(m_bytes.end(), strings.begin(), strings.end());
        m_bytes.insert(m_bytes.end(), defaults.begin(), defaults.end());
    }
};

}  // namespace

// Copies the objects at once, so later changes to the caller's memory do not reach the file. On a
// missing class, null address or zero count it adds no list, marks the writer as failed and
// returns the list count, an index that no list has yet.
uint32_t PClusterWriter::addInstanceList(PClassDescriptor* descriptor, const void* firstObject, uint32_t count) {
    List list;
    list.m_class = descriptor;
    list.m_count = count;
    if (!descriptor || !firstObject || count == 0) {
        m_failed = true;
        return uint32_t(m_lists.size());
    }
    descriptor->ensureImagesBuilt();  // registers its members too
    // The caller passes the base address, which may lie inside the object's block. With an offset
    // of 8, a base at 0x108 means that the block starts at 0x100, and the copy has to start there
    // to take in whole objects.
    const uint8_t* block = static_cast<const uint8_t*>(firstObject) - descriptor->m_offsetToBaseInAllocatedBlock;
    list.m_objects.assign(block, block + size_t(count) * descriptor->m_size);
    m_lists.push_back(std::move(list));
    return uint32_t(m_lists.size() - 1);
}

// "m_a" names a member of the class or a parent by index; "m_a.m_b" walks into
// embedded objects and names the last member by its offset from the base address.
PClusterWriter::Member PClusterWriter::findMember(uint32_t list, const char* path) const {
    // Walks the path one name at a time, keeping the offset from the base address of the outermost
    // object. An unknown list or name gives an empty Member, so callers test m_member before they
    // index m_lists with the list number.
    Member found;
    const PClassDescriptor* c = list < m_lists.size() ? m_lists[list].m_class : nullptr;
    int64_t offset = 0;
    bool nested = false;
    std::string rest = path ? path : "";
    while (c) {
        const size_t dot = rest.find('.');
        const std::string name = rest.substr(0, dot);
        const PClassDataMember* m = c->findDataMember(name.c_str());
        if (!m) return Member();
        // Member offsets count from the start of the class that declares them, so its offset to
        // the base is taken off. Take an embedded object at 24 in a class whose base is at 8: 24 -
        // 8 = 16. If the embedded class also has its base at 8, line up with that base at 24; its
        // member at 12 then adds 12 - 8 and ends at 28.
        offset += int64_t(m->m_offset) - (m->m_classDescriptor ? m->m_classDescriptor->m_offsetToBase : 0);
        if (dot == std::string::npos) {
            found.m_member = m;
            if (nested) {
                // The offset shares its word with the flag bit and must stay below it: 28 becomes
                // 0x8000001C. With the flag set the word is nonzero even for offset 0, which is
                // how write() tells it from a member named by index.
                if (offset < 0 || offset >= int64_t(FIXUP_MEMBER_BY_OFFSET)) return Member();
                found.m_byOffset = uint32_t(offset) | FIXUP_MEMBER_BY_OFFSET;
            }
            return found;
        }
        // Only an object held in place can be walked into (a short array's
        // single element is held in its field).
        c = m->isPointer() ? nullptr : m->m_type->asClassDescriptor();
        // Moves from the start of the embedded object to its base address, the point the next
        // round measures from.
        if (c) offset += c->m_offsetToBase;
        rest = rest.substr(dot + 1);
        nested = true;
    }
    // Reached for a list that does not exist, or when the path goes on after a pointer or a basic
    // type.
    return Member();
}

// Records the link for write() to encode. Both lists must have been added before, as their indices
// and object numbers are checked now. The member may also be an array of pointers, with element
// choosing the slot.
PResult PClusterWriter::addPointer(uint32_t list, uint32_t object, const char* member, uint32_t targetList,
                                   uint32_t targetObject, uint32_t targetOffset, uint32_t element) {
    const Member m = findMember(list, member);
    // The member test has to stay first: a found member proves that list is in range, so the
    // m_lists[list] after it can be evaluated.
    if (!m.m_member || object >= m_lists[list].m_count || targetList >= m_lists.size() ||
        targetObject >= m_lists[targetList].m_count) {
        m_failed = true;
        return PE_INVALID;
    }
    m_pointers.push_back({list, object, m, targetList, targetObject, targetOffset, element});
    return PE_NOERR;
}

// Skips the member lookup, so the list index needs its own check here. The offset has to leave the
// flag bit free.
PResult PClusterWriter::addPointerAtOffset(uint32_t list, uint32_t object, uint32_t offset, uint32_t targetList,
                                           uint32_t targetObject, uint32_t targetOffset) {
    if (list >= m_lists.size() || object >= m_lists[list].m_count || targetList >= m_lists.size() ||
        targetObject >= m_lists[targetList].m_count || offset >= FIXUP_MEMBER_BY_OFFSET) {
        m_failed = true;
        return PE_INVALID;
    }
    // No member record describes it: named by offset alone.
    const Member m = {nullptr, offset | FIXUP_MEMBER_BY_OFFSET};
    m_pointers.push_back({list, object, m, targetList, targetObject, targetOffset, 0});
    return PE_NOERR;
}

// The list must hold exactly one object, because the child bytes are laid directly behind the
// list's objects. A second call replaces both the bytes and the records of the first.
PResult PClusterWriter::setHeaderChildren(uint32_t list, const void* bytes, uint32_t size,
                                          const std::vector<Child>& children) {
    if (list >= m_lists.size() || !(m_lists[list].m_class->m_flags & PClassDescriptor::FLAG_HEADER) ||
        m_lists[list].m_count != 1 || (size && !bytes)) {
        m_failed = true;
        return PE_INVALID;
    }
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    m_lists[list].m_trailing.assign(b, b + size);
    m_lists[list].m_children = children;
    return PE_NOERR;
}

// Copies the elements into the list's array area and notes where they went. The stored offset
// counts from the start of that area, not from the objects.
PResult PClusterWriter::addArray(uint32_t list, uint32_t object, const char* member, const void* data, uint32_t bytes,
                                 uint32_t count) {
    const Member m = findMember(list, member);
    if (!m.m_member || !m.m_member->asArray() || object >= m_lists[list].m_count || (bytes && !data)) {
        m_failed = true;
        return PE_INVALID;
    }
    std::vector<uint8_t>& arrays = m_lists[list].m_arrays;
    // Each array starts at a multiple of 8 within the area, with zeros as filler: after a first
    // array of 10 bytes the second begins at 16.
    arrays.resize(AlignUp(uint32_t(arrays.size()), 8), 0);
    const uint32_t offset = uint32_t(arrays.size());
    const uint8_t* b = static_cast<const uint8_t*>(data);
    arrays.insert(arrays.end(), b, b + bytes);
    m_arrays.push_back({list, object, m, count, offset});
    return PE_NOERR;
}

// Stores the elements as a new list and links the member to it with an ordinary pointer fix-up.
// Fixed-size arrays and arrays of pointers are refused.
uint32_t PClusterWriter::addObjectArray(uint32_t list, uint32_t object, const char* member, const void* firstElement,
                                        uint32_t count) {
    const Member m = findMember(list, member);
    const PClassDataMemberArray* array = m.m_member ? m.m_member->asArray() : nullptr;
    PType* element = array && !array->elementsArePointers() ? array->getElementType() : nullptr;
    PClassDescriptor* elementClass = element ? element->asClassDescriptor() : nullptr;
    if (!elementClass || array->m_arrayKind == PARRAY_FIXED_SIZE || object >= m_lists[list].m_count) {
        m_failed = true;
        return uint32_t(m_lists.size());
    }
    if (count == 0) return uint32_t(m_lists.size());  // an empty array needs no fix-up
    // The loader takes the list's objects as the array's storage and the
    // pointer's element index as its count.
    const uint32_t elements = addInstanceList(elementClass, firstElement, count);
    // Five elements give a fix-up to object 0 of the new list with element 5. If adding the list
    // failed, the returned index equals the list count and no pointer is recorded.
    if (elements < m_lists.size()) m_pointers.push_back({list, object, m, elements, 0, 0, count});
    return elements;
}

// Reserves the slots and stores no bytes, hence the offset of 0; addPointer or addUserFixupPointer
// fills the slots one by one.
PResult PClusterWriter::addPointerArray(uint32_t list, uint32_t object, const char* member, uint32_t count) {
    const Member m = findMember(list, member);
    const PClassDataMemberArray* array = m.m_member ? m.m_member->asArray() : nullptr;
    if (!array || !array->elementsArePointers() || array->m_arrayKind == PARRAY_FIXED_SIZE ||
        object >= m_lists[list].m_count) {
        m_failed = true;
        return PE_INVALID;
    }
    m_pointerArrays.push_back({list, object, m, count, 0});
    return PE_NOERR;
}

// The index is split into two bytes by hand, which is why it may not exceed 0xFFFF: 300 becomes 1
// and 44. The bytes have the same order whatever the file's byte order, so write() leaves them
// unswapped.
PResult PClusterWriter::addImportPointer(uint32_t list, uint32_t object, const char* member, uint32_t importIndex) {
    const Member m = findMember(list, member);
    if (!m.m_member || !m.m_member->isPointer() || object >= m_lists[list].m_count || importIndex > 0xFFFF) {
        m_failed = true;
        return PE_INVALID;
    }
    m_userPointers.push_back({list, object, m, GetTypeDescriptor<PAssetReferenceImport>(),
                              {uint8_t(importIndex >> 8), uint8_t(importIndex)}});
    return PE_NOERR;
}

PResult PClusterWriter::addImportPointerAtOffset(uint32_t list, uint32_t object, uint32_t offset, uint32_t importIndex) {
    if (list >= m_lists.size() || object >= m_lists[list].m_count || offset >= FIXUP_MEMBER_BY_OFFSET ||
        importIndex > 0xFFFF) {
        m_failed = true;
        return PE_INVALID;
    }
    const Member m = {nullptr, offset | FIXUP_MEMBER_BY_OFFSET};
    m_userPointers.push_back({list, object, m, GetTypeDescriptor<PAssetReferenceImport>(),
                              {uint8_t(importIndex >> 8), uint8_t(importIndex)}});
    return PE_NOERR;
}

// Lets the value's type turn it into bytes and copies them, so the value is not needed again when
// the file is written.
PResult PClusterWriter::addUserFixupPointer(uint32_t list, uint32_t object, const char* member, const void* value,
                                            uint32_t element) {
    const Member m = findMember(list, member);
    const void* data = nullptr;
    uint32_t size = 0;
    // An engine or short array of pointers names its container class; the value is of its elements' type.
    const PClassDataMemberArray* array = m.m_member ? m.m_member->asArray() : nullptr;
    const bool pointerArray = array && array->m_arrayKind != PARRAY_FIXED_SIZE && array->elementsArePointers();
    PType* type = !m.m_member ? nullptr : pointerArray ? array->getElementType() : m.m_member->m_type;
    // The order of the tests matters: a non-null type proves that the member, and with it the
    // list, exists, and the type's writer runs last, after the other conditions hold.
    if (!type || !(m.m_member->isPointer() || pointerArray) || object >= m_lists[list].m_count || !value ||
        !type->m_userFixupWriter || type->m_userFixupWriter(value, &data, &size) != PE_NOERR) {
        m_failed = true;
        return PE_INVALID;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_userPointers.push_back({list, object, m, type, std::vector<uint8_t>(bytes, bytes + size), element});
    return PE_NOERR;
}

// With no member to take the type from, the caller supplies it; its writer again runs only after
// the other checks.
PResult PClusterWriter::addUserFixupPointerAtOffset(uint32_t list, uint32_t object, uint32_t offset, PType* type,
                                                    const void* value) {
    const void* data = nullptr;
    uint32_t size = 0;
    if (list >= m_lists.size() || object >= m_lists[list].m_count || offset >= FIXUP_MEMBER_BY_OFFSET || !type ||
        !value || !type->m_userFixupWriter || type->m_userFixupWriter(value, &data, &size) != PE_NOERR) {
        m_failed = true;
        return PE_INVALID;
    }
    const Member m = {nullptr, offset | FIXUP_MEMBER_BY_OFFSET};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_userPointers.push_back({list, object, m, type, std::vector<uint8_t>(bytes, bytes + size), 0});
    return PE_NOERR;
}

// Keeps the name's pointer, not a copy, so the text must stay valid until write() has run.
void PClusterWriter::setStoredName(const PClassDescriptor* descriptor, const char* name) {
    m_storedNames.emplace_back(descriptor, name);
}

void PClusterWriter::setIndexData(const void* bytes, uint32_t size) {
    m_indexData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

void PClusterWriter::setVertexData(const void* bytes, uint32_t size) {
    m_vertexData.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

// Appends, unlike the index and vertex setters, which replace what was there. The size of the
// largest single texture is tracked on the way for the header.
void PClusterWriter::addTextureData(const void* bytes, uint32_t size) {
    m_textureData.insert(m_textureData.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    m_largestTexture = std::max(m_largestTexture, size);
}

// Builds the sections in separate buffers and joins them at the end. The add functions' failure
// mark is not cleared, so one bad call blocks the whole file, and in that case the caller's vector
// is left as it was. Swapping and masking work on copies, so the writer's own lists stay as they
// were added.
PResult PClusterWriter::write(std::vector<uint8_t>& file) {
    if (m_failed) return PE_INVALID;
    Namespace ns;
    ns.m_storedNames = &m_storedNames;
    ns.addClass(GetTypeDescriptor<PClusterHeader>());
    for (const UserPointer& p : m_userPointers)
        if (PClassDescriptor* c = p.m_type->asClassDescriptor()) ns.addClass(c);
    for (const List& l : m_lists) ns.addClass(l.m_class);
    for (const List& l : m_lists)
        for (const Child& c : l.m_children) {
            // typeId answers 0 both for the first basic type and for one that is not listed, so
            // the comparison with entry 0 tells the two apart before a type is added.
            if (PClassDescriptor* cc = c.m_type->asClassDescriptor()) ns.addClass(cc);
            else if (ns.typeId(c.m_type) == 0 && (ns.m_types.empty() || ns.m_types[0] != c.m_type))
                ns.m_types.push_back(c.m_type);
        }
    // Fixes the ids and member indices that the steps below store; nothing may be added to ns
    // after this.
    ns.build();

    // Instance data: each block at its class's alignment from the section start.
    std::vector<uint8_t> data;
    std::vector<PInternal::PInstanceListHeader> headers(m_lists.size());
    for (uint32_t i = 0; i < m_lists.size(); ++i) {
        const List& l = m_lists[i];
        PClassDescriptor* c = l.m_class;
        const uint32_t start = AlignUp(uint32_t(data.size()), c->m_alignment);
        // The gap before a list counts towards the list ahead of it. If list 0 ends at 100 and
        // this class needs 16, the list starts at 112 and list 0 grows by 12. The sizes therefore
        // add up to the whole data section, and a reader can step from list to list.
        if (i > 0) headers[i - 1].m_size += start - uint32_t(data.size());
        data.resize(start, 0);
        const uint8_t* mask = c->getWriteMaskImage();
        std::vector<uint8_t> objects = l.m_objects;
        for (uint32_t o = 0; o < l.m_count; ++o) {
            uint8_t* block = objects.data() + size_t(o) * c->m_size;
            // Bits outside the write mask are cleared, and without a mask the whole object becomes
            // zero. This comes before the swap, while the bytes still lie as the mask expects
            // them.
            for (uint32_t b = 0; b < c->m_size; ++b) block[b] = mask ? uint8_t(block[b] & mask[b]) : 0;
            if (m_otherByteOrder) c->endianSwapMembers(block + c->m_offsetToBaseInAllocatedBlock, false);
        }
        // A header class's child data follows its object, each child swapped
        // through its type for the other byte order.
        std::vector<uint8_t> trailing = l.m_trailing;
        if (m_otherByteOrder) {
            // Position in the child bytes. A child with advance 4, count 3 and size 8 that comes
            // first covers bytes 4 to 27 and leaves the position at 28.
            size_t at = 0;
            for (const Child& child : l.m_children) {
                at += child.m_advance;
                const uint32_t size = child.m_type->m_size;
                // A child that would pass the end of the bytes ends the walk, which keeps the
                // swaps inside the buffer.
                if (at + size_t(child.m_count) * size > trailing.size()) break;
                // A child flagged as skipped is left unswapped, yet its bytes still move the
                // position on, or the children after it would be swapped at the wrong place.
                if (!(child.m_flags & PHeaderClassChild::FLAG_SKIP)) {
                    if (PClassDescriptor* cc = child.m_type->asClassDescriptor())
                        for (uint32_t e = 0; e < child.m_count; ++e)
                            cc->endianSwapMembers(trailing.data() + at + size_t(e) * size + cc->m_offsetToBaseInAllocatedBlock,
                                                  false);
                    else
                        child.m_type->endianSwapArray(trailing.data() + at, child.m_count, false);
                }
                at += size_t(child.m_count) * size;
            }
        }
        // The child bytes join the objects, so m_objectsSize includes them and the array area
        // begins after them.
        objects.insert(objects.end(), trailing.begin(), trailing.end());
        std::vector<uint8_t> arrays = l.m_arrays;
        if (m_otherByteOrder) {
            for (const Array& a : m_arrays) {
                if (a.m_list != i) continue;
                PType* element = a.m_member.m_member->asArray()->getElementType();
                // Swaps arrays of basic types element by element; the filler between arrays is
                // zero and needs nothing.
                if (element && !element->asClassDescriptor() && !a.m_member.m_member->isPointer())
                    element->endianSwapArray(arrays.data() + a.m_offset, a.m_count, false);
            }
        }
        PInternal::PInstanceListHeader& h = headers[i];
        h.m_classID = ns.classId(c);
        h.m_count = l.m_count;
        h.m_objectsSize = uint32_t(objects.size());
        h.m_arraysSize = uint32_t(arrays.size());
        // Not yet final: the padding in front of the next list is added in the next round.
        h.m_size = h.m_objectsSize + h.m_arraysSize;
        data.insert(data.end(), objects.begin(), objects.end());
        data.insert(data.end(), arrays.begin(), arrays.end());
    }

    // User fix-ups: one per import pointer, its data the import's index, high byte first.
    std::vector<uint8_t> userData, userRecords;
    // Records keep the order of m_userPointers, so the index there is also the record's index,
    // which the pointer fix-ups below rely on. The record's last word is where its bytes start in
    // the user data.
    for (const UserPointer& p : m_userPointers) {
        PUserFixup record = {ns.typeId(p.m_type), uint32_t(p.m_data.size()), uint32_t(userData.size())};
        userData.insert(userData.end(), p.m_data.begin(), p.m_data.end());
        if (m_otherByteOrder) SwapWords(&record, 3);
        Append(userRecords, record);
    }

    // Fix-ups, list after list; one mode-5 group per fix-up (ZodivClusterImage.h).
    // A member is named by its record index, or by its offset with bit 31 set.
    auto memberOf = [&ns](const Member& m) { return m.m_byOffset ? m.m_byOffset : ns.m_memberIndex[m.m_member]; };
    std::vector<uint8_t> pointerArrays, pointers, arrays;
    uint32_t slotsTotal = 0;
    // The three fix-up sections are filled list by list, and the counts in each list's header tell
    // how much of every section belongs to it. Within a list the ordinary pointers come before the
    // user fix-ups.
    for (uint32_t i = 0; i < m_lists.size(); ++i) {
        const uint32_t n = m_lists[i].m_count;
        for (const Array& a : m_pointerArrays) {
            if (a.m_list != i) continue;
            const PArrayFixup fixup = {memberOf(a.m_member), a.m_object, a.m_count, 0};
            AppendArrayFixupGroup(pointerArrays, n, &fixup, 1);
            ++headers[i].m_pointerArrayFixupCount;
            headers[i].m_pointersInArraysCount += a.m_count;
            slotsTotal += a.m_count;
        }
        for (const Pointer& p : m_pointers) {
            if (p.m_list != i) continue;
            // The last field is the user fix-up's index; -1 marks a link to an object in the file.
            AppendPointerFixupGroup(pointers, n, {memberOf(p.m_member), p.m_object, p.m_targetObject, p.m_targetList,
                                                  p.m_targetOffset, p.m_element, -1});
            ++headers[i].m_pointerFixupCount;
        }
        for (uint32_t u = 0; u < m_userPointers.size(); ++u) {
            const UserPointer& p = m_userPointers[u];
            if (p.m_list != i) continue;
            AppendPointerFixupGroup(pointers, n, {memberOf(p.m_member), p.m_object, 0, 0, 0, p.m_element, int32_t(u)});
            ++headers[i].m_pointerFixupCount;
        }
        // Array fix-ups of one member added one after another share a group.
        std::vector<PArrayFixup> group;
        // Runs one step past the end so that the last group is written too. Members 4, 4, 7 in a
        // row give a group of two and a group of one. An array of another list in between also
        // closes the group.
        for (size_t a = 0; a <= m_arrays.size(); ++a) {
            const bool ours = a < m_arrays.size() && m_arrays[a].m_list == i;
            const uint32_t member = ours ? memberOf(m_arrays[a].m_member) : 0;
            if (!group.empty() && (!ours || group.back().m_member != member)) {
                AppendArrayFixupGroup(arrays, n, group.data(), uint32_t(group.size()));
                group.clear();
            }
            if (!ours) continue;
            group.push_back({member, m_arrays[a].m_object, m_arrays[a].m_count, m_arrays[a].m_offset});
            ++headers[i].m_arrayFixupCount;
        }
    }

    // Header-class tables: a child count per header-class list, then the records.
    std::vector<uint8_t> childCounts, childRecords;
    uint32_t headerLists = 0, childTotal = 0;
    // A header-class list without children still gets a count of 0, because the counts are matched
    // to the header-class lists by order. Counts of 2, 0 and 3 share out five records.
    for (const List& l : m_lists) {
        if (!(l.m_class->m_flags & PClassDescriptor::FLAG_HEADER)) continue;
        uint32_t count = uint32_t(l.m_children.size());
        if (m_otherByteOrder) SwapWords(&count, 1);
        Append(childCounts, count);
        ++headerLists;
        for (const Child& c : l.m_children) {
            PHeaderClassChild record = {ns.typeId(c.m_type), c.m_advance, c.m_flags, c.m_count};
            if (m_otherByteOrder) SwapWords(&record, 4);
            Append(childRecords, record);
            ++childTotal;
        }
    }

    // Filled in last, as it needs the final size of the sections.
    PClusterHeader header;
    header.m_headerClassInstanceCount = headerLists;
    header.m_headerClassChildCount = childTotal;
    header.m_platformID = m_platformID;
    header.m_physicsEngineID = m_physicsEngineID;
    header.m_packedNamespaceSize = uint32_t(ns.m_bytes.size());
    header.m_instanceListCount = uint32_t(m_lists.size());
    header.m_totalDataSize = uint32_t(data.size());
    header.m_pointerFixupSize = uint32_t(pointers.size());
    // User fix-ups are pointer fix-ups as well, so they count here and again on their own below.
    header.m_pointerFixupCount = uint32_t(m_pointers.size() + m_userPointers.size());
    header.m_userFixupCount = uint32_t(m_userPointers.size());
    header.m_userFixupDataSize = uint32_t(userData.size());
    header.m_arrayFixupSize = uint32_t(arrays.size());
    header.m_arrayFixupCount = uint32_t(m_arrays.size());
    header.m_pointerArrayFixupSize = uint32_t(pointerArrays.size());
    header.m_pointerArrayFixupCount = uint32_t(m_pointerArrays.size());
    header.m_pointersInArraysCount = slotsTotal;
    header.m_indexBufferSize = uint32_t(m_indexData.size());
    header.m_vertexBufferSize = uint32_t(m_vertexData.size());
    header.m_maxTextureBufferSize = m_largestTexture;

    if (m_otherByteOrder) {
        SwapClusterHeader(header);
        // The head still reads natively here: every word up to the string table.
        const PPackedNamespaceHeader* head = reinterpret_cast<const PPackedNamespaceHeader*>(ns.m_bytes.data());
        // Counts 32-bit words: 8 for the head, 1 per type, 9 per class, 6 per member. With 2
        // types, 3 classes and 5 members that is 8 + 2 + 27 + 30 = 67. The counts are read before
        // the call swaps them, so this must not be split into a swap of the head first.
        SwapWords(ns.m_bytes.data(), 8 + head->m_typeCount + 9 * head->m_classCount + 6 * head->m_dataMemberCount);
        for (PInternal::PInstanceListHeader& h : headers) SwapWords(&h, 9);
    }
    // Sections follow one another without gaps and are found by adding up sizes, so this order is
    // part of the format and must match the reader's.
    file.clear();
    Append(file, header);
    file.insert(file.end(), ns.m_bytes.begin(), ns.m_bytes.end());
    for (const PInternal::PInstanceListHeader& h : headers) Append(file, h);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), userData.begin(), userData.end());
    file.insert(file.end(), userRecords.begin(), userRecords.end());
    file.insert(file.end(), childCounts.begin(), childCounts.end());
    file.insert(file.end(), childRecords.begin(), childRecords.end());
    file.insert(file.end(), pointerArrays.begin(), pointerArrays.end());
    file.insert(file.end(), pointers.begin(), pointers.end());
    file.insert(file.end(), arrays.begin(), arrays.end());
    file.insert(file.end(), m_indexData.begin(), m_indexData.end());
    file.insert(file.end(), m_vertexData.begin(), m_vertexData.end());
    file.insert(file.end(), m_textureData.begin(), m_textureData.end());
    return PE_NOERR;
}

// Builds the file in memory first, so a writer marked as failed returns before the path is opened.
PResult PClusterWriter::writeFile(const char* path) {
    std::vector<uint8_t> file;
    PResult result = write(file);
    if (result != PE_NOERR) return result;
    Zodiv::PSerialization::PStreamWriterFile stream(path);
    if (!stream.isOpen()) return PE_FILE_NOT_FOUND;
    result = stream.write(file.data(), uint32_t(file.size()));
    stream.close();
    return result;
}

}  // namespace zodivtools
