// The menu screens that show a heroine in 3D behind their layouts, drawn as
// the program draws its frame (the scene, then the task tree's 2D over it):
// the main menu, the dress-up screen and the gallery's model viewer, opened
// from the main menu of the sample data in the menu scene the start-up flow
// builds. The menus' backdrop belongs to the frame that the dress-up and the
// gallery fade out and leaves a window beside the main menu's frames where
// the menu scene's heroine stands; the gallery's own backdrop leaves a window
// where its figure stands: taking the heroine out of the scene changes the
// menu's picture where she stands. The pictures go to the build's tests/menu
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../framework/render/GameFrameShot.h"
#include "AccessoryData.h"
#include "CustomData.h"
#include "GalleryModel.h"
#include "GameWorld.h"
#include "MenuTestSupport.h"
#include "NameHash.h"
#include "SampleData.h"
#include "TAcrEntity.h"
#include "TAcrManager.h"
#include "TAcrModel.h"
#include "TActor.h"
#include "TAvs3D.h"
#include "TCoordinate.h"
#include "TGallery.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TMenuInit.h"
#include "TestSupport.h"

#ifndef KZR_MENU_OUT_DIR
#define KZR_MENU_OUT_DIR "menu"
#endif

namespace {

using menutest::Find;
using Vectormath::Aos::Vector4;

// The gallery's backdrop alone, drawn over a black clear: it covers the
// screen but for its window.
class GalleryBackdrop : public menutest::MenuScreen {};

TEST_F(GalleryBackdrop, LeavesItsWindowOpen) {
    m_root->AddChild(new TAvsRun(MENU_SCRIPT_FOLDER, "gallery_base", nullptr));
    ASSERT_TRUE(FramesUntil([&] {
        TAvsRun* run = Find<TAvsRun>(m_root->GetFirstChild());
        CgParams* part = nullptr;
        return run != nullptr && TAvsRun::GetAvsImage(run) != nullptr &&
               TAvsRun::GetAvsImage(run)->FindPart(int32_t(vor::CalcNameHash("gallery_back_bottom")), &part) != nullptr;
    }));
    Frames(2);
    const std::vector<uint32_t> pixels = Screenshot();
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_MENU_OUT_DIR) + "/gallery_backdrop.bmp", pixels, WIDTH, HEIGHT));
    const uint32_t back = sampledata::GALLERY_BACK_COLOUR;
    const float* window = sampledata::GALLERY_WINDOW;
    struct Point {
        float m_x, m_y;
        bool m_open;
    } points[] = {
        {(window[0] + window[2]) / 2, (window[1] + window[3]) / 2, true},
        {window[0] + 20.0f, window[1] + 20.0f, true},
        {window[2] - 20.0f, window[3] - 20.0f, true},
        {-600.0f, 0.0f, false},
        {window[0] - 20.0f, 0.0f, false},
        {window[2] + 20.0f, 0.0f, false},
        {250.0f, window[1] - 20.0f, false},
        {250.0f, window[3] + 20.0f, false},
    };
    for (const Point& p : points) {
        const uint32_t pixel = At(pixels, p.m_x, p.m_y);
        if (p.m_open) {
            EXPECT_TRUE(menutest::Near(pixel, 0, 0, 0)) << p.m_x << "," << p.m_y << " " << std::hex << pixel;
        } else {
            EXPECT_TRUE(menutest::Near(pixel, int(back & 0xFF), int((back >> 8) & 0xFF), int((back >> 16) & 0xFF)))
                << p.m_x << "," << p.m_y << " " << std::hex << pixel;
        }
    }
}

class MenuModels : public menutest::MenuScreen {
protected:
    static void SetUpTestSuite() { BuildSuiteFolder(); }
    static void TearDownTestSuite() { DropSuiteFolder(); }

    void SetUp() override {
        MenuScreen::SetUp();
        if (HasFatalFailure()) return;
        for (const char* package : {"dressup", "gallery_window", "profile_window", "menu_chr"}) m_packages.push_back(package);
        // As the boot: the accessory catalogue the heroines' sets are made from.
        Run(new TAccessoryData, m_root->m_events.size() + 1);
        m_game = std::make_unique<CGameWorld>();
        m_frame = std::make_unique<gameframetest::GameFrameShot>(WIDTH, HEIGHT);
        m_frame->Link(*m_game);
        InstallAvs3D();
        // The title's pair.
        VariableHandle("$player1").Set(0);
        VariableHandle("$player2").Set(2);
        for (const char* name : {"$playerload_all", "$menu_mode", "$player_change", "$galleryselect", "$gallerywaitflag"})
            VariableHandle(name).Set(0);
        std::filesystem::create_directories(KZR_MENU_OUT_DIR);
        // The menu scene (package cache, fields, actors, its characters'
        // script), then the menus once it has loaded.
        m_events = m_root->m_events.size();
        m_init = static_cast<TMenuInit*>(m_root->AddChild(new TMenuInit(0)));
        ASSERT_TRUE(FramesUntil([&] { return m_root->m_events.size() > m_events; }));
        m_init->StartMenu();
        ASSERT_TRUE(FramesUntil([&] {
            m_menu = Find<TMenuCtrl>(m_root->GetFirstChild());
            TMenuWindow* window = AskingWindow();
            if (window != nullptr) Frame(vor::PAD_CROSS);
            return ActiveMainMenu() != nullptr;
        }));
        ASSERT_TRUE(SavesDone());
    }
    void TearDown() override {
        // The menus' actors leave the frame's world before it goes.
        delete m_root;
        m_root = nullptr;
        TAvsRun::SetAvs3DMaker(nullptr);
        if (m_game && m_frame) m_frame->Unlink(*m_game);
        m_frame.reset();
        m_game.reset();
        m_root = new testsupport::EventRecorder;
        MenuScreen::TearDown();
    }

    // The main menu's choice, as its layout script writes it.
    void Choose(int32_t result) {
        ASSERT_NE(ActiveMainMenu(), nullptr);
        VariableHandle("$main_menu_result").Set(result);
    }
    TActor* Heroine() const {
        if (!IsActorManagerAlive()) return nullptr;
        return GetActorManager()->FindActor(CHash(CCharaRef(0).GetActorName()), 0);
    }
    TAcrModel* ModelOf(TActor* actor) const {
        return actor != nullptr && actor->GetEntity() != nullptr ? actor->GetEntity()->GetModel() : nullptr;
    }
    // The frame's picture fills the window at its own size, as the frame
    // set it up; restoring the save image (the accessory catalogue does)
    // applies the saved screen mode, a window of another size, so the
    // frame's is put back first.
    std::vector<uint32_t> Shoot(vor::Task* root) {
        Zodiv::PFramework::SetScreenMode(1);
        Zodiv::PFramework::SetFullScreenSize(int32_t(WIDTH), int32_t(HEIGHT));
        Zodiv::PFramework::SetDesktopFitSize(int32_t(WIDTH), int32_t(HEIGHT));
        return m_frame->Shoot(*m_game, root);
    }
    std::vector<uint32_t> Shot(const char* name, vor::Task* root) {
        std::vector<uint32_t> pixels = Shoot(root);
        EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_MENU_OUT_DIR) + "/" + name, pixels, WIDTH, HEIGHT));
        return pixels;
    }
    // The pixel a world point falls on through the menu's camera; false
    // behind it or outside the picture.
    bool PixelOf(const float point[3], int32_t* x, int32_t* y) const {
        const Vector4 clip = m_game->m_camera.m_viewProjectionMatrix * Vector4(point[0], point[1], point[2], 1.0f);
        if (clip.getW() <= 0.0f) return false;
        *x = int32_t((clip.getX() / clip.getW() + 1.0f) / 2.0f * float(WIDTH));
        *y = int32_t((1.0f - clip.getY() / clip.getW()) / 2.0f * float(HEIGHT));
        return *x >= 0 && *x < int32_t(WIDTH) && *y >= 0 && *y < int32_t(HEIGHT);
    }

    // What the heroine adds to the menu's picture: the whole frame with her,
    // and the same frame with her model taken out of the scene; the pixels
    // that differ are hers. The frame's picture is written under the name.
    struct Seen {
        std::vector<uint32_t> m_frame, m_without;
        size_t m_hers = 0;
        int32_t m_x = 0, m_y = 0;  // half-way up her figure
        bool m_inPicture = false;
    };
    Seen Look(TActor* heroine, const char* name) {
        Seen seen;
        TAcrModel* model = ModelOf(heroine);
        EXPECT_NE(model, nullptr);
        if (model == nullptr) return seen;
        EXPECT_TRUE(model->IsInScene());
        seen.m_frame = Shot(name, m_root);
        const float* feet = heroine->GetPosition();
        const float body[3] = {feet[0], feet[1] + 80.0f, feet[2]};
        seen.m_inPicture = PixelOf(body, &seen.m_x, &seen.m_y);
        model->DetachFromScene();
        seen.m_without = Shoot(m_root);
        model->AttachToScene();
        for (size_t i = 0; i < seen.m_frame.size(); ++i)
            seen.m_hers += (seen.m_frame[i] & 0xFFFFFF) != (seen.m_without[i] & 0xFFFFFF) ? 1 : 0;
        return seen;
    }
    static size_t Index(const Seen& seen) { return size_t(seen.m_y) * WIDTH + size_t(seen.m_x); }
    // Where half-way up her figure falls in layout units (1280 x 720 about
    // the centre): inside the window of x0, y0, x1, y1.
    static bool InWindow(const Seen& seen, const float* window) {
        const float x = (float(seen.m_x) + 0.5f) * 1280.0f / float(WIDTH) - 640.0f;
        const float y = (float(seen.m_y) + 0.5f) * 720.0f / float(HEIGHT) - 360.0f;
        return x > window[0] && x < window[2] && y > window[1] && y < window[3];
    }
    static bool IsColour(uint32_t pixel, uint32_t colour) {
        return menutest::Near(pixel, int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    }

    // The main menu's heroine: the menu scene's, alone under her name, stood
    // in the window the menus' backdrop leaves beside the main menu's frames,
    // with nothing of the 2D over her; the backdrop covers the rest.
    void ExpectTheMainMenusHeroine(const char* name) {
        ASSERT_TRUE(FramesUntil([&] {
            TAcrModel* model = ModelOf(Heroine());
            return ActiveMainMenu() != nullptr && model != nullptr && model->IsInScene();
        }));
        // Her set is put together again, the frame fades in.
        Frames(30);
        TActor* heroine = Heroine();
        ASSERT_NE(heroine, nullptr);
        EXPECT_EQ(GetActorManager()->FindActor(CHash(CCharaRef(0).GetActorName()), 1), nullptr)
            << "a second heroine of her name";
        const Seen seen = Look(heroine, name);
        ASSERT_TRUE(seen.m_inPicture) << "the menu's camera does not see her";
        EXPECT_GT(seen.m_hers, size_t(WIDTH * HEIGHT / 100)) << "the backdrop hides her";
        EXPECT_TRUE(InWindow(seen, sampledata::MENU_HEROINE_WINDOW)) << seen.m_x << "," << seen.m_y;
        const std::vector<uint32_t> scene = Shoot(nullptr);
        EXPECT_NE(seen.m_frame[Index(seen)] & 0xFFFFFF, seen.m_without[Index(seen)] & 0xFFFFFF);
        EXPECT_EQ(seen.m_frame[Index(seen)] & 0xFFFFFF, scene[Index(seen)] & 0xFFFFFF)
            << std::hex << seen.m_frame[Index(seen)] << " " << scene[Index(seen)];
        for (float x : {-600.0f, 0.0f})
            EXPECT_TRUE(IsColour(At(seen.m_frame, x, 280.0f), sampledata::MENU_BACK_COLOUR))
                << x << " " << std::hex << At(seen.m_frame, x, 280.0f);
    }
    // Cancel until the main menu takes input again.
    void BackToTheMainMenu() {
        for (int32_t i = 0; i < 600 && ActiveMainMenu() == nullptr; ++i) {
            if (i % 30 == 0) {
                Press(vor::PAD_CIRCLE);
            } else {
                Frame(0);
            }
        }
        ASSERT_NE(ActiveMainMenu(), nullptr);
    }

    std::unique_ptr<CGameWorld> m_game;
    std::unique_ptr<gameframetest::GameFrameShot> m_frame;
    TMenuInit* m_init = nullptr;
    size_t m_events = 0;
};

TEST_F(MenuModels, TheGallerysFigureIsSeenThroughTheWindowOfItsBackdrop) {
    Choose(9);
    TGallery* gallery = nullptr;
    // The top menu takes input once its pictures are there: their package is
    // the one the backdrop is still loading when the menu starts.
    const auto cursorShown = [&] {
        CgParams* part = nullptr;
        for (vor::Task* run = Find<TAvsRun>(gallery->GetFirstChild()); run != nullptr && part == nullptr;
             run = run->GetNextSibling())
            if (auto* runner = dynamic_cast<TAvsRun*>(run); runner != nullptr && TAvsRun::GetAvsImage(runner) != nullptr)
                TAvsRun::GetAvsImage(runner)->FindPart(int32_t(vor::CalcNameHash("gallery_top_cursor")), &part);
        return part != nullptr;
    };
    ASSERT_TRUE(FramesUntil([&] {
        gallery = Find<TGallery>(m_root->GetFirstChild());
        return gallery != nullptr && gallery->GetMode() == TGallery::MODE_TOP && gallery->GetStep() == 1 &&
               cursorShown();
    }));
    // The first entry, the profile: the model viewer shows the first heroine.
    Frames(5);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] {
        TGalleryModel* viewer = gallery->GetModelViewer();
        return gallery->GetMode() == TGallery::MODE_PROFILE && viewer != nullptr && viewer->GetState()->IsIdle() &&
               VariableHandle("$nowloading").Get() == 0;
    }));
    TActor* heroine = Heroine();
    ASSERT_NE(heroine, nullptr) << "the viewer's load script made no actor";
    // The viewer's camera eases a tenth of the way a frame, the menus' frame
    // fades out in 200 ms: two seconds settle both.
    Frames(120);
    const Seen seen = Look(heroine, "menu_gallery_profile.bmp");
    ASSERT_TRUE(seen.m_inPicture) << "the viewer's camera does not see her";
    EXPECT_GT(seen.m_hers, size_t(WIDTH * HEIGHT / 100)) << "the backdrop hides her";
    // Her body lies in the backdrop's window, with nothing of the 2D over it:
    // the frame shows there what the scene alone shows.
    EXPECT_TRUE(InWindow(seen, sampledata::GALLERY_WINDOW)) << seen.m_x << "," << seen.m_y;
    const std::vector<uint32_t> scene = Shoot(nullptr);
    EXPECT_NE(seen.m_frame[Index(seen)] & 0xFFFFFF, seen.m_without[Index(seen)] & 0xFFFFFF);
    EXPECT_EQ(seen.m_frame[Index(seen)] & 0xFFFFFF, scene[Index(seen)] & 0xFFFFFF)
        << std::hex << seen.m_frame[Index(seen)] << " " << scene[Index(seen)];
    // Beside the window the gallery's backdrop still covers the screen.
    EXPECT_TRUE(IsColour(At(seen.m_frame, -600.0f, 0.0f), sampledata::GALLERY_BACK_COLOUR))
        << std::hex << At(seen.m_frame, -600.0f, 0.0f);
    // Back on the main menu the menu scene's heroine stands there again, the
    // viewer's figure gone.
    BackToTheMainMenu();
    ExpectTheMainMenusHeroine("menu_main_after_gallery.bmp");
}

TEST_F(MenuModels, TheDressUpHeroineIsSeenBehindItsLayout) {
    Choose(4);
    TCoordinate* dressUp = nullptr;
    ASSERT_TRUE(FramesUntil([&] {
        dressUp = Find<TCoordinate>(m_root->GetFirstChild());
        TAcrModel* model = ModelOf(Heroine());
        return dressUp != nullptr && model != nullptr && model->IsInScene();
    }));
    // The camera glides to its focus, the frame fades out.
    Frames(120);
    const Seen seen = Look(Heroine(), "menu_dressup.bmp");
    ASSERT_TRUE(seen.m_inPicture) << "the screen's camera does not see her";
    EXPECT_GT(seen.m_hers, size_t(WIDTH * HEIGHT / 100)) << "the backdrop hides her";
    EXPECT_NE(seen.m_frame[Index(seen)] & 0xFFFFFF, seen.m_without[Index(seen)] & 0xFFFFFF);
    EXPECT_EQ(GetActorManager()->FindActor(CHash(CCharaRef(0).GetActorName()), 1), nullptr)
        << "the screen's heroine beside the menu scene's";
    // Back on the main menu the menu scene's heroine stands there again.
    BackToTheMainMenu();
    ExpectTheMainMenusHeroine("menu_main_after_dressup.bmp");
}

// The main menu shows the menu scene's heroine in 3D beside its frames.
TEST_F(MenuModels, TheMainMenusHeroineIsSeenThroughTheWindowOfItsBackdrop) {
    ExpectTheMainMenusHeroine("menu_main.bmp");
    // The main menu's frames are drawn over the backdrop.
    EXPECT_FALSE(IsColour(At(Shoot(m_root), 0.0f, -225.0f), sampledata::MENU_BACK_COLOUR));
}

// The quests and the additional-content catalogue cover the main menu: its
// heroine is not left standing behind them (the picture is the same without
// her model), and she stands there again once the main menu is back.
TEST_F(MenuModels, TheQuestsAndTheCatalogueDoNotShowTheMainMenusHeroine) {
    for (const int32_t result : {7, 11}) {
        Choose(result);
        ASSERT_TRUE(FramesUntil([&] { return ActiveMainMenu() == nullptr; })) << result;
        Frames(120);
        TAcrModel* model = ModelOf(Heroine());
        const std::vector<uint32_t> with = Shoot(m_root);
        if (model != nullptr && model->IsInScene()) {
            model->DetachFromScene();
            const std::vector<uint32_t> without = Shoot(m_root);
            model->AttachToScene();
            size_t hers = 0;
            for (size_t i = 0; i < with.size(); ++i) hers += (with[i] & 0xFFFFFF) != (without[i] & 0xFFFFFF) ? 1 : 0;
            EXPECT_EQ(hers, 0u) << result;
        }
        BackToTheMainMenu();
        ExpectTheMainMenusHeroine(result == 7 ? "menu_main_after_quests.bmp" : "menu_main_after_catalogue.bmp");
    }
}

}  // namespace

