// The effect manager's five packages: effects in the resident package (blood,
// hits and hard-body sparks, weapon charges, barriers and the QTE crack on the screen; particles, meshes and child
// effects), their textures and meshes in the disposable package, the kit's
// programs in the shader package, the trail package's texture clusters
// (every name of the effect texture table, drawn as its name asks) and the
// arrow's model and texture.
#include <string>
#include <vector>

#include "BisManager.h"
#include "EffectKitWriter.h"
#include "Engine/ZodivEngine.h"
#include "PackageWriter.h"
#include "PictureWriter.h"
#include "EffectPictures.h"
#include "LookEffectData.h"
#include "SampleData.h"
#include "ZodivSceneWriter.h"

namespace sampledata {

namespace {

using platform::effectkit::EffectDescription;
using platform::effectkit::NodeDescription;
namespace kit = platform::effectkit;

// The members stand in the order of a node's colour arrays, so r, g, b, a become elements 0 to 3.
struct Rgba {
    float r, g, b, a;
};

// Builds the base node that Spray, Additive and Mesh then alter. Size and colour are given as a
// start and an end value; passing the same value twice holds them steady. Whatever is not set here
// keeps the default of NodeDescription.
NodeDescription Particles(const char* texture, int32_t emit, int32_t life, int32_t perFrame, float size0, float size1,
                          Rgba from, Rgba to) {
    NodeDescription node;
    node.texture = texture;
    node.emitFrames = emit;
    node.particleFrames = life;
    node.particlesPerFrame = perFrame;
    node.startSize = size0;
    node.endSize = size1;
    const float start[4] = {from.r, from.g, from.b, from.a}, end[4] = {to.r, to.g, to.b, to.a};
    for (int i = 0; i < 4; ++i) {
        node.startColour[i] = start[i];
        node.endColour[i] = end[i];
    }
    // Mode 0 goes in together with the flag that marks the mode as set. Additive relies on this:
    // it changes mode and blend but leaves the flags alone.
    node.flags = kit::NODE_MODE_SET | kit::NODE_TWO_SIDED;
    node.mode = 0;
    return node;
}

// Takes the node by value and returns the changed copy, so calls can be nested around Particles or
// Mesh. Only the second velocity component is written. A negative gravity works against a positive
// speed, as in the blood effects.
NodeDescription Spray(NodeDescription node, float speed, float spread, float gravity) {
    node.velocity[1] = speed;
    node.spread = spread;
    node.gravity = gravity;
    return node;
}

// Expects a node that came through Particles, since the mode flag is not set here.
NodeDescription Additive(NodeDescription node) {
    node.mode = 2;
    node.blend = 2;
    return node;
}

// A mesh node is a particle node without a texture, one per frame, with constant size and colour.
// The extra flags are or-ed in so that those from Particles survive.
NodeDescription Mesh(const char* mesh, int32_t emit, int32_t life, float size, Rgba colour) {
    NodeDescription node = Particles("", emit, life, 1, size, size, colour, colour);
    node.type = kit::NODE_MESH;
    node.reference = mesh;
    node.flags |= kit::NODE_FLAG_LIT | kit::NODE_DEPTH_WRITE;
    return node;
}

// Refers to another effect by its name and starts from a default node, so it carries no texture,
// size or colour of its own. The name must match one given to Effect, as "hit_ring" does for
// "hit_cool".
NodeDescription Child(const char* effect) {
    NodeDescription node;
    node.type = kit::NODE_CHILD;
    node.reference = effect;
    return node;
}

// The name has to be copied into the effect: several callers pass the c_str() of a temporary
// string that is gone once their statement ends.
EffectDescription Effect(const char* name, std::vector<NodeDescription> nodes) {
    EffectDescription effect;
    effect.name = name;
    effect.nodes = std::move(nodes);
    return effect;
}

// The usual end colour of a fade: white with no alpha, so a tinted particle also pales while it
// vanishes.
constexpr Rgba kClear = {1.0f, 1.0f, 1.0f, 0.0f};

// Blood in its three colours: "red" names are swapped by the blood-colour option.
void AddBlood(std::vector<EffectDescription>& effects, const char* suffix, const std::string& texture, Rgba colour) {
    // Blood keeps its own tint down to zero alpha; ending at kClear would turn red or black drops
    // whitish as they fade.
    const Rgba faded = {colour.r, colour.g, colour.b, 0.0f};
    const std::string s = suffix;
    effects.push_back(Effect(("blood_hit00_" + s).c_str(),
                             {Spray(Particles(texture.c_str(), 0, 24, 12, 0.25f, 0.1f, colour, faded), 0.08f, 1.0f, -0.006f)}));
    effects.push_back(Effect(("blood_parts00_" + s).c_str(),
                             {Spray(Mesh("blood_drop", 0, 30, 0.08f, colour), 0.1f, 0.8f, -0.008f)}));
    effects.push_back(Effect(("blood_reload_" + s).c_str(),
                             {Spray(Particles(texture.c_str(), 4, 16, 3, 0.15f, 0.05f, colour, faded), 0.05f, 0.6f, -0.004f)}));
    effects.push_back(Effect(("blood_drip_" + s).c_str(),
                             {Spray(Particles(texture.c_str(), 1, 40, 1, 0.1f, 0.1f, colour, faded), 0.0f, 0.0f, -0.002f)}));
}

// Builds the whole list afresh on each call. The order of the vector is the order in which
// WriteEffectData adds the entries to the resident package.
std::vector<EffectDescription> Effects() {
    std::vector<EffectDescription> effects;
    AddBlood(effects, "red", "blood_00", {0.7f, 0.0f, 0.0f, 1.0f});
    AddBlood(effects, "white", "blood_00_white", {0.95f, 0.95f, 0.95f, 1.0f});
    AddBlood(effects, "black", "blood_00_black", {0.08f, 0.08f, 0.08f, 1.0f});
    NodeDescription crack = Particles("effect02", 0, 45, 1, 420.0f, 480.0f, {1, 1, 1, 1}, kClear);
    crack.depthFunc = 7;  // always: over the scene
    effects.push_back(Effect("2d_qtk_kiretu", {crack}));
    NodeDescription flash = Additive(Particles("", 0, 12, 1, 1200.0f, 1200.0f, {1, 1, 1, 0.8f}, kClear));
    flash.depthFunc = 7;
    effects.push_back(Effect("2d_flash", {flash}));
    NodeDescription ring = Additive(Particles("effect00", 0, 15, 1, 0.2f, 1.2f, {1, 0.9f, 0.5f, 1}, kClear));
    ring.drawKind = 5;
    effects.push_back(Effect("hit_ring", {ring}));
    NodeDescription sparks = Additive(Spray(Particles("spark", 2, 15, 6, 0.12f, 0.02f, {1, 0.8f, 0.3f, 1}, kClear), 0.15f, 0.9f, 0.0f));
    sparks.drawKind = 1;
    effects.push_back(Effect("hit_cool", {sparks, Child("hit_ring")}));
    // The emit and life counts passed here are replaced below: one long-lived cube is wanted, not
    // a new one each frame, whose translucent layers would pile up.
    NodeDescription shell = Mesh("cube", 600, 30, 1.6f, {0.4f, 0.6f, 1.0f, 0.35f});
    // Mesh turns depth writing on. With an alpha of 0.35 the shell must not write depth, or it
    // could hide the glow drawn behind its faces.
    shell.flags &= ~kit::NODE_DEPTH_WRITE;
    shell.emitFrames = 1;
    shell.particleFrames = 600;
    // Emission runs for 600 frames, the same span as the shell's life, so both parts of the
    // barrier last about equally long.
    NodeDescription glow = Additive(Spray(Particles("effect14", 600, 30, 1, 0.3f, 0.6f, {0.4f, 0.6f, 1, 1}, kClear), 0.03f, 1.0f, 0.0f));
    effects.push_back(Effect("vs_barrier", {shell, glow}));
    effects.push_back(Effect("vs_barrier_hit", {Additive(Spray(Particles("effect14", 2, 12, 8, 0.2f, 0.05f, {0.6f, 0.8f, 1, 1}, kClear), 0.12f, 1.0f, 0.0f))}));
    // A hit on a hard body throws sparks instead of the attack's own spark.
    NodeDescription hibana = Additive(Spray(Particles("spark", 2, 12, 10, 0.1f, 0.02f, {1, 0.95f, 0.7f, 1}, kClear), 0.2f, 1.0f, -0.01f));
    hibana.drawKind = 1;
    effects.push_back(Effect("hit_hibana", {hibana}));
    // The weapon charge at the hand: a burst on each new level, then the
    // level's glow until it is stopped.
    effects.push_back(Effect("hinata_boomerang_charge_f",
                             {Additive(Particles("effect00", 0, 18, 1, 0.1f, 0.9f, {1, 1, 1, 1}, kClear))}));
    const struct {
        const char* m_name;
        Rgba m_colour;
    } charges[] = {{"hinata_boomerang_charge_g", {0.3f, 1.0f, 0.4f, 1}}, {"hinata_boomerang_charge_y", {1.0f, 0.9f, 0.2f, 1}},
                   {"hinata_boomerang_charge_r", {1.0f, 0.25f, 0.2f, 1}}, {"hinata_boomerang_charge_p", {0.7f, 0.3f, 1.0f, 1}},
                   {"hinata_boomerang_charge_s", {0.85f, 0.9f, 1.0f, 1}}};
    // The five levels differ in name and colour only. The long emission keeps the glow alive until
    // the game stops it.
    for (const auto& charge : charges)
        effects.push_back(Effect(charge.m_name, {Additive(Spray(Particles("effect14", 600, 20, 2, 0.15f, 0.05f, charge.m_colour, kClear),
                                                                0.02f, 1.0f, 0.0f))}));
    effects.push_back(Effect("vs_barrier_break", {Spray(Mesh("cube", 0, 24, 0.2f, {0.4f, 0.6f, 1.0f, 1.0f}), 0.2f, 1.0f, -0.01f),
                                                  Child("vs_barrier_hit")}));
    AddLookEffects(effects);
    // The quick-time prompts' sprites, held over the scene while a prompt
    // waits, and the burst of each once its input came.
    for (const char* prompt : {"2d_ui_touch", "2d_ui_p_in", "2d_ui_p_out", "2d_ui_arrow"}) {
        // Each particle lives two frames while a new one comes every frame, so the sprite shows no
        // gap and goes soon after emission ends. Equal start and end values keep it from pulsing.
        NodeDescription sprite = Particles("effect00", 600, 2, 1, 140.0f, 140.0f, {1, 1, 1, 0.9f}, {1, 1, 1, 0.9f});
        sprite.depthFunc = 7;
        effects.push_back(Effect(prompt, {sprite}));
        NodeDescription done = Additive(Particles("effect00", 0, 20, 1, 140.0f, 260.0f, {1, 0.9f, 0.4f, 1}, kClear));
        done.depthFunc = 7;
        effects.push_back(Effect((std::string(prompt) + "_ok").c_str(), {done}));
    }
    // The field items' lights: a consumable's white, the orbs' red and yellow.
    const struct {
        const char* m_name;
        Rgba m_colour;
    } lights[] = {{"item", {1, 1, 1, 1}}, {"redorb", {1, 0.2f, 0.1f, 1}}, {"yelloworb", {1, 0.9f, 0.2f, 1}}};
    for (const auto& light : lights)
        effects.push_back(Effect(light.m_name, {Additive(Particles("effect14", 6000, 20, 1, 12.0f, 6.0f, light.m_colour, kClear))}));
    return effects;
}

// Four by four texels of one colour (0xAABBGGRR).
uint32_t Plain(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

// A soft round spot: white, its alpha falling from the centre.
std::vector<uint8_t> Spot(uint32_t colour) {
    constexpr uint32_t kEdge = 16;
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < kEdge; ++y) {
        for (uint32_t x = 0; x < kEdge; ++x) {
            // Maps texel centres to the range -1 to 1: x = 0 gives -0.9375 and x = 15 gives
            // 0.9375, so the spot is symmetric and its middle lies between texels 7 and 8.
            const float dx = (float(x) + 0.5f) / kEdge * 2.0f - 1.0f, dy = (float(y) + 0.5f) / kEdge * 2.0f - 1.0f;
            const float d = dx * dx + dy * dy;
            // d is the squared distance, so no root is needed. At x = y = 8 it is 0.0078, which
            // gives alpha 253; in the corner it is 1.76. Without the clamp the alpha there would
            // be negative, and converting that to a byte is undefined.
            const float alpha = d >= 1.0f ? 0.0f : 1.0f - d;
            // Takes the low byte first, which yields red, green, blue from the layout Plain
            // builds. The colour's own alpha byte is dropped in favour of the computed one.
            for (int c = 0; c < 3; ++c) texels.push_back(uint8_t(colour >> (8 * c)));
            texels.push_back(uint8_t(alpha * 255.0f));
        }
    }
    return tools::effectkit::WriteTextureFile(kEdge, kEdge, texels);
}

// Returns false with the package unchanged if the cluster cannot be written; the caller reports
// the failure and gives up that package.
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

// Writes the package and lists it under the same path, so the name table and the file cannot
// disagree.
void WritePackage(DataFolder& folder, const zodivtools::PackageWriter& package, const std::string& file,
                  const char* name, const char* type) {
    const std::string path = "Effect/" + file;
    folder.write(path, package.write({}));
    folder.addFname("System", "SYSTEM", name, type, path);
}

}  // namespace

// A failure ends the function at once: packages written before it stay, later ones are not
// attempted. If the trail textures fail, the arrow is not written either.
void WriteEffectData(DataFolder& folder) {
    // Texture clusters are laid out by the reflection: the engine runs while they are written.
    if (Zodiv::InitializeEngine() != Zodiv::PE_NOERR) {
        folder.fail("Effect");
        return;
    }
    zodivtools::PackageWriter resident;
    for (const EffectDescription& effect : Effects()) {
        resident.addFile(9, tools::effectkit::WriteEffectDescription(effect), effect.name.c_str());
    }
    WritePackage(folder, resident, "Bishamon_resident.cat", "Bishamon", "resident");

    zodivtools::PackageWriter disposable;
    // Both names hold the same white cube. White leaves the tint to the colour in the mesh node,
    // so one "blood_drop" serves all three blood colours.
    disposable.addFile(7, tools::effectkit::WriteCubeMesh(0xFFFFFFFFu), "cube");
    disposable.addFile(7, tools::effectkit::WriteCubeMesh(0xFFFFFFFFu), "blood_drop");
    // These names must cover the textures that Effects() asks for. The blood textures are all
    // white because the node's colour does the tinting.
    const std::pair<const char*, uint32_t> textures[] = {
        {"blood_00", Plain(255, 255, 255)}, {"blood_00_white", Plain(255, 255, 255)},
        {"blood_00_black", Plain(255, 255, 255)}, {"effect00", Plain(255, 240, 200)},
        {"effect02", Plain(255, 255, 255)}, {"effect14", Plain(200, 220, 255)}, {"spark", Plain(255, 230, 160)},
    };
    for (const auto& [name, colour] : textures) disposable.addFile(8, Spot(colour), name);
    WritePackage(folder, disposable, "Bishamon_disposable.cat", "Bishamon", "disposable");
    zodivtools::PackageWriter shader;
    tools::effectkit::AddKitPrograms([&shader](int32_t type, const std::vector<uint8_t>& bytes) { shader.addFile(type, bytes); });
    WritePackage(folder, shader, "Bishamon_shader.cat", "Bishamon", "shader");

    zodivtools::PackageWriter kiseki;
    for (int32_t i = 0; i < EFFECT_TEXTURE_COUNT; ++i) {
        // The fallback colour shifts with the index so that plain squares can be told apart: entry
        // 0 is (40, 200, 128), entry 10 is (90, 160, 128). Plain does not mask its channels, so
        // red fits its byte only up to index 43.
        if (!AddTexture(kiseki, GetEffectTextureName(i), Plain(uint32_t(40 + 5 * i), uint32_t(200 - 4 * i), 128))) {
            folder.fail("Effect/Kiseki.cat");
            return;
        }
    }
    WritePackage(folder, kiseki, "Kiseki.cat", "Kiseki", "cat");

    // The stage's guide arrow and its texture.
    zodivtools::PackageWriter arrow;
    const zodivtools::PSceneSource arrowModel = zodivtools::MakeGuideArrowScene();
    std::vector<uint8_t> model;
    if (zodivtools::WriteSceneCluster(arrowModel, model) != Zodiv::PE_NOERR ||
        !AddTexture(arrow, "yajirushi00", Plain(255, 220, 0))) {
        folder.fail("Effect/yajirushi.cat");
        return;
    }
    arrow.addFile(1, model, "yajirushi");
    WritePackage(folder, arrow, "yajirushi.cat", "yajirushi", "cat");
}

}  // namespace sampledata
