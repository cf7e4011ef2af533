// The gallery's screens on the sample data: the list window (a full thumb
// for 16 entries, a 16/17 thumb for 17 that runs its whole travel in one
// scroll step, an empty list or a first entry past the end closing before it
// shows, a click choosing and deciding at once), the profile window, the
// picture viewer (wide and narrow pictures covering the frame, zoom and pan
// clamped, a package without a picture closing at once, the picture drawn)
// and the sound player over the loopback mix (several list files, a list
// file held by another owner, no voice sheets named, a voice stopping the
// last one, the first track back when the player leaves).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../ctrl/MenuTestSupport.h"
#include "CSmartCatAsset.h"
#include "GalleryEvents.h"
#include "GalleryIllustration.h"
#include "GallerySound.h"
#include "GalleryWindow.h"
#include "GalleryWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "SoundRequest.h"
#include "SoundSheets.h"
#include "TAvsImage.h"
#include "TFade.h"
#include "TestSupport.h"
#include "TextSlotTable.h"

namespace gallerytest {

using menutest::Find;
namespace audio = platform::audio;

// The windows opened by these tests post this one code, so a test can compare the root's whole
// event list with a single entry.
constexpr vor::TaskEventCode kClosed = GALLERY_LIST_CLOSED;

NameHash H(const char* text) { return vor::CalcNameHash(text); }

// Fixture for the list and profile windows. Its helpers read m_root->m_events as the events of the
// current case only, so a test that opens several windows clears that list before each one.
class GalleryScreens : public menutest::MenuScreen {
protected:
    void SetUp() override {
        MenuScreen::SetUp();
        m_packages.insert(m_packages.end(), {"gallery_window", "profile_window"});
        for (const char* name : {"$galleryselect", "$gallerywaitflag", "$gallerywin_mouseon_back_flg",
                                 "$galleryprof_mouseon_back_flg", "$cursor_x", "$cursor_y", "$column"})
            VariableHandle(name).Set(0);
    }

    // n entries "Entry 0" ...
    void MakeNames(int32_t n) {
        m_texts.clear();
        m_names.clear();
        // The texts are complete before the first pointer is taken. A later push_back could move
        // the strings, and the c_str() pointers kept in m_names would then dangle.
        for (int32_t i = 0; i < n; ++i) m_texts.push_back("Entry " + std::to_string(i));
        for (const std::string& text : m_texts) m_names.push_back(text.c_str());
    }
    // A list window on the names, run until it takes input (or has closed).
    TGalleryWindow* OpenList(int32_t first, int32_t column = 0) {
        // The window gets the address of m_names, not a list of its own, so MakeNames is called
        // only while no window is open.
        auto* window = static_cast<TGalleryWindow*>(m_root->AddChild(new TGalleryWindow(&m_names, first, kClosed, column)));
        // The wait ends on a posted event, on the window's removal or on its input state. The
        // state is read last, because the pointer may be used only while the window is still found
        // in the tree.
        EXPECT_TRUE(FramesUntil([&] {
            return !m_root->m_events.empty() || Find<TGalleryWindow>(m_root->GetFirstChild()) == nullptr ||
                   window->GetWindowState() == TGalleryWindow::STATE_INPUT;
        }));
        // The window is looked up again instead of returning the pointer from above: a window that
        // closed during the wait gives null, not a stale address.
        return Find<TGalleryWindow>(m_root->GetFirstChild());
    }
    CgParams* Part(vor::Task* owner, const char* name) {
        TAvsRun* run = Find<TAvsRun>(owner->GetFirstChild());
        // Stays null when the owner has no script runner yet or its layout has not made the part,
        // so callers can also poll with it.
        CgParams* params = nullptr;
        if (run != nullptr) TAvsRun::GetAvsImage(run)->FindPart(int32_t(H(name)), &params);
        return params;
    }
    static const char* Slot(const char* name) { return TextSlotTable::GetText(H(name)); }
    // Waits for the window to leave the tree, then compares the whole event list: a second post,
    // or any other event since the list was last cleared, fails the check too.
    bool ClosedOnce() {
        return FramesUntil([&] { return Find<GallProfWindowBase>(m_root->GetFirstChild()) == nullptr; }) &&
               m_root->m_events == std::vector<vor::TaskEventCode>{kClosed};
    }

    // Owns the characters that m_names points to. Both vectors are refilled together by MakeNames.
    std::vector<std::string> m_texts;
    std::vector<const char*> m_names;
};

TEST_F(GalleryScreens, TheThumbFillsTheTrackUpToSixteenEntriesAndRunsItsTravelBeyond) {
    struct Row {
        int32_t m_count;
        float m_scale;
    };
    // The thumb's middle part is 16 units high at scale 1, so 29.8125 makes 477 units, the track
    // from -236 to 241. With 17 entries 16/17 of that is left, about 448.9, and the remaining 28.1
    // are the travel.
    const Row rows[] = {{16, 29.8125f}, {17, 16.0f / 17.0f * 29.8125f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_count);
        // OpenList stops waiting as soon as an event is there and ClosedOnce compares the full
        // list, so the close event of the previous row has to go first.
        m_root->m_events.clear();
        MakeNames(row.m_count);
        TGalleryWindow* window = OpenList(0);
        ASSERT_NE(window, nullptr);
        const float h = row.m_scale;
        EXPECT_FLOAT_EQ(window->GetThumbScale(), h);
        EXPECT_FLOAT_EQ(Part(window, "scroll_bar_red_m")->m_scaleY, h);
        EXPECT_FLOAT_EQ(Part(window, "scroll_bar_red_u")->m_y, -244.0f);
        // At the top position the lower cap sits where the middle part ends: 477 - 236 = 241 for
        // 16 entries, about 448.9 - 236 = 212.9 for 17.
        EXPECT_FLOAT_EQ(Part(window, "scroll_bar_red_d")->m_y, row.m_count == 16 ? 241.0f : 16.0f * h - 236.0f);
        EXPECT_STREQ(Slot("score1"), "Entry 0");
        // The slots score1 and rank6 belong to the first and the sixteenth visible row, so these
        // two checks cover both ends of the page.
        EXPECT_STREQ(Slot("rank6"), "Entry 15");
        // Sixteen steps are one more than 16 entries have below the first, hence the wrap to row
        // 0. With 17 entries they end exactly on row 16.
        for (int32_t i = 0; i < 16; ++i) Press(vor::PAD_DOWN);
        if (row.m_count == 16) {
            EXPECT_EQ(window->GetChosenRow(), 0) << "the sixteenth step wraps";
            EXPECT_EQ(window->GetTopRow(), 0);
        } else {
            // One scroll step runs the whole travel.
            EXPECT_EQ(window->GetChosenRow(), 16);
            // Sixteen rows are visible, so row 16 can only be shown with row 1 at the top.
            EXPECT_EQ(window->GetTopRow(), 1);
            EXPECT_FLOAT_EQ(Part(window, "scroll_bar_red_d")->m_y, 241.0f);
            // The middle part is centred between the caps: the lower one is at 241, the upper one
            // at 241 - 8 - 16h, and halfway between them is 241 - 4 - 8h.
            EXPECT_FLOAT_EQ(Part(window, "scroll_bar_red_m")->m_y, 241.0f - 4.0f - 8.0f * h);
            EXPECT_FLOAT_EQ(Part(window, "scroll_bar_red_u")->m_y, 241.0f - 8.0f - 16.0f * h);
            EXPECT_STREQ(Slot("score1"), "Entry 1");
            EXPECT_STREQ(Slot("rank6"), "Entry 16");
            // The chosen row is yellow, the others white.
            EXPECT_EQ(Part(window, "rank6")->m_blue, 0.0f);
            // Yellow and white differ only in blue, so this one channel tells the chosen row from
            // its neighbour.
            EXPECT_EQ(Part(window, "rank5")->m_blue, 1.0f);
        }
        // The cursor follows the visible row, not the entry: 33 units per row from -278. Row 0
        // gives -278; row 16 with top row 1 gives 15 * 33 - 278 = 217.
        EXPECT_EQ(VariableHandle("$cursor_y").Get(), (window->GetChosenRow() - window->GetTopRow()) * 33 - 278);
        Press(vor::PAD_CIRCLE);
        EXPECT_EQ(VariableHandle("$cursor_x").Get(), 1000) << "the cursor slides out";
        EXPECT_TRUE(ClosedOnce()) << "the layout's end closes the window";
    }
}

TEST_F(GalleryScreens, AListWithNothingToShowClosesBeforeItOpens) {
    struct Row {
        int32_t m_count;
        int32_t m_first;
    };
    // The three cases are an empty list, a first entry equal to the count (the last valid one is
    // 2) and a negative one.
    for (const Row& row : {Row{0, 0}, Row{3, 3}, Row{3, -1}}) {
        // Gives each case its own number in a failure message: 0, 33 and 29.
        SCOPED_TRACE(row.m_count * 10 + row.m_first);
        m_root->m_events.clear();
        MakeNames(row.m_count);
        EXPECT_EQ(OpenList(row.m_first), nullptr);
        EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{kClosed}) << "as after a cancel";
        EXPECT_EQ(Find<TAvsRun>(m_root->GetFirstChild()), nullptr);
    }
}

TEST_F(GalleryScreens, AClickChoosesAndDecidesInOneFrame) {
    MakeNames(5);
    TGalleryWindow* window = OpenList(1);
    ASSERT_NE(window, nullptr);
    Frames(2);
    // A row below the last entry chooses nothing.
    PointAt(0.0f, -278.0f + 33.0f * 8);
    Click(1);
    EXPECT_FALSE(window->IsDecided());
    EXPECT_EQ(window->GetChosenRow(), 1);
    // Row 3 lies at -278 + 99 = -179. The earlier click at row 8 (-14) was inside the window's
    // rows but past the five entries, so it changed nothing.
    PointAt(0.0f, -278.0f + 33.0f * 3);
    Click(1);
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(window->GetChosenRow(), 3);
    // The variable is -2 from the decision until Resume sets it to -1, and in between the window
    // ignores input, as the next press shows.
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), -2);
    Press(vor::PAD_DOWN);
    EXPECT_EQ(window->GetChosenRow(), 3) << "no input until the gallery resumes the window";
    window->Resume();
    EXPECT_EQ(VariableHandle("$galleryselect").Get(), -1);
    EXPECT_FALSE(window->IsDecided());
    // The wheel and the scroll arrows move one entry, not past the ends.
    m_mouse.m_game.m_current.m_wheel = -1;
    Frame(0);
    // The wheel value is set by hand, so it is cleared by hand as well; otherwise later frames
    // would read the same notch again.
    m_mouse.m_game.m_current.m_wheel = 0;
    EXPECT_EQ(window->GetChosenRow(), 4);
    // This click hits the lower scroll arrow while entry 4, the last, is chosen, so it must stay
    // there. The one at -270 hits the upper arrow and goes back to 3.
    PointAt(224.0f + 6.0f, 270.0f);
    Click(1);
    EXPECT_EQ(window->GetChosenRow(), 4) << "the last entry";
    PointAt(224.0f + 6.0f, -270.0f);
    Click(1);
    EXPECT_EQ(window->GetChosenRow(), 3);
    EXPECT_FALSE(window->IsDecided());
    // A right click cancels.
    Click(2);
    // The event list has not been cleared since the window opened, so this also proves that the
    // decision and the resume posted nothing to the root.
    EXPECT_TRUE(ClosedOnce());
}

TEST_F(GalleryScreens, TheProfileWindowShowsItsTextUntilCancelled) {
    static const char kProfile[] = "Hinata, seventeen.";
    auto* window = m_root->AddChild(new TProfileWindow(kProfile, kClosed));
    // The text part exists only once the layout has run far enough, which makes it the sign that
    // the window is open.
    ASSERT_TRUE(FramesUntil([&] { return Part(window, "rank7") != nullptr; }));
    Frames(2);
    EXPECT_STREQ(Slot("rank7"), kProfile);
    Press(vor::PAD_CIRCLE);
    EXPECT_TRUE(ClosedOnce());
    // Closing also empties the text slot, so no later layout can show the old profile.
    EXPECT_EQ(Slot("rank7"), nullptr);
}

// Fixture for the picture viewer. It adds the fade task, whose mode and alpha the tests read to
// see whether the screen is black or clear.
class GalleryPictures : public GalleryScreens {
protected:
    void SetUp() override {
        GalleryScreens::SetUp();
        m_root->AddChild(new TFade);
    }
    // A viewer of the package, run until it shows its picture or has closed.
    PictureViewerState* Open(const char* path) {
        m_root->AddChild(new TGalleryIllustration(path, GALLERY_PICTURE_CLOSED));
        // The viewer is searched anew in each frame because it leaves the tree by itself when its
        // package holds no picture.
        EXPECT_TRUE(FramesUntil([&] {
            auto* viewer = Find<TGalleryIllustration>(m_root->GetFirstChild());
            return viewer == nullptr || viewer->GetViewer()->GetUpdateStep() == PictureViewerState::Step::View;
        }));
        auto* viewer = Find<TGalleryIllustration>(m_root->GetFirstChild());
        // Null means that the viewer closed without showing a picture. Otherwise the state belongs
        // to the viewer task and must not be used after that has closed.
        return viewer != nullptr ? viewer->GetViewer() : nullptr;
    }
    // A package of one picture in the working folder.
    static std::string WritePicture(const char* name, uint32_t width, uint32_t height) {
        // Opaque grey with equal colour channels, so their order does not matter. The width is
        // widened first so that the product is computed in size_t.
        std::vector<uint32_t> texels(size_t(width) * height, 0xFF808080u);
        std::vector<uint8_t> cluster;
        EXPECT_EQ(zodivtools::WritePictureCluster(width, height, texels.data(), cluster), Zodiv::PE_NOERR);
        zodivtools::PackageWriter package;
        package.addFile(3, cluster, name);
        const std::string path = std::string("Gallery/") + name + ".cat";
        EXPECT_TRUE(package.writeFile(path, {}));
        // Returned by value: when a caller passes c_str() of the result straight to Open, the
        // temporary string lives until Open has returned, loading included.
        return path;
    }
};

TEST_F(GalleryPictures, WideAndNarrowPicturesCoverTheFrameAndPanOneWay) {
    struct Row {
        int32_t m_entry;
        float m_width, m_height, m_zoom;
        // Half of what the scaled picture has beyond the 1920 x 1080 frame: (3840 - 1920) / 2 =
        // 960 across for the wide one, (4320 - 1080) / 2 = 1620 down for the narrow one.
        float m_rangeX, m_rangeY;  // how far the centre may move
    };
    // 192 x 54 at 20 is 3840 x 1080; 48 x 108 at 40 is 1920 x 4320.
    const Row rows[] = {{0, 192, 54, 20, 960, 0}, {1, 48, 108, 40, 0, 1620}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.m_entry);
        const char* path = FnameTable::GetPath(H("Gallery"), H("ILLUST"), 0, row.m_entry);
        ASSERT_NE(path, nullptr);
        PictureViewerState* viewer = Open(path);
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(VariableHandle("$nowloading").Get(), 0);
        EXPECT_EQ(viewer->GetPictureWidth(), row.m_width);
        EXPECT_EQ(viewer->GetPictureHeight(), row.m_height);
        // The covering scale is the larger of the two ratios: 1920 / 192 = 10 and 1080 / 54 = 20
        // give 20; 1920 / 48 = 40 and 1080 / 108 = 10 give 40.
        EXPECT_FLOAT_EQ(viewer->GetMinimumZoom(), row.m_zoom);
        EXPECT_FLOAT_EQ(viewer->GetZoom(), row.m_zoom);
        viewer->Zoom(-1.0f);
        EXPECT_FLOAT_EQ(viewer->GetZoom(), row.m_zoom) << "never below the covering scale";
        for (float direction : {1.0f, -1.0f}) {
            // A pan of 5 goes beyond either range, so the offsets read next are the clamped
            // limits. The vertical offset has the opposite sign to the second argument.
            viewer->Pan(5.0f * direction, -5.0f * direction);
            EXPECT_FLOAT_EQ(viewer->GetOffsetX(), row.m_rangeX * direction);
            EXPECT_FLOAT_EQ(viewer->GetOffsetY(), row.m_rangeY * direction);
        }
        Press(vor::PAD_CIRCLE);
        ASSERT_TRUE(FramesUntil([&] { return Find<TGalleryIllustration>(m_root->GetFirstChild()) == nullptr; }));
        // Events are not cleared between the rows, so only the newest one is compared.
        EXPECT_EQ(m_root->m_events.back(), GALLERY_PICTURE_CLOSED);
        EXPECT_EQ(TFade::GetInstance()->GetAlpha(), 0.0f) << "faded back in";
    }
}

TEST_F(GalleryPictures, ZoomStaysBetweenTheCoveringScaleAndTwoAndKeepsTheFrameCovered) {
    // 1536 x 576 covers the frame at 1.875.
    PictureViewerState* viewer = Open(WritePicture("big", 1536, 576).c_str());
    ASSERT_NE(viewer, nullptr);
    // 1920 / 1536 is 1.25 and 1080 / 576 is 1.875; the larger one is needed to cover the height.
    EXPECT_FLOAT_EQ(viewer->GetMinimumZoom(), 1.875f);
    // Asks for 2.875 and is held at 2, the upper limit for a picture whose covering scale lies
    // below it.
    viewer->Zoom(1.0f);
    EXPECT_FLOAT_EQ(viewer->GetZoom(), 2.0f);
    viewer->Pan(-5.0f, -5.0f);  // right and down as far as it goes: 1536 - 960, 576 - 540
    EXPECT_FLOAT_EQ(viewer->GetOffsetX(), -576.0f);
    EXPECT_FLOAT_EQ(viewer->GetOffsetY(), 36.0f);
    // At 1.9375 the picture is 2976 x 1116, which leaves (2976 - 1920) / 2 = 528 and (1116 - 1080)
    // / 2 = 18. The old offsets of 576 and 36 would uncover an edge.
    viewer->Zoom(-0.0625f);
    EXPECT_FLOAT_EQ(viewer->GetOffsetX(), -528.0f) << "clamped again at the smaller size";
    EXPECT_FLOAT_EQ(viewer->GetOffsetY(), 18.0f);
    viewer->Zoom(-1.0f);
    EXPECT_FLOAT_EQ(viewer->GetZoom(), 1.875f);
    // At 1.875 the picture is 2880 x 1080: 480 remain across and nothing down, so the vertical
    // offset returns to 0.
    EXPECT_FLOAT_EQ(viewer->GetOffsetX(), -480.0f);
    EXPECT_FLOAT_EQ(viewer->GetOffsetY(), 0.0f);
}

TEST_F(GalleryPictures, APackageWithoutAPictureClosesStillBlack) {
    zodivtools::PackageWriter package;
    package.addFile(9, {1, 2, 3, 4});
    ASSERT_TRUE(package.writeFile("Gallery/no_picture.cat", {}));
    EXPECT_EQ(Open("Gallery/no_picture.cat"), nullptr);
    EXPECT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{GALLERY_PICTURE_CLOSED});
    EXPECT_NE(TFade::GetInstance()->GetMode(), TFade::MODE_TO_CLEAR);
    // Gives a fade back to clear the time to show itself; the alpha must still be exactly 1
    // afterwards.
    Frames(30);
    EXPECT_EQ(TFade::GetInstance()->GetAlpha(), 1.0f) << "still black from the opening fade";
    // A file that does not exist ends the same way as one without a picture. With the list not
    // cleared, two events mean one for each viewer.
    EXPECT_EQ(Open("Gallery/missing.cat"), nullptr);
    EXPECT_EQ(m_root->m_events.size(), 2u);
}

TEST_F(GalleryPictures, TheWidePictureIsDrawnAndPans) {
    PictureViewerState* viewer = Open(FnameTable::GetPath(H("Gallery"), H("ILLUST"), 0, 0));
    ASSERT_NE(viewer, nullptr);
    Frames(40);  // the fade has cleared
    std::vector<uint32_t> pixels = Screenshot();
    // Centred: the picture's red left half on the left, its blue right half on the right.
    EXPECT_TRUE(menutest::Near(At(pixels, -320, 0), 0xE0, 0, 0, 24)) << std::hex << At(pixels, -320, 0);
    EXPECT_TRUE(menutest::Near(At(pixels, 320, 0), 0, 0, 0xE0, 24)) << std::hex << At(pixels, 320, 0);
    // Written before the pan, so the bitmap shows the centred picture.
    EXPECT_TRUE(
        testsupport::WriteBmp24(std::string(KZR_GALLERY_OUT_DIR) + "/gallery_picture.bmp", pixels, WIDTH, HEIGHT));
    viewer->Pan(1.0f, 0.0f);
    // No frame is run between the pan and the screenshot, so the test applies the new offset
    // itself.
    viewer->Place();
    pixels = Screenshot();
    // The picture is 3840 wide and its centre has moved 960 to the right, so its red half, 1920
    // wide, fills the whole frame and the point that was blue is red.
    EXPECT_TRUE(menutest::Near(At(pixels, 320, 0), 0xE0, 0, 0, 24)) << "moved to its left end";
}

// Fixture for the sound player. The mix is captured instead of only checking states, so the tests
// can tell by pitch which sound is really heard.
class GallerySoundPlayer : public GalleryScreens {
protected:
    void SetUp() override {
        GalleryScreens::SetUp();
        audio::testing::SetCapture(true);
        CreateSharedPackageCache(8);
        // Run takes the number of events to wait for. Each loader adds one, hence the present
        // count plus one.
        Run(new TSystemSoundLoad, m_root->m_events.size() + 1);
        auto* music = new TSoundDataManager(5);
        music->AddSheet("BGM", 5);
        Run(music, m_root->m_events.size() + 1);
        // Start compares the full event list, so the events of the loaders must not remain in it.
        m_root->m_events.clear();
    }
    void TearDown() override {
        StopBgm();
        GalleryScreens::TearDown();
        // The cache is destroyed after the base teardown, the reverse of the order in SetUp.
        DestroySharedPackageCache();
        audio::testing::SetCapture(false);
    }
    TGallerySound* Start() {
        auto* sound = static_cast<TGallerySound*>(m_root->AddChild(new TGallerySound(GALLERY_SOUND_READY, GALLERY_SOUND_LISTS)));
        EXPECT_TRUE(FramesUntil([&] { return m_root->m_events.size() >= 2; }));
        // The lists are reported before the player is ready, although the constructor takes the
        // two codes the other way round. The event list must be empty when Start is called.
        EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{GALLERY_SOUND_LISTS, GALLERY_SOUND_READY}));
        return sound;
    }
    void End(TGallerySound* sound) {
        // The state only marks the player as finished; the frame after it carries out the removal.
        // The pointer must not be used once this returns.
        sound->SetState(vor::TASK_FINISHED);
        Frame(0);
    }
    // The pitch of what the mix plays, from the zero crossings of the front left channel.
    static double HeardFrequency() {
        // The first call throws away what was captured earlier, so the measurement holds only the
        // sound of the 30 updates that follow.
        audio::testing::TakeMixedSamples();
        for (int i = 0; i < 30; ++i) CSound::Update();
        const std::vector<float> samples = audio::testing::TakeMixedSamples();
        int32_t crossings = 0;
        size_t frames = 0;
        // The samples are interleaved in six channels, so a step of 6 stays on the first one. Each
        // frame is compared with the one before it, and frames counts these pairs.
        for (size_t at = 6; at < samples.size(); at += 6, ++frames)
            if ((samples[at - 6] < 0.0f) != (samples[at] < 0.0f)) ++crossings;
        // A period has two crossings: 440 of them in 48000 frames, one second, are 220 Hz. Without
        // samples the result is 0, which matches none of the pitches tested.
        return frames != 0 ? double(crossings) / 2.0 * 48000.0 / double(frames) : 0.0;
    }
};

TEST_F(GallerySoundPlayer, TheListsComeFromTheLastListFile) {
    TGallerySound* sound = Start();
    ASSERT_EQ(sound->GetTrackCount(), 2);
    ASSERT_EQ(sound->GetVoiceCount(), 2);
    EXPECT_STREQ(sound->GetTrackName(1), "Gallery");
    EXPECT_STREQ(sound->GetVoiceName(0), "Attack!");
    // An index past the last track gives null, not an empty name.
    EXPECT_EQ(sound->GetTrackName(2), nullptr);
    End(sound);

    // A second list file: both are loaded, the second is read.
    zodivtools::WriteBytes("Gallery/second_list.cat",
                           kzrtools::WriteGalleryListPackage(kzrtools::WriteSoundList({{"bgm_title", "Only"}}, {})));
    zodivtools::FnameWriter table;
    table.add("Gallery", "SOUND", "LIST_BIN", "Gallery/second_list.cat");
    const std::vector<uint8_t> image = table.write();
    // The table is not cleared first, so this entry joins the one of the sample data and the
    // player finds two list files.
    ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "More.fnm"), Zodiv::PE_NOERR);
    m_root->m_events.clear();
    sound = Start();
    EXPECT_EQ(sound->GetTrackCount(), 1);
    EXPECT_STREQ(sound->GetTrackName(0), "Only");
    // Checked while the player still runs: it keeps only the file it reads from. The reference to
    // that one goes when the player ends, as the last check shows.
    EXPECT_EQ(GetSmartCatAsset()->Find("sound_list"), -1) << "the first file's reference was given back";
    End(sound);
    EXPECT_EQ(GetSmartCatAsset()->Find("second_list"), -1);
}

TEST_F(GallerySoundPlayer, AListFileHeldByAnotherOwnerIsNotLoadedAgain) {
    CSmartCatAsset* cache = GetSmartCatAsset();
    int32_t count = 0;
    const int32_t pair = cache->Add("sound_list", &count);
    // A count of 1 shows that the test is the first owner, so the player's reference will be the
    // second.
    ASSERT_EQ(count, 1);
    CCatAsset* slot = cache->GetManager().GetAsset(pair);
    Run(new vor::zodiv::TLoadCatAsset("Gallery/sound_list.cat", slot, 7, -1, 0), 1);
    ASSERT_EQ(m_root->m_events, std::vector<vor::TaskEventCode>{7});
    m_root->m_events.clear();
    auto* sound = static_cast<TGallerySound*>(m_root->AddChild(new TGallerySound(GALLERY_SOUND_READY, GALLERY_SOUND_LISTS)));
    bool loaded = false;
    ASSERT_TRUE(FramesUntil([&] {
        // Looked for in every frame and remembered, because a loading task could come and go
        // before the two events have arrived.
        loaded = loaded || Find<vor::zodiv::TLoadCatAsset>(sound->GetFirstChild()) != nullptr;
        return m_root->m_events.size() >= 2;
    }));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(sound->GetTrackCount(), 2);
    End(sound);
    EXPECT_EQ(cache->Find("sound_list"), pair) << "the other owner still holds it";
    uint32_t size = 0;
    EXPECT_NE(CCatAssetManager::GetData(slot, 0, 9, &size), nullptr) << "and its package stays loaded";
    EXPECT_GT(size, 0u);
    // The test took this reference by hand and has to give it back by hand, before the teardown
    // destroys the cache.
    cache->Remove("sound_list", &count);
    cache->ResetBuff(pair);
}

TEST_F(GallerySoundPlayer, WithoutVoiceSheetsThePlayerIsReadyOnceTheListsAreRead) {
    // The data names the list file only.
    FnameTable::Clear();
    zodivtools::FnameWriter table;
    table.add("Gallery", "SOUND", "LIST_BIN", "Gallery/sound_list.cat");
    const std::vector<uint8_t> image = table.write();
    ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Lists.fnm"), Zodiv::PE_NOERR);
    ASSERT_EQ(FnameTable::Count("Gallery", "SOUND", "VOICE"), 0);
    auto* sound =
        static_cast<TGallerySound*>(m_root->AddChild(new TGallerySound(GALLERY_SOUND_READY, GALLERY_SOUND_LISTS)));
    // Waits for the first event only. The ten frames after it leave room for the second and would
    // also reveal a ready event posted twice.
    ASSERT_TRUE(FramesUntil([&] { return !m_root->m_events.empty(); }));
    Frames(10);
    EXPECT_EQ(m_root->m_events, (std::vector<vor::TaskEventCode>{GALLERY_SOUND_LISTS, GALLERY_SOUND_READY}));
    EXPECT_EQ(sound->GetState(), vor::TASK_RUNNING);
    EXPECT_EQ(sound->GetTrackCount(), 2);
    End(sound);
}

TEST_F(GallerySoundPlayer, AVoiceStopsTheOneThatPlays) {
    TGallerySound* sound = Start();
    sound->PlayVoice(0);
    const int32_t first = sound->GetVoiceSlot();
    ASSERT_GE(first, 0);
    Frame(0);
    EXPECT_TRUE(CSound::IsSlotActive(first));
    sound->PlayVoice(1);
    const int32_t second = sound->GetVoiceSlot();
    ASSERT_GE(second, 0);
    Frames(3);  // the stop is carried out by the sound steps
    EXPECT_TRUE(CSound::IsSlotActive(second));
    // The second voice may be given the slot of the first. Then the slot is rightly active, and
    // only the pitch can tell which voice plays.
    EXPECT_TRUE(first == second || !CSound::IsSlotActive(first));
    // The second voice (400 Hz) is what the mix plays.
    EXPECT_NEAR(HeardFrequency(), 400.0, 30.0);
    sound->StopVoice();
    // No frame runs in between: unlike the change of voices above, StopVoice must free the slot at
    // once.
    EXPECT_FALSE(CSound::IsSlotActive(second));
    End(sound);
}

TEST_F(GallerySoundPlayer, LeavingAfterAnotherTrackPlaysTheFirstAgain) {
    TGallerySound* sound = Start();
    sound->PlayTrack(1);
    EXPECT_EQ(sound->GetLastTrack(), 1);
    // The tolerances keep the pitches apart: 195 to 245 for the first track, 305 to 355 for the
    // second and 370 to 430 for the second voice.
    EXPECT_NEAR(HeardFrequency(), 330.0, 25.0);
    End(sound);
    EXPECT_NEAR(HeardFrequency(), 220.0, 25.0) << "the first track again";

    // Leaving after the first track only, or nothing, changes no music.
    PlayBgm("bgm_gallery", 1.0f, false);
    const SoundId playing = GetCurrentBgm();
    for (bool playFirst : {true, false}) {
        m_root->m_events.clear();
        sound = Start();
        if (playFirst) sound->PlayTrack(0);
        // Puts the other music back after PlayTrack(0), so a player that wrongly restored the
        // first track on leaving would change the current id and fail the check.
        PlayBgm("bgm_gallery", 1.0f, true);
        End(sound);
        EXPECT_EQ(GetCurrentBgm(), playing);
    }
}

}  // namespace gallerytest
