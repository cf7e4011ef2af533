// The event-script packages the boot task loads by their fixed paths. The
// scripts are compiled from their text form under SampleData/AvsScript (the
// folders mirror the script folders the game names) and join the package as
// raw data entries named by their base name, which is how the runner finds
// them. The second package is loaded but never searched: it stays empty.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AvsScriptCompiler.h"
#include "CatContainer.h"
#include "PackageWriter.h"
#include "SampleData.h"

namespace sampledata {

namespace {

constexpr int32_t kScriptType = CatContainer::TYPE_RAW_LAST;

std::vector<std::filesystem::path> ScriptSources() {
    std::vector<std::filesystem::path> sources;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(KZR_SAMPLE_SCRIPT_DIR, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".txt") sources.push_back(it->path());
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

}  // namespace

void WriteEventScriptPackages(DataFolder& folder) {
    zodivtools::PackageWriter package;
    package.addType(kScriptType);
    bool compiled = true;
    for (const std::filesystem::path& source : ScriptSources()) {
        std::vector<uint8_t> script;
        std::string error;
        std::ifstream file(source, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (!file || !avstools::CompileScript(text, script, &error)) {
            folder.fail(source.filename().string() + (error.empty() ? "" : ": " + error));
            compiled = false;
            continue;
        }
        package.addFile(kScriptType, script, source.stem().string().c_str());
    }
    if (compiled) folder.write("System/AvsScript.cat", package.write({}));
    else folder.fail("System/AvsScript.cat");

    zodivtools::PackageWriter empty;
    empty.addType(kScriptType);
    folder.write("System/AvsScriptJp.cat", empty.write({}));
}

}  // namespace sampledata
