// The small screens' sample data: the picture package "defeat_count" of the
// mission's defeat counter (a strip of the digits 0 to 9 and the separator
// "/" in cells of 40 x 48, written in white on dark cells of our own, the
// plate behind them and the base it hides in the pause menu).
#include "SampleData.h"

namespace sampledata {

void WriteSmallScreenPictures(DataFolder& folder) {
    const PicturePackage package{"defeat_count",
                                 {{"defeat_digits", 11 * 40, 48, 0xFF402010u, "0123456789/", 0xFFFFFFFFu, 40, -1, 11},
                                  {"defeat_back", 8, 8, 0xC0000000u},
                                  {"defeat_base", 8, 8, 0xFF3060C0u}}};
    WritePicturePackages(folder, &package, 1);
}

}  // namespace sampledata
