// A mesh instance cloned with the dynamic box that follows it: the clone's
// body joins the physics world through the clone context, and set down
// beside its source it falls onto the stage's ground as its source does.
#include <gtest/gtest.h>

#include <new>

#include "../Physics/PhysicsTestSupport.h"
#include "Cloning/ZodivCloneRecords.h"
#include "Cloning/ZodivMeshInstanceCloning.h"
#include "Geometry/ZodivMesh.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Serialization/ZodivCluster.h"
#include "Serialization/ZodivInstanceList.h"

namespace {

using namespace physicstest;
using PRendering::PMeshInstance;

class ClonedBodyContext : public PCloning::PCloneContext {
public:
    PCluster* findClusterOfMesh(PGeometry::PMesh*) override { return nullptr; }
};

Vector3 ClonedBodyPosition(const PWorldMatrix& matrix) { return matrix.getMatrix4().getTranslation(); }

class ClonedBodyFall : public PhysicsTest {};

TEST_F(ClonedBodyFall, TheClonedBodyFallsOnTheStageAsItsSourceDoes) {
    Stage stage;
    stage.ground();
    // The source body lives in the cluster cloning searches, in a model of the stage's world.
    PCluster cluster;
    auto* source = static_cast<PPhysicsRigidBody*>(
        static_cast<PBase*>(cluster.createInstances(1, GetTypeDescriptor<PPhysicsRigidBody>(), 0)));
    auto* model = static_cast<PPhysicsModel*>(
        static_cast<PBase*>(cluster.createInstances(1, GetTypeDescriptor<PPhysicsModel>(), 0)));
    ASSERT_TRUE(source && model);
    PPhysicsBox* box = stage.shape<PPhysicsBox>();
    box->m_halfExtents = Vector3(0.5f);
    ASSERT_EQ(source->m_shapes.append(box), PE_NOERR);
    source->m_material = &stage.material;
    source->m_rigidBodyType = PPhysicsRigidBodyBase::ZE_RIGIDBODYTYPE_DYNAMIC;
    source->m_mass = 2.0f;
    source->m_initialPosition = Vector3(0, 6, 0);
    source->m_targetWorldMatrix = &stage.targets.emplace_back();
    ASSERT_EQ(model->addRigidBody(source), PE_NOERR);
    (void)stage.world->addModel(model);
    // The instance the body follows.
    PGeometry::PMesh mesh;
    PInstanceList* list = cluster.allocateInstanceList(1, GetTypeDescriptor<PMeshInstance>(), 0);
    auto* instance = ::new (list->slot(0)) PMeshInstance(&mesh);
    instance->m_localToWorldMatrix = source->m_targetWorldMatrix;

    ClonedBodyContext context;
    context.m_physicsWorld = stage.world.get();
    context.m_registerPhysicsModels = 1;
    PCloning::PMeshInstanceCloneRecord record;
    ASSERT_EQ(PCloning::CloneMeshInstance(&context, instance, &cluster, &cluster, &record, nullptr, nullptr), PE_NOERR);
    PPhysicsRigidBody* clone = record.m_rigidBody;
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->m_model, nullptr);
    EXPECT_EQ(clone->m_model->m_world, stage.world.get());
    EXPECT_EQ(clone->m_targetWorldMatrix, record.m_clone->m_localToWorldMatrix);
    // Set down three units beside its source, as a spawner places what it made.
    clone->m_initialPosition = Vector3(3, 6, 0);
    ASSERT_EQ(clone->reset(), PE_NOERR);

    RunFrames(*stage.world, 90);
    const Vector3 fell = ClonedBodyPosition(*source->m_targetWorldMatrix);
    const Vector3 copied = ClonedBodyPosition(*clone->m_targetWorldMatrix);
    EXPECT_LT(fell.getY(), 1.0f) << "the source came down";
    EXPECT_NEAR(copied.getY(), fell.getY(), 1e-3f);
    EXPECT_NEAR(copied.getX() - fell.getX(), 3.0f, 1e-3f);
    EXPECT_NEAR(copied.getZ(), fell.getZ(), 1e-3f);
    EXPECT_EQ(clone->m_shapes.getCount(), 1u);
    EXPECT_NE(clone->m_shapes[0], box);
}

}  // namespace
