// The gallery screen on the sample data: the top menu (its pictures waiting
// for the package that the backdrop still loads) leads to the illustrations
// (none unlocked: the list closes at once and the focus comes back on the
// third entry; one unlocked: its picture opens from the list),
// to the profile (its model viewer made, cancel going back; each of its
// four lists applying the chosen entry and the profile text opening; a
// heroine without voices disabling the voice row for the pad and the mouse)
// and to the sound player (a track chosen from its list plays and is named;
// leaving the gallery plays the first track again), and leaving the top
// menu posts the exit code.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "GalleryIllustration.h"
#include "GalleryModel.h"
#include "GallerySound.h"
#include "GalleryWindow.h"
#include "GalleryWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "RecordData.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TGallery.h"
#include "TextBank.h"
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
    // The top menu's layout takes input: its pictures are there (on opening,
    // once the backdrop has loaded their package) and its first frame is over.
    bool TopMenuReady() {
        const bool ready = FramesUntil([&] {
            return m_gallery->GetMode() == TGallery::MODE_TOP && m_gallery->GetStep() == 1 &&
                   Part("gallery_top_cursor") != nullptr;
        });
        Frames(5);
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
    // The block of the part from the first runner under the gallery whose
    // layout made it (the mode's layout comes after the backdrop's).
    CgParams* Part(const char* name) const {
        vor::Task* run = Find<TAvsRun>(m_gallery->GetFirstChild());
        CgParams* params = nullptr;
        for (; run != nullptr && params == nullptr; run = run->GetNextSibling()) {
            auto* runner = dynamic_cast<TAvsRun*>(run);
            if (runner != nullptr && TAvsRun::GetAvsImage(runner) != nullptr)
                TAvsRun::GetAvsImage(runner)->FindPart(int32_t(vor::CalcNameHash(name)), &params);
        }
        return params;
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
    // Input waits while the model loads: a slow load must not eat the cancel.
    ASSERT_TRUE(FramesUntil([&] {
        return m_gallery->GetModelViewer() != nullptr && VariableHandle("$nowloading").Get() == 0;
    }));
    Frames(20);  // the layout's first frames
    Press(vor::PAD_CIRCLE);
    ASSERT_TRUE(TopMenuReady());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 0);
    Press(vor::PAD_CIRCLE);
    EXPECT_TRUE(Left());
}

// A script's "$galleryselect" at the top of its range: the help line asks
// for no text past the bank's range, and the next mode is leaving, as for
// any entry past the menu's.
TEST_F(GalleryScreen, AnEntryPastTheMenuLeavesTheGallery) {
    UnlockIllustrations(0);
    Open();
    VariableHandle("$galleryselect").Set(INT32_MAX);
    Frames(3);  // the layout asks for the entry's help
    VariableHandle("$gallery_mouseon_next_flg").Set(1);  // the layout ends as on a click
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

class GalleryProfile : public GalleryScreen {
protected:
    void SetUp() override {
        GalleryScreen::SetUp();
        // The second heroine's model list has no voices.
        kzrtools::ModelListSource list;
        list.m_scale = 1.0f;
        list.m_actions = {{"idle", "Stand"}};
        ASSERT_TRUE(zodivtools::WriteBytes("Gallery/model_list_pl00evol.cat",
                                           kzrtools::WriteGalleryListPackage(kzrtools::WriteModelList(list))));
        Open();
        Press(vor::PAD_CROSS);  // the profile, the top menu's first entry
        ASSERT_TRUE(Shown());
        ASSERT_EQ(VariableHandle("$galleryselect").Get(), 0);
    }
    // The profile menu takes input with the model shown.
    bool Shown() {
        const bool shown = FramesUntil([&] {
            return m_gallery->GetMode() == TGallery::MODE_PROFILE && m_gallery->GetStep() == 2 &&
                   VariableHandle("$nowloading").Get() == 0;
        });
        Frames(5);
        return shown;
    }
    ModelViewerState* Viewer() const { return m_gallery->GetModelViewer()->GetState(); }
    // The list of the focused row, once it takes input.
    TGalleryWindow* OpenFocused() {
        Press(vor::PAD_CROSS);
        return ListReady();
    }
    // Row r of the open list decided; true when the screen is back at its list step.
    bool Decide(int32_t row) {
        TGalleryWindow* window = Find<TGalleryWindow>(m_gallery->GetFirstChild());
        if (window == nullptr) return false;
        for (int32_t i = 0; i < 16 && window->GetChosenRow() != row; ++i)
            Press(window->GetChosenRow() < row ? vor::PAD_DOWN : vor::PAD_UP);
        Press(vor::PAD_CROSS);
        return FramesUntil([&] { return m_gallery->GetStep() == 3 && VariableHandle("$nowloading").Get() == 0; });
    }
    // The open window cancelled; true when the menu takes input again.
    bool Close() {
        Press(vor::PAD_CIRCLE);
        return FramesUntil([&] { return m_gallery->GetWindow() == nullptr && m_gallery->GetStep() == 2; });
    }
    static const char* Slot(const char* name) { return TextSlotTable::GetText(vor::CalcNameHash(name)); }
    static bool Plays(const char* cue) {
        const SoundId id = MakeSoundId(SHEET_SYSTEM, cue);
        for (int32_t slot = 0; slot < CSound::SLOT_COUNT; ++slot)
            if (id >= 0 && CSound::SlotPlays(slot, id)) return true;
        return false;
    }
};

TEST_F(GalleryProfile, EachListAppliesTheChosenEntryAndTheLastRowOpensTheProfileText) {
    EXPECT_STREQ(Slot("name1"), "pl00");
    EXPECT_STREQ(Slot("name3"), "Stand");
    EXPECT_STREQ(Slot("name4"), "Attack!");
    EXPECT_FALSE(m_gallery->HasNoVoices());

    // Actions: the second plays and is named; the window stays for another choice.
    VariableHandle("$galleryselect").Set(2);
    ASSERT_NE(OpenFocused(), nullptr);
    EXPECT_EQ(m_gallery->GetNames(), Viewer()->GetList(ModelViewerState::LIST_ACTIONS));
    ASSERT_TRUE(Decide(1));
    EXPECT_EQ(m_gallery->GetAction(), 1);
    EXPECT_EQ(Viewer()->GetAction(), 1);
    EXPECT_STREQ(Slot("name3"), "Combo");
    EXPECT_FALSE(Find<TGalleryWindow>(m_gallery->GetFirstChild())->IsDecided()) << "resumed";
    ASSERT_TRUE(Close());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 2) << "back on the list's row";

    // Voices: the second is named; the character and action stay.
    VariableHandle("$galleryselect").Set(3);
    ASSERT_NE(OpenFocused(), nullptr);
    ASSERT_TRUE(Decide(1));
    EXPECT_EQ(m_gallery->GetVoice(), 1);
    EXPECT_STREQ(Slot("name4"), "Over here!");
    EXPECT_EQ(m_gallery->GetAction(), 1);
    ASSERT_TRUE(Close());

    // Costumes: the second reloads the heroine in it.
    VariableHandle("$galleryselect").Set(1);
    ASSERT_NE(OpenFocused(), nullptr);
    ASSERT_TRUE(Decide(1));
    EXPECT_EQ(m_gallery->GetCostume(), 1);
    EXPECT_EQ(Viewer()->GetCostume(), 1);
    EXPECT_EQ(m_gallery->GetVoice(), 1) << "a costume keeps the other choices";
    ASSERT_TRUE(Close());

    // Characters: the one shown is refused and nothing reloads; the next one
    // starts over at her first costume, action and voice.
    VariableHandle("$galleryselect").Set(0);
    TGalleryWindow* window = OpenFocused();
    ASSERT_NE(window, nullptr);
    Press(vor::PAD_CROSS);
    Frames(2);
    EXPECT_EQ(m_gallery->GetStep(), 3);
    EXPECT_EQ(VariableHandle("$nowloading").Get(), 0);
    EXPECT_FALSE(window->IsDecided()) << "resumed at once";
    EXPECT_EQ(m_gallery->GetCharacter(), 0);
    ASSERT_TRUE(Decide(2));
    EXPECT_EQ(m_gallery->GetCharacter(), 2);
    EXPECT_EQ(Viewer()->GetCharacter(), 2);
    EXPECT_EQ(m_gallery->GetAction(), 0);
    EXPECT_EQ(m_gallery->GetVoice(), 0);
    EXPECT_STREQ(Slot("name1"), "pl01");
    EXPECT_STREQ(Slot("name3"), "Stand");
    EXPECT_STREQ(Slot("name4"), "Attack!");
    ASSERT_TRUE(Close());

    // The profile row opens the shown heroine's profile text.
    VariableHandle("$galleryselect").Set(4);
    Press(vor::PAD_CROSS);
    // Its layout takes input once its text part is placed.
    ASSERT_TRUE(FramesUntil([&] {
        auto* window = Find<TProfileWindow>(m_gallery->GetFirstChild());
        TAvsRun* run = window != nullptr ? Find<TAvsRun>(window->GetFirstChild()) : nullptr;
        CgParams* text = nullptr;
        if (run != nullptr && TAvsRun::GetAvsImage(run) != nullptr)
            TAvsRun::GetAvsImage(run)->FindPart(int32_t(vor::CalcNameHash("rank7")), &text);
        return text != nullptr;
    }));
    EXPECT_EQ(Find<TGalleryWindow>(m_gallery->GetFirstChild()), nullptr);
    Frames(2);
    // The text of her own id, not the first heroine's.
    EXPECT_STREQ(Slot("rank7"), "Kaede: strikes from afar.");
    ASSERT_TRUE(Close());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 4);
}

TEST_F(GalleryProfile, AHeroineWithoutVoicesDisablesTheVoiceRowForPadAndMouse) {
    VariableHandle("$galleryselect").Set(0);
    ASSERT_NE(OpenFocused(), nullptr);
    ASSERT_TRUE(Decide(1));
    ASSERT_EQ(m_gallery->GetCharacter(), 1);
    EXPECT_TRUE(m_gallery->HasNoVoices());
    EXPECT_STREQ(Slot("name4"), "");
    ASSERT_NE(Part("profile_frame_a_3"), nullptr);
    EXPECT_FLOAT_EQ(Part("profile_frame_a_3")->m_alpha, 0.25f);
    ASSERT_TRUE(Close());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 0);

    // The pad steps over row 3 both ways.
    Press(vor::PAD_DOWN);
    Press(vor::PAD_DOWN);
    ASSERT_EQ(VariableHandle("$galleryselect").Get(), 2);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 4);
    Press(vor::PAD_UP);
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 2);

    // A click on row 3 is refused with the "no" sound and opens nothing.
    CSound::StopAll();
    PointAt(-400.0f, -10.0f);
    Click(1);
    Frames(2);
    EXPECT_TRUE(Plays("007_sys_ng"));
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 2);
    EXPECT_EQ(VariableHandle("$gallery_mouseon_next_flg").Get(), 0);
    EXPECT_EQ(m_gallery->GetWindow(), nullptr);

    // Back to a heroine with voices: the row is offered again, to the pad and
    // to the mouse, whose click opens its list.
    VariableHandle("$galleryselect").Set(0);
    ASSERT_NE(OpenFocused(), nullptr);
    ASSERT_TRUE(Decide(0));
    ASSERT_EQ(m_gallery->GetCharacter(), 0);
    EXPECT_FALSE(m_gallery->HasNoVoices());
    EXPECT_FLOAT_EQ(Part("profile_frame_a_3")->m_alpha, 1.0f);
    ASSERT_TRUE(Close());
    VariableHandle("$galleryselect").Set(2);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 3);
    VariableHandle("$galleryselect").Set(0);
    Frames(2);
    CSound::StopAll();
    PointAt(-400.0f, -10.0f);
    Click(1);
    ASSERT_NE(ListReady(), nullptr);
    EXPECT_FALSE(Plays("007_sys_ng"));
    EXPECT_EQ(m_gallery->GetNames(), Viewer()->GetList(ModelViewerState::LIST_VOICES));
    ASSERT_TRUE(Close());
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), 3);
}

}  // namespace gallerytoptest
