#include "TTwinCombination.h"

#include "GameControl.h"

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

TTwinCombination* TTwinCombination::GetLive() {
    return s_live;
}

void TTwinCombination::Cancel() {
    if (s_live == nullptr) return;
    s_live->SetState(vor::TASK_FINISHED);
    s_live = nullptr;
}

void TTwinCombination::EndByDeath() {
    CGameControl::ResetCrossGauges();
    Cancel();
}
