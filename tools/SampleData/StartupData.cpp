// The title set-up's own package: the lip-sync package, which the script 3D
// host reads the actors' lip-sync data from (none in the sample data yet).
// The start-up scripts' pictures are written with the overlays'.
#include "CatContainer.h"
#include "PackageWriter.h"
#include "SampleData.h"

namespace sampledata {

void WriteStartupData(DataFolder& folder) {
    const char* path = "System/LipSync.cat";
    zodivtools::PackageWriter package;
    package.addType(CatContainer::TYPE_RAW_LAST);
    folder.write(path, package.write({}));
    folder.addFname("System", "SYSTEM", "LipSync", "cat", path);
}

}  // namespace sampledata
