/*
 * Gives tasks an empty default draw step and an out-of-line destructor.
 */
#include "ZodivTask.h"

namespace vor::zodiv {

ZodivTask::~ZodivTask() = default;

void ZodivTask::Draw(Zodiv::PRendering::PRenderer*) {}

}  // namespace vor::zodiv
