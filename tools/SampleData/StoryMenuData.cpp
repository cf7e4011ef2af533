// The pictures of the story select's layout "mainmenu_story": plain colours
// of our own that the script stretches to the frames and backdrops, the
// frames' names and the difficulty labels with their words.
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr uint32_t kFrameInk = 0xFFFFFFFFu;
constexpr uint32_t kLabel = 0xFFA0A0A0u;
constexpr uint32_t kLabelInk = 0xFF101010u;

const PicturePackage kPackages[] = {
    {"mainmenu_story",
     {{"story_back", 8, 8, 0xFF301818u},
      {"story_frame", 8, 8, 0xFF904020u},
      {"story_frame_a", 8, 8, 0xFFB06828u},
      {"story_frame_b", 8, 8, 0x60FFFFFFu},
      // The frames' names, clear around their words; the difficulty labels.
      Label("story_text_0", 600, 60, "New Story", kFrameInk, 26, 20),
      Label("story_text_1", 600, 60, "Continue", kFrameInk, 26, 20),
      Label("story_text_2", 600, 60, "Chapter Select", kFrameInk, 26, 20),
      {"story_label_casual", 200, 40, kLabel, "CASUAL", kLabelInk, 24},
      {"story_label_medium", 200, 40, kLabel, "MEDIUM", kLabelInk, 24},
      {"story_label_hard", 200, 40, kLabel, "HARD", kLabelInk, 24},
      {"story_label_violent", 200, 40, kLabel, "VIOLENT", kLabelInk, 24},
      {"story_label_berserk", 200, 40, kLabel, "BERSERK", kLabelInk, 24},
      {"story_cursor", 8, 8, 0xFF00FFFFu},
      {"story_black", 8, 8, 0xFF000000u}}},
};

}  // namespace

void WriteStoryMenuData(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
