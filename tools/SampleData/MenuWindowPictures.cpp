// The pictures of the menus' message window and help line, one package per
// script: plain colours of our own, stretched by the scripts to the sizes
// they lay out, the answers with their words.
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

// The answers carry their words, at the size the window lays them out, in
// the left half of the button: the right half shows its plain colour.
constexpr uint32_t kAnswerInk = 0xFFF0F0F0u;
constexpr int32_t kAnswerLeft = 24;

const PicturePackage kPackages[] = {
    {"menu_window",
     {{"window_frame", 4, 4, 0xFF5A2814u},
      {"window_yes", 160, 48, 0xFF40A040u, "Yes", kAnswerInk, 24, kAnswerLeft},
      {"window_no", 160, 48, 0xFFC04040u, "No", kAnswerInk, 24, kAnswerLeft},
      {"window_ok", 160, 48, 0xFF808080u, "OK", kAnswerInk, 24, kAnswerLeft},
      {"window_highlight", 4, 4, 0xFF20D0F0u}}},
    {"menu_help", {{"menu_help_band", 4, 4, 0xFF303030u}}},
};

}  // namespace

void WriteMenuWindowPictures(DataFolder& folder) {
    WritePicturePackages(folder, kPackages, std::size(kPackages));
}

}  // namespace sampledata
