// A runner's picture host driven by a script: the package its Asset names
// is loaded, its Cg shows a picture, its Cgt fades it out and its Fade starts
// the screen fade, checked by pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../ScriptTestSupport.h"
#include "ImageTestSupport.h"
#include "TAvsImage.h"
#include "TAvsRun.h"
#include "TFade.h"
#include "TLoadCatAsset.h"
#include "TaskTestSupport.h"

namespace {

using namespace imagetest;

// Runs one small compiled script through a TAvsRun and checks its effects in drawn pixels and in a
// TFade. The suite's set-up compiles and packs the script and loads that package once; the test
// then places the fade and the runner under one root and steps the frames. The long Wait at the
// end keeps the script running while the picture fades over half a second and the screen fade
// takes a quarter.
const char* const kLogo =
    "Block\n"
    "  Asset name=menu\n"
    "  Cg key=#logo name=red16 scalex=20 scaley=20\n"
    "  Cgt key=#logo time=500 a=0\n"
    "  Fade time=250 a=1 r=1\n"
    "  Wait time=100000\n";

class ScriptPictures : public PictureScreen {
protected:
    static void SetUpTestSuite() {
        PictureScreen::SetUpTestSuite();
        testsupport::TempDir dir;
        zodivtools::PackageWriter package;
        std::vector<uint8_t> script;
        std::string error;
        ASSERT_TRUE(avstools::CompileScript(kLogo, script, &error)) << error;
        package.addFile(9, script, "logo");
        ASSERT_TRUE(package.writeFile((dir.path() / "System" / "AvsScript.cat").string(), {}));
        const std::filesystem::path previous = std::filesystem::current_path();
        // LoadScriptPackage takes no path, so the process works from the temporary directory,
        // where the System folder was written, until loading is over. The old path must be back
        // before dir goes out of scope.
        std::filesystem::current_path(dir.path());
        auto* root = new testsupport::EventRecorder;
        root->AddChild(LoadScriptPackage());
        // The first event recorded by the root is taken as the end of loading. A failure here does
        // not return early, so the root is still deleted and the path restored.
        EXPECT_GE(testsupport::RunFramesUntil(root, [&] { return !root->m_events.empty(); }), 0);
        delete root;
        std::filesystem::current_path(previous);
    }

    std::vector<uint32_t> Draw(vor::Task* root) {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(root, &r); });
    }

    avstest::VariableSnapshot m_variables;
};

TEST_F(ScriptPictures, AScriptShowsItsPictureFadesItAndFadesTheScreen) {
    auto* root = new testsupport::EventRecorder;
    auto* fade = static_cast<TFade*>(root->AddChild(new TFade));
    TAvsRun* running = nullptr;
    // The runner reports through the address of running: the pointer is set while the script runs,
    // and null is read below as its end.
    auto* runner = static_cast<TAvsRun*>(root->AddChild(new TAvsRun("menu", "logo", &running)));
    TAvsImage* host = TAvsRun::GetAvsImage(runner);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(runner->GetFirstChild(), host) << "the host is the runner's first child";
    EXPECT_EQ(TAvsRun::GetAvsImage(nullptr), nullptr);

    // The script waits for its package, then makes the part.
    ASSERT_GE(testsupport::RunFramesUntil(root, [&] { return !running || host->FindPart(Key("logo")) != nullptr; }), 2);
    ASSERT_EQ(running, runner) << "the script ended";
    EXPECT_TRUE(TAvsRun::GetPictureAssets()->HasAsset("menu"));
    EXPECT_EQ(fade->GetMode(), TFade::MODE_TO_COLOUR);
    std::vector<uint32_t> pixels = Draw(runner);
    // 16 texels at scale 20 make 320 layout units, or 40 pixels. The part spans about 60 to 100
    // around the centre, so pixel 58 lies just outside.
    EXPECT_EQ(at(pixels, 80, 45), RED);
    EXPECT_EQ(at(pixels, 58, 45), BLACK);

    // Two steps of 0.125 s are half of the 500 ms transition, so alpha is near 0.5 and red near
    // 128 over black. The next two steps finish it, and by then the 250 ms screen fade has reached
    // full alpha as well.
    for (int32_t i = 0; i < 2; ++i) root->RunRoot(0.125f);
    pixels = Draw(runner);
    EXPECT_TRUE(Near(at(pixels, 80, 45), 128, 0, 0)) << std::hex << at(pixels, 80, 45);
    for (int32_t i = 0; i < 2; ++i) root->RunRoot(0.125f);
    EXPECT_EQ(at(Draw(runner), 80, 45), BLACK);
    EXPECT_EQ(fade->GetAlpha(), 1.0f);
    delete root;
    // The shared packages outlive the suite's device: leave none behind.
    TAvsRun::UnloadAsset("menu");
}

}  // namespace
