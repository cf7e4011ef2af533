#pragma once
// The program's single text-bank owner. The boot task adds it: it loads the
// text-bank package through the file-name tables, keeps the two banks that
// pass the "TEXT" check, posts its completion code to its parent and stays in
// the tree for as long as the texts are read.
#include <cstdint>

#include "CCatAssetManager.h"
#include "TextBank.h"
#include "ZodivTask.h"

class TTextBankCtrl : public vor::zodiv::ZodivTask {
public:
    // The code the package load reports success with.
    static constexpr vor::TaskEventCode LOADED = 255;
    static constexpr vor::TaskEventCode LOAD_FAILED = -1;

    // Becomes the single instance; the text language follows the settings
    // block's language setting.
    explicit TTextBankCtrl(vor::TaskEventCode completionCode);
    ~TTextBankCtrl() override;

    int32_t Update() override;
    int32_t OnEvent(vor::TaskEventCode code) override;

    // Null while no owner exists.
    static TTextBankCtrl* GetInstance();
    // Bank 0 and bank 1; a bank that failed its check has null bytes.
    const TextBankView* GetBanks() const { return m_banks; }
    int32_t GetStep() const { return m_step; }

private:
    enum : int32_t { STEP_LOAD = 0, STEP_TAKE_BANKS = 1, STEP_REPORT = 2, STEP_DONE = 3 };

    void TakeBanks();

    TextBankView m_banks[textbank::BANK_COUNT];
    int32_t m_step = STEP_LOAD;
    vor::TaskEventCode m_completionCode;
    CCatAssetManager m_assets;
};
