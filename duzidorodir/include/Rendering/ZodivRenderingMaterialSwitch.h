#pragma once
// One name = value setting of an effect's compile-time switches.
#include "ZodivReflect.h"
#include "ZodivString.h"

namespace Zodiv::PRendering {

class PMaterialSwitch : public PBase {
    ZODIV_CLASS(PMaterialSwitch);

public:
    // Equal names and equal values; a null text equals only a null text.
    bool operator==(const PMaterialSwitch& other) const;

    PString m_name;
    PString m_value;
};

}  // namespace Zodiv::PRendering
