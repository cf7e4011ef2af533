// Sample clusters and their classes.
#include "ZodivClusterSamples.h"

#include <cstring>
#include <memory>

#include "Serialization/ZodivAssetReference.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivSerializationClusterFormat.h"
#include "Serialization/ZodivSerializationUtility.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivClusterWriter.h"

namespace zodivtools::samples {

using namespace Zodiv;
using namespace Zodiv::PSerialization;
using namespace Zodiv::PSerialization::PBinary;

ZODIV_CONCRETE_CLASS(PLeaf, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_next);
}

namespace {

// Tells the reflection code how many elements m_values has in a given object. Each class needs its
// own function, because the cast from void* must name the class whose m_valueCount is read.
uint32_t ValueCount(const void* base) { return static_cast<const PAllKinds*>(base)->m_valueCount; }
uint32_t ShuffledCount(const void* base) { return static_cast<const PAllKindsShuffled*>(base)->m_valueCount; }

// Reports the arrays that follow the header, with the lengths taken from the header's own counts.
// PackFileOf lays them out and declares them in this same order, children before values; a change
// here has to be made there too.
void VisitPackThing(void* base, PIChildClassVisitor* visitor) {
    PPackThing* pack = static_cast<PPackThing*>(base);
    visitor->visit(pack->children(), pack->m_childCount, GetTypeDescriptor<PChildThing>(), 0);
    visitor->visit(pack->values(), pack->m_valueCount, GetTypeDescriptor<uint32_t>(), 0);
}

// The whole file, or nothing when the writer refused it.
std::vector<uint8_t> Written(PClusterWriter& writer) {
    std::vector<uint8_t> file;
    if (writer.write(file) != PE_NOERR) file.clear();
    return file;
}

}  // namespace

// One member list for both classes, so their reflected names and types cannot drift apart; only
// the count function differs. The last line has no semicolon because the place of use supplies it.
#define ALL_KINDS_MEMBERS(count)                                      \
    ZODIV_MEMBER(m_char);                                             \
    ZODIV_MEMBER(m_u8);                                               \
    ZODIV_MEMBER(m_i16);                                              \
    ZODIV_MEMBER(m_u16);                                              \
    ZODIV_MEMBER(m_i32);                                              \
    ZODIV_MEMBER(m_u32);                                              \
    ZODIV_MEMBER(m_float);                                            \
    ZODIV_MEMBER(m_double);                                           \
    ZODIV_MEMBER(m_q);                                                \
    ZODIV_MEMBER(m_i64);                                              \
    ZODIV_MEMBER(m_u64);                                              \
    ZODIV_MEMBER(m_bool);                                             \
    ZODIV_MEMBER(m_fixed);                                            \
    ZODIV_MEMBER(m_embedded);                                         \
    ZODIV_MEMBER(m_pointer);                                          \
    ZODIV_MEMBER(m_pointers);                                         \
    ZODIV_DYNAMIC_ARRAY(m_values, float, 4, count, nullptr, nullptr); \
    ZODIV_MEMBER(m_valueCount);                                       \
    ZODIV_MEMBER(m_array)

ZODIV_CONCRETE_CLASS(PAllKinds, PBase) { ALL_KINDS_MEMBERS(ValueCount); }
ZODIV_CONCRETE_CLASS(PAllKindsShuffled, PBase) { ALL_KINDS_MEMBERS(ShuffledCount); }
#undef ALL_KINDS_MEMBERS

ZODIV_CONCRETE_CLASS(PShape, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_added);
}

// RichFile stores this class under the name PShape. Such a file has an m_extra that PShape does
// not list and lacks the m_added that it does.
ZODIV_CONCRETE_CLASS(PShapeOld, PBase) {
    ZODIV_MEMBER(m_id);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_extra);
}

ZODIV_CONCRETE_CLASS(PUser, PBase) { ZODIV_MEMBER(m_asset); }

ZODIV_CONCRETE_CLASS(PChildThing, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_leaf);
}

// Stands in for PChildThing in a file, with m_extra listed between m_weight and m_leaf.
ZODIV_CONCRETE_CLASS(PChildThingOld, PBase) {
    ZODIV_MEMBER(m_value);
    ZODIV_MEMBER(m_weight);
    ZODIV_MEMBER(m_extra);
    ZODIV_MEMBER(m_leaf);
}

// The shortest child, with no weight and no pointer. PackFileOf tells it from the others by its
// size and leaves those members out.
ZODIV_CONCRETE_CLASS(PChildThingSmall, PBase) { ZODIV_MEMBER(m_value); }

ZODIV_HEADER_CLASS(PPackThing, PBase, VisitPackThing) {
    ZODIV_MEMBER(m_childCount);
    ZODIV_MEMBER(m_valueCount);
}

// The file builders call this first, since they use descriptors that must be complete by then. The
// work sits in the initialiser of a static local, so it runs once, and later calls return at once.
void StartUp() {
    static const bool s_done = [] {
        RegisterBasicTypes();
        // Static, so the module outlives this function and stays in place until the program ends.
        static PUtilitySerialization s_module;
        s_module.initialize();
        PType::registerType(GetTypeDescriptor<PBase>());
        GetTypeDescriptor<PBase>()->completeRegistration();
        // The descriptors of dynamic classes and members are in the list too, because the
        // stored-class samples write records of those two types as ordinary instances.
        for (PClassDescriptor* c :
             {GetTypeDescriptor<PClusterHeaderBase>(), GetTypeDescriptor<PClusterHeaderD3D11>(),
              GetTypeDescriptor<PClusterHeader>(), GetTypeDescriptor<PSerialization::PBinary::PInternal::PInstanceListHeader>(),
              GetTypeDescriptor<PLeaf>(), GetTypeDescriptor<PAllKinds>(), GetTypeDescriptor<PAllKindsShuffled>(),
              GetTypeDescriptor<PShape>(), GetTypeDescriptor<PShapeOld>(), GetTypeDescriptor<PUser>(),
              GetTypeDescriptor<PString>(), GetTypeDescriptor<PAssetReference>(),
              GetTypeDescriptor<PAssetReferenceImport>(), GetTypeDescriptor<PClusterDependencyList>(),
              GetTypeDescriptor<PChildThing>(), GetTypeDescriptor<PChildThingOld>(),
              GetTypeDescriptor<PChildThingSmall>(), GetTypeDescriptor<PPackThing>(),
              GetTypeDescriptor<PClassDescriptorDynamic>(), GetTypeDescriptor<PClassDataMemberDynamic>()})
            c->ensureImagesBuilt();
        // Its children are packed together when a conversion changes their size.
        GetTypeDescriptor<PPackThing>()->m_flags |= PClassDescriptor::FLAG_PACK_CHILDREN;
        return true;
    }();
    (void)s_done;
}

// Two leaves, two PAllKinds objects and one old shape, joined by pointers and arrays. The numbers
// that addInstanceList returns identify the lists in the later calls: the first pointer runs from
// leaf 0 through m_next to leaf 1 of the same list.
std::vector<uint8_t> RichFile(bool swapped) {
    StartUp();
    PLeaf leaves[2];
    PAllKinds objects[2];
    Fill(objects[0], 0);
    Fill(objects[1], 1);
    const float values[2] = {1.0f, 2.0f};
    const float moreValues[3] = {3.0f, 4.0f, 5.0f};  // the second object counts three
    PShapeOld old;
    PClusterWriter writer(swapped);
    const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], 2);
    const uint32_t kinds = writer.addInstanceList(GetTypeDescriptor<PAllKinds>(), &objects[0], 2);
    writer.addInstanceList(GetTypeDescriptor<PShapeOld>(), &old, 1);
    // Only the name in the file changes; the members are still those of PShapeOld.
    writer.setStoredName(GetTypeDescriptor<PShapeOld>(), "PShape");
    writer.addPointer(leafList, 0, "m_next", leafList, 1);
    writer.addPointer(kinds, 1, "m_pointers", leafList, 0, 0, 1);
    // The arrays of the two objects differ in length, 2 and 3 floats, so one length cannot serve
    // the whole list. Size in bytes and element count are passed separately, here 8 and 2.
    writer.addArray(kinds, 0, "m_values", values, sizeof(values), 2);
    writer.addArray(kinds, 1, "m_values", moreValues, sizeof(moreValues), 3);
    writer.addArray(kinds, 1, "m_array", values, sizeof(values), 2);
    // The literal has a terminating zero as a fifth byte; the length 4 leaves it out.
    writer.setIndexData("\1\2\3\4", 4);
    return Written(writer);
}

// Writes PAllKindsShuffled objects under the name PAllKinds, so the file describes that class with
// the layout of the other one.
std::vector<uint8_t> ShuffledFile(bool swapped) {
    StartUp();
    PLeaf leaves[2];
    PAllKindsShuffled objects[2];
    Fill(objects[0], 0);
    Fill(objects[1], 1);
    const float values[3] = {1.0f, 2.0f, 3.0f};
    const uint32_t array[2] = {7, 8};
    PClusterWriter writer(swapped);
    const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], 2);
    const uint32_t kinds = writer.addInstanceList(GetTypeDescriptor<PAllKindsShuffled>(), &objects[0], 2);
    writer.setStoredName(GetTypeDescriptor<PAllKindsShuffled>(), "PAllKinds");
    writer.addPointer(kinds, 0, "m_pointer", leafList, 1);
    writer.addPointer(kinds, 1, "m_pointers", leafList, 0, 0, 1);
    // The first object takes only the leading two floats of the array, the second object all
    // three.
    writer.addArray(kinds, 0, "m_values", values, 2 * sizeof(float), 2);
    writer.addArray(kinds, 1, "m_values", values, sizeof(values), 3);
    writer.addArray(kinds, 0, "m_array", array, sizeof(array), 2);
    return Written(writer);
}

namespace {

// Builds one pack with two children of the chosen class and four numbers behind it. A null
// storedChildName keeps the class's own name in the file; otherwise the children are stored under
// the given name with the layout of Child.
template <class Child>
std::vector<uint8_t> PackFileOf(bool swapped, const char* storedChildName) {
    StartUp();
    PLeaf leaves[2];
    leaves[0].m_value = 1;
    leaves[1].m_value = 2;
    PPackThing pack;
    pack.m_childCount = 2;
    pack.m_valueCount = 4;
    // Holds the bytes that follow the header: first the children, then the values without a gap.
    // With a 4-byte child that is 8 + 16 = 24 bytes. The factors 2 and 4 must agree with the
    // counts set in the pack and with the list given to setHeaderChildren.
    std::vector<uint8_t> trailing(2 * sizeof(Child) + 4 * sizeof(uint32_t));
    Child children[2];
    children[0].m_value = 10;
    children[1].m_value = 20;
    // Has to be decided at compile time, because the body names members that the smallest child
    // class does not have and would not compile for it.
    if constexpr (sizeof(Child) > 4) {
        children[0].m_weight = 1.5f;
        children[1].m_weight = 2.5f;
        children[0].m_leaf = reinterpret_cast<PLeaf*>(uintptr_t(0x1234));  // never trusted
    }
    std::memcpy(trailing.data(), children, sizeof(children));
    const uint32_t values[4] = {11, 22, 33, 44};
    std::memcpy(trailing.data() + sizeof(children), values, sizeof(values));

    PClusterWriter writer(swapped);
    const uint32_t leafList = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaves[0], 2);
    const uint32_t packList = writer.addInstanceList(GetTypeDescriptor<PPackThing>(), &pack, 1);
    // Describes the trailing bytes as runs of a type and a count, in the order in which they were
    // copied: two children, then four numbers.
    writer.setHeaderChildren(packList, trailing.data(), uint32_t(trailing.size()),
                             {{GetTypeDescriptor<Child>(), 0, 2}, {GetTypeDescriptor<uint32_t>(), 0, 4}});
    if (storedChildName) writer.setStoredName(GetTypeDescriptor<Child>(), storedChildName);
    if constexpr (sizeof(Child) > 4) {
        // The distance from the first child to the pointer in the second one, that is, one whole
        // child plus the place of m_leaf inside it. The size of the header is added below because
        // the offset counts from the start of the pack. If a child took 24 bytes with m_leaf at
        // 16, leafAt would be 40.
        const uint32_t leafAt =
            uint32_t(reinterpret_cast<uint8_t*>(&children[1].m_leaf) - reinterpret_cast<uint8_t*>(&children[0]));
        writer.addPointerAtOffset(packList, 0, uint32_t(sizeof(PPackThing)) + leafAt, leafList, 1);
    }
    // Only Pack::Same passes no stored name, so only that file gets this second pointer entry. Its
    // offset, just past both children, is where the first of the four values lies.
    if (!storedChildName)
        writer.addPointerAtOffset(packList, 0, uint32_t(sizeof(PPackThing) + sizeof(children)), leafList, 0);
    return Written(writer);
}

}  // namespace

// Older and Grown both store their children as PChildThing: Older with one member more than that
// class lists, Grown with m_value alone. A value outside the enumeration gives an empty file.
std::vector<uint8_t> PackFile(Pack kind, bool swapped) {
    switch (kind) {
        case Pack::Same: return PackFileOf<PChildThing>(swapped, nullptr);
        case Pack::Older: return PackFileOf<PChildThingOld>(swapped, "PChildThing");
        case Pack::Grown: return PackFileOf<PChildThingSmall>(swapped, "PChildThing");
    }
    return {};
}

// Writes one import, made of an id and a target class, and two users whose m_asset both refer to
// import 0.
std::vector<uint8_t> UserFile(const char* id, PClassDescriptor* target) {
    StartUp();
    PAssetReferenceImport import;
    import.m_targetAssetType = target;
    PUser users[2];
    PClusterWriter writer;
    const uint32_t imports = writer.addInstanceList(GetTypeDescriptor<PAssetReferenceImport>(), &import, 1);
    const uint32_t userList = writer.addInstanceList(GetTypeDescriptor<PUser>(), &users[0], 2);
    // The terminator is part of the stored id, so "stage/a#Leaf" with its 12 characters takes 13.
    // Bytes and elements are the same number because an element is one char.
    writer.addArray(imports, 0, "m_id.m_buffer", id, uint32_t(std::strlen(id) + 1), uint32_t(std::strlen(id) + 1));
    writer.addUserFixupPointer(imports, 0, "m_targetAssetType", target);
    writer.addImportPointer(userList, 0, "m_asset", 0);
    writer.addImportPointer(userList, 1, "m_asset", 0);
    return Written(writer);
}

// Writes one leaf and a reference to it for each id. With a null secondId there is one reference;
// with two ids, both references lead to the same leaf.
std::vector<uint8_t> PublisherFile(const char* id, bool swapped, const char* secondId) {
    StartUp();
    PLeaf leaf;
    leaf.m_value = 4242;
    // References to write: built as raw bytes, their ids and asset set by fix-ups.
    alignas(PAssetReference) uint8_t bytes[2 * sizeof(PAssetReference)] = {};
    // The second entry may be null. The loop below stops at count and so does not pass it to
    // strlen.
    const char* ids[2] = {id, secondId};
    const uint32_t count = secondId != nullptr ? 2 : 1;
    PClusterWriter writer(swapped);
    const uint32_t leaves = writer.addInstanceList(GetTypeDescriptor<PLeaf>(), &leaf, 1);
    const uint32_t references = writer.addInstanceList(GetTypeDescriptor<PAssetReference>(), bytes, count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = uint32_t(std::strlen(ids[i]) + 1);
        writer.addArray(references, i, "m_id.m_buffer", ids[i], length, length);
        writer.addPointer(references, i, "m_asset", leaves, 0);
        writer.addUserFixupPointer(references, i, "m_assetType", GetTypeDescriptor<PLeaf>());
    }
    return Written(writer);
}

// Writes a file that brings its own class: a record for PStoredThing, which extends PLeaf, two
// member records, and two objects of that class. The class is first built in memory to learn its
// size and member places. Each spoilt variant changes one thing in the records, while the objects
// stay as they are.
std::vector<uint8_t> StoredClassFile(Stored spoilt, bool swapped) {
    StartUp();
    // Declared before the class that is created on it, so it is destroyed after it.
    PCluster writerSide;  // the class is never registered where the reader could find it
    std::unique_ptr<PClassDescriptorDynamic> owned(
        new PClassDescriptorDynamic(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>()));
    PClassDescriptorDynamic* thing = owned.get();
    CreateDynamicDataMember(thing, "m_count", GetTypeDescriptor<uint32_t>(), 0, nullptr);
    CreateDynamicDataMember(thing, "m_scale", GetTypeDescriptor<float>(), 0, nullptr);
    if (thing->rebuildImages(nullptr) != PE_NOERR) return {};
    const uint32_t size = thing->m_size;
    // A default the reader's class keeps.
    std::memcpy(thing->findDataMember("m_count")->addressIn(thing->m_defaultBuffer), "\x07\0\0\0", 4);

    // Room for two objects in 8-byte units, which also aligns the start. Eight times (size / 4 +
    // 1) is more than twice the size even when the division rounds down: 22 bytes give 6 units, or
    // 48 bytes for the 44 needed.
    std::vector<uint64_t> storage(size / 4 + 1);
    uint8_t* objects = reinterpret_cast<uint8_t*>(storage.data());
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t* object = objects + i * size;
        // Starts from the default image so that bytes not set below have defined contents. The
        // objects then get m_value 10 and 11, m_count 100 and 101, and m_scale 0.5 and 1.0.
        std::memcpy(object, thing->getDefaultImage(), size);
        reinterpret_cast<PLeaf*>(object)->m_value = int32_t(10 + i);
        const uint32_t count = 100 + i;
        const float scale = 0.5f * float(i + 1);
        // No C++ struct describes this class, so its own members are reached through the
        // descriptor, which knows their places once the images have been built.
        std::memcpy(thing->findDataMember("m_count")->addressIn(object), &count, 4);
        std::memcpy(thing->findDataMember("m_scale")->addressIn(object), &scale, 4);
    }

    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* memberRecord = GetTypeDescriptor<PClassDataMemberDynamic>();
    alignas(16) uint8_t classBytes[sizeof(PClassDescriptorDynamic)] = {};
    alignas(16) uint8_t memberBytes[2][sizeof(PClassDataMemberDynamic)] = {};
    PClusterWriter writer(swapped);
    const uint32_t classes =
        writer.addInstanceList(classRecord, classBytes + classRecord->m_offsetToBaseInAllocatedBlock, 1);
    // The 13 covers the 12 letters and the terminator. The NoName variant leaves the array out, so
    // its class record carries no name.
    if (spoilt != Stored::NoName) writer.addArray(classes, 0, "m_nameAsString.m_buffer", "PStoredThing", 13, 13);
    // In the OwnSuper variant the record names itself as its parent, a cycle of length one;
    // otherwise the parent is PLeaf.
    if (spoilt == Stored::OwnSuper) writer.addPointer(classes, 0, "m_parent", classes, 0);
    else writer.addUserFixupPointer(classes, 0, "m_parent", GetTypeDescriptor<PLeaf>());
    const uint32_t members =
        writer.addInstanceList(memberRecord, memberBytes[0] + memberRecord->m_offsetToBaseInAllocatedBlock, 2);
    // The TwinMembers variant gives both records the name m_count, though their types still
    // differ.
    const char* names[2] = {"m_count", spoilt == Stored::TwinMembers ? "m_count" : "m_scale"};
    PType* types[2] = {GetTypeDescriptor<uint32_t>(), GetTypeDescriptor<float>()};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t length = uint32_t(std::strlen(names[k]) + 1);
        writer.addArray(members, k, "m_nameAsString.m_buffer", names[k], length, length);
        writer.addUserFixupPointer(members, k, "m_type", types[k]);
        // A member record is tied to its class by this pointer. The StrayMember variant omits it
        // for the second record only, so the first is still linked.
        if (spoilt != Stored::StrayMember || k == 0) writer.addPointer(members, k, "m_classDescriptor", classes, 0);
    }
    writer.addInstanceList(thing, objects + thing->m_offsetToBaseInAllocatedBlock, 2);
    return Written(writer);
}

// Adds one class record and a record for each member to a writer, and returns the list index of
// the class record. Names, parent and types are attached as arrays and fix-ups; the flags are the
// only thing put into the record bytes directly.
uint32_t AddStoredClass(PClusterWriter& writer, const char* name, PClassDescriptor* super,
                        const std::vector<PStoredMember>& members) {
    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* memberRecord = GetTypeDescriptor<PClassDataMemberDynamic>();
    // The records' own bytes are the reader's to build: only names, links and flags count.
    std::vector<uint64_t> classBytes(classRecord->m_size / 8 + 1);
    // Reserves one record more than there are members. That leaves room for the shift of
    // firstMember into its block and keeps the buffer from being empty when there are no members.
    std::vector<uint64_t> memberBytes((members.size() + 1) * memberRecord->m_size / 8 + 1);
    uint8_t* firstMember =
        reinterpret_cast<uint8_t*>(memberBytes.data()) + memberRecord->m_offsetToBaseInAllocatedBlock;
    // The flags are placed through the descriptor, at its offset and stride. If the record class
    // had no m_flags member, the bytes would stay zero.
    if (PClassDataMember* flags = memberRecord->findDataMember("m_flags"))
        for (size_t k = 0; k < members.size(); ++k)
            std::memcpy(flags->addressIn(firstMember + k * memberRecord->m_size), &members[k].m_flags, 4);
    const uint32_t classes = writer.addInstanceList(
        classRecord, reinterpret_cast<uint8_t*>(classBytes.data()) + classRecord->m_offsetToBaseInAllocatedBlock, 1);
    const uint32_t length = uint32_t(std::strlen(name) + 1);
    writer.addArray(classes, 0, "m_nameAsString.m_buffer", name, length, length);
    writer.addUserFixupPointer(classes, 0, "m_parent", super);
    // Without members no member list is written at all.
    if (members.empty()) return classes;
    const uint32_t list = writer.addInstanceList(memberRecord, firstMember, uint32_t(members.size()));
    for (uint32_t k = 0; k < members.size(); ++k) {
        const uint32_t memberLength = uint32_t(std::strlen(members[k].m_name) + 1);
        writer.addArray(list, k, "m_nameAsString.m_buffer", members[k].m_name, memberLength, memberLength);
        writer.addUserFixupPointer(list, k, "m_type", members[k].m_type);
        writer.addPointer(list, k, "m_classDescriptor", classes, 0);
    }
    return classes;
}

// Writes objects of two classes that depend on a third: PStoredChild extends PStoredThing, and
// PStoredHolder contains one by value. With storedThing set, a class record for PStoredThing is
// added as well, listing m_count as its only member.
std::vector<uint8_t> StoredChainFile(bool swapped, bool storedThing) {
    StartUp();
    PCluster writerSide;
    // Declared in this order, so that they go in the other.
    std::unique_ptr<PClassDescriptorDynamic> ownedThing(
        new PClassDescriptorDynamic(&writerSide, "PStoredThing", GetTypeDescriptor<PLeaf>()));
    PClassDescriptorDynamic* thing = ownedThing.get();
    CreateDynamicDataMember(thing, "m_count", GetTypeDescriptor<uint32_t>(), 0, nullptr);
    std::unique_ptr<PClassDescriptorDynamic> ownedChild(new PClassDescriptorDynamic(&writerSide, "PStoredChild", thing));
    PClassDescriptorDynamic* child = ownedChild.get();
    std::unique_ptr<PClassDescriptorDynamic> ownedHolder(
        new PClassDescriptorDynamic(&writerSide, "PStoredHolder", GetTypeDescriptor<PLeaf>()));
    PClassDescriptorDynamic* holder = ownedHolder.get();
    CreateDynamicDataMember(holder, "m_scale", GetTypeDescriptor<float>(), 0, nullptr);
    CreateDynamicDataMember(holder, "m_inner", thing, 0, nullptr);
    // PStoredThing has to come first, since the sizes of the child and the holder both include it.
    for (PClassDescriptorDynamic* c : {thing, child, holder})
        if (c->rebuildImages(nullptr) != PE_NOERR) return {};

    const uint32_t childSize = child->m_size, holderSize = holder->m_size;
    // Sized by the same rule as in StoredClassFile, with room for two objects each.
    std::vector<uint64_t> children(childSize / 4 + 1), holders(holderSize / 4 + 1);
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t* object = reinterpret_cast<uint8_t*>(children.data()) + i * childSize;
        std::memcpy(object, child->getDefaultImage(), childSize);
        reinterpret_cast<PLeaf*>(object)->m_value = int32_t(10 + i);
        const uint32_t count = 100 + i;
        // The child adds no members of its own; m_count is found through its parent class.
        std::memcpy(child->findDataMember("m_count")->addressIn(object), &count, 4);

        object = reinterpret_cast<uint8_t*>(holders.data()) + i * holderSize;
        std::memcpy(object, holder->getDefaultImage(), holderSize);
        reinterpret_cast<PLeaf*>(object)->m_value = int32_t(20 + i);
        const float scale = 0.5f * float(i + 1);
        const uint32_t innerCount = 200 + i;
        std::memcpy(holder->findDataMember("m_scale")->addressIn(object), &scale, 4);
        // Two steps lead to the nested count: the holder's descriptor gives the start of m_inner,
        // and PStoredThing's descriptor gives m_count from there. The inner counts are 200 and
        // 201, apart from the 100 and 101 in the children.
        uint8_t* inner = holder->findDataMember("m_inner")->addressIn(object);
        std::memcpy(thing->findDataMember("m_count")->addressIn(inner), &innerCount, 4);
    }
    PClusterWriter writer(swapped);
    writer.addInstanceList(holder, reinterpret_cast<uint8_t*>(holders.data()) + holder->m_offsetToBaseInAllocatedBlock, 2);
    writer.addInstanceList(child, reinterpret_cast<uint8_t*>(children.data()) + child->m_offsetToBaseInAllocatedBlock, 2);
    if (storedThing)
        AddStoredClass(writer, "PStoredThing", GetTypeDescriptor<PLeaf>(),
                       {{"m_count", GetTypeDescriptor<uint32_t>()}});
    return Written(writer);
}

// Makes eight files in each byte order and one more after the loop, 17 in all. The names are
// unique because the swapped round adds a suffix. Pack::Grown and the spoilt class variants are
// not among them.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const bool swapped : {false, true}) {
        const std::string order = swapped ? "_swapped" : "";
        files.emplace_back("rich" + order, RichFile(swapped));
        files.emplace_back("shuffled" + order, ShuffledFile(swapped));
        files.emplace_back("pack_same" + order, PackFile(Pack::Same, swapped));
        files.emplace_back("pack_older" + order, PackFile(Pack::Older, swapped));
        // The two byte orders publish different ids, so the two files do not offer the same asset.
        files.emplace_back("publisher" + order, PublisherFile(swapped ? "stage/b#Leaf" : "stage/a#Leaf", swapped));
        files.emplace_back("stored_class" + order, StoredClassFile(Stored::Sound, swapped));
        files.emplace_back("stored_chain" + order, StoredChainFile(swapped));
        files.emplace_back("stored_chain_replaced" + order, StoredChainFile(swapped, true));
    }
    // UserFile has no byte order parameter, so it stands outside the loop. It imports the id that
    // the unswapped publisher file provides.
    files.emplace_back("user", UserFile("stage/a#Leaf", GetTypeDescriptor<PLeaf>()));
    return files;
}

}  // namespace zodivtools::samples
