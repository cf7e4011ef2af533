/*
 * Brings saved score bytes back into the live score block, clamping after the copy because the
 * source is raw save data.
 */
#include "ScoreBlockLoad.h"

#include <cstring>

#include "PlacementState.h"
#include "ScoreManager.h"

static_assert(sizeof(PlacementStateBlock::m_scoreRecord) == sizeof(ScoreBlock));

void LoadScoreBlock() {
    ScoreBlock* block = GetScoreBlock();
    const PlacementStateBlock* state = GetPlacementState(-1);
    if (!block || !state) return;
    std::memcpy(block, state->m_scoreRecord, sizeof(ScoreBlock));
    ClampScoreBlock(*block);
}
