#pragma once
// The tasks that read the audio files named in the file-name group "SOUND":
// TSndSetup reads the global settings ("ACF") named like its sheet, creates
// the sound manager and loads the sheet; TSndLoad reads one cue sheet
// ("ACB") and registers it with its wave bank ("AWB"). Each posts its event
// code to its parent once, when it is done, whatever happened.
#include <cstdint>
#include <string>

#include "ZodivTask.h"

class TSndSetup : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode ACF_LOADED = 4096;
    static constexpr vor::TaskEventCode SHEET_LOADED = 4097;

    TSndSetup(int32_t sheetId, const char* sheetName, vor::TaskEventCode eventCode);

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    int32_t Finish();

    int32_t m_sheetId;
    std::string m_sheetName;
    vor::TaskEventCode m_eventCode;
    int32_t m_size = 0;
};

class TSndLoad : public vor::zodiv::ZodivTask {
public:
    static constexpr vor::TaskEventCode SHEET_LOADED = 4097;

    TSndLoad(const char* sheetName, int32_t sheetId, vor::TaskEventCode eventCode);

    int32_t Init() override;
    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

private:
    int32_t Finish();

    std::string m_sheetName;
    int32_t m_sheetId;
    vor::TaskEventCode m_eventCode;
    int32_t m_size = 0;
};
