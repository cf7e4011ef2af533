// The pictures of the menus' message window and help line, one package per
// script: plain colours of our own, stretched by the scripts to the sizes
// they lay out.
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

const PicturePackage kPackages[] = {
    {"menu_window",
     {{"window_frame", 4, 4, 0xFF5A2814u},
      {"window_yes", 4, 4, 0xFF40A040u},
      {"window_no", 4, 4, 0xFFC04040u},
      {"window_ok", 4, 4, 0xFF808080u},
      {"window_highlight", 4, 4, 0xFF20D0F0u}}},
    {"menu_help", {{"menu_help_band", 4, 4, 0xFF303030u}}},
};

}  // namespace

void WriteMenuWindowPictures(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
