// The charge levels of the sub-weapon button. Compiled on its own: the
// learned-skill table's header and the rings' header share a constant name.
#include "ItemData.h"
#include "TPlayerCtrl.h"

namespace {

constexpr int32_t kChargeSkill3 = 24;
constexpr int32_t kChargeSkill4 = 25;

}  // namespace

int32_t ChargeLevelForHold(float frames) {
    if (frames < 30.0f) return CHARGE_NONE;
    if (frames < 100.0f) return 0;
    if (frames < 200.0f) return 1;
    if (frames < 300.0f || !HasSkill(kChargeSkill3)) return 2;
    if (frames < 400.0f || !HasSkill(kChargeSkill4)) return 3;
    return 4;
}
