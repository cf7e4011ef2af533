#pragma once
// Characters on a stage for the movement step: kinds compiled from the
// action-data text form over an empty model cluster (so that the model builds
// its body from the kind's row 87), placed, shown and put in free control,
// and frames that run the model's two passes and one simulation step as the
// actor driver and the update phase do.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../collision/CollisionTestSupport.h"
#include "ActionDataCompiler.h"
#include "ActorAsset.h"
#include "ActorTypes.h"
#include "EntityKinds.h"
#include "GameControl.h"
#include "GroupChara.h"
#include "Serialization/ZodivCluster.h"
#include "TAcrLogic.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "TaskTestSupport.h"

namespace casttest {

using collisiontest::Box;
using collisiontest::kEveryone;
using collisiontest::Surface;
using Vectormath::Aos::Vector3;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 40.0f;
constexpr float kCentre = 85.0f;
// The fall of t seconds from rest under the game's gravity: 2572.5 t^2.
constexpr float kHalfGravity = 2572.5f;

// The Param chunk of a kind: body row (radius 40, height 170, hit group,
// kind id) and row 87 (radius, centre height, team, -, entity type).
inline std::string CastParam(int32_t kind, float radius = kRadius, float centre = kCentre) {
    return "chunk Param\nrecord Param\nrow 0 40 170 1 " + std::to_string(kind) + "\nrow 87 " +
           std::to_string(static_cast<int32_t>(radius)) + "|- " + std::to_string(static_cast<int32_t>(centre)) +
           "|- 0|- 0|- 2\n";
}

// An actor kind over an empty model cluster.
class CastKind {
public:
    explicit CastKind(const std::string& text) : m_name("cast_kind") {
        std::string error;
        EXPECT_TRUE(CompileActionData(text, &m_bytes, &error)) << error;
        CAssetEntryParam param;
        param.m_name = &m_name;
        param.m_cluster = &m_cluster;
        m_asset = std::make_unique<CAcrAsset>(param);
        EXPECT_TRUE(m_asset->SetActionData(m_bytes.data(), static_cast<int32_t>(m_bytes.size())));
    }
    CAcrAsset* GetAsset() const { return m_asset.get(); }

private:
    CHash m_name;
    Zodiv::PCluster m_cluster;
    std::vector<uint8_t> m_bytes;
    std::unique_ptr<CAcrAsset> m_asset;
};

// The characters of a test and the kinds made for it; the characters go
// first, then their kinds, before the stage goes.
class CastSet {
public:
    ~CastSet() {
        for (TActor* actor : m_actors) delete actor;
    }

    const CastKind& AddKind(const std::string& text) {
        m_kinds.push_back(std::make_unique<CastKind>(text));
        return *m_kinds.back();
    }

    // Entity type 1 heroine, 2 enemy; shown, in pad control (the model in
    // free control) at the point facing yaw.
    TAcrCoreChara* Place(const CastKind& kind, int32_t type, float x, float y, float z, float yaw = 0.0f,
                         const char* actorName = "cast_actor") {
        const CHash name(actorName);
        CActorEntryParam param;
        param.m_asset = kind.GetAsset();
        param.m_typeCode = type;
        param.m_typeFromData = 0;
        TActor* actor = new TActor;
        actor->Build(name, param);
        m_actors.push_back(actor);
        auto* chara = static_cast<TAcrCoreChara*>(actor->GetEntity());
        if (chara->GetState() != nullptr) chara->GetState()->SetSwitchedOut(false);
        chara->RequestShow();
        chara->SetControlPhase(CONTROL_PAD);
        Move(chara, x, y, z, yaw);
        return chara;
    }

    static void Move(TAcrCoreChara* chara, float x, float y, float z, float yaw = 0.0f) {
        TAcrPhysics* physics = chara->GetPhysics();
        physics->SetPosition(x, y, z);
        physics->SetRotation(0.0f, yaw, 0.0f);
        physics->UpdateWorldMatrix();
        chara->GetCtrl()->SetFacingAngle(yaw);
        chara->GetCtrl()->SetTargetAngle(yaw);
    }

private:
    std::vector<std::unique_ptr<CastKind>> m_kinds;
    std::vector<TActor*> m_actors;
};

inline TActorCast* CastOf(TAcrCoreChara* chara) {
    return dynamic_cast<TActorCast*>(chara->GetModel());
}

inline Vector3 PositionOf(TAcrCoreChara* chara) {
    const float* p = chara->GetPhysics()->GetPosition();
    return Vector3(p[0], p[1], p[2]);
}

// The scaled frame time the components read.
inline void SetFrameTime(float dt) {
    testsupport::EventRecorder root;
    root.RunRoot(dt);
}

class CastStage : public collisiontest::CollisionTest {
protected:
    void TearDown() override {
        m_set.reset();
        collisiontest::CollisionTest::TearDown();
    }

    // One frame: the list pass of every character, then its motion pass with
    // the movement step, then the simulation step the side probes wait for.
    void Frame(const std::vector<TAcrCoreChara*>& charas, float dt = kDt) {
        SetFrameTime(dt);
        for (TAcrCoreChara* chara : charas) chara->GetModel()->UpdateAnimList();
        for (TAcrCoreChara* chara : charas) {
            chara->GetModel()->UpdateMotion(dt);
            chara->GetPhysics()->UpdateWorldMatrix();
        }
        Step();
    }

    // Frames in which the character asks to walk forward and sideways.
    void Walk(TAcrCoreChara* chara, int32_t frames, float forward, float side = 0.0f) {
        for (int32_t i = 0; i < frames; ++i) {
            chara->GetModel()->AddForwardMove(forward);
            chara->GetModel()->AddSideMove(side);
            Frame({chara});
        }
    }

    std::unique_ptr<CastSet> m_set = std::make_unique<CastSet>();
};

// The sample stage: a floor at 0 from -2000 to 2000; a wall whose face is at
// x = 1000 (z -500..500); a platform 20 high (a step) over x 300..500,
// z -1500..-1100; a raised block 500 high over x -1500..-1100, z 1100..1500
// whose +x edge (x = -1100) carries a cliff sheet; a slope rising from
// x = -800 (height 0) to x = -400 (height 200) over z -1500..-1100.
inline std::vector<Surface> CastSampleStage() {
    kzrtools::StageSurface slope;
    slope.m_vertices = {-800, 0, -1500, -400, 200, -1500, -400, 200, -1100, -800, 0, -1100};
    slope.m_indices = {0, 2, 1, 0, 3, 2};
    return {
        {kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND | kEveryone},
        {Box(Vector3(1000.25f, 150, 0), Vector3(0.25f, 150, 500)), COLL_ATTR_WALL | kEveryone},
        {Box(Vector3(400, 10, -1300), Vector3(100, 10, 200)), COLL_ATTR_GROUND | kEveryone},
        {Box(Vector3(-1300, 250, 1300), Vector3(200, 250, 200)), COLL_ATTR_GROUND | kEveryone},
        {Box(Vector3(-1099.75f, 600, 1300), Vector3(0.25f, 100, 200)), COLL_ATTR_CLIFF | kEveryone},
        {slope, COLL_ATTR_GROUND | kEveryone},
    };
}

}  // namespace casttest
