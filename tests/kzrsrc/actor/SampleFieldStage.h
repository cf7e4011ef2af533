#pragma once
// SampleFieldTest: the engine, a running physics back end, the game world
// and the sample field (SampleFieldStage) shown in it, each test afresh.
#include <gtest/gtest.h>

#include <memory>

#include "../../duzidorodir/Physics/PhysicsTestSupport.h"
#include "../../support/SampleFieldStage.h"
#include "GameWorld.h"

class SampleFieldTest : public physicstest::PhysicsTest {
protected:
    void SetUp() override {
        physicstest::PhysicsTest::SetUp();
        m_gameWorld = std::make_unique<CGameWorld>();
        m_stage = std::make_unique<SampleFieldStage>();
        ASSERT_EQ(m_stage->GetResult(), Zodiv::PE_NOERR);
        ASSERT_NE(m_stage->GetFieldModel(), nullptr);
    }
    void TearDown() override {
        if (m_gameWorld && m_gameWorld->m_physicsWorld.m_stepInFlight) {
            m_gameWorld->m_physicsWorld.m_stepInFlight = 0;
            m_gameWorld->m_physicsWorld.waitForSimulation();
        }
        m_stage.reset();
        m_gameWorld.reset();
        physicstest::PhysicsTest::TearDown();
    }

    Zodiv::PPhysics::PPhysicsWorld& world() { return m_gameWorld->m_physicsWorld; }
    // One whole simulation step, as the update phase starts it and waits for it.
    void Step() { physicstest::RunFrames(world(), 1); }

    std::unique_ptr<CGameWorld> m_gameWorld;
    std::unique_ptr<SampleFieldStage> m_stage;
};
