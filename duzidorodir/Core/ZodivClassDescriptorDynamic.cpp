// Classes built at load time: layout of their members, their images, and
// their own reflection.
#include "ZodivClassDescriptorDynamic.h"

#include <cstring>
#include <memory>
#include <utility>

#include "ZodivClassLayout.h"
#include "ZodivComponentClass.h"
#include "ZodivCluster.h"
#include "ZodivInstanceList.h"
#include "ZodivNamespace.h"

namespace Zodiv {

const char* const g_dynamicDataMemberPlaceholderName = "PClassDataMemberDynamicDefaultInstance";

namespace {

uint32_t AlignUp(uint32_t v, uint32_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

// Size and alignment of a member by the layout rules: 8 through a pointer, else its type's.
void MemberShape(const PType* type, uint32_t flags, const PClassLayoutInterface* layout, uint32_t* size,
                 uint32_t* alignment) {
    if (flags & PCLASSMEMBER_POINTER) {
        *size = *alignment = layout ? layout->getPointerSize() : 8;
        return;
    }
    *size = type->m_size;
    *alignment = type->m_alignment ? type->m_alignment : 1;
    if (layout) {
        if (const PClassDescriptor* c = type->asClassDescriptor()) {
            *size = layout->getClassSize(c);
            *alignment = layout->getClassAlignment(c);
        }
    }
}

}  // namespace

// ---- Building ----

PClassDescriptorDynamic::PClassDescriptorDynamic(PNamespace* nameSpace, const char* name, PClassDescriptor* super)
    : PClassDescriptor(nameSpace, name, super ? super->m_size : 0, super ? super->m_alignment : 1, super,
                       super ? -int32_t(super->m_size) : 0),
      m_actualSize(super ? super->m_size : 0) {
    if (name) m_nameAsString.assign(name);
    m_flags |= FLAG_DYNAMIC;
    m_name = m_nameAsString.text();
    computeBaseOffsets();
    rebuildImages(nullptr);
}

PClassDescriptorDynamic::~PClassDescriptorDynamic() {
    PClassDataMember* member = firstDataMember();
    while (member) {
        PClassDataMember* next = nextDataMember(member);
        if (member->m_flags & PCLASSMEMBER_OWNED_NAME) delete member;
        member = next;
    }
    unregisterType(this);
    // The strings and buffers free themselves; the base gives back the type index.
}

uint32_t PClassDescriptorDynamic::place(uint32_t size, uint32_t alignment) {
    const uint32_t position = AlignUp(m_actualSize, alignment);
    m_actualSize = position + size;
    if (alignment > m_alignment) m_alignment = alignment;
    m_size = AlignUp(m_actualSize, m_alignment);
    return position;
}

uint32_t PClassDescriptorDynamic::reserveMemberSpace(PType* type, uint32_t flags, const PClassLayoutInterface* layout) {
    uint32_t size, alignment;
    MemberShape(type, flags, layout, &size, &alignment);
    const uint32_t position = place(size, alignment);
    if (!m_parent) return position;
    return position - (layout ? layout->getClassSize(m_parent) : m_parent->m_size);
}

PResult PClassDescriptorDynamic::addDataMember(PClassDataMember* member, const PClassLayoutInterface* layout) {
    if (member->m_name == g_dynamicDataMemberPlaceholderName) return PE_NOERR;
    if (m_liveMemberCount != m_currentMemberCount) resetLayout();
    const PResult result = PClassDescriptor::addDataMember(member, layout);
    if (result != PE_NOERR) return result;
    ++m_liveMemberCount;
    ++m_currentMemberCount;
    rebuildImages(layout);
    return PE_NOERR;
}

PResult PClassDescriptorDynamic::appendDataMember(PClassDataMember* member) {
    if (member->m_name == g_dynamicDataMemberPlaceholderName) return PE_NOERR;
    uint32_t size, alignment;
    MemberShape(member->m_type, member->m_flags, nullptr, &size, &alignment);
    member->m_offset = place(size, alignment) - superSize();
    const PResult result = PClassDescriptor::addDataMember(member, nullptr);
    if (result != PE_NOERR) return result;
    ++m_liveMemberCount;
    ++m_currentMemberCount;
    rebuildImages(nullptr);
    return PE_NOERR;
}

void PClassDescriptorDynamic::removeDataMember(PClassDataMember* member) {
    PClassDescriptor::removeDataMember(member);
    --m_liveMemberCount;
    --m_currentMemberCount;
    m_actualSize = m_size = superSize();
    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        uint32_t size, alignment;
        MemberShape(m->m_type, m->m_flags, nullptr, &size, &alignment);
        m->m_offset = place(size, alignment) - superSize();
    }
}

void PClassDescriptorDynamic::resetLayout() {
    if (m_liveMemberCount != m_currentMemberCount || m_liveMemberCount == 0) {
        m_dataMembers.unlinkAll();
        m_methods.unlinkAll();
        m_functions.unlinkAll();
        m_staticData.unlinkAll();
        m_liveMemberCount = 0;
        if (m_parent) {
            m_actualSize = m_size = m_parent->m_size;
            m_alignment = m_parent->m_alignment;
            m_offsetFromParent = -int32_t(m_parent->m_size);
            computeBaseOffsets();
        }
    }
    m_name = m_nameAsString.text();
    m_defaultBuffer = m_defaultBufferStorage.getData();
    m_validationBuffer = m_validationBufferStorage.getData();
    m_writeMaskBuffer = m_writeMaskBufferStorage.getData();
}

PResult PClassDescriptorDynamic::rebuildImages(const PClassLayoutInterface* layout) {
    PResult result = PE_NOERR;
    if (m_size != 0 && m_defaultBufferStorage.getCount() < m_size) {
        const uint32_t old = m_defaultBufferStorage.getCount();
        PArray<uint8_t> grown[3];
        PArray<uint8_t>* buffers[3] = {&m_defaultBufferStorage, &m_validationBufferStorage, &m_writeMaskBufferStorage};
        for (int i = 0; i < 3 && result == PE_NOERR; ++i) {
            grown[i].resize(m_size);
            if (grown[i].getCount() != m_size) result = PE_OUT_OF_MEMORY;
            else if (old) std::memcpy(grown[i].getData(), buffers[i]->getData(), old);
        }
        // Replaced only when all three could grow.
        if (result == PE_NOERR)
            for (int i = 0; i < 3; ++i) {
                std::swap(buffers[i]->m_els, grown[i].m_els);
                std::swap(buffers[i]->m_count, grown[i].m_count);
            }
    }
    m_flags &= ~FLAG_IMAGES_BUILT;
    if (result != PE_NOERR || m_defaultBufferStorage.getCount() < m_size) {
        m_defaultBuffer = m_validationBuffer = m_writeMaskBuffer = nullptr;
        return PE_OUT_OF_MEMORY;
    }
    m_defaultBuffer = m_defaultBufferStorage.getData();
    m_validationBuffer = m_validationBufferStorage.getData();
    m_writeMaskBuffer = m_writeMaskBufferStorage.getData();
    if (!m_defaultBuffer) return PE_NOERR;  // a class of size 0 has no images
    buildDefaultImage(layout);
    buildMemberMasks(layout);
    // Objects made from the image know their own class from the start.
    StampComponentType(this);
    m_flags |= FLAG_IMAGES_BUILT;
    return PE_NOERR;
}

// ---- Objects ----

bool PClassDescriptorDynamic::constructInPlace(void* blockStart) const {
    return m_parent ? m_parent->constructInPlace(blockStart) : false;
}

bool PClassDescriptorDynamic::destructInPlace(void* baseAddress) const {
    uint8_t* base = static_cast<uint8_t*>(baseAddress);
    for (PClassDataMember* m = firstDataMember(); m; m = nextDataMember(m)) {
        if (m->isPointer()) continue;
        const PClassDescriptor* c = m->m_type ? m->m_type->asClassDescriptor() : nullptr;
        if (c) c->destructInPlace(base + m->m_offset - m_offsetToBase + c->m_offsetToBase);
    }
    return m_parent ? m_parent->destructInPlace(baseAddress) : true;
}

void PClassDescriptorDynamic::registerMembers() {
    if (m_parent && !m_parent->membersRegistered()) m_parent->registerMembers();
}

// ---- Members ----

bool CanAddDynamicDataMember(PClassDescriptor* descriptor, const char* name, PType* type, uint32_t flags) {
    if (!name || !descriptor || !type || descriptor->findDataMember(name)) return false;
    PClassDescriptor* c = type->asClassDescriptor();
    if (!c || (flags & PCLASSMEMBER_POINTER)) return true;
    if (c->isTypeOf(descriptor)) return false;  // the class would contain itself
    return (c->m_flags & PClassDescriptor::FLAG_ABSTRACT) == 0;
}

PClassDataMemberDynamic* CreateDynamicDataMember(PClassDescriptorDynamic* descriptor, const char* name, PType* type,
                                                 uint32_t flags, const PClassLayoutInterface* layout) {
    if (!CanAddDynamicDataMember(descriptor, name, type, flags)) return nullptr;
    flags &= PCLASSMEMBER_POINTER;
    const uint32_t offset = descriptor->reserveMemberSpace(type, flags, layout);
    return new PClassDataMemberDynamic(descriptor, type, name, offset, flags | PCLASSMEMBER_OWNED_NAME, layout);
}

PClassDataMemberDynamic::PClassDataMemberDynamic(PClassDescriptor* owner, PType* type, const char* name,
                                                 uint32_t offset, uint32_t flags, const PClassLayoutInterface* layout)
    : PClassDataMember(owner, type, name, offset, flags & ~PCLASSMEMBER_OWNED_NAME, PARRAY_NONE, layout) {
    const bool placeholder = name == g_dynamicDataMemberPlaceholderName;
    if (!placeholder) m_nameAsString.assign(name);
    m_flags |= flags & PCLASSMEMBER_OWNED_NAME;
    if (!placeholder) m_name = m_nameAsString.text();
}

PClassDataMemberDynamic::~PClassDataMemberDynamic() {
    if (isLinked() && m_classDescriptor) m_classDescriptor->removeDataMember(this);
    m_name = nullptr;  // the string frees its own copy
}

void MergeDefaultImage(PClassDescriptor* descriptor, const void* bytes) {
    if (!bytes || !descriptor || !descriptor->m_defaultBuffer) return;
    const uint8_t* validation = descriptor->getValidationImage();
    uint8_t* image = descriptor->m_defaultBuffer;
    const uint8_t* given = static_cast<const uint8_t*>(bytes);
    if (!validation) return;
    for (uint32_t i = 0; i < descriptor->m_size; ++i)
        image[i] = uint8_t((validation[i] & image[i]) | (given[i] & ~validation[i]));
    StampComponentType(descriptor);  // the given bytes hold another class's type
}

// ---- Classes and members stored in a cluster ----

namespace {

// Object i of a list read from a file: every slot holds an object.
uint8_t* LoadedSlot(const PInstanceList* list, uint32_t i) {
    return static_cast<uint8_t*>(list->m_storage) + uint64_t(i) * list->m_classDescriptor->m_size;
}

// Where a type pointer read from a file leads: outside the cluster's data
// (a type of the program, set by name), to a stored class, or elsewhere into
// the cluster's objects and arrays, where no usable type lies.
enum class PStoredClass { Outside, Built, Unusable };

// Built: a slot of a list of stored classes whose hook is done, or of the
// given list below `index`.
PStoredClass StoredClassAt(const PInstanceList* list, uint32_t index, const void* pointer) {
    PClassDescriptor* record = GetTypeDescriptor<PClassDescriptorDynamic>();
    const uint8_t* at = static_cast<const uint8_t*>(pointer);
    for (PInstanceList* l = list->m_cluster->firstInstanceList(); l; l = list->m_cluster->nextInstanceList(l)) {
        if (!l->m_storage) continue;
        const uint8_t* start = static_cast<const uint8_t*>(l->m_storage);
        const uint64_t size = l->m_classDescriptor->m_size;
        const uint64_t objects = uint64_t(l->m_count) * size;
        if (at < start || uint64_t(at - start) >= objects + l->m_extraBytes) continue;
        const uint64_t offset = uint64_t(at - start);
        if (l->m_classDescriptor != record || offset >= objects || offset % size != 0) return PStoredClass::Unusable;
        if (l == list) return offset / size < index ? PStoredClass::Built : PStoredClass::Unusable;
        return l->m_objectsLive ? PStoredClass::Built : PStoredClass::Unusable;
    }
    return PStoredClass::Outside;
}

}  // namespace

PResult PClassDescriptorDynamic::fixupLoadedClasses(PInstanceList* list) {
    // Everything is checked before anything is built, so a refused list is left as read.
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* stored = reinterpret_cast<const PClassDescriptorDynamic*>(LoadedSlot(list, i));
        const char* name = stored->m_nameAsString.text();
        // A super class not built yet could close a loop of parents.
        if (!name || !*name || !stored->m_parent ||
            StoredClassAt(list, i, stored->m_parent) == PStoredClass::Unusable)
            return PE_CORRUPT;
    }
    PNamespace* nameSpace = list->m_cluster;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        uint8_t* slot = LoadedSlot(list, i);
        const auto* stored = reinterpret_cast<const PClassDescriptorDynamic*>(slot);
        // The name's text stays in the file data; the new class copies it.
        const char* name = stored->m_nameAsString.text();
        PClassDescriptor* super = stored->m_parent;
        // Only the stored super class and name count: links, lists, sizes,
        // images and the type index all start afresh.
        ::new (slot) PClassDescriptorDynamic(nameSpace, name, super);
    }
    return PE_NOERR;
}

PResult PClassDescriptorDynamic::adoptLoadedClasses(PInstanceList* list) {
    PCluster* cluster = list->m_cluster;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* loaded = reinterpret_cast<PClassDescriptorDynamic*>(LoadedSlot(list, i));
        // Only a class built for the load goes; a stored one is an object of the cluster.
        PClassDescriptor* old = cluster->firstClass();
        while (old && (old == loaded || !(old->m_flags & FLAG_DYNAMIC) || !old->m_name ||
                       std::strcmp(old->m_name, loaded->m_name) != 0 ||
                       StoredClassAt(list, 0, old) != PStoredClass::Outside))
            old = cluster->nextClass(old);
        if (!old) {
            loaded->completeRegistration();
            continue;
        }
        // The old class's objects keep their slots: only a class of their size can take them.
        if (old->m_size != loaded->m_size) return PE_CORRUPT;
        for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
            if (l->m_classDescriptor != old) continue;
            l->m_classDescriptor = loaded;
            l->m_freeSlots.m_name = loaded->m_name;  // the pool must not keep the old name
        }
        MergeDefaultImage(loaded, old->getDefaultImage());
        delete static_cast<PClassDescriptorDynamic*>(old);
        // Registered only now: a namespace and the type registry hold one class of a name.
        loaded->completeRegistration();
    }
    return PE_NOERR;
}

PResult PClassDataMemberDynamic::fixupLoadedMembers(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* stored = reinterpret_cast<const PClassDataMemberDynamic*>(LoadedSlot(list, i));
        const char* name = stored->m_nameAsString.text();
        if (!name || !*name || !stored->m_type || StoredClassAt(list, 0, stored->m_type) == PStoredClass::Unusable)
            return PE_CORRUPT;
        // A class of another cluster, or one not built, never takes a member from this file.
        // (The owner list is not this one, so any stored class is tested as built or not.)
        PClassDescriptor* owner = stored->m_classDescriptor;
        if (!owner) continue;
        const PStoredClass where = StoredClassAt(list, 0, owner);
        if (where == PStoredClass::Unusable ||
            (where == PStoredClass::Outside && (owner->m_flags & PClassDescriptor::FLAG_DYNAMIC)))
            return PE_CORRUPT;
    }
    uint32_t added = 0;
    PResult result = PE_NOERR;
    for (; added < list->m_count; ++added) {
        auto* member = reinterpret_cast<PClassDataMemberDynamic*>(LoadedSlot(list, added));
        // The cluster, not the class, owns the member.
        member->m_next = member->m_prev = member;
        PSimpleDoubleListElement<PAnnotation>* annotations = member->m_annotations.head();
        annotations->m_next = annotations->m_prev = annotations;
        member->m_flags &= ~PCLASSMEMBER_OWNED_NAME;
        member->m_name = member->m_nameAsString.text();
        PClassDescriptor* owner = member->m_classDescriptor;
        if (!owner || !(owner->m_flags & PClassDescriptor::FLAG_DYNAMIC)) continue;
        auto* dynamic = static_cast<PClassDescriptorDynamic*>(owner);
        if (!CanAddDynamicDataMember(dynamic, member->m_name, member->m_type, member->m_flags) ||
            (result = dynamic->appendDataMember(member)) != PE_NOERR) {
            result = PE_CORRUPT;
            break;
        }
    }
    if (result == PE_NOERR) return PE_NOERR;
    // Refused: the members added so far leave their classes again.
    for (uint32_t i = 0; i < added; ++i) {
        auto* member = reinterpret_cast<PClassDataMemberDynamic*>(LoadedSlot(list, i));
        if (member->isLinked()) member->m_classDescriptor->removeDataMember(member);
    }
    return result;
}

// ---- Their own reflection ----

namespace {

// Objects of these classes are never made by create(): a default instance
// for the images, stored objects that the post-load hooks finish.
template <class T>
class PClassDescriptorDynamicRecord final : public PClassDescriptorAbstract<T> {
public:
    using Construct = bool (*)(void* blockStart);
    using Hook = PResult (*)(PInstanceList* list);
    PClassDescriptorDynamicRecord(const char* name, PClassDescriptor* parent, int32_t offsetFromParent,
                                  PRegisterMembersFunction registerFunction, Construct construct, Hook hook)
        : PClassDescriptorAbstract<T>(name, parent, offsetFromParent, registerFunction),
          m_construct(construct), m_hook(hook) {
        this->m_flags = (this->m_flags & ~PClassDescriptor::FLAG_ABSTRACT) | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR;
    }
    bool constructInPlace(void* blockStart) const override { return m_construct(blockStart); }
    bool destructInPlace(void* baseAddress) const override {
        std::destroy_at(this->objectAt(baseAddress));
        return true;
    }
    PResult postLoad(PInstanceList* list) override { return m_hook(list); }

private:
    Construct m_construct;
    Hook m_hook;
};

// An unnamed class of the global namespace on PBase.
bool ConstructDefaultClass(void* blockStart) {
    ::new (blockStart) PClassDescriptorDynamic(PNamespace::GetGlobalNamespace(), nullptr, GetTypeDescriptor<PBase>());
    return true;
}

// The placeholder member of the default class, which never joins it.
bool ConstructDefaultMember(void* blockStart) {
    void* owner = GetTypeDescriptor<PClassDescriptorDynamic>()->getDefaultInstance();
    if (!owner) return false;
    ::new (blockStart) PClassDataMemberDynamic(static_cast<PClassDescriptorDynamic*>(static_cast<PBase*>(owner)),
                                             GetTypeDescriptor<PBase>(), g_dynamicDataMemberPlaceholderName, 0, 0,
                                             nullptr);
    return true;
}

}  // namespace

PClassDescriptor* ZodivClassDescriptorOf(const PClassDescriptorDynamic*) {
    static PClassDescriptorDynamicRecord<PClassDescriptorDynamic> s_descriptor(
        "PClassDescriptorDynamic", GetTypeDescriptor<PClassDescriptor>(),
        ParentOffsetOf<PClassDescriptorDynamic, PClassDescriptor>(), ZODIV_REGISTER_FUNCTION(PClassDescriptorDynamic),
        ConstructDefaultClass, PClassDescriptorDynamic::fixupLoadedClasses);
    return &s_descriptor;
}
[[maybe_unused]] static PClassDescriptor* const s_dynamicClassBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PClassDescriptorDynamic*>(nullptr));

ZODIV_REGISTRATION_BODY(PClassDescriptorDynamic) {
    // The base's fields: PType and PClassDescriptor begin the object.
    static PClassDataMember s_size(zodivClass, GetTypeDescriptor<uint32_t>(), "m_size",
                                   OffsetOfMember<PType>(&PType::m_size), 0);
    static PClassDataMember s_parent(zodivClass, GetTypeDescriptor<PClassDescriptor>(), "m_parent",
                                     OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_parent),
                                     PCLASSMEMBER_POINTER);
    static PClassDataMember s_offsetFromParent(zodivClass, GetTypeDescriptor<int32_t>(), "m_offsetFromParent",
                                               OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_offsetFromParent), 0);
    static PClassDataMember s_offsetToBase(zodivClass, GetTypeDescriptor<int32_t>(), "m_offsetToBase",
                                           OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_offsetToBase), 0);
    static PClassDataMember s_offsetInBlock(
        zodivClass, GetTypeDescriptor<int32_t>(), "m_offsetToBaseInAllocatedBlock",
        OffsetOfMember<PClassDescriptor>(&PClassDescriptor::m_offsetToBaseInAllocatedBlock), 0);
    ZODIV_MEMBER(m_currentMemberCount);
    ZODIV_MEMBER(m_actualSize);
    ZODIV_MEMBER(m_nameAsString);
    ZODIV_MEMBER(m_defaultBufferStorage);
    ZODIV_MEMBER(m_validationBufferStorage);
    ZODIV_MEMBER(m_writeMaskBufferStorage);
}

PClassDescriptor* ZodivClassDescriptorOf(const PClassDataMemberDynamic*) {
    static PClassDescriptorDynamicRecord<PClassDataMemberDynamic> s_descriptor(
        "PClassDataMemberDynamic", GetTypeDescriptor<PBase>(), ParentOffsetOf<PClassDataMemberDynamic, PBase>(),
        ZODIV_REGISTER_FUNCTION(PClassDataMemberDynamic), ConstructDefaultMember,
        PClassDataMemberDynamic::fixupLoadedMembers);
    return &s_descriptor;
}
[[maybe_unused]] static PClassDescriptor* const s_dynamicMemberBuiltBeforeMain =
    ZodivClassDescriptorOf(static_cast<const PClassDataMemberDynamic*>(nullptr));

ZODIV_REGISTRATION_BODY(PClassDataMemberDynamic) {
    static PClassDataMember s_type(zodivClass, GetTypeTypeDescriptor(), "m_type",
                                   OffsetOfMember<PClassDataMember>(&PClassDataMember::m_type), PCLASSMEMBER_POINTER);
    static PClassDataMember s_offset(zodivClass, GetTypeDescriptor<uint32_t>(), "m_offset",
                                     OffsetOfMember<PClassDataMember>(&PClassDataMember::m_offset), 0);
    ZODIV_MEMBER(m_nameAsString);
    // The class the member belongs to: set by a pointer fix-up of the file.
    static PClassDataMember s_owner(zodivClass, GetTypeDescriptor<PClassDescriptor>(), "m_classDescriptor",
                                    OffsetOfMember<PClassDataMember, PClassDescriptor*>(&PClassMember::m_classDescriptor),
                                    PCLASSMEMBER_POINTER);
}

}  // namespace Zodiv
