// The gallery's model viewer over an extra character put together from her
// own packages: the rigged heroine figure as her "BASE" and three "MOT"
// packages, of which the viewer adds the first two to her asset.
// Drawn through the scene camera the viewer's orbit camera drives: the
// figure stands in view, and the right stick turns the camera round her.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../duzidorodir/Engine/SceneDrawFixture.h"
#include "ActorAsset.h"
#include "AssetAnim.h"
#include "CSmartCatAsset.h"
#include "ClusterFixture.h"
#include "CustomData.h"
#include "FnameTable.h"
#include "FnameWriter.h"
#include "GalleryEvents.h"
#include "GalleryModel.h"
#include "GalleryWriter.h"
#include "GameControl.h"
#include "GameWorld.h"
#include "PackageWriter.h"
#include "Pad.h"
#include "RefusedCluster.h"
#include "SampleData.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrPhysics.h"
#include "TActor.h"
#include "TaskTestSupport.h"
#include "TestSupport.h"

namespace gallerymodeldraw {

using namespace Zodiv;
using namespace Zodiv::PRendering;
using scenetest::FirstOf;
using scenetest::SIZE;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

constexpr const char* kExtra = "ex_doll";
constexpr int32_t kExtraIndex = ModelViewerState::PLAYABLE_COUNT;
constexpr int32_t kMotionPackages = 3;

// The alpha byte is masked off, so an opaque black pixel counts as background.
bool Lit(uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }

// Sets up a lit scene world with its camera, a temporary folder of gallery packages and a task
// tree holding the actor manager and the viewer. Tests drive it by running frames on m_root and
// writing to m_pad, then look at the actors, the package cache or a drawn picture.
class GalleryModelDraw : public scenetest::SceneDrawFixture {
protected:
    void SetUp() override {
        SceneDrawFixture::SetUp();
        loadSampleData();
        ASSERT_NE(m_cluster, nullptr);
        testsupport::StartClusterLoading();
        m_light = FirstOf<PLight>(*m_cluster);
        ASSERT_NE(m_light, nullptr);
        ASSERT_EQ(m_settings.m_activeLights.resize(1), PE_NOERR);
        m_settings.m_activeLights[0] = m_light;
        // Some ambient light, because Lit takes a purely black pixel for background.
        std::fill(std::begin(m_settings.m_globalAmbientColor), std::end(m_settings.m_globalAmbientColor), 0.25f);
        // The light belongs to the cluster, so its shadow caster is only taken off for the test
        // and is kept for TearDown to put back.
        m_caster = m_light->m_shadowCaster;
        m_light->m_shadowCaster = nullptr;
        ASSERT_EQ(m_world.initialize(), PE_NOERR);
        m_game = std::make_unique<CGameWorld>();
        m_game->m_sceneWorld = &m_world;
        PCameraPerspective& camera = m_game->m_camera;
        camera.m_FOV = 0.8f;
        // An aspect of 1 fits the square SIZE by SIZE picture; the projection matrix has to be
        // rebuilt after these fields are set.
        camera.m_aspect = 1.0f;
        camera.m_nearPlane = 10.0f;
        camera.m_farPlane = 4000.0f;
        camera.updateProjectionMatrix();
        vor::RegisterPadSlot(0, &m_pad, &m_pad, &m_system);

        // The packages are written under bare file names, so the working folder has to be the
        // temporary one before WritePackages runs.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        ResetCustomData();
        WritePackages();
        CreateSharedPackageCache(16);
        m_manager = static_cast<TAcrManager*>(m_root->AddChild(TAcrManager::Create()));
        ASSERT_NE(m_manager, nullptr);
        // After the game world: the viewer's camera drives its scene camera.
        m_viewer = static_cast<TGalleryModel*>(m_root->AddChild(new TGalleryModel));
    }
    void TearDown() override {
        // The tasks go first, while the package cache, the name table and the game world they work
        // with still exist. Deleting the root takes the manager and the viewer along.
        delete m_root;
        m_root = nullptr;
        DestroySharedPackageCache();
        FnameTable::Free();
        // Leave the temporary folder before m_dir, destroyed after TearDown, removes it.
        std::filesystem::current_path(m_previous);
        ResetCustomData();
        vor::RegisterPadSlot(0, nullptr, nullptr, nullptr);
        // The game world points at m_world, so it goes before that world is terminated.
        m_game.reset();
        m_world.terminate();
        // TearDown also runs when an assertion stopped SetUp early, so the light may not have been
        // found.
        if (m_light) m_light->m_shadowCaster = m_caster;
        SceneDrawFixture::TearDown();
    }

    // Eight heroines without model lists (the viewer shows nothing for them),
    // then the extra character with all her packages.
    void WritePackages() {
        zodivtools::FnameWriter names;
        for (const char* base : {"pl00", "pl00evol", "pl01", "pl01evol", "pl02", "pl02evol", "pl03", "pl03evol"})
            names.add("Gallery", base, "BASE", "none.cat");
        kzrtools::ModelListSource list;
        list.m_scale = 1.0f;
        list.m_actions = {{"idle", "Stand"}};
        ASSERT_TRUE(zodivtools::WriteBytes("ex_doll_list.cat", kzrtools::WriteGalleryListPackage(kzrtools::WriteModelList(list))));
        names.add("Gallery", kExtra, "LIST_BIN", "ex_doll_list.cat");
        ASSERT_TRUE(zodivtools::WriteBytes("ex_doll.cat", sampledata::SampleHeroinePackage()));
        names.add("Gallery", kExtra, "BASE", "ex_doll.cat");
        // All three motion packages have the same content and differ only in file name,
        // ex_doll_mot1.cat to ex_doll_mot3.cat, so a test has to tell them apart by their cache
        // slots.
        for (int32_t i = 1; i <= kMotionPackages; ++i) {
            const std::string path = "ex_doll_mot" + std::to_string(i) + ".cat";
            ASSERT_TRUE(zodivtools::WriteBytes(path, sampledata::SampleHeroineMotionsPackage()));
            names.add("Gallery", kExtra, "MOT", path);
        }
        FnameTable::Clear();
        const std::vector<uint8_t> table = names.write();
        ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "gallery.fnm"), Zodiv::PE_NOERR);
    }

    ModelViewerState* State() const { return m_viewer->GetState(); }
    void Frame() { m_root->RunRoot(1.0f / 60.0f); }
    // Chooses the extra character and runs until the viewer reports her shown.
    bool ShowExtra() {
        // RunFramesUntil gives a negative result when the condition is not met in time.
        if (testsupport::RunFramesUntil(m_root, [&] { return State()->IsIdle(); }) < 0) return false;
        if (!State()->Choose(ModelViewerState::LIST_CHARACTERS, kExtraIndex)) return false;
        // Earlier events are dropped so that the wait ends on the first one after the choice; the
        // comparison then demands that the ready event came, and came alone.
        m_root->m_events.clear();
        return testsupport::RunFramesUntil(m_root, [&] { return !m_root->m_events.empty(); }) >= 0 &&
               m_root->m_events == std::vector<vor::TaskEventCode>{GALLERY_MODEL_READY};
    }
    TActor* Shown() const { return m_manager->FindActor(CHash(kExtra), 0); }
    std::vector<uint32_t> Picture(const char* name) {
        // The viewer has moved the camera since the last picture, so its matrices are refreshed
        // before drawing. PixelOf reads the camera's matrix too: call it after Picture so that
        // both go by the same view.
        m_game->m_camera.updateViewMatrices();
        std::vector<uint32_t> pixels = drawShownInstances(m_world, &m_game->m_camera);
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_GALLERY_OUT_DIR) + "/" + name, pixels, SIZE, SIZE));
        return pixels;
    }
    // Where a world point falls in the picture; false outside it.
    bool PixelOf(const Vector3& world, int32_t* x, int32_t* y) const {
        // Dividing by w gives -1 to 1 across the picture. An x of 0 falls on column SIZE / 2; y is
        // flipped because row 0 is at the top, so a y of 1 falls on row 0.
        const Vector4 clip = m_game->m_camera.m_viewProjectionMatrix * Vector4(world, 1.0f);
        // A point behind the camera has no place in the picture, and dividing by its w would
        // mirror it into view.
        if (clip.getW() <= 0.0f) return false;
        *x = int32_t((clip.getX() / clip.getW() + 1) / 2 * SIZE);
        *y = int32_t((1 - clip.getY() / clip.getW()) / 2 * SIZE);
        // The right and bottom edges are outside: an x of exactly 1 gives column SIZE.
        return *x >= 0 && *x < int32_t(SIZE) && *y >= 0 && *y < int32_t(SIZE);
    }
    // The mean column of the lit pixels; -1 when none.
    static float LitColumn(const std::vector<uint32_t>& pixels) {
        double sum = 0;
        int32_t count = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (!Lit(pixels[i])) continue;
            // The pixels lie row by row, so the remainder is the column. Two lit pixels in columns
            // 10 and 20 give a mean of 15.
            sum += double(i % SIZE);
            ++count;
        }
        return count > 0 ? float(sum / count) : -1.0f;
    }
    static int32_t LitPixels(const std::vector<uint32_t>& pixels) {
        return int32_t(std::count_if(pixels.begin(), pixels.end(), Lit));
    }

    // Found in the fixture's cluster, not owned here.
    PLight* m_light = nullptr;
    PShadowCaster* m_caster = nullptr;
    PWorld m_world;
    std::unique_ptr<CGameWorld> m_game;
    // Registered by address in SetUp, so a test steers the viewer by writing to its fields;
    // TearDown unregisters it.
    vor::PadState m_pad = {};
    vor::PadState m_system = {};
    testsupport::TempDir m_dir;
    std::filesystem::path m_previous;
    // Owned by hand and deleted in TearDown. The manager and the viewer below are its children and
    // must not be deleted separately.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAcrManager* m_manager = nullptr;
    TGalleryModel* m_viewer = nullptr;
};

TEST_F(GalleryModelDraw, TwoOfThreeMotionPackagesAreAddedToTheExtraCharacter) {
    ASSERT_TRUE(ShowExtra());
    ASSERT_NE(Shown(), nullptr);
    // Four in all: the BASE package and the three MOT ones. The count takes in the third motion
    // package although it is not added to the asset.
    EXPECT_EQ(State()->GetPackageCount(), 1 + kMotionPackages) << "every package is held";
    CAcrAsset* asset = m_manager->FindAsset(CHash(kExtra));
    ASSERT_NE(asset, nullptr);
    CSmartCatAsset* cache = GetSmartCatAsset();
    std::vector<int32_t> motionSlots;
    for (int32_t i = 1; i <= kMotionPackages; ++i) motionSlots.push_back(cache->Find(("ex_doll_mot" + std::to_string(i)).c_str()));
    // Find gives -1 for a package that is not in the cache; each motion package must have a real
    // slot before the children are matched against them.
    ASSERT_EQ(std::count(motionSlots.begin(), motionSlots.end(), -1), 0);
    std::vector<int32_t> added;
    for (int32_t n = 0; n < asset->GetChildCount(); ++n) {
        const CCreateAssetAnim* child = asset->GetChild(n);
        if (child == nullptr) continue;
        // Slots are counted from 0 but the files from 1, hence i + 1. Each match is recorded in
        // child order, so the comparison below also fails on a package added twice or in the wrong
        // order.
        for (int32_t i = 0; i < kMotionPackages; ++i)
            if (child->Matches(&cache->GetManager(), motionSlots[size_t(i)])) added.push_back(i + 1);
    }
    EXPECT_EQ(added, (std::vector<int32_t>{1, 2})) << "the third motion package is left out";
}

// A model package refused as it is finished is not used: no asset or actor
// is made from it.
TEST_F(GalleryModelDraw, AModelPackageRefusedAsItIsFinishedMakesNoCharacter) {
    const testsupport::RefusedAtFinishCluster refused;
    ASSERT_TRUE(refused.m_written);
    const std::vector<uint8_t>& spoilt = refused.m_file;
    zodivtools::PackageWriter package;
    package.addFile(1, spoilt, kExtra);
    // Replaces the good ex_doll.cat from SetUp. No frame of the task tree has run yet, so the
    // viewer meets only this one.
    ASSERT_TRUE(package.writeFile("ex_doll.cat", {}));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return State()->IsIdle(); }), 0);
    // ShowExtra is no use here, since it waits for the ready event and this character must not be
    // shown.
    ASSERT_TRUE(State()->Choose(ModelViewerState::LIST_CHARACTERS, kExtraIndex));
    CSmartCatAsset* cache = GetSmartCatAsset();
    const auto packageRefused = [&] {
        // The package has no slot until it is requested, so the slot is checked before its asset
        // is read.
        const int32_t slot = cache->Find(kExtra);
        return slot >= 0 && cache->GetManager().GetAsset(slot)->m_refusal != Zodiv::PE_NOERR;
    };
    // Wait for the refusal itself first: before the package is finished there is no asset or actor
    // either, and the checks below would pass without proving anything.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, packageRefused), 0);
    // The viewer goes back to waiting for a choice, or (before) built from the package.
    ASSERT_GE(testsupport::RunFramesUntil(
                  m_root, [&] { return State()->IsIdle() || m_manager->FindAsset(CHash(kExtra)) != nullptr; }),
              0);
    EXPECT_EQ(m_manager->FindAsset(CHash(kExtra)), nullptr);
    EXPECT_EQ(Shown(), nullptr);
}

TEST_F(GalleryModelDraw, TheExtraCharacterStandsUnderTheOrbitCameraThatTheStickTurns) {
    ASSERT_TRUE(ShowExtra());
    TActor* figure = Shown();
    ASSERT_NE(figure, nullptr);
    // The camera eases a tenth of the way a frame: two seconds settle it.
    for (int32_t i = 0; i < 120; ++i) Frame();
    const std::vector<uint32_t> front = Picture("gallery_model_front.bmp");
    // The entity's translation is taken as the point at her feet, from which the height below is
    // measured.
    const Vector3 feet = figure->GetEntity()->GetPhysics()->GetWorldMatrix().getTranslation();
    int32_t x = 0, y = 0;
    // Half-way up the figure: her body.
    ASSERT_TRUE(PixelOf(feet + Vector3(0.0f, 80.0f, 0.0f), &x, &y));
    EXPECT_TRUE(Lit(front[size_t(y) * SIZE + size_t(x)])) << x << "," << y << " " << std::hex << front[size_t(y) * SIZE + size_t(x)];
    const int32_t lit = LitPixels(front);
    // Between one hundredth and half of the picture: the lower bound catches a figure too far off
    // or out of view, the upper one a figure too close or a background that is lit.
    EXPECT_GT(lit, int32_t(SIZE * SIZE / 100)) << "the figure fills a good part of the picture";
    EXPECT_LT(lit, int32_t(SIZE * SIZE / 2));

    // The right stick to the side for half a second turns the camera round.
    m_pad.m_rightStickX = 1.0f;
    for (int32_t i = 0; i < 30; ++i) Frame();
    // The stick is released so that the yaw target stands still while the camera catches up with
    // it.
    m_pad.m_rightStickX = 0.0f;
    EXPECT_NE(State()->GetCamera().GetYawTarget(), 0.0f);
    // At a tenth of the remaining way each frame, 120 frames leave about three millionths of the
    // turn.
    for (int32_t i = 0; i < 120; ++i) Frame();
    const std::vector<uint32_t> turned = Picture("gallery_model_turned.bmp");
    // From another side she may cover fewer pixels, so a quarter of the front view's count is
    // enough.
    EXPECT_GT(LitPixels(turned), lit / 4) << "still in view";
    // Had the camera not turned, both pictures would have nearly the same mean column.
    EXPECT_GT(std::abs(LitColumn(turned) - LitColumn(front)), 2.0f) << "seen from elsewhere";
}

}  // namespace gallerymodeldraw
