// The display by pixels on a 160 x 90 screen (a layout unit is an eighth of
// a pixel, layout (0, 0) is pixel (80, 45)): the controlled member's weapon
// icons and face, and a half-full weapon gauge bar cut at half its width.
#include <filesystem>
#include <string>
#include <vector>

#include "../../zodiv/graphic/GraphicTestSupport.h"
#include "AvsScriptCompiler.h"
#include "FnameWriter.h"
#include "GameControl.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "ScriptVariables.h"
#include "TAvsRun.h"
#include "THUD.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"

namespace hudpixels {

// Texels written to the pictures and pixels read back share one packing: red in the lowest byte,
// then green, then blue, with alpha on top. 0xFF0000FF is therefore opaque red, and 0xFF00FFFF is
// yellow.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kYellow = 0xFF00FFFFu,
                   kBlack = 0xFF000000u;

// Both weapon parts and the face start on white pictures, and the gauges start at alpha 0. Red,
// green or blue on screen can therefore come only from the display swapping pictures in. The
// script sets $hud to 1 as the signal the test waits for, and its long wait keeps the layout from
// ending during the test.
const char* const kPictureLayout =
    "Block\n"
    "  Asset name=hud\n"
    "  Cg key=#weapon1 name=hud_weapon_00\n"
    "  Cg key=#weapon2 name=hud_weapon_00\n"
    "  Cg key=#weapon1inferior name=gauge a=0\n"
    "  Cg key=#weapon2inferior name=gauge a=0\n"
    "  Cg key=#face1p name=hud_cha01 x=400 y=-200\n"
    "  Set $hud = 1\n"
    "  Wait time=100000000\n";

// Returns void because the ASSERT macros need it. A failed one leaves just this function, and the
// caller carries on.
void WritePictures(const std::string& path) {
    struct Picture {
        const char* name;
        uint32_t width, height, colour;
    };
    // Each picture is one solid colour, so a single sampled pixel tells which picture was drawn
    // there.
    const Picture pictures[] = {
        {"hud_weapon_00", 64, 64, kWhite}, {"hud_weapon_01", 64, 64, kRed},  {"hud_weapon_04", 64, 64, 0xFF00FF00u},
        {"hud_cha00", 32, 32, kBlue},      {"hud_cha01", 32, 32, kWhite},    {"gauge", 224, 16, kYellow},
    };
    zodivtools::PackageWriter package;
    for (const Picture& p : pictures) {
        const std::vector<uint32_t> texels(size_t(p.width) * p.height, p.colour);
        std::vector<uint8_t> cluster;
        ASSERT_EQ(zodivtools::WritePictureCluster(p.width, p.height, texels.data(), cluster), Zodiv::PE_NOERR);
        package.addFile(3, cluster, p.name);
    }
    ASSERT_TRUE(package.writeFile(path, {}));
}

class HudPixels : public graphictest::Screen {
protected:
    // Builds the picture package, the name table that leads to it and the compiled layout, then
    // loads the scripts. The files have to be on disk before the loader task runs.
    static void SetUpTestSuite() {
        Screen::SetUpTestSuite();
        s_files = new testsupport::TempDir;
        const std::filesystem::path dir = s_files->path();
        WritePictures((dir / "hud.cat").string());
        zodivtools::FnameWriter table;
        table.add("2D", "hud", "cat", (dir / "hud.cat").string());
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "pictures.fnm"), Zodiv::PE_NOERR);
        zodivtools::PackageWriter scripts;
        std::vector<uint8_t> compiled;
        std::string error;
        ASSERT_TRUE(avstools::CompileScript(kPictureLayout, compiled, &error)) << error;
        scripts.addFile(9, compiled, "hud");
        ASSERT_TRUE(scripts.writeFile((dir / "System" / "AvsScript.cat").string(), {}));
        const std::filesystem::path previous = std::filesystem::current_path();
        // LoadScriptPackage is given no path, so the folder holding System/AvsScript.cat is made
        // the current directory while it runs.
        std::filesystem::current_path(dir);
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        // The loader reports by an event to its parent. This is an EXPECT so that a failure still
        // reaches the delete and the return to the previous directory below.
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }
    static void TearDownTestSuite() {
        TAvsRun::UnloadAsset("hud");
        delete s_files;
        Screen::TearDownTestSuite();
    }

    void SetUp() override {
        // Values are saved in table order up to the entry with a null name. TearDown walks the
        // same table with a running index, so both loops must visit the entries alike.
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        // The party is copied before InitParty and the assignments below change it.
        for (int32_t s = 0; s < 4; ++s) m_party[s] = *CGameControl::GetPartyStatus(s);
        const char* const players[4] = {"$player1", "$player2", "$player3", "$player4"};
        // Slot 0 holds character 0, whose face is the blue hud_cha00, and -1 marks the slots
        // without a member. The ids are set before InitParty, the order TearDown keeps too.
        const int32_t ids[4] = {0, 2, -1, -1};
        for (int32_t s = 0; s < 4; ++s) VariableHandle(players[s]).Set(ids[s]);
        CGameControl::InitParty();
        PlayerStatus* status = CGameControl::GetPartyStatus(0);
        // The leading 0.5 is the half-full gauge, and the last value picks the picture: 1 gives
        // the red hud_weapon_01, while 4 in the next slot gives the green hud_weapon_04.
        status->m_weapons[0] = WeaponSlot{0.5f, 0.0f, 0, 0.0f, 0, 1};
        status->m_weapons[1] = WeaponSlot{0.0f, 0.0f, 0, 0.0f, 1, 4};
        status->m_currentWeapon = 0;
        status->m_hp = status->m_maxHp = 1.0f;
        // Cleared so that a nonzero value later can only mean that the layout has run its Set
        // line.
        VariableHandle("$hud").Set(0);
    }
    // The task tree goes first, so no task is left to see the restored values. The saved party is
    // written after InitParty, which would otherwise have the last word over it.
    void TearDown() override {
        delete m_root;
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
        CGameControl::InitParty();
        for (int32_t s = 0; s < 4; ++s) *CGameControl::GetPartyStatus(s) = m_party[s];
    }

    std::vector<uint32_t> Draw() {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(m_root, &r); });
    }

    // One folder serves the whole suite: made in SetUpTestSuite, deleted in TearDownTestSuite.
    static inline testsupport::TempDir* s_files = nullptr;
    // Owned by the fixture. Tasks added under it by a test are not deleted separately; TearDown
    // deletes just this root.
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    CGameControl m_control;
    PlayerStatus m_party[4];
    std::vector<int32_t> m_variables;
};

TEST_F(HudPixels, TheControlledMembersWeaponsFaceAndGaugeBarShow) {
    m_root->AddChild(new THUD);
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [] { return VariableHandle("$hud").Get() != 0; }), 0);
    for (int32_t i = 0; i < 3; ++i) m_root->RunRoot(1.0f / 60.0f);
    // A layout position maps to pixel (80 + x / 8, 45 + y / 8). The icon's centre (-504, 4) lands
    // on (17, 45.5), and 0.8 of 64 units is 6.4 pixels, so it covers about columns 13.8 to 20.2
    // and (18, 44) is inside.
    const std::vector<uint32_t> pixels = Draw();
    // Weapon 0 (index 1) is current: red at (-504, 4), 0.8 of 64 units.
    EXPECT_EQ(at(pixels, 18, 44), kRed);
    // Weapon 1 (index 4) beside it, smaller and at half brightness.
    const uint32_t other = at(pixels, 11, 50);
    EXPECT_EQ(graphictest::Red(other), 0);
    // Half of full green, 255, is about 128; the margin of 3 allows for rounding.
    EXPECT_NEAR(graphictest::Green(other), 128, 3);
    // Character 0's face.
    EXPECT_EQ(at(pixels, 130, 20), kBlue);
    // The gauge bar shows the weapon's texture too (64 texels wide): at 0.5
    // it keeps 32 texels, its centre moved along the slant to (-83.1, -48),
    // pixels 68 to 71 of rows 38 and 39; a full bar would reach pixel 75.
    EXPECT_EQ(at(pixels, 69, 39), kRed);
    // Pixel 74 lies beyond the half bar's end at 71 but within a full bar's reach, so the black
    // background here shows that the bar was cut.
    EXPECT_EQ(at(pixels, 74, 39), kBlack);
}

}  // namespace hudpixels

#include <fstream>
#include <iterator>

#include "FnameTable.h"
#include "HudCounters.h"
#include "HudRecord.h"
#include "SampleData.h"

namespace hudpixels {

// The sample data's layout "hud" (with "hud_load" run before it) makes every
// part the display and its part tasks look up in its first frame.
class HudSampleLayout : public graphictest::Screen {
protected:
    // Writes the sample packages and tables, then stays in their folder until the suite ends,
    // because the table here and the layout in the test are named by relative paths.
    static void SetUpTestSuite() {
        Screen::SetUpTestSuite();
        s_files = new testsupport::TempDir;
        sampledata::DataFolder folder(s_files->path());
        sampledata::WriteEventScriptPackages(folder);
        sampledata::WriteHudPictures(folder);
        folder.writeFnameTables();
        ASSERT_TRUE(folder.failures().empty());
        s_previous = std::filesystem::current_path();
        std::filesystem::current_path(s_files->path());
        std::ifstream file("Fnames/2D.fnm", std::ios::binary);
        // The braces matter: with parentheses this could be read as a function declaration. The
        // iterators do not convert to bytes, so the range constructor is chosen.
        const std::vector<uint8_t> table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_EQ(FnameTable::Parse(table.data(), table.size(), "2D.fnm"), Zodiv::PE_NOERR);
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
    }
    // The old directory comes back before the folder is deleted, since some platforms, Windows
    // among them, refuse to remove a current directory.
    static void TearDownTestSuite() {
        TAvsRun::UnloadAsset("hud");
        std::filesystem::current_path(s_previous);
        delete s_files;
        Screen::TearDownTestSuite();
    }
    void SetUp() override {
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) m_variables.push_back(e->m_value);
        VariableHandle("$hud").Set(0);
    }
    void TearDown() override {
        delete m_root;
        size_t i = 0;
        for (const VariableEntry* e = GetVariableTable(); e->m_name; ++e) VariableHandle(e->m_name).Set(m_variables[i++]);
    }

    static inline testsupport::TempDir* s_files = nullptr;
    static inline std::filesystem::path s_previous;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    CGameControl m_control;
    std::vector<int32_t> m_variables;
};

TEST_F(HudSampleLayout, MakesEveryPartTheDisplayNamesInItsFirstFrame) {
    TAvsRun* loading = nullptr;
    // The run is given the address of this pointer, and the wait ends once it is null. The display
    // is added after that, so its layout starts with the pictures loaded.
    m_root->AddChild(new TAvsRun("make_data/AvsScript/Q5/game", "hud_load", &loading));
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return loading == nullptr; }), 0) << "the pictures come in";
    auto* hud = static_cast<THUD*>(m_root->AddChild(new THUD));
    // Exactly one frame: a second would hide a part that is made too late for the lookups.
    m_root->RunRoot(1.0f / 60.0f);  // the runner's first frame and the part tasks' lookups
    TAvsImage* image = hud->GetImpl()->m_image;
    ASSERT_NE(image, nullptr);
    EXPECT_NE(VariableHandle("$hud").Get(), 0) << "the layout is ready in its first frame";
    // The expected names are the display's own table plus those built from patterns for members,
    // boss gauges and counters.
    std::vector<std::string> names;
    for (int32_t i = 0; i < HUD_PART_NAME_COUNT; ++i) names.push_back(THUD::GetPartName(i));
    char name[32];
    for (int32_t n = 1; n <= 4; ++n) {
        // The comma expression formats into the shared buffer and then yields it, and the vector
        // stores its own string copy. For n = 1 and i = 0 the layers give hp_1_0, hp_1s_0, hp_1b_0
        // and hp_1t_0.
        for (const char* layer : {"hp_%d_%d", "hp_%ds_%d", "hp_%db_%d", "hp_%dt_%d"})
            for (int32_t i = 0; i < 7; ++i) names.push_back((std::snprintf(name, sizeof(name), layer, n, i), name));
        for (int32_t k = 1; k <= 6; ++k) names.push_back((std::snprintf(name, sizeof(name), "hp_%df_%d", n, k), name));
        names.push_back((std::snprintf(name, sizeof(name), "imready%dp", n), name));
    }
    names.push_back("bosshp_frame");
    for (int32_t g = 1; g <= 5; ++g) {
        names.push_back((std::snprintf(name, sizeof(name), "boss_%d", g), name));
        for (int32_t i = 0; i < 3; ++i) names.push_back((std::snprintf(name, sizeof(name), "boss_%d_%d", g, i), name));
    }
    for (const char* other : {"hit_frame", "hit", "hit4", "hit3", "hit2", "hit1", "renzetu_frame", "renzetu", "renzetu3",
                              "renzetu2", "renzetu1", "lockon", "qtk_button", "qtk_button_key", "tips_frame",
                              "time_frame", "time0", "time1", "time2", "time3", "time4", "time5"})
        names.push_back(other);
    // Parts are looked up by the hash of their name. EXPECT with the name attached lists all
    // missing parts in one run.
    for (const std::string& part : names)
        EXPECT_NE(image->FindPart(int32_t(vor::CalcNameHash(part.c_str()))), nullptr) << part;
    // Text parts have their own lookup, which hands the block back through the pointer; it stays
    // null when nothing is found.
    CgParams* tips = nullptr;
    image->FindTextPart(int32_t(vor::CalcNameHash("tips")), &tips);
    EXPECT_NE(tips, nullptr) << "the tips text part";
    // The part tasks found theirs: a hit lights the counter's frame.
    EXPECT_EQ(THUD::AddHit(0), 1);
    // No frame runs between AddHit and this check, so the hit itself has to set the frame's alpha.
    CgParams* frame = nullptr;
    image->FindPart(int32_t(vor::CalcNameHash("hit_frame")), &frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_alpha, 1.0f);
}

}  // namespace hudpixels
