// Stored classes and members of a cluster, turned back into working classes
// after a load.
#include "Serialization/ZodivClassDescriptorDynamicLoad.h"

#include <cstring>
#include <new>

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptorDynamic.h"
#include "ZodivPrint.h"
#include "ZodivRedBlackTree.h"
#include "ZodivType.h"

namespace Zodiv {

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
    const PInstanceList* l = list->m_cluster->listHoldingRange(pointer, 1);
    if (!l) return PStoredClass::Outside;
    const uint64_t size = l->m_classDescriptor->m_size;
    const uint64_t objects = uint64_t(l->m_count) * size;
    const uint64_t offset = uint64_t(static_cast<const uint8_t*>(pointer) - static_cast<const uint8_t*>(l->m_storage));
    if (l->m_classDescriptor != record || offset >= objects || offset % size != 0) return PStoredClass::Unusable;
    if (l == list) return offset / size < index ? PStoredClass::Built : PStoredClass::Unusable;
    return l->m_objectsLive ? PStoredClass::Built : PStoredClass::Unusable;
}

// A pointer outside the cluster's objects is a type only when the program
// knows it (fix-ups set types by name); a slot of an import's chain, say, is none.
bool IsKnownType(const void* pointer) {
    PRedBlackTree& types = PType::GetTypeRegistry();
    for (PRedBlackTreeNode* node = types.first(); node != types.nil(); node = types.next(node))
        if (static_cast<const PType*>(node) == pointer) return true;
    return false;
}

// Where a type pointer of a stored class or member leads, anything unknown outside counted unusable.
PStoredClass TypeAt(const PInstanceList* list, uint32_t index, const void* pointer) {
    const PStoredClass where = StoredClassAt(list, index, pointer);
    return where == PStoredClass::Outside && !IsKnownType(pointer) ? PStoredClass::Unusable : where;
}

// A super class of the program that the class mapping would refuse too: a
// type that is no class, or a class whose objects cannot be made from its
// image (abstract, or without default constructor, as the class and member
// records are). Its name, or null when the super class is usable.
const char* RefusedSuper(const void* pointer) {
    const PType* type = static_cast<const PType*>(pointer);
    const PClassDescriptor* super = type->asClassDescriptor();
    if (super && !(super->m_flags & (PClassDescriptor::FLAG_ABSTRACT | PClassDescriptor::FLAG_NO_DEFAULT_CONSTRUCTOR)))
        return nullptr;
    return type->m_name ? type->m_name : "UNKNOWN";
}

// The class built for the load under the stored class's name, or null.
PClassDescriptor* BuiltNamesake(const PInstanceList* list, const PClassDescriptorDynamic* loaded) {
    PCluster* cluster = list->m_cluster;
    PClassDescriptor* old = cluster->firstClass();
    // Only a class built for the load goes; a stored one is an object of the cluster.
    while (old &&
           (old == loaded || !(old->m_flags & PClassDescriptor::FLAG_DYNAMIC) || !old->m_name ||
            std::strcmp(old->m_name, loaded->m_name) != 0 || StoredClassAt(list, 0, old) != PStoredClass::Outside))
        old = cluster->nextClass(old);
    return old;
}

// A class built on the class that goes, or holding it, takes its successor.
void TakeSuccessor(PClassDescriptor* c, const PClassDescriptor* old, PClassDescriptor* successor) {
    if (c->m_parent == old) c->m_parent = successor;
    for (PClassDataMember* m = c->firstDataMember(); m; m = c->nextDataMember(m))
        if (m->m_type == old) m->m_type = successor;
}

}  // namespace

void HandOverClass(PCluster* cluster, const PClassDescriptor* old, PClassDescriptor* successor) {
    for (PClassDescriptor* c = cluster->firstClass(); c; c = cluster->nextClass(c)) TakeSuccessor(c, old, successor);
    PClassDescriptor* classRecord = GetTypeDescriptor<PClassDescriptorDynamic>();
    PClassDescriptor* memberRecord = GetTypeDescriptor<PClassDataMemberDynamic>();
    for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
        if (!l->m_objectsLive || (l->m_classDescriptor != classRecord && l->m_classDescriptor != memberRecord))
            continue;
        for (uint32_t i = 0; i < l->m_count; ++i) {
            uint8_t* slot = LoadedSlot(l, i);
            if (l->isSlotFree(slot)) continue;
            if (l->m_classDescriptor == classRecord) {
                TakeSuccessor(reinterpret_cast<PClassDescriptorDynamic*>(slot), old, successor);
                continue;
            }
            auto* member = reinterpret_cast<PClassDataMemberDynamic*>(slot);
            if (member->m_type == old) member->m_type = successor;
        }
    }
}

void ResetLoadedMember(PClassMember* member) {
    member->PSimpleDoubleListElement<PClassMember>::m_next = member;
    member->PSimpleDoubleListElement<PClassMember>::m_prev = member;
    member->m_flags &= ~PCLASSMEMBER_OWNED_NAME;
    member->m_name = nullptr;
}

void ResetLoadedMembers(PInstanceList* list) {
    // Where the record part lies in each object, from the parent offsets of
    // the class chain (the base offsets may not be laid out yet).
    PClassDescriptor* record = GetTypeDescriptor<PClassMember>();
    int64_t part = 0;
    const PClassDescriptor* c = list->m_classDescriptor;
    for (; c && c != record; c = c->m_parent) part += c->m_offsetFromParent;
    if (!c || part < 0 || uint64_t(part) + sizeof(PClassMember) > list->m_classDescriptor->m_size) return;
    for (uint32_t i = 0; i < list->m_count; ++i)
        ResetLoadedMember(reinterpret_cast<PClassMember*>(LoadedSlot(list, i) + part));
}

PResult FixupLoadedClasses(PInstanceList* list) {
    // Everything is checked before anything is built, so a refused list is left as read.
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* stored = reinterpret_cast<const PClassDescriptorDynamic*>(LoadedSlot(list, i));
        const char* name = stored->m_nameAsString.text();
        // A super class not built yet could close a loop of parents.
        const PStoredClass where = stored->m_parent ? TypeAt(list, i, stored->m_parent) : PStoredClass::Unusable;
        if (!name || !*name || where == PStoredClass::Unusable) return PE_CORRUPT;
        // Stored classes of the file are built on usable supers only, like every stored class.
        const char* refused = where == PStoredClass::Outside ? RefusedSuper(stored->m_parent) : nullptr;
        if (refused) {
            PrintTTY(PTTY_WARNING, "Invalid super class '%s' when creating dynamic class '%s'\n", refused, name);
            return PE_CORRUPT;
        }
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

PResult AdoptLoadedClasses(PInstanceList* list) {
    // The objects read for the built class stay where they are: only a class
    // of their very layout may take them, or another class's destruction
    // would run over them. Checked for all before any is taken.
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* loaded = reinterpret_cast<const PClassDescriptorDynamic*>(LoadedSlot(list, i));
        const PClassDescriptor* old = BuiltNamesake(list, loaded);
        if (old && !HasSameLayout(old, loaded)) {
            PrintTTY(PTTY_WARNING,
                     "Stored class '%s' is laid out otherwise than the class of that name that the file's objects "
                     "were read as\n",
                     loaded->m_name);
            return PE_CORRUPT;
        }
    }
    PCluster* cluster = list->m_cluster;
    for (uint32_t i = 0; i < list->m_count; ++i) {
        auto* loaded = reinterpret_cast<PClassDescriptorDynamic*>(LoadedSlot(list, i));
        PClassDescriptor* old = BuiltNamesake(list, loaded);
        if (!old) {
            loaded->completeRegistration();
            continue;
        }
        for (PInstanceList* l = cluster->firstInstanceList(); l; l = cluster->nextInstanceList(l)) {
            if (l->m_classDescriptor != old) continue;
            l->m_classDescriptor = loaded;
            l->m_freeSlots.m_name = loaded->m_name;  // the pool must not keep the old name
        }
        HandOverClass(cluster, old, loaded);
        MergeDefaultImage(loaded, old->getDefaultImage());
        delete static_cast<PClassDescriptorDynamic*>(old);
        // Registered only now: a namespace and the type registry hold one class of a name.
        loaded->completeRegistration();
    }
    return PE_NOERR;
}

PResult FixupLoadedMembers(PInstanceList* list) {
    for (uint32_t i = 0; i < list->m_count; ++i) {
        const auto* stored = reinterpret_cast<const PClassDataMemberDynamic*>(LoadedSlot(list, i));
        const char* name = stored->m_nameAsString.text();
        if (!name || !*name || !stored->m_type || TypeAt(list, 0, stored->m_type) == PStoredClass::Unusable)
            return PE_CORRUPT;
        // A class of another cluster, or one not built, never takes a member from this file.
        // (The owner list is not this one, so any stored class is tested as built or not.)
        PClassDescriptor* owner = stored->m_classDescriptor;
        if (!owner) continue;
        const PStoredClass where = TypeAt(list, 0, owner);
        if (where == PStoredClass::Unusable ||
            (where == PStoredClass::Outside && (owner->m_flags & PClassDescriptor::FLAG_DYNAMIC)))
            return PE_CORRUPT;
    }
    uint32_t added = 0;
    PResult result = PE_NOERR;
    for (; added < list->m_count; ++added) {
        auto* member = reinterpret_cast<PClassDataMemberDynamic*>(LoadedSlot(list, added));
        // The cluster, not the class, owns the member.
        ResetLoadedMember(member);
        PSimpleDoubleListElement<PAnnotation>* annotations = member->m_annotations.head();
        annotations->m_next = annotations->m_prev = annotations;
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

void InstallDynamicLoadHooks() {
    static const bool s_installed = (SetDynamicLoadHooks(FixupLoadedClasses, FixupLoadedMembers), true);
    (void)s_installed;
}

}  // namespace Zodiv
