#pragma once
// Chapter 1 of a new story on the sample data, as the stage script suites
// play it: the physics back end runs (the field's ground and walls hold the
// characters), the start-up's variables, weapon catalogue and packages are
// set, and a frame is the game's: the animation clock, the task tree, then
// the physics step, which the frame waits for.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../mode/ModeFixture.h"
#include "Animation/ZodivAnimationTimeController.h"
#include "FieldManager.h"
#include "GameWorld.h"
#include "ItemData.h"
#include "NameHash.h"
#include "Physics/ZodivPhysicsInterface.h"
#include "PlacementCtrl.h"
#include "TAvsRun.h"

namespace stagescripttest {

class ChapterStage : public modetest::ModeStage {
protected:
    // The physics back end and the game world.
    void StartPhysics() {
        Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
        Zodiv::PPhysics::PPhysicsInterfaceParameters parameters;
        parameters.m_asyncQueryCapacity = 2500;
        backEnd->m_asyncQueryCapacity = parameters.m_asyncQueryCapacity;
        backEnd->m_scriptScheduler = nullptr;
        ASSERT_EQ(backEnd->start(parameters), Zodiv::PE_NOERR);
        backEnd->m_initialized = 1;
        m_physicsStarted = true;
        m_game = std::make_unique<CGameWorld>();
    }
    // As the start-up leaves a new game: the weapon catalogue read, the
    // party's starting weapons equipped (they give her blows their power).
    void SetUpNewStory() {
        for (const char* name : {"$story_chr_select", "$hide_elder", "$storymode_type", "$placement_end", "$playerload",
                                 "$warp_id", "$demoskip", "$is_demo"})
            VariableHandle(name).Set(0);
        std::ifstream weapons("System/WeaponItem.bin", std::ios::binary);
        const std::vector<char> rows((std::istreambuf_iterator<char>(weapons)), std::istreambuf_iterator<char>());
        std::string error;
        ASSERT_TRUE(LoadWeaponTable(rows.data(), rows.size(), &error)) << error;
        ResetItemData(GetItemData());
        VariableHandle("$install_chunk").Set(1);
        VariableHandle("$difficulty").Set(1);
        for (const char* package : {"chapter_result", "appear_icon", "barrier_result"}) m_packages.push_back(package);
    }
    // The task tree, then the physics step and the game world.
    void StopStage() {
        delete m_root;
        m_root = nullptr;
        TAvsRun::SetAvs3DMaker(nullptr);
        if (m_game && m_game->m_physicsWorld.m_stepInFlight) {
            m_game->m_physicsWorld.m_stepInFlight = 0;
            m_game->m_physicsWorld.waitForSimulation();
        }
    }
    void StopPhysics() {
        m_game.reset();
        if (m_physicsStarted) {
            Zodiv::PPhysics::PPhysicsInterface* backEnd = Zodiv::PPhysics::PPhysicsInterface::GetInstance();
            EXPECT_EQ(backEnd->stop(), Zodiv::PE_NOERR);
            backEnd->m_initialized = 0;
            backEnd->m_asyncQueryCapacity = 16;
            m_physicsStarted = false;
        }
    }

    // One frame of the game; the sound it mixed.
    std::vector<float> PlayFrame() {
        Zodiv::PPhysics::PPhysicsWorld& physics = m_game->m_physicsWorld;
        const float dt = CGameControl::GetTimeScale() / 60.0f;
        if (!CGameControl::IsPauseFlag(PAUSE_ANIMATION)) Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(dt);
        m_root->RunRoot(dt);
        if (CGameControl::GetPauseFlags() == 0) {
            physics.applySimulationResults();
            if (physics.beginStep(1.0f / 60.0f, 1.0f / 60.0f) == Zodiv::PE_NOERR) physics.waitForSimulation();
        }
        CSound::Update();
        return platform::audio::testing::TakeMixedSamples();
    }
    TPlacementCtrl* Placement() const {
        TFieldManager* fields = TFieldManager::GetInstance();
        return fields != nullptr ? dynamic_cast<TPlacementCtrl*>(fields->GetPlacement(int32_t(vor::CalcNameHash("stage"))))
                                 : nullptr;
    }

    bool m_physicsStarted = false;
    std::unique_ptr<CGameWorld> m_game;
};

}  // namespace stagescripttest
