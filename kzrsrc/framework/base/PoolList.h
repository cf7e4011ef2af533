#pragma once
// A doubly linked list over links that its owner supplies. It never allocates:
// its capacity is that of the link array. Actors, bullets and effects keep
// their live objects in such lists.
#include <cstdint>

struct CPoolLink {
    void* m_object;  // null: the link is free
    CPoolLink* m_next;
    CPoolLink* m_prev;
};

struct CPoolList {
    using CreateFunc = void* (*)(void* argument);
    using MatchFunc = int (*)(void* argument, void* object);  // 1 when they match
    using AddFunc = void (*)(void* object, void* argument);
    using RemoveFunc = void (*)(void* object);

    CreateFunc m_create;  // absent: the argument is the object
    MatchFunc m_match;    // absent: pointer equality
    AddFunc m_onAdd;
    RemoveFunc m_onRemove;
    int32_t m_capacity;
    CPoolLink* m_links;
    CPoolLink* m_head;  // insertion order
    CPoolLink* m_tail;
    CPoolLink* m_cursor;

    void Init();
    // Hands the list its links, all of them free.
    void SetStorage(CPoolLink* links, int32_t capacity);

    // Links the object (created from the argument, or the argument itself) in
    // the first free link, at the tail. With no free link nothing is linked; a
    // created object is still returned, otherwise null.
    void* Add(void* argument);
    // Unlinks the first object from the head that matches the key; the
    // cursor is left where it was.
    void Remove(void* key);

    CPoolLink* Begin();
    void* Current() const { return m_cursor != nullptr ? m_cursor->m_object : nullptr; }
    void Next();
    void EndIteration() { m_cursor = nullptr; }
    // A copy of the header whose cursor starts at the link, for walking while
    // this list's own cursor is used to remove.
    CPoolList CloneAt(CPoolLink* link) const;
};
