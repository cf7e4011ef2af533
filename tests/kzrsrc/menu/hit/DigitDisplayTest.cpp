// Digit rows of script picture parts on the device: the ten parts of a
// prefix show the digits of a value from the units up, the places above the
// highest digit blank, checked by pixels.
#include <gtest/gtest.h>

#include <string>

#include "../../avs/image/ImageTestSupport.h"
#include "DigitDisplay.h"
#include "TAvsImage.h"
#include "TaskTestSupport.h"

namespace {

using namespace imagetest;

// Digit d in a cell of 8 x 8 texels with a clear border, so that a blank
// (empty) rectangle, which samples a corner, shows nothing.
constexpr uint32_t CELL = 8;

uint32_t DigitColour(int32_t d) {
    return 0xFF000000u | 0x80u << 16 | uint32_t(255 - 25 * d) << 8 | uint32_t(25 * d);
}

Picture DigitStrip() {
    Picture p{"digits", 10 * CELL, CELL, {}};
    for (uint32_t y = 0; y < CELL; ++y) {
        for (uint32_t x = 0; x < 10 * CELL; ++x) {
            const uint32_t u = x % CELL;
            const bool edge = u == 0 || u == CELL - 1 || y == 0 || y == CELL - 1;
            p.m_texels.push_back(edge ? 0u : DigitColour(int32_t(x / CELL)));
        }
    }
    return p;
}

class DigitRow : public PictureScreen {
protected:
    static void SetUpTestSuite() {
        PictureScreen::SetUpTestSuite();
        const std::string path = (s_pictures->path() / "digits.cat").string();
        WritePackage(path, {DigitStrip()});
        zodivtools::FnameWriter table;
        table.add("2D", "digits", "cat", path);
        const std::vector<uint8_t> bytes = table.write();
        ASSERT_EQ(FnameTable::Parse(bytes.data(), bytes.size(), "digits.fnm"), Zodiv::PE_NOERR);
        s_packages = new CCatAssetManager;
        ASSERT_EQ(s_packages->Resize(2), Zodiv::PE_NOERR);
    }
    static void TearDownTestSuite() {
        delete s_packages;
        PictureScreen::TearDownTestSuite();
    }

    // Ten parts "n0" (units, on the right) to "n9", each a cell drawn 80
    // layout units (10 pixels) square, 100 units apart; the even ones under
    // a group part, which lays them out from their blocks every frame.
    void SetUp() override {
        m_host = static_cast<TAvsImage*>(m_root->AddChild(new TAvsImage(s_packages)));
        m_host->LoadAsset("digits");
        ASSERT_GE(testsupport::RunFramesUntil(m_root, [&] { return !m_host->IsBusy(); }), 0);
        m_host->ShowPicture(Key("group"), "", Params(), 0);
        for (int32_t i = 0; i < 10; ++i) {
            CgParams params = Params(PartX(i), 0, 10);
            params.m_sourceWidth = params.m_sourceHeight = int16_t(CELL);
            m_host->ShowPicture(Key(("n" + std::to_string(i)).c_str()), "digits", params, i % 2 == 0 ? Key("group") : 0);
        }
    }
    // Each test loads the strip afresh: pictures made again from a package
    // whose earlier pictures are gone draw black.
    void TearDown() override {
        m_host->ReleaseAsset("digits");
        delete m_root;
    }

    static float PartX(int32_t slot) { return 560.0f - 100.0f * float(slot); }
    // The centre pixel of each slot's part.
    std::vector<uint32_t> Shown() {
        const std::vector<uint32_t> pixels =
            frame([&](Zodiv::PRendering::PRenderer& r) { vor::Task::DrawTree(m_root, &r); });
        std::vector<uint32_t> shown;
        for (int32_t i = 0; i < 10; ++i) shown.push_back(at(pixels, uint32_t(80.0f + PartX(i) / 8.0f), 45));
        return shown;
    }
    // The colours of a row showing digits units first, blank (black) above.
    static std::vector<uint32_t> Expected(const std::vector<int32_t>& digits) {
        std::vector<uint32_t> expected(10, BLACK);
        for (size_t i = 0; i < digits.size(); ++i) expected[i] = DigitColour(digits[i]);
        return expected;
    }

    static inline CCatAssetManager* s_packages = nullptr;
    testsupport::EventRecorder* m_root = new testsupport::EventRecorder;
    TAvsImage* m_host = nullptr;
};

TEST_F(DigitRow, ShowsTheDigitsFromTheUnitsUpAndBlanksThePlacesAbove) {
    struct Case {
        int32_t m_value;
        std::vector<int32_t> m_digits;
    } cases[] = {
        {305, {5, 0, 3}},
        {0, {0}},
        {7, {7}},
        {-42, {0}},  // a negative value shows as 0
        {2147483647, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
        {1000, {0, 0, 0, 1}},
    };
    DigitSlots slots{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_value);
        DrawDigits(slots, c.m_value, "n", m_host, CELL, CELL);
        EXPECT_EQ(Shown(), Expected(c.m_digits));
    }
    for (int32_t i = 0; i < DigitSlots::SLOT_COUNT; ++i) {
        EXPECT_NE(slots.m_pictures[i], nullptr) << i;
        ASSERT_NE(slots.m_params[i], nullptr) << i;
        EXPECT_EQ(slots.m_params[i]->m_alpha, 1.0f) << "visibility is the layout's";
    }
}

TEST_F(DigitRow, MissingPartsAreSkipped) {
    // Only "n0" to "n9" exist: a prefix without parts finds none, and a row
    // whose upper parts are missing shows what it has.
    DigitSlots slots{};
    DrawDigits(slots, 12, "none", m_host, CELL, CELL);
    for (int32_t i = 0; i < DigitSlots::SLOT_COUNT; ++i) {
        EXPECT_EQ(slots.m_pictures[i], nullptr);
        EXPECT_EQ(slots.m_params[i], nullptr);
    }
    for (int32_t i = 2; i < 10; ++i) m_host->ShowPicture(Key(("n" + std::to_string(i)).c_str()), nullptr, Params(), 0);
    DrawDigits(slots, 98765, "n", m_host, CELL, CELL);
    EXPECT_EQ(Shown(), Expected({5, 6}));
    EXPECT_EQ(slots.m_pictures[2], nullptr);
    DrawDigits(slots, 1, "n", nullptr, CELL, CELL);  // no host: nothing found
    EXPECT_EQ(slots.m_pictures[0], nullptr);
}

}  // namespace
