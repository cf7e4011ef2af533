#pragma once
// What the load checks of linked objects share: whether a link a file made
// stays in the cluster, and whether chains of such links end. A walk over a
// loaded hierarchy or list trusts its links to end and its objects to live as
// long as the cluster: a loop, or a link out of the cluster, must be refused
// before any of it is used.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Serialization/ZodivInstanceList.h"
#include "ZodivResult.h"

namespace Zodiv {

class PCluster;
class PClassDescriptor;

namespace PSerialization::PBinary {

// The class of the object whose `wanted` part lies at `object`: an object of
// one of the cluster's lists, or one that such an object holds by value, when
// it is a `wanted`. Null when there is none: the link leaves the cluster or
// lands elsewhere.
PClassDescriptor* ClassOfLinkedObject(PCluster* cluster, const void* object, PClassDescriptor* wanted);

// The list's object at `i` as a T, null for a free slot.
template <class T>
T* LoadedObject(PInstanceList* list, uint32_t i) {
    void* base = list->objectAtIndex(i);
    return base ? static_cast<T*>(static_cast<PBase*>(base)) : nullptr;
}

// Names the links' area ("Scene", "Physics" ...), the object (by its list's
// class and its place in the list) and what is wrong with its links; PE_CORRUPT.
PResult RefuseLinkedObject(const char* area, const PInstanceList* list, uint32_t index, const char* what);

// Links to objects of one class (parent, next, owner ...) and the chains they
// form: each link in the cluster, every chain walked ending, no object met
// twice. An object whose chain was found to end is not walked again, so the
// chains of a whole list cost one step per object.
class PLinkedChains {
public:
    // The slots that the cluster's imports fill (with objects of other
    // clusters, once resolved) are gathered here, a link in one of them leaves.
    PLinkedChains(PCluster* cluster, PClassDescriptor* linkedClass);

    // The link the slot holds: null or an object of the cluster of the class.
    template <class T>
    bool holds(T* const* slot) const {
        return !leaves(slot) && (!*slot || ClassOfLinkedObject(m_cluster, *slot, m_class));
    }

    // The chain from `first` on: `link(object, itsClass)` gives the address of
    // the slot that links the object to the next one, or null at the end.
    template <class T, class Link>
    bool ends(T* first, Link link) {
        m_path.clear();
        bool sound = true;
        for (T* at = first; at;) {
            const auto [known, added] = m_state.try_emplace(at, false);
            if (!added) {
                sound = known->second;  // on this walk: a loop; else an end already seen
                break;
            }
            m_path.push_back(at);
            PClassDescriptor* c = ClassOfLinkedObject(m_cluster, at, m_class);
            const auto* slot = c ? link(at, c) : nullptr;
            if (!c || (slot && leaves(slot))) {
                sound = false;
                break;
            }
            at = slot ? *slot : nullptr;
        }
        if (sound)
            for (const void* walked : m_path) m_state[walked] = true;
        return sound;
    }
    // The chain from the object the slot holds.
    template <class T, class Link>
    bool endsAt(T* const* slot, Link link) {
        return !leaves(slot) && ends(*slot, link);
    }
    // Whether the chain from the slot ends and holds the object. What names
    // an owner must be in the owner's list: the owner's teardown unlinks only
    // what its list holds, and the rest would name an owner that is gone.
    // Each chain is walked for this once.
    template <class T, class Link>
    bool holdsIn(T* const* head, const T* object, Link link) {
        if (!endsAt(head, link)) return false;
        if (m_walkedLists.insert(head).second)
            for (const T* at = *head; at;) {
                m_listedIn.emplace(at, head);
                const auto* slot = link(at, m_class);
                at = slot ? *slot : nullptr;
            }
        const auto found = m_listedIn.find(object);
        return found != m_listedIn.end() && found->second == head;
    }

    // Whether the slot is one an import of the cluster fills once resolved.
    bool leaves(const void* slot) const { return m_imported.count(slot) != 0; }

private:

    PCluster* m_cluster;
    PClassDescriptor* m_class;
    std::unordered_set<const void*> m_imported;
    std::unordered_map<const void*, bool> m_state;  // true: the chain from here ends
    std::vector<const void*> m_path;
    std::unordered_set<const void*> m_walkedLists;                // heads of the chains walked by holdsIn
    std::unordered_map<const void*, const void*> m_listedIn;  // object: the head of its chain
};

}  // namespace PSerialization::PBinary
}  // namespace Zodiv
