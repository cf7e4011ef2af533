#pragma once
// Visits the live objects of one class, derived classes included, in a
// cluster: list after list in the cluster's ring, slot by slot within a list,
// skipping free slots. It walks each list's free chain beside the slots (the
// chain is kept in slot order), so a list costs one step per slot.
//
//   for (PClusterObjectIterator it(cluster, GetTypeDescriptor<PTrigger>()); it.isValid(); it.advance())
//       use(static_cast<PTrigger*>(it.current()));
//
// The visited lists must not gain or lose objects during the walk; lists of
// other classes may be added.
#include <cstdint>

#include "ZodivReflect.h"

namespace Zodiv {

class PCluster;
class PClassDescriptor;
class PInstanceList;

class PClusterObjectIterator {
public:
    PClusterObjectIterator(const PCluster* cluster, PClassDescriptor* classDescriptor);
    // The iterator of a reflected class T.
    template <class T>
    static PClusterObjectIterator Of(const PCluster* cluster) {
        return PClusterObjectIterator(cluster, GetTypeDescriptor<T>());
    }

    bool isValid() const { return m_remaining != 0; }
    // The current object's PBase part.
    PBase* current() const { return reinterpret_cast<PBase*>(m_currentSlot + m_baseOffset); }
    void advance();
    // Whether the current list is to be visited (true past the last list).
    bool listMatches() const;
    // Positions on the first live object of the current list.
    void enterList();
    // The next list to visit, entered.
    void nextList();

    uint8_t* m_currentSlot = nullptr;
    void* m_nextFreeSlot = nullptr;
    uint32_t m_stride = 0;
    uint32_t m_remaining = 0;
    uint32_t m_baseOffset = 0;
    const PCluster* m_cluster;
    PInstanceList* m_currentList;
    PClassDescriptor* m_classDescriptor;

private:
    void moveToNextList();
};

}  // namespace Zodiv
