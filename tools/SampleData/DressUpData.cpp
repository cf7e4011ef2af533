// The dress-up screen's pictures: its backdrop, panels, rows and cursors,
// the two row labels and the set name's glyph cells (plain tiles: the name
// itself is read from the set list).
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr uint32_t kDressUpInk = 0xFFF0F0F0u;

const PicturePackage kDressUpPackages[] = {
    {"dressup",
     {{"dressup_back", 4, 4, 0xFF201810u},
      {"dressup_panel", 4, 4, 0xD0402818u},
      {"dressup_row", 4, 4, 0xC0302820u},
      {"dressup_cursor", 4, 4, 0x8020A0E0u},
      {"dressup_scroll", 4, 4, 0xFFC0C0C0u},
      {"dressup_glyphs", 480, 160, 0x00000000u},
      Label("dressup_label_chara", 380, 30, "Heroine", kDressUpInk, 22, 12),
      Label("dressup_label_set", 380, 30, "Set", kDressUpInk, 22, 12)}},
};

}  // namespace

void WriteDressUpPictures(DataFolder& folder) {
    WritePicturePackages(folder, kDressUpPackages, std::size(kDressUpPackages));
}

}  // namespace sampledata
