#pragma once
// The root of every reflected class, and the intrusive ring list that links
// reflection records (classes into namespaces, members into classes).
#include <cstdint>

namespace Zodiv {

// Root of every reflected class. Empty: its descriptor has size 0, and the
// address of an object's PBase part is the object's base address.
class PBase {};

// Element of an intrusive doubly linked ring. Unlinked, both links point to
// the element itself, so unlinking twice is harmless.
template <class T>
class PSimpleDoubleListElement {
public:
    PSimpleDoubleListElement() : m_next(this), m_prev(this) {}
    ~PSimpleDoubleListElement() { unlink(); }
    PSimpleDoubleListElement(const PSimpleDoubleListElement&) = delete;
    PSimpleDoubleListElement& operator=(const PSimpleDoubleListElement&) = delete;

    bool isLinked() const { return m_next != this; }

    void unlink() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_next = this;
        m_prev = this;
    }

    // Splices this element's whole ring in directly after `where`.
    void spliceAfter(PSimpleDoubleListElement* where) {
        PSimpleDoubleListElement* last = m_prev;
        PSimpleDoubleListElement* after = where->m_next;
        where->m_next = this;
        m_prev = where;
        last->m_next = after;
        after->m_prev = last;
    }

    // Links this (unlinked) element directly before `where`.
    void linkBefore(PSimpleDoubleListElement* where) { spliceAfter(where->m_prev); }

    PSimpleDoubleListElement* m_next;
    PSimpleDoubleListElement* m_prev;
};

// A ring head: the list's own sentinel element. Records are reached from
// links with a static_cast, so T must derive from PSimpleDoubleListElement<T>.
template <class T>
class PSimpleDoubleList {
public:
    using Element = PSimpleDoubleListElement<T>;

    bool isEmpty() const { return !m_head.isLinked(); }
    T* first() const { return toRecord(m_head.m_next); }
    T* last() const { return toRecord(m_head.m_prev); }
    T* next(const T* record) const { return toRecord(static_cast<const Element*>(record)->m_next); }
    T* prev(const T* record) const { return toRecord(static_cast<const Element*>(record)->m_prev); }
    void append(T* record) { static_cast<Element*>(record)->linkBefore(&m_head); }
    void prepend(T* record) { static_cast<Element*>(record)->spliceAfter(&m_head); }
    Element* head() { return &m_head; }

    // Unlinks every record without destroying it.
    void unlinkAll() {
        while (m_head.isLinked()) m_head.m_next->unlink();
    }

private:
    T* toRecord(Element* link) const {
        return link == &m_head ? nullptr : static_cast<T*>(link);
    }
    mutable Element m_head;
};

}  // namespace Zodiv
