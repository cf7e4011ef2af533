/*
 * Turns a package number back into a data file's path and has a child loader fill one slot of the
 * shared package cache from it. Update makes the checks and starts the child; OnEvent passes the
 * child's code up and finishes. The scan must have filled the package table before this runs.
 */
#include "TLoadDlcCatAsset.h"

#include <cstdio>

#include "CSmartCatAsset.h"
#include "DlcCheck.h"
#include "GameControl.h"
#include "TLoadCatAsset.h"

namespace {

constexpr int32_t DLC_ASSET_LOAD_KIND = 2;

}  // namespace

TLoadDlcCatAsset::TLoadDlcCatAsset(int32_t packageNo, const char* accessoryName, int32_t packageSlot,
                                   vor::TaskEventCode successCode, vor::TaskEventCode failureCode)
    : m_packageSlot(packageSlot), m_successCode(successCode), m_failureCode(failureCode), m_packageNo(packageNo) {
    std::snprintf(m_name, sizeof(m_name), "%s", accessoryName != nullptr ? accessoryName : "");
}

int32_t TLoadDlcCatAsset::Update() {
    const DlcPackageRecord* record = GetDlcPackage(m_packageNo);
    CSmartCatAsset* cache = GetSmartCatAsset();
    CCatAsset* slot = cache != nullptr ? cache->GetManager().GetAsset(m_packageSlot) : nullptr;
    if (record == nullptr || record->m_valid != 1 || slot == nullptr) {
        if (vor::Task* parent = GetParent()) parent->PostEvent(m_failureCode);
        return vor::TASK_FINISHED;
    }
    // Must stay the same pattern that TDlcCheck::Scan tries: folder 3, file 1 gives
    // dlc/dlc03/data01.dlc.
    std::snprintf(m_path, sizeof(m_path), "dlc/dlc%02d/data%02d.dlc", record->m_folder, record->m_file);
    AddChild(new vor::zodiv::TLoadDlcAsset(m_path, slot, m_successCode, m_name, m_failureCode, DLC_ASSET_LOAD_KIND));
    m_step = 2;
    return vor::TASK_WAITING;
}

int32_t TLoadDlcCatAsset::OnEvent(vor::TaskEventCode code) {
    if (vor::Task* parent = GetParent()) parent->PostEvent(code);
    return vor::TASK_FINISHED;
}
