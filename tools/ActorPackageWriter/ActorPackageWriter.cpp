#include "ActorPackageWriter.h"

#include "ActBinWriter.h"
#include "ActionDataCompiler.h"
#include "ModelDataWriter.h"
#include "PartTableWriter.h"
#include "PackageWriter.h"
#include "ZodivAnimationWriter.h"
#include "ZodivMeshWriter.h"

namespace {

std::vector<uint8_t> ActorMeshCluster(const zodivtools::PMeshSource& mesh, bool otherByteOrder) {
    zodivtools::PMeshClusterWriter writer(otherByteOrder);
    std::vector<uint8_t> file;
    if (writer.addMesh(mesh) != Zodiv::PE_NOERR || writer.write(file) != Zodiv::PE_NOERR) file.clear();
    return file;
}
}  // namespace

std::vector<uint8_t> WriteActorPackage(const ActorPackageSource& source, bool bigEndian) {
    zodivtools::PackageWriter package;
    for (const auto& model : source.m_models) package.addFile(1, model.second, model.first.c_str());
    for (const auto& motion : source.m_motions) package.addFile(2, motion.second, motion.first.c_str());
    for (const auto& blob : source.m_blobs) package.addFile(9, blob.second, blob.first.c_str());
    zodivtools::PackageWriter::Options options;
    options.m_bigEndian = bigEndian;
    return package.write(options);
}

ActorPackageSource MakeSampleHeroine(bool otherByteOrder) {
    ActorPackageSource source;
    source.m_models.emplace_back("kaz_body", ActorMeshCluster(zodivtools::MakeSkinnedStrip(170.0f, 4), otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("heroine"));
    source.m_blobs.emplace_back("SHK", WriteSwingBlock(MakeSampleSwingBlock()));
    source.m_blobs.emplace_back("SGB", zodivtools::WritePartTable({{"hair", {{0, 0}}}, {"body", {{-1, 1}}}},
                                                                  {{"head", {"hair"}}, {"torso", {"body"}}}));
    source.m_blobs.emplace_back("SKL", WriteSubBoneTable({{"walk", "base_figure"}, {"run", "base_tall"}}));
    return source;
}

ActorPackageSource MakeSampleEnemy(bool otherByteOrder) {
    ActorPackageSource source;
    source.m_models.emplace_back("PARTS_BODY", ActorMeshCluster(zodivtools::MakeBox(60.0f), otherByteOrder));
    source.m_models.emplace_back("PARTS_HEAD", ActorMeshCluster(zodivtools::MakeSphere(30.0f, 4, 6), otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("enemy"));
    return source;
}

ActorPackageSource MakeSampleProp(bool otherByteOrder) {
    ActorPackageSource source;
    source.m_models.emplace_back("crate", ActorMeshCluster(zodivtools::MakeBox(25.0f), otherByteOrder));
    source.m_blobs.emplace_back("ACT_BIN", CompileSampleActionData("prop"));
    return source;
}

ActorPackageSource MakeSampleMotions(bool otherByteOrder) {
    const zodivtools::PCharacterAnimationSource strip = zodivtools::MakeStripCharacterAnimation();
    ActorPackageSource source;
    const char* names[3] = {"walk", "run", "sprint"};
    for (uint32_t i = 0; i < 3; ++i) {
        zodivtools::PCharacterAnimationSource one = strip;
        one.m_clips = {strip.m_clips[i]};
        for (zodivtools::PGaitSource& gait : one.m_gaits) gait.m_clip = 0;
        one.m_idleClips[0] = one.m_idleClips[1] = 0;
        std::vector<uint8_t> file;
        if (zodivtools::WriteCharacterAnimationCluster(one, file, otherByteOrder) != Zodiv::PE_NOERR) file.clear();
        source.m_motions.emplace_back(names[i], file);
    }
    return source;
}
