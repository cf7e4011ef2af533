/*
 * Runs real actors and controls inside a test by keeping one task tree under a recording root,
 * where one run of the root is one frame. A test writes its packages to relative paths, hands over
 * a file-name table with UseTable, turns placement text into data with Placement and puts player
 * actors in place with Party. It then adds the control under test to the root and runs frames
 * until the root has recorded the expected event. The working directory, the name table, the
 * package cache and the script variables are shared by the whole process, so TearDown restores or
 * frees them for the next test.
 */
#pragma once
// The stage controls' suites: the engine with a running physics back end, a
// game world, the shared package cache, an actor manager under a recording
// root, a file-name table and packages written into a temporary folder, and
// the party's heroines as player actors.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Physics/PhysicsTestSupport.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "ActorTypes.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "NameHash.h"
#include "PackageWriter.h"
#include "PlacementData.h"
#include "PlacementWriter.h"
#include "ScriptVariables.h"
#include "TAcrManager.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace stagetest {

// A derived suite calls this SetUp before its own work and this TearDown after deleting its own
// controls, because the root, the package cache and the game world go away here.
class StageActors : public physicstest::PhysicsTest {
protected:
    void SetUp() override {
        physicstest::PhysicsTest::SetUp();
        testsupport::StartClusterLoading();
        m_gameWorld = std::make_unique<CGameWorld>();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        CreateSharedPackageCache(16);
        FnameTable::Clear();
        // Advance steps on from the variable "$player1", so i = 3 reaches the fourth party slot.
        // Party overwrites these four values, and TearDown writes the saved ones back.
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle party("$player1");
            party.Advance(i);
            m_savedParty[i] = party.Get();
        }
        m_savedBarrier = VariableHandle("$barrier_active").Get();
        // TearDown deletes the root alone; m_manager is a borrowed pointer to its child and must
        // not be used after that.
        m_root = new testsupport::EventRecorder;
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        Frames(1);
    }
    void TearDown() override {
        // The root goes first, while the package cache, the name table and the game world still
        // exist for whatever its tasks do as they end.
        delete m_root;
        m_root = nullptr;
        DestroySharedPackageCache();
        FnameTable::Free();
        // m_dir is destroyed with the fixture, after TearDown, so the process has left the
        // temporary folder by then.
        std::filesystem::current_path(m_previous);
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle party("$player1");
            party.Advance(i);
            party.Set(m_savedParty[i]);
        }
        VariableHandle("$barrier_active").Set(m_savedBarrier);
        // Runs after the party variables are back, the same order as in Party: variables first,
        // then InitParty.
        CGameControl::InitParty();
        // The last frame may have left a physics step running. It has to be finished before the
        // world that owns it is released.
        if (m_gameWorld && m_gameWorld->m_physicsWorld.m_stepInFlight) {
            m_gameWorld->m_physicsWorld.m_stepInFlight = 0;
            m_gameWorld->m_physicsWorld.waitForSimulation();
        }
        m_gameWorld.reset();
        physicstest::PhysicsTest::TearDown();
    }

    void Frames(int32_t n, float dt = 1.0f / 60.0f) {
        for (int32_t i = 0; i < n; ++i) m_root->RunRoot(dt);
    }
    // Callers take a result of 0 or more as success, so the value has to be checked, as Load in
    // the trap suite does.
    template <class Done>
    int32_t RunUntil(Done done) {
        return testsupport::RunFramesUntil(m_root, done);
    }
    // ASSERT_TRUE leaves only this function. The calling test goes on after a failed write,
    // although it is already marked as failed.
    static void WritePackage(const std::string& path, const ActorPackageSource& source) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(zodivtools::WriteBytes(path, WriteActorPackage(source, false)));
    }
    static void UseTable(const zodivtools::FnameWriter& table) {
        FnameTable::Clear();
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "stage.fnm"), 0);
    }
    // The placement's event records from the placement text.
    static std::unique_ptr<CPlacementData> Placement(const std::string& text) {
        placementtools::PlacementSource source;
        std::string error;
        // EXPECT is used because a fatal ASSERT needs a function returning void, and this one
        // returns the data.
        EXPECT_TRUE(placementtools::ParsePlacementText(text, &source, &error)) << error;
        auto data = std::make_unique<CPlacementData>();
        const std::vector<uint8_t> ev = placementtools::WriteEvBlob(source);
        const std::vector<uint8_t> enm = placementtools::WriteEnmBlob(source);
        EXPECT_TRUE(data->LoadEv(ev.data(), uint32_t(ev.size()), "test"));
        EXPECT_TRUE(data->LoadEnm(enm.data(), uint32_t(enm.size()), "test"));
        return data;
    }

    // The party of the character ids (-1: an empty slot); each member that
    // stands gets a player actor of her name at x, 0, z, the first being
    // the controlled heroine.
    std::vector<TActor*> Party(const std::vector<int32_t>& ids, const std::vector<bool>& standing) {
        // All four slots are written, so nothing stays from an earlier call: ids {0} gives 0, -1,
        // -1, -1.
        for (int32_t i = 0; i < 4; ++i) {
            VariableHandle party("$player1");
            party.Advance(i);
            party.Set(i < int32_t(ids.size()) ? ids[size_t(i)] : -1);
        }
        CGameControl::InitParty();
        const CHash asset("party_kind");
        if (!m_manager->HasAsset(asset)) {
            // A body in hit group 1, so that the heroines enter the hit lists.
            std::vector<uint8_t> data;
            std::string error;
            EXPECT_TRUE(CompileActionData("chunk Param\nrecord Param\nrow 0 40 170 1 0\n", &data, &error)) << error;
            m_manager->EntryAsset(asset, 3)->SetActionData(data.data(), int32_t(data.size()));
        }
        // The result keeps the index of ids, with null for an empty slot, for a member who does
        // not stand and for an actor that was not created. standing needs an element for each id
        // that is not negative.
        std::vector<TActor*> actors;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] < 0 || !standing[i]) {
                actors.push_back(nullptr);
                continue;
            }
            // Each name is a heap string of its own, held until the fixture ends, so its address
            // does not change when the vector grows.
            m_partyNames.push_back(std::make_unique<std::string>(CCharaRef(ids[i]).GetActorName()));
            const CHash name(m_partyNames.back()->c_str());
            CActorEntryParam param;
            param.m_actorName = &name;
            param.m_assetName = &asset;
            param.m_typeCode = ENTITY_PLAYER;
            param.m_typeFromData = 0;
            m_manager->EntryActorParam(param);
            actors.push_back(param.m_createdActor);
            if (param.m_createdActor == nullptr) continue;
            param.m_createdActor->BindPlayerStatus(CGameControl::GetPartyStatus(int32_t(i)));
            param.m_createdActor->SetPosition(100.0f * float(i), 0.0f, 0.0f);
        }
        Frames(1);
        return actors;
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    std::unique_ptr<CGameWorld> m_gameWorld;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_manager = nullptr;
    std::vector<std::unique_ptr<std::string>> m_partyNames;
    int32_t m_savedParty[4] = {};
    int32_t m_savedBarrier = 0;
};

}  // namespace stagetest
