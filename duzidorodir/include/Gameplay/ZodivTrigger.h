#pragma once
// Triggers: regions of a level, placed by a world-matrix object, of a
// program-wide trigger type, with the receivers to notify; quarries, the
// components that make an entity something triggers detect; receivers,
// naming the script handlers for entry and exit; and the record describing
// one notification. These are the records that loaders and scripts see;
// detecting quarries in triggers is left to their users.
#include <cstdint>
#include <type_traits>

#include "Scene/ZodivEntity.h"
#include "Scene/ZodivWorldMatrix.h"
#include "Scripting/ZodivScriptingAsyncProcess.h"
#include "ZodivArray.h"
#include "ZodivNamedSemantic.h"
#include "ZodivVectormathReflect.h"

namespace Zodiv::PScripting {
class PScript;
}

namespace Zodiv::PGameplay {

class PTriggerReceiverComponent;

// A trigger type: defined in the program ("UnsetTrigger") or made at run time
// the first time data names it. Names ignore case when looked up; a name
// holds at most 63 characters.
class PTriggerType : public PNamedSemanticDynamic<PTriggerType> {
public:
    // A type made at run time, in a pool record; registered by its maker.
    explicit PTriggerType(const char* name) : PNamedSemanticDynamic(name), m_isDynamic(true) {}
    // A type of the program, registered at once.
    PTriggerType(const char* name, bool isDynamic);

    // Unlinks every run-time type (the others keep their order) and frees
    // both pools' blocks.
    static void DeleteDynamicTypes();

    bool m_isDynamic;
};
ZODIV_DECLARE_NAMED_SEMANTIC_DYNAMIC(PTriggerType);

PTriggerType& GetUnsetTriggerType();
// Files store a trigger's type by name, scripts read and write it by name.
PNamedSemanticDescriptorForDynamicType<PTriggerType>* GetTriggerTypeDescriptor();

class PTrigger : public PBase {
    ZODIV_CLASS(PTrigger);

public:
    PTrigger() : m_type(&GetUnsetTriggerType()) {}
    PTrigger(const PTrigger& other) = default;
    PTrigger& operator=(const PTrigger& other) = default;

    // Exactly that name, case and all; false for nil or a type without one.
    bool isTriggerType(const char* name) const;
    bool getEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    PWorldMatrix* getLocalToWorldMatrix() const { return m_localToWorldMatrix; }

    PTriggerType* m_type;                                        // never owned
    PSharray<PTriggerReceiverComponent*> m_triggerReceivers;  // not owned
    PWorldMatrix* m_localToWorldMatrix = nullptr;                // not owned
    PWorldMatrix m_previousLocalToWorldMatrix;
    bool m_enabled = true;
};

// Makes its entity detectable: a box in the entity's space and the entity's
// previous placement.
class PQuarryComponent : public PComponent {
    ZODIV_CLASS(PQuarryComponent);

public:
    PQuarryComponent();

    PWorldMatrix m_previousLocalToWorldMatrix;
    Vectormath::Aos::Vector3 m_min;
    Vectormath::Aos::Vector3 m_size;
};

class PTriggerReceiverComponent : public PComponent {
    ZODIV_CLASS(PTriggerReceiverComponent);

public:
    PTriggerReceiverComponent() : PComponent(GetTypeDescriptor<PTriggerReceiverComponent>()) {}

    PScripting::PScript* m_script = nullptr;  // not owned
    uint32_t m_reserved = 0;                  // read by nothing
    PScripting::PScriptCallbackHandler m_entryHandler;
    PScripting::PScriptCallbackHandler m_exitHandler;
};

// One notification: which receiver (with its class), trigger and quarry.
class PTriggerReceiverTypeCallbackData : public PBase {
    ZODIV_CLASS(PTriggerReceiverTypeCallbackData);

public:
    PTypedObject m_triggerReceiverComponent;
    PTrigger* m_trigger = nullptr;
    PQuarryComponent* m_quarryComponent = nullptr;
    uint32_t m_entryCount = 0;
};

}  // namespace Zodiv::PGameplay

namespace Zodiv {

// Its short arrays list their elements before their count.
template <class T>
struct PSharrayElementsFirst;
template <>
struct PSharrayElementsFirst<PGameplay::PTriggerReceiverComponent*> : std::true_type {};

}  // namespace Zodiv
