#pragma once
// Loads the packages of a character's current dress-up set into the shared
// package cache, one slot after another (clothes, hairstyle, the ten
// items), and then builds her actor. A package already cached only gains a
// reference; one that fails to load is replaced by the slot's fallback, or
// the slot is emptied. Its parent hears 1 once the actor exists.
#include <cstdint>

#include "ZodivTask.h"

class TAccessoryLoad : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode ACTOR_MADE = 1;
    static constexpr vor::TaskEventCode FAILED_BIT = 0x10000;

    TAccessoryLoad(int32_t character, bool weapons, int32_t headLevel);

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    // Starts the load of the slot's package when it is not cached: true
    // when the task must wait for it.
    bool StartLoad(int32_t slot);
    bool StartFallback(int32_t slot, int32_t failedPackageSlot);
    void Loaded(int32_t slot, int32_t packageSlot);

    int32_t m_character;
    int32_t m_characterAgain;
    int32_t m_slot = 0;
    bool m_weapons;
    int32_t m_headLevel;
};
