#pragma once
// Writes the package of one actor kind: its model clusters (type 1; the
// "PARTS_" ones for a kind made of part models), motion clusters (type 2)
// and raw blobs (type 9: "ACT_BIN", "SHK", "SGB", "SKL"), in either byte
// order. Samples: a heroine, an enemy of parts and a prop, their models made
// from generated meshes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ZodivMatrix.h"

struct ActorPackageSource {
    using Named = std::pair<std::string, std::vector<uint8_t>>;
    std::vector<Named> m_models;
    std::vector<Named> m_motions;
    std::vector<Named> m_blobs;
    std::vector<Named> m_textures;  // texture entries (picture clusters)
};

std::vector<uint8_t> WriteActorPackage(const ActorPackageSource& source, bool bigEndian);

// A skinned strip model, action data of a player (radius 40, height 170, hit
// group 1) and the three raw blobs: the sample swing block, a part table
// (part "hair" = segment 0 of mesh 0, "body" = the whole mesh 1, group
// "head" = "hair", "torso" = "body") and a sub-bone table ("walk" on "base_figure", "run" on
// "base_tall").
ActorPackageSource MakeSampleHeroine(bool otherByteOrder = false);
// Two part models, "PARTS_BODY" (a box) then "PARTS_HEAD" (a sphere), and
// action data of a large enemy (kind id 24, hit group 2).
ActorPackageSource MakeSampleEnemy(bool otherByteOrder = false);
// The sample enemy with two piece models to sever, "LOSTPARTS_ARML" (a box)
// and "LOSTPARTS_HEAD" (a sphere), and two collision clusters of one box
// body each, "LOSTPARTS_COLL_SHIELD" (half size 10) before
// "LOSTPARTS_COLL_HEAD" (half size 20) in entry order (the collision is
// written in this machine's byte order).
ActorPackageSource MakeSampleSeveringEnemy(bool otherByteOrder = false);
// The same part models with the action data of an enemy that guards and
// counters (kind id 40, hit group 2; "guard_enemy.act" names its marked
// actions).
ActorPackageSource MakeSampleGuardEnemy(bool otherByteOrder = false);
// A child motion package: three motion clusters, "walk", "run" and "sprint",
// each holding one clip of the strip's sample animation (written while the
// engine runs).
ActorPackageSource MakeSampleMotions(bool otherByteOrder = false);
// The same motions made on another bind pose: each motion cluster carries
// these scene nodes (a local matrix per joint name) beside its clip.
ActorPackageSource MakeSampleBoundMotions(const std::vector<std::pair<std::string, Vectormath::Aos::Matrix4>>& nodes);
// The sample enemy's motion package ("en_motions"): those three and
// "stance", the strip's idle lean, which its standing action plays. No clip
// moves the "offset" joint, so none carries the body along.
ActorPackageSource MakeSampleEnemyMotions(bool otherByteOrder = false);
// The sample enemy as the stages play it: the severing enemy's package
// whose part and piece models are model clusters of one placed instance
// each, in SAMPLE_ENEMY_COLOUR (written while the engine runs; their
// materials import the lit effect by id): the body (half size 60) stands on
// the actor's feet, the head (radius 30) on it, centred 150 up; the pieces
// lie round their own origins.
ActorPackageSource MakeSampleStageEnemy(bool otherByteOrder = false);
inline constexpr float SAMPLE_ENEMY_COLOUR[4] = {0.6f, 0.2f, 0.9f, 1.0f};
// A box model and action data of a model entity in hit group 5.
ActorPackageSource MakeSampleProp(bool otherByteOrder = false);

// Actors whose model clusters hold placed mesh instances (written while the
// engine runs; their materials import the lit effect by id):
// a figure: the skinned strip (170 long), a box and a group of two levels of
// detail of a sphere (near up to 500, far from 500), with the heroine's blobs;
ActorPackageSource MakeSampleFigure(bool otherByteOrder = false);
// a weapon to hang on a holder's joint: one long box, the blade along +y;
ActorPackageSource MakeSampleWeapon(bool otherByteOrder = false);
// the stage object "bg2_01_03" (a ship that the program animation rocks and
// drifts): one flat box.
ActorPackageSource MakeSampleStageObject(bool otherByteOrder = false);
// a banner whose cluster carries a material-animation source: one flat box
// and the clip "banner_scroll" moving its material's "UvScrollU" from 0 to 1
// in a second.
ActorPackageSource MakeSampleBanner(bool otherByteOrder = false);

// A breakable stage object of the placements: the intact box "obj" with its
// collision "obj_touch", then per piece a smaller box "break" and its loose
// body "break_touch" (mass 1; collision in this machine's byte order). With
// no pieces the object breaks into its own model.
ActorPackageSource MakeSampleBreakable(int32_t pieces, bool otherByteOrder = false);
// An arena fence's model: the animated one ("fence") or its static copy
// ("fence_nobone"), a tall box.
ActorPackageSource MakeSampleFence(bool animated, bool otherByteOrder = false);
