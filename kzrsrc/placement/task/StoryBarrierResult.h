#pragma once
// The fence result screen of story play: the story mode registers its task
// while it runs, and a fence that ends in result mode adds the screen to it.
namespace vor {
class Task;
}

// The running story mode's task, or null when it ends.
void SetStoryModeTask(vor::Task* storyMode);
vor::Task* GetStoryModeTask();
// Adds the story's fence result screen to the running story mode; nothing
// when no story mode runs (mission and practice play show their own).
void ShowBarrierResult();
