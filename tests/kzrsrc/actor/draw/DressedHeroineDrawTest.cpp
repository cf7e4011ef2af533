// The sample heroine with her skeleton drawn through the lit effect: seen
// from in front, an item hung on her left hand shows where the hand is in
// two poses and moves with a changed placement; seen from behind, after a
// turn her hair strands trail behind the turned head and swing on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AccessoryCatalogue.h"
#include "AcnLine.h"
#include "AcnManager.h"
#include "ActBinWriter.h"
#include "ActionDataCompiler.h"
#include "TAcrAction.h"
#include "AccessoryWriter.h"
#include "ActorAsset.h"
#include "ActorPackageWriter.h"
#include "AtAnimList.h"
#include "CCatAssetManager.h"
#include "CatContainer.h"
#include "CMaterial.h"
#include "CSmartCatAsset.h"
#include "CharaAttach.h"
#include "CustomData.h"
#include "EntityKinds.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "TAccessoryLoad.h"
#include "GameWorld.h"
#include "HeroineFigure.h"
#include "ZodivMatrix.h"
#include "Geometry/ZodivMaterialSet.h"
#include "Rendering/Base/ZodivRenderingMaterial.h"
#include "Rendering/D3D11/ZodivRenderingD3D11CaptureBuffer.h"
#include "Rendering/D3D11/ZodivRenderingD3D11Texture.h"
#include "Rendering/ZodivRenderingEffectVariant.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Rendering/ZodivRenderingShaderParameter.h"
#include "Rendering/ZodivRenderingShadowCaster.h"
#include "Scene/ZodivWorld.h"
#include "TAcrCtrl.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TAcrPhysics.h"
#include "TAcrState.h"
#include "TActor.h"
#include "AtMesh.h"
#include "SwingSet.h"
#include "SwingChain.h"
#include "win32/Win32Crt.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"
#include "../../../duzidorodir/Engine/SceneDrawFixture.h"

namespace {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// The channels a flat colour has, and no others.
bool HeroineShows(uint32_t pixel, const float (&colour)[4]) {
    for (int c = 0; c < 3; ++c)
        if ((((pixel >> (8 * c)) & 0xFF) > 0x10) != (colour[c] != 0)) return false;
    return true;
}

// The textures a mesh instance's materials hold.
std::vector<PTexture2D*> HeroineHeldTextures(const PMeshInstance* instance) {
    std::vector<PTexture2D*> held;
    if (instance == nullptr || instance->m_materialSet == nullptr) return held;
    for (uint32_t m = 0; m < instance->m_materialSet->getMaterialCount(); ++m) {
        const PMaterial* material = instance->m_materialSet->getMaterial(m);
        if (material == nullptr || material->m_effectVariant == nullptr) continue;
        for (const auto& definition : material->m_effectVariant->m_tweakableShaderParameterDefinitions) {
            const uint32_t kind = definition.m_parameterType;
            if (!(kind == 18 || (kind >= 66 && kind <= 68) || (kind >= 217 && kind <= 220))) continue;
            PShaderParameterCaptureBufferTexture2D record;
            std::memcpy(&record, reinterpret_cast<const uint8_t*>(material->m_parameterBuffer) + definition.m_bufferLoc.m_offset,
                        sizeof(record));
            if (record.m_texture != nullptr) held.push_back(record.m_texture);
        }
    }
    return held;
}

struct PixelPlace {
    float m_x = 0.0f, m_y = 0.0f;
};

class DressedHeroineDraw : public scenetest::SceneDrawFixture {
protected:
    void SetUp() override {
        SceneDrawFixture::SetUp();
        // The lit effect (exporting its variant) and the sample scene's light.
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        m_light = FirstOf<PLight>(*m_cluster);
        ASSERT_NE(m_light, nullptr);
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = m_light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
        m_caster = m_light->m_shadowCaster;
        m_light->m_shadowCaster = nullptr;
        m_camera.m_localToWorldMatrix = &m_eye;
        m_camera.m_FOV = 0.8f;
        m_camera.m_aspect = 1.0f;
        m_camera.m_nearPlane = 10.0f;
        m_camera.m_farPlane = 2000.0f;
        m_camera.updateProjectionMatrix();
        // In front of her at hip height, looking down -z at her.
        LookFrom(Vector3(0.0f, 100.0f, 250.0f), 0.0f);

        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game = std::make_unique<CGameWorld>();
        m_game->m_sceneWorld = &m_world;
        ResetCustomData();
        ASSERT_EQ(m_packages.Resize(4), PE_NOERR);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        const int32_t figure = Load("figure", MakeSampleRiggedHeroine());
        const int32_t motions = Load("motions", MakeSampleRiggedHeroineMotions());
        const int32_t item = Load("item", MakeSampleItem());
        CAcrAsset* asset = m_manager->EntryAssetFromPackage(CHash(m_heroineName.c_str()), &m_packages, figure, 3);
        ASSERT_NE(asset, nullptr);
        ASSERT_NE(asset->AddChildAsset(&m_packages, motions), nullptr);
        // As the clothes' load does: her swing block and part table from her package.
        ASSERT_TRUE(asset->LoadShk(&m_packages, figure, 0));
        ASSERT_TRUE(asset->LoadSgb(&m_packages, figure, 0));
        ASSERT_NE(m_manager->EntryAssetFromPackage(CHash("acc_item"), &m_packages, item, 3), nullptr);
    }
    void TearDown() override {
        delete m_root;
        m_root = nullptr;
        m_packages.ReleaseAll();
        if (m_dressUp) {
            DestroyAccessoryCatalogue();
            DestroySharedPackageCache();
            FnameTable::Free();
            std::filesystem::current_path(m_previous);
        }
        ResetCustomData();
        m_game.reset();
        m_world.terminate();
        if (m_light) m_light->m_shadowCaster = m_caster;
        SceneDrawFixture::TearDown();
    }

    // The camera at eye, turned by yaw about y from looking down -z.
    void LookFrom(const Vector3& eye, float yaw) {
        m_eye.setMatrix(Matrix4::translation(eye) * Matrix4::rotationY(yaw));
        m_camera.updateViewMatrices();
    }
    void MakeHeroine() {
        m_heroine = m_manager->EntryActor(CHash(m_heroineName.c_str()), CHash(m_heroineName.c_str()), 1, -1);
        ASSERT_NE(m_heroine, nullptr);
    }
    // An actor of the entity kind, not of the kind its action data names.
    TActor* Enter(const CHash& name, CAcrAsset* asset, int32_t code) {
        CActorEntryParam entry;
        entry.m_actorName = &name;
        entry.m_asset = asset;
        entry.m_typeCode = code;
        entry.m_typeFromData = 0;
        return m_manager->EntryActorParam(entry);
    }
    // A look-at of the named joint, half way each frame, within its limits.
    static CLookAtRecord Look(const char* joint) {
        CLookAtRecord look{};
        look.m_pitchLower = -0.5f;
        look.m_yawLower = -0.8f;
        look.m_pitchUpper = 0.5f;
        look.m_yawUpper = 0.8f;
        look.m_pitchRate = 0.5f;
        look.m_yawRate = 0.5f;
        look.m_joint = joint;
        return look;
    }
    int32_t Load(const char* name, const ActorPackageSource& source) {
        m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(source, false)));
        std::vector<uint8_t>& image = *m_images.back();
        CCatAsset* slot = m_packages.AcquireAsset(name);
        EXPECT_EQ(CatContainer::Open(image.data(), image.size(), name), PE_NOERR);
        EXPECT_EQ(CCatAssetManager::RegisterCat(slot, image.data(), name), PE_NOERR);
        EXPECT_EQ(CCatAssetManager::FinishAsset(slot), PE_NOERR);
        return m_packages.FindAsset(name);
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) m_root->RunRoot(1.0f / 60.0f);
    }
    static void Show(TActor* actor) {
        const CHash show("ATN_SHOW");
        EXPECT_TRUE(actor->SendAction(&show, false, false, 1.0f, true));
    }
    void Pose(const char* motion) {
        const CHash name(motion);
        CMotionRequest request;
        request.m_motion0 = &name;
        request.m_flags = CMotionRequest::FLAG_LOOP;
        ASSERT_TRUE(m_heroine->GetEntity()->GetModel()->PlayMotion(request)) << motion;
        Frames(2);
    }
    // Every shown instance of the scene world through the camera, lit. A
    // hidden part leaves its segment without material, where the recording
    // of that instance stops (7) when it may.
    std::vector<uint32_t> DrawWorld(bool partsMayHide = false) {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(&m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        int32_t drawn = 0;
        for (PWorldInstanceCursor cursor(m_world, GetTypeDescriptor<PMeshInstanceBounds>()); !cursor.atEnd();
             cursor.advance(1)) {
            auto* bounds = static_cast<PMeshInstanceBounds*>(static_cast<PBase*>(cursor.object()));
            PMeshInstance* shown = bounds->m_meshInstance;
            if (shown == nullptr) continue;
            const PResult result =
                m_renderer.renderMeshInstance(shown, shown->m_materialSet, nullptr, m_renderer.getFrameCounter());
            EXPECT_TRUE(result == PE_NOERR || (partsMayHide && result == PE_INSUFFICIENT_INFO)) << result;
            ++drawn;
        }
        EXPECT_GT(drawn, 0);
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        m_renderer.waitForRenderThread();
        return screenshot();
    }
    // Where a world point lands, in pixels from the top left.
    PixelPlace Project(const Vector3& world) const {
        const Vector4 clip = m_camera.m_viewProjectionMatrix * Vector4(world, 1.0f);
        PixelPlace place;
        place.m_x = (clip.getX() / clip.getW() + 1) / 2 * SIZE;
        place.m_y = (1 - clip.getY() / clip.getW()) / 2 * SIZE;
        return place;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, const PixelPlace& place) {
        EXPECT_TRUE(place.m_x >= 0 && place.m_x < SIZE && place.m_y >= 0 && place.m_y < SIZE);
        const size_t x = size_t(std::clamp(place.m_x, 0.0f, SIZE - 1.0f));
        const size_t y = size_t(std::clamp(place.m_y, 0.0f, SIZE - 1.0f));
        return pixels[y * SIZE + x];
    }
    // The mean place of the pixels showing the colour, and how many there are.
    static PixelPlace Centre(const std::vector<uint32_t>& pixels, const float (&colour)[4], int32_t* count) {
        PixelPlace sum;
        *count = 0;
        for (uint32_t y = 0; y < SIZE; ++y)
            for (uint32_t x = 0; x < SIZE; ++x)
                if (HeroineShows(pixels[y * SIZE + x], colour)) {
                    sum.m_x += float(x) + 0.5f;
                    sum.m_y += float(y) + 0.5f;
                    ++*count;
                }
        if (*count > 0) sum.m_x /= float(*count), sum.m_y /= float(*count);
        return sum;
    }
    static float Distance(const PixelPlace& a, const PixelPlace& b) { return std::hypot(a.m_x - b.m_x, a.m_y - b.m_y); }
    static Vector3 WorldOf(TActor* actor) { return actor->GetEntity()->GetPhysics()->GetWorldMatrix().getTranslation(); }
    Vector3 Bone(const char* bone) const {
        float at[3];
        EXPECT_TRUE(m_heroine->GetEntity()->GetBonePosition(bone, at)) << bone;
        return Vector3(at[0], at[1], at[2]);
    }

    testsupport::CapturedOutput m_output;
    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    PWorldMatrix m_eye;
    PCameraPerspective m_camera;
    PWorld m_world;
    std::unique_ptr<CGameWorld> m_game;
    CCatAssetManager m_packages;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    TActor* m_heroine = nullptr;
    std::string m_heroineName = CCharaRef(0).GetActorName();
    // The dress-up's files, catalogue and package cache, when a test made them.
    bool m_dressUp = false;
    std::unique_ptr<testsupport::TempDir> m_dir;
    std::filesystem::path m_previous;
    std::vector<uint8_t> m_list, m_defaults;
};

TEST_F(DressedHeroineDraw, AnItemOnHerHandShowsWhereTheHandIsInTwoPosesAndWithAChangedPlacement) {
    MakeHeroine();
    AccessoryEntry entry{};
    std::snprintf(entry.m_name, sizeof(entry.m_name), "acc_item");
    CAccessoryRef ref(&entry);
    ref.SetJoint(FindJointIndex(vor::CalcNameHash("hand_L")));
    ref.SetPositionAxis(2, 4.0f);  // a little in front of the hand
    for (int32_t axis = 0; axis < 3; ++axis) ref.SetScaleAxis(axis, 1.0f);
    TActor* item = AttachAccessory(m_heroine, &entry, "item_actor", false);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsConnected());
    Show(m_heroine);

    // Standing, then reaching: the item is drawn on the hand each time and
    // no longer where the hand was.
    std::vector<uint32_t> pixels[2];
    PixelPlace places[2];
    const char* poses[2] = {"stand", "reach"};
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(poses[p]);
        Pose(poses[p]);
        pixels[p] = DrawWorld();
        int32_t count = 0;
        const PixelPlace body = Centre(pixels[p], HEROINE_BODY_COLOUR, &count);
        EXPECT_GT(count, 200) << "the heroine's body is drawn";
        EXPECT_NEAR(body.m_x, SIZE / 2.0f, 8.0f) << "standing in the middle";
        const Vector3 hand = Bone("hand_L");
        EXPECT_LT(length(m_heroine->GetBonePosition("hand_L") - hand), 1e-6f) << "the actor answers the same";
        EXPECT_LT(length(WorldOf(item) - (hand + Vector3(0.0f, 0.0f, 4.0f))), 1e-3f);
        places[p] = Project(WorldOf(item));
        EXPECT_TRUE(HeroineShows(At(pixels[p], places[p]), HEROINE_ITEM_COLOUR)) << std::hex << At(pixels[p], places[p]);
        const PixelPlace red = Centre(pixels[p], HEROINE_ITEM_COLOUR, &count);
        EXPECT_GT(count, 4);
        EXPECT_LT(Distance(red, places[p]), 1.5f) << "all the red is the item";
    }
    EXPECT_GT(Distance(places[0], places[1]), 10.0f) << "the reach moves the hand";
    EXPECT_FALSE(HeroineShows(At(pixels[1], places[0]), HEROINE_ITEM_COLOUR)) << "gone from the standing place";
    EXPECT_TRUE(places[1].m_y < places[0].m_y) << "raised";
    EXPECT_TRUE(places[1].m_x < SIZE && places[1].m_x > SIZE / 2.0f) << "her left hand is on the picture's right";

    // The dress-up screen moves the item down her forearm's line: 20 below the hand.
    ref.SetPositionAxis(1, -20.0f);
    float placement[3];
    ref.GetPosition(placement);
    item->SetPosition(placement[0], placement[1], placement[2]);
    Frames(2);
    const std::vector<uint32_t> moved = DrawWorld();
    const PixelPlace now = Project(WorldOf(item));
    EXPECT_GT(now.m_y - places[1].m_y, 8.0f) << "20 units lower";
    EXPECT_NEAR(now.m_x, places[1].m_x, 1.0f);
    EXPECT_TRUE(HeroineShows(At(moved, now), HEROINE_ITEM_COLOUR)) << std::hex << At(moved, now);
    EXPECT_FALSE(HeroineShows(At(moved, places[1]), HEROINE_ITEM_COLOUR)) << "not where it hung before";
}

// The dress-up's own road: her set's packages in files the file-name table
// names, the catalogue placing the item, TAccessoryLoad putting her together
// over the body asset (with her motions) that her clothes rebuild.
TEST_F(DressedHeroineDraw, HerDressUpSetHangsTheItemWhereTheCatalogueSaysInBothPoses) {
    m_dressUp = true;
    m_dir = std::make_unique<testsupport::TempDir>();
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir->path());
    FnameTable::Clear();
    CreateSharedPackageCache(16);
    CreateAccessoryCatalogue();
    const float placement[3] = {0.0f, -3.0f, 5.0f};
    const std::vector<accessorytools::Accessory> list = {
        {0, "kaz_clothes", "Clothes", int32_t(vor::CalcNameHash("long")), -1, {0}, {{20, {1.0f, 1.0f, 1.0f}}}},
        {5, "acc_item", "Item", int32_t(vor::CalcNameHash("hand_L")), -1, {0},
         {{18, {placement[0], placement[1], placement[2]}}, {20, {1.0f, 1.0f, 1.0f}}}},
    };
    m_list = accessorytools::WriteAccessoryList(list);
    m_defaults = accessorytools::WriteAccessoryDefaults({{"", "", ""}});
    SetAccessoryTrees({m_defaults.data(), uint32_t(m_defaults.size())}, {m_defaults.data(), uint32_t(m_defaults.size())},
                      {m_list.data(), uint32_t(m_list.size())});
    const ActorPackageSource sources[2] = {MakeSampleRiggedHeroine(), MakeSampleItem()};
    zodivtools::FnameWriter table;
    std::filesystem::create_directories("acce");
    for (size_t i = 0; i < 2; ++i) {
        const std::string path = "acce/" + list[i].m_name + ".cat";
        const std::vector<uint8_t> bytes = WriteActorPackage(sources[i], false);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        table.add("ACCE", list[i].m_name, "CAT", path);
        MarkAccessoryOwned(vor::CalcNameHash(list[i].m_name.c_str()));
    }
    const std::vector<uint8_t> names = table.write();
    ASSERT_EQ(FnameTable::Parse(names.data(), names.size(), "acce.fnm"), 0);
    CCharaRef chara(0);
    chara.SetAccessory(0, "kaz_clothes", -1, 0);
    chara.SetAccessory(3, "acc_item", -1, 0);
    // As the dress-up screen places what it puts on; the clothes' scale is hers.
    ApplyAccessoryPlacement(chara.GetAccessory(0), vor::CalcNameHash("kaz_clothes"), 0);
    ApplyAccessoryPlacement(chara.GetAccessory(3), vor::CalcNameHash("acc_item"), 0);

    auto* parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    parent->AddChild(new TAccessoryLoad(0, false, 0));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !parent->m_events.empty(); }), 0);
    ASSERT_EQ(parent->m_events, std::vector<vor::TaskEventCode>{TAccessoryLoad::ACTOR_MADE});
    parent->SetState(vor::TASK_FINISHED);
    m_heroine = m_manager->FindActor(CHash(m_heroineName.c_str()), 0);
    ASSERT_NE(m_heroine, nullptr);
    TActor* item = m_manager->FindActor(CHash(GetAccessoryActorName(3)), 0);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->IsConnected());
    Show(m_heroine);  // and what hangs on her

    PixelPlace places[2];
    std::vector<uint32_t> pixels[2];
    const char* poses[2] = {"stand", "reach"};
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(poses[p]);
        Pose(poses[p]);
        pixels[p] = DrawWorld();
        Matrix4 hand;
        ASSERT_TRUE(m_heroine->GetEntity()->GetModel()->GetBoneMatrix(&hand, "hand_L"));
        const Vector3 expected = (hand * Point3(placement[0], placement[1], placement[2])).getXYZ();
        EXPECT_LT(length(WorldOf(item) - expected), 1e-3f) << "the catalogue's placement on her hand";
        places[p] = Project(WorldOf(item));
        EXPECT_TRUE(HeroineShows(At(pixels[p], places[p]), HEROINE_ITEM_COLOUR)) << std::hex << At(pixels[p], places[p]);
        int32_t count = 0;
        Centre(pixels[p], HEROINE_BODY_COLOUR, &count);
        EXPECT_GT(count, 200) << "her clothes are her body";
    }
    EXPECT_GT(Distance(places[0], places[1]), 10.0f);
    EXPECT_FALSE(HeroineShows(At(pixels[1], places[0]), HEROINE_ITEM_COLOUR));
}

TEST_F(DressedHeroineDraw, AfterATurnHerHairTrailsAndSwings) {
    // Behind her at the height of her shoulders: the strands hang down her back.
    LookFrom(Vector3(0.0f, 120.0f, -250.0f), 3.14159265f);
    platform::win32::srand(59);  // her strands' own gusts, the same every run
    MakeHeroine();
    Show(m_heroine);
    Pose("stand");
    Frames(60);  // settled
    int32_t count = 0;
    const std::vector<uint32_t> rest = DrawWorld();
    const PixelPlace restHair = Centre(rest, HEROINE_HAIR_COLOUR, &count);
    EXPECT_GT(count, 20) << "both strands show on her back";
    EXPECT_NEAR(restHair.m_x, SIZE / 2.0f, 1.0f) << "symmetric at rest";
    CSwingSet* swing = m_heroine->GetEntity()->GetModel()->GetMesh()->GetSwingSet();
    ASSERT_TRUE(swing != nullptr && swing->IsReady());
    ASSERT_EQ(swing->GetChainCount(), 2);
    CSwingChain& strand = swing->GetChain(0);
    const int32_t tip = strand.GetNodeCount() - 1;
    ASSERT_GT(tip, 2);

    // A quick turn to her left: the head turns at once, the strands lag.
    const float yaw = 0.9f;
    m_heroine->SetRotationY(yaw);
    std::vector<uint32_t> pictures[2];
    Vector3 tips[2];
    const int32_t frames[2] = {2, 8};
    for (int32_t k = 0, done = 0; k < 2; ++k) {
        SCOPED_TRACE(frames[k]);
        Frames(frames[k] - done);
        done = frames[k];
        pictures[k] = DrawWorld();
        tips[k] = strand.GetNode(tip).m_position.getXYZ();
        // A point of the strand between two of its nodes is drawn in its colour.
        const Vector3 along = (strand.GetNode(tip - 1).m_position.getXYZ() + strand.GetNode(tip - 2).m_position.getXYZ()) * 0.5f;
        EXPECT_TRUE(HeroineShows(At(pictures[k], Project(along)), HEROINE_HAIR_COLOUR)) << std::hex << At(pictures[k], Project(along));
    }
    // Where the strand's tip would be, turned rigidly with her.
    const std::array<float, 3> bind = HeroineFigureJointPosition("hair_L3");
    const Vector3 rigid =
        (m_heroine->GetEntity()->GetPhysics()->GetWorldMatrix() * Point3(bind[0], bind[1], bind[2])).getXYZ();
    EXPECT_GT(length(tips[0] - rigid), 3.0f) << "trailing two frames after the turn";
    EXPECT_GT(length(tips[1] - tips[0]), 1.0f) << "and still swinging";
    const PixelPlace hair2 = Centre(pictures[0], HEROINE_HAIR_COLOUR, &count);
    EXPECT_GT(count, 20);
    const PixelPlace hair8 = Centre(pictures[1], HEROINE_HAIR_COLOUR, &count);
    EXPECT_GT(count, 20);
    EXPECT_GT(Distance(hair2, hair8), 0.3f) << "the strands move between the two frames";

    // The same turn with the strands snapped to their rest pose.
    m_heroine->GetEntity()->GetModel()->ResetSwing();
    Frames(1);
    const std::vector<uint32_t> snapped = DrawWorld();
    EXPECT_LT(length(strand.GetNode(tip).m_position.getXYZ() - rigid), 0.5f) << "at rest with the turned head";
    const PixelPlace hairRigid = Centre(snapped, HEROINE_HAIR_COLOUR, &count);
    EXPECT_GT(count, 20);
    EXPECT_GT(Distance(hair2, hairRigid), 1.0f) << "the trailing strands are not where the turned head holds them";
}

// Her model's fixed bone overrides turn a joint of the pose every frame
// (a missing name is passed over); the look-at turns the head toward her
// look target and, with none, leaves it as the pose has it.
TEST_F(DressedHeroineDraw, BoneOverridesAndTheLookAtTurnHerJoints) {
    MakeHeroine();
    Show(m_heroine);
    Pose("stand");
    TAcrModel* model = m_heroine->GetEntity()->GetModel();
    CAtMesh* mesh = model->GetMesh();
    ASSERT_NE(mesh, nullptr);
    Matrix4 elbow, head;
    ASSERT_TRUE(mesh->GetJointPaletteMatrix("elbow_R", &elbow));
    ASSERT_TRUE(mesh->GetJointPaletteMatrix("head", &head));
    auto expectMatrix = [](const Matrix4& a, const Matrix4& b, const char* what) {
        for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(a.m_elements[i], b.m_elements[i], 1e-4f) << what << " " << i;
    };

    static const char* const names[2] = {"no_such_joint", "elbow_R"};
    static const Matrix4 turns[2] = {Matrix4::rotationX(1.0f), Matrix4::rotationZ(0.5f)};
    model->SetBoneOverrides(2, names, turns);
    Frames(2);
    Matrix4 turned, expected;
    ASSERT_TRUE(mesh->GetJointPaletteMatrix("elbow_R", &turned));
    AffineMultiply(&elbow, &expected, &turns[1]);
    expectMatrix(turned, expected, "the elbow turned once a frame, not more");
    model->SetBoneOverrides(0, nullptr, nullptr);
    Frames(1);
    ASSERT_TRUE(mesh->GetJointPaletteMatrix("elbow_R", &turned));
    expectMatrix(turned, elbow, "back to the pose");

    CLookAtRecord look = Look("no_such_joint");
    EXPECT_TRUE(model->SetLookAt(&look));
    Frames(1);
    look.m_joint = "head";
    Frames(3);
    auto* cast = dynamic_cast<TActorCast*>(model);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->GetLookYaw(), 0.0f) << "no look target";
    EXPECT_EQ(cast->GetLookPitch(), 0.0f);
    Matrix4 still;
    ASSERT_TRUE(mesh->GetJointPaletteMatrix("head", &still));
    expectMatrix(still, head, "no target: the head as posed");
    model->ClearLookAt();
}

// As a heroine at the pad, with an enemy ahead to one side: her controller
// aims at it and the look-at turns her head toward it, the other way for the
// other side; with the enemy behind her there is no aim and the look relaxes.
TEST_F(DressedHeroineDraw, TheLookAtTurnsHerHeadTowardHerAimTarget) {
    const CHash name(m_heroineName.c_str());
    m_heroine = Enter(name, m_manager->FindAsset(name), ENTITY_PLAYER);
    ASSERT_NE(m_heroine, nullptr);
    auto* chara = static_cast<TAcrCoreChara*>(m_heroine->GetEntity());
    chara->GetState()->BindPlayerStatus(CGameControl::GetPartyStatus(0));
    // The enemy needs only its hit group to be a candidate for her aim.
    const CHash foeName("look_foe");
    CAcrAsset* foeAsset = m_manager->EntryAsset(foeName, 0);
    ASSERT_NE(foeAsset, nullptr);
    m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActBin({MakeActBinParam(40, 170, 2, 9, -1)})));
    ASSERT_TRUE(foeAsset->SetActionData(m_images.back()->data(), static_cast<int32_t>(m_images.back()->size())));
    TActor* foe = Enter(foeName, foeAsset, ENTITY_ENEMY);
    ASSERT_NE(foe, nullptr);
    Show(m_heroine);
    Show(foe);
    const CHash pad("ATN_PAD"), ai("ATN_AI");
    EXPECT_TRUE(m_heroine->SendAction(&pad, false, false, 1.0f, true));
    foe->GetEntity()->SetAlternateLook(true);  // the AI's free control, as a spawned enemy's record asks
    EXPECT_TRUE(foe->SendAction(&ai, false, false, 1.0f, true));
    Pose("stand");
    TAcrModel* model = chara->GetModel();
    auto* cast = dynamic_cast<TActorCast*>(model);
    ASSERT_NE(cast, nullptr);
    CAtMesh* mesh = model->GetMesh();
    Matrix4 posed;
    ASSERT_TRUE(mesh->GetJointPaletteMatrix("head", &posed));
    const CLookAtRecord look = Look("head");
    ASSERT_TRUE(model->SetLookAt(&look));

    // She faces +z; the enemy stands 1000 ahead, 600 to one side.
    float yaws[2] = {};
    const float sides[2] = {600.0f, -600.0f};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(sides[i]);
        foe->SetPosition(sides[i], 0.0f, 1000.0f);
        Frames(8);
        EXPECT_EQ(chara->GetCtrl()->GetAimTarget(), foe->GetEntity());
        yaws[i] = cast->GetLookYaw();
        EXPECT_GT(std::fabs(yaws[i]), 0.05f) << "the head turns";
        // Toward the enemy, not away from it: the look's axis in the head's
        // posed frame points nearer the enemy than the posed head does.
        float aim[3];
        static_cast<TAcrCoreChara*>(foe->GetEntity())->GetAimPoint(aim);
        Matrix4 headWorld;
        ASSERT_TRUE(mesh->GetJointWorldMatrix("head", &headWorld));
        const Vector3 toFoe = normalize(Vector3(aim[0], aim[1], aim[2]) - headWorld.getTranslation());
        const Vector3 looked = normalize(posed.getUpper3x3() * normalize(Vector3(yaws[i], cast->GetLookPitch(), 1.0f)));
        const Vector3 ahead = normalize(posed.getUpper3x3() * Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_GT(dot(looked, toFoe), dot(ahead, toFoe)) << "the head turns toward the enemy";
        Matrix4 turned;
        ASSERT_TRUE(mesh->GetJointPaletteMatrix("head", &turned));
        float moved = 0.0f;
        for (int32_t k = 0; k < 16; ++k) moved = std::max(moved, std::fabs(turned.m_elements[k] - posed.m_elements[k]));
        EXPECT_GT(moved, 0.01f) << "the head's matrix follows the look";
    }
    EXPECT_LT(yaws[0] * yaws[1], 0.0f) << "toward each side in turn";

    foe->SetPosition(0.0f, 0.0f, -1000.0f);
    Frames(1);
    EXPECT_EQ(chara->GetCtrl()->GetAimTarget(), nullptr) << "behind her";
    const float before = std::fabs(cast->GetLookYaw());
    Frames(12);
    EXPECT_LT(std::fabs(cast->GetLookYaw()), before * 0.01f) << "the look relaxes toward ahead";
    model->ClearLookAt();
}

// The berserk look through the party's switch: her colour texture goes from
// the normal one to the berserk one (white to red: the green body goes dark,
// the yellow skirt red) and back.
TEST_F(DressedHeroineDraw, HerBerserkLookDrawsInTheBerserkColoursAndBack) {
    struct CacheForTheTest {
        CacheForTheTest() { CreateSharedPackageCache(4); }
        ~CacheForTheTest() { DestroySharedPackageCache(); }
    } cache;
    int32_t count = 0;
    const int32_t slot = GetSmartCatAsset()->Add("kaz_clothes", &count);
    ASSERT_GE(slot, 0);
    m_images.push_back(std::make_unique<std::vector<uint8_t>>(WriteActorPackage(MakeSampleRiggedHeroine(), false)));
    CCatAsset* clothes = GetSmartCatAsset()->GetManager().GetAsset(slot);
    ASSERT_EQ(CatContainer::Open(m_images.back()->data(), m_images.back()->size(), "kaz_clothes"), PE_NOERR);
    ASSERT_EQ(CCatAssetManager::RegisterCat(clothes, m_images.back()->data(), "kaz_clothes"), PE_NOERR);
    ASSERT_EQ(CCatAssetManager::FinishAsset(clothes), PE_NOERR);
    AccessoryEntry* entry = CCharaRef(0).GetAccessory(0);
    std::snprintf(entry->m_name, sizeof(entry->m_name), "kaz_clothes");
    auto colour = [&](int32_t n) {
        return static_cast<PTexture2D*>(
            CCatAssetManager::GetTexture(clothes, CCatAssetManager::GetCluster(clothes, n, 3), 0));
    };
    PTexture2D* normal = colour(0);
    PTexture2D* berserk = colour(1);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(berserk, nullptr);
    MakeHeroine();
    Show(m_heroine);
    Pose("stand");
    // Her materials take their colour from her clothes' normal colour texture:
    // the asset's and those of her model's own instances.
    CAcrAsset* body = m_heroine->GetAsset();
    ASSERT_FALSE(body->GetMeshList().empty());
    TAcrModel* model = m_heroine->GetEntity()->GetModel();
    std::vector<PMeshInstance*> instances = body->GetMeshList();
    for (int32_t i = 0; i < model->GetMeshInstanceCount(); ++i) instances.push_back(model->GetMeshInstance(i));
    for (PMeshInstance* instance : instances) {
        const std::vector<PTexture2D*> held = HeroineHeldTextures(instance);
        ASSERT_FALSE(held.empty());
        for (PTexture2D* texture : held) vor::zodiv::CMaterial::ReplaceTexture(instance, texture, normal);
    }
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const struct {
        const char* m_what;
        bool m_on;
        PTexture2D* m_texture;
    } steps[] = {{"normal", false, normal}, {"berserk", true, berserk}, {"normal again", false, normal}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.m_what);
        CGameControl::SetBerserkLookChanger(&ChangeBerserkLook);
        CGameControl::SetBerserk(0, step.m_on, false);
        CGameControl::SetBerserkLookChanger(nullptr);
        Frames(2);
        for (PMeshInstance* instance : instances)
            for (PTexture2D* texture : HeroineHeldTextures(instance)) EXPECT_EQ(texture, step.m_texture);
        const std::vector<uint32_t> pixels = DrawWorld();
        int32_t green = 0, skirtRed = 0;
        Centre(pixels, HEROINE_BODY_COLOUR, &green);
        Centre(pixels, red, &skirtRed);
        if (step.m_on) {
            EXPECT_LT(green, 5) << "no green body";
            EXPECT_GT(skirtRed, 50) << "a red skirt";
        } else {
            EXPECT_GT(green, 200) << "her green body";
            EXPECT_LT(skirtRed, 5);
        }
    }
    delete m_root;  // her actors and assets before the cache's packages
    m_root = nullptr;
}

// Part display rows run on her, on her part group "head" (her hair): hidden
// from the action's start, shown between two marks and hidden again; or
// shown once its conditions hold (mark 8). Seen in the picture by the hair's
// colour.
TEST_F(DressedHeroineDraw, PartDisplayRowsShowAndHideHerPartsFrameByFrame) {
    MakeHeroine();
    Show(m_heroine);
    Pose("stand");
    // From behind, where her hair shows best.
    LookFrom(Vector3(0.0f, 120.0f, -250.0f), 3.1415927f);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(CompileActionData("chunk Action\n"
                                  "record marks\nrow partsdisp 5 15 head 1\n"
                                  "record conditions\nrow condpartdisplay head 1 4 8 0 0 0 0 0 0 0\n",
                                  &bytes, &error))
        << error;
    CAcnManager lines;
    ASSERT_TRUE(lines.Load(bytes.data(), static_cast<int32_t>(bytes.size())));
    auto hairSeen = [&] {
        Frames(1);
        int32_t count = 0;
        Centre(DrawWorld(true), HEROINE_HAIR_COLOUR, &count);
        return count;
    };
    const int32_t shown = hairSeen();
    ASSERT_GT(shown, 20);
    // Frame f is the step from the one before.
    const struct {
        const char* m_action;
        bool m_seen[5];
    } runs[] = {{"marks", {false, true, true, true, false}}, {"conditions", {false, false, true, true, true}}};
    const float frames[5] = {3, 6, 9, 14, 16};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.m_action);
        AcnActionRecord* record = nullptr;
        ASSERT_TRUE(lines.FindAction(vor::CalcNameHash(run.m_action), &record));
        record->SetEndFrame(30.0f);
        AcnRunContext context;
        context.Clear();
        context.m_action = record;
        context.m_entity = m_heroine->GetEntity();
        for (CAcnLine* line : record->m_lists[ACN_LIST_BEGIN]) line->OnBegin(record, &context);
        EXPECT_EQ(hairSeen(), 0) << "hidden from the start";
        for (int32_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(frames[i]);
            context.m_prevFrame = context.m_frame;
            context.m_frame = frames[i];
            for (CAcnLine* line : record->m_lists[ACN_LIST_FRAME]) line->OnFrame(record, &context);
            const int32_t count = hairSeen();
            // Her hair swings: shown means most of it.
            if (run.m_seen[i])
                EXPECT_GT(count, shown * 3 / 4);
            else
                EXPECT_EQ(count, 0);
        }
    }
}

}  // namespace
