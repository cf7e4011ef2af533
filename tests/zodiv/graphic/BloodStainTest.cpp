// Blood stains on a stage: a spawn queues four probes down around its
// point, a physics step later they land on the ground and the stain lies on
// the four hits, shows once its delay has run out and fades over 400 effect
// frames; stains whose corners miss the ground or are far from the player
// are let go, and a paused game leaves them as they are. Read back from a
// camera looking straight down.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BloodStains.h"
#include "DrawingOptions.h"
#include "DrawingUtility.h"
#include "GroundTestSupport.h"
#include "win32/Win32Crt.h"

namespace {

using namespace graphictest;
using vor::zodiv::CBloodStain;
using Vectormath::Aos::Vector3;

// Steps the blood stain pool by hand and checks it through its accessors and in rendered pixels. A
// spawn returns a pool index; PhysicsStep then runs the queued probes, and the next EffectFrame
// reads their hits and places or frees the stain, so the two must come in that order. Further
// effect frames run down the delay and then the life. Pause state and player position reach the
// stains through callbacks backed by file-level variables, which the fixture resets before each
// test.
const float kWhite[4] = {1, 1, 1, 1};
const float kDown[4] = {0, -1, 0, 0};

bool s_stainPaused = false;
bool StainPause(int32_t) { return s_stainPaused; }
// Writes to the pause flag are dropped, so only a test's own assignment changes s_stainPaused.
void NoPauseWrite(int32_t) {}

float s_player[3] = {0, 0, 0};
bool ReadPlayer(float out[3]) {
    for (int32_t i = 0; i < 3; ++i) out[i] = s_player[i];
    return true;
}

class BloodStains : public GroundScreen {
protected:
    void SetUp() override {
        GroundScreen::SetUp();
        for (int32_t index : {13, 22}) m_textures.Add(index, index == 13 ? "blood_03" : "blood_07");
        m_textures.Install();
        s_stainPaused = false;
        s_player[0] = s_player[1] = s_player[2] = 0.0f;
        vor::zodiv::SetPauseFlagAccess(&NoPauseWrite, &StainPause);
        vor::zodiv::SetPlayerPositionReader(&ReadPlayer);
        // A fixed seed makes the draws from this generator repeat from run to run.
        platform::win32::srand(11);
    }
    void TearDown() override {
        GroundScreen::TearDown();
        m_textures.Uninstall();
        // The callbacks are installed globally; taking them out keeps later tests from being
        // answered by this file's variables.
        vor::zodiv::SetPauseFlagAccess(nullptr, nullptr);
        vor::zodiv::SetPlayerPositionReader(nullptr);
    }

    // Draws the world effects alone and hands back the pixels; moving the effects on is left to
    // EffectFrame.
    std::vector<uint32_t> stainFrame() {
        return frame([](PRenderer& renderer) { vor::zodiv::DrawWorldEffects(&renderer); });
    }

    EffectTextureTable m_textures;
};

TEST_F(BloodStains, AStainLandsOnItsFourProbesAStepLaterShowsAfterItsDelayAndFades) {
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND}});
    const float spot[4] = {0, 30, 0, 1};
    // The sizes are half extents: 40 puts the corners at 40 either side of the spot, a quad 80
    // wide. The 20 is the delay in effect frames, and kind -1 leaves the choice to the stain.
    const int32_t index = vor::zodiv::SpawnBloodStain(spot, kDown, kWhite, 40, 40, 20.0f, -1, kWhite);
    ASSERT_EQ(index, 0);
    const CBloodStain& stain = vor::zodiv::GetBloodStain(index);
    EXPECT_TRUE(vor::zodiv::IsBloodStainActive(index));
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(stain.GetProbe(i).IsQueued()) << i;
    // White asked for: each channel at most 0.9.
    EXPECT_FLOAT_EQ(stain.GetColor()[0], 0.9f);
    EXPECT_EQ(stain.GetColor()[3], 1.0f);

    EffectFrame();
    EXPECT_EQ(stain.GetFlags() & CBloodStain::RAYS_FINISHED, 0) << "no step has run the probes yet";
    PhysicsStep();
    EffectFrame();
    ASSERT_EQ(stain.GetFlags() & CBloodStain::PLACED, CBloodStain::PLACED);
    EXPECT_TRUE(stain.GetKind() == 0 || stain.GetKind() == 1) << "straight down: kind 0 or 1";
    EXPECT_LT(Red(at(stainFrame(), Column(0), Row(0))), 5) << "the delay still runs";
    // Two effect frames have run already, so this makes 19 and the delay of 20 is still open; the
    // two after the checks make 21.
    for (int32_t i = 0; i < 17; ++i) EffectFrame();
    EXPECT_GT(stain.GetDelay(), 0.0f);
    EXPECT_FALSE(stain.IsVisible());
    EffectFrame();
    EffectFrame();
    ASSERT_TRUE(stain.IsVisible()) << "20 effect frames later";
    // The quad lies 2 above the ground on the four corners.
    const float corners[4][2] = {{40, 40}, {-40, 40}, {40, -40}, {-40, -40}};
    for (int32_t i = 0; i < 4; ++i) {
        const float* v = stain.GetRenderVertex(i);
        EXPECT_NEAR(v[0], corners[i][0], 0.05f) << i;
        EXPECT_NEAR(v[1], 2.0f, 0.05f) << i;
        EXPECT_NEAR(v[2], corners[i][1], 0.05f) << i;
        EXPECT_NEAR(v[4], 1.0f, 1e-3f) << "the ground's normal";
        EXPECT_EQ(v[10], float(i % 2));
        EXPECT_EQ(v[11], float(i / 2));
    }
    std::vector<uint32_t> pixels = stainFrame();
    const int fresh = Red(at(pixels, Column(0), Row(0)));
    EXPECT_GT(fresh, 90) << std::hex << at(pixels, Column(0), Row(0));
    EXPECT_LT(Green(at(pixels, Column(0), Row(0))), 20);
    EXPECT_LT(Red(at(pixels, Column(60), Row(0))), 5) << "beside the stain";

    // Half its life later it shows at half strength; 400 frames in all.
    for (int32_t i = 0; i < 200; ++i) EffectFrame();
    pixels = stainFrame();
    const int half = Red(at(pixels, Column(0), Row(0)));
    EXPECT_NEAR(half, fresh / 2, 12);
    // Counts the two frames that ended the delay and the 200 after them. The limit of 1000 ends
    // the loop should the stain never go.
    int32_t frames = 202;
    while (vor::zodiv::IsBloodStainActive(index) && frames < 1000) {
        EffectFrame();
        ++frames;
    }
    EXPECT_NEAR(frames, 400, 2);
    EXPECT_LT(Red(at(stainFrame(), Column(0), Row(0))), 5);
}

TEST_F(BloodStains, CornersMissingTheGroundDropTheStainWhenTheRaysFinish) {
    // Ground only left of x = 0, and a wall box (not ground) to the right.
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 0, 1000, 0), COLL_ATTR_GROUND},
               {kzrtools::StageFloor(0, 200, 1000, 1000, 0), COLL_ATTR_WALL}});
    const float edge[4] = {0, 30, 0, 1};
    const float wall[4] = {500, 30, 500, 1};
    // Size 40 puts two corners at x = 40 with z = -40 and 40, where neither floor reaches. The
    // second stain's corners lie between 460 and 540 on both axes, so all four hit the wall box.
    const int32_t first = vor::zodiv::SpawnBloodStain(edge, kDown, kWhite, 40, 40, 0.0f, -1, kWhite);
    const int32_t second = vor::zodiv::SpawnBloodStain(wall, kDown, kWhite, 40, 40, 0.0f, -1, kWhite);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    PhysicsStep();
    EffectFrame();
    EXPECT_FALSE(vor::zodiv::IsBloodStainActive(first)) << "two corners over nothing";
    EXPECT_FALSE(vor::zodiv::IsBloodStainActive(second)) << "a surface that is not ground";
    // An equality, not a bit test: letting go has to clear every other flag.
    EXPECT_EQ(vor::zodiv::GetBloodStain(first).GetFlags(), CBloodStain::INITIALIZED);
    // The freed stain is the first taken again.
    const float inside[4] = {-300, 30, 0, 1};
    EXPECT_EQ(vor::zodiv::SpawnBloodStain(inside, kDown, kWhite, 40, 40, 0.0f, -1, kWhite), 0);
}

TEST_F(BloodStains, ASlantedSplashUsesCornerRaysAndPicksASplashKind) {
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND},
               {kzrtools::StageFloor(100, -1000, 1000, 1000, 150), COLL_ATTR_GROUND}});
    // Sideways along x: the quad's side runs along z (size a), its length along x (size b).
    const float spot[4] = {0, 160, 0, 1};
    const float sideways[4] = {1, 0, 0, 0};
    const float black[4] = {0, 0, 0, 1};
    const float scale[4] = {1, 0.5f, 0.25f, 1};
    // Black is raised to 0.5 per channel and then multiplied by the scale: 0.5 * 0.5 gives 0.25,
    // and 0.5 * 0.25 gives 0.125.
    const int32_t index = vor::zodiv::SpawnBloodStain(spot, sideways, black, 30, 120, 0.0f, -1, scale);
    const CBloodStain& stain = vor::zodiv::GetBloodStain(index);
    EXPECT_FLOAT_EQ(stain.GetColor()[0], 0.5f);
    EXPECT_FLOAT_EQ(stain.GetColor()[1], 0.25f);
    EXPECT_FLOAT_EQ(stain.GetColor()[2], 0.125f);
    PhysicsStep();
    EffectFrame();
    // With a delay of 0 the stain shows in the same effect frame that places it.
    ASSERT_TRUE(stain.IsVisible());
    EXPECT_GE(stain.GetKind(), 2);
    EXPECT_LE(stain.GetKind(), 4);
    // Corners +s+t, -s+t, +s-t, -s-t with s = 30 (0, 0, -1) and t = 120 (1, 0, 0);
    // the two ahead stand on the step 150 up.
    const float expected[4][3] = {{120, 152, -30}, {120, 152, 30}, {-120, 2, -30}, {-120, 2, 30}};
    // x = 120 is over the raised floor that begins at 100, so y is 150 + 2; x = -120 is over the
    // lower floor and gives 0 + 2.
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(stain.GetRenderVertex(i)[axis], expected[i][axis], 0.05f) << i << " " << axis;
    }
}

TEST_F(BloodStains, FarFromThePlayerOrFullThePoolLetsGo) {
    LoadStage({{kzrtools::StageFloor(-5000, -5000, 5000, 5000, 0), COLL_ATTR_GROUND}});
    const float spot[4] = {0, 30, 0, 1};
    // Stains on one spot are not merged: each spawn takes the next index until the pool is full.
    for (int32_t i = 0; i < CBloodStain::POOL_SIZE; ++i)
        ASSERT_EQ(vor::zodiv::SpawnBloodStain(spot, kDown, kWhite, 10, 10, 0.0f, 5, kWhite), i);
    EXPECT_EQ(vor::zodiv::SpawnBloodStain(spot, kDown, kWhite, 10, 10, 0.0f, 5, kWhite), -1) << "all fifty in use";
    PhysicsStep();
    EffectFrame();
    EXPECT_EQ(vor::zodiv::GetBloodStain(49).GetKind(), 5) << "a kind asked for stays";
    // A paused game steps no stain.
    s_stainPaused = true;
    const float life = vor::zodiv::GetBloodStain(0).GetLife();
    EffectFrame();
    EXPECT_EQ(vor::zodiv::GetBloodStain(0).GetLife(), life);
    s_stainPaused = false;
    // The player walks off: 2000 units away every stain goes.
    s_player[0] = 1999.0f;
    // The stains lie around x = 0, so 1999 is just inside the limit and 2001 just beyond it. The
    // distance still counts after a stain has been placed.
    EffectFrame();
    EXPECT_TRUE(vor::zodiv::IsBloodStainActive(0));
    s_player[0] = 2001.0f;
    EffectFrame();
    for (int32_t i = 0; i < CBloodStain::POOL_SIZE; ++i) EXPECT_FALSE(vor::zodiv::IsBloodStainActive(i)) << i;
    // 50 is one past the last index and reads as inactive.
    EXPECT_FALSE(vor::zodiv::IsBloodStainActive(50));
}

TEST_F(BloodStains, SplashesDripsAndDropsChooseTheirSizesColoursAndKinds) {
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND}});
    const float spot[4] = {0, 30, 0, 1};
    // Not const, because the spawn writes the scattered direction back into this array. The length
    // of 2 shows that it is made a unit vector first.
    float direction[4] = {0, -2, 0, 0};
    int32_t index = vor::zodiv::SpawnBloodSplash(spot, direction, 20.0f, kWhite);
    const CBloodStain& splash = vor::zodiv::GetBloodStain(index);
    EXPECT_GE(splash.GetSizeA(), 70.0f);
    EXPECT_LE(splash.GetSizeA(), 200.0f);
    EXPECT_EQ(splash.GetKind(), -1);
    EXPECT_EQ(splash.GetDelay(), 20.0f);
    // Measures the distance from the unit direction (0, -1, 0), hence the + 1 on y.
    const float scattered = std::sqrt((direction[0]) * direction[0] + (direction[1] + 1) * (direction[1] + 1) +
                                      direction[2] * direction[2]);
    EXPECT_NEAR(scattered, 0.3f, 1e-5f) << "the unit direction plus 0.3 of a random unit vector";

    index = vor::zodiv::SpawnBloodDrip(spot, 0.25f, 0.0f, kWhite);
    const CBloodStain& drip = vor::zodiv::GetBloodStain(index);
    EXPECT_GE(drip.GetSizeA(), 7.5f);
    EXPECT_LE(drip.GetSizeB(), 20.0f);
    EXPECT_EQ(drip.GetKind(), 0);
    EXPECT_EQ(drip.GetDirection()[1], -1.0f);

    index = vor::zodiv::SpawnBloodDropsA(spot, kDown, 0.0f, kWhite);
    const CBloodStain& drops = vor::zodiv::GetBloodStain(index);
    EXPECT_EQ(drops.GetKind(), 7);
    EXPECT_FLOAT_EQ(drops.GetColor()[0], 0.5f) << "60 / 255 clamped up";
    EXPECT_GE(drops.GetSizeA(), 40.0f);
    EXPECT_LE(drops.GetSizeA(), 180.0f);

    float sized[4] = {1, 0, 0, 0};
    index = vor::zodiv::SpawnBloodSplashSized(spot, sized, 20.0f, 0.0f, kWhite);
    EXPECT_GE(vor::zodiv::GetBloodStain(index).GetSizeB(), 20.0f);
    EXPECT_LE(vor::zodiv::GetBloodStain(index).GetSizeB(), 50.0f);
    // Kinds 1 and 7 give 24 and 32, offsets of 23 and 25, so adding one fixed number to the kind
    // would not find the texture. Kind 9 has none and gives -1.
    EXPECT_EQ(vor::zodiv::GetBloodStainTexture(1, true), 24);
    EXPECT_EQ(vor::zodiv::GetBloodStainTexture(7, true), 32);
    EXPECT_EQ(vor::zodiv::GetBloodStainTexture(9, false), -1);
}

}  // namespace
