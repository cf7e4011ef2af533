// The instances component and the program-wide ring of name components.
#include "Scene/ZodivEntityComponents.h"

#include <cstring>

#include "Scripting/ZodivScriptingCaller.h"
#include "Serialization/ZodivInstanceList.h"

namespace Zodiv {

// Gives scripts bounds-checked and type-filtered access to a component's instances, and finds name
// components by their text across the whole program. A name component joins the ring when
// constructed and leaves it when destroyed; loaded ones join in AfterLoad instead. Joining is at
// the front, so FindFirstWithName returns the latest to join among equal names.
ZODIV_LOAD_HOOKED_CLASS(PInstancesComponent, PComponent) {
    ZODIV_MEMBER(m_instances);
    ZODIV_SCRIPT_METHOD(getInstances);
    ZODIV_SCRIPT_METHOD(getInstance);
    ZODIV_SCRIPT_METHOD(getInstanceCount);
    ZODIV_SCRIPT_METHOD(getInstanceOfType);
}

ZODIV_LOAD_HOOKED_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PNameComponent, PComponent) {
    ZODIV_MEMBER(m_name);
    ZODIV_SCRIPT_FUNCTION(FindFirstWithName);
}

PTypedObject PInstancesComponent::getInstance(uint32_t index) const {
    if (index >= m_instances.getCount()) return PTypedObject();
    return m_instances[index];
}

PTypedObject PInstancesComponent::getInstanceOfType(const PClassDescriptor* instanceClass) const {
    if (instanceClass) {
        for (const PTypedObject& instance : m_instances) {
            // isTypeOf lets an instance of a derived class match too. The first in array order
            // wins, and a null instanceClass matches nothing.
            if (instance.m_classDescriptor && instance.m_classDescriptor->isTypeOf(instanceClass)) return instance;
        }
    }
    return PTypedObject();
}

// ---- Name components ----

static PSimpleDoubleList<PNameComponent>& NameRing() {
    static PSimpleDoubleList<PNameComponent> s_ring;
    return s_ring;
}

PNameComponent::PNameComponent() : PComponent(GetTypeDescriptor<PNameComponent>()) {
    NameRing().prepend(this);
}

PNameComponent::~PNameComponent() {
    PSimpleDoubleListElement<PNameComponent>::unlink();
}

PNameComponent* PNameComponent::FindFirstWithName(const char* name) {
    PSimpleDoubleList<PNameComponent>& ring = NameRing();
    for (PNameComponent* c = ring.first(); c; c = ring.next(c)) {
        const char* text = c->m_name.text();
        // A null name looks for a component with no text at all; an empty string is compared like
        // any other name and does not match that one.
        if (!name) {
            if (!text) return c;
        } else if (text && std::strcmp(text, name) == 0) {
            return c;
        }
    }
    return nullptr;
}

PResult PNameComponent::AfterLoad(PInstanceList* list) {
    fixupComponentTypes(list);
    for (uint32_t i = 0; i < list->m_count; ++i) {
        void* base = list->objectAtIndex(i);
        if (!base) continue;
        // The slot address is that of the PBase part, so the cast goes through PBase to let the
        // compiler adjust the pointer.
        PNameComponent* component = static_cast<PNameComponent*>(static_cast<PBase*>(base));
        // The load left it unlinked; one finished before (its cluster absorbed
        // into an unfinished one) is already in the ring and moves to the front.
        component->PSimpleDoubleListElement<PNameComponent>::unlink();
        NameRing().prepend(component);
    }
    return PE_NOERR;
}

}  // namespace Zodiv
