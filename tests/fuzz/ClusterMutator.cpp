// The structure-aware cluster mutation. Each change keeps the file's
// sections where the header puts them; what it breaks is a rule of the
// content: a link into the wrong object or a loop, a class record that
// claims another parent or size, a member of another kind, a count that
// does not fit its storage.
#include "ClusterMutator.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZodivClassDescriptor.h"
#include "ZodivNamespace.h"

namespace fuzzsupport {

using zodivtools::PClusterImage;
using Zodiv::PSerialization::PBinary::CLUSTER_MARKER;
using Zodiv::PSerialization::PBinary::FIXUP_MEMBER_BY_OFFSET;
using Zodiv::PSerialization::PBinary::PPackedClass;

namespace {

uint32_t Below(std::minstd_rand& random, size_t n) { return n ? uint32_t(random() % n) : 0; }
bool OneIn(std::minstd_rand& random, uint32_t n) { return random() % n == 0; }

// Counts, sizes, offsets and kinds at their edges.
uint32_t InterestingWord(std::minstd_rand& random) {
    static const uint32_t words[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 64, 255, 256, 0x7FFF, 0xFFFF,
                                     0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    if (OneIn(random, 4)) return uint32_t(random());
    return words[Below(random, std::size(words))];
}

// Near the old value: one step of a size or offset either way.
uint32_t Nudge(std::minstd_rand& random, uint32_t value) {
    static const int32_t steps[] = {-16, -8, -4, -1, 1, 4, 8, 16};
    return value + uint32_t(steps[Below(random, std::size(steps))]);
}

const PPackedClass* ClassOf(const PClusterImage& image, const PClusterImage::List& list) {
    const uint32_t id = list.m_header.m_classID;
    return id >= 1 && id <= image.m_classes.size() ? &image.m_classes[id - 1] : nullptr;
}

uint32_t InstanceSize(const PClusterImage& image, const PClusterImage::List& list) {
    const PPackedClass* c = ClassOf(image, list);
    return c ? c->instanceSize() : 0;
}

// A list that has objects; null when none has.
PClusterImage::List* AnyList(PClusterImage& image, std::minstd_rand& random) {
    if (image.m_lists.empty()) return nullptr;
    PClusterImage::List& list = image.m_lists[Below(random, image.m_lists.size())];
    return list.m_header.m_count ? &list : nullptr;
}

// A list that holds pointer fix-ups, and its index; null when none does.
PClusterImage::List* ListWithPointers(PClusterImage& image, std::minstd_rand& random, uint32_t* index) {
    std::vector<uint32_t> candidates;
    for (uint32_t i = 0; i < image.m_lists.size(); ++i)
        if (!image.m_lists[i].m_pointers.empty()) candidates.push_back(i);
    if (candidates.empty()) return nullptr;
    *index = candidates[Below(random, candidates.size())];
    return &image.m_lists[*index];
}

// Where in an object of the list a link may land: its start, an aligned
// offset inside it, or its end.
uint32_t OffsetInto(const PClusterImage& image, const PClusterImage::List& list, std::minstd_rand& random) {
    const uint32_t size = InstanceSize(image, list);
    switch (Below(random, 4)) {
    case 0: return 0;
    case 1: return size;
    case 2: return size ? Below(random, size) & ~7u : 0;
    default: return Below(random, size ? size : 1);
    }
}

// A member by record index, or by an offset inside the list's objects.
uint32_t AnyMember(const PClusterImage& image, const PClusterImage::List& list, std::minstd_rand& random) {
    if (!image.m_members.empty() && !OneIn(random, 4)) return Below(random, image.m_members.size());
    return FIXUP_MEMBER_BY_OFFSET | (OffsetInto(image, list, random) & ~7u);
}

// The names of the program's classes, so that a stored class can claim one.
const std::vector<std::string>& ProgramClassNames() {
    static std::vector<std::string> s_names;
    if (s_names.empty()) {
        const Zodiv::PNamespace* global = Zodiv::PNamespace::GetGlobalNamespace();
        for (const Zodiv::PClassDescriptor* c = global->firstClass(); c; c = global->nextClass(c))
            if (c->m_name) s_names.emplace_back(c->m_name);
    }
    return s_names;
}

// A name already in the string table, or a program class's name added to it.
uint32_t AnyName(PClusterImage& image, std::minstd_rand& random) {
    const std::vector<std::string>& names = ProgramClassNames();
    if (names.empty() || (!image.m_strings.empty() && OneIn(random, 2))) {
        // The start of some string of the table.
        std::vector<uint32_t> starts;
        for (uint32_t i = 0; i < image.m_strings.size(); ++i)
            if (i == 0 || image.m_strings[i - 1] == 0) starts.push_back(i);
        return starts.empty() ? 0 : starts[Below(random, starts.size())];
    }
    const std::string& name = names[Below(random, names.size())];
    const uint32_t at = uint32_t(image.m_strings.size());
    image.m_strings.insert(image.m_strings.end(), name.begin(), name.end());
    image.m_strings.push_back(0);
    return at;
}

bool RetargetPointer(PClusterImage& image, std::minstd_rand& random) {
    uint32_t source = 0;
    PClusterImage::List* list = ListWithPointers(image, random, &source);
    if (!list) return false;
    PClusterImage::PPointerFixup& p = list->m_pointers[Below(random, list->m_pointers.size())];
    switch (Below(random, 6)) {
    case 0:  // at itself: its own first child, its own parent
        p.m_userFixupIndex = -1;
        p.m_targetListIndex = source;
        p.m_targetObjectIndex = p.m_objectIndex;
        p.m_targetOffset = 0;
        break;
    case 1: {  // another object of any list
        p.m_userFixupIndex = -1;
        p.m_targetListIndex = Below(random, image.m_lists.size());
        const uint32_t count = image.m_lists[p.m_targetListIndex].m_header.m_count;
        p.m_targetObjectIndex = OneIn(random, 8) ? count : Below(random, count);
        break;
    }
    case 2:
        if (p.m_targetListIndex < image.m_lists.size())
            p.m_targetOffset = OffsetInto(image, image.m_lists[p.m_targetListIndex], random);
        else
            p.m_targetOffset = InterestingWord(random);
        break;
    case 3: p.m_elementIndex = OneIn(random, 2) ? Nudge(random, p.m_elementIndex) : InterestingWord(random); break;
    case 4: p.m_member = AnyMember(image, *list, random); break;
    default:  // a user fix-up's value for a plain target, or the other way round
        if (p.m_userFixupIndex >= 0 || image.m_userFixups.empty()) {
            p.m_userFixupIndex = -1;
            p.m_targetListIndex = source;
        } else {
            p.m_userFixupIndex = int32_t(Below(random, image.m_userFixups.size()));
        }
        break;
    }
    return true;
}

// A second link of the same member: from the target back to the source (a
// parent loop), or from another object of the list to the same target.
bool AddPointer(PClusterImage& image, std::minstd_rand& random) {
    uint32_t source = 0;
    PClusterImage::List* list = ListWithPointers(image, random, &source);
    if (!list) return false;
    PClusterImage::PPointerFixup p = list->m_pointers[Below(random, list->m_pointers.size())];
    if (p.m_userFixupIndex < 0 && p.m_targetListIndex < image.m_lists.size() && OneIn(random, 2)) {
        PClusterImage::PPointerFixup back = p;
        back.m_objectIndex = p.m_targetObjectIndex;
        back.m_targetListIndex = source;
        back.m_targetObjectIndex = p.m_objectIndex;
        back.m_targetOffset = 0;
        image.m_lists[p.m_targetListIndex].m_pointers.push_back(back);
        return true;
    }
    p.m_objectIndex = Below(random, list->m_header.m_count);
    if (OneIn(random, 3)) p.m_member = AnyMember(image, *list, random);
    list->m_pointers.insert(list->m_pointers.begin() + Below(random, list->m_pointers.size() + 1), p);
    return true;
}

bool DropFixup(PClusterImage& image, std::minstd_rand& random) {
    PClusterImage::List* list = image.m_lists.empty() ? nullptr : &image.m_lists[Below(random, image.m_lists.size())];
    if (!list) return false;
    switch (Below(random, 3)) {
    case 0:
        if (list->m_pointers.empty()) return false;
        list->m_pointers.erase(list->m_pointers.begin() + Below(random, list->m_pointers.size()));
        return true;
    case 1:
        if (list->m_arrays.empty()) return false;
        list->m_arrays.erase(list->m_arrays.begin() + Below(random, list->m_arrays.size()));
        return true;
    default:
        if (list->m_pointerArrays.empty()) return false;
        list->m_pointerArrays.erase(list->m_pointerArrays.begin() + Below(random, list->m_pointerArrays.size()));
        return true;
    }
}

bool MutateArrayFixup(PClusterImage& image, std::minstd_rand& random) {
    PClusterImage::List* list = image.m_lists.empty() ? nullptr : &image.m_lists[Below(random, image.m_lists.size())];
    if (!list) return false;
    std::vector<PClusterImage::PArrayFixup>& fixups = OneIn(random, 3) ? list->m_pointerArrays : list->m_arrays;
    if (fixups.empty()) return false;
    const uint32_t at = Below(random, fixups.size());
    PClusterImage::PArrayFixup& a = fixups[at];
    switch (Below(random, 5)) {
    case 0: a.m_count = OneIn(random, 2) ? Nudge(random, a.m_count) : InterestingWord(random); break;
    case 1: a.m_offset = OneIn(random, 2) ? Nudge(random, a.m_offset) : Below(random, list->m_block.size() + 1); break;
    case 2: a.m_objectIndex = Below(random, list->m_header.m_count + 1); break;
    case 3: a.m_member = AnyMember(image, *list, random); break;
    default: {  // the same storage attached twice
        PClusterImage::PArrayFixup copy = a;
        copy.m_objectIndex = Below(random, list->m_header.m_count);
        fixups.insert(fixups.begin() + at, copy);
        break;
    }
    }
    return true;
}

bool MutateClassRecord(PClusterImage& image, std::minstd_rand& random) {
    if (image.m_classes.empty()) return false;
    PPackedClass& c = image.m_classes[Below(random, image.m_classes.size())];
    const PPackedClass& other = image.m_classes[Below(random, image.m_classes.size())];
    switch (Below(random, 9)) {
    case 0: c.m_parentClassId = Below(random, image.m_classes.size() + 1); break;
    case 1: c.m_nameOffset = AnyName(image, random); break;
    case 2: {  // another size: a neighbour's, or a step off its own
        const uint32_t size = OneIn(random, 2) ? other.instanceSize() : Nudge(random, c.instanceSize());
        c.m_sizeAndAlignment = (c.m_sizeAndAlignment & ~PPackedClass::SIZE_MASK) | (size & PPackedClass::SIZE_MASK);
        break;
    }
    case 3:
        c.m_sizeAndAlignment = (c.m_sizeAndAlignment & PPackedClass::SIZE_MASK) |
                               (Below(random, 16) << PPackedClass::ALIGNMENT_SHIFT);
        break;
    case 4: c.m_dataMemberCount = OneIn(random, 2) ? Nudge(random, c.m_dataMemberCount) : other.m_dataMemberCount; break;
    case 5: c.m_flags ^= OneIn(random, 2) ? PPackedClass::FLAG_DYNAMIC : PPackedClass::FLAG_HEADER; break;
    case 6: c.m_offsetToBase = Nudge(random, c.m_offsetToBase); break;
    case 7: c.m_offsetToBaseInAllocatedBlock = Nudge(random, c.m_offsetToBaseInAllocatedBlock); break;
    default: c.m_defaultData = OneIn(random, 2) ? 0 : Below(random, image.m_defaultData.size() + 2); break;
    }
    return true;
}

bool MutateMemberRecord(PClusterImage& image, std::minstd_rand& random) {
    if (image.m_members.empty()) return false;
    PClusterImage::PPackedDataMember& m = image.m_members[Below(random, image.m_members.size())];
    const PClusterImage::PPackedDataMember& other = image.m_members[Below(random, image.m_members.size())];
    switch (Below(random, 7)) {
    case 0:  // another kind: a basic type or a class
        m.m_typeId = OneIn(random, 2) ? other.m_typeId : Below(random, image.m_types.size() + image.m_classes.size() + 2);
        break;
    case 1: m.m_offset = OneIn(random, 2) ? other.m_offset : Nudge(random, m.m_offset); break;
    case 2: m.m_size = OneIn(random, 2) ? other.m_size : Nudge(random, m.m_size); break;
    case 3: m.m_flags ^= 1u << Below(random, 32); break;
    case 4: m.m_flags = other.m_flags; break;
    case 5: m.m_count = OneIn(random, 2) ? Nudge(random, m.m_count) : InterestingWord(random); break;
    default: m.m_nameOffset = other.m_nameOffset; break;
    }
    return true;
}

bool MutateListHeader(PClusterImage& image, std::minstd_rand& random) {
    if (image.m_lists.empty()) return false;
    PClusterImage::List& list = image.m_lists[Below(random, image.m_lists.size())];
    PClusterImage::PListHeader& h = list.m_header;
    switch (Below(random, 4)) {
    case 0: h.m_classID = Below(random, image.m_classes.size() + 2); break;  // the objects taken as another class
    case 1: h.m_count = OneIn(random, 2) ? Nudge(random, h.m_count) : InterestingWord(random); break;
    case 2: h.m_objectsSize = Nudge(random, h.m_objectsSize); break;
    default: h.m_arraysSize = Nudge(random, h.m_arraysSize); break;
    }
    return true;
}

// A word of one object: a kind, a count or an index the loaders and the
// classes' after-load steps read.
bool MutateObjectWord(PClusterImage& image, std::minstd_rand& random) {
    PClusterImage::List* list = AnyList(image, random);
    if (!list) return false;
    const uint32_t size = InstanceSize(image, *list);
    const uint64_t object = uint64_t(Below(random, list->m_header.m_count)) * size;
    if (size < 4 || object + size > list->m_block.size()) return false;
    const uint32_t at = uint32_t(object) + (Below(random, size / 4) * 4);
    const uint32_t word = InterestingWord(random);
    std::memcpy(list->m_block.data() + at, &word, 4);
    return true;
}

// The bytes of one object, through the byte mutator, at their size.
bool MutateObjectBytes(PClusterImage& image, std::minstd_rand& random, ByteMutator bytes) {
    PClusterImage::List* list = AnyList(image, random);
    if (!list || !bytes) return false;
    const uint32_t size = InstanceSize(image, *list);
    const uint64_t object = uint64_t(Below(random, list->m_header.m_count)) * size;
    if (size == 0 || object + size > list->m_block.size()) return false;
    std::vector<uint8_t> copy(list->m_block.begin() + object, list->m_block.begin() + object + size);
    const size_t made = bytes(copy.data(), copy.size(), copy.size());
    std::memcpy(list->m_block.data() + object, copy.data(), std::min<size_t>(made, size));
    return true;
}

bool MutateUserFixupOrChild(PClusterImage& image, std::minstd_rand& random) {
    const uint32_t types = uint32_t(image.m_types.size() + image.m_classes.size() + 1);
    if (!image.m_userFixups.empty() && OneIn(random, 2)) {
        PClusterImage::PUserFixup& u = image.m_userFixups[Below(random, image.m_userFixups.size())];
        switch (Below(random, 3)) {
        case 0: u.m_typeId = Below(random, types); break;
        case 1: u.m_dataSize = Nudge(random, u.m_dataSize); break;
        default: u.m_dataOffset = Below(random, image.m_userFixupData.size() + 1); break;
        }
        return true;
    }
    if (image.m_headerClassChildren.empty()) return false;
    PClusterImage::PHeaderClassChild& c = image.m_headerClassChildren[Below(random, image.m_headerClassChildren.size())];
    switch (Below(random, 4)) {
    case 0: c.m_typeId = Below(random, types); break;
    case 1: c.m_count = OneIn(random, 2) ? Nudge(random, c.m_count) : InterestingWord(random); break;
    case 2: c.m_advance = Nudge(random, c.m_advance); break;
    default: c.m_flags ^= PClusterImage::PHeaderClassChild::FLAG_SKIP; break;
    }
    return true;
}

}  // namespace

bool MutateClusterImage(PClusterImage& image, std::minstd_rand& random, ByteMutator bytes) {
    // Links first: they are what a byte mutation almost never moves whole.
    switch (Below(random, 16)) {
    case 0:
    case 1:
    case 2: return RetargetPointer(image, random);
    case 3:
    case 4: return AddPointer(image, random);
    case 5: return DropFixup(image, random);
    case 6:
    case 7: return MutateArrayFixup(image, random);
    case 8:
    case 9: return MutateClassRecord(image, random);
    case 10: return MutateMemberRecord(image, random);
    case 11: return MutateListHeader(image, random);
    case 12:
    case 13: return MutateObjectWord(image, random);
    case 14: return MutateObjectBytes(image, random, bytes);
    default: return MutateUserFixupOrChild(image, random);
    }
}

namespace {

// One to three changes of a parsed image; false when none took.
bool MutateParsed(PClusterImage& image, std::minstd_rand& random, ByteMutator bytes) {
    const uint32_t changes = 1 + Below(random, 3);
    uint32_t made = 0;
    for (uint32_t tries = 0; made < changes && tries < 32; ++tries) made += MutateClusterImage(image, random, bytes);
    return made > 0;
}

}  // namespace

size_t MutateClusterFile(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, ByteMutator bytes) {
    std::minstd_rand random(seed | 1);
    PClusterImage image;
    // Now and then the plain byte mutation: it reaches the section checks.
    if (OneIn(random, 8) || zodivtools::ReadClusterImage(data, size, &image) != Zodiv::PE_NOERR ||
        !MutateParsed(image, random, bytes))
        return bytes ? bytes(data, size, maxSize) : size;
    std::vector<uint8_t> file;
    zodivtools::WriteClusterImage(image, file);
    if (file.size() > maxSize) return bytes ? bytes(data, size, maxSize) : size;
    std::memcpy(data, file.data(), file.size());
    return file.size();
}

size_t MutateEmbeddedClusters(uint8_t* data, size_t size, size_t maxSize, uint32_t seed, ByteMutator bytes) {
    std::minstd_rand random(seed | 1);
    // The clusters' starts: the marker, at a word boundary as the containers place files.
    std::vector<size_t> starts;
    for (size_t at = 0; at + sizeof(CLUSTER_MARKER) <= size; at += 4) {
        uint32_t word;
        std::memcpy(&word, data + at, 4);
        if (word == CLUSTER_MARKER) starts.push_back(at);
    }
    if (starts.empty() || OneIn(random, 8)) return bytes ? bytes(data, size, maxSize) : size;
    const size_t start = starts[Below(random, starts.size())];
    // Its extent: what its header's sections cover, without texture data.
    PClusterImage image;
    if (size - start < sizeof(PClusterImage::PClusterHeader)) return bytes ? bytes(data, size, maxSize) : size;
    PClusterImage::PClusterHeader header;
    std::memcpy(&header, data + start, sizeof(header));
    const uint64_t extent = Zodiv::PSerialization::PBinary::ComputeClusterSections(header).end();
    if (extent > size - start || zodivtools::ReadClusterImage(data + start, size_t(extent), &image) != Zodiv::PE_NOERR)
        return bytes ? bytes(data, size, maxSize) : size;
    // The container's offsets stay: a mutant longer than the old bytes is drawn again.
    for (uint32_t tries = 0; tries < 8; ++tries) {
        PClusterImage mutant = image;
        if (!MutateParsed(mutant, random, bytes)) continue;
        std::vector<uint8_t> file;
        zodivtools::WriteClusterImage(mutant, file);
        if (file.size() > extent) continue;
        std::memcpy(data + start, file.data(), file.size());
        std::memset(data + start + file.size(), 0, size_t(extent - file.size()));
        return size;
    }
    return bytes ? bytes(data, size, maxSize) : size;
}

}  // namespace fuzzsupport
