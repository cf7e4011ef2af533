#include "PlacementState.h"

#include <bit>
#include <cstring>

#include "SaveState.h"
#include "ScriptVariables.h"

static_assert(std::endian::native == std::endian::little, "the block is saved as it lies in memory");

namespace {

// Zero at start-up: the initial state of both blocks.
PlacementStateBlock g_blocks[2];

}  // namespace

PlacementStateBlock* GetPlacementState(int32_t index) {
    if (index < 0) index = GetPlacementSaveType();
    if (index < 0 || index > 1) return nullptr;
    return &g_blocks[index];
}

uint32_t GetPlacementStateSize() {
    return sizeof(PlacementStateBlock);
}

void LoadPlacementSection(const void* section) {
    std::memcpy(&g_blocks[0], section, sizeof(PlacementStateBlock));
}

void SavePlacementSection(void* section) {
    std::memcpy(section, &g_blocks[0], sizeof(PlacementStateBlock));
}

bool IsPlacementStateResumable(int32_t index) {
    const PlacementStateBlock* block = GetPlacementState(index);
    return block != nullptr && block->m_resumable == 1;
}

void RestorePlacementVariables() {
    const PlacementStateBlock* block = GetPlacementState(-1);
    if (block == nullptr) return;
    VariableHandle variable("$difficulty");
    for (int32_t value : block->m_variables) {
        variable.Set(value);
        variable.Advance(1);
    }
    VariableHandle player("$player1");
    for (int32_t id : block->m_partyCharaIds) {
        player.Set(id);
        player.Advance(1);
    }
}
