#pragma once
// What the particle suites share: the engine started, an emitter drawn with
// an empty mesh, and instances made for it.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/ZodivEngine.h"
#include "Geometry/ZodivMesh.h"
#include "Particle/ZodivEmitter.h"
#include "Particle/ZodivEmitterInstance.h"

namespace particletest {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
        m_mesh = std::make_unique<Zodiv::PGeometry::PMesh>();
        m_emitter = std::make_unique<Zodiv::PParticle::PEmitter>();
        m_emitter->m_mesh = m_mesh.get();
    }
    void TearDown() override {
        m_emitter.reset();
        m_mesh.reset();
        Zodiv::TerminateEngine();
    }

    std::unique_ptr<Zodiv::PGeometry::PMesh> m_mesh;
    std::unique_ptr<Zodiv::PParticle::PEmitter> m_emitter;
};

}  // namespace particletest
