#pragma once
// The game's achievements: a table of the platform's achievements in its
// order, filled when the user's statistics arrive, and the unlocks the
// progress layer asks for. Everything here runs on the main thread; the
// table is written only when the statistics arrive.
#include <cstdint>

#include "ZodivTask.h"

constexpr int32_t ACHIEVEMENT_SLOT_COUNT = 128;
constexpr int32_t ACHIEVEMENT_NAME_SIZE = 31;

struct AchievementSlot {
    char m_apiName[ACHIEVEMENT_NAME_SIZE];  // NUL-padded; a full name has no NUL
    uint8_t m_unlocked;
};
static_assert(sizeof(AchievementSlot) == 32);

// Registers the statistics callbacks and asks for the current user's
// statistics; the table fills when they arrive.
void AchievementsInit();
bool AchievementsReady();
// Forgets the table and the callbacks; a later Init asks anew.
void AchievementsShutdown();
// Marks the slot and tells the platform, once per slot per received table;
// nothing before the statistics arrived or for a slot outside the table.
void UnlockAchievement(int32_t index);
// False before the statistics arrived and for a slot outside the table.
bool IsAchievementUnlocked(int32_t index);
// The slot, for read-outs; null outside the table.
const AchievementSlot* GetAchievementSlot(int32_t index);

// Starts the achievements and waits for them, asking again every 10 seconds;
// posts 0 to its parent once they are ready and ends.
class TAchievementSetup : public vor::zodiv::ZodivTask {
public:
    static constexpr float RETRY_SECONDS = 10.0f;

    TAchievementSetup();
    int32_t Update() override;

private:
    float m_timer;
};
