// The event-script packages the boot task loads by their fixed paths. They
// hold no scripts yet: the compiled scripts join them as raw data entries.
#include "CatContainer.h"
#include "PackageWriter.h"
#include "SampleData.h"

namespace sampledata {

void WriteEventScriptPackages(DataFolder& folder) {
    for (const char* path : {"System/AvsScript.cat", "System/AvsScriptJp.cat"}) {
        zodivtools::PackageWriter package;
        package.addType(CatContainer::TYPE_RAW_LAST);
        folder.write(path, package.write({}));
    }
}

}  // namespace sampledata
