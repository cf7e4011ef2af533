// The effect manager's five packages: effect descriptions in the resident
// package, the trail package's texture clusters (every name of the effect
// texture table, each its own colour), the arrow's texture, and the
// disposable and shader packages, which these descriptions do not use yet.
#include <string>

#include "BisManager.h"
#include "EffectKitWriter.h"
#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "EffectPictures.h"
#include "SampleData.h"

namespace sampledata {

namespace {

using platform::effectkit::EffectDescription;

EffectDescription Effect(const char* name, int32_t emitFrames, int32_t particleFrames, const char* texture) {
    EffectDescription effect;
    effect.name = name;
    effect.emitFrames = emitFrames;
    effect.particleFrames = particleFrames;
    effect.particlesPerFrame = 4;
    effect.texture = texture;
    return effect;
}

const EffectDescription kEffects[] = {
    Effect("2d_qtk_kiretu", 0, 30, "effect02"),      Effect("blood_hit00_red", 6, 20, "blood_00"),
    Effect("blood_hit00_white", 6, 20, "blood_00_white"), Effect("blood_drip_red", 1, 40, "blood_01"),
    Effect("blood_drip_white", 1, 40, "blood_01_white"),  Effect("hit_cool", 2, 15, "effect00"),
    Effect("vs_barrier", 600, 30, "effect14"),         Effect("vs_barrier_hit", 2, 12, "effect14a"),
    Effect("vs_barrier_break", 4, 24, "effect14b"),
};

// Four by four texels of one colour (0xAABBGGRR).
uint32_t Plain(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

bool AddTexture(zodivtools::PackageWriter& package, const char* name, uint32_t colour) {
    // The picture the name asks for; a plain square of the colour otherwise.
    const zodivtools::EffectPicture picture = zodivtools::MakeEffectPicture(name, colour);
    std::vector<uint8_t> file;
    if (zodivtools::WritePictureCluster(picture.m_width, picture.m_height, picture.m_texels.data(), file) !=
        Zodiv::PE_NOERR)
        return false;
    package.addFile(3, file, name);
    return true;
}

void WritePackage(DataFolder& folder, const zodivtools::PackageWriter& package, const std::string& file,
                  const char* name, const char* type) {
    const std::string path = "Effect/" + file;
    folder.write(path, package.write({}));
    folder.addFname("System", "SYSTEM", name, type, path);
}

}  // namespace

void WriteEffectData(DataFolder& folder) {
    // Texture clusters are laid out by the reflection: the engine runs while they are written.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Effect");
        return;
    }
    zodivtools::PackageWriter resident;
    for (const EffectDescription& effect : kEffects) {
        resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
    }
    WritePackage(folder, resident, "Bishamon_resident.cat", "Bishamon", "resident");

    zodivtools::PackageWriter disposable;
    disposable.addType(7);
    disposable.addType(8);
    WritePackage(folder, disposable, "Bishamon_disposable.cat", "Bishamon", "disposable");
    zodivtools::PackageWriter shader;
    shader.addType(8);
    shader.addType(9);
    WritePackage(folder, shader, "Bishamon_shader.cat", "Bishamon", "shader");

    zodivtools::PackageWriter kiseki;
    for (int32_t i = 0; i < EFFECT_TEXTURE_COUNT; ++i) {
        if (!AddTexture(kiseki, GetEffectTextureName(i), Plain(uint32_t(40 + 5 * i), uint32_t(200 - 4 * i), 128))) {
            folder.fail("Effect/Kiseki.cat");
            return;
        }
    }
    WritePackage(folder, kiseki, "Kiseki.cat", "Kiseki", "cat");

    zodivtools::PackageWriter arrow;
    if (!AddTexture(arrow, "yajirushi00", Plain(255, 220, 0))) {
        folder.fail("Effect/yajirushi.cat");
        return;
    }
    WritePackage(folder, arrow, "yajirushi.cat", "yajirushi", "cat");
}

}  // namespace sampledata
