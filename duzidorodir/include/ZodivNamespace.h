#pragma once
// Namespaces: ordered lists of class descriptors in which every class follows
// its parent. The global namespace holds every statically declared class.
#include <cstdint>

#include "ZodivReflectBase.h"

namespace Zodiv {

class PClassDescriptor;

class PNamespace : public PSimpleDoubleListElement<PNamespace>, public PBase {
public:
    enum : uint32_t { STATE_NOT_INITIALISED = 0, STATE_INITIALISING = 1, STATE_INITIALISED = 2 };

    PNamespace() = default;
    ~PNamespace();

    static PNamespace* GetGlobalNamespace();

    void addClass(PClassDescriptor* descriptor);
    void removeClass(PClassDescriptor* descriptor);
    // The first class of that name here, then in each child namespace; null for a null name.
    PClassDescriptor* getClassDescriptor(const char* name) const;

    // Start-up: base offsets of every class, then every class's images.
    void initialise();
    // Shutdown: every class out, its registration flag cleared.
    void terminate();
    // Takes over every class of the other namespace, in its order, behind its
    // own: the classes then live and die with this one. Same-named classes are
    // kept (lookups find the first).
    void absorbClasses(PNamespace* other);
    // Deletes the classes built at load time that the namespace holds.
    void destroyDynamicClasses();

    PClassDescriptor* firstClass() const;
    PClassDescriptor* nextClass(const PClassDescriptor* descriptor) const;
    bool isEmpty() const { return !m_classes.isLinked(); }

    // Ring head of the classes, linked through their namespace links.
    PSimpleDoubleListElement<PClassDescriptor> m_classes;
    uint32_t m_state = STATE_NOT_INITIALISED;
    PSimpleDoubleList<PNamespace> m_children;
};

}  // namespace Zodiv
