/*
 * Keeps objects in insertion order by threading links through a fixed array. A link is free
 * exactly while its object is null, so Add scans the array for one, while Remove and the cursor
 * follow the chain. Init clears the callbacks too, so set them after it; SetStorage leaves them
 * alone.
 */
#include "PoolList.h"

void CPoolList::Init() {
    m_create = nullptr;
    m_match = nullptr;
    m_onAdd = nullptr;
    m_onRemove = nullptr;
    m_capacity = 0;
    m_links = nullptr;
    m_head = nullptr;
    m_tail = nullptr;
    m_cursor = nullptr;
}

void CPoolList::SetStorage(CPoolLink* links, int32_t capacity) {
    if (links == nullptr || capacity < 0) capacity = 0;
    m_links = links;
    m_capacity = capacity;
    for (int32_t i = 0; i < capacity; ++i) links[i] = CPoolLink{nullptr, nullptr, nullptr};
    m_head = nullptr;
    m_tail = nullptr;
    m_cursor = nullptr;
}

void* CPoolList::Add(void* argument) {
    void* object = m_create != nullptr ? m_create(argument) : argument;
    // A null object cannot be linked: its link would read as free.
    if (object == nullptr) return nullptr;
    CPoolLink* link = nullptr;
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_links[i].m_object == nullptr) {
            link = &m_links[i];
            break;
        }
    }
    if (link == nullptr && m_create == nullptr) return nullptr;
    if (link != nullptr) {
        link->m_object = object;
        link->m_next = nullptr;
        link->m_prev = m_tail;
        if (m_tail != nullptr) {
            m_tail->m_next = link;
        } else {
            m_head = link;
        }
        m_tail = link;
    }
    // Also runs for a created object that found no free link, so the callback cannot assume its
    // object is in the list.
    if (m_onAdd != nullptr) m_onAdd(object, argument);
    return object;
}

void CPoolList::Remove(void* key) {
    CPoolLink* link = m_head;
    for (; link != nullptr; link = link->m_next) {
        bool match = m_match != nullptr ? m_match(key, link->m_object) != 0 : link->m_object == key;
        if (match) break;
    }
    if (link == nullptr) return;
    if (link->m_prev != nullptr) {
        link->m_prev->m_next = link->m_next;
    } else {
        m_head = link->m_next;
    }
    if (link->m_next != nullptr) {
        link->m_next->m_prev = link->m_prev;
    } else {
        m_tail = link->m_prev;
    }
    // A cursor still on this link now ends its walk at the next step, so move it on before
    // removing.
    link->m_next = nullptr;
    link->m_prev = nullptr;
    void* object = link->m_object;
    if (m_onRemove != nullptr) m_onRemove(object);
    // Freed only after the callback, so an Add made inside it cannot take this link.
    link->m_object = nullptr;
}

CPoolLink* CPoolList::Begin() {
    m_cursor = m_head;
    return m_head;
}

void CPoolList::Next() {
    if (m_cursor != nullptr) m_cursor = m_cursor->m_next;
}

CPoolList CPoolList::CloneAt(CPoolLink* link) const {
    // Shares the links but has its own head and tail; adding or removing through the copy would
    // leave this list's ends stale.
    CPoolList copy = *this;
    copy.m_cursor = link;
    return copy;
}
