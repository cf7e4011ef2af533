/*
 * Builds the layout scripts that the score display and the small screens run on, packs them into a
 * script package in a temporary directory and loads it through the game's own loader. The layouts
 * start as plain text, are compiled in LoadScripts and are stored under their names; a suite can
 * call it again with replacements, such as a sample layout stripped by BareSampleLayout. With the
 * package loaded, tests start a display under the fixture's root and reach its blocks and plates
 * through the static helpers. Blocks are found by the hash of their name, so the keys written in
 * the layouts must match the names the tests look up.
 */
#pragma once
// The score display's and the small screens' suites: the display fixture's
// package gains block-only layouts "hud_score", "hud_pts", "appear_icon" and
// "barrier_result" (the last ends once "$barrier_result_status" reads 5, so
// that tests can end the screen as its script would).
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "BarrierResult.h"
#include "HudRecord.h"
#include "HudFixture.h"
#include "HudScore.h"

#ifndef KZR_SAMPLE_SCRIPT_DIR
#define KZR_SAMPLE_SCRIPT_DIR "tools/SampleData/AvsScript"
#endif

namespace hudtest {

// A layout of the sample data with its pictures left out: no package is
// loaded and every part is a bare block, so its script runs as written.
inline std::string BareSampleLayout(const char* relative) {
    // A file that cannot be opened gives an empty string and no error, because the loop below then
    // never runs.
    std::ifstream file(std::string(KZR_SAMPLE_SCRIPT_DIR) + "/" + relative);
    std::string text, line;
    while (std::getline(file, line)) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 6, "Asset ") == 0) continue;
        const size_t name = line.find(" name=");
        if (name != std::string::npos) {
            const size_t value = name + 6;
            const size_t close = line[value] == '"' ? line.find('"', value + 1) : std::string::npos;
            // A quoted value ends just past its closing quote, a bare one at the next space, and
            // npos means the rest of the line. So ' name="a b" x=5' and ' name=ab x=5' both become
            // ' name="" x=5', with the attributes after the name kept.
            const size_t end =
                line[value] == '"' ? (close == std::string::npos ? close : close + 1) : line.find(' ', value);
            line.replace(value, end == std::string::npos ? std::string::npos : end - value, "\"\"");
        }
        text += line + "\n";
    }
    return text;
}

inline std::string ScoreLayoutScript() {
    std::string script = "Block\n  Set $hud_score = 1\n";
    for (int32_t i = 0; i < HUD_SCORE_STARS; ++i)
        script += "  Cg key=#star_" + std::to_string(i) + " name=\"\" a=0 srcw=88 srch=88\n";
    for (int32_t i = 0; i < HUD_SCORE_STARS; ++i)
        script += "  Cg key=#star_effect_" + std::to_string(i) + " name=\"\" a=0\n";
    for (int32_t i = 0; i < HUD_SCORE_DIGITS; ++i)
        script += "  Cg key=#score_" + std::to_string(i) + " name=\"\" a=0 srcw=32 srch=48\n";
    return script + "  Cg key=#camma_2 name=\"\" a=0\n  Cg key=#camma_1 name=\"\" a=0\n  Wait time=100000000\n";
}

inline const char* const kPlateLayout =
    "Block\n"
    "  Cg key=#offset name=\"\" x=420 y=-250\n"
    "    Cg key=#plate_0_xbase name=\"\" parent=#offset x=500 a=0\n"
    "      Cg key=#plate_0 name=\"\" parent=#plate_0_xbase\n"
    "      Cg key=#plate_0_num_x0 name=\"\" parent=#plate_0_xbase\n"
    "      Cg key=#plate_0_num_x1 name=\"\" parent=#plate_0_xbase\n"
    "      Cg key=#plate_0_num_0 name=\"\" parent=#plate_0_xbase a=0\n"
    "      Cg key=#plate_0_num_1 name=\"\" parent=#plate_0_xbase a=0\n"
    "      Cg key=#plate_0_num_2 name=\"\" parent=#plate_0_xbase a=0\n"
    "      Cg key=#plate_0_num_3 name=\"\" parent=#plate_0_xbase a=0\n"
    "  Wait time=100000000\n";

inline const char* const kAppearLayout =
    "Block\n"
    "  Cg key=#appear_next_area name=\"\" x=500 y=200\n"
    "  Cg key=#appear_megami name=\"\" x=500 y=240\n"
    "  Wait time=100000000\n";

inline std::string ResultLayoutScript() {
    std::string script = "Block\n  Cg key=#chap_result_moji17 name=\"\"\n  Cg key=#digit_4_base name=\"\"\n";
    // Digit i stands 16 * i to the left of digit 0, so index 0 is the rightmost place and index 3
    // lies at x=-48.
    for (int32_t row = 0; row < BARRIER_RESULT_ROWS; ++row)
        for (int32_t i = 0; i < 10; ++i)
            script += "  Cg key=#digit_" + std::to_string(row) + "_" + std::to_string(i) + " name=\"\" a=0 x=" +
                      std::to_string(-16 * i) + "\n";
    script += "  Cg key=#digit_2_m name=\"\" a=0\n  Cg key=#digit_4_m name=\"\" a=0\n";
    return script + "  While $barrier_result_status != 5\n    Wait time=16\n";
}

class HudScreens : public HudDisplay {
protected:
    static void SetUpTestSuite() {
        HudDisplay::SetUpTestSuite();
        LoadScripts({});
    }
    // The display's layout and the test layouts, each replaced by the one of
    // the same name given here.
    static void LoadScripts(const std::vector<std::pair<std::string, std::string>>& replacements) {
        std::vector<std::pair<std::string, std::string>> scripts = {
            {"hud", HudLayoutScript()},       {"hud_score", ScoreLayoutScript()},
            {"hud_pts", kPlateLayout},        {"appear_icon", kAppearLayout},
            {"barrier_result", ResultLayoutScript()},
        };
        // A replacement whose name matches no entry is dropped without a message; of two with the
        // same name, the later one wins.
        for (const auto& [name, source] : replacements)
            for (auto& script : scripts)
                if (script.first == name) script.second = source;
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        for (const auto& [name, source] : scripts) {
            std::vector<uint8_t> compiled;
            std::string error;
            // A failed assertion returns from this function only, before anything is written or
            // loaded, and the message names the layout that did not compile.
            ASSERT_TRUE(avstools::CompileScript(source, compiled, &error)) << name << ": " << error;
            package.addFile(9, compiled, name.c_str());
        }
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        // LoadScriptPackage is given no path, so the working directory has to be the one that
        // holds System/AvsScript.cat until the load has reported back.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        // The load is done when the recorder has its first event. A timeout is only an EXPECT, so
        // that the root is still deleted and the working directory still put back.
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }

    // The block of a part of a script's picture host.
    static CgParams* PartBlock(TAvsImage* image, const std::string& name) {
        // Starts as null so that a missing image gives null instead of an uninitialised pointer.
        CgParams* params = nullptr;
        if (image) image->FindPart(int32_t(vor::CalcNameHash(name.c_str())), &params);
        return params;
    }
    // A score display under the root whose parts are found.
    THudScore* StartScore() {
        auto* score = static_cast<THudScore*>(m_root->AddChild(new THudScore));
        EXPECT_GE(testsupport::RunFramesUntil(m_root, [score] { return score->IsActive(); }), 0);
        return score;
    }
    static std::vector<THudPts*> Plates(THudScore* score) {
        std::vector<THudPts*> plates;
        // Plates come back in the order of the child list. The cast relies on HUD_PLATE_ID being
        // carried by THudPts tasks alone.
        for (vor::Task* t = score->GetFirstChild(); t; t = t->GetNextSibling())
            if (t->GetId() == HUD_PLATE_ID) plates.push_back(static_cast<THudPts*>(t));
        return plates;
    }
};

}  // namespace hudtest
