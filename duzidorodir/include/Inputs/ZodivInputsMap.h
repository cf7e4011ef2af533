#pragma once
// Input maps: named actions, each an ordered list of sources. A map owns the
// actions it made and an action the sources it made; what a cluster loaded
// belongs to the cluster.
#include <cstdint>

#include "ZodivArray.h"
#include "ZodivMemory.h"
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PInputs {

class PInputSource;

class PInputAction : public PBase, public PMemoryBase {
    ZODIV_CLASS(PInputAction);

public:
    PInputAction() = default;
    virtual ~PInputAction();
    PInputAction(const PInputAction&) = delete;
    PInputAction& operator=(const PInputAction&) = delete;

    // Script methods: the source at index as a PBase, and its kind; null past the end.
    PBase* getInputAt(uint32_t index) const;
    PClassDescriptor* getInputType(uint32_t index) const;

    PString m_name;
    PArray<PInputSource*> m_inputSources;
};

class PInputMap : public PBase, public PMemoryBase {
    ZODIV_CLASS(PInputMap);

public:
    PInputMap() = default;
    ~PInputMap();
    PInputMap(const PInputMap&) = delete;
    PInputMap& operator=(const PInputMap&) = delete;

    // The first action of exactly that name (case-sensitive), or null.
    PInputAction* findAction(const char* name) const;
    // Element index of the actions, or null past the end.
    PInputAction* getActionAt(uint32_t index) const;

    PArray<PInputAction*> m_inputActions;
};

}  // namespace Zodiv::PInputs
