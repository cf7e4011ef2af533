// Meshes: records of the asset's instances (or of one), shown and hidden
// through their bounds or their LOD groups, in and out of the render world;
// clones with their own instances, materials and groups; part display from
// the part table; material colour, alpha, blend and rim from the backup;
// joints found by name, scaled, and their matrices; the throttle.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "AllocationCountingNew.h"
#include "AtMesh.h"
#include "ModelTestSupport.h"
#include "PartDisplay.h"
#include "Scene/ZodivWorld.h"
#include "SwingSet.h"

namespace {

using namespace modeltest;
using Zodiv::PRendering::PMeshInstanceBounds;

// Tests here begin with three instances in m_instances and a running render world. They make the
// asset themselves, since the second argument of MakeAsset decides between drawing the asset's own
// instances (0) and drawing clones (3 in the clone test).
class Meshes : public ModelFixture {
protected:
    // A failed assertion here skips the test body, but gtest still runs TearDown.
    void SetUp() override {
        m_slot = Load("heroine", MakeSampleHeroine());
        BuildModel(MeshOf(m_slot), 3);
        ASSERT_EQ(m_renderWorld.initialize(), Zodiv::PE_NOERR);
    }
    // The meshes are locals of the test bodies, so their destructors have run before the world is
    // terminated.
    void TearDown() override { m_renderWorld.terminate(); }

    // Counts one type of object across the world's clusters, so it measures whether a mesh's
    // bounds were added or taken out whatever else those clusters hold.
    uint32_t BoundsInWorld() const {
        return m_renderWorld.getInstanceCount(Zodiv::GetTypeDescriptor<PMeshInstanceBounds>());
    }

    int32_t m_slot = -1;
    Zodiv::PWorld m_renderWorld;
};

TEST_F(Meshes, AnOriginalMeshDrawsTheAssetsInstancesStartingHiddenOutOfTheScene) {
    MakeAsset(m_slot, 0);
    CAtOrgMesh mesh(Entry());
    ASSERT_EQ(mesh.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // Record i wraps instance i itself, not a copy, and the mesh puts its own bounds record in
        // the instance's m_bounds.
        EXPECT_EQ(mesh.GetMeshInstance(i), m_instances[size_t(i)]);
        ASSERT_NE(mesh.GetInstanceBounds(i), nullptr);
        EXPECT_EQ(m_instances[size_t(i)]->m_bounds, mesh.GetInstanceBounds(i)) << "our bounds stand for it";
        EXPECT_FALSE(mesh.IsInstanceShown(i));
    }
    // An index one past the end and a negative one both answer null, so callers can probe without
    // checking the count first.
    EXPECT_EQ(mesh.GetMeshInstance(3), nullptr);
    EXPECT_EQ(mesh.GetMeshInstance(-1), nullptr);
    EXPECT_FALSE(mesh.IsInScene());
    EXPECT_EQ(mesh.GetFlags() & CAtMesh::FLAG_CHAIN_RESET, CAtMesh::FLAG_CHAIN_RESET);
    EXPECT_EQ(mesh.GetSkinnedInstance(), m_instances[0]);
    ASSERT_NE(mesh.GetSwingSet(), nullptr);
    EXPECT_TRUE(mesh.GetSwingSet()->IsReady()) << "the heroine's swing block";
    EXPECT_EQ(mesh.GetSwingSet()->GetChainCount(), 1);

    // Entering the scene both adds the bounds to the world and shows the three records; no
    // ShowInstance call is needed. Leaving undoes both.
    mesh.SetInScene(true, &m_renderWorld);
    EXPECT_TRUE(mesh.IsInScene());
    EXPECT_TRUE(mesh.IsAnyInstanceShown());
    EXPECT_EQ(BoundsInWorld(), 3u);
    mesh.HideInstance(1);
    EXPECT_TRUE(mesh.IsInstanceShown(0));
    EXPECT_FALSE(mesh.IsInstanceShown(1));
    // A hidden record is one whose bounds point at no instance. The record keeps the instance
    // itself, which is how ShowInstance can put the pointer back.
    EXPECT_EQ(mesh.GetInstanceBounds(1)->m_meshInstance, nullptr);
    mesh.ShowInstance(1);
    EXPECT_EQ(mesh.GetInstanceBounds(1)->m_meshInstance, m_instances[1]);
    mesh.SetInScene(false, &m_renderWorld);
    EXPECT_FALSE(mesh.IsAnyInstanceShown());
    EXPECT_EQ(BoundsInWorld(), 0u);
}

TEST_F(Meshes, AMeshIndexBuildsOneRecordForThatInstanceAndTheBoundsGoBackAfterwards) {
    MakeAsset(m_slot, 0);
    // The pointer is kept from before the mesh exists, to compare once the mesh's destructor has
    // run at the end of the inner scope.
    PMeshInstanceBounds* before = m_instances[2]->m_bounds;
    {
        CAtOrgMesh mesh(Entry(2));
        ASSERT_EQ(mesh.GetCount(), 1);
        // Records are numbered from 0 within the mesh, not by the asset's index: instance 2 is
        // record 0 here and record 1 does not exist.
        EXPECT_EQ(mesh.GetMeshInstance(0), m_instances[2]);
        EXPECT_EQ(mesh.GetMeshInstance(1), nullptr);
        EXPECT_EQ(mesh.GetSkinnedInstance(), m_instances[2]);
        // Index 7 lies beyond the three instances. The result is a mesh with no records that still
        // answers queries, not a failed construction.
        CAtOrgMesh none(Entry(7));
        EXPECT_EQ(none.GetCount(), 0);
        EXPECT_FALSE(none.IsAnyInstanceShown());
    }
    EXPECT_EQ(m_instances[2]->m_bounds, before);
}

TEST_F(Meshes, WithLodGroupsShowingSwitchesLevelSelectionInsteadOfTheBounds) {
    Zodiv::PLOD::PLODGroup* group = Zodiv::PLOD::CreateLODGroup(&m_model, 2);
    ASSERT_NE(group, nullptr);
    // Level 0 takes instance 1 and level 1 takes instance 2. Instance 0 stays outside the group on
    // purpose, so that both ways of showing can be seen in one mesh.
    for (uint32_t l = 0; l < 2; ++l) {
        ASSERT_EQ(group->m_levels[l].m_meshInstances.resize(1), Zodiv::PE_NOERR);
        group->m_levels[l].m_meshInstances[0] = m_instances[l + 1];
    }
    MakeAsset(m_slot, 0);
    CAtOrgMesh mesh(Entry());
    ASSERT_EQ(mesh.GetLodGroupCount(), 1);
    EXPECT_FALSE(group->m_isEnabled) << "hidden at construction";
    mesh.SetInScene(true, &m_renderWorld);
    EXPECT_TRUE(group->m_isEnabled);
    // The bounds are the groups' business: their instances wait for the next
    // level selection; the instance outside the groups is drawn.
    EXPECT_EQ(mesh.GetInstanceBounds(0)->m_meshInstance, m_instances[0]);
    EXPECT_EQ(mesh.GetInstanceBounds(1)->m_meshInstance, nullptr);
    EXPECT_EQ(mesh.GetInstanceBounds(2)->m_meshInstance, nullptr);
    // Instance 0 is not in the group, yet hiding it disables the group: with LOD groups the switch
    // works on the groups and not on the one record named.
    mesh.HideInstance(0);
    EXPECT_FALSE(group->m_isEnabled);
}

TEST_F(Meshes, ACloneMeshDrawsCopiesWithItsOwnMaterialsAndGroups) {
    Zodiv::PLOD::PLODGroup* group = Zodiv::PLOD::CreateLODGroup(&m_model, 2);
    ASSERT_NE(group, nullptr);
    for (uint32_t l = 0; l < 2; ++l) {
        ASSERT_EQ(group->m_levels[l].m_meshInstances.resize(1), Zodiv::PE_NOERR);
        group->m_levels[l].m_meshInstances[0] = m_instances[l + 1];
    }
    MakeAsset(m_slot, 3);
    // The factory returns a heap object that the caller owns. The checks go through the base
    // class, so they cover what users of either kind of mesh see.
    std::unique_ptr<CAtMesh> mesh(CreateAtMesh(Entry()));
    ASSERT_NE(dynamic_cast<CAtCloneMesh*>(mesh.get()), nullptr) << "the clone flag chooses the kind";
    ASSERT_EQ(mesh->GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        PMeshInstance* clone = mesh->GetMeshInstance(i);
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, m_instances[size_t(i)]);
        // Geometry is shared and materials are not: the clone points at the same m_mesh but at a
        // material set, and materials, of its own. Tinting one actor therefore leaves others of
        // the same asset alone.
        EXPECT_EQ(clone->m_mesh, m_instances[size_t(i)]->m_mesh);
        ASSERT_NE(clone->m_materialSet, m_instances[size_t(i)]->m_materialSet) << "a set of its own";
        EXPECT_NE(clone->m_materialSet->getMaterial(0), m_instances[size_t(i)]->m_materialSet->getMaterial(0));
        EXPECT_EQ(Colour(clone->m_materialSet->getMaterial(0)), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    }
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The colour multiplies the base grey: 0.5 x 1 = 0.5 for red, 0.5 x 0 = 0 for green and blue,
    // and alpha 1.
    mesh->SetMaterialColour(red);
    EXPECT_EQ(Colour(mesh->GetMeshInstance(0)->m_materialSet->getMaterial(0)),
              (std::array<float, 4>{0.5f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(Colour(m_instances[0]->m_materialSet->getMaterial(0)), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}))
        << "the asset's material is untouched";
    // The group copy points at the clones; the asset's keeps its instances.
    Zodiv::PLOD::PLODGroup* copy = mesh->GetLodGroup(0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, group);
    // Copied levels are matched by instance index: level 0 held asset instance 1, so the copy's
    // level 0 holds clone 1. The clone's m_lodLevel must point back into the copy too, or it would
    // follow the asset's level selection.
    EXPECT_EQ(copy->m_levels[0].m_meshInstances[0], mesh->GetMeshInstance(1));
    EXPECT_EQ(copy->m_levels[1].m_meshInstances[0], mesh->GetMeshInstance(2));
    EXPECT_EQ(mesh->GetMeshInstance(1)->m_lodLevel, &copy->m_levels[0]);
    EXPECT_EQ(group->m_levels[0].m_meshInstances[0], m_instances[1]);
    mesh->SetInScene(true, &m_renderWorld);
    EXPECT_TRUE(copy->m_isEnabled);
    mesh->SetInScene(false, &m_renderWorld);
}

TEST_F(Meshes, PartsAreShownAndHiddenByGroupOnTheNextUpdateInTheScene) {
    MakeAsset(m_slot, 0);
    CAtOrgMesh mesh(Entry());
    ASSERT_TRUE(mesh.HasPartTable());
    // The second argument -1 asks for the group as a whole, while 0 or more asks for one part.
    EXPECT_TRUE(mesh.HasPartGroup("head", -1));
    EXPECT_TRUE(mesh.HasPartGroup("head", 0));
    EXPECT_FALSE(mesh.HasPartGroup("tail", -1));
    mesh.SetInScene(true, &m_renderWorld);
    // A countdown above zero is set first, so that the drop to 0 below can only come from the part
    // request.
    mesh.SetThrottleCountdown(0.75f);
    ASSERT_TRUE(mesh.SetPartDisplay("head", false, -1));
    EXPECT_EQ(mesh.GetThrottleCountdown(), 0.0f) << "the request is applied at the next update";
    ASSERT_TRUE(mesh.SetPartDisplay("torso", false, 1));
    // A request just marks the state; ApplyPartDisplay turns HIDE_REQUESTED into HIDDEN. Head is a
    // segment inside record 0, torso the whole instance of record 1, which is why one is read by
    // segment state and the other by instance state.
    EXPECT_EQ(mesh.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::HIDE_REQUESTED);
    mesh.ApplyPartDisplay();
    EXPECT_EQ(mesh.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::HIDDEN);
    EXPECT_EQ(mesh.GetPartDisplay(1)->GetInstanceState(), vor::zodiv::PartDisplay::HIDDEN);
    EXPECT_EQ(mesh.GetPartDisplay(2)->GetInstanceState(), vor::zodiv::PartDisplay::SHOWN);
    ASSERT_TRUE(mesh.SetPartDisplay("all", true, -1));
    mesh.ApplyPartDisplay();
    EXPECT_EQ(mesh.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::SHOWN);
    EXPECT_EQ(mesh.GetPartDisplay(1)->GetInstanceState(), vor::zodiv::PartDisplay::SHOWN);

    // Out of the scene a request waits.
    mesh.SetPartDisplay("head", false, -1);
    mesh.SetInScene(false, &m_renderWorld);
    mesh.ApplyPartDisplay();
    EXPECT_EQ(mesh.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::HIDE_REQUESTED);

    // Another mesh copies part i of record i.
    CAtOrgMesh other(Entry());
    other.SetInScene(true, &m_renderWorld);
    // The source still holds an unapplied hide request for the head at this point. The copy takes
    // it as hidden, and the other mesh, being in the scene, can apply it at once.
    other.CopyPartDisplay(mesh);
    other.ApplyPartDisplay();
    EXPECT_EQ(other.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::HIDDEN)
        << "a part requested hidden counts as not shown";
    EXPECT_EQ(other.GetPartDisplay(1)->GetInstanceState(), vor::zodiv::PartDisplay::SHOWN);
}

TEST_F(Meshes, WithoutAPartTableNothingIsRequested) {
    ActorPackageSource source = MakeSampleHeroine();
    // The blobs carry both the part table and the swing block, so clearing them takes away the two
    // together.
    source.m_blobs.clear();
    const int32_t bare = Load("bare", source);
    MakeAsset(bare, 0);
    CAtOrgMesh mesh(Entry());
    EXPECT_FALSE(mesh.HasPartTable());
    EXPECT_FALSE(mesh.SetPartDisplay("all", false, -1));
    EXPECT_FALSE(mesh.HasPartGroup("head", -1));
    ASSERT_NE(mesh.GetSwingSet(), nullptr);
    EXPECT_FALSE(mesh.GetSwingSet()->IsReady()) << "an empty set without a swing block";
}

TEST_F(Meshes, MaterialColourAndAlphaActOnTheBackedUpColours) {
    MakeAsset(m_slot, 0);
    CAtOrgMesh mesh(Entry());
    // The two materials differ in instance and in slot, so a change that reached just the first
    // instance or just material 0 would show.
    PMaterial* first = m_instances[0]->m_materialSet->getMaterial(0);
    PMaterial* second = m_instances[2]->m_materialSet->getMaterial(1);
    ASSERT_NE(mesh.GetBackup(0), nullptr);
    EXPECT_EQ(mesh.GetBackup(0)->m_colourCount, 2);
    // The steps run in order on one mesh. The first turns base 0.5 into 0.5 x 0.5 = 0.25 for red;
    // the third gives 0.5 again and not 0.25, which shows that a colour starts from the backup and
    // not from the last result.
    struct Step {
        const char* what;
        std::array<float, 4> colour;  // the mesh's colour (alpha: SetAlpha only)
        bool alphaOnly;
        std::array<float, 4> first, second;
    } steps[] = {
        {"colour", {0.5f, 1.0f, 2.0f, 1.0f}, false, {0.25f, 0.5f, 1.0f, 1.0f}, {0.125f, 0.25f, 0.5f, 1.0f}},
        {"alpha", {0.0f, 0.0f, 0.0f, 0.25f}, true, {0.25f, 0.5f, 1.0f, 0.25f}, {0.125f, 0.25f, 0.5f, 0.25f}},
        {"colour again", {1.0f, 1.0f, 1.0f, 0.5f}, false, {0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.5f}},
    };
    for (const Step& step : steps) {
        // SetAlpha keeps the tint of the step before and replaces alpha alone; the zeros in that
        // row's colour are not used.
        if (step.alphaOnly)
            mesh.SetAlpha(step.colour[3]);
        else
            mesh.SetMaterialColour(step.colour.data());
        EXPECT_EQ(Colour(first), step.first) << step.what;
        EXPECT_EQ(Colour(second), step.second) << step.what;
    }
    mesh.ResetMaterialColour();
    EXPECT_EQ(Colour(first), (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    // A blend at weight 0.5 toward red: base + (base x c - base) x 0.5, alpha kept.
    // Tints run every frame of a fight: neither allocates.
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    const int64_t before = testsupport::CountAllocations();
    // For green: 0.5 + (0.5 x 0 - 0.5) x 0.5 = 0.25. Red stays at 0.5, because its factor is 1.
    // The fourth value is the weight, so alpha remains 1.
    mesh.BlendMaterialColour(red);
    mesh.SetRimPower(1.5f);
    EXPECT_EQ(testsupport::CountAllocations(), before);
    EXPECT_EQ(Colour(first), (std::array<float, 4>{0.5f, 0.25f, 0.25f, 1.0f}));
    // The power scales the backed-up rim: 2 x 1.5 = 3 for the first material and 4 x 1.5 = 6 for
    // the second.
    EXPECT_FLOAT_EQ(Rim(first), 3.0f);
    EXPECT_FLOAT_EQ(Rim(second), 6.0f);
    mesh.RestoreRim();
    EXPECT_FLOAT_EQ(Rim(first), 2.0f);
}

TEST_F(Meshes, JointsAreFoundByNameAndAScaleGrowsTheirSubtreeEveryRecompute) {
    MakeAsset(m_slot, 0);
    CAtOrgMesh mesh(Entry());
    ASSERT_NE(mesh.GetJointTable(), nullptr);
    EXPECT_EQ(mesh.FindJoint("Root"), 0);
    EXPECT_EQ(mesh.FindJoint("Tip"), 1);
    EXPECT_EQ(mesh.FindJoint("Hand"), -1);
    Zodiv::PWorldMatrix place;
    place.setMatrix(Matrix4::translation(Vector3(10.0f, 0.0f, 0.0f)));
    mesh.SetWorldMatrix(&place);
    EXPECT_EQ(m_instances[1]->m_localToWorldMatrix, &place);
    EXPECT_EQ(mesh.GetInstanceBounds(1)->m_worldMatrix, &place);
    mesh.RecomputeJoints();
    Matrix4 tip;
    ASSERT_TRUE(mesh.GetJointWorldMatrix("Tip", &tip));
    // The root stands at height 0, so this is the tip's distance above it and the measure for the
    // doubled heights below.
    const float height = tip.getTranslation().getY();
    EXPECT_GT(height, 0.0f);
    EXPECT_FLOAT_EQ(tip.getTranslation().getX(), 10.0f);
    EXPECT_FALSE(mesh.GetJointWorldMatrix("Hand", &tip));
    EXPECT_EQ(tip.getTranslation().getX(), 0.0f) << "identity for a missing joint";

    const float twice[3] = {2.0f, 2.0f, 2.0f};
    mesh.SetJointScale(mesh.FindJoint("Root"), twice);
    // Two passes, because a scale applied to its own earlier result would give 4 x height in the
    // second.
    for (int pass = 0; pass < 2; ++pass) {
        // The animation rewrites the palette each frame; the scale acts on top.
        mesh.ResetFacial();
        mesh.RecomputeJoints();
        ASSERT_TRUE(mesh.GetJointWorldMatrix("Tip", &tip));
        EXPECT_NEAR(tip.getTranslation().getY(), 2.0f * height, 1e-3f) << "pass " << pass;
        EXPECT_NEAR(tip.getTranslation().getX(), 10.0f, 1e-4f);
    }
    Matrix4 model;
    ASSERT_TRUE(mesh.GetJointModelMatrix(1, &model));
    EXPECT_NEAR(model.getTranslation().getY(), 2.0f * height, 1e-3f);
    EXPECT_FALSE(mesh.GetJointModelMatrix(5, &model));

    // Two joints need three entries: the world matrix comes first and joint i follows at i + 1, so
    // the tip, joint 1, is entry 2.
    Matrix4 pose[3];
    ASSERT_TRUE(mesh.CopyJointMatrices(pose, 3));
    EXPECT_FLOAT_EQ(pose[0].getTranslation().getX(), 10.0f) << "entry 0 is the root's world matrix";
    EXPECT_NEAR(pose[2].getTranslation().getY(), 2.0f * height, 1e-3f);

    // A point one unit below the scaled tip. FindNearestJoint answers with the joint's position,
    // not the point's.
    const float near[3] = {10.0f, 2.0f * height - 1.0f, 0.0f};
    float found[3];
    ASSERT_TRUE(mesh.FindNearestJoint(near, found));
    EXPECT_NEAR(found[1], 2.0f * height, 1e-3f);
    const float low[3] = {10.0f, 1.0f, 0.0f};
    ASSERT_TRUE(mesh.FindNearestJoint(low, found));
    EXPECT_NEAR(found[1], 0.0f, 1e-4f) << "the root";

    CJointHandle handle = mesh.MakeJointHandle("Tip");
    EXPECT_TRUE(handle.IsValid());
    EXPECT_NEAR(handle.GetWorldMatrix().getTranslation().getY(), 2.0f * height, 1e-3f);
    EXPECT_FALSE(mesh.MakeJointHandle("Hand").IsValid());
    // The matrix is declared after the mesh and so is destroyed before it; the mesh must let go of
    // the pointer first.
    mesh.SetWorldMatrix(nullptr);
}

// A parent index below the root's -1 (a corrupt mesh) hangs the joint from
// the root, as a later joint does, instead of reading before the table.
TEST_F(Meshes, AParentBelowTheRootHangsTheJointFromTheRoot) {
    MakeAsset(m_slot, 0);
    Matrix4 expected;
    // Points into the asset's mesh, not into the CAtOrgMesh, so it stays usable after the inner
    // scope ends.
    Zodiv::PArray<int32_t>* parents = nullptr;
    {
        CAtOrgMesh mesh(Entry());
        ASSERT_NE(mesh.GetJointTable(), nullptr);
        parents = &mesh.GetJointTable()->GetInstance()->m_mesh->m_matrixParents;
        ASSERT_GE(parents->getCount(), 2u);
        (*parents)[1] = -1;
        mesh.RecomputeJoints();
        ASSERT_TRUE(mesh.GetJointModelMatrix(1, &expected));
    }
    // A fresh mesh for each value makes construction as well as the recompute run over the corrupt
    // parent.
    for (const int32_t corrupt : {-2, -1000, INT32_MIN}) {
        (*parents)[1] = corrupt;
        CAtOrgMesh mesh(Entry());
        mesh.RecomputeJoints();
        Matrix4 model;
        ASSERT_TRUE(mesh.GetJointModelMatrix(1, &model)) << corrupt;
        // The comparison is exact: a corrupt parent has to go through the same arithmetic as -1,
        // not merely land nearby.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_EQ(model.getElem(c, r), expected.getElem(c, r)) << corrupt;
    }
}

TEST_F(Meshes, AThrottledMeshSkipsItsRefreshWhileCountingDown) {
    MakeAsset(m_slot, 0);
    CAtOrgMesh mesh(Entry());
    mesh.SetInScene(true, &m_renderWorld);
    float radius = 0.0f;
    EXPECT_TRUE(mesh.GetBoundsRadius(&radius));
    EXPECT_GT(radius, 0.0f);
    mesh.SetThrottled(true);
    mesh.SetThrottleCountdown(0.5f);
    mesh.SetPartDisplay("head", false, 0);
    // The part request has just set the countdown to 0, so it is set again; otherwise the loop
    // would end at once.
    mesh.SetThrottleCountdown(0.5f);
    int32_t frames = 0;
    // GetBoundsRadius refuses while the countdown runs, which makes it the loop's condition: 0.5 s
    // at 60 ticks a second is 30 frames. The limit of 100 ends the loop if the countdown stands
    // still.
    while (!mesh.GetBoundsRadius(&radius) && frames < 100) {
        mesh.ApplyPartDisplay();
        EXPECT_EQ(mesh.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::HIDE_REQUESTED);
        mesh.ThrottleTick(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1) << "about half a second";
    mesh.ApplyPartDisplay();
    EXPECT_EQ(mesh.GetPartDisplay(0)->GetSegmentState(0), vor::zodiv::PartDisplay::HIDDEN);
    // With the countdown used up, this tick loads a new one. The lower limit, 59/60, allows for a
    // reload that already counts this tick.
    mesh.ThrottleTick(1.0f / 60.0f);
    EXPECT_GE(mesh.GetThrottleCountdown(), 59.0f / 60.0f - 1e-6f) << "reloaded with about a second";
    EXPECT_LE(mesh.GetThrottleCountdown(), 1.0f + 1e-6f);
    EXPECT_FALSE(mesh.GetBoundsRadius(&radius));
    mesh.SetInScene(false, &m_renderWorld);
}

}  // namespace
