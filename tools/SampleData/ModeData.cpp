// The pictures of the game modes' own screens: the game-over screen
// ("gameover": backdrop, its words, the help line). Plain colours and words
// of our own.
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr uint32_t kGameOverInk = 0xFF3040E0u;
constexpr uint32_t kHelpInk = 0xFFF0F0F0u;

const PicturePackage kModePackages[] = {
    {"gameover",
     {{"gameover_back", 4, 4, 0xF0100808u},
      Label("gameover_text", 480, 64, "GAME OVER", kGameOverInk, 48, 8),
      Label("gameover_help", 480, 40, "Decide: try again   Cancel: give up", kHelpInk, 20, 10)}},
};

}  // namespace

void WriteModePictures(DataFolder& folder) {
    WritePicturePackages(folder, kModePackages, std::size(kModePackages));
}

}  // namespace sampledata
