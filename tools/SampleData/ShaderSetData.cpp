// The drawing layer's boot data: the 35 clusters of the shader set, named
// under "BASIC_SHADER" in index order, and the "BASE_BONE" actor package of
// base-bone clusters.
#include <string>

#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "SampleData.h"
#include "ShaderCtrl.h"
#include "ShaderSetWriter.h"

namespace sampledata {

namespace {

// Two base bones of a standing figure, in centimetres.
const std::vector<zodivtools::BaseBoneNode> kBaseFigure = {
    {"hips", {0.0f, 95.0f, 0.0f}}, {"spine", {0.0f, 110.0f, 0.0f}}, {"head", {0.0f, 160.0f, 0.0f}}};
const std::vector<zodivtools::BaseBoneNode> kBaseTall = {
    {"hips", {0.0f, 102.0f, 0.0f}}, {"spine", {0.0f, 118.0f, 0.0f}}, {"head", {0.0f, 172.0f, 0.0f}}};

void WriteShaders(DataFolder& folder) {
    for (int32_t i = 0; i < vor::zodiv::SHADER_SET_SIZE; ++i) {
        const std::string name = (i < 10 ? "basic_0" : "basic_") + std::to_string(i);
        const std::string path = "Shader/" + name + ".clu";
        std::vector<uint8_t> file;
        const zodivtools::BasicShader kind = zodivtools::SampleShaderKind(i);
        // Post-process passes and trails draw in passes of their own types.
        const Zodiv::PRendering::PSceneRenderPassType& type =
            zodivtools::IsPostProcessShader(kind) ? vor::zodiv::GetPostProcessPassType()
            : zodivtools::IsTraceShader(kind)     ? vor::zodiv::GetTracePassType()
                                                  : zodivtools::IsNoZWriteShader(kind) ? vor::zodiv::GetNoZWritePassType()
                                                  : vor::zodiv::GetPolyBasePassType();
        if (zodivtools::WriteBasicShaderCluster(kind, type, file) != Zodiv::PE_NOERR) {
            folder.fail(path);
            continue;
        }
        folder.write(path, file);
        folder.addFname("Shader", "BASIC_SHADER", name, "clu", path);
    }
}

void WriteBaseBones(DataFolder& folder) {
    const char* path = "Actor/BASE_BONE.cat";
    zodivtools::PackageWriter package;
    for (const auto& [name, nodes] : {std::pair{"base_figure", &kBaseFigure}, std::pair{"base_tall", &kBaseTall}}) {
        std::vector<uint8_t> file;
        if (zodivtools::WriteBaseBoneCluster(*nodes, file) != Zodiv::PE_NOERR) {
            folder.fail(path);
            return;
        }
        package.addFile(1, file, name);
    }
    folder.write(path, package.write({}));
    folder.addFname("Actor", "ACTOR", "BASE_BONE", "cat", path);
}

}  // namespace

void WriteShaderSetData(DataFolder& folder) {
    // The reflection lays the objects out: the engine runs while they are written.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Shader");
        return;
    }
    WriteShaders(folder);
    WriteBaseBones(folder);
    Zodiv::TerminateEngine();
}

}  // namespace sampledata
