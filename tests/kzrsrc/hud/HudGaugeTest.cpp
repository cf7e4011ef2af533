// The display's gauges: health rows by max HP, a health bar gliding and
// greying, an empty slot's plate fading, the boss bars' layouts, and the
// ecstasy pips.
#include "CustomData.h"
#include "EnemySpawn.h"
#include "ItemData.h"
#include "Pad.h"
#include "HudFixture.h"
#include "HudGauges.h"
#include "Animation/ZodivAnimationTimeController.h"

namespace hudtest {

// The bar alternates four narrow pieces of 32 with three stretched ones. At max 1.0 these are 64
// wide, 4 * 32 + 3 * 64 = 320 in all, so the ends are 32 / 320 = 0.1, 96 / 320 = 0.3 and so on. At
// max 2.0 they are 160 wide and the whole is 608.
TEST(HudHealthRows, FollowTheMaxHp) {
    struct Case {
        float maxHp;
        float ends[7];
        // Measured between the centres of neighbours, half of each width: (32 + 64) / 2 = 48 and
        // (32 + 160) / 2 = 96.
        float step;  // the pieces' x spacing
        float stretch;
    };
    const Case cases[] = {
        {1.0f, {0.1f, 0.3f, 0.4f, 0.6f, 0.7f, 0.9f, 1.0f}, 48.0f, 2.0f},
        {2.0f, {32 / 608.0f, 192 / 608.0f, 224 / 608.0f, 384 / 608.0f, 416 / 608.0f, 576 / 608.0f, 1.0f}, 96.0f, 5.0f},
    };
    for (const Case& c : cases) {
        HudSegmentRow rows[7];
        ComputeHudHealthRows(c.maxHp, rows);
        for (int32_t k = 0; k < 7; ++k) {
            EXPECT_NEAR(rows[k].m_end, c.ends[k], 1e-6f) << c.maxHp << " piece " << k;
            EXPECT_FLOAT_EQ(rows[k].m_x, float(k) * c.step) << c.maxHp << " piece " << k;
            EXPECT_FLOAT_EQ(rows[k].m_stretch, k % 2 == 1 ? c.stretch : 1.0f);
        }
        // The stretch multiplies a width of 32: by 2 it gives 64 and by 5 it gives 160.
        EXPECT_FLOAT_EQ(rows[1].m_width * rows[1].m_stretch, c.maxHp == 2.0f ? 160.0f : 64.0f);
    }
}

// In the lower half red stays at 1 and green climbs in a straight line, so 0.25 has half of the
// green found at 0.5. The two middle cases pin that slope and the turning point.
TEST(HudColourRamp, RunsFromRedThroughYellowToGreen) {
    struct Case {
        float x, r, g, b;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f, 0.0f},
                          {0.25f, 1.0f, 0.48235295f, 0.0f},
                          {0.5f, 1.0f, 0.9647059f, 0.0f},
                          {1.0f, 0.0352941f, 1.0f, 0.1686275f}};
    for (const Case& c : cases) {
        float rgb[3];
        HudColourRamp(c.x, rgb);
        EXPECT_NEAR(rgb[0], c.r, 1e-5f) << c.x;
        EXPECT_NEAR(rgb[1], c.g, 1e-5f) << c.x;
        EXPECT_NEAR(rgb[2], c.b, 1e-5f) << c.x;
    }
}

class HudGauges : public HudDisplay {
protected:
    // The layer is a format string with two numbers, the gauge from 1 and the piece from 0, so
    // "hp_%ds_%d" with 1 and 3 gives "hp_1s_3".
    CgParams* Piece(THUD* hud, const char* layer, int32_t n, int32_t i) {
        char name[32];
        std::snprintf(name, sizeof(name), layer, n, i);
        return Block(hud, name);
    }
};

TEST_F(HudGauges, AHealthBarGlidesDownAndItsEdgePieceShrinks) {
    THUD* hud = StartDisplay();
    // Full health at max 1.0: every piece shown, the stretched ones at scale 2.
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Piece(hud, "hp_%d_%d", 1, i)->m_alpha, 1.0f) << i;
    EXPECT_FLOAT_EQ(Piece(hud, "hp_%d_%d", 1, 3)->m_x, 144.0f);
    EXPECT_FLOAT_EQ(Piece(hud, "hp_%d_%d", 1, 3)->m_scaleX, 2.0f);
    EXPECT_FLOAT_EQ(Piece(hud, "hp_%df_%d", 1, 3)->m_x, 144.0f) << "frame pieces sit on their rows";
    // A frame piece is widened by its source width, 32 * 2 = 64, and not by its scale as the
    // health pieces are.
    EXPECT_EQ(Piece(hud, "hp_%df_%d", 1, 3)->m_sourceWidth, 64);

    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    status->m_hp = 0.5f;
    int32_t frames = 0;
    THUD::THpBar* bar = nullptr;
    // Takes the first health bar among the display's children, which is the one that follows party
    // slot 0.
    for (vor::Task* child = hud->GetFirstChild(); child && !bar; child = child->GetNextSibling())
        bar = dynamic_cast<THUD::THpBar*>(child);
    ASSERT_NE(bar, nullptr);
    // The shown health lands exactly on its target, so the comparison can be exact. The limit
    // stops the loop if it never gets there.
    while (bar->GetShownHp() != 0.5f && frames < 100) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 30) << "half the health in half a second";
    EXPECT_FLOAT_EQ(bar->GetShownRecoverable(), 1.0f) << "the recoverable layer keeps its own target";
    // 0.5 lies in piece 3 (0.4 .. 0.6): half of it, scaled 1 and shifted left.
    CgParams* edge = Piece(hud, "hp_%d_%d", 1, 3);
    EXPECT_EQ(edge->m_alpha, 1.0f);
    // The piece is filled to (0.5 - 0.4) / 0.2 = 0.5, so its scale falls from 2 to 1 and its width
    // from 64 to 32. Scaling works from the centre, so x moves left by half the loss, 144 - 16 =
    // 128, and the left edge stays in place.
    EXPECT_FLOAT_EQ(edge->m_scaleX, 1.0f);
    EXPECT_FLOAT_EQ(edge->m_x, 128.0f);
    for (int32_t i = 4; i < 7; ++i) EXPECT_EQ(Piece(hud, "hp_%d_%d", 1, i)->m_alpha, 0.0f) << i;
    EXPECT_EQ(Piece(hud, "hp_%d_%d", 1, 2)->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "main")->m_red, 1.0f);

    // Fallen: a grey plate, empty recoverable and berserk layers, no ready mark.
    status->m_hp = 0.0f;
    // The cross gauge is filled and the member taken out of play while the health is 0, so the
    // fall alone is what keeps the ready mark dark.
    status->m_crossGauge = 1.0f;
    status->m_joined = false;
    // 1.5 s is enough for the health's last 0.5 and for the recoverable layer's whole 1.0 to run
    // down at one a second.
    Frames(90);
    EXPECT_FLOAT_EQ(Block(hud, "main")->m_red, 0.5f);
    EXPECT_EQ(bar->GetShownRecoverable(), 0.0f);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Piece(hud, "hp_%ds_%d", 1, i)->m_alpha, 0.0f) << i;
    EXPECT_EQ(Block(hud, "imready1p")->m_alpha, 0.0f);
    EXPECT_FLOAT_EQ(Block(hud, "main")->m_alpha, 0.6f) << "a member out of play";
    // Alive again and out of play with a full cross gauge: the ready mark glows.
    status->m_hp = 1.0f;
    Frames(30);
    EXPECT_FLOAT_EQ(Block(hud, "imready1p")->m_alpha, 0.6f);
    EXPECT_EQ(Block(hud, "xm1p")->m_sourceHeight, 96);
    EXPECT_EQ(Block(hud, "xm1p")->m_alpha, 1.0f);
}

TEST_F(HudGauges, AMaxHpOfTwoStretchesTheBar) {
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    // Both values are set before the display starts, so its pieces are laid out for the longer bar
    // from the outset.
    status->m_maxHp = 2.0f;
    status->m_hp = 2.0f;
    THUD* hud = StartDisplay();
    Frames(60);  // the shown health glides up from 1.0
    for (int32_t k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(Piece(hud, "hp_%d_%d", 1, k)->m_x, float(k) * 96.0f) << k;
    EXPECT_FLOAT_EQ(Piece(hud, "hp_%d_%d", 1, 1)->m_scaleX, 5.0f);
    EXPECT_EQ(Piece(hud, "hp_%df_%d", 1, 1)->m_sourceWidth, 160);
}

TEST_F(HudGauges, AnEmptySlotsPlateFadesAtThreePerSecond) {
    THUD* hud = StartDisplay();
    CgParams* plate = Block(hud, "3p");
    // Slot 2 has no character, so nothing else lights this plate. At 3 a second, 10 frames take
    // off 0.5 and 20 bring it to 0.
    plate->m_alpha = 1.0f;
    Frames(10);
    EXPECT_NEAR(plate->m_alpha, 0.5f, 1e-4f);
    Frames(10);
    EXPECT_EQ(plate->m_alpha, 0.0f);
}

class HudBosses : public HudDisplay {
protected:
    void SetUp() override {
        HudDisplay::SetUp();
        for (EnemySpawnRecord& boss : m_bosses) {
            boss = EnemySpawnRecord{};
            // Marked as a boss, alive and at 100 of 200, so that a bar starts at half and the
            // percentage variables read 50.
            boss.m_bossMark = 1;
            boss.m_state = SPAWN_ALIVE;
            boss.m_maxHp = 200.0f;
            boss.m_hp = 100.0f;
        }
    }
    void TearDown() override {
        // The boss slots are shared and hold pointers into m_bosses, so they have to be emptied
        // before this fixture object goes.
        ClearHudBosses();
        HudDisplay::TearDown();
    }
    // The bars sit two levels below the display, as children of one of its tasks. A finished bar
    // may still hang in the list, so it is skipped; the groups come back in the order of the list.
    std::vector<int32_t> Groups(THUD* hud) {
        std::vector<int32_t> groups;
        for (vor::Task* child = hud->GetFirstChild(); child; child = child->GetNextSibling())
            for (vor::Task* bar = child->GetFirstChild(); bar; bar = bar->GetNextSibling())
                if (auto* b = dynamic_cast<TBossBar*>(bar); b && (b->GetState() & 0xF) != vor::TASK_FINISHED)
                    groups.push_back(b->GetGroup());
        return groups;
    }

    EnemySpawnRecord m_bosses[4];
};

TEST_F(HudBosses, OneToThreeBarsAndAFourthIgnored) {
    THUD* hud = StartDisplay();
    THUD::AddBossRecord(&m_bosses[0]);
    Frames(2);
    EXPECT_EQ(Groups(hud), std::vector<int32_t>{1});
    EXPECT_EQ(Block(hud, "bosshp_frame")->m_alpha, 1.0f);
    EXPECT_EQ(VariableHandle("$boss1hp").Get(), 50);
    // Half the bar: piece 1 (0.069 .. 0.93) holds the edge.
    EXPECT_EQ(Block(hud, "boss_1_0")->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "boss_1_2")->m_alpha, 0.0f);
    // The edges lie evenly about the middle, so half health fills exactly half of this piece and
    // the scale is 28 * 0.5 = 14.
    EXPECT_NEAR(Block(hud, "boss_1_1")->m_scaleX, 28.0f * (0.5f - 0.0692308f) / (0.930769f - 0.0692308f), 1e-4f);

    THUD::AddBossRecord(&m_bosses[1]);
    Frames(2);
    EXPECT_EQ(Groups(hud), (std::vector<int32_t>{1, 2}));
    THUD::AddBossRecord(&m_bosses[2]);
    THUD::AddBossRecord(&m_bosses[3]);
    Frames(2);
    // One or two bosses use groups 1 and 2, three use 3 to 5, so the third boss rebuilds the bars
    // of the first two as well.
    EXPECT_EQ(Groups(hud), (std::vector<int32_t>{3, 4, 5})) << "the three-boss layout; the fourth is ignored";
    EXPECT_EQ(Block(hud, "bosshp_frame")->m_alpha, 0.0f);
    EXPECT_EQ(VariableHandle("$boss3hp").Get(), 50);

    // The first dies: its bar fades for 1/8 s, then its slot empties and the
    // two left get groups 1 and 2.
    m_bosses[0].m_hp = 0.0f;
    Frames(2);
    EXPECT_EQ(Groups(hud), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(GetHudBossRecord(0), &m_bosses[0]);
    // With the two frames before, 11 have run since the death, more than the 7.5 of the fade. The
    // record stays in its slot until then, which gives the bar something to fade from.
    Frames(9);
    EXPECT_EQ(GetHudBossRecord(0), nullptr);
    // The other two records do not move into slot 0. Groups are given by order among the records
    // left, so slots 1 and 2 get groups 1 and 2.
    Frames(2);
    EXPECT_EQ(Groups(hud), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Block(hud, "boss_3")->m_alpha, 0.0f) << "the rebuilt bars' old frames are hidden";
}

TEST_F(HudBosses, TheTargetedBossesFrameBrightens) {
    THUD* hud = StartDisplay();
    THUD::AddBossRecord(&m_bosses[0]);
    Frames(2);
    CgParams* frame = Block(hud, "boss_1");
    EXPECT_FLOAT_EQ(frame->m_red, 0.5f);
    m_bosses[0].m_targeted = 1;
    Frames(6);
    // The frame brightens by 4 a second: 6 frames are 0.1 s, so 0.5 grows to 0.9, and 6 more would
    // pass 1 and are held there. It darkens by only 1 a second, so after the same 0.1 s it is back
    // at 0.9 and not at 0.6.
    EXPECT_NEAR(frame->m_red, 0.9f, 1e-4f);
    Frames(6);
    EXPECT_EQ(frame->m_red, 1.0f);
    m_bosses[0].m_targeted = 0;
    Frames(6);
    EXPECT_NEAR(frame->m_red, 0.9f, 1e-4f);
}

TEST_F(HudGauges, EcstasyPipsFillAndTheirGlowsPulseWhenFull) {
    PlayerStatus* status = CGameControl::GetPartyStatus(0);
    // One and a half pips. A pip's source width runs from 16 empty to 88 full, so the half one has
    // 16 + 0.5 * 72 = 52. Its x moves left by half the missing width, (88 - 52) / 2 = 18, from -8
    // to -26, which holds the left edge still.
    status->m_ecstasyGauge = 1.5f;
    THUD* hud = StartDisplay();
    EXPECT_EQ(Block(hud, "ecstasy")->m_alpha, 1.0f);
    EXPECT_EQ(Block(hud, "ex_1_0")->m_sourceWidth, 88) << "a full pip";
    EXPECT_FLOAT_EQ(Block(hud, "ex_1_0")->m_x, -8.0f);
    EXPECT_EQ(Block(hud, "ex_1_1")->m_sourceWidth, 52) << "half a pip";
    EXPECT_FLOAT_EQ(Block(hud, "ex_1_1")->m_x, -26.0f);
    EXPECT_EQ(Block(hud, "ex_1_2")->m_sourceWidth, 16) << "an empty pip";
    EXPECT_EQ(Block(hud, "ex_1b_1")->m_alpha, 0.0f);
    EXPECT_EQ(Block(hud, "ex_1b_2")->m_alpha, 0.0f);
    EXPECT_FLOAT_EQ(Block(hud, "ex_1_2")->m_x, -44.0f);
    // The glow of the full pip pulses once a second between 0 and 1.
    float low = 1.0f, high = 0.0f;
    for (int32_t i = 0; i < 60; ++i) {
        // The glow follows the global animation time, which running the root does not move, so it
        // is advanced by hand. Sixty steps cover one whole pulse, and the lowest and highest
        // values seen show that it spans the range.
        Zodiv::PAnimation::PTimeController::AdvanceGlobalTime(kFrame);
        Frames(1);
        const float glow = Block(hud, "ex_1b_0")->m_alpha;
        low = glow < low ? glow : low;
        high = glow > high ? glow : high;
    }
    EXPECT_LT(low, 0.01f);
    EXPECT_GT(high, 0.99f);
}

}  // namespace hudtest

namespace hudtest {

// Player 1's pad as the display reads it, one frame of presses at a time.
class HudPad {
public:
    HudPad() { vor::RegisterPadSlot(0, &m_game, &m_unmapped, &m_system); }
    // The pad slot holds pointers into this object, so they are taken out before it goes.
    ~HudPad() { vor::RegisterPadSlot(0, nullptr, nullptr, nullptr); }
    // The buttons stay pressed until the next call, so a test calls this with 0 after a frame to
    // keep one press from counting twice. The system state is left empty.
    void Press(uint32_t buttons) {
        m_game.m_pressed = buttons;
        m_game.m_held = buttons;
        m_unmapped = m_game;
    }

private:
    vor::PadState m_game{};
    vor::PadState m_unmapped{};
    vor::PadState m_system{};
};

class HudSkills : public HudDisplay {
protected:
    void SetUp() override {
        HudDisplay::SetUp();
        // Equipping and granting change the saved item data, so it is kept aside here and put back
        // in TearDown.
        m_items.resize(GetItemSaveSize());
        SaveItemData(m_items.data());
    }
    void TearDown() override {
        LoadItemData(m_items.data());
        HudDisplay::TearDown();
    }
    // Character 0 (slot 0) with skills in the given cells (0 = none).
    static void Equip(const int32_t skills[3]) {
        for (int32_t cell = 0; cell < 3; ++cell) {
            // Skill 0 empties the cell, which clears whatever an earlier test or the loaded data
            // left in it. A skill is then granted before it is equipped.
            CCharaRef(0).EquipVampSkill(cell, 0);
            if (skills[cell] == 0) continue;
            GrantVampSkill(skills[cell]);
            ASSERT_TRUE(CCharaRef(0).EquipVampSkill(cell, skills[cell])) << cell;
        }
    }
    TVampSkill* Gauge(THUD* hud) { return hud->GetImpl()->m_skillGauges[0]; }

    std::vector<uint8_t> m_items;
};

TEST_F(HudSkills, RightAndLeftSkipEmptyCellsAndTheChoiceIsEquipped) {
    const int32_t skills[3] = {3, 0, 5};
    Equip(skills);
    HudPad pad;
    THUD* hud = StartDisplay();
    TVampSkill* gauge = Gauge(hud);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetSelected(), 0) << "the lowest equipped cell";
    EXPECT_EQ(Block(hud, "vskill_2")->m_alpha, 0.0f);
    EXPECT_EQ(Block(hud, "vskill_3")->m_alpha, 1.0f);
    struct Step {
        uint32_t press;
        int32_t selected;
    };
    // From cell 0 right skips the empty cell 1 and lands on 2; a second press stays there, as the
    // choice does not wrap round. Left behaves the same way back to 0.
    const Step steps[] = {{0x2000, 2}, {0x2000, 2}, {0x8000, 0}, {0x8000, 0}, {0x2000, 2}};
    for (const Step& s : steps) {
        pad.Press(s.press);
        Frames(1);
        pad.Press(0);
        EXPECT_EQ(gauge->GetSelected(), s.selected) << s.press;
        // The choice is written to the member's status as the skill's number and not as the cell:
        // cell 2 gives 5.
        EXPECT_EQ(CGameControl::GetPartyStatus(0)->m_vampSkill, skills[s.selected]);
        EXPECT_FLOAT_EQ(Block(hud, s.selected == 2 ? "vskill_3" : "vskill_1")->m_scaleX, 0.85f);
    }
    // Another member controlled: the gauge stops following the pad.
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, true);
    EXPECT_FALSE(gauge->IsControlled());
    pad.Press(0x8000);
    Frames(1);
    // The left press is ignored, or the choice would have gone back to 0.
    EXPECT_EQ(gauge->GetSelected(), 2);
}

TEST_F(HudSkills, WithoutSkillsPressesDoNothingAndNoneIsEquipped) {
    const int32_t none[3] = {0, 0, 0};
    Equip(none);
    // A skill left over from before, so that the 0 at the end is the display's own doing.
    CGameControl::GetPartyStatus(0)->m_vampSkill = 4;
    HudPad pad;
    THUD* hud = StartDisplay();
    for (uint32_t press : {0x2000u, 0x8000u}) {
        pad.Press(press);
        Frames(1);
        EXPECT_EQ(Gauge(hud)->GetSelected(), 0);
    }
    EXPECT_EQ(CGameControl::GetPartyStatus(0)->m_vampSkill, 0);
}

// The layout's script may end while the display lives (skipped here): its
// pictures go with it, and so do the part tasks that drew into them; what the
// game asks of the display afterwards reaches nothing.
TEST_F(HudSkills, ALayoutThatEndsEarlyTakesItsPartTasksAlong) {
    const int32_t skills[3] = {3, 0, 5};
    Equip(skills);
    THUD* hud = StartDisplay();
    ASSERT_NE(Gauge(hud), nullptr);
    VariableHandle("$demoskip").Set(1);
    // Skipping ends the script's long wait, but not at once, so a few frames are allowed. The
    // variable is put back to 0 straight after.
    for (int32_t frame = 0; frame < 10 && hud->GetImpl()->m_run != nullptr; ++frame) Frames(1);
    VariableHandle("$demoskip").Set(0);
    ASSERT_EQ(hud->GetImpl()->m_run, nullptr) << "the layout did not end";
    EXPECT_EQ(hud->GetImpl()->m_image, nullptr);
    EXPECT_EQ(Gauge(hud), nullptr);
    EXPECT_EQ(hud->GetFirstChild(), nullptr);
    // A weapon or skill change, the extra members, a member change, the
    // timer, a tip and a hit.
    RefreshHudEquipment(0, 1);
    ShowHudExtraMembers(1);
    SwapHudPlayer(1, CGameControl::GetPartyStatus(1), 0, false);
    SetHudTimeCount(0);
    EXPECT_FALSE(ShowHudTips("tip"));
    EXPECT_TRUE(ShowHudTips(nullptr)) << "no tip shown: hiding succeeds, the display is there";
    EXPECT_EQ(AddHudChain(0), 0);
    // Frames run after the requests so that a task made late by one of them would show up among
    // the children.
    Frames(3);
    EXPECT_EQ(Gauge(hud), nullptr);
    EXPECT_EQ(hud->GetFirstChild(), nullptr) << "no timer without the layout";
}

}  // namespace hudtest

namespace hudtest {

TEST(HudWeaponIcons, TexturesFollowSlotNumberAndWeaponIndex) {
    struct Case {
        int32_t slotNo, index;
        const char* texture;  // null: none
    };
    // The cases sit near the points where the numbering changes. In slot 0, index 9 gives 12 (3
    // more), 18 gives 33 (15 more) and 25 gives 25; in slot 1, 12 gives 09 (3 less) and 18 gives
    // 18. Slots other than 0 and 1 have no texture.
    const Case cases[] = {
        {0, 0, "hud_weapon_00"},  {0, 2, "hud_weapon_02"},  {0, 3, nullptr},          {0, 9, "hud_weapon_12"},
        {0, 11, "hud_weapon_14"}, {0, 18, "hud_weapon_33"}, {0, 24, "hud_weapon_39"}, {0, 25, "hud_weapon_25"},
        {0, 28, "hud_weapon_28"}, {0, 29, nullptr},         {1, 3, "hud_weapon_03"},  {1, 5, "hud_weapon_05"},
        {1, 12, "hud_weapon_09"}, {1, 14, "hud_weapon_11"}, {1, 18, "hud_weapon_18"}, {1, 24, "hud_weapon_24"},
        {1, 29, "hud_weapon_29"}, {1, 32, "hud_weapon_32"}, {1, 0, nullptr},          {1, 25, nullptr},
        {2, 0, nullptr},          {-1, 0, nullptr},
    };
    for (const Case& c : cases) {
        char name[32] = "";
        const bool found = THUD::GetWeaponTexture(c.slotNo, c.index, name);
        EXPECT_EQ(found, c.texture != nullptr) << c.slotNo << " " << c.index;
        if (found && c.texture) {
            EXPECT_STREQ(name, c.texture) << c.slotNo << " " << c.index;
        }
    }
    EXPECT_STREQ(THUD::GetFaceTexture(4), "hud_cha02");
    EXPECT_EQ(THUD::GetFaceTexture(1), nullptr);
    // Each member has seven ecstasy names in a row, so 7 * 3 skips three members and 6 picks the
    // last name of the fourth.
    EXPECT_STREQ(THUD::GetPartName(HUD_PART_ECSTASY_1P + 7 * 3 + 6), "ex_4b_2");
    EXPECT_STREQ(THUD::GetPartName(HUD_PART_FACE_1P + 3), "face4p");
    // The count is one past the last valid index, so it has to answer null.
    EXPECT_EQ(THUD::GetPartName(HUD_PART_NAME_COUNT), nullptr);
}

}  // namespace hudtest
