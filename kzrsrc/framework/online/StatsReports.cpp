/*
 * Holds a table of named values and passes at most one to the platform's user stats per full
 * second of added frame time. QueueStatsReport fills entries whether or not reports are enabled;
 * PaceStatsReports submits the next pending one and frees it. Both share g_pacer, where an empty
 * name marks a free entry, so a zeroed table is an empty one.
 */
#include "StatsReports.h"

#include <cstring>

#include "client/Client.h"

namespace {

struct StatsReportPacer {
    StatsReport m_entries[STATS_REPORT_COUNT] = {};
    bool m_enabled = false;
    float m_elapsed = 0.0f;  // seconds of the running second
    // The entry sent last; the search starts after it, so at entry 0 first.
    int32_t m_lastSent = STATS_REPORT_COUNT - 1;
};

StatsReportPacer g_pacer;

bool IsPending(const StatsReport& entry) {
    return entry.m_name[0] != 0;
}

void Submit(const StatsReport& entry) {
    platform::client::ISteamUserStats* stats = platform::client::SteamUserStats();
    if (stats == nullptr) return;
    if (stats->SetStat(entry.m_name, entry.m_value)) stats->StoreStats();
}

}  // namespace

bool QueueStatsReport(const char* name, int32_t value) {
    // At most 31 characters pass, which leaves room for the terminator in the strcpy below.
    if (name == nullptr || name[0] == 0 || std::strlen(name) >= size_t(STATS_REPORT_NAME_SIZE)) return false;
    StatsReport* free = nullptr;
    for (StatsReport& entry : g_pacer.m_entries) {
        if (IsPending(entry) && std::strcmp(entry.m_name, name) == 0) {
            entry.m_value = value;
            return true;
        }
        // The search goes on past a free entry, since a pending report of the same name may sit
        // further along.
        if (!IsPending(entry) && free == nullptr) free = &entry;
    }
    if (free == nullptr) return false;
    std::strcpy(free->m_name, name);
    free->m_value = value;
    return true;
}

void SetStatsReportsEnabled(bool enabled) {
    g_pacer.m_enabled = enabled;
}

bool AreStatsReportsEnabled() {
    return g_pacer.m_enabled;
}

void PaceStatsReports(float frameTime) {
    if (!g_pacer.m_enabled) return;
    g_pacer.m_elapsed += frameTime;
    if (g_pacer.m_elapsed < 1.0f) return;
    for (int32_t step = 1; step <= STATS_REPORT_COUNT; ++step) {
        // After entry 29, step 1 gives (29 + 1) % 30 = 0; step 30 comes back to the last sent
        // entry itself.
        const int32_t i = (g_pacer.m_lastSent + step) % STATS_REPORT_COUNT;
        StatsReport& entry = g_pacer.m_entries[i];
        if (!IsPending(entry)) continue;
        Submit(entry);
        entry = StatsReport{};
        g_pacer.m_lastSent = i;
        break;
    }
    // The time starts again from zero even when nothing was pending, and any excess is dropped: a
    // frame of 3 seconds still sends one entry.
    g_pacer.m_elapsed = 0.0f;
}

const StatsReport* GetStatsReport(int32_t index) {
    return index >= 0 && index < STATS_REPORT_COUNT ? &g_pacer.m_entries[index] : nullptr;
}

void ResetStatsReports() {
    g_pacer = StatsReportPacer{};
}
