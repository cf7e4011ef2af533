// Fuzz target of additional-content archives: unscrambled, the package of
// the seeds' name found in the directory, its container checked and read.
// Registering a container is the package target's part.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CatContainer.h"
#include "DlcImage.h"
#include "FuzzPackages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        fuzzsupport::SilenceEngineOutput();
        return true;
    }();
    (void)s_started;
    if (size > 0xFFFFFFFFu) return 0;
    std::vector<uint8_t> image(data, data + size);
    const uint32_t length = static_cast<uint32_t>(size);
    DescrambleDlcImage(image.data(), length);
    uint32_t offset = 0;
    if (FindDlcPackage(image.data(), length, vor::CalcNameHash("fuzzpack"), &offset) != nullptr) return 0;
    if (CatContainer::Open(image.data() + offset, length - offset, "fuzz.dlc") != Zodiv::PE_NOERR) return 0;
    fuzzsupport::ReadContainer(image.data() + offset);
    return 0;
}
