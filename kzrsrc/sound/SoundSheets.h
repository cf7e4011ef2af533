#pragma once
// The tasks that load the game's cue sheets: the system sheets at start-up,
// and the sets of sheets that screens and stages own for as long as they run.
#include <cstdint>
#include <string>
#include <vector>

#include "ZodivTask.h"

// Creates the sound manager with the system sheet ("SYSTEM", id 0) and loads
// its English partner ("SYSTEM_EN", id 21); then posts 0 and ends. Both
// sheets stay registered for the whole run.
class TSystemSoundLoad : public vor::zodiv::ZodivTask {
public:
    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;
};

// A set of cue sheets loaded one after the other. When none waits it posts
// its done value and keeps running; sheets added later are loaded in turn.
// Deleting the task releases its sheets.
class TSoundDataManager : public vor::zodiv::ZodivTask {
public:
    enum : int32_t { SHEET_WAITING = 1, SHEET_LOADED = 2 };
    struct Entry {
        int32_t m_sheetId;
        std::string m_name;
        int32_t m_state;
    };

    explicit TSoundDataManager(vor::TaskEventCode doneValue);
    ~TSoundDataManager() override;

    // Adds the sheet of that name, and its English partner when it has one;
    // a name missing from the sound group adds nothing. False when the name
    // is listed already. The done value replaces the stored one.
    bool AddSheet(const char* sheetName, vor::TaskEventCode doneValue);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    bool IsListed(const char* sheetName) const;
    void Append(const char* sheetName);
    Entry* FirstWaiting();

    std::vector<Entry> m_entries;
    vor::TaskEventCode m_doneValue;
};
