#pragma once
// The task every game task derives from: a vor::Task whose object lives on
// the engine heap (16-byte aligned), with a draw step that draws nothing
// unless the class overrides it.
#include "Task.h"
#include "ZodivMemory.h"

namespace vor::zodiv {

class ZodivTask : public vor::Task, public Zodiv::PMemoryBase {
public:
    ~ZodivTask() override;
    void Draw(Zodiv::PRendering::PRenderer* renderer) override;
};

}  // namespace vor::zodiv
