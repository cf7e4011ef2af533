#pragma once
// Writes cluster files from reflected objects, in this machine's byte order or
// the other one. The packed namespace describes every class the objects use
// (their parents and embedded classes included) and always PClusterHeader.
#include <cstdint>
#include <vector>

#include "ZodivClassDescriptor.h"
#include "ZodivResult.h"

namespace zodivtools {

class PClusterWriter {
public:
    explicit PClusterWriter(bool otherByteOrder = false) : m_otherByteOrder(otherByteOrder) {}

    // A list of count objects of the class; firstObject is the first object's
    // base address, the others follow at the class's size. Returns the list's index.
    uint32_t addInstanceList(Zodiv::PClassDescriptor* descriptor, const void* firstObject, uint32_t count);
    // Lists added so far: the index the next list gets.
    uint32_t getListCount() const { return uint32_t(m_lists.size()); }
    // The pointer member (of the list's class or a parent) of one object points
    // at an object of a list, targetOffset bytes into it, at element `element`.
    Zodiv::PResult addPointer(uint32_t list, uint32_t object, const char* member, uint32_t targetList,
                              uint32_t targetObject, uint32_t targetOffset = 0, uint32_t element = 0);
    // A pointer of one object given by its byte offset from the object's base
    // part (how pointers among a header class's children are named).
    Zodiv::PResult addPointerAtOffset(uint32_t list, uint32_t object, uint32_t offset, uint32_t targetList,
                                      uint32_t targetObject, uint32_t targetOffset = 0);
    // The child data that follows the one object of a header-class list, and
    // its child records (type of each child as a type, count, bytes skipped first).
    struct Child {
        Zodiv::PType* m_type;
        uint32_t m_advance;
        uint32_t m_count;
        uint32_t m_flags = 0;
    };
    Zodiv::PResult setHeaderChildren(uint32_t list, const void* bytes, uint32_t size, const std::vector<Child>& children);
    // The array member of one object holds count elements: bytes stored after
    // the list's objects. Members of embedded objects are named by a path
    // ("m_name.m_buffer"), here and in the other add functions.
    Zodiv::PResult addArray(uint32_t list, uint32_t object, const char* member, const void* data, uint32_t bytes,
                            uint32_t count);
    // The array member of one object holds count objects of its element class,
    // copied from firstElement on. They are written as a list of their own, so
    // that their strings, arrays and pointers are named as members of that
    // list's objects (element i is object i). Returns that list's index; for
    // count 0 nothing is written and the index the next list gets is returned.
    uint32_t addObjectArray(uint32_t list, uint32_t object, const char* member, const void* firstElement,
                            uint32_t count);
    // The array-of-pointers member of one object holds count pointer slots,
    // each filled by addPointer with the slot as its element.
    Zodiv::PResult addPointerArray(uint32_t list, uint32_t object, const char* member, uint32_t count);
    // The pointer member of one object refers to the import at importIndex
    // among the objects of the first list of PAssetReferenceImport (a user fix-up).
    Zodiv::PResult addImportPointer(uint32_t list, uint32_t object, const char* member, uint32_t importIndex);
    // The same for a pointer given by its byte offset from the object's base
    // part (a pointer among a header class's children).
    Zodiv::PResult addImportPointerAtOffset(uint32_t list, uint32_t object, uint32_t offset, uint32_t importIndex);
    // The pointer member of one object refers to a value its type writes as
    // bytes of its own (a class descriptor or a named record by its name): a
    // user fix-up. For an array of pointers (slots from addPointerArray) it
    // fills slot `element`.
    Zodiv::PResult addUserFixupPointer(uint32_t list, uint32_t object, const char* member, const void* value,
                                       uint32_t element = 0);
    // The same for a pointer given by its byte offset from the object's base
    // part (a pointer among a header class's children), of the given type.
    Zodiv::PResult addUserFixupPointerAtOffset(uint32_t list, uint32_t object, uint32_t offset, Zodiv::PType* type,
                                               const void* value);
    // Describes the class under another name, so that a reader matches it to
    // the program class of that name: how files of an older layout are made.
    void setStoredName(const Zodiv::PClassDescriptor* descriptor, const char* name);
    void setPlatformID(uint32_t id) { m_platformID = id; }
    void setPhysicsEngineID(uint32_t id) { m_physicsEngineID = id; }
    void setIndexData(const void* bytes, uint32_t size);
    void setVertexData(const void* bytes, uint32_t size);
    // One texture's pixel data, behind the textures added before it: the 2D
    // textures' in list order, then the volumes', then the cube maps'. The
    // header names the largest.
    void addTextureData(const void* bytes, uint32_t size);

    // The whole file. 5 for a bad list, object or member given earlier.
    Zodiv::PResult write(std::vector<uint8_t>& file);
    Zodiv::PResult writeFile(const char* path);

private:
    // A member as a fix-up names it: by index, or by offset for a member of an embedded object.
    struct Member {
        const Zodiv::PClassDataMember* m_member = nullptr;
        uint32_t m_byOffset = 0;  // 0, or the offset from the base address with bit 31 set
    };
    Member findMember(uint32_t list, const char* path) const;
    struct List {
        Zodiv::PClassDescriptor* m_class;
        std::vector<uint8_t> m_objects;  // count x size bytes, as the objects are in memory
        std::vector<uint8_t> m_arrays;
        uint32_t m_count;
        std::vector<uint8_t> m_trailing;  // a header class's child data
        std::vector<Child> m_children;
    };
    struct Pointer {
        uint32_t m_list, m_object;
        Member m_member;
        uint32_t m_targetList, m_targetObject, m_targetOffset, m_element;
    };
    struct Array {
        uint32_t m_list, m_object;
        Member m_member;
        uint32_t m_count, m_offset;
    };

    std::vector<List> m_lists;
    std::vector<Pointer> m_pointers;
    std::vector<Array> m_arrays;
    std::vector<Array> m_pointerArrays;  // m_offset unused
    struct UserPointer {
        uint32_t m_list, m_object;
        Member m_member;
        Zodiv::PType* m_type;
        std::vector<uint8_t> m_data;
        uint32_t m_element = 0;
    };
    std::vector<UserPointer> m_userPointers;
    std::vector<std::pair<const Zodiv::PClassDescriptor*, const char*>> m_storedNames;
    std::vector<uint8_t> m_indexData, m_vertexData, m_textureData;
    uint32_t m_largestTexture = 0;
    bool m_otherByteOrder;
    bool m_failed = false;
    uint32_t m_platformID = 0x31313634;
    uint32_t m_physicsEngineID = 0;
};

}  // namespace zodivtools
