// The actor's physics component: jump and fall arcs under the game's gravity,
// a gravity-scale change that continues the arc, the shared arc of a carried
// enemy, the world matrix (base x position x rotation x scale x root, the
// display offset, the entity's adjustment, a link under a joint), and the
// body radius of the rigid strategy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "AcnData.h"
#include "AcnManager.h"
#include "ActBinWriter.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "AtLinkMesh.h"
#include "AtMesh.h"
#include "GameMath.h"
#include "ModelTestSupport.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "TAcrEntity.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "Task.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr float kPhysFrame = 1.0f / 60.0f;

// vor::GetFrameTime reads the step of the last root run.
void PhysSetFrameTime(float dt) {
    vor::Task root;
    root.RunRoot(dt);
}

// y(t) = y0 + vy t + G k t^2, t from the component's fall time.
float PhysArcHeight(const TAcrPhysics& physics, float y0) {
    const float t = physics.GetFallTime();
    return y0 + physics.GetVerticalVelocity() * t + GetGravity() * physics.GetGravityScale() * t * t;
}

void PhysExpectMatrixNear(const Matrix4& a, const Matrix4& b, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m_elements[i], b.m_elements[i], 1e-3f) << what << " element " << i;
}

TEST(ActorPhysics, AFreshComponentRestsAtTheOriginWithGravityOn) {
    TAcrPhysics physics(nullptr);
    EXPECT_EQ(physics.GetPosition()[0], 0.0f);
    EXPECT_EQ(physics.GetScale()[1], 1.0f);
    EXPECT_EQ(physics.GetFallTime(), 0.0f);
    EXPECT_EQ(physics.GetGravityScale(), 1.0f);
    EXPECT_FALSE(physics.IsSharedArc());
    EXPECT_EQ(physics.GetLinkMesh(), nullptr);
    PhysExpectMatrixNear(physics.GetWorldMatrix(), Matrix4::identity(), "fresh world");
}

TEST(ActorPhysics, JumpsAndFallsFollowTheGameGravityFrameByFrame) {
    struct Arc {
        float m_velocity;  // take-off speed
        float m_scale;     // gravity scale
        int m_frames;
        float m_height;  // above the start after that many frames
    };
    // G = -2572.5: h = v t - 2572.5 k t^2.
    const Arc arcs[] = {
        {0.0f, 1.0f, 30, -643.125f},      // a fall: 0.5 s
        {1000.0f, 1.0f, 12, 97.1f},       // rising
        {1000.0f, 1.0f, 30, -143.125f},   // falling again
        {1000.0f, 1.0f, 60, -1572.5f},    // past the top and below the start
        {1000.0f, 0.5f, 60, -286.25f},    // half gravity
        {2572.5f, 1.0f, 30, 643.125f},    // the top of this jump comes at 0.5 s
        {500.0f, 0.0f, 60, 0.0f},         // gravity scale 0: never falls (velocity is the movement step's)
    };
    for (const Arc& arc : arcs) {
        TAcrPhysics physics(nullptr);
        PhysSetFrameTime(kPhysFrame);
        physics.SetVerticalVelocity(arc.m_velocity);
        physics.SetGravityScale(arc.m_scale);
        for (int f = 0; f < arc.m_frames; ++f) physics.AdvanceFallTime();
        const float expectedTime = arc.m_frames * kPhysFrame;
        EXPECT_NEAR(physics.GetFallTime(), expectedTime, 1e-4f);
        const float height = PhysArcHeight(physics, 0.0f);
        if (arc.m_scale == 0.0f)
            EXPECT_NEAR(height, arc.m_velocity * expectedTime, 0.05f) << "no gravity with scale 0";
        else
            EXPECT_NEAR(height, arc.m_height, 0.05f) << arc.m_velocity << " " << arc.m_scale << " " << arc.m_frames;
    }
}

TEST(ActorPhysics, AGravityScaleChangeContinuesTheArcFromTheDistanceFallen) {
    TAcrPhysics physics(nullptr);
    PhysSetFrameTime(kPhysFrame);
    physics.SetVerticalVelocity(0.0f);
    for (int f = 0; f < 24; ++f) physics.AdvanceFallTime();  // 0.4 s
    const float fallen = GetGravity() * physics.GetGravityScale() * 0.16f;
    const float rescaled = physics.SetGravityScale(0.5f);
    EXPECT_NEAR(rescaled, std::sqrt(0.16f / 0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(physics.GetFallTime(), rescaled);
    const float t = physics.GetFallTime();
    EXPECT_NEAR(GetGravity() * physics.GetGravityScale() * t * t, fallen, 1e-2f) << "no jump in height";
    // The arc goes on at the new rate: one frame later it has fallen by G k ((t + dt)^2 - t^2).
    physics.AdvanceFallTime();
    const float after = GetGravity() * 0.5f * physics.GetFallTime() * physics.GetFallTime();
    EXPECT_NEAR(after - fallen, GetGravity() * 0.5f * ((t + kPhysFrame) * (t + kPhysFrame) - t * t), 1e-2f);

    // The same scale changes nothing and answers that scale.
    const float held = physics.GetFallTime();
    EXPECT_EQ(physics.SetGravityScale(0.5f), 0.5f);
    EXPECT_EQ(physics.GetFallTime(), held);
    // To 0, or while the fall time is 0, only the scale is stored.
    EXPECT_EQ(physics.SetGravityScale(0.0f), 0.0f);
    EXPECT_EQ(physics.GetFallTime(), held);
    EXPECT_EQ(physics.GetGravityScale(), 0.0f);
    physics.SetFallTime(0.0f);
    EXPECT_EQ(physics.SetGravityScale(2.0f), 0.0f);
    EXPECT_EQ(physics.GetGravityScale(), 2.0f);
}

TEST(ActorPhysics, GravityOffStopsTheArcAndLandingEndsIt) {
    TAcrPhysics physics(nullptr);
    PhysSetFrameTime(kPhysFrame);
    physics.SetVerticalVelocity(800.0f);
    physics.AdvanceFallTime();
    physics.GravityOff();
    EXPECT_EQ(physics.GetGravityScale(), 0.0f);
    EXPECT_EQ(physics.GetFallTime(), 0.0f);
    EXPECT_EQ(physics.GetVerticalVelocity(), 0.0f);
    physics.GravityOn();
    EXPECT_EQ(physics.GetGravityScale(), 1.0f);
    physics.SetGravityScale(3.0f);
    physics.SetVerticalVelocity(100.0f);
    physics.AdvanceFallTime();
    physics.Land();
    EXPECT_EQ(physics.GetGravityScale(), 1.0f);
    EXPECT_EQ(physics.GetFallTime(), 0.0f);
    EXPECT_EQ(physics.GetVerticalVelocity(), 0.0f);
}

TEST(ActorPhysics, TheSharedArcReadsTheCarriersArcUntilItEnds) {
    CHash assetName("phys_asset"), name("phys_enemy");
    CAssetEntryParam assetParam;
    assetParam.m_name = &assetName;
    CAcrAsset asset(assetParam);
    CActorEntryParam param;
    param.m_asset = &asset;
    param.m_typeCode = ENTITY_ENEMY;
    std::unique_ptr<TActor> actor(new TActor);
    actor->Build(name, param);
    TAcrPhysics* physics = actor->GetEntity()->GetPhysics();
    TAcrState* state = actor->GetEntity()->GetState();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(state, nullptr);
    PhysSetFrameTime(kPhysFrame);

    // Outside the shared arc, ending it does nothing: flag 38 keeps its value.
    state->SetFlag(38, true);
    physics->EndSharedArc();
    EXPECT_TRUE(state->CheckFlag(38));
    state->SetFlag(38, false);

    physics->SetFallTime(0.1f);
    physics->SetSharedArc(0.5f, 0.3f, 200.0f);
    physics->BeginSharedArc(true);
    EXPECT_TRUE(state->CheckFlag(38));
    EXPECT_TRUE(physics->IsSharedArc());
    EXPECT_FLOAT_EQ(physics->GetFallTime(), 0.3f) << "the carrier's fall time";
    EXPECT_FLOAT_EQ(physics->GetGravityScale(), 0.5f) << "the carrier's scale";
    physics->AdvanceFallTime();
    EXPECT_FLOAT_EQ(physics->GetFallTime(), 0.3f + kPhysFrame);

    // A scale change reads the shared time but writes the plain time and scale.
    const float rescaled = physics->SetGravityScale(2.0f);
    EXPECT_NEAR(rescaled, std::sqrt((0.3f + kPhysFrame) * (0.3f + kPhysFrame) / 2.0f), 1e-5f);
    EXPECT_FLOAT_EQ(physics->GetGravityScale(), 0.5f) << "still the shared scale";

    physics->EndSharedArc();
    EXPECT_FALSE(physics->IsSharedArc());
    EXPECT_FALSE(state->CheckFlag(38));
    EXPECT_FLOAT_EQ(physics->GetGravityScale(), 0.5f) << "the carrier's scale taken over";
    EXPECT_FLOAT_EQ(physics->GetFallTime(), 0.3f + kPhysFrame) << "and its fall time";
    // The plain fall time advanced beside the shared one all along.
    physics->BeginSharedArc(false);
    physics->Land();
    EXPECT_FALSE(physics->IsSharedArc()) << "landing leaves the shared arc first";
    EXPECT_EQ(physics->GetFallTime(), 0.0f);
    EXPECT_EQ(physics->GetGravityScale(), 1.0f);
    EXPECT_FALSE(state->CheckFlag(39)) << "no flag past 38";
}

TEST(ActorPhysics, TheWorldMatrixIsBaseTimesPlacementTimesRootAndLagsThePosition) {
    TAcrPhysics physics(nullptr);
    physics.SetPosition(10.0f, 20.0f, 30.0f);
    physics.SetRotation(0.3f, 1.2f, -0.4f);
    physics.SetScale(2.0f, 3.0f, 4.0f);
    const Matrix4 base = Matrix4::translation(Vector3(-5.0f, 0.0f, 7.0f)) * Matrix4::rotationY(0.5f);
    const Matrix4 root = Matrix4::rotationX(0.25f);
    physics.SetBaseMatrix(base.m_elements);
    physics.SetRootMatrix(root.m_elements);
    float position[3];
    physics.GetWorldPosition(position);
    EXPECT_EQ(position[0], 0.0f) << "nothing before the update";
    physics.UpdateWorldMatrix();

    Matrix4 rotation;
    const Vector3 angles(0.3f, 1.2f, -0.4f);
    MatrixFromEuler(&rotation, &angles);
    const Matrix4 expected = base * Matrix4::translation(Vector3(10.0f, 20.0f, 30.0f)) * rotation *
                             Matrix4::scale(Vector3(2.0f, 3.0f, 4.0f)) * root;
    PhysExpectMatrixNear(physics.GetWorldMatrix(), expected, "world");
    physics.GetWorldPosition(position);
    EXPECT_NEAR(position[0], expected.getTranslation().getX(), 1e-3f);

    // The display offset moves the drawn matrix only.
    const float shake[3] = {1.0f, -2.0f, 3.0f};
    physics.SetDisplayOffset(shake);
    physics.SetPosition(11.0f, 20.0f, 30.0f);
    physics.GetWorldPosition(position);
    EXPECT_NEAR(position[0], expected.getTranslation().getX(), 1e-3f) << "lags SetPosition";
    physics.UpdateWorldMatrix();
    const Matrix4 moved = base * Matrix4::translation(Vector3(11.0f, 20.0f, 30.0f)) * rotation *
                          Matrix4::scale(Vector3(2.0f, 3.0f, 4.0f)) * root;
    physics.GetWorldPosition(position);
    EXPECT_NEAR(position[0], moved.getTranslation().getX() + 1.0f, 1e-3f);
    EXPECT_NEAR(position[1], moved.getTranslation().getY() - 2.0f, 1e-3f);
    EXPECT_NEAR(position[2], moved.getTranslation().getZ() + 3.0f, 1e-3f);
    EXPECT_EQ(physics.GetPosition()[0], 11.0f);
}

TEST(ActorPhysics, RootMotionMovesTurnsAndHandsOverTheRootMatrix) {
    TAcrPhysics physics(nullptr);
    physics.SetRotY(3.0f);
    CAtOfsAnim offset;  // unlinked: no movement, identity root
    physics.ApplyOffsetAnim(offset);
    EXPECT_EQ(physics.GetPosition()[0], 0.0f);
    EXPECT_FLOAT_EQ(physics.GetRotY(), WrapAngle(3.0f));
    PhysExpectMatrixNear(physics.GetRootMatrix(), Matrix4::identity(), "root");
}

// The yaw after root motion is WrapAngle's, bit for bit, also where the wrap
// is skipped (angles under 3 in size, both zeros) and at the edges around it.
TEST(ActorPhysics, RootMotionWrapsTheYawBitForBitAsWrapAngleDoes) {
    const float yaws[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 1.0f, -1.0f, std::nextafter(3.0f, 0.0f),
                          -std::nextafter(3.0f, 0.0f), 3.0f, -3.0f, 3.14f, -3.14f, 3.1415927f, 3.2f, -3.2f,
                          6.28f, 7.0f, -7.0f, 100.0f, std::numeric_limits<float>::infinity()};
    CAtOfsAnim offset;  // unlinked: the turn is +0
    for (float yaw : yaws) {
        TAcrPhysics physics(nullptr);
        physics.SetRotY(yaw);
        physics.ApplyOffsetAnim(offset);
        const float expected = WrapAngle(yaw + offset.GetTurn());
        uint32_t got = 0, want = 0;
        const float result = physics.GetRotY();
        std::memcpy(&got, &result, sizeof(got));
        std::memcpy(&want, &expected, sizeof(want));
        EXPECT_EQ(got, want) << "yaw " << yaw;
    }
}

TEST(ActorPhysics, ACharacterEntityTurnsItsWorldMatrixButAnUnlinkedLinkDoesNot) {
    CHash assetName("phys_asset2"), name("phys_chara");
    CAssetEntryParam assetParam;
    assetParam.m_name = &assetName;
    CAcrAsset asset(assetParam);
    CActorEntryParam param;
    param.m_asset = &asset;
    param.m_typeCode = ENTITY_ENEMY;
    std::unique_ptr<TActor> enemy(new TActor);
    enemy->Build(name, param);
    param.m_typeCode = ENTITY_SUB;  // a character on a link
    std::unique_ptr<TActor> sub(new TActor);
    sub->Build(name, param);
    for (TActor* actor : {enemy.get(), sub.get()}) {
        actor->GetEntity()->GetCtrl()->SetAngle(0.5f);
        TAcrPhysics* physics = actor->GetEntity()->GetPhysics();
        physics->SetPosition(1.0f, 2.0f, 3.0f);
        physics->SetRotY(0.7f);
        physics->UpdateWorldMatrix();
    }
    const Matrix4 placed = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)) * Matrix4::rotationY(0.7f);
    ASSERT_NE(sub->GetEntity()->GetPhysics()->GetLinkMesh(), nullptr);
    PhysExpectMatrixNear(sub->GetEntity()->GetPhysics()->GetWorldMatrix(), placed, "the link: no adjustment");
    PhysExpectMatrixNear(enemy->GetEntity()->GetPhysics()->GetWorldMatrix(), placed * Matrix4::rotationZ(0.5f),
                         "the character: turned about z");
}

class RigidStrategy : public modeltest::ModelFixture {};

TEST_F(RigidStrategy, TheBodyRadiusComesFromTheParamRowOrAQuarterOfTheUpperX) {
    const int32_t slot = Load("heroine", MakeSampleHeroine());
    BuildModel(MeshOf(slot), 1);
    Zodiv::PRendering::PMeshInstanceBounds* bounds = m_instances[0]->getBounds();
    Zodiv::PRendering::PMeshInstanceBounds own;
    if (bounds == nullptr) {
        m_instances[0]->setBounds(&own);
        bounds = &own;
    }
    bounds->m_min[0] = -20.0f;
    bounds->m_size[0] = 60.0f;  // upper x 40
    bounds->m_min[1] = 0.0f;
    bounds->m_size[1] = 170.0f;

    // Row 87: cell 0 radius, cell 1 centre height.
    ActBinChunk chunk = MakeActBinParam(40, 150, 1, 1, 1);
    ActBinRow& kind = chunk.m_records[0].m_rows[1];
    ASSERT_EQ(kind.m_type, 87);
    kind.m_cells[0] = {45, "45"};
    kind.m_cells[1] = {120, "120"};
    const std::vector<uint8_t> actBin = WriteActBin({chunk});
    CAcnManager data;
    ASSERT_TRUE(data.ReadChunks(actBin.data(), int32_t(actBin.size())));
    const uint8_t* row = AcnFindRecordRow(data.GetParamRecord(0), 87, 0);
    ASSERT_NE(row, nullptr);
    CRigidOff fromRow(&m_model, row);
    EXPECT_EQ(fromRow.GetRadius(), 45.0f);
    EXPECT_EQ(fromRow.GetCentreHeight(), 120.0f);
    EXPECT_FALSE(fromRow.IsActive());
    fromRow.Activate();
    EXPECT_TRUE(fromRow.IsActive());
    fromRow.Deactivate();
    EXPECT_FALSE(fromRow.IsActive());

    kind.m_cells[0] = {0, "0"};  // no radius: the mesh decides
    const std::vector<uint8_t> noRadius = WriteActBin({chunk});
    CAcnManager zero;
    ASSERT_TRUE(zero.ReadChunks(noRadius.data(), int32_t(noRadius.size())));
    CRigidOff fromZero(&m_model, AcnFindRecordRow(zero.GetParamRecord(0), 87, 0));
    EXPECT_FLOAT_EQ(fromZero.GetRadius(), 10.0f);
    CRigidOff fromBounds(&m_model, nullptr);
    EXPECT_FLOAT_EQ(fromBounds.GetRadius(), 10.0f) << "a quarter of the upper x, not of the width";
    EXPECT_FLOAT_EQ(fromBounds.GetCentreHeight(), 85.0f);
    m_instances[0]->setBounds(bounds == &own ? nullptr : bounds);
}

}  // namespace
