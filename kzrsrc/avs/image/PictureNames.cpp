/*
 * Turns the picture name a script asks for into the name of the picture to show. A prompt name is
 * first exchanged through a table, and the result is then checked against the patterns of pictures
 * that have a keyboard or Japanese variant, which add a suffix. The tables are constant and
 * nothing is kept between calls. A separate list answers which packages have a Japanese variant.
 */
#include "PictureNames.h"

#include <cstdio>
#include <cstring>

namespace {

// The two replacements are complete names, not suffixes, and need not resemble the name asked for:
// the last row turns "keyconfig_com_y" into a different picture on the pad as well.
struct PromptRow {
    const char* m_name;
    const char* m_keyboard;
    const char* m_pad;
};

// First match wins ("common_button_start" appears twice).
const PromptRow kPrompts[] = {
    {"common_cursor_l1", "common_cursor_q", "common_cursor_l1"},
    {"common_cursor_l1_b", "common_cursor_q_b", "common_cursor_l1_b"},
    {"common_cursor_l2", "common_cursor_z", "common_cursor_l2"},
    {"common_cursor_l2_b", "common_cursor_z_b", "common_cursor_l2_b"},
    {"common_cursor_r2", "common_cursor_v", "common_cursor_r2"},
    {"common_cursor_r2_b", "common_cursor_v_b", "common_cursor_r2_b"},
    {"common_cursor_r1", "common_cursor_r", "common_cursor_r1"},
    {"common_cursor_r1_b", "common_cursor_r_b", "common_cursor_r1_b"},
    {"common_button_l1", "common00_034", "common_button_l1"},
    {"common_button_r1", "common00_033", "common_button_r1"},
    {"common_button_l2", "common00_035", "common_button_l2"},
    {"common_button_r2", "common00_036", "common_button_r2"},
    {"common_l_stick", "common_l_stick", "common_l_stick"},
    {"common_r_stick", "common_r_stick", "common_r_stick"},
    {"common_button00", "common00_029", "common_button00"},
    {"common_button01", "common00_030", "common_button01"},
    {"common_button02", "common00_032", "common_button02"},
    {"common_button03", "common00_031", "common_button03"},
    {"common_button_start", "common00_039", "common_button_start"},
    {"load_l1", "common00_034", "load_l1"},
    {"load_r1", "common00_033", "load_r1"},
    {"common_button_start", "common00_039", "common_button_start"},
    {"cha_face_l1", "cha_face_l1_key", "cha_face_l1"},
    {"cha_face_r1", "cha_face_r1_key", "cha_face_r1"},
    {"cdc_tex_next00", "cdc_tex_next00_key", "cdc_tex_next00"},
    {"cdc_tex_next01", "cdc_tex_next01_key", "cdc_tex_next01"},
    {"keyconfig_com_y", "common00_030", "common_button01"},
};
static_assert(sizeof(kPrompts) / sizeof(kPrompts[0]) == 27);

// The skill pictures of the four heroines: a prefix and a two-digit skill
// number, optionally followed by "_" and a two-digit variant.
struct SkillRange {
    // Both bounds are inclusive, and the prefix must end just before the two digits.
    const char* m_prefix;
    int32_t m_first;
    int32_t m_last;
};

const SkillRange kSkills[] = {
    {"pl00_main_", 1, 15},   {"pl00_second_", 1, 15}, {"pl00_sub_", 1, 7},
    {"p01_main_", 1, 12},    {"pl01_second_", 1, 14}, {"pl01_sub_", 1, 4},
    {"pl02_main_", 1, 16},   {"pl02_second_", 1, 16}, {"pl02_sub_", 1, 4},
    {"pl03_main_", 1, 16},   {"pl03_second_", 1, 17}, {"pl03_sub_", 1, 5},
};

const char* const kLanguagePackages[] = {
    "chapter_mission",  "chaptertitle_01a", "chaptertitle_02a", "chaptertitle_03a", "chaptertitle_04a",
    "chaptertitle_05a", "chaptertitle_06a", "chaptertitle_07a", "chaptertitle_08a", "chaptertitle_09a",
    "chaptertitle_10a", "chaptertitle_11a", "chaptertitle_12a", "chaptertitle_13a", "chaptertitle_14a",
    "chaptertitle_15a", "chaptertitle_16a", "questmode",        "ranking",          "skill_list",
    "skill_list_pl00",  "skill_list_pl01",  "skill_list_pl02",  "skill_list_pl03",  "status",
    "title",            "warning",
};
// The count is fixed here, so adding or removing a package means changing this number too.
static_assert(sizeof(kLanguagePackages) / sizeof(kLanguagePackages[0]) == 27);

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Two digits at text, their value in range.
bool TwoDigitsIn(const char* text, int32_t first, int32_t last) {
    // The second character is read only if the first is a digit, so a text that ends early is not
    // read past its terminator.
    if (!IsDigit(text[0]) || !IsDigit(text[1])) return false;
    const int32_t value = (text[0] - '0') * 10 + (text[1] - '0');
    return value >= first && value <= last;
}

bool IsSkillPicture(const char* name) {
    for (const SkillRange& range : kSkills) {
        const size_t length = std::strlen(range.m_prefix);
        if (std::strncmp(name, range.m_prefix, length) != 0) continue;
        const char* number = name + length;
        // "pl00_main_07_02" passes: 07 lies within 1 to 15 and "_02" is a valid variant.
        // "pl00_main_16" is out of range and matches no other row.
        if (!TwoDigitsIn(number, range.m_first, range.m_last)) continue;
        const char* rest = number + 2;
        if (*rest == '\0') return true;
        // Each test stops at the terminator, and the last one rejects anything longer, including a
        // name that already carries a suffix.
        if (rest[0] == '_' && IsDigit(rest[1]) && IsDigit(rest[2]) && rest[3] == '\0') return true;
    }
    return false;
}

// "status_moji00" to "status_moji50".
bool IsStatusPicture(const char* name) {
    // The prefix has 11 characters and the digits take two, so the name must end at index 13.
    return std::strncmp(name, "status_moji", 11) == 0 && TwoDigitsIn(name + 11, 0, 50) && name[13] == '\0';
}

// "tu00_00" to "tu09_00" and "hud_renzetu".
bool IsTutorialPicture(const char* name) {
    if (std::strcmp(name, "hud_renzetu") == 0) return true;
    // The fourth character is the only free one, and the rest must be exactly "_00".
    return std::strncmp(name, "tu0", 3) == 0 && IsDigit(name[3]) && std::strcmp(name + 4, "_00") == 0;
}

void Append(char* out, size_t outSize, const char* suffix) {
    const size_t length = std::strlen(out);
    // A suffix that does not fit is cut off, and the text stays terminated.
    if (length < outSize) std::snprintf(out + length, outSize - length, "%s", suffix);
}

}  // namespace

void SubstitutePictureName(const char* name, int32_t promptVariant, int32_t pictureLanguage, char* out,
                           size_t outSize) {
    if (outSize == 0) return;
    // A null name becomes an empty one. From here on the work is done in out, so name must not
    // overlap it.
    std::snprintf(out, outSize, "%s", name ? name : "");
    const bool keyboard = promptVariant == 0;
    for (const PromptRow& row : kPrompts) {
        if (std::strcmp(out, row.m_name) != 0) continue;
        std::snprintf(out, outSize, "%s", keyboard ? row.m_keyboard : row.m_pad);
        // Stopping at the first match keeps a replaced name from being looked up again in later
        // rows.
        break;
    }
    if (pictureLanguage == 1 && IsStatusPicture(out)) Append(out, outSize, "_jp");
    // These checks see the name after the prompt table. With the keyboard variant "pl02_sub_03"
    // becomes "pl02_sub_03_key", while the pad variant keeps the plain name. The three patterns
    // exclude each other, so at most one suffix is added.
    if (keyboard && IsSkillPicture(out)) Append(out, outSize, "_key");
    if (pictureLanguage == 1 && IsTutorialPicture(out)) Append(out, outSize, "_jp");
}

bool IsPictureLanguagePackage(const char* name) {
    // The name is expected without "_jp"; the comparison is exact, so a name that already has the
    // suffix is not found.
    if (name == nullptr) return false;
    for (const char* package : kLanguagePackages) {
        if (std::strcmp(package, name) == 0) return true;
    }
    return false;
}
