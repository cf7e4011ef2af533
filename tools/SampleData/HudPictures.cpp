// The heads-up display's pictures, package "hud": plain colours of our own
// (the digits and signs in the boot font's face on clear pictures),
// sized as the layout scripts "hud", "hud_score" and "hud_pts" place them;
// every weapon icon, face, vampire-skill icon and plate kind the display can
// switch to, each in its own colour. Beside it the packages of the fence
// result ("barrier_result") and the exit prompt ("appear_icon").
#include <cstdio>
#include <string>
#include <vector>

#include "SampleData.h"

namespace sampledata {

namespace {

// Distinct colours for numbered pictures (0xAABBGGRR).
uint32_t NumberedColour(int32_t n) {
    const uint32_t r = 60 + uint32_t(n * 53) % 180, g = 60 + uint32_t(n * 97) % 180, b = 60 + uint32_t(n * 29) % 180;
    return 0xFF000000u | b << 16 | g << 8 | r;
}

// Names live as long as the package list: the pictures keep pointers.
std::vector<std::string>& NumberedNames() {
    static std::vector<std::string> names;
    return names;
}

const char* Numbered(const char* format, int32_t n, const char* suffix = "") {
    char name[32];
    std::snprintf(name, sizeof(name), format, n);
    NumberedNames().push_back(std::string(name) + suffix);
    return NumberedNames().back().c_str();
}

}  // namespace

void WriteHudPictures(DataFolder& folder) {
    NumberedNames().clear();
    NumberedNames().reserve(160);
    PicturePackage hud{"hud",
                       {
                           {"hud_plate", 320, 120, 0xFF603820u},
                           {"hud_plate_glow", 320, 120, 0xFFF0F0F0u},
                           {"hud_cross", 16, 96, 0xFFE0D040u},
                           {"hud_ready", 64, 24, 0xFF20E0F0u},
                           {"hud_hp_top", 32, 16, 0xFFFFFFFFu},
                           {"hud_hp_rec", 32, 16, 0xFF2020A0u},
                           {"hud_hp_piece", 32, 16, 0xFFFFFFFFu},
                           {"hud_hp_berserk", 32, 8, 0xFFC030A0u},
                           {"hud_hp_frame", 32, 20, 0xFF404040u},
                           {"hud_ecstasy_frame", 88, 24, 0xFF503010u},
                           {"hud_ecstasy_pip", 88, 16, 0xFFFFFFFFu},
                           {"hud_ecstasy_glow", 88, 16, 0xFFFFF0C0u},
                           {"hud_gauge", 224, 16, 0xFF30C0F0u},
                           {"hud_reload", 32, 32, 0xFF30F0F0u},
                           {"hud_boss_frame", 640, 40, 0xFF202020u},
                           {"hud_boss_bar", 640, 32, 0xFF303030u},
                           {"hud_boss_cap", 16, 40, 0xFF202020u},
                           {"hud_boss_end", 96, 16, 0xFFFFFFFFu},
                           {"hud_boss_piece", 32, 16, 0xFFFFFFFFu},
                           {"hud_hit_frame", 240, 80, 0xFF302010u},
                           {"hud_hit_label", 96, 32, 0xFF40A0F0u},
                           {"hud_chain_frame", 200, 80, 0xFF103020u},
                           {"hud_chain_label", 96, 32, 0xFF40F0A0u},
                           Digits("hud_digits", 480, 58, 0xFFF0F0F0u, 48),
                           // a ring, so that the target shows through it
                           Label("hud_lockon", 64, 72, "\u25CB", 0xFF2040F0u, 64),
                           {"hud_qtk_pad", 72, 72, 0xFF40F040u},
                           {"hud_qtk_key", 72, 72, 0xFFF0A040u},
                           {"hud_tips_frame", 720, 64, 0xFF281810u},
                           {"hud_time_frame", 360, 72, 0xFF202830u},
                       }};
    for (int32_t n = 0; n < 4; ++n) hud.m_pictures.push_back({Numbered("hud_cha%02d", n), 64, 64, NumberedColour(100 + n)});
    for (int32_t n = 0; n < 40; ++n)
        hud.m_pictures.push_back({Numbered("hud_weapon_%02d", n), 64, 64, NumberedColour(n)});
    for (int32_t n = 0; n < 17; ++n) {
        hud.m_pictures.push_back({Numbered("hud_vskill_%02d", n), 40, 40, NumberedColour(200 + n)});
        hud.m_pictures.push_back({Numbered("hud_vskill_%02d", n, "_b"), 40, 40, 0xFFFFFFFFu});
    }
    // The score display and its point plates: a star's 24-frame sheet, the
    // digit strips, and one plate picture per plate kind.
    hud.m_pictures.push_back({"hud_star", 88 * 24, 88, 0xFF30D0F0u});
    hud.m_pictures.push_back({"hud_star_glow", 88, 88, 0xFFC0F0FFu});
    hud.m_pictures.push_back(Digits("hud_score_digits", 320, 48, 0xFFF0F0F0u, 40));
    hud.m_pictures.push_back(Label("hud_score_comma", 12, 16, ",", 0xFFF0F0F0u, 16));
    hud.m_pictures.push_back(Label("hud_pts_x", 16, 16, "x", 0xFFF0F0F0u, 16));
    hud.m_pictures.push_back(Digits("hud_pts_digits", 160, 32, 0xFF40F0F0u, 28));
    for (int32_t kind = 0; kind < 13; ++kind)
        hud.m_pictures.push_back({Numbered("hud_score_03_%02d", kind), 200, 40, NumberedColour(300 + kind)});

    // The fence result and the exit prompt, each in its own package.
    PicturePackage result{"barrier_result",
                          {
                              {"result_base", 8, 8, 0xE0100808u},
                              {"result_penalty", 160, 24, 0xFF4040C0u},
                              {"result_line", 480, 4, 0xFF808080u},
                              Digits("result_digits", 160, 24, 0xFFF0F0F0u, 22),
                              Label("result_comma", 16, 24, ",", 0xFFC0C0C0u, 22),
                              Label("result_minus", 16, 24, "-", 0xFF4040F0u, 22),
                          }};
    for (int32_t rank = 1; rank <= 6; ++rank)
        result.m_pictures.push_back({Numbered("result_rank%d", rank), 96, 96, NumberedColour(400 + rank)});
    const PicturePackage appear{"appear_icon",
                                {
                                    {"appear_next_area", 240, 48, 0xFF30A0F0u},
                                    {"appear_megami", 240, 48, 0xFFF0A0F0u},
                                }};
    const PicturePackage packages[] = {hud, result, appear};
    WritePicturePackages(folder, packages, 3);
}

}  // namespace sampledata
