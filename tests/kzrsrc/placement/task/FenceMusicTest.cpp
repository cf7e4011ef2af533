// The fence's music change heard through the loopback mix: the field's tune,
// the fence's own tune from the zone's music number while it stands, and the
// field's tune again once the fence is asked to end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../../sound/SoundFixture.h"
#include "PlacementData.h"
#include "SoundRequest.h"
#include "TBarrierCtrl.h"
#include "TaskTestSupport.h"

namespace {

// Zero crossings of the front channels' sum, as a frequency in Hz.
double HeardFrequency(const std::vector<float>& samples) {
    int32_t crossings = 0;
    float previous = 0.0f;
    size_t frames = 0;
    for (size_t frame = 0; frame + soundtest::kChannels <= samples.size(); frame += soundtest::kChannels, ++frames) {
        const float v = samples[frame] + samples[frame + 1];
        if ((v > 0.0f && previous <= 0.0f) || (v < 0.0f && previous >= 0.0f)) ++crossings;
        if (v != 0.0f) previous = v;
    }
    return frames == 0 ? 0.0 : crossings / 2.0 / (double(frames) / 48000.0);
}

class FenceMusic : public soundtest::SoundFixture {
protected:
    void SetUp() override {
        soundtest::SoundFixture::SetUp();
        // Music another suite left playing would count as the field's.
        StopBgm();
        ResetSeRequests();
        WriteTone("field.ogg", {220.0f, 0.5f, 48000, 2, 48000, tools::audio::WaveFormat::OggVorbis});
        WriteTone("arena.ogg", {660.0f, 0.5f, 48000, 2, 48000, tools::audio::WaveFormat::OggVorbis});
        soundtest::ListSheets({"SYSTEM", "EFFECT", "MUSIC"});
        zodivtools::FnameWriter rows;
        rows.add("Q5CastEdit", "7", "BGM", "/bgm_arena");
        const std::vector<uint8_t> image = rows.write();
        ASSERT_EQ(FnameTable::Parse(image.data(), image.size(), "Q5CastEdit.fnm"), Zodiv::PE_NOERR);
        CreateManager();
        Register(SHEET_MUSIC, Sheet({{0, "bgm_field", "field.ogg", true, -1, 0}, {1, "bgm_arena", "arena.ogg", true, -1, 0}}));
    }
    void TearDown() override {
        StopBgm();
        ResetSeRequests();
        FnameTable::Free();
        soundtest::SoundFixture::TearDown();
    }
    // The tune of the next few frames.
    static double Tune() {
        soundtest::Steps(2);
        return HeardFrequency(soundtest::Steps(12));
    }
};

TEST_F(FenceMusic, TheZonesMusicPlaysWhileTheFenceStandsAndTheFieldsReturns) {
    SetFieldBgm("bgm_field");
    PlayFieldBgm(1.0f, true);
    EXPECT_NEAR(Tune(), 220.0, 15.0);

    EventPlaceRecord zone{};
    zone.m_type = 1301;
    zone.m_param5 = 7;
    EnemyPlaceRecord record{};
    record.m_groupType = TBarrierCtrl::TYPE_BOX;
    record.m_castId = 30;
    record.m_aiOrSoundFlags = 3;  // no rise or sink sound in this mix
    record.m_size[0] = record.m_size[1] = record.m_size[2] = 100.0f;
    auto* root = new testsupport::EventRecorder;
    auto* fence = static_cast<TBarrierCtrl*>(root->AddChild(new TBarrierCtrl(nullptr, &record, &zone, nullptr)));
    EXPECT_NEAR(Tune(), 660.0, 20.0) << "the fence's tune from its zone's number";
    for (int32_t i = 0; i < 10 && fence->m_state != TBarrierCtrl::STATE_STANDING; ++i) root->RunRoot(1.0f / 60.0f);
    ASSERT_EQ(fence->m_state, TBarrierCtrl::STATE_STANDING);
    EXPECT_NEAR(Tune(), 660.0, 20.0);

    fence->RequestEnd();
    root->RunRoot(1.0f / 60.0f);
    EXPECT_NEAR(Tune(), 220.0, 15.0) << "the field's tune returns when the end is asked for";
    delete root;

    // A zone without a number leaves the music alone.
    zone.m_param5 = 0;
    root = new testsupport::EventRecorder;
    root->AddChild(new TBarrierCtrl(nullptr, &record, &zone, nullptr));
    EXPECT_NEAR(Tune(), 220.0, 15.0);
    delete root;
}

}  // namespace
