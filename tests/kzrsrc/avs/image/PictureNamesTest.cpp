// Which picture a script's picture name shows, by prompt variant and picture
// language, and which packages have a Japanese variant.
#include <gtest/gtest.h>

#include <string>

#include "PictureNames.h"

namespace {

// Checks two lookups by name: the picture that SubstitutePictureName writes for a name, prompt
// variant and language, and the packages that IsPictureLanguagePackage accepts. Substituted wraps
// the first with a fixed buffer and returns a string, so the cases compare text and not pointers.
// A name that no rule matches comes back unchanged.
std::string Substituted(const char* name, int32_t promptVariant, int32_t language) {
    char out[160];
    SubstitutePictureName(name, promptVariant, language, out, sizeof(out));
    return out;
}

TEST(PictureNames, PromptsSkillsStatusAndTutorialPicturesFollowTheSettings) {
    // The rows sit on both sides of each limit: status_moji50 gains "_jp" and status_moji51 does
    // not, pl00_main_15 gains "_key" and pl00_main_16 does not. Names must match as a whole, so
    // common_button01x stays as it is. The "_key" ending depends on prompt variant 0, not on
    // language, as pl03_second_17 shows with language 1.
    struct Case {
        const char* m_name;
        int32_t m_prompt, m_language;
        const char* m_shown;
    } cases[] = {
        {"common_button01", 0, 0, "common00_030"},
        {"common_button01", 1, 0, "common_button01"},
        {"common_button_start", 0, 0, "common00_039"},
        {"keyconfig_com_y", 1, 0, "common_button01"},
        {"keyconfig_com_y", 0, 0, "common00_030"},
        {"common_l_stick", 0, 0, "common_l_stick"},
        {"common_button01x", 0, 0, "common_button01x"},
        {"status_moji00", 0, 1, "status_moji00_jp"},
        {"status_moji50", 1, 1, "status_moji50_jp"},
        {"status_moji51", 1, 1, "status_moji51"},
        {"status_moji07", 1, 0, "status_moji07"},
        {"pl00_main_01_00", 0, 0, "pl00_main_01_00_key"},
        {"pl00_main_15", 0, 0, "pl00_main_15_key"},
        {"pl00_main_16", 0, 0, "pl00_main_16"},
        {"pl00_main_15", 1, 0, "pl00_main_15"},
        {"p01_main_12", 0, 0, "p01_main_12_key"},
        {"pl01_sub_04_02", 0, 0, "pl01_sub_04_02_key"},
        {"pl03_second_17", 0, 1, "pl03_second_17_key"},
        {"pl03_sub_06", 0, 0, "pl03_sub_06"},
        {"tu00_00", 1, 1, "tu00_00_jp"},
        {"tu09_00", 0, 1, "tu09_00_jp"},
        {"tu09_01", 0, 1, "tu09_01"},
        {"hud_renzetu", 1, 1, "hud_renzetu_jp"},
        {"hud_renzetu", 1, 0, "hud_renzetu"},
        {"", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_name << " prompt " << c.m_prompt << " language " << c.m_language);
        EXPECT_EQ(Substituted(c.m_name, c.m_prompt, c.m_language), c.m_shown);
    }
}

TEST(PictureNames, TwentySevenPackagesHaveAJapaneseVariant) {
    // These are samples, not the full list. They take the ends of the numbered runs, 01a and 16a,
    // pl00 and pl03, while 17a and pl04 below fall just outside. A name that already ends in "_jp"
    // has no further variant.
    for (const char* name : {"chapter_mission", "chaptertitle_01a", "chaptertitle_16a", "questmode", "ranking",
                             "skill_list", "skill_list_pl00", "skill_list_pl03", "status", "title", "warning"}) {
        EXPECT_TRUE(IsPictureLanguagePackage(name)) << name;
    }
    for (const char* name : {"chaptertitle_17a", "skill_list_pl04", "title_jp", "menu", ""}) {
        EXPECT_FALSE(IsPictureLanguagePackage(name)) << name;
    }
    // A null name must give false and not be read as a string.
    EXPECT_FALSE(IsPictureLanguagePackage(nullptr));
}

}  // namespace
