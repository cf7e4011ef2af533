// Writes the seed corpora of the package, archive and file-name-table fuzz
// targets with the project's writers: fuzz_seeds <folder> makes
// <folder>/package, <folder>/dlc and <folder>/fnames.
#include <cstdio>
#include <string>
#include <vector>

#include "CatContainer.h"
#include "ClusterFixture.h"
#include "FnameWriter.h"
#include "PackageWriter.h"
#include "ZodivClusterWriter.h"

namespace {

using zodivtools::PackageWriter;

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

PackageWriter Sample() {
    PackageWriter package;
    package.addFile(1, testsupport::MakeClusterFile(10), "body");
    package.addFile(3, testsupport::MakeClusterFile(30, true), "skin");
    std::vector<uint8_t> empty;
    zodivtools::PClusterWriter().write(empty);  // loads without any class
    package.addFile(4, empty, "bare");
    package.addFile(7, Bytes("gamma"), "ev");
    package.addFile(9, Bytes("alpha"), "ev");
    package.addFile(9, {}, "empty");
    package.addSharedClusterList({"shared/common.clu", "shared/other.clu"});
    return package;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    int seed = 0;
    auto put = [&](const std::string& folder, const std::vector<uint8_t>& bytes) {
        ok = zodivtools::WriteBytes(root + "/" + folder + "/seed" + std::to_string(seed++), bytes) && ok;
    };

    for (bool bigEndian : {false, true}) {
        for (bool names : {false, true}) put("package", Sample().write({bigEndian, names}));
    }
    PackageWriter empty;
    put("package", empty.write({}));
    PackageWriter raw;
    raw.addFile(5, Bytes("just raw data"));
    raw.addType(CatContainer::TYPE_RAW_LAST);
    put("package", raw.write({true, false}));

    zodivtools::DlcArchiveWriter archive;
    archive.addPackage("other", raw.write({}));
    archive.addPackage("fuzzpack", Sample().write({false, true}));
    put("dlc", archive.write());

    zodivtools::FnameWriter sound;
    sound.add("SOUND", "system", "ACF", "sound/system.acf");
    sound.add("SOUND", "se_menu", "ACB", "sound/se_menu.acb");
    sound.add("SOUND", "se_menu", "AWB", "sound/se_menu.awb");
    sound.add("Text", "TextBank", "CAT", "../../System/TextBank.cat");
    put("fnames", sound.write());
    zodivtools::FnameWriter shortNames(8);
    shortNames.add("2D", "title", "DDS", "2d/title.dds");
    shortNames.add("Text", "TextBank", "CAT", "System/Text.Bank.cat");
    put("fnames", shortNames.write());

    if (!ok) std::fprintf(stderr, "could not write every seed below %s\n", root.c_str());
    return ok ? 0 : 1;
}
