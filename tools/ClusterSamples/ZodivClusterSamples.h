#pragma once
// Sample clusters of every kind the loader handles, and the program classes
// they load into: the loader's tests check them, and the fuzz target starts
// from them (cluster_seeds writes them as its seed corpus), with the same
// classes registered so that converting loads are reached too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZodivArray.h"
#include "ZodivReflect.h"
#include "ZodivType.h"

namespace zodivtools {
class PClusterWriter;
}

namespace zodivtools::samples {

struct PLeaf : Zodiv::PBase {
    ZODIV_CLASS(PLeaf);
    int32_t m_value = 5;
    PLeaf* m_next = nullptr;
};

// One member of every kind the loader handles.
struct PAllKinds : Zodiv::PBase {
    ZODIV_CLASS(PAllKinds);
    char m_char = 0;
    uint8_t m_u8 = 0;
    int16_t m_i16 = 0;
    uint16_t m_u16 = 0;
    int32_t m_i32 = 0;
    uint32_t m_u32 = 0;
    float m_float = 0;
    double m_double = 0;
    Zodiv::PQWord m_q = {0, 0};
    int64_t m_i64 = 0;
    uint64_t m_u64 = 0;
    bool m_bool = false;
    int16_t m_fixed[3] = {0, 0, 0};
    PLeaf m_embedded;
    PLeaf* m_pointer = nullptr;
    PLeaf* m_pointers[2] = {nullptr, nullptr};
    float* m_values = nullptr;
    uint32_t m_valueCount = 0;
    Zodiv::PArray<uint32_t> m_array;
};

// The same members in another order: written under the name "PAllKinds",
// every member has moved, so the load converts member by member.
struct PAllKindsShuffled : Zodiv::PBase {
    ZODIV_CLASS(PAllKindsShuffled);
    Zodiv::PArray<uint32_t> m_array;
    uint32_t m_valueCount = 0;
    float* m_values = nullptr;
    PLeaf* m_pointers[2] = {nullptr, nullptr};
    PLeaf* m_pointer = nullptr;
    PLeaf m_embedded;
    int16_t m_fixed[3] = {0, 0, 0};
    bool m_bool = false;
    uint64_t m_u64 = 0;
    int64_t m_i64 = 0;
    Zodiv::PQWord m_q = {0, 0};
    double m_double = 0;
    float m_float = 0;
    uint32_t m_u32 = 0;
    int32_t m_i32 = 0;
    uint16_t m_u16 = 0;
    int16_t m_i16 = 0;
    uint8_t m_u8 = 0;
    char m_char = 0;
};

// The program's class, and an older layout of it with an extra, a missing and a retyped member.
struct PShape : Zodiv::PBase {
    ZODIV_CLASS(PShape);
    uint32_t m_id = 0;
    float m_weight = 0.5f;
    int32_t m_added = 77;
};

struct PShapeOld : Zodiv::PBase {
    ZODIV_CLASS(PShapeOld);
    uint32_t m_id = 0;
    int16_t m_weight = 0;
    uint32_t m_extra = 0;
};

// A thing that points at an asset of another cluster through an import.
struct PUser : Zodiv::PBase {
    ZODIV_CLASS(PUser);
    PLeaf* m_asset = nullptr;
};

// The child of a header class.
struct PChildThing : Zodiv::PBase {
    ZODIV_CLASS(PChildThing);
    int32_t m_value = 1;
    float m_weight = 0.5f;
    PLeaf* m_leaf = nullptr;
};

// Older layouts of the child, written under the name "PChildThing".
struct PChildThingOld : Zodiv::PBase {
    ZODIV_CLASS(PChildThingOld);
    int32_t m_value = 1;
    float m_weight = 0.5f;
    uint64_t m_extra = 0;
    PLeaf* m_leaf = nullptr;
};

struct PChildThingSmall : Zodiv::PBase {
    ZODIV_CLASS(PChildThingSmall);
    int32_t m_value = 1;
};

// A header class: two counts, then that many children and 32-bit values.
struct PPackThing : Zodiv::PBase {
    ZODIV_CLASS(PPackThing);
    uint32_t m_childCount = 0;
    uint32_t m_valueCount = 0;
    PChildThing* children() { return reinterpret_cast<PChildThing*>(this + 1); }
    uint32_t* values() { return reinterpret_cast<uint32_t*>(children() + m_childCount); }
};

// Engine start-up as far as loading needs it: basic types, the serialization
// module, then every class the samples describe with its members registered.
void StartUp();

// Values that differ from member to member and from object k to object k + 1.
template <class T>
void Fill(T& o, int k) {
    o.m_char = char(-3 - k);
    o.m_u8 = uint8_t(200 + k);
    o.m_i16 = int16_t(-1234 - k);
    o.m_u16 = uint16_t(54321 + k);
    o.m_i32 = -123456789 - k;
    o.m_u32 = 3000000000u + k;
    o.m_float = 1.5f + k;
    o.m_double = -2.25 - k;
    o.m_q = {0x1122334455667788ull + k, 0x99AABBCCDDEEFF00ull};
    o.m_i64 = -1234567890123ll - k;
    o.m_u64 = 0xFEDCBA9876543210ull + k;
    o.m_bool = k == 0;
    o.m_fixed[0] = int16_t(1 + k);
    o.m_fixed[1] = int16_t(-2 - k);
    o.m_fixed[2] = int16_t(300 + k);
    o.m_embedded.m_value = 40 + k;
    o.m_valueCount = uint32_t(2 + k);
}

// Each builder gives the whole file, or nothing when the writer refused it.

// Leaves, objects of every member kind with pointers and arrays, an older
// shape converted on load, and index data.
std::vector<uint8_t> RichFile(bool swapped);
// Two leaves and the shuffled layout of every member kind: converted member by member.
std::vector<uint8_t> ShuffledFile(bool swapped);

// One pack of two children and four values, a pointer from the second child
// to a leaf, and (same layout) a pointer at a raw offset among the values.
enum class Pack { Same, Older, Grown };
std::vector<uint8_t> PackFile(Pack kind, bool swapped);

// Two users of the asset with the id, through one import expecting target.
std::vector<uint8_t> UserFile(const char* id, Zodiv::PClassDescriptor* target);
// A leaf published under the id (and, with a second id, under that one too,
// by a second reference of the same list).
std::vector<uint8_t> PublisherFile(const char* id, bool swapped, const char* secondId = nullptr);

// A class of the writing program that this one lacks: its objects, and the
// class itself as a PClassDescriptorDynamic with its two members, sound or
// spoilt in one way.
enum class Stored { Sound, NoName, OwnSuper, TwinMembers, StrayMember };
std::vector<uint8_t> StoredClassFile(Stored spoilt, bool swapped = false);

// Stored classes the reader builds from one another: "PStoredChild" on
// "PStoredThing" (with its member m_count), and "PStoredHolder" holding a
// PStoredThing by value (m_inner) after its m_scale; two objects of each.
// With storedThing, PStoredThing itself is stored too, as a class object that
// takes the place of the class the reader builds.
std::vector<uint8_t> StoredChainFile(bool swapped, bool storedThing = false);

// A member record of a stored class: name, type and the flags it is stored with.
struct PStoredMember {
    const char* m_name;
    Zodiv::PType* m_type;
    uint32_t m_flags = 0;
};
// Adds the class of that name on a program super class as a stored class
// object, its member records in a list after it: the class list's index.
uint32_t AddStoredClass(PClusterWriter& writer, const char* name, Zodiv::PClassDescriptor* super,
                        const std::vector<PStoredMember>& members);

// Every sound sample in both byte orders, each with a file name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedFiles();

}  // namespace zodivtools::samples
