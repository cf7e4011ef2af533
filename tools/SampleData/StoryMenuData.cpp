// The pictures of the story select's layout "mainmenu_story": plain colours
// of our own that the script stretches to the frames, labels and backdrops.
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

const PicturePackage kPackages[] = {
    {"mainmenu_story",
     {{"story_back", 8, 8, 0xFF301818u},
      {"story_frame", 8, 8, 0xFF904020u},
      {"story_frame_a", 8, 8, 0xFFE0A040u},
      {"story_frame_b", 8, 8, 0x60FFFFFFu},
      {"story_label", 8, 8, 0xFFA0A0A0u},
      {"story_cursor", 8, 8, 0xFF00FFFFu},
      {"story_black", 8, 8, 0xFF000000u}}},
};

}  // namespace

void WriteStoryMenuData(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
