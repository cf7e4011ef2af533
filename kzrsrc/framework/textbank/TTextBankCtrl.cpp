/*
 * Loads the text-bank package and publishes its checked banks for the text lookup. Update walks
 * through load, take, report and done, while OnEvent moves the task on when the loader child
 * reports. A failure at any point still leads to the report step, so the parent gets its
 * completion code either way and the banks concerned just stay empty.
 */
#include "TTextBankCtrl.h"

#include "Framework/ZodivFrameworkSystemData.h"
#include "FnameTable.h"
#include "NameHash.h"
#include "TLoadCatAsset.h"
#include "ZodivPrint.h"

namespace {

TTextBankCtrl* g_instance = nullptr;

constexpr int32_t LOAD_KIND = 0;

}  // namespace

TTextBankCtrl::TTextBankCtrl(vor::TaskEventCode completionCode) : m_completionCode(completionCode) {
    g_instance = this;
    m_assets.Resize(1);
    // Setting 1 selects language 1 and with it the second bank; any other setting falls back to
    // the first.
    SetTextLanguage(Zodiv::PFramework::GetLanguageSetting() == 1 ? 1 : 0);
}

TTextBankCtrl::~TTextBankCtrl() {
    // A later instance may have taken over the pointer, which must then stay as it is.
    if (g_instance == this) g_instance = nullptr;
    // The views only point at the package's bytes, so they are cleared before the assets behind
    // them are released.
    for (TextBankView& bank : m_banks) bank = TextBankView{};
    m_assets.ReleaseAll();
}

TTextBankCtrl* TTextBankCtrl::GetInstance() {
    return g_instance;
}

int32_t TTextBankCtrl::Update() {
    switch (m_step) {
    case STEP_LOAD: {
        const char* path = FnameTable::GetPath(vor::CalcNameHash("Text"), vor::CalcNameHash("TextBank"), 0, 0);
        CCatAsset* slot = m_assets.GetAsset(0);
        if (path == nullptr || slot == nullptr ||
            AddChild(new vor::zodiv::TLoadCatAsset(path, slot, LOADED, LOAD_FAILED, LOAD_KIND)) == nullptr) {
            // Without a package the game goes on without texts rather than
            // stalling the boot.
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Text bank: no package \"Text\" \"TextBank\" in the file-name tables\n");
            m_step = STEP_REPORT;
            return vor::TASK_CREATED;
        }
        m_step = STEP_TAKE_BANKS;
        return vor::TASK_WAITING;
    }
    case STEP_TAKE_BANKS:
        TakeBanks();
        m_step = STEP_REPORT;
        return vor::TASK_CREATED;
    case STEP_REPORT:
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_completionCode);
        m_step = STEP_DONE;
        return vor::TASK_RUNNING;
    default:
        return vor::TASK_RUNNING;
    }
}

int32_t TTextBankCtrl::OnEvent(vor::TaskEventCode code) {
    // The step was set to STEP_TAKE_BANKS before the wait began, so the next Update reads the
    // loaded package.
    if (code == LOADED) return vor::TASK_CREATED;
    if (code == LOAD_FAILED && m_step == STEP_TAKE_BANKS) {
        // The loader has printed why; the boot goes on without texts.
        Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Text bank: the package could not be loaded\n");
        // Skips TakeBanks, since there is no package to read, but still reports to the parent.
        m_step = STEP_REPORT;
        return vor::TASK_CREATED;
    }
    return GetState();
}

void TTextBankCtrl::TakeBanks() {
    CCatAsset* slot = m_assets.GetAsset(0);
    for (int32_t n = 0; n < textbank::BANK_COUNT; ++n) {
        // A missing bank file counts as a bank that fails the check.
        if (n >= CCatAssetManager::GetCount(slot, textbank::RAW_TYPE)) {
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Text bank %d is missing from the package\n", int(n));
            continue;
        }
        uint32_t size = 0;
        const uint8_t* bytes = CCatAssetManager::GetData(slot, n, textbank::RAW_TYPE, &size);
        const char* reason = nullptr;
        if (CheckTextBank(bytes, size, &reason)) {
            // Only a bank that passed the check is stored. The size goes with it because the
            // lookup tests every offset against it.
            m_banks[n] = TextBankView{bytes, size};
        } else {
            Zodiv::PrintTTY(Zodiv::PTTY_ERROR, "Text bank %d is corrupt: %s\n", int(n), reason);
        }
    }
}
