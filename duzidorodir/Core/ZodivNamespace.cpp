// Namespaces and the registration of classes into them.
#include "ZodivNamespace.h"

#include <cstring>

#include "ZodivClassDescriptor.h"
#include "ZodivPrint.h"

namespace Zodiv {

using ClassLink = PSimpleDoubleListElement<PClassDescriptor>;

PNamespace* PNamespace::GetGlobalNamespace() {
    // Built on the first call, so classes that register during static initialisation find it
    // ready.
    static PNamespace s_global;
    return &s_global;
}

PNamespace::~PNamespace() {
    // Has to run while the class ring is still attached to its head, as it walks from there.
    destroyDynamicClasses();
    // Classes still listed keep their ring among themselves; the head leaves it.
    m_classes.unlink();
    m_children.unlinkAll();
}

PClassDescriptor* PNamespace::firstClass() const {
    // The ring is circular with m_classes as its head, so arriving back at the head means the end.
    return m_classes.m_next == &m_classes ? nullptr : static_cast<PClassDescriptor*>(m_classes.m_next);
}

PClassDescriptor* PNamespace::nextClass(const PClassDescriptor* descriptor) const {
    const ClassLink* next = static_cast<const ClassLink*>(descriptor)->m_next;
    return next == &m_classes ? nullptr : static_cast<PClassDescriptor*>(const_cast<ClassLink*>(next));
}

// Searches its own classes first and then each child namespace in depth; the first match wins and
// classes without a name are passed over.
PClassDescriptor* PNamespace::getClassDescriptor(const char* name) const {
    if (!name) return nullptr;
    for (PClassDescriptor* c = firstClass(); c; c = nextClass(c))
        if (c->m_name && std::strcmp(c->m_name, name) == 0) return c;
    for (PNamespace* child = m_children.first(); child; child = m_children.next(child))
        if (PClassDescriptor* found = child->getClassDescriptor(name)) return found;
    return nullptr;
}

void PNamespace::addClass(PClassDescriptor* descriptor) {
    // The lookup covers child namespaces too, so a name used there also blocks the class. Adding
    // the same descriptor twice is silently ignored.
    if (PClassDescriptor* existing = getClassDescriptor(descriptor->m_name)) {
        if (existing != descriptor)
            PrintTTY(PTTY_MESSAGE, "A class descriptor with the name \"%s\" already exists in this namespace\n",
                     descriptor->m_name);
        return;
    }
    // Taken before the splice, to tell whether this class is the one that brings the namespace
    // into the global list.
    const bool wasEmpty = isEmpty();
    // Before initialisation the offsets are left alone, because initialise() computes them for the
    // listed classes.
    if (m_state == STATE_INITIALISING) {
        descriptor->computeBaseOffsets();
    } else if (m_state == STATE_INITIALISED) {
        PrintTTY(PTTY_WARNING, "Adding class '%s' to namespace after initialization\n", descriptor->m_name);
        descriptor->computeBaseOffsets();
    }
    // Splicing the class's whole ring brings along children that completed
    // their registration before it, so every class follows its parent.
    ClassLink* link = descriptor;
    PClassDescriptor* parent = descriptor->m_parent;
    ClassLink* where = parent && parent->m_namespace == this ? static_cast<ClassLink*>(parent) : &m_classes;
    // Already waiting in its unlisted parent's ring: adding again would tear the ring.
    for (ClassLink* l = link->m_next; l != link; l = l->m_next)
        if (l == where) return;
    link->spliceAfter(where);
    if (wasEmpty && !isEmpty() && this != GetGlobalNamespace() && !isLinked())
        GetGlobalNamespace()->m_children.prepend(this);
}

void PNamespace::removeClass(PClassDescriptor* descriptor) {
    static_cast<ClassLink*>(descriptor)->unlink();
    // Mirrors addClass: a namespace is among the global children only while it holds classes.
    if (isEmpty() && this != GetGlobalNamespace()) PSimpleDoubleListElement<PNamespace>::unlink();
}

void PNamespace::absorbClasses(PNamespace* other) {
    if (!other || other == this) return;
    const bool wasEmpty = isEmpty();
    while (PClassDescriptor* c = other->firstClass()) {
        static_cast<ClassLink*>(c)->unlink();
        // Linking before the head appends, so the classes keep their order and parents stay ahead
        // of their children.
        static_cast<ClassLink*>(c)->linkBefore(&m_classes);
        c->m_namespace = this;
    }
    PClassDescriptor::MemberListsChanged();
    if (other != GetGlobalNamespace()) other->PSimpleDoubleListElement<PNamespace>::unlink();
    if (wasEmpty && !isEmpty() && this != GetGlobalNamespace() && !isLinked())
        GetGlobalNamespace()->m_children.prepend(this);
}

void PNamespace::initialise() {
    m_state = STATE_INITIALISING;
    // Offsets are finished for the whole list before the first image is built, since building an
    // image places parent and member images by those offsets.
    for (PClassDescriptor* c = firstClass(); c; c = nextClass(c)) c->computeBaseOffsets();
    m_state = STATE_INITIALISED;
    for (PClassDescriptor* c = firstClass(); c; c = nextClass(c)) c->getDefaultImage();
}

void PNamespace::terminate() {
    PClassDescriptor::MemberListsChanged();
    // removeClass unlinks the first class, which is what moves this loop on. The descriptors
    // themselves are not deleted.
    while (PClassDescriptor* c = firstClass()) {
        removeClass(c);
        c->m_flags &= ~PClassDescriptor::FLAG_MEMBERS_REGISTERED;
    }
    m_state = STATE_NOT_INITIALISED;
}

void PNamespace::destroyDynamicClasses() {
    PClassDescriptor* c = firstClass();
    while (c) {
        // Fetched before the delete, after which c can no longer be read.
        PClassDescriptor* next = nextClass(c);
        if (c->m_flags & PClassDescriptor::FLAG_DYNAMIC) delete c;
        c = next;
    }
}

}  // namespace Zodiv
