#pragma once
// A stage for the script 3D host: a game world, the actor manager, a field
// manager and the game-play package cache, packages written by the tools
// into a temporary folder and named in the file-name tables, and event
// scripts compiled from their text form and run by a script runner that
// builds its 3D host.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../ScriptTestSupport.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "CCatAssetManager.h"
#include "CSmartCatAsset.h"
#include "CatContainer.h"
#include "ClusterFixture.h"
#include "FieldDataWriter.h"
#include "FieldManager.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "PackageWriter.h"
#include "ScriptCamera.h"
#include "TAcrManager.h"
#include "TAvs3D.h"
#include "TAvsRun.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "ZodivAnimationWriter.h"

namespace avs3dtest {

constexpr float kFrame = 1.0f / 60.0f;

// A camera clip on the host's camera node: x from 0 to 300 over three
// seconds, keyed once a second, looking along +z, its field of view from 0.6
// to 0.9.
inline zodivtools::PCameraAnimationSource CameraClips() {
    zodivtools::PCameraAnimationSource source;
    source.m_fieldOfView = 0.7f;
    zodivtools::PAnimationClipSource pan;
    pan.m_name = "pan";
    pan.m_target = "camera1";
    pan.m_times = {0.0f, 1.0f, 2.0f, 3.0f};
    pan.m_translations = {0, 50, 0, 100, 50, 0, 200, 50, 0, 300, 50, 0};
    for (int32_t k = 0; k < 4; ++k) pan.m_rotations.insert(pan.m_rotations.end(), {0.0f, 0.0f, 0.0f, 1.0f});
    pan.m_fieldsOfView = {0.6f, 0.7f, 0.8f, 0.9f};
    source.m_clips.push_back(pan);
    return source;
}

class Stage : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StartClusterLoading();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        FnameTable::Clear();
        m_control = std::make_unique<CGameControl>();
        m_world = std::make_unique<CGameWorld>();
        CreateSharedPackageCache(8);
        m_root = new testsupport::EventRecorder;
        m_actors = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        m_fields = static_cast<TFieldManager*>(m_root->AddChild(new TFieldManager));
        InstallAvs3D();
        m_root->RunRoot(kFrame);
    }
    void TearDown() override {
        delete m_root;
        TAvsRun::SetAvs3DMaker(nullptr);
        DestroySharedPackageCache();
        m_world.reset();
        m_control.reset();
        CGameControl::SetTimeScale(1.0f);
        FnameTable::Free();
        std::filesystem::current_path(m_previous);
    }

    // A package file under the group's name in the tables (parsed by Tables).
    void AddPackage(const char* group, const char* name, const zodivtools::PackageWriter& package) {
        const std::string path = std::string("pkg/") + name + ".cat";
        ASSERT_TRUE(package.writeFile(path, {}));
        m_table.add(group, name, "CAT", path);
    }
    // An actor package: its model and its common bones, clusters of one value.
    void AddActorPackage(const char* name) {
        zodivtools::PackageWriter package;
        package.addFile(1, testsupport::MakeClusterFile(1), name);
        package.addFile(1, testsupport::MakeClusterFile(2), "COM_BONE");
        AddPackage("ACTOR", name, package);
    }
    void AddCameraPackage(const char* name, const zodivtools::PCameraAnimationSource& source = CameraClips()) {
        std::vector<uint8_t> clips;
        ASSERT_EQ(zodivtools::WriteCameraAnimationCluster(source, clips), Zodiv::PE_NOERR);
        zodivtools::PackageWriter package;
        package.addFile(0, clips, "camera");
        AddPackage("ACTOR", name, package);
    }
    // A field of one OTHER package (no models), loaded by "Stage".
    void AddField(const char* name) {
        zodivtools::PackageWriter package;
        package.addFile(5, std::vector<uint8_t>(16, 1), "stuff");
        const std::string path = std::string("bg/") + name + ".cat";
        ASSERT_TRUE(package.writeFile(path, {}));
        fieldtools::AddFieldRows(m_table, {{name, "OTHER", path}});
    }
    void Tables() {
        FnameTable::Clear();
        const std::vector<uint8_t> bytes = m_table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "test.fnm"), Zodiv::PE_NOERR);
    }

    // The script becomes the only entry of the script package and starts;
    // a runner still running ends first, as its script goes with the package.
    TAvsRun* Run(const std::string& text) {
        if (m_run != nullptr) {
            m_run->SetState(vor::TASK_FINISHED);
            m_root->RunRoot(kFrame);
        }
        zodivtools::PackageWriter package;
        package.addFile(9, avstest::Compile(text), "scene");
        m_scripts = package.write({});
        CCatAssetManager& scripts = TAvsRun::GetScriptPackages();
        scripts.Resize(1);
        EXPECT_EQ(CatContainer::Open(m_scripts.data(), m_scripts.size(), "scene"), Zodiv::PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(scripts.GetAsset(0), m_scripts.data(), "scene"), Zodiv::PE_NOERR);
        m_root->AddChild(new TAvsRun("avs", "scene", &m_run));
        return m_run;
    }
    TAvs3D* Host() const { return m_run != nullptr ? static_cast<TAvs3D*>(m_run->GetAvs3D()) : nullptr; }
    // One frame of the game, its animation clock with it.
    void Frame(float dt = kFrame) {
        Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(dt);
        m_root->RunRoot(dt);
    }
    // Frames until done() holds: the number run, or -1 after limit frames
    // (none: testsupport::kWaitFrameLimit, the package readers then never
    // finished; never a pass).
    template <class Done>
    int32_t FramesUntil(Done done, int32_t limit = -1) {
        for (int32_t frames = 0;; ++frames) {
            if (done()) return frames;
            if (frames >= (limit >= 0 ? limit : testsupport::kWaitFrameLimit)) return -1;
            Frame();
            testsupport::PaceWaitingFrame(frames);
        }
    }
    int32_t FramesUntilMenu(int32_t value, int32_t limit = -1) {
        return FramesUntil([&] { return avstest::Var("$menu") == value; }, limit);
    }

    avstest::VariableSnapshot m_variables;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    std::unique_ptr<CGameControl> m_control;
    std::unique_ptr<CGameWorld> m_world;
    testsupport::EventRecorder* m_root = nullptr;
    TAcrManager* m_actors = nullptr;
    TFieldManager* m_fields = nullptr;
    zodivtools::FnameWriter m_table;
    std::vector<uint8_t> m_scripts;
    TAvsRun* m_run = nullptr;
};

}  // namespace avs3dtest
