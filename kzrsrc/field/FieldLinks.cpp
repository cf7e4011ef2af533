/*
 * Gives the placement and light base tasks bodies that do nothing, so a derived task overrides
 * only what it needs.
 */
#include "FieldLinks.h"

void FieldPlacementTask::ShowStageObjects(bool) {}
void FieldPlacementTask::Trigger(int32_t, int32_t) {}
const char* FieldPlacementTask::FindEnemyByOtherName(const char*) { return nullptr; }
void FieldPlacementTask::SummonEnemies() {}

void FieldLightTask::Activate() {}
const char* FieldLightTask::GetLightName() const { return ""; }
