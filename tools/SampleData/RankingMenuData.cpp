// The ranking screen's pictures ("ranking": backdrop, board names, cursor,
// page panel, difficulty, L2 and R2 marks, page arrows). Plain colours and
// words of our own; the digits come from the mission select's strip.
#include <iterator>

#include "SampleData.h"

namespace sampledata {

namespace {

// Describes the ranking screen's single picture package as a constant table and hands it to the
// shared package writer. The flat pictures and the board names differ only in whether they carry
// words, and this ink colours all of those words. Nothing is drawn until WriteRankingPictures is
// called.
constexpr uint32_t kRankingInk = 0xFFF0F0F0u;

// Board 0 is the story, and from board 1 on the mission's number equals the board's, so
// "ranking_board_7" reads "Mission 07". A new board needs the next number in its name and the same
// 220 x 40 size and left edge of 12 to line up with the others.
const PicturePackage kRankingPackages[] = {
    {"ranking",
     {{"ranking_back", 4, 4, 0xFF281C14u},
      {"ranking_cursor", 4, 4, 0xFF20D0F0u},
      {"ranking_panel", 4, 4, 0xFF403020u},
      {"ranking_difficulty", 4, 4, 0xFF806040u},
      {"ranking_mark_on", 4, 4, 0xFF40C040u},
      {"ranking_mark_off", 4, 4, 0xFF404040u},
      {"ranking_arrow", 4, 4, 0xFFC0C0C0u},
      Label("ranking_board_0", 220, 40, "Story", kRankingInk, 22, 12),
      Label("ranking_board_1", 220, 40, "Mission 01", kRankingInk, 22, 12),
      Label("ranking_board_2", 220, 40, "Mission 02", kRankingInk, 22, 12),
      Label("ranking_board_3", 220, 40, "Mission 03", kRankingInk, 22, 12),
      Label("ranking_board_4", 220, 40, "Mission 04", kRankingInk, 22, 12),
      Label("ranking_board_5", 220, 40, "Mission 05", kRankingInk, 22, 12),
      Label("ranking_board_6", 220, 40, "Mission 06", kRankingInk, 22, 12),
      Label("ranking_board_7", 220, 40, "Mission 07", kRankingInk, 22, 12),
      Label("ranking_board_8", 220, 40, "Mission 08", kRankingInk, 22, 12),
      Label("ranking_board_9", 220, 40, "Mission 09", kRankingInk, 22, 12),
      Label("ranking_board_10", 220, 40, "Mission 10", kRankingInk, 22, 12),
      Label("ranking_board_11", 220, 40, "Mission 11", kRankingInk, 22, 12),
      Label("ranking_board_12", 220, 40, "Mission 12", kRankingInk, 22, 12),
      Label("ranking_board_13", 220, 40, "Mission 13", kRankingInk, 22, 12),
      Label("ranking_board_14", 220, 40, "Mission 14", kRankingInk, 22, 12),
      Label("ranking_board_15", 220, 40, "Mission 15", kRankingInk, 22, 12),
      Label("ranking_board_16", 220, 40, "Mission 16", kRankingInk, 22, 12),
      Label("ranking_board_17", 220, 40, "Mission 17", kRankingInk, 22, 12),
      Label("ranking_board_18", 220, 40, "Mission 18", kRankingInk, 22, 12),
      Label("ranking_board_19", 220, 40, "Mission 19", kRankingInk, 22, 12),
      Label("ranking_board_20", 220, 40, "Mission 20", kRankingInk, 22, 12),
      Label("ranking_board_21", 220, 40, "Mission 21", kRankingInk, 22, 12),
      Label("ranking_board_22", 220, 40, "Mission 22", kRankingInk, 22, 12),
      Label("ranking_board_23", 220, 40, "Mission 23", kRankingInk, 22, 12),
      Label("ranking_board_24", 220, 40, "Mission 24", kRankingInk, 22, 12),
      Label("ranking_board_25", 220, 40, "Mission 25", kRankingInk, 22, 12),
     }},
};

}  // namespace

// Adds "2D/ranking.cat" and its file-name entry to the folder, or notes that path as a failure if
// one of the pictures cannot be made; no partial package is written.
void WriteRankingPictures(DataFolder& folder) {
    // std::size counts packages, not pictures, so it is 1 here, and it follows the table when a
    // package is added.
    WritePicturePackages(folder, kRankingPackages, std::size(kRankingPackages));
}

}  // namespace sampledata
