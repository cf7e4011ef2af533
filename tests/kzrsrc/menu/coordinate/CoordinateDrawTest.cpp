// The dress-up screen's blink, drawn: the heroine in her set with a red
// item on her head, seen from in front through the lit effect. While the
// item is chosen for editing ("$pink_enable" 1) its material colour goes to
// zero for the first half of every second, so that it draws dark, and back
// to one (plain white: the sample item's red was its material colour) for
// the second half; the heroine around it stays lit, and with the blink off
// the item stays lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "AccessoryCatalogue.h"
#include "AccessoryWriter.h"
#include "ActorPackageWriter.h"
#include "AvsScriptCompiler.h"
#include "CSmartCatAsset.h"
#include "CoordinateLayout.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "HeroineFigure.h"
#include "HighlightList.h"
#include "PackageWriter.h"
#include "Rendering/ZodivRenderingMeshInstance.h"
#include "Scene/ZodivWorld.h"
#include "TAccessoryLoad.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TLoadCatAsset.h"
#include "TAvsRun.h"
#include "TCoordinate.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace coordinatedraw {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::SIZE;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Red and nothing else: the item's own colour, lit.
bool ShowsItem(uint32_t pixel) {
    // Red sits in the lowest byte of a pixel, then green, then blue. The limits reject both states
    // of the blink: a dark item fails the red test, and a white one fails the green and blue
    // tests, so only the unblinked red passes.
    const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
    return r > 0x30 && g < 0x10 && b < 0x10;
}
// The largest channel tells lit from dark whatever the hue, so a red item and a white one both
// count as lit.
uint32_t Brightest(uint32_t pixel) {
    return std::max({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF});
}

// Sets up a lit scene, a camera, and the menu's task tree with its sample accessories in a
// temporary folder. Tests run the tasks with Frame, draw with DrawWorld, then ask At, ItemPixels
// and LitPixels about the picture.
class CoordinateDraw : public scenetest::SceneDrawFixture {
protected:
    void SetUp() override {
        SceneDrawFixture::SetUp();
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        m_light = FirstOf<PLight>(*m_cluster);
        ASSERT_NE(m_light, nullptr);
        // The list needs its one entry before index 0 can be written.
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = m_light;
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
        // The light's shadow caster is taken off for the test and kept in m_caster, so that
        // TearDown can give it back.
        m_caster = m_light->m_shadowCaster;
        m_light->m_shadowCaster = nullptr;
        // The camera keeps a pointer to m_eye, so the matrix may be filled in later, but
        // updateViewMatrices has to follow that. At() reads the view projection matrix these calls
        // leave behind.
        m_camera.m_localToWorldMatrix = &m_eye;
        m_camera.m_FOV = 0.8f;
        m_camera.m_aspect = 1.0f;
        m_camera.m_nearPlane = 10.0f;
        m_camera.m_farPlane = 2000.0f;
        m_camera.updateProjectionMatrix();
        // In front of her at the height of her head, looking down -z.
        m_eye.setMatrix(Matrix4::translation(Vector3(0.0f, 150.0f, 200.0f)));
        m_camera.updateViewMatrices();
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game = std::make_unique<CGameWorld>();
        m_game->m_sceneWorld = &m_world;
        vor::zodiv::CreateHighlightList();

        // The packages and accessory files below are written under relative paths, so the working
        // directory moves to the temporary folder before any of them is made.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        // The name table, the custom data and the script variables are global, so each test starts
        // by emptying them.
        FnameTable::Clear();
        ResetCustomData();
        for (const char* variable : {"$accelist", "$accechange", "$accetrim", "$line", "$offset", "$category", "$menu",
                                     "$pink_enable", "$trim", "$player_change"})
            VariableHandle(variable).Set(0);
        WriteScriptPackage();
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        CreateSharedPackageCache(16);
        CreateAccessoryCatalogue();
        WriteAccessories();
    }
    void TearDown() override {
        // The task tree goes first, while the highlight list, the catalogue, the package cache and
        // the world its tasks worked with still exist.
        delete m_root;
        m_root = nullptr;
        vor::zodiv::DestroyHighlightList();
        DestroyAccessoryCatalogue();
        DestroySharedPackageCache();
        FnameTable::Free();
        // Leave the temporary folder here, because m_dir is destroyed only after TearDown.
        std::filesystem::current_path(m_previous);
        ResetCustomData();
        // The game world holds a pointer to m_world, so it goes before the world is terminated.
        m_game.reset();
        m_world.terminate();
        if (m_light) m_light->m_shadowCaster = m_caster;
        SceneDrawFixture::TearDown();
    }

    // The idle layout in the script package of this folder, loaded.
    void WriteScriptPackage() {
        zodivtools::PackageWriter package;
        std::vector<uint8_t> compiled;
        std::string error;
        ASSERT_TRUE(avstools::CompileScript(coordinatetest::IdleDressupLayout(), compiled, &error)) << error;
        package.addFile(9, compiled, "dressup");
        ASSERT_TRUE(package.writeFile("System/AvsScript.cat", {}));
        // The recorder is the loading task's parent: its first event tells that the load has
        // ended. It is then set to finished, since nothing else needs it. The test loads the
        // accessories the same way.
        auto* loader = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
        loader->AddChild(LoadScriptPackage());
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !loader->m_events.empty(); }), 0);
        loader->SetState(vor::TASK_FINISHED);
    }
    void WriteAccessories() {
        // The first number decides the model written below: 0 gets the rigged heroine, anything
        // else the small item.
        const std::vector<accessorytools::Accessory> list = {
            {0, "kaz_clothes", "Clothes", int32_t(vor::CalcNameHash("long")), -1, {0}, {{20, {1.0f, 1.0f, 1.0f}}}},
            {3, "acc_item", "Item", int32_t(vor::CalcNameHash("head")), -1, {0}, {{18, {0.0f, 8.0f, 14.0f}}}},
        };
        // Both byte arrays are members, so they outlive this call; SetAccessoryTrees is handed
        // only pointers and sizes. The same defaults serve for its first two trees.
        m_list = accessorytools::WriteAccessoryList(list);
        m_defaults = accessorytools::WriteAccessoryDefaults({{"", "", ""}});
        SetAccessoryTrees({m_defaults.data(), uint32_t(m_defaults.size())}, {m_defaults.data(), uint32_t(m_defaults.size())},
                          {m_list.data(), uint32_t(m_list.size())});
        zodivtools::FnameWriter table;
        std::filesystem::create_directories("acce");
        // Each accessory gets a package file, a name table entry leading to it and a mark as
        // owned. For example, "acc_item" is written to acce/acc_item.cat and listed under that
        // path.
        for (const auto& accessory : list) {
            const std::string path = "acce/" + accessory.m_name + ".cat";
            ASSERT_TRUE(zodivtools::WriteBytes(
                path, WriteActorPackage(accessory.m_kind == 0 ? MakeSampleRiggedHeroine() : MakeSampleItem(5.0f), false)));
            table.add("ACCE", accessory.m_name, "CAT", path);
            MarkAccessoryOwned(vor::CalcNameHash(accessory.m_name.c_str()));
        }
        // Parsed once after the loop, when the table holds both names.
        const std::vector<uint8_t> names = table.write();
        ASSERT_EQ(FnameTable::Parse(names.data(), names.size(), "acce.fnm"), 0);
    }

    void Frame() { m_root->RunRoot(1.0f / 60.0f); }
    // Draws every mesh instance found through the bounds objects in the world, so whatever the
    // loaders put there appears without the test naming it. The clear to black is what lets
    // LitPixels count drawn pixels.
    std::vector<uint32_t> DrawWorld() {
        EXPECT_EQ(m_renderer.setViewport(0, 0, SIZE, SIZE), PE_NOERR);
        m_renderer.setCamera(&m_camera);
        m_renderer.m_sceneRenderPassType = &GetOpaquePassType();
        EXPECT_EQ(m_renderer.setClearColor(0, 0, 0, 1), PE_NOERR);
        EXPECT_EQ(m_renderer.beginScene(PCLEAR_COLOUR | PCLEAR_DEPTH), PE_NOERR);
        for (PWorldInstanceCursor cursor(m_world, GetTypeDescriptor<PMeshInstanceBounds>()); !cursor.atEnd();
             cursor.advance(1)) {
            auto* bounds = static_cast<PMeshInstanceBounds*>(static_cast<PBase*>(cursor.object()));
            PMeshInstance* shown = bounds->m_meshInstance;
            if (shown == nullptr) continue;
            m_renderer.renderMeshInstance(shown, shown->m_materialSet, nullptr, m_renderer.getFrameCounter());
        }
        EXPECT_EQ(m_renderer.endScene(), PE_NOERR);
        EXPECT_EQ(m_renderer.submit(), PE_NOERR);
        // The picture may be read back only once the render thread is done with the submitted
        // frame.
        m_renderer.waitForRenderThread();
        return screenshot();
    }
    uint32_t At(const std::vector<uint32_t>& pixels, const Vector3& world) const {
        // Dividing by w gives -1 to 1 on each axis, which is mapped to 0 to SIZE; y is flipped
        // because rows run downwards. The point (0, 150, 0), straight ahead of the camera, lands
        // at SIZE / 2 on both axes.
        const Vector4 clip = m_camera.m_viewProjectionMatrix * Vector4(world, 1.0f);
        const float x = (clip.getX() / clip.getW() + 1) / 2 * SIZE;
        const float y = (1 - clip.getY() / clip.getW()) / 2 * SIZE;
        EXPECT_TRUE(x >= 0 && x < SIZE && y >= 0 && y < SIZE);
        // A failed EXPECT does not stop the function, so the clamp keeps the index inside the
        // picture even then.
        return pixels[size_t(std::clamp(y, 0.0f, SIZE - 1.0f)) * SIZE + size_t(std::clamp(x, 0.0f, SIZE - 1.0f))];
    }
    static int32_t ItemPixels(const std::vector<uint32_t>& pixels) {
        return int32_t(std::count_if(pixels.begin(), pixels.end(), ShowsItem));
    }
    static int32_t LitPixels(const std::vector<uint32_t>& pixels) {
        // The top byte is masked off, so the cleared background counts as unlit whatever its
        // alpha.
        return int32_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
    }

    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    PWorldMatrix m_eye;
    PCameraPerspective m_camera;
    PWorld m_world;
    std::unique_ptr<CGameWorld> m_game;
    testsupport::CapturedOutput m_output;
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    // Owned by the fixture and deleted in TearDown, along with the tasks added to it.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    std::vector<uint8_t> m_list, m_defaults;
};

TEST_F(CoordinateDraw, TheChosenAccessoryBlinksOnTheHeroine) {
    CCharaRef chara(0);
    chara.SetAccessory(0, "kaz_clothes", -1, 0);
    chara.SetAccessory(2, "acc_item", -1, 0);
    ApplyAccessoryPlacement(chara.GetAccessory(0), vor::CalcNameHash("kaz_clothes"), 0);
    ApplyAccessoryPlacement(chara.GetAccessory(2), vor::CalcNameHash("acc_item"), 0);
    auto* loader = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    loader->AddChild(new TAccessoryLoad(0, false, 0));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !loader->m_events.empty(); }), 0);
    loader->SetState(vor::TASK_FINISHED);
    TActor* heroine = m_manager->FindActor(CHash(chara.GetActorName()), 0);
    ASSERT_NE(heroine, nullptr);
    const CHash show("ATN_SHOW");
    heroine->SendAction(&show, false, false, 1.0f, true);
    TActor* item = m_manager->FindActor(CHash(GetAccessoryActorName(2)), 0);
    ASSERT_NE(item, nullptr);

    auto* parent = static_cast<testsupport::EventRecorder*>(m_root->AddChild(new testsupport::EventRecorder));
    auto* screen = static_cast<TCoordinate*>(parent->AddChild(new TCoordinate));
    // The screen has no image at first; wait for it before drawing the reference picture.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return screen->GetImage() != nullptr; }), 0);
    Frame();
    const std::vector<uint32_t> before = DrawWorld();
    // Taken once: all later pictures are sampled at this same point.
    const Vector3 itemAt = item->GetEntity()->GetPhysics()->GetWorldMatrix().getTranslation();
    ASSERT_TRUE(ShowsItem(At(before, itemAt))) << std::hex << At(before, itemAt);
    const int32_t itemPixels = ItemPixels(before);
    // Shows that the item is really visible in red, so that a count of 0 later means a change of
    // colour.
    EXPECT_GT(itemPixels, 20);

    // The item is chosen for editing; the blink clock starts at 0.
    VariableHandle("$accelist").Set(3 + 2);
    // One frame runs with the item chosen before the blink is switched on.
    Frame();
    VariableHandle("$pink_enable").Set(1);
    // Frame k of the blink ends with the clock at k / 60 (its turn at 1 s).
    struct Moment {
        int32_t m_frames;  // frames run since the last picture
        // The frames add up: 10 is 0.17 s, dark; 40 is 0.67 s, lit; 55 is 0.92 s, still lit; 65 is
        // 1.08 s, past the turn and dark again. Each moment keeps at least five frames away from a
        // change at 0.5 or 1 s.
        bool m_dark;
    } moments[] = {{10, true}, {30, false}, {15, false}, {10, true}};
    for (const Moment& moment : moments) {
        for (int32_t i = 0; i < moment.m_frames; ++i) Frame();
        const std::vector<uint32_t> pixels = DrawWorld();
        SCOPED_TRACE(moment.m_frames);
        const uint32_t pixel = At(pixels, itemAt);
        if (moment.m_dark) {
            EXPECT_LT(Brightest(pixel), 0x20u) << std::hex << pixel;
        } else {
            EXPECT_GT(Brightest(pixel), 0x40u) << std::hex << pixel;
        }
        // Holds in both halves, as neither black nor white passes ShowsItem.
        EXPECT_EQ(ItemPixels(pixels), 0) << "its red was its material colour";
        // The count may differ by a quarter, which leaves room for the item's own pixels going
        // dark while a heroine gone dark would still fail.
        EXPECT_NEAR(LitPixels(pixels), LitPixels(before), LitPixels(before) / 4) << "the heroine stays lit";
        // The highlight list has entries just in the dark half, so the list and the picture must
        // agree.
        EXPECT_EQ(vor::zodiv::GetHighlightCount() > 0, moment.m_dark);
    }
    VariableHandle("$pink_enable").Set(0);
    for (int32_t i = 0; i < 40; ++i) Frame();
    const uint32_t still = At(DrawWorld(), itemAt);
    EXPECT_GT(Brightest(still), 0x40u) << "no blink: the item stays lit " << std::hex << still;
}

}  // namespace coordinatedraw
