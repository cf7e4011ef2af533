// The guide arrow on a 160 x 90 screen cleared to white: its plate darkens
// the upper right quarter and the yellow arrow sits at about pixel (141, 15).
// It fades in and out on its flag, one step a frame, and draws only while
// the HUD is on; it turns by how far the guide's way lies from the way the
// gameplay camera looks at the heroine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "../../zodiv/graphic/GraphicTestSupport.h"
#include "BisManager.h"
#include "GameCamera.h"
#include "GameControl.h"
#include "PictureWriter.h"
#include "Scene/ZodivCamera.h"
#include "Scene/ZodivWorldMatrix.h"
#include "ScriptVariables.h"
#include "TLoadCatAsset.h"
#include "UIArrow.h"
#include "ZodivSceneWriter.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr uint32_t kYellow = 0xFF00DCFFu;  // 0xAABBGGRR

bool IsYellow(uint32_t pixel) {
    return (pixel & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xA0 && ((pixel >> 16) & 0xFF) < 0x40;
}

// Red of a grey or white pixel.
uint32_t Red(uint32_t pixel) { return pixel & 0xFF; }

// The yellow pixels of the upper right quarter: their count, and the column
// where the arrow stands tallest (its head; the mean of the tallest columns).
struct YellowSpot {
    int32_t m_count = 0;
    float m_x = 0.0f;
};

YellowSpot FindYellow(const std::vector<uint32_t>& pixels) {
    YellowSpot spot;
    int32_t tallest = 0, columns = 0;
    float sum = 0.0f;
    for (uint32_t x = graphictest::WIDTH / 2; x < graphictest::WIDTH; ++x) {
        int32_t height = 0;
        for (uint32_t y = 0; y < graphictest::HEIGHT / 2; ++y)
            height += IsYellow(pixels[size_t(y) * graphictest::WIDTH + x]) ? 1 : 0;
        spot.m_count += height;
        if (height == 0 || height < tallest) continue;
        if (height > tallest) {
            tallest = height;
            columns = 0;
            sum = 0.0f;
        }
        ++columns;
        sum += float(x);
    }
    if (columns > 0) spot.m_x = sum / float(columns);
    return spot;
}

class UIArrowDraw : public graphictest::Screen {
protected:
    static void SetUpTestSuite() {
        Screen::SetUpTestSuite();
        const std::filesystem::path dir = s_dir->path();
        zodivtools::FnameWriter table;
        zodivtools::PackageWriter arrow;
        std::vector<uint8_t> model, texture, plate;
        ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeGuideArrowScene(), model), Zodiv::PE_NOERR);
        ASSERT_EQ(zodivtools::WriteSolidPictureCluster(4, 4, kYellow, texture), Zodiv::PE_NOERR);
        arrow.addFile(1, model, "yajirushi");
        arrow.addFile(3, texture, "yajirushi00");
        ASSERT_TRUE(zodivtools::WriteBytes((dir / "yajirushi.cat").string(), arrow.write({})));
        table.add("SYSTEM", "yajirushi", "cat", (dir / "yajirushi.cat").string());
        // The plate's texture: white, so that the plate shows its own black.
        zodivtools::PackageWriter kiseki;
        ASSERT_EQ(zodivtools::WriteSolidPictureCluster(4, 4, 0xFFFFFFFFu, plate), Zodiv::PE_NOERR);
        kiseki.addFile(3, plate, GetEffectTextureName(TUIArrow::PLATE_TEXTURE));
        ASSERT_TRUE(zodivtools::WriteBytes((dir / "kiseki.cat").string(), kiseki.write({})));
        table.add("SYSTEM", "Kiseki", "cat", (dir / "kiseki.cat").string());
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "arrow.fnm"), Zodiv::PE_NOERR);
    }

    void SetUp() override {
        CBisManager::Create();
        ASSERT_NE(CBisManager::GetInstance(), nullptr);
        auto* loader = new testsupport::EventRecorder;
        for (int32_t kind : {int32_t(CBisManager::KISEKI), int32_t(CBisManager::YAJIRUSHI)})
            loader->AddChild(CBisManager::LoadPackage(kind, kind));
        ASSERT_GE(testsupport::RunFramesUntil(loader, [&] { return loader->m_events.size() == 2; }), 0);
        for (vor::TaskEventCode code : loader->m_events) {
            ASSERT_GE(code, 0) << "a package did not load";
            CBisManager::FinishPackage(code);
        }
        delete loader;
        SetupEffectTextures();
        m_savedHud = m_hud.Get();
        m_hud.Set(1);
        m_arrow = static_cast<TUIArrow*>(m_root->AddChild(new TUIArrow));
        m_root->RunRoot(kFrame);
    }
    void TearDown() override {
        delete m_root;
        m_camera.reset();
        m_hud.Set(m_savedHud);
        CBisManager::Destroy();
        ClearEffectTextures();
    }

    std::vector<uint32_t> Draw() {
        return frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(m_root, &r); }, 1.0f, 1.0f, 1.0f);
    }
    void Run(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) m_root->RunRoot(kFrame);
    }
    // A gameplay camera whose node stands at the point.
    void PlaceCamera(float x, float y, float z) {
        if (!m_camera) m_camera = std::make_unique<CGameCamera>(&m_world);
        Vectormath::Aos::Matrix4 m = Vectormath::Aos::Matrix4::identity();
        m.setTranslation(Vectormath::Aos::Vector3(x, y, z));
        m_placement.setMatrix(m);
        m_world.m_localToWorldMatrix = &m_placement;
    }

    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TUIArrow* m_arrow = nullptr;
    VariableHandle m_hud{"$hud"};
    int32_t m_savedHud = 0;
    Zodiv::PCameraPerspective m_world;
    Zodiv::PWorldMatrix m_placement;
    std::unique_ptr<CGameCamera> m_camera;
    CGameControl m_control;
};

TEST_F(UIArrowDraw, FadesOnItsFlagAndKeepsTheWayAsAUnitVector) {
    EXPECT_FALSE(m_arrow->IsVisible()) << "made hidden";
    EXPECT_EQ(m_arrow->GetDirection()[2], 1.0f) << "pointing ahead";
    Run(2);
    EXPECT_EQ(m_arrow->GetAppear(), 0.0f) << "hidden, it stays out";

    m_arrow->SetVisible(true);
    int32_t frames = 0;
    while (m_arrow->GetAppear() < TUIArrow::APPEAR_FULL && frames < 100) {
        Run(1);
        ++frames;
    }
    // Fifteen steps of 0.1046667 reach 1.57, passing it by less than a
    // step; the next frame holds it at 1.57.
    EXPECT_EQ(frames, 15);
    EXPECT_LT(m_arrow->GetAppear(), TUIArrow::APPEAR_FULL + TUIArrow::APPEAR_STEP);
    Run(1);
    EXPECT_EQ(m_arrow->GetAppear(), TUIArrow::APPEAR_FULL);

    m_arrow->SetDirection(300.0f, 0.0f, 400.0f, 0.0f);
    Run(1);
    EXPECT_NEAR(m_arrow->GetDirection()[0], 0.6f, 1e-6f);
    EXPECT_NEAR(m_arrow->GetDirection()[2], 0.8f, 1e-6f);
    EXPECT_EQ(m_arrow->GetDirection()[3], 1.0f);
    // Standing on the point leaves no way to point: no NaN.
    m_arrow->SetDirection(0.0f, 0.0f, 0.0f, 0.0f);
    Run(1);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m_arrow->GetDirection()[i], 0.0f);

    m_arrow->SetVisible(false);
    Run(16);
    EXPECT_EQ(m_arrow->GetAppear(), 0.0f) << "faded out";
}

TEST_F(UIArrowDraw, WithTheHudOffNothingShowsButTheFadeGoesOn) {
    PlaceCamera(0.0f, 0.0f, 500.0f);
    m_arrow->SetDirection(0.0f, 0.0f, -1.0f, 0.0f);
    m_arrow->SetVisible(true);
    m_hud.Set(0);
    Run(15);
    EXPECT_GE(m_arrow->GetAppear(), TUIArrow::APPEAR_FULL) << "the fade does not wait for the HUD";
    std::vector<uint32_t> pixels = Draw();
    EXPECT_EQ(FindYellow(pixels).m_count, 0);
    EXPECT_EQ(at(pixels, 100, 30), 0xFFFFFFFFu) << "no plate";

    m_hud.Set(1);
    pixels = Draw();
    EXPECT_GT(FindYellow(pixels).m_count, 0) << "the arrow";
    // Black at 0.85 over white.
    EXPECT_NEAR(int32_t(Red(at(pixels, 100, 30))), 38, 3) << std::hex << at(pixels, 100, 30);
    EXPECT_EQ(at(pixels, 40, 60), 0xFFFFFFFFu) << "the plate keeps to the upper right";
}

TEST_F(UIArrowDraw, TheFlagOffFadesItOutOverFifteenFrames) {
    PlaceCamera(0.0f, 0.0f, 500.0f);
    m_arrow->SetDirection(0.0f, 0.0f, -1.0f, 0.0f);
    m_arrow->SetVisible(true);
    Run(16);
    m_arrow->SetVisible(false);
    Run(1);
    // One step down: the plate is still at its full 0.85 (appear above 1),
    // the arrow a little see-through but there.
    std::vector<uint32_t> pixels = Draw();
    EXPECT_GT(FindYellow(pixels).m_count, 0);
    EXPECT_NEAR(int32_t(Red(at(pixels, 100, 30))), 38, 3);
    Run(10);
    // Appear about 0.42: the plate at a third of its darkness.
    pixels = Draw();
    EXPECT_NEAR(m_arrow->GetAppear(), 1.57f - 11 * TUIArrow::APPEAR_STEP, 1e-4f);
    const float plate = 255.0f * (1.0f - m_arrow->GetAppear() * 0.85f);
    EXPECT_NEAR(float(Red(at(pixels, 100, 30))), plate, 4.0f);
    Run(4);
    // Fifteen steps of 0.1046667 take 1.57 to 0 or a rounding below it.
    EXPECT_LE(m_arrow->GetAppear(), 0.0f) << "out after fifteen frames";
    pixels = Draw();
    EXPECT_EQ(FindYellow(pixels).m_count, 0) << "the model is not drawn";
    EXPECT_EQ(at(pixels, 100, 30), 0xFFFFFFFFu) << "the plate is clear";
}

TEST_F(UIArrowDraw, ItTurnsAsTheCameraGoesRoundTheHeroine) {
    // No heroine: she counts as standing at the origin. The guide lies
    // ahead along -z.
    m_arrow->SetDirection(0.0f, 0.0f, -1.0f, 0.0f);
    m_arrow->SetVisible(true);
    struct Case {
        float m_camera[3];
        int32_t m_side;  // -1 the head swings left, 0 up, 1 right
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 500.0f}, 0},   // looking along -z: straight on
        {{-500.0f, 0.0f, 0.0f}, -1},  // looking along +x: the guide lies to the left
        {{500.0f, 0.0f, 0.0f}, 1},    // looking along -x: to the right
    };
    float centreX = 0.0f;
    for (const Case& c : cases) {
        PlaceCamera(c.m_camera[0], c.m_camera[1], c.m_camera[2]);
        Run(16);
        const YellowSpot spot = FindYellow(Draw());
        ASSERT_GT(spot.m_count, 0) << c.m_side;
        if (c.m_side == 0) {
            centreX = spot.m_x;
            EXPECT_NEAR(spot.m_x, 141.0f, 2.0f);
        } else {
            EXPECT_GT((spot.m_x - centreX) * float(c.m_side), 2.0f) << c.m_side << ": " << spot.m_x;
        }
    }
}

}  // namespace
