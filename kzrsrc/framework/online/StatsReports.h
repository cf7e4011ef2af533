#pragma once
// Statistics reports, paced: the game queues reports of its statistics into
// 30 entries, and while reports are enabled the pacer sends one pending entry
// to the platform client per second of raw frame time, taking the entries in
// turn from the one after the last sent.
#include <cstdint>

constexpr int32_t STATS_REPORT_COUNT = 30;
constexpr int32_t STATS_REPORT_NAME_SIZE = 32;

struct StatsReport {
    char m_name[STATS_REPORT_NAME_SIZE];  // the statistic's API name; empty when the entry is free
    int32_t m_value;
};

// Queues statistic = value: a pending report of the same statistic takes the
// new value, else the first free entry. False when every entry is pending or
// the name does not fit.
bool QueueStatsReport(const char* name, int32_t value);
void SetStatsReportsEnabled(bool enabled);
bool AreStatsReportsEnabled();
// Called by the application every frame with the raw frame time.
void PaceStatsReports(float frameTime);
// The entry, for read-outs; null outside the table.
const StatsReport* GetStatsReport(int32_t index);
// No pending entries, disabled, the second and the turn started afresh.
void ResetStatsReports();
