// The gallery screen on the sample data: the top menu leads to the
// illustrations (none unlocked: the list closes at once and the focus comes
// back on the third entry; one unlocked: its picture opens from the list),
// to the profile (its model viewer made, cancel going back)
// and to the sound player (a track chosen from its list plays and is named;
// leaving the gallery plays the first track again), and leaving the top
// menu posts the exit code.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "GalleryIllustration.h"
#include "GalleryModel.h"
#include "GallerySound.h"
#include "GalleryWindow.h"
#include "GameControl.h"
#include "RecordData.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TGallery.h"
#include "TextSlotTable.h"
#include "audio/AudioTesting.h"

namespace gallerytoptest {

using menutest::Find;

class GalleryScreen : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.insert(m_packages.end(), {"gallery_window", "profile_window", "gallery", "menu_help"});
        for (const char* name : {"$galleryselect", "$gallerywaitflag", "$gallery_mouseon_next_flg",
                                 "$gallery_mouseon_back_flg", "$gallerywin_mouseon_back_flg", "$menuhelp"})
            VariableHandle(name).Set(0);
        platform::audio::testing::SetCapture(true);
        CreateSharedPackageCache(8);
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        auto* music = new TSoundDataManager(5);
        music->AddSheet("BGM", 5);
        Run(music, m_root->m_events.size() + 1);
        m_root->m_events.clear();
    }
    void TearDown() override {
        StopBgm();
        MenuScreen::TearDown();
        DestroySharedPackageCache();
        platform::audio::testing::SetCapture(false);
    }
    // Only the illustrations of the bits are unlocked.
    static void UnlockIllustrations(uint64_t bits) {
        ASSERT_EQ(GetQuestSaveSize(), sizeof(QuestProgress));
        QuestProgress progress{};
        progress.m_galleryBits = bits;
        LoadQuestData(&progress);
    }
    TGallery* Open() {
        m_gallery = static_cast<TGallery*>(m_root->AddChild(new TGallery(128)));
        EXPECT_TRUE(TopMenuReady());
        return m_gallery;
    }
    // The top menu's layout takes input.
    bool TopMenuReady() {
        const bool ready = FramesUntil([&] { return m_gallery->GetMode() == TGallery::MODE_TOP && m_gallery->GetStep() == 1; });
        Frames(20);  // the layout's package and first frame
        return ready;
    }
    // The list window once it takes input; null when none.
    TGalleryWindow* ListReady() {
        EXPECT_TRUE(FramesUntil([&] {
            auto* window = Find<TGalleryWindow>(m_gallery->GetFirstChild());
            return window == nullptr || window->GetWindowState() == TGalleryWindow::STATE_INPUT;
        }));
        return Find<TGalleryWindow>(m_gallery->GetFirstChild());
    }
    bool Left() {
        return FramesUntil([&] { return Find<TGallery>(m_root->GetFirstChild()) == nullptr; }) &&
               m_root->m_events == std::vector<vor::TaskEventCode>{128};
    }

    TGallery* m_gallery = nullptr;
};

TEST_F(GalleryScreen, WithoutIllustrationsTheTopMenuComesBackOnItsThirdEntry) {
    UnlockIllustrations(0);
    Open();
    Press(vor::PAD_DOWN);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 2);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return m_gallery->GetMode() == TGallery::MODE_ILLUSTRATIONS; }));
    ASSERT_TRUE(TopMenuReady());
    EXPECT_TRUE(m_gallery->GetNames().empty());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 2);
    EXPECT_EQ(Find<TGalleryWindow>(m_gallery->GetFirstChild()), nullptr);
    // The profile makes its model viewer; cancel brings its entry back.
    Press(vor::PAD_DOWN);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return m_gallery->GetMode() == TGallery::MODE_PROFILE; }));
    Frames(20);  // the layout's first frames
    EXPECT_NE(m_gallery->GetModelViewer(), nullptr);
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(TopMenuReady());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 0);
    Press(vor::PAD_CIRCLE);
    EXPECT_TRUE(Left());
}

TEST_F(GalleryScreen, AnUnlockedIllustrationOpensFromItsList) {
    UnlockIllustrations(0x2);  // the narrow one only
    Open();
    VariableHandle("$galleryselect").Set(2);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return m_gallery->GetMode() == TGallery::MODE_ILLUSTRATIONS && m_gallery->GetStep() == 1; }));
    TGalleryWindow* window = ListReady();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(m_gallery->GetNames().size(), 1u);
    EXPECT_STREQ(m_gallery->GetNames()[0], "The tower");
    EXPECT_EQ(m_gallery->GetPictureNumbers(), std::vector<int32_t>{1});
    EXPECT_EQ(VariableHandle("$column").Get(), 1);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] {
        auto* viewer = Find<TGalleryIllustration>(m_gallery->GetFirstChild());
        return viewer != nullptr && viewer->GetViewer()->GetUpdateStep() == PictureViewerState::Step::View;
    }));
    EXPECT_EQ(Find<TGalleryIllustration>(m_gallery->GetFirstChild())->GetViewer()->GetPictureWidth(), 48.0f);
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return Find<TGalleryIllustration>(m_gallery->GetFirstChild()) == nullptr; }));
    Frames(2);
    EXPECT_FALSE(window->IsDecided()) << "the list resumes";
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), -1);
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(TopMenuReady());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 2);
    Press(vor::PAD_CIRCLE);
    EXPECT_TRUE(Left());
}

TEST_F(GalleryScreen, ATrackChosenInTheSoundMenuPlaysUntilTheGalleryEnds) {
    Open();
    Press(vor::PAD_DOWN);
    Press(vor::PAD_CROSS);
    ASSERT_TRUE(FramesUntil([&] { return m_gallery->GetMode() == TGallery::MODE_SOUND && m_gallery->GetStep() == 1; }));
    ASSERT_TRUE(FramesUntil([&] { return VariableHandle("$nowloading").Get() == 0; })) << "the voice sheets loaded";
    Frames(20);
    Press(vor::PAD_CROSS);  // the tracks
    ASSERT_TRUE(FramesUntil([&] { return m_gallery->GetStep() == 2; }));
    TGalleryWindow* window = ListReady();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(m_gallery->GetNames().size(), 2u);
    Press(vor::PAD_DOWN);
    Press(vor::PAD_CROSS);
    Frames(2);
    EXPECT_EQ(m_gallery->GetSoundPlayer()->GetLastTrack(), 1);
    EXPECT_STREQ(TextSlotTable::GetText(vor::CalcNameHash("name5")), "Gallery");
    EXPECT_EQ(GetCurrentBgm(), MakeSoundId(2, "bgm_gallery"));
    EXPECT_FALSE(window->IsDecided());
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(FramesUntil([&] { return Find<TGalleryWindow>(m_gallery->GetFirstChild()) == nullptr; }));
    EXPECT_EQ(m_gallery->GetStep(), 1);
    EXPECT_EQ(VariableHandle("$gallerywaitflag").Get(), 0);
    Frames(5);
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(TopMenuReady());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 1);
    Press(vor::PAD_CIRCLE);
    EXPECT_TRUE(Left());
    EXPECT_EQ(GetCurrentBgm(), MakeSoundId(2, "bgm_title")) << "the first track again";
}

}  // namespace gallerytoptest
