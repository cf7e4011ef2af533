#include "TTwinCombination.h"

namespace {

// One combination runs at a time; the newest one is the live one.
TTwinCombination* s_live = nullptr;

}  // namespace

TTwinCombination::TTwinCombination() {
    s_live = this;
}

TTwinCombination::~TTwinCombination() {
    if (s_live == this) s_live = nullptr;
}

bool TTwinCombination::IsActive() {
    return s_live != nullptr;
}
