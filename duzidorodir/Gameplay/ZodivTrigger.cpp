// Triggers, trigger types, quarries, receivers and their callback records.
#include "Gameplay/ZodivTrigger.h"

#include <cstring>

#include "Gameplay/ZodivGameplayNamedValues.h"
#include "Scripting/ZodivScriptingCaller.h"
#include "Scripting/ZodivScriptingScript.h"

namespace Zodiv::PGameplay {

// Run-time types: records and 64-byte name buffers from two pools named
// "PTriggerType", 256 per block.
ZODIV_DEFINE_NAMED_SEMANTIC_REGISTRY_(PTriggerType, "Zodiv::PGameplay::PTriggerType", PNAMED_SEMANTIC_REPORTS)

::Zodiv::PNamedSemanticPools& ZodivNamedSemanticPoolsOf(const PTriggerType*) {
    // Built on first use, so types made during static initialisation find the pools ready whatever
    // the order of the source files.
    static PNamedSemanticPools s_pools{PFreelist(sizeof(PTriggerType), 256, alignof(PTriggerType), "PTriggerType"),
                                       PFreelist(64, 256, 8, "PTriggerType")};
    return s_pools;
}

PNamedSemanticDescriptorForDynamicType<PTriggerType>* ZodivNamedSemanticDescriptorOf(const PTriggerType*) {
    static PNamedValueScriptDescriptor<PNamedSemanticDescriptorForDynamicType<PTriggerType>> s_descriptor(
        "PTriggerType");
    return &s_descriptor;
}

PNamedSemanticDescriptorForDynamicType<PTriggerType>* GetTriggerTypeDescriptor() {
    return ZodivNamedSemanticDescriptorOf(static_cast<const PTriggerType*>(nullptr));
}

// The object enters the registry by its own address, so it must stay where it was constructed for
// as long as it is listed.
PTriggerType::PTriggerType(const char* name, bool isDynamic) : PNamedSemanticDynamic(name), m_isDynamic(isDynamic) {
    RegisterObject(this);
}

namespace {
// Not dynamic, so DeleteDynamicTypes leaves it in the registry.
PTriggerType s_unset("UnsetTrigger", false);
}  // namespace

PTriggerType& GetUnsetTriggerType() { return s_unset; }

void PTriggerType::DeleteDynamicTypes() {
    // The walk holds the address of the pointer that leads to the current record, so the head and
    // a middle record are unlinked in the same way. After an unlink it stays put, as that pointer
    // already leads to the next record.
    PNamedSemantic<PTriggerType>** link = &Registry().m_head;
    while (*link != nullptr) {
        auto* type = static_cast<PTriggerType*>(*link);
        if (type->m_isDynamic) {
            *link = type->m_next;
            type->m_next = nullptr;
        } else {
            link = &type->m_next;
        }
    }
    // The records are plain pool memory: releasing the blocks ends them.
    PNamedSemanticPools& pools = ZodivNamedSemanticPoolsOf(static_cast<const PTriggerType*>(nullptr));
    // Only after the walk, which reads the records in these blocks. Any pointer to a run-time type
    // still held elsewhere, such as a trigger's m_type, is dead from here on.
    pools.m_objects.releaseAll();
    pools.m_names.releaseAll();
}

ZODIV_CONCRETE_CLASS(PTrigger, PBase) {
    ZODIV_MEMBER(m_type);
    ZODIV_MEMBER(m_localToWorldMatrix);
    ZODIV_MEMBER(m_previousLocalToWorldMatrix);
    ZODIV_MEMBER(m_triggerReceivers);
    ZODIV_MEMBER(m_enabled);
    ZODIV_SCRIPT_METHOD(isTriggerType);
    ZODIV_SCRIPT_METHOD(getEnabled);
    ZODIV_SCRIPT_METHOD(setEnabled);
    ZODIV_SCRIPT_METHOD(getLocalToWorldMatrix);
}

// Compares the names exactly, case included, and not the type pointers.
bool PTrigger::isTriggerType(const char* name) const {
    // Scripts may have written no type at all.
    if (!name || !m_type || !m_type->m_name) return false;
    return std::strcmp(m_type->m_name, name) == 0;
}

ZODIV_LOAD_HOOKED_CLASS(PQuarryComponent, PComponent) {
    ZODIV_MEMBER(m_previousLocalToWorldMatrix);
    ZODIV_MEMBER(m_min);
    ZODIV_MEMBER(m_size);
}

// Hands its own class descriptor to the base, and starts with a box of no size at the origin.
PQuarryComponent::PQuarryComponent()
    : PComponent(GetTypeDescriptor<PQuarryComponent>()), m_min(0.0f), m_size(0.0f) {}

ZODIV_LOAD_HOOKED_CLASS(PTriggerReceiverComponent, PComponent) {
    ZODIV_MEMBER(m_script, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_entryHandler, PCLASSMEMBER_READ_ONLY);
    ZODIV_MEMBER(m_exitHandler, PCLASSMEMBER_READ_ONLY);
}

namespace {

// The record of no notification in particular: the three classes' defaults.
bool ConstructCallbackData(void* blockStart) {
    // Shared by all records built here, and made on the first call. Being static they outlive that
    // call, so the pointers stored below stay valid after it returns.
    static PTriggerReceiverComponent s_receiver;
    static PTrigger s_trigger;
    static PQuarryComponent s_quarry;
    // Constructs in memory the caller provides, which must be large enough and aligned for the
    // record.
    auto* data = new (blockStart) PTriggerReceiverTypeCallbackData();
    // The object is kept as a plain PBase pointer, which no longer shows its class, so the
    // descriptor beside it has to be the receiver's own.
    data->m_triggerReceiverComponent.m_object = static_cast<PBase*>(static_cast<PComponent*>(&s_receiver));
    data->m_triggerReceiverComponent.m_classDescriptor = s_receiver.getComponentType();
    data->m_trigger = &s_trigger;
    data->m_quarryComponent = &s_quarry;
    return true;
}

}  // namespace

// Instances made through the descriptor go through ConstructCallbackData, so their three
// references start out pointing at real objects instead of null.
ZODIV_CLASS_WITHOUT_DEFAULT_CONSTRUCTOR(PTriggerReceiverTypeCallbackData, PBase, ConstructCallbackData, nullptr) {
    ZODIV_MEMBER(m_triggerReceiverComponent);
    ZODIV_MEMBER(m_trigger);
    ZODIV_MEMBER(m_quarryComponent);
    ZODIV_MEMBER(m_entryCount);
}

}  // namespace Zodiv::PGameplay
