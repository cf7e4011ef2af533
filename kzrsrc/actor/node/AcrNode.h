#pragma once
// A tree of actors kept apart from the task tree: an actor connected to
// another (a weapon or a part on a bone of its holder) becomes its child.
// Missing links point to the one nil node, whose links point to itself.
#include <cstddef>
#include <cstdint>

#include "TAcrCore.h"

class CHash;

template <class T>
class TAcrRoot : public TZodivMemory {
public:
    TAcrRoot() : m_next(Nil()), m_child(Nil()), m_parent(Nil()) {}

    virtual const char* GetClassName() const { return "TAcrRoot"; }
    virtual int32_t GetNodeKind() const { return 72; }
    // Detaches the node, then makes it the first child of this one.
    virtual void AddChild(TAcrRoot* node) {
        node->Detach();
        node->m_next = m_child;
        node->m_parent = this;
        m_child = node;
    }
    virtual TAcrRoot* LeaveSiblings() {
        m_parent = Nil();
        return m_next;
    }
    virtual void WalkDown() {
        if (!m_child->IsNil()) m_child->WalkDown();
        if (!m_next->IsNil()) m_next->WalkDown();
    }
    virtual void Detach() {
        if (HasParent()) m_parent->RemoveChild(this);
    }
    virtual void RemoveChild(TAcrRoot* node) { m_child = m_child->RemoveFromChain(node); }
    // Searches the chain and the children below it; the new link in place of
    // this node comes back.
    virtual TAcrRoot* RemoveFromChain(TAcrRoot* node) {
        if (IsNil()) return this;
        m_next = m_next->RemoveFromChain(node);
        m_child = m_child->RemoveFromChain(node);
        if (this != node) return this;
        OnRemoved();
        return Unchain();
    }
    virtual void Release() {}
    virtual void ReleaseTree() {
        ReleaseChildren();
        Release();
    }
    virtual void DetachOrRelease() {
        if (HasParent())
            m_parent->RemoveAndReleaseChild(this);
        else
            ReleaseTree();
    }
    virtual void RemoveAndReleaseChild(TAcrRoot* node) { m_child = m_child->RemoveAndReleaseInChain(node); }
    virtual TAcrRoot* RemoveAndReleaseInChain(TAcrRoot* node) {
        if (IsNil()) return this;
        m_next = m_next->RemoveAndReleaseInChain(node);
        m_child = m_child->RemoveAndReleaseInChain(node);
        if (this != node) return this;
        // A release may detach the node itself, which unchains it already:
        // the link in its place is the one it had before.
        TAcrRoot* next = m_next;
        ReleaseChildren();
        Release();
        Unchain();
        return next;
    }
    virtual void ReleaseChildren() { m_child = m_child->ReleaseChain(); }
    virtual TAcrRoot* ReleaseChain() {
        if (IsNil()) return this;
        m_next = m_next->ReleaseChain();
        m_child = m_child->ReleaseChain();
        Release();
        return Unchain();
    }

    // A member operation of the node's own object (Self), with or without
    // one argument; nothing on a node that is none (the nil node). The
    // second pair asks a question of it: false on such a node.
    virtual void Apply(void (T::*operation)(float), float argument) {
        if (T* self = Self()) (self->*operation)(argument);
    }
    virtual void Apply(void (T::*operation)()) {
        if (T* self = Self()) (self->*operation)();
    }
    virtual bool Apply(bool (T::*question)(const CHash&) const, const CHash& argument) {
        T* self = Self();
        return self != nullptr && (self->*question)(argument);
    }
    virtual bool Apply(bool (T::*question)() const) {
        T* self = Self();
        return self != nullptr && (self->*question)();
    }

    // Prints the tree below the node for debugging; text holds the line
    // prefix of this depth and has room for size characters.
    virtual void DumpTree(char* /*text*/, size_t /*size*/, int32_t /*depth*/) {}

    virtual void SetNext(TAcrRoot* node) { m_next = node; }
    virtual TAcrRoot* GetNext() const { return m_next; }
    virtual void SetFirstChild(TAcrRoot* node) { m_child = node; }
    virtual TAcrRoot* GetFirstChild() const { return m_child; }
    virtual void SetParent(TAcrRoot* node) { m_parent = node; }
    virtual TAcrRoot* GetParent() const { return m_parent; }
    virtual bool HasParent() const { return !m_parent->IsNil(); }
    virtual bool IsNil() const { return this == Nil(); }
    virtual void OnRemoved() {}
    // The object on which Apply calls: the actor itself; null for the nil node.
    virtual T* Self() { return nullptr; }

    static TAcrRoot* Nil() {
        static TAcrRoot nil(NilTag{});
        return &nil;
    }

private:
    struct NilTag {};
    explicit TAcrRoot(NilTag) : m_next(this), m_child(this), m_parent(this) {}

    // The removed node keeps no link into the chain it left, so that a walk
    // from it never reaches its former siblings.
    TAcrRoot* Unchain() {
        TAcrRoot* next = m_next;
        m_next = Nil();
        m_parent = Nil();
        return next;
    }

    TAcrRoot* m_next;
    TAcrRoot* m_child;
    TAcrRoot* m_parent;
};

template <class T>
class TAcrNode : public TAcrRoot<T> {};
