/*
 * Holds one task pointer, not owned, and adds a new result screen beneath that task whenever the
 * pointer is set.
 */
#include "StoryBarrierResult.h"

#include "BarrierResult.h"
#include "ZodivTask.h"

namespace {

vor::Task* s_storyMode = nullptr;

}  // namespace

void SetStoryModeTask(vor::Task* storyMode) {
    s_storyMode = storyMode;
}

vor::Task* GetStoryModeTask() {
    return s_storyMode;
}

void ShowBarrierResult() {
    if (s_storyMode != nullptr) s_storyMode->AddChild(new TBarrierResult(BARRIER_RESULT_STORY));
}
