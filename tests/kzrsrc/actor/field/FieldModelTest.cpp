// The field model over the sample field: every surface read back from a ray
// hit (collision attributes and touch material), in both byte orders of its
// cluster; the touch switches and their single entry into the physics world;
// the copy following the actor or keeping its place; the field data
// registration; replacement and destruction; and refused cluster files.
#include <algorithm>
#include <cstring>

#include "../SampleFieldStage.h"
#include "FieldDataManager.h"
#include "Physics/ZodivPhysicsWorld.h"
#include "RayTest.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivSceneNode.h"
#include "Scene/ZodivWorld.h"
#include "Serialization/ZodivAssetReference.h"
#include "TAcrPhysics.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PPhysics;
using Vectormath::Aos::Vector3;

// Both player bits together. The sample surfaces carry this pair beside their own kind bit, so an
// expected value reads as kind | kEveryone.
constexpr uint32_t kEveryone = COLL_ATTR_PLAYER | COLL_ATTR_NONE_PLAYER;

// Gives the hit object as a rigid body, or null when the hit names no class or another one. The
// class descriptor is tested first because static_cast checks nothing at run time.
const PPhysicsRigidBody* HitBody(const PRaycastResult& result) {
    if (result.m_collisionObjectClassDescriptor == nullptr ||
        !result.m_collisionObjectClassDescriptor->isTypeOf(GetTypeDescriptor<PPhysicsRigidBody>()))
        return nullptr;
    return static_cast<const PPhysicsRigidBody*>(result.m_collisionObject);
}

// Counts by walking the world's linked list of models. A model whose bodies are switched off still
// counts, so this tells whether a copy has entered the world, while a ray tells whether its bodies
// can be hit.
int32_t ModelsIn(const PPhysicsWorld& world) {
    int32_t n = 0;
    for (PPhysicsModel* model = world.m_models; model != nullptr; model = model->m_next) ++n;
    return n;
}

// A ray at each surface of the sample field and what it must read there.
struct SurfaceProbe {
    const char* surface;
    Vector3 from, to;
    // Compared through AlongRay, so a probe's from and to must differ on one axis only.
    float at;  // the hit's coordinate along the ray's changing axis
    uint32_t attributes;
    // Expected low 16 bits of the body's game attributes; the collision attributes sit in the high
    // 16.
    int32_t touch;
};
// The order matters: tests pick the ground as entry 0 and the wall as entry 3, and one of them
// pairs entry 3 with surface 3 of the field source. The count matters too, as it is compared with
// the number of copied mesh instances.
const SurfaceProbe kSurfaces[] = {
    {"ground", Vector3(-800, 100, -800), Vector3(-800, -100, -800), 0.0f, COLL_ATTR_GROUND | kEveryone, 2},
    {"slope", Vector3(400, 300, 0), Vector3(400, -100, 0), 100.0f, COLL_ATTR_GROUND | kEveryone, 5},
    {"step", Vector3(-500, 100, 0), Vector3(-500, -100, 0), 20.0f, COLL_ATTR_GROUND | kEveryone, 3},
    {"wall", Vector3(0, 100, 0), Vector3(0, 100, 1000), 600.0f, COLL_ATTR_WALL | kEveryone, 6},
    {"cliff", Vector3(900, 100, -600), Vector3(1100, 100, -600), 1000.0f, COLL_ATTR_CLIFF | kEveryone, 8},
    {"lowland", Vector3(2000, 0, 2000), Vector3(2000, -900, 2000), -500.0f, COLL_ATTR_GROUND | kEveryone, 7},
    {"screen", Vector3(0, 100, -700), Vector3(0, 100, -1000), -800.0f, COLL_ATTR_CAM | kEveryone, 6},
};

// Picks the coordinate on the axis where the ray's ends differ, trying X, then Z, and falling back
// to Y. For the cliff, 1100 - 900 leaves 200 on X, so the hit's X is returned and compared with
// 1000.
float AlongRay(const SurfaceProbe& probe, const Vector3& point) {
    const Vector3 d = probe.to - probe.from;
    if (std::fabs(d.getX()) > 0.0f) return point.getX();
    if (std::fabs(d.getZ()) > 0.0f) return point.getZ();
    return point.getY();
}

// Probes the surfaces in the given world, which needs the field's touch switched on. A failed
// ASSERT leaves this helper alone and the calling test runs on, so the text passed in what is what
// tells several calls in one test apart.
void ExpectSurfaces(PPhysicsWorld* world, const char* what) {
    for (const SurfaceProbe& probe : kSurfaces) {
        PRaycastResult result;
        ASSERT_TRUE(RayTestGround(world, probe.from, probe.to, &result)) << what << ": " << probe.surface;
        EXPECT_NEAR(AlongRay(probe, result.m_contactPoint.getXYZ()), probe.at, 0.01f) << what << ": " << probe.surface;
        EXPECT_EQ(GetHitAttributes(result), probe.attributes) << what << ": " << probe.surface;
        const PPhysicsRigidBody* body = HitBody(result);
        ASSERT_NE(body, nullptr) << probe.surface;
        // The mask drops the attribute half of the word. The wall's word is (COLL_ATTR_WALL |
        // kEveryone) << 16 | 6, which leaves 6 here.
        EXPECT_EQ(int32_t(body->m_gameAttributes & 0xFFFF), probe.touch) << what << ": " << probe.surface;
    }
}

using FieldModel = SampleFieldTest;

TEST_F(FieldModel, EverySurfaceReadsBackItsAttributesAndTouchMaterialInBothByteOrders) {
    ExpectSurfaces(&world(), "as written");
    // The old stage must go before the next is built: published ids are unique in the process, and
    // a plain assignment would construct the new stage while the old one still held them.
    m_stage.reset();
    EXPECT_EQ(ModelsIn(world()), 0) << "the field's models leave the world with it";
    PRaycastResult result;
    EXPECT_FALSE(RayTestGround(&world(), kSurfaces[0].from, kSurfaces[0].to, &result));
    // The first argument shows the field at once, the second writes its cluster in the other byte
    // order.
    m_stage = std::make_unique<SampleFieldStage>(true, true);
    ASSERT_EQ(m_stage->GetResult(), PE_NOERR);
    ExpectSurfaces(&world(), "other byte order");
    // The scene's ray helpers read the same words through the game world.
    Vector3 out(0.0f), from(0, 100, 0);
    EXPECT_TRUE(RayTestAttributes(out, from, Vector3(0, 100, 1000), GetPhysicsWorld(), COLL_ATTR_WALL));
    // The wall stands at z 600, but this helper's point lies one unit nearer the ray's start,
    // hence 599.
    EXPECT_NEAR(out.getZ(), 599.0f, 0.01f);
}

// Two measures are kept apart here: the model count must stay at 1 through the switches, while the
// ray must hit or miss with them.
TEST_F(FieldModel, TheFirstTouchEntersTheWorldOnceAndLaterSwitchesOnlyEnableTheBodies) {
    TAtFieldMdl* field = m_stage->GetFieldModel();
    EXPECT_TRUE(field->IsTouchEnabled());
    EXPECT_FALSE(field->IsFirstEnablePending());
    EXPECT_EQ(ModelsIn(world()), 1);
    const SurfaceProbe& wall = kSurfaces[3];
    PRaycastResult result;

    // The entity's built-in actions switch it.
    const CHash off("ATN_OFF_TOUCH"), on("ATN_ON_TOUCH");
    // No frame is run before the checks that follow, so the action has to take effect inside the
    // call.
    m_stage->GetActor()->SendAction(&off, false, false, 1.0f, false);
    EXPECT_FALSE(field->IsTouchEnabled());
    EXPECT_FALSE(RayTestGround(&world(), wall.from, wall.to, &result)) << "bodies out of the world";
    EXPECT_EQ(ModelsIn(world()), 1) << "the models stay";
    m_stage->GetActor()->SendAction(&on, false, false, 1.0f, false);
    // The touch is already on from the action above; asking again must not enter the model a
    // second time.
    field->SetTouch(true);
    EXPECT_EQ(ModelsIn(world()), 1);
    EXPECT_TRUE(RayTestGround(&world(), wall.from, wall.to, &result));

    // Hiding the actor switches the touch off with the meshes.
    m_stage->GetActor()->GetEntity()->RequestHide();
    EXPECT_FALSE(field->IsTouchEnabled());
    EXPECT_FALSE(RayTestGround(&world(), wall.from, wall.to, &result));
    m_stage->GetActor()->GetEntity()->RequestShow();
    EXPECT_TRUE(RayTestGround(&world(), wall.from, wall.to, &result));
}

TEST_F(FieldModel, AFieldNotYetShownHasItsCopyOutsideTheWorld) {
    m_stage.reset();
    // Built but not shown: the collision copy exists, yet it waits outside the world for its first
    // touch.
    m_stage = std::make_unique<SampleFieldStage>(false);
    ASSERT_EQ(m_stage->GetResult(), PE_NOERR);
    TAtFieldMdl* field = m_stage->GetFieldModel();
    ASSERT_NE(field->GetCollisionCluster(), nullptr);
    EXPECT_FALSE(field->IsTouchEnabled());
    EXPECT_TRUE(field->IsFirstEnablePending());
    EXPECT_EQ(ModelsIn(world()), 0);
    field->SetTouch(true);
    EXPECT_EQ(ModelsIn(world()), 1);
    EXPECT_FALSE(field->IsFirstEnablePending());
}

// Runs the same moves twice, following and fixed. The sample ground lies at height 0, so a
// following copy is hit at the actor's own height and a fixed one stays at 0.
TEST_F(FieldModel, TheCopyFollowsTheActorUnlessItsCollisionIsFixed) {
    for (const bool fixed : {false, true}) {
        m_stage.reset();
        kzrtools::FieldSource source = kzrtools::MakeSampleField();
        std::vector<uint8_t> file;
        ASSERT_EQ(kzrtools::WriteFieldCluster(source, file), PE_NOERR);
        PResult loaded = PE_NOERR;
        // Declared before the asset that points to it, so at the end of a pass the asset is
        // destroyed first and the cluster after it. That also frees the published ids for the
        // second pass.
        std::unique_ptr<PCluster> cluster = kzrtools::LoadFieldCluster(file, &loaded);
        ASSERT_NE(cluster, nullptr) << loaded;
        CHash name("moving_field");
        CAssetEntryParam assetParam;
        assetParam.m_name = &name;
        assetParam.m_cluster = cluster.get();
        assetParam.m_physicsCluster = cluster.get();
        assetParam.m_fixedCollision = fixed ? 1 : 0;
        assetParam.m_copyFlags = 0;
        auto asset = std::make_unique<CAcrAsset>(assetParam);
        CActorEntryParam param;
        param.m_asset = asset.get();
        param.m_typeCode = ENTITY_FIELD;
        param.m_typeFromData = 0;
        auto* actor = new TActor;
        actor->Build(name, param);
        TAcrPhysics* physics = actor->GetEntity()->GetPhysics();
        // Placed before the first show, so the entry into the world itself has to pick up the
        // height of 50.
        physics->SetPosition(0.0f, 50.0f, 0.0f);
        actor->GetEntity()->RequestShow();
        auto* field = static_cast<TAtFieldMdl*>(actor->GetEntity()->GetModel()->GetAtModel());
        EXPECT_EQ(field->IsFixedCollision(), fixed);

        PRaycastResult result;
        // Long enough to cross the heights tested: 0, 50 and 120.
        const Vector3 from(-800, 300, -800), to(-800, -300, -800);
        ASSERT_TRUE(RayTestGround(&world(), from, to, &result));
        EXPECT_NEAR(result.m_contactPoint.getY(), fixed ? 0.0f : 50.0f, 0.01f) << "entered where the actor stands";

        // Moved: the bodies take the new place as their initial state, and a reset puts them there.
        physics->SetPosition(0.0f, 120.0f, 0.0f);
        field->RefreshBodyTransforms();
        field->ResetBodies();
        ASSERT_TRUE(RayTestGround(&world(), from, to, &result));
        EXPECT_NEAR(result.m_contactPoint.getY(), fixed ? 0.0f : 120.0f, 0.01f) << (fixed ? "fixed" : "following");
        // Deleted by hand while its asset and cluster are still alive, and before the count that
        // checks its models left the world.
        delete actor;
        EXPECT_EQ(ModelsIn(world()), 0);
    }
}

TEST_F(FieldModel, ShowingRegistersTheMeshClusterAsFieldData) {
    CFieldDataManager fields;
    SetFieldDataManager(&fields);
    // The fixture's stage was shown before this manager was set, so a new one is built to see the
    // registration happen.
    m_stage.reset();
    m_stage = std::make_unique<SampleFieldStage>();
    EXPECT_EQ(fields.GetCount(), 1);
    m_stage->GetActor()->GetEntity()->RequestHide();
    EXPECT_EQ(fields.GetCount(), 0);
    m_stage->GetActor()->GetEntity()->RequestShow();
    EXPECT_EQ(fields.GetCount(), 1);
    m_stage.reset();
    EXPECT_EQ(fields.GetCount(), 0) << "a destroyed field leaves the registry";
    // The manager is a local of this test, so the global pointer to it has to be cleared before it
    // goes out of scope.
    SetFieldDataManager(nullptr);
}

TEST_F(FieldModel, AReplacedCollisionTakesThePlaceOfTheOldInTheWorld) {
    TAtFieldMdl* field = m_stage->GetFieldModel();
    // The stage's cluster serves as the source of a fresh copy. With the touch on, the old copy
    // leaves and the new one enters within the call, so the count stays at 1 and does not rise to
    // 2.
    field->ReplaceCollision(m_stage->GetCluster());
    // The new copy may take the freed copy's address, so only the world tells them apart.
    EXPECT_NE(field->GetCollisionCluster(), nullptr);
    EXPECT_EQ(ModelsIn(world()), 1) << "the old copy left the world";
    EXPECT_TRUE(field->IsTouchEnabled());
    ExpectSurfaces(&world(), "replaced");

    // Replaced while untouched: the new copy enters with the next touch.
    field->SetTouch(false);
    // With the touch off, the old copy still leaves but the new one is held back, so the count
    // falls to 0.
    field->ReplaceCollision(m_stage->GetCluster());
    EXPECT_EQ(ModelsIn(world()), 0);
    field->SetTouch(true);
    EXPECT_EQ(ModelsIn(world()), 1);
    ExpectSurfaces(&world(), "replaced untouched");
}

TEST_F(FieldModel, ShowingTheTouchPutsTheCopiedMeshesIntoTheRenderWorld) {
    // A second scene world: the copy is shown there until it goes.
    m_stage.reset();
    PWorld scene;
    ASSERT_EQ(scene.initialize(), PE_NOERR);
    // Set before the stage is built, so that the field's show already uses this world.
    m_gameWorld->m_sceneWorld = &scene;
    m_stage = std::make_unique<SampleFieldStage>();
    TAtFieldMdl* field = m_stage->GetFieldModel();
    PCluster* copy = field->GetCollisionCluster();
    // Looks for the copy by address among the scene's clusters. The address holds while this stage
    // lives and its collision is not replaced.
    auto shown = [&] {
        for (PCluster* c = scene.firstCluster(); c != nullptr; c = scene.nextCluster(c))
            if (c == copy) return true;
        return false;
    };
    EXPECT_FALSE(shown()) << "collision is not drawn unless asked";
    const CHash showTouch("ATN_SHOW_TOUCH"), hideTouch("ATN_HIDE_TOUCH");
    m_stage->GetActor()->SendAction(&showTouch, false, false, 1.0f, false);
    EXPECT_TRUE(shown());
    m_stage->GetActor()->SendAction(&hideTouch, false, false, 1.0f, false);
    EXPECT_FALSE(shown());
    // Left shown on purpose, so that destroying the stage has to take a drawn copy out of the
    // scene as well.
    field->ShowTouch(true);
    m_stage.reset();
    EXPECT_EQ(scene.firstCluster(), nullptr) << "a destroyed field leaves the render world, copy and meshes";
    // The scene is a local of this test, while the game world belongs to the fixture and outlives
    // it.
    m_gameWorld->m_sceneWorld = nullptr;
}

TEST_F(FieldModel, WithoutACollisionClusterTheSwitchesDoNothing) {
    // Frees the published ids; otherwise the load below would be refused as a duplicate.
    m_stage.reset();
    std::vector<uint8_t> file;
    ASSERT_EQ(kzrtools::WriteFieldCluster(kzrtools::MakeSampleField(), file), PE_NOERR);
    std::unique_ptr<PCluster> cluster = kzrtools::LoadFieldCluster(file, nullptr);
    ASSERT_NE(cluster, nullptr);
    CHash name("bare_field");
    CAssetEntryParam assetParam;
    assetParam.m_name = &name;
    assetParam.m_cluster = cluster.get();
    // The physics cluster is left unset here, and that is what leaves the field without a
    // collision copy.
    assetParam.m_copyFlags = 0;
    CAcrAsset asset(assetParam);
    CActorEntryParam param;
    param.m_asset = &asset;
    param.m_typeCode = ENTITY_FIELD;
    param.m_typeFromData = 0;
    auto* actor = new TActor;
    actor->Build(name, param);
    actor->GetEntity()->RequestShow();
    auto* field = static_cast<TAtFieldMdl*>(actor->GetEntity()->GetModel()->GetAtModel());
    EXPECT_EQ(field->GetCollisionCluster(), nullptr);
    EXPECT_TRUE(field->IsTouchEnabled()) << "the switch keeps its state";
    field->ResetBodies();
    field->RefreshBodyTransforms();
    field->ShowTouch(true);
    EXPECT_EQ(ModelsIn(world()), 0);
    // The actor goes before the asset and the cluster it was built from, which are destroyed at
    // the end of the scope.
    delete actor;
}

// The highest index wins wherever it stands in the name: water before carpet still gives 7, not 0.
// A name without a known material gives 8, as do an empty one and null; touch_stone01 shows that
// the 00 is part of the match.
TEST(FieldTouch, TheHighestTouchMaterialNamedInTheFileNameWins) {
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {
        {"touch_carpet00.dds", 0}, {"stage/touch_flesh00.dds", 1}, {"touch_ground00.dds", 2},
        {"touch_metal00.dds", 3},  {"touch_plant00.dds", 4},        {"touch_sand00.dds", 5},
        {"touch_stone00.dds", 6},  {"touch_water00.dds", 7},        {"touch_sand00_touch_water00.dds", 7},
        {"touch_water00_touch_carpet00.dds", 7}, {"touch_stone01.dds", 8}, {"field_edge.dds", 8}, {"", 8},
        {nullptr, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(GetTouchMaterialIndex(c.name), c.index) << (c.name ? c.name : "null");
}

TEST_F(FieldModel, ABodyWithoutANamedMeshOrATextureGetsNoAttributes) {
    PCluster* cluster = m_stage->GetCluster();
    struct {
        const char* node;
        // Attributes in the high half, touch material in the low one. A bare 8 therefore means no
        // attributes and no known material.
        uint32_t word;
    } cases[] = {
        {"nowhere", 8u},
        {"wall", (COLL_ATTR_WALL | kEveryone) << 16 | 6u},
        {"lowland", (COLL_ATTR_GROUND | kEveryone) << 16 | 7u},
    };
    // The body is matched to its surface through the name of its target node, so a bare node
    // carrying the right name is enough here.
    for (const auto& c : cases) {
        PScene::PNode node;
        node.setName(c.node);
        PPhysicsRigidBody body;
        body.m_targetNode = &node;
        EXPECT_EQ(GetFieldTouchWord(cluster, &body), c.word) << c.node;
        body.m_targetNode = nullptr;
    }
    // A reference whose asset is no mesh instance of the cluster, whatever
    // class it names, is passed over.
    PAssetReference* wallMesh = PAssetReference::Find("sample_field/wall.mesh");
    ASSERT_NE(wallMesh, nullptr);
    // Kept so the reference can be restored: it belongs to the loaded field, while the stray node
    // put in its place lives on this test's stack.
    PBase* asset = wallMesh->m_asset;
    PScene::PNode stray;
    stray.setName("stray");
    wallMesh->m_asset = &stray;
    {
        PScene::PNode node;
        node.setName("wall");
        PPhysicsRigidBody body;
        body.m_targetNode = &node;
        EXPECT_EQ(GetFieldTouchWord(cluster, &body), 8u);
        body.m_targetNode = nullptr;
    }
    wallMesh->m_asset = asset;

    PPhysicsRigidBody loose;
    EXPECT_EQ(GetFieldTouchWord(cluster, &loose), 8u) << "no target node";
    EXPECT_EQ(GetFieldTouchWord(nullptr, &loose), 8u);

    // A surface without a texture: its material's attributes do not count either.
    m_stage.reset();
    kzrtools::FieldSource source = kzrtools::MakeSampleField();
    // Surface 3 is the wall, the same index as in the probes, so its ray can be reused below.
    source.m_surfaces[3].m_texture.clear();
    m_stage = std::make_unique<SampleFieldStage>(true, false, source);
    ASSERT_EQ(m_stage->GetResult(), PE_NOERR);
    PRaycastResult result;
    // The ray still hits: losing its attributes does not take the wall out of the collision.
    ASSERT_TRUE(RayTestGround(&world(), kSurfaces[3].from, kSurfaces[3].to, &result));
    // The whole word is 8, so its high half, 8 >> 16, is 0.
    EXPECT_EQ(GetHitAttributes(result), 0u);
    EXPECT_EQ(HitBody(result)->m_gameAttributes, 8u);
}

TEST_F(FieldModel, TheCopiedMeshesAreTheFieldsOwnInItsSpace) {
    TAtFieldMdl* field = m_stage->GetFieldModel();
    int32_t copies = 0;
    for (PInstanceList* list = field->GetCollisionCluster()->firstInstanceList(); list != nullptr;
         list = field->GetCollisionCluster()->nextInstanceList(list)) {
        // Instance lists hold objects by class; the exact descriptor is compared, which makes the
        // cast below valid.
        if (list->m_classDescriptor != GetTypeDescriptor<PRendering::PMeshInstance>()) continue;
        for (uint32_t i = 0; i < list->m_count; ++i) {
            auto* instance = static_cast<PRendering::PMeshInstance*>(list->objectAtIndex(i));
            if (instance == nullptr) continue;
            ++copies;
            // A null matrix means the copy borrows no world matrix from the meshes it was copied
            // from; its bounds must be free of one too.
            EXPECT_EQ(instance->m_localToWorldMatrix, nullptr);
            ASSERT_NE(instance->m_bounds, nullptr);
            EXPECT_EQ(instance->m_bounds->m_worldMatrix, nullptr);
        }
    }
    // One mesh instance for each surface, seven in the sample field.
    EXPECT_EQ(copies, int32_t(std::size(kSurfaces)));
}

// Published ids are unique in a process: a second copy of a field is
// refused whole, and the first keeps its ids.
TEST_F(FieldModel, ASecondCopyOfALoadedFieldIsRefused) {
    // The fixture's stage already holds this field, so the file is good and its ids alone cause
    // the refusal.
    std::vector<uint8_t> file;
    ASSERT_EQ(kzrtools::WriteFieldCluster(kzrtools::MakeSampleField(), file), PE_NOERR);
    PResult result = PE_NOERR;
    EXPECT_EQ(kzrtools::LoadFieldCluster(file, &result), nullptr);
    EXPECT_EQ(result, PE_DUPLICATE);
    // The failed load must not withdraw the ids on its way out, since they belong to the first
    // copy.
    EXPECT_NE(PAssetReference::Find("sample_field/wall.mesh"), nullptr);
    ExpectSurfaces(&world(), "after the refused copy");
}

// Cluster files cut short anywhere are refused with an error, and leave
// nothing published behind: the whole file loads afterwards.
TEST_F(FieldModel, CutFieldClustersAreRefused) {
    // With the fixture's field still loaded, the whole file would be refused as a duplicate, and a
    // cut one could be refused for that reason too.
    m_stage.reset();
    for (const bool other : {false, true}) {
        std::vector<uint8_t> file;
        ASSERT_EQ(kzrtools::WriteFieldCluster(kzrtools::MakeSampleField(), file, other), PE_NOERR);
        const size_t size = file.size();
        // From nothing at all through parts of the file to a single byte short, so both an early
        // and a late end of data are met.
        for (const size_t length : {size_t(0), size_t(4), size_t(63), size / 8, size / 3, size / 2, size - 64, size - 1}) {
            std::vector<uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(length));
            PResult result = PE_NOERR;
            EXPECT_EQ(kzrtools::LoadFieldCluster(cut, &result), nullptr) << length << " of " << size;
            EXPECT_NE(result, PE_NOERR) << length;
        }
        PResult result = PE_NOERR;
        // The loaded cluster is a temporary that dies within this statement, which frees its ids
        // for the pass in the other byte order.
        EXPECT_NE(kzrtools::LoadFieldCluster(file, &result), nullptr) << result;
    }
}

TEST(FieldWriter, SourcesTheFormatCannotCarryAreRefused) {
    // This test has no fixture to start the engine, so it does so itself.
    ASSERT_EQ(InitializeEngine(), PE_NOERR);
    std::vector<uint8_t> file;
    struct {
        const char* what;
        void (*change)(kzrtools::FieldSource&);
    } cases[] = {
        {"no surface", [](kzrtools::FieldSource& f) { f.m_surfaces.clear(); }},
        {"a broken triangle", [](kzrtools::FieldSource& f) { f.m_surfaces[0].m_indices.pop_back(); }},
        {"an index past the vertices", [](kzrtools::FieldSource& f) { f.m_surfaces[1].m_indices[0] = 999999; }},
        {"no name", [](kzrtools::FieldSource& f) { f.m_surfaces[2].m_name.clear(); }},
        {"a name inside another", [](kzrtools::FieldSource& f) { f.m_surfaces[2].m_name = "wal"; }},
    };
    for (const auto& c : cases) {
        // A fresh sample for each case, so a refusal comes from that one change. Dropping one
        // index leaves a count that three does not divide, and "wal" is refused because it is
        // contained in "wall".
        kzrtools::FieldSource source = kzrtools::MakeSampleField();
        c.change(source);
        EXPECT_EQ(kzrtools::WriteFieldCluster(source, file), PE_INVALID) << c.what;
    }
}

}  // namespace
