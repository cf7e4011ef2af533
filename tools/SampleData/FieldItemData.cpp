// The field items' packages: one per model name of the item kinds, listed
// in the file-name group "Item" that the item control reads.
#include "ActorPackageWriter.h"
#include "Engine/ZodivEngine.h"
#include "ItemModels.h"
#include "SampleData.h"

namespace sampledata {

void WriteFieldItemData(DataFolder& folder) {
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Item");
        return;
    }
    for (const char* name : SampleItemModelNames()) {
        const std::string path = std::string("Item/") + name + ".cat";
        folder.write(path, WriteActorPackage(MakeSampleItemModel(name), false));
        folder.addFname("item", "Item", name, "cat", path);
    }
}

}  // namespace sampledata
