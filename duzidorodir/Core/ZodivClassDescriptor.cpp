// Class descriptors: construction, lookups through the hierarchy, base
// offsets and class ids.
#include "ZodivClassDescriptor.h"

#include <atomic>
#include <cstring>

#include "ZodivClassDescriptorKinds.h"
#include "ZodivClassLayout.h"
#include "ZodivClassRegistration.h"
#include "ZodivMemory.h"
#include "ZodivNamespace.h"

namespace Zodiv {

// Constant-initialised, so descriptors built by any start-up initialiser count from 0.
static uint32_t s_sequentialTypeIndexCount = 0;
// Stays 0 until AssignClassIds has succeeded once; creating or destroying descriptors doesn't
// change it.
static uint32_t s_classCount = 0;
// Counts changes to the member lists of all classes together, so a changed value doesn't tell
// which class was touched.
static std::atomic<uint32_t> s_memberListGeneration{0};

PClassDescriptor::PClassDescriptor(PNamespace* nameSpace, const char* name, uint32_t size, uint32_t alignment,
                                   PClassDescriptor* parent, int32_t offsetFromParent)
    : PType(name, size, alignment) {
    init(nameSpace, parent, offsetFromParent);
}

PClassDescriptor::PClassDescriptor(PNamespace* nameSpace, const char* name, uint32_t size, uint32_t alignment)
    : PType(name, size, alignment) {
    init(nameSpace, nullptr, 0);
}

// Hands out the sequential index that AssignClassIds later uses as a table position, so no two
// live descriptors may share one.
void PClassDescriptor::init(PNamespace* nameSpace, PClassDescriptor* parent, int32_t offsetFromParent) {
    m_namespace = nameSpace;
    m_parent = parent;
    m_offsetFromParent = offsetFromParent;
    m_sequentialTypeIndex = s_sequentialTypeIndexCount++;
}

PClassDescriptor::~PClassDescriptor() {
    MemberListsChanged();
    // Only the newest index can be given back. With indexes 0 to 4, destroying 4 lowers the count
    // to 4, but destroying 2 first leaves the count at 5 and a gap that AssignClassIds has to step
    // over.
    if (m_sequentialTypeIndex + 1 == s_sequentialTypeIndexCount) --s_sequentialTypeIndexCount;
    if (m_namespace) m_namespace->removeClass(this);
    for (PSimpleDoubleList<PClassMember>* list : {&m_methods, &m_functions}) {
        while (PClassMember* record = list->first()) {
            // Unlinking comes before the delete, so the list never points at a freed record, and
            // it makes first() move on, which ends the loop.
            record->PSimpleDoubleListElement<PClassMember>::unlink();
            // Only records flagged PCLASSMEMBER_OWNED_NAME are deleted here; the others are just
            // taken off the list and remain their creator's to manage. The cast relies on these
            // two lists holding nothing but PClassMethod records.
            if (record->m_flags & PCLASSMEMBER_OWNED_NAME) delete static_cast<PClassMethod*>(record);
        }
    }
    m_dataMembers.unlinkAll();
    m_staticData.unlinkAll();
    m_annotations.unlinkAll();
}

bool PClassDescriptor::endianSwap(void* objectStart, bool fromFile) const {
    // The base part within the object: a class built at load time counts its
    // m_offsetToBase from its own part, behind its super class's bytes.
    endianSwapMembers(static_cast<uint8_t*>(objectStart) + m_offsetToBaseInAllocatedBlock, fromFile);
    return true;
}

// Takes the record off its list without freeing it.
void PClassDescriptor::removeDataMember(PClassDataMember* member) {
    MemberListsChanged();
    member->PSimpleDoubleListElement<PClassMember>::unlink();
}

// These base versions do no work. constructInPlace reports false because no object was built, so a
// caller must check the result before using the memory, while destructInPlace reports true as
// there is nothing to undo.
bool PClassDescriptor::constructInPlace(void*) const { return false; }
bool PClassDescriptor::destructInPlace(void*) const { return true; }
int32_t PClassDescriptor::scriptLookup(void*, lua_State*, const char*) const { return -1; }
PResult PClassDescriptor::postLoad(PInstanceList*) { return PE_NOERR; }
void PClassDescriptor::visitChildren(void*, PIChildClassVisitor*) const {}

// A class counts as its own type. A null argument gives false, because the loop ends before it
// would compare null.
bool PClassDescriptor::isTypeOf(const PClassDescriptor* other) const {
    for (const PClassDescriptor* c = this; c; c = c->m_parent)
        if (c == other) return true;
    return false;
}

// ---- Lookups ----

static bool NameIs(const PClassMember* record, const char* name) {
    return record->m_name && std::strcmp(record->m_name, name) == 0;
}

// Nameless records never match, and a null name finds nothing.
static PClassMember* FindIn(const PSimpleDoubleList<PClassMember>& list, const char* name) {
    if (!name) return nullptr;
    for (PClassMember* record = list.first(); record; record = list.next(record))
        if (NameIs(record, name)) return record;
    return nullptr;
}

// Searches from the class upwards, so a record in a derived class hides one of the same name in a
// super class. The cast to Record is valid only while each list holds a single kind of record,
// which the typed add methods ensure.
template <class Record>
static Record* FindInHierarchy(const PClassDescriptor* c, PSimpleDoubleList<PClassMember> PClassDescriptor::*list,
                               const char* name) {
    if (!name) return nullptr;
    for (; c; c = c->m_parent)
        if (PClassMember* found = FindIn(c->*list, name)) return static_cast<Record*>(found);
    return nullptr;
}

// Unlike findMethod and findFunction, this also searches the super classes; addDataMember depends
// on that for its duplicate check.
PClassDataMember* PClassDescriptor::findDataMember(const char* name) const {
    return FindInHierarchy<PClassDataMember>(this, &PClassDescriptor::m_dataMembers, name);
}
PClassMethod* PClassDescriptor::findMethod(const char* name) const {
    return static_cast<PClassMethod*>(FindIn(m_methods, name));
}
PClassMethod* PClassDescriptor::findFunction(const char* name) const {
    return static_cast<PClassMethod*>(FindIn(m_functions, name));
}
PClassMethod* PClassDescriptor::findMethodInHierarchy(const char* name) const {
    return FindInHierarchy<PClassMethod>(this, &PClassDescriptor::m_methods, name);
}
PClassMethod* PClassDescriptor::findFunctionInHierarchy(const char* name) const {
    return FindInHierarchy<PClassMethod>(this, &PClassDescriptor::m_functions, name);
}
PClassStaticData* PClassDescriptor::findStaticDataInHierarchy(const char* name) const {
    return FindInHierarchy<PClassStaticData>(this, &PClassDescriptor::m_staticData, name);
}

// Looks for duplicates in this one list only, so a class may add a method that its super class
// already has. On an error the list and the generation stay unchanged, and the record isn't
// linked.
static PResult AddRecord(PSimpleDoubleList<PClassMember>& list, PClassMember* record) {
    if (!record->m_name) return PE_NOT_INITIALIZED;
    if (FindIn(list, record->m_name)) return PE_DUPLICATE;
    PClassDescriptor::MemberListsChanged();
    list.append(record);
    return PE_NOERR;
}

PResult PClassDescriptor::addMethod(PClassMethod* method) { return AddRecord(m_methods, method); }
PResult PClassDescriptor::addFunction(PClassMethod* function) { return AddRecord(m_functions, function); }
PResult PClassDescriptor::addStaticData(PClassStaticData* data) { return AddRecord(m_staticData, data); }

// ---- Data members ----

uint32_t PClassDescriptor::memberStorageSize(const PClassDataMember* member, const PClassLayoutInterface* layout) {
    // The program's own pointers are 8 bytes; only a foreign layout is asked.
    const uint32_t pointerSize = layout ? layout->getPointerSize() : 8;
    if (member->isPointer()) return pointerSize;
    // The elements of a dynamic array live outside the object, which holds just a pointer to them.
    // With PCLASSMEMBER_INLINE_SINGLE the member falls through and is sized by its type.
    if (member->getArrayKind() == PARRAY_DYNAMIC && !(member->m_flags & PCLASSMEMBER_INLINE_SINGLE))
        return pointerSize;
    // Only class types can differ in size under another layout; the rest use their registered
    // size.
    if (layout) {
        if (const PClassDescriptor* c = member->m_type->asClassDescriptor()) return layout->getClassSize(c);
    }
    return member->m_type->m_size;
}

PResult PClassDescriptor::addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) {
    // Turns the member's offset, counted from PBase, into its end within the allocated block. For
    // m_offset 8, m_offsetToBase -8, 4 bytes of storage and a block offset of 0, the end is 8 + 8
    // + 4 + 0 = 20, which fits a class of 24 bytes but not one of 16. The 64-bit sum keeps
    // negative offsets from wrapping. Both base offsets must therefore be set before members are
    // added.
    const int64_t end = int64_t(member->m_offset) - m_offsetToBase + memberStorageSize(member, layout) +
                        m_offsetToBaseInAllocatedBlock;
    if (end > int64_t(m_size)) return PE_INVALID;
    if (!member->m_name) return PE_NOT_INITIALIZED;
    // The name must be free in the whole hierarchy, not just in this class.
    if (findDataMember(member->m_name)) return PE_DUPLICATE;
    MemberListsChanged();
    m_dataMembers.append(member);
    return PE_NOERR;
}

// ---- Registration ----

void PClassDescriptor::completeRegistration() {
    if (m_namespace) m_namespace->addClass(this);
    m_flags |= FLAG_MEMBERS_REGISTERED;
    // Classes without FLAG_DYNAMIC are not registered as types here; RegisterClasses does that for
    // the ones it is given.
    if (m_flags & FLAG_DYNAMIC) {
        resetNode();
        registerType(this);
    }
}

void RegisterClasses(std::initializer_list<PClassDescriptor*> classes) {
    for (PClassDescriptor* c : classes) {
        PType::registerType(c);
        // The flag test lets a class be passed again without its members being registered twice.
        if (!c->membersRegistered()) c->registerMembers();
    }
}

void PClassDescriptor::computeBaseOffsets() {
    PClassDescriptor* base = GetTypeDescriptor<PBase>();
    int32_t toBase = 0;
    // A class built at load time starts with its whole super class: its own
    // offset already steps over that object, so the super classes built at
    // load time above it add nothing more.
    for (const PClassDescriptor* c = this; c && c != base; c = c->m_parent)
        if (c == this || !(c->m_flags & FLAG_DYNAMIC)) toBase += c->m_offsetFromParent;
    m_offsetToBase = toBase;
    // From the whole chain, not the parent's stored value: a class registered
    // after start-up may come before its parent is laid out.
    int32_t inBlock = 0;
    // Only positive steps count, as a negative one adds no bytes in front. A class at -8 from a
    // parent at 0 gets m_offsetToBase -8 but a block offset of 0.
    for (const PClassDescriptor* c = this; c; c = c->m_parent)
        inBlock += c->m_offsetFromParent > 0 ? c->m_offsetFromParent : 0;
    m_offsetToBaseInAllocatedBlock = inBlock;
}

uint32_t PClassDescriptor::GetClassCount() { return s_classCount; }
uint32_t PClassDescriptor::GetSequentialTypeIndexCount() { return s_sequentialTypeIndexCount; }
uint32_t PClassDescriptor::GetMemberListGeneration() { return s_memberListGeneration.load(std::memory_order_acquire); }
void PClassDescriptor::MemberListsChanged() { s_memberListGeneration.fetch_add(1, std::memory_order_acq_rel); }

namespace {
struct PClassIdEntry {
    PClassDescriptor* m_descriptor;
    int32_t m_descendants;
    int32_t m_depth;
    int32_t m_parentEntry;
    int32_t m_nextFreeId;
};
}  // namespace

// Pre-order numbering: a class and its descendants hold [id, id + descendants].
PResult PClassDescriptor::AssignClassIds() {
    const uint32_t n = s_sequentialTypeIndexCount;
    // The extra entry at n acts as the parent of all classes without one, and its next free id
    // starts at 0.
    PClassIdEntry* table = static_cast<PClassIdEntry*>(AllocateMemory(sizeof(PClassIdEntry) * (n + 1)));
    if (!table) return PE_OUT_OF_MEMORY;
    // A depth of -1 marks an index without a class, which the numbering loop then passes over.
    for (uint32_t i = 0; i <= n; ++i) table[i] = {nullptr, 0, -1, -1, -1};
    table[n].m_nextFreeId = 0;

    PNamespace* global = PNamespace::GetGlobalNamespace();
    uint32_t classes = 0;
    int32_t maxDepth = -1;
    for (PClassDescriptor* c = global->firstClass(); c; c = global->nextClass(c)) {
        if (c->m_sequentialTypeIndex >= n) continue;
        PClassIdEntry& entry = table[c->m_sequentialTypeIndex];
        entry.m_descriptor = c;
        entry.m_parentEntry = c->m_parent ? int32_t(c->m_parent->m_sequentialTypeIndex) : int32_t(n);
        entry.m_depth = 0;
        // Adds this class to the count of each ancestor, not just its parent, because an id range
        // must cover the whole subtree.
        for (PClassDescriptor* a = c->m_parent; a; a = a->m_parent) {
            ++entry.m_depth;
            if (a->m_sequentialTypeIndex < n) ++table[a->m_sequentialTypeIndex].m_descendants;
        }
        if (entry.m_depth > maxDepth) maxDepth = entry.m_depth;
        ++classes;
    }
    // Parents must be numbered before their children, since a child takes its id from the parent's
    // m_nextFreeId.
    for (int32_t depth = 0; depth <= maxDepth; ++depth) {
        for (uint32_t i = 0; i < n; ++i) {
            PClassIdEntry& entry = table[i];
            if (entry.m_depth != depth) continue;
            PClassIdEntry& parent = table[entry.m_parentEntry];
            entry.m_descriptor->m_classId = parent.m_nextFreeId;
            entry.m_nextFreeId = parent.m_nextFreeId + 1;
            // Skips the child's whole subtree, so the next sibling starts after it: once B takes 1
            // with one descendant, A's next free id is 3.
            parent.m_nextFreeId += 1 + entry.m_descendants;
        }
    }
    s_classCount = classes;
    FreeMemory(table);
    return PE_NOERR;
}

// ---- The program's own class layout ----

PClassLayoutInterface::~PClassLayoutInterface() = default;
uint32_t PClassLayoutInterface::getPointerSize() const { return 8; }
uint32_t PClassLayoutInterface::getClassSize(const PClassDescriptor* descriptor) const { return descriptor->m_size; }
uint32_t PClassLayoutInterface::getClassAlignment(const PClassDescriptor* descriptor) const {
    return descriptor->m_alignment;
}
// Built on the first call, so it can be used during start-up whatever the order of initialisers.
PClassLayoutInterface* PClassLayoutInterface::GetDefault() {
    static PClassLayoutInterface s_layout;
    return &s_layout;
}

// ---- "PBase" ----

PClassDescriptorBase::PClassDescriptorBase()
    : PClassDescriptor(PNamespace::GetGlobalNamespace(), "PBase", 1, 1) {
    // The constructor is given size 1, but PBase must add no bytes of its own to the size checks.
    m_size = 0;
}

PClassDescriptor* PTypeDescriptorOf<PBase>::get() {
    static PClassDescriptorBase s_descriptor;
    return &s_descriptor;
}

}  // namespace Zodiv
