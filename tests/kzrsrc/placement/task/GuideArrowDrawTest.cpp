// The guide arrow of a running placement in pictures (160 x 90, cleared to
// white): once the heroine has met the guide point east of her, the arrow in
// the upper right points at it from wherever the camera looks at her. Seen
// from the south the point lies to the right, from the north to the left,
// from the west straight ahead (the head up). The pictures go to the
// build's tests/placement folder: guide_arrow_south.bmp, guide_arrow_north.bmp.
#include <cstdio>
#include <fstream>
#include <memory>

#include "../../../zodiv/graphic/GraphicTestSupport.h"
#include "BisManager.h"
#include "GameCamera.h"
#include "PictureWriter.h"
#include "PlacementFixture.h"
#include "Scene/ZodivWorldMatrix.h"
#include "TestSupport.h"
#include "UIArrow.h"
#include "ZodivSceneWriter.h"

#ifndef KZR_PLACEMENT_OUT_DIR
#define KZR_PLACEMENT_OUT_DIR "placement"
#endif

namespace {

using placementtest::PlacementStage;

constexpr uint32_t kYellow = 0xFF00DCFFu;  // 0xAABBGGRR

bool IsArrowYellow(uint32_t pixel) {
    return (pixel & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xA0 && ((pixel >> 16) & 0xFF) < 0x40;
}

// The column where the arrow in the upper right quarter stands tallest (its
// head; the mean of the tallest columns); -1 when it does not show.
float ArrowColumn(const std::vector<uint32_t>& pixels) {
    int32_t tallest = 0, columns = 0;
    float sum = 0.0f;
    for (uint32_t x = graphictest::WIDTH / 2; x < graphictest::WIDTH; ++x) {
        int32_t height = 0;
        for (uint32_t y = 0; y < graphictest::HEIGHT / 2; ++y)
            height += IsArrowYellow(pixels[size_t(y) * graphictest::WIDTH + x]) ? 1 : 0;
        if (height == 0 || height < tallest) continue;
        if (height > tallest) {
            tallest = height;
            columns = 0;
            sum = 0.0f;
        }
        ++columns;
        sum += float(x);
    }
    return columns > 0 ? sum / float(columns) : -1.0f;
}

// The drawing layer's screen with its shader set, shared by the suite's tests.
class ArrowScreen : public graphictest::Screen {
public:
    using Screen::SetUpTestSuite;
    using Screen::TearDownTestSuite;
    using Screen::frame;
    void TestBody() override {}
};

class GuideArrowDraw : public PlacementStage {
protected:
    static void SetUpTestSuite() { ArrowScreen::SetUpTestSuite(); }
    static void TearDownTestSuite() {
        ArrowScreen::TearDownTestSuite();
        // The screen ends the engine; the suite's other tests find it up.
        EXPECT_EQ(Zodiv::InitializeEngine(), Zodiv::PE_NOERR);
    }

    std::vector<PlacementRow> Placements() const override {
        return {{"81", "CH8", "event type=700 pos=0,0,0\n"
                              "event type=1500 pos=4000,0,0 size=200,200,200 id=18 p1=1 cond=1,0\n"}};
    }

    void SetUp() override {
        PlacementStage::SetUp();
        if (HasFatalFailure()) return;
        // The common package's arrow and the plate's texture.
        zodivtools::FnameWriter table;
        zodivtools::PackageWriter arrow, kiseki;
        std::vector<uint8_t> model, texture, plate;
        ASSERT_EQ(zodivtools::WriteSceneCluster(zodivtools::MakeGuideArrowScene(), model), Zodiv::PE_NOERR);
        ASSERT_EQ(zodivtools::WriteSolidPictureCluster(4, 4, kYellow, texture), Zodiv::PE_NOERR);
        ASSERT_EQ(zodivtools::WriteSolidPictureCluster(4, 4, 0xFFFFFFFFu, plate), Zodiv::PE_NOERR);
        arrow.addFile(1, model, "yajirushi");
        arrow.addFile(3, texture, "yajirushi00");
        kiseki.addFile(3, plate, GetEffectTextureName(TUIArrow::PLATE_TEXTURE));
        ASSERT_TRUE(zodivtools::WriteBytes("yajirushi.cat", arrow.write({})));
        ASSERT_TRUE(zodivtools::WriteBytes("kiseki.cat", kiseki.write({})));
        table.add("SYSTEM", "yajirushi", "cat", "yajirushi.cat");
        table.add("SYSTEM", "Kiseki", "cat", "kiseki.cat");
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "arrow.fnm"), Zodiv::PE_NOERR);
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
        std::filesystem::create_directories(KZR_PLACEMENT_OUT_DIR);
    }
    void TearDown() override {
        m_camera.reset();
        PlacementStage::TearDown();
        CBisManager::Destroy();
        ClearEffectTextures();
    }

    // The gameplay camera 500 units from her, on the side the angle names
    // (0 south, 1.57 west, 3.14 north; about y).
    void Orbit(float angle) {
        if (!m_camera) m_camera = std::make_unique<CGameCamera>(&m_world);
        const float* at = m_player->GetPosition();
        Vectormath::Aos::Matrix4 m = Vectormath::Aos::Matrix4::identity();
        m.setTranslation(Vectormath::Aos::Vector3(at[0] - 500.0f * std::sin(angle), at[1], at[2] + 500.0f * std::cos(angle)));
        m_placement.setMatrix(m);
        m_world.m_localToWorldMatrix = &m_placement;
    }
    std::vector<uint32_t> DrawArrow(TUIArrow* arrow) {
        return m_screen.frame([&](Zodiv::PRendering::PRenderer& r) { arrow->Draw(&r); }, 1.0f, 1.0f, 1.0f);
    }

    ArrowScreen m_screen;
    Zodiv::PCameraPerspective m_world;
    Zodiv::PWorldMatrix m_placement;
    std::unique_ptr<CGameCamera> m_camera;
};

TEST_F(GuideArrowDraw, TheArrowTurnsTowardTheGuideAsTheCameraGoesRoundTheHeroine) {
    TPlacementCtrl* placement = Run("81");
    TUIArrow* arrow = placement->GetGuideArrow();
    ASSERT_NE(arrow, nullptr);
    VariableHandle("$hud").Set(1);
    // Meeting the guide point shows the arrow; she walks back to the start.
    Stand(4000.0f, 0.0f, 0.0f);
    Frames(2);
    ASSERT_TRUE(arrow->IsVisible());
    Stand(0.0f, 0.0f, 0.0f);

    Orbit(0.0f);
    Frames(16);
    std::vector<uint32_t> pixels = DrawArrow(arrow);
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_PLACEMENT_OUT_DIR) + "/guide_arrow_south.bmp", pixels,
                                        graphictest::WIDTH, graphictest::HEIGHT));
    const float south = ArrowColumn(pixels);
    ASSERT_GT(south, 0.0f) << "the arrow shows";

    Orbit(1.5707964f);
    Frames(2);
    const float west = ArrowColumn(DrawArrow(arrow));
    ASSERT_GT(west, 0.0f);

    Orbit(3.1415927f);
    Frames(2);
    pixels = DrawArrow(arrow);
    EXPECT_TRUE(testsupport::WriteBmp24(std::string(KZR_PLACEMENT_OUT_DIR) + "/guide_arrow_north.bmp", pixels,
                                        graphictest::WIDTH, graphictest::HEIGHT));
    const float north = ArrowColumn(pixels);
    ASSERT_GT(north, 0.0f);

    // The arrow stands at about column 141; its head swings by several pixels.
    EXPECT_NEAR(west, 141.0f, 2.0f) << "straight ahead";
    EXPECT_GT(south, west + 2.0f) << "to the right";
    EXPECT_LT(north, west - 2.0f) << "to the left";
}

}  // namespace
