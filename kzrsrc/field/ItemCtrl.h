#pragma once
// The stage's field-item control: one exists while a stage offers items;
// it keeps the consumables' effects on the party, among them the revival
// of a fallen member with a revival item.
#include <cstdint>

#include "ZodivTask.h"

struct PlayerStatus;

class TItemCtrl : public vor::zodiv::ZodivTask {
public:
    // Becomes the current item control.
    TItemCtrl();
    ~TItemCtrl() override;
    TItemCtrl(const TItemCtrl&) = delete;
    TItemCtrl& operator=(const TItemCtrl&) = delete;

    static TItemCtrl* GetCurrent();
};

enum : int32_t {
    // The consumable that revives a fallen member.
    ITEM_REVIVAL = 5,
};

// A member whose HP is 0 stands up again at full HP for one revival item,
// while an item control exists, out of practice, with items allowed and one
// in stock; the score notes the item. False otherwise.
bool TryAutoRevive(PlayerStatus* member);
