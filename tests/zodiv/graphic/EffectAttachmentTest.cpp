// The screen-effect module's attachments: reload sparks bleed three drops
// from a model's bone after their delay, each with its particle effect and a
// stain; the whip ground effect lays its three squares on the ground under
// its placement (looking through bridges high above), grows and fades them
// through its states and is freed once done; twenty single ground squares
// pulse in on the ground under them and end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "BloodStains.h"
#include "GroundTestSupport.h"
#include "SfxReload.h"
#include "SfxWhipGround.h"
#include "AllocationCountingNew.h"

namespace {

using namespace graphictest;
using vor::zodiv::CSfxWhipGround;

std::vector<std::string> s_attachmentEffects;
std::vector<float> s_lastMatrix;
int64_t RecordAttachmentEffect(const char* name, const float* matrix, const float*) {
    s_attachmentEffects.push_back(name);
    s_lastMatrix.assign(matrix, matrix + 16);
    return 1;
}

// A model whose only bone, "hand", stands at (10, 30, -5).
bool HandBone(const CAtMesh*, const char* bone, float matrix[16]) {
    if (std::strcmp(bone, "hand") != 0) return false;
    const float placed[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 30, -5, 1};
    std::memcpy(matrix, placed, sizeof(placed));
    return true;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float Ease(float x) { return std::sin(std::sin(std::clamp(x, 0.0f, 1.0f) * 1.57f) * 1.57f); }

class EffectAttachments : public GroundScreen {
protected:
    void SetUp() override {
        GroundScreen::SetUp();
        s_attachmentEffects.clear();
        vor::zodiv::SetEffectStarter(&RecordAttachmentEffect);
        vor::zodiv::SetModelBoneReader(&HandBone);
    }
    void TearDown() override {
        GroundScreen::TearDown();
        vor::zodiv::SetEffectStarter(nullptr);
        vor::zodiv::SetModelBoneReader(nullptr);
    }
};

TEST_F(EffectAttachments, AReloadBleedsThreeDropsAfterItsDelayAndTwelveRunAtMost) {
    LoadStage({{kzrtools::StageFloor(-1000, -1000, 1000, 1000, 0), COLL_ATTR_GROUND}});
    const auto* model = reinterpret_cast<const CAtMesh*>(&s_attachmentEffects);
    const float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    ASSERT_TRUE(vor::zodiv::StartReloadEffect(model, "hand", offset));
    const vor::zodiv::CSfxReload& reload = vor::zodiv::GetReloadEffect(0);
    EXPECT_TRUE(reload.IsActive());
    EXPECT_EQ(reload.GetDelay(), 2);
    EXPECT_STREQ(reload.GetBoneName(), "hand");
    std::vector<size_t> effects;
    for (int32_t update = 1; update <= 6; ++update) {
        EffectFrame();
        effects.push_back(s_attachmentEffects.size());
    }
    EXPECT_EQ(effects, (std::vector<size_t>{0, 0, 1, 2, 3, 3})) << "drops on the third to the fifth update";
    EXPECT_FALSE(reload.IsActive());
    EXPECT_EQ(s_attachmentEffects[0], "blood_reload_red");
    // The effect at the bone times the offset: 5 above the hand.
    ASSERT_EQ(s_lastMatrix.size(), 16u);
    EXPECT_FLOAT_EQ(s_lastMatrix[12], 10.0f);
    EXPECT_FLOAT_EQ(s_lastMatrix[13], 35.0f);
    EXPECT_FLOAT_EQ(s_lastMatrix[14], -5.0f);
    // Each drop asked for a stain near it, sized 20 to 70.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(vor::zodiv::IsBloodStainActive(i)) << i;
        EXPECT_GE(vor::zodiv::GetBloodStain(i).GetSizeA(), 20.0f);
        EXPECT_LE(vor::zodiv::GetBloodStain(i).GetSizeA(), 70.0f);
    }

    // A missing bone still counts its attempts but emits nothing.
    s_attachmentEffects.clear();
    ASSERT_TRUE(vor::zodiv::StartReloadEffect(model, "foot", offset));
    for (int32_t update = 0; update < 6; ++update) EffectFrame();
    EXPECT_TRUE(s_attachmentEffects.empty());
    EXPECT_FALSE(vor::zodiv::GetReloadEffect(0).IsActive());

    for (int32_t i = 0; i < vor::zodiv::RELOAD_EFFECTS; ++i) ASSERT_TRUE(vor::zodiv::StartReloadEffect(model, "hand", offset));
    EXPECT_FALSE(vor::zodiv::StartReloadEffect(model, "hand", offset)) << "a thirteenth while twelve run";
}

TEST_F(EffectAttachments, TheWhipSquaresLieOnTheGroundAndLookThroughABridgeHighAbove) {
    // The ground everywhere, a bridge 50 up over x < 0 and a kerb 3 up over z > 100.
    LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND},
               {kzrtools::StageFloor(-2000, -2000, 0, 100, 50), COLL_ATTR_GROUND},
               {kzrtools::StageFloor(-2000, 100, 2000, 2000, 3), COLL_ATTR_GROUND}});
    ASSERT_EQ(vor::zodiv::CreateAttachSquare(kIdentity), 0);
    EXPECT_EQ(vor::zodiv::CreateAttachSquare(kIdentity), -1) << "one at a time";
    CSfxWhipGround& whip = *vor::zodiv::GetWhipGround();
    EXPECT_EQ(whip.GetState(), CSfxWhipGround::APPEAR);
    EXPECT_TRUE(whip.IsActive());
    EXPECT_FLOAT_EQ(whip.GetEffectMatrix().getTranslation().getY(), 100.0f);
    EffectFrame();
    EffectFrame();
    const float offsets[3] = {0.0f, 2.0f, 4.0f};
    for (int32_t layer = 0; layer < CSfxWhipGround::LAYERS; ++layer) {
        const vor::zodiv::CSfxWhipSquareAttachSquare& square = *whip.GetLayer(layer)->m_square;
        int32_t underBridge = 0, onKerb = 0;
        for (int32_t i = 0; i < vor::zodiv::CSfxVertexAttachSquare::VERTICES; ++i) {
            const float* v = square.GetWorldVertex(i);
            // Turning layers probe each half every other update: a vertex
            // right at the kerb's edge may still hold its last height.
            if (std::abs(v[2] - 100.0f) < 2.0f) continue;
            const float expected = (v[2] > 100.0f ? 3.0f : 0.0f) + 10.0f + offsets[layer];
            EXPECT_NEAR(v[1], expected, 1e-3f) << layer << " " << i << " at " << v[0] << ", " << v[2];
            if (v[0] < 0.0f && v[2] < 100.0f) ++underBridge;
            if (v[2] > 100.0f) ++onKerb;
        }
        EXPECT_GT(underBridge, 10) << layer;
        EXPECT_GT(onKerb, 5) << "the kerb is within reach of the first cast";
    }
    // The grid: 10 x 10 units at scale 10 x 0.5 from the middle out to 125.
    const float* corner = whip.GetLayer(0)->m_square->GetLocalVertex(0);
    EXPECT_FLOAT_EQ(corner[0], -25.0f);
    EXPECT_FLOAT_EQ(corner[1], 25.0f);
    EXPECT_FLOAT_EQ(whip.GetLayer(0)->m_square->GetLocalVertex(99)[8], 1.0f);

    // Moving it takes the squares along at the next updates.
    float moved[16];
    std::memcpy(moved, kIdentity, sizeof(moved));
    moved[12] = 500.0f;
    vor::zodiv::MoveAttachSquare(moved);
    EffectFrame();
    EffectFrame();
    const float* v = whip.GetLayer(1)->m_square->GetWorldVertex(45);
    EXPECT_GT(v[0], 350.0f);
    EXPECT_NEAR(v[1], (v[2] > 100.0f ? 3.0f : 0.0f) + 12.0f, 1e-3f);
}

TEST_F(EffectAttachments, TheWhipGrowsFadesThroughItsStatesAndIsFreedWhenDone) {
    LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND}});
    ASSERT_EQ(vor::zodiv::CreateAttachSquare(kIdentity), 0);
    CSfxWhipGround& whip = *vor::zodiv::GetWhipGround();
    for (int32_t i = 0; i < 15; ++i) EffectFrame();
    EXPECT_NEAR(whip.GetLayer(0)->m_square->GetColor()[0], Ease(15.0f / 30.0f), 1e-5f) << "appearing";
    EXPECT_EQ(whip.GetLayer(1)->m_square->GetColor()[0], 0.0f);

    vor::zodiv::StrikeAttachSquare();
    EXPECT_EQ(whip.GetState(), CSfxWhipGround::STRIKE);
    EXPECT_EQ(s_attachmentEffects, std::vector<std::string>{"vs_whip"});
    EXPECT_FLOAT_EQ(s_lastMatrix[13], 100.0f) << "100 above the placement";
    for (int32_t i = 0; i < 12; ++i) EffectFrame();
    EXPECT_NEAR(whip.GetTime(), 12.0f, 1e-3f);
    EXPECT_NEAR(whip.GetLayer(0)->m_square->GetColor()[3], 1.0f, 1e-5f);
    EXPECT_NEAR(whip.GetLayer(0)->m_grow, 1.0f, 1e-5f);
    EXPECT_NEAR(whip.GetLayer(1)->m_grow, Ease(0.7f), 1e-4f);
    EXPECT_NEAR(whip.GetLayer(2)->m_grow, Ease(0.2f), 1e-4f);
    EXPECT_NEAR(whip.GetLayer(2)->m_square->GetColor()[1], Ease(0.2f), 1e-4f);
    int32_t frames = 12;
    while (whip.GetState() == CSfxWhipGround::STRIKE && frames < 100) {
        EffectFrame();
        ++frames;
    }
    EXPECT_NEAR(frames, 40, 1);
    EXPECT_EQ(whip.GetState(), CSfxWhipGround::HOLD);
    for (int32_t i = 0; i < 300; ++i) EffectFrame();
    EXPECT_NEAR(whip.GetLayer(2)->m_grow, 0.1f, 1e-4f) << "shrunk over 300 frames";
    for (const int32_t layer : {0, 1, 2}) {
        EXPECT_LE(std::abs(whip.GetLayer(layer)->m_angle), 3.15f) << "the turn wraps";
    }

    vor::zodiv::EndAttachSquare();
    EXPECT_EQ(whip.GetState(), CSfxWhipGround::FADE);
    for (int32_t i = 0; i < 10; ++i) EffectFrame();
    EXPECT_NEAR(whip.GetLayer(1)->m_square->GetColor()[0], 1.0f - Ease(0.5f), 1e-4f);
    frames = 10;
    while (vor::zodiv::GetWhipGround() != nullptr && frames < 100) {
        EffectFrame();
        ++frames;
    }
    EXPECT_NEAR(frames, 21, 1) << "faded in 20 frames, freed at the next update";
    // Without an effect the entry points do nothing.
    vor::zodiv::StrikeAttachSquare();
    vor::zodiv::EndAttachSquare();
    vor::zodiv::MoveAttachSquare(kIdentity);
    EXPECT_EQ(vor::zodiv::GetWhipGround(), nullptr);
    // A new one may start; the module's stop frees it.
    EXPECT_EQ(vor::zodiv::CreateAttachSquare(kIdentity), 0);
    frame([](PRenderer& renderer) { vor::zodiv::DrawAttachSquare(&renderer); });
}
}  // namespace

namespace {

using vor::zodiv::CSfxGroundSquare;

// A whip that runs out of memory half-way is given up, so the next one can
// start.
TEST_F(EffectAttachments, AWhipThatFailsHalfWayLeavesItsPlaceFree) {
    testsupport::FailNothrowAllocation(3);  // the whip, its first layer, then the first layer's square
    EXPECT_EQ(vor::zodiv::CreateAttachSquare(kIdentity), -1);
    testsupport::FailNothrowAllocation(0);
    EXPECT_EQ(vor::zodiv::GetWhipGround(), nullptr);
    EXPECT_EQ(vor::zodiv::CreateAttachSquare(kIdentity), 0);
}

TEST_F(EffectAttachments, TwentyGroundSquaresPulseInOnTheGroundUnderThemAndEnd) {
    // The ground everywhere and a platform 30 up over x > 400.
    LoadStage({{kzrtools::StageFloor(-3000, -3000, 3000, 3000, 0), COLL_ATTR_GROUND},
               {kzrtools::StageFloor(400, -3000, 3000, 3000, 30), COLL_ATTR_GROUND}});
    struct Pulse {
        float m_time;
        float m_value;
    };
    for (const Pulse& p : {Pulse{0.0f, 0.2f}, Pulse{7.5f, 0.31727f}, Pulse{15.0f, 0.6f}, Pulse{30.0f, 1.0f},
                           Pulse{90.0f, 1.0f}}) {
        EXPECT_NEAR(CSfxGroundSquare::Pulse(p.m_time), p.m_value, 1e-4f) << p.m_time;
    }
    // Twenty in a row along x, every other one half the size.
    for (int32_t i = 0; i < vor::zodiv::GROUND_SQUARES; ++i) {
        const float at[3] = {float(i) * 50.0f, 40.0f, -20.0f};
        ASSERT_EQ(vor::zodiv::StartGroundSquare(at, i % 2 == 0 ? 1.0f : 0.5f, 8), i);
    }
    const float spare[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(vor::zodiv::StartGroundSquare(spare, 1.0f, 8), -1) << "a twenty-first while twenty run";
    EXPECT_EQ(vor::zodiv::StartGroundSquare(nullptr, 1.0f, 8), -1);

    // The extent of a square along x: its grid's corners through the placement.
    auto halfWidth = [](const CSfxGroundSquare& square) {
        const float* a = square.GetLayer().m_square->GetWorldVertex(0);
        const float* b = square.GetLayer().m_square->GetWorldVertex(9);
        return std::abs(b[0] - a[0]) / 2.0f;
    };
    const CSfxGroundSquare& first = vor::zodiv::GetGroundSquare(0);
    EXPECT_TRUE(first.IsActive());
    EXPECT_EQ(first.GetLayer().m_texture, 8);
    EXPECT_NEAR(halfWidth(first), 25.0f * 10.0f * 0.2f, 1e-2f) << "a fifth of its size at the start";
    for (int32_t i = 0; i < 15; ++i) EffectFrame();
    EXPECT_NEAR(first.GetTime(), 15.0f, 1e-3f);
    EXPECT_NEAR(halfWidth(first), 250.0f * CSfxGroundSquare::Pulse(15.0f), 1e-2f);
    EXPECT_NEAR(halfWidth(vor::zodiv::GetGroundSquare(1)), 125.0f * CSfxGroundSquare::Pulse(15.0f), 1e-2f);
    for (int32_t i = 0; i < 20; ++i) EffectFrame();
    EXPECT_NEAR(halfWidth(first), 250.0f, 1e-2f) << "whole after 30 frames";

    // Each lies 10 above the ground under it (the two halves of the grid
    // are probed on alternate frames, so every vertex has been by now).
    for (const int32_t index : {0, 9, 19}) {
        const CSfxGroundSquare& square = vor::zodiv::GetGroundSquare(index);
        EXPECT_FLOAT_EQ(square.GetPosition()[0], float(index) * 50.0f);
        for (int32_t v = 0; v < vor::zodiv::CSfxVertexAttachSquare::VERTICES; ++v) {
            const float* w = square.GetLayer().m_square->GetWorldVertex(v);
            if (std::abs(w[0] - 400.0f) < 2.0f) continue;
            EXPECT_NEAR(w[1], (w[0] > 400.0f ? 30.0f : 0.0f) + 10.0f, 1e-3f) << index << " " << v;
        }
    }

    // Ending one frees its place for the next start; the module's stop
    // releases the rest.
    vor::zodiv::EndGroundSquare(4);
    EXPECT_FALSE(vor::zodiv::GetGroundSquare(4).IsActive());
    EXPECT_EQ(vor::zodiv::GetGroundSquare(4).GetLayer().m_square, nullptr);
    vor::zodiv::EndGroundSquare(-1);
    vor::zodiv::EndGroundSquare(vor::zodiv::GROUND_SQUARES);
    const float again[3] = {-100.0f, 0.0f, 0.0f};
    EXPECT_EQ(vor::zodiv::StartGroundSquare(again, 2.0f, 9), 4);
    EXPECT_NEAR(vor::zodiv::GetGroundSquare(4).GetTime(), 0.0f, 1e-6f);
    EffectFrame();
    EXPECT_NEAR(vor::zodiv::GetGroundSquare(5).GetTime(), 36.0f, 1e-3f) << "the others ran on";
}

TEST_F(EffectAttachments, TheStruckWhipDrawsItsRingsOverTheGround) {
    EffectTextureTable textures;
    textures.Add(8, "whip00");
    textures.Add(9, "whip01");
    textures.Add(10, "whip02");
    textures.Install();
    LoadStage({{kzrtools::StageFloor(-2000, -2000, 2000, 2000, 0), COLL_ATTR_GROUND}});
    // A fifth of the size: the ring of a fully grown layer is 35 from the middle.
    const float placement[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 1};
    ASSERT_EQ(vor::zodiv::CreateAttachSquare(placement), 0);
    auto draw = [&] {
        return frame([](PRenderer& renderer) { vor::zodiv::DrawAttachSquare(&renderer); }, 0.1f, 0.1f, 0.1f);
    };
    EffectFrame();
    EffectFrame();
    std::vector<uint32_t> pixels = draw();
    EXPECT_LT(Blue(at(pixels, Column(35), Row(0))), 60) << "barely faded in before the strike";

    vor::zodiv::StrikeAttachSquare();
    for (int32_t i = 0; i < 12; ++i) EffectFrame();
    pixels = draw();
    const uint32_t ring = at(pixels, Column(35), Row(0));
    // Two rings there, added over the grey: red saturates (laid over, it
    // would stay below 0.9).
    EXPECT_GT(Blue(ring), 250) << std::hex << ring;
    EXPECT_GT(Red(ring), 250) << std::hex << ring;
    EXPECT_GT(Blue(at(pixels, Column(0), Row(35))), 200) << "round: the same across";
    EXPECT_LT(Blue(at(pixels, Column(0), Row(0))), 60) << "clear in the middle";
    EXPECT_LT(Blue(at(pixels, Column(70), Row(0))), 60) << "nothing beyond the squares";

    vor::zodiv::EndAttachSquare();
    for (int32_t i = 0; i < 20; ++i) EffectFrame();
    pixels = draw();
    EXPECT_LT(Blue(at(pixels, Column(35), Row(0))), 60) << "faded out";
    textures.Uninstall();
}

}  // namespace
