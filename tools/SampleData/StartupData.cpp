// The start-up flow's own data: the lip-sync package, which the script 3D
// host reads the actors' lip-sync data from (none in the sample data yet),
// and the picture packages of the start-up scripts (file-name group "2D"),
// plain colour fields that show which screen is up.
#include <string>
#include <vector>

#include "CatContainer.h"
#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "SampleData.h"

namespace sampledata {

namespace {

struct Picture {
    const char* m_name;
    uint32_t m_width, m_height;
    uint32_t m_colour;  // 0xAABBGGRR
};

struct PicturePackage {
    const char* m_name;
    std::vector<Picture> m_pictures;
};

// Backdrops are 64 x 36 and scaled by 20 to the 1280 x 720 layout.
const PicturePackage kPackages[] = {
    {"warning", {{"warning", 64, 36, 0xFF101060u}}},
    {"prologue", {{"prologue_back", 64, 36, 0xFF402010u}}},
    {"savechois",
     {{"window_base", 64, 36, 0xFF505050u}, {"slot_select_cursor", 64, 4, 0xFF20C0E0u}, {"scroll_bar_base", 4, 64, 0xFFC0C0C0u}}},
    {"title", {{"title_back", 64, 36, 0xFF602000u}, {"title_logo", 64, 16, 0xFF28B4E6u}}},
    {"common", {{"common_yes", 32, 16, 0xFF40C040u}, {"common_no", 32, 16, 0xFF4040C0u}}},
};

}  // namespace

void WriteStartupData(DataFolder& folder) {
    const char* lipSync = "System/LipSync.cat";
    zodivtools::PackageWriter package;
    package.addType(CatContainer::TYPE_RAW_LAST);
    folder.write(lipSync, package.write({}));
    folder.addFname("System", "SYSTEM", "LipSync", "cat", lipSync);

    // Pictures are laid out by the reflection: the engine runs while they are written.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("2D");
        return;
    }
    for (const PicturePackage& entry : kPackages) {
        const std::string path = std::string("2D/") + entry.m_name + ".cat";
        zodivtools::PackageWriter pictures;
        bool written = true;
        for (const Picture& picture : entry.m_pictures) {
            std::vector<uint8_t> file;
            written = written && zodivtools::WriteSolidPictureCluster(picture.m_width, picture.m_height,
                                                                      picture.m_colour, file) == Zodiv::PE_NOERR;
            pictures.addFile(3, file, picture.m_name);
        }
        if (!written) {
            folder.fail(path);
            continue;
        }
        folder.write(path, pictures.write({}));
        folder.addFname("2D", "2D", entry.m_name, "cat", path);
    }
}

}  // namespace sampledata
