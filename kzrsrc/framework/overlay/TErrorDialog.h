#pragma once
// The error dialog the start-up flow adds when the save load reports a
// negative code. It has no behaviour of its own: it keeps nothing, draws
// nothing, never posts and runs until its parent deletes it.
#include <cstdint>

#include "ZodivTask.h"

class TErrorDialog : public vor::zodiv::ZodivTask {
public:
    explicit TErrorDialog(int32_t code);
    int32_t Init() override;
    int32_t Update() override;
};
