#pragma once
// The title set-up: loads what every mode needs once (the lip-sync package,
// the effect manager's packages, the 2D assets script, the game's cue
// sheets, the prize and item tables), then stays for the whole run counting
// the play time.
#include <cstdint>

#include "CCatAssetManager.h"
#include "ZodivTask.h"

class TSoundDataManager;

class TTitleInit : public vor::zodiv::ZodivTask {
public:
    TTitleInit();
    ~TTitleInit() override;

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // The cue sheets the set-up registers, in order.
    static constexpr int32_t SHEET_COUNT = 9;
    static const char* const kSheets[SHEET_COUNT];
    // The accessories every player owns from the start.
    static constexpr int32_t DEFAULT_ACCESSORY_COUNT = 30;
    static const char* const kDefaultAccessories[DEFAULT_ACCESSORY_COUNT];

    CCatAssetManager& GetPackages() { return m_packages; }
    // Every load has reported; only the play time still counts.
    bool HasLoaded() const { return m_update == &TTitleInit::Idle && m_event == &TTitleInit::Ignore; }

private:
    using UpdateStep = int32_t (TTitleInit::*)();
    using EventStep = int32_t (TTitleInit::*)(vor::TaskEventCode);

    int32_t LoadLipSync();
    int32_t LoadResident();
    int32_t LoadDisposable();
    int32_t LoadShader();
    int32_t LoadKiseki();
    int32_t LoadArrow();
    int32_t RunAssetsScript();
    int32_t LoadSheets();
    int32_t StartEffects();
    int32_t LoadTables();
    int32_t Idle();
    int32_t Next(vor::TaskEventCode code);
    int32_t FinishPackage(vor::TaskEventCode code);
    int32_t ReadTable(vor::TaskEventCode code);
    int32_t Ignore(vor::TaskEventCode code);
    // Adds the child and waits for its code; a child that could not be made
    // is reported and taken as a failed load.
    int32_t Await(vor::Task* child, const char* what);
    // Adds the effect manager's loader of a package kind and waits for it.
    int32_t LoadEffectPackage(int32_t kind, UpdateStep next);
    void Go(UpdateStep update, EventStep event) {
        m_update = update;
        m_event = event;
    }

    TSoundDataManager* m_sounds;  // owned until it is added as a child
    CCatAssetManager m_packages;  // the lip-sync package
    UpdateStep m_update;
    EventStep m_event;
    UpdateStep m_after = nullptr;  // the step a plain event leads to
    int32_t m_tableSize = 0;
};
