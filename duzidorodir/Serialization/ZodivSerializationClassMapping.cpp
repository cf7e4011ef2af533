// Matching a file's stored classes to the program's: lookup by name,
// comparison with its messages, the choice of converters, member-wise
// conversion, and the search of a member by stored byte offset.
#include "Serialization/ZodivSerializationClassMapping.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "Serialization/ZodivSerializationTypeConverter.h"
#include "ZodivClassDescriptor.h"
#include "ZodivClassChildVisitor.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivClassLayout.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"
#include "ZodivPrint.h"

namespace Zodiv::PSerialization {

using namespace PBinary;

namespace {

// Deeper nesting than this can only come from a corrupt file.
constexpr uint32_t MAX_NESTING = 64;

// A walk through nested stored objects visits each member element about once
// in a sound layout; a corrupt one (members on top of each other, classes
// held within themselves) could branch far beyond, so a walk stops here.
uint64_t WalkBudget(const void* start, const void* end, uint32_t instanceSize) {
    // With both bounds known the budget grows with the stored bytes; a missing bound falls back to
    // the size the caller names, which is 0 for a swap.
    const uint64_t bytes = start && end ? uint64_t(static_cast<const uint8_t*>(end) - static_cast<const uint8_t*>(start))
                                        : instanceSize;
    // A stored range of 100 bytes gives 4 * 100 + 64 = 464 steps. The added 64 leaves a very small
    // or unknown object some steps of its own.
    return 4 * bytes + 64;
}

// Names from the file or from a descriptor may be null, and every %s in the messages here gets its
// text through this.
const char* NameOr(const char* name) { return name ? name : "UNKNOWN"; }

// How deep classes built at load time nest in each other (through their super
// classes and the objects they hold by value), each class counting one: the
// walks of their objects (construction, destruction, copies) recurse once a
// level. Past the limit the answer is only "too deep".
uint32_t BuiltNesting(const PClassDescriptor* c, std::unordered_map<const PClassDescriptor*, uint32_t>& known,
                      uint32_t depth) {
    // Only classes with the dynamic flag count. A null or compiled class gives 0 and ends the
    // descent, so a built class with a compiled parent and plain members has height 1, and another
    // holding it by value has height 2.
    if (!c || !(c->m_flags & PClassDescriptor::FLAG_DYNAMIC)) return 0;
    // This test also ends the recursion for classes that hold each other in a circle, because such
    // a circle has no entry in the known map until its first class is finished.
    if (depth > MAX_NESTING) return MAX_NESTING + 1;
    // Heights are kept over the whole set of classes, so a class held in many places is walked
    // once and later answers come from the map.
    if (const auto found = known.find(c); found != known.end()) return found->second;
    uint32_t deepest = BuiltNesting(c->m_parent, known, depth + 1);
    for (PClassDataMember* m = c->firstDataMember(); m && deepest <= MAX_NESTING; m = c->nextDataMember(m)) {
        const uint32_t kind = m->getArrayKind();
        // Only objects lying inside the holder add a level: single members held by value and the
        // elements of fixed-size arrays. Pointers and the other array kinds are passed over.
        if (m->isPointer() || (kind != PARRAY_NONE && kind != PARRAY_FIXED_SIZE)) continue;
        const PType* type = kind == PARRAY_NONE ? m->m_type : m->asArray()->getElementType();
        const PClassDescriptor* held = type ? type->asClassDescriptor() : nullptr;
        const uint32_t nested = BuiltNesting(held, known, depth + 1);
        if (nested > deepest) deepest = nested;
    }
    // The height is capped at MAX_NESTING + 1, so 65 stands for any depth over 64 and adding one
    // level after another cannot make it grow further.
    const uint32_t height = deepest > MAX_NESTING ? MAX_NESTING + 1 : deepest + 1;
    known[c] = height;
    return height;
}

// Gives 0 for whatever is not a fixed-size array. The kind has to be tested before the cast, since
// m_count belongs to the fixed-size array type alone.
uint32_t FixedCount(const PClassDataMember* m) {
    if (m->getArrayKind() != PARRAY_FIXED_SIZE) return 0;
    return static_cast<const PClassDataMemberArrayFixedSize*>(m->asArray())->m_count;
}

// Elements of a member in place: a fixed-size array's count, else one. A
// stored count that differs from the program's would copy past the member.
uint32_t StoredElements(const PPackedDataMember* sm) { return sm->m_count ? sm->m_count : 1; }
// A program array of count 0 is taken as one element, just as StoredElements takes a stored count
// of 0, so that single members compare equal on both sides.
uint32_t ProgramElements(const PClassDataMember* pm) { return FixedCount(pm) ? FixedCount(pm) : 1; }
bool CountsDiffer(const PPackedDataMember* sm, const PClassDataMember* pm) {
    return StoredElements(sm) != ProgramElements(pm);
}

// Held through a pointer: flag 0x2, or an out-of-line array not held inline.
bool IsHeld(const PClassDataMember* m) {
    return m->isPointer() ||
           (m->getArrayKind() == PARRAY_DYNAMIC && !(m->m_flags & PCLASSMEMBER_INLINE_SINGLE));
}

// A held member takes one 8-byte pointer in its object whatever it points at; for the rest the
// descriptor works out the bytes used in place.
uint32_t ProgramSize(const PClassDataMember* m) {
    return IsHeld(m) ? 8 : PClassDescriptor::memberStorageSize(m, nullptr);
}

// The stored part of a class's own members, from the start of its block.
int64_t OwnPartInBlock(const PPackedClass* r) {
    // The stored base offset is read as signed, since the base part may lie before the class's own
    // part. If the base lies 16 bytes into the block and 8 bytes past the own part, the own part
    // starts at 16 - 8 = 8.
    return int64_t(r->m_offsetToBaseInAllocatedBlock) - int64_t(int32_t(r->m_offsetToBase));
}

// Where an ancestor's part of an object lies, from the object's own part.
// Both base offsets lead to the same base part; summing the parent steps
// would count a super built at load time twice, as its step already spans
// the supers above it.
int64_t PartOffset(const PClassDescriptor* object, const PClassDescriptor* ancestor) {
    // With -32 from the object's part to the base and -8 from the ancestor's part to that same
    // base, the ancestor's part lies at -32 + 8 = -24 from the object's part.
    return int64_t(object->m_offsetToBase) - int64_t(ancestor->m_offsetToBase);
}

// Where a program object's own part lies, from the start of its block.
int64_t PartOffsetInBlock(const PClassDescriptor* c) {
    return int64_t(c->m_offsetToBaseInAllocatedBlock) - int64_t(c->m_offsetToBase);
}

// The same between the parts of a stored object, from the stored records.
int64_t StoredPartOffset(const PPackedClass* object, const PPackedClass* parent) {
    // Without a parent record there is no second base offset to subtract, so the record's own step
    // is used. The swap walk gets here on the last class of a chain, after which the position is
    // not read again.
    if (!parent) return int32_t(object->m_offsetFromParent);
    return int64_t(int32_t(object->m_offsetToBase)) - int64_t(int32_t(parent->m_offsetToBase));
}

// Gives zeroed memory without running constructors, so the entry types must be valid with all
// bytes zero: null pointers, no converter and no differences.
template <class T>
T* AllocateEntries(uint32_t count) {
    // Null stands for an empty table as well as for a failed allocation; callers tell the two
    // apart by the count they asked for.
    if (count == 0) return nullptr;
    void* block = AllocateAlignedMemory(size_t(count) * sizeof(T), 8);
    if (block) std::memset(block, 0, size_t(count) * sizeof(T));
    return static_cast<T*>(block);
}

}  // namespace

// ---- The two same-type converters ----

void CopyMemberBytes(const void* source, void* destination, const PConversionRange& range,
                     const PClassMappingMemberEntry& member) {
    // A stored count of 0 means a single element, so size 4 with count 3 copies 12 bytes and size
    // 4 with count 0 copies 4. The 32-bit product holds because checkConsistency has kept each
    // member's extent within the instance size of its class.
    const uint32_t count = member.m_storedMember->m_count ? member.m_storedMember->m_count : 1;
    const uint32_t n = member.m_storedMember->m_size * count;
    const uint8_t* s = static_cast<const uint8_t*>(source) + member.sourceOffset(range);
    uint8_t* d = static_cast<uint8_t*>(destination) + member.destinationOffset(range);
    // One call copies this one member in every object of the range, stepping by the stride of each
    // side, so objects of different sizes in file and program stay in step.
    for (uint32_t i = 0; i < range.m_count; ++i, s += range.m_sourceStride, d += range.m_destinationStride)
        std::memcpy(d, s, n);
}

// The single-byte form of the copy above. It reads neither size nor count from the stored member,
// so it may only be chosen for a one-byte member that is not an array.
void CopyMemberByte(const void* source, void* destination, const PConversionRange& range,
                    const PClassMappingMemberEntry& member) {
    const uint8_t* s = static_cast<const uint8_t*>(source) + member.sourceOffset(range);
    uint8_t* d = static_cast<uint8_t*>(destination) + member.destinationOffset(range);
    for (uint32_t i = 0; i < range.m_count; ++i, s += range.m_sourceStride, d += range.m_destinationStride) *d = *s;
}

// Marks a member that was planned and must be left alone. It differs from a null converter, which
// convertClass takes as "this class was never planned" and answers with a plain copy.
static void EmptyConverter(const void*, void*, const PConversionRange&, const PClassMappingMemberEntry&) {}

// ---- Building ----

PClassMapping::PClassMapping(const void* block, uint32_t blockSize, PNamespace* programNamespace, bool fromFile,
                             bool report) {
    // An early return from here leaves m_valid as it was: only matchEntries sets it, after
    // checkConsistency has accepted the records.
    if (ViewPackedNamespace(block, blockSize, &m_view) != PE_NOERR) return;
    const PPackedNamespaceHeader* head = m_view.m_head;
    m_types = AllocateEntries<PClassMappingTypeEntry>(head->m_typeCount);
    m_classes = AllocateEntries<PClassMappingClassEntry>(head->m_classCount);
    m_members = AllocateEntries<PClassMappingMemberEntry>(head->m_dataMemberCount);
    // A table that could not be allocated gets count 0, so the lookups that run over these counts
    // do not touch it.
    m_typeCount = m_types ? head->m_typeCount : 0;
    m_classCount = m_classes ? head->m_classCount : 0;
    m_memberCount = m_members ? head->m_dataMemberCount : 0;
    // A count that no longer equals the header's shows a failed allocation. A header count of 0
    // still passes, with a null table and nothing to visit.
    if (m_typeCount != head->m_typeCount || m_classCount != head->m_classCount ||
        m_memberCount != head->m_dataMemberCount)
        return;
    matchEntries(programNamespace, fromFile, report);
}

PClassMapping::~PClassMapping() {
    // Only the three entry tables are released. The stored records and default data they point to
    // are reached through m_view, and program classes, including those made by
    // createDynamicClasses, are not deleted with the mapping.
    FreeMemory(m_types);
    FreeMemory(m_classes);
    FreeMemory(m_members);
}

// A linear search in which the first match wins. The argument must be a real class: a null one
// equals the m_programClass of a stored class that found no match.
PClassMappingClassEntry* PClassMapping::findClassEntry(const PClassDescriptor* programClass) const {
    for (uint32_t i = 0; i < m_classCount; ++i)
        if (m_classes[i].m_programClass == programClass) return &m_classes[i];
    return nullptr;
}

void PClassMapping::resolveStoredType(PClassMappingMemberEntry& member) {
    // Types and classes share one run of ids, the types first. With 10 stored types, id 3 is entry
    // 3 of the type table and id 12 asks classEntry for 2.
    const uint32_t typeId = member.m_storedMember->m_typeId;
    // Both results are cleared first, so an id that fits neither table leaves the member without
    // type and without class.
    member.m_storedType = nullptr;
    member.m_storedClassEntry = nullptr;
    if (typeId < m_typeCount) {
        member.m_storedType = m_types[typeId].m_programType;
    } else if (PClassMappingClassEntry* c = classEntry(typeId - m_typeCount)) {
        // The class entry is kept even when it has no program class. The member then has a null
        // m_storedType, which addDynamicMembers fills in once the class has been built.
        member.m_storedClassEntry = c;
        member.m_storedType = c->m_programClass;
    }
}

// Later walks rely on what is checked here: parent chains that end, default data inside its block
// and members inside their objects. Any failure refuses the whole mapping, not just one class.
bool PClassMapping::checkConsistency() {
    const uint64_t defaultSize = m_view.m_head->m_defaultDataSize;
    for (uint32_t i = 0; i < m_classCount; ++i) {
        PClassMappingClassEntry& e = m_classes[i];
        // Parent chains must end.
        uint32_t steps = 0;
        // A chain without a loop visits at most m_classCount classes. With 3 classes a fourth step
        // can only come from a repeated one.
        for (const PClassMappingClassEntry* s = e.m_superEntry; s; s = s->m_superEntry)
            if (++steps > m_classCount) return false;
        const PPackedClass* r = e.m_storedClass;
        // m_defaultData is a position plus one, with 0 for none. Value 1 with an instance size of
        // 32 therefore needs the first 32 bytes of the default data. The sum is made in 64 bits so
        // that it cannot wrap.
        if (r->m_defaultData && uint64_t(r->m_defaultData) - 1 + r->instanceSize() > defaultSize) return false;
        if (r->alignment() > 0x8000) return false;
        // Every member lies inside the class's stored bytes.
        const int64_t own = OwnPartInBlock(r);
        for (uint32_t m = 0; m < e.m_memberCount; ++m) {
            const PPackedDataMember* sm = e.m_memberEntries[m].m_storedMember;
            // The product is taken in 64 bits, since size and count both come from the file and
            // could wrap a 32-bit result to something small.
            const uint64_t extent = uint64_t(sm->m_count ? sm->m_count : 1) * sm->m_size;
            const int64_t start = own + int64_t(sm->m_offset);
            // The order of the tests matters: start is known to be within the object before it is
            // subtracted, so the unsigned difference cannot wrap. In an object of 32 bytes a
            // member at 24 may take 8 bytes, and one of 12 is refused.
            if (start < 0 || uint64_t(start) > r->instanceSize() || extent > r->instanceSize() - uint64_t(start))
                return false;
        }
    }
    return true;
}

// Works in passes that depend on each other: types, then classes, then members, whose types refer
// to both, then the check, and only then the comparison, which trusts the checked offsets.
void PClassMapping::matchEntries(PNamespace* programNamespace, bool fromFile, bool report) {
    for (uint32_t i = 0; i < m_typeCount; ++i) {
        PClassMappingTypeEntry& t = m_types[i];
        t.m_stored = &m_view.m_types[i];
        t.m_name = m_view.string(*t.m_stored);
        t.m_programType = t.m_name ? PType::FindType(t.m_name) : nullptr;
        if (!t.m_programType && report)
            PrintTTY(PTTY_MESSAGE, "Unable to find type '%s' on load. Has the type been registered?\n",
                     NameOr(t.m_name));
    }
    uint32_t nextMember = 0;
    for (uint32_t i = 0; i < m_classCount; ++i) {
        PClassMappingClassEntry& c = m_classes[i];
        c.m_storedClass = &m_view.m_classes[i];
        c.m_name = m_view.string(c.m_storedClass->m_nameOffset);
        c.m_conversionNeeds = NEEDS_UNKNOWN;
        PClassDescriptor* program = nullptr;
        if (c.m_name) {
            PClassDescriptor* byType = AsClass(PType::FindType(c.m_name));
            // A type registered under this name may belong to another namespace, so it counts only
            // if its owner is the namespace asked for. The namespace's own lookup comes second and
            // its result has to pass the same test.
            if (byType && byType->getNamespace() == programNamespace) program = byType;
            if (!program && programNamespace) {
                PClassDescriptor* found = programNamespace->getClassDescriptor(c.m_name);
                if (found && found->getNamespace() == programNamespace) program = found;
            }
        }
        // Done here so that it comes before compareClass reads the class's size and members.
        if (program) program->ensureImagesBuilt();
        c.m_programClass = program;
        // Silent for classes marked as built on load: having no program class is normal for them
        // at this point, and createDynamicClasses may still make one.
        if (!program && !(c.m_storedClass->m_flags & PPackedClass::FLAG_DYNAMIC) && report)
            PrintTTY(PTTY_WARNING, "File refers to compiled class '%s' which does not exist in the current runtime\n",
                     NameOr(c.m_name));
        c.m_superEntry = classEntry(c.m_storedClass->m_parentClassId);
        if (c.m_storedClass->m_defaultData)
            c.m_defaultData = m_view.m_defaultData + (c.m_storedClass->m_defaultData - 1);
        // The member records of all classes follow each other in class order.
        const uint32_t available = m_memberCount - nextMember;
        // A class cannot take more records than are left. If 7 of 10 are used and the next class
        // claims 5, it gets 3, and nextMember stays within the table.
        c.m_memberCount = c.m_storedClass->m_dataMemberCount < available ? c.m_storedClass->m_dataMemberCount
                                                                          : available;
        c.m_memberEntries = m_members + nextMember;
        nextMember += c.m_memberCount;
    }
    // Needs its own pass, because resolveStoredType reads m_programClass of the class a member
    // refers to, and that class may stand later in the table than the member's owner.
    for (uint32_t i = 0; i < m_classCount; ++i) {
        PClassMappingClassEntry& c = m_classes[i];
        for (uint32_t k = 0; k < c.m_memberCount; ++k) {
            PClassMappingMemberEntry& m = c.m_memberEntries[k];
            m.m_classEntry = &c;
            // The entry table and the stored member table run in parallel, so an entry's index in
            // one finds its record in the other.
            m.m_storedMember = &m_view.m_members[&m - m_members];
            m.m_name = m_view.string(m.m_storedMember->m_nameOffset);
            m.m_programMember = nullptr;
            // The search starts at the class itself and climbs to its parents, so a member that
            // moved into a parent class since the file was written is still found, and of two
            // equal names the one nearest the class wins.
            if (c.m_programClass && m.m_name)
                for (const PClassDescriptor* p = c.m_programClass; p && !m.m_programMember; p = p->getParent())
                    for (PClassDataMember* pm = p->firstDataMember(); pm; pm = p->nextDataMember(pm))
                        if (pm->m_name && std::strcmp(pm->m_name, m.m_name) == 0) {
                            m.m_programMember = pm;
                            break;
                        }
            resolveStoredType(m);
            // A member of a class that can still be built on load has a null type only for now, so
            // it is not reported as missing.
            const bool buildable = m.m_storedClassEntry &&
                                   (m.m_storedClassEntry->m_storedClass->m_flags & PPackedClass::FLAG_DYNAMIC);
            if (!m.m_storedType && report && !buildable)
                PrintTTY(PTTY_MESSAGE, "Unable to find type for '%s::%s' on load. Has the type been registered?\n",
                         NameOr(c.m_name), NameOr(m.m_name));
        }
    }
    // On failure the entries stay filled but m_valid is not set, and nothing is compared or
    // planned from the refused offsets.
    if (!checkConsistency()) return;
    m_valid = true;
    for (uint32_t i = 0; i < m_classCount; ++i) {
        PClassMappingClassEntry& c = m_classes[i];
        if (!c.m_programClass) continue;
        const uint32_t d = compareClass(&c, report);
        // Takes the parent's flags as they stand at this moment, which depends on the order in the
        // table; conversionNeeds goes through the parent chain again later. Only the class's own
        // differences, in d, decide whether it is planned.
        c.m_differenceFlags = d | (c.m_superEntry ? c.m_superEntry->m_differenceFlags : 0);
        if (d) {
            // Classes without a difference get no plan here. Their members keep a null converter
            // unless a derived class plans them, and convertClass then copies them byte for byte.
            planConversion(&c, fromFile);
            m_differenceFlags |= d;
        }
    }
}

// ---- Comparing ----

uint32_t PClassMapping::compareClass(PClassMappingClassEntry* entry, bool report) {
    if (!entry || !entry->m_storedClass) return PE_INSUFFICIENT_INFO;
    PClassDescriptor* program = entry->m_programClass;
    // A class without a program counterpart has nothing to be compared with and counts as no
    // difference; a class built on load is compared again once it has a layout.
    if (!program) return 0;
    const char* name = NameOr(entry->m_name);
    uint32_t result = 0;
    const uint32_t storedSize = entry->m_storedClass->instanceSize();
    if (program->m_size != storedSize) {
        result |= DIFFERS_SIZE;
        if (report)
            PrintTTY(PTTY_WARNING, "Class '%s' has resized from %d bytes (in file) to %d bytes (in runtime)\n", name,
                     int(storedSize), int(program->m_size));
    }
    // The super classes are looked at for the messages only and add no bit to the result. A
    // changed chain is dealt with in convertClass, which tests for each parent whether the object
    // has it.
    if (report) {
        PClassDescriptor* programSuper = program->getParent();
        const PClassMappingClassEntry* super = entry->m_superEntry;
        if (programSuper && super) {
            if (!super->m_programClass)
                PrintTTY(PTTY_WARNING, "Class '%s' referred to super class '%s' that wasn't found in the runtime\n",
                         name, NameOr(super->m_name));
            else if (super->m_programClass != programSuper)
                PrintTTY(PTTY_WARNING, "Class '%s' has changed super class from '%s' (in file) to '%s' (in runtime)\n",
                         name, NameOr(super->m_name), NameOr(programSuper->m_name));
        } else if (programSuper) {
            PrintTTY(PTTY_WARNING,
                     "Class '%s' now has a super class '%s' (in runtime). It had no super class in the file.\n", name,
                     NameOr(programSuper->m_name));
        } else if (super) {
            PrintTTY(PTTY_WARNING, "Class '%s' no longer has a super class. In the file it had '%s'\n", name,
                     NameOr(super->m_name));
        }
    }
    for (uint32_t k = 0; k < entry->m_memberCount; ++k) {
        PClassMappingMemberEntry& m = entry->m_memberEntries[k];
        const PPackedDataMember* sm = m.m_storedMember;
        const char* member = NameOr(m.m_name);
        // Reset on each call, since createDynamicClasses compares classes again after their
        // members have been made.
        m.m_differs = 0;
        PClassDataMember* pm = m.m_programMember;
        if (!pm) {
            m.m_differs = 1;
            if (report)
                PrintTTY(PTTY_WARNING, "Data member %s::%s exists in file but does not exist in runtime\n", name,
                         member);
            continue;
        }
        // A move alone marks the member as different without a need for another converter: the
        // copy takes its source and destination offsets separately.
        if (sm->m_offset != pm->m_offset) {
            m.m_differs = 1;
            if (report)
                PrintTTY(PTTY_WARNING,
                         "Data member '%s::%s' has moved from %d bytes from the start of the class (in file) to %d "
                         "bytes (in runtime)\n",
                         name, member, int(sm->m_offset), int(pm->m_offset));
        }
        if (sm->m_size != ProgramSize(pm)) {
            m.m_differs = 1;
            if (report)
                PrintTTY(PTTY_WARNING, "Data member '%s::%s' has changed size from %d bytes (in file) to %d bytes (in runtime)\n",
                         name, member, int(sm->m_size), int(ProgramSize(pm)));
        }
        // Types are compared by identity. A stored type that was not found is null and so differs
        // from any real program type, and the messages below tell an unknown type from a class
        // that is known only from the file.
        if (pm->m_type != m.m_storedType) {
            m.m_differs = 1;
            if (report) {
                const char* programType = NameOr(pm->m_type ? pm->m_type->m_name : nullptr);
                if (m.m_storedType)
                    PrintTTY(PTTY_WARNING, "Data member '%s::%s' has changed type from '%s' (in file) to '%s' (in runtime)\n",
                             name, member, NameOr(m.m_storedType->m_name), programType);
                else if (m.m_storedClassEntry && m.m_storedClassEntry->m_name)
                    PrintTTY(PTTY_WARNING,
                             "Data member '%s::%s' has changed type from '%s' (in file) to '%s' (which is not "
                             "registered as a type in the runtime but its class descriptor has been constructed)\n",
                             name, member, m.m_storedClassEntry->m_name, programType);
                else if (m.m_storedClassEntry)
                    PrintTTY(PTTY_WARNING,
                             "Data member '%s::%s' has changed type from an unknown type in the file to '%s' (in "
                             "runtime)\n",
                             name, member, programType);
                else
                    PrintTTY(PTTY_WARNING,
                             "Data member '%s::%s' has changed type from '%s' (in file) to '%s' (which is not "
                             "registered as a type in the runtime but its class descriptor has been constructed)\n",
                             name, member, "UNKNOWN TYPE", programType);
            }
        }
        // Bit 0 only says who owns the member's name, on either side.
        const uint32_t storedFlags = sm->m_flags & ~uint32_t(PCLASSMEMBER_OWNED_NAME);
        const uint32_t programFlags = pm->m_flags & ~uint32_t(PCLASSMEMBER_OWNED_NAME);
        if (storedFlags != programFlags) {
            m.m_differs = 1;
            if (report)
                PrintTTY(PTTY_WARNING, "Data member '%s::%s' has changed flags from 0x%08x (in file) to 0x%08x (in runtime)\n",
                         name, member, sm->m_flags, programFlags);
        }
        // The size test above sees one element only, so a fixed array that went from 4 to 6
        // elements of the same type shows up here alone.
        if (CountsDiffer(sm, pm)) {
            m.m_differs = 1;
            if (report)
                PrintTTY(PTTY_WARNING,
                         "Data member array %s::%s has changed size from %d elements (in file) to %d elements (in "
                         "runtime)\n",
                         name, member, int(StoredElements(sm)), int(ProgramElements(pm)));
        }
        if (m.m_differs) result |= DIFFERS_MEMBER;
    }
    // The reverse check: members the program has and the file lacks. It looks only at this class's
    // own records, so a member that the file stores in a parent class counts as not stored here.
    for (PClassDataMember* pm = program->firstDataMember(); pm; pm = program->nextDataMember(pm)) {
        bool stored = false;
        for (uint32_t k = 0; k < entry->m_memberCount && !stored; ++k)
            stored = entry->m_memberEntries[k].m_programMember == pm;
        if (stored) continue;
        result |= DIFFERS_PROGRAM_MEMBER;
        if (report)
            PrintTTY(PTTY_WARNING, "Data member %s::%s exists in runtime but does not exist in file\n", name,
                     NameOr(pm->m_name));
    }
    return result;
}

// Chooses for each member how it is converted and how many stored bytes that reads. The direction
// is fixed at this point, so a mapping planned for loading must not be used for saving where types
// differ.
void PClassMapping::planConversion(PClassMappingClassEntry* entry, bool fromFile) {
    if (!entry || !entry->m_storedClass) return;
    if (entry->m_superEntry) planConversion(entry->m_superEntry, fromFile);  // chains end: checked on building
    for (uint32_t k = 0; k < entry->m_memberCount; ++k) {
        PClassMappingMemberEntry& m = entry->m_memberEntries[k];
        PClassDataMember* pm = m.m_programMember;
        // Every early exit below leaves the member with this empty converter and a read size of 0,
        // so whatever has no proper conversion stays untouched on the destination side.
        m.m_converter = EmptyConverter;
        m.m_storedReadSize = 0;
        if (!pm) continue;
        const PPackedDataMember* sm = m.m_storedMember;
        if (m.m_storedType == pm->m_type) {
            // Equal types do not prove equal layout, since a member may have become a pointer or
            // an array of another length. A plain copy with the stored size would then run past
            // the member, so it is left out.
            if (sm->m_size != ProgramSize(pm) || CountsDiffer(sm, pm)) continue;
            // Both tests are needed: an array of one-byte elements also has a stored size of 1 but
            // has to copy all of them.
            if (!pm->asArray() && sm->m_size == 1) {
                m.m_converter = CopyMemberByte;
                m.m_storedReadSize = 1;
            } else {
                m.m_converter = CopyMemberBytes;
                m.m_storedReadSize = sm->m_size * (sm->m_count ? sm->m_count : 1);
            }
            continue;
        }
        if (!m.m_storedType || !pm->m_type) continue;
        // A converter goes from its first type to its second, so the pair is turned round for
        // saving, where the program's type is the source.
        const PTypeConverter c = fromFile ? FindTypeConverter(m.m_storedType, pm->m_type)
                                          : FindTypeConverter(pm->m_type, m.m_storedType);
        if (!c) continue;
        m.m_converter = c;
        // Used by convertClass to check that the read stays within the stored bytes, hence the
        // size of the stored type also when saving.
        m.m_storedReadSize = m.m_storedType->m_size;
    }
}

// Works out for every class whether its objects need converting, counting parents and objects held
// by value. It must run after the last change to the difference flags, because the answers are
// kept.
void PClassMapping::computeConversionNeeds() {
    for (uint32_t i = 0; i < m_classCount; ++i) m_classes[i].m_conversionNeeds = m_differenceFlags ? uint32_t(NEEDS_UNKNOWN) : 0u;
    if (!m_differenceFlags) return;
    for (uint32_t i = 0; i < m_classCount; ++i)
        if (m_classes[i].m_conversionNeeds == NEEDS_UNKNOWN) conversionNeeds(&m_classes[i]);
}

// A class that is the same on both sides still needs work if something inside it changed: when A
// holds B by value and B was resized, A's result contains B's bits.
uint32_t PClassMapping::conversionNeeds(PClassMappingClassEntry* entry) {
    if (!entry) return 0;
    if (entry->m_conversionNeeds != NEEDS_UNKNOWN) return entry->m_conversionNeeds;
    // Set before descending, so that a file whose classes embed each other ends.
    uint32_t needs = entry->m_differenceFlags;
    entry->m_conversionNeeds = needs;
    // Each call climbs the rest of the chain itself, so the further steps of this loop mostly find
    // answers that are already kept.
    for (PClassMappingClassEntry* s = entry->m_superEntry; s; s = s->m_superEntry) needs |= conversionNeeds(s);
    for (uint32_t k = 0; k < entry->m_memberCount; ++k) {
        const PClassMappingMemberEntry& m = entry->m_memberEntries[k];
        // Objects behind a plain pointer lie outside this one and do not affect its bytes, so only
        // members that are not pointers pass on their needs.
        if (m.m_programMember && !m.m_programMember->isPointer() && m.m_storedClassEntry)
            needs |= conversionNeeds(m.m_storedClassEntry);
    }
    entry->m_conversionNeeds = needs;
    return needs;
}

// ---- Converting ----

void PClassMapping::convertObjects(PClassMappingClassEntry* entry, const PConversionRange& range, const void* source,
                                   void* destination, const void* storedStart, const void* storedEnd) {
    // The walk below thinks in stored and program sides rather than source and destination. On
    // loading the stored side is the source, on saving it is the destination.
    const void* stored = range.m_fromFile ? source : destination;
    // The const is cast away only to have one pointer type for both directions: when saving,
    // convertClass passes this side as the converter's source.
    void* program = range.m_fromFile ? destination : const_cast<void*>(source);
    // The budget is set anew for each outer call and shared by all nested ones, so embedded
    // objects cannot start with a fresh allowance.
    m_walkBudget = WalkBudget(storedStart, storedEnd, entry && entry->m_storedClass ? entry->m_storedClass->instanceSize() : 0);
    convertClass(entry, range, static_cast<const uint8_t*>(stored), static_cast<uint8_t*>(program),
                 static_cast<const uint8_t*>(storedStart), static_cast<const uint8_t*>(storedEnd), 0);
}

// Both pointers refer to the own part of the class, not to the start of the block. The walk climbs
// the stored parent chain and moves them to each parent's part, calling itself for objects held by
// value.
void PClassMapping::convertClass(PClassMappingClassEntry* entry, const PConversionRange& range, const uint8_t* stored,
                                 uint8_t* program, const uint8_t* storedStart, const uint8_t* storedEnd,
                                 uint32_t depth) {
    if (depth > MAX_NESTING) return;
    // These two stay with the object's real class while entry climbs through the parents. Parent
    // parts and the write limit are measured from them.
    const PClassDescriptor* objectClass = entry ? entry->m_programClass : nullptr;
    uint8_t* const objectPart = program;
    bool convertMembers = true;
    while (entry) {
        for (uint32_t k = 0; convertMembers && k < entry->m_memberCount; ++k) {
            PClassMappingMemberEntry& m = entry->m_memberEntries[k];
            PClassDataMember* pm = m.m_programMember;
            if (!pm || !m.m_storedMember || !m.m_storedType || !pm->m_type) continue;
            const PClassDescriptor* storedClass = m.m_storedType->asClassDescriptor();
            const PClassDescriptor* programClass = pm->m_type->asClassDescriptor();
            // Plain types give null on both sides and pass, so a number may become another kind of
            // number. A class may only meet the same class.
            if (storedClass != programClass) continue;
            const bool held = IsHeld(pm);
            if (held && !range.m_copyPointers) continue;
            const PPackedDataMember* sm = m.m_storedMember;
            if (m.m_storedClassEntry && !held) {
                // Objects embedded by value, converted in every object of the range at once.
                uint32_t n = pm->getArrayKind() == PARRAY_FIXED_SIZE ? FixedCount(pm) : 1;
                // Only as many elements as both sides have are converted: 4 stored and 2 in the
                // program give 2, and the other stored elements are skipped.
                const uint32_t storedN = sm->m_count ? sm->m_count : 1;
                if (n > storedN) n = storedN;
                PClassMappingClassEntry* inner = m.m_storedClassEntry;
                // The inner record must fit in the slot its holder reserves, because the bounds
                // for the nested call are taken from the inner record's size.
                if (!inner->m_storedClass || inner->m_storedClass->instanceSize() > sm->m_size) continue;
                const int64_t innerOwn = OwnPartInBlock(inner->m_storedClass);
                const PClassDescriptor* innerProgram = programClass;
                const int64_t innerProgramOwn = int64_t(innerProgram->m_offsetToBaseInAllocatedBlock) -
                                                innerProgram->m_offsetToBase;
                // The budget is spent per embedded object, over all levels. When it runs out the
                // remaining elements are left as they are.
                for (uint32_t e = 0; e < n && m_walkBudget > 0; ++e) {
                    --m_walkBudget;
                    // Each side steps by its own element size. With 24 stored bytes and 32 program
                    // bytes per element, element 2 lies at 48 on one side and at 64 on the other.
                    const uint8_t* s = stored + sm->m_offset + uint64_t(e) * sm->m_size;
                    uint8_t* p = program + pm->m_offset + uint64_t(e) * pm->m_type->m_size;
                    // The nested walk gets the bounds of this one element, so a member of it
                    // cannot read from its neighbours. With no outer bounds there are none inside
                    // either.
                    const uint8_t* innerStart = storedStart ? s : nullptr;
                    const uint8_t* innerEnd = storedEnd ? s + inner->m_storedClass->instanceSize() : nullptr;
                    if (storedStart && (s < storedStart || s + sm->m_size > storedEnd)) break;
                    // The range goes in unchanged, so its strides remain those of the outermost
                    // objects. For 100 objects that hold 3 inner ones each this makes 3 nested
                    // calls, each covering all 100 objects.
                    convertClass(inner, range, s + innerOwn, p + innerProgramOwn, innerStart, innerEnd, depth + 1);
                }
                continue;
            }
            PTypeConverter converter = m.m_converter;
            uint32_t readSize = m.m_storedReadSize;
            // A null converter means that no plan was made for this class, so its layout was found
            // equal and the bytes can be copied as they are. The read size was not planned either
            // and is worked out here.
            if (!converter) {
                converter = (!pm->asArray() && ProgramSize(pm) == 1) ? CopyMemberByte : CopyMemberBytes;
                readSize = converter == CopyMemberByte ? 1 : sm->m_size * (sm->m_count ? sm->m_count : 1);
            }
            if (storedStart) {
                const uint8_t* at = stored + sm->m_offset;
                if (at < storedStart || at + readSize > storedEnd) continue;
            }
            if (range.m_fromFile && objectClass) {
                // A member matched by name may sit where the stored sizes say, not
                // where the program object ends: never write past the object.
                const uint64_t writeSize = converter == CopyMemberBytes ? uint64_t(readSize)
                                           : converter == CopyMemberByte ? 1u
                                                                         : uint64_t(ProgramSize(pm));
                // The position is counted from the start of the program object's block. A member
                // at offset 8 in an own part that begins 16 bytes into the block lies at 24, so
                // writing 8 bytes needs an object of at least 32.
                const int64_t at = int64_t(program - objectPart) + PartOffsetInBlock(objectClass) + pm->m_offset;
                if (at < 0 || uint64_t(at) + writeSize > objectClass->m_size) continue;
            }
            // Converters take source first, then destination, and work out the member's address
            // themselves, so they get the object parts and not the member.
            if (range.m_fromFile) converter(stored, program, range, m);
            else converter(program, const_cast<uint8_t*>(stored), range, m);
        }
        PClassMappingClassEntry* super = entry->m_superEntry;
        if (!super) return;
        // Through the base offsets on the stored side too: a parent's step
        // for a class built at load already spans the supers above it.
        if (entry->m_storedClass) stored += StoredPartOffset(entry->m_storedClass, super->m_storedClass);
        PClassDescriptor* current = entry->m_programClass;
        // A stored parent that is not the program's parent is stepped over;
        // past one without program class, only a class the object really
        // derives from has its members there. The program part is where the
        // object's own class chain puts it: a stored chain that wanders off
        // through other program classes must not carry their offsets along.
        convertMembers = !(current && current->getParent() != super->m_programClass) && objectClass &&
                         super->m_programClass && objectClass->isTypeOf(super->m_programClass);
        // Set from the object's own part each time rather than moved on step by step, so parents
        // that were stepped over leave no error in it. The stored position, by contrast, moves at
        // every step.
        if (convertMembers) program = objectPart + PartOffset(objectClass, super->m_programClass);
        entry = super;
    }
}

// ---- Swapping stored objects ----

void PClassMapping::endianSwapStored(PClassMappingClassEntry* entry, uint8_t* ownPart, const uint8_t* start,
                                     const uint8_t* end) {
    // No instance size is passed, so the budget depends on the range given.
    m_walkBudget = WalkBudget(start, end, 0);
    swapStored(entry, ownPart, start, end, 0);
}

// Swaps a stored object in place, following the stored records alone for its layout, so it also
// works for classes the program does not have. Each class's members are swapped before moving on
// to its parent's part.
void PClassMapping::swapStored(PClassMappingClassEntry* entry, uint8_t* ownPart, const uint8_t* start,
                               const uint8_t* end, uint32_t depth) {
    if (depth > MAX_NESTING) return;
    uint32_t steps = 0;
    for (; entry && entry->m_storedClass && steps <= m_classCount; entry = entry->m_superEntry, ++steps) {
        for (uint32_t k = 0; k < entry->m_memberCount; ++k) {
            const PClassMappingMemberEntry& m = entry->m_memberEntries[k];
            const PPackedDataMember* sm = m.m_storedMember;
            // Pointers are set by the fix-ups; a member of no bytes has nothing to swap.
            if ((sm->m_flags & PCLASSMEMBER_POINTER) || sm->m_size == 0) continue;
            const uint32_t n = sm->m_count ? sm->m_count : 1;
            for (uint32_t e = 0; e < n && m_walkBudget > 0; ++e) {
                --m_walkBudget;
                uint8_t* at = ownPart + sm->m_offset + uint64_t(e) * sm->m_size;
                // A stored class is handled through its own record, whether or not a program class
                // was found for it. Plain values need a known type, and values of an unknown type
                // keep their bytes as they are.
                if (m.m_storedClassEntry) {
                    const PPackedClass* inner = m.m_storedClassEntry->m_storedClass;
                    if (!inner || at < start || at + inner->instanceSize() > end) break;
                    // As in the conversion, the inner object becomes the new limit, and the
                    // address is moved from the start of its block to its own part.
                    swapStored(m.m_storedClassEntry, at + OwnPartInBlock(inner), at, at + inner->instanceSize(),
                               depth + 1);
                } else if (m.m_storedType && !m.m_storedType->asClassDescriptor()) {
                    // The type's size comes from the program and the slot's from the file. A type
                    // larger than its slot would swap bytes of the next member, so the whole
                    // member is skipped.
                    if (at < start || at + m.m_storedType->m_size > end || m.m_storedType->m_size > sm->m_size) break;
                    m.m_storedType->endianSwap(at, true);
                }
            }
        }
        // Must come before the loop advances entry, as the step to the parent's part is measured
        // from the current record.
        ownPart += StoredPartOffset(entry->m_storedClass, entry->m_superEntry ? entry->m_superEntry->m_storedClass : nullptr);
    }
}

// ---- Finding members by stored offset ----

PClassMappingMemberEntry* PClassMapping::findMemberAtOffset(PClassMappingClassEntry* entry, uint8_t** address,
                                                            uint32_t offset, const PClassDescriptor* stopClass) {
    return findAtOffset(entry, address, offset, stopClass, 0);
}

// The search for a stored offset among the children of a header class: the
// first child whose stored range holds the offset ends the walk.
class PFindNestedClassVisitor final : public PIChildClassVisitor {
public:
    PFindNestedClassVisitor(PClassMapping* mapping, uint32_t offset, uint8_t* owner, const PClassDescriptor* stopClass,
                            uint32_t depth)
        : PIChildClassVisitor(PClassLayoutInterface::GetDefault()), m_mapping(mapping), m_offset(offset),
          m_owner(owner), m_stopClass(stopClass), m_depth(depth) {}

    void visit(void* children, uint32_t count, PType* type, uint32_t memberFlags) override {
        // The pointer test keeps the search to objects that lie in place, and m_done makes every
        // later call return at once after the first hit.
        if (m_done || (memberFlags & PCLASSMEMBER_POINTER) || !type || !children) return;
        PClassDescriptor* c = type->asClassDescriptor();
        if (!c) return;
        PClassMappingClassEntry* e = m_mapping->findClassEntry(c);
        uint8_t* const child = static_cast<uint8_t*>(children);
        // The distance from the base part of the first child to the wanted offset. For children 64
        // bytes past the owner, with their base at the block start, offset 100 gives 36.
        const int64_t d = int64_t(m_offset) - (child + c->m_offsetToBaseInAllocatedBlock - m_owner);
        const int64_t x = d + (e ? int64_t(e->m_storedClass->m_offsetToBaseInAllocatedBlock)
                                 : int64_t(c->m_offsetToBaseInAllocatedBlock));
        // The offset comes from the file, so stored sizes decide which child it falls in. Only a
        // class with no stored record uses the program's size.
        const int64_t s = e ? int64_t(e->m_storedClass->instanceSize()) : int64_t(c->m_size);
        if (s <= 0 || x < 0 || x >= s * int64_t(count)) return;
        // Set even when the class has no entry: the offset lies in these children, so no other
        // child can hold it and the search ends without a member.
        m_done = true;
        if (!e) return;
        // With a distance of 36 and a stored size of 24 this is element 1, and the remaining 12 is
        // the offset searched inside it.
        const uint64_t element = uint64_t(d) / uint64_t(s);
        // The same element is found in the program by the program's size, so with 32 bytes there
        // element 1 lies 32 past the first one, not 24.
        uint8_t* at = child + c->m_offsetToBaseInAllocatedBlock + element * c->m_size;
        m_entry = m_mapping->findAtOffset(e, &at, uint32_t(uint64_t(d) % uint64_t(s)), m_stopClass, m_depth + 1);
        m_address = at;
    }

    PClassMappingMemberEntry* m_entry = nullptr;
    uint8_t* m_address = nullptr;

private:
    PClassMapping* m_mapping;
    uint32_t m_offset;
    uint8_t* m_owner;
    const PClassDescriptor* m_stopClass;
    uint32_t m_depth;
    bool m_done = false;
};

// Offsets are counted from the object's base part in stored layout, while *address points to the
// same base in the program object. On success *address is the base of the innermost object that
// owns the member found.
PClassMappingMemberEntry* PClassMapping::findAtOffset(PClassMappingClassEntry* entry, uint8_t** address,
                                                      uint32_t offset, const PClassDescriptor* stopClass,
                                                      uint32_t depth) {
    if (depth > MAX_NESTING) return nullptr;
    PClassMappingMemberEntry* found = nullptr;
    PClassMappingClassEntry* owner = nullptr;
    // The offset needs no change while climbing, because all classes of a chain share one base
    // part. Each class adds its own base offset instead. Classes without a program counterpart are
    // passed over.
    for (PClassMappingClassEntry* e = entry; e && !found; e = e->m_superEntry) {
        if (!e->m_programClass || !e->m_storedClass) continue;
        const PPackedClass* r = e->m_storedClass;
        // Offsets past the object's own bytes lie in a header class's children.
        if (uint32_t(offset + r->m_offsetToBaseInAllocatedBlock) >= r->instanceSize()) {
            if (!(r->m_flags & PPackedClass::FLAG_HEADER)) return nullptr;
            // Only a header object of that class has its children walked: a
            // stored parent the program class lacks would read it as another,
            // and a class built on a header class has no children behind it.
            PClassDescriptor* own = entry->m_programClass;
            if (!own || !(own->m_flags & PClassDescriptor::FLAG_HEADER) || !own->isTypeOf(e->m_programClass))
                return nullptr;
            PFindNestedClassVisitor visitor(this, offset, *address, stopClass, depth);
            // The visitor runs findAtOffset on the child it hits, so its entry and address are
            // already final and are passed on as they are.
            e->m_programClass->visitChildren(*address, &visitor);
            if (!visitor.m_entry) return nullptr;
            *address = visitor.m_address;
            return visitor.m_entry;
        }
        // Turns the offset from the base into one from this class's own part, which is what member
        // offsets count from. Offset 8 with 16 to the base gives 24.
        const int64_t x = int64_t(int32_t(offset)) + int32_t(r->m_offsetToBase);
        for (uint32_t k = 0; k < e->m_memberCount; ++k) {
            PClassMappingMemberEntry& m = e->m_memberEntries[k];
            const PPackedDataMember* sm = m.m_storedMember;
            const int64_t start = int32_t(sm->m_offset);
            const int64_t end = start + int64_t(sm->m_count > 1 ? sm->m_count : 1) * int64_t(sm->m_size);
            if (start <= x && x < end) {
                found = &m;
                owner = e;
                break;
            }
        }
    }
    if (!found) return nullptr;
    PClassDataMember* pm = found->m_programMember;
    // A member that only moved or changed size can still be named. One whose type changed no
    // longer matches what the stored offset points into.
    if (!pm || (found->m_differs && pm->m_type != found->m_storedType)) return nullptr;
    // A stored parent the program class does not have names members of
    // another class: their offsets lead outside the object searched.
    if (!entry->m_programClass || !entry->m_programClass->isTypeOf(pm->m_classDescriptor)) return nullptr;

    // Embedded objects are searched inside; held members are the answer themselves.
    PClassMappingClassEntry* inner = found->m_storedClassEntry;
    const PPackedDataMember* sm = found->m_storedMember;
    bool held = (sm->m_flags & PCLASSMEMBER_POINTER) != 0;
    // A dynamic array normally keeps its elements elsewhere. With the inline flag and exactly one
    // element, that element lies in the object itself and can be searched like an embedded one.
    if (!held && pm->getArrayKind() == PARRAY_DYNAMIC) {
        held = !((sm->m_flags & PCLASSMEMBER_INLINE_SINGLE) && pm->asArray()->getCount(*address) == 1);
    }
    if (!inner || held || !inner->m_storedClass) {
        // Remembers the offset relative to the object that owns the answer, not the one the search
        // began with; findMemberAtOffsetWithElement needs it to find the element.
        m_foundOffset = offset;
        return found;
    }
    PClassDescriptor* innerProgram = inner->m_programClass;
    const PPackedClass* ownerRecord = owner->m_storedClass;
    const PPackedClass* innerRecord = inner->m_storedClass;
    uint8_t* const before = *address;
    // Goes from the base of the outer object back to the owner's own part, on to the member, and
    // from there to the base of the embedded object, all in program offsets.
    uint8_t* at = before + pm->m_offset + (innerProgram ? innerProgram->storageToBase() : 0) -
                  owner->m_programClass->m_offsetToBase;
    // The same way in stored offsets. With base offsets of 0 and a member at 32, offset 40 becomes
    // 8 inside the embedded object. The result may wrap below zero, which the range test and the
    // signed reading in the nested call allow for.
    const uint32_t innerOffset =
        offset + ownerRecord->m_offsetToBase - sm->m_offset - innerRecord->m_offsetToBaseInAllocatedBlock;
    // An offset that hits exactly the base of an embedded object of stopClass, or of a class
    // derived from it, names that object as a whole. The search stops there instead of going on to
    // its first member.
    if (innerProgram && stopClass && innerProgram->isTypeOf(stopClass) &&
        innerRecord->m_offsetToBaseInAllocatedBlock + sm->m_offset == offset + ownerRecord->m_offsetToBase) {
        *address = at;
        m_foundOffset = offset;
        return found;
    }
    // Never further than both the stored and the program array reach.
    uint32_t elements = sm->m_count > 1 ? sm->m_count : 1;
    const uint32_t programElements = pm->getArrayKind() == PARRAY_FIXED_SIZE ? FixedCount(pm) : 1;
    if (elements > programElements) elements = programElements;
    // An engine container named at its start is the container itself: its
    // count word takes no fix-up, its elements do.
    const uint32_t kind = pm->getArrayKind();
    const bool container = kind == PARRAY_ZODIV_ARRAY || kind == PARRAY_ZODIV_SHARRAY;
    for (uint32_t k = 0; k < elements; ++k) {
        // A copy, since the nested search moves the address it is given, and the next element has
        // to start from an unmoved one.
        uint8_t* probe = at;
        PClassMappingMemberEntry* result =
            findAtOffset(inner, &probe, innerOffset - k * innerRecord->instanceSize(), stopClass, depth + 1);
        const PClassDataMember* innerMember = result ? result->m_programMember : nullptr;
        if (container && innerMember && !innerMember->isPointer() && !innerMember->asArray()) break;
        if (result) {
            *address = probe;
            return result;
        }
        at += innerProgram ? innerProgram->m_size : 0;
    }
    *address = before;
    // No inner member holds the offset, so the embedding member itself is the answer, with the
    // address of the object that contains it.
    m_foundOffset = offset;
    return found;
}

PClassMappingMemberEntry* PClassMapping::findMemberAtOffsetWithElement(PClassMappingClassEntry* entry,
                                                                       uint8_t** address, uint32_t offset,
                                                                       uint32_t* element) {
    PClassMappingMemberEntry* found = findMemberAtOffset(entry, address, offset, nullptr);
    if (found && element) {
        // The element from the stored offset within the member's own object:
        // embedded objects and children may have another size at run time.
        const uint32_t ownerToBase = found->m_classEntry->m_storedClass->m_offsetToBase;
        *element = (ownerToBase + m_foundOffset - found->m_storedMember->m_offset) / 8;
    }
    return found;
}

// Reads the shared run of ids as resolveStoredType does, but sets only the output that applies and
// leaves the other as it was. The caller should clear both first to tell which kind it got.
bool PClassMapping::lookupTypeId(uint32_t typeId, PClassMappingTypeEntry** type, PClassMappingClassEntry** classEntry) {
    if (typeId < m_typeCount) {
        *type = &m_types[typeId];
        return true;
    }
    PClassMappingClassEntry* c = this->classEntry(typeId - m_typeCount);
    if (!c) return false;
    *classEntry = c;
    return true;
}

// ---- Classes built at load time ----

bool PClassMapping::addDynamicMembers(PClassMappingClassEntry& c, PClassDescriptorDynamic* dynamic, bool report) {
    for (uint32_t k = 0; k < c.m_memberCount; ++k) {
        PClassMappingMemberEntry& m = c.m_memberEntries[k];
        // A member that already has a program counterpart is not added a second time.
        if (m.m_programMember) continue;
        PType* type = m.m_storedType;
        // The type was unknown when the members were matched, because its class had not been
        // built. By now it exists, and recording it keeps the later comparison from seeing a
        // changed type.
        if (!type && m.m_storedClassEntry) m.m_storedType = type = m.m_storedClassEntry->m_programClass;
        // An unknown type costs only this member, not the class. It stays without a program
        // member, so compareClass marks it as different and it is not converted.
        if (!type) {
            if (report)
                PrintTTY(PTTY_WARNING, "Type not found for \"%s::%s\"\n", NameOr(dynamic->m_name), NameOr(m.m_name));
            continue;
        }
        // Of the stored flags only the pointer bit is carried over to the new member.
        const uint32_t flags = m.m_storedMember->m_flags & PCLASSMEMBER_POINTER;
        // Refused whatever report says, and the false result makes createDynamicClasses give up
        // the load with PE_CORRUPT.
        if (HoldsStoredRecord(type, flags)) {
            PrintTTY(PTTY_ERROR, "Class '%s' holds '%s' of '%s' by value: refused\n", NameOr(dynamic->m_name),
                     NameOr(m.m_name), NameOr(type->m_name));
            return false;
        }
        m.m_programMember = CreateDynamicDataMember(dynamic, m.m_name, type, flags, nullptr);
    }
    return true;
}

PResult PClassMapping::createDynamicClasses(PNamespace* clusterNamespace, bool fromFile, bool report) {
    auto buildable = [](const PClassMappingClassEntry& c) {
        return (c.m_storedClass->m_flags & PPackedClass::FLAG_DYNAMIC) != 0;
    };
    bool builtAny = false;
    // Separates classes made by this call from existing program classes that a record marked as
    // built on load also matched. Only the former have their nesting checked and take defaults
    // from the file.
    std::vector<uint8_t> builtHere(m_classCount, 0);
    // A class can be built only after its parent, and the table may list them in any order. With C
    // under B under A stored in the order C, B, A, the passes build A, then B, then C, and a
    // fourth finds nothing to do.
    for (bool built = true; built;) {
        built = false;
        for (uint32_t i = 0; i < m_classCount; ++i) {
            PClassMappingClassEntry& c = m_classes[i];
            if (c.m_programClass || !buildable(c)) continue;
            const uint32_t parentId = c.m_storedClass->m_parentClassId;
            // A class built on load needs a parent, and this test must come before m_superEntry is
            // read below.
            if (parentId == 0 || parentId > m_classCount) {
                if (report)
                    PrintTTY(PTTY_WARNING, "Unable to find super class %d (of %d) when creating dynamic class '%s'\n",
                             int(parentId - 1u), int(m_classCount), NameOr(c.m_name));
                continue;
            }
            PClassDescriptor* super = c.m_superEntry->m_programClass;
            // No message here: the parent may itself be built in this pass or a later one, and the
            // class is then tried again.
            if (!super) continue;
            if (super->m_flags & (PClassDescriptor::FLAG_ABSTRACT | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR)) {
                if (report)
                    PrintTTY(PTTY_WARNING, "Invalid super class '%s' when creating dynamic class '%s'\n",
                             NameOr(super->m_name), NameOr(c.m_name));
                continue;
            }
            if (!c.m_name || !clusterNamespace || clusterNamespace->getClassDescriptor(c.m_name)) {
                if (report) PrintTTY(PTTY_WARNING, "Namespace already includes the specified class: '%s'\n", NameOr(c.m_name));
                continue;
            }
            // Made without members for now, so that members of other classes can already refer to
            // it. The layout follows below, when every class exists.
            PClassDescriptorDynamic* created = new PClassDescriptorDynamic(clusterNamespace, c.m_name, super);
            created->completeRegistration();
            c.m_programClass = created;
            builtHere[i] = 1;
            c.m_differenceFlags = 0;
            built = builtAny = true;
        }
    }
    if (builtAny) {
        // Once anything has been built, one class that could not be built fails the load, since
        // the others may refer to it as parent or member.
        for (uint32_t i = 0; i < m_classCount; ++i)
            if (buildable(m_classes[i]) && !m_classes[i].m_programClass) return PE_NOT_FOUND;
        // A class built here takes its size from its parent and the classes
        // it holds by value, which may be built here too and had no members
        // yet: its layout starts again once they all have theirs.
        uint8_t* done = AllocateEntries<uint8_t>(m_classCount);
        if (!done) return PE_OUT_OF_MEMORY;
        // Only classes that are built on load can be waited for; the size of a compiled class is
        // already fixed.
        auto waiting = [&](const PClassMappingClassEntry* e) { return e && buildable(*e) && !done[e - m_classes]; };
        // Lays classes out in order of need, parents and held objects first, and repeats until a
        // pass gets nothing further done.
        for (bool progress = true; progress;) {
            progress = false;
            for (uint32_t i = 0; i < m_classCount; ++i) {
                PClassMappingClassEntry& c = m_classes[i];
                if (done[i] || !buildable(c) || waiting(c.m_superEntry)) continue;
                bool ready = true;
                for (uint32_t k = 0; k < c.m_memberCount && ready; ++k) {
                    const PClassMappingMemberEntry& m = c.m_memberEntries[k];
                    // A pointer takes the same room whatever it points at, so classes may refer to
                    // each other by pointer without waiting.
                    ready = (m.m_storedMember->m_flags & PCLASSMEMBER_POINTER) || !waiting(m.m_storedClassEntry);
                }
                if (!ready) continue;
                done[i] = 1;
                progress = true;
                // The record may match a compiled program class, whose layout must not be touched.
                // It was marked done just above so that classes depending on it can go on.
                if (!(c.m_programClass->m_flags & PClassDescriptor::FLAG_DYNAMIC)) continue;
                PClassDescriptorDynamic* dynamic = static_cast<PClassDescriptorDynamic*>(c.m_programClass);
                // The order is fixed: drop the layout taken from the parent before it was
                // complete, add the members, then rebuild the images for the final size.
                dynamic->resetLayout();
                if (!addDynamicMembers(c, dynamic, report)) {
                    FreeMemory(done);
                    return PE_CORRUPT;
                }
                if (dynamic->rebuildImages(nullptr) != PE_NOERR) {
                    FreeMemory(done);
                    return PE_OUT_OF_MEMORY;
                }
            }
        }
        // Classes that hold each other by value have no size; one left
        // waiting still has the layout it got before its parent had members.
        for (uint32_t i = 0; i < m_classCount; ++i) {
            const PClassMappingClassEntry& c = m_classes[i];
            // If any class is left over, one gets past this test: parent chains end, so the
            // topmost waiting class of a chain has a finished parent and can only be held up by a
            // member.
            if (done[i] || !buildable(c) || waiting(c.m_superEntry)) continue;
            for (uint32_t k = 0; k < c.m_memberCount; ++k) {
                const PClassMappingMemberEntry& m = c.m_memberEntries[k];
                if ((m.m_storedMember->m_flags & PCLASSMEMBER_POINTER) || !waiting(m.m_storedClassEntry)) continue;
                PrintTTY(PTTY_ERROR, "Class '%s' holds '%s' of '%s' by value in a loop: refused\n", NameOr(c.m_name),
                         NameOr(m.m_name), NameOr(m.m_storedClassEntry->m_name));
                break;
            }
            FreeMemory(done);
            return PE_CORRUPT;
        }
        FreeMemory(done);
        // Shared by all the classes checked, so a class that several others hold is measured once.
        std::unordered_map<const PClassDescriptor*, uint32_t> nesting;
        for (uint32_t i = 0; i < m_classCount; ++i) {
            const PClassMappingClassEntry& c = m_classes[i];
            if (!builtHere[i] || BuiltNesting(c.m_programClass, nesting, 0) <= MAX_NESTING) continue;
            PrintTTY(PTTY_ERROR, "Class '%s' nests classes built at load more than %u deep: refused\n", NameOr(c.m_name),
                     unsigned(MAX_NESTING));
            return PE_CORRUPT;
        }
        for (uint32_t i = 0; i < m_classCount; ++i) {
            PClassMappingClassEntry& c = m_classes[i];
            if (!buildable(c)) continue;
            // The first comparison in matchEntries left out classes without a program counterpart.
            // It can be made now that layouts and stored types are complete, and it runs before
            // the defaults below are converted by its plan.
            const uint32_t d = compareClass(&c, report);
            c.m_differenceFlags = d | (c.m_superEntry ? c.m_superEntry->m_differenceFlags : 0);
            if (d) planConversion(&c, fromFile);
            m_differenceFlags |= d;
        }
        for (uint32_t i = 0; i < m_classCount; ++i) {
            PClassMappingClassEntry& c = m_classes[i];
            PClassDescriptor* program = c.m_programClass;
            // Only a class built for this load takes the file's defaults: a stored
            // record marked as built on load that names a program class (or one
            // another cluster published) would rewrite that class's image for all.
            if (!buildable(c) || !program || !program->m_size || !c.m_defaultData || !builtHere[i]) continue;
            uint8_t* buffer = static_cast<uint8_t*>(AllocateAlignedMemory(program->m_size, 1));
            if (!buffer) return PE_OUT_OF_MEMORY;
            // Starting from the class's current image lets members that the file does not store,
            // or that cannot be converted, keep their program defaults.
            const uint8_t* image = program->getDefaultImage();
            if (image) std::memcpy(buffer, image, program->m_size);
            else std::memset(buffer, 0, program->m_size);
            const PConversionRange range = {1, c.m_storedClass->instanceSize(), program->m_size, 1, 0};
            const uint8_t* storedBlock = c.m_defaultData;
            // convertObjects wants the own part on both sides, so each block start is moved by its
            // own offsets, stored ones for the file's data and program ones for the buffer. The
            // stored block is also given as the limit for reads.
            convertObjects(&c, range, storedBlock + OwnPartInBlock(c.m_storedClass),
                           buffer + program->m_offsetToBaseInAllocatedBlock - program->m_offsetToBase, storedBlock,
                           storedBlock + c.m_storedClass->instanceSize());
            MergeDefaultImage(program, buffer);
            FreeMemory(buffer);
        }
    }
    // With nothing different every class's needs are 0.
    computeConversionNeeds();
    return PE_NOERR;
}

}  // namespace Zodiv::PSerialization
