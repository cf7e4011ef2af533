/*
 * Builds named particle effects in code and appends them to a list the caller owns. Each effect
 * here holds a single node: LookGlow fills in a steady emitter, LookBurst may turn a copy of it
 * into a short burst, and LookEffect puts the name on it. Blood and smoke start from the same glow
 * and then override its blending, so a change to LookGlow reaches every effect below. Nothing is
 * shared between calls, and the order of effects matters only as list order.
 */
#include "LookEffectData.h"

#include <string>

namespace sampledata {

namespace {

using platform::effectkit::EffectDescription;
using platform::effectkit::NodeDescription;
namespace kit = platform::effectkit;

// Colour as floats, 1.0 being full, unlike the packed 0xAABBGGRR values of the picture data. In
// LookGlow the alpha is only the starting one.
struct LookColour {
    float r, g, b, a;
};

// A glow that keeps emitting until stopped: particles rising slowly and
// fading, added over the scene.
NodeDescription LookGlow(const char* texture, int32_t life, int32_t perFrame, float size0, float size1, LookColour from,
                         float rise) {
    // Fields not assigned below, gravity and drawKind among them, keep the value NodeDescription
    // starts with; callers that need another set it on the returned node.
    NodeDescription node;
    node.texture = texture;
    node.emitFrames = 600;
    node.particleFrames = life;
    node.particlesPerFrame = perFrame;
    node.startSize = size0;
    node.endSize = size1;
    // Only alpha changes over a particle's life: anger goes from (1, 0.25, 0.1, 0.8) to (1, 0.25,
    // 0.1, 0), so the tint holds while it fades.
    const float start[4] = {from.r, from.g, from.b, from.a}, end[4] = {from.r, from.g, from.b, 0.0f};
    for (int i = 0; i < 4; ++i) {
        node.startColour[i] = start[i];
        node.endColour[i] = end[i];
    }
    node.velocity[1] = rise;
    node.spread = 0.6f;
    node.flags = kit::NODE_MODE_SET | kit::NODE_TWO_SIDED;
    node.mode = 2;
    node.blend = 2;
    return node;
}

// A burst: emitted over a few frames, then gone.
NodeDescription LookBurst(NodeDescription node, int32_t frames, float speed) {
    // The node came by value, so the caller's glow is untouched. Speed replaces the rise given to
    // LookGlow, which is why burst callers pass 0 there.
    node.emitFrames = frames;
    node.velocity[1] = speed;
    node.spread = 1.0f;
    return node;
}

EffectDescription LookEffect(const std::string& name, std::vector<NodeDescription> nodes) {
    EffectDescription effect;
    effect.name = name;
    effect.nodes = std::move(nodes);
    return effect;
}

// Blood looks in the three colours the blood-colour option swaps "red" for.
void AddLookBlood(std::vector<EffectDescription>& effects, const char* colourName, LookColour colour) {
    // Held as a std::string so that the comparison with "red" looks at the characters, not at
    // pointers.
    const std::string suffix = colourName;
    // Red has the unsuffixed texture: "red" gives "blood_00", "white" gives "blood_00_white". A
    // further colour therefore needs a texture of that name.
    const std::string texture = suffix == "red" ? "blood_00" : "blood_00_" + suffix;
    NodeDescription drop = LookGlow(texture.c_str(), 20, 2, 0.2f, 0.05f, colour, -0.02f);
    // Replaces the additive pair from LookGlow. Added light can only brighten, so the black look
    // at 0.08 would hardly show. The three nodes copied from this one inherit the setting.
    drop.mode = 0;
    drop.blend = 1;
    drop.gravity = -0.004f;
    effects.push_back(LookEffect("blood_divide_" + suffix, {drop}));
    NodeDescription drain = drop;
    drain.velocity[1] = -0.05f;  // drawn down into the body
    drain.gravity = 0.0f;
    effects.push_back(LookEffect("blood_recovery_drain_" + suffix, {drain}));
    NodeDescription thin = drain;
    // Half the drain's starting size of 0.2; the end size stays 0.05.
    thin.startSize = 0.1f;
    effects.push_back(LookEffect("blood_recovery_drain_s_" + suffix, {thin}));
    NodeDescription aura = drop;
    // Copied from drop, not drain, so the fall must be undone here: a slight upward velocity and
    // no gravity.
    aura.velocity[1] = 0.01f;
    aura.gravity = 0.0f;
    aura.particleFrames = 30;
    effects.push_back(LookEffect("blood_recovery_aura_" + suffix, {aura}));
}

}  // namespace

// Appends 32 effects and leaves existing entries alone. Names are not checked for duplicates, so a
// second call on the same list would add them all again.
void AddLookEffects(std::vector<EffectDescription>& effects) {
    const LookColour anger = {1.0f, 0.25f, 0.1f, 0.8f}, drive = {0.9f, 0.1f, 0.2f, 0.8f}, cool = {0.6f, 0.8f, 1.0f, 1.0f};
    effects.push_back(LookEffect("enemy_angry_body", {LookGlow("effect14", 24, 2, 0.4f, 0.8f, anger, 0.02f)}));
    effects.push_back(LookEffect("pl_bousou_drive", {LookGlow("effect14", 20, 1, 0.3f, 0.5f, drive, 0.03f)}));
    effects.push_back(LookEffect("pl_bousou_drive2", {LookGlow("effect00", 30, 2, 0.6f, 1.2f, drive, 0.01f)}));
    // The transformation's aura takes its colour from the line: white here.
    const LookColour white = {1.0f, 1.0f, 1.0f, 0.8f};
    effects.push_back(LookEffect("pl_ddbouga_drive", {LookGlow("effect14", 20, 1, 0.3f, 0.5f, white, 0.03f)}));
    effects.push_back(LookEffect("pl_ddbouga_drive2", {LookGlow("effect00", 30, 2, 0.6f, 1.2f, white, 0.01f)}));
    // 12 particles a frame over 3 frames make a burst of 36, moving at 0.08 instead of the 0.0
    // passed to LookGlow.
    effects.push_back(LookEffect("pl_ddbouga_end", {LookBurst(LookGlow("effect00", 24, 12, 0.4f, 1.6f, white, 0.0f), 3, 0.08f)}));
    effects.push_back(LookEffect("pl_cool_light", {LookGlow("spark", 12, 2, 0.2f, 0.05f, cool, 0.0f)}));
    effects.push_back(LookEffect("pl_cool_light2", {LookBurst(LookGlow("spark", 16, 10, 0.3f, 0.05f, cool, 0.0f), 2, 0.1f)}));
    const LookColour fire = {1.0f, 0.5f, 0.1f, 1.0f}, rampage = {0.8f, 0.1f, 0.3f, 1.0f};
    effects.push_back(LookEffect("enemy_dead_fire", {LookGlow("effect14", 30, 3, 0.4f, 0.1f, fire, 0.05f)}));
    effects.push_back(LookEffect("enemy_dead_bousou", {LookGlow("effect14", 30, 4, 0.6f, 0.1f, rampage, 0.06f)}));
    effects.push_back(LookEffect("com_explotion00", {LookBurst(LookGlow("effect00", 30, 20, 0.5f, 2.0f, fire, 0.0f), 4, 0.15f)}));
    effects.push_back(LookEffect("keyitem", {LookGlow("spark", 20, 1, 0.15f, 0.3f, {1.0f, 0.9f, 0.5f, 1.0f}, 0.0f)}));
    // Grey smoke drops the additive pair as the blood does, so that it does not simply brighten
    // what is behind it.
    NodeDescription smoke = LookGlow("effect00", 30, 2, 0.3f, 1.0f, {0.7f, 0.7f, 0.7f, 0.5f}, 0.02f);
    smoke.mode = 0;
    smoke.blend = 1;
    effects.push_back(LookEffect("com_smoke00", {smoke}));
    // The boomerang's charge: a burst, then a glow of the level's colour.
    effects.push_back(LookEffect("hinata_boomerang_charge_f",
                                 {LookBurst(LookGlow("spark", 12, 16, 0.3f, 0.05f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f), 2, 0.12f)}));
    // One glow per level, alike except for name and colour; a new level needs only a row here.
    const std::pair<const char*, LookColour> charges[] = {{"hinata_boomerang_charge_g", {0.3f, 1.0f, 0.4f, 1.0f}},
                                                          {"hinata_boomerang_charge_y", {1.0f, 0.9f, 0.2f, 1.0f}},
                                                          {"hinata_boomerang_charge_r", {1.0f, 0.25f, 0.2f, 1.0f}},
                                                          {"hinata_boomerang_charge_p", {0.8f, 0.3f, 1.0f, 1.0f}},
                                                          {"hinata_boomerang_charge_s", {0.85f, 0.9f, 1.0f, 1.0f}}};
    for (const auto& [name, colour] : charges)
        effects.push_back(LookEffect(name, {LookGlow("spark", 16, 2, 0.25f, 0.1f, colour, 0.0f)}));
    // The whip's strike above its ground squares.
    NodeDescription lash = LookBurst(LookGlow("effect14", 24, 16, 0.4f, 1.4f, {0.9f, 0.8f, 1.0f, 1.0f}, 0.0f), 3, 0.1f);
    lash.drawKind = 5;  // lies flat
    effects.push_back(LookEffect("vs_whip", {lash}));
    // Each call adds four effects, and the colour word ends their names, so it must match the word
    // used when they are looked up.
    AddLookBlood(effects, "red", {0.7f, 0.0f, 0.0f, 1.0f});
    AddLookBlood(effects, "white", {0.95f, 0.95f, 0.95f, 1.0f});
    AddLookBlood(effects, "black", {0.08f, 0.08f, 0.08f, 1.0f});
}

}  // namespace sampledata
