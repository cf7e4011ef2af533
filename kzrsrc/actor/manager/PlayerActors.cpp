// The party's actors, for the game control's questions about them.
#include "CustomData.h"
#include "GameControl.h"
#include "NameHash.h"
#include "TAcrManager.h"

namespace {

TActor* FindPartyActor(int32_t slot) {
    if (!IsActorManagerAlive()) return nullptr;
    // The mask wraps the slot into 0 to 3, negative values included: slot 0 minus 1 becomes 3, and
    // slot 1 minus 2 also becomes 3. The callers can therefore pass plain offsets.
    const int32_t id = CGameControl::GetPartyCharaId(slot & 3);
    const char* name = id >= 0 ? CCharaRef(id).GetActorName() : nullptr;
    if (name == nullptr) return nullptr;
    return GetActorManager()->FindActor(CHash(name), 0);
}

}  // namespace

TActor* CGameControl::GetPlayerActor() {
    return FindPartyActor(GetPlayerSlot());
}

TActor* CGameControl::GetNextPlayerActor() {
    return FindPartyActor(GetPlayerSlot() + 1);
}

TActor* CGameControl::GetPrevPlayerActor() {
    return FindPartyActor(GetPlayerSlot() - 1);
}

TActor* CGameControl::GetOppositePlayerActor() {
    // Two back and two on are the same slot, since the slots wrap at four.
    return FindPartyActor(GetPlayerSlot() - 2);
}
