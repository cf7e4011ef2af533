// The score display and its point plates over block-only layouts: plate
// values, the fold of the oldest plate, the digits climbing toward the
// score, stars per 50,000 points, the separators, and the display's
// operations that make, finish and take the score display.
#include "HudCounters.h"
#include "HudScreenFixture.h"

namespace hudtest {

// Adds no state of its own; it gives these tests their suite name on top of the shared fixture.
class HudScore : public HudScreens {};

TEST_F(HudScore, APlateIsWorthItsKindsUnitTimesItsValue) {
    struct Case {
        int32_t kind, value, points;
    };
    // Points are the kind's unit times the value: kind 9 has a unit of 300, so a value of 6 gives
    // 1800, while kinds 2, 3 and 12 have a unit of 1 and pass the value through.
    const Case cases[] = {{0, 10, 100}, {1, 3, 300}, {2, 200, 200}, {3, 100, 100}, {4, 10, 200}, {5, 3, 600},
                          {6, 10, 300}, {7, 3, 900}, {8, 20, 600}, {9, 6, 1800}, {10, 10, 1000}, {11, 3, 3000},
                          {12, 777, 777}};
    THudScore* score = StartScore();
    for (const Case& c : cases) {
        score->AddPlate(c.kind, c.value);
        // No frame runs between the awards, so plates pile up beyond five. The newest is still
        // last in the list, which is why back() is the one just added.
        const std::vector<THudPts*> plates = Plates(score);
        ASSERT_FALSE(plates.empty());
        EXPECT_EQ(plates.back()->GetPoints(), c.points) << "kind " << c.kind;
    }
    // Kinds outside 0 to 12 have a unit of 0, on both sides of the range.
    EXPECT_EQ(THudScore::GetPlateUnit(13), 0);
    EXPECT_EQ(THudScore::GetPlateUnit(-1), 0);
}

TEST_F(HudScore, ASixthAwardFoldsTheOldestAndTheOthersMoveUpARow) {
    THudScore* score = StartScore();
    // The plates are worth 100, 200, 300, 400 and 500, so the score at the end tells which one was
    // folded.
    for (int32_t i = 0; i < 5; ++i) score->AddPlate(0, 10 * (i + 1));
    Frames(30);  // every plate has slid in
    std::vector<THudPts*> plates = Plates(score);
    ASSERT_EQ(plates.size(), 5u);
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(plates[i]->GetRow(), i);
        // The offset block holds the plate's row, 48 units apiece, so row 4 sits at 192. The
        // plate's slide and later moves are made on its body block, relative to that.
        EXPECT_EQ(PartBlock(plates[i]->GetImage(), "offset")->m_y, 48.0f * float(i)) << "row " << i;
        CgParams* body = PartBlock(plates[i]->GetImage(), "plate_0_xbase");
        // The move's ease (0.2 sin(3.14 a) on top of sin(1.57 a)) ends a
        // hair past its target.
        EXPECT_NEAR(body->m_x, 0.0f, 0.2f);
        EXPECT_NEAR(body->m_alpha, 1.0f, 1e-3f);
    }
    score->AddPlate(3, 100);
    // The count leaves out a plate that is on its way out, while the list below still holds it
    // until its task ends: 5 against 6.
    EXPECT_EQ(score->GetPlateCount(), 5) << "at most five plates on screen";
    plates = Plates(score);
    ASSERT_EQ(plates.size(), 6u);
    EXPECT_TRUE(plates[0]->IsLeaving());
    EXPECT_EQ(plates[5]->GetRow(), 4) << "the new plate takes the freed bottom row";
    Frames(12);  // the moves take 0.2 s
    CgParams* oldest = PartBlock(plates[0]->GetImage(), "plate_0_xbase");
    EXPECT_NEAR(oldest->m_y, -48.0f, 0.05f) << "the oldest rises one row";
    EXPECT_NEAR(oldest->m_alpha, 0.0f, 1e-3f) << "and fades";
    // The remaining old plates shift their bodies up by one row of 48. The new plate at index 5
    // was placed in the bottom row and stays at 0.
    for (int32_t i = 1; i < 5; ++i)
        EXPECT_NEAR(PartBlock(plates[i]->GetImage(), "plate_0_xbase")->m_y, -48.0f, 0.05f) << "plate " << i;
    EXPECT_NEAR(PartBlock(plates[5]->GetImage(), "plate_0_xbase")->m_y, 0.0f, 0.05f);
    Frames(2);
    EXPECT_EQ(Plates(score).size(), 5u) << "the folded plate has ended";
    EXPECT_EQ(score->GetScore(), 100) << "its points joined the score";
}

TEST_F(HudScore, PlatesStayThreeSecondsAfterTheLastAwardThenLeaveEveryThreeTenths) {
    THudScore* score = StartScore();
    score->AddPlate(11, 3);
    score->AddPlate(0, 10);
    int32_t firstFold = -1, secondFold = -1;
    // The cap of 300 frames ends the loop if no plate leaves. The frame numbers then stay at -1
    // and fail the checks below.
    for (int32_t frame = 1; frame <= 300 && secondFold < 0; ++frame) {
        Frames(1);
        if (firstFold < 0 && score->GetPlateCount() == 1) firstFold = frame;
        if (secondFold < 0 && score->GetPlateCount() == 0) secondFold = frame;
    }
    EXPECT_NEAR(firstFold, 181, 1) << "3 s after the award";
    // At 60 frames a second 0.3 s is 18 frames, and one more passes before the next fold is seen.
    EXPECT_NEAR(secondFold - firstFold, 19, 1) << "0.3 s later";
    // A fold takes the plate out of the count at once, but its task lives on while it moves away;
    // twenty frames outlast the 0.2 s move.
    Frames(20);
    EXPECT_TRUE(Plates(score).empty());
    EXPECT_EQ(score->GetScore(), 3100);
}

TEST_F(HudScore, TheDigitsClimbByThousandsThenHundredsAndStopAtTheScore) {
    THudScore* score = StartScore();
    score->AddPoints(15050);
    struct Step {
        int32_t frames, shown;
    };
    // 1000 a frame while more than 10,000 below, then 100, never past it.
    const Step steps[] = {{1, 1000}, {5, 6000}, {1, 6100}, {89, 15000}, {1, 15050}, {3, 15050}};
    for (const Step& s : steps) {
        Frames(s.frames);
        EXPECT_EQ(score->GetShownScore(), s.shown);
    }
    // 15050: units first 0, 5, 0, 5, 1; the digits above stay hidden.
    const int32_t digits[5] = {0, 5, 0, 5, 1};
    TAvsImage* image = score->GetImage();
    for (int32_t i = 0; i < HUD_SCORE_DIGITS; ++i) {
        CgParams* digit = PartBlock(image, "score_" + std::to_string(i));
        EXPECT_EQ(digit->m_alpha, i < 5 ? 1.0f : 0.0f) << i;
        if (i < 5) {
            // The digit sheet is a row of cells 32 wide and 48 high, so a 5 starts at x = 160.
            EXPECT_EQ(digit->m_sourceX, digits[i] * 32) << i;
            EXPECT_EQ(digit->m_sourceWidth, 32);
            EXPECT_EQ(digit->m_sourceHeight, 48);
        }
    }
}

TEST_F(HudScore, TheSeparatorsShowFromAThousandAndAboveAMillion) {
    struct Case {
        int32_t score;
        float thousands, millions;
        int32_t digitsShown;
    };
    // The cases sit on both sides of each limit: 999 and 1000, 999,999 and 1,000,000. A score of 0
    // still shows one digit, and 99,999,999 fills eight.
    const Case cases[] = {{0, 0, 0, 1}, {999, 0, 0, 3}, {1000, 1, 0, 4}, {999999, 1, 0, 6}, {1000000, 1, 1, 7},
                          {99999999, 1, 1, 8}};
    for (const Case& c : cases) {
        THudScore* score = StartScore();
        score->AddPoints(c.score);
        score->Finish();  // the digits show the score at once
        Frames(1);
        TAvsImage* image = score->GetImage();
        EXPECT_EQ(PartBlock(image, "camma_2")->m_alpha, c.thousands) << c.score;
        EXPECT_EQ(PartBlock(image, "camma_1")->m_alpha, c.millions) << c.score;
        for (int32_t i = 0; i < HUD_SCORE_DIGITS; ++i)
            EXPECT_EQ(PartBlock(image, "score_" + std::to_string(i))->m_alpha, i < c.digitsShown ? 1.0f : 0.0f)
                << c.score << " digit " << i;
        // Ends this score display and runs a frame, so the next case starts with a new one.
        score->SetState(vor::TASK_FINISHED);
        Frames(1);
    }
}

TEST_F(HudScore, PointsArrivingAtOnceLightOneStarAfterTheOther) {
    THudScore* score = StartScore();
    score->AddPoints(120000);
    // A star's frame is entered once per star, so two lit in the same frame would show as a gap of
    // 0. The 200 frames leave room for a wrong third star to appear as well.
    std::vector<int32_t> lit;  // the frame each star came on
    for (int32_t frame = 1; frame <= 200; ++frame) {
        Frames(1);
        while (int32_t(lit.size()) < score->GetStars()) lit.push_back(frame);
    }
    ASSERT_EQ(lit.size(), 2u) << "one star per 50,000 points";
    // Each star's animation is 24 frames at 30 a second: 0.8 s.
    EXPECT_NEAR(lit[0], 50, 1);
    // 0.8 s is 48 frames at 60 a second, and the next look at the threshold comes one frame later.
    EXPECT_NEAR(lit[1] - lit[0], 49, 1) << "the threshold is looked at again only between stars";
    TAvsImage* image = score->GetImage();
    EXPECT_EQ(PartBlock(image, "star_0")->m_alpha, 0.0f) << "the group's second star replaces the first";
    EXPECT_EQ(PartBlock(image, "star_1")->m_alpha, 1.0f);
    EXPECT_EQ(PartBlock(image, "star_1")->m_sourceX, 0) << "the last frame wraps to the sheet's first cell";
    EXPECT_EQ(PartBlock(image, "star_2")->m_alpha, 0.0f);
    EXPECT_EQ(score->GetScore(), 120000);
}

TEST_F(HudScore, AStarsGlowSwellsFadesAndEnds) {
    THudScore* score = StartScore();
    score->AddPoints(50000);
    // The phase is -1 while no glow runs, so a value of 0 or more marks its start.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [score] { return score->GetEffectPhase(0) >= 0.0f; }), 0);
    CgParams* glow = PartBlock(score->GetImage(), "star_effect_0");
    Frames(19);  // phase 0.5: s = sin(sin(0.785) x 3.14)
    // s is about 0.797 here, which makes the alpha about 0.48, the scale about 1.71 and the red
    // about 1.64. The curve is repeated with the rounded 1.57 and 3.14 so that the close
    // tolerances hold.
    const float s = std::sin(std::sin(0.5f * 1.57f) * 3.14f);
    EXPECT_NEAR(score->GetEffectPhase(0), 0.5f, 1e-4f);
    EXPECT_NEAR(glow->m_alpha, 0.6f * s, 1e-3f);
    EXPECT_NEAR(glow->m_scaleX, (10.0f - 6.5f) * (1.0f - s) + 1.0f, 1e-3f);
    EXPECT_NEAR(glow->m_red, s * s + 1.0f, 1e-3f);
    // Half the glow took 19 frames, so 25 more carry it past its end, where the phase returns to
    // -1 and the alpha to 0.
    Frames(25);
    EXPECT_EQ(score->GetEffectPhase(0), -1.0f);
    EXPECT_EQ(glow->m_alpha, 0.0f);
}

TEST_F(HudScore, FinishFoldsEveryPlateIntoTheScoreAndRefusesLaterAwards) {
    THudScore* score = StartScore();
    score->AddPlate(0, 10);
    score->AddPlate(11, 3);
    // Three frames are far short of the three seconds after which plates leave by themselves, so
    // the 3100 points below come from Finish.
    Frames(3);
    score->Finish();
    EXPECT_EQ(score->GetScore(), 3100);
    EXPECT_EQ(score->GetShownScore(), 3100);
    EXPECT_FALSE(score->IsActive());
    score->AddPlate(3, 100);
    score->AddPoints(500);
    // Gives the folded plates time to end. Their end must not add their points again, and the two
    // awards above must leave the score at 3100.
    Frames(2);
    EXPECT_TRUE(Plates(score).empty()) << "no plate after the finish";
    EXPECT_EQ(score->GetScore(), 3100) << "the ended plates are not counted twice";
    EXPECT_EQ(score->TakeScore(), 3100);
    EXPECT_EQ(VariableHandle("$hud_score").Get(), 0) << "the layout is told to close";
}

TEST_F(HudScore, APlateEndedByItsLayoutLeavesItsRowAndKeepsItsPoints) {
    THudScore* score = StartScore();
    score->AddPlate(0, 10);
    score->AddPlate(0, 20);
    Frames(2);
    // The plate gets the event directly, without being folded by the score display. Its 100 points
    // must still be counted, while the second plate's 200 wait with it on screen.
    Plates(score)[0]->PostEvent(0);  // as its script's end does
    Frames(1);
    EXPECT_EQ(Plates(score).size(), 1u);
    EXPECT_EQ(score->GetPlateCount(), 1);
    EXPECT_EQ(score->GetScore(), 100);
}

TEST_F(HudScore, TheDisplayMakesOneScoreDisplayAndHandsItsScoreOverOnce) {
    THUD* hud = StartDisplay();
    // The argument 0 asks for a score display; 1, further down, finishes it.
    THUD::SetScoreDisp(0);
    THUD::SetScoreDisp(0);
    THudScore* score = hud->GetImpl()->m_scoreDisplay;
    ASSERT_NE(score, nullptr);
    int32_t made = 0;
    for (vor::Task* t = hud->GetFirstChild(); t; t = t->GetNextSibling()) made += dynamic_cast<THudScore*>(t) ? 1 : 0;
    EXPECT_EQ(made, 1) << "a second request while one exists makes none";
    // Awards are refused while the score display is not active, as after Finish, so the hits wait
    // for it.
    ASSERT_GE(testsupport::RunFramesUntil(m_root, [score] { return score->IsActive(); }), 0);
    // Hits 1 to 10 award one plate of kind 0 worth 100.
    for (int32_t i = 0; i < 10; ++i) THUD::AddHit(0);
    ASSERT_EQ(Plates(score).size(), 1u);
    EXPECT_EQ(Plates(score)[0]->GetKind(), 0);
    EXPECT_EQ(Plates(score)[0]->GetPoints(), 100);
    // Adds 200 to the 100 from the hits. The finish on the next line folds both plates at once,
    // without a frame in between.
    THUD::AddPlate200();
    THUD::SetScoreDisp(1);
    EXPECT_EQ(score->GetScore(), 300);
    EXPECT_EQ(THUD::TakeScore(), 300);
    EXPECT_EQ(THUD::TakeScore(), 0) << "the display forgot its score display";
    THUD::SetScoreDisp(0);
    EXPECT_NE(hud->GetImpl()->m_scoreDisplay, nullptr);
    // Comparing the addresses means something because the first score display still exists; a
    // freed one's address could be handed out again.
    EXPECT_NE(hud->GetImpl()->m_scoreDisplay, score) << "a fresh one; the first stays until the display ends";
}

TEST_F(HudScore, AScoreDisplayAskedForBeforeTheDisplayIsMadeWithIt) {
    // With no display to carry it out, the request is kept as pending and taken up when the
    // display starts.
    THUD::SetScoreDisp(0);
    THUD* hud = StartDisplay();
    THudScore* score = hud->GetImpl()->m_scoreDisplay;
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetParent(), hud);
    // The pending request is cleared once it is met, so it is not carried out a second time.
    EXPECT_EQ(GetPendingHudScoreDisp(), HUD_SCORE_DISP_NONE);
}

}  // namespace hudtest
