// The cluster object iterator.
#include "Serialization/ZodivClusterObjectIterator.h"

#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"
#include "ZodivClassDescriptor.h"

namespace Zodiv {

// Walks the occupied slots of the cluster's instance lists whose class is the wanted one or
// derives from it. List changes pass over lists that do not match or have no live objects, while
// advance steps through one list's slots and skips the free ones. Free slots are recognised by
// comparing against a single pointer, which works only because the free chain runs in address
// order.
PClusterObjectIterator::PClusterObjectIterator(const PCluster* cluster, PClassDescriptor* classDescriptor)
    : m_cluster(cluster), m_currentList(cluster->firstInstanceList()), m_classDescriptor(classDescriptor) {
    while (!listMatches()) moveToNextList();
    enterList();
}

void PClusterObjectIterator::moveToNextList() { m_currentList = m_cluster->nextInstanceList(m_currentList); }

bool PClusterObjectIterator::listMatches() const {
    // The end of the lists counts as a match, so the search loops stop there and enterList clears
    // the position.
    if (!m_currentList) return true;
    for (const PClassDescriptor* type = m_currentList->m_classDescriptor; type; type = type->getParent()) {
        if (type == m_classDescriptor) return m_currentList->m_liveCount != 0;
    }
    return false;
}

void PClusterObjectIterator::enterList() {
    if (!m_currentList) {
        m_currentSlot = nullptr;
        m_nextFreeSlot = nullptr;
        m_stride = m_remaining = m_baseOffset = 0;
        return;
    }
    const PClassDescriptor* type = m_currentList->m_classDescriptor;
    m_stride = type->m_size;
    m_currentSlot = static_cast<uint8_t*>(m_currentList->m_storage);
    m_remaining = m_currentList->m_count;
    m_baseOffset = uint32_t(type->m_offsetToBaseInAllocatedBlock);
    m_nextFreeSlot = m_currentList->firstFreeSlot();
    // With slots 0 and 1 of 4 free, the walk starts at slot 2 with 2 remaining.
    while (m_remaining != 0 && m_currentSlot == m_nextFreeSlot) {
        --m_remaining;
        m_currentSlot += m_stride;
        m_nextFreeSlot = PInstanceList::NextFreeSlot(m_nextFreeSlot);
    }
}

void PClusterObjectIterator::advance() {
    if (m_remaining == 0) return;
    do {
        --m_remaining;
        m_currentSlot += m_stride;
        if (m_currentSlot != m_nextFreeSlot) break;
        m_nextFreeSlot = PInstanceList::NextFreeSlot(m_nextFreeSlot);
    } while (m_remaining != 0);
    if (m_remaining == 0) nextList();
}

void PClusterObjectIterator::nextList() {
    do {
        moveToNextList();
    } while (!listMatches());
    enterList();
}

}  // namespace Zodiv
