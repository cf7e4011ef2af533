#pragma once
// Visitors of the child objects a class holds by value, reported by its
// descriptor's visitChildren (header classes: an object followed by child
// data of variable size).
#include <cstdint>

namespace Zodiv {

class PType;
class PClassLayoutInterface;

class PIChildClassVisitor {
public:
    explicit PIChildClassVisitor(const PClassLayoutInterface* layout) : m_layout(layout) {}
    virtual ~PIChildClassVisitor() = default;
    // count children of type `type` from `children` on; memberFlags as a data member's.
    virtual void visit(void* children, uint32_t count, PType* type, uint32_t memberFlags) = 0;
    virtual void visitAgain(void* children, uint32_t count, PType* type, uint32_t memberFlags) {
        visit(children, count, type, memberFlags);
    }
    virtual bool query() const { return false; }
    // True when the visited objects' pointers are fixed up, so that a child
    // walk may follow them: the deleting walk, and checks after a load's
    // fix-ups. Walks during loading see stored values.
    virtual bool pointersLive() const { return query(); }

    const PClassLayoutInterface* m_layout;
};

namespace PInternal {

// Destroys each child object in place (a header class's destruct operation);
// pointers and values of basic types are left alone.
class PDeleteChildrenVisitor final : public PIChildClassVisitor {
public:
    PDeleteChildrenVisitor();
    void visit(void* children, uint32_t count, PType* type, uint32_t memberFlags) override;
    bool query() const override { return true; }
};

}  // namespace PInternal
}  // namespace Zodiv
