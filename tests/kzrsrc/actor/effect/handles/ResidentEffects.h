#pragma once
// The effect package the handle tests share: their effects written as the
// resident package in a test folder and published in the file-name table,
// then loaded into a fresh effect manager before each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BisManager.h"
#include "EffectKitWriter.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace handlestest {

// Call through ASSERT_NO_FATAL_FAILURE: a failure stops the caller too.
inline void PublishResidentEffects(const std::filesystem::path& dir,
                                   const std::vector<platform::effectkit::EffectDescription>& effects) {
    zodivtools::PackageWriter resident;
    for (const platform::effectkit::EffectDescription& effect : effects)
        resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
    const std::string path = (dir / "resident.cat").string();
    ASSERT_TRUE(zodivtools::WriteBytes(path, resident.write({})));
    zodivtools::FnameWriter table;
    table.add("SYSTEM", "Bishamon", "resident", path);
    const std::vector<uint8_t> bytes = table.write();
    FnameTable::Clear();
    ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "effect.fnm"), Zodiv::PE_NOERR);
}

// A fresh effect manager with the resident package loaded; call through
// ASSERT_NO_FATAL_FAILURE.
inline void LoadResidentEffects() {
    CBisManager::Create();
    ASSERT_NE(CBisManager::GetInstance(), nullptr);
    auto* loading = new testsupport::EventRecorder;
    vor::zodiv::TLoadCatAsset* loader = CBisManager::LoadPackage(0, 0);
    ASSERT_NE(loader, nullptr);
    loading->AddChild(loader);
    ASSERT_GE(testsupport::RunFramesUntil(loading, [&] { return loading->m_events.size() == 1; }), 0);
    ASSERT_GE(loading->m_events[0], 0);
    CBisManager::FinishPackage(loading->m_events[0]);
    delete loading;
}

}  // namespace handlestest
