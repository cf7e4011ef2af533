/*
 * Keeps a table of the player's Steam achievements and sends unlocks to the platform.
 * AchievementsInit registers a listener and asks for the statistics; the answer arrives later in
 * OnStatsReceived, which fills the table and sets the ready flag that unlocking depends on.
 * TAchievementSetup wraps this in a task that repeats the request until the answer is there. An
 * achievement is addressed by its position in the platform's list.
 */
#include "Achievements.h"

#include <cstring>

#include "client/Client.h"

namespace pc = platform::client;

namespace {

AchievementSlot g_slots[ACHIEVEMENT_SLOT_COUNT];
int32_t g_ready = 0;

void ClearTable() {
    std::memset(g_slots, 0, sizeof g_slots);
}

// The user's statistics arrived: the table is filled from the platform's list.
void OnStatsReceived(const pc::UserStatsReceived_t& message) {
    pc::ISteamUtils* utils = pc::SteamUtils();
    pc::ISteamUserStats* stats = pc::SteamUserStats();
    // Messages can concern another game, so the id is compared before the table is touched.
    if (utils == nullptr || stats == nullptr || message.m_nGameID != uint64_t(utils->GetAppID())) return;
    uint32_t count = stats->GetNumAchievements();
    ClearTable();
    g_ready = 1;
    // The table keeps the first 128 the platform lists.
    if (count > uint32_t(ACHIEVEMENT_SLOT_COUNT)) count = uint32_t(ACHIEVEMENT_SLOT_COUNT);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = stats->GetAchievementName(i);
        bool achieved = false;
        stats->GetAchievement(name, &achieved);
        AchievementSlot& slot = g_slots[i];
        // A name of full length is stored without a terminating zero, which is why
        // UnlockAchievement copies it into a buffer one longer.
        for (int32_t c = 0; name != nullptr && c < ACHIEVEMENT_NAME_SIZE && name[c] != 0; ++c) slot.m_apiName[c] = name[c];
        slot.m_unlocked = achieved ? 1 : 0;
    }
}

template <class Message>
class StatsCallback : public pc::CCallbackBase {
public:
    explicit StatsCallback(void (*handler)(const Message&)) : m_handler(handler) {}
    void Run(void* message) override {
        if (m_handler != nullptr) m_handler(*static_cast<const Message*>(message));
    }

private:
    void (*m_handler)(const Message&);
};

// The game's two registrations with the platform.
struct StatsListener {
    StatsCallback<pc::UserStatsReceived_t> m_received{OnStatsReceived};
    StatsCallback<pc::UserStatsStored_t> m_stored{nullptr};  // nothing is done with it

    StatsListener() {
        pc::SteamAPI_RegisterCallback(&m_received, pc::k_iUserStatsReceived);
        pc::SteamAPI_RegisterCallback(&m_stored, pc::k_iUserStatsStored);
    }
    ~StatsListener() {
        pc::SteamAPI_UnregisterCallback(&m_received);
        pc::SteamAPI_UnregisterCallback(&m_stored);
    }
};

StatsListener* g_listener = nullptr;

bool InTable(int32_t index) {
    return index >= 0 && index < ACHIEVEMENT_SLOT_COUNT;
}

}  // namespace

void AchievementsInit() {
    // A second start without a shutdown replaces the listener rather than
    // registering twice.
    delete g_listener;
    // Registered before the request, so that the reply finds its handler.
    g_listener = new StatsListener;
    g_ready = 0;
    if (pc::ISteamUserStats* stats = pc::SteamUserStats()) stats->RequestCurrentStats();
}

bool AchievementsReady() {
    return g_ready > 0;
}

void AchievementsShutdown() {
    g_ready = 0;
    if (g_listener == nullptr) return;
    ClearTable();
    delete g_listener;
    g_listener = nullptr;
}

void UnlockAchievement(int32_t index) {
    // An unlock that comes before the table is ready is dropped, not queued.
    if (!AchievementsReady() || !InTable(index) || g_slots[index].m_unlocked) return;
    AchievementSlot& slot = g_slots[index];
    // Marked before the request: one request per slot, whatever the answer.
    slot.m_unlocked = 1;
    pc::ISteamUserStats* stats = pc::SteamUserStats();
    if (stats == nullptr) return;
    char name[ACHIEVEMENT_NAME_SIZE + 1] = {};
    std::memcpy(name, slot.m_apiName, ACHIEVEMENT_NAME_SIZE);
    stats->SetAchievement(name);
    stats->StoreStats();
}

bool IsAchievementUnlocked(int32_t index) {
    return AchievementsReady() && InTable(index) && g_slots[index].m_unlocked != 0;
}

// Does not check the ready flag: before the reply it gives a zeroed slot, and the contents change
// whenever the table is refilled.
const AchievementSlot* GetAchievementSlot(int32_t index) {
    return InTable(index) ? &g_slots[index] : nullptr;
}

TAchievementSetup::TAchievementSetup() : m_timer(0.0f) {
    AchievementsInit();
}

int32_t TAchievementSetup::Update() {
    m_timer += vor::GetFrameTime();
    // Tested before the timeout, so a reply that comes late still ends the task instead of being
    // thrown away by the restart.
    if (AchievementsReady()) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(0);
        return vor::TASK_FINISHED;
    }
    if (m_timer > RETRY_SECONDS) {
        m_timer = 0.0f;
        AchievementsShutdown();
        AchievementsInit();
    }
    return vor::TASK_RUNNING;
}
