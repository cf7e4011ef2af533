// Particles end to end: an emitter instance in a budget block whose pool the
// simulation steps, drawn by the renderer; on the render thread the
// camera-facing quads generator turns the instance's particles into
// vertices. The quads cover the places the simulation put the particles and
// face the camera.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Geometry/ZodivMesh.h"
#include "Particle/ZodivEmitterInstance.h"
#include "Particle/ZodivParticleBudget.h"
#include "Particle/ZodivParticleSimulation.h"
#include "SceneDrawFixture.h"
#include "ZodivMeshWriter.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using namespace Zodiv::PParticle;
using scenetest::FirstOf;
using scenetest::PixelAt;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Wraps one class descriptor in the array that PStateObjects::Create takes. The object made from
// it is then found at index 0.
PArray<PClassDescriptor*, 8> One(PClassDescriptor* c) {
    PArray<PClassDescriptor*, 8> classes;
    EXPECT_EQ(classes.resize(1), PE_NOERR);
    classes[0] = c;
    return classes;
}

// Owns a chain of objects linked by raw pointers: the emitter points at the mesh, the instance is
// built from the emitter, the block lists the instance and the pool is built over the block. Tests
// step the pool and then draw the mesh instance held inside the emitter instance.
class ParticleDraw : public scenetest::SceneDrawFixture {
protected:
    // The emitter's particle limit, and so the most particles the instance's portion holds. It
    // also sizes the vertex output: 16 particles of six vertices make 96.
    static constexpr uint32_t PORTION = 16;

    // An ASSERT inside a helper leaves only that helper, hence the HasFatalFailure checks after
    // the calls. The particle types must be registered before buildEmitter, which creates state
    // objects from their descriptors.
    void SetUp() override {
        SceneDrawFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(RegisterParticleSimulationTypes(), PE_NOERR);
        paintGreenOnTheSampleScene(m_camera, m_flat, m_paint);
        ASSERT_FALSE(HasFatalFailure());
        buildEmitter();
    }
    // The pool goes before its block, the instance before its emitter and the emitter before its
    // mesh, so nothing outlives what it was built from. The types are unregistered only once the
    // emitter is gone, since its state objects were created from them, and the base fixture comes
    // down last.
    void TearDown() override {
        m_pool.reset();
        m_instance.reset();
        m_block.reset();
        m_emitter.reset();
        m_mesh.reset();
        m_particles.reset();
        m_flat.release();
        UnregisterParticleSimulationTypes();
        SceneDrawFixture::TearDown();
    }

    // Positions and normals per vertex, six vertices per particle, drawn as
    // triangles with the paint; particles start at (-1.5, 1.5, 0) moving +x.
    void buildEmitter() {
        m_mesh = std::make_unique<PGeometry::PMesh>();
        ASSERT_EQ(m_mesh->m_meshSegments.resize(1), PE_NOERR);
        // The segment supplies the primitive type alone. The mesh gets no vertices of its own;
        // those are generated for each draw.
        m_mesh->m_meshSegments[0].m_primitiveType = PGeometry::PPRIMITIVE_TRIANGLES;
        m_emitter = std::make_unique<PEmitter>();
        PEmitter& e = *m_emitter;
        e.m_mesh = m_mesh.get();
        ASSERT_EQ(e.m_dynamicStreams.resize(2), PE_NOERR);
        e.m_dynamicStreams[0].m_renderDataType = &PGeometry::g_renderDataTypeVertex;
        e.m_dynamicStreams[0].m_type = 2;
        e.m_dynamicStreams[1].m_renderDataType = &PGeometry::g_renderDataTypeNormal;
        // The normal starts 12 bytes in, behind the three 4-byte floats of the position.
        e.m_dynamicStreams[1].m_offset = 12;
        e.m_dynamicStreams[1].m_type = 2;
        ASSERT_EQ(e.m_segments.resize(1), PE_NOERR);
        e.m_segments[0].m_streamCount = 2;
        e.m_segments[0].m_elementCount = PORTION * PCameraFacingQuads::VERTICES_PER_PARTICLE;
        e.m_segment = e.m_segments[0];
        e.m_particleSystemSize = PORTION;
        e.m_emissionRate = 1;
        e.m_vertsOutPerIn = PCameraFacingQuads::VERTICES_PER_PARTICLE;
        ASSERT_EQ(e.m_elements.resize(3), PE_NOERR);
        for (uint32_t i = 0; i < 3; ++i) e.m_elements[i] = GetParticleElementTypes()[i];
        // The emission, update and geometry lists each get one entry with index 0, which matches
        // the single object in the state created for each of them below.
        ASSERT_EQ(e.m_emissions.resize(1), PE_NOERR);
        e.m_emissions[0].m_type = &GetEmitAtRate();
        e.m_emissions[0].m_index = 0;
        ASSERT_EQ(e.m_updates.resize(1), PE_NOERR);
        e.m_updates[0].m_type = &GetMoveAndAge();
        e.m_updates[0].m_index = 0;
        ASSERT_EQ(e.m_geomGens.resize(1), PE_NOERR);
        e.m_geomGens[0].m_type = &GetCameraFacingQuads();
        e.m_geomGens[0].m_index = 0;
        e.m_emissionState = PStateObjects::Create(nullptr, One(GetTypeDescriptor<PEmitAtRateState>()));
        e.m_updateState = PStateObjects::Create(nullptr, One(GetTypeDescriptor<PMoveAndAgeState>()));
        e.m_geomGenState = PStateObjects::Create(nullptr, One(GetTypeDescriptor<PCameraFacingQuadsState>()));
        ASSERT_TRUE(e.m_emissionState && e.m_updateState && e.m_geomGenState);
        // Marks the three states as the emitter's to release; the fixture keeps no pointer to them
        // and never frees them itself.
        e.m_ownsEmissionState = e.m_ownsUpdateState = e.m_ownsGeomGenState = 1;
        // The cast holds because object 0 of this state was created from the PEmitAtRateState
        // descriptor just above.
        auto* emit = static_cast<PEmitAtRateState*>(e.m_emissionState->getObjectAsBase(0));
        const float start[3] = {-1.5f, 1.5f, 0}, velocity[3] = {1.5f, 0, 0};
        std::copy(start, start + 3, emit->m_position);
        std::copy(velocity, velocity + 3, emit->m_velocity);
        // Ten seconds outlast the two one-second steps of the first test, so no particle expires
        // there.
        emit->m_lifetime = 10;
        // A quad 0.6 wide reaches 0.3 from its centre; the distances probed in the first test are
        // chosen around that.
        emit->m_size[0] = emit->m_size[1] = 0.6f;

        m_particles = std::make_unique<PCluster>();
        m_instance = std::make_unique<PEmitterInstance>(m_emitter.get());
        ASSERT_EQ(m_instance->initialiseWithMaterial(m_particles.get(), m_paint.m_material.get(), nullptr, nullptr),
                  PE_NOERR);
        m_block = std::make_unique<PParticleBudgetBlock>();
        // The record layout is set before the instance is added, and the pool is built last, over
        // a block that already has both.
        ASSERT_EQ(MakeQuadParticleLayout(m_block->m_particleElements), PE_NOERR);
        ASSERT_EQ(m_block->addEmitterInstance(m_instance.get()), PE_NOERR);
        m_pool = std::make_unique<PParticlePool>(m_block.get(), 64);
    }

    // Records and submits one frame without waiting for the render thread. It returns void because
    // ASSERT needs that, so a caller has to check HasFatalFailure itself.
    void record() {
        ASSERT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        ASSERT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        ASSERT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        PMeshInstance& drawn = m_instance->m_meshInstance;
        ASSERT_EQ(m_renderer.renderMeshInstance(&drawn, drawn.m_materialSet, nullptr, m_renderer.getFrameCounter()),
                  PE_NOERR);
        ASSERT_EQ(m_renderer.endScene(), PE_NOERR);
        ASSERT_EQ(m_renderer.submit(), PE_NOERR);
    }
    // The wait comes first: until the render thread has played the frame, the ring buffer may
    // rightly be busy and the screenshot may lack the draw.
    std::vector<uint32_t> draw() {
        record();
        m_renderer.waitForRenderThread();
        EXPECT_TRUE(PPreprocessRingBuffer::GetInstance()->isIdle()) << "a job's ring block is still busy";
        return screenshot();
    }
    // Wants some of the second byte and none of the lowest, and ignores the other two. Flat green
    // 0x0000FF00 counts as lit; black does not, whatever its alpha, and neither does white, whose
    // lowest byte is set.
    static bool Lit(uint32_t pixel) { return (pixel & 0xFF00) != 0 && (pixel & 0xFF) == 0; }
    // Live particle positions of the instance's portion.
    std::vector<Vector3> positions() const {
        // The block has one instance, so its portion is number 0. Live records lie together at the
        // portion's start, one stride apart, and the population count ends the loop before unused
        // ones. Positions are copied out, so later steps do not change the result.
        std::vector<Vector3> found;
        const PEmitterInstancePortion& portion = m_block->m_emitterInstancePortions[0];
        const uint8_t* records = m_pool->getRecords(portion);
        for (uint32_t i = 0; i < portion.m_portionPopulation; ++i) {
            const auto* p = reinterpret_cast<const PParticleState*>(records + i * m_pool->getStride());
            found.emplace_back(p->m_position[0], p->m_position[1], p->m_position[2]);
        }
        return found;
    }

    PCameraPerspective* m_camera = nullptr;
    scenetest::FlatVariant m_flat;
    scenetest::Paint m_paint;
    std::unique_ptr<PGeometry::PMesh> m_mesh;
    std::unique_ptr<PEmitter> m_emitter;
    std::unique_ptr<PCluster> m_particles;
    std::unique_ptr<PEmitterInstance> m_instance;
    std::unique_ptr<PParticleBudgetBlock> m_block;
    std::unique_ptr<PParticlePool> m_pool;
};

TEST_F(ParticleDraw, QuadsCoverWhereTheSimulationPutTheParticlesAndFaceTheCamera) {
    // Nothing emitted yet: nothing drawn.
    std::vector<uint32_t> pixels = draw();
    // This is where the second particle will be after the two steps below, so the same spot is
    // seen dark first and lit later.
    EXPECT_FALSE(Lit(PixelAt(pixels, *m_camera, Vector4(0, 1.5f, 0, 1))));

    // At one particle per second each step emits one, and a particle already moves in the step
    // that emits it. The first ends at -1.5 + 2 * 1.5 = 1.5, the second at -1.5 + 1.5 = 0.
    m_pool->step(1.0f);
    m_pool->step(1.0f);
    const std::vector<Vector3> live = positions();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NEAR(live[0].getX(), 1.5f, 1e-5f);
    EXPECT_NEAR(live[1].getX(), 0.0f, 1e-5f);
    EXPECT_EQ(m_instance->m_particleCount, 2u);

    pixels = draw();
    // The camera's own left and up in the world: a quad facing it spans both.
    const Matrix4 camera = Vectormath::Aos::inverse(m_camera->m_viewMatrix.toMatrix4());
    // The camera looks along its negative z axis, so the third column is negated to get the
    // viewing direction. For f = (0, 0, -1) the next two lines give (1, 0, 0) and (0, 1, 0).
    const Vector3 f = -Vectormath::Aos::normalize(camera.getCol2().getXYZ());
    const Vector3 left = Vectormath::Aos::normalize(Vector3(-f.getZ(), 0, f.getX()));
    const Vector3 up = Vectormath::Aos::cross(left, f);
    for (const Vector3& p : live) {
        // The centre and four points 0.2 away along the camera's axes, all inside the half size of
        // 0.3. A quad turned edge-on to the camera would miss some of them.
        for (const Vector3& offset : {Vector3(0), left * 0.2f, left * -0.2f, up * 0.2f, up * -0.2f}) {
            const Vector3 at = p + offset;
            EXPECT_TRUE(Lit(PixelAt(pixels, *m_camera, Vector4(at, 1))))
                << p.getX() << " + " << offset.getX() << "," << offset.getY() << "," << offset.getZ();
        }
        // Past the quad's half size of 0.3.
        EXPECT_FALSE(Lit(PixelAt(pixels, *m_camera, Vector4(p + left * 0.45f, 1))));
    }
    // The particles started here, so a lit pixel would mean the quads were built from the emission
    // point instead of the stepped positions.
    EXPECT_FALSE(Lit(PixelAt(pixels, *m_camera, Vector4(-1.5f, 1.5f, 0, 1)))) << "where no particle is";
    EXPECT_EQ(m_instance->m_useCount, 0);
}

// The simulation steps the pool on this thread while the render thread
// plays the frames recorded before: no step writes records a pending draw reads.
TEST_F(ParticleDraw, StepsAndDrawsAlternateWithoutTouchingRecordsInUse) {
    // Changes the state reached through the instance, after set-up, so the next step has to pick
    // up the new values.
    auto* emit = static_cast<PEmitAtRateState*>(m_instance->m_emissionState->getObjectAsBase(0));
    emit->m_spread = 0.5f;
    emit->m_lifetime = 0.5f;
    // 120 per second is 4 particles a step at 30 steps a second. A lifetime of 0.5 spans 15 steps,
    // so about 60 would be alive if the portion of 16 did not stop them.
    m_instance->m_emissionRate = 120;
    uint32_t most = 0;
    for (int frame = 0; frame < 30; ++frame) {
        m_pool->step(1.0f / 30);
        most = std::max(most, m_instance->m_particleCount);
        // There is no wait inside the loop, so the next step can run while the render thread still
        // works on this frame. That overlap is what the test is about; calling draw() here would
        // remove it.
        record();
        ASSERT_FALSE(HasFatalFailure());
    }
    m_renderer.waitForRenderThread();
    EXPECT_EQ(most, PORTION);  // the portion bounds what is emitted
    // With every frame played, no draw may still hold the instance, and no ring block may still be
    // taken.
    EXPECT_EQ(m_instance->m_useCount, 0);
    EXPECT_TRUE(PPreprocessRingBuffer::GetInstance()->isIdle());
}

// An instanced mesh's radius is that of its farthest vertex, read back from
// the device's buffer; initialising with it also points the drawn instance
// at the emitter mesh's per-instance segment.
TEST_F(ParticleDraw, AnInstancedMeshsRadiusIsItsFarthestVertex) {
    zodivtools::PMeshSource source;
    source.m_segments.resize(1);
    // The distances from the origin are about 1.73, 5, 2.06 and 1, so (3, 4, 0) decides the
    // radius. The far corner of the bounding box, (3, 4, 1), would give about 5.1, so a radius
    // taken from the box fails the check.
    for (const Vector3& p : {Vector3(1, 1, 1), Vector3(3, 4, 0), Vector3(-2, 0, 0.5f), Vector3(0, -1, 0)}) {
        zodivtools::PMeshSource::Vertex vertex = {};
        for (int k = 0; k < 3; ++k) vertex.m_position[k] = p[k];
        vertex.m_normal[2] = 1;
        source.m_segments[0].m_vertices.push_back(vertex);
    }
    source.m_segments[0].m_indices = {0, 1, 2, 0, 2, 3};
    zodivtools::PMeshClusterWriter writer;
    // The mesh is written to a cluster in memory and loaded back, which gives it real vertex
    // buffers for ComputeMeshRadius to read.
    ASSERT_EQ(writer.addMesh(source), PE_NOERR);
    std::vector<uint8_t> file;
    ASSERT_EQ(writer.write(file), PE_NOERR);
    std::unique_ptr<PCluster> meshes;
    ASSERT_EQ(scenetest::LoadCluster(file, meshes), PE_NOERR);
    PGeometry::PMesh* mesh = FirstOf<PGeometry::PMesh>(*meshes);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FLOAT_EQ(ComputeMeshRadius(mesh), 5.0f);
    EXPECT_EQ(ComputeMeshRadius(m_mesh.get()), 0.0f);  // no positions

    // A second instance of the same emitter, drawing a loaded mesh for each particle. The
    // fixture's instance is passed along, and the emission rates are compared at the end.
    PEmitterInstance instanced(m_emitter.get());
    ASSERT_EQ(instanced.initialiseWithMesh(m_particles.get(), mesh, nullptr, m_instance.get()), PE_NOERR);
    EXPECT_FLOAT_EQ(instanced.m_instancedMeshRadius, 5.0f);
    EXPECT_EQ(instanced.m_meshInstance.m_mesh, mesh);
    EXPECT_EQ(instanced.m_meshInstance.m_instanceSegment, &m_mesh->m_meshSegments[0]);
    EXPECT_EQ(instanced.m_meshInstance.m_dynamicMeshInstance, &instanced);
    ASSERT_NE(instanced.m_meshInstanceBounds, nullptr);
    // Both pointers must lead to one bounds object, so that a change made through the emitter
    // instance reaches the drawn mesh instance.
    EXPECT_EQ(instanced.m_meshInstanceBounds, instanced.m_meshInstance.m_bounds);
    // These are not the loaded mesh's own limits, whose smallest x is -2.
    EXPECT_FLOAT_EQ(instanced.m_meshInstanceBounds->m_min[0], -1);
    EXPECT_FLOAT_EQ(instanced.m_meshInstanceBounds->m_size[2], 2);
    EXPECT_EQ(instanced.m_emissionRate, m_instance->m_emissionRate);
    instanced.m_meshInstance.m_mesh = nullptr;  // the mesh's cluster goes first
    meshes.reset();
}

}  // namespace
