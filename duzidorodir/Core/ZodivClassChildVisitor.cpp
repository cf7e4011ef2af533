/*
 * Destroys in place the class objects that a parent holds by value, skipping non-class types and
 * pointer members.
 */
#include "ZodivClassChildVisitor.h"

#include "ZodivClassDescriptor.h"
#include "ZodivClassLayout.h"

namespace Zodiv::PInternal {

PDeleteChildrenVisitor::PDeleteChildrenVisitor() : PIChildClassVisitor(PClassLayoutInterface::GetDefault()) {}

void PDeleteChildrenVisitor::visit(void* children, uint32_t count, PType* type, uint32_t memberFlags) {
    PClassDescriptor* c = AsClass(type);
    if (!c || (memberFlags & PCLASSMEMBER_POINTER)) return;
    // The shift to the base part is applied once, and steps of m_size carry it to each later
    // element.
    uint8_t* element = static_cast<uint8_t*>(children) + c->m_offsetToBaseInAllocatedBlock;
    for (uint32_t i = 0; i < count; ++i, element += c->m_size) c->destructInPlace(element);
}

}  // namespace Zodiv::PInternal
