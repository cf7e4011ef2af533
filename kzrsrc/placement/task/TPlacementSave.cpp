/*
 * Carries a placement's state into the current play's block and back, each way as a short task.
 * The save fills the block in Init and starts the game save in its first Update; the load copies
 * the block when it is built and restores the state in Update.
 */
#include "TPlacementSave.h"

#include <cstring>

#include "ChapterCtrl.h"
#include "GameControl.h"
#include "TActor.h"
#include "TGameSave.h"

TPlacementSave::TPlacementSave(vor::TaskEventCode eventCode, PlacementState* state, bool notResumable)
    : m_eventCode(eventCode), m_state(state), m_block(GetPlacementState(-1)) {
    if (m_block == nullptr) return;
    m_block->m_resumable = notResumable ? 0 : 1;
    m_block->m_zeroWord = 0;
}

int32_t TPlacementSave::Init() {
    if (m_state == nullptr) return vor::TASK_RUNNING;
    // The position must reach the state first, since the block is written from the state.
    if (const TActor* player = CGameControl::GetPlayerActor())
        m_state->StorePlayerPosition(player->GetPosition(), player->GetRotation()[1]);
    if (m_block == nullptr) return vor::TASK_RUNNING;
    WritePlacementBlock(*m_state, *m_block);
    // Gimmick values live in the chapter control, not in the state, so they are copied separately.
    if (const TChapterCtrl* chapter = TChapterCtrl::GetInstance())
        for (int32_t i = 0; i < PlacementStateBlock::GIMMICK_SLOT_COUNT; ++i) m_block->m_gimmicks[i] = chapter->GetGimmickSave(i);
    return vor::TASK_RUNNING;
}

int32_t TPlacementSave::Update() {
    // The checkpoint's game save is the chapter control's child, so that it
    // outlives the placement; it reports there, so in play nothing wakes a
    // waiting save: whoever posts to it ends it.
    if (m_block != nullptr && !m_waited) {
        // After the wake-up, Update runs again and this flag leads it on to the end code.
        m_waited = 1;
        if (TChapterCtrl* chapter = TChapterCtrl::GetInstance())
            chapter->AddChild(new TGameSave(TGameSave::KIND_SAVE, 1));
        return vor::TASK_WAITING;
    }
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_eventCode);
    return vor::TASK_FINISHED;
}

int32_t TPlacementSave::OnEvent(vor::TaskEventCode) {
    // Any code wakes the task, but only while it waits.
    return GetState() == vor::TASK_WAITING ? vor::TASK_RUNNING : GetState();
}

TPlacementLoad::TPlacementLoad(vor::TaskEventCode eventCode, PlacementState* state)
    : m_eventCode(eventCode), m_state(state) {
    if (const PlacementStateBlock* block = GetPlacementState(-1)) {
        // A private copy keeps a save made before Update from changing what is restored.
        m_copy = std::make_unique<PlacementStateBlock>();
        std::memcpy(m_copy.get(), block, sizeof(PlacementStateBlock));
    }
}

int32_t TPlacementLoad::Update() {
    if (m_copy != nullptr && m_state != nullptr) m_state->ReadBlock(*m_copy);
    if (vor::Task* parent = GetParent()) parent->PostEvent(m_eventCode);
    return vor::TASK_FINISHED;
}
