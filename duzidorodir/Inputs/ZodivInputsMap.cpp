// Input maps and actions: ownership, lookup, script methods, reflection.
#include "Inputs/ZodivInputsMap.h"

#include <cstring>

#include "Inputs/ZodivInputsSource.h"
#include "Scripting/ZodivScriptingCaller.h"

namespace Zodiv::PInputs {

// Elements of owned storage were made by the program and are deleted with
// the holder; borrowed storage (a loaded cluster's) holds objects that live
// in the cluster's instance lists and go with the cluster.
PInputAction::~PInputAction() {
    if (m_inputSources.isOwned()) {
        for (PInputSource* source : m_inputSources) delete source;
    }
}

PBase* PInputAction::getInputAt(uint32_t index) const {
    if (index >= m_inputSources.getCount()) return nullptr;
    return m_inputSources[index];
}

PClassDescriptor* PInputAction::getInputType(uint32_t index) const {
    if (index >= m_inputSources.getCount() || m_inputSources[index] == nullptr) return nullptr;
    return m_inputSources[index]->m_sourceClass;
}

PInputMap::~PInputMap() {
    if (m_inputActions.isOwned()) {
        for (PInputAction* action : m_inputActions) delete action;
    }
}

PInputAction* PInputMap::findAction(const char* name) const {
    if (name == nullptr) return nullptr;
    for (PInputAction* action : m_inputActions) {
        if (action == nullptr) continue;
        const char* text = action->m_name.text();
        if (text != nullptr && std::strcmp(text, name) == 0) return action;
    }
    return nullptr;
}

PInputAction* PInputMap::getActionAt(uint32_t index) const {
    return index < m_inputActions.getCount() ? m_inputActions[index] : nullptr;
}

ZODIV_CONCRETE_CLASS(PInputAction, PBase) {
    ZODIV_MEMBER(m_name);
    ZODIV_MEMBER(m_inputSources);
    ZODIV_SCRIPT_METHOD(getInputAt);
    ZODIV_SCRIPT_METHOD(getInputType);
}

ZODIV_CONCRETE_CLASS(PInputMap, PBase) {
    ZODIV_MEMBER(m_inputActions);
}

}  // namespace Zodiv::PInputs
